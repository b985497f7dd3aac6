#include "VintorEngine/Vector/PathTrace.hpp"

#include "HeapUse.hpp"
#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vintor {
namespace {

using TracePoints = std::vector<std::pair<double, double>>;

// A w x h selection with 255 in the given pixel rectangles (x, y, w, h).
SelectionPtr rectSelection(int64_t w, int64_t h, const std::vector<RectI>& parts, uint8_t level = 255) {
    auto s = std::make_shared<Selection>(w, h);
    for (const RectI& r : parts)
        for (int64_t y = r.y; y < r.bottom(); ++y)
            for (int64_t x = r.x; x < r.right(); ++x) s->a[y * w + x] = level;
    return s;
}

TracePoints nodePoints(const PathFigure& f) {
    TracePoints points;
    for (const auto& node : f.nodes) points.emplace_back(node->p.x, node->p.y);
    return points;
}

// Twice the area the figure encloses, positive when it runs clockwise on screen (y down).
double clockwiseArea(const TracePoints& p) {
    double sum = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& [x1, y1] = p[i];
        const auto& [x2, y2] = p[(i + 1) % p.size()];
        sum += x1 * y2 - x2 * y1;
    }
    return sum;
}

VectorPathPtr traceAt(const Selection& s, double tolerance = 1.5) {
    CancelToken cancel;
    return PathTrace::trace(s, tolerance, cancel);
}

// The tracer as its rules read: a map from every corner to the corners its edges lead
// to, the corners in the order they first get an edge, loops walked last edge first.
VectorPathPtr literalTrace(const Selection& s, double tolerance) {
    const RectI b = s.bounds();
    if (b.isEmpty()) return nullptr;
    const int64_t stride = s.w + 2;
    std::unordered_map<int64_t, std::vector<int64_t>> edges;
    std::vector<int64_t> starts;
    auto selected = [&](int64_t x, int64_t y) { return s.at(x, y) >= 128; };
    auto add = [&](int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
        auto [it, first] = edges.try_emplace(y1 * stride + x1);
        if (first) starts.push_back(y1 * stride + x1);
        it->second.push_back(y2 * stride + x2);
    };
    for (int64_t y = b.y; y < b.bottom(); ++y)
        for (int64_t x = b.x; x < b.right(); ++x) {
            if (!selected(x, y)) continue;
            if (!selected(x, y - 1)) add(x, y, x + 1, y);
            if (!selected(x + 1, y)) add(x + 1, y, x + 1, y + 1);
            if (!selected(x, y + 1)) add(x + 1, y + 1, x, y + 1);
            if (!selected(x - 1, y)) add(x, y + 1, x, y);
        }
    auto path = std::make_shared<VectorPath>();
    size_t cursor = 0;
    while (path->figures.size() <= 19999) {
        while (cursor < starts.size() && edges[starts[cursor]].empty()) ++cursor;
        if (cursor == starts.size()) break;
        const int64_t start = starts[cursor];
        int64_t v = start;
        TracePoints loop;
        for (;;) {
            loop.emplace_back(double(v % stride), double(v / stride));
            auto& out = edges[v];
            if (out.empty()) break;
            v = out.back();
            out.pop_back();
            if (v == start) break;
        }
        if (loop.size() < 3) continue;
        const TracePoints kept = PathTrace::simplify(loop, tolerance);
        if (kept.size() < 3) continue;
        auto figure = std::make_shared<PathFigure>();
        figure->closed = true;
        for (const auto& [x, y] : kept) figure->nodes.push_back(std::make_shared<PathNode>(PathPoint{x, y}));
        path->figures.push_back(figure);
    }
    return path->figures.empty() ? nullptr : path;
}

