#include "VintorEngine/Vector/PathTrace.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The tracer never builds the edge map of every pixel edge. The boundary edges
// leaving a pixel corner follow from the 2 x 2 pixels around it, so the
// selection packed to one bit a pixel stands for the map; two more bit planes
// record which corners have been left once (the corners two outlines touch at)
// and which have no edge left. Finding loops in the start order is a scan for
// selected pixels with an edge not yet walked, a word of 64 pixels at a time.
// Each loop is kept as two bits a step until it is thinned, so even a selection
// that is all outline needs little more memory than its mask.

namespace vintor::PathTrace {

namespace {

constexpr size_t maxFigures = 20000;
// Steps walked before the loops found so far are thinned, on every processor.
constexpr int64_t batchSteps = int64_t(1) << 17;

// One bit a pixel (or pixel corner) over the bounds grown by one on each side;
// every row has a zero word before and after it, so neighbouring words can be read freely.
class BitPlane {
public:
    BitPlane(int64_t columns, int64_t rows)
        : words((columns + 63) / 64), stride(words + 2),
          bits(std::make_unique<uint64_t[]>(size_t(stride * rows))) {}

    uint64_t* row(int64_t v) { return bits.get() + v * stride + 1; }
    const uint64_t* row(int64_t v) const { return bits.get() + v * stride + 1; }
    bool test(int64_t u, int64_t v) const { return (row(v)[u >> 6] >> (u & 63)) & 1; }
    void set(int64_t u, int64_t v) { row(v)[u >> 6] |= uint64_t(1) << (u & 63); }

