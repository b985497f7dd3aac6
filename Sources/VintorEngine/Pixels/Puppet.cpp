#include "VintorEngine/Pixels/Puppet.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vintor::Puppet {

Point source(const std::vector<Point>& from, const std::vector<Point>& to, double x, double y) {
    const size_t n = std::min(from.size(), to.size());
    if (n == 0) return {x, y};
    if (n == 1) return {from[0].first + (x - to[0].first), from[0].second + (y - to[0].second)};

    // Weights, and the weighted centroids of both pin sets. The weights are kept
    // for the second pass when there are few pins, else worked out again the same
    // way, so a call allocates nothing.
    auto distance2 = [&](size_t k) {
        const double ex = to[k].first - x, ey = to[k].second - y;
        return ex * ex + ey * ey;
    };
    constexpr size_t kept = 64;
    double weights[kept];
    double W = 0, qx = 0, qy = 0, px = 0, py = 0;
    for (size_t k = 0; k < n; ++k) {
        const double d2 = distance2(k);
        // On a pin: exactly where it was stuck in, whatever the others say.
        if (d2 < 1e-12) return from[k];
        const double w = 1 / d2;
        if (k < kept) weights[k] = w;
        W += w;
        qx += w * to[k].first, qy += w * to[k].second;
        px += w * from[k].first, py += w * from[k].second;
    }
    qx /= W, qy /= W, px /= W, py /= W;

    // The best rotation between the centred sets, as an unnormalised cosine and sine.
    double S = 0, C = 0;
    for (size_t k = 0; k < n; ++k) {
        const double qhx = to[k].first - qx, qhy = to[k].second - qy;
        const double phx = from[k].first - px, phy = from[k].second - py;
        const double w = k < kept ? weights[k] : 1 / distance2(k);
        S += w * (qhx * phy - qhy * phx);
        C += w * (qhx * phx + qhy * phy);
    }
    const double fx = x - qx, fy = y - qy;
    const double ox = C * fx - S * fy, oy = S * fx + C * fy;
    const double len = std::sqrt(ox * ox + oy * oy);
    if (len < 1e-12) return {px + fx, py + fy};
    const double f = std::sqrt(fx * fx + fy * fy);
    return {px + f * ox / len, py + f * oy / len};
}

namespace {

#if defined(__x86_64__)
__attribute__((target("avx2"), always_inline)) inline __m256d sourceDistance2(const Point& to, __m256d X, __m256d Y) {
    const __m256d ex = _mm256_sub_pd(_mm256_set1_pd(to.first), X);
    const __m256d ey = _mm256_sub_pd(_mm256_set1_pd(to.second), Y);
    return _mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey));
}