TEST(PathTraceTest, RectanglesGiveTheirFourCornersClockwiseFromTheTopLeft) {
    struct Case {
        int64_t w, h;
        RectI r;
    };
    // Inside the canvas, the smallest that survives, and along every canvas edge
    // (pixels past the canvas count as not selected).
    const Case cases[] = {
        {20, 16, {3, 4, 12, 6}}, {10, 10, {4, 4, 3, 3}}, {9, 7, {0, 0, 9, 7}}, {30, 20, {25, 14, 5, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r.x) + "," + std::to_string(c.r.y) + " " + std::to_string(c.r.w) + "x" +
                     std::to_string(c.r.h));
        const auto path = traceAt(*rectSelection(c.w, c.h, {c.r}));
        ASSERT_TRUE(path);
        ASSERT_EQ(path->figures.size(), 1u);
        const PathFigure& f = *path->figures[0];
        EXPECT_TRUE(f.closed);
        const double l = double(c.r.x), t = double(c.r.y), r = double(c.r.right()), b = double(c.r.bottom());
        EXPECT_EQ(nodePoints(f), (TracePoints{{l, t}, {r, t}, {r, b}, {l, b}}));
        for (const auto& node : f.nodes) {
            EXPECT_EQ(node->handleIn, node->p);
            EXPECT_EQ(node->handleOut, node->p);
            EXPECT_FALSE(node->smooth);
        }
    }
}

TEST(PathTraceTest, NothingToTraceGivesNoPath) {
    const std::pair<std::string, SelectionPtr> cases[] = {
        {"empty", std::make_shared<Selection>(20, 20)},
        {"one pixel", rectSelection(20, 20, {{5, 5, 1, 1}})},
        {"2 x 2", rectSelection(20, 20, {{5, 5, 2, 2}})},
        {"everywhere below half", rectSelection(20, 20, {{0, 0, 20, 20}}, 127)},
        {"no pixels", std::make_shared<Selection>(0, 0)},
    };
    for (const auto& [name, s] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(traceAt(*s), nullptr);
    }
    // Half coverage is selected.
    EXPECT_NE(traceAt(*rectSelection(20, 20, {{2, 2, 8, 8}}, 128)), nullptr);
}

TEST(PathTraceTest, ARingGivesItsOutlineClockwiseAndItsHoleTheOtherWay) {
    auto s = rectSelection(20, 20, {{5, 5, 10, 10}});
    for (int64_t y = 8; y < 12; ++y)
        for (int64_t x = 8; x < 12; ++x) s->a[y * 20 + x] = 0;
    const auto path = traceAt(*s);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->figures.size(), 2u);
    const TracePoints outer = nodePoints(*path->figures[0]), hole = nodePoints(*path->figures[1]);
    EXPECT_EQ(outer, (TracePoints{{5, 5}, {15, 5}, {15, 15}, {5, 15}}));
    EXPECT_GT(clockwiseArea(outer), 0);
    // The hole starts a pixel right of its top-left corner, which the thinning cuts off.
    EXPECT_EQ(hole, (TracePoints{{9, 8}, {8, 12}, {12, 12}, {12, 8}}));
    EXPECT_LT(clockwiseArea(hole), 0);
}

TEST(PathTraceTest, SquaresTouchingAtACornerMakeOneFigureThroughItTwice) {
    // Both ways two squares can touch diagonally.
    const std::vector<RectI> falling = {{2, 2, 4, 4}, {6, 6, 4, 4}}, rising = {{6, 2, 4, 4}, {2, 6, 4, 4}};
    auto path = traceAt(*rectSelection(12, 12, falling));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->figures.size(), 1u);
    EXPECT_EQ(nodePoints(*path->figures[0]),
              (TracePoints{{2, 2}, {6, 2}, {6, 6}, {10, 6}, {10, 10}, {6, 10}, {6, 6}, {2, 6}}));
    path = traceAt(*rectSelection(12, 12, rising));
    ASSERT_TRUE(path);
    ASSERT_EQ(path->figures.size(), 1u);
    EXPECT_EQ(nodePoints(*path->figures[0]),
              (TracePoints{{6, 2}, {10, 2}, {10, 6}, {6, 6}, {6, 10}, {2, 10}, {2, 6}, {6, 6}}));
}

