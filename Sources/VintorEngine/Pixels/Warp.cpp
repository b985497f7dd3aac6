#include "VintorEngine/Pixels/Warp.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Core/WideCode.hpp"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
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

} // namespace vintor::Warp

namespace vintor::Warp {

namespace {

// One textured triangle of a mesh warp: corners in the output's pixels, the matching
// points in the source's, the vertical extent, and what every row needs of it.
struct WarpMeshTri {
    double x0, y0, x1, y1, x2, y2;
    double u0, v0, u1, v1, u2, v2;
    double top, bottom;
    double d;             // twice the signed area, the barycentric denominator
    int64_t first, last;  // the columns it can reach, both included
    bool narrow;          // near enough to the origin to test only its rows' spans
};

// [lo, hi) of one axis of a mesh frame, cut to the clip's [clipLo, clipHi) when there is one.
std::pair<int64_t, int64_t> warpMeshFrameAxis(double least, double greatest, const int64_t* clipLo,
                                          const int64_t* clipHi) {
    int64_t lo = floorInt(least);
    int64_t hi = ceilInt(greatest);
    if (clipLo) {
        lo = std::max(lo, *clipLo);
        hi = std::min(hi, *clipHi);
        // Nothing of the mesh inside: one clear pixel, still in the clip when it has room.
        if (hi <= lo) {
            lo = std::max(*clipLo, std::min(lo, *clipHi - 1));
            hi = lo + 1;
        }
    }
    return {lo, lo + std::clamp<int64_t>(hi - lo, 1, meshMaxSide)};
}

// warpHeldBilinear for a point already held on the pixel centres, with the four
// neighbours of an opaque area mixed without the divisions: their alpha sum is then
// exactly 255 x 255, so the general path would divide by 255 and take alpha 255.
inline uint32_t warpMeshSample(const Bitmap32& b, double x, double y) {
    // Held points are never negative, so truncation is the floor.
    const int64_t gx = int64_t(x - 0.5), gy = int64_t(y - 0.5);
    const int64_t nx = std::min(gx + 1, b.w - 1), ny = std::min(gy + 1, b.h - 1);
    const uint32_t* r0 = b.row(gy);
    const uint32_t* r1 = b.row(ny);
    const uint32_t q00 = r0[gx], q10 = r0[nx], q01 = r1[gx], q11 = r1[nx];
    if ((q00 & q10 & q01 & q11) < 0xFF000000u) return warpHeldBilinear(b, x, y);
    const float fx = float((x - 0.5) - double(gx)), fy = float((y - 0.5) - double(gy));
    const lanes::F4 p00 = lanes::colour(q00) * 255.0f, p10 = lanes::colour(q10) * 255.0f;
    const lanes::F4 p01 = lanes::colour(q01) * 255.0f, p11 = lanes::colour(q11) * 255.0f;
    const lanes::F4 top = p00 + (p10 - p00) * fx;
    const lanes::F4 bottom = p01 + (p11 - p01) * fx;
    const lanes::F4 v = (top + (bottom - top) * fy) * (1.0f / 255.0f);
#if defined(__SSE2__)
    const __m128 c = _mm_min_ps(_mm_max_ps(__m128(v), _mm_setzero_ps()), _mm_set1_ps(255.0f));
    __m128i i = _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
    i = _mm_packs_epi32(i, i);
    i = _mm_packus_epi16(i, i);
    return uint32_t(_mm_cvtsi128_si32(i)) | 0xFF000000u;
#else
    return Px::pack(255, Px::clamp(v[2]), Px::clamp(v[1]), Px::clamp(v[0]));
#endif
}

// Beyond this distance from the output's origin the row span a triangle's edges give
// is no longer trusted to the margin below, and its whole column range is tested.
constexpr double warpMeshNarrowLimit = 1e6;

std::atomic<bool> warpMeshWideOn{true};

// What one row's centre line gives a triangle's barycentric coordinates.
struct WarpMeshRow {
    double a0, a1, b0, b1;
};

inline WarpMeshRow warpMeshRow(const WarpMeshTri& q, double yc) {
    return {q.y1 - q.y2, q.y2 - q.y0, (q.x2 - q.x1) * (yc - q.y2), (q.x0 - q.x2) * (yc - q.y2)};
}

// Draws column c of the row when its centre is inside the triangle; says whether it was.
inline bool warpMeshDraw(const WarpMeshTri& q, const WarpMeshRow& m, int64_t c, uint32_t* o, const Bitmap32& src,
                         double right, double bottom) {
    const double xc = double(c) + 0.5;
    const double l0 = (m.a0 * (xc - q.x2) + m.b0) / q.d;
    const double l1 = (m.a1 * (xc - q.x2) + m.b1) / q.d;
    const double l2 = 1 - l0 - l1;
    // Shared edges belong to both sides; not-a-number is outside.
    if (!(l0 >= -1e-7 && l1 >= -1e-7 && l2 >= -1e-7)) return false;
    double sx = l0 * q.u0 + l1 * q.u1 + l2 * q.u2;
    double sy = l0 * q.v0 + l1 * q.v1 + l2 * q.v2;
    if (sx < 0.5) sx = 0.5;
    if (sx > right) sx = right;
    if (sy < 0.5) sy = 0.5;
    if (sy > bottom) sy = bottom;
    o[c] = warpMeshSample(src, sx, sy);
    return true;
}

} // namespace

VINTOR_AVX2_BEGIN

// Eight columns at a time where the processor has AVX2, in exactly the arithmetic
// of warpMeshDraw and warpMeshSample, so the pixels are the same.
namespace meshWide {
namespace {

// Four columns' held source points, and a bit for every column whose centre is inside.
struct MeshQuarter {
    __m256d sx, sy;
    int inside;
};

[[gnu::always_inline]] inline __m256d meshAlong(__m256d l0, __m256d l1, __m256d l2, double p0, double p1, double p2) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(l0, _mm256_set1_pd(p0)), _mm256_mul_pd(l1, _mm256_set1_pd(p1))),
                         _mm256_mul_pd(l2, _mm256_set1_pd(p2)));
}