// Four nodes of one row at once, a lane each, through the double operations
// source() makes in the same order, so each lane gets its bits. False, with
// nothing written, when a node lies on a pin: source() alone settles that.
__attribute__((target("avx2"))) bool sourceWide(const std::vector<Point>& from, const std::vector<Point>& to,
                                                size_t n, const double* xs, double y, float* gx, float* gy) {
    const __m256d X = _mm256_loadu_pd(xs), Y = _mm256_set1_pd(y);
    const __m256d tiny = _mm256_set1_pd(1e-12), one = _mm256_set1_pd(1.0);
    constexpr size_t kept = 64;
    __m256d weights[kept];
    __m256d W = _mm256_setzero_pd(), qx = W, qy = W, px = W, py = W, onPin = W;
    for (size_t k = 0; k < n; ++k) {
        const __m256d d2 = sourceDistance2(to[k], X, Y);
        // Looked at once after the loop: nothing is written when a node lies on a pin.
        onPin = _mm256_or_pd(onPin, _mm256_cmp_pd(d2, tiny, _CMP_LT_OQ));
        const __m256d w = _mm256_div_pd(one, d2);
        if (k < kept) weights[k] = w;
        W = _mm256_add_pd(W, w);
        qx = _mm256_add_pd(qx, _mm256_mul_pd(w, _mm256_set1_pd(to[k].first)));
        qy = _mm256_add_pd(qy, _mm256_mul_pd(w, _mm256_set1_pd(to[k].second)));
        px = _mm256_add_pd(px, _mm256_mul_pd(w, _mm256_set1_pd(from[k].first)));
        py = _mm256_add_pd(py, _mm256_mul_pd(w, _mm256_set1_pd(from[k].second)));
    }
    if (_mm256_movemask_pd(onPin) != 0) return false;
    qx = _mm256_div_pd(qx, W), qy = _mm256_div_pd(qy, W);
    px = _mm256_div_pd(px, W), py = _mm256_div_pd(py, W);

    __m256d S = _mm256_setzero_pd(), C = S;
    for (size_t k = 0; k < n; ++k) {
        const __m256d qhx = _mm256_sub_pd(_mm256_set1_pd(to[k].first), qx);
        const __m256d qhy = _mm256_sub_pd(_mm256_set1_pd(to[k].second), qy);
        const __m256d phx = _mm256_sub_pd(_mm256_set1_pd(from[k].first), px);
        const __m256d phy = _mm256_sub_pd(_mm256_set1_pd(from[k].second), py);
        const __m256d w = k < kept ? weights[k] : _mm256_div_pd(one, sourceDistance2(to[k], X, Y));
        S = _mm256_add_pd(S, _mm256_mul_pd(w, _mm256_sub_pd(_mm256_mul_pd(qhx, phy), _mm256_mul_pd(qhy, phx))));
        C = _mm256_add_pd(C, _mm256_mul_pd(w, _mm256_add_pd(_mm256_mul_pd(qhx, phx), _mm256_mul_pd(qhy, phy))));
    }
    const __m256d fx = _mm256_sub_pd(X, qx), fy = _mm256_sub_pd(Y, qy);
    const __m256d ox = _mm256_sub_pd(_mm256_mul_pd(C, fx), _mm256_mul_pd(S, fy));
    const __m256d oy = _mm256_add_pd(_mm256_mul_pd(S, fx), _mm256_mul_pd(C, fy));
    const __m256d len = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(ox, ox), _mm256_mul_pd(oy, oy)));
    const __m256d f = _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(fx, fx), _mm256_mul_pd(fy, fy)));
    const __m256d flat = _mm256_cmp_pd(len, tiny, _CMP_LT_OQ);
    const __m256d sx = _mm256_blendv_pd(_mm256_add_pd(px, _mm256_div_pd(_mm256_mul_pd(f, ox), len)),
                                        _mm256_add_pd(px, fx), flat);
    const __m256d sy = _mm256_blendv_pd(_mm256_add_pd(py, _mm256_div_pd(_mm256_mul_pd(f, oy), len)),
                                        _mm256_add_pd(py, fy), flat);
    _mm_storeu_ps(gx, _mm256_cvtpd_ps(_mm256_sub_pd(sx, X)));
    _mm_storeu_ps(gy, _mm256_cvtpd_ps(_mm256_sub_pd(sy, Y)));
    return true;
}
#endif

} // namespace

