#pragma once

// Putting pixels onto planes: applying a bitmap with opacity, blend mode,
// locked transparency and selection coverage (or replacing what is there),
// filling and clearing rectangles, and three plain bitmap operations.
// Invalidating the display and recording undo is the caller's business.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/SelectionMask.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Ops {

// Applies src with its top-left at (x, y) on the plane. selection may be null; with one,
// only its bounds are touched and each pixel is weighted by its coverage. opacity is 0-255.
// replace mixes the plane towards src by weight instead of compositing (mode and lockAlpha
// are then unused).
void apply(Tiles& target, int64_t x, int64_t y, const Bitmap32& src, const SelectionPtr& selection, int opacity,
           BlendMode mode, bool lockAlpha, bool replace);

// Fills r with one colour through the selection; returns the rectangle filled
// (empty when the selection misses r).
RectI fill(Tiles& target, const RectI& r, uint32_t colour, const SelectionPtr& selection, int opacity,
           BlendMode mode, bool lockAlpha);

// Clears r through the selection: layer planes (background 0) lose alpha by coverage,
// planes that start filled are mixed towards `to`. Returns r without a selection, else
// its intersection with the selection's bounds (possibly empty).
RectI clear(Tiles& target, const RectI& r, const SelectionPtr& selection, uint32_t to);
// One row of a layer plane cleared by coverage as clear does it: n pixels from s into d
// (which may be s), each alpha scaled by (255 - cov)/255.
void clearRow(uint32_t* d, const uint32_t* s, const uint8_t* cov, int64_t n);

// Composites every pixel in place over the colour made opaque.
void flattenOnto(Bitmap32& bitmap, uint32_t colour);

// New bitmaps of the same size, mirrored left to right and top to bottom.
std::shared_ptr<Bitmap32> flipH(const Bitmap32& bitmap);
std::shared_ptr<Bitmap32> flipV(const Bitmap32& bitmap);

namespace detail {

// Source pixels that repeat down the plane, so a fill need not build a bitmap as large as
// its rectangle: the pixel at plane position (px, py) is
// base[((py - y) mod period) * stride + (px - x)], the modulo taken non-negative.
struct SourceRows {
    const uint32_t* base = nullptr;
    int64_t stride = 0;
    int64_t period = 1;
    int64_t x = 0;
    int64_t y = 0;

    const uint32_t* at(int64_t px, int64_t py) const {
        int64_t k = (py - y) % period;
        if (k < 0) k += period;
        return base + k * stride + (px - x);
    }
};

// What apply does once its rectangle is known: area must lie where `source` has pixels,
// and with a selection inside the selection's bounds.
void applyRows(Tiles& target, const RectI& area, const SourceRows& source, const Selection* selection, int opacity,
               BlendMode mode, bool lockAlpha, bool replace);

} // namespace detail

} // namespace vintor::Ops
