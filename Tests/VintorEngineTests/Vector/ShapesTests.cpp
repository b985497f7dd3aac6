#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Shapes.hpp"

#include "VintorEngine/Core/Tiles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::Vector;

namespace {

using Op = PlatformPath::Op;
constexpr double nan_ = std::numeric_limits<double>::quiet_NaN();

ShapeSpec box(ShapeKind kind, double x, double y, double w, double h) {
    ShapeSpec s;
    s.kind = kind;
    s.x = x;
    s.y = y;
    s.w = w;
    s.h = h;
    return s;
}

// The corners of a polygon outline: the points of its move and lines.
std::vector<PathPoint> corners(const PlatformPath& path) {
    std::vector<PathPoint> out;
    for (const auto& e : path.elements)
        if (e.op == Op::move || e.op == Op::line) out.push_back(e.p1);
    return out;
}

void expectBox(const RectD& got, const RectD& want, double tolerance) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.w, want.w, tolerance);
    EXPECT_NEAR(got.h, want.h, tolerance);
}

// Drawn through the render entry, as every caller draws a layer.
std::shared_ptr<Tiles> drawn(const ShapeSpec& spec) {
    ShapeLayer layer;
    *layer.shape = spec;
    Vector::render(static_cast<Layer&>(layer));
    return layer.pixels;
}

uint32_t alphaOf(uint32_t p) { return p >> 24; }

// Every pixel of two planes over the union of their bounds.
void expectSamePixels(const Tiles& a, const Tiles& b) {
    const RectI ra = a.bounds(), rb = b.bounds();
    EXPECT_EQ(ra, rb);
    for (int64_t y = ra.y; y < ra.y + ra.h; ++y)
        for (int64_t x = ra.x; x < ra.x + ra.w; ++x) ASSERT_EQ(a.get(x, y), b.get(x, y)) << x << ", " << y;
}

// Outlines

TEST(ShapeOutline, BoxesOfTheKinds) {
    const struct {
        ShapeKind kind;
        RectD want;
    } cases[] = {
        {ShapeKind::rectangle, {10, 20, 100, 50}},        {ShapeKind::roundedRectangle, {10, 20, 100, 50}},
        {ShapeKind::ellipse, {10, 20, 100, 50}},          {ShapeKind::triangle, {10, 20, 100, 50}},
        {ShapeKind::arrow, {10, 20, 100, 50}},            {ShapeKind::line, {10, 20, 100, 50}},
        // The first corner at the top middle, the lowest two at 3/10 and 7/10 of a turn.
        {ShapeKind::polygon, {10 + 50 - 50 * std::cos(std::numbers::pi / 10), 20, 100 * std::cos(std::numbers::pi / 10),
                              25 + 25 * std::sin(0.3 * std::numbers::pi)}},
    };
    for (const auto& c : cases) {
        const Outline o = shapeOutline(box(c.kind, 10, 20, 100, 50));
        SCOPED_TRACE(std::string(rawValue(c.kind)));
        EXPECT_EQ(o.rule, FillRule::winding);
        expectBox(o.path.box(), c.want, 1e-9);
        EXPECT_EQ(o.path.elements.back().op == Op::close, c.kind != ShapeKind::line);
    }
    // A line keeps its negative sizes: it runs from (x, y) to (x + w, y + h).
    const PlatformPath line = outline(box(ShapeKind::line, 50, 50, -30, 20));
    ASSERT_EQ(line.elements.size(), 2u);
    EXPECT_EQ(line.elements[0].p1, (PathPoint{50, 50}));
    EXPECT_EQ(line.elements[1].p1, (PathPoint{20, 70}));
}

TEST(ShapeOutline, NegativeAndNonFiniteSizes) {
    const PlatformPath flipped = outline(box(ShapeKind::rectangle, 110, 70, -100, -50));
    const PlatformPath plain = outline(box(ShapeKind::rectangle, 10, 20, 100, 50));
    EXPECT_EQ(flipped.elements, plain.elements);
    // Numbers that are not finite count as 0.
    expectBox(outline(box(ShapeKind::rectangle, nan_, 5, std::numeric_limits<double>::infinity(), 7)).box(),
              {0, 5, 0, 7}, 0);
}

