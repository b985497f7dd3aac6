#pragma once

// The transforms through which texts and shapes are drawn, and the spacing
// change that resizing a text applies. The moves, turns and flips of the
// settings are in Model/Vector.hpp.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"

#include <optional>

namespace vintor::Vector {

// x' = a x + c y + tx, y' = b x + d y + ty (document pixels, y downwards).
struct Affine {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    PathPoint apply(double x, double y) const { return {a * x + c * y + tx, b * x + d * y + ty}; }
    // This transform followed by then.
    Affine then(const Affine& next) const;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    double determinant() const { return a * d - b * c; }
    // The transform that undoes this one; only for a determinant that is not 0.
    Affine inverse() const;
    static Affine translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
    // Positive degrees turn from +x towards +y: clockwise on the y-down document.
    static Affine rotation(double degrees);
};

// The bounding box of rect under t.
RectD boundsUnder(const RectD& rect, const Affine& t);

// Mirror about the vertical line through the anchor, then turn by angle about
// it; none when that is the identity (angles of 0.001 degrees or less count as 0).
std::optional<Affine> pose(const TextSpec& spec);
// As for text, about the centre of the shape's box.
std::optional<Affine> pose(const ShapeSpec& spec);
// From the text's own coordinates (origin at its anchor) to the document.
Affine placement(const TextSpec& spec);

// Indents scale by sx; baseline shift and paragraph spacing by sy. The size is left alone.
void scaleSpacing(TextSpec& spec, double sx, double sy);

} // namespace vintor::Vector