// The first two barycentric coordinates of four columns whose centres xc holds.
struct MeshBary {
    __m256d l0, l1;
};

[[gnu::always_inline]] inline MeshBary meshBary(const WarpMeshTri& q, const WarpMeshRow& m, __m256d xc) {
    const __m256d dx = _mm256_sub_pd(xc, _mm256_set1_pd(q.x2));
    const __m256d d = _mm256_set1_pd(q.d);
    return {_mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.a0), dx), _mm256_set1_pd(m.b0)), d),
            _mm256_div_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(m.a1), dx), _mm256_set1_pd(m.b1)), d)};
}

[[gnu::always_inline]] inline MeshQuarter meshQuarter(const WarpMeshTri& q, MeshBary b, double right, double bottom) {
    const __m256d l0 = b.l0, l1 = b.l1;
    const __m256d l2 = _mm256_sub_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), l0), l1);
    // Every three at least the margin when the least is. l2 is not a number wherever
    // l0 or l1 is, and min gives its second operand for not-a-number, so such a column
    // fails the test as it should.
    const __m256d inside = _mm256_cmp_pd(_mm256_min_pd(_mm256_min_pd(l0, l1), l2), _mm256_set1_pd(-1e-7), _CMP_GE_OQ);
    // max and min give their second operand for not-a-number, which only an outside
    // column can have, so every lane indexes the source safely.
    const __m256d half = _mm256_set1_pd(0.5);
    const __m256d sx = _mm256_min_pd(_mm256_max_pd(meshAlong(l0, l1, l2, q.u0, q.u1, q.u2), half), _mm256_set1_pd(right));
    const __m256d sy = _mm256_min_pd(_mm256_max_pd(meshAlong(l0, l1, l2, q.v0, q.v1, q.v2), half), _mm256_set1_pd(bottom));
    return {sx, sy, _mm256_movemask_pd(inside)};
}

// The offset of the top-left neighbour of four held points in a source whose rows
// are stride pixels apart, and their fractions beyond it. Held points are never
// negative, and the whole pixels and the offset are integers below 2^31, exact in
// double precision, so this is the integer sum of the floors.
[[gnu::always_inline]] inline void meshSplit(__m256d sx, __m256d sy, __m256d stride, __m128i& at, __m128& fx,
                                             __m128& fy) {
    const __m256d ax = _mm256_sub_pd(sx, _mm256_set1_pd(0.5)), ay = _mm256_sub_pd(sy, _mm256_set1_pd(0.5));
    const __m256d gx = _mm256_round_pd(ax, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m256d gy = _mm256_round_pd(ay, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    fx = _mm256_cvtpd_ps(_mm256_sub_pd(ax, gx));
    fy = _mm256_cvtpd_ps(_mm256_sub_pd(ay, gy));
    at = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(gy, stride), gx));
}

// Two neighbour pairs, loaded straight into the halves of a vector: built from
// 64-bit integers, they would pass through general registers and the stack.
[[gnu::always_inline]] inline __m128i meshPair(const uint32_t* p, const uint32_t* q) {
    const __m128d low = _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_castpd_si128(_mm_loadh_pd(low, reinterpret_cast<const double*>(q)));
}

// The neighbour pairs of four columns, one to a 64-bit lane.
[[gnu::always_inline]] inline __m256i meshPairs(const uint32_t* row, const int* at, int a, int b, int c, int d) {
    return _mm256_set_m128i(meshPair(row + at[c], row + at[d]), meshPair(row + at[a], row + at[b]));
}

// The left or the right pixels of the pairs of columns 0, 1, 4, 5 in x and of 2, 3,
// 6, 7 in y, in column order.
[[gnu::always_inline]] inline __m256i meshLefts(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}

