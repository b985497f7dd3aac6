#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Outlines.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorEngine/Vector/Warp.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace vintor {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

const RectD warpBox{0, 0, 200, 100};

TextSpec warpSpec(int64_t style, double bend, double h = 0, double v = 0) {
    TextSpec spec;
    spec.warp = style;
    spec.warpBend = bend;
    spec.warpH = h;
    spec.warpV = v;
    return spec;
}

TextSpec warpedText(const std::string& text, int64_t style, double bend) {
    TextSpec spec = warpSpec(style, bend);
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = 48;
    spec.x = 40;
    spec.y = 60;
    return spec;
}

void expectNear(PathPoint got, PathPoint want, const std::string& what, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

// The points a path passes through (moves and line ends), in order.
std::vector<PathPoint> pathPoints(const PlatformPath& path) {
    std::vector<PathPoint> out;
    for (const auto& e : path.elements)
        if (e.op == PlatformPath::Op::move || e.op == PlatformPath::Op::line) out.push_back(e.p1);
    return out;
}

TEST(TextWarp, ArcBendsTheCentreLineOnACircle) {
    expectNear(Vector::warpPoint({0, 50}, warpBox, warpSpec(1, 50)), {0, 75}, "left end, bend 50");
    expectNear(Vector::warpPoint({200, 50}, warpBox, warpSpec(1, 50)), {200, 75}, "right end, bend 50");
    expectNear(Vector::warpPoint({100, 50}, warpBox, warpSpec(1, 50)), {100, 50}, "middle stays");
    expectNear(Vector::warpPoint({0, 50}, warpBox, warpSpec(1, -50)), {0, 25}, "left end, bend -50");

    // At bend 100 the ends, seen from the circle's centre below the middle, are
    // 2 * 2 * atan(0.5) apart.
    TextSpec full = warpSpec(1, 100);
    PathPoint left = Vector::warpPoint({0, 50}, warpBox, full), right = Vector::warpPoint({200, 50}, warpBox, full);
    double theta = 2 * std::atan(0.5), R = 100 / std::sin(theta);
    PathPoint centre{100, 50 + R};
    double span = std::atan2(right.x - centre.x, centre.y - right.y) - std::atan2(left.x - centre.x, centre.y - left.y);
    EXPECT_NEAR(span * 180 / std::numbers::pi, 106.26, 0.01);

    // Beyond the box the Arc goes on around the circle (u is not limited).
    PathPoint beyond = Vector::warpPoint({300, 50}, warpBox, full);
    EXPECT_NEAR(std::hypot(beyond.x - centre.x, beyond.y - centre.y), R, 1e-6);
    EXPECT_GT(beyond.y, right.y);
}

TEST(TextWarp, EveryStyleMovesAPointByItsFormula) {
    // Bend 50 on the box (0, 0, 200, 100): the point (50, 25) lies half way to
    // the left and the top edges (u = v = t = -0.5).
    struct Case {
        int64_t style;
        PathPoint want;
    };
    const Case cases[] = {
        {2, {50, 20.3125}},  {3, {50, 10.9375}},         {4, {50, -1.25}},
        {5, {50, 17.5}},     {6, {50, 25}},              {7, {50, 15.625}},
        {8, {50, 55}},       {9, {50, 48.0265248501}},   {10, {50, 17.9289321881}},
        {11, {50, 37.5}},    {12, {41.40625, 21.875}},   {13, {41.2109375, 21.484375}},
        {14, {50, 29.6875}}, {15, {61.4556573904, 9.5113145089}},
    };
    for (const Case& c : cases)
        expectNear(Vector::warpPoint({50, 25}, warpBox, warpSpec(c.style, 50)), c.want, std::string(Vector::warpStyles[size_t(c.style)]));

    // Fisheye, Inflate and Twist count the offset across at the scale along on
    // this wide box; on a square one both scales agree and the ellipse is a
    // circle: (25, 25) lies half way to the left and top edges.
    const RectD square{0, 0, 100, 100};
    expectNear(Vector::warpPoint({25, 25}, square, warpSpec(12, 50)), {21.875, 21.875}, "Fisheye, square");
    expectNear(Vector::warpPoint({25, 25}, square, warpSpec(13, 50)), {21.484375, 21.484375}, "Inflate, square");
    expectNear(Vector::warpPoint({25, 25}, square, warpSpec(15, 50)), {31.3589136637, 19.9581974541}, "Twist, square");
    // Arc Lower and Arc Upper lift an edge by at most 80 % of the height: at
    // bend 100 on a box ten times longer than high the middle keeps a fifth.
    const RectD line{0, 0, 1000, 100};
    expectNear(Vector::warpPoint({500, 100}, line, warpSpec(2, 100)), {500, 20}, "Arc Lower, long line");
    expectNear(Vector::warpPoint({500, 0}, line, warpSpec(3, -100)), {500, 80}, "Arc Upper, long line");

    // The distortions alone: horizontal moves across by 0.5 H t (c + dc), vertical along by 0.5 V v (a + da).
    expectNear(Vector::warpPoint({50, 25}, warpBox, warpSpec(0, 0, 50, 0)), {50, 28.125}, "horizontal distortion");
    expectNear(Vector::warpPoint({50, 25}, warpBox, warpSpec(0, 0, 0, 50)), {56.25, 25}, "vertical distortion");
}

TEST(TextWarp, NeutralSettingsLeavePointsAlone) {
    const PathPoint points[] = {{0, 0}, {50, 25}, {100, 50}, {180, 90}, {-40, 130}};
    for (int64_t style = -1; style <= 16; ++style) {
        for (PathPoint p : points) {
            const std::string what = "style " + std::to_string(style);
            expectNear(Vector::warpPoint(p, warpBox, warpSpec(style, 0)), p, what + ", bend 0");
            // Bend and distortions that are not finite count as 0.
            for (double bad : {nan, inf, -inf})
                expectNear(Vector::warpPoint(p, warpBox, warpSpec(style, bad, bad, bad)), p, what + ", not finite");
            // A box without area, or one that is not finite, changes nothing.
            for (RectD box : {RectD{0, 0, 0, 100}, RectD{0, 0, 200, -1}, RectD{nan, 0, 200, 100}, RectD::null()})
                expectNear(Vector::warpPoint(p, box, warpSpec(style, 50, 30, 30)), p, what + ", flat box");
        }
    }
    // Styles outside 1...15 apply the distortions only.
    for (int64_t style : {0, -3, 16, 99}) {
        expectNear(Vector::warpPoint({50, 25}, warpBox, warpSpec(style, 80)), {50, 25}, "bend without style");
        expectNear(Vector::warpPoint({50, 25}, warpBox, warpSpec(style, 80, 50, 0)), {50, 28.125}, "distortion");
    }
    // Bend 0 with a distortion still changes every style's result.
    for (int64_t style = 1; style <= 15; ++style) {
        PathPoint moved = Vector::warpPoint({50, 25}, warpBox, warpSpec(style, 0, 50, 0));
        EXPECT_NEAR(moved.y, 28.125, 1e-9) << style;
    }
}

TEST(TextWarp, VerticalSwapsTheAxes) {
    // The same style on the transposed box and point gives the transposed result.
    const RectD tall{0, 0, 100, 200};
    const PathPoint points[] = {{25, 50}, {0, 100}, {90, 10}, {50, 180}};
    for (int64_t style = 1; style <= 15; ++style) {
        TextSpec across = warpSpec(style, 40, 20, -30);
        TextSpec along = across;
        along.warpVertical = true;
        for (PathPoint p : points) {
            PathPoint flat = Vector::warpPoint({p.y, p.x}, warpBox, across);
            expectNear(Vector::warpPoint(p, tall, along), {flat.y, flat.x}, std::string(Vector::warpStyles[size_t(style)]));
        }
    }
    TextSpec arc = warpSpec(1, 50);
    arc.warpVertical = true;
    expectNear(Vector::warpPoint({50, 0}, tall, arc), {75, 0}, "vertical arc end");
}

TEST(TextWarp, FlattenCutsCurvesByTheirControlPolygon) {
    PlatformPath path;
    path.moveTo({0, 0});
    path.curveTo({25, 0}, {75, 0}, {100, 0}); // control polygon 100 long
    path.moveTo({7, 7});                       // a lone move
    path.moveTo({5, 5});
    path.curveTo({5, 5}, {5, 5}, {5, 5});      // zero length
    path.moveTo({0, 0});
    path.quadTo({10, 0}, {10, 10});            // control polygon 20 long
    path.lineTo({0, 10});
    path.closeSubpath();
    auto figures = Vector::flatten(path, 0.2);
    ASSERT_EQ(figures.size(), 3u);

    EXPECT_EQ(figures[0].points.size(), 25u); // 24 pieces
    EXPECT_FALSE(figures[0].closed);
    EXPECT_EQ(figures[0].points.back(), std::make_pair(100.0, 0.0));
    EXPECT_NEAR(figures[0].points[12].first, 50, 1e-9);

    EXPECT_EQ(figures[1].points.size(), 3u); // a zero-length curve still gives 2 pieces
    for (auto p : figures[1].points) EXPECT_EQ(p, std::make_pair(5.0, 5.0));

    // steps(20) = 2 * ceil(sqrt(20 / 0.8)) = 10, then the line's end.
    EXPECT_EQ(figures[2].points.size(), 12u);
    EXPECT_TRUE(figures[2].closed);
    EXPECT_NEAR(figures[2].points[5].first, 7.5, 1e-9);
    EXPECT_NEAR(figures[2].points[5].second, 2.5, 1e-9);

    // The piece count stays within 2...100; a tolerance that is not finite cuts as finely as 0.0125.
    PlatformPath huge;
    huge.moveTo({0, 0});
    huge.curveTo({1e6, 0}, {1e6, 1e6}, {0, 1e6});
    EXPECT_EQ(Vector::flatten(huge, 0.2)[0].points.size(), 101u);
    EXPECT_EQ(Vector::flatten(path, nan)[0].points.size(), 91u);
}

TEST(TextWarp, BendCutsStraightEdgesBySize) {
    struct Case {
        double size;
        double length;
        size_t pieces;
    };
    const Case cases[] = {
        {48, 50, 17},      // step 3
        {nan, 30, 40},     // step 0.75
        {2, 30, 40},       // 2 / 16 is below 0.75
        {12, 30, 40},      // exactly 0.75
        {48, 10000, 400},  // at most 400 sub-steps
        {48, 0, 1},        // a point repeated: only its end
    };
    for (const Case& c : cases) {
        TextSpec spec;
        spec.size = c.size;
        Polyline edge{{{0, 0}, {c.length, 0}}, false};
        PlatformPath bent = Vector::bend({edge}, {0, -10, 50, 20}, spec);
        ASSERT_EQ(bent.elements.size(), c.pieces + 1) << c.size << " " << c.length;
        EXPECT_EQ(bent.elements.front().op, PlatformPath::Op::move);
        for (size_t j = 1; j < bent.elements.size(); ++j)
            EXPECT_NEAR(bent.elements[j].p1.x, c.length * double(j) / double(c.pieces), 1e-9);
    }
    // A closed figure's closing edge is cut the same way and the figure closed.
    TextSpec spec;
    spec.size = 48;
    Polyline square{{{0, 0}, {6, 0}, {6, 6}, {0, 6}}, true};
    PlatformPath bent = Vector::bend({square}, {0, 0, 6, 6}, spec);
    ASSERT_EQ(bent.elements.size(), 1u + 4 * 2 + 1);
    EXPECT_EQ(bent.elements.back().op, PlatformPath::Op::close);
    expectNear(bent.elements[bent.elements.size() - 2].p1, {0, 0}, "back to the start");
    expectNear(bent.elements[bent.elements.size() - 3].p1, {0, 3}, "closing edge halved");
}

TEST(TextWarp, StraightGlyphEdgesAreCutBySize) {
    // "I" is straight edges only: each is cut into pieces of at most size / 16,
    // not flattened as a curve first.
    TextSpec spec = warpedText("I", 1, 0);
    spec.underline = true;
    const double step = 48.0 / 16;
    auto pieces = [&](PathPoint a, PathPoint b) {
        return std::max<size_t>(size_t(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / step)), 1);
    };
    size_t want = 0;
    PathPoint first, last;
    for (const auto& e : Vector::letters(spec).elements) {
        if (e.op == PlatformPath::Op::move) {
            first = last = e.p1;
            want += 1;
        } else if (e.op == PlatformPath::Op::line) {
            want += pieces(last, e.p1);
            last = e.p1;
        } else {
            ASSERT_EQ(e.op, PlatformPath::Op::close) << "a curve in a straight letter";
            want += pieces(last, first) + 1;
        }
    }
    PlatformPath bent = Vector::warped(spec);
    EXPECT_EQ(bent.elements.size(), want);
    PathPoint previous;
    for (const auto& e : bent.elements) {
        if (e.op == PlatformPath::Op::line) {
            EXPECT_LE(std::hypot(e.p1.x - previous.x, e.p1.y - previous.y), step + 1e-9);
        }
        if (e.op != PlatformPath::Op::close) previous = e.p1;
    }
}