TEST(ShapeOutline, RoundedRectangleRadius) {
    ShapeSpec capsule = box(ShapeKind::roundedRectangle, 0, 0, 100, 40);
    capsule.radius = 1000;
    const PlatformPath c = outline(capsule);
    // The radius is cut to half the shorter side: the ends are half circles.
    int curves = 0;
    for (const auto& e : c.elements) curves += e.op == Op::curve;
    EXPECT_EQ(curves, 4);
    EXPECT_EQ(c.elements[0].p1, (PathPoint{20, 0}));
    expectBox(c.box(), {0, 0, 100, 40}, 1e-9);
    for (double r : {0.0, -5.0, nan_}) {
        ShapeSpec square = box(ShapeKind::roundedRectangle, 0, 0, 100, 40);
        square.radius = r;
        EXPECT_EQ(outline(square).elements, outline(box(ShapeKind::rectangle, 0, 0, 100, 40)).elements) << r;
    }
}

TEST(ShapeOutline, CornerCountsAndStarInset) {
    const struct {
        int64_t sides;
        size_t corners;
    } polygons[] = {{1, 3}, {2, 3}, {3, 3}, {7, 7}, {500, 100}, {-4, 3}};
    for (const auto& c : polygons) {
        ShapeSpec s = box(ShapeKind::polygon, 0, 0, 100, 100);
        s.sides = c.sides;
        EXPECT_EQ(corners(outline(s)).size(), c.corners) << c.sides;
        ShapeSpec star = s;
        star.kind = ShapeKind::star;
        EXPECT_EQ(corners(outline(star)).size(), 2 * c.corners) << c.sides;
    }
    const struct {
        double inset;
        double used;
    } insets[] = {{0, 0.05}, {1, 0.95}, {0.3, 0.3}, {nan_, 0.5}, {-2, 0.05}};
    for (const auto& c : insets) {
        ShapeSpec star = box(ShapeKind::star, 0, 0, 200, 100);
        star.sides = 5;
        star.inset = c.inset;
        const std::vector<PathPoint> p = corners(outline(star));
        ASSERT_EQ(p.size(), 10u);
        EXPECT_NEAR(p[0].x, 100, 1e-9);
        EXPECT_NEAR(p[0].y, 0, 1e-9);
        // The first inner corner, a tenth of a turn on from the top.
        const double a = std::numbers::pi / 5 - std::numbers::pi / 2;
        EXPECT_NEAR(p[1].x, 100 + c.used * 100 * std::cos(a), 1e-9) << c.inset;
        EXPECT_NEAR(p[1].y, 50 + c.used * 50 * std::sin(a), 1e-9) << c.inset;
    }
}

TEST(ShapeOutline, ArrowHead) {
    // Three times as wide as high: the head is 0.9 h.
    const std::vector<PathPoint> wide = corners(outline(box(ShapeKind::arrow, 0, 0, 300, 100)));
    ASSERT_EQ(wide.size(), 7u);
    EXPECT_NEAR(wide[1].x, 300 - 90, 1e-9);
    EXPECT_NEAR(wide[0].y, 50 - 22, 1e-9);
    EXPECT_EQ(wide[3], (PathPoint{300, 50}));
    // Tall and narrow: the head is 0.45 w.
    const std::vector<PathPoint> tall = corners(outline(box(ShapeKind::arrow, 0, 0, 100, 300)));
    EXPECT_NEAR(tall[1].x, 100 - 45, 1e-9);
}

TEST(ShapeOutline, HeartIsSymmetricAboutItsCentreLine) {
    const PlatformPath heart = outline(box(ShapeKind::heart, 0, 0, 100, 80));
    ASSERT_EQ(heart.elements.size(), 6u);
    EXPECT_EQ(heart.elements[0].p1, (PathPoint{50, 0.28 * 80}));
    EXPECT_EQ(heart.elements[2].p3, (PathPoint{50, 80}));
    // The right half's points mirrored are the left half's, in reverse.
    const auto& r1 = heart.elements[1];
    const auto& l2 = heart.elements[4];
    EXPECT_NEAR(r1.p1.x, 100 - l2.p2.x, 1e-9);
    EXPECT_NEAR(r1.p2.x, 100 - l2.p1.x, 1e-9);
    EXPECT_NEAR(r1.p3.x, 100 - heart.elements[3].p3.x, 1e-9);
    const RectD b = heart.box();
    EXPECT_NEAR(b.x + b.w / 2, 50, 1e-9);
    EXPECT_NEAR(b.y + b.h, 80, 1e-9);
}

