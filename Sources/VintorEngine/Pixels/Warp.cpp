#include "VintorEngine/Pixels/Warp.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"

#include <algorithm>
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

namespace vintor::Warp {

namespace {

// Where one output column or row reads the field: two neighbouring cells and
// their weights, already in single precision.
struct WarpFieldTap {
    int64_t i0 = 0;
    int64_t i1 = 0;
    float w0 = 1;
    float w1 = 0;
};

std::vector<WarpFieldTap> warpFieldTaps(int64_t length, int64_t cells, double scale) {
    std::vector<WarpFieldTap> taps(static_cast<size_t>(length));
    const double last = double(cells - 1);
    for (int64_t o = 0; o < length; ++o) {
        double f = (double(o) + 0.5) / scale - 0.5;
        f = f < 0 ? 0 : f > last ? last : f;
        WarpFieldTap& t = taps[size_t(o)];
        t.i0 = int64_t(f);
        t.i1 = std::min(t.i0 + 1, cells - 1);
        const double frac = f - double(t.i0);
        t.w0 = float(1.0 - frac);
        t.w1 = float(frac);
    }
    return taps;
}

inline float warpFieldAt(const float* f, int64_t fw, const WarpFieldTap& col, const WarpFieldTap& row) {
    const float* r0 = f + row.i0 * fw;
    const float* r1 = f + row.i1 * fw;
    const float top = col.w0 * r0[col.i0] + col.w1 * r0[col.i1];
    const float bottom = col.w0 * r1[col.i0] + col.w1 * r1[col.i1];
    return top * row.w0 + bottom * row.w1;
}

// Ops::sample's smooth mix, step for step, for a point already held on the
// pixel centres: no neighbour can fall outside, so none is tested for, and the
// one that could (at the last centre) has weight 0 either way.
inline uint32_t warpHeldBilinear(const Bitmap32& b, double x, double y) {
    const int64_t gx = floorInt(x - 0.5), gy = floorInt(y - 0.5);
    const float fx = float((x - 0.5) - double(gx)), fy = float((y - 0.5) - double(gy));
    const int64_t nx = std::min(gx + 1, b.w - 1), ny = std::min(gy + 1, b.h - 1);
    const uint32_t* r0 = b.row(gy);
    const uint32_t* r1 = b.row(ny);
    const lanes::F4 p00 = lanes::premultiplied(r0[gx]), p10 = lanes::premultiplied(r0[nx]);
    const lanes::F4 p01 = lanes::premultiplied(r1[gx]), p11 = lanes::premultiplied(r1[nx]);
    const lanes::F4 top = p00 + (p10 - p00) * fx;
    const lanes::F4 bottom = p01 + (p11 - p01) * fx;
    return lanes::pixel(top + (bottom - top) * fy);
}

} // namespace

uint32_t sampleOrClear(const Bitmap32& src, double x, double y) {
    const double W = double(src.w), H = double(src.h);
    const double g = std::min(std::min(x + 1, W + 1 - x), std::min(y + 1, H + 1 - y));
    // Not a number counts as outside too.
    if (!(g > 0)) return 0;
    const double cx = std::min(std::max(x, 0.5), W - 0.5);
    const double cy = std::min(std::max(y, 0.5), H - 0.5);
    const uint32_t s = Ops::sample(src, cx, cy, true);
    if (g >= 1) return s;
    const uint32_t alpha = uint32_t(std::round(g * double(s >> 24)));
    return (alpha << 24) | (s & 0x00FFFFFFu);
}

std::shared_ptr<Bitmap32> displace(const Bitmap32& src, const std::vector<float>& dx, const std::vector<float>& dy,
                                   int64_t fw, int64_t fh, double scale, const CancelToken& cancel,
                                   bool clearOutside) {
    if (src.w <= 0 || src.h <= 0) return std::make_shared<Bitmap32>(src.w, src.h);
    // Divided rather than multiplied, so no field size can overflow.
    const bool usable = fw > 0 && fh > 0 && int64_t(dx.size()) / fw >= fh && int64_t(dy.size()) / fw >= fh &&
                        std::isfinite(scale) && scale > 0;
    if (!usable) return src.clone();

    auto out = std::make_shared<Bitmap32>(src.w, src.h, Bitmap32::Unfilled{});
    const std::vector<WarpFieldTap> cols = warpFieldTaps(src.w, fw, scale);
    const std::vector<WarpFieldTap> rows = warpFieldTaps(src.h, fh, scale);
    const double right = double(src.w) - 0.5, bottom = double(src.h) - 0.5;
    const float* fx = dx.data();
    const float* fy = dy.data();
    Bitmap32& target = *out;
    auto row = [&](int64_t y) {
        if (cancel.isCancelled()) return;
        const WarpFieldTap& r = rows[size_t(y)];
        const uint32_t* in = src.row(y);
        uint32_t* o = target.row(y);
        for (int64_t x = 0; x < src.w; ++x) {
            const WarpFieldTap& c = cols[size_t(x)];
            const float ddx = warpFieldAt(fx, fw, c, r);
            const float ddy = warpFieldAt(fy, fw, c, r);
            if (ddx == 0.0f && ddy == 0.0f) {
                o[x] = in[x];
                continue;
            }
            double px = double(x) + 0.5 + double(ddx);
            double py = double(y) + 0.5 + double(ddy);
            if (clearOutside) {
                o[x] = sampleOrClear(src, px, py);
                continue;
            }
            if (px < 0.5) px = 0.5;
            if (px > right) px = right;
            if (py < 0.5) py = 0.5;
            if (py > bottom) py = bottom;
            o[x] = std::isnan(px) || std::isnan(py) ? Ops::sample(src, px, py, true) : warpHeldBilinear(src, px, py);
        }
    };
    parallelFor(src.h, 4, row);
    cancel.check();
    return out;
}

} // namespace vintor::Warp
