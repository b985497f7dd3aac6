// The synthesis pyramid: the working region, the finest level cut out of the
// picture, coarser levels by halving, and a coarse field carried to a finer level.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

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

std::unique_ptr<Level> finestLevel(const Bitmap32& picture, RectI region, const uint8_t* hole,
                                   const uint8_t* sample, const CancelToken& cancel, int64_t coloursFrom,
                                   int64_t coloursTo) {
    auto level = std::make_unique<Level>(region.w, region.h, Level::Unfilled{});
    Level& l = *level;
    l.bytes.resize(size_t(l.n));
    // Plain pointers taken by value: a byte store could otherwise alias them.
    F4* const img = l.img.data();
    uint8_t* const holes = l.hole.data();
    uint8_t* const allowed = l.allowed.data();
    uint32_t* const bytes = l.bytes.data();
    const int64_t w = l.w;
    std::atomic<bool> exact{true};
    auto row = [=, &picture, &exact](int64_t y, bool colours) {
        const int64_t from = (region.y + y) * picture.w + region.x;
        const uint32_t* px = picture.px + from;
        bool rowExact = true;
        const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int(0xFF000000u));
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            // Four opaque pixels outside the hole at once: what the steps below give them.
            if (x + 4 <= w) {
                uint32_t marks;
                std::memcpy(&marks, hole + from + x, 4);
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + x));
                if (marks == 0 && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque)) == 0xFFFF) {
                    std::memset(holes + i, 0, 4);
                    for (int64_t k = 0; k < 4; ++k)
                        allowed[i + k] = sample == nullptr || sample[from + x + k] != 0 ? 1 : 0;
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + i), v);
                    x += 3;
                    if (!colours) continue;
                    const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
                    img[i] = F4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
                    img[i + 1] = F4(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
                    img[i + 2] = F4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
                    img[i + 3] = F4(_mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
                    continue;
                }
            }
            if (hole[from + x] != 0) {
                holes[i] = 1;
                allowed[i] = 0;
                if (colours) img[i] = lanes::zero;
                bytes[i] = 0;
                continue;
            }
            holes[i] = 0;
            allowed[i] = sample == nullptr || sample[from + x] != 0 ? 1 : 0;
            const uint32_t v = px[x];
            const uint32_t a = v >> 24;
            // An opaque pixel's lanes are its bytes as they are, a clear one's all zero.
            bytes[i] = a == 0 ? 0 : v;
            if (a == 255) {
                if (colours) img[i] = byteLanes(v);
            } else {
                if (colours) img[i] = premultipliedLanes(v);
                rowExact = rowExact && a == 0;
            }
        }
        if (!rowExact) exact.store(false, std::memory_order_relaxed);
    };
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
    // Plain pointers taken by value: a byte store could otherwise alias them.
    const F4* const fineImg = fine.img.data();
    const uint8_t* const fineHole = fine.hole.data();
    const uint8_t* const fineAllowed = fine.allowed.data();
    F4* const img = c.img.data();
    uint8_t* const holes = c.hole.data();
    uint8_t* const allowedOut = c.allowed.data();
    const int64_t fw = fine.w, fh = fine.h, w = c.w;
    // fineImg is read as src: the colours, or where the level has them its bytes,
    // which give the same lanes outside the hole at a quarter of the memory.
    auto halve = [&](auto src) {
        par(c.h, cancel, rowChunk(w), [=](int64_t y) {
            const int64_t y0 = 2 * y, y1 = std::min(2 * y + 1, fh - 1);
            int64_t x = 0;
            if (y1 > y0) {
                // Whole blocks of four, added in the order of the loop below.
                const uint8_t* const h0 = fineHole + y0 * fw;
                const uint8_t* const h1 = h0 + fw;
                const uint8_t* const a0 = fineAllowed + y0 * fw;
                const uint8_t* const a1 = a0 + fw;
                const auto p0 = src + y0 * fw;
                const auto p1 = p0 + fw;
                for (; x < fw / 2; ++x) {
                    const int64_t f = 2 * x, i = y * w + x;
                    if ((h0[f] | h0[f + 1] | h1[f] | h1[f + 1]) != 0) {
                        holes[i] = 1;
                        allowedOut[i] = 0;
                        img[i] = lanes::zero;
                        continue;
                    }
                    holes[i] = 0;
                    allowedOut[i] = a0[f] != 0 && a0[f + 1] != 0 && a1[f] != 0 && a1[f + 1] != 0 ? 1 : 0;
                    img[i] = ((((lanes::zero + p0[f]) + p0[f + 1]) + p1[f]) + p1[f + 1]) / 4.0f;
                }
            }
            for (; x < w; ++x) {
                const int64_t x0 = 2 * x, x1 = std::min(2 * x + 1, fw - 1);
                bool hole = false, allowed = true;
                F4 sum = lanes::zero;
                int count = 0;
                for (int64_t fy = y0; fy <= y1; ++fy)
                    for (int64_t fx = x0; fx <= x1; ++fx) {
                        const int64_t f = fy * fw + fx;
                        hole = hole || fineHole[f] != 0;
                        allowed = allowed && fineAllowed[f] != 0;
                        sum += src[f];
                        ++count;
                    }
                const int64_t i = y * w + x;
                if (hole) {
                    holes[i] = 1;
                    allowedOut[i] = 0;
                    img[i] = lanes::zero;
                    continue;
                }
                holes[i] = 0;
                allowedOut[i] = allowed ? 1 : 0;
                img[i] = sum / float(count);
            }
        });
    };
    if (fine.bytes.empty()) halve(fineImg);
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