[[gnu::always_inline]] inline __m256i meshRights(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Byte k of every pixel below its alpha byte, as a float: for an opaque pixel, whose
// alpha 255 gives sign and exponent, byte k b is then -2^127 (1 + b 2^-23). The
// difference of two such, or of one from -2^127, is 2^104 times the difference of
// their bytes, exactly, and scaled by 255 2^-104 it is 255 times that, exactly: the
// numbers the mix takes, found without a conversion each.
[[gnu::always_inline]] inline __m256 meshLevel(__m256i v, int k) {
    const char z = char(0x80);
    const __m256i pick = _mm256_broadcastsi128_si256(_mm_setr_epi8(char(k), z, z, 3, char(4 + k), z, z, 7, char(8 + k),
                                                                   z, z, 11, char(12 + k), z, z, 15));
    return _mm256_castsi256_ps(_mm256_shuffle_epi8(v, pick));
}

// 255 times the byte difference of two meshLevel values (b - a), exactly.
[[gnu::always_inline]] inline __m256 meshRise(__m256 a, __m256 b) {
    return _mm256_mul_ps(_mm256_sub_ps(a, b), _mm256_set1_ps(255.0f * 0x1p-104f));
}

// One colour byte of eight opaque bilinear samples. Each mix stays within a rounding
// of its two ends, 0 and 65025 at the most, so the value lies far inside (-0.5, 255.5)
// where the clamp warpMeshSample makes could not change what it rounds to. Lanes
// that are not opaque all round give numbers of no meaning, which the callers drop.
[[gnu::always_inline]] inline __m256i meshChannel(__m256i q00, __m256i q10, __m256i q01, __m256i q11, int k, __m256 fx,
                                                  __m256 fy) {
    const __m256 m00 = meshLevel(q00, k), m10 = meshLevel(q10, k), m01 = meshLevel(q01, k), m11 = meshLevel(q11, k);
    const __m256 none = _mm256_set1_ps(-0x1p127f);
    const __m256 top = _mm256_add_ps(meshRise(none, m00), _mm256_mul_ps(meshRise(m00, m10), fx));
    const __m256 under = _mm256_add_ps(meshRise(none, m01), _mm256_mul_ps(meshRise(m01, m11), fx));
    const __m256 v = _mm256_mul_ps(_mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(under, top), fy)),
                                   _mm256_set1_ps(1.0f / 255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// Column centres c + 0.5 ... c + 3.5, exact for every column.
[[gnu::always_inline]] inline __m256d meshCentres(int64_t c) {
    return _mm256_add_pd(_mm256_set1_pd(double(c)), _mm256_setr_pd(0.5, 1.5, 2.5, 3.5));
}

// One group of eight columns between the two steps of span.
struct alignas(32) MeshGroup {
    float fx[8], fy[8];
    int at[8];
    int64_t c;
    int inside;
    bool edge; // reaching the last source row: drawn a column at a time
};

// Groups whose points are found before any of them is mixed, so that the long
// dependent chains of one step overlap those of the next group.
constexpr int meshStretch = 8;

// Draws columns first to last, eight at a time, as warpMeshDraw would one by one,
// and gives the first column it left to the caller.
int64_t span(const WarpMeshTri& q, const WarpMeshRow& m, int64_t first, int64_t last, uint32_t* o,
             const Bitmap32& src, double right, double bottom) {
    // Each row's two neighbours are one 64-bit load from the left one, and the row
    // below is one source row further on. At the last column the right one read is the
    // next row's first pixel, which has weight 0 there and can only make the opaque
    // test fail; at the last row the pair below would be outside, so a group reaching
    // it is drawn one column at a time.
    const uint32_t* upper = src.row(0);
    const uint32_t* lower = upper + src.w;
    const __m128i limit = _mm_set1_epi32(int(std::max<int64_t>(src.w * (src.h - 1) - 2, -1)));
    const __m256d stride = _mm256_set1_pd(double(src.w));
    // The rows the next output rows will read, asked for early: the memory system
    // does not foresee a path that drifts from one source row to the next.
    const int64_t ahead = 3 * src.w, end = src.w * src.h - 1;
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    MeshGroup group[meshStretch];
    // The column centres step on by 8 from group to group, exactly: they are whole
    // numbers and a half, far below 2^52.
    __m256d xa = meshCentres(first), xb = meshCentres(first + 4);
    const __m256d step = _mm256_set1_pd(8.0);
    // The divisions are made a group ahead, so that their long wait overlaps the
    // rest of the group before.
    MeshBary ba = meshBary(q, m, xa), bb = meshBary(q, m, xb);
    for (int64_t c = first; c <= last;) {
        // The points of up to meshStretch groups with a column inside.
        int n = 0;
        for (; n < meshStretch && c <= last; c += 8) {
            const int wanted = last - c >= 7 ? 0xFF : (1 << (last - c + 1)) - 1;
            const MeshBary ca = ba, cb = bb;
            xa = _mm256_add_pd(xa, step), xb = _mm256_add_pd(xb, step);
            ba = meshBary(q, m, xa), bb = meshBary(q, m, xb);
            const MeshQuarter qa = meshQuarter(q, ca, right, bottom), qb = meshQuarter(q, cb, right, bottom);
            const int inside = (qa.inside | qb.inside << 4) & wanted;
            if (inside == 0) continue;
            MeshGroup& g = group[n++];
            g.c = c;
            g.inside = inside;
            __m128i ia, ib;
            __m128 fxa, fya, fxb, fyb;
            meshSplit(qa.sx, qa.sy, stride, ia, fxa, fya);
            meshSplit(qb.sx, qb.sy, stride, ib, fxb, fyb);
            g.edge = _mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(ia, limit), _mm_cmpgt_epi32(ib, limit))) != 0;
            _mm256_store_si256(reinterpret_cast<__m256i*>(g.at), _mm256_set_m128i(ib, ia));
            _mm256_store_ps(g.fx, _mm256_set_m128(fxb, fxa));
            _mm256_store_ps(g.fy, _mm256_set_m128(fyb, fya));
        }
        // Then their mixes, each group's neighbours read while the group before is mixed.
        struct Pairs {
            __m256i ta, tb, ua, ub;
        };
        auto read = [&](const MeshGroup& g) {
            const int* at = g.at;
            _mm_prefetch(reinterpret_cast<const char*>(upper + std::min(at[0] + ahead, end)), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(upper + std::min(at[7] + ahead, end)), _MM_HINT_T0);
            return Pairs{meshPairs(upper, at, 0, 1, 4, 5), meshPairs(upper, at, 2, 3, 6, 7),
                         meshPairs(lower, at, 0, 1, 4, 5), meshPairs(lower, at, 2, 3, 6, 7)};
        };
        Pairs next{};
        if (n > 0 && !group[0].edge) next = read(group[0]);
        for (int k = 0; k < n; ++k) {
            const MeshGroup& g = group[k];
            const Pairs now = next;
            if (k + 1 < n && !group[k + 1].edge) next = read(group[k + 1]);
            const int64_t gc = g.c;
            const int inside = g.inside;
            // The rare columns drawn one by one find their points again, the same.
            auto points = [&](double* sx, double* sy) {
                const MeshQuarter qa = meshQuarter(q, meshBary(q, m, meshCentres(gc)), right, bottom);
                const MeshQuarter qb = meshQuarter(q, meshBary(q, m, meshCentres(gc + 4)), right, bottom);
                _mm256_storeu_pd(sx, qa.sx), _mm256_storeu_pd(sx + 4, qb.sx);
                _mm256_storeu_pd(sy, qa.sy), _mm256_storeu_pd(sy + 4, qb.sy);
            };
            double sx[8], sy[8];
            if (g.edge) {
                points(sx, sy);
                for (int i = 0; i < 8; ++i)
                    if (inside & (1 << i)) o[gc + i] = warpMeshSample(src, sx[i], sy[i]);
                continue;
            }
            const __m256i ta = now.ta, tb = now.tb, ua = now.ua, ub = now.ub;
            const __m256i q00 = meshLefts(ta, tb), q10 = meshRights(ta, tb);
            const __m256i q01 = meshLefts(ua, ub), q11 = meshRights(ua, ub);
            const __m256 fx = _mm256_load_ps(g.fx), fy = _mm256_load_ps(g.fy);
            const __m256i mixed = _mm256_or_si256(
                _mm256_or_si256(meshChannel(q00, q10, q01, q11, 0, fx, fy), _mm256_slli_epi32(meshChannel(q00, q10, q01, q11, 1, fx, fy), 8)),
                _mm256_or_si256(_mm256_slli_epi32(meshChannel(q00, q10, q01, q11, 2, fx, fy), 16), _mm256_set1_epi32(int(0xFF000000u))));
            const __m256i all = _mm256_and_si256(_mm256_and_si256(q00, q10), _mm256_and_si256(q01, q11));
            const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(all, 24), _mm256_set1_epi32(255));
            const int direct = inside & _mm256_movemask_ps(_mm256_castsi256_ps(opaque));
            if (direct == 0xFF) {
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + gc), mixed);
                continue;
            }
            // Only the columns wanted: the row may end within the group.
            const __m256i chosen = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(direct), lane), lane);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(o + gc), chosen, mixed);
            // Inside but not opaque all round: the general mix, a column at a time.
            if (const int rest = inside & ~direct) {
                points(sx, sy);
                for (int i = 0; i < 8; ++i)
                    if (rest & (1 << i)) o[gc + i] = warpHeldBilinear(src, sx[i], sy[i]);
            }
        }
    }
    return last + 1;
}

} // namespace
} // namespace meshWide

