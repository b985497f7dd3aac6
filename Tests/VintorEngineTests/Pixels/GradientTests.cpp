/*
 * Checks gradient colour tables and gradient drawing against a plain per-pixel calculation kept in
 * the tests. The table tests fix how stops are sorted, mixed and clamped. The drawing tests use a
 * gradient whose colours are their own table positions, so a drawn pixel reveals which entry was
 * chosen. Larger draws are compared with a reference bitmap, written directly or applied through
 * Ops::apply with the same selection, opacity and mode. The rest cover degenerate lines, tiles
 * that must not be created or changed, and equal results on one and eight processors.
 */
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Gradient.hpp"
#include "VintorPlatform/Processors.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <ostream>
#include <vector>

using namespace vintor;
using testpictures::Processors;

namespace vintor {
// Failure messages name the shape.
void PrintTo(GradientKind k, std::ostream* os) { *os << rawValue(k); }
} // namespace vintor

namespace {

constexpr uint32_t black = 0xFF000000u;
constexpr uint32_t white = 0xFFFFFFFFu;
constexpr uint32_t red = 0xFFFF0000u;
constexpr uint32_t blue = 0xFF0000FFu;

// One stop at every table position i / 2047 with colour i in its low bits, so each drawn
// pixel tells exactly which table entry it took.
const Gradient& indexGradient() {
    // Built on the first call and then shared by reference, since many tests draw with these 2048
    // stops.
    static const Gradient g = [] {
        std::vector<GradientStop> stops;
        // Each table entry falls on a stop, so no mixing disturbs the number. 2047 fits in 11
        // bits, which leaves alpha opaque and lets the value reach an empty plane unchanged.
        for (int i = 0; i < 2048; ++i) stops.push_back({double(i) / 2047.0, 0xFF000000u | uint32_t(i)});
        return Gradient(stops);
    }();
    return g;
}

// Drops alpha and red. The largest index, 2047, lies well inside the remaining 16 bits.
int indexOf(uint32_t pixel) { return int(pixel & 0xFFFFu); }

// Start and end in picture coordinates, where the centre of pixel x lies at x + 0.5.
struct Line {
    double sx, sy, ex, ey;
};

// The drawing arithmetic written out plainly, pixel by pixel.
int referenceIndex(GradientKind kind, const Line& l, int64_t px, int64_t py, bool dither) {
    const double dx = l.ex - l.sx, dy = l.ey - l.sy;
    // The floor keeps a line of no length from dividing by zero. The order of arguments matters:
    // std::max returns its first argument when the comparison is false, so a NaN length stays NaN
    // and ends at entry 0 below.
    const double l2 = std::max(dx * dx + dy * dy, 1e-6);
    // Offset from the line's start to the pixel's centre.
    const double u = double(px) + 0.5 - l.sx, v = double(py) + 0.5 - l.sy;
    double t = 0;
    switch (kind) {
    case GradientKind::linear: t = (u * dx + v * dy) / l2; break;
    case GradientKind::radial: t = std::sqrt(u * u + v * v) / std::sqrt(l2); break;
    case GradientKind::angle: {
        // The angle from the line to the pixel, in turns. Subtracting the floor wraps it into one
        // turn: with a line pointing right, a pixel straight above gives -0.25, which becomes 0.75
        // and entry 1535.
        t = (std::atan2(v, u) - std::atan2(dy, dx)) / (2 * std::numbers::pi);
        t -= std::floor(t);
        break;
    }
    case GradientKind::reflected: t = std::fabs((u * dx + v * dy) / l2); break;
    case GradientKind::diamond: t = (std::fabs(u * dy - v * dx) + std::fabs(u * dx + v * dy)) / l2; break;
    }
    // NaN needs its own test because t <= 0 is false for it, and it must not reach the conversion
    // to int.
    double q = (t <= 0 || std::isnan(t)) ? 0.0 : std::min(t, 1.0) * 2047.0;
    if (dither) {
        // The noise depends only on the pixel's position in the picture, so it does not change
        // with the rectangle drawn. The casts wrap negative coordinates in a defined way. The
        // steps must agree with the drawing bit for bit, or the dithered comparisons fail.
        uint32_t h = (uint32_t(py) * 0x85EBCA77u) ^ (uint32_t(px) * 0x9E3779B1u);
        h ^= h >> 15;
        h *= 0x2C1B3C6Du;
        h ^= h >> 12;
        h *= 0x297A2D39u;
        h ^= h >> 15;
        // Shifts the position by -1.5 to 1.5 table steps. At (0, 0) the hash stays 0, which gives
        // exactly -1.5.
        q += (double(h % 65536) / 65535.0 - 0.5) * 3.0;
    }
    // Rounds halves up, so 1023.5 becomes 1024. Dither can push q below 0 or past 2047, so the
    // result is clamped to a valid index afterwards.
    const double rounded = std::trunc(q + 0.5);
    return rounded < 1 ? 0 : rounded > 2047 ? 2047 : int(rounded);
}

// Computes the expected pixels for r. Positions are passed in picture coordinates, so the bitmap
// of a smaller rectangle equals the matching cut of a larger one. Reversal happens in the table
// and leaves the index calculation alone.
std::shared_ptr<Bitmap32> referenceBitmap(const Gradient& gradient, GradientKind kind, const RectI& r, const Line& l,
                                          bool reverse, bool dither) {
    const std::vector<uint32_t> table = gradient.table(2048, reverse);
    auto b = std::make_shared<Bitmap32>(r.w, r.h);
    for (int64_t y = 0; y < r.h; ++y)
        for (int64_t x = 0; x < r.w; ++x)
            (*b)(x, y) = table[size_t(referenceIndex(kind, l, r.x + x, r.y + y, dither))];
    return b;
}

// Compares two planes over an area, reporting the first pixel that differs.
void expectSamePixels(const Tiles& expected, const Tiles& actual, const RectI& area) {
    auto e = expected.readRect(area), a = actual.readRect(area);
    for (int64_t y = 0; y < area.h; ++y)
        for (int64_t x = 0; x < area.w; ++x)
            if ((*e)(x, y) != (*a)(x, y)) {
                ADD_FAILURE() << "first difference at (" << area.x + x << ", " << area.y + y << "): expected "
                              << std::hex << (*e)(x, y) << ", got " << (*a)(x, y);
                // Stops at one report, since a wrong formula would otherwise list thousands of
                // pixels. The failure is not fatal, so the calling test goes on.
                return;
            }
}

// Passes everything on to Ops::drawGradient, with defaults for a plain draw: no selection, full
// opacity, normal mode, no reversal, no dither and alpha unlocked.
RectI draw(Tiles& plane, const RectI& r, const Gradient& g, GradientKind kind, const Line& l,
           const SelectionPtr& selection = nullptr, int opacity = 255, BlendMode mode = BlendMode::normal,
           bool reverse = false, bool dither = false, bool lockAlpha = false) {
    return Ops::drawGradient(plane, r, g, kind, l.sx, l.sy, l.ex, l.ey, selection, opacity, mode, reverse, dither,
                             lockAlpha);
}

// Colour tables

TEST(GradientTable, EmptyAndStoplessTables) {
    Gradient g({{0, black}, {1, white}});
    // A zero or negative size gives an empty table, while a gradient without stops still gives the
    // requested number of entries, all transparent.
    EXPECT_TRUE(g.table(0, false).empty());
    EXPECT_TRUE(g.table(-3, true).empty());
    EXPECT_EQ(Gradient().table(4, false), std::vector<uint32_t>(4, 0u));
    EXPECT_EQ(Gradient().table(1, true), std::vector<uint32_t>(1, 0u));
}

// A one-pixel swatch: one entry holds the colour at the table's start.
TEST(GradientTable, OneEntryIsTheStartColour) {
    Gradient g({{0, red}, {0.5, 0xFF00FF00u}, {1, blue}});
    // With a single entry the usual spacing of 1 / (count - 1) would divide by zero, so this size
    // needs a result of its own. Reversed, the start is the last stop.
    EXPECT_EQ(g.table(1, false), std::vector<uint32_t>{red});
    EXPECT_EQ(g.table(1, true), std::vector<uint32_t>{blue});
    EXPECT_EQ(Gradient({{0.7, white}}).table(1, false), std::vector<uint32_t>{white});
}

TEST(GradientTable, TwoEntriesAreTheEnds) {
    Gradient g({{0, red}, {0.5, 0xFF00FF00u}, {1, blue}});
    // The two entries sit at positions 0 and 1, so the green stop in the middle does not appear.
    EXPECT_EQ(g.table(2, false), (std::vector<uint32_t>{red, blue}));
    EXPECT_EQ(g.table(2, true), (std::vector<uint32_t>{blue, red}));
}

TEST(GradientTable, OneStopFillsEveryEntry) {
    // A lone stop has nothing to mix with, so its position does not matter, even outside 0 to 1.
    for (double at : {0.0, 0.3, 1.0, -2.0, 5.0})
        EXPECT_EQ(Gradient({{at, 0x80123456u}}).table(7, false), std::vector<uint32_t>(7, 0x80123456u)) << at;
}

TEST(GradientTable, InterpolatesByChannel) {
    // With 256 entries, entry i lies at i / 255 and must be exactly grey level i, so any rounding
    // error shows.
    const std::vector<uint32_t> grey = Gradient({{0, black}, {1, white}}).table(256, false);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(grey[size_t(i)], Px::gray(i)) << i;
    const std::vector<uint32_t> back = Gradient({{0, black}, {1, white}}).table(256, true);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(back[size_t(i)], Px::gray(255 - i)) << i;
    // Halfway between red and blue: 127.5 rounds up.
    EXPECT_EQ(Gradient({{0, red}, {1, blue}}).table(3, false)[1], 0xFF800080u);
}

TEST(GradientTable, ClampsOutsideTheStops) {
    Gradient g({{0.25, red}, {0.75, blue}});
    // The five entries lie at 0, 0.25, 0.5, 0.75 and 1. Positions before the first stop repeat red
    // and those after the last repeat blue.
    EXPECT_EQ(g.table(5, false), (std::vector<uint32_t>{red, red, 0xFF800080u, blue, blue}));
    EXPECT_EQ(g.table(5, true), (std::vector<uint32_t>{blue, blue, 0xFF800080u, red, red}));
}

TEST(GradientTable, SortsACopyOfTheStops) {
    const std::vector<GradientStop> given = {{1, white}, {0.25, red}, {0, black}, {0.75, blue}};
    Gradient shuffled(given);
    Gradient sorted({{0, black}, {0.25, red}, {0.75, blue}, {1, white}});
    EXPECT_EQ(shuffled.table(301, false), sorted.table(301, false));
    EXPECT_EQ(shuffled.table(301, true), sorted.table(301, true));
    // Building tables must leave the stops in the order they were given.
    EXPECT_EQ(shuffled.stops, given);
}

// Stops at one position make a hard edge: the first given ends the ramp before it.
TEST(GradientTable, EqualPositionsMakeAHardEdge) {
    Gradient g({{1, white}, {0.5, red}, {0.5, blue}, {0, black}});
    // The entry at 0.5 takes red, given first. The ramp before it runs from black to red and the
    // one after it from blue to white, hence 0xFF8080FF at 0.75. Sorting must therefore keep the
    // given order of equal positions, as the swapped gradient below confirms.
    EXPECT_EQ(g.table(5, false), (std::vector<uint32_t>{black, 0xFF800000u, red, 0xFF8080FFu, white}));
    Gradient swapped({{0, black}, {0.5, blue}, {0.5, red}, {1, white}});
    EXPECT_EQ(swapped.table(5, false)[2], blue);
}

// Mixing is weighted by alpha: fading to a transparent blue keeps pure red.
TEST(GradientTable, TransparentStopFadesWithoutTint) {
    // Blue has alpha 0 and so no weight: only alpha falls along the ramp, until the last entry
    // takes the stop's own value.
    const std::vector<uint32_t> t = Gradient({{0, red}, {1, 0x000000FFu}}).table(5, false);
    EXPECT_EQ(t[0], red);
    EXPECT_EQ(t[1], 0xBFFF0000u);  // alpha 191.25
    EXPECT_EQ(t[2], 0x80FF0000u);  // alpha 127.5
    EXPECT_EQ(t[3], 0x40FF0000u);  // alpha 63.75
    EXPECT_EQ(t[4], 0x000000FFu);  // the last stop exactly
    // Between two fully transparent stops there is no weight to divide by. The middle entry is
    // plain 0, while the ends keep their stops' colour bits.
    EXPECT_EQ(Gradient({{0, 0x00FF0000u}, {1, 0x000000FFu}}).table(3, false),
              (std::vector<uint32_t>{0x00FF0000u, 0u, 0x000000FFu}));
}

TEST(GradientTable, NonFinitePositionsStayBounded) {
    // NaN compares false with everything, which upsets sorting and the search for neighbouring
    // stops. These cases fix the outcome: a NaN stop drops out beside ordinary ones, infinite or
    // all-NaN pairs give transparent entries, and a lone stop still fills the table.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Gradient({{nan, red}, {0, black}, {1, white}}).table(3, false),
              (std::vector<uint32_t>{black, 0xFF808080u, white}));
    EXPECT_EQ(Gradient({{-inf, red}, {inf, blue}}).table(3, false), (std::vector<uint32_t>{0u, 0u, 0u}));
    EXPECT_EQ(Gradient({{nan, red}, {nan, blue}}).table(4, true), std::vector<uint32_t>(4, 0u));
    EXPECT_EQ(Gradient({{nan, red}}).table(3, false), std::vector<uint32_t>(3, red));
}

