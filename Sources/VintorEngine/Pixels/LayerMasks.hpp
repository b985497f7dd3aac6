#pragma once

// Layer mask planes: made from a selection's coverage, and applied to a
// layer's pixels. Both work a tile at a time, in parallel, without a bitmap of
// the whole area.

#include "VintorEngine/Core/Tiles.hpp"

#include <cstdint>
#include <memory>

namespace vintor {

class Selection;

namespace LayerMasks {

// Opaque grey with the level v, as a mask plane holds it.
constexpr uint32_t grey(int v) { return 0xFF000000u | uint32_t(v) * 0x010101u; }

// The alpha a pixel of alpha a keeps under the mask level m: a x m / 255,
// rounded to nearest.
constexpr int maskedAlpha(int a, int m) {
    const int t = a * m;
    return (t + ((t + 128) >> 8) + 128) >> 8;
}

// A mask that shows the selected part and hides the rest (hide false), or the
// reverse: black (white) around, and over the selection's bounds the grey of
// its coverage c (255 - c).
std::shared_ptr<Tiles> fromSelection(const Selection& selection, bool hide);

// A new plane of the pixels with each alpha multiplied by the mask's level (its
// low byte); a pixel left with alpha 0 becomes 0. Only the pixels' own tiles
// are visited (a plane with a clear background holds nothing elsewhere); a
// tile the mask shows whole is shared, not copied.
std::shared_ptr<Tiles> applied(const Tiles& pixels, const Tiles& mask);

} // namespace LayerMasks

} // namespace vintor
