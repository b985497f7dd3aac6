#pragma once

// Geometric warps: the homography solver, the one place that turns four point
// pairs into a projective matrix, and the displacement warp that Liquify and
// other field-driven warps render through.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <cstdint>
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

// The bilinear sample at (x, y), its alpha fading to 0 over the one pixel
// beyond each edge: full edge colour on the edge, half its alpha half a pixel out.
uint32_t sampleOrClear(const Bitmap32& src, double x, double y);

} // namespace vintor::Warp
