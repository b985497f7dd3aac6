#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/PathText.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace vintor {
namespace {

constexpr double notNumber = std::numeric_limits<double>::quiet_NaN();

TextSpec pathText(const std::string& text, std::vector<double> path) {
    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = 40;
    spec.onPath = std::move(path);
    return spec;
}

double advance(const TextSpec& spec, const std::u16string& letter) {
    return platform::Shaping::shape(letter, 0, letter.size(), Vector::face(spec).font, spec.size, false).width;
}

void expectPlace(PathPoint got, PathPoint want, const std::string& what, double tolerance = 1e-6) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
}

TEST(TextOnPath, PlaceOnThePolyline) {
    const std::vector<PathPoint> corner = {{0, 0}, {100, 0}, {100, 100}};
    struct Case {
        double d;
        PathPoint point;
        double angle;
    };
    const Case cases[] = {
        {150, {100, 50}, std::numbers::pi / 2}, {100, {100, 0}, 0},   {0, {0, 0}, 0},
        {-20, {0, 0}, 0},                       {500, {100, 100}, std::numbers::pi / 2},
    };
    for (const Case& c : cases) {
        Vector::PathPlace place = Vector::placeAt(corner, c.d);
        expectPlace(place.point, c.point, std::to_string(c.d));
        EXPECT_NEAR(place.angle, c.angle, 1e-12) << c.d;
    }
    // A segment of length 0 is passed without a division by it.
    Vector::PathPlace repeated = Vector::placeAt({{5, 5}, {5, 5}, {15, 5}}, 4);
    expectPlace(repeated.point, {9, 5}, "after a repeated point");
}

TEST(TextOnPath, LettersFitWhileTheirMiddleIsOnAnOpenPath) {
    TextSpec spec = pathText("AB", {});
    double a = advance(spec, u"A"), b = advance(spec, u"B");
    ASSERT_GT(a, 0);
    // The B's middle exactly at the end is drawn; just past it, it is not, nor anything after it.
    spec.onPath = std::vector<double>{0, 100, a + b / 2, 100};
    auto both = Vector::onPathLetters(spec);
    ASSERT_EQ(both.size(), 2u);
    expectPlace(both[0].middle, {a / 2, 100 - 0.35 * 40}, "middle of A");
    expectPlace(both[1].middle, {a + b / 2, 100 - 0.35 * 40}, "middle of B");
    spec.text = "ABA";
    spec.onPath = std::vector<double>{0, 100, a + b / 2 - 0.01, 100};
    EXPECT_EQ(Vector::onPathLetters(spec).size(), 1u);

    // Tracking spreads the letters; the start distance moves them along.
    spec.text = "AB";
    spec.onPath = std::vector<double>{0, 100, 1000, 100};
    spec.tracking = 500;
    spec.pathStart = 30;
    auto spread = Vector::onPathLetters(spec);
    ASSERT_EQ(spread.size(), 2u);
    expectPlace(spread[1].middle, {30 + a + 20 + b / 2, 100 - 14}, "tracked B");
    // A negative or non-finite start counts as 0.
    for (double start : {-50.0, notNumber}) {
        spec.pathStart = start;
        expectPlace(Vector::onPathLetters(spec)[0].middle, {a / 2, 86}, "start " + std::to_string(start));
    }
}

TEST(TextOnPath, BaselineShiftLiftsToThePathsLeft) {
    // A path running down the page: its left is +x.
    TextSpec spec = pathText("H", {0, 0, 0, 500});
    double h = advance(spec, u"H");
    struct Case {
        double shift;
        double lift;
    };
    const Case cases[] = {{0, 0}, {20, 20}, {-15, -15}, {1e9, 100000}, {notNumber, 0}};
    for (const Case& c : cases) {
        spec.baselineShift = c.shift;
        auto letters = Vector::onPathLetters(spec);
        ASSERT_EQ(letters.size(), 1u);
        expectPlace(letters[0].middle, {0.35 * 40 + c.lift, h / 2}, "shift " + std::to_string(c.shift), 1e-6);
        // The letter's ink lies on the left side, standing off the path by the shift.
        RectD ink = letters[0].letter.box();
        EXPECT_NEAR(ink.x, c.lift, 1.0) << c.shift;
        EXPECT_GT(ink.x + ink.w, c.lift + 20) << c.shift;
    }
}

