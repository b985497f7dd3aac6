/*
 * Pins the built-in shapes at three levels: as path texts, as parsed outlines and as filled
 * pixels. Fixed texts are compared whole, generated ones by their opening, their ending where
 * given and their count of corners. Each text then goes through Vector::parsePathData, and some
 * are rendered through a ShapeLayer and probed for alpha in holes and on solid parts. The tests
 * keep no state of their own and do not depend on each other's order.
 */
#include "VintorEngine/Vector/CustomShapes.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Vector/PathData.hpp"
#include "VintorEngine/Vector/Shapes.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// An unknown name fails the test without ending it, since ADD_FAILURE is not fatal; the caller
// carries on with an empty text and its own expectations report too.
std::string dataOf(const std::string& name) {
    for (const CustomShapes::Shape& s : CustomShapes::builtIn())
        if (s.name == name) return s.data;
    ADD_FAILURE() << "no built-in shape " << name;
    return {};
}

bool startsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }
bool endsWith(const std::string& s, const std::string& tail) {
    // The length check has to come first: with a longer tail the unsigned subtraction would wrap
    // and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Points of a polygon text: its M and L commands.
size_t corners(const std::string& data) {
    size_t count = 0;
    // Adds one for each capital M or L. Points reached by H, V, C or A are not counted, so a
    // circle, written as one M and two arcs, adds 1.
    for (char c : data) count += c == 'M' || c == 'L';
    return count;
}

// The shape filled opaque into a 100 x 100 box at the origin.
std::shared_ptr<Tiles> filled(const std::string& data) {
    ShapeLayer layer;
    ShapeSpec& s = *layer.shape;
    s.kind = ShapeKind::path;
    s.pathData = data;
    s.w = 100;
    s.h = 100;
    s.hasFill = true;
    // With the stroke off, the fill alone sets alpha, so a probe in a hole cannot pick up an
    // outline.
    s.hasStroke = false;
    s.fill = 0xFF000000;
    Vector::renderShape(layer);
    // The shared pointer keeps the pixels alive after the local layer is gone.
    return layer.pixels;
}

} // namespace

TEST(CustomShapes, NumbersKeepAtMostTwoDecimals) {
    // Trailing zeros go after rounding: 99.999 becomes 100.00 and then "100". A value that rounds
    // to zero also loses its sign, so -0.004 gives "0" and not "-0".
    const std::map<double, std::string> cases = {{50, "50"},       {12.5, "12.5"}, {33.333, "33.33"}, {99.999, "100"},
                                                 {-0.004, "0"},    {-0.005, "-0.01"}, {0.005, "0.01"}, {-12.25, "-12.25"},
                                                 {1e-9, "0"},      {100.10, "100.1"}};
    for (const auto& [x, text] : cases) EXPECT_EQ(CustomShapes::n(x), text) << x;
}

TEST(CustomShapes, CirclesAreTwoArcsTurningByTheirHole) {
    // One arc cannot end where it starts, so the circle goes from its leftmost point, 20 - 8 = 12,
    // to its rightmost, 28, and back.
    EXPECT_EQ(CustomShapes::circle(20, 80, 8, false), "M12 80 A8 8 0 1 1 28 80 A8 8 0 1 1 12 80 Z ");
    // A hole has sweep flag 0 instead of 1. Turning against the figure around it, it brings the
    // winding number there back to zero.
    EXPECT_EQ(CustomShapes::circle(50, 50, 30, true), "M20 50 A30 30 0 1 0 80 50 A30 30 0 1 0 20 50 Z ");
    // 0.125 is exact in binary, so this tells rounding a half up to 0.13 from rounding to even,
    // which would give 0.12. The ends are 7.5 - 2.333 = 5.167 and 7.5 + 2.333 = 9.833.
    EXPECT_EQ(CustomShapes::circle(7.5, 0.125, 2.333, false),
              "M5.17 0.13 A2.33 2.33 0 1 1 9.83 0.13 A2.33 2.33 0 1 1 5.17 0.13 Z ");
}

