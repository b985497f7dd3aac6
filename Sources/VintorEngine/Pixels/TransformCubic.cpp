/*
 * Fills a span of one result row: each pixel is traced back to a point in the source bitmap, and
 * the 4 by 4 source pixels around that point are mixed with cubic weights. Both vector forms take
 * the span in fixed groups and send each group one of three ways. A group wholly inside the bitmap
 * is mixed at once, one that maps nowhere is cleared, and the rest goes column by column through
 * traceOne and sampleCubic, as do the columns left at the end. The mapping of a group must come
 * first, since its inside bits choose the way and guard the later steps. The prefetch pass only
 * warms the cache.
 */
#include "VintorEngine/Pixels/TransformCubic.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorEngine/Core/WideCode.hpp"

#include <algorithm>
#include <cmath>

#include <emmintrin.h>
#include <immintrin.h>

// Lanes hold neighbouring result pixels, never the taps of one pixel: each pixel's sums
// are the same sequence of single-precision operations as Ops::sampleCubic's, and its
// mapping the same double operations as the one-pixel trace. Groups that reach past the
// bitmap's edges, or hold pixels that map nowhere, go through the one-pixel form.

namespace vintor::Ops::cubicRows {

namespace {

// The one-pixel form for columns i0 ..< i1.
void cubicRowsOneByOne(const Trace& t, const Bitmap32& from, uint32_t* o, int64_t i0, int64_t i1) {
    // Indexes are columns of the whole row, so o points at column 0 and not at i0. An empty range
    // writes nothing, which lets the callers pass their leftovers without a test.
    for (int64_t i = i0; i < i1; ++i) {
        double u, v;
        o[i] = traceOne(t, i, u, v) ? sampleCubic(from, u, v) : 0u;
    }
}

// Four neighbouring pixels' mapping, two at a time.
struct NarrowPoints {
    // Element 0 holds pixels 0 and 1, element 1 holds pixels 2 and 3; the lower lane is the left
    // pixel.
    __m128d u[2], v[2];
    int inside; // bit p set when pixel p maps into reach
};

inline __m128d narrowFloor(__m128d x) {
    // Truncation, less one where it went up; exact for the small values that reach here.
    const __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
    // The comparison gives all ones where truncation went up, and the mask turns that into 1.0 or
    // 0. For -0.25 truncation gives 0, which is greater, so the result is -1; for 2.75 it gives 2
    // and nothing is taken off.
    return _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, x), _mm_set1_pd(1.0)));
}

// The weight of a tap between 1 and 2 pixels away. It is 0 at both ends and slightly negative
// between them: at 1.5 it is -1.6875 + 5.625 - 6 + 2 = -0.0625. The order of operations fixes the
// rounding, so rearranging the terms can change a result pixel.
inline __m128d narrowFar(__m128d x) {
    // -0.5x³ + 2.5x² - 4x + 2, left to right.
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(-0.5), x), x), x);
    const __m128d square = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.5), x), x);
    return _mm_add_pd(_mm_sub_pd(_mm_add_pd(cube, square), _mm_mul_pd(_mm_set1_pd(4.0), x)), _mm_set1_pd(2.0));
}

inline __m128d narrowNear(__m128d x) {
    // 1.5x³ - 2.5x² + 1, left to right.
    const __m128d cube = _mm_mul_pd(_mm_mul_pd(_mm_mul_pd(_mm_set1_pd(1.5), x), x), x);
    const __m128d square = _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(2.5), x), x);
    return _mm_add_pd(_mm_sub_pd(cube, square), _mm_set1_pd(1.0));
}

// -0.0 has only its sign bit set, so the and-not clears the sign and leaves the rest of the number
// alone.
inline __m128d narrowAbs(__m128d x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }

// The four weights of one axis for four pixels: w[l] holds tap l of each pixel.
inline void narrowWeights(const __m128d m[2], const __m128d g[2], __m128 w[4]) {
    // g must be the floor of m. The taps at g - 1, g, g + 1 and g + 2 then have fixed distance
    // ranges, so the outer two take the far polynomial and the inner two the near one without a
    // test per lane. With m = 7.25 and g = 7 the distances are 1.25, 0.25, 0.75 and 1.75.
    __m128 half[2][4];
    for (int h = 0; h < 2; ++h) {
        const __m128d one = _mm_set1_pd(1.0);
        half[h][0] = _mm_cvtpd_ps(narrowFar(narrowAbs(_mm_sub_pd(_mm_sub_pd(g[h], one), m[h]))));
        half[h][1] = _mm_cvtpd_ps(narrowNear(narrowAbs(_mm_sub_pd(g[h], m[h]))));
        half[h][2] = _mm_cvtpd_ps(narrowNear(narrowAbs(_mm_sub_pd(_mm_add_pd(g[h], one), m[h]))));
        half[h][3] = _mm_cvtpd_ps(narrowFar(narrowAbs(_mm_sub_pd(_mm_add_pd(g[h], _mm_set1_pd(2.0)), m[h]))));
    }
    // Each conversion to single precision leaves its two results in the lower half of the
    // register, so the two halves are joined into pixels 0 to 3.
    for (int l = 0; l < 4; ++l) w[l] = _mm_movelh_ps(half[0][l], half[1][l]);
}

inline void narrowMap(const Trace& t, int64_t i, NarrowPoints& q) {
    q.inside = 0;
    for (int h = 0; h < 2; ++h) {
        const int64_t c = i + 2 * h;
        // The column term is added to the row term first and the constant last, as in traceOne;
        // another grouping could round differently.
        __m128d px = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(t.xa + c), _mm_set1_pd(t.ya)), _mm_set1_pd(t.n41));
        __m128d py = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(t.xb + c), _mm_set1_pd(t.yb)), _mm_set1_pd(t.n42));
        __m128d ok = _mm_castsi128_pd(_mm_set1_epi32(-1));
        if (!t.affine) {
            const __m128d w = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(t.xw + c), _mm_set1_pd(t.yw)), _mm_set1_pd(t.n44));
            // One comparison of the magnitude stands for traceOne's two signed ones, and
            // not-a-number fails it as well. The divisions below run even for lanes that failed;
            // their quotients have no meaning, but the cleared bit keeps them from being used.
            ok = _mm_cmpge_pd(narrowAbs(w), _mm_set1_pd(1e-9));
            px = _mm_div_pd(px, w), py = _mm_div_pd(py, w);
            if (t.crosses) {
                const __m128d f = _mm_mul_pd(
                    _mm_add_pd(_mm_add_pd(_mm_mul_pd(px, _mm_set1_pd(t.m14)), _mm_mul_pd(py, _mm_set1_pd(t.m24))),
                               _mm_set1_pd(t.m44)),
                    _mm_set1_pd(t.side));
                // Not-less-or-equal is true for not-a-number, matching traceOne, which rejects
                // only when its <= 0 test holds. A plain greater-than would reject such a lane
                // here.
                ok = _mm_and_pd(ok, _mm_cmpnle_pd(f, _mm_setzero_pd()));
            }
        }
        const __m128d u = _mm_mul_pd(_mm_sub_pd(px, _mm_set1_pd(t.sx)), _mm_set1_pd(t.fx));
        const __m128d v = _mm_mul_pd(_mm_sub_pd(py, _mm_set1_pd(t.sy)), _mm_set1_pd(t.fy));
        // These comparisons are false for not-a-number, so a lane whose u or v is one ends up
        // outside.
        ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmpge_pd(u, _mm_set1_pd(-1.0)), _mm_cmpge_pd(v, _mm_set1_pd(-1.0))));
        ok = _mm_and_pd(ok, _mm_and_pd(_mm_cmple_pd(u, _mm_set1_pd(t.uMax)), _mm_cmple_pd(v, _mm_set1_pd(t.vMax))));
        q.u[h] = u, q.v[h] = v;
        // Each half yields two bits. The second half's are moved up by 2, so bits 0 to 3 follow
        // the pixels from left to right and 15 means all four.
        q.inside |= _mm_movemask_pd(ok) << (2 * h);
    }
}