TEST(PathTraceTest, SimplifyKeepsTheFarthestPointsOfTheClosedRing) {
    struct Case {
        std::string name;
        TracePoints ring;
        double tolerance;
        TracePoints kept;
    };
    const Case cases[] = {
        {"one point", {{3, 4}}, 1.5, {{3, 4}}},
        {"the hole's outline",
         {{9, 8}, {8, 8}, {8, 9}, {8, 10}, {8, 11}, {8, 12}, {9, 12}, {10, 12}, {11, 12}, {12, 12}, {12, 11}, {12, 10},
          {12, 9}, {12, 8}, {11, 8}, {10, 8}},
         1.5,
         {{9, 8}, {8, 12}, {12, 12}, {12, 8}}},
        // Distance exactly the tolerance is dropped, just over it is kept.
        {"at the tolerance", {{0, 0}, {5, 1.5}, {10, 0}, {5, -1.5}}, 1.5, {{0, 0}, {10, 0}}},
        {"over the tolerance", {{0, 0}, {5, 1.5}, {10, 0}, {5, -1.5}}, 1.49, {{0, 0}, {5, 1.5}, {10, 0}, {5, -1.5}}},
        // Two points equally far from the first: the earlier is taken.
        {"farthest tie", {{0, 0}, {4, 3}, {5, 0}, {4, -3}}, 10, {{0, 0}, {4, 3}}},
        // Equal distances from a chord: the first one is kept, which then puts the other within reach.
        {"chord tie", {{0, 0}, {2, 2}, {4, 2}, {6, 0}, {3, -1}}, 1.5, {{0, 0}, {2, 2}, {6, 0}}},
        // A ring through its first point twice keeps both visits.
        {"through the first point again", {{0, 0}, {10, 0}, {0, 0}, {0, 3}}, 2, {{0, 0}, {10, 0}, {0, 0}, {0, 3}}},
        // Every point at the first: the chord back to it has no length, so distance is to its start.
        {"all at one point", {{1, 1}, {1, 1}, {1, 1}}, 0, {{1, 1}}},
        {"all at one point, below zero", {{1, 1}, {1, 1}, {1, 1}}, -1, {{1, 1}, {1, 1}, {1, 1}}},
        {"zero tolerance keeps every corner", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {0, 2}}, 0,
         {{0, 0}, {2, 0}, {2, 2}, {0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathTrace::simplify(c.ring, c.tolerance), c.kept);
    }
}

// Random speckles, blocks with holes, and both together, at several tolerances, must
// trace exactly as the rules read, on one processor and on many.
TEST(PathTraceTest, TracesAsTheEdgeMapWalkDoes) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 60; ++round) {
        const int64_t w = 8 + int64_t(random() % 90), h = 8 + int64_t(random() % 70);
        auto s = std::make_shared<Selection>(w, h);
        const uint32_t density = random() % 100;
        const bool blocks = round % 3 != 0, speckle = round % 3 != 1;
        if (blocks)
            for (int k = 0; k < 12; ++k) {
                const int64_t bw = 1 + int64_t(random() % 30), bh = 1 + int64_t(random() % 30);
                const int64_t bx = int64_t(random() % uint32_t(w)) - 3, by = int64_t(random() % uint32_t(h)) - 3;
                const bool erase = k % 4 == 3;
                for (int64_t y = std::max<int64_t>(by, 0); y < std::min(by + bh, h); ++y)
                    for (int64_t x = std::max<int64_t>(bx, 0); x < std::min(bx + bw, w); ++x)
                        s->a[y * w + x] = erase ? 0 : uint8_t(128 + random() % 128);
            }
        if (speckle)
            for (int64_t i = 0; i < w * h; ++i)
                if (random() % 100 < density) s->a[i] = uint8_t(random() % 256);
        const double tolerance = std::vector<double>{0, 0.5, 1.5, 1.5, 4}[size_t(round % 5)];
        SCOPED_TRACE("round " + std::to_string(round));
        const auto expected = literalTrace(*s, tolerance);
        VectorPathPtr serial, parallel;
        {
            testpictures::Processors one(1);
            serial = traceAt(*s, tolerance);
        }
        {
            testpictures::Processors eight(8);
            parallel = traceAt(*s, tolerance);
        }
        ASSERT_EQ(serial == nullptr, expected == nullptr);
        ASSERT_EQ(parallel == nullptr, expected == nullptr);
        if (!expected) continue;
        EXPECT_EQ(serial->save(), expected->save());
        EXPECT_EQ(parallel->save(), expected->save());
    }
}

