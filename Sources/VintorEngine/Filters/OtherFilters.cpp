// High Pass, Offset, Maximum and Minimum.

#include "VintorEngine/Filters/FilterRows.hpp"

#include <stdexcept>

namespace vintor::Filters {

std::shared_ptr<Bitmap32> otherRow(std::string_view, const Bitmap32&, const std::vector<double>&, FilterContext&) {
    throw std::runtime_error("not built yet");
}

} // namespace vintor::Filters