TEST(TextWarp, WarpedOutline) {
    // A text without outline gives an empty path and an empty layer.
    for (const char* text : {"", "   "}) {
        TextSpec spec = warpedText(text, 1, 50);
        EXPECT_TRUE(Vector::warped(spec).elements.empty()) << '"' << text << '"';
        auto layer = std::make_shared<TextLayer>();
        *layer->text = spec;
        Vector::renderWarped(*layer);
        EXPECT_TRUE(layer->pixels->bounds().w == 0 || layer->pixels->bounds().h == 0);
    }

    // Every glyph has its outline, also far from the origin and from the first glyph.
    TextSpec far = warpedText(std::string(60, 'W'), 1, 0);
    far.x = 9000;
    far.y = -7000;
    RectD farBox = Vector::letters(far).box();
    Vector::TextLayout farLayout = Vector::layout(far);
    EXPECT_NEAR(farBox.x, 9000, 3);
    EXPECT_NEAR(farBox.x + farBox.w, 9000 + farLayout.lines[0].width, 3);

    // Bend 0 without distortions keeps the outline where the plain text lies;
    // settings that are not finite do the same.
    TextSpec flat = warpedText("Warp", 1, 0);
    RectD plainBox = Vector::letters(flat).box();
    RectD flatBox = Vector::warped(flat).box();
    EXPECT_NEAR(flatBox.x, plainBox.x, 0.5);
    EXPECT_NEAR(flatBox.y, plainBox.y, 0.5);
    EXPECT_NEAR(flatBox.w, plainBox.w, 0.5);
    EXPECT_NEAR(flatBox.h, plainBox.h, 0.5);
    for (int64_t style = 1; style <= 15; ++style) {
        TextSpec neutral = warpedText("Warp", style, nan);
        neutral.warpH = inf;
        neutral.warpV = -inf;
        EXPECT_EQ(Vector::warped(neutral).elements, Vector::warped(flat).elements) << style;
    }

    // An Arc of bend 50 lowers the ends of the text: below its middle.
    PlatformPath arc = Vector::warped(warpedText("WWWWWWWW", 1, 50));
    RectD arcBox = arc.box();
    double leftTop = inf, middleTop = inf;
    for (PathPoint p : pathPoints(arc)) {
        if (p.x < arcBox.x + 0.1 * arcBox.w) leftTop = std::min(leftTop, p.y);
        if (std::abs(p.x - (arcBox.x + arcBox.w / 2)) < 0.05 * arcBox.w) middleTop = std::min(middleTop, p.y);
    }
    EXPECT_GT(leftTop, middleTop + 10);

    // The pose is applied after the warp: a quarter turn about the anchor.
    TextSpec turned = warpedText("Warp", 9, 60);
    TextSpec upright = turned;
    turned.angle = 90;
    auto a = pathPoints(Vector::warped(upright)), b = pathPoints(Vector::warped(turned));
    ASSERT_EQ(a.size(), b.size());
    ASSERT_FALSE(a.empty());
    for (size_t i = 0; i < a.size(); i += 7) {
        PathPoint want = Vector::Affine::rotation(90).then(Vector::Affine::translation(40, 60))
                             .apply(a[i].x - 40, a[i].y - 60);
        expectNear(b[i], want, "turned", 1e-6);
    }
}

