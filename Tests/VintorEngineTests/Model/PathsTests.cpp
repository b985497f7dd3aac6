/*
 * Checks vector paths through their public calls: editing and cloning, the flat number form, path
 * text, polylines, bounds, filled masks and drawing elements. Small helpers build figures from
 * literals, and a test then runs a conversion and compares the result with numbers worked out by
 * hand or recomputed beside it. Some results serve other checks: save() is the snapshot for
 * cloning and round trips, and flatten() supplies the outline that the selection test fills again.
 * The C library's locale is the one piece of global state changed here, and a scope guard puts it
 * back.
 */
#include "VintorEngine/Model/Paths.hpp"

#include "VintorEngine/Pixels/Raster.hpp"

#include "Numbers.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace vintor;
using testpictures::inf_;
using testpictures::nan_;

namespace {


// A node with both handles on its anchor.
PathNodePtr at(double x, double y) { return std::make_shared<PathNode>(PathPoint{x, y}); }

// Arguments run anchor, in-handle, out-handle, the order in which save() writes a node. Handles
// are absolute positions, not offsets from the anchor.
PathNodePtr curved(PathPoint p, PathPoint in, PathPoint out, bool smooth = false) {
    return std::make_shared<PathNode>(p, in, out, smooth);
}

PathFigurePtr figure(std::vector<PathNodePtr> nodes, bool closed) {
    return std::make_shared<PathFigure>(std::move(nodes), closed);
}

VectorPath pathOf(std::vector<PathFigurePtr> figures) { return VectorPath(std::move(figures)); }

// The open two-node figure and the closed one-node figure of the documented example.
VectorPath examplePath() {
    return pathOf({figure({at(0, 0), at(10, 5)}, false), figure({at(2.5, 3)}, true)});
}

// Switches the C library's locale to one with a decimal comma while it lives.
class DecimalCommaLocale {
public:
    // Stops at the first candidate that is installed and really uses a comma. The outcome is left
    // in active, because a machine may have none of them and the test must then skip.
    DecimalCommaLocale() {
        const char* current = std::setlocale(LC_ALL, nullptr);
        // Copied into a string because later setlocale calls may overwrite the buffer that current
        // points to.
        saved = current ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_ALL, name) && std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
                active = true;
                return;
            }
        }
        // A candidate that loaded but failed the comma check would still be in force here, so the
        // starting locale is restored before the object stays inactive.
        std::setlocale(LC_ALL, saved.c_str());
    }
    // The locale belongs to the whole process, so without this, tests that run later would format
    // numbers under the comma.
    ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    bool active = false;

private:
    std::string saved;
};

// Nodes, figures and paths

TEST(PathObjects, NodeInitialisers) {
    const PathNode zero;
    EXPECT_EQ(zero.p, (PathPoint{0, 0}));
    EXPECT_EQ(zero.handleIn, (PathPoint{0, 0}));
    EXPECT_EQ(zero.handleOut, (PathPoint{0, 0}));
    EXPECT_FALSE(zero.smooth);

    const PathNode one(PathPoint{3, -4});
    EXPECT_EQ(one.p, (PathPoint{3, -4}));
    EXPECT_EQ(one.handleIn, (PathPoint{3, -4}));
    EXPECT_EQ(one.handleOut, (PathPoint{3, -4}));
    EXPECT_FALSE(one.smooth);
}

TEST(PathObjects, OffsetMovesAnchorAndHandles) {
    PathNode n({1, 2}, {0, 1}, {3, 4}, true);
    // Handles move with the anchor because all three are stored as absolute points: (1, 2) becomes
    // (1 + 10, 2 - 0.5) = (11, 1.5). The chosen numbers are exact in binary, so plain equality
    // works.
    n.offset(10, -0.5);
    EXPECT_EQ(n.p, (PathPoint{11, 1.5}));
    EXPECT_EQ(n.handleIn, (PathPoint{10, 0.5}));
    EXPECT_EQ(n.handleOut, (PathPoint{13, 3.5}));
    EXPECT_TRUE(n.smooth);
}

