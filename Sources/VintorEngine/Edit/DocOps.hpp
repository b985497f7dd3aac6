#pragma once

// Whole-document geometry: image size, canvas size and crop, quarter turns,
// flips, moving one layer, and rotation by any angle. Every operation changes
// the document silently; the caller invalidates, notifies and commits. Pixel
// planes are replaced by new Tiles objects (the undo history keeps the old
// ones); text, shape, frame and corner records are edited in place.
//
// Quarter turns and flips move planes a tile at a time; resizing and turning by
// an angle read the working rectangle as one bitmap only while it is about the
// canvas's size, and otherwise work destination tile by destination tile. So a
// stray pixel far outside the canvas never makes an operation allocate a bitmap
// of the whole span, and content out there is still kept.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Model/Vector.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vintor {

class Document;
class Layer;

namespace Ops {

// A new bitmap turned a quarter turn clockwise: source (x, y) goes to (h - 1 - y, x).
std::shared_ptr<Bitmap32> rotate90(const Bitmap32& bitmap);

} // namespace Ops

namespace DocOps {

using BitmapTransform = std::function<std::shared_ptr<Bitmap32>(const Bitmap32&)>;
using BitmapPlace = std::function<std::pair<int64_t, int64_t>(const Bitmap32&)>;

// Image Size: resamples every plane, scales text, shape, frame, corner, guide and
// path geometry, drops the selection. Nothing happens at the current size.
void resize(Document& doc, int64_t width, int64_t height, Resampling method);

// Canvas Size and crop: rect (current coordinates) becomes the canvas (0, 0, rect.w, rect.h).
// deleteOutside clears layer pixels outside it (never smart-object pixels or masks);
// alpha channels are always cut to it.
void setCanvas(Document& doc, const RectI& rect, bool deleteOutside);

// Clears the plane outside rect to its background and drops tiles left all background.
void keep(Tiles& plane, const RectI& rect);

// Quarter turns clockwise: 90, 180 or 270 after reduction mod 360; anything else does nothing.
void rotate(Document& doc, int64_t degrees);

// Mirrors the document left to right (horizontal) or top to bottom.
void flip(Document& doc, bool horizontal);

// Moves one layer (a group: its whole subtree) and what it carries by whole pixels.
void offset(Layer& layer, int64_t dx, int64_t dy);

// Puts a copy of each layer ("… copy", new ids, unlinked) right above it. The active
// layer's copy becomes active (the topmost copy when it has none) and the other copies
// are picked. Gives the copies, none for layers outside the document.
std::vector<LayerPtr> duplicateLayers(Document& doc, const std::vector<LayerPtr>& layers);

// Replaces every pixel plane (layer pixels, depth, masks, quick mask, channels) by the
// transformed content of rect, placed where place says. It reads rect as one bitmap per
// plane, so callers keep rect to what they need.
void eachBitmap(Document& doc, const RectI& rect, const BitmapTransform& transform, const BitmapPlace& place);

// Maps every point of the saved paths and the work path; a work path showing a saved
// path is taken from the mapped saved path, not mapped twice.
void mapPath(Document& doc, const PointMap& map);

// Turns the whole document by degrees clockwise about its centre; grow makes the canvas
// the bounding box of the turned one. Guides stay; frames are removed.
void rotateAny(Document& doc, double degrees, bool grow);

// Turns one layer (a group with everything below it) about the canvas centre.
void turnLayer(Document& doc, Layer& layer, double degrees);

// The largest upright rectangle inside a w x h picture turned by degrees, centred in it.
RectI inscribed(int64_t w, int64_t h, double degrees);

// The canvas with the pixel and depth bounds of every raster layer of the tree: what the
// whole-document operations must keep.
RectI workingRect(const Document& doc);

// The rotation by degrees about (ox, oy) onto (nx, ny), in row-vector form.
Matrix4x4 rotation(double degrees, double ox, double oy, double nx, double ny);

namespace detail {

// Above this many pixels, and above twice the canvas area before and after, a working
// rectangle (or its result) is no longer one bitmap per plane: resampling and turning go
// destination tile by destination tile instead.
inline constexpr int64_t wholeBitmapPixels = int64_t(1) << 24;

// The plane's content within U resampled to nw x nh and placed at (nx, ny), as Image Size does.
// Whole reads U as one bitmap; tiled computes only the destination tiles near content, with
// the same arithmetic, and gives the same pixels.
std::shared_ptr<Tiles> resizedWhole(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, int64_t nx,
                                    int64_t ny, Resampling method);
std::shared_ptr<Tiles> resizedTiled(const Tiles& plane, const RectI& U, int64_t nw, int64_t nh, int64_t nx,
                                    int64_t ny, Resampling method);

// The plane's content within U turned through m with the bicubic kernel; flatten composites
// onto the plane's background (masks and channels). The two forms give the same pixels for
// the planes the document turns: unflattened ones whose background is transparent black
// (layer pixels and depth) and flattened ones whose background is opaque (masks, channels).
// Beyond 2^24 pixels from the origin the tiled form works in local coordinates, so far
// content may differ from the whole form by float rounding.
std::shared_ptr<Tiles> turnedWhole(const Tiles& plane, const RectI& U, const Matrix4x4& m, bool flatten);
std::shared_ptr<Tiles> turnedTiled(const Tiles& plane, const RectI& U, const Matrix4x4& m, bool flatten);

} // namespace detail

} // namespace DocOps

} // namespace vintor
