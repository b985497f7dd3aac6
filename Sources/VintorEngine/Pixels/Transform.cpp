#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/TransformCubic.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor {

// Matrix

Matrix4x4 Matrix4x4::rotationZ(double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    Matrix4x4 m = identity();
    m.m11 = c, m.m12 = s;
    m.m21 = -s, m.m22 = c;
    return m;
}

namespace {

using Rows = std::array<std::array<double, 4>, 4>;

Rows rowsOf(const Matrix4x4& m) {
    return {{{m.m11, m.m12, m.m13, m.m14},
             {m.m21, m.m22, m.m23, m.m24},
             {m.m31, m.m32, m.m33, m.m34},
             {m.m41, m.m42, m.m43, m.m44}}};
}

Matrix4x4 matrixOf(const Rows& r) {
    Matrix4x4 m;
    m.m11 = r[0][0], m.m12 = r[0][1], m.m13 = r[0][2], m.m14 = r[0][3];
    m.m21 = r[1][0], m.m22 = r[1][1], m.m23 = r[1][2], m.m24 = r[1][3];
    m.m31 = r[2][0], m.m32 = r[2][1], m.m33 = r[2][2], m.m34 = r[2][3];
    m.m41 = r[3][0], m.m42 = r[3][1], m.m43 = r[3][2], m.m44 = r[3][3];
    return m;
}

} // namespace

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
    const Rows x = rowsOf(a), y = rowsOf(b);
    Rows r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j] + x[i][3] * y[3][j];
    return matrixOf(r);
}

std::optional<Matrix4x4> Matrix4x4::inverted() const {
    const Rows a = rowsOf(*this);
    // Cofactors from the 2 x 2 minors of the upper two rows (s) and the lower two rows (c):
    // every term is a product of entries, so whole-number matrices (identity, integer
    // translations and scales) invert exactly.
    const double s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const double s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const double s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const double s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const double s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const double s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const double c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const double c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const double c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const double c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const double c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const double c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const double det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;

    const Rows adjugate = {{
        {a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3, -a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3,
         a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3, -a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3},
        {-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1, a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1,
         -a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1, a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1},
        {a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0, -a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0,
         a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0, -a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0},
        {-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0, a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0,
         -a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0, a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0},
    }};
    Rows inverse{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Dividing (not multiplying by 1 / det) keeps exact quotients exact.
            inverse[i][j] = adjugate[i][j] / det;
            if (!std::isfinite(inverse[i][j])) return std::nullopt;
        }
    return matrixOf(inverse);
}

namespace Ops {

namespace {

using lanes::F4;

// Cubic convolution with a = -0.5 (the bicubic resampling kernel) as its two polynomials:
// cubicNear for distances 0 ... 1 and cubicFar for 1 ... 2. They meet at 0 at distance 1, and
// cubicFar is 0 at distance 2, where the kernel ends.
inline double cubicNear(double x) { return 1.5 * x * x * x - 2.5 * x * x + 1.0; }
inline double cubicFar(double x) { return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0; }

// Weights of the four samples g - 1 ... g + 2 around m, where g = floor(m): their distances
// lie in 1 ... 2, 0 ... 1, 0 ... 1 and 1 ... 2, so each takes its polynomial without a test.
inline void cubicWeights(double m, int64_t g, float w[4]) {
    w[0] = float(cubicFar(std::fabs(double(g - 1) - m)));
    w[1] = float(cubicNear(std::fabs(double(g) - m)));
    w[2] = float(cubicNear(std::fabs(double(g + 1) - m)));
    w[3] = float(cubicFar(std::fabs(double(g + 2) - m)));
}

// Negative lanes count as 0, colour is never more than alpha, alpha at most 255 × 255.
inline uint32_t cubicPixel(F4 s) {
#if defined(__SSE2__)
    // Max with zero second, so a NaN lane gives 0.
    const __m128 positive = _mm_max_ps(__m128(s), _mm_setzero_ps());
    const __m128 alpha = _mm_shuffle_ps(positive, positive, 0xFF);
    const __m128 cap = _mm_setr_ps(HUGE_VALF, HUGE_VALF, HUGE_VALF, 65025.0f);
    return lanes::pixel(F4(_mm_min_ps(_mm_min_ps(positive, alpha), cap)));
#else
    for (int k = 0; k < 4; ++k) s[k] = s[k] > 0.0f ? s[k] : 0.0f;
    for (int k = 0; k < 3; ++k) s[k] = std::min(s[k], s[3]);
    s[3] = std::min(s[3], 65025.0f);
    return lanes::pixel(s);
#endif
}

// The weighted sum of a 4 x 4 neighbourhood (rows[k] points at its four pixels of row k), as
// premultiplied lanes. Each column is summed from top to bottom, then the columns from left
// to right.
#if defined(__SSE2__)
inline F4 cubicSum(const uint32_t* const rows[4], const float wx[4], const float wy[4]) {
    const __m128i low = _mm_set1_epi32(255);
    const __m128 across = _mm_setr_ps(wx[0], wx[1], wx[2], wx[3]);
    __m128 sb = _mm_setzero_ps(), sg = _mm_setzero_ps(), sr = _mm_setzero_ps(), sa = _mm_setzero_ps();
    for (int k = 0; k < 4; ++k) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k]));
        const __m128 a = _mm_cvtepi32_ps(_mm_srli_epi32(q, 24));
        const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(q, low));
        const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, 8), low));
        const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(q, 16), low));
        const __m128 w = _mm_mul_ps(_mm_set1_ps(wy[k]), across);
        sb = _mm_add_ps(sb, _mm_mul_ps(w, _mm_mul_ps(b, a)));
        sg = _mm_add_ps(sg, _mm_mul_ps(w, _mm_mul_ps(g, a)));
        sr = _mm_add_ps(sr, _mm_mul_ps(w, _mm_mul_ps(r, a)));
        sa = _mm_add_ps(sa, _mm_mul_ps(w, _mm_mul_ps(_mm_set1_ps(255.0f), a)));
    }
    // Column l's sums become one vector (b, g, r, a) each.
    _MM_TRANSPOSE4_PS(sb, sg, sr, sa);
    return F4(_mm_add_ps(_mm_add_ps(_mm_add_ps(sb, sg), sr), sa));
}
#else
inline F4 cubicSum(const uint32_t* const rows[4], const float wx[4], const float wy[4]) {
    F4 column[4];
    for (int l = 0; l < 4; ++l) {
        column[l] = lanes::zero;
        for (int k = 0; k < 4; ++k) column[l] += (wy[k] * wx[l]) * lanes::premultiplied(rows[k][l]);
    }
    return ((column[0] + column[1]) + column[2]) + column[3];
}
#endif

