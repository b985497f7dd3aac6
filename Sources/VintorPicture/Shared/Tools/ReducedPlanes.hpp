#pragma once

// Reduced copies of pixels for previews drawn at a screen level: one pixel per
// 2^level x 2^level square, as the screen cache reduces a picture.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Tiles.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Reduced {

// Each 2^level square of the bitmap (the last ones cut by its edges) becomes
// one pixel: the average of its premultiplied pixels, given back with straight alpha.
std::shared_ptr<Bitmap32> bitmap(const Bitmap32& b, int64_t level);

// The plane over the canvas at the level, its squares on the document's grid
// so they fall where the cache's reduced pixels do.
std::shared_ptr<Tiles> plane(const Tiles& plane, const RectI& canvas, int64_t level);

} // namespace vintor::Reduced