TEST(PathObjects, CloneSharesNothing) {
    VectorPath original = pathOf({figure({curved({1, 2}, {0, 1}, {3, 4}, true), at(5, 6)}, true), figure({}, false)});
    const PathData before = original.save();
    auto copy = original.clone();
    ASSERT_EQ(copy->figures.size(), 2u);
    EXPECT_EQ(copy->save(), before);
    for (size_t f = 0; f < 2; ++f) {
        // Pointers are compared, not contents. Equal contents were settled by save() above;
        // distinct pointers show that figures and nodes were duplicated.
        EXPECT_NE(copy->figures[f], original.figures[f]);
        for (size_t k = 0; k < copy->figures[f]->nodes.size(); ++k)
            EXPECT_NE(copy->figures[f]->nodes[k], original.figures[f]->nodes[k]);
    }
    copy->figures[0]->nodes[0]->offset(100, 100);
    copy->figures[0]->closed = false;
    copy->figures[1]->nodes.push_back(at(9, 9));
    EXPECT_EQ(original.save(), before);
}

TEST(PathObjects, IsEmptyUntilSomeFigureHasTwoNodes) {
    struct Case { const char* what; VectorPath path; bool empty; };
    // What counts is the number of nodes within one figure, not the total or the geometry. One
    // node in each of two figures is still empty, while two nodes on the same point are not.
    const Case cases[] = {
        {"no figures", VectorPath(), true},
        {"a figure without nodes", pathOf({figure({}, true)}), true},
        {"one node", pathOf({figure({at(1, 1)}, false)}), true},
        {"one node each", pathOf({figure({at(1, 1)}, true), figure({at(2, 2)}, false)}), true},
        {"two nodes", pathOf({figure({at(1, 1), at(1, 1)}, false)}), false},
        {"two nodes after one", pathOf({figure({at(1, 1)}, false), figure({at(0, 0), at(3, 3)}, true)}), false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path.isEmpty(), c.empty) << c.what;
}

// Flat form

TEST(PathFlatForm, SaveWritesFlagThenSevenNumbersPerNode) {
    const VectorPath path = pathOf({figure({curved({1, 2}, {3, 4}, {5, 6}, true), curved({7, 8}, {9, 10}, {11, 12})}, true),
                                    figure({at(-1.5, 2.25)}, false)});
    // A figure's closed flag comes first, then anchor, in-handle, out-handle and smooth flag for a
    // node, so two nodes give 1 + 7 * 2 = 15 numbers. A node from at() repeats its anchor three
    // times.
    const PathData want = {{1, 1, 2, 3, 4, 5, 6, 1, 7, 8, 9, 10, 11, 12, 0}, {0, -1.5, 2.25, -1.5, 2.25, -1.5, 2.25, 0}};
    EXPECT_EQ(path.save(), want);
    EXPECT_EQ(VectorPath().save(), PathData{});
}

TEST(PathFlatForm, FigureWithoutNodesSavesItsFlagAndLoadsAsNothing) {
    const PathData saved = pathOf({figure({}, false)}).save();
    EXPECT_EQ(saved, (PathData{{0.0}}));
    EXPECT_TRUE(VectorPath::load(saved)->figures.empty());
}

TEST(PathFlatForm, LoadReadsWholeNodesOnly) {
    struct Case { size_t numbers, figures, nodes; };
    // The node count is (numbers - 1) / 7 rounded down, and zero nodes yield no figure. With 14
    // numbers, 13 / 7 gives one node and six numbers are ignored; a fifteenth completes the second
    // node.
    const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {7, 0, 0}, {8, 1, 1}, {14, 1, 1}, {15, 1, 2}, {21, 1, 2}, {22, 1, 3}};
    for (const Case& c : cases) {
        std::vector<double> list(c.numbers);
        // An element holding its own index tells where it was read from. With 15 numbers the last
        // node starts at 8, so its anchor must be (8, 9) and its out-handle (12, 13).
        for (size_t i = 0; i < c.numbers; ++i) list[i] = double(i);
        auto path = VectorPath::load({list});
        ASSERT_EQ(path->figures.size(), c.figures) << c.numbers << " numbers";
        if (c.figures == 0) continue;
        const auto& nodes = path->figures[0]->nodes;
        ASSERT_EQ(nodes.size(), c.nodes) << c.numbers << " numbers";
        // Node k starts at element 1 + 7k.
        const PathNode& last = *nodes.back();
        const double base = 1 + 7 * double(c.nodes - 1);
        EXPECT_EQ(last.p, (PathPoint{base, base + 1}));
        EXPECT_EQ(last.handleIn, (PathPoint{base + 2, base + 3}));
        EXPECT_EQ(last.handleOut, (PathPoint{base + 4, base + 5}));
    }
}