// The premultiplied sums of four pixels' neighbourhoods to finished pixels, as
// cubicPixel and lanes::pixel make them one at a time.
inline __m128i narrowFinish(__m128 sb, __m128 sg, __m128 sr, __m128 sa) {
    // Colour sums are colour times alpha and the alpha sum is 255 times alpha, so both share the
    // scale 0 to 65025. Negative cubic weights can push a sum below 0 or a colour above its alpha,
    // hence the clamp of every colour to 0 ... alphaSum before dividing.
    const __m128 zero = _mm_setzero_ps();
    const __m128 alphaSum = _mm_max_ps(sa, zero);
    sb = _mm_min_ps(_mm_max_ps(sb, zero), alphaSum);
    sg = _mm_min_ps(_mm_max_ps(sg, zero), alphaSum);
    sr = _mm_min_ps(_mm_max_ps(sr, zero), alphaSum);
    const __m128 a = _mm_div_ps(_mm_min_ps(alphaSum, _mm_set1_ps(65025.0f)), _mm_set1_ps(255.0f));
    // Pixels with alpha under one half become 0 altogether. The mask is applied at the very end,
    // which also covers alpha 0, where the reciprocal below is infinite.
    const __m128 shown = _mm_cmpge_ps(a, _mm_set1_ps(0.5f));
    const __m128 full = _mm_cmpge_ps(a, _mm_set1_ps(255.0f));
    const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(a, _mm_set1_ps(0.5f)));
    // A select made of and, and-not and or, because SSE2 has no blend instruction.
    const __m128i alpha = _mm_or_si128(_mm_and_si128(_mm_castps_si128(full), _mm_set1_epi32(255)),
                                       _mm_andnot_si128(_mm_castps_si128(full), rounded));
    // Colours are multiplied by the reciprocal rather than divided by a, which may round
    // differently. For pure red at alpha 128, sr is 255 * 128 = 32640, a is 128, and the red byte
    // returns to 255.
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), a);
    auto channel = [&](__m128 s) {
        // Zero has to stay the second operand of max: that is the one returned for not-a-number,
        // which 0 times an infinite reciprocal gives.
        const __m128 c = _mm_min_ps(_mm_max_ps(_mm_mul_ps(s, inv), zero), _mm_set1_ps(255.0f));
        return _mm_cvttps_epi32(_mm_add_ps(c, _mm_set1_ps(0.5f)));
    };
    const __m128i p = _mm_or_si128(_mm_or_si128(channel(sb), _mm_slli_epi32(channel(sg), 8)),
                                   _mm_or_si128(_mm_slli_epi32(channel(sr), 16), _mm_slli_epi32(alpha, 24)));
    return _mm_and_si128(p, _mm_castps_si128(shown));
}