// Shapes

TEST(GradientKindTest, StoredNamesAndOrder) {
    const char* names[] = {"Linear", "Radial", "Angle", "Reflected", "Diamond"};
    ASSERT_EQ(gradientKindAllCases.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rawValue(gradientKindAllCases[i]), names[i]);
        EXPECT_EQ(gradientKindFromRaw(names[i]), gradientKindAllCases[i]);
    }
    // The match is exact: different case, a trailing blank, an empty string or an unknown word is
    // refused.
    for (const char* bad : {"linear", "RADIAL", "Angle ", "", "Conical"}) EXPECT_FALSE(gradientKindFromRaw(bad)) << bad;
}

struct GradientPixelCase {
    GradientKind kind;
    Line line;
    int64_t x, y;
    // The table entry expected without reversal.
    int index;
};

TEST(GradientDraw, WorkedPixels) {
    // The line is 2047 long and starts at the centre of pixel 0, so a linear gradient puts pixel x
    // exactly on entry x, whatever its row.
    const Line along = {0.5, 0.5, 2047.5, 0.5};
    // The numbers follow from t times 2047, rounded half up. Radial at (300, 400) is 500 from the
    // start. A quarter turn is 511.75 and gives 512. Halfway is 1023.5 and gives 1024. Diamond at
    // (110, 100) is a tenth, 204.7, and gives 205. At (160, 140) the offsets 60 and 40 add up to
    // the full length of 100.
    const GradientPixelCase cases[] = {
        {GradientKind::linear, along, 0, 0, 0},
        {GradientKind::linear, along, 1, 7, 1},
        {GradientKind::linear, along, 1000, 3, 1000},
        {GradientKind::linear, along, 2047, 0, 2047},
        {GradientKind::linear, along, 2100, 0, 2047},
        {GradientKind::linear, {10.5, 0.5, 2057.5, 0.5}, 3, 0, 0},  // before the start line
        {GradientKind::radial, along, 300, 400, 500},
        {GradientKind::radial, along, 600, 800, 1000},
        {GradientKind::radial, along, 2000, 2000, 2047},
        {GradientKind::angle, {10.5, 10.5, 20.5, 10.5}, 15, 10, 0},
        {GradientKind::angle, {10.5, 10.5, 20.5, 10.5}, 10, 15, 512},  // a quarter turn clockwise
        {GradientKind::angle, {10.5, 10.5, 20.5, 10.5}, 5, 10, 1024},
        {GradientKind::angle, {10.5, 10.5, 20.5, 10.5}, 10, 5, 1535},
        {GradientKind::angle, {10.5, 10.5, 10.5, 20.5}, 10, 15, 0},
        {GradientKind::angle, {10.5, 10.5, 10.5, 20.5}, 5, 10, 512},
        {GradientKind::reflected, {100.5, 0.5, 200.5, 0.5}, 150, 0, 1024},
        {GradientKind::reflected, {100.5, 0.5, 200.5, 0.5}, 50, 0, 1024},
        {GradientKind::reflected, {100.5, 0.5, 200.5, 0.5}, 100, 9, 0},
        {GradientKind::reflected, {100.5, 0.5, 200.5, 0.5}, 0, 0, 2047},
        {GradientKind::diamond, {100.5, 100.5, 200.5, 100.5}, 125, 125, 1024},
        {GradientKind::diamond, {100.5, 100.5, 200.5, 100.5}, 100, 150, 1024},
        {GradientKind::diamond, {100.5, 100.5, 200.5, 100.5}, 110, 100, 205},
        {GradientKind::diamond, {100.5, 100.5, 200.5, 100.5}, 160, 140, 2047},
        {GradientKind::diamond, {100.5, 100.5, 150.5, 150.5}, 150, 150, 2047},  // the end on a corner
        {GradientKind::diamond, {100.5, 100.5, 150.5, 150.5}, 125, 100, 1024},
    };
    for (const GradientPixelCase& c : cases) {
        Tiles plane(0);
        draw(plane, RectI(c.x, c.y, 1, 1), indexGradient(), c.kind, c.line);
        EXPECT_EQ(indexOf(plane.get(c.x, c.y)), c.index) << rawValue(c.kind) << " at " << c.x << ", " << c.y;
        Tiles reversed(0);
        draw(reversed, RectI(c.x, c.y, 1, 1), indexGradient(), c.kind, c.line, nullptr, 255, BlendMode::normal, true);
        // Reversing flips the table and not the position, so the indexes add up to exactly 2047.
        // The halfway case shows the difference: entry 1024 becomes 1023, whereas a mirrored
        // position of 1023.5 would round to 1024 again.
        EXPECT_EQ(indexOf(reversed.get(c.x, c.y)), 2047 - c.index) << rawValue(c.kind) << " reversed";
    }
}