TEST(TextWarp, RenderDrawsTheBentText) {
    auto layer = std::make_shared<TextLayer>();
    *layer->text = warpedText("Arc", 1, 50);
    Vector::render(*layer);
    RectI drawn = layer->pixels->bounds();
    RectD box = Vector::warped(*layer->text).box();
    ASSERT_GT(drawn.w, 0);
    // The pixels cover the bent outline's box, antialiased edges aside.
    EXPECT_NEAR(double(drawn.x), box.x, 1.5);
    EXPECT_NEAR(double(drawn.x + drawn.w), box.x + box.w, 1.5);
    EXPECT_NEAR(double(drawn.y), box.y, 1.5);
    EXPECT_NEAR(double(drawn.y + drawn.h), box.y + box.h, 1.5);

    // A colour without alpha draws nothing; half alpha draws at half opacity.
    layer->text->color = 0x00FF0000;
    Vector::render(*layer);
    bool any = false;
    RectI b = layer->pixels->bounds();
    for (int64_t y = b.y; y < b.y + b.h && !any; ++y)
        for (int64_t x = b.x; x < b.x + b.w && !any; ++x) any = (layer->pixels->get(x, y) >> 24) != 0;
    EXPECT_FALSE(any);
    layer->text->color = 0x80FF0000;
    Vector::render(*layer);
    uint32_t most = 0;
    b = layer->pixels->bounds();
    for (int64_t y = b.y; y < b.y + b.h; ++y)
        for (int64_t x = b.x; x < b.x + b.w; ++x) most = std::max(most, layer->pixels->get(x, y) >> 24);
    EXPECT_EQ(most, 0x80u);
}

