#pragma once

// A filter context for tests: black in front, white behind, seed 1, no
// progress listener.

#include "VintorEngine/Filters/Filters.hpp"

#include <memory>

namespace vintor::TestSupport {

inline FilterContext quietContext(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
    return FilterContext(std::move(token), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
}

} // namespace vintor::TestSupport