// Four pixels whose neighbourhoods lie wholly inside the bitmap.
inline __m128i narrowGroup(const Bitmap32& from, const NarrowPoints& q) {
    // Call this only after narrowInterior has said yes, because the loads below test no bounds.
    // Pixel centres lie at half coordinates, so 0.5 is taken off first: u = 3.25 becomes 2.75,
    // with floor 2 and taps in columns 1 to 4.
    __m128d xm[2], ym[2], gx[2], gy[2];
    for (int h = 0; h < 2; ++h) {
        xm[h] = _mm_sub_pd(q.u[h], _mm_set1_pd(0.5)), ym[h] = _mm_sub_pd(q.v[h], _mm_set1_pd(0.5));
        gx[h] = narrowFloor(xm[h]), gy[h] = narrowFloor(ym[h]);
    }
    __m128 wx[4], wy[4];
    narrowWeights(xm, gx, wx);
    narrowWeights(ym, gy, wy);
    const uint32_t* base[4];
    for (int h = 0; h < 2; ++h) {
        // The conversion fills just the lower two integers, so entries 0 and 1 are the ones read.
        // The aligned store needs the 16-byte alignment.
        alignas(16) int32_t cx[4], cy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cx), _mm_cvttpd_epi32(gx[h]));
        _mm_store_si128(reinterpret_cast<__m128i*>(cy), _mm_cvttpd_epi32(gy[h]));
        for (int p = 0; p < 2; ++p) base[2 * h + p] = from.row(int64_t(cy[p]) - 1) + (int64_t(cx[p]) - 1);
    }
    // tap[k][l]: the pixel at row k, column l of each neighbourhood.
    __m128i tap[4][4];
    for (int k = 0; k < 4; ++k) {
        // Source rows follow each other from.w pixels apart, so one offset moves all four
        // neighbourhoods down by k rows.
        const int64_t down = int64_t(k) * from.w;
        const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[0] + down));
        const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[1] + down));
        const __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[2] + down));
        const __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[3] + down));
        // A 4 by 4 transpose: r0 to r3 each hold four taps of one pixel, and afterwards each
        // vector holds one tap of all four pixels. t0 is r0[0], r1[0], r0[1], r1[1] and t1 the
        // same from r2 and r3; their lower halves together make tap 0.
        const __m128i t0 = _mm_unpacklo_epi32(r0, r1), t1 = _mm_unpacklo_epi32(r2, r3);
        const __m128i t2 = _mm_unpackhi_epi32(r0, r1), t3 = _mm_unpackhi_epi32(r2, r3);
        tap[k][0] = _mm_unpacklo_epi64(t0, t1), tap[k][1] = _mm_unpackhi_epi64(t0, t1);
        tap[k][2] = _mm_unpacklo_epi64(t2, t3), tap[k][3] = _mm_unpackhi_epi64(t2, t3);
    }
    const __m128i low = _mm_set1_epi32(255);
    __m128 sb = _mm_setzero_ps(), sg = sb, sr = sb, sa = sb;
    for (int l = 0; l < 4; ++l) {
        // Each column from top to bottom, then the columns from left to right.
        __m128 cb = _mm_setzero_ps(), cg = cb, cr = cb, ca = cb;
        for (int k = 0; k < 4; ++k) {
            const __m128i p = tap[k][l];
            // The logical shift leaves the alpha byte alone, so it needs no mask as the other
            // bytes do.
            const __m128 a = _mm_cvtepi32_ps(_mm_srli_epi32(p, 24));
            const __m128 b = _mm_cvtepi32_ps(_mm_and_si128(p, low));
            const __m128 g = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), low));
            const __m128 r = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), low));
            const __m128 w = _mm_mul_ps(wy[k], wx[l]);
            // The product of two bytes is at most 65025 and exact in single precision, so rounding
            // starts with the weight. Multiplying the weight by one byte first could round
            // differently.
            cb = _mm_add_ps(cb, _mm_mul_ps(w, _mm_mul_ps(b, a)));
            cg = _mm_add_ps(cg, _mm_mul_ps(w, _mm_mul_ps(g, a)));
            cr = _mm_add_ps(cr, _mm_mul_ps(w, _mm_mul_ps(r, a)));
            ca = _mm_add_ps(ca, _mm_mul_ps(w, _mm_mul_ps(_mm_set1_ps(255.0f), a)));
        }
        if (l == 0) {
            sb = cb, sg = cg, sr = cr, sa = ca;
        } else {
            sb = _mm_add_ps(sb, cb), sg = _mm_add_ps(sg, cg), sr = _mm_add_ps(sr, cr), sa = _mm_add_ps(sa, ca);
        }
    }
    return narrowFinish(sb, sg, sr, sa);
}

// Whether all four pixels' neighbourhoods lie wholly inside the bitmap.
inline bool narrowInterior(const Bitmap32& from, const NarrowPoints& q) {
    // This comes first because narrowFloor converts through 32-bit integers, and an outside lane
    // may hold a huge value or not-a-number.
    if (q.inside != 15) return false;
    // Taps run from g - 1 to g + 2, so g must be at least 1 and below the size minus 2. For a
    // width of 10, g may be 1 to 7, and 7 reads columns 6 to 9. A bitmap under 4 pixels on a side
    // never passes.
    const __m128d one = _mm_set1_pd(1.0), w = _mm_set1_pd(double(from.w) - 2.0), h = _mm_set1_pd(double(from.h) - 2.0);
    int all = 3;
    for (int k = 0; k < 2; ++k) {
        const __m128d gx = narrowFloor(_mm_sub_pd(q.u[k], _mm_set1_pd(0.5)));
        const __m128d gy = narrowFloor(_mm_sub_pd(q.v[k], _mm_set1_pd(0.5)));
        const __m128d in = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(gx, one), _mm_cmpge_pd(gy, one)),
                                      _mm_and_pd(_mm_cmplt_pd(gx, w), _mm_cmplt_pd(gy, h)));
        all &= _mm_movemask_pd(in);
    }
    return all == 3;
}

} // namespace

