// Add Noise, Despeckle, Dust & Scratches, Median and Reduce Noise.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Filters/FilterKernels.hpp"
#include "VintorEngine/Filters/FilterRows.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace vintor::Filters {

namespace {

// Despeckle marks a pixel that differs from its median by this much in some channel.
constexpr int noiseDetailStep = 25;

// The largest of the four absolute byte differences of two pixels.
inline int noiseLargestDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

// The smallest level whose cumulative weight reaches half the window's weight
// (the lower median); the window's own byte when it holds no weight. Counts the
// running sums below the target instead of stopping at the first that reaches
// it, so the search has no branches to mispredict.
inline uint8_t noiseMedianLevel(const int32_t* hist, uint8_t own) {
    const int32_t* coarse = hist + 256;
    int32_t total = 0;
    for (int b = 0; b < 16; ++b) total += coarse[b];
    if (total <= 0) return own;
    const int32_t target = (total + 1) / 2;
    int32_t run = 0, before = 0, block = 0;
    for (int b = 0; b < 16; ++b) {
        run += coarse[b];
        const bool below = run < target;
        block += below;
        before += below ? coarse[b] : 0;
    }
    const int32_t* fine = hist + block * 16;
    int32_t level = 0;
    run = before;
    for (int v = 0; v < 16; ++v) {
        run += fine[v];
        level += run < target;
    }
    return uint8_t(block * 16 + level);
}

// The lower median of a window of `total` samples counted in two histograms
// (256 fine bins, 16 coarse): the rows two output rows share and the row only
// this one has. The same search as noiseMedianLevel over their sum.
inline uint8_t noiseSplitMedianLevel(const int32_t* sharedFine, const int32_t* sharedCoarse, const int32_t* ownFine,
                                     const int32_t* ownCoarse, int32_t target) {
    int32_t run = 0, before = 0, block = 0;
    for (int b = 0; b < 16; ++b) {
        const int32_t c = sharedCoarse[b] + ownCoarse[b];
        run += c;
        const bool below = run < target;
        block += below;
        before += below ? c : 0;
    }
    const int32_t* fineA = sharedFine + block * 16;
    const int32_t* fineB = ownFine + block * 16;
    int32_t level = 0;
    run = before;
    for (int v = 0; v < 16; ++v) {
        run += fineA[v] + fineB[v];
        level += run < target;
    }
    return uint8_t(block * 16 + level);
}

// One line of a row's window across: fine and coarse counts moved a column at a time.
struct NoiseLineCounts {
    alignas(16) int32_t fine[256] = {};
    alignas(16) int32_t coarse[16] = {};