TEST(ShapeOutline, PathShapesFitTheirBox) {
    ShapeSpec s = box(ShapeKind::path, 100, 50, 200, 100);
    s.pathData = "F1 M0 0 L10 0 L10 10 Z";
    Outline o = shapeOutline(s);
    EXPECT_EQ(o.rule, FillRule::winding);
    expectBox(o.path.box(), {100, 50, 200, 100}, 1e-9);

    // Stored size 0 by 0: drawn where the path data puts it.
    s.w = 0;
    s.h = 0;
    o = shapeOutline(s);
    expectBox(o.path.box(), {0, 0, 10, 10}, 0);

    // A flat figure keeps its height and is only moved in y.
    ShapeSpec flat = box(ShapeKind::path, 5, 5, 50, 20);
    flat.pathData = "M0 3 L10 3";
    expectBox(outline(flat).box(), {5, 5, 50, 0}, 1e-9);

    // Data that does not parse, or none: an empty even-odd outline.
    for (std::optional<std::string> text : {std::optional<std::string>("M0 0 L"), std::optional<std::string>()}) {
        ShapeSpec broken = box(ShapeKind::path, 0, 0, 10, 10);
        broken.pathData = text;
        broken.hasStroke = true;
        const Outline b = shapeOutline(broken);
        EXPECT_TRUE(b.path.elements.empty());
        EXPECT_EQ(b.rule, FillRule::evenOdd);
        EXPECT_TRUE(drawn(broken)->bounds().isEmpty());
    }
}

TEST(ShapeOutline, PoseTurnsAndMirrorsAboutTheCentre) {
    ShapeSpec square = box(ShapeKind::rectangle, 0, 0, 100, 100);
    square.angle = 45;
    const double half = 50 * std::sqrt(2.0);
    expectBox(outline(square).box(), {50 - half, 50 - half, 2 * half, 2 * half}, 1e-9);
    // Positive angles turn clockwise on screen: the top-left corner goes to the top.
    const std::vector<PathPoint> p = corners(outline(square));
    EXPECT_NEAR(p[0].x, 50, 1e-9);
    EXPECT_NEAR(p[0].y, 50 - half, 1e-9);

    ShapeSpec arrow = box(ShapeKind::arrow, 0, 0, 300, 100);
    arrow.mirror = true;
    const std::vector<PathPoint> m = corners(outline(arrow));
    EXPECT_EQ(m[3], (PathPoint{0, 50})); // the tip points left
    // Mirror first, then turn: a mirrored arrow turned a quarter points up.
    arrow.angle = 90;
    const std::vector<PathPoint> up = corners(outline(arrow));
    EXPECT_NEAR(up[3].x, 150, 1e-9);
    EXPECT_NEAR(up[3].y, 50 - 150, 1e-9);
    // Tiny or non-finite angles do not turn.
    for (double a : {0.0005, nan_}) {
        square.angle = a;
        EXPECT_EQ(outline(square).elements, outline(box(ShapeKind::rectangle, 0, 0, 100, 100)).elements);
    }
}

