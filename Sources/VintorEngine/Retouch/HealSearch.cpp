// The nearest-neighbour search of the synthesis: the patch distance, the
// measuring of a field and the PatchMatch sweeps over bands of rows.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorEngine/Core/WideCode.hpp"

#include <algorithm>
#include <atomic>
#include <limits>

#include <immintrin.h>

namespace vintor::Heal {

namespace {

// The offsets of a target's patch that lie inside the level.
struct PmSpan {
    int64_t dy0, dy1, dx0, dx1;
    PmSpan(int64_t w, int64_t h, int r, int64_t x, int64_t y)
        : dy0(std::max<int64_t>(-r, -y)), dy1(std::min<int64_t>(r, h - 1 - y)), dx0(std::max<int64_t>(-r, -x)),
          dx1(std::min<int64_t>(r, w - 1 - x)) {}
};

// One patch row: the pixels' four squared differences, added one pixel at a time.
template <int Width, class B>
inline float pmRowSum(const F4* a, B b, int64_t count, float sum) {
    const int64_t n = Width > 0 ? Width : count;
    for (int64_t dx = 0; dx < n; ++dx) {
        const F4 d = a[dx] - b[dx];
        const F4 q = d * d;
        sum += ((q[0] + q[1]) + q[2]) + q[3];
    }
    return sum;
}

// Target patches are read from the colours, source patches from src: the colours
// or the level's bytes, which give the same lanes there.
template <int Width, class B>
inline float pmRows(const F4* img, B src, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    const int64_t count = span.dx1 - span.dx0 + 1;
    float sum = 0.0f;
    for (int64_t dy = span.dy0; dy <= span.dy1; ++dy) {
        sum = pmRowSum<Width>(img + p + dy * w + span.dx0, src + (s + dy * w + span.dx0), count, sum);
        // Every term is non-negative: once a whole row reaches the bound, so would the full sum.
        if (sum >= bound) return sum;
    }
    return sum;
}

template <class B>
inline float pmDistance(const F4* img, B src, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    // A candidate is anywhere in the level: ask for all its rows at once.
    for (int64_t dy = span.dy0; dy <= span.dy1; ++dy) {
        __builtin_prefetch(address(src + (s + dy * w + span.dx0)));
        __builtin_prefetch(address(src + (s + dy * w + span.dx1)));
    }
    // Whole rows of the usual radii get loops of a fixed length.
    switch (span.dx1 - span.dx0 + 1) {
    case 7: return pmRows<7>(img, src, w, span, p, s, bound);
    case 5: return pmRows<5>(img, src, w, span, p, s, bound);
    case 3: return pmRows<3>(img, src, w, span, p, s, bound);
    default: return pmRows<0>(img, src, w, span, p, s, bound);
    }
}

} // namespace

float patchDistance(const View& view, int r, int64_t p, int64_t s, float bound) {
    const PmSpan span(view.w, view.h, r, p % view.w, p / view.w);
    if (view.bytes) return pmDistance(view.img, LevelBytes{view.bytes}, view.w, span, p, s, bound);
    return pmDistance(view.img, view.img, view.w, span, p, s, bound);
}

namespace {

// What every band of one sweep shares.
struct PmSweep {
    View view;
    int r;
    int64_t rmax;
    int64_t ty0, ty1;
    int32_t* nnf;
    float* err;
    const uint64_t* validBits;
    const int32_t* near;
    const int32_t* targets;
    const int32_t* rowStart;
    // Per sweep and band, the band's row a neighbouring band reads in that sweep as
    // it was when the sweep began: its bottom row in a forward sweep, its top row in a
    // backward one; w entries each, from index (sweep * bands + band) * w.
    int32_t* snapshot;
    int64_t bands;
    const CancelToken* cancel;
    // The random search's window sides, halving from rmax, and for each the
    // multiplier that gives a 32-bit remainder without a division.
    int64_t steps = 0;
    uint32_t side[64] = {};
    uint64_t inverse[64] = {};
};

struct PmBandRandom {
    uint32_t x;
    uint32_t next() {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    }
};

// Where the random search's step k lands around (bx, by) with these draws.
inline int64_t pmPlace(const PmSweep& sw, const uint32_t* draws, int64_t k, int64_t bx, int64_t by) {
    const int64_t w = sw.view.w, h = sw.view.h, r = sw.r;
    const int64_t radius = sw.rmax >> k;
    int64_t sx = bx + int64_t(remainder32(draws[2 * k], sw.side[k], sw.inverse[k])) - radius;
    if (sx < r) sx = r;
    if (sx > w - 1 - r) sx = w - 1 - r;
    int64_t sy = by + int64_t(remainder32(draws[2 * k + 1], sw.side[k], sw.inverse[k])) - radius;
    if (sy < r) sy = r;
    if (sy > h - 1 - r) sy = h - 1 - r;
    return sy * w + sx;
}

} // namespace

namespace searchNarrow {
namespace {

// The quick refusal of seven-pixel rows, in this instruction set.
template <class B>
[[gnu::always_inline]] inline bool sevenFar(const F4* a, int64_t w, B b, int64_t rows, float bound) {
    return surelyReaches<7>(a, w, b, w, rows, 7, bound);
}

// A row of seven's squares as the quick refusal holds them, and their sum.
using FirstRow = F4;

template <class B>
[[gnu::always_inline]] inline FirstRow firstRowOf(const F4* a, B b) {
    return rowSquares<7>(a, b, 7);
}

[[gnu::always_inline]] inline float firstRowSum(FirstRow t) { return (t[0] + t[1]) + (t[2] + t[3]); }

// sevenFar of a candidate whose first row, t, did not reach bound: the rest of its rows.
template <class B>
[[gnu::always_inline]] inline bool sevenFarAfter(const F4* a, int64_t w, B b, int64_t rows, float bound, FirstRow t) {
    return surelyReachesAfterFirst<7>(a, w, b, w, rows, 7, bound, t);
}

template <class B>
inline float exactDistance(const F4* img, B src, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    return pmDistance(img, src, w, span, p, s, bound);
}

template <class B>
[[gnu::always_inline]] inline float rowSumOfSeven(const F4* a, B b, float sum) {
    return pmRowSum<7>(a, b, 7, sum);
}

#include "VintorEngine/Retouch/HealSearchBand.inc"

} // namespace
} // namespace searchNarrow

VINTOR_AVX2_BEGIN

namespace {

// One patch row of seven pixels, two pixels a vector.
[[gnu::always_inline]] inline __m256 rowSquaresSeven(const F4* a, const F4* b) {
    const float* pa = reinterpret_cast<const float*>(a);
    const float* pb = reinterpret_cast<const float*>(b);
    const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(pa), _mm256_loadu_ps(pb));
    const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(pa + 8), _mm256_loadu_ps(pb + 8));
    const __m256 d2 = _mm256_sub_ps(_mm256_loadu_ps(pa + 16), _mm256_loadu_ps(pb + 16));
    const __m128 d3 = _mm_sub_ps(_mm_loadu_ps(pa + 24), _mm_loadu_ps(pb + 24));
    const __m256 last = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_mul_ps(d3, d3), 0);
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(d0, d0), _mm256_mul_ps(d1, d1)),
                         _mm256_add_ps(_mm256_mul_ps(d2, d2), last));
}

