/*
 * Checks path data in both directions: a PlatformPath written out as marked-up text, and that text
 * read back into elements. Most of the parsing goes through one helper that reports a failed parse
 * and hands back an outline; the tests then compare its op list and the points of single elements.
 * The strict reader refuses broken text whole, while the SVG reader returns whatever was drawn
 * before the error. Where a decimal-comma locale is available, number output and input are
 * repeated under it and must not change. The last test measures the bounds of curved paths.
 */
#include "VintorEngine/Vector/PathData.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::Vector;

namespace {

using Op = PlatformPath::Op;

// The ops of a path, in order.
std::vector<Op> ops(const PlatformPath& path) {
    // Comparing the whole list checks count and order at once, so asserting on it first makes the
    // indexing that follows stay in range.
    std::vector<Op> out;
    for (const auto& e : path.elements) out.push_back(e.op);
    return out;
}

// The point an element ends at (closes have none).
PathPoint endOf(const PlatformPath::Element& e) {
    switch (e.op) {
    case Op::move:
    case Op::line: return e.p1;
    case Op::quad: return e.p2;
    case Op::curve: return e.p3;
    case Op::close: break;
    }
    // A close ends up here and gives a value-initialised point, which looks like any other, so the
    // result means something only for the drawing ops.
    return {};
}

// The tolerance holds for x and y separately, not for the distance between the points. A tolerance
// of 0 demands equal coordinates.
void expectNear(PathPoint got, PathPoint want, double tolerance = 1e-9) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

// Uses EXPECT because a gtest ASSERT cannot return from a function that has a result. After a
// failed parse the caller goes on with an empty outline, and an assertion on ops or size keeps it
// from indexing into nothing.
Outline parsed(const std::string& text) {
    std::optional<Outline> o = parsePathData(text);
    EXPECT_TRUE(o.has_value()) << text;
    return o ? *o : Outline{};
}

// Writing

TEST(PathDataWriting, NumbersAsDocumented) {
    // At most three decimals are written and trailing zeros are dropped, so 0.1 + 0.2 gives 0.3.
    // Values that round to zero lose their sign: -0.0004 becomes 0, not -0.
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {10, "10"},     {2.5, "2.5"},   {1.0 / 3, "0.333"}, {-0.0001, "0"}, {0.1 + 0.2, "0.3"},
        {100, "100"},   {-3.14159, "-3.142"}, {-0.0, "0"},  {0, "0"},       {-12.5, "-12.5"},
        {1e6, "1000000"}, {0.0005, "0.001"}, {-0.0004, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(pathDataNumber(c.v), c.text) << c.v;
    testlocale::CommaLocale comma;
    // GTEST_SKIP leaves the test at once, so the locale pass has to come last; the checks above it
    // have already counted by then.
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    for (const auto& c : cases) EXPECT_EQ(pathDataNumber(c.v), c.text) << c.v << " under " << comma.active;
}

TEST(PathDataWriting, UnitSquareAndEveryElement) {
    PlatformPath square;
    square.moveTo({0, 0});
    square.lineTo({1, 0});
    square.lineTo({1, 1});
    square.lineTo({0, 1});
    square.closeSubpath();
    // Every line carries its own L although the reader would accept bare repeated pairs.
    EXPECT_EQ(pathData(square, FillRule::winding), "F1 M0 0 L1 0 L1 1 L0 1 Z");
    // An empty path still gets its rule marker, with no blank after it.
    EXPECT_EQ(pathData(PlatformPath(), FillRule::evenOdd), "F0");

    PlatformPath all;
    all.moveTo({-1.25, 2});
    all.quadTo({3, 4.5}, {5, 6});
    all.curveTo({7, 8}, {9, 10.125}, {1.0 / 3, -2.0 / 3});
    all.closeSubpath();
    const std::string want = "F0 M-1.25 2 Q3 4.5 5 6 C7 8 9 10.125 0.333 -0.667 Z";
    EXPECT_EQ(pathData(all, FillRule::evenOdd), want);

    // What is written reads back to the same elements, to three decimals.
    const Outline back = parsed(want);
    EXPECT_EQ(back.rule, FillRule::evenOdd);
    ASSERT_EQ(ops(back.path), ops(all));
    for (size_t i = 0; i < all.elements.size(); ++i) {
        // Half of the last written decimal is the largest rounding error: 1/3 is written as 0.333
        // and comes back 0.00033 off. Points an op does not use are compared too, so reader and
        // builder must leave them alike.
        expectNear(back.path.elements[i].p1, all.elements[i].p1, 0.0005);
        expectNear(back.path.elements[i].p2, all.elements[i].p2, 0.0005);
        expectNear(back.path.elements[i].p3, all.elements[i].p3, 0.0005);
    }

    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    EXPECT_EQ(pathData(all, FillRule::evenOdd), want);
}

// Parsing

TEST(PathDataParsing, RuleMarkerAndEmptyTexts) {
    // Blanks and commas are mere separators, so a text made of nothing else is a valid empty
    // outline with the even-odd rule as its default.
    for (const char* text : {"", "   ", " ,\t\r\n,"}) {
        const Outline o = parsed(text);
        EXPECT_TRUE(o.path.elements.empty());
        EXPECT_EQ(o.rule, FillRule::evenOdd);
    }
    EXPECT_EQ(parsed("F1").rule, FillRule::winding);
    EXPECT_TRUE(parsed("F1").path.elements.empty());
    // The marker may follow blanks, may be lower case and needs no separator before the first
    // command.
    EXPECT_EQ(parsed(" f1M0 0").rule, FillRule::winding);
    EXPECT_EQ(parsed("F0 M0 0 L1 1").rule, FillRule::evenOdd);
    EXPECT_FALSE(parsePathData("F2 M0 0"));
    EXPECT_FALSE(parsePathData("F"));
    EXPECT_FALSE(parsePathData("FX"));
    // SVG data has no marker: a leading F is an unknown command.
    EXPECT_TRUE(parseSvgPathData("F1 M0 0 L1 1").elements.empty());
}

TEST(PathDataParsing, MovesLinesAndRepeats) {
    {
        // A line without a move draws from the origin.
        const Outline o = parsed("L10 10");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::line}));
        expectNear(o.path.elements[0].p1, {0, 0});
        expectNear(o.path.elements[1].p1, {10, 10});
    }
    {
        // Further pairs after a move are lines.
        const Outline o = parsed("M0 0 10 0 10 10 z");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::line, Op::line, Op::close}));
        expectNear(o.path.elements[2].p1, {10, 10});
    }
    {
        // A leading relative move counts from the origin. The second pair becomes a relative line
        // from there: 1 + 2 = 3 on both axes.
        const Outline o = parsed("m1 1 2 2");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::line}));
        expectNear(o.path.elements[0].p1, {1, 1});
        expectNear(o.path.elements[1].p1, {3, 3});
    }
    {
        // After a close the pen is back at the subpath's start, and a new subpath begins there.
        const Outline o = parsed("M5 5 L10 5 z l5 0");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::line, Op::close, Op::move, Op::line}));
        expectNear(o.path.elements[3].p1, {5, 5});
        expectNear(o.path.elements[4].p1, {10, 5});
    }
    {
        // H and V change one coordinate and keep the other: (1, 2), (5, 2), (5, 7), then relative
        // (4, 7), (4, 5) and (5, 6).
        const Outline o = parsed("M1 2 H5 V7 h-1 v-2 l1,1");
        ASSERT_EQ(o.path.elements.size(), 6u);
        expectNear(o.path.elements[1].p1, {5, 2});
        expectNear(o.path.elements[2].p1, {5, 7});
        expectNear(o.path.elements[3].p1, {4, 7});
        expectNear(o.path.elements[4].p1, {4, 5});
        expectNear(o.path.elements[5].p1, {5, 6});
    }
    {
        // All controls of a relative curve are relative to the same point.
        const Outline o = parsed("M10 10 c1 2 3 4 5 6 q1 1 2 0");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::curve, Op::quad}));
        expectNear(o.path.elements[1].p1, {11, 12});
        expectNear(o.path.elements[1].p2, {13, 14});
        expectNear(o.path.elements[1].p3, {15, 16});
        // The pen now stands at the cubic's end (15, 16), so the control 1 1 lands on (16, 17).
        expectNear(o.path.elements[2].p1, {16, 17});
        expectNear(o.path.elements[2].p2, {17, 16});
    }
}