VINTOR_AVX2_END


void setMeshWideForTesting(bool wide) { warpMeshWideOn.store(wide, std::memory_order_relaxed); }

RectI meshFrame(double minX, double minY, double maxX, double maxY, std::optional<RectI> clip) {
    const int64_t clipL = clip ? clip->x : 0, clipR = clip ? clip->x + std::max<int64_t>(clip->w, 0) : 0;
    const int64_t clipT = clip ? clip->y : 0, clipB = clip ? clip->y + std::max<int64_t>(clip->h, 0) : 0;
    const auto [x0, x1] = warpMeshFrameAxis(minX, maxX, clip ? &clipL : nullptr, clip ? &clipR : nullptr);
    const auto [y0, y1] = warpMeshFrameAxis(minY, maxY, clip ? &clipT : nullptr, clip ? &clipB : nullptr);
    const int64_t w = x1 - x0;
    // A wild mapping cannot ask for more than the cap: the bottom rows give way, as the
    // far side does under the side limit.
    const int64_t h = std::min(y1 - y0, meshMaxPixels / w);
    return {x0, y0, w, h};
}

Ops::Transformed mesh(const Bitmap32& src, const std::function<Point(double u, double v)>& map, int64_t n,
                      std::optional<RectI> clip) {
    n = n > 256 ? 256 : n < 3 ? 2 : n;
    const int64_t side = n + 1;
    const double dn = double(n);

    // The grid first, on this thread: the mapping need not be thread-safe.
    std::vector<double> X(size_t(side * side)), Y(size_t(side * side));
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (int64_t j = 0; j <= n; ++j)
        for (int64_t i = 0; i <= n; ++i) {
            const auto [x, y] = map(double(i) / dn, double(j) / dn);
            X[size_t(j * side + i)] = x;
            Y[size_t(j * side + i)] = y;
            // Written so that a node that is not a number takes no part.
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
    if (!(minX <= maxX)) minX = maxX = 0;
    if (!(minY <= maxY)) minY = maxY = 0;

    const RectI frame = meshFrame(minX, minY, maxX, maxY, clip);
    if (src.w <= 0 || src.h <= 0) return {std::make_shared<Bitmap32>(frame.w, frame.h), frame.x, frame.y};
    // Every row clears itself before it is drawn.
    auto out = std::make_shared<Bitmap32>(frame.w, frame.h, Bitmap32::Unfilled{});

    // Two triangles a cell, split from the top-left to the bottom-right node. Triangles
    // too thin to have an inside, or with a corner that is not finite, never draw a
    // pixel: they are left out here rather than skipped in every row.
    const double ox = double(frame.x), oy = double(frame.y);
    const double W = double(src.w), H = double(src.h);
    std::vector<WarpMeshTri> tris;
    tris.reserve(size_t(2 * n * n));
    auto add = [&](int64_t a, int64_t b, int64_t c, double ua, double va, double ub, double vb, double uc, double vc) {
        WarpMeshTri t;
        t.x0 = X[size_t(a)] - ox, t.y0 = Y[size_t(a)] - oy;
        t.x1 = X[size_t(b)] - ox, t.y1 = Y[size_t(b)] - oy;
        t.x2 = X[size_t(c)] - ox, t.y2 = Y[size_t(c)] - oy;
        t.u0 = ua, t.v0 = va, t.u1 = ub, t.v1 = vb, t.u2 = uc, t.v2 = vc;
        if (!std::isfinite(t.x0 + t.y0 + t.x1 + t.y1 + t.x2 + t.y2)) return;
        t.top = std::min(std::min(t.y0, t.y1), t.y2);
        t.bottom = std::max(std::max(t.y0, t.y1), t.y2);
        t.d = (t.y1 - t.y2) * (t.x0 - t.x2) + (t.x2 - t.x1) * (t.y0 - t.y2);
        if (!(std::fabs(t.d) >= 1e-9)) return;
        t.first = std::max<int64_t>(0, toInt(std::floor(std::min(std::min(t.x0, t.x1), t.x2))));
        t.last = std::min(frame.w - 1, toInt(std::ceil(std::max(std::max(t.x0, t.x1), t.x2))));
        if (t.first > t.last) return;
        const double reach = std::max({std::fabs(t.x0), std::fabs(t.y0), std::fabs(t.x1), std::fabs(t.y1),
                                       std::fabs(t.x2), std::fabs(t.y2)});
        t.narrow = reach <= warpMeshNarrowLimit;
        tris.push_back(t);
    };
    for (int64_t j = 0; j < n; ++j) {
        const double v0 = double(j) / dn * H, v1 = double(j + 1) / dn * H;
        for (int64_t i = 0; i < n; ++i) {
            const double u0 = double(i) / dn * W, u1 = double(i + 1) / dn * W;
            const int64_t tl = j * side + i, tr = tl + 1, bl = tl + side, br = bl + 1;
            add(tl, tr, br, u0, v0, u1, v0, u1, v1);
            add(tl, br, bl, u0, v0, u1, v1, u0, v1);
        }
    }
    // Equal tops keep the order they were made in, so a fold always resolves the same way.
    std::stable_sort(tris.begin(), tris.end(), [](const WarpMeshTri& a, const WarpMeshTri& b) { return a.top < b.top; });

    const double right = W - 0.5, bottom = H - 0.5;
    // Pairs of neighbours are read with 32-bit offsets.
    const bool wide = warpMeshWideOn.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2") &&
                      src.w >= 2 && src.w * src.h < (int64_t(1) << 31);
    Bitmap32& target = *out;
    // The rows go in short bands to whichever job is free, so that no job is left with
    // a long one of its own while the others wait at the end. Each band keeps the
    // triangles its current row crosses, in sorted order: those that start at or above
    // the row's centre and have not ended above it.
    const int64_t bandRows = 16, bandCount = (frame.h + bandRows - 1) / bandRows;
    std::atomic<int64_t> nextBand{0};
    parallelFor(int64_t(parallelChunkBounds(frame.h, 2).size()), 1, [&](int64_t) {
        std::vector<const WarpMeshTri*> active;
        // Each row is drawn in a cache-held line and then streamed out, so the output's
        // lines are never read in only to be overwritten.
        std::vector<uint32_t> line(size_t(frame.w));
        for (int64_t band; (band = nextBand.fetch_add(1, std::memory_order_relaxed)) < bandCount;) {
            const int64_t r0 = band * bandRows, r1 = std::min(r0 + bandRows, frame.h);
            active.clear();
            size_t next = 0;
            for (int64_t r = r0; r < r1; ++r) {
                const double yc = double(r) + 0.5;
                std::erase_if(active, [yc](const WarpMeshTri* t) { return t->bottom < yc; });
                for (; next < tris.size() && tris[next].top <= yc; ++next)
                    if (tris[next].bottom >= yc) active.push_back(&tris[next]);
                uint32_t* o = line.data();
                std::fill(o, o + frame.w, 0u);
                for (const WarpMeshTri* t : active) {
                    const WarpMeshTri& q = *t;
                    const WarpMeshRow m = warpMeshRow(q, yc);
                    auto draw = [&](int64_t c) { return warpMeshDraw(q, m, c, o, src, right, bottom); };
                    int64_t first = q.first, last = q.last;
                    if (q.narrow) {
                        // Where the row's centre line crosses the edges, widened by two
                        // columns: the inside test decides, this only spares it the columns
                        // that are plainly outside. Should a column at either end of that
                        // span still be inside, the walk goes on outward as far as it is.
                        double lo = HUGE_VAL, hi = -HUGE_VAL;
                        auto cross = [&](double xa, double ya, double xb, double yb) {
                            if ((yc < ya && yc < yb) || (yc > ya && yc > yb)) return;
                            const double t = ya == yb ? 0.5 : std::clamp((yc - ya) / (yb - ya), 0.0, 1.0);
                            const double x = xa + t * (xb - xa);
                            lo = std::min(lo, ya == yb ? std::min(xa, xb) : x);
                            hi = std::max(hi, ya == yb ? std::max(xa, xb) : x);
                        };
                        cross(q.x0, q.y0, q.x1, q.y1);
                        cross(q.x1, q.y1, q.x2, q.y2);
                        cross(q.x2, q.y2, q.x0, q.y0);
                        if (lo <= hi) {
                            first = std::max(first, int64_t(std::floor(lo - 2.5)));
                            last = std::min(last, int64_t(std::ceil(hi + 1.5)));
                        }
                        if (first > last) first = last = std::clamp(int64_t(std::floor(lo)), q.first, q.last);
                    }
                    int64_t c = first;
                    if (wide) c = meshWide::span(q, m, first, last, o, src, right, bottom);
                    for (; c <= last; ++c) draw(c);
                    if (q.narrow) {
                        for (int64_t c = first - 1; c >= q.first && draw(c); --c) {}
                        for (int64_t c = last + 1; c <= q.last && draw(c); ++c) {}
                    }
                }
                Px::streamRun(target.row(r), o, frame.w);
            }
        }
        // The streamed stores are seen by every thread once the job is done.
        _mm_sfence();
    });
    return {out, frame.x, frame.y};
}

Point patch(const std::vector<Point>& points, double u, double v) {
    if (points.size() < 16) return {0, 0};
    auto bernstein = [](double t, double b[4]) {
        const double s = 1 - t;
        b[0] = s * s * s;
        b[1] = 3 * t * (s * s);
        b[2] = 3 * (t * t) * s;
        b[3] = t * t * t;
    };
    double bu[4], bv[4];
    bernstein(u, bu);
    bernstein(v, bv);
    double x = 0, y = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            const double w = bu[i] * bv[j];
            const Point& p = points[size_t(4 * j + i)];
            x += w * p.first;
            y += w * p.second;
        }
    return {x, y};
}

} // namespace vintor::Warp

