#pragma once

// Smart-object services: decoding a source's embedded file, drawing a
// smart-object layer through its corners, and moving or mapping corners.

#include "VintorEngine/Core.hpp"
#include "VintorEngine/Layers.hpp"
#include "VintorEngine/Vector.hpp"

#include <memory>
#include <vector>

namespace vintor::SmartObjects {

// The source's decoded picture, or none on any failure; never throws. Reads the
// source and changes nothing. The default of SmartSource::decoder.
std::shared_ptr<Bitmap32> decode(const SmartSource& source);

// The layer's source picture drawn through its corners with its smart filters
// (filters null: the layer's own, when switched on); none when the layer is
// warped, the picture cannot be had or the corners give no mapping. Does not
// change the layer.
std::shared_ptr<Tiles> draw(const SmartObjectLayer& layer, const std::vector<std::shared_ptr<SmartFilter>>* filters,
                            const CancelToken& cancel);

// Replaces the corners of a smart-object layer by their images under map; a
// group does so for every layer below it; other layers are left alone.
void mapCorners(Layer& layer, const PointMap& map);

// The corners with dx added to every x and dy to every y.
Corners moved(const Corners& corners, double dx, double dy);

} // namespace vintor::SmartObjects
