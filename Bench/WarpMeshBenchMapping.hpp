#pragma once

// The mesh warp benchmark's mapping, shared with its peer: a smooth bulge of the
// unit square onto the picture's own rectangle, its middle swollen by up to 30%
// and its edges left where they are.

#include <cstdint>
#include <utility>

namespace vintor::bench {

constexpr int64_t meshBenchWidth = 6000, meshBenchHeight = 4000, meshBenchCells = 16;

inline std::pair<double, double> meshBulge(double u, double v, double w, double h) {
    const double px = 2 * u - 1, py = 2 * v - 1, r2 = px * px + py * py;
    const double k = r2 < 1 ? 1 + 0.3 * (1 - r2) : 1;
    return {(px * k + 1) / 2 * w, (py * k + 1) / 2 * h};
}

} // namespace vintor::bench