    void move(uint8_t in, uint8_t out) {
        ++fine[in];
        --fine[out];
        ++coarse[in >> 4];
        --coarse[out >> 4];
    }
};

// Median of an unweighted plane for the row-histogram radii, two output rows at a time:
// rows y and y + 1 share 2r of their 2r + 1 source rows, so those are counted
// once and each output row adds only its own line, nearly halving the counting.
// The windows (edges repeated) and the search are those of windowedRows with
// noiseMedianLevel, so the bytes are the same.
void noiseMedianPlane(const uint8_t* values, uint8_t* dst, int64_t w, int64_t h, int64_t r, FilterContext& context,
                      double start, double end) {
    const int64_t side = 2 * r + 1;
    const int32_t target = int32_t((side * side + 1) / 2);
    par(context, (h + 1) / 2, start, end, [&](int64_t pair) {
        const int64_t y0 = 2 * pair;
        const bool second = y0 + 1 < h;
        auto rowAt = [&](int64_t y) { return std::clamp(y, int64_t(0), h - 1) * w; };
        std::vector<int64_t> shared(size_t(2 * r));
        for (int64_t i = 0; i < 2 * r; ++i) shared[size_t(i)] = rowAt(y0 - r + 1 + i);
        const int64_t topRow = rowAt(y0 - r), bottomRow = rowAt(y0 + r + 1);
        alignas(16) int32_t fine[256] = {};
        alignas(16) int32_t coarse[16] = {};
        NoiseLineCounts top, bottom;
        for (int64_t t = -r; t <= r; ++t) {
            const int64_t x = std::clamp(t, int64_t(0), w - 1);
            for (int64_t row : shared) {
                const uint8_t v = values[row + x];
                ++fine[v];
                ++coarse[v >> 4];
            }
            const uint8_t a = values[topRow + x], b = values[bottomRow + x];
            ++top.fine[a];
            ++top.coarse[a >> 4];
            ++bottom.fine[b];
            ++bottom.coarse[b >> 4];
        }
        uint8_t* out0 = dst + y0 * w;
        uint8_t* out1 = second ? out0 + w : nullptr;
        out0[0] = noiseSplitMedianLevel(fine, coarse, top.fine, top.coarse, target);
        if (second) out1[0] = noiseSplitMedianLevel(fine, coarse, bottom.fine, bottom.coarse, target);
        WindowColumnMoves moves(coarse);
        const int64_t rows = int64_t(shared.size());
        for (int64_t x = 1; x < w; ++x) {
            const int64_t in = std::min(x + r, w - 1), out = std::max(x - r - 1, int64_t(0));
            moves.move(fine, values, shared.data(), rows, in, out);
            top.move(values[topRow + in], values[topRow + out]);
            bottom.move(values[bottomRow + in], values[bottomRow + out]);
            moves.coarse(coarse);
            out0[x] = noiseSplitMedianLevel(fine, coarse, top.fine, top.coarse, target);
            if (second) out1[x] = noiseSplitMedianLevel(fine, coarse, bottom.fine, bottom.coarse, target);
        }
    });
}

// The large radii cut the plane into tiles of this many columns and strips of rows.
constexpr int64_t noiseTileColumns = 256;
// The largest radius whose window, (2r + 1)^2 samples, 16-bit counts hold.
constexpr int64_t noiseTiledRadiusMost = 127;

// Sixteen 16-bit counts (a window's coarse bins, or one coarse bin's fine ones) in
// AVX2 registers, and the search for the median among them.
struct NoiseWideCounts {
    using Counts = __m256i;
    __attribute__((target("avx2"))) static void zero(Counts& v) { v = _mm256_setzero_si256(); }
    __attribute__((target("avx2"))) static void load(Counts& v, const uint16_t* p) {
        v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    __attribute__((target("avx2"))) static void store(uint16_t* p, const Counts& v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    __attribute__((target("avx2"))) static void add(Counts& v, const uint16_t* p) {
        v = _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    __attribute__((target("avx2"))) static void move(Counts& v, const uint16_t* in, const uint16_t* out) {
        v = _mm256_add_epi16(v, _mm256_sub_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in)),
                                                 _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out))));
    }
    // How many leading counts keep from + their running sum below target, and
    // that sum over them (from + the counts before the median's).
    __attribute__((target("avx2"))) static int below(const Counts& v, int32_t from, int32_t target, int32_t& before) {
        __m256i run = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
        run = _mm256_add_epi16(run, _mm256_slli_si256(run, 4));
        run = _mm256_add_epi16(run, _mm256_slli_si256(run, 8));
        // The low half's total carried into the high half, then from into all.
        const __m256i carry =
            _mm256_shuffle_epi8(_mm256_permute2x128_si256(run, run, 0x08), _mm256_set1_epi16(0x0F0E));
        run = _mm256_add_epi16(_mm256_add_epi16(run, carry), _mm256_set1_epi16(int16_t(from)));
        const __m256i under = _mm256_cmpeq_epi16(_mm256_min_epu16(run, _mm256_set1_epi16(int16_t(target - 1))), run);
        const int n = __builtin_popcount(uint32_t(_mm256_movemask_epi8(under))) / 2;
        alignas(32) uint16_t sums[16];
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), run);
        before = n > 0 ? int32_t(sums[n - 1]) : from;
        return n;
    }
};

