// Motion, Radial and Lens Blur.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/DirectionalBlurKernels.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace vintor::Filters {

namespace {

inline Lanes dirblurSplat(float v) { return Lanes{v, v, v, v}; }

inline Lanes dirblurLoad(const Float4* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void dirblurStore(Float4* p, Lanes v) { std::memcpy(static_cast<void*>(p), &v, sizeof v); }

inline Float4 dirblurPixel(Lanes v) {
    Float4 p;
    setLanes(p, v);
    return p;
}

// Motion

// floor(y) for the line positions, which stay far inside the 64-bit range,
// without a library call per sample.
inline int64_t dirblurFloor(double y) {
    const int64_t j = int64_t(y);
    return double(j) > y ? j - 1 : j;
}

// What every line of one motion blur shares.
struct DirblurMotion {
    const Float4* src;
    Float4* out;
    int64_t w;       // picture width, for indexing
    int64_t A, D;    // major and minor lengths
    double sigma;    // minor step per major step
    bool xMajor;
    int64_t g;       // full-weight samples on each side of the centre
    float e, k;      // end-sample weight, 1 / L
};

inline int64_t dirblurAt(const DirblurMotion& s, int64_t i, int64_t j) {
    return s.xMajor ? j * s.w + i : i * s.w + j;
}

// Blurs line m (the points (i, m + i sigma)) into out: samples along the line
// with the minor coordinate interpolated, a running window sum, each result
// spread back onto the two pixels the line passes between.
void dirblurMotionLine(const DirblurMotion& s, int64_t m, std::vector<Float4>& scratch) {
    int64_t t, r;
    if (std::fabs(s.sigma) < 1e-9) {
        if (m < 0 || m >= s.D) return;
        t = 0;
        r = s.A - 1;
    } else {
        const double U = double(s.D - m) / s.sigma, V = double(-1 - m) / s.sigma;
        t = std::clamp(floorInt(std::min(U, V)), int64_t(0), s.A);
        const int64_t c = ceilInt(std::max(U, V));
        r = std::min(c <= -1 ? int64_t(-1) : c, s.A - 1);
        if (r < t) return;
    }
    const int64_t g = s.g;
    const int64_t lo = std::max(t - g - 1, int64_t(0)), hi = std::min(r + g + 1, s.A - 1);
    scratch.resize(size_t(hi - lo + 1));
    Float4* samples = scratch.data();
    const int64_t D1 = s.D - 1;
    for (int64_t i = lo; i <= hi; ++i) {
        const double y = double(i) * s.sigma + double(m);
        const int64_t j = dirblurFloor(y);
        const float f = float(y - double(j));
        const int64_t j0 = std::clamp(j, int64_t(0), D1), j1 = std::clamp(j + 1, int64_t(0), D1);
        const Lanes a = dirblurLoad(s.src + dirblurAt(s, i, j0));
        if (f == 0.0f) {
            dirblurStore(samples + (i - lo), a);
        } else {
            const Lanes b = dirblurLoad(s.src + dirblurAt(s, i, j1));
            dirblurStore(samples + (i - lo), dirblurSplat(f) * b + dirblurSplat(1.0f - f) * a);
        }
    }
    auto sample = [&](int64_t i) { return dirblurLoad(samples + (std::clamp(i, lo, hi) - lo)); };
    Lanes sum = dirblurSplat(0.0f);
    for (int64_t q = -g; q <= g; ++q) sum = sum + sample(t + q);
    const Lanes e = dirblurSplat(s.e), k = dirblurSplat(s.k);
    const bool ends = s.e > 0.0f;
    for (int64_t i = t; i <= r; ++i) {
        const Lanes ahead = sample(i + g + 1);
        Lanes c = ends ? sum + e * (sample(i - g - 1) + ahead) : sum;
        c = c * k;
        const double y = double(i) * s.sigma + double(m);
        const int64_t j = dirblurFloor(y);
        const float f = float(y - double(j));
        if (j >= 0 && j < s.D) {
            Float4* o = s.out + dirblurAt(s, i, j);
            dirblurStore(o, dirblurLoad(o) + dirblurSplat(1.0f - f) * c);
        }
        if (f > 0.0f && j + 1 >= 0 && j + 1 < s.D) {
            Float4* o = s.out + dirblurAt(s, i, j + 1);
            dirblurStore(o, dirblurLoad(o) + dirblurSplat(f) * c);
        }
        sum = sum + ahead - sample(i - g);
    }
}

// Radial

// The sum, in order, of the bilinear reads of a level at the points
// (px[i] s - 0.5, py[i] s - 0.5), each clamped into the level. The weights of
// four points are worked out at a time; every read then takes the four
// neighbours' full formula, which gives exactly the shortcut values where a
// fraction is 0 (the lanes are finite and not negative).
inline Lanes dirblurSumLevel(const PyramidLevel& level, float s, const float* px, const float* py, int64_t count) {
    alignas(16) float gx[64], hx[64], gy[64], hy[64];
    alignas(16) int32_t cx[64], cy[64], stepX[64], stepY[64];
    const int32_t w = int32_t(level.w), h = int32_t(level.h);
    const __m128 scale = _mm_set1_ps(s), half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 right = _mm_set1_ps(float(w - 1)), bottom = _mm_set1_ps(float(h - 1));
    const __m128i ones = _mm_set1_epi32(1), width = _mm_set1_epi32(w), height = _mm_set1_epi32(h);
    for (int64_t i = 0; i < count; i += 4) {
        __m128 x = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(px + i), scale), half);
        __m128 y = _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(py + i), scale), half);
        x = _mm_min_ps(_mm_max_ps(x, zero), right);
        y = _mm_min_ps(_mm_max_ps(y, zero), bottom);
        // Not negative now, so truncation is the floor.
        const __m128i x0 = _mm_cvttps_epi32(x), y0 = _mm_cvttps_epi32(y);
        const __m128 fx = _mm_sub_ps(x, _mm_cvtepi32_ps(x0)), fy = _mm_sub_ps(y, _mm_cvtepi32_ps(y0));
        _mm_store_ps(gx + i, fx);
        _mm_store_ps(hx + i, _mm_sub_ps(one, fx));
        _mm_store_ps(gy + i, fy);
        _mm_store_ps(hy + i, _mm_sub_ps(one, fy));
        _mm_store_si128(reinterpret_cast<__m128i*>(cx + i), x0);
        _mm_store_si128(reinterpret_cast<__m128i*>(cy + i), y0);
        const __m128i nx = _mm_cmplt_epi32(_mm_add_epi32(x0, ones), width);
        const __m128i ny = _mm_cmplt_epi32(_mm_add_epi32(y0, ones), height);
        _mm_store_si128(reinterpret_cast<__m128i*>(stepX + i), _mm_and_si128(nx, ones));
        _mm_store_si128(reinterpret_cast<__m128i*>(stepY + i), _mm_and_si128(ny, width));
    }
    const Float4* base = level.p->p;
    Lanes sum = dirblurSplat(0.0f);
    for (int64_t i = 0; i < count; ++i) {
        const Float4* p = base + int64_t(cy[i]) * level.w + cx[i];
        const Float4* q = p + stepY[i];
        const Lanes a = dirblurSplat(hx[i]), b = dirblurSplat(gx[i]);
        const Lanes top = a * dirblurLoad(p) + b * dirblurLoad(p + stepX[i]);
        const Lanes under = a * dirblurLoad(q) + b * dirblurLoad(q + stepX[i]);
        sum = sum + (dirblurSplat(hy[i]) * top + dirblurSplat(gy[i]) * under);
    }
    return sum;
}