// The same from a level's bytes: each byte widened to the same lane.
[[gnu::always_inline]] inline __m256 pairLanes(const uint32_t* p) {
    return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}

[[gnu::always_inline]] inline __m256 rowSquaresSeven(const F4* a, LevelBytes b) {
    const float* pa = reinterpret_cast<const float*>(a);
    const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(pa), pairLanes(b.p));
    const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(pa + 8), pairLanes(b.p + 2));
    const __m256 d2 = _mm256_sub_ps(_mm256_loadu_ps(pa + 16), pairLanes(b.p + 4));
    const __m128 d3 = _mm_sub_ps(_mm_loadu_ps(pa + 24), _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(b.p[6])))));
    const __m256 last = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_mul_ps(d3, d3), 0);
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(d0, d0), _mm256_mul_ps(d1, d1)),
                         _mm256_add_ps(_mm256_mul_ps(d2, d2), last));
}

[[gnu::always_inline]] inline float laneSum(__m256 t) {
    const __m128 q = _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
    const __m128 h = _mm_add_ps(q, _mm_movehl_ps(q, q));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, 1)));
}

// Two pixels' lanes of a source, and one pixel's: the colours as they are, or a
// level's bytes each widened to its lane.
[[gnu::always_inline]] inline __m256 sourcePair(const F4* b) { return _mm256_loadu_ps(reinterpret_cast<const float*>(b)); }
[[gnu::always_inline]] inline __m256 sourcePair(LevelBytes b) { return pairLanes(b.p); }
[[gnu::always_inline]] inline __m128 sourceOne(const F4* b) { return _mm_loadu_ps(reinterpret_cast<const float*>(b)); }
[[gnu::always_inline]] inline __m128 sourceOne(LevelBytes b) {
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(int(b.p[0]))));
}

