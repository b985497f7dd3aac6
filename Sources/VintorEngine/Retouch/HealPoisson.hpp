#pragma once

// The steps of the healing engine's multigrid Poisson solver, shared by its
// source file and its tests. Every level solves the same unscaled five-point
// equation n(p) x[p] - sum of x over interior neighbours = b[p], where n(p) counts
// the neighbours inside the grid.

#include "VintorEngine/Retouch/Heal.hpp"

#include <cstdint>
#include <vector>

namespace vintor::Heal::Poisson {

// One level of the hierarchy. The finest level works on the caller's planes; a
// coarser one owns its own.
struct Grid {
    Grid(int64_t w, int64_t h, const uint8_t* u, F4* x, const F4* b);
    // A coarse level of w x h cells with its interior flags, x and b zeroed.
    Grid(int64_t w, int64_t h, std::vector<uint8_t> interior);

    int64_t w;
    int64_t h;
    const uint8_t* u; // non-zero: solved for
    F4* x;
    const F4* b;
    std::vector<F4> rB; // the residual

    // The planes of a coarse level.
    std::vector<uint8_t> ownedU;
    std::vector<F4> ownedX;
    std::vector<F4> ownedB;
};

// The finest grid over the caller's planes, then coarser ones while both sides
// are at least 24, up to 16 levels, stopping before a level with no interior cell.
std::vector<Grid> hierarchy(int64_t w, int64_t h, const uint8_t* u, const F4* b, F4* x, const CancelToken& cancel);

// One V-cycle from level d down to the coarsest and back.
void cycle(std::vector<Grid>& levels, size_t d, const CancelToken& cancel);
// Red-black Gauss-Seidel sweeps with over-relaxation omega (1: plain).
void relax(Grid& grid, int sweeps, const CancelToken& cancel, float omega);
void residual(Grid& grid, const CancelToken& cancel);
// The coarse right-hand side as the plain sum of the fine residuals; coarse x zeroed.
void restrict(const Grid& fine, Grid& coarse, const CancelToken& cancel);
// Adds the bilinear interpolation of the coarse x to the interior fine cells.
void prolong(const Grid& coarse, Grid& fine, const CancelToken& cancel);

} // namespace vintor::Heal::Poisson