// Start and end at one point: the first colour everywhere, except radial (the last colour
// beyond a thousandth of a pixel).
TEST(GradientDraw, StartEqualsEnd) {
    // The point is the centre of pixel (4, 4), the one pixel at radial distance 0. Its neighbours
    // are 1 away, and dividing by the minimum length of 0.001 takes them far past the end.
    const Line point = {4.5, 4.5, 4.5, 4.5};
    const Gradient g({{0, red}, {1, blue}});
    // Angle is left out because with no line direction the colour still varies with the pixel's
    // own direction.
    for (GradientKind kind : {GradientKind::linear, GradientKind::radial, GradientKind::reflected, GradientKind::diamond}) {
        Tiles plane(0);
        draw(plane, RectI(0, 0, 9, 9), g, kind, point);
        for (int64_t y = 0; y < 9; ++y)
            for (int64_t x = 0; x < 9; ++x) {
                const bool last = kind == GradientKind::radial && !(x == 4 && y == 4);
                EXPECT_EQ(plane.get(x, y), last ? blue : red) << rawValue(kind) << " " << x << ", " << y;
            }
    }
}

// A position that is not a number takes the first entry.
TEST(GradientDraw, NaNCoordinatesGiveTheFirstColour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Gradient g({{0, red}, {1, blue}});
    for (GradientKind kind : gradientKindAllCases)
        for (const Line& l : {Line{nan, 3, 40, 5}, Line{2, 3, nan, 5}, Line{2, 3, 40, nan}}) {
            Tiles plane(0);
            draw(plane, RectI(0, 0, 13, 3), g, kind, l);
            for (int64_t x = 0; x < 13; ++x) ASSERT_EQ(plane.get(x, 1), red) << rawValue(kind) << " " << x;
        }
}