// o is the start of the row, not of the span. Columns 0 ..< 6, for example, make one group of four
// and leave columns 4 and 5 to the last call.
void traceSse2(const Trace& t, const Bitmap32& from, uint32_t* o, int64_t i0, int64_t i1) {
    int64_t i = i0;
    for (; i + 4 <= i1; i += 4) {
        NarrowPoints q;
        narrowMap(t, i, q);
        if (narrowInterior(from, q)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), narrowGroup(from, q));
            continue;
        }
        // Nothing here touches the source, so stretches beside the picture cost little more than
        // their mapping.
        if (q.inside == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_setzero_si128());
            continue;
        }
        cubicRowsOneByOne(t, from, o, i, i + 4);
    }
    cubicRowsOneByOne(t, from, o, i, i1);
}

// traceOne supplies the same point the drawing will use. The bitmap needs at least one row and one
// column, since std::clamp requires a lower bound no greater than the upper.
void prefetch(const Trace& t, const Bitmap32& from, int64_t i0, int64_t i1) {
    // Every eight pixels: a cache line holds sixteen, and the row's start rarely lines up with one.
    for (int64_t i = i0; i < i1; i += 8) {
        double u, v;
        if (!traceOne(t, i, u, v)) continue;
        // The lowest tap row is the floor plus 2: v = 10.25 gives 9.75, floor 9, row 11. Clamping
        // keeps the address in the bitmap for points near or past an edge.
        const int64_t row = std::clamp<int64_t>(int64_t(std::floor(v - 0.5)) + 2, 0, from.h - 1);
        const int64_t column = std::clamp<int64_t>(int64_t(std::floor(u - 0.5)) - 1, 0, from.w - 1);
        __builtin_prefetch(from.row(row) + column);
    }
}

} // namespace vintor::Ops::cubicRows

// The code from here to VINTOR_AVX2_END uses AVX2 instructions, so traceAvx2 may be called only
// where the processor has them.
VINTOR_AVX2_BEGIN

namespace vintor::Ops::cubicRows {

namespace {

// Eight neighbouring pixels' mapping, four at a time.
struct WidePoints {
    __m256d u[2], v[2];
    int inside; // bit p set when pixel p maps into reach
};

// The products and sums stay separate instructions, as in narrowFar. A fused multiply-add rounds
// once instead of twice and could make these pixels differ from the other forms'.
[[gnu::always_inline]] inline __m256d wideFar(__m256d x) {
    const __m256d cube = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(-0.5), x), x), x);
    const __m256d square = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.5), x), x);
    return _mm256_add_pd(_mm256_sub_pd(_mm256_add_pd(cube, square), _mm256_mul_pd(_mm256_set1_pd(4.0), x)),
                         _mm256_set1_pd(2.0));
}

[[gnu::always_inline]] inline __m256d wideNear(__m256d x) {
    const __m256d cube = _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(1.5), x), x), x);
    const __m256d square = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(2.5), x), x);
    return _mm256_add_pd(_mm256_sub_pd(cube, square), _mm256_set1_pd(1.0));
}

[[gnu::always_inline]] inline __m256d wideAbs(__m256d x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x); }

