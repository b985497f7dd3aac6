// The nearest-neighbour search of the synthesis: the patch distance, the
// measuring of a field and the PatchMatch sweeps over bands of rows.

#include "VintorEngine/Retouch/HealEngine.hpp"

#include <algorithm>
#include <limits>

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
template <int Width>
inline float pmRowSum(const F4* a, const F4* b, int64_t count, float sum) {
    const int64_t n = Width > 0 ? Width : count;
    for (int64_t dx = 0; dx < n; ++dx) {
        const F4 d = a[dx] - b[dx];
        const F4 q = d * d;
        sum += ((q[0] + q[1]) + q[2]) + q[3];
    }
    return sum;
}

template <int Width>
inline float pmRows(const F4* img, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    const int64_t count = span.dx1 - span.dx0 + 1;
    float sum = 0.0f;
    for (int64_t dy = span.dy0; dy <= span.dy1; ++dy) {
        sum = pmRowSum<Width>(img + p + dy * w + span.dx0, img + s + dy * w + span.dx0, count, sum);
        // Every term is non-negative: once a whole row reaches the bound, so would the full sum.
        if (sum >= bound) return sum;
    }
    return sum;
}

inline float pmDistance(const F4* img, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    // A candidate is anywhere in the level: ask for all its rows at once.
    for (int64_t dy = span.dy0; dy <= span.dy1; ++dy) {
        __builtin_prefetch(img + s + dy * w + span.dx0);
        __builtin_prefetch(img + s + dy * w + span.dx1);
    }
    // Whole rows of the usual radii get loops of a fixed length.
    switch (span.dx1 - span.dx0 + 1) {
    case 7: return pmRows<7>(img, w, span, p, s, bound);
    case 5: return pmRows<5>(img, w, span, p, s, bound);
    case 3: return pmRows<3>(img, w, span, p, s, bound);
    default: return pmRows<0>(img, w, span, p, s, bound);
    }
}

inline bool pmSurelyFar(const F4* img, int64_t w, const PmSpan& span, int64_t p, int64_t s, float bound) {
    const F4* a = img + p + span.dy0 * w + span.dx0;
    const F4* b = img + s + span.dy0 * w + span.dx0;
    const int64_t rows = span.dy1 - span.dy0 + 1, cols = span.dx1 - span.dx0 + 1;
    switch (cols) {
    case 7: return surelyReaches<7>(a, w, b, w, rows, cols, bound);
    case 5: return surelyReaches<5>(a, w, b, w, rows, cols, bound);
    case 3: return surelyReaches<3>(a, w, b, w, rows, cols, bound);
    default: return surelyReaches<0>(a, w, b, w, rows, cols, bound);
    }
}

} // namespace

float patchDistance(const View& view, int r, int64_t p, int64_t s, float bound) {
    const PmSpan span(view.w, view.h, r, p % view.w, p / view.w);
    return pmDistance(view.img, view.w, span, p, s, bound);
}

