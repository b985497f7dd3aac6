#include "VintorEngine/Adjust/AdjustPixels.hpp"

namespace vintor::AdjustPixels {

PixelFunction compile(const Adjustment&) { return nullptr; }

} // namespace vintor::AdjustPixels