// pmRowSum<7>: each pixel's squares added lane 0 to 3, then the pixels one after
// another onto sum, the very additions in the same order; the squares of two
// pixels a vector and the four pixels' lane sums side by side, after a transpose.
template <class B>
[[gnu::always_inline]] inline float rowSumSeven(const F4* a, B b, float sum) {
    const float* pa = reinterpret_cast<const float*>(a);
    const __m256 d0 = _mm256_sub_ps(_mm256_loadu_ps(pa), sourcePair(b));
    const __m256 d1 = _mm256_sub_ps(_mm256_loadu_ps(pa + 8), sourcePair(b + 2));
    const __m256 d2 = _mm256_sub_ps(_mm256_loadu_ps(pa + 16), sourcePair(b + 4));
    const __m128 d3 = _mm_sub_ps(_mm_loadu_ps(pa + 24), sourceOne(b + 6));
    // Pixels 0 | 1, 2 | 3, 4 | 5 and 6 | none.
    const __m256 q0 = _mm256_mul_ps(d0, d0), q1 = _mm256_mul_ps(d1, d1), q2 = _mm256_mul_ps(d2, d2);
    const __m256 q3 = _mm256_insertf128_ps(_mm256_setzero_ps(), _mm_mul_ps(d3, d3), 0);
    const __m256 t0 = _mm256_unpacklo_ps(q0, q1), t1 = _mm256_unpackhi_ps(q0, q1);
    const __m256 t2 = _mm256_unpacklo_ps(q2, q3), t3 = _mm256_unpackhi_ps(q2, q3);
    // Lane k of pixels 0, 2, 4, 6 | 1, 3, 5, none.
    const __m256 l0 = _mm256_shuffle_ps(t0, t2, 0x44), l1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 l2 = _mm256_shuffle_ps(t1, t3, 0x44), l3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 pixels = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(l0, l1), l2), l3);
    const __m128 even = _mm256_castps256_ps128(pixels), odd = _mm256_extractf128_ps(pixels, 1);
    const __m128 first = _mm_unpacklo_ps(even, odd), last = _mm_unpackhi_ps(even, odd);
    sum += _mm_cvtss_f32(first);
    sum += _mm_cvtss_f32(_mm_movehdup_ps(first));
    sum += _mm_cvtss_f32(_mm_movehl_ps(first, first));
    sum += _mm_cvtss_f32(_mm_shuffle_ps(first, first, 3));
    sum += _mm_cvtss_f32(last);
    sum += _mm_cvtss_f32(_mm_movehdup_ps(last));
    sum += _mm_cvtss_f32(_mm_movehl_ps(last, last));
    return sum;
}

