#pragma once

// Geometric warps. For now only the homography solver, the one place that
// turns four point pairs into a projective matrix.

#include "VintorEngine/Pixels/Ops.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace vintor::Warp {

using Point = std::pair<double, double>;

// The row-vector matrix taking from[k] to to[k] for k = 0...3 (later pairs are
// ignored). None when either list has fewer than four points, the system is
// singular (a pivot below 1e-12) or an unknown comes out not finite.
std::optional<Matrix4x4> homography(const std::vector<Point>& from, const std::vector<Point>& to);

} // namespace vintor::Warp