namespace vintor::Warp {

namespace {

// One output pixel of displace held on the edges, from its field values.
inline uint32_t warpDisplaceHeld(const Bitmap32& src, const uint32_t* in, int64_t x, int64_t y, float ddx, float ddy,
                                 double right, double bottom) {
    if (ddx == 0.0f && ddy == 0.0f) return in[x];
    double px = double(x) + 0.5 + double(ddx);
    double py = double(y) + 0.5 + double(ddy);
    if (px < 0.5) px = 0.5;
    if (px > right) px = right;
    if (py < 0.5) py = 0.5;
    if (py > bottom) py = bottom;
    return std::isnan(px) || std::isnan(py) ? Ops::sample(src, px, py, true) : warpHeldBilinear(src, px, py);
}

std::atomic<bool> warpDisplaceWideOn{true};

} // namespace

VINTOR_AVX2_BEGIN

// Displace held on the edges eight columns at a time where the processor has AVX2,
// in exactly the arithmetic of warpFieldAt and warpDisplaceHeld (the opaque mix as
// in the mesh warp's), so the pixels are the same.
namespace displaceWide {
namespace {

// The column taps as separate arrays, for loading and gathering eight at a time.
struct DisplaceColumns {
    std::vector<int32_t> i0, i1;
    std::vector<float> w0, w1;
};

// One field row mixed across at every output column, for both components.
struct DisplaceLine {
    int64_t j = -1;
    std::vector<float> x, y;
};

void displaceSpread(const float* fx, const float* fy, int64_t fw, int64_t j, const DisplaceColumns& cols,
                    int64_t w, DisplaceLine& line) {
    line.j = j;
    const float* rx = fx + j * fw;
    const float* ry = fy + j * fw;
    int64_t c = 0;
    for (; c + 8 <= w; c += 8) {
        const __m256i i0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.i0.data() + c));
        const __m256i i1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cols.i1.data() + c));
        const __m256 w0 = _mm256_loadu_ps(cols.w0.data() + c), w1 = _mm256_loadu_ps(cols.w1.data() + c);
        __m256 x0, x1, y0, y1;
        // Columns at least one output pixel a cell apart read within eight cells of
        // the first: those are picked from one load rather than gathered.
        const int32_t first = cols.i0[size_t(c)];
        const __m256i o0 = _mm256_sub_epi32(i0, _mm256_set1_epi32(first));
        const __m256i o1 = _mm256_sub_epi32(i1, _mm256_set1_epi32(first));
        if (first + 8 <= fw && !_mm256_movemask_epi8(_mm256_cmpgt_epi32(o1, _mm256_set1_epi32(7)))) {
            const __m256 vx = _mm256_loadu_ps(rx + first), vy = _mm256_loadu_ps(ry + first);
            x0 = _mm256_permutevar8x32_ps(vx, o0), x1 = _mm256_permutevar8x32_ps(vx, o1);
            y0 = _mm256_permutevar8x32_ps(vy, o0), y1 = _mm256_permutevar8x32_ps(vy, o1);
        } else {
            x0 = _mm256_i32gather_ps(rx, i0, 4), x1 = _mm256_i32gather_ps(rx, i1, 4);
            y0 = _mm256_i32gather_ps(ry, i0, 4), y1 = _mm256_i32gather_ps(ry, i1, 4);
        }
        _mm256_storeu_ps(line.x.data() + c, _mm256_add_ps(_mm256_mul_ps(w0, x0), _mm256_mul_ps(w1, x1)));
        _mm256_storeu_ps(line.y.data() + c, _mm256_add_ps(_mm256_mul_ps(w0, y0), _mm256_mul_ps(w1, y1)));
    }
    for (; c < w; ++c) {
        const size_t k = size_t(c);
        line.x[k] = cols.w0[k] * rx[cols.i0[k]] + cols.w1[k] * rx[cols.i1[k]];
        line.y[k] = cols.w0[k] * ry[cols.i0[k]] + cols.w1[k] * ry[cols.i1[k]];
    }
}

