#pragma once

// Helpers on bare planes (pointer, width, height): gaussian blur of floats,
// the exact Euclidean distance transform of a byte mask, and polygon scan fill.

#include "VintorEngine/Core/Allocation.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace vintor::Raster {

using Point = std::pair<double, double>;
using Polygon = std::vector<Point>;

// The distance transform's stand-in for infinity (no site found).
constexpr float infinity = 1e20f;

// Blurs a row-major w x h float plane in place with a gaussian of standard deviation sigma.
void gaussianBlur(float* plane, int64_t w, int64_t h, double sigma);
// The direct-kernel blur gaussianBlur uses below sigma 2.
void smallGaussian(float* plane, int64_t w, int64_t h, double sigma);
// smallGaussian's normalised kernel of 2r + 1 taps, and its pass along one row of n
// values, the ends repeated: for a caller that blurs rows as it makes them.
std::vector<float> smallKernel(double sigma);
void kernelRow(const float* in, float* out, int64_t n, const float* kernel, int64_t r);
// Widths of n successive box blurs approximating a gaussian of standard deviation sigma.
std::vector<int64_t> boxSizes(double sigma, int64_t n);

// Squared Euclidean distance of every pixel to the nearest site, where a site is a pixel
// whose (byte >= 128) equals toSelected. With edgeCounts (and toSelected false) the outside
// of the plane counts as unselected.
std::shared_ptr<SharedBuffer<float>> distance(const uint8_t* mask, int64_t w, int64_t h, bool toSelected,
                                              bool edgeCounts);

// Fills polygons (non-zero winding) into an existing w x h byte mask; never clears.
void fillPolygons(int64_t w, int64_t h, const std::vector<Polygon>& polygons, bool antialias, uint8_t* into);
// Fills one polygon into a fresh zeroed w x h mask.
std::vector<uint8_t> fillPolygon(int64_t w, int64_t h, const Polygon& points, bool antialias);

} // namespace vintor::Raster
