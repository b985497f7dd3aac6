// The synthesis pyramid: the working region, the finest level cut out of the
// picture, coarser levels by halving, and a coarse field carried to a finer level.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorEngine/Core/WideCode.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <immintrin.h>

namespace vintor::Heal {

RectI chooseRegion(int64_t width, int64_t height, RectI holeBox, const uint8_t* sample, const uint8_t* hole,
                   const Plan& plan) {
    const RectI picture(0, 0, width, height);
    int64_t margin = std::max(width, height);
    RectI area = picture;
    if (sample) {
        // The box of the pixels that may really be sampled: in the sample mask, outside the hole.
        int64_t left = width, top = height, right = -1, bottom = -1;
        for (int64_t y = 0; y < height; ++y) {
            const uint8_t* s = sample + y * width;
            const uint8_t* m = hole + y * width;
            for (int64_t x = 0; x < width; ++x)
                if (s[x] != 0 && m[x] == 0) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        const RectI sampled = right < 0 ? RectI() : RectI::ltrb(left, top, right + 1, bottom + 1);
        area = holeBox.unionWith(sampled).inflate(3).intersect(picture);
    } else if (plan.localMargin) {
        margin = 3 * std::max(holeBox.w, holeBox.h) + 96;
    }
    auto candidate = [&](int64_t g) { return holeBox.inflate(g).intersect(area); };
    const RectI whole = candidate(margin);
    if (whole.isEmpty() || whole.area() <= plan.pixelBudget) return whole;
    // The widest band that fits the budget; never narrower than 8 pixels.
    int64_t lo = 8, hi = margin;
    while (lo < hi) {
        const int64_t mid = (lo + hi + 1) / 2;
        if (candidate(mid).area() > plan.pixelBudget)
            hi = mid - 1;
        else
            lo = mid;
    }
    return candidate(lo);
}

namespace {

// 1 in each byte of x that is non-zero, 0 in the others.
constexpr uint64_t nonZeroBytes(uint64_t x) {
    constexpr uint64_t low = 0x7F7F7F7F7F7F7F7Full;
    return ((((x & low) + low) | x) >> 7) & 0x0101010101010101ull;
}

// What a row of the finest level reads and writes.
struct FinestRows {
    const uint32_t* picture;
    int64_t stride;
    RectI region;
    const uint8_t* hole;
    const uint8_t* sample;
    F4* img;
    uint8_t* holes;
    uint8_t* allowed;
    uint32_t* bytes;
    int64_t w;
};

// One pixel of row y, at x; false where it lies outside the hole, neither opaque nor clear.
[[gnu::always_inline]] inline bool finestPixel(const FinestRows& r, int64_t y, int64_t x, bool colours) {
    const int64_t i = y * r.w + x, from = (r.region.y + y) * r.stride + r.region.x + x;
    if (r.hole[from] != 0) {
        r.holes[i] = 1;
        r.allowed[i] = 0;
        if (colours) r.img[i] = lanes::zero;
        r.bytes[i] = 0;
        return true;
    }
    r.holes[i] = 0;
    r.allowed[i] = r.sample == nullptr || r.sample[from] != 0 ? 1 : 0;
    const uint32_t v = r.picture[from];
    const uint32_t a = v >> 24;
    // An opaque pixel's lanes are its bytes as they are, a clear one's all zero.
    r.bytes[i] = a == 0 ? 0 : v;
    if (a == 255) {
        if (colours) r.img[i] = byteLanes(v);
        return true;
    }
    if (colours) r.img[i] = premultipliedLanes(v);
    return a == 0;
}

// Four opaque pixels outside the hole at once, what finestPixel gives them;
// false, writing nothing, when they are not all such.
[[gnu::always_inline]] inline bool finestFour(const FinestRows& r, int64_t y, int64_t x, bool colours) {
    const int64_t i = y * r.w + x, from = (r.region.y + y) * r.stride + r.region.x + x;
    uint32_t marks;
    std::memcpy(&marks, r.hole + from, 4);
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.picture + from));
    if (marks != 0 || _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) != 0xFFFF) return false;
    std::memset(r.holes + i, 0, 4);
    uint32_t allowed = 0x01010101u;
    if (r.sample) {
        std::memcpy(&allowed, r.sample + from, 4);
        allowed = uint32_t(nonZeroBytes(allowed));
    }
    std::memcpy(r.allowed + i, &allowed, 4);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(r.bytes + i), v);
    if (!colours) return true;
    const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
    r.img[i] = F4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    r.img[i + 1] = F4(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    r.img[i + 2] = F4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    r.img[i + 3] = F4(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
    return true;
}

// Row y of the finest level; false where a pixel outside the hole is neither opaque
// nor clear. The rows are taken by value: a byte store could otherwise alias them.
bool finestRowPlain(const FinestRows rows, int64_t y, bool colours) {
    bool exact = true;
    for (int64_t x = 0; x < rows.w;) {
        if (x + 4 <= rows.w && finestFour(rows, y, x, colours)) {
            x += 4;
            continue;
        }
        exact = finestPixel(rows, y, x, colours) && exact;
        ++x;
    }
    return exact;
}

// What a row of halving reads and writes.
struct DownRows {
    const uint8_t* fineHole;
    const uint8_t* fineAllowed;
    F4* img;
    uint8_t* holes;
    uint8_t* allowed;
    int64_t fw, fh, w;
};

// Whole blocks from up to to of row y (fine rows 2y and 2y + 1), added in the order of edgeBlocks.
template <class Src>
[[gnu::always_inline]] inline void wholeBlocks(const DownRows& d, Src src, int64_t y, int64_t from, int64_t to) {
    const uint8_t* const h0 = d.fineHole + 2 * y * d.fw;
    const uint8_t* const h1 = h0 + d.fw;
    const uint8_t* const a0 = d.fineAllowed + 2 * y * d.fw;
    const uint8_t* const a1 = a0 + d.fw;
    const auto p0 = src + 2 * y * d.fw;
    const auto p1 = p0 + d.fw;
    for (int64_t x = from; x < to; ++x) {
        const int64_t f = 2 * x, i = y * d.w + x;
        if ((h0[f] | h0[f + 1] | h1[f] | h1[f + 1]) != 0) {
            d.holes[i] = 1;
            d.allowed[i] = 0;
            d.img[i] = lanes::zero;
            continue;
        }
        d.holes[i] = 0;
        d.allowed[i] = a0[f] != 0 && a0[f + 1] != 0 && a1[f] != 0 && a1[f + 1] != 0 ? 1 : 0;
        d.img[i] = ((((lanes::zero + p0[f]) + p0[f + 1]) + p1[f]) + p1[f + 1]) / 4.0f;
    }
}

// Blocks from x on of row y, cut short at the level's right and bottom edges.
template <class Src>
[[gnu::always_inline]] inline void edgeBlocks(const DownRows& d, Src src, int64_t y, int64_t x) {
    const int64_t y0 = 2 * y, y1 = std::min(2 * y + 1, d.fh - 1);
    for (; x < d.w; ++x) {
        const int64_t x0 = 2 * x, x1 = std::min(2 * x + 1, d.fw - 1);
        bool hole = false, allowed = true;
        F4 sum = lanes::zero;
        int count = 0;
        for (int64_t fy = y0; fy <= y1; ++fy)
            for (int64_t fx = x0; fx <= x1; ++fx) {
                const int64_t f = fy * d.fw + fx;
                hole = hole || d.fineHole[f] != 0;
                allowed = allowed && d.fineAllowed[f] != 0;
                sum += src[f];
                ++count;
            }
        const int64_t i = y * d.w + x;
        if (hole) {
            d.holes[i] = 1;
            d.allowed[i] = 0;
            d.img[i] = lanes::zero;
            continue;
        }
        d.holes[i] = 0;
        d.allowed[i] = allowed ? 1 : 0;
        d.img[i] = sum / float(count);
    }
}

// Row y of the coarser level; the rows taken by value, as in finestRowPlain.
template <class Src>
void halveRowPlain(const DownRows d, Src src, int64_t y) {
    int64_t x = 0;
    if (2 * y + 1 < d.fh) {
        wholeBlocks(d, src, y, 0, d.fw / 2);
        x = d.fw / 2;
    }
    edgeBlocks(d, src, y, x);
}

} // namespace

