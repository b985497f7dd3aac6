// Motion, Radial and Lens Blur.

#include "VintorEngine/Filters/FilterRows.hpp"

#include <stdexcept>

namespace vintor::Filters {

std::shared_ptr<Bitmap32> directionalBlurRow(std::string_view, const Bitmap32&, const std::vector<double>&, FilterContext&) {
    throw std::runtime_error("not built yet");
}

} // namespace vintor::Filters