TEST(ShapeOutline, OutlineDataIsTheOutlineAsDrawn) {
    EXPECT_EQ(outlineData(box(ShapeKind::rectangle, 0, 0, 1, 1)), "F1 M0 0 L1 0 L1 1 L0 1 Z");
    ShapeSpec s = box(ShapeKind::path, 10, 10, 40, 20);
    s.pathData = "F0 M0 0 Q5 10 10 0 Z";
    s.angle = 30;
    const Outline o = shapeOutline(s);
    const std::optional<Outline> back = parsePathData(outlineData(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->rule, FillRule::evenOdd);
    ASSERT_EQ(back->path.elements.size(), o.path.elements.size());
    expectBox(back->path.box(), o.path.box(), 0.001);
}

// Drawing

TEST(ShapeDrawing, FillIsStraightAlphaColour) {
    ShapeSpec s = box(ShapeKind::rectangle, 10, 10, 40, 30);
    s.fill = 0x80FF8020;
    const auto tiles = drawn(s);
    const uint32_t inside = tiles->get(30, 25);
    EXPECT_EQ(alphaOf(inside), 0x80u);
    EXPECT_NEAR(double(inside >> 16 & 255), 255, 1);
    EXPECT_NEAR(double(inside >> 8 & 255), 128, 1);
    EXPECT_NEAR(double(inside & 255), 32, 1);
    EXPECT_EQ(tiles->get(9, 25), 0u);
    EXPECT_EQ(tiles->get(50, 25), 0u);
    EXPECT_EQ(tiles->bounds(), (RectI{10, 10, 40, 30}));

    s.fill = 0xFF3366CC;
    EXPECT_EQ(drawn(s)->get(10, 10), 0xFF3366CCu);
}

TEST(ShapeDrawing, NegativeWidthCoversTheSamePixels) {
    ShapeSpec positive = box(ShapeKind::rectangle, 10.5, 20.25, 60.5, 30);
    positive.hasStroke = true;
    positive.stroke = 0xFF0000FF;
    positive.strokeWidth = 3;
    ShapeSpec negative = positive;
    negative.x = 71;
    negative.w = -60.5;
    expectSamePixels(*drawn(positive), *drawn(negative));
}

TEST(ShapeDrawing, CapsuleEndsAreRound) {
    ShapeSpec s = box(ShapeKind::roundedRectangle, 0, 0, 100, 40);
    s.radius = 500;
    const auto tiles = drawn(s);
    EXPECT_EQ(alphaOf(tiles->get(1, 20)), 255u);
    EXPECT_EQ(tiles->get(2, 2), 0u);
    EXPECT_EQ(tiles->get(97, 37), 0u);
    EXPECT_EQ(alphaOf(tiles->get(50, 1)), 255u);
}

TEST(ShapeDrawing, ArrowHeadAndShaft) {
    ShapeSpec s = box(ShapeKind::arrow, 0, 0, 300, 100);
    const auto tiles = drawn(s);
    EXPECT_EQ(alphaOf(tiles->get(100, 50)), 255u); // shaft
    EXPECT_EQ(tiles->get(100, 20), 0u);            // beside the shaft
    EXPECT_EQ(alphaOf(tiles->get(215, 10)), 255u); // the head's back corner
    EXPECT_EQ(alphaOf(tiles->get(297, 50)), 255u); // near the tip
    EXPECT_EQ(tiles->get(295, 20), 0u);
}

TEST(ShapeDrawing, LineIsAlwaysStroked) {
    ShapeSpec line = box(ShapeKind::line, 10, 20, 100, 0);
    line.hasFill = false;
    line.hasStroke = false;
    line.fill = 0xFFFF0000;
    line.stroke = 0xFF00FF00;
    line.strokeWidth = 4;
    auto tiles = drawn(line);
    EXPECT_EQ(tiles->get(50, 19), 0xFFFF0000u);
    EXPECT_EQ(tiles->get(50, 21), 0xFFFF0000u);
    EXPECT_EQ(tiles->get(50, 23), 0u);
    // Butt caps: nothing beyond the ends.
    EXPECT_EQ(tiles->get(8, 20), 0u);
    EXPECT_EQ(tiles->get(111, 20), 0u);
    line.hasStroke = true;
    EXPECT_EQ(drawn(line)->get(50, 19), 0xFF00FF00u);
    // A line is never filled, even with its fill on.
    ShapeSpec diagonal = box(ShapeKind::line, 0, 0, 100, 100);
    diagonal.hasFill = true;
    diagonal.strokeWidth = 2;
    tiles = drawn(diagonal);
    EXPECT_EQ(tiles->get(80, 20), 0u);
    EXPECT_EQ(alphaOf(tiles->get(50, 50)), 255u);
}

TEST(ShapeDrawing, StrokeWidthFallsBackToHalfAPixel) {
    ShapeSpec line = box(ShapeKind::line, 0, 10, 50, 0);
    line.strokeWidth = 0.5;
    const auto thin = drawn(line);
    // Half a pixel across a pixel boundary: a quarter of each of the two rows.
    EXPECT_NEAR(double(alphaOf(thin->get(25, 9))), 64, 2);
    EXPECT_NEAR(double(alphaOf(thin->get(25, 10))), 64, 2);
    for (double w : {0.0, -3.0, nan_, 0.25}) {
        line.strokeWidth = w;
        expectSamePixels(*drawn(line), *thin);
    }
    line.strokeWidth = 1;
    EXPECT_NEAR(double(alphaOf(drawn(line)->get(25, 9))), 128, 2);
}

TEST(ShapeDrawing, StrokeIsCentredWithMiterCorners) {
    ShapeSpec s = box(ShapeKind::rectangle, 20, 20, 60, 40);
    s.hasFill = false;
    s.hasStroke = true;
    s.stroke = 0xFF102030;
    s.strokeWidth = 10;
    const auto tiles = drawn(s);
    EXPECT_EQ(tiles->get(16, 40), 0xFF102030u);
    EXPECT_EQ(tiles->get(24, 40), 0xFF102030u);
    EXPECT_EQ(tiles->get(14, 40), 0u);
    EXPECT_EQ(tiles->get(50, 40), 0u); // unfilled
    // Miter joins keep the outer corners square.
    EXPECT_EQ(tiles->get(15, 15), 0xFF102030u);
    EXPECT_EQ(tiles->bounds(), (RectI{15, 15, 70, 50}));
}

TEST(ShapeDrawing, NothingToPaintLeavesTheLayerEmpty) {
    ShapeSpec off = box(ShapeKind::ellipse, 0, 0, 50, 50);
    off.hasFill = false;
    off.hasStroke = false;
    ShapeSpec clear = box(ShapeKind::ellipse, 0, 0, 50, 50);
    clear.fill = 0x00FF0000;
    clear.hasStroke = true;
    clear.stroke = 0x0000FF00;
    ShapeSpec clearLine = box(ShapeKind::line, 0, 0, 50, 50);
    clearLine.fill = 0x00FFFFFF;
    ShapeSpec zero = box(ShapeKind::rectangle, 10, 10, 0, 0);
    for (const ShapeSpec& s : {off, clear, clearLine, zero}) EXPECT_TRUE(drawn(s)->bounds().isEmpty());

    // Only the fill drawn when the stroke is clear, and the reverse.
    ShapeSpec fillOnly = clear;
    fillOnly.fill = 0xFF000000;
    EXPECT_EQ(drawn(fillOnly)->get(25, 25), 0xFF000000u);
}

TEST(ShapeDrawing, PoseAndReplacedPlane) {
    ShapeLayer layer;
    *layer.shape = box(ShapeKind::rectangle, 0, 0, 100, 100);
    renderShape(layer);
    const std::shared_ptr<Tiles> before = layer.pixels;
    EXPECT_EQ(alphaOf(before->get(3, 3)), 255u);

    // A square turned 45 degrees covers a diamond.
    layer.shape->angle = 45;
    renderShape(layer);
    EXPECT_NE(layer.pixels, before);
    EXPECT_EQ(layer.pixels->get(3, 3), 0u);
    EXPECT_EQ(alphaOf(layer.pixels->get(50, -15)), 255u);
    EXPECT_EQ(alphaOf(layer.pixels->get(-15, 50)), 255u);
    // The old plane is untouched, for the undo states that share it.
    EXPECT_EQ(alphaOf(before->get(3, 3)), 255u);
    EXPECT_EQ(before->get(50, -15), 0u);
}

TEST(ShapeDrawing, EvenOddPathLeavesAHole) {
    ShapeSpec s = box(ShapeKind::path, 0, 0, 0, 0);
    const char* rings = " M0 0 L60 0 L60 60 L0 60 Z M20 20 L40 20 L40 40 L20 40 Z";
    s.pathData = std::string("F0") + rings;
    EXPECT_EQ(drawn(s)->get(30, 30), 0u);
    EXPECT_EQ(alphaOf(drawn(s)->get(10, 30)), 255u);
    s.pathData = std::string("F1") + rings;
    EXPECT_EQ(alphaOf(drawn(s)->get(30, 30)), 255u);
}

} // namespace

namespace {

TEST(ShapeDrawing, FarAndHugeShapes) {
    // Far from the origin: drawn where it is, at full precision.
    ShapeSpec far = box(ShapeKind::rectangle, 1e7, -2e7, 10, 10);
    const auto tiles = drawn(far);
    EXPECT_EQ(tiles->bounds(), (RectI{10000000, -20000000, 10, 10}));
    // Larger than a bitmap may be: cut at the right and bottom, the rest drawn.
    ShapeSpec huge = box(ShapeKind::line, 0, 5, 1e6, 0);
    huge.strokeWidth = 2;
    const auto cut = drawn(huge);
    EXPECT_EQ(alphaOf(cut->get(0, 4)), 255u);
    EXPECT_EQ(alphaOf(cut->get(15000, 4)), 255u);
    EXPECT_LE(cut->bounds().w, 16000);
}

} // namespace