VINTOR_AVX2_BEGIN

namespace {

// finestRowPlain sixteen pixels at once where they are opaque and outside the hole.
template <bool Sampled, bool Colours>
bool finestRowWideOf(const FinestRows rows, int64_t y) {
    bool exact = true;
    const int64_t w = rows.w;
    const int64_t start = (rows.region.y + y) * rows.stride + rows.region.x;
    const uint8_t* const hole = rows.hole + start;
    const uint32_t* const px = rows.picture + start;
    uint8_t* const holes = rows.holes + y * w;
    uint8_t* const allowed = rows.allowed + y * w;
    uint32_t* const bytes = rows.bytes + y * w;
    F4* const img = rows.img + y * w;
    const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
    const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
    int64_t x = 0;
    while (x < w) {
        for (; x + 16 <= w; x += 16) {
            const __m128i marks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hole + x));
            if (!_mm_testz_si128(marks, marks)) break;
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x + 8));
            if (!_mm256_testc_si256(_mm256_and_si256(v0, v1), opaque)) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(holes + x), zero);
            __m128i in = one;
            if (Sampled) {
                const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.sample + start + x));
                in = _mm_andnot_si128(_mm_cmpeq_epi8(s, zero), one);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(allowed + x), in);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + x), v0);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes + x + 8), v1);
            if (Colours)
                for (int64_t k = 0; k < 16; k += 2) {
                    const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + x + k));
                    const __m256 colour = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(two));
                    _mm256_storeu_ps(reinterpret_cast<float*>(img + x + k), colour);
                }
        }
        if (x >= w) break;
        if (x + 4 <= w && finestFour(rows, y, x, Colours)) {
            x += 4;
            continue;
        }
        exact = finestPixel(rows, y, x, Colours) && exact;
        ++x;
    }
    return exact;
}