    const int64_t words;

private:
    const int64_t stride;
    std::unique_ptr<uint64_t[]> bits;
};

// Bit u of the result is bit u - 1 of the row (the pixel to the left), at word k.
inline uint64_t fromLeft(const uint64_t* r, int64_t k) { return (r[k] << 1) | (r[k - 1] >> 63); }
// Bit u of the result is bit u + 1 of the row (the pixel to the right).
inline uint64_t fromRight(const uint64_t* r, int64_t k) { return (r[k] >> 1) | (r[k + 1] << 63); }

// Steps: 0 right, 1 down, 2 left, 3 up (y grows downwards).
constexpr int64_t stepX[4] = {1, 0, -1, 0};
constexpr int64_t stepY[4] = {0, 1, 0, -1};

// The edges leaving a corner, by its pixels: bit 0 above-left, 1 above-right,
// 2 below-left, 3 below-right. first is the edge taken first (the one added last
// in scan order), second the other one at a corner two outlines touch; -1 for none.
struct CornerEdges {
    int8_t first;
    int8_t second;
};

constexpr CornerEdges cornerEdge(int n) {
    const bool tl = n & 1, tr = n & 2, bl = n & 4, br = n & 8;
    if (tl && br && !tr && !bl) return {0, 2};
    if (tr && bl && !tl && !br) return {1, 3};
    if (br && !tr) return {0, -1};
    if (bl && !br) return {1, -1};
    if (tl && !bl) return {2, -1};
    if (tr && !tl) return {3, -1};
    return {-1, -1};
}

constexpr CornerEdges cornerEdges[16] = {
    cornerEdge(0), cornerEdge(1), cornerEdge(2),  cornerEdge(3),  cornerEdge(4),  cornerEdge(5),
    cornerEdge(6), cornerEdge(7), cornerEdge(8),  cornerEdge(9),  cornerEdge(10), cornerEdge(11),
    cornerEdge(12), cornerEdge(13), cornerEdge(14), cornerEdge(15)};

// 64 coverage bytes as bits, set where the byte is 128 or more.
inline uint64_t packBits(const uint8_t* p) {
#if defined(__SSE2__)
    uint64_t bits = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        bits |= uint64_t(uint32_t(_mm_movemask_epi8(v))) << (16 * k);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= uint64_t(p[i] >> 7) << i;
    return bits;
#endif
}

// A walked loop: its first corner (canvas pixels) and its steps in the batch's codes.
struct Loop {
    int64_t x = 0;
    int64_t y = 0;
    int64_t first = 0;
    int64_t count = 0;
};

// Two bits a step, 32 steps a word, in blocks that never move, so a loop of
// millions of steps grows without a copy of itself.
class StepCodes {
public:
    void push(int step) {
        if ((size & (blockSteps - 1)) == 0) {
            if (size >> blockShift == int64_t(blocks.size()))
                blocks.push_back(std::make_unique<uint64_t[]>(blockSteps / 32));
            else
                std::fill_n(blocks[size_t(size >> blockShift)].get(), blockSteps / 32, 0);
        }
        blocks[size_t(size >> blockShift)][(size & (blockSteps - 1)) >> 5] |= uint64_t(step) << (2 * (size & 31));
        ++size;
    }
    // The word holding step i.
    uint64_t word(int64_t i) const { return blocks[size_t(i >> blockShift)][(i & (blockSteps - 1)) >> 5]; }
    // Keeps one block for the next batch.
    void clear() {
        if (blocks.size() > 1) blocks.resize(1);
        size = 0;
    }
    int64_t size = 0;

private:
    static constexpr int blockShift = 16;
    static constexpr int64_t blockSteps = int64_t(1) << blockShift;
    std::vector<std::unique_ptr<uint64_t[]>> blocks;
};

struct Kept {
    int64_t index;
    int64_t x;
    int64_t y;
};

struct Range {
    int64_t start;
    int64_t end;
    int64_t sx, sy;
    int64_t ex, ey;
};

// Calls visit(i, x, y) for the points first + 1 ... last - 1 of a loop whose step
// codes start at base, starting from point first at (x, y).
template <class Visit>
void forEachPoint(const StepCodes& codes, int64_t base, int64_t first, int64_t last, int64_t x, int64_t y,
                  Visit&& visit) {
    int64_t at = base + first;
    uint64_t word = (at & 31) != 0 ? codes.word(at) >> (2 * (at & 31)) : 0;
    for (int64_t i = first + 1; i < last; ++i, ++at) {
        if ((at & 31) == 0) word = codes.word(at);
        const int step = int(word & 3);
        word >>= 2;
        x += stepX[step];
        y += stepY[step];
        visit(i, x, y);
    }
}

// Points scanned between two looks at the cancel token.
constexpr int64_t pointsPerCheck = int64_t(1) << 22;

// Corners relative to a loop's first point, which no point of the loop is farther
// from than its count of steps.
struct Box {
    int32_t x0, y0, x1, y1;
};

// A long loop's points 1 ... n - 1 in blocks of 128, 2048 and 32768: the box each
// block's points lie in, and where each block of 128 starts (point 128 b). A block
// whose box cannot beat the farthest point found so far is stepped over whole, so
// thinning a loop of millions of points does not walk all of them for every chord.
struct LoopBlocks {
    static constexpr int shifts[3] = {7, 11, 15};
    int64_t x = 0, y = 0;
    std::vector<std::pair<int32_t, int32_t>> starts;
    std::vector<Box> boxes[3];
};

// Loops shorter than this are scanned point by point.
constexpr int64_t blockedLoop = 2048;

// The farthest point of r by distance (first of equals), over best; bound gives the
// most any point in a box can reach. blocks may be null.
template <class Distance, class Bound>
void farthestIn(const StepCodes& codes, int64_t base, const Range& r, const LoopBlocks* blocks, Distance&& distance,
                Bound&& bound, int64_t& best, int64_t& k, int64_t& kx, int64_t& ky) {
    int64_t x = r.sx, y = r.sy, at = base + r.start;
    uint64_t word = 0;
    bool fresh = true;
    for (int64_t i = r.start + 1; i < r.end;) {
        const int64_t before = i - 1;
        if (blocks && (before & ((int64_t(1) << LoopBlocks::shifts[0]) - 1)) == 0) {
            bool skipped = false;
            for (int level = 2; level >= 0 && !skipped; --level) {
                const int shift = LoopBlocks::shifts[level];
                const int64_t size = int64_t(1) << shift;
                if ((before & (size - 1)) != 0 || before + size > r.end - 1) continue;
                if (bound(blocks->boxes[level][size_t(before >> shift)]) > best) continue;
                i += size;
                if (i < r.end) {
                    const auto [sx, sy] = blocks->starts[size_t((i - 1) >> LoopBlocks::shifts[0])];
                    x = blocks->x + sx;
                    y = blocks->y + sy;
                }
                at = base + i - 1;
                fresh = true;
                skipped = true;
            }
            if (skipped) continue;
        }
        if (fresh || (at & 31) == 0) {
            word = codes.word(at) >> (2 * (at & 31));
            fresh = false;
        }
        const int step = int(word & 3);
        word >>= 2;
        ++at;
        x += stepX[step];
        y += stepY[step];
        const int64_t d = distance(x, y);
        if (d > best) {
            best = d;
            k = i;
            kx = x;
            ky = y;
        }
        ++i;
    }
}

// simplify() on a loop given as its first point and its steps, in whole numbers:
// within one chord the distances compare as the cross products do, and the greatest
// is divided by the chord's length once, exactly as the general version computes it.
// False when cancelled: a loop of millions of points can take long to thin.
bool simplifyLoop(const StepCodes& codes, const Loop& loop, double tolerance, const CancelToken& cancel,
                  std::vector<Kept>& kept, std::vector<Range>& stack, LoopBlocks& blocks) {
    kept.clear();
    stack.clear();
    const int64_t n = loop.count;
    const int64_t base = loop.first;
    // Skipping a block is exact: it holds nothing farther than the farthest found, and
    // equals found later never count. A negative tolerance keeps points at distance 0,
    // which only a point-by-point scan finds first.
    const bool blocked = n >= blockedLoop && n < (int64_t(1) << 31) && tolerance >= 0;
    blocks.x = loop.x;
    blocks.y = loop.y;
    for (auto& level : blocks.boxes) level.clear();
    blocks.starts.clear();
    if (blocked) {
        blocks.starts.reserve(size_t(n >> LoopBlocks::shifts[0]) + 1);
        for (int level = 0; level < 3; ++level) blocks.boxes[level].reserve(size_t(n >> LoopBlocks::shifts[level]) + 1);
    }
    int64_t ax = loop.x, ay = loop.y, a = 0, best = 0, px = loop.x, py = loop.y;
    forEachPoint(codes, base, 0, n, loop.x, loop.y, [&](int64_t i, int64_t x, int64_t y) {
        const int64_t d = (x - loop.x) * (x - loop.x) + (y - loop.y) * (y - loop.y);
        if (d > best) {
            best = d;
            a = i;
            ax = x;
            ay = y;
        }
        if (blocked) {
            const int32_t bx = int32_t(x - loop.x), by = int32_t(y - loop.y);
            if (((i - 1) & ((int64_t(1) << LoopBlocks::shifts[0]) - 1)) == 0) {
                blocks.starts.emplace_back(int32_t(px - loop.x), int32_t(py - loop.y));
                blocks.boxes[0].push_back({bx, by, bx, by});
            } else {
                Box& b = blocks.boxes[0].back();
                b = {std::min(b.x0, bx), std::min(b.y0, by), std::max(b.x1, bx), std::max(b.y1, by)};
            }
            px = x;
            py = y;
        }
    });
    for (int level = 1; level < 3 && blocked; ++level) {
        const auto& from = blocks.boxes[level - 1];
        auto& to = blocks.boxes[level];
        for (size_t j = 0; j < from.size(); ++j) {
            const Box& b = from[j];
            if (j % (size_t(1) << (LoopBlocks::shifts[level] - LoopBlocks::shifts[level - 1])) == 0) {
                to.push_back(b);
            } else {
                Box& u = to.back();
                u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1), std::max(u.y1, b.y1)};
            }
        }
    }
    const LoopBlocks* useBlocks = blocked ? &blocks : nullptr;
    kept.push_back({0, loop.x, loop.y});
    if (a != 0) kept.push_back({a, ax, ay});
    stack.push_back({0, a, loop.x, loop.y, ax, ay});
    stack.push_back({a, n, ax, ay, loop.x, loop.y});
    int64_t scanned = n;
    while (!stack.empty()) {
        const Range r = stack.back();
        stack.pop_back();
        if (r.start + 1 >= r.end) continue;
        if (scanned >= pointsPerCheck) {
            if (cancel.isCancelled()) return false;
            scanned = 0;
        }
        scanned += r.end - r.start;
        const int64_t dx = r.ex - r.sx, dy = r.ey - r.sy;
        int64_t far = -1, k = r.start, kx = r.sx, ky = r.sy;
        double m;
        if (dx == 0 && dy == 0) {
            auto distance = [&](int64_t x, int64_t y) { return (x - r.sx) * (x - r.sx) + (y - r.sy) * (y - r.sy); };
            auto bound = [&](const Box& b) {
                const int64_t x0 = loop.x + b.x0, y0 = loop.y + b.y0, x1 = loop.x + b.x1, y1 = loop.y + b.y1;
                return std::max(std::max(distance(x0, y0), distance(x1, y0)),
                                std::max(distance(x0, y1), distance(x1, y1)));
            };
            farthestIn(codes, base, r, useBlocks, distance, bound, far, k, kx, ky);
            m = std::sqrt(double(far));
        } else {
            auto distance = [&](int64_t x, int64_t y) { return std::abs((x - r.sx) * dy - (y - r.sy) * dx); };
            auto bound = [&](const Box& b) {
                const int64_t x0 = loop.x + b.x0, y0 = loop.y + b.y0, x1 = loop.x + b.x1, y1 = loop.y + b.y1;
                return std::max(std::max(distance(x0, y0), distance(x1, y0)),
                                std::max(distance(x0, y1), distance(x1, y1)));
            };
            farthestIn(codes, base, r, useBlocks, distance, bound, far, k, kx, ky);
            m = double(far) / std::sqrt(double(dx * dx + dy * dy));
        }
        if (m <= tolerance) continue;
        kept.push_back({k, kx, ky});
        stack.push_back({r.start, k, r.sx, r.sy, kx, ky});
        stack.push_back({k, r.end, kx, ky, r.ex, r.ey});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& l, const Kept& r) { return l.index < r.index; });
    return true;
}