TEST(PathFlatForm, FlagsAreSetFromOneHalf) {
    struct Case { double flag; bool set; };
    // The rule is flag >= 0.5. NaN reads as unset because a comparison with it is false, while
    // positive infinity reads as set.
    const Case cases[] = {{1, true}, {0.5, true}, {7, true}, {inf_, true}, {0.4999, false}, {0, false}, {-1, false},
                          {nan_, false}, {-inf_, false}};
    for (const Case& c : cases) {
        auto path = VectorPath::load({{c.flag, 1, 2, 3, 4, 5, 6, c.flag}});
        ASSERT_EQ(path->figures.size(), 1u);
        EXPECT_EQ(path->figures[0]->closed, c.set) << c.flag;
        EXPECT_EQ(path->figures[0]->nodes[0]->smooth, c.set) << c.flag;
    }
}

TEST(PathFlatForm, RoundTripKeepsEverythingButEmptyFigures) {
    const VectorPath path = pathOf({figure({curved({0.1, -0.2}, {1e-9, 3e12}, {-7, 8}, true), at(4, 5), at(-0.0, 6)}, true),
                                    figure({}, true), figure({at(1, 1), curved({2, 2}, {2, 3}, {3, 2})}, false),
                                    figure({at(9, 9)}, true)});
    const PathData saved = path.save();
    ASSERT_EQ(saved.size(), 4u);
    auto loaded = VectorPath::load(saved);
    PathData expected = saved;
    // Index 1 is the figure without nodes, which loading drops. The single-node figure at the end
    // stays.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(loaded->save(), expected);
    // Loading and saving again changes nothing more.
    EXPECT_EQ(VectorPath::load(expected)->save(), expected);
}

TEST(PathFlatForm, DamagedListsAreReadAsFarAsTheyGo) {
    // NaN, infinities, truncated and oversized lists as a damaged file could hold them.
    std::vector<double> big(1 + 7 * 20000 + 5, 1.0);
    // Among multiples of three, odd positions become NaN and even ones 1e300; the rest stay 1.0.
    // The figure's flag at position 0 is therefore set, and its first anchor is the finite point
    // (1, 1).
    for (size_t i = 0; i < big.size(); i += 3) big[i] = i % 2 ? nan_ : 1e300;
    // Two of the five lists yield figures. The empty list, the lone flag and the four-number list
    // are too short for a node; the nine-number list holds one node, with a NaN smooth flag, and a
    // spare 3.
    const PathData data = {{}, {nan_}, {1, nan_, inf_, -inf_, nan_, 1e308, -1e308, nan_, 3}, big, {0, 1, 2, 3}};
    auto path = VectorPath::load(data);
    ASSERT_EQ(path->figures.size(), 2u);
    EXPECT_EQ(path->figures[0]->nodes.size(), 1u);
    EXPECT_TRUE(path->figures[0]->closed);
    EXPECT_FALSE(path->figures[0]->nodes[0]->smooth);
    EXPECT_EQ(path->figures[1]->nodes.size(), 20000u);

    // Everything derived from it stays bounded and does not fail.
    const std::string text = path->toData();
    EXPECT_EQ(text.rfind("M NaN,Infinity C 1000", 0), 0u) << text.substr(0, 60);
    // The closed one-node figure returns to itself, so its in-handle and anchor come before Z. The
    // next figure then opens at (1, 1).
    EXPECT_NE(text.find(" -Infinity,NaN NaN,Infinity Z M 1"), std::string::npos);
    const auto lines = path->flatten(1);
    ASSERT_EQ(lines.size(), 2u);
    // One start point plus at most 4000 steps for a segment; a closed figure has as many segments
    // as nodes.
    for (const Polyline& line : lines) EXPECT_LE(line.points.size(), 1 + 4000 * 20000u);
    EXPECT_FALSE(path->bounds().isNull());
    auto selection = path->toSelection(64, 64, true);
    if (selection) {
        EXPECT_EQ(selection->w, 64);
    }
}