bool finestRowWide(const FinestRows rows, int64_t y, bool colours) {
    if (rows.sample) return colours ? finestRowWideOf<true, true>(rows, y) : finestRowWideOf<true, false>(rows, y);
    return colours ? finestRowWideOf<false, true>(rows, y) : finestRowWideOf<false, false>(rows, y);
}

// The lanes of pixels 0 and 2 of p, and of 1 and 3.
[[gnu::always_inline]] inline void blockPairs(const F4* p, __m256& left, __m256& right) {
    const float* q = reinterpret_cast<const float*>(p);
    left = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(q)), _mm_loadu_ps(q + 8), 1);
    right = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(q + 4)), _mm_loadu_ps(q + 12), 1);
}

// The means of the four blocks from pixel f on of a row and the row fw below it:
// from colours two blocks a vector, each lane added in wholeBlocks' order.
[[gnu::always_inline]] inline void fourMeans(const F4* src, int64_t f, int64_t fw, F4* out) {
    const __m256 quarter = _mm256_set1_ps(0.25f);
    for (int64_t k = 0; k < 2; ++k) {
        __m256 l0, r0, l1, r1;
        blockPairs(src + f + 4 * k, l0, r0);
        blockPairs(src + f + 4 * k + fw, l1, r1);
        const __m256 first = _mm256_add_ps(_mm256_setzero_ps(), l0);
        const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(first, r0), l1), r1);
        _mm256_storeu_ps(reinterpret_cast<float*>(out + 2 * k), _mm256_mul_ps(sum, quarter));
    }
}

// Four pixels' bytes, each in 16 bits.
[[gnu::always_inline]] inline __m256i widen(const uint32_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// From bytes the lanes are whole numbers below 2^24, whose float sums are exact
// in any order: the four bytes added as integers give the same bits.
[[gnu::always_inline]] inline void fourMeans(LevelBytes src, int64_t f, int64_t fw, F4* out) {
    // Pixels 0, 1 | 2, 3 and 4, 5 | 6, 7 of the two rows, added row to row.
    const __m256i a = _mm256_add_epi16(widen(src.p + f), widen(src.p + f + fw));
    const __m256i b = _mm256_add_epi16(widen(src.p + f + 4), widen(src.p + f + 4 + fw));
    // Blocks 0, 2 | 1, 3.
    const __m256i sums = _mm256_add_epi16(_mm256_unpacklo_epi64(a, b), _mm256_unpackhi_epi64(a, b));
    const __m256i zero = _mm256_setzero_si256();
    const __m256 quarter = _mm256_set1_ps(0.25f);
    _mm256_storeu_ps(reinterpret_cast<float*>(out),
                     _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(sums, zero)), quarter));
    _mm256_storeu_ps(reinterpret_cast<float*>(out + 2),
                     _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_unpackhi_epi16(sums, zero)), quarter));
}