// Twice the signed area of a closed polyline.
double signedArea(const std::vector<PathPoint>& ring) {
    double sum = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        PathPoint p = ring[i], q = ring[(i + 1) % ring.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

// How many pairs of edges of a closed polyline cross, not counting neighbours
// and crossings within tolerance of an edge's end.
int selfCrossings(const std::vector<PathPoint>& ring, double tolerance) {
    const size_t n = ring.size();
    int count = 0;
    for (size_t i = 0; i < n; ++i) {
        PathPoint p = ring[i], p2 = ring[(i + 1) % n];
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            PathPoint q = ring[j], q2 = ring[(j + 1) % n];
            double rx = p2.x - p.x, ry = p2.y - p.y, sx = q2.x - q.x, sy = q2.y - q.y;
            double denom = rx * sy - ry * sx;
            if (denom == 0) continue;
            double s = ((q.x - p.x) * sy - (q.y - p.y) * sx) / denom;
            double u = ((q.x - p.x) * ry - (q.y - p.y) * rx) / denom;
            double lr = std::hypot(rx, ry), ls = std::hypot(sx, sy);
            if (s * lr > tolerance && (1 - s) * lr > tolerance && u * ls > tolerance && (1 - u) * ls > tolerance) ++count;
        }
    }
    return count;
}

// The closed figures of a path, as the points of their moves and lines.
std::vector<std::vector<PathPoint>> rings(const PlatformPath& path) {
    std::vector<std::vector<PathPoint>> out;
    for (const auto& e : path.elements) {
        if (e.op == PlatformPath::Op::move) out.emplace_back(1, e.p1);
        else if (e.op == PlatformPath::Op::line && !out.empty()) out.back().push_back(e.p1);
        else if (e.op == PlatformPath::Op::close && !out.empty() && out.back().size() > 1
                 && out.back().back() == out.back().front())
            out.back().pop_back();
    }
    return out;
}

TEST(TextWarp, NoStyleFoldsItsBox) {
    // The area a small square around any point of the box covers after the
    // warp never turns negative: nothing is turned inside out, on boxes from
    // four times taller than long to ten times longer, either way round.
    for (double aspect : {0.25, 0.5, 1.0, 2.0, 5.0, 10.0}) {
        const RectD box{-30, 20, 100 * aspect, 100};
        for (int64_t style = 1; style <= 15; ++style)
            for (double bend : {-100.0, -50.0, 50.0, 100.0})
                for (bool vertical : {false, true}) {
                    TextSpec spec = warpSpec(style, bend);
                    spec.warpVertical = vertical;
                    double worst = inf;
                    for (int i = 1; i < 40; ++i)
                        for (int j = 1; j < 40; ++j) {
                            const double x = box.x + box.w * i / 40, y = box.y + box.h * j / 40, e = 1e-4;
                            PathPoint p = Vector::warpPoint({x, y}, box, spec);
                            PathPoint px = Vector::warpPoint({x + e, y}, box, spec);
                            PathPoint py = Vector::warpPoint({x, y + e}, box, spec);
                            double det = ((px.x - p.x) * (py.y - p.y) - (px.y - p.y) * (py.x - p.x)) / (e * e);
                            worst = std::min(worst, det);
                        }
                    EXPECT_GE(worst, -1e-6) << Vector::warpStyles[size_t(style)] << ", aspect " << aspect << ", bend "
                                            << bend << (vertical ? ", vertical" : "");
                }
    }
}

TEST(TextWarp, LensesKeepTheLettersOfALongLineApart) {
    // Each stem of a long row of I's keeps to its own place along the line:
    // on the line's whole height it stays left of the next one.
    for (int64_t style : {12, 13})
        for (double bend : {50.0, -50.0, 100.0, -100.0}) {
            const std::string what = std::string(Vector::warpStyles[size_t(style)]) + ", bend " + std::to_string(bend);
            auto stems = rings(Vector::warped(warpedText(std::string(24, 'I'), style, bend)));
            ASSERT_EQ(stems.size(), 24u) << what;
            std::vector<std::pair<double, double>> spans;
            for (const auto& stem : stems) {
                auto [low, high] = std::minmax_element(stem.begin(), stem.end(),
                                                       [](PathPoint p, PathPoint q) { return p.x < q.x; });
                spans.emplace_back(low->x, high->x);
            }
            std::sort(spans.begin(), spans.end());
            for (size_t i = 1; i < spans.size(); ++i)
                EXPECT_LT(spans[i - 1].second, spans[i].first) << what << ", stem " << i;
        }
}

TEST(TextWarp, LettersStayWholeShapes) {
    // Every figure of a warped text stays a simple shape that winds the way
    // it did: no edge crosses another of its own figure.
    struct Case {
        int64_t style;
        double bend;
        double h;
        bool vertical;
    };
    const Case cases[] = {
        {15, 50, 0, false},  {15, -50, 0, false}, {15, 100, 0, false}, {15, 50, 0, true},
        {1, 50, 30, true},   {1, -100, 0, true},  {2, 100, 0, false},  {3, -100, 0, false},
        {12, 50, 0, false},  {13, -50, 0, false},
    };
    for (const Case& c : cases) {
        TextSpec spec = warpedText("Warp Text", c.style, c.bend);
        spec.warpH = c.h;
        spec.warpVertical = c.vertical;
        const std::string what = std::string(Vector::warpStyles[size_t(c.style)]) + ", bend " +
                                 std::to_string(c.bend) + (c.vertical ? ", vertical" : "");
        TextSpec plain = spec;
        plain.warpBend = 0;
        plain.warpH = 0;
        auto before = rings(Vector::warped(plain)), after = rings(Vector::warped(spec));
        ASSERT_EQ(before.size(), after.size()) << what;
        for (size_t k = 0; k < after.size(); ++k) {
            EXPECT_EQ(selfCrossings(after[k], 0.05), 0) << what << ", figure " << k;
            EXPECT_GT(signedArea(after[k]) * signedArea(before[k]), 0) << what << ", figure " << k;
        }
    }
}

TEST(TextWarp, ThickBoxesArcWithinTheirBounds) {
    // A vertical Arc of a line longer than it is high, with and without a
    // horizontal distortion: the outline stays within the text's box and every
    // letter keeps its way up (turned inside out about the circle's centre,
    // the far letters stood on their heads). Figures are compared point by
    // point with the unbent text, cut the same way.
    for (double bend : {50.0, -50.0, 100.0})
        for (double h : {0.0, 30.0}) {
            TextSpec spec = warpedText("Warp", 1, bend);
            spec.warpVertical = true;
            spec.warpH = h;
            const std::string what = "bend " + std::to_string(bend) + ", H " + std::to_string(h);
            RectD bent = Vector::warped(spec).box(), frame = Vector::textBox(spec);
            ASSERT_FALSE(bent.isNull()) << what;
            EXPECT_GE(bent.x, frame.x) << what;
            EXPECT_GE(bent.y, frame.y) << what;
            EXPECT_LE(bent.x + bent.w, frame.x + frame.w) << what;
            EXPECT_LE(bent.y + bent.h, frame.y + frame.h) << what;

            TextSpec plain = spec;
            plain.warpBend = 0;
            plain.warpH = 0;
            auto before = rings(Vector::warped(plain)), after = rings(Vector::warped(spec));
            ASSERT_EQ(before.size(), after.size()) << what;
            for (size_t k = 0; k < after.size(); ++k) {
                ASSERT_EQ(before[k].size(), after[k].size()) << what;
                auto byY = [](PathPoint p, PathPoint q) { return p.y < q.y; };
                auto [top, bottom] = std::minmax_element(before[k].begin(), before[k].end(), byY);
                auto [low, high] = std::minmax_element(after[k].begin(), after[k].end(), byY);
                const double middle = (low->y + high->y) / 2;
                EXPECT_LT(after[k][size_t(top - before[k].begin())].y, middle) << what << ", figure " << k;
                EXPECT_GT(after[k][size_t(bottom - before[k].begin())].y, middle) << what << ", figure " << k;
            }
        }
}

TEST(TextWarp, RightToLeftLinesReadFromTheRight) {
    // The first letter typed stands rightmost, plain and warped; Arabic
    // letters join, so a joined word is narrower than its letters set apart.
    struct Case {
        const char* font;
        std::string word;
        std::string first;
        std::vector<std::string> apart;
    };
    const Case cases[] = {
        {"DejaVu Sans", "\u05E9\u05DC\u05D5\u05DD", "\u05E9", {}},
        {"Noto Sans Arabic", "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645", "\u0627",
         {"\u0639", "\u0644", "\u064A", "\u0643", "\u0645"}},
    };
    for (const Case& c : cases) {
        TextSpec whole = warpedText(c.word, 1, 50), first = whole;
        whole.font = first.font = c.font;
        first.text = c.first;
        auto points = [](const PlatformPath& path) {
            std::vector<PathPoint> out;
            for (const Polyline& figure : Vector::flatten(path, 0.2))
                for (auto [x, y] : figure.points) out.push_back({x, y});
            return out;
        };
        const PlatformPath wholeOutline = Vector::letters(whole);
        const RectD box = wholeOutline.box(), firstBox = Vector::letters(first).box();
        ASSERT_FALSE(box.isNull()) << c.font;
        ASSERT_FALSE(firstBox.isNull()) << c.font;
        const double dx = (box.x + box.w) - (firstBox.x + firstBox.w);
        EXPECT_GT(dx, box.w / 2) << c.font;
        const std::vector<PathPoint> all = points(wholeOutline), bent = pathPoints(Vector::warped(whole));
        auto near = [](const std::vector<PathPoint>& in, PathPoint p) {
            return std::any_of(in.begin(), in.end(), [&](PathPoint q) { return std::hypot(q.x - p.x, q.y - p.y) < 0.01; });
        };
        for (PathPoint p : points(Vector::letters(first))) {
            PathPoint moved{p.x + dx, p.y};
            ASSERT_TRUE(near(all, moved)) << c.font << ": the first letter is not the rightmost";
            ASSERT_TRUE(near(bent, Vector::warpPoint(moved, box, whole))) << c.font << ": warped";
        }
        if (c.apart.empty()) continue;
        TextSpec word = whole;
        word.text = c.word.substr(c.word.find(' ') + 1);
        double apart = 0;
        for (const std::string& letter : c.apart) {
            TextSpec one = whole;
            one.text = letter;
            apart += Vector::letters(one).box().w;
        }
        EXPECT_LT(Vector::letters(word).box().w, 0.8 * apart) << c.font;
    }
}

} // namespace
} // namespace vintor