Nodes nodes(const std::vector<Point>& from, const std::vector<Point>& to, int64_t w, int64_t h, int64_t step) {
    Nodes out;
    out.w = std::max<int64_t>(w, 0), out.h = std::max<int64_t>(h, 0);
    // The callers never ask for less than a pixel; a smaller step would divide by zero.
    out.step = step = std::max<int64_t>(step, 1);
    if (out.w * out.h == 0 || from.empty()) return out;
    if (from.size() == to.size() && std::equal(from.begin(), from.end(), to.begin())) return out;
    out.still = false;

    // The mapping at the nodes only: one pass over the pins per node, never per pixel.
    const int64_t gw = out.w / step + 2, gh = out.h / step + 2;
    out.gw = gw, out.gh = gh;
    out.gx.resize(size_t(gw * gh));
    out.gy.resize(size_t(gw * gh));
    const double ds = double(step);
    const size_t n = std::min(from.size(), to.size());
#if defined(__x86_64__)
    const bool wide = n >= 2 && __builtin_cpu_supports("avx2");
#else
    const bool wide = false;
#endif
    float* gx = out.gx.data();
    float* gy = out.gy.data();
    parallelFor(gh, 1, [&](int64_t j) {
        const double py = double(j) * ds + 0.5;
        auto one = [&](int64_t i) {
            const double px = double(i) * ds + 0.5;
            const Point s = source(from, to, px, py);
            gx[size_t(j * gw + i)] = float(s.first - px);
            gy[size_t(j * gw + i)] = float(s.second - py);
        };
        int64_t i = 0;
#if defined(__x86_64__)
        if (wide)
            for (; i + 4 <= gw; i += 4) {
                const double xs[4] = {double(i) * ds + 0.5, double(i + 1) * ds + 0.5, double(i + 2) * ds + 0.5,
                                      double(i + 3) * ds + 0.5};
                if (!sourceWide(from, to, n, xs, py, gx + j * gw + i, gy + j * gw + i))
                    for (int64_t l = i; l < i + 4; ++l) one(l);
            }
#endif
        for (; i < gw; ++i) one(i);
    });

    // The weights across a cell, the same for every cell and row; each row walks
    // its cells in turn rather than dividing for each pixel.
    const float fs = float(step);
    out.across.resize(static_cast<size_t>(step));
    for (int64_t r = 0; r < step; ++r) out.across[size_t(r)] = float(r) / fs;
    return out;
}

namespace {

#if defined(__x86_64__)
// Two cells' pixels from the nodes at top and bottom on: the first cell's in
// the low four lanes, the next one's in the high four.
__attribute__((target("avx2"), always_inline)) inline __m256 fieldPairMix(const float* top, const float* bottom,
                                                                          __m256 tx, __m256 rest, __m256 up,
                                                                          __m256 down) {
    const __m256i left = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1), right = _mm256_setr_epi32(1, 1, 1, 1, 2, 2, 2, 2);
    const __m256 t = _mm256_castps128_ps256(_mm_loadu_ps(top));
    const __m256 b = _mm256_castps128_ps256(_mm_loadu_ps(bottom));
    const __m256 upper = _mm256_add_ps(_mm256_mul_ps(rest, _mm256_permutevar8x32_ps(t, left)),
                                       _mm256_mul_ps(tx, _mm256_permutevar8x32_ps(t, right)));
    const __m256 lower = _mm256_add_ps(_mm256_mul_ps(rest, _mm256_permutevar8x32_ps(b, left)),
                                       _mm256_mul_ps(tx, _mm256_permutevar8x32_ps(b, right)));
    return _mm256_add_ps(_mm256_mul_ps(upper, up), _mm256_mul_ps(lower, down));
}

// Cells of four pixels two at a time from the row's start, while both cells
// and the node after them lie in the row, through fieldRow's operations lane
// by lane; the first pixel not done.
__attribute__((target("avx2"))) int64_t fieldRowPairs(const Nodes& nodes, const float* ax, const float* ay, float ty,
                                                      float* ox, float* oy) {
    const int64_t w = nodes.w, gw = nodes.gw;
    const __m256 down = _mm256_set1_ps(ty), up = _mm256_set1_ps(1.0f - ty);
    const __m256 tx = _mm256_setr_ps(nodes.across[0], nodes.across[1], nodes.across[2], nodes.across[3],
                                     nodes.across[0], nodes.across[1], nodes.across[2], nodes.across[3]);
    const __m256 rest = _mm256_sub_ps(_mm256_set1_ps(1.0f), tx);
    int64_t x = 0;
    // Four nodes read from cell on, so cell + 3 must be a node of the row.
    for (int64_t cell = 0; x + 8 <= w && cell + 3 < gw; x += 8, cell += 2) {
        _mm256_storeu_ps(ox + x, fieldPairMix(ax + cell, ax + gw + cell, tx, rest, up, down));
        _mm256_storeu_ps(oy + x, fieldPairMix(ay + cell, ay + gw + cell, tx, rest, up, down));
    }
    return x;
}
#endif

} // namespace