// What one pixel of a Radial Blur row needs before its samples are read:
// its offset from the centre in x, its sample count C (1: left as it is), the
// two levels and the blend between them.
struct DirblurRadialPixel {
    float dx = 0;
    int64_t C = 1, L0 = 0, L1 = 0;
    float t = 0;
};

// The same sums with AVX2, both levels in one loop so their chains of
// additions overlap. Two neighbouring samples' reads are worked out in one
// vector, each half by the four-lane arithmetic above, then added to the sum
// one after the other, so every sum is the same sequence of operations.
struct DirblurWideTaps {
    alignas(32) float hx[64 * 4], gx[64 * 4], hy[64 * 4], gy[64 * 4]; // each weight four times over
    int64_t at[64], down[64]; // bytes to the top left neighbour, and from it to the one below
    int32_t right[64];        // bytes from the left neighbours to the right ones
};

// The weights and offsets of count samples of a level, eight at a time.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
dirblurWideTaps(const PyramidLevel& level, float s, const float* px, const float* py, int64_t count,
                DirblurWideTaps& taps) {
    alignas(32) int32_t cx[8], cy[8], below[8];
    const int32_t w = int32_t(level.w), h = int32_t(level.h);
    const __m256 scale = _mm256_set1_ps(s), half = _mm256_set1_ps(0.5f), zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 right = _mm256_set1_ps(float(w - 1)), bottom = _mm256_set1_ps(float(h - 1));
    const __m256i ones = _mm256_set1_epi32(1), width = _mm256_set1_epi32(w), height = _mm256_set1_epi32(h);
    for (int64_t i = 0; i < count; i += 8) {
        __m256 x = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(px + i), scale), half);
        __m256 y = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(py + i), scale), half);
        x = _mm256_min_ps(_mm256_max_ps(x, zero), right);
        y = _mm256_min_ps(_mm256_max_ps(y, zero), bottom);
        const __m256i x0 = _mm256_cvttps_epi32(x), y0 = _mm256_cvttps_epi32(y);
        const __m256 fx = _mm256_sub_ps(x, _mm256_cvtepi32_ps(x0)), fy = _mm256_sub_ps(y, _mm256_cvtepi32_ps(y0));
        const __m256 weights[4] = {_mm256_sub_ps(one, fx), fx, _mm256_sub_ps(one, fy), fy};
        float* const into[4] = {taps.hx, taps.gx, taps.hy, taps.gy};
        for (int k = 0; k < 4; ++k) {
            const int a = 2 * k, b = 2 * k + 1;
            const __m256i pick = _mm256_setr_epi32(a, a, a, a, b, b, b, b);
            for (int q = 0; q < 4; ++q)
                _mm256_store_ps(into[q] + (i + 2 * k) * 4, _mm256_permutevar8x32_ps(weights[q], pick));
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(cx), x0);
        _mm256_store_si256(reinterpret_cast<__m256i*>(cy), y0);
        const __m256i nx = _mm256_cmpgt_epi32(width, _mm256_add_epi32(x0, ones));
        const __m256i ny = _mm256_cmpgt_epi32(height, _mm256_add_epi32(y0, ones));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.right + i),
                            _mm256_and_si256(nx, _mm256_set1_epi32(int(sizeof(Float4)))));
        _mm256_store_si256(reinterpret_cast<__m256i*>(below), ny);
        const int64_t rowBytes = level.w * int64_t(sizeof(Float4));
        for (int k = 0; k < 8; ++k) {
            taps.at[i + k] = (int64_t(cy[k]) * level.w + cx[k]) * int64_t(sizeof(Float4));
            taps.down[i + k] = below[k] ? rowBytes : 0;
        }
    }
}

