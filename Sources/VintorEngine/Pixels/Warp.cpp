#include "VintorEngine/Pixels/Warp.hpp"

#include <cmath>
#include <utility>

namespace vintor::Warp {

std::optional<Matrix4x4> homography(const std::vector<Point>& from, const std::vector<Point>& to) {
    if (from.size() < 4 || to.size() < 4) return std::nullopt;

    // The direct linear system with the last element fixed at 1, unnormalised:
    // two rows per point pair, the right-hand side in column 8.
    double a[8][9] = {};
    for (int k = 0; k < 4; ++k) {
        const auto [x, y] = from[size_t(k)];
        const auto [X, Y] = to[size_t(k)];
        double* u = a[2 * k];
        double* v = a[2 * k + 1];
        u[0] = x, u[1] = y, u[2] = 1, u[6] = -X * x, u[7] = -X * y, u[8] = X;
        v[3] = x, v[4] = y, v[5] = 1, v[6] = -Y * x, v[7] = -Y * y, v[8] = Y;
    }

    // Gauss-Jordan with partial pivoting; ties keep the earlier row.
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        // Written so that a NaN pivot fails too.
        if (!(std::fabs(a[p][c]) >= 1e-12)) return std::nullopt;
        if (p != c)
            for (int k = 0; k < 9; ++k) std::swap(a[c][k], a[p][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            if (f == 0) continue;
            for (int k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }

    double hv[8];
    for (int i = 0; i < 8; ++i) {
        hv[i] = a[i][8] / a[i][i];
        if (!std::isfinite(hv[i])) return std::nullopt;
    }

    Matrix4x4 m;
    m.m11 = hv[0], m.m21 = hv[1], m.m41 = hv[2];
    m.m12 = hv[3], m.m22 = hv[4], m.m42 = hv[5];
    m.m14 = hv[6], m.m24 = hv[7];
    m.m33 = 1, m.m44 = 1;
    return m;
}

} // namespace vintor::Warp