// Count flags from p.
template <int Count>
[[gnu::always_inline]] inline __m128i flagsOf(const uint8_t* p) {
    if (Count == 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Whole blocks x to x + Count - 1 of row y where none touches the hole, what
// wholeBlocks gives them; false, writing nothing, else.
template <int Count, class Src>
[[gnu::always_inline]] inline bool blocksOutsideHole(const DownRows& d, Src src, int64_t y, int64_t x) {
    static_assert(Count == 4 || Count == 8);
    const int64_t f = 2 * y * d.fw + 2 * x, i = y * d.w + x;
    const __m128i marks =
        _mm_or_si128(flagsOf<2 * Count>(d.fineHole + f), flagsOf<2 * Count>(d.fineHole + f + d.fw));
    if (!_mm_testz_si128(marks, marks)) return false;
    const __m128i zero = _mm_setzero_si128();
    const __m128i unset = _mm_or_si128(_mm_cmpeq_epi8(flagsOf<2 * Count>(d.fineAllowed + f), zero),
                                       _mm_cmpeq_epi8(flagsOf<2 * Count>(d.fineAllowed + f + d.fw), zero));
    // 0xFFFF in the 16 bits of each block whose four flags are all set, then 1 a byte.
    const __m128i whole = _mm_cmpeq_epi16(unset, zero);
    const __m128i allowed = _mm_and_si128(_mm_packs_epi16(whole, whole), _mm_set1_epi8(1));
    if (Count == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d.holes + i), zero);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d.allowed + i), allowed);
    } else {
        std::memset(d.holes + i, 0, 4);
        const int four = _mm_cvtsi128_si32(allowed);
        std::memcpy(d.allowed + i, &four, 4);
    }
    for (int k = 0; k < Count; k += 4) fourMeans(src, f + 2 * k, d.fw, d.img + i + k);
    return true;
}

// halveRowPlain eight or four whole blocks at once where they lie outside the hole.
template <class Src>
void halveRowWide(const DownRows d, Src src, int64_t y) {
    int64_t x = 0;
    if (2 * y + 1 < d.fh) {
        const int64_t whole = d.fw / 2;
        for (; x + 8 <= whole; x += 8)
            if (!blocksOutsideHole<8>(d, src, y, x)) wholeBlocks(d, src, y, x, x + 8);
        if (x + 4 <= whole) {
            if (!blocksOutsideHole<4>(d, src, y, x)) wholeBlocks(d, src, y, x, x + 4);
            x += 4;
        }
        wholeBlocks(d, src, y, x, whole);
        x = whole;
    }
    edgeBlocks(d, src, y, x);
}

} // namespace

VINTOR_AVX2_END

namespace {

std::atomic<bool> pyramidWideOn{true};

bool pyramidIsWide() { return pyramidWideOn.load(std::memory_order_relaxed) && __builtin_cpu_supports("avx2"); }

} // namespace

void setPyramidWideForTesting(bool wide) { pyramidWideOn.store(wide, std::memory_order_relaxed); }

std::unique_ptr<Level> finestLevel(const Bitmap32& picture, RectI region, const uint8_t* hole,
                                   const uint8_t* sample, const CancelToken& cancel, int64_t coloursFrom,
                                   int64_t coloursTo) {
    auto level = std::make_unique<Level>(region.w, region.h, Level::Unfilled{});
    Level& l = *level;
    l.bytes.resize(size_t(l.n));
    const FinestRows rows{picture.px, picture.w, region, hole, sample, l.img.data(),
                          l.hole.data(), l.allowed.data(), l.bytes.data(), l.w};
    const auto makeRow = pyramidIsWide() ? finestRowWide : finestRowPlain;
    std::atomic<bool> exact{true};
    auto row = [&](int64_t y, bool colours) {
        if (!makeRow(rows, y, colours)) exact.store(false, std::memory_order_relaxed);
    };
    const int64_t w = l.w;
    const int64_t first = std::clamp<int64_t>(coloursFrom, 0, l.h), last = std::clamp<int64_t>(coloursTo, first, l.h);
    par(l.h, cancel, rowChunk(w), [&](int64_t y) { row(y, y >= first && y < last); });
    if (!exact.load()) {
        // Without bytes every row needs its colours (the rows are made again whole).
        if (first > 0 || last < l.h)
            par(l.h, cancel, rowChunk(w), [&](int64_t y) {
                if (y < first || y >= last) row(y, true);
            });
        decltype(l.bytes)().swap(l.bytes);
    } else {
        l.colouredFrom = first;
        l.colouredTo = last;
    }
    return level;
}