TEST(PathDataParsing, SmoothCurvesReflectOnlyAfterTheirKind) {
    {
        // S mirrors the last control (10, 10) in the current point (10, 0): 2 * 10 - 10 = 10 and 2
        // * 0 - 10 = -10.
        const Outline o = parsed("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::curve, Op::curve}));
        expectNear(o.path.elements[2].p1, {10, -10});
        expectNear(o.path.elements[2].p2, {20, -10});
    }
    {
        // T mirrors its control the same way: (5, 5) in (10, 0) gives (15, -5).
        const Outline o = parsed("M0 0 Q5 5 10 0 T20 0");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::quad, Op::quad}));
        expectNear(o.path.elements[2].p1, {15, -5});
        expectNear(o.path.elements[2].p2, {20, 0});
    }
    {
        // After a line the missing control is the current point.
        const Outline s = parsed("M0 0 L10 0 S20 10 30 0");
        expectNear(s.path.elements[2].p1, {10, 0});
        const Outline t = parsed("M0 0 L10 0 T20 0");
        expectNear(t.path.elements[2].p1, {10, 0});
        // A quadratic does not lend its control to a cubic.
        const Outline mixed = parsed("M0 0 Q5 5 10 0 S20 10 30 0");
        expectNear(mixed.path.elements[2].p1, {10, 0});
    }
}

