/*
 * Supplies the built-in custom shapes as named path strings on a 0 to 100 scale with y pointing
 * down. Simple outlines are written out by hand, while round, spiky or repeated ones are assembled
 * from polygon and circle pieces, each ending in a space so that they can be joined. Numbers
 * computed for those pieces go through n, which keeps them short. Holes depend on winding: outer
 * outlines and holes must run in opposite directions. The table is built on first use and then
 * shared.
 */
#include "VintorEngine/Vector/CustomShapes.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <cmath>
#include <numbers>

namespace vintor::CustomShapes {

namespace {

struct ShapePoint {
    double x = 0;
    double y = 0;
};

double radians(double degrees) { return degrees * std::numbers::pi / 180; }

// "M x y L x y ... Z ": a closed polygon, every number through n.
std::string polygon(const std::vector<ShapePoint>& points) {
    std::string s;
    // Three points (0, 0), (10, 0), (10, 5) give "M0 0 L10 0 L10 5 Z ". An empty list would leave
    // a bare "Z ".
    for (size_t i = 0; i < points.size(); ++i) {
        s += i == 0 ? "M" : "L";
        s += n(points[i].x) + " " + n(points[i].y) + " ";
    }
    return s + "Z ";
}

// 48 points round an ellipse with radii rx and ry turned by turn degrees.
std::vector<ShapePoint> ellipse(double cx, double cy, double rx, double ry, double turn) {
    const double c = std::cos(radians(turn)), s = std::sin(radians(turn));
    std::vector<ShapePoint> points;
    for (int i = 0; i < 48; ++i) {
        const double t = i * 2 * std::numbers::pi / 48;
        // The point is taken on the unturned ellipse, then rotated and moved to the centre. With
        // rx = 10 and turn = 90, the first point lies 10 below the centre. Rising t runs clockwise
        // on screen, the same way as a circle that is no hole.
        points.push_back({cx + rx * std::cos(t) * c - ry * std::sin(t) * s,
                          cy + rx * std::cos(t) * s + ry * std::sin(t) * c});
    }
    return points;
}

// k points round (50, 50) from straight up, radius r0 for even places and r1 for odd ones.
std::vector<ShapePoint> star(int k, double r0, double r1) {
    std::vector<ShapePoint> points;
    for (int i = 0; i < k; ++i) {
        const double a = radians(i * 360.0 / k - 90);
        // k has to be even, or two outer points would meet where the ring closes. 24 places make
        // 12 tips, the first at (50, 0) when r0 is 50.
        const double r = i % 2 == 0 ? r0 : r1;
        points.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    return points;
}

// "x y" of the point at radius r and angle degrees round (50, 50).
std::string at(double r, double degrees) {
    return n(50 + r * std::cos(radians(degrees))) + " " + n(50 + r * std::sin(radians(degrees)));
}

// The leading "F1" selects the nonzero fill rule, under which overlapping pieces wound the same
// way stay solid and a piece wound the other way cuts a hole. Frame does this by hand: its outer
// square runs clockwise and its inner one counterclockwise. Sun, gear and flower bring their own
// prefix.
std::vector<Shape> make() {
    return {
        {"Arrow", "F1 M0 35 H58 V12 L100 50 L58 88 V65 H0 Z"},
        {"Double Arrow", "F1 M0 50 L25 18 V37 H75 V18 L100 50 L75 82 V63 H25 V82 Z"},
        {"Curved Arrow", "F1 M8 95 C8 45 35 22 66 22 V4 L96 32 L66 60 V42 C46 42 28 58 28 95 Z"},
        {"Chevron", "F1 M0 0 H55 L100 50 L55 100 H0 L45 50 Z"},
        {"Check Mark", "F1 M4 55 L19 40 L39 60 L81 14 L96 29 L39 90 Z"},
        {"Cross", "F1 M20 5 L50 35 L80 5 L95 20 L65 50 L95 80 L80 95 L50 65 L20 95 L5 80 L35 50 L5 20 Z"},
        {"Plus", "F1 M37 0 H63 V37 H100 V63 H63 V100 H37 V63 H0 V37 H37 Z"},
        {"Speech Bubble", "F1 M12 4 H88 A12 12 0 0 1 100 16 V58 A12 12 0 0 1 88 70 H42 L16 96 L22 70 H12 A12 12 0 0 1 "
                          "0 58 V16 A12 12 0 0 1 12 4 Z"},
        {"Thought Bubble", "F1 " + polygon(ellipse(52, 36, 48, 33, 0)) + circle(20, 80, 8, false) +
                               circle(7, 94, 5, false)},
        {"Burst", "F1 " + polygon(star(24, 50, 36))},
        {"Seal", "F1 " + polygon(star(64, 50, 45))},
        {"Lightning", "F1 M60 0 L18 56 H45 L34 100 L84 38 H57 L72 0 Z"},
        {"Raindrop", "F1 M50 0 C50 0 15 45 15 65 A35 35 0 0 0 85 65 C85 45 50 0 50 0 Z"},
        {"Leaf", "F1 M8 92 C6 42 38 8 96 4 C94 62 58 94 8 92 Z"},
        {"Moon", "F1 M62 4 A46 46 0 1 0 96 76 A38 38 0 1 1 62 4 Z"},
        {"Sun", sun()},
        {"Cloud", "F1 M24 86 A21 21 0 0 1 18 45 A27 27 0 0 1 62 30 A21 21 0 0 1 92 52 A17 17 0 0 1 80 86 Z"},
        {"House", "F1 M50 4 L100 46 H86 V96 H60 V66 H40 V96 H14 V46 H0 Z"},
        {"Banner", "F1 M0 22 H100 L87 46 L100 70 H0 L13 46 Z"},
        {"Badge", "F1 " + circle(50, 34, 32, false) +
                      "M30 58 L16 100 L35 89 L45 100 L52 64 Z M70 58 L84 100 L65 89 L55 100 L48 64 Z"},
        {"Paw Print", "F1 M50 54 C70 54 86 74 81 88 C77 99 61 93 50 93 C39 93 23 99 19 88 C14 74 30 54 50 54 Z " +
                          polygon(ellipse(14, 42, 9, 12, -20)) + polygon(ellipse(34, 20, 10, 13, -8)) +
                          polygon(ellipse(66, 20, 10, 13, 8)) + polygon(ellipse(86, 42, 9, 12, 20))},
        {"Music Note", "F1 M32 70 V16 L92 2 V62 A13 10 0 1 1 82 52 V22 L42 31 V80 A13 10 0 1 1 32 70 Z"},
        {"Gear", gear()},
        {"Flower", flower()},
        {"Frame", "F1 M0 0 H100 V100 H0 Z M15 15 V85 H85 V15 Z"},
        {"Ring", "F1 " + circle(50, 50, 50, false) + circle(50, 50, 30, true)},
    };
}

} // namespace

// Callers get a reference to the one shared vector, in the order make lists the shapes.
const std::vector<Shape>& builtIn() {
    // A function-local static: made once, safely even when first reached from several threads.
    static const std::vector<Shape> shapes = make();
    return shapes;
}

// Writes a number with at most two decimals: 12.5 stays "12.5" and 50 becomes "50". Trimming stops
// once the point is gone, so the zeros of "100" survive.
std::string n(double x) {
    // std::round takes halves away from zero.
    std::string s = fixedDecimals(std::round(x * 100) / 100, 2);
    while (s.find('.') != std::string::npos && (s.back() == '0' || s.back() == '.')) s.pop_back();
    // A tiny negative such as -0.001 rounds to negative zero and would otherwise keep its sign.
    if (s == "-0") s = "0";
    return s;
}

// Two half arcs, left to right and back, because a single arc whose ends coincide draws nothing.
// Only the sweep flag tells a hole from a disc, by reversing the direction. circle(50, 50, 15,
// true) gives "M35 50 A15 15 0 1 0 65 50 A15 15 0 1 0 35 50 Z ".
std::string circle(double cx, double cy, double r, bool hole) {
    const std::string sweep = hole ? "0" : "1";
    const std::string arc = " A" + n(r) + " " + n(r) + " 0 1 " + sweep + " ";
    const std::string left = n(cx - r) + " " + n(cy);
    return "M" + left + arc + n(cx + r) + " " + n(cy) + arc + left + " Z ";
}

std::string sun() {
    // Appended piece by piece: GCC 12 warns falsely on "literal" + a temporary string here.
    std::string s = "F1 ";
    s += circle(50, 50, 24, false);
    // Twelve triangular rays, 12 degrees wide at radius 30, with tips at radius 50. The disc ends
    // at 24, which leaves a gap of 6. The first tip is at (100, 50).
    for (int a = 0; a < 360; a += 30) {
        s += 'M';
        s += at(30, a - 6);
        s += " L";
        s += at(50, a);
        s += " L";
        s += at(30, a + 6);
        s += " Z ";
    }
    return s;
}

std::string gear() {
    std::vector<ShapePoint> points;
    for (int i = 0; i < 40; ++i) {
        // Points are 9 degrees apart. Places 0 and 1 lie at radius 50, 2 and 3 at 40, and the
        // pattern repeats every four, so each flank also spans 9 degrees and slants.
        const double a = radians(i * 360.0 / 40 - 85.5);
        // Two points out, two in: ten flat teeth.
        const double r = (i & 2) != 0 ? 40 : 50;
        points.push_back({50 + r * std::cos(a), 50 + r * std::sin(a)});
    }
    // The teeth run clockwise, so the centre circle is asked for as a hole to wind against them.
    return "F1 " + polygon(points) + circle(50, 50, 15, true);
}

std::string flower() {
    std::string s = "F1 ";
    for (int k = 0; k < 6; ++k) {
        const double theta = 60.0 * k;
        // Turning each petal by its own angle points its long axis outward, reaching from 1 to 49
        // units from the middle. Neighbouring petals overlap, and their common direction keeps the
        // overlap filled.
        s += polygon(ellipse(50 + 25 * std::cos(radians(theta)), 50 + 25 * std::sin(radians(theta)), 24, 13, theta));
    }
    return s + circle(50, 50, 16, false);
}

} // namespace vintor::CustomShapes