// Rows r0..<r1 of the output; src is at least 8 wide and its offsets fit 32 bits.
void displaceBand(const Bitmap32& src, Bitmap32& target, const float* fx, const float* fy, int64_t fw,
                  const DisplaceColumns& cols, const std::vector<WarpFieldTap>& rows, int64_t r0, int64_t r1,
                  const CancelToken& cancel) {
    const int64_t w = src.w;
    const double right = double(w) - 0.5, bottom = double(src.h) - 0.5;
    DisplaceLine lines[2];
    for (DisplaceLine& l : lines) l.x.resize(size_t(w)), l.y.resize(size_t(w));
    // The line for field row j, keeping the one holding row keep.
    auto lineFor = [&](int64_t j, int64_t keep) -> const DisplaceLine& {
        for (const DisplaceLine& l : lines)
            if (l.j == j) return l;
        DisplaceLine& l = lines[0].j == keep ? lines[1] : lines[0];
        displaceSpread(fx, fy, fw, j, cols, w, l);
        return l;
    };
    // Each row is made in a cache-held line and then streamed out, so the output's
    // lines are never read in only to be overwritten.
    std::vector<uint32_t> made(static_cast<size_t>(w));
    const uint32_t* base = src.row(0);
    const __m128i limit = _mm_set1_epi32(int(w * (src.h - 1) - 2));
    const __m256d stride = _mm256_set1_pd(double(w));
    // The rows the next output rows will read, asked for early.
    const int64_t ahead = 3 * w, end = w * src.h - 1;
    const __m256d half = _mm256_set1_pd(0.5), most = _mm256_set1_pd(right), lowest = _mm256_set1_pd(bottom);
    const __m256 none = _mm256_setzero_ps();
    const __m256i lane = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
    // One group of eight columns between the two steps.
    struct alignas(32) Group {
        float ex[8], ey[8], fx[8], fy[8];
        int at[8];
        int64_t c;
        int still;
        enum { kept, plain, mixed } kind;
    };
    constexpr int stretch = 8;
    Group group[stretch];
    const bool small = w <= (int64_t(1) << 20) && src.h <= (int64_t(1) << 20);
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 least = _mm256_set1_ps(1.0f / 256), greatest = _mm256_set1_ps(float(1 << 20));
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int64_t y = r0; y < r1; ++y) {
        if (cancel.isCancelled()) return;
        const WarpFieldTap& r = rows[size_t(y)];
        const DisplaceLine& top = lineFor(r.i0, r.i1);
        const DisplaceLine& under = lineFor(r.i1, r.i0);
        const __m256 rw0 = _mm256_set1_ps(r.w0), rw1 = _mm256_set1_ps(r.w1);
        const __m256d yc = _mm256_set1_pd(double(y) + 0.5);
        const uint32_t* in = src.row(y);
        uint32_t* o = made.data();
        // A stretch of up to eight groups of eight columns is made in two steps, first
        // the points and then the mixes, so that the processor overlaps the groups'
        // long chains of dependent steps rather than waiting out each one. The last
        // group overlaps the one before when the width is not a multiple of 8.
        for (int64_t c0 = 0; c0 < w; c0 += 8 * stretch) {
            int n = 0;
            for (; n < stretch && c0 + 8 * n < w; ++n) {
                const int64_t c = std::min(c0 + 8 * n, w - 8);
                Group& g = group[n];
                g.c = c;
                const __m256 ddx = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(top.x.data() + c), rw0),
                                                 _mm256_mul_ps(_mm256_loadu_ps(under.x.data() + c), rw1));
                const __m256 ddy = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(top.y.data() + c), rw0),
                                                 _mm256_mul_ps(_mm256_loadu_ps(under.y.data() + c), rw1));
                _mm256_store_ps(g.ex, ddx), _mm256_store_ps(g.ey, ddy);
                const int still = _mm256_movemask_ps(
                    _mm256_and_ps(_mm256_cmp_ps(ddx, none, _CMP_EQ_OQ), _mm256_cmp_ps(ddy, none, _CMP_EQ_OQ)));
                g.still = still;
                if (still == 0xFF) {
                    g.kind = Group::kept;
                    continue;
                }
                // Where each component is 0 or between 2^-8 and 2^20 pixels, the double
                // sums below are exact, so the whole pixel and the fraction they give come
                // as well from the component's own floor in single precision, the fraction
                // rounded once either way.
                if (small) {
                    const __m256 ax = _mm256_and_ps(ddx, magnitude), ay = _mm256_and_ps(ddy, magnitude);
                    const __m256 fitX = _mm256_or_ps(_mm256_cmp_ps(ddx, none, _CMP_EQ_OQ),
                                                     _mm256_and_ps(_mm256_cmp_ps(ax, least, _CMP_GE_OQ),
                                                                   _mm256_cmp_ps(ax, greatest, _CMP_LE_OQ)));
                    const __m256 fitY = _mm256_or_ps(_mm256_cmp_ps(ddy, none, _CMP_EQ_OQ),
                                                     _mm256_and_ps(_mm256_cmp_ps(ay, least, _CMP_GE_OQ),
                                                                   _mm256_cmp_ps(ay, greatest, _CMP_LE_OQ)));
                    if (_mm256_movemask_ps(_mm256_and_ps(fitX, fitY)) == 0xFF) {
                        const __m256 flx = _mm256_round_ps(ddx, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
                        const __m256 fly = _mm256_round_ps(ddy, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
                        __m256i gx = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(int(c)), step),
                                                      _mm256_cvttps_epi32(flx));
                        __m256i gy = _mm256_add_epi32(_mm256_set1_epi32(int(y)), _mm256_cvttps_epi32(fly));
                        // Held on the edge pixels' centres: from the last whole pixel on, or
                        // before the first, the edge pixel with no fraction.
                        const __m256i outX = _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), gx),
                                                             _mm256_cmpgt_epi32(gx, _mm256_set1_epi32(int(w - 2))));
                        const __m256i outY =
                            _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_setzero_si256(), gy),
                                            _mm256_cmpgt_epi32(gy, _mm256_set1_epi32(int(src.h - 2))));
                        gx = _mm256_min_epi32(_mm256_max_epi32(gx, _mm256_setzero_si256()), _mm256_set1_epi32(int(w - 1)));
                        gy = _mm256_min_epi32(_mm256_max_epi32(gy, _mm256_setzero_si256()),
                                              _mm256_set1_epi32(int(src.h - 1)));
                        const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(gy, _mm256_set1_epi32(int(w))), gx);
                        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(at, _mm256_set1_epi32(int(w * (src.h - 1) - 2))))) {
                            g.kind = Group::plain;
                            continue;
                        }
                        g.kind = Group::mixed;
                        _mm256_store_si256(reinterpret_cast<__m256i*>(g.at), at);
                        _mm256_store_ps(g.fx, _mm256_andnot_ps(_mm256_castsi256_ps(outX), _mm256_sub_ps(ddx, flx)));
                        _mm256_store_ps(g.fy, _mm256_andnot_ps(_mm256_castsi256_ps(outY), _mm256_sub_ps(ddy, fly)));
                        continue;
                    }
                }
                const __m256d xa = _mm256_add_pd(_mm256_set1_pd(double(c)), _mm256_setr_pd(0.5, 1.5, 2.5, 3.5));
                const __m256d xb = _mm256_add_pd(xa, _mm256_set1_pd(4.0));
                const __m256d pxa = _mm256_add_pd(xa, _mm256_cvtps_pd(_mm256_castps256_ps128(ddx)));
                const __m256d pxb = _mm256_add_pd(xb, _mm256_cvtps_pd(_mm256_extractf128_ps(ddx, 1)));
                const __m256d pya = _mm256_add_pd(yc, _mm256_cvtps_pd(_mm256_castps256_ps128(ddy)));
                const __m256d pyb = _mm256_add_pd(yc, _mm256_cvtps_pd(_mm256_extractf128_ps(ddy, 1)));
                const __m256d nan =
                    _mm256_or_pd(_mm256_cmp_pd(pxa, pya, _CMP_UNORD_Q), _mm256_cmp_pd(pxb, pyb, _CMP_UNORD_Q));
                if (_mm256_movemask_pd(nan)) {
                    g.kind = Group::plain;
                    continue;
                }
                const __m256d sxa = _mm256_min_pd(_mm256_max_pd(pxa, half), most);
                const __m256d sxb = _mm256_min_pd(_mm256_max_pd(pxb, half), most);
                const __m256d sya = _mm256_min_pd(_mm256_max_pd(pya, half), lowest);
                const __m256d syb = _mm256_min_pd(_mm256_max_pd(pyb, half), lowest);
                __m128i ia, ib;
                __m128 fxa, fya, fxb, fyb;
                meshWide::meshSplit(sxa, sya, stride, ia, fxa, fya);
                meshWide::meshSplit(sxb, syb, stride, ib, fxb, fyb);
                // A pair below the last row would be outside the source.
                if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpgt_epi32(ia, limit), _mm_cmpgt_epi32(ib, limit)))) {
                    g.kind = Group::plain;
                    continue;
                }
                g.kind = Group::mixed;
                _mm256_store_si256(reinterpret_cast<__m256i*>(g.at), _mm256_set_m128i(ib, ia));
                _mm256_store_ps(g.fx, _mm256_set_m128(fxb, fxa));
                _mm256_store_ps(g.fy, _mm256_set_m128(fyb, fya));
            }
            for (int k = 0; k < n; ++k) {
                const Group& g = group[k];
                const int64_t c = g.c;
                const __m256i kept = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + c));
                if (g.kind == Group::kept) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + c), kept);
                    continue;
                }
                if (g.kind == Group::plain) {
                    for (int i = 0; i < 8; ++i)
                        o[c + i] = warpDisplaceHeld(src, in, c + i, y, g.ex[i], g.ey[i], right, bottom);
                    continue;
                }
                const int first = g.at[0];
                _mm_prefetch(reinterpret_cast<const char*>(base + std::min(first + ahead, end)), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(base + std::min(g.at[7] + ahead, end)), _MM_HINT_T0);
                __m256i q00, q10, q01, q11;
                // A smooth field keeps the eight points on one source row within eight
                // pixels of the first: their neighbours are then picked from four loads.
                const __m256i off = _mm256_sub_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(g.at)),
                                                     _mm256_set1_epi32(first));
                const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi32(off, _mm256_set1_epi32(7)),
                                                        _mm256_cmpgt_epi32(_mm256_setzero_si256(), off));
                if (first + 7 <= w * (src.h - 1) - 2 && !_mm256_movemask_epi8(outside)) {
                    const uint32_t* p = base + first;
                    q00 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), off);
                    q10 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), off);
                    q01 = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w)), off);
                    q11 = _mm256_permutevar8x32_epi32(
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + w + 1)), off);
                } else {
                    const __m256i ta = meshWide::meshPairs(base, g.at, 0, 1, 4, 5);
                    const __m256i tb = meshWide::meshPairs(base, g.at, 2, 3, 6, 7);
                    const __m256i ua = meshWide::meshPairs(base + w, g.at, 0, 1, 4, 5);
                    const __m256i ub = meshWide::meshPairs(base + w, g.at, 2, 3, 6, 7);
                    q00 = meshWide::meshLefts(ta, tb), q10 = meshWide::meshRights(ta, tb);
                    q01 = meshWide::meshLefts(ua, ub), q11 = meshWide::meshRights(ua, ub);
                }
                const __m256 sfx = _mm256_load_ps(g.fx), sfy = _mm256_load_ps(g.fy);
                using meshWide::meshChannel;
                const __m256i mixed = _mm256_or_si256(
                    _mm256_or_si256(meshChannel(q00, q10, q01, q11, 0, sfx, sfy),
                                    _mm256_slli_epi32(meshChannel(q00, q10, q01, q11, 1, sfx, sfy), 8)),
                    _mm256_or_si256(_mm256_slli_epi32(meshChannel(q00, q10, q01, q11, 2, sfx, sfy), 16),
                                    _mm256_set1_epi32(int(0xFF000000u))));
                const __m256i all = _mm256_and_si256(_mm256_and_si256(q00, q10), _mm256_and_si256(q01, q11));
                const __m256i opaque = _mm256_cmpeq_epi32(_mm256_srli_epi32(all, 24), _mm256_set1_epi32(255));
                const int direct = _mm256_movemask_ps(_mm256_castsi256_ps(opaque)) & ~g.still;
                const __m256i stay =
                    _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(g.still), lane), lane);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + c), _mm256_blendv_epi8(mixed, kept, stay));
                // Moved but not opaque all round: the general mix, a column at a time.
                if (const int rest = 0xFF & ~g.still & ~direct)
                    for (int i = 0; i < 8; ++i)
                        if (rest & (1 << i)) o[c + i] = warpDisplaceHeld(src, in, c + i, y, g.ex[i], g.ey[i], right, bottom);
            }
        }
        Px::streamRun(target.row(y), o, w);
    }
}