// Neighbour (dx, dy), each 0 or 1, of sample k's top left pixel.
[[gnu::always_inline]] inline const float* dirblurWideAt(const char* base, const DirblurWideTaps& taps, int64_t k,
                                                          bool dx, bool dy) {
    const char* p = base + taps.at[k];
    if (dy) p += taps.down[k];
    if (dx) p += taps.right[k];
    return reinterpret_cast<const float*>(p);
}

template <bool Pair>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256
dirblurWideTwo(const char* base, const DirblurWideTaps& taps, int64_t i, bool dx, bool dy) {
    const __m256 low = _mm256_castps128_ps256(_mm_loadu_ps(dirblurWideAt(base, taps, i, dx, dy)));
    if (!Pair) return low;
    return _mm256_insertf128_ps(low, _mm_loadu_ps(dirblurWideAt(base, taps, i + 1, dx, dy)), 1);
}

// The read of sample i (in the low half) and, with Pair, of sample i + 1 (in the high half).
template <bool Pair>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256
dirblurWideRead(const char* base, const DirblurWideTaps& taps, int64_t i) {
    const __m256 p = dirblurWideTwo<Pair>(base, taps, i, false, false);
    const __m256 p1 = dirblurWideTwo<Pair>(base, taps, i, true, false);
    const __m256 q = dirblurWideTwo<Pair>(base, taps, i, false, true);
    const __m256 q1 = dirblurWideTwo<Pair>(base, taps, i, true, true);
    const __m256 a = _mm256_load_ps(taps.hx + i * 4), b = _mm256_load_ps(taps.gx + i * 4);
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(a, p), _mm256_mul_ps(b, p1));
    const __m256 under = _mm256_add_ps(_mm256_mul_ps(a, q), _mm256_mul_ps(b, q1));
    return _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(taps.hy + i * 4), top),
                         _mm256_mul_ps(_mm256_load_ps(taps.gy + i * 4), under));
}