// reachesSeven from its second row on, given the first row's squares t (which did not reach bound).
template <class B>
[[gnu::always_inline]] inline bool reachesSevenAfter(const F4* a, int64_t aStride, B b, int64_t bStride, int64_t rows,
                                                     float bound, __m256 t) {
    auto reached = [bound](__m256 u) { return laneSum(u) * (1.0f - 0x1p-12f) >= bound; };
    int64_t y = 1;
    for (; y + 1 < rows; y += 2) {
        t = _mm256_add_ps(t, _mm256_add_ps(rowSquaresSeven(a + y * aStride, b + y * bStride),
                                           rowSquaresSeven(a + (y + 1) * aStride, b + (y + 1) * bStride)));
        if (reached(t)) return true;
    }
    return y < rows && reached(_mm256_add_ps(t, rowSquaresSeven(a + y * aStride, b + y * bStride)));
}

// The same test as surelyReaches<7>, in the same row order; its squares are added
// in another order still, which its margin allows for. Inlined into the band
// search, which calls it for nearly every candidate.
template <class B>
[[gnu::always_inline]] inline bool reachesSeven(const F4* a, int64_t aStride, B b, int64_t bStride, int64_t rows,
                                                float bound) {
    if (rows < 1) return false;
    const __m256 t = rowSquaresSeven(a, b);
    if (laneSum(t) * (1.0f - 0x1p-12f) >= bound) return true;
    return reachesSevenAfter(a, aStride, b, bStride, rows, bound, t);
}

} // namespace

bool surelyReachesSeven(const F4* a, int64_t aStride, const F4* b, int64_t bStride, int64_t rows, float bound) {
    return reachesSeven(a, aStride, b, bStride, rows, bound);
}

namespace searchWide {
namespace {

template <class B>
[[gnu::always_inline]] inline bool sevenFar(const F4* a, int64_t w, B b, int64_t rows, float bound) {
    return reachesSeven(a, w, b, w, rows, bound);
}

using FirstRow = __m256;

template <class B>
[[gnu::always_inline]] inline FirstRow firstRowOf(const F4* a, B b) {
    return rowSquaresSeven(a, b);
}

[[gnu::always_inline]] inline float firstRowSum(FirstRow t) { return laneSum(t); }

template <class B>
[[gnu::always_inline]] inline bool sevenFarAfter(const F4* a, int64_t w, B b, int64_t rows, float bound, FirstRow t) {
    return reachesSevenAfter(a, w, b, w, rows, bound, t);
}

// pmDistance, the same sums: whole rows of seven by rowSumSeven.
template <class B>
inline float exactDistance(const F4* img, B src, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    if (span.dx1 - span.dx0 + 1 != 7) return pmDistance(img, src, w, span, p, s, bound);
    for (int64_t dy = span.dy0; dy <= span.dy1; ++dy) {
        __builtin_prefetch(address(src + (s + dy * w + span.dx0)));
        __builtin_prefetch(address(src + (s + dy * w + span.dx1)));
    }
    float sum = 0.0f;
    for (int64_t dy = span.dy0; dy <= span.dy1; ++dy) {
        sum = rowSumSeven(img + p + dy * w + span.dx0, src + (s + dy * w + span.dx0), sum);
        if (sum >= bound) return sum;
    }
    return sum;
}

template <class B>
[[gnu::always_inline]] inline float rowSumOfSeven(const F4* a, B b, float sum) {
    return rowSumSeven(a, b, sum);
}

#include "VintorEngine/Retouch/HealSearchBand.inc"

} // namespace
} // namespace searchWide

VINTOR_AVX2_END

namespace {

std::atomic<bool> searchWideOn{true};

} // namespace

void setSearchWideForTesting(bool wide) { searchWideOn.store(wide, std::memory_order_relaxed); }