// The same in two SSE2 registers, searched one count at a time.
struct NoiseNarrowCounts {
    struct Counts {
        __m128i low, high;
    };
    static __m128i at(const uint16_t* p, int half) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p) + half);
    }
    static void zero(Counts& v) { v.low = v.high = _mm_setzero_si128(); }
    static void load(Counts& v, const uint16_t* p) {
        v.low = at(p, 0);
        v.high = at(p, 1);
    }
    static void store(uint16_t* p, const Counts& v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p) + 1, v.high);
    }
    static void add(Counts& v, const uint16_t* p) {
        v.low = _mm_add_epi16(v.low, at(p, 0));
        v.high = _mm_add_epi16(v.high, at(p, 1));
    }
    static void move(Counts& v, const uint16_t* in, const uint16_t* out) {
        v.low = _mm_add_epi16(v.low, _mm_sub_epi16(at(in, 0), at(out, 0)));
        v.high = _mm_add_epi16(v.high, _mm_sub_epi16(at(in, 1), at(out, 1)));
    }
    static int below(const Counts& v, int32_t from, int32_t target, int32_t& before) {
        alignas(16) uint16_t counts[16];
        store(counts, v);
        int32_t run = from;
        int n = 0;
        before = from;
        for (int b = 0; b < 16; ++b) {
            run += counts[b];
            const bool under = run < target;
            n += under;
            before += under ? counts[b] : 0;
        }
        return n;
    }
};

// Median of an unweighted plane for the large radii, one tile of a strip of rows:
// every column's histogram moves down a row at a time and the window's coarse
// counts across a column at a time, and a coarse bin's fine counts are brought up
// to the window only when the median falls in that bin, so a step moves 16 counts
// where a whole window histogram has 272. The window (edges repeated) and the lower
// median are those of windowedColumns with noiseMedianLevel, so the bytes are the same.
template <class S>
[[gnu::always_inline]] inline void noiseMedianTile(const uint8_t* values, uint8_t* dst, int64_t w, int64_t h,
                                                   int64_t r, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
                                                   const FilterContext& context) {
    const int64_t side = 2 * r + 1;
    const int32_t target = int32_t((side * side + 1) / 2);
    // Source columns lo ... hi, the ones the windows of x0 ... x1 - 1 reach.
    const int64_t lo = std::max<int64_t>(0, x0 - r), hi = std::min(w - 1, x1 - 1 + r), n = hi - lo + 1;
    // Per column its 16 coarse counts; per coarse bin, each column's 16 fine counts.
    Buf<uint16_t> coarse(n * 16, true), fine(16 * n * 16, true);
    // Where the counts of column x (x0 - r - 1 ... x1 + r - 1, edges repeated) start.
    std::vector<int64_t> offsets(size_t(x1 - x0 + 2 * r + 1));
    for (size_t i = 0; i < offsets.size(); ++i)
        offsets[i] = (std::clamp(x0 - r - 1 + int64_t(i), int64_t(0), w - 1) - lo) * 16;
    auto column = [&](int64_t x) { return offsets[size_t(x - (x0 - r - 1))]; };
    auto count = [&](int64_t y, uint16_t sign) {
        const uint8_t* row = values + y * w + lo;
        for (int64_t c = 0; c < n; ++c) {
            const uint8_t v = row[c];
            coarse.p[c * 16 + (v >> 4)] += sign;
            fine.p[((v >> 4) * n + c) * 16 + (v & 15)] += sign;
        }
    };
    for (int64_t i = -r; i <= r; ++i) count(std::clamp(y0 + i, int64_t(0), h - 1), 1);
    alignas(32) uint16_t bins[16][16];
    int64_t at[16];
    typename S::Counts window, counts;
    for (int64_t y = y0; y < y1; ++y) {
        if (windowCancelled(context)) return;
        if (y > y0) {
            const int64_t in = std::min(y + r, h - 1), out = std::max(y - r - 1, int64_t(0));
            if (in != out) {
                count(in, 1);
                count(out, uint16_t(-1));
            }
        }
        S::zero(window);
        for (int64_t t = -r; t <= r; ++t) S::add(window, coarse.p + column(x0 + t));
        std::fill(at, at + 16, int64_t(-1));
        uint8_t* out = dst + y * w;
        for (int64_t x = x0; x < x1; ++x) {
            if (x > x0) S::move(window, coarse.p + column(x + r), coarse.p + column(x - r - 1));
            int32_t before = 0;
            const int block = S::below(window, 0, target, before);
            // This bin's fine counts, moved on from where they were last needed or counted afresh.
            const uint16_t* binColumns = fine.p + block * n * 16;
            if (at[block] < 0 || x - at[block] > r) {
                S::zero(counts);
                for (int64_t t = -r; t <= r; ++t) S::add(counts, binColumns + column(x + t));
            } else {
                S::load(counts, bins[block]);
                for (int64_t s = at[block] + 1; s <= x; ++s)
                    S::move(counts, binColumns + column(s + r), binColumns + column(s - r - 1));
            }
            S::store(bins[block], counts);
            at[block] = x;
            out[x] = uint8_t(block * 16 + S::below(counts, before, target, before));
        }
    }
}