void measure(Level& level, int r, const CancelToken& cancel) {
    const int64_t count = int64_t(level.targets.size());
    if (count == 0) return;
    const View view(level);
    const int32_t* targets = level.targets.data();
    const int32_t* nnf = level.nnf.data();
    float* err = level.err.data();
    constexpr int64_t block = 512;
    par((count + block - 1) / block, cancel, 1, [&](int64_t k) {
        const int64_t end = std::min(count, (k + 1) * block);
        for (int64_t i = k * block; i < end; ++i) {
            const int64_t p = targets[i];
            err[p] = patchDistance(view, r, p, nnf[p], std::numeric_limits<float>::max());
        }
    });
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
    const uint8_t* valid;
    const int32_t* near;
    const int32_t* targets;
    const int32_t* rowStart;
    const int32_t* snapshot; // nnf of rows ty0..ty1 at the start of the sweep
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

// One target's candidate: taken only when strictly closer than the best so far.
inline bool pmTryCandidate(const PmSweep& sw, const PmSpan& span, int64_t p, int64_t c, int64_t& best,
                             float& bestErr) {
    if (c == best || c < 0 || c >= sw.view.n || !sw.valid[c]) return false;
    // A quick refusal first: it never refuses a candidate the exact distance would take.
    if (pmSurelyFar(sw.view.img, sw.view.w, span, p, c, bestErr)) return false;
    const float e = pmDistance(sw.view.img, sw.view.w, span, p, c, bestErr);
    if (!(e < bestErr)) return false;
    best = c;
    bestErr = e;
    return true;
}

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

void pmImproveTarget(const PmSweep& sw, int64_t p, int64_t d, int64_t bandTop, int64_t bandBottom,
                       const uint32_t* draws, int64_t next, const uint32_t* nextDraws) {
    const int64_t w = sw.view.w, h = sw.view.h, r = sw.r;
    const int64_t x = p % w, y = p / w;
    const PmSpan span(w, h, sw.r, x, y);
    int64_t best = sw.nnf[p];
    float bestErr = sw.err[p];
    // The next target's far candidates, as they fall if its match stays: asked
    // for from memory a whole target ahead. Only a hint; nothing depends on it.
    if (next >= 0) {
        const int64_t match = sw.nnf[next];
        if (match >= 0) {
            const int64_t mx = match % w, my = match / w;
            // The widest windows only: the narrow ones land near the match, already at hand.
            for (int64_t k = 0; k < std::min<int64_t>(sw.steps, 4); ++k) {
                const int64_t c = pmPlace(sw, nextDraws, k, mx, my);
                // A level too small for a patch places centres anywhere: ask for nothing there.
                if (c < r * w + r || c + r * w + r >= sw.view.n) continue;
                __builtin_prefetch(sw.valid + c);
                __builtin_prefetch(sw.view.img + c - r * w - r);
                __builtin_prefetch(sw.view.img + c - r * w + r);
            }
        }
    }

    // Propagation: the neighbour already visited in this sweep's order, shifted by one pixel.
    int64_t horizontal = -1, vertical = -1;
    if (x - d >= 0 && x - d < w) {
        const int64_t c = sw.nnf[p - d];
        if (c >= 0) horizontal = c + d;
    }
    const int64_t yv = y - d;
    if (yv >= sw.ty0 && yv <= sw.ty1) {
        // Across a band border the neighbour's row may be rewritten concurrently: read its start-of-sweep copy.
        const int64_t c = (yv >= bandTop && yv <= bandBottom) ? int64_t(sw.nnf[p - d * w])
                                                              : int64_t(sw.snapshot[(yv - sw.ty0) * w + x]);
        if (c >= 0) vertical = c + d * w;
    }
    if (horizontal >= 0) pmTryCandidate(sw, span, p, horizontal, best, bestErr);
    if (vertical >= 0) pmTryCandidate(sw, span, p, vertical, best, bestErr);

    // Random search in windows halving from the level's size down to one pixel.
    // The draws are all known beforehand, so every candidate can be placed, and
    // its patch asked for from memory, before the first is compared; a better
    // match places the rest again. The quick refusal reads the first three rows
    // of most far candidates: only those are asked for.
    const int64_t steps = sw.steps;
    int64_t placed[64];
    auto ask = [&](int64_t from, int64_t bx, int64_t by) {
        for (int64_t k = from; k < steps; ++k) {
            const int64_t c = pmPlace(sw, draws, k, bx, by);
            placed[k] = c;
            if (c < 0 || c >= sw.view.n) continue;
            __builtin_prefetch(sw.valid + c);
            for (int64_t dy = span.dy0; dy <= std::min(span.dy1, span.dy0 + 2); ++dy) {
                __builtin_prefetch(sw.view.img + c + dy * w + span.dx0);
                __builtin_prefetch(sw.view.img + c + dy * w + span.dx1);
            }
        }
    };
    int64_t bx = best % w, by = best / w;
    ask(0, bx, by);
    for (int64_t k = 0; k < steps; ++k) {
        int64_t c = placed[k];
        // Only a level too small for any patch lands outside; it has no valid centre to find.
        if (c >= 0 && c < sw.view.n) {
            if (!sw.valid[c]) c = sw.near[c];
            if (c != -1 && c != best && pmTryCandidate(sw, span, p, c, best, bestErr)) {
                bx = best % w;
                by = best / w;
                ask(k + 1, bx, by);
            }
        }
    }
    sw.nnf[p] = int32_t(best);
    sw.err[p] = bestErr;
}

void pmSearchBand(const PmSweep& sw, int64_t band, int64_t sweep, uint32_t seed) {
    const uint32_t s0 = (uint32_t(sweep) * 0x85EBCA77u + 0xC1CF3FC3u) ^ (seed * 0x9E3779B1u);
    const uint32_t s1 = uint32_t(band) * 0xC2B2AE3Du + 0x4823032Du;
    const uint32_t x = s0 ^ s1;
    PmBandRandom random{x == 0 ? 0x6D2B79F5u : mixBits(x)};

    const int64_t top = sw.ty0 + 8 * band, bottom = std::min(top + 7, sw.ty1);
    const bool forward = sweep % 2 == 0;
    const int64_t d = forward ? 1 : -1;
    // The band's targets lie together in raster order: forwards, or all of them backwards.
    const int64_t first = sw.rowStart[top], count = sw.rowStart[bottom + 1] - first;
    if (count <= 0) return;
    // Each target's draws come from the band's stream in the order of the targets;
    // the next target's are drawn a target early, so its candidates can be asked for.
    uint32_t drawsA[2 * 64], drawsB[2 * 64];
    uint32_t* current = drawsA;
    uint32_t* following = drawsB;
    auto draw = [&](uint32_t* into) {
        for (int64_t k = 0; k < 2 * sw.steps; ++k) into[k] = random.next();
    };
    draw(current);
    for (int64_t j = 0; j < count; ++j) {
        if (sw.cancel->isCancelled()) return;
        const int64_t i = forward ? first + j : first + count - 1 - j;
        const bool more = j + 1 < count;
        if (more) draw(following);
        const int64_t next = more ? int64_t(sw.targets[forward ? i + 1 : i - 1]) : -1;
        pmImproveTarget(sw, sw.targets[i], d, top, bottom, current, next, following);
        std::swap(current, following);
    }
}

} // namespace