uint32_t cubicAt(const Bitmap32& bitmap, double x, double y) {
    const double xm = x - 0.5, ym = y - 0.5;
    const int64_t gx = floorInt(xm), gy = floorInt(ym);
    // Nothing of the bitmap within reach (this also keeps far points from huge weights).
    if (gx + 2 < 0 || gy + 2 < 0 || gx - 1 >= bitmap.w || gy - 1 >= bitmap.h) return 0;
    float wx[4], wy[4];
    cubicWeights(xm, gx, wx);
    cubicWeights(ym, gy, wy);
    const uint32_t* rows[4];
    if (gx >= 1 && gy >= 1 && gx + 2 < bitmap.w && gy + 2 < bitmap.h) {
        for (int k = 0; k < 4; ++k) rows[k] = bitmap.row(gy - 1 + k) + (gx - 1);
        return cubicPixel(cubicSum(rows, wx, wy));
    }
    // Neighbours outside the bitmap are transparent and add nothing; the weights are not
    // renormalised, so the result fades out beyond the edges.
    uint32_t block[4][4];
    for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
            const int64_t column = gx - 1 + l, row = gy - 1 + k;
            block[k][l] = column >= 0 && row >= 0 && column < bitmap.w && row < bitmap.h ? bitmap(column, row) : 0u;
        }
        rows[k] = block[k];
    }
    return cubicPixel(cubicSum(rows, wx, wy));
}

inline uint32_t pixelAt(const Bitmap32& bitmap, int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < bitmap.w && y < bitmap.h ? bitmap(x, y) : 0;
}

uint32_t bilinearAt(const Bitmap32& bitmap, double x, double y) {
    const int64_t gx = floorInt(x - 0.5), gy = floorInt(y - 0.5);
    const float fx = float((x - 0.5) - double(gx)), fy = float((y - 0.5) - double(gy));
    const F4 p00 = lanes::premultiplied(pixelAt(bitmap, gx, gy));
    const F4 p10 = lanes::premultiplied(pixelAt(bitmap, gx + 1, gy));
    const F4 p01 = lanes::premultiplied(pixelAt(bitmap, gx, gy + 1));
    const F4 p11 = lanes::premultiplied(pixelAt(bitmap, gx + 1, gy + 1));
    const F4 top = p00 + (p10 - p00) * fx;
    const F4 bottom = p01 + (p11 - p01) * fx;
    return lanes::pixel(top + (bottom - top) * fy);
}

} // namespace

uint32_t sample(const Bitmap32& bitmap, double x, double y, bool smooth) {
    if (smooth) return bilinearAt(bitmap, x, y);
    return pixelAt(bitmap, floorInt(x), floorInt(y));
}

uint32_t sampleCubic(const Bitmap32& bitmap, double x, double y) { return cubicAt(bitmap, x, y); }