namespace vintor {
namespace {

// Text layer pixels laid over white into one picture, as straight colour.
void overWhite(Bitmap32& sheet, const Tiles& tiles) {
    for (int64_t y = 0; y < sheet.h; ++y)
        for (int64_t x = 0; x < sheet.w; ++x) {
            uint32_t p = tiles.get(x, y), a = p >> 24;
            if (a == 0) continue;
            uint32_t under = sheet(x, y), out = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                uint32_t c = (p >> shift) & 255, b = (under >> shift) & 255;
                out |= ((c * a + b * (255 - a) + 127) / 255) << shift;
            }
            sheet(x, y) = out;
        }
}

// A sheet to look at, not a check: every warp style, a vertically bent text, a
// path text, strong bends on a long line, right-to-left lines and vertical
// text, plain and warped, written to $VINTOR_WARP_SHEET (default /tmp/warp-sheet.png).
// Run with --gtest_also_run_disabled_tests --gtest_filter='TextWarpSheet.*'.
TEST(TextWarpSheet, DISABLED_Write) {
    constexpr int64_t cellW = 360, cellH = 200, columns = 4, cells = 32;
    Bitmap32 sheet(cellW * columns, cellH * (cells + columns - 1) / columns);
    for (int64_t i = 0; i < sheet.w * sheet.h; ++i) sheet.px[i] = 0xFFFFFFFFu;
    auto draw = [&](const TextSpec& spec) {
        auto layer = std::make_shared<TextLayer>();
        *layer->text = spec;
        Vector::render(*layer);
        overWhite(sheet, *layer->pixels);
    };
    // Arabic "peace be upon you" and Hebrew "peace world", each starting with
    // the letter that must stand rightmost.
    const std::string arabic = "\u0627\u0644\u0633\u0644\u0627\u0645 \u0639\u0644\u064A\u0643\u0645";
    const std::string hebrew = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
    struct Extra {
        const char* label;
        std::string text;
        int64_t style;
        double bend;
        const char* font;
        bool vertical = false;
        bool warpVertical = false;
    };
    const Extra extras[] = {
        {"2 Arc Lower, bend 100, long", "A long line of warped text", 2, 100, "DejaVu Sans"},
        {"3 Arc Upper, bend -100, long", "A long line of warped text", 3, -100, "DejaVu Sans"},
        {"15 Twist, bend 100", "Warp Text", 15, 100, "DejaVu Sans"},
        {"12 Fisheye, bend -50", "Warp Text", 12, -50, "DejaVu Sans"},
        {"Arabic, plain", arabic, 0, 0, "Noto Sans Arabic"},
        {"Arabic, 1 Arc", arabic, 1, 50, "Noto Sans Arabic"},
        {"Arabic, 9 Wave", arabic, 9, 50, "Noto Sans Arabic"},
        {"Arabic, 12 Fisheye", arabic, 12, 50, "Noto Sans Arabic"},
        {"Hebrew, plain", hebrew, 0, 0, "DejaVu Sans"},
        {"Hebrew, 1 Arc", hebrew, 1, 50, "DejaVu Sans"},
        {"Hebrew, 15 Twist", hebrew, 15, 50, "DejaVu Sans"},
        {"vertical text, plain", "Warp", 0, 0, "DejaVu Sans", true},
        {"vertical text, 1 Arc", "Warp", 1, 50, "DejaVu Sans", true},
        {"vertical text, 1 Arc, vertical", "Warp", 1, 50, "DejaVu Sans", true, true},
    };
    for (int64_t cell = 0; cell < cells; ++cell) {
        double left = double(cell % columns * cellW), top = double(cell / columns * cellH);
        TextSpec label;
        label.font = "DejaVu Sans";
        label.size = 14;
        label.color = 0xFF707070;
        label.x = left + 8;
        label.y = top + 4;
        TextSpec spec = warpedText("Warp Text", cell <= 15 ? cell : 1, 50);
        spec.x = left + 40;
        spec.y = top + 70;
        spec.color = 0xFF1040A0;
        if (cell <= 15) {
            label.text = std::to_string(cell) + " " + std::string(Vector::warpStyles[size_t(cell)]);
        } else if (cell == 16) {
            label.text = "1 Arc, vertical, H 30";
            spec.text = "Warp";
            spec.warpVertical = true;
            spec.warpH = 30;
            spec.x = left + 150;
            spec.y = top + 30;
        } else if (cell == 17) {
            label.text = "on a path";
            spec.text = "Text along a path, once around";
            spec.size = 28;
            spec.onPath = std::vector<double>{left + 30, top + 170, left + 120, top + 40, left + 220, top + 160,
                                              left + 340, top + 60};
        } else {
            const Extra& e = extras[size_t(cell - 18)];
            label.text = e.label;
            spec.text = e.text;
            spec.warp = e.style;
            spec.warpBend = e.bend;
            spec.font = e.font;
            spec.vertical = e.vertical;
            spec.warpVertical = e.warpVertical;
            if (e.vertical) {
                spec.size = 32;
                spec.x = left + 170;
                spec.y = top + 24;
            }
            if (e.text.size() > 20 && e.font == std::string("DejaVu Sans")) {
                spec.size = 24;
                spec.x = left + 20;
            }
        }
        draw(label);
        draw(spec);
    }
    auto png = ImageCodecs::encodePng(sheet.px, sheet.w, sheet.h, 72);
    const char* target = std::getenv("VINTOR_WARP_SHEET");
    writeSafely(target ? target : "/tmp/warp-sheet.png", png.data(), png.size());
    SUCCEED();
}

} // namespace
} // namespace vintor