void run(const Bitmap32& src, Bitmap32& target, const float* fx, const float* fy, int64_t fw,
         const std::vector<WarpFieldTap>& columns, const std::vector<WarpFieldTap>& rows, const CancelToken& cancel) {
    DisplaceColumns cols;
    for (const WarpFieldTap& t : columns) {
        cols.i0.push_back(int32_t(t.i0)), cols.i1.push_back(int32_t(t.i1));
        cols.w0.push_back(t.w0), cols.w1.push_back(t.w1);
    }
    const auto bands = parallelChunkBounds(src.h, 8);
    parallelFor(int64_t(bands.size()), 1, [&](int64_t band) {
        const auto [r0, r1] = bands[size_t(band)];
        displaceBand(src, target, fx, fy, fw, cols, rows, r0, r1, cancel);
        // The streamed stores are seen by every thread once the band is done.
        _mm_sfence();
    });
}

} // namespace
} // namespace displaceWide

VINTOR_AVX2_END

void setDisplaceWideForTesting(bool wide) { warpDisplaceWideOn.store(wide, std::memory_order_relaxed); }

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
    // Pairs of neighbours are read with 32-bit offsets, and groups of eight columns.
    if (!clearOutside && warpDisplaceWideOn.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2") &&
        src.w >= 8 && src.w * src.h < (int64_t(1) << 31) && fw * fh < (int64_t(1) << 31)) {
        displaceWide::run(src, target, fx, fy, fw, cols, rows, cancel);
        cancel.check();
        return out;
    }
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
            o[x] = clearOutside ? sampleOrClear(src, double(x) + 0.5 + double(ddx), double(y) + 0.5 + double(ddy))
                                : warpDisplaceHeld(src, in, x, y, ddx, ddy, right, bottom);
        }
    };
    parallelFor(src.h, 4, row);
    cancel.check();
    return out;
}

} // namespace vintor::Warp