TEST(TextOnPath, ClosedPathsGoOnceAround) {
    const std::vector<double> square = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0};
    TextSpec spec = pathText("OOOOOOOOOOOOOOOOOOOOOOOOOOOOOO", square);
    double o = advance(spec, u"O");
    size_t once = size_t(std::floor(400 / o));
    EXPECT_EQ(Vector::onPathLetters(spec).size(), once);

    // The start is taken modulo the length, and the letters run on past the first point.
    spec.text = "OO";
    spec.pathStart = 400 + 390;
    auto letters = Vector::onPathLetters(spec);
    ASSERT_EQ(letters.size(), 2u);
    // The first middle falls beyond the last point, back on the top edge; letters
    // on the top edge stand above it (y < 0).
    double d = std::fmod(390 + o / 2, 400.0);
    expectPlace(letters[0].middle, {d, -14}, "wrapped first letter");

    // An end 0.5 pixel or more off the start makes the path open: the walk stops at its end.
    spec.text = "OOOOOOOOOOOOOOOOOOOOOOOOOOOOOO";
    spec.pathStart = 0;
    spec.onPath = std::vector<double>{0, 0, 100, 0, 100, 100, 0, 100, 0, 0.5};
    size_t open = Vector::onPathLetters(spec).size();
    EXPECT_EQ(open, size_t(std::floor((399.5 - o / 2) / o)) + 1);
    spec.onPath = std::vector<double>{0, 0, 100, 0, 100, 100, 0, 100, 0.49, 0.49};
    EXPECT_EQ(Vector::onPathLetters(spec).size(), once);
}

TEST(TextOnPath, LineBreaksAreBlanksAndCapsUpper) {
    TextSpec spec = pathText("one\ntwo", {0, 50, 2000, 50});
    EXPECT_EQ(Vector::onPathLetters(spec).size(), 7u);
    spec.text = "one\r\ntwo";
    auto crlf = Vector::onPathLetters(spec);
    ASSERT_EQ(crlf.size(), 7u);
    spec.text = "one two";
    auto blank = Vector::onPathLetters(spec);
    for (size_t i = 0; i < 7; ++i) expectPlace(crlf[i].middle, blank[i].middle, "letter " + std::to_string(i));
    // A surrogate pair is one letter.
    spec.text = "a\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(Vector::onPathLetters(spec).size(), 3u);
    // All capitals set the upper-case letters' widths.
    spec.text = "ab";
    spec.caps = 1;
    auto caps = Vector::onPathLetters(spec);
    ASSERT_EQ(caps.size(), 2u);
    EXPECT_NEAR(caps[1].middle.x, advance(spec, u"A") + advance(spec, u"B") / 2, 1e-9);
}

TEST(TextOnPath, DegeneratePathsGiveNothing) {
    const std::vector<std::vector<double>> paths = {
        {}, {10, 10}, {10, 10, 10, 10, 10, 10}, {0, 0, notNumber, 5}, {0, 0, 1e308, 0, -1e308, 0},
    };
    for (const auto& p : paths) {
        TextSpec spec = pathText("Text", p);
        EXPECT_TRUE(Vector::onPathLetters(spec).empty()) << p.size();
        EXPECT_FALSE(Vector::nearPathText(spec, {10, 10}));
        auto layer = std::make_shared<TextLayer>();
        *layer->text = spec;
        Vector::renderOnPath(*layer);
        EXPECT_EQ(layer->pixels->bounds().w, 0);
    }
    TextSpec none = pathText("Text", {});
    none.onPath.reset();
    EXPECT_FALSE(Vector::nearPathText(none, {0, 0}));
}

TEST(TextOnPath, NearMeansWithinTheReachOfAMiddle) {
    TextSpec spec = pathText("H", {0, 100, 400, 100});
    PathPoint m = Vector::onPathLetters(spec)[0].middle;
    double r = 0.7 * 40;
    EXPECT_TRUE(Vector::nearPathText(spec, {m.x + r - 1e-9, m.y}));
    EXPECT_FALSE(Vector::nearPathText(spec, {m.x + r + 1e-6, m.y}));
    // Small and non-finite sizes reach 4 pixels.
    spec.size = notNumber;
    m = Vector::onPathLetters(spec)[0].middle;
    EXPECT_TRUE(Vector::nearPathText(spec, {m.x, m.y - 4 + 1e-9}));
    EXPECT_FALSE(Vector::nearPathText(spec, {m.x, m.y - 4.01}));
}