TEST(CustomShapes, FixedTextsInTheirOrder) {
    const std::vector<std::pair<std::string, std::string>> fixed = {
        {"Arrow", "F1 M0 35 H58 V12 L100 50 L58 88 V65 H0 Z"},
        {"Double Arrow", "F1 M0 50 L25 18 V37 H75 V18 L100 50 L75 82 V63 H25 V82 Z"},
        {"Curved Arrow", "F1 M8 95 C8 45 35 22 66 22 V4 L96 32 L66 60 V42 C46 42 28 58 28 95 Z"},
        {"Chevron", "F1 M0 0 H55 L100 50 L55 100 H0 L45 50 Z"},
        {"Check Mark", "F1 M4 55 L19 40 L39 60 L81 14 L96 29 L39 90 Z"},
        {"Cross", "F1 M20 5 L50 35 L80 5 L95 20 L65 50 L95 80 L80 95 L50 65 L20 95 L5 80 L35 50 L5 20 Z"},
        {"Plus", "F1 M37 0 H63 V37 H100 V63 H63 V100 H37 V63 H0 V37 H37 Z"},
        {"Speech Bubble", "F1 M12 4 H88 A12 12 0 0 1 100 16 V58 A12 12 0 0 1 88 70 H42 L16 96 L22 70 H12 A12 12 0 0 1 0 "
                          "58 V16 A12 12 0 0 1 12 4 Z"},
        {"Thought Bubble", ""},
        {"Burst", ""},
        {"Seal", ""},
        {"Lightning", "F1 M60 0 L18 56 H45 L34 100 L84 38 H57 L72 0 Z"},
        {"Raindrop", "F1 M50 0 C50 0 15 45 15 65 A35 35 0 0 0 85 65 C85 45 50 0 50 0 Z"},
        {"Leaf", "F1 M8 92 C6 42 38 8 96 4 C94 62 58 94 8 92 Z"},
        {"Moon", "F1 M62 4 A46 46 0 1 0 96 76 A38 38 0 1 1 62 4 Z"},
        {"Sun", ""},
        {"Cloud", "F1 M24 86 A21 21 0 0 1 18 45 A27 27 0 0 1 62 30 A21 21 0 0 1 92 52 A17 17 0 0 1 80 86 Z"},
        {"House", "F1 M50 4 L100 46 H86 V96 H60 V66 H40 V96 H14 V46 H0 Z"},
        {"Banner", "F1 M0 22 H100 L87 46 L100 70 H0 L13 46 Z"},
        {"Badge", "F1 M18 34 A32 32 0 1 1 82 34 A32 32 0 1 1 18 34 Z M30 58 L16 100 L35 89 L45 100 L52 64 Z M70 58 "
                  "L84 100 L65 89 L55 100 L48 64 Z"},
        {"Paw Print", ""},
        {"Music Note", "F1 M32 70 V16 L92 2 V62 A13 10 0 1 1 82 52 V22 L42 31 V80 A13 10 0 1 1 32 70 Z"},
        {"Gear", ""},
        {"Flower", ""},
        {"Frame", "F1 M0 0 H100 V100 H0 Z M15 15 V85 H85 V15 Z"},
        {"Ring", "F1 M0 50 A50 50 0 1 1 100 50 A50 50 0 1 1 0 50 Z M20 50 A30 30 0 1 0 80 50 A30 30 0 1 0 20 50 Z "},
    };
    const std::vector<CustomShapes::Shape>& all = CustomShapes::builtIn();
    // Fatal, because the loop indexes both lists with one counter and would run past the shorter.
    ASSERT_EQ(all.size(), fixed.size());
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].name, fixed[i].first) << i;
        // An empty text in the table means that only the name and the place in the list are
        // checked here.
        if (!fixed[i].second.empty()) {
            EXPECT_EQ(all[i].data, fixed[i].second) << all[i].name;
        }
    }
    EXPECT_EQ(dataOf("Sun"), CustomShapes::sun());
    EXPECT_EQ(dataOf("Gear"), CustomShapes::gear());
    EXPECT_EQ(dataOf("Flower"), CustomShapes::flower());
}