template <bool Blend>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline void
dirblurWideLoop(const char* base0, const DirblurWideTaps& first, const char* base1, const DirblurWideTaps& second,
                int64_t count, Lanes& M, Lanes& N) {
    __m128 m = _mm_setzero_ps(), n = _mm_setzero_ps();
    int64_t i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m256 u = dirblurWideRead<true>(base0, first, i);
        m = _mm_add_ps(m, _mm256_castps256_ps128(u));
        m = _mm_add_ps(m, _mm256_extractf128_ps(u, 1));
        if (Blend) {
            const __m256 v = dirblurWideRead<true>(base1, second, i);
            n = _mm_add_ps(n, _mm256_castps256_ps128(v));
            n = _mm_add_ps(n, _mm256_extractf128_ps(v, 1));
        }
    }
    if (i < count) {
        m = _mm_add_ps(m, _mm256_castps256_ps128(dirblurWideRead<false>(base0, first, i)));
        if (Blend) n = _mm_add_ps(n, _mm256_castps256_ps128(dirblurWideRead<false>(base1, second, i)));
    }
    M = Lanes(m);
    N = Lanes(n);
}

// M over level0 and, when blend, N over level1, as dirblurSumLevel gives them.
__attribute__((target("avx2"))) void dirblurSumsWide(const PyramidLevel& level0, float s0, const PyramidLevel& level1,
                                                     float s1, bool blend, const float* px, const float* py,
                                                     int64_t count, Lanes& M, Lanes& N) {
    DirblurWideTaps first, second;
    dirblurWideTaps(level0, s0, px, py, count, first);
    if (blend) dirblurWideTaps(level1, s1, px, py, count, second);
    const char* base0 = reinterpret_cast<const char*>(level0.p->p);
    const char* base1 = reinterpret_cast<const char*>(level1.p->p);
    if (blend)
        dirblurWideLoop<true>(base0, first, base1, second, count, M, N);
    else
        dirblurWideLoop<false>(base0, first, base1, second, count, M, N);
}

// Lens

// The highlight factor 1 + m o^2 of a straight pixel, o rising from 0 below
// the threshold to 1 at white.
inline float dirblurHighlight(uint32_t c, float m, float threshold) {
    const float y = float(Px::lum(c));
    float o = (y - threshold + 1.0f) / (256.0f - threshold);
    if (!(o > 0.0f)) o = 0.0f;
    o = std::min(o, 1.0f);
    return 1.0f + m * (o * o);
}

} // namespace

std::shared_ptr<Bitmap32> motion(const Bitmap32& bitmap, double angle, double distance, FilterContext& context) {
    const double theta = angle * M_PI / 180.0;
    const double s = std::sin(theta), c = std::cos(theta);
    const double L = distance * std::max(std::fabs(s), std::fabs(c));
    if (!(L > 1.0001)) {
        if (context.cancel) context.cancel->check();
        return bitmap.clone();
    }
    const int64_t g = floorInt(0.5 * (L - 1));
    DirblurMotion line;
    line.g = g;
    line.e = float((L - 1 - 2 * double(g)) * 0.5);
    line.k = float(1 / L);
    line.w = bitmap.w;
    line.xMajor = std::fabs(c) >= std::fabs(s);
    if (line.xMajor) {
        line.A = bitmap.w;
        line.D = bitmap.h;
        line.sigma = -s / c;
    } else {
        line.A = bitmap.h;
        line.D = bitmap.w;
        line.sigma = -c / s;
    }
    auto buf = pre(bitmap, context);
    Buf<Float4> out(bitmap.count(), true);
    line.src = buf->p;
    line.out = out.p;
    const double B = -line.sigma * double(line.A - 1);
    const int64_t m0 = floorInt(std::min(B, 0.0)) - 1;
    const int64_t m1 = ceilInt(std::max(B, 0.0)) + line.D;
    // Lines of one pass lie two minor units apart and never touch the same pixel.
    for (int pass = 0; pass < 2; ++pass) {
        const int64_t first = m0 + pass;
        const int64_t count = first > m1 ? 0 : (m1 - first) / 2 + 1;
        if (context.cancel) context.cancel->check();
        par(context, count, pass == 0 ? 0.1 : 0.5, pass == 0 ? 0.5 : 0.9, [&](int64_t n) {
            thread_local std::vector<Float4> scratch;
            dirblurMotionLine(line, first + 2 * n, scratch);
        });
    }
    return post(out, bitmap.w, bitmap.h, context);
}