TEST(TextOnPath, RenderTakesPriorityOverWarpAndIgnoresThePose) {
    TextSpec spec = pathText("Path text", {20, 200, 220, 100, 420, 200});
    auto plain = std::make_shared<TextLayer>();
    *plain->text = spec;
    Vector::render(*plain);
    RectI drawn = plain->pixels->bounds();
    ASSERT_GT(drawn.w, 0);
    // The ink stays near the path: above its lowest point, within a letter's height.
    EXPECT_GE(drawn.y, 100 - 60);
    EXPECT_LE(drawn.y + drawn.h, 200 + 20);

    auto other = std::make_shared<TextLayer>();
    *other->text = spec;
    other->text->warp = 3;
    other->text->warpBend = 80;
    other->text->angle = 45;
    other->text->mirror = true;
    Vector::render(*other);
    ASSERT_EQ(other->pixels->bounds(), drawn);
    auto want = plain->pixels->readRect(drawn), got = other->pixels->readRect(drawn);
    EXPECT_TRUE(std::equal(want->px, want->px + drawn.w * drawn.h, got->px));
}

TextSpec lettered(const std::string& text) {
    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = 40;
    spec.x = 10;
    spec.y = 20;
    spec.tracking = 100; // 4 pixels after each letter
    return spec;
}

TEST(Carets, OnePerUtf16Index) {
    // Plain text takes its carets from the text view.
    TextSpec plain = lettered("ab");
    plain.tracking = 0;
    EXPECT_FALSE(Vector::carets(plain).has_value());

    auto empty = Vector::carets(lettered(""));
    ASSERT_TRUE(empty.has_value());
    ASSERT_EQ(empty->size(), 1u);
    EXPECT_EQ((*empty)[0].x, 10);
    EXPECT_EQ((*empty)[0].y, 20);
    EXPECT_GT((*empty)[0].h, 40);

    TextSpec spec = lettered("ab");
    double a = advance(spec, u"a"), b = advance(spec, u"b");
    auto two = *Vector::carets(spec);
    ASSERT_EQ(two.size(), 3u);
    EXPECT_NEAR(two[0].x, 10, 1e-9);
    EXPECT_NEAR(two[1].x, 10 + a + 4, 1e-9);
    // After the last letter: its x plus its advance, without tracking.
    EXPECT_NEAR(two[2].x, 10 + a + 4 + b, 1e-9);
}

TEST(Carets, SurrogatePairsAndCrLf) {
    // U+1F600 takes two UTF-16 units: both indices share its caret.
    TextSpec spec = lettered("a\xF0\x9F\x98\x80" "b");
    auto c = *Vector::carets(spec);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[1], c[2]);
    EXPECT_GT(c[3].x, c[1].x);
    EXPECT_GT(c[4].x, c[3].x);

    // CR LF counts as one index; the next line starts one line lower at the left.
    spec = lettered("ab\r\ncd");
    auto lines = *Vector::carets(spec);
    ASSERT_EQ(lines.size(), 6u);
    TextSpec lf = spec;
    lf.text = "ab\ncd";
    EXPECT_EQ(lines, *Vector::carets(lf));
    EXPECT_EQ(lines[2].y, 20);                    // the end of the first line
    EXPECT_NEAR(lines[3].x, 10, 1e-9);            // c
    EXPECT_NEAR(lines[3].y, 20 + lines[3].h, 1e-9);
    EXPECT_GT(lines[5].x, lines[4].x);

    // An empty last line gets its caret at its start.
    auto trailing = *Vector::carets(lettered("ab\n"));
    ASSERT_EQ(trailing.size(), 4u);
    EXPECT_NEAR(trailing[3].x, 10, 1e-9);
    EXPECT_GT(trailing[3].y, trailing[2].y);
}

TEST(Carets, VerticalTextRunsDown) {
    TextSpec spec = lettered("abc");
    spec.tracking = 0;
    spec.vertical = true;
    auto c = *Vector::carets(spec);
    ASSERT_EQ(c.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(c[i].y, 20 + 40 * double(i), 1e-9) << i;
    // One letter pitch below the last letter.
    EXPECT_NEAR(c[3].y, 20 + 120, 1e-9);
    spec.text = "a";
    auto one = *Vector::carets(spec);
    ASSERT_EQ(one.size(), 2u);
    EXPECT_NEAR(one[1].y, 20 + 40, 1e-9);
}

} // namespace
} // namespace vintor