TEST(PathDataParsing, NumbersAndFlags) {
    // A second decimal point or a sign starts the next number, so 1.5.5 is 1.5 and .5. Numbers too
    // small for a double are read as 0, whereas ones too large are refused.
    const struct {
        const char* text;
        PathPoint point;
    } cases[] = {
        {"M5. .5", {5, 0.5}},        {"M-.5 1e2", {-0.5, 100}},  {"M1.5.5", {1.5, 0.5}},
        {"M+3-4", {3, -4}},          {"M5E+2,1", {500, 1}},      {"M1e-999 -2e-999", {0, 0}},
        {"M 0.000001e-320 7", {0, 7}}, {"M1.25e1 -0.0", {12.5, 0}},
    };
    for (const auto& c : cases) {
        const Outline o = parsed(c.text);
        ASSERT_EQ(o.path.elements.size(), 1u) << c.text;
        expectNear(o.path.elements[0].p1, c.point);
    }
    // The flags may touch the number after them.
    const Outline arc = parsed("M0 0 a5 5 0 105 5");
    ASSERT_FALSE(arc.path.elements.empty());
    expectNear(endOf(arc.path.elements.back()), {5, 5});

    PathMarkup m("  1e 2", false);
    EXPECT_EQ(m.number(), 1.0);
    EXPECT_EQ(m.position, 3u); // the "e" is left unread
    EXPECT_FALSE(m.number());
    EXPECT_EQ(m.position, 3u);
    PathMarkup f(" 10x", false);
    EXPECT_EQ(f.flag(), true);
    EXPECT_EQ(f.flag(), false);
    EXPECT_FALSE(f.flag());
    EXPECT_EQ(f.position, 3u);
    // A number that fails consumes nothing, so the position stays where it was before the call.
    PathMarkup huge("1e999", false);
    EXPECT_FALSE(huge.number());
    EXPECT_EQ(huge.position, 0u);

    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no decimal-comma locale on this machine";
    // The point must stay the decimal sign and the comma a separator: -.5,3 is two numbers.
    const Outline o = parsed("M1.5 2.25 L-.5,3");
    expectNear(o.path.elements[0].p1, {1.5, 2.25});
    expectNear(o.path.elements[1].p1, {-0.5, 3});
}