// Outlines of thousands to hundreds of thousands of points, which the thinning scans a
// block at a time: a pixel checkerboard with gaps (long zig-zags through corners where
// outlines touch), a large blob with a ragged edge and a comb.
TEST(PathTraceTest, LongOutlinesTraceAsTheEdgeMapWalkDoes) {
    std::mt19937 random(7);
    auto board = std::make_shared<Selection>(300, 300);
    for (int64_t y = 0; y < 300; ++y)
        for (int64_t x = (y & 1); x < 300; x += 2)
            if (random() % 50 != 0) board->a[y * 300 + x] = 255;
    auto blob = std::make_shared<Selection>(420, 320);
    for (int64_t y = 0; y < 320; ++y)
        for (int64_t x = 0; x < 420; ++x) {
            const int64_t dx = x - 210, dy = y - 160;
            const int64_t q = dx * dx * 150 * 150 + dy * dy * 200 * 200, r = int64_t(200 * 150) * (200 * 150);
            const int64_t ragged = int64_t(random() % 12);
            if (q * 100 < r * (88 + ragged)) blob->a[y * 420 + x] = 255;
        }
    // A comb of 700 teeth of one pixel, each of its own height: one outline of about
    // 150,000 points.
    auto comb = std::make_shared<Selection>(1402, 164);
    for (int64_t t = 0; t < 700; ++t) {
        const int64_t top = 2 + int64_t(random() % 100);
        for (int64_t y = top; y < 162; ++y) comb->a[y * 1402 + 1 + 2 * t] = 255;
    }
    for (int64_t x = 1; x < 1401; ++x) comb->a[161 * 1402 + x] = comb->a[160 * 1402 + x] = 255;
    for (const auto& [name, s] : {std::pair{"board", board}, std::pair{"blob", blob}, std::pair{"comb", comb}})
        for (double tolerance : {0.0, 1.5, 3.0}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(tolerance));
            const auto expected = literalTrace(*s, tolerance);
            const auto path = traceAt(*s, tolerance);
            ASSERT_TRUE(expected);
            ASSERT_TRUE(path);
            EXPECT_EQ(path->save(), expected->save());
        }
}

TEST(PathTraceTest, OnlyTheSelectionsBoundsAreScanned) {
    // A faint speck far away widens the bounds without adding an outline; the island keeps
    // canvas coordinates wherever the bounds start.
    auto s = rectSelection(400, 300, {{250, 120, 6, 5}, {399, 299, 1, 1}});
    s->a[299 * 400 + 399] = 40;
    auto path = traceAt(*s);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->figures.size(), 1u);
    EXPECT_EQ(nodePoints(*path->figures[0]), (TracePoints{{250, 120}, {256, 120}, {256, 125}, {250, 125}}));
    // Islands in the last row and column end at the canvas's edge.
    s = rectSelection(64, 65, {{0, 60, 5, 5}, {61, 0, 3, 4}, {61, 62, 3, 3}});
    path = traceAt(*s);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->save(), literalTrace(*s, 1.5)->save());
    ASSERT_EQ(path->figures.size(), 3u);
    EXPECT_EQ(nodePoints(*path->figures[0]), (TracePoints{{61, 0}, {64, 0}, {64, 4}, {61, 4}}));
    EXPECT_EQ(nodePoints(*path->figures[2]), (TracePoints{{61, 62}, {64, 62}, {64, 65}, {61, 65}}));
}

