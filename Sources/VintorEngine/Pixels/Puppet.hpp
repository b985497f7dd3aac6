#pragma once

// The mathematics of Puppet Warp: pins stuck into the picture at their from
// positions and dragged to their to positions pull the content between them
// along as rigidly as they can (turning and moving it, never stretching it).

#include <cstdint>
#include <utility>
#include <vector>

namespace vintor::Puppet {

using Point = std::pair<double, double>;

// The point of the original picture shown at (x, y) of the warped one: a rigid
// moving-least-squares deformation with weights 1 / d^2 to each pin's to position.
// Only the first min(from, to) pins count; none leaves the point where it is, one
// moves the picture along with it, and a point on a to position gives that pin's
// from position (the first such pin).
Point source(const std::vector<Point>& from, const std::vector<Point>& to, double x, double y);

// A displacement field of w x h values each, row-major: the pixel centred at
// (x + 0.5, y + 0.5) shows the original's point at the centre plus (dx, dy). The
// mapping is solved at nodes every step pixels (from 0.5, reaching one node past the
// right and bottom edges) and interpolated bilinearly in single precision between
// them. A step below 1 counts as 1. No pins, or every pin where it was stuck in,
// give the zero field at once; a size of 0 gives two empty arrays.
struct Field {
    std::vector<float> dx;
    std::vector<float> dy;
};
Field field(const std::vector<Point>& from, const std::vector<Point>& to, int64_t w, int64_t h, int64_t step);

// The same field solved at its nodes only, for a caller that takes it a row at a
// time instead of holding w x h values.
struct Nodes {
    int64_t w = 0;
    int64_t h = 0;
    int64_t step = 1;
    int64_t gw = 0;
    int64_t gh = 0;
    // The zero field: no nodes solved.
    bool still = true;
    std::vector<float> gx;
    std::vector<float> gy;
    // The weights across a cell.
    std::vector<float> across;
};
Nodes nodes(const std::vector<Point>& from, const std::vector<Point>& to, int64_t w, int64_t h, int64_t step);
// Row y of the field: w values into each of dx and dy, the bits field() gives there.
void fieldRow(const Nodes& nodes, int64_t y, float* dx, float* dy);

} // namespace vintor::Puppet
