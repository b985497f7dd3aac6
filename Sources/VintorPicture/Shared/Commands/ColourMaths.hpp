#pragma once

// Colour conversions for the colour sliders and the swatches the inspector
// shows: a fixed built-in row and the user's own, kept in the settings store.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintor {

// Hue, saturation and value, each 0-1; a hue is a fraction of a full turn,
// so 0 and 1 are both red.
struct HSV {
    double h = 0, s = 0, v = 0;
};

// An opaque 0xAARRGGBB colour. Any finite hue wraps into one turn; a hue
// that is not finite counts as red rather than as garbage.
uint32_t rgb(double h, double s, double v);

// Alpha is ignored.
HSV hsv(uint32_t colour);

namespace Swatches {

// Only this many of the user's swatches are stored.
constexpr size_t maxStored = 40;
// Where the user's swatches are kept.
inline constexpr const char* storeKey = "swatches.user";

// Thirty fixed opaque colours.
const std::vector<uint32_t>& builtIn();

// The user's swatches in the settings store, read afresh on every call; a
// missing or damaged entry gives none. Writing keeps the first maxStored.
std::vector<uint32_t> mine();
void setMine(const std::vector<uint32_t>& colours);

// Puts the colour, made opaque, at the end of mine(), moving it there when
// it is already present. A full list stays as it was for a new colour.
void add(uint32_t colour);

} // namespace Swatches

} // namespace vintor
