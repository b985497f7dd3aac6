#include "VintorEngine/Filters/SquareExtremes.hpp"

#include "VintorEngine/Core/WideCode.hpp"

#include <immintrin.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace vintor::Filters {

namespace {

// One call's tiling and where each tile's working arrays lie in its worker's
// memory, in pixels.
struct ExtremeJob {
    const Bitmap32* src = nullptr;
    Bitmap32* dst = nullptr;
    int64_t w = 0, h = 0, r = 0;
    int64_t tileW = 0, stripH = 0, tilesX = 0;
    int64_t rowStride = 0; // of the block of row results
    int64_t blockAt = 0, lineAt = 0, backAt = 0, outAt = 0, backwardAt = 0, total = 0;
    bool isMax = true;
    bool streamOut = false; // results too large to stay in the caches
};

// Columns walked down together: two blocks of backward extremes for them fit
// the first cache at the radii the filter offers.
constexpr int64_t extremeColumns = 64;
// Rows run across together, as that many lanes of each step.
constexpr int64_t tileRows = 16;
// Opaque pieces work on the straight bytes, with a pass more each time the
// window doubles; beyond this radius the 16-bit lanes' fixed cost is less.
constexpr int64_t opaqueRadius = 40;
// How many rows on opaque pieces ask for the source.
constexpr int64_t opaqueAhead = 4;
// What the byte rings of one piece may take.
constexpr int64_t opaqueRingBytes = 256 << 10;
// From this many pixels (16 MiB of result) opaque pieces write around the caches.
constexpr int64_t streamedPixels = int64_t(1) << 22;

// Back to straight channels: the alpha lane A is 255 a, and a = (A + 1) x 257
// >> 16 exactly. Each colour is min(255, (C + a / 2) / a) in integers, taken as
// the truncation of (C + a / 2) x (1 / a) + nudge in single precision: the
// quotient is at most 256, so the product is within 1e-4 of it, and a quotient
// that is not whole lies at least 1 / 255 below the next whole number; the
// nudge lifts whole quotients clear of rounding down and keeps the others below
// (which holds for every a and every 16-bit C + a / 2).
constexpr float extremeNudge = 1.0f / 512.0f;
// Opaque pixels, the common case, divide by 255 without a division: for every
// 16-bit n below 65,408, n / 255 = (n + (n >> 8) + 1) >> 8, and the alpha lane
// 65,025 comes out as 255 itself.

} // namespace

// Baseline copy: two pixels a vector.
namespace extremesSse2 {
namespace {

using V = __m128i;
constexpr int64_t P = 2;

inline V ld(const UShort4* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void st(UShort4* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Unsigned 16-bit max and min from the saturating difference, which SSE2 has.
struct Max {
    static V op(V a, V b) { return _mm_adds_epu16(_mm_subs_epu16(a, b), b); }
    static V bytes(V a, V b) { return _mm_max_epu8(a, b); }
};
struct Min {
    static V op(V a, V b) { return _mm_subs_epu16(a, _mm_subs_epu16(a, b)); }
    static V bytes(V a, V b) { return _mm_min_epu8(a, b); }
};

inline V ldw(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void stw(uint32_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void streamw(uint32_t* p, V v) { _mm_stream_si128(reinterpret_cast<__m128i*>(p), v); }
inline V allBits() { return _mm_set1_epi32(-1); }
inline V both(V a, V b) { return _mm_and_si128(a, b); }
inline bool alphasFull(V v) {
    return _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(v, _mm_set1_epi32(0x00FFFFFF)), allBits())) == 0xFFFF;
}

inline V premultiply(const uint32_t* s) {
    const V v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128());
    const V alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
    const V colour = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const V factor = _mm_or_si128(_mm_and_si128(alpha, colour), _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0));
    return _mm_mullo_epi16(v, factor);
}

inline V extremeAlphas(V alphaLanes) {
    return _mm_mulhi_epu16(_mm_add_epi16(alphaLanes, _mm_set1_epi16(1)), _mm_set1_epi16(257));
}

inline void transpose(V* t) {
    const V a = _mm_unpacklo_epi64(t[0], t[1]), b = _mm_unpackhi_epi64(t[0], t[1]);
    t[0] = a;
    t[1] = b;
}

inline void straighten(V v, uint32_t* d) {
    if ((_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(int16_t(65025)))) & 0xC0C0) == 0xC0C0) {
        const V n = _mm_add_epi16(v, _mm_set1_epi16(127));
        const V q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(n, _mm_srli_epi16(n, 8)), _mm_set1_epi16(1)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(q, q));
        return;
    }
    const V zero = _mm_setzero_si128();
    const V a = extremeAlphas(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF));
    const V n = _mm_add_epi16(v, _mm_srli_epi16(a, 1));
    // One division for both pixels' 1 / a: a0 a0 a1 a1.
    const V pair = _mm_unpacklo_epi64(_mm_unpacklo_epi16(a, zero), _mm_unpackhi_epi16(a, zero));
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_cvtepi32_ps(pair), _mm_set1_ps(1.0f)));
    const __m128 nudge = _mm_set1_ps(extremeNudge);
    const V q0 = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(n, zero)), _mm_shuffle_ps(inv, inv, 0x00)), nudge));
    const V q1 = _mm_cvttps_epi32(
        _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(n, zero)), _mm_shuffle_ps(inv, inv, 0xAA)), nudge));
    const V alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    V words = _mm_packs_epi32(q0, q1);
    words = _mm_or_si128(_mm_andnot_si128(alphaLanes, words), _mm_and_si128(alphaLanes, a));
    words = _mm_andnot_si128(_mm_cmpeq_epi16(a, zero), words);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(words, words));
}