TEST(PathFlatForm, NamedPathsCompareNumberByNumber) {
    const NamedPath a{"Path 1", {{1, 2, 3, 4, 5, 6, 7, 0}}};
    EXPECT_EQ(a, (NamedPath{"Path 1", {{1, 2, 3, 4, 5, 6, 7, 0}}}));
    EXPECT_NE(a, (NamedPath{"Path 2", {{1, 2, 3, 4, 5, 6, 7, 0}}}));
    EXPECT_NE(a, (NamedPath{"Path 1", {{1, 2, 3, 4, 5, 6, 7, 1}}}));
    EXPECT_NE(a, (NamedPath{"Path 1", {{1, 2, 3, 4, 5, 6, 7}}}));
    EXPECT_NE(a, (NamedPath{"Path 1", {{1, 2, 3, 4, 5, 6, 7, 0}, {}}}));
    const NamedPath withNaN{"Path 1", {{0, nan_}}};
    // NaN is unequal to itself, so a path holding one does not even equal the same object.
    EXPECT_NE(withNaN, withNaN);
}

// Path text

struct NumberCase {
    double value;
    const char* text;
};

// Both the plain test and the decimal-comma test use these rows, so they demand identical text.
// For example, 0.0625 is exactly 62.5 thousandths and must become 63, where rounding to even gives
// 62. The double nearest to 0.0005 lies slightly above it and so rounds up to 0.001.
const NumberCase numberCases[] = {
    // Exact binary halves of a thousandth round away from zero, where "%.3f" would go to even.
    {0.0625, "0.063"},
    {-0.0625, "-0.063"},
    {0.3125, "0.313"},
    {-0.3125, "-0.313"},
    {1.0625, "1.063"},
    {0.1875, "0.188"},
    {4e12 + 0.0625, "4000000000000.063"},
    // Not exact halves: the correctly rounded three-decimal form.
    {0.0005, "0.001"},
    {0.0015, "0.002"},
    {0.125, "0.125"},
    {1.23456, "1.235"},
    {0.9995, "1"},
    {-2.0004, "-2"},
    // Trailing zeros and the point go.
    {12.5, "12.5"},
    {3, "3"},
    {100, "100"},
    {-40, "-40"},
    {0, "0"},
    {0.1, "0.1"},
    {1e20, "100000000000000000000"},
    // A negative value that rounds to zero keeps its sign.
    {-0.0004, "-0"},
    {-0.0, "-0"},
    {-1e-300, "-0"},
    {1e-300, "0"},
    {nan_, "NaN"},
    {inf_, "Infinity"},
    {-inf_, "-Infinity"},
};

TEST(PathText, NumberRoundsToThousandths) {
    for (const NumberCase& c : numberCases) EXPECT_EQ(VectorPath::number(c.value), c.text) << c.value;
}

TEST(PathText, NumberIgnoresTheLocale) {
    // Lives until the test ends, so the number checks and the toData() call both run under the
    // comma. Path text separates x from y with a comma, so a decimal comma would make it
    // ambiguous.
    DecimalCommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale is installed";
    for (const NumberCase& c : numberCases) EXPECT_EQ(VectorPath::number(c.value), c.text) << c.value;
    EXPECT_EQ(examplePath().toData(), "M 0,0 C 0,0 10,5 10,5 M 2.5,3 C 2.5,3 2.5,3 2.5,3 Z");
}

TEST(PathText, NumberOfTheLargestDoublesIsWholeDigits) {
    // The largest double, about 1.798e308, has 309 digits before the point, and they must be
    // written out without an exponent.
    const std::string big = VectorPath::number(std::numeric_limits<double>::max());
    EXPECT_EQ(big.size(), 309u);
    EXPECT_EQ(big.rfind("17976931348623157", 0), 0u);
    EXPECT_EQ(VectorPath::number(-std::numeric_limits<double>::max()), "-" + big);
}