// Every shape over an area crossing tile edges, against the plain arithmetic.
class GradientShapes : public testing::TestWithParam<GradientKind> {};

TEST_P(GradientShapes, MatchesThePlainArithmetic) {
    // The fractional ends lie off the pixel centres, so positions fall between table entries and
    // the rounding is put to the test.
    const Line l = {230.25, 190.75, 395.5, 301.0};
    const RectI r(-37, 140, 620, 300);
    for (bool dither : {false, true})
        for (bool reverse : {false, true}) {
            Tiles plane(0);
            EXPECT_EQ(draw(plane, r, indexGradient(), GetParam(), l, nullptr, 255, BlendMode::normal, reverse, dither),
                      r);
            Tiles expected(0);
            expected.writeRect(r.x, r.y, *referenceBitmap(indexGradient(), GetParam(), r, l, reverse, dither));
            // The area is 3 pixels larger on each side, so a draw that spills over its rectangle
            // is caught.
            expectSamePixels(expected, plane, r.inflate(3));
            EXPECT_EQ(plane.count(), expected.count());
        }
}

// GoogleTest accepts only letters, digits and underscores in these names, which the stored kind
// names satisfy.
INSTANTIATE_TEST_SUITE_P(GradientKinds, GradientShapes, testing::ValuesIn(gradientKindAllCases),
                         [](const auto& info) { return std::string(rawValue(info.param)); });

