#pragma once

// The gradient presets every user has: nine named makers, two of which follow
// the foreground and background colours.

#include "VintorEngine/Core/Core.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor::GradientPresets {

struct Preset {
    std::string name;
    // A new gradient at every call, from the foreground and background
    // colours (0xAARRGGBB), so callers may keep or change what they get.
    std::function<std::shared_ptr<Gradient>(uint32_t fore, uint32_t back)> make;
};

// Made once at first use, in menu order.
const std::vector<Preset>& builtIn();

// A small picture of a gradient from left to right over a light checkerboard,
// opaque; an empty bitmap for a size below one pixel.
Bitmap32 swatch(const Gradient& gradient, int64_t w, int64_t h);

} // namespace vintor::GradientPresets