#include "VintorEngine/Filters/SquareExtremesTile.inc"

} // namespace
} // namespace extremesSse2

VINTOR_AVX2_BEGIN

// Four pixels a vector, where the processor has AVX2.
namespace extremesAvx2 {
namespace {

using V = __m256i;
constexpr int64_t P = 4;

inline V ld(const UShort4* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void st(UShort4* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

struct Max {
    static V op(V a, V b) { return _mm256_max_epu16(a, b); }
    static V bytes(V a, V b) { return _mm256_max_epu8(a, b); }
};
struct Min {
    static V op(V a, V b) { return _mm256_min_epu16(a, b); }
    static V bytes(V a, V b) { return _mm256_min_epu8(a, b); }
};

inline V ldw(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void stw(uint32_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline void streamw(uint32_t* p, V v) { _mm256_stream_si256(reinterpret_cast<__m256i*>(p), v); }
inline V allBits() { return _mm256_set1_epi32(-1); }
inline V both(V a, V b) { return _mm256_and_si256(a, b); }
inline bool alphasFull(V v) {
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_or_si256(v, _mm256_set1_epi32(0x00FFFFFF)),
                                                            allBits()))) == 0xFFFFFFFFu;
}

inline V premultiply(const uint32_t* s) {
    const V v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    // Each colour lane takes its pixel's alpha byte, the alpha lane 255.
    const V spread = _mm256_setr_epi8(6, -128, 6, -128, 6, -128, -128, -128, 14, -128, 14, -128, 14, -128, -128, -128,
                                      6, -128, 6, -128, 6, -128, -128, -128, 14, -128, 14, -128, 14, -128, -128, -128);
    const V factor = _mm256_or_si256(_mm256_shuffle_epi8(v, spread),
                                     _mm256_setr_epi16(0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255));
    return _mm256_mullo_epi16(v, factor);
}

inline void transpose(V* t) {
    const V a = _mm256_unpacklo_epi64(t[0], t[1]), b = _mm256_unpackhi_epi64(t[0], t[1]);
    const V c = _mm256_unpacklo_epi64(t[2], t[3]), d = _mm256_unpackhi_epi64(t[2], t[3]);
    t[0] = _mm256_permute2x128_si256(a, c, 0x20);
    t[1] = _mm256_permute2x128_si256(b, d, 0x20);
    t[2] = _mm256_permute2x128_si256(a, c, 0x31);
    t[3] = _mm256_permute2x128_si256(b, d, 0x31);
}

inline void straighten(V v, uint32_t* d) {
    const uint32_t full = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi16(v, _mm256_set1_epi16(int16_t(65025)))));
    if ((full & 0xC0C0C0C0u) == 0xC0C0C0C0u) {
        const V n = _mm256_add_epi16(v, _mm256_set1_epi16(127));
        const V q = _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(n, _mm256_srli_epi16(n, 8)), _mm256_set1_epi16(1)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), 0x08)));
        return;
    }
    const V zero = _mm256_setzero_si256();
    const V a = _mm256_mulhi_epu16(
        _mm256_add_epi16(_mm256_shuffle_epi8(v, _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6,
                                                                  7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15)),
                         _mm256_set1_epi16(1)),
        _mm256_set1_epi16(257));
    const V n = _mm256_add_epi16(v, _mm256_srli_epi16(a, 1));
    // One division for the four pixels' 1 / a, then spread to the halves the
    // unpacking below gives: pixels 0 and 2, then 1 and 3.
    const V four = _mm256_permute4x64_epi64(
        _mm256_shuffle_epi8(a, _mm256_setr_epi8(0, 1, -128, -128, 8, 9, -128, -128, -128, -128, -128, -128, -128, -128,
                                                -128, -128, 0, 1, -128, -128, 8, 9, -128, -128, -128, -128, -128, -128,
                                                -128, -128, -128, -128)),
        0x08);
    const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f),
                                  _mm_max_ps(_mm_cvtepi32_ps(_mm256_castsi256_si128(four)), _mm_set1_ps(1.0f)));
    const __m256 spread = _mm256_castps128_ps256(inv);
    const __m256 inv02 = _mm256_permutevar8x32_ps(spread, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    const __m256 inv13 = _mm256_permutevar8x32_ps(spread, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
    const __m256 nudge = _mm256_set1_ps(extremeNudge);
    const V q02 = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(n, zero)), inv02), nudge));
    const V q13 = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(n, zero)), inv13), nudge));
    // Packing works within halves, which puts the pixels back in order.
    V words = _mm256_blend_epi16(_mm256_packs_epi32(q02, q13), a, 0x88);
    words = _mm256_andnot_si256(_mm256_cmpeq_epi16(a, zero), words);
    const V bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(bytes));
}