// Dither

TEST(GradientDither, NoiseIsFixedPerPixelAndSmall) {
    const Line l = {-499.75, 0.5, 1547.25, 0.5};
    // The noise at the origin is exactly -1.5: 500.25 becomes 498.75, which rounds to 499.
    Tiles origin(0);
    draw(origin, RectI(0, 0, 1, 1), indexGradient(), GradientKind::linear, l, nullptr, 255, BlendMode::normal, false,
         true);
    EXPECT_EQ(indexOf(origin.get(0, 0)), 499);

    // Across 300 columns the positions run from 500.25 to 799.25, far from both ends, so clamping
    // cannot hide any noise.
    const RectI r(0, 0, 300, 200);
    Tiles plain(0), dithered(0), part(0);
    draw(plain, r, indexGradient(), GradientKind::linear, l);
    draw(dithered, r, indexGradient(), GradientKind::linear, l, nullptr, 255, BlendMode::normal, false, true);
    // A smaller draw elsewhere gets the same noise at the same pixels.
    const RectI inner(37, 53, 100, 90);
    draw(part, inner, indexGradient(), GradientKind::linear, l, nullptr, 255, BlendMode::normal, false, true);
    expectSamePixels(dithered, part, inner);
    int moved = 0;
    for (int64_t y = 0; y < r.h; ++y)
        for (int64_t x = 0; x < r.w; ++x) {
            const int d = indexOf(dithered.get(x, y)) - indexOf(plain.get(x, y));
            // From a fraction of 0.25, the noise can take 500.25 down to 498.75 or up to 501.75.
            // These round to 499 and 502 against 500 without dither, so the change is never more
            // than 2.
            ASSERT_LE(std::abs(d), 2) << x << ", " << y;
            moved += d != 0;
        }
    // Most pixels move: the noise spans three table steps.
    EXPECT_GT(moved, r.area() / 2);
}

