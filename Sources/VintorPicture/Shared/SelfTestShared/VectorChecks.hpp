#pragma once

// The vector and one-click tools on real windows: typing a text layer,
// rectangle shapes, a path clicked with the Pen made a selection, and Select
// Subject, Refine Edge and Remove Background; and the judgements the script
// makes, which the tests reach without a window.

#include "VintorEngine/Core/RectI.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vintor {
class CheckDriver;
class ShapeLayer;
} // namespace vintor

namespace vintor::SharedChecks {

// "w x h" of a shape layer's settings, each truncated toward zero; "none"
// without a layer.
std::string shapeSize(const ShapeLayer* layer);
// The shape's settings measure exactly w x h once truncated.
bool shapeSized(const ShapeLayer* layer, int64_t w, int64_t h);
// Each edge within 8 of the disc's box (120, 60) to (360, 300).
bool nearDisc(const RectI& r);

} // namespace vintor::SharedChecks