TEST(PathDataParsing, Arcs) {
    {
        // A half circle: two quarter-turn cubics, through the top (sweep on, y downwards).
        const Outline o = parsed("M0 0 A5 5 0 0 1 10 0");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::curve, Op::curve}));
        expectNear(o.path.elements[1].p3, {5, -5}, 1e-9);
        // Tolerance 0: the arc ends on exactly the point given in the text, so no rounding is
        // carried into the next command.
        expectNear(o.path.elements[2].p3, {10, 0}, 0);
        // The usual control distance for a cubic over an angle a is 4/3 * tan(a / 4) * radius. For
        // a quarter turn of radius 5 that is about 2.761.
        const double k = 4.0 / 3 * std::tan(std::numbers::pi / 8) * 5;
        expectNear(o.path.elements[1].p1, {0, -k}, 1e-9);
        expectNear(o.path.elements[1].p2, {5 - k, -5}, 1e-9);
    }
    {
        // Without sweep the same half circle goes through the bottom.
        const Outline o = parsed("M0 0 A5 5 0 0 0 10 0");
        expectNear(o.path.elements[1].p3, {5, 5}, 1e-9);
    }
    {
        const Outline o = parsed("M0 0 A10 10 0 0 1 10 10");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::curve}));
        // Centre (0, 10): the first control is straight to the right of the start.
        const double k = 4.0 / 3 * std::tan(std::numbers::pi / 8) * 10;
        expectNear(o.path.elements[1].p1, {k, 0}, 1e-9);
        expectNear(o.path.elements[1].p2, {10, 10 - k}, 1e-9);
    }
    {
        // Radii too small for the chord grow until they reach: a half circle of radius 5.
        const Outline o = parsed("M0 0 A1 1 0 0 1 10 0");
        ASSERT_EQ(o.path.elements.size(), 3u);
        expectNear(o.path.elements[1].p3, {5, -5}, 1e-9);
    }
    {
        // A large arc the long way round.
        const Outline o = parsed("M0 0 A10 10 0 1 1 10 10");
        // The short way is a quarter turn, so the long way is three: one move and three cubics.
        EXPECT_EQ(o.path.elements.size(), 4u);
        expectNear(o.path.elements.back().p3, {10, 10}, 0);
    }
    {
        // A radius of 0 turns the arc into a straight line.
        const Outline o = parsed("M0 0 A0 5 0 0 1 10 0");
        ASSERT_EQ(ops(o.path), (std::vector<Op>{Op::move, Op::line}));
        expectNear(o.path.elements[1].p1, {10, 0});
    }
    {
        // An arc that ends where it starts adds no element.
        const Outline o = parsed("M3 3 A5 5 0 0 1 3 3");
        EXPECT_EQ(ops(o.path), (std::vector<Op>{Op::move}));
    }
}

TEST(PathDataParsing, BrokenTextIsRefusedWholeOrKeptUpToTheError) {
    // Among these are a flag of 2, numbers after a close, a marker that is not at the start and an
    // exponent without digits. The literal with \x01 is split because the 0 after it would
    // otherwise be read as part of the hex escape.
    const char* broken[] = {
        "M",     "M1",          "Mx 1",      "M0 0 L",         "C1 2 3 4 5",    "A1 1 0 2 0 5 5",
        "#",     "M0 0 Z 1 1",  "M0 0 e",    "M0 0 L5e 3",     "\xc3\xa9",      "M0 0 B1 1",
        "M. 1",  "M1e999 0",    "M0 0 L1 1 F1", "M0 0 A1 1 0 1",  ("M0\x01" "0"),  "M-- 1",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(parsePathData(text)) << text;
        parseSvgPathData(text); // never fails as a whole
    }
    // SVG data keeps what was drawn before the failing command, and nothing of it.
    const PlatformPath kept = parseSvgPathData("M0 0 L10 10 C1 2 3");
    ASSERT_EQ(ops(kept), (std::vector<Op>{Op::move, Op::line}));
    expectNear(kept.elements[1].p1, {10, 10});
    EXPECT_TRUE(parseSvgPathData("Q").elements.empty());

    // A very long number costs its length and no more.
    const std::string longDigits = "M" + std::string(200000, '7') + " 1";
    EXPECT_FALSE(parsePathData(longDigits));
    const std::string longFraction = "M0." + std::string(200000, '7') + " 1";
    const Outline o = parsed(longFraction);
    expectNear(o.path.elements[0].p1, {7.0 / 9, 1}, 1e-12);
}

TEST(PathDataBox, CurvesCountWhereTheyReachNotTheirControls) {
    // The cubic's y is 30t(1 - t), at most 7.5, and the quadratic's is -20t(1 - t), at least -5.
    // The height is therefore 12.5, while the controls would span 20.
    const Outline o = parsed("M0 0 C0 10 10 10 10 0 Q15 -10 20 0");
    const RectD b = o.path.box();
    EXPECT_NEAR(b.x, 0, 1e-12);
    EXPECT_NEAR(b.y, -5, 1e-12);
    EXPECT_NEAR(b.w, 20, 1e-12);
    EXPECT_NEAR(b.h, 12.5, 1e-12);
    EXPECT_TRUE(PlatformPath().box().isNull());
    PlatformPath bad;
    bad.moveTo({std::numeric_limits<double>::quiet_NaN(), 0});
    bad.lineTo({1, 1});
    // A NaN coordinate has to show in the box; plain min and max comparisons could drop it and
    // give a believable rectangle.
    EXPECT_TRUE(std::isnan(bad.box().x));
}

} // namespace
