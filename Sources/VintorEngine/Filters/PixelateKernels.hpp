#pragma once

// The pixelate kernels behind their filter rows, reachable on their own so
// tests and benchmarks can run them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Filters {

// A jittered grid: gw x gh points, one inside each cell-sized square, row-major.
// Column j covers x from (j - 2) cell to (j - 1) cell, row i likewise in y, so
// the grid reaches two cells beyond the left and top edges and at least two
// beyond the right and bottom ones.
struct Scatter {
    int64_t gw = 0;
    int64_t gh = 0;
    BufPtr<float> sx;
    BufPtr<float> sy;
};

// The grid of a w x h picture for this cell size, its jitter drawn from seed
// (x) and seed + 1 (y).
Scatter scatter(int64_t w, int64_t h, int64_t cell, uint32_t seed);

// Each cell-sized square from the top-left corner the premultiplied mean of
// its pixels; the last column and row of cells are cut at the edges.
std::shared_ptr<Bitmap32> mosaic(const Bitmap32& bitmap, int64_t cell, FilterContext& context);
// Each pixel the mean colour of the pixels nearest the same point of a
// jittered grid, with a half-pixel soft border between cells.
std::shared_ptr<Bitmap32> crystallize(const Bitmap32& bitmap, int64_t cell, FilterContext& context);
// Round dots sampled from the picture, one per grid point, painted in the
// order of their keys over the context's background colour.
std::shared_ptr<Bitmap32> pointillize(const Bitmap32& bitmap, int64_t cell, FilterContext& context);
// Three rotated screens of dots on a white page, each dot sized by the ink its
// channel asks for in the blurred picture at its centre.
std::shared_ptr<Bitmap32> halftone(const Bitmap32& bitmap, int64_t maxRadius, FilterContext& context);
// The mean of four copies of the picture shifted 4 pixels diagonally.
std::shared_ptr<Bitmap32> fragment(const Bitmap32& bitmap, FilterContext& context);

} // namespace vintor::Filters
