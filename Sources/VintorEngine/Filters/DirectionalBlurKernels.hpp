#pragma once

// The Motion, Radial and Lens Blur kernels behind their filter rows, reachable
// on their own so tests and benchmarks can run them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace vintor::Filters {

// Averages each pixel along a straight line through it: angle in degrees
// (positive tilts up to the right), distance in pixels. Lengths of at most
// one pixel along the major axis give a copy.
std::shared_ptr<Bitmap32> motion(const Bitmap32& bitmap, double angle, double distance, FilterContext& context);

// One level of a mip pyramid: its premultiplied pixels and size.
struct PyramidLevel {
    BufPtr<Float4> p;
    int64_t w = 0, h = 0;
};

// Level 0 is plane itself; each next level halves the last (odd edges paired
// with themselves) while fewer than wanted levels exist and the last is at
// least 2 x 2.
std::vector<PyramidLevel> pyramid(const BufPtr<Float4>& plane, int64_t w, int64_t h, int64_t wanted,
                                  FilterContext& context);

// Averages each pixel over the arc (spin) or the ray (zoom) through it around
// the centre given in percent of the size; amount 100 spans one radian, or
// +-50 % of the distance. At most 64 samples, read from coarser levels when
// they lie more than 1.25 pixels apart.
std::shared_ptr<Bitmap32> radial(const Bitmap32& bitmap, double amount, bool zoom, double centerX, double centerY,
                                 FilterContext& context);

// Lens Blur's disc: for each disc row q = -r ... r, the half-width
// trunc(sqrt((r + 0.5)^2 - q^2)).
std::vector<int64_t> lensDisc(int64_t radius);

// Averages each pixel over a flat disc of that radius, first brightening
// colours whose luminance reaches the threshold by up to 1 + brightness x 0.08.
std::shared_ptr<Bitmap32> lens(const Bitmap32& bitmap, int64_t radius, double brightness, double threshold,
                               FilterContext& context);

} // namespace vintor::Filters