TEST(PathText, DocumentedExample) {
    EXPECT_EQ(examplePath().toData(), "M 0,0 C 0,0 10,5 10,5 M 2.5,3 C 2.5,3 2.5,3 2.5,3 Z");
}

TEST(PathText, FiguresSegmentsAndHandles) {
    struct Case { const char* what; VectorPath path; const char* text; };
    // An open figure of n nodes writes n - 1 curves and a closed one n, hence three for the
    // triangle. In the handle row, 1.0625 becomes 1.063 and -0.0004 becomes -0, the same rounding
    // that number() applies.
    const Case cases[] = {
        {"no figures", VectorPath(), ""},
        {"only figures without nodes", pathOf({figure({}, true), figure({}, false)}), ""},
        {"one open node has no segment", pathOf({figure({at(1, 2)}, false)}), "M 1,2"},
        {"a closed figure returns to its first node",
         pathOf({figure({at(0, 0), at(10, 0), at(10, 10)}, true)}),
         "M 0,0 C 0,0 10,0 10,0 C 10,0 10,10 10,10 C 10,10 0,0 0,0 Z"},
        {"handles are written out-handle first, then the next in-handle",
         pathOf({figure({curved({0, 0}, {-1, -1}, {1.0625, 0.0005}), curved({5, 5}, {4, -0.0004}, {6, 6})}, false)}),
         "M 0,0 C 1.063,0.001 4,-0 5,5"},
        {"empty figures between are skipped",
         pathOf({figure({at(1, 1)}, true), figure({}, true), figure({at(2, 2), at(3, 3)}, false)}),
         "M 1,1 C 1,1 1,1 1,1 Z M 2,2 C 2,2 3,3 3,3"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path.toData(), c.text) << c.what;
}

// Polylines

TEST(PathFlatten, StraightLineStepsByTolerance) {
    // 10 pixels with every handle on its anchor; tolerances below 0.25 count as 0.25.
    struct Case { double tolerance; size_t points; };
    // Steps are the length over the tolerance, rounded up, and points are one more. Tolerance 3
    // gives 10 / 3 = 3.33, so 4 steps and 5 points; 1000 still takes one step. NaN is handled like
    // the small values, as 0.25.
    const Case cases[] = {{0.25, 41}, {0.1, 41}, {0, 41}, {-3, 41}, {nan_, 41}, {1, 11}, {3, 5}, {10, 2}, {1000, 2}};
    const VectorPath path = pathOf({figure({at(0, 0), at(10, 0)}, false)});
    for (const Case& c : cases) {
        const auto lines = path.flatten(c.tolerance);
        ASSERT_EQ(lines.size(), 1u);
        const auto& pts = lines[0].points;
        ASSERT_EQ(pts.size(), c.points) << c.tolerance;
        EXPECT_FALSE(lines[0].closed);
        // Handles on the anchors ease in and out: x = 3(1 - u)u^2 * 10 + u^3 * 10.
        const double steps = double(pts.size() - 1);
        // Points are evenly spaced in u, not in x. With 4 steps, the point at u = 0.25 has x =
        // 1.40625 + 0.15625 = 1.5625 rather than 2.5.
        for (size_t i = 0; i < pts.size(); ++i) {
            const double u = double(i) / steps;
            EXPECT_NEAR(pts[i].first, 3 * (1 - u) * u * u * 10 + u * u * u * 10, 1e-12);
            EXPECT_EQ(pts[i].second, 0);
        }
        EXPECT_EQ(pts.front(), (std::pair<double, double>{0, 0}));
        EXPECT_EQ(pts.back(), (std::pair<double, double>{10, 0}));
    }
}

TEST(PathFlatten, StepCountIsBounded) {
    struct Case { const char* what; PathNodePtr end; size_t points; };
    // Length is measured along the control polygon. A million pixels at 0.25 would want 4,000,000
    // steps and is cut to 4000; an infinite sum gets the same cap, while NaN falls to one step.
    // With at(inf_, 0) the last leg is infinity minus infinity, hence NaN. A zero length still
    // takes one step and gives two equal points.
    const Case cases[] = {
        {"a long segment takes at most 4000 steps", at(1e6, 0), 4001},
        {"an infinite length takes 4000", curved({inf_, 0}, {0, 0}, {0, 0}), 4001},
        {"a sum of lengths beyond the largest double takes 4000", curved({1e308, 0}, {-1e308, 0}, {0, 0}), 4001},
        {"a NaN length takes one", at(nan_, 5), 2},
        {"infinity less infinity is a NaN length", at(inf_, 0), 2},
        {"a zero length takes one", at(0, 0), 2},
    };
    for (const Case& c : cases) {
        const auto lines = pathOf({figure({at(0, 0), c.end}, false)}).flatten(0.25);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].points.size(), c.points) << c.what;
    }
}