class Tracer {
public:
    Tracer(const Selection& selection, const RectI& bounds, double tolerance, const CancelToken& cancel)
        : selection(selection), bounds(bounds), tolerance(tolerance), cancel(cancel),
          selected(bounds.w + 2, bounds.h + 2), leftOnce(bounds.w + 2, bounds.h + 2),
          finished(bounds.w + 2, bounds.h + 2) {}

    VectorPathPtr run() {
        pack();
        scan();
        flush();
        if (figures.empty()) return nullptr;
        return std::make_shared<VectorPath>(std::move(figures));
    }

private:
    // Local column u is canvas x = bounds.x - 1 + u, row v is y = bounds.y - 1 + v;
    // a corner has the index of the pixel below and right of it.
    void pack() {
        std::atomic<bool> stopped{false};
        const int64_t w = bounds.w;
        parallelFor(bounds.h, 16, [&](int64_t j) {
            const int64_t y = bounds.y + j;
            if (y % 64 == 0 && cancel.isCancelled()) stopped.store(true, std::memory_order_relaxed);
            if (stopped.load(std::memory_order_relaxed)) return;
            const uint8_t* src = selection.a + y * selection.w + bounds.x;
            uint64_t* dst = selected.row(j + 1);
            // Bit i of the packed bytes goes to bit i + 1 of the row.
            uint64_t carry = 0;
            int64_t i = 0, k = 0;
            for (; i + 64 <= w; i += 64, ++k) {
                const uint64_t bits = packBits(src + i);
                dst[k] = (bits << 1) | carry;
                carry = bits >> 63;
            }
            uint64_t bits = 0;
            for (int64_t b = 0; i + b < w; ++b) bits |= uint64_t(src[i + b] >> 7) << b;
            dst[k] = (bits << 1) | carry;
        });
        cancel.check();
    }

