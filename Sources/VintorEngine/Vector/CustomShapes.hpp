#pragma once

// The custom shapes every installation has, before any the user defines:
// names with path-data text laid out in a 0-100 box, y downwards. Round and
// many-pointed ones are generated when the list is first used.

#include <string>
#include <vector>

namespace vintor::CustomShapes {

struct Shape {
    std::string name;
    std::string data;
};

// The 26 shapes in their fixed order; made once, on first use, and never changed.
const std::vector<Shape>& builtIn();

// A coordinate with at most two decimals: 50, 12.5, 33.33; -0.004 is 0.
std::string n(double x);
// A full circle as two half-circle arcs from its left point, clockwise on
// screen, or counter-clockwise as a hole (which the non-zero rule cuts out).
std::string circle(double cx, double cy, double r, bool hole);
// The generated entries of those names.
std::string sun();
std::string gear();
std::string flower();

} // namespace vintor::CustomShapes