// The cast leaves the upper half undefined until the insert fills it.
[[gnu::always_inline]] inline __m256 wideJoin(__m128 low, __m128 high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

[[gnu::always_inline]] inline void wideWeights(const __m256d m[2], const __m256d g[2], __m256 w[4]) {
    __m128 half[2][4];
    for (int h = 0; h < 2; ++h) {
        const __m256d one = _mm256_set1_pd(1.0);
        half[h][0] = _mm256_cvtpd_ps(wideFar(wideAbs(_mm256_sub_pd(_mm256_sub_pd(g[h], one), m[h]))));
        half[h][1] = _mm256_cvtpd_ps(wideNear(wideAbs(_mm256_sub_pd(g[h], m[h]))));
        half[h][2] = _mm256_cvtpd_ps(wideNear(wideAbs(_mm256_sub_pd(_mm256_add_pd(g[h], one), m[h]))));
        half[h][3] =
            _mm256_cvtpd_ps(wideFar(wideAbs(_mm256_sub_pd(_mm256_add_pd(g[h], _mm256_set1_pd(2.0)), m[h]))));
    }
    for (int l = 0; l < 4; ++l) w[l] = wideJoin(half[0][l], half[1][l]);
}

[[gnu::always_inline]] inline void wideMap(const Trace& t, int64_t i, WidePoints& q) {
    q.inside = 0;
    for (int h = 0; h < 2; ++h) {
        const int64_t c = i + 4 * h;
        __m256d px =
            _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(t.xa + c), _mm256_set1_pd(t.ya)), _mm256_set1_pd(t.n41));
        __m256d py =
            _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(t.xb + c), _mm256_set1_pd(t.yb)), _mm256_set1_pd(t.n42));
        __m256d ok = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        if (!t.affine) {
            const __m256d w =
                _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(t.xw + c), _mm256_set1_pd(t.yw)), _mm256_set1_pd(t.n44));
            // The quiet ordered comparison is false for not-a-number, like the one in narrowMap.
            ok = _mm256_cmp_pd(wideAbs(w), _mm256_set1_pd(1e-9), _CMP_GE_OQ);
            px = _mm256_div_pd(px, w), py = _mm256_div_pd(py, w);
            if (t.crosses) {
                const __m256d f = _mm256_mul_pd(
                    _mm256_add_pd(
                        _mm256_add_pd(_mm256_mul_pd(px, _mm256_set1_pd(t.m14)), _mm256_mul_pd(py, _mm256_set1_pd(t.m24))),
                        _mm256_set1_pd(t.m44)),
                    _mm256_set1_pd(t.side));
                // The unordered form is true for not-a-number, which keeps this test in step with
                // narrowMap and traceOne.
                ok = _mm256_and_pd(ok, _mm256_cmp_pd(f, _mm256_setzero_pd(), _CMP_NLE_UQ));
            }
        }
        const __m256d u = _mm256_mul_pd(_mm256_sub_pd(px, _mm256_set1_pd(t.sx)), _mm256_set1_pd(t.fx));
        const __m256d v = _mm256_mul_pd(_mm256_sub_pd(py, _mm256_set1_pd(t.sy)), _mm256_set1_pd(t.fy));
        ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(u, _mm256_set1_pd(-1.0), _CMP_GE_OQ),
                                             _mm256_cmp_pd(v, _mm256_set1_pd(-1.0), _CMP_GE_OQ)));
        ok = _mm256_and_pd(ok, _mm256_and_pd(_mm256_cmp_pd(u, _mm256_set1_pd(t.uMax), _CMP_LE_OQ),
                                             _mm256_cmp_pd(v, _mm256_set1_pd(t.vMax), _CMP_LE_OQ)));
        q.u[h] = u, q.v[h] = v;
        q.inside |= _mm256_movemask_pd(ok) << (4 * h);
    }
}

// The operand order of max matters as in narrowFinish: for alpha 0 the product may be
// not-a-number, and the second operand, zero, replaces it.
[[gnu::always_inline]] inline __m256i wideChannel(__m256 s, __m256 inv) {
    const __m256 c =
        _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(s, inv), _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    return _mm256_cvttps_epi32(_mm256_add_ps(c, _mm256_set1_ps(0.5f)));
}