    bool done() const { return figures.size() >= maxFigures; }

    // Selected pixels in scan order; each boundary edge's start corner, in the order
    // above, right, below, left, starts loops while edges leave it.
    void scan() {
        const int64_t words = selected.words;
        for (int64_t v = 1; v <= bounds.h && !done(); ++v) {
            if ((bounds.y + v - 1) % 64 == 0) cancel.check();
            const uint64_t* up = selected.row(v - 1);
            const uint64_t* mid = selected.row(v);
            const uint64_t* down = selected.row(v + 1);
            const uint64_t* fin = finished.row(v);
            const uint64_t* finBelow = finished.row(v + 1);
            for (int64_t k = 0; k < words && !done(); ++k) {
                const uint64_t here = mid[k];
                if (here == 0) continue;
                const uint64_t above = here & ~up[k] & ~fin[k];
                const uint64_t right = here & ~fromRight(mid, k) & ~fromRight(fin, k);
                const uint64_t below = here & ~down[k] & ~fromRight(finBelow, k);
                const uint64_t left = here & ~fromLeft(mid, k) & ~finBelow[k];
                uint64_t open = above | right | below | left;
                while (open != 0 && !done()) {
                    const int b = __builtin_ctzll(open);
                    open &= open - 1;
                    const int64_t u = k * 64 + b;
                    const uint64_t bit = uint64_t(1) << b;
                    if (above & bit) walkFrom(u, v);
                    if (right & bit) walkFrom(u + 1, v);
                    if (below & bit) walkFrom(u + 1, v + 1);
                    if (left & bit) walkFrom(u, v + 1);
                }
            }
        }
    }