TEST(CustomShapes, GeneratedTextsBeginAndEndAsWorkedOut) {
    const std::string burst = dataOf("Burst"), seal = dataOf("Seal");
    EXPECT_TRUE(startsWith(burst, "F1 M50 0 L59.32 15.23 L75 6.7 ")) << burst;
    EXPECT_TRUE(endsWith(burst, " Z ")) << burst;
    // Twenty-four corners are 15 degrees apart. The first three lie at distances 50, 36 and 50
    // from the centre: 50 + 36 sin 15 = 59.32, then 50 + 50 sin 30 = 75.
    EXPECT_EQ(corners(burst), 24u);
    EXPECT_TRUE(startsWith(seal, "F1 M50 0 L54.41 5.22 ")) << seal;
    EXPECT_EQ(corners(seal), 64u);

    const std::string gear = dataOf("Gear");
    EXPECT_TRUE(startsWith(gear, "F1 M53.92 0.15 L61.67 1.38 L65.31 13.04 ")) << gear;
    EXPECT_TRUE(endsWith(gear, "Z M35 50 A15 15 0 1 0 65 50 A15 15 0 1 0 35 50 Z ")) << gear;
    // Forty corners step 9 degrees, the first at 4.5 degrees from the top. The extra one is the M
    // that starts the hole.
    EXPECT_EQ(corners(gear), 40u + 1);

    const std::string sun = dataOf("Sun");
    EXPECT_TRUE(startsWith(sun, "F1 M26 50 A24 24 0 1 1 74 50 A24 24 0 1 1 26 50 Z M79.84 46.86 L100 50 L79.84 53.14 Z "))
        << sun;
    // The disc gives one M and each of the twelve rays a triangle of three corners, 37 in all.
    EXPECT_EQ(corners(sun), 1u + 12 * 3);

    const std::string thought = dataOf("Thought Bubble");
    EXPECT_TRUE(startsWith(thought, "F1 M100 36 L99.59 40.31 ")) << thought;
    EXPECT_TRUE(endsWith(thought, "M12 80 A8 8 0 1 1 28 80 A8 8 0 1 1 12 80 Z M2 94 A5 5 0 1 1 12 94 A5 5 0 1 1 2 94 Z "))
        << thought;
    EXPECT_EQ(corners(thought), 48u + 2);

    // Six 48-point petals round a 16-unit disc; four 48-point toes after the pad.
    const std::string flower = dataOf("Flower");
    EXPECT_TRUE(startsWith(flower, "F1 M99 50 L98.79 51.7 ")) << flower;
    EXPECT_TRUE(endsWith(flower, "Z M34 50 A16 16 0 1 1 66 50 A16 16 0 1 1 34 50 Z ")) << flower;
    EXPECT_EQ(corners(flower), 6u * 48 + 1);
    // The pad adds only its M, so its curves do not count: 1 + 4 * 48 = 193.
    EXPECT_EQ(corners(dataOf("Paw Print")), 1u + 4 * 48);
}

TEST(CustomShapes, EveryEntryReadsAsAWindingOutlineWithRoom) {
    for (const CustomShapes::Shape& s : CustomShapes::builtIn()) {
        EXPECT_TRUE(startsWith(s.data, "F1 ")) << s.name;
        const std::optional<Vector::Outline> read = Vector::parsePathData(s.data);
        // Fatal, as the result is dereferenced below.
        ASSERT_TRUE(read.has_value()) << s.name;
        EXPECT_EQ(read->rule, Vector::FillRule::winding) << s.name;
        const RectD box = read->path.box();
        ASSERT_FALSE(box.isNull()) << s.name;
        EXPECT_GT(box.w, 0.01) << s.name;
        EXPECT_GT(box.h, 0.01) << s.name;
        // Every figure is closed.
        ASSERT_FALSE(read->path.elements.empty()) << s.name;
        EXPECT_EQ(read->path.elements.back().op, PlatformPath::Op::close) << s.name;
    }
}

// Probes sit well away from edges, so antialiasing cannot give a partial alpha and exact values
// can be asked for. In the Ring, (50, 10) is about 40 from the centre, between the hole's radius
// 30 and the outer 50; in the Frame, x = 7 falls inside the 15-unit border.
TEST(CustomShapes, HolesStaySeeThroughUnderTheWindingRule) {
    struct Probe {
        const char* name;
        int64_t x, y;
        bool covered;
    };
    // Points of the 100 x 100 drawing: inside a hole, and on the solid part.
    const Probe probes[] = {
        {"Ring", 50, 50, false},  {"Ring", 50, 10, true},  {"Frame", 50, 50, false}, {"Frame", 7, 50, true},
        {"Gear", 50, 50, false},  {"Gear", 50, 30, true},  {"Plus", 50, 50, true},   {"Sun", 50, 50, true},
        {"Flower", 50, 50, true}, {"Flower", 90, 50, true}, {"Badge", 50, 20, true},
    };
    for (const Probe& p : probes) {
        const std::shared_ptr<Tiles> pixels = filled(dataOf(p.name));
        const uint32_t alpha = pixels->get(p.x, p.y) >> 24;
        EXPECT_EQ(alpha, p.covered ? 255u : 0u) << p.name << " at " << p.x << ", " << p.y;
    }
}