void completeColours(Level& level, const CancelToken& cancel) {
    const int64_t from = std::clamp<int64_t>(level.colouredFrom, 0, level.h);
    const int64_t to = std::clamp<int64_t>(level.colouredTo, from, level.h);
    if (from == 0 && to == level.h) return;
    // A level has bytes where it lacks colours, and there the bytes' lanes are its colours.
    const uint32_t* bytes = level.bytes.data();
    F4* img = level.img.data();
    const int64_t w = level.w;
    par(level.h, cancel, rowChunk(w), [=](int64_t y) {
        if (y >= from && y < to) return;
        for (int64_t i = y * w; i < (y + 1) * w; ++i) img[i] = byteLanes(bytes[i]);
    });
    level.colouredFrom = 0;
    level.colouredTo = INT64_MAX;
}

std::unique_ptr<Level> down(const Level& fine, const CancelToken& cancel) {
    cancel.check();
    auto level = std::make_unique<Level>((fine.w + 1) / 2, (fine.h + 1) / 2, Level::Unfilled{});
    Level& c = *level;
    const DownRows rows{fine.hole.data(), fine.allowed.data(), c.img.data(), c.hole.data(), c.allowed.data(),
                        fine.w, fine.h, c.w};
    const bool wide = pyramidIsWide();
    // The source is the colours, or where the level has them its bytes, which give
    // the same lanes outside the hole at a quarter of the memory.
    auto halve = [&](auto src) {
        const auto row = wide ? halveRowWide<decltype(src)> : halveRowPlain<decltype(src)>;
        par(c.h, cancel, rowChunk(c.w), [=](int64_t y) { row(rows, src, y); });
    };
    if (fine.bytes.empty()) halve(fine.img.data());
    else halve(LevelBytes{fine.bytes.data()});
    return level;
}

void upsample(const Level& coarse, Level& fine, uint32_t seed, const CancelToken& cancel) {
    cancel.check();
    const int64_t count = int64_t(fine.targets.size());
    if (count == 0) return;
    const int64_t wf = fine.w, hf = fine.h, wc = coarse.w, hc = coarse.h;
    const uint64_t validCount = fine.validList.size();
    constexpr int64_t block = 1024;
    par((count + block - 1) / block, cancel, 1, [&](int64_t b) {
        const int64_t end = std::min(count, (b + 1) * block);
        for (int64_t k = b * block; k < end; ++k) {
            const int64_t p = fine.targets[size_t(k)];
            const int64_t fx = p % wf, fy = p / wf;
            const int64_t parent = std::min(fy / 2, hc - 1) * wc + std::min(fx / 2, wc - 1);
            const int64_t s = coarse.nnf.empty() ? -1 : coarse.nnf[size_t(parent)];
            int64_t source = -1;
            if (s >= 0) {
                const int64_t sx = s % wc, sy = s / wc;
                const int64_t cx = std::clamp<int64_t>(2 * sx + (fx & 1), 0, wf - 1);
                const int64_t cy = std::clamp<int64_t>(2 * sy + (fy & 1), 0, hf - 1);
                source = cy * wf + cx;
                if (fine.valid[size_t(source)] == 0) source = fine.near[size_t(source)];
            }
            if (source < 0 && validCount > 0) source = fine.validList[seedMix(seed, uint64_t(p), 5) % validCount];
            fine.nnf[size_t(p)] = int32_t(source);
        }
    });
}

double estimateTargets(Level& level) {
    if (level.holeCount < 0)
        level.holeCount = std::count_if(level.hole.begin(), level.hole.end(), [](uint8_t b) { return b != 0; });
    return double(level.holeCount) + 1.0;
}

} // namespace vintor::Heal