namespace {

bool searchIsWide() { return searchWideOn.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2"); }

} // namespace

void measure(Level& level, int r, const CancelToken& cancel) {
    const int64_t count = int64_t(level.targets.size());
    if (count == 0) return;
    const View view(level);
    const auto measureRange = searchIsWide() ? searchWide::pmMeasure : searchNarrow::pmMeasure;
    constexpr int64_t block = 512;
    par((count + block - 1) / block, cancel, 1, [&](int64_t k) {
        measureRange(view, r, level.targets.data(), level.nnf.data(), level.err.data(), k * block,
                     std::min(count, (k + 1) * block));
    });
}

void patchMatch(Level& level, int r, int sweeps, uint32_t seed, const CancelToken& cancel) {
    const int64_t count = int64_t(level.targets.size());
    if (count == 0) return;
    // A level whose centres were set by hand has no bits yet.
    if (level.validBits.size() != size_t((level.n + 63) / 64)) packValid(level, cancel);
    if (sweeps < 1) {
        measure(level, r, cancel);
        return;
    }

    const int64_t w = level.w;
    const int64_t bands = (level.ty1 - level.ty0 + 8) / 8;
    // Each band reads across its borders only the start-of-sweep copy, so any
    // split of the bands over threads gives the same field.
    std::vector<int32_t, Unset<int32_t>> snapshot(size_t(sweeps * bands * w));
    PmSweep sw{View(level),
               r,
               std::max(level.w, level.h),
               level.ty0,
               level.ty1,
               level.nnf.data(),
               level.err.data(),
               level.validBits.data(),
               level.near.data(),
               level.targets.data(),
               level.rowStart.data(),
               snapshot.data(),
               bands,
               &cancel};
    // Field entries are 32-bit, so a level's side and every window's fit 32 bits.
    for (int64_t radius = sw.rmax;; radius >>= 1) {
        const uint32_t side = uint32_t(2 * radius + 1);
        sw.side[sw.steps] = side;
        sw.inverse[sw.steps] = remainderInverse(side);
        ++sw.steps;
        if (radius <= 1) break;
    }
    const auto searchBand = searchIsWide() ? searchWide::pmSearchBand : searchNarrow::pmSearchBand;
    // The row of band b that sweep reads across a border, as band b now holds it.
    auto keep = [&](int64_t sweep, int64_t band) {
        const int64_t top = level.ty0 + 8 * band, bottom = std::min(top + 7, level.ty1);
        const int64_t row = sweep % 2 == 0 ? bottom : top;
        std::copy_n(level.nnf.begin() + row * w, w, snapshot.begin() + (sweep * bands + band) * w);
    };
    for (int64_t band = 0; band < bands; ++band) keep(0, band);
    // A band's first sweep measures its own targets first: the sweep reads no other
    // target's error, so the measuring runs beside the other bands' sweeps instead
    // of as a step of its own that every band waits for.
    const auto measureRange = searchIsWide() ? searchWide::pmMeasure : searchNarrow::pmMeasure;
    auto measureBand = [&](int64_t band) {
        const int64_t top = level.ty0 + 8 * band, bottom = std::min(top + 7, level.ty1);
        measureRange(sw.view, r, level.targets.data(), level.nnf.data(), level.err.data(), level.rowStart[size_t(top)],
                     level.rowStart[size_t(bottom + 1)]);
    };
    // A band's sweep reads its own rows and one row of a neighbour, both as the sweep
    // before left them, so it starts once those two bands are done there rather than
    // after the whole sweep: the same field, with fewer cores idle between sweeps.
    std::atomic<bool> stoppedEarly{false};
    parWaves(sweeps, bands, cancel, [&](int64_t sweep, int64_t band) {
        if (sweep == 0) measureBand(band);
        searchBand(sw, band, sweep, seed);
        if (sweep + 1 < sweeps) {
            keep(sweep + 1, band);
            if (cancel.isCancelled()) stoppedEarly.store(true, std::memory_order_relaxed);
        }
    });
    // A stop during the last sweep leaves a consistent field; the next step notices it.
    if (stoppedEarly.load()) cancel.check();
}

} // namespace vintor::Heal