TEST(PathTraceTest, AtMostTwentyThousandFiguresInScanOrder) {
    // 202 x 101 islands of 4 x 4, each followed by a lone pixel that thins away and so
    // does not count: the first 20,000 islands in scan order make the figures.
    const int64_t across = 202, down = 101, w = across * 8, h = down * 5;
    auto s = std::make_shared<Selection>(w, h);
    for (int64_t j = 0; j < down; ++j)
        for (int64_t i = 0; i < across; ++i) {
            for (int64_t y = 0; y < 4; ++y)
                for (int64_t x = 0; x < 4; ++x) s->a[(j * 5 + y) * w + i * 8 + x] = 255;
            s->a[(j * 5) * w + i * 8 + 6] = 255;
        }
    const auto path = traceAt(*s);
    ASSERT_TRUE(path);
    ASSERT_EQ(path->figures.size(), 20000u);
    auto origin = [&](size_t k) {
        const double i = double(int64_t(k) % across), j = double(int64_t(k) / across);
        return std::pair<double, double>{i * 8, j * 5};
    };
    for (size_t k : {size_t(0), size_t(1), size_t(across), size_t(12345), size_t(19999)}) {
        SCOPED_TRACE(k);
        const auto [x, y] = origin(k);
        EXPECT_EQ(nodePoints(*path->figures[k]), (TracePoints{{x, y}, {x + 4, y}, {x + 4, y + 4}, {x, y + 4}}));
    }
}

// Every pixel touches its neighbours only at corners: all outline, and every inner corner
// one where two outlines touch, so the walk joins them into a few long zig-zag figures.
SelectionPtr pixelCheckerboard(int64_t side) {
    auto s = std::make_shared<Selection>(side, side);
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = (y & 1); x < side; x += 2) s->a[y * side + x] = 255;
    return s;
}

TEST(PathTraceTest, CancellingThrowsAndReturnsNothing) {
    const auto s = rectSelection(300, 200, {{10, 10, 50, 50}, {100, 100, 20, 20}});
    CancelToken cancel;
    cancel.cancel();
    EXPECT_THROW(PathTrace::trace(*s, 1.5, cancel), CancelledError);
    // Cancelled while it works: a long zig-zag takes the thinning a long while.
    const auto board = pixelCheckerboard(2000);
    board->bounds();
    CancelToken later;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        later.cancel();
    });
    EXPECT_THROW(PathTrace::trace(*board, 1.5, later), CancelledError);
    canceller.join();
}

TEST(PathTraceTest, ALargeSelectionIsTracedInBoundedMemory) {
    // Four million lone pixels: each is a loop of its own that thins away. Only the packed
    // selection and a batch of loops are held at a time.
    const int64_t side = 4000;
    auto specks = std::make_shared<Selection>(side, side);
    for (int64_t y = 0; y < side; y += 2)
        for (int64_t x = 0; x < side; x += 2) specks->a[y * side + x] = 255;
    specks->bounds();
    VectorPathPtr path;
    int64_t growth = heapuse::peakGrowthDuring([&] { path = traceAt(*specks); });
    EXPECT_EQ(path, nullptr);
    if (heapuse::heapIsMeasurable) {
        EXPECT_LT(growth, specks->count() / 2) << "peak heap growth " << growth << " bytes";
    }
    // A checkerboard is nothing but outline, two steps a pixel, mostly in one figure;
    // its steps are held at two bits each, so the whole stays within twice the mask.
    const auto board = pixelCheckerboard(600);
    board->bounds();
    growth = heapuse::peakGrowthDuring([&] { path = traceAt(*board); });
    ASSERT_TRUE(path);
    EXPECT_EQ(path->bounds(), (RectD{0, 0, 600, 600}));
    if (heapuse::heapIsMeasurable) {
        EXPECT_LT(growth, 2 * board->count()) << "peak heap growth " << growth << " bytes";
    }
}

} // namespace
} // namespace vintor
