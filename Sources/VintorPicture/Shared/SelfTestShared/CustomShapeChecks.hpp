#pragma once

// The custom shape checks: Define Custom Shape keeping the work path as a
// shape of one's own, the Shape tool drawing it, and deleting it again from
// the picker; and the judgements both custom shape areas make, which the
// tests reach without a window. Shapes of one's own are kept in a folder
// inside the report folder for the check's length, never in the user's.

#include "VintorEngine/Model/Paths.hpp"

#include <cstdint>
#include <string>

namespace vintor {
class CheckDriver;
}

namespace vintor::SharedChecks {

// The box of path-data text's outline; 0 x 0 when it does not read.
RectD outlineBox(const std::string& data);
// The box's width and height each less than within from w and h.
bool boxNear(const RectD& box, double w, double h, double within);
// The width and height each at most within from w and h.
bool sizeNear(int64_t width, int64_t height, int64_t w, int64_t h, int64_t within);
// A pixel of the shape drawn in 0xFF2050D0 over white: blue at least 151 and
// red below 100.
bool shapeBlue(uint32_t pixel);

} // namespace vintor::SharedChecks
