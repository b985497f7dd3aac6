#pragma once

// Shape layers: the outline of a shape's settings (in document pixels, y
// downwards, with the shape's mirror and turn applied) and its drawing into
// the layer's pixels, the fill and then the stroke.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/PathData.hpp"

#include <string>
#include <vector>

namespace vintor::Vector {

// The posed outline and its fill rule.
Outline shapeOutline(const ShapeSpec& spec);
// The path of shapeOutline.
PlatformPath outline(const ShapeSpec& spec);
// The rule of shapeOutline.
FillRule fillRule(const ShapeSpec& spec);
// The outline as drawn, as path-data text: how any shape is kept as a custom shape.
std::string outlineData(const ShapeSpec& spec);

// Adds a closed polygon through points; nothing for an empty list.
void poly(PlatformPath& path, const std::vector<PathPoint>& points);

// Replaces the layer's pixels with the drawing of its shape: a line is always
// stroked (in the fill colour when its stroke is off) and never filled.
void renderShape(ShapeLayer& layer);

} // namespace vintor::Vector