__attribute__((target("avx2"))) void noiseMedianTileWide(const uint8_t* values, uint8_t* dst, int64_t w, int64_t h,
                                                         int64_t r, int64_t x0, int64_t x1, int64_t y0, int64_t y1,
                                                         const FilterContext& context) {
    noiseMedianTile<NoiseWideCounts>(values, dst, w, h, r, x0, x1, y0, y1, context);
}

void noiseMedianTileNarrow(const uint8_t* values, uint8_t* dst, int64_t w, int64_t h, int64_t r, int64_t x0,
                           int64_t x1, int64_t y0, int64_t y1, const FilterContext& context) {
    noiseMedianTile<NoiseNarrowCounts>(values, dst, w, h, r, x0, x1, y0, y1, context);
}

void noiseMedianTiles(const uint8_t* values, uint8_t* dst, int64_t w, int64_t h, int64_t r, FilterContext& context,
                      double start, double end) {
    if (w <= 0 || h <= 0) return;
    const auto tile = blurPath() == BlurPath::avx2 ? noiseMedianTileWide : noiseMedianTileNarrow;
    const int64_t tiles = (w + noiseTileColumns - 1) / noiseTileColumns;
    const int64_t workers = std::max<int64_t>(1, tbb::this_task_arena::max_concurrency());
    // Some eight pieces a worker, for an even share; each strip first counts its 2r + 1 rows.
    const int64_t strip = std::min(h, std::max({h * tiles / (8 * workers), 2 * r + 1, int64_t(32)}));
    const int64_t strips = (h + strip - 1) / strip;
    par(context, strips * tiles, start, end, [&](int64_t piece) {
        const int64_t y0 = (piece / tiles) * strip, x0 = (piece % tiles) * noiseTileColumns;
        tile(values, dst, w, h, r, x0, std::min(w, x0 + noiseTileColumns), y0, std::min(h, y0 + strip), context);
    });
}

using NoiseLanes = Lanes;

constexpr float noiseUnit = 0x1p-24f;
constexpr float noiseTwoPi = 6.28318530717958647692f;

inline uint32_t noiseChannel(uint32_t c, int shift, float offset) {
    return uint32_t(kernelByte(float((c >> shift) & 0xFF) + offset)) << shift;
}

std::shared_ptr<Bitmap32> noiseDust(const Bitmap32& bitmap, int64_t radius, int64_t threshold, FilterContext& context) {
    auto result = median(bitmap, radius, context, 0.0, 0.9);
    if (threshold == 0) return result;
    par(context, bitmap.h, 0.0, 0.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < bitmap.w; ++x)
            if (noiseLargestDifference(src[x], dst[x]) <= threshold) dst[x] = src[x];
    });
    return result;
}

} // namespace

std::shared_ptr<Bitmap32> median(const Bitmap32& bitmap, int64_t radius, FilterContext& context, double start,
                                 double end) {
    const int64_t w = bitmap.w, h = bitmap.h;
    const bool opaque = isOpaque(bitmap, context);
    const auto planes = split(bitmap, context);
    const int n = opaque ? 3 : 4;
    BytePlanes filtered = planes;
    for (int o = 0; o < n; ++o) {
        const Buf<uint8_t>& source = *planes[size_t(o)];
        auto out = std::make_shared<Buf<uint8_t>>(w * h);
        const Buf<uint8_t>* weight = !opaque && o < 3 ? planes[3].get() : nullptr;
        uint8_t* dst = out->p;
        const uint8_t* own = source.p;
        const double from = start + (end - start) * o / n, to = start + (end - start) * (o + 1) / n;
        if (!weight && radius < windowRowsBelow)
            noiseMedianPlane(source.p, dst, w, h, std::max<int64_t>(radius, 0), context, from, to);
        else if (!weight && radius <= noiseTiledRadiusMost)
            noiseMedianTiles(source.p, dst, w, h, radius, context, from, to);
        else
            windowed(source, weight, w, h, radius, context, from, to,
                     [dst, own](const int32_t* hist, int64_t i) { dst[i] = noiseMedianLevel(hist, own[i]); });
        filtered[size_t(o)] = std::move(out);
    }
    return join(filtered, w, h, context);
}