    int corner(int64_t u, int64_t v) const {
        return int(selected.test(u - 1, v - 1)) | int(selected.test(u, v - 1)) << 1 |
               int(selected.test(u - 1, v)) << 2 | int(selected.test(u, v)) << 3;
    }

    // The next edge leaving (u, v), marked as walked; -1 when none is left.
    int leave(int64_t u, int64_t v) {
        if (finished.test(u, v)) return -1;
        const CornerEdges e = cornerEdges[corner(u, v)];
        if (e.first < 0) return -1;
        if (e.second < 0) {
            finished.set(u, v);
            return e.first;
        }
        if (leftOnce.test(u, v)) {
            finished.set(u, v);
            return e.second;
        }
        leftOnce.set(u, v);
        return e.first;
    }

    void walkFrom(int64_t u0, int64_t v0) {
        while (!done() && !finished.test(u0, v0)) {
            cancel.check();
            Loop loop{bounds.x - 1 + u0, bounds.y - 1 + v0, codes.size, 0};
            int64_t u = u0, v = v0;
            for (;;) {
                const int step = leave(u, v);
                if (step < 0) break;
                codes.push(step);
                u += stepX[step];
                v += stepY[step];
                if (u == u0 && v == v0) break;
            }
            loop.count = codes.size - loop.first;
            // A loop cut short by a corner without edges still counts its last point.
            if (!(u == u0 && v == v0)) ++loop.count;
            if (loop.count >= 3) loops.push_back(loop);
            if (codes.size >= batchSteps) flush();
        }
    }