#include "VintorEngine/Filters/SquareExtremesTile.inc"

} // namespace
} // namespace extremesAvx2

VINTOR_AVX2_END

bool extremeLanesAvailable(ExtremeLanes lanes) {
    return lanes != ExtremeLanes::avx2 || __builtin_cpu_supports("avx2");
}

std::shared_ptr<Bitmap32> squareExtreme(const Bitmap32& bitmap, int64_t radius, bool isMax, FilterContext& context,
                                        double start, double end, ExtremeLanes lanes) {
    const int64_t w = bitmap.w, h = bitmap.h;
    if (w <= 0 || h <= 0) {
        par(context, 0, 0, 0, [](int64_t) {});
        return std::make_shared<Bitmap32>(w, h);
    }
    ExtremeJob job;
    job.src = &bitmap;
    job.w = w;
    job.h = h;
    job.isMax = isMax;
    // A window wider than the picture takes the same pixels as one just as wide.
    job.r = std::clamp<int64_t>(radius, 0, std::max(w, h));
    const int64_t r = job.r, K = 2 * r + 1;
    // Tiles about 256 x 128 with the radius around them, larger where the
    // radius would make the overlap dominate.
    job.tileW = std::min(w, std::max<int64_t>(256, 4 * r));
    job.stripH = std::min(h, std::max<int64_t>({128 - 2 * r, 4 * r, 16}));
    job.tilesX = (w + job.tileW - 1) / job.tileW;
    const int64_t strips = (h + job.stripH - 1) / job.stripH;
    job.rowStride = (job.tileW + 3) / 4 * 4;
    const int64_t blockRows = std::min(h, job.stripH + 2 * r);
    const int64_t lineLength = (job.tileW + 2 * r) * tileRows;
    job.blockAt = 0;
    job.lineAt = job.blockAt + blockRows * job.rowStride;
    job.backAt = job.lineAt + lineLength;
    job.outAt = job.backAt + lineLength;
    job.backwardAt = job.outAt + lineLength;
    job.total = job.backwardAt + (2 * K + 1) * extremeColumns;

    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    job.dst = result.get();
    const bool wide = lanes == ExtremeLanes::avx2 || (lanes == ExtremeLanes::widest && __builtin_cpu_supports("avx2"));
    const bool avx2 = wide && __builtin_cpu_supports("avx2");
    const auto tile = avx2 ? extremesAvx2::extremeTile : extremesSse2::extremeTile;
    const auto opaque = avx2 ? extremesAvx2::extremeBytes : extremesSse2::extremeBytes;
    const auto opaqueWords = avx2 ? extremesAvx2::extremeBytesWords : extremesSse2::extremeBytesWords;
    job.streamOut = w * h >= streamedPixels;

    // Up to the radius where bytes pay, the work goes in pieces of whole
    // tiles as wide as the byte rings allow in the second cache (so their
    // rows are read from end to end), tried as opaque and otherwise split
    // into their tiles. Enough pieces are kept for every thread.
    const bool bytes = r <= opaqueRadius;
    int64_t pieceTiles = 1;
    if (bytes) {
        pieceTiles = std::clamp<int64_t>(opaqueRingBytes / 4 / (opaqueWords(job.tileW, r) / job.tileW) / job.tileW, 1,
                                         job.tilesX);
        const int64_t threads = std::min<int64_t>(
            tbb::this_task_arena::max_concurrency(),
            int64_t(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism)));
        const int64_t enough = threads > 1 ? 4 * threads : 1;
        while (pieceTiles > 1 && strips * ((job.tilesX + pieceTiles - 1) / pieceTiles) < enough)
            pieceTiles = (pieceTiles + 1) / 2;
    }
    const int64_t piecesX = (job.tilesX + pieceTiles - 1) / pieceTiles;

    // Each worker's arrays are made once per call, not once per tile.
    tbb::enumerable_thread_specific<std::vector<UShort4>> memory;
    tbb::enumerable_thread_specific<std::vector<uint32_t>> opaqueMemory;
    auto runTile = [&](int64_t task) {
        std::vector<UShort4>& mem = memory.local();
        if (int64_t(mem.size()) < job.total) mem.resize(size_t(job.total));
        tile(job, task, mem.data());
    };
    // Progress by finished rows of tiles, every 32nd as the parallel loop counts.
    const bool reporting = end > start && bool(context.progress);
    const int64_t pieces = h * job.tilesX;
    std::atomic<int64_t> finished{0};
    par(context, piecesX * strips, 0, 0, [&](int64_t piece) {
        const int64_t strip = piece / piecesX, t0 = (piece % piecesX) * pieceTiles;
        const int64_t t1 = std::min(job.tilesX, t0 + pieceTiles);
        const int64_t y0 = strip * job.stripH, y1 = std::min(h, y0 + job.stripH);
        bool done = false;
        if (bytes) {
            const int64_t x0 = t0 * job.tileW, x1 = std::min(w, t1 * job.tileW);
            std::vector<uint32_t>& mem = opaqueMemory.local();
            const int64_t words = opaqueWords(x1 - x0, r);
            if (int64_t(mem.size()) < words) mem.resize(size_t(words));
            done = opaque(job, x0, x1, y0, y1, mem.data());
        }
        if (!done) {
            if (t1 - t0 == 1)
                runTile(strip * job.tilesX + t0);
            else
                tbb::parallel_for(t0, t1, [&](int64_t t) { runTile(strip * job.tilesX + t); });
        }
        if (!reporting) return;
        const int64_t rows = (y1 - y0) * (t1 - t0);
        const int64_t after = finished.fetch_add(rows, std::memory_order_acq_rel) + rows;
        for (int64_t d = (after - rows) / 32 * 32 + 32; d <= after; d += 32)
            context.progress(start + double(d) * (end - start) / double(pieces));
    });
    return result;
}

} // namespace vintor::Filters