TEST(PathFlatten, CurvePointsFollowTheBezierFormula) {
    // Control polygon 30 long: 120 steps, so step 60 is the curve's midpoint.
    const VectorPath path = pathOf({figure({curved({0, 0}, {0, 0}, {0, 10}), curved({10, 0}, {10, 10}, {10, 0})}, false)});
    const auto lines = path.flatten(0.25);
    ASSERT_EQ(lines.size(), 1u);
    const auto& pts = lines[0].points;
    ASSERT_EQ(pts.size(), 121u);
    // At u = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so x = (30 + 10) / 8 = 5 and y = (30 + 30)
    // / 8 = 7.5, both exact in binary.
    EXPECT_EQ(pts[60], (std::pair<double, double>{5, 7.5}));
    const double u = 30.0 / 120, mu = 1 - u;
    EXPECT_NEAR(pts[30].first, 3 * mu * u * u * 10 + u * u * u * 10, 1e-12);
    EXPECT_NEAR(pts[30].second, 3 * mu * mu * u * 10 + 3 * mu * u * u * 10, 1e-12);
}

TEST(PathFlatten, SegmentsEndExactlyOnTheirAnchors) {
    const std::vector<PathPoint> anchors = {{0.1, 0.7}, {13.37, -2.9}, {-5.55, 8.123}, {3.3, 3.3}};
    std::vector<PathNodePtr> nodes;
    for (const PathPoint& a : anchors) nodes.push_back(curved(a, {a.x - 1.7, a.y + 0.3}, {a.x + 2.1, a.y - 0.9}));
    const VectorPath path = pathOf({figure(nodes, true)});
    const auto lines = path.flatten(0.5);
    ASSERT_EQ(lines.size(), 1u);
    const auto& pts = lines[0].points;
    EXPECT_TRUE(lines[0].closed);
    // Walk the segments with their own step counts and find each end anchor exactly.
    std::vector<size_t> ends;
    size_t i = 0;
    for (size_t k = 0; k < anchors.size(); ++k) {
        const PathNode& a = *nodes[k];
        const PathNode& b = *nodes[(k + 1) % nodes.size()];
        const double length = std::hypot(a.handleOut.x - a.p.x, a.handleOut.y - a.p.y) +
                              std::hypot(b.handleIn.x - a.handleOut.x, b.handleIn.y - a.handleOut.y) +
                              std::hypot(b.p.x - b.handleIn.x, b.p.y - b.handleIn.y);
        // Keeps a running total, so ends[k] is the index where segment k reaches its end anchor.
        // Rounding up belongs to the single segment; summing the lengths first could give a
        // different count.
        i += size_t(std::ceil(length / 0.5));
        ends.push_back(i);
    }
    // The closed figure dropped its final point, which repeated node 0.
    ASSERT_EQ(pts.size(), ends.back());
    EXPECT_EQ(pts[0], (std::pair<double, double>{0.1, 0.7}));
    // The last segment is left out because its end index lies one past the shortened list; it ends
    // at pts[0] instead.
    for (size_t k = 0; k + 1 < ends.size(); ++k)
        EXPECT_EQ(pts[ends[k]], (std::pair<double, double>{anchors[k + 1].x, anchors[k + 1].y}));
}