namespace {

std::atomic<int>& transformCubicPathSetting() {
    static std::atomic<int> setting{cubicPathAvailable(CubicPath::avx2) ? int(CubicPath::avx2) : int(CubicPath::sse2)};
    return setting;
}

} // namespace

bool cubicPathAvailable(CubicPath path) { return path != CubicPath::avx2 || __builtin_cpu_supports("avx2"); }

CubicPath cubicPath() { return CubicPath(transformCubicPathSetting().load(std::memory_order_relaxed)); }

void setCubicPath(CubicPath path) {
    if (cubicPathAvailable(path)) transformCubicPathSetting().store(int(path), std::memory_order_relaxed);
}

// Transform

Transformed transform(const Bitmap32& source, const Matrix4x4& m, double sx, double sy, Resampling sampling,
                      std::optional<RectI> within) {
    const double W = double(source.w), H = double(source.h);

    // Corners, each mapped with its own w.
    const std::array<std::pair<double, double>, 4> corners = {
        m.map(sx, sy), m.map(sx + W, sy), m.map(sx + W, sy + H), m.map(sx, sy + H)};
    const std::array<double, 4> cornerW = {sx * m.m14 + sy * m.m24 + m.m44, (sx + W) * m.m14 + sy * m.m24 + m.m44,
                                           (sx + W) * m.m14 + (sy + H) * m.m24 + m.m44,
                                           sx * m.m14 + (sy + H) * m.m24 + m.m44};

    // The side of the horizon the source's centre lies on.
    const double centreW = (sx + W / 2) * m.m14 + (sy + H / 2) * m.m24 + m.m44;
    const double side = centreW < 0 ? -1.0 : 1.0;
    bool crosses = false;
    for (double w : cornerW)
        if (w * side <= 1e-6) crosses = true;

    // A corner that is not a number makes the bounds not a number too, whatever its place.
    double minX = corners[0].first, minY = corners[0].second, maxX = minX, maxY = minY;
    for (const auto& [cx, cy] : corners) {
        minX = std::isnan(cx) || std::isnan(minX) ? NAN : std::min(minX, cx);
        maxX = std::isnan(cx) || std::isnan(maxX) ? NAN : std::max(maxX, cx);
        minY = std::isnan(cy) || std::isnan(minY) ? NAN : std::min(minY, cy);
        maxY = std::isnan(cy) || std::isnan(maxY) ? NAN : std::max(maxY, cy);
    }
    if (crosses || !std::isfinite(minX + minY + maxX + maxY)) {
        if (within) {
            minX = double(within->x), minY = double(within->y);
            maxX = double(within->x + within->w), maxY = double(within->y + within->h);
        }
    } else if (within) {
        minX = std::max(minX, double(within->x));
        minY = std::max(minY, double(within->y));
        maxX = std::min(maxX, double(within->x + within->w));
        maxY = std::min(maxY, double(within->y + within->h));
    }
    auto bound = [](double v) { return std::isfinite(v) ? std::clamp(v, -1e8, 1e8) : 0.0; };
    const int64_t x0 = floorInt(bound(minX)), y0 = floorInt(bound(minY));
    const int64_t x1 = ceilInt(bound(maxX)), y1 = ceilInt(bound(maxY));
    const int64_t width = std::clamp<int64_t>(x1 - x0, 1, 32000);
    const int64_t height = std::clamp<int64_t>(y1 - y0, 1, 32000);

    const std::optional<Matrix4x4> inverse = m.inverted();
    if (!inverse) return {std::make_shared<Bitmap32>(1, 1), x0, y0};
    const Matrix4x4& n = *inverse;

    // Strong reductions halve the source first, so the small samplers never skip pixels.
    auto distance = [](std::pair<double, double> a, std::pair<double, double> b) {
        const double dx = b.first - a.first, dy = b.second - a.second;
        return std::sqrt(dx * dx + dy * dy);
    };
    double estimate = std::min(distance(corners[0], corners[1]) / std::max(1.0, W),
                               distance(corners[0], corners[3]) / std::max(1.0, H));
    std::shared_ptr<Bitmap32> reduced;
    const Bitmap32* working = &source;
    while (estimate < 0.5 && working->w >= 3 && working->h >= 3 && sampling != Resampling::nearest) {
        reduced = resize(*working, (working->w + 1) / 2, (working->h + 1) / 2, Resampling::bilinear);
        working = reduced.get();
        estimate *= 2;
    }
    const double fx = double(float(working->w) / float(std::max<int64_t>(1, source.w)));
    const double fy = double(float(working->h) / float(std::max<int64_t>(1, source.h)));
    const double ww = double(working->w), wh = double(working->h);

    // With no projective terms w is exactly 1, and dividing by it changes nothing.
    const bool affine = !crosses && n.m14 == 0.0 && n.m24 == 0.0 && n.m44 == 1.0;
    // Bicubic rows go several pixels at a time and write every pixel, mapped or not; the
    // lanes' floors and indices are exact only for bitmaps of sensible sides.
    const CubicPath path = cubicPath();
    const bool cubicRows = (sampling == Resampling::bicubic || sampling == Resampling::lanczos) &&
                           path != CubicPath::single && working->w < (int64_t(1) << 28) &&
                           working->h < (int64_t(1) << 28);
    auto result = cubicRows ? std::make_shared<Bitmap32>(width, height, Bitmap32::Unfilled{})
                            : std::make_shared<Bitmap32>(width, height);
    Bitmap32& out = *result;
    // Traces the result pixels i0 ..< i1 of row j back into the working source.
    auto traceRow = [&](auto&& sampleAt, int64_t j, int64_t i0, int64_t i1) {
        uint32_t* o = out.row(j);
        const double Y = double(y0 + j) + 0.5;
        for (int64_t i = i0; i < i1; ++i) {
            const double X = double(x0 + i) + 0.5;
            double px = X * n.m11 + Y * n.m21 + n.m41;
            double py = X * n.m12 + Y * n.m22 + n.m42;
            if (!affine) {
                const double w = X * n.m14 + Y * n.m24 + n.m44;
                if (!(std::fabs(w) >= 1e-9)) continue;
                px /= w, py /= w;
                // Points traced back from behind the horizon would show the source mirrored.
                if (crosses && (px * m.m14 + py * m.m24 + m.m44) * side <= 0) continue;
            }
            const double u = (px - sx) * fx, v = (py - sy) * fy;
            // Written so that a point that is not a number stays transparent too.
            if (!(u >= -1.0 && v >= -1.0 && u <= ww + 1.0 && v <= wh + 1.0)) continue;
            o[i] = sampleAt(u, v);
        }
    };
    // Each band of rows goes through in columns of a few hundred pixels, so the source area
    // that a rotated or scaled column reads stays in the cache from one row to the next.
    const auto bands = parallelChunkBounds(height, 4);
    auto trace = [&](auto&& sampleAt) {
        parallelFor(int64_t(bands.size()), 1, [&](int64_t band) {
            const auto [j0, j1] = bands[size_t(band)];
            constexpr int64_t columns = 256;
            for (int64_t i0 = 0; i0 < width; i0 += columns)
                for (int64_t j = j0; j < j1; ++j) traceRow(sampleAt, j, i0, std::min(i0 + columns, width));
        });
    };
    const Bitmap32& from = *working;
    if (cubicRows) {
        // X * n.mij is the same for every row.
        std::vector<double> across(size_t(width) * 3);
        double* xa = across.data();
        double* xb = xa + width;
        double* xw = xb + width;
        for (int64_t i = 0; i < width; ++i) {
            const double X = double(x0 + i) + 0.5;
            xa[i] = X * n.m11, xb[i] = X * n.m12, xw[i] = X * n.m14;
        }
        const auto rowTrace = path == CubicPath::avx2 ? cubicRows::traceAvx2 : cubicRows::traceSse2;
        parallelFor(int64_t(bands.size()), 1, [&](int64_t band) {
            const auto [j0, j1] = bands[size_t(band)];
            constexpr int64_t columns = 256;
            for (int64_t i0 = 0; i0 < width; i0 += columns)
                for (int64_t j = j0; j < j1; ++j) {
                    const auto traceOf = [&](int64_t row) {
                        const double Y = double(y0 + row) + 0.5;
                        return cubicRows::Trace{xa,    xb,    xw,    Y * n.m21, Y * n.m22, Y * n.m24, n.m41,
                                                n.m42, n.m44, m.m14, m.m24,     m.m44,     side,      sx,
                                                sy,    fx,    fy,    ww + 1.0,  wh + 1.0,  affine,    crosses};
                    };
                    const int64_t i1 = std::min(i0 + columns, width);
                    // A couple of rows ahead, so the lines arrive while this row is traced.
                    if (j + 2 < j1) cubicRows::prefetch(traceOf(j + 2), from, i0, i1);
                    rowTrace(traceOf(j), from, out.row(j), i0, i1);
                }
        });
        return {result, x0, y0};
    }
    switch (sampling) {
    case Resampling::nearest:
        trace([&](double u, double v) { return pixelAt(from, floorInt(u), floorInt(v)); });
        break;
    case Resampling::bilinear:
        trace([&](double u, double v) { return bilinearAt(from, u, v); });
        break;
    case Resampling::bicubic:
    case Resampling::lanczos:
        trace([&](double u, double v) { return cubicAt(from, u, v); });
        break;
    }
    return {result, x0, y0};
}

} // namespace Ops

} // namespace vintor
