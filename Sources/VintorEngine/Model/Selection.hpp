#pragma once

// The operations that make selections from shapes, other selections, pixel
// planes and colours.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Pixels/SelectionMask.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor {

// How a new selection meets the current one. `new` is a C++ keyword, hence new_.
enum class SelectMode { new_, add, subtract, intersect };

// Every operation returns a canvas-sized selection, new unless stated, and never
// writes into its inputs. Optional results are null when empty.
namespace Select {

using Point = std::pair<double, double>;

// 255 inside the rectangle clipped to the canvas.
SelectionPtr rect(int64_t w, int64_t h, const RectI& r);
SelectionPtr all(int64_t w, int64_t h);
// The ellipse inscribed in (x, y, ew, eh), filled as a polygon; a NaN size gives an empty selection.
SelectionPtr ellipse(int64_t w, int64_t h, double x, double y, double ew, double eh, bool antialias);
// Non-zero rule; fewer than three points give an empty selection.
SelectionPtr polygon(int64_t w, int64_t h, const std::vector<Point>& points, bool antialias);
// Without a selection the whole canvas.
SelectionPtr invert(const SelectionPtr& s, int64_t w, int64_t h);
// May return s itself. Selections of different sizes are not combined: the current one comes back.
SelectionPtr combine(const SelectionPtr& current, const SelectionPtr& s, SelectMode mode);
// Below radius 0.3 returns s itself; never null for a selection given.
SelectionPtr feather(const SelectionPtr& s, double radius);
// Negative radius contracts; 0 returns s itself.
SelectionPtr grow(const SelectionPtr& s, double radius);
// A band of about width pixels centred on the selection's edge.
SelectionPtr border(const SelectionPtr& s, double width);
// What moves past the canvas is lost.
SelectionPtr moved(const SelectionPtr& s, int64_t dx, int64_t dy);
// Coverage from each pixel's alpha byte.
SelectionPtr fromAlpha(const Tiles& tiles, int64_t w, int64_t h);
// Coverage from each pixel's lowest byte (the grey level of channel and mask planes).
SelectionPtr fromGray(const Tiles& tiles, int64_t w, int64_t h);
SelectionPtr magicWand(const Bitmap32& picture, int64_t x, int64_t y, int64_t tolerance, bool contiguous,
                       bool antialias);
// The same over a plane's pixels in (0, 0, w, h), read from its tiles without a copy.
SelectionPtr magicWand(const Tiles& plane, int64_t w, int64_t h, int64_t x, int64_t y, int64_t tolerance,
                       bool contiguous, bool antialias);
// The Magic Eraser everywhere (not contiguous) on a layer plane (background 0) with no
// selection, in one pass: each stored tile in (0, 0, w, h) loses alpha by the wand's
// coverage as clear() through magicWand(plane, ...) would, without a canvas-sized mask.
// Tiles the wand does not reach stay shared. Gives the bounds of the wand's coverage over
// the canvas (missing tiles included), empty when the point is off the canvas.
RectI magicErase(Tiles& plane, int64_t w, int64_t h, int64_t x, int64_t y, int64_t tolerance, bool antialias);
// Grow (contiguous) and Similar: s widened to pixels whose colour cell lies near a selected one.
SelectionPtr similar(const Bitmap32& picture, const SelectionPtr& s, int64_t tolerance, bool contiguous);
SelectionPtr colorRange(const Bitmap32& picture, uint32_t colour, int64_t fuzziness);
SelectionPtr nullIfEmpty(const SelectionPtr& s);

} // namespace Select

} // namespace vintor