// Selection, opacity, modes and planes

// What the drawing must equal: the plain bitmap applied with Ops::apply.
struct ApplyCase {
    const char* name;
    // The colour the plane starts with where it has no tiles.
    uint32_t background;
    bool existing;  // content already on the plane
    int opacity;
    BlendMode mode;
    bool lockAlpha;
    // Whether to draw through an elliptical selection.
    bool select;
};

// Without this, GoogleTest would print the bytes of the struct in failure messages.
void PrintTo(const ApplyCase& c, std::ostream* os) { *os << c.name; }

class GradientApply : public testing::TestWithParam<ApplyCase> {};

TEST_P(GradientApply, EqualsApplyingTheBitmap) {
    const ApplyCase& c = GetParam();
    // The stops include half-transparent, opaque and fully transparent colours, so both ordinary
    // blending and skipped pixels occur in one draw.
    const Gradient g({{0, 0x40FF0000u}, {0.4, 0xFF00FF00u}, {0.6, 0x00000000u}, {1, 0xC00000FFu}});
    const Line l = {300.5, 250.5, 520.0, 400.0};
    const RectI r(100, 70, 530, 420);
    // Builds the same starting plane each time it is called: for the draw, for the expected result
    // and for the final check of the snapshot.
    auto setUp = [&] {
        auto plane = std::make_shared<Tiles>(c.background);
        if (c.existing) {
            plane->fill(RectI(0, 0, 256, 512), 0xFF808080u);
            plane->fill(RectI(256, 256, 300, 100), 0x80204060u);
            // Alpha 1 is the faintest visible pixel, where blending and locked alpha are most
            // sensitive to rounding.
            plane->set(400, 100, 0x01FFFFFFu);
        }
        return plane;
    };
    SelectionPtr selection;
    if (c.select) {
        selection = Select::ellipse(900, 700, 150, 60, 500, 400, true);
        ASSERT_FALSE(selection->isEmpty());
    }
    auto drawn = setUp();
    // Must be taken before drawing, so that the plane's tiles are shared with the snapshot while
    // they are being changed.
    const auto before = drawn->snapshot();
    const RectI result = draw(*drawn, r, g, GradientKind::radial, l, selection, c.opacity, c.mode, false, true,
                              c.lockAlpha);
    const RectI expectedRect = c.select ? r.intersect(selection->bounds()) : r;
    EXPECT_EQ(result, expectedRect);

    auto expected = setUp();
    // The reference covers just the cut rectangle. That is enough, because position and noise
    // depend on picture coordinates and not on the rectangle's corner.
    Ops::apply(*expected, expectedRect.x, expectedRect.y,
               *referenceBitmap(g, GradientKind::radial, expectedRect, l, false, true), selection, c.opacity, c.mode,
               c.lockAlpha, false);
    const RectI area(0, 0, 1024, 768);
    expectSamePixels(*expected, *drawn, area);
    // Equal pixels could still hide extra tiles that hold only background, so the tile counts are
    // compared too.
    EXPECT_EQ(drawn->count(), expected->count());
    // Tiles shared with an earlier snapshot are copied, never written in place.
    expectSamePixels(*setUp(), *before, area);
}