std::vector<PyramidLevel> pyramid(const BufPtr<Float4>& plane, int64_t w, int64_t h, int64_t wanted,
                                  FilterContext& context) {
    std::vector<PyramidLevel> levels;
    levels.push_back(PyramidLevel{plane, w, h});
    while (int64_t(levels.size()) < wanted && levels.back().w >= 2 && levels.back().h >= 2) {
        if (context.cancel) context.cancel->check();
        const PyramidLevel& last = levels.back();
        const int64_t lw = last.w, lh = last.h;
        const Float4* p = last.p->p;
        PyramidLevel next{std::make_shared<Buf<Float4>>(((lw + 1) / 2) * ((lh + 1) / 2)), (lw + 1) / 2, (lh + 1) / 2};
        Float4* q = next.p->p;
        const int64_t nw = next.w;
        const Lanes quarter = dirblurSplat(0.25f);
        par(context, next.h, 0, 0, [&](int64_t y) {
            const Float4* row0 = p + 2 * y * lw;
            const Float4* row1 = p + std::min(2 * y + 1, lh - 1) * lw;
            Float4* dst = q + y * nw;
            for (int64_t x = 0; x < nw; ++x) {
                const int64_t x0 = 2 * x, x1 = std::min(2 * x + 1, lw - 1);
                const Lanes sum =
                    dirblurLoad(row0 + x0) + dirblurLoad(row0 + x1) + dirblurLoad(row1 + x0) + dirblurLoad(row1 + x1);
                dirblurStore(dst + x, quarter * sum);
            }
        });
        levels.push_back(std::move(next));
    }
    if (context.cancel) context.cancel->check();
    return levels;
}