TEST(PathFlatten, FiguresAndClosing) {
    const VectorPath path = pathOf({figure({}, true), figure({at(4, 4)}, true), figure({at(1, 1)}, false),
                                    figure({at(0, 0), at(10, 0)}, true)});
    const auto lines = path.flatten(0.25);
    // The figure without nodes leaves no polyline, so positions shift: lines[0] comes from the
    // second figure and lines[2] from the fourth.
    ASSERT_EQ(lines.size(), 3u);
    // A closed single node with handles on it flattens to its anchor alone.
    EXPECT_EQ(lines[0].points, (std::vector<std::pair<double, double>>{{4, 4}}));
    EXPECT_TRUE(lines[0].closed);
    EXPECT_EQ(lines[1].points, (std::vector<std::pair<double, double>>{{1, 1}}));
    EXPECT_FALSE(lines[1].closed);
    // There and back, 40 steps each, without repeating the start.
    EXPECT_EQ(lines[2].points.size(), 80u);
    EXPECT_TRUE(lines[2].closed);
    EXPECT_EQ(lines[2].points[40], (std::pair<double, double>{10, 0}));
    EXPECT_NE(lines[2].points.back(), lines[2].points.front());
    EXPECT_TRUE(VectorPath().flatten(1).empty());
}

// Bounds

TEST(PathBounds, CoverTheCurveNotTheHandles) {
    struct Case { const char* what; VectorPath path; RectD want; };
    // Expected values are x, y, width and height. The line from (3, 9) to (-1, 2) gives width 3 -
    // (-1) = 4 and height 7. The bulge peaks at 2 * 3/8 * -30 = -22.5, short of its handles at
    // -30, and is met exactly because a step falls on u = 0.5.
    const Case cases[] = {
        {"a single node", pathOf({figure({at(5, 7)}, false)}), {5, 7, 0, 0}},
        {"a line", pathOf({figure({at(3, 9), at(-1, 2)}, false)}), {-1, 2, 4, 7}},
        // Control polygon 72 long: 36 steps at tolerance 2, step 18 is the apex at y = -22.5.
        {"a bulge whose handles reach further",
         pathOf({figure({curved({0, 0}, {0, 0}, {0, -30}), curved({12, 0}, {12, -30}, {12, 0})}, false)}),
         {0, -22.5, 12, 22.5}},
        {"several figures",
         pathOf({figure({at(1, 1), at(2, 2)}, false), figure({}, true), figure({at(-4, 6)}, true)}),
         {-4, 1, 6, 5}},
        {"a NaN node widens nothing", pathOf({figure({at(nan_, nan_)}, false), figure({at(2, 3), at(4, 8)}, true)}),
         {2, 3, 2, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.path.bounds(), c.want) << c.what;
}

TEST(PathBounds, NothingGivesTheNullRectangle) {
    const VectorPath cases[] = {VectorPath(), pathOf({figure({}, true)}), pathOf({figure({at(nan_, nan_)}, false)})};
    for (const VectorPath& path : cases) EXPECT_TRUE(path.bounds().isNull());
    // A lone node at the origin gives a box of zero size at zero, which must still differ from
    // having no points.
    EXPECT_FALSE(pathOf({figure({at(0, 0)}, false)}).bounds().isNull());
}

// Selection

TEST(PathSelection, OpenTriangleIsFilled) {
    const VectorPath path = pathOf({figure({at(2, 2), at(18, 2), at(2, 18)}, false)});
    for (bool antialias : {false, true}) {
        // The figure is open, so the fill has to join the last node to the first. The slanted edge
        // is x + y = 20: the centre of pixel (4, 4) sums to 9, that of (14, 14) to 29.
        auto s = path.toSelection(20, 24, antialias);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->w, 20);
        EXPECT_EQ(s->h, 24);
        EXPECT_EQ(s->at(4, 4), 255);
        EXPECT_EQ(s->at(2, 15), 255);
        EXPECT_EQ(s->at(15, 2), 255);
        EXPECT_EQ(s->at(14, 14), 0);
        EXPECT_EQ(s->at(1, 1), 0);
        EXPECT_EQ(s->at(5, 20), 0);
        // Pixel centres reach the slanted edge one pixel sooner than the five sample lines do.
        EXPECT_EQ(s->bounds(), antialias ? RectI(2, 2, 16, 16) : RectI(2, 2, 15, 15));
        // Exactly the fill of the flattened outline, with the antialias flag passed on.
        const auto lines = path.flatten(0.75);
        EXPECT_EQ(std::vector<uint8_t>(s->a, s->a + s->count()), Raster::fillPolygon(20, 24, lines[0].points, antialias));
    }
}

TEST(PathSelection, FiguresFillTogetherWithTheNonZeroRule) {
    // An outer square and an inner one running the other way: the inner one is a hole.
    const VectorPath path = pathOf({figure({at(0, 0), at(20, 0), at(20, 20), at(0, 20)}, true),
                                    figure({at(5, 5), at(5, 15), at(15, 15), at(15, 5)}, true)});
    auto s = path.toSelection(20, 20, false);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->at(2, 2), 255);
    EXPECT_EQ(s->at(17, 10), 255);
    // The two squares wind in opposite directions, so their windings cancel at this pixel. Filling
    // the figures one after the other would cover the hole.
    EXPECT_EQ(s->at(10, 10), 0);
    // The same turn doubles the winding and fills.
    const VectorPath same = pathOf({figure({at(0, 0), at(20, 0), at(20, 20), at(0, 20)}, true),
                                    figure({at(5, 5), at(15, 5), at(15, 15), at(5, 15)}, true)});
    auto t = same.toSelection(20, 20, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at(10, 10), 255);
}

