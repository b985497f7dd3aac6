#pragma once

// A filter context for tests: black in front, white behind, seed 1, no
// progress listener; and a table row's kernel run on its own.

#include "VintorEngine/Filters/Filters.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::TestSupport {

inline FilterContext quietContext(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
    return FilterContext(std::move(token), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
}

// The kernel of the table row with this id, handed exactly these values in
// the row's parameter order (missing ones read as their defaults): none of
// the run's repairs and no final progress report.
inline std::shared_ptr<Bitmap32> runKernel(std::string_view id, const Bitmap32& bitmap,
                                           const std::vector<double>& values, FilterContext& context) {
    const FilterKindPtr kind = Filters::get(id);
    if (!kind || !kind->kernel) throw std::invalid_argument("no filter row \"" + std::string(id) + "\"");
    return kind->kernel(bitmap, FilterParams(kind->params, values), context);
}

} // namespace vintor::TestSupport