std::shared_ptr<Bitmap32> despeckle(const Bitmap32& bitmap, FilterContext& context) {
    const int64_t w = bitmap.w, h = bitmap.h;
    auto result = median(bitmap, 1, context, 0.0, 0.8);
    Buf<uint8_t> detail(w * h, true);
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        const uint32_t* med = result->row(y);
        uint8_t* mark = detail.p + y * w;
        for (int64_t x = 0; x < w; ++x)
            if (src[x] != med[x] && noiseLargestDifference(src[x], med[x]) >= noiseDetailStep) mark[x] = 1;
    });
    par(context, h, 0.8, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        const int64_t top = std::max<int64_t>(y - 1, 0), bottom = std::min<int64_t>(y + 1, h - 1);
        for (int64_t x = 0; x < w; ++x) {
            if (!detail.p[y * w + x]) continue;
            const int64_t left = std::max<int64_t>(x - 1, 0), right = std::min<int64_t>(x + 1, w - 1);
            int count = 0;
            for (int64_t yy = top; yy <= bottom; ++yy)
                for (int64_t xx = left; xx <= right; ++xx) count += detail.p[yy * w + xx] == 1;
            if (count >= 3) dst[x] = src[x];
        }
    });
    return result;
}

int64_t reduceNoiseRadius(double strength) { return 2 + toInt(strength / 3.0); }

float reduceNoiseEps(double strength, double preserve) {
    const double s = (1.0 - 0.75 * preserve / 100.0) * 4.0 * strength;
    return float(3.0 * s * s) + 0.001f;
}

std::shared_ptr<Bitmap32> reduceNoise(const Bitmap32& bitmap, double strength, double preserve, FilterContext& context) {
    if (!(strength > 0.0)) return bitmap.clone();
    const int64_t w = bitmap.w, h = bitmap.h;
    const int64_t radius = reduceNoiseRadius(strength);
    const float eps = reduceNoiseEps(strength, preserve);

    const auto planes = pre(bitmap, context);
    Buf<Float4> means(w * h);
    Buf<float> energy(w * h);
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        const Float4* p = planes->p + y * w;
        std::memcpy(static_cast<void*>(means.p + y * w), p, size_t(w) * sizeof(Float4));
        float* e = energy.p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const NoiseLanes v = lanesOf(p[x]);
            e[x] = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3];
        }
    });
    boxBlur(means, w, h, radius, context, 0.1, 0.4);
    boxBlur(energy, w, h, radius, context);
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        Float4* q = means.p + y * w;
        float* e = energy.p + y * w;
        for (int64_t x = 0; x < w; ++x) {
            const NoiseLanes mu = lanesOf(q[x]);
            float variance = e[x] - (mu[1] * mu[1] + mu[0] * mu[0] + mu[2] * mu[2] + mu[3] * mu[3]);
            if (!(variance >= 0.0f)) variance = 0.0f;
            const float k = variance / (variance + eps);
            e[x] = k;
            setLanes(q[x], (1.0f - k) * mu);
        }
    });
    boxBlur(means, w, h, radius, context, 0.5, 0.9);
    boxBlur(energy, w, h, radius, context);
    auto result = std::make_shared<Bitmap32>(w, h, Bitmap32::Unfilled{});
    par(context, h, 0.0, 0.0, [&](int64_t y) {
        const Float4* p = planes->p + y * w;
        const Float4* q = means.p + y * w;
        const float* e = energy.p + y * w;
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) {
            Float4 o;
            setLanes(o, lanesOf(q[x]) + e[x] * lanesOf(p[x]));
            dst[x] = post(o);
        }
    });
    return result;
}