std::shared_ptr<Bitmap32> radial(const Bitmap32& bitmap, double amount, bool zoom, double centerX, double centerY,
                                 FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    auto buf = pre(bitmap, context);
    const double a = amount / 100;
    const double cx = double(w) * centerX / 100 - 0.5, cy = double(h) * centerY / 100 - 0.5;
    const double mx = std::max(cx, double(w - 1) - cx), my = std::max(cy, double(h - 1) - cy);
    const int64_t wanted = ceilInt(std::log2(std::max(std::sqrt(mx * mx + my * my) * a / 64 / 1.25, 1.0))) + 2;
    const std::vector<PyramidLevel> levels = pyramid(buf, w, h, wanted, context);
    const int64_t n = int64_t(levels.size());
    // Entry C: the first sample's turn S and the step Q between samples.
    std::array<std::array<float, 4>, 65> steps{};
    for (int64_t C = 1; C <= 64; ++C) {
        const double Q = a / double(C), S = Q / 2 - a / 2;
        steps[size_t(C)] = {float(std::cos(S)), float(std::sin(S)), float(std::cos(Q)), float(std::sin(Q))};
    }
    std::vector<float> scales(static_cast<size_t>(n));
    for (int64_t L = 0; L < n; ++L) scales[size_t(L)] = std::ldexp(1.0f, int(-L));
    const float cxf = float(cx), cyf = float(cy);
    const bool wide = blurPath() == BlurPath::avx2;
    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    // Columns xa ... xb - 1 of row y.
    auto piece = [&](int64_t y, int64_t xa, int64_t xb) {
        const uint32_t* srcRow = bitmap.row(y);
        uint32_t* dst = out->row(y);
        const float dy = float(double(y) - cy);
        // Four pixels at a time: their sample points are stepped together,
        // one lane each, so the four chains of dependent steps overlap.
        for (int64_t x0 = xa; x0 < xb; x0 += 4) {
            const int64_t group = std::min<int64_t>(4, xb - x0);
            DirblurRadialPixel pixels[4];
            int64_t most = 0;
            for (int64_t j = 0; j < group; ++j) {
                DirblurRadialPixel& q = pixels[j];
                q.dx = float(double(x0 + j) - cx);
                const double len = std::sqrt(double(q.dx * q.dx + dy * dy)) * a;
                const int64_t C = ceilInt(len / 1.25);
                q.C = C > 1 ? std::min<int64_t>(C, 64) : 1;
                if (q.C == 1) continue;
                const double sp = len / double(q.C);
                const double E = sp <= 1.25 ? 0.0 : std::log2(sp / 1.25);
                q.L0 = std::min(n - 1, toInt(E));
                q.L1 = std::min(n - 1, q.L0 + 1);
                q.t = q.L1 != q.L0 ? float(E - double(q.L0)) : 0.0f;
                most = std::max(most, q.C);
            }
            if (most > 0) {
                // Lanes of pixels left as they are step along with dummy values.
                Lanes ox, oy, stepA, stepB;
                for (int j = 0; j < 4; ++j) {
                    const DirblurRadialPixel& q = pixels[j];
                    const float dx = q.dx;
                    if (zoom) {
                        const float first = float(a / double(2 * q.C) + 1 - a / 2);
                        ox[j] = first * dx;
                        oy[j] = first * dy;
                        stepA[j] = float(double(dx) * a / double(q.C));
                        stepB[j] = float(double(dy) * a / double(q.C));
                    } else {
                        const auto& st = steps[size_t(q.C)];
                        const float cosS = st[0], sinS = st[1];
                        ox[j] = dx * cosS - dy * sinS;
                        oy[j] = dx * sinS + dy * cosS;
                        stepA[j] = st[2];
                        stepB[j] = st[3];
                    }
                }
                // points[i] holds sample i of the four pixels; turned into a row of samples per pixel below.
                alignas(16) float points[2][64][4];
                const Lanes shiftX = dirblurSplat(cxf), shiftY = dirblurSplat(cyf), half = dirblurSplat(0.5f);
                // As many as the reads take in whole groups of eight; those past a pixel's count go unread.
                const int64_t stepped = (most + 7) & ~int64_t(7);
                for (int64_t i = 0; i < stepped; ++i) {
                    dirblurStore(reinterpret_cast<Float4*>(points[0][i]), ox + shiftX + half);
                    dirblurStore(reinterpret_cast<Float4*>(points[1][i]), oy + shiftY + half);
                    if (zoom) {
                        ox = ox + stepA;
                        oy = oy + stepB;
                    } else {
                        const Lanes nx = ox * stepA - oy * stepB, ny = ox * stepB + oy * stepA;
                        ox = nx;
                        oy = ny;
                    }
                }
                // Each pixel's samples in a row of their own, four by four.
                alignas(16) float rows[2][4][64];
                for (int c = 0; c < 2; ++c)
                    for (int64_t i = 0; i < stepped; i += 4) {
                        __m128 r0 = _mm_load_ps(points[c][i]), r1 = _mm_load_ps(points[c][i + 1]);
                        __m128 r2 = _mm_load_ps(points[c][i + 2]), r3 = _mm_load_ps(points[c][i + 3]);
                        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                        _mm_store_ps(rows[c][0] + i, r0);
                        _mm_store_ps(rows[c][1] + i, r1);
                        _mm_store_ps(rows[c][2] + i, r2);
                        _mm_store_ps(rows[c][3] + i, r3);
                    }
                for (int64_t j = 0; j < group; ++j) {
                    const DirblurRadialPixel& q = pixels[j];
                    if (q.C == 1) continue;
                    const float* px = rows[0][j];
                    const float* py = rows[1][j];
                    const PyramidLevel& level0 = levels[size_t(q.L0)];
                    const PyramidLevel& level1 = levels[size_t(q.L1)];
                    const float s0 = scales[size_t(q.L0)], s1 = scales[size_t(q.L1)];
                    const float t = q.t;
                    Lanes M, N;
                    if (wide) {
                        dirblurSumsWide(level0, s0, level1, s1, t > 0.0f, px, py, q.C, M, N);
                    } else {
                        M = dirblurSumLevel(level0, s0, px, py, q.C);
                        N = t > 0.0f ? dirblurSumLevel(level1, s1, px, py, q.C) : dirblurSplat(0.0f);
                    }
                    const Lanes sum = t > 0.0f ? dirblurSplat(1.0f - t) * M + dirblurSplat(t) * N : M;
                    dst[x0 + j] = post(dirblurPixel(sum / dirblurSplat(float(q.C))));
                }
            }
            for (int64_t j = 0; j < group; ++j)
                if (pixels[j].C == 1) dst[x0 + j] = srcRow[x0 + j];
        }
    };
    // Tiles of a few rows by a few dozen columns: neighbouring pixels read
    // nearly the same arcs, so a tile's reads stay in the nearer caches where
    // whole rows would not. Progress still comes per row, every 32nd finished.
    constexpr int64_t bandRows = 8, tileColumns = 64;
    const int64_t bands = (h + bandRows - 1) / bandRows;
    const bool reporting = bool(context.progress);
    std::atomic<int64_t> rowsDone{0};
    par(context, bands, 0, 0, [&](int64_t b) {
        const int64_t y0 = b * bandRows, y1 = std::min(h, y0 + bandRows);
        for (int64_t xa = 0; xa < w; xa += tileColumns)
            for (int64_t y = y0; y < y1; ++y) piece(y, xa, std::min(w, xa + tileColumns));
        if (!reporting) return;
        for (int64_t y = y0; y < y1; ++y) {
            const int64_t d = rowsDone.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (d % 32 == 0) context.progress(0.1 + double(d) * (1.0 - 0.1) / double(h));
        }
    });
    return out;
}