TEST(PathSelection, NoneWhenNothingIsCovered) {
    struct Case { const char* what; VectorPath path; };
    const Case cases[] = {
        {"no figures", VectorPath()},
        {"a single closed node", pathOf({figure({at(4, 4)}, true)})},
        {"a straight line has no area", pathOf({figure({at(1, 1), at(15, 15)}, false)})},
        {"entirely outside the canvas", pathOf({figure({at(40, 40), at(60, 40), at(50, 60)}, true)})},
        {"left of the canvas", pathOf({figure({at(-30, 2), at(-10, 2), at(-20, 12)}, false)})},
        {"not a number", pathOf({figure({at(nan_, 0), at(nan_, 10), at(5, nan_)}, true)})},
        {"infinite", pathOf({figure({at(-inf_, 0), at(inf_, 10), at(5, inf_)}, true)})},
    };
    // Nothing covered is reported as an absent mask rather than an empty one, and NaN or infinite
    // coordinates must end the same way.
    for (const Case& c : cases) EXPECT_FALSE(c.path.toSelection(20, 20, true)) << c.what;
    const VectorPath triangle = pathOf({figure({at(2, 2), at(18, 2), at(2, 18)}, true)});
    EXPECT_FALSE(triangle.toSelection(0, 20, true));
    EXPECT_FALSE(triangle.toSelection(-5, -5, false));
}

// Drawing path

TEST(PathDrawing, MovesCurvesAndCloses) {
    using Op = PlatformPath::Op;
    const VectorPath path = pathOf({figure({curved({0, 0}, {-1, 0}, {1, 1}), curved({10, 5}, {9, 4}, {11, 6})}, false),
                                    figure({}, true), figure({at(2.5, 3)}, true)});
    // A curve lists out-handle, in-handle and end anchor, the order toData() uses. Points that a
    // move or close does not need hold their default. The figure without nodes adds nothing, not
    // even a move.
    const std::vector<PlatformPath::Element> want = {
        {Op::move, {0, 0}, {}, {}},       {Op::curve, {1, 1}, {9, 4}, {10, 5}}, {Op::move, {2.5, 3}, {}, {}},
        {Op::curve, {2.5, 3}, {2.5, 3}, {2.5, 3}}, {Op::close, {}, {}, {}},
    };
    EXPECT_EQ(path.cgPath().elements, want);
    EXPECT_TRUE(VectorPath().cgPath().elements.empty());
}

} // namespace