// The Fresh rows start without tiles, the Filled ones on an opaque background, and the OverContent
// ones on mixed tiles. The last row combines selection, opacity, another mode and locked alpha.
const ApplyCase applyCases[] = {
    {"Fresh", 0, false, 255, BlendMode::normal, false, false},
    {"FreshHalfOpacity", 0, false, 128, BlendMode::normal, false, false},
    {"FreshZeroOpacity", 0, false, 0, BlendMode::normal, false, false},
    {"FilledBackground", 0xFFFFFFFFu, false, 200, BlendMode::normal, false, false},
    {"OverContent", 0, true, 255, BlendMode::normal, false, false},
    {"OverContentHalf", 0, true, 100, BlendMode::normal, false, false},
    {"OverContentOnFilled", 0xFF102030u, true, 255, BlendMode::normal, false, false},
    {"Multiply", 0, true, 255, BlendMode::multiply, false, false},
    {"Screen", 0xFFFFFFFFu, true, 180, BlendMode::screen, false, false},
    {"LockAlpha", 0, true, 255, BlendMode::normal, true, false},
    {"Selection", 0, true, 255, BlendMode::normal, false, true},
    {"SelectionHalf", 0, false, 128, BlendMode::normal, false, true},
    {"SelectionDifference", 0, true, 230, BlendMode::difference, true, true},
};

