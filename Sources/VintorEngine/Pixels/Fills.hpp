#pragma once

// The built-in fill patterns, filling with a pattern repeated from the
// picture's origin, and stroking a selection's edge.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/SelectionMask.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vintor::Fills {

// A named pattern; the bitmap is shared and never changed.
struct Pattern {
    std::string name;
    std::shared_ptr<const Bitmap32> pattern;
};

// The eight built-in patterns in menu order, made on the first call and the same
// objects afterwards. Safe from any thread.
const std::vector<Pattern>& builtIn();

// Fills r (cut to the selection's bounds) with the pattern tiled from the picture's
// origin; returns the rectangle filled, or (0, 0, 0, 0) when nothing was.
RectI pattern(Tiles& target, const RectI& r, const Bitmap32& pattern, const SelectionPtr& selection, int opacity,
              BlendMode mode, bool lockAlpha);

// Strokes the selection's edge with a line `width` pixels wide; position 0 inside,
// 1 centred, 2 outside. Only the colour's red, green and blue are used. Returns the
// working rectangle, or (0, 0, 0, 0) when there is none.
RectI stroke(Tiles& target, const Selection& selection, double width, int position, uint32_t colour, int opacity,
             BlendMode mode, bool lockAlpha);

} // namespace vintor::Fills