void fieldRow(const Nodes& nodes, int64_t y, float* ox, float* oy) {
    const int64_t w = nodes.w, step = nodes.step, gw = nodes.gw;
    if (nodes.still) {
        std::fill(ox, ox + w, 0.0f);
        std::fill(oy, oy + w, 0.0f);
        return;
    }
    const float fs = float(step);
    const int64_t j0 = std::min(y / step, nodes.gh - 2);
    const float ty = float(y - j0 * step) / fs;
    const float* ax = nodes.gx.data() + j0 * gw;
    const float* ay = nodes.gy.data() + j0 * gw;
    const float* across = nodes.across.data();
    int64_t start = 0;
#if defined(__x86_64__)
    // The preview's step: two cells fill a register.
    static const bool wide = __builtin_cpu_supports("avx2");
    if (step == 4 && wide) start = fieldRowPairs(nodes, ax, ay, ty, ox, oy);
#endif
    for (int64_t cell = start / step, x = start; x < w; ++cell) {
        const int64_t i0 = std::min(cell, gw - 2);
        const int64_t end = std::min(w, (cell + 1) * step);
#if defined(__SSE2__)
        // Four pixels of a cell at a time, each lane through the steps below.
        if (x + 4 <= end) {
            const __m128 one = _mm_set1_ps(1.0f), down = _mm_set1_ps(ty), up = _mm_set1_ps(1.0f - ty);
            const __m128 a0 = _mm_set1_ps(ax[i0]), a1 = _mm_set1_ps(ax[i0 + 1]);
            const __m128 b0 = _mm_set1_ps(ax[gw + i0]), b1 = _mm_set1_ps(ax[gw + i0 + 1]);
            const __m128 c0 = _mm_set1_ps(ay[i0]), c1 = _mm_set1_ps(ay[i0 + 1]);
            const __m128 d0 = _mm_set1_ps(ay[gw + i0]), d1 = _mm_set1_ps(ay[gw + i0 + 1]);
            auto mix = [&](__m128 tx, __m128 rest, __m128 p0, __m128 p1, __m128 q0, __m128 q1) {
                const __m128 top = _mm_add_ps(_mm_mul_ps(rest, p0), _mm_mul_ps(tx, p1));
                const __m128 bottom = _mm_add_ps(_mm_mul_ps(rest, q0), _mm_mul_ps(tx, q1));
                return _mm_add_ps(_mm_mul_ps(top, up), _mm_mul_ps(bottom, down));
            };
            for (; x + 4 <= end; x += 4) {
                const __m128 tx = _mm_loadu_ps(across + (x - cell * step));
                const __m128 rest = _mm_sub_ps(one, tx);
                _mm_storeu_ps(ox + x, mix(tx, rest, a0, a1, b0, b1));
                _mm_storeu_ps(oy + x, mix(tx, rest, c0, c1, d0, d1));
            }
        }
#endif
        for (; x < end; ++x) {
            const float tx = across[x - cell * step];
            ox[x] = ((1.0f - tx) * ax[i0] + tx * ax[i0 + 1]) * (1.0f - ty) +
                    ((1.0f - tx) * ax[gw + i0] + tx * ax[gw + i0 + 1]) * ty;
            oy[x] = ((1.0f - tx) * ay[i0] + tx * ay[i0 + 1]) * (1.0f - ty) +
                    ((1.0f - tx) * ay[gw + i0] + tx * ay[gw + i0 + 1]) * ty;
        }
    }
}

Field field(const std::vector<Point>& from, const std::vector<Point>& to, int64_t w, int64_t h, int64_t step) {
    const Nodes solved = nodes(from, to, w, h, step);
    w = solved.w, h = solved.h;
    Field out;
    out.dx.assign(size_t(w * h), 0.0f);
    out.dy.assign(size_t(w * h), 0.0f);
    if (solved.still) return out;
    parallelFor(h, 8, [&](int64_t y) { fieldRow(solved, y, out.dx.data() + y * w, out.dy.data() + y * w); });
    return out;
}

} // namespace vintor::Puppet