std::shared_ptr<Bitmap32> addNoise(const Bitmap32& bitmap, double amount, bool gaussian, bool monochromatic,
                                   FilterContext& context) {
    const int64_t w = bitmap.w;
    const float c = float(amount * 2.55);
    const float sigma = 0.6f * c;
    const uint32_t seed = uint32_t(uint64_t(context.seed)) * 4u;
    auto result = std::make_shared<Bitmap32>(w, bitmap.h, Bitmap32::Unfilled{});
    par(context, bitmap.h, 0.0, 1.0, [&](int64_t y) {
        const uint32_t* src = bitmap.row(y);
        uint32_t* dst = result->row(y);
        for (int64_t x = 0; x < w; ++x) {
            uint32_t u[4];
            for (uint32_t j = 0; j < 4; ++j) u[j] = hash(seed + j, uint32_t(x), uint32_t(y)) >> 8;
            const uint32_t p = src[x];
            if ((p >> 24) == 0) {
                dst[x] = p;
                continue;
            }
            float blue, green, red;
            if (gaussian) {
                const float r0 = std::sqrt(-2.0f * std::log((float(u[0]) + 1.0f) * noiseUnit));
                const float t1 = float(u[1]) * noiseUnit * noiseTwoPi;
                const float r2 = std::sqrt(-2.0f * std::log((float(u[2]) + 1.0f) * noiseUnit));
                const float t3 = float(u[3]) * noiseUnit * noiseTwoPi;
                blue = r0 * std::cos(t1) * sigma;
                green = r0 * std::sin(t1) * sigma;
                red = std::cos(t3) * r2 * sigma;
            } else {
                blue = (float(u[0]) * noiseUnit * 2.0f - 1.0f) * c;
                green = (float(u[1]) * noiseUnit * 2.0f - 1.0f) * c;
                red = (float(u[2]) * noiseUnit * 2.0f - 1.0f) * c;
            }
            if (monochromatic) green = red = blue;
            dst[x] = (p & 0xFF000000u) | noiseChannel(p, 16, red) | noiseChannel(p, 8, green) | noiseChannel(p, 0, blue);
        }
    });
    return result;
}

void addNoiseRows(std::vector<FilterKindPtr>& table) {
    table.push_back(make("addnoise", "Add Noise", "Noise",
                         {
                             ParamSpec::make("Amount", 0.1, 400, 12.5, 1, "%"),
                             pick("Distribution", 0, "Uniform", "Gaussian"),
                             ParamSpec::make("Monochromatic", 0, 1, 0, 0, "", ParamType::check),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return addNoise(bitmap, params.number("Amount"), params.on("Distribution"),
                                             params.on("Monochromatic"), context);
                         }));
    table.push_back(make("despeckle", "Despeckle", "Noise", {},
                         [](const Bitmap32& bitmap, const FilterParams&, FilterContext& context) {
                             return despeckle(bitmap, context);
                         }));
    table.push_back(make("dust", "Dust & Scratches", "Noise",
                         {
                             ParamSpec::make("Radius", 1, 100, 1, 0, " px"),
                             ParamSpec::make("Threshold", 0, 255, 0, 0, " levels"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return noiseDust(bitmap, params.whole("Radius"), params.whole("Threshold"), context);
                         }));
    table.push_back(make("median", "Median", "Noise", {ParamSpec::make("Radius", 1, 100, 1, 0, " px")},
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return median(bitmap, params.whole("Radius"), context, 0.0, 1.0);
                         }));
    table.push_back(make("reducenoise", "Reduce Noise", "Noise",
                         {
                             ParamSpec::make("Strength", 0, 10, 6),
                             ParamSpec::make("Preserve Details", 0, 100, 60, 0, "%"),
                         },
                         [](const Bitmap32& bitmap, const FilterParams& params, FilterContext& context) {
                             return reduceNoise(bitmap, params.number("Strength"), params.number("Preserve Details"),
                                                context);
                         }));
}

} // namespace vintor::Filters
