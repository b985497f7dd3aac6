#pragma once

// Document operations that turn layers into plain pixel layers (merging,
// merge down, flattening, rasterizing) and the perspective crop. Like every
// document operation they change the document silently: the caller
// invalidates, notifies and commits.

#include "VintorEngine/Core/RectI.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor {

class Document;
class Layer;
class RasterLayer;

namespace DocOps {

// Largest bitmap, in pixels, that merging, flattening, rasterizing or content
// bounds composite in one piece. Only tiles some layer can paint are composited,
// a band at a time, so a stray pixel far off the canvas or a wide effect reach
// costs work where content lies, never one bitmap of the whole rectangle.
int64_t mergeBandPixels();
// Tests set a small band to cover many pieces without a huge picture; 0 restores the default.
void setMergeBandPixelsForTesting(int64_t pixels);

// Merges the layers (bottom to top) into one new layer in the top layer's place;
// none for an empty list.
std::shared_ptr<RasterLayer> mergeLayers(Document& doc, const std::vector<std::shared_ptr<Layer>>& layers);
// Merges the layer into the one below it; none when it cannot.
std::shared_ptr<RasterLayer> mergeDown(Document& doc, const std::shared_ptr<Layer>& layer);
// The whole picture as one layer named "Background".
std::shared_ptr<RasterLayer> flatten(Document& doc);
// A plain raster layer standing in the layer's place, with its id.
std::shared_ptr<RasterLayer> rasterize(Document& doc, const std::shared_ptr<Layer>& layer);
// Puts replacement where old is in the tree; nothing when old is not in it.
void replaceLayer(Document& doc, const Layer& old, const std::shared_ptr<Layer>& replacement);
// The visible content inside the canvas; the zero rectangle when there is none.
RectI contentBounds(Document& doc);

// Corners are top left, top right, bottom right, bottom left.
using CropPoint = std::pair<double, double>;

// The proposed result size for the corners: the mean lengths of opposite sides, at least 1.
std::pair<int64_t, int64_t> perspectiveSize(const std::vector<CropPoint>& corners);
// Resamples every plane so the quadrilateral becomes the w x h canvas; false
// (nothing changed) for a wrong corner count, an empty size or a frame too twisted.
bool perspectiveCrop(Document& doc, const std::vector<CropPoint>& corners, int64_t w, int64_t h);

} // namespace DocOps
} // namespace vintor
