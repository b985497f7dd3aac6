#pragma once

// Geometric warps: the homography solver, the one place that turns four point
// pairs into a projective matrix, the mesh warp and the Bezier patch that drives
// it in the transform tool's Warp mode, and the displacement warp that Liquify,
// Puppet Warp and other field-driven warps render through.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vintor::Warp {

using Point = std::pair<double, double>;

// The row-vector matrix taking from[k] to to[k] for k = 0...3 (later pairs are
// ignored). None when either list has fewer than four points, the system is
// singular (a pivot below 1e-12) or an unknown comes out not finite.
std::optional<Matrix4x4> homography(const std::vector<Point>& from, const std::vector<Point>& to);

// Largest output a mesh warp makes, whatever its mapping returns: a side of 32,000
// pixels and 400 million pixels in all (1.6 GB).
constexpr int64_t meshMaxSide = 32000;
constexpr int64_t meshMaxPixels = 400'000'000;

// The output rectangle of a mesh warp whose grid nodes span [minX, maxX] x [minY, maxY]:
// from the floor of the least to the ceiling of the greatest, at least 1 x 1, cut to
// clip when given, then cut at its right and bottom to meshMaxSide a side and
// meshMaxPixels in all (the height gives way). Not-a-number ends count as 0; an empty
// overlap with clip gives a 1 x 1 rectangle at the overlap's corner, held inside clip.
RectI meshFrame(double minX, double minY, double maxX, double maxY, std::optional<RectI> clip = std::nullopt);

// Warps src through map, a mapping of the unit square into the caller's space: map is
// called at the (n + 1)^2 nodes of an n x n grid ((i / n, j / n), row by row) on the
// calling thread before anything is drawn, so it need not be thread-safe. n is held to
// 2 ... 256 (below 3 gives 2). Each grid cell is drawn as two textured triangles split
// from its top-left to its bottom-right node, sampled bilinearly in src; where the mesh
// folds over itself the triangle starting lower wins. The result covers the nodes'
// extent (meshFrame, so clip cuts it) with its top-left position in the caller's space;
// what no triangle covers is transparent. An empty source gives a transparent result.
Ops::Transformed mesh(const Bitmap32& src, const std::function<Point(double u, double v)>& map, int64_t n,
                      std::optional<RectI> clip = std::nullopt);

// Whether mesh draws eight columns at a time where the processor has AVX2 (the
// default) or one at a time; both give the same pixels. For tests.
void setMeshWideForTesting(bool wide);

// The point at (u, v) of the bicubic Bezier patch whose control point of column i and
// row j is points[4j + i]; (0, 0) with fewer than 16 points.
Point patch(const std::vector<Point>& points, double u, double v);

// Warps src through a displacement field of fw x fh cells given in full-size
// pixels, one cell per scale output pixels: output pixel (X, Y) reads the field
// bilinearly at ((X + 0.5) / scale - 0.5, (Y + 0.5) / scale - 0.5), clamped into
// it, keeps the source pixel where both components are exactly 0, and else
// samples src bilinearly at (X + 0.5 + dx, Y + 0.5 + dy): held on the edge
// pixels' centres, or fading to clear beyond the edge with clearOutside. Rows
// run in parallel bands. A field that cannot be read (a size not positive,
// arrays shorter than fw x fh, a scale not positive and finite) gives a plain
// copy. Throws CancelledError when cancel is set, dropping the partial output.
std::shared_ptr<Bitmap32> displace(const Bitmap32& src, const std::vector<float>& dx, const std::vector<float>& dy,
                                   int64_t fw, int64_t fh, double scale, const CancelToken& cancel,
                                   bool clearOutside);

// Whether displace, held on the edges, makes eight columns at a time where the
// processor has AVX2 (the default) or one at a time; both give the same pixels. For tests.
void setDisplaceWideForTesting(bool wide);

// The bilinear sample at (x, y), its alpha fading to 0 over the one pixel
// beyond each edge: full edge colour on the edge, half its alpha half a pixel out.
uint32_t sampleOrClear(const Bitmap32& src, double x, double y);

} // namespace vintor::Warp