void patchMatch(Level& level, int r, int sweeps, uint32_t seed, const CancelToken& cancel) {
    const int64_t count = int64_t(level.targets.size());
    if (count == 0) return;
    measure(level, r, cancel);

    const int64_t w = level.w;
    const int64_t bands = (level.ty1 - level.ty0 + 8) / 8;
    // Each band reads across its borders only the start-of-sweep copy, so any
    // split of the bands over threads gives the same field.
    const int64_t minChunk = 1;
    std::vector<int32_t> snapshot(size_t((level.ty1 - level.ty0 + 1) * w));
    PmSweep sw{View(level),
               r,
               std::max(level.w, level.h),
               level.ty0,
               level.ty1,
               level.nnf.data(),
               level.err.data(),
               level.valid.data(),
               level.near.data(),
               level.targets.data(),
               level.rowStart.data(),
               snapshot.data(),
               &cancel};
    // Field entries are 32-bit, so a level's side and every window's fit 32 bits.
    for (int64_t radius = sw.rmax;; radius >>= 1) {
        const uint32_t side = uint32_t(2 * radius + 1);
        sw.side[sw.steps] = side;
        sw.inverse[sw.steps] = remainderInverse(side);
        ++sw.steps;
        if (radius <= 1) break;
    }
    for (int sweep = 0; sweep < sweeps; ++sweep) {
        std::copy(level.nnf.begin() + level.ty0 * w, level.nnf.begin() + (level.ty1 + 1) * w, snapshot.begin());
        cancel.check();
        try {
            par(bands, cancel, minChunk, [&](int64_t band) { pmSearchBand(sw, band, sweep, seed); });
        } catch (const CancelledError&) {
            // A stop during the last sweep leaves a consistent field; the next step notices it.
            if (sweep + 1 < sweeps) throw;
        }
    }
}

} // namespace vintor::Heal