    // Thins the loops found so far on every processor, then adds the figures that
    // survive in their order, up to the limit.
    void flush() {
        if (loops.empty()) return;
        std::vector<PathFigurePtr> made(loops.size());
        std::atomic<bool> failed{false}, cancelled{false};
        const auto chunks = parallelChunkBounds(int64_t(loops.size()), 64);
        parallelFor(int64_t(chunks.size()), 1, [&](int64_t c) {
            try {
                std::vector<Kept> kept;
                std::vector<Range> stack;
                LoopBlocks blocks;
                for (int64_t i = chunks[size_t(c)].first; i < chunks[size_t(c)].second; ++i) {
                    if (cancelled.load(std::memory_order_relaxed)) return;
                    if (!simplifyLoop(codes, loops[size_t(i)], tolerance, cancel, kept, stack, blocks)) {
                        cancelled.store(true, std::memory_order_relaxed);
                        return;
                    }
                    if (kept.size() < 3) continue;
                    auto figure = std::make_shared<PathFigure>();
                    figure->closed = true;
                    figure->nodes.reserve(kept.size());
                    for (const Kept& p : kept)
                        figure->nodes.push_back(std::make_shared<PathNode>(PathPoint{double(p.x), double(p.y)}));
                    made[size_t(i)] = std::move(figure);
                }
            } catch (...) {
                failed.store(true);
            }
        });
        if (failed.load()) throw std::bad_alloc();
        if (cancelled.load()) throw CancelledError();
        for (PathFigurePtr& figure : made)
            if (figure && !done()) figures.push_back(std::move(figure));
        loops.clear();
        codes.clear();
    }

    const Selection& selection;
    const RectI bounds;
    const double tolerance;
    const CancelToken& cancel;
    BitPlane selected;
    // Corners two outlines touch at, once left.
    BitPlane leftOnce;
    // Corners with no edge left to walk.
    BitPlane finished;
    StepCodes codes;
    std::vector<Loop> loops;
    std::vector<PathFigurePtr> figures;
};

} // namespace

VectorPathPtr trace(const Selection& selection, double tolerance, const CancelToken& cancel) {
    const RectI bounds = selection.bounds();
    if (bounds.w < 1 || bounds.h < 1) return nullptr;
    return Tracer(selection, bounds, tolerance, cancel).run();
}

std::vector<std::pair<double, double>> simplify(const std::vector<std::pair<double, double>>& points,
                                                double tolerance) {
    const size_t n = points.size();
    if (n == 0) return {};
    const auto [x0, y0] = points[0];
    size_t a = 0;
    double best = 0;
    for (size_t i = 1; i < n; ++i) {
        const double dx = points[i].first - x0, dy = points[i].second - y0;
        const double d = dx * dx + dy * dy;
        if (d > best) {
            best = d;
            a = i;
        }
    }
    std::vector<char> keep(n, 0);
    keep[0] = 1;
    keep[a] = 1;
    // Ends are exclusive; the end n stands for the first point, closing the ring.
    std::vector<std::pair<size_t, size_t>> stack{{0, a}, {a, n}};
    while (!stack.empty()) {
        const auto [s, e] = stack.back();
        stack.pop_back();
        if (s + 1 >= e) continue;
        const auto [sx, sy] = points[s];
        const auto [ex, ey] = points[e % n];
        const double cx = ex - sx, cy = ey - sy;
        const double length = std::sqrt(cx * cx + cy * cy);
        double m = -1;
        size_t k = s;
        for (size_t i = s + 1; i < e; ++i) {
            const double px = points[i].first - sx, py = points[i].second - sy;
            const double d = length < 1e-9 ? std::sqrt(px * px + py * py) : std::abs(px * cy - py * cx) / length;
            if (d > m) {
                m = d;
                k = i;
            }
        }
        if (m <= tolerance) continue;
        keep[k] = 1;
        stack.emplace_back(s, k);
        stack.emplace_back(k, e);
    }
    std::vector<std::pair<double, double>> kept;
    for (size_t i = 0; i < n; ++i)
        if (keep[i]) kept.push_back(points[i]);
    return kept;
}

} // namespace vintor::PathTrace