INSTANTIATE_TEST_SUITE_P(GradientCases, GradientApply, testing::ValuesIn(applyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GradientDraw, LockAlphaKeepsTransparentPixels) {
    Tiles plane(0);
    // Only the left half has content. The draw covers 80 columns, and the right half must stay
    // transparent.
    plane.fill(RectI(0, 0, 40, 40), white);
    draw(plane, RectI(0, 0, 80, 40), Gradient({{0, red}}), GradientKind::linear, {0, 0, 80, 0}, nullptr, 255,
         BlendMode::normal, false, false, true);
    for (int64_t x = 0; x < 80; ++x) EXPECT_EQ(plane.get(x, 20), x < 40 ? red : 0u) << x;
}

TEST(GradientDraw, SelectionMissingTheRectangleChangesNothing) {
    Tiles plane(0);
    plane.fill(RectI(0, 0, 100, 100), white);
    const int64_t version = plane.version();
    // The selection spans 200 to 250 and the draw 0 to 100, so they do not overlap and not even
    // the version may change.
    auto selection = Select::rect(400, 400, RectI(200, 200, 50, 50));
    const RectI result = draw(plane, RectI(0, 0, 100, 100), Gradient({{0, red}}), GradientKind::linear,
                              {0, 0, 10, 0}, selection);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(plane.version(), version);
    EXPECT_EQ(plane.get(50, 50), white);
}

TEST(GradientDraw, SelectionCutsTheRectangle) {
    Tiles plane(0);
    auto selection = Select::rect(400, 400, RectI(30, 40, 50, 60));
    const RectI result =
        draw(plane, RectI(0, 0, 60, 400), Gradient({{0, red}}), GradientKind::linear, {0, 0, 10, 0}, selection);
    // Columns 0 to 60 meet 30 to 80 in 30 to 60, and rows 40 to 100 remain. Below, x = 29 is in
    // the rectangle but not selected, and x = 65 is selected but outside the rectangle.
    EXPECT_EQ(result, RectI(30, 40, 30, 60));
    EXPECT_EQ(plane.get(45, 50), red);
    EXPECT_EQ(plane.get(29, 50), 0u);
    EXPECT_EQ(plane.get(65, 50), 0u);
}

// A missing tile that would receive only the background is not made.
TEST(GradientDraw, TransparentPartsMakeNoTiles) {
    // The two stops at 0.5 make a hard edge. On the 512-pixel line it falls at x = 256, the border
    // between the first and second tile, so three of the four tiles receive red.
    const Gradient g({{0, 0x00000000u}, {0.5, 0x00000000u}, {0.5, red}, {1, red}});
    Tiles plane(0);
    const int64_t version = plane.version();
    draw(plane, RectI(0, 0, 1024, 256), g, GradientKind::linear, {0, 0, 512, 0});
    EXPECT_EQ(plane.count(), 3);
    EXPECT_EQ(plane.stored(0, 0), nullptr);
    EXPECT_EQ(plane.get(300, 10), red);
    EXPECT_NE(plane.version(), version);

    // The colour here has red bits but alpha 0. It must count as nothing to draw, so neither a
    // tile nor a new version appears.
    Tiles empty(0);
    const int64_t emptyVersion = empty.version();
    draw(empty, RectI(-300, -300, 900, 700), Gradient({{0, 0x00FF0000u}}), GradientKind::radial, {0, 0, 50, 0});
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.version(), emptyVersion);
}

// Processors

TEST(GradientDraw, SameResultOnOneAndEightProcessors) {
    const Line l = {310.5, 280.25, 120.0, 30.0};
    const RectI r(-20, 10, 700, 530);
    auto selection = Select::ellipse(800, 600, 0, 0, 700, 560, true);
    for (GradientKind kind : gradientKindAllCases)
        for (bool selected : {false, true}) {
            std::shared_ptr<Tiles> planes[2];
            for (int i = 0; i < 2; ++i) {
                Processors pinned(i == 0 ? 1 : 8);
                planes[i] = std::make_shared<Tiles>(0);
                // Gives part of the area existing content, so the draw both blends into stored
                // tiles and makes new ones.
                planes[i]->fill(RectI(0, 0, 300, 300), 0xFF336699u);
                draw(*planes[i], r, indexGradient(), kind, l, selected ? selection : nullptr, 210, BlendMode::normal,
                     false, true);
            }
            // The pixel comparison reports only coordinates and colours, so the trace adds the
            // shape and whether a selection was used.
            SCOPED_TRACE(std::string(rawValue(kind)) + (selected ? " selected" : ""));
            expectSamePixels(*planes[0], *planes[1], r.inflate(4));
        }
}

} // namespace