[[gnu::always_inline]] inline __m256i wideFinish(__m256 sb, __m256 sg, __m256 sr, __m256 sa) {
    const __m256 zero = _mm256_setzero_ps();
    const __m256 alphaSum = _mm256_max_ps(sa, zero);
    sb = _mm256_min_ps(_mm256_max_ps(sb, zero), alphaSum);
    sg = _mm256_min_ps(_mm256_max_ps(sg, zero), alphaSum);
    sr = _mm256_min_ps(_mm256_max_ps(sr, zero), alphaSum);
    const __m256 a = _mm256_div_ps(_mm256_min_ps(alphaSum, _mm256_set1_ps(65025.0f)), _mm256_set1_ps(255.0f));
    const __m256 shown = _mm256_cmp_ps(a, _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    const __m256 full = _mm256_cmp_ps(a, _mm256_set1_ps(255.0f), _CMP_GE_OQ);
    const __m256i rounded = _mm256_cvttps_epi32(_mm256_add_ps(a, _mm256_set1_ps(0.5f)));
    // The blend chooses byte by byte, but every lane of the mask is all ones or all zeros, so
    // whole numbers are chosen.
    const __m256i alpha = _mm256_blendv_epi8(rounded, _mm256_set1_epi32(255), _mm256_castps_si256(full));
    const __m256 inv = _mm256_div_ps(_mm256_set1_ps(1.0f), a);
    const __m256i p =
        _mm256_or_si256(_mm256_or_si256(wideChannel(sb, inv), _mm256_slli_epi32(wideChannel(sg, inv), 8)),
                        _mm256_or_si256(_mm256_slli_epi32(wideChannel(sr, inv), 16), _mm256_slli_epi32(alpha, 24)));
    return _mm256_and_si256(p, _mm256_castps_si256(shown));
}

// The floors of the eight pixels' x - 0.5 and y - 0.5, and whether every neighbourhood
// lies wholly inside the bitmap.
[[gnu::always_inline]] inline bool wideInterior(const Bitmap32& from, const WidePoints& q, __m256d xm[2],
                                                __m256d ym[2], __m256d gx[2], __m256d gy[2]) {
    // The four arrays are filled for the caller to hand on to wideGroup, which saves working out
    // the floors twice. The bounds are those of narrowInterior.
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d w = _mm256_set1_pd(double(from.w) - 2.0), h = _mm256_set1_pd(double(from.h) - 2.0);
    int all = 15;
    for (int k = 0; k < 2; ++k) {
        xm[k] = _mm256_sub_pd(q.u[k], _mm256_set1_pd(0.5)), ym[k] = _mm256_sub_pd(q.v[k], _mm256_set1_pd(0.5));
        gx[k] = _mm256_floor_pd(xm[k]), gy[k] = _mm256_floor_pd(ym[k]);
        const __m256d in = _mm256_and_pd(
            _mm256_and_pd(_mm256_cmp_pd(gx[k], one, _CMP_GE_OQ), _mm256_cmp_pd(gy[k], one, _CMP_GE_OQ)),
            _mm256_and_pd(_mm256_cmp_pd(gx[k], w, _CMP_LT_OQ), _mm256_cmp_pd(gy[k], h, _CMP_LT_OQ)));
        all &= _mm256_movemask_pd(in);
    }
    return all == 15;
}

[[gnu::always_inline]] inline __m256i wideGroup(const Bitmap32& from, const __m256d xm[2], const __m256d ym[2],
                                                const __m256d gx[2], const __m256d gy[2]) {
    // Expects the arrays wideInterior filled, and only after it returned true; the 16-byte loads
    // below go straight to the source without a bounds test.
    __m256 wx[4], wy[4];
    wideWeights(xm, gx, wx);
    wideWeights(ym, gy, wy);
    const uint32_t* base[8];
    for (int h = 0; h < 2; ++h) {
        alignas(16) int32_t cx[4], cy[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(cx), _mm256_cvttpd_epi32(gx[h]));
        _mm_store_si128(reinterpret_cast<__m128i*>(cy), _mm256_cvttpd_epi32(gy[h]));
        for (int p = 0; p < 4; ++p) base[4 * h + p] = from.row(int64_t(cy[p]) - 1) + (int64_t(cx[p]) - 1);
    }
    // tap[k][l]: the pixel at row k, column l of each neighbourhood, pixels 0 ... 7 in order.
    __m256i tap[4][4];
    for (int k = 0; k < 4; ++k) {
        const int64_t down = int64_t(k) * from.w;
        __m256i r[4];
        for (int p = 0; p < 4; ++p) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[p] + down));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base[p + 4] + down));
            // Pixel p shares a vector with pixel p + 4 because the unpack instructions work within
            // each 128-bit half. The transpose then leaves pixels 0 to 3 in the lower half and 4
            // to 7 in the upper, with no permute across halves.
            r[p] = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        }
        const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpacklo_epi32(r[2], r[3]);
        const __m256i t2 = _mm256_unpackhi_epi32(r[0], r[1]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
        tap[k][0] = _mm256_unpacklo_epi64(t0, t1), tap[k][1] = _mm256_unpackhi_epi64(t0, t1);
        tap[k][2] = _mm256_unpacklo_epi64(t2, t3), tap[k][3] = _mm256_unpackhi_epi64(t2, t3);
    }
    const __m256i low = _mm256_set1_epi32(255);
    // Byte 1 and byte 2 of every pixel moved down alone, one shuffle each.
    const __m256i green = _mm256_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1, 1, -1, -1, -1,
                                           5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
    // An index of -1 writes a zero byte, so each lane becomes the plain value 0 to 255. The
    // indexes repeat after sixteen because the shuffle also works within each half.
    const __m256i red = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, 2, -1, -1, -1, 6,
                                         -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    __m256 sb = _mm256_setzero_ps(), sg = sb, sr = sb, sa = sb;
    for (int l = 0; l < 4; ++l) {
        // Each column from top to bottom, then the columns from left to right.
        __m256 cb = _mm256_setzero_ps(), cg = cb, cr = cb, ca = cb;
        for (int k = 0; k < 4; ++k) {
            const __m256i p = tap[k][l];
            const __m256 a = _mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24));
            const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(p, low));
            const __m256 g = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(p, green));
            const __m256 r = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(p, red));
            // The row weight times the column weight is formed before it meets the colours, in the
            // same order as narrowGroup, so both round alike.
            const __m256 w = _mm256_mul_ps(wy[k], wx[l]);
            cb = _mm256_add_ps(cb, _mm256_mul_ps(w, _mm256_mul_ps(b, a)));
            cg = _mm256_add_ps(cg, _mm256_mul_ps(w, _mm256_mul_ps(g, a)));
            cr = _mm256_add_ps(cr, _mm256_mul_ps(w, _mm256_mul_ps(r, a)));
            ca = _mm256_add_ps(ca, _mm256_mul_ps(w, _mm256_mul_ps(_mm256_set1_ps(255.0f), a)));
        }
        if (l == 0) {
            sb = cb, sg = cg, sr = cr, sa = ca;
        } else {
            sb = _mm256_add_ps(sb, cb), sg = _mm256_add_ps(sg, cg), sr = _mm256_add_ps(sr, cr);
            sa = _mm256_add_ps(sa, ca);
        }
    }
    return wideFinish(sb, sg, sr, sa);
}

} // namespace

void traceAvx2(const Trace& t, const Bitmap32& from, uint32_t* o, int64_t i0, int64_t i1) {
    int64_t i = i0;
    for (; i + 8 <= i1; i += 8) {
        WidePoints q;
        wideMap(t, i, q);
        __m256d xm[2], ym[2], gx[2], gy[2];
        // The mask is tested first, so wideInterior runs only on points that all map into reach.
        // The arrays are unset if it is skipped, and nothing below this branch reads them.
        if (q.inside == 255 && wideInterior(from, q, xm, ym, gx, gy)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), wideGroup(from, xm, ym, gx, gy));
            continue;
        }
        if (q.inside == 0) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + i), _mm256_setzero_si256());
            continue;
        }
        cubicRowsOneByOne(t, from, o, i, i + 8);
    }
    // At most seven columns remain here, or the whole span when it is shorter than eight.
    cubicRowsOneByOne(t, from, o, i, i1);
}

} // namespace vintor::Ops::cubicRows

VINTOR_AVX2_END