std::vector<int64_t> lensDisc(int64_t radius) {
    std::vector<int64_t> widths;
    if (radius < 0) return widths;
    const double outer = (double(radius) + 0.5) * (double(radius) + 0.5);
    for (int64_t q = -radius; q <= radius; ++q) widths.push_back(int64_t(std::sqrt(outer - double(q) * double(q))));
    return widths;
}

std::shared_ptr<Bitmap32> lens(const Bitmap32& bitmap, int64_t radius, double brightness, double threshold,
                               FilterContext& context) {
    if (radius <= 0) {
        if (context.cancel) context.cancel->check();
        return bitmap.clone();
    }
    const int64_t w = bitmap.w, h = bitmap.h, r = radius;
    const int64_t pw = w + 2 * r, ph = h + 2 * r;
    auto buf = pre(bitmap, context);
    Buf<Float4> padded(pw * ph);
    const float m = float(brightness / 100 * 8);
    const float T = float(threshold);
    const bool highlights = m > 0.0f;
    par(context, ph, 0.0, 0.2, [&](int64_t v) {
        const int64_t sy = std::clamp(v - r, int64_t(0), h - 1);
        const Float4* src = buf->p + sy * w;
        const uint32_t* straight = bitmap.row(sy);
        Float4* dst = padded.p + v * pw;
        for (int64_t u = 0; u < pw; ++u) {
            const int64_t sx = std::clamp(u - r, int64_t(0), w - 1);
            Lanes p = dirblurLoad(src + sx);
            if (highlights) {
                const float f = dirblurHighlight(straight[sx], m, T);
                p = p * Lanes{f, f, f, 1.0f};
            }
            dirblurStore(dst + u, p);
        }
    });
    buf.reset();
    const std::vector<int64_t> hw = lensDisc(r);
    int64_t total = 0;
    for (int64_t half : hw) total += 2 * half + 1;
    const Lanes k = dirblurSplat(1.0f / float(total));
    auto out = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    const int64_t rows = 2 * r + 1;
    par(context, h, 0.2, 1.0, [&](int64_t y) {
        uint32_t* dst = out->row(y);
        Lanes sum = dirblurSplat(0.0f);
        for (int64_t q = 0; q < rows; ++q) {
            const Float4* line = padded.p + (y + q) * pw;
            for (int64_t u = r - hw[size_t(q)]; u <= r + hw[size_t(q)]; ++u) sum = sum + dirblurLoad(line + u);
        }
        dst[0] = post(dirblurPixel(sum * k));
        for (int64_t x = 1; x < w; ++x) {
            for (int64_t q = 0; q < rows; ++q) {
                const Float4* line = padded.p + (y + q) * pw;
                const int64_t half = hw[size_t(q)];
                sum = sum + dirblurLoad(line + x + r + half) - dirblurLoad(line + x + r - half - 1);
            }
            dst[x] = post(dirblurPixel(sum * k));
        }
    });
    return out;
}

} // namespace vintor::Filters
