/*
 * Checks pattern fills and selection strokes against pixel values worked out by hand. The built-in
 * pattern tests fix the order, sizes and single shared instance of the list, which later tests
 * index directly. The fill tests draw onto an empty or prepared tile plane, then compare the
 * returned rectangle, the pixels and sometimes the plane's version or tile count. The stroke tests
 * share one helper that rings a selected square and hands back the canvas, so each case varies
 * just width, position or colour. Two tests repeat the same drawing on one and on eight processors
 * and demand identical pixels.
 */
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Fills.hpp"
#include "VintorPlatform/Processors.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;
using testpictures::Processors;
using testpictures::covering;

namespace {

// A small pattern whose every pixel differs: 0xFF0000yx.
Bitmap32 numbered(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    // The column takes the low four bits and the row the bits above, so pixels stay distinct only
    // while the width is at most 16. The patterns made here are at most 5 wide.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = 0xFF000000u | uint32_t(y << 4 | x);
    return b;
}

// The C++ remainder keeps the sign of the left operand, so -4 % 3 is -1. Adding m and reducing
// again gives 2, the pattern column that belongs at x = -4. m must be positive.
int64_t mod(int64_t v, int64_t m) { return ((v % m) + m) % m; }

// Built-in patterns

TEST(FillsBuiltInTest, FirstBuildFromManyThreadsGivesOneList) {
    // Runs first, so the list is built while eight threads ask for it at once.
    std::vector<const Bitmap32*> seen(8);
    // Each thread writes its own element of seen, so the vector needs no lock.
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = Fills::builtIn()[6].pattern.get(); });
    // Joining must come before the comparison: it makes the threads' writes visible here, and
    // destroying a thread that is still joinable ends the program.
    for (auto& t : threads) t.join();
    for (const auto* p : seen) EXPECT_EQ(p, Fills::builtIn()[6].pattern.get());
}

// Fixes the order as well as the contents, because other tests take patterns by position, such as
// 6 for Canvas and 7 for Wood.
TEST(FillsBuiltInTest, NamesSizesAndSharing) {
    struct Expected {
        const char* name;
        int64_t w, h;
    };
    const Expected expected[] = {{"Checkerboard", 32, 32}, {"Stripes", 24, 24}, {"Polka Dots", 40, 40},
                                 {"Grid", 32, 32},         {"Bricks", 64, 32},  {"Noise", 128, 128},
                                 {"Canvas", 64, 64},       {"Wood", 256, 64}};
    const auto& list = Fills::builtIn();
    // Stops the test on a different length, since the loop below uses one index for both arrays.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, expected[i].name);
        ASSERT_TRUE(list[i].pattern);
        EXPECT_EQ(list[i].pattern->w, expected[i].w) << expected[i].name;
        EXPECT_EQ(list[i].pattern->h, expected[i].h) << expected[i].name;
        // Every built-in pixel must be opaque. The fill tests compare canvas pixels directly with
        // Wood's, which holds only if nothing underneath shows through.
        for (int64_t k = 0; k < list[i].pattern->count(); ++k)
            ASSERT_EQ(Px::a(list[i].pattern->px[k]), 255) << expected[i].name << " " << k;
    }
    // A second call must hand out the same pixel objects, not equal copies, hence the comparison
    // of pointers.
    const auto& again = Fills::builtIn();
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(again[i].pattern.get(), list[i].pattern.get());
}

TEST(FillsBuiltInTest, Pixels) {
    struct Case {
        const char* name;
        int64_t x, y;
        uint32_t expected;
    };
    // The points sit on either side of each pattern's edges. Checkerboard changes at x = 16.
    // Stripes follow the diagonal: (23, 1) sums to 24, a full period, and is dark again like (0,
    // 0). The second row of Bricks is shifted by half a brick, so the joint found at x = 32 in the
    // first row is at x = 16 in the second. Polka Dots repeats its dot 20 pixels on in both
    // directions, so (34, 34) equals (14, 14).
    const Case cases[] = {
        {"Checkerboard", 0, 0, 0xFFFFFFFF},  {"Checkerboard", 16, 0, 0xFFCFD2D8}, {"Checkerboard", 0, 31, 0xFFCFD2D8},
        {"Checkerboard", 31, 31, 0xFFFFFFFF}, {"Stripes", 0, 0, 0xFF2B2F38},      {"Stripes", 11, 0, 0xFF2B2F38},
        {"Stripes", 12, 0, 0xFFE8EAEE},      {"Stripes", 23, 1, 0xFF2B2F38},     {"Stripes", 20, 20, 0xFFE8EAEE},
        {"Polka Dots", 10, 10, 0xFFE5484D},  {"Polka Dots", 0, 0, 0xFFFFFFFF},   {"Polka Dots", 15, 10, 0xFFE64C51},
        {"Polka Dots", 16, 10, 0xFFFFFFFF},  {"Polka Dots", 14, 14, 0xFFFBE6E7}, {"Polka Dots", 34, 34, 0xFFFBE6E7},
        {"Polka Dots", 5, 13, 0xFFEA6D71},   {"Grid", 0, 5, 0xFF9BA2AE},         {"Grid", 5, 0, 0xFF9BA2AE},
        {"Grid", 1, 1, 0xFFFFFFFF},          {"Grid", 31, 31, 0xFFFFFFFF},       {"Bricks", 0, 5, 0xFFD9D4CC},
        {"Bricks", 2, 5, 0xFFA24634},        {"Bricks", 31, 5, 0xFFA24634},      {"Bricks", 32, 5, 0xFFD9D4CC},
        {"Bricks", 40, 20, 0xFF9F4433},      {"Bricks", 14, 20, 0xFFAB4A37},     {"Bricks", 16, 20, 0xFFD9D4CC},
        {"Bricks", 60, 25, 0xFF984130},      {"Bricks", 5, 16, 0xFFD9D4CC},      {"Bricks", 5, 1, 0xFFD9D4CC},
        {"Noise", 0, 0, 0xFF8B8B8B},         {"Noise", 1, 0, 0xFF787878},        {"Noise", 127, 127, 0xFF858585},
        {"Noise", 50, 3, 0xFF6F6F6F},        {"Canvas", 0, 0, 0xFFEBE7DD},       {"Canvas", 1, 2, 0xFFF0ECE2},
        {"Canvas", 3, 6, 0xFFF0ECE2},        {"Canvas", 63, 63, 0xFFEEEAE0},     {"Canvas", 10, 5, 0xFFEBE7DD},
        {"Wood", 0, 0, 0xFF9F6639},          {"Wood", 100, 10, 0xFF935E35},      {"Wood", 255, 63, 0xFFBF7B44},
        {"Wood", 37, 30, 0xFF895731},
    };
    for (const auto& c : cases) {
        // Patterns are looked up by name here, so the table above need not follow the list's
        // order. The pointer stays null for an unknown name and the assertion then stops the test.
        const Bitmap32* p = nullptr;
        for (const auto& entry : Fills::builtIn())
            if (entry.name == c.name) p = entry.pattern.get();
        ASSERT_TRUE(p) << c.name;
        EXPECT_EQ((*p)(c.x, c.y), c.expected) << c.name << " " << c.x << "," << c.y;
    }
}

// Pattern fill

TEST(FillsPatternTest, PhaseFollowsThePictureOrigin) {
    Bitmap32 pat = numbered(3, 2);
    struct Case {
        RectI r;
    };
    // Origins are positive, negative, far to the left and zero, because the negative ones go wrong
    // if the phase is taken with a plain remainder.
    const Case cases[] = {{{5, 7, 4, 3}}, {{-4, -3, 6, 5}}, {{-1000, 0, 2, 2}}, {{0, 0, 1, 1}}};
    for (const auto& c : cases) {
        Tiles plane(0);
        EXPECT_EQ(Fills::pattern(plane, c.r, pat, nullptr, 255, BlendMode::normal, false), c.r);
        for (int64_t y = c.r.y; y < c.r.bottom(); ++y)
            for (int64_t x = c.r.x; x < c.r.right(); ++x)
                ASSERT_EQ(plane.get(x, y), pat(mod(x, 3), mod(y, 2))) << x << "," << y;
        // The pixel just left of the rectangle must still be empty.
        EXPECT_EQ(plane.get(c.r.x - 1, c.r.y), 0u);
    }
    // The same rule with numbers: 5 mod 3 is 2 and 7 mod 2 is 1, so (5, 7) takes pattern pixel (2,
    // 1). One step left of the origin, x = -1 wraps to column 2.
    Tiles plane(0);
    Fills::pattern(plane, {5, 7, 4, 3}, pat, nullptr, 255, BlendMode::normal, false);
    EXPECT_EQ(plane.get(5, 7), pat(2, 1));
    Fills::pattern(plane, {-1, 0, 1, 1}, pat, nullptr, 255, BlendMode::normal, false);
    EXPECT_EQ(plane.get(-1, 0), pat(2, 0));
}

TEST(FillsPatternTest, TallAndWideFillsRepeatOnAnyProcessorCount) {
    // Taller and wider than the pattern, across tile edges, through a selection.
    const auto& wood = *Fills::builtIn()[7].pattern;
    // The width 700 is a multiple of 7, so the zero entries line up as whole columns at x = 0, 7,
    // 14 and so on. The fill therefore has to skip single columns throughout every row.
    auto sel = std::make_shared<Selection>(700, 600);
    for (int64_t i = 0; i < sel->count(); ++i) sel->a[i] = uint8_t(i % 7 == 0 ? 0 : 255);
    std::vector<uint32_t> results[2];
    for (int k = 0; k < 2; ++k) {
        Processors pin(k == 0 ? 1 : 8);
        Tiles plane(0);
        // The request runs from x = -30 to 770 and y = 3 to 593. The selection cuts it to x = 1 to
        // 700, which leaves 699 columns and all 590 rows.
        RectI r = Fills::pattern(plane, {-30, 3, 800, 590}, wood, sel, 255, BlendMode::normal, false);
        // Column 0 holds no coverage, so the selection's bounds start at x = 1.
        ASSERT_EQ(r, RectI(1, 3, 699, 590));
        auto got = plane.readRect({0, 0, 700, 600});
        for (int64_t y = 0; y < 600; ++y)
            for (int64_t x = 0; x < 700; ++x) {
                // A plain remainder is enough here because x and y start at 0. Wood is 256 by 64,
                // so both directions repeat several times.
                uint32_t want = (y < 3 || y >= 593 || sel->at(x, y) == 0) ? 0u : wood(x % 256, y % 64);
                ASSERT_EQ((*got)(x, y), want) << x << "," << y;
            }
        results[k] = got->pixels();
    }
    EXPECT_EQ(results[0], results[1]);
}

// Splits one rectangle into three that meet without gap or overlap: a left strip up to x = 2, then
// an upper and a lower part meeting at y = 2. None of the three starts on a multiple of the 5 by 3
// pattern, so a phase restarted at each rectangle would show as a seam.
TEST(FillsPatternTest, NeighbouringFillsJoinSeamlessly) {
    Bitmap32 pat = numbered(5, 3);
    Tiles whole(0), parts(0);
    Fills::pattern(whole, {-7, -2, 20, 9}, pat, nullptr, 255, BlendMode::normal, false);
    Fills::pattern(parts, {-7, -2, 9, 9}, pat, nullptr, 255, BlendMode::normal, false);
    Fills::pattern(parts, {2, -2, 11, 4}, pat, nullptr, 255, BlendMode::normal, false);
    Fills::pattern(parts, {2, 2, 11, 5}, pat, nullptr, 255, BlendMode::normal, false);
    EXPECT_EQ(whole.readRect({-7, -2, 20, 9})->pixels(), parts.readRect({-7, -2, 20, 9})->pixels());
}

TEST(FillsPatternTest, NothingToFill) {
    Bitmap32 pat = numbered(3, 2);
    Tiles plane(0);
    plane.fill({0, 0, 10, 10}, 0xFF808080);
    int64_t version = plane.version();
    // The selection lies at 30 to 35, clear of the 10 by 10 rectangle, so the two do not meet.
    auto sel = covering(50, 50, {30, 30, 5, 5}, 255);
    EXPECT_EQ(Fills::pattern(plane, {0, 0, 10, 10}, pat, sel, 255, BlendMode::normal, false), RectI());
    EXPECT_EQ(Fills::pattern(plane, {0, 0, 0, 10}, pat, nullptr, 255, BlendMode::normal, false), RectI());
    // A pattern without width or height has to be turned away before any phase is computed, since
    // a remainder by zero is undefined.
    EXPECT_EQ(Fills::pattern(plane, {0, 0, 10, 10}, Bitmap32(0, 4), nullptr, 255, BlendMode::normal, false), RectI());
    EXPECT_EQ(Fills::pattern(plane, {0, 0, 10, 10}, Bitmap32(4, 0), nullptr, 255, BlendMode::normal, false), RectI());
    // An unchanged version shows that the four calls did not touch the plane, which comparing
    // pixels alone would not prove.
    EXPECT_EQ(plane.version(), version);
}

TEST(FillsPatternTest, GoesThroughApply) {
    Bitmap32 pat(1, 1);
    pat.fill(0xFFC80000);
    auto sel = covering(20, 20, {2, 2, 4, 4}, 128);
    Tiles plane(0);
    plane.fill({0, 0, 20, 20}, 0xFF646464);
    EXPECT_EQ(Fills::pattern(plane, {0, 0, 20, 20}, pat, sel, 255, BlendMode::normal, false), RectI(2, 2, 4, 4));
    // Red goes from 100 towards 200 by 128/255, giving 150 or 0x96. Green and blue go from 100
    // towards 0, giving 50 or 0x32.
    EXPECT_EQ(plane.get(3, 3), 0xFF963232u); // coverage 128
    EXPECT_EQ(plane.get(1, 1), 0xFF646464u);

    // With the last argument true the layer's alpha is kept: the half-transparent pixel takes the
    // new colour at its old alpha 0x80, and the empty pixel at (2, 2) stays empty although the
    // fill covers it.
    Tiles layer(0);
    layer.set(1, 1, 0x80646464);
    Fills::pattern(layer, {0, 0, 4, 4}, pat, nullptr, 255, BlendMode::normal, true);
    EXPECT_EQ(layer.get(1, 1), 0x80C80000u);
    EXPECT_EQ(layer.get(2, 2), 0u);
    EXPECT_EQ(layer.count(), 1);
}

// Stroke

struct StrokeResult {
    // The rectangle the stroke reports. It is a working area and can be larger than the pixels
    // drawn.
    RectI r;
    std::shared_ptr<Bitmap32> px; // the 40 x 40 canvas after the stroke
};

// The selected square covers pixels 10 to 19 both ways. Position 0 draws the ring inside its edge,
// 1 centred on the edge and 2 outside.
StrokeResult strokeSquare(double width, int position, uint32_t colour = 0xFF0000FF) {
    auto sel = covering(40, 40, {10, 10, 10, 10}, 255);
    Tiles plane(0);
    RectI r = Fills::stroke(plane, *sel, width, position, colour, 255, BlendMode::normal, false);
    return {r, plane.readRect({0, 0, 40, 40})};
}

uint32_t alphaAt(const StrokeResult& s, int64_t x, int64_t y) { return uint32_t(Px::a((*s.px)(x, y))); }

TEST(FillsStrokeTest, RingsInsideCentreOutside) {
    struct Case {
        int position;
        RectI rect;
        // Alphas along row 15 at x = 6 ... 13, and at the corner pixels (8, 8), (8, 9), (9, 9), (10, 10), (11, 11).
        uint32_t row[8];
        uint32_t corners[5];
    };
    // The values fit a coverage of reach + 0.5 - d, held between 0 and 1, where d is the distance
    // between pixel centres to the nearest pixel across the edge. Outside with width 2, (9, 15)
    // has d = 1 and is full, while (8, 15) has d = 2 and gets 128. The corner (8, 9) is 2.236
    // away, so 0.264 of 255 gives 67. Centred, the reach is 1 on each side. Each rectangle is the
    // square grown by its outward reach plus 2.
    const Case cases[] = {
        {0, {8, 8, 14, 14}, {0, 0, 0, 0, 255, 128, 0, 0}, {0, 0, 0, 255, 128}},
        {1, {7, 7, 16, 16}, {0, 0, 0, 128, 128, 0, 0, 0}, {0, 0, 22, 128, 0}},
        {2, {6, 6, 18, 18}, {0, 0, 128, 255, 0, 0, 0, 0}, {0, 67, 255, 0, 0}},
    };
    const std::pair<int64_t, int64_t> cornerPoints[] = {{8, 8}, {8, 9}, {9, 9}, {10, 10}, {11, 11}};
    for (const auto& c : cases) {
        StrokeResult s = strokeSquare(2, c.position);
        EXPECT_EQ(s.r, c.rect) << c.position;
        for (int64_t i = 0; i < 8; ++i) EXPECT_EQ(alphaAt(s, 6 + i, 15), c.row[i]) << c.position << " x " << 6 + i;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(alphaAt(s, cornerPoints[i].first, cornerPoints[i].second), c.corners[i])
                << c.position << " corner " << i;
        // The ring is the same on every side.
        for (int64_t i = 0; i < 8; ++i) {
            // Rows and columns swap freely because the shape is square. 23 - i mirrors 6 + i,
            // since the square's first and last pixels, 10 and 19, add up to 29.
            EXPECT_EQ(alphaAt(s, 15, 6 + i), c.row[i]);
            EXPECT_EQ(alphaAt(s, 23 - i, 15), c.row[i]);
            EXPECT_EQ(alphaAt(s, 15, 23 - i), c.row[i]);
        }
        // The colour is stored unscaled by alpha: a pixel at alpha 128 still holds full blue.
        EXPECT_EQ((*s.px)(10, 15) & 0x00FFFFFFu, c.row[4] ? 0x0000FFu : 0u);
    }
}

// Zero, negative, NaN and infinite widths must match a half-pixel stroke in both rectangle and
// pixels. Infinity belongs to this group, whereas a huge finite width is capped instead.
TEST(FillsStrokeTest, UnusableWidthsDrawAsHalfAPixel) {
    for (int position : {0, 1, 2}) {
        StrokeResult half = strokeSquare(0.5, position);
        for (double w : {0.0, -3.0, std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
            StrokeResult s = strokeSquare(w, position);
            EXPECT_EQ(s.r, half.r) << w << " " << position;
            EXPECT_EQ(s.px->pixels(), half.px->pixels()) << w << " " << position;
        }
    }
    // Outside, half a pixel still widens the working rectangle by one pixel plus two.
    EXPECT_EQ(strokeSquare(0.5, 2).r, RectI(7, 7, 16, 16));
}

TEST(FillsStrokeTest, HugeWidthIsCappedToThePicture) {
    StrokeResult s = strokeSquare(1e12, 2);
    // The ring outgrows the canvas and the result is cut to 40 by 40. Both far corners are
    // covered, while the selected square stays empty because the stroke lies outside it.
    EXPECT_EQ(s.r, RectI(0, 0, 40, 40));
    EXPECT_EQ(alphaAt(s, 0, 0), 255u);
    EXPECT_EQ(alphaAt(s, 39, 39), 255u);
    EXPECT_EQ(alphaAt(s, 15, 15), 0u);
}

// With everything selected there is no unselected pixel to measure from. An inside stroke treats
// the picture's border as the edge, so column 0 is full, column 1 is 128 and column 2 is empty. An
// outside stroke has nowhere to draw and makes no tiles, yet still reports the picture's
// rectangle.
TEST(FillsStrokeTest, WholePictureSelection) {
    auto sel = covering(20, 20, {0, 0, 20, 20}, 255);
    Tiles inside(0);
    EXPECT_EQ(Fills::stroke(inside, *sel, 2, 0, 0xFF00FF00, 255, BlendMode::normal, false), RectI(0, 0, 20, 20));
    EXPECT_EQ(inside.get(0, 7), 0xFF00FF00u);
    EXPECT_EQ(inside.get(19, 19), 0xFF00FF00u);
    EXPECT_EQ(Px::a(inside.get(1, 7)), 128);
    EXPECT_EQ(inside.get(2, 7), 0u);

    Tiles outside(0);
    EXPECT_EQ(Fills::stroke(outside, *sel, 5, 2, 0xFF00FF00, 255, BlendMode::normal, false), RectI(0, 0, 20, 20));
    EXPECT_EQ(outside.count(), 0);
}

TEST(FillsStrokeTest, EdgeCases) {
    // Only the colour's red, green and blue are used.
    StrokeResult clear = strokeSquare(2, 0, 0x00FF0000);
    EXPECT_EQ((*clear.px)(10, 15), 0xFFFF0000u);

    // Other positions draw nothing but still report the working rectangle.
    for (int position : {-1, 3, 99}) {
        StrokeResult s = strokeSquare(4, position);
        // The square is grown by the fixed 2 pixels alone: an unknown position adds no reach, even
        // at width 4.
        EXPECT_EQ(s.r, RectI(8, 8, 14, 14)) << position;
        for (uint32_t p : s.px->pixels()) ASSERT_EQ(p, 0u) << position;
    }

    // Nothing selected: nothing to do.
    Selection empty(40, 40);
    Tiles plane(0);
    int64_t version = plane.version();
    EXPECT_EQ(Fills::stroke(plane, empty, 3, 1, 0xFF000000, 255, BlendMode::normal, false), RectI());
    EXPECT_EQ(plane.version(), version);

    // Coverage below 128 counts as unselected.
    auto faint = covering(30, 30, {10, 10, 5, 5}, 127);
    Tiles faintPlane(0);
    // The rectangle comes from the selection's bounds, which count any coverage, so it is reported
    // even though 127 is too faint to form an edge.
    EXPECT_EQ(Fills::stroke(faintPlane, *faint, 2, 0, 0xFF000000, 255, BlendMode::normal, false), RectI(8, 8, 9, 9));
    EXPECT_EQ(faintPlane.count(), 0);
}

TEST(FillsStrokeTest, GoesThroughApplyWithoutTheSelection) {
    auto sel = covering(40, 40, {10, 10, 10, 10}, 255);
    Tiles plane(0);
    plane.fill({0, 0, 40, 40}, 0xFF646464);
    // The selection shapes the ring but does not mask the result. If it did, an outside stroke
    // would vanish.
    Fills::stroke(plane, *sel, 2, 2, 0xFFC80000, 128, BlendMode::normal, false);
    // Outside the selection too, at half opacity.
    EXPECT_EQ(plane.get(9, 15), 0xFF963232u);
    // This pixel has ring coverage 128 and opacity 128, so both reductions apply, one as the
    // source alpha and one as the opacity.
    EXPECT_EQ(plane.get(8, 15), Px::over(0xFF646464, 0x80C80000, 128));
    EXPECT_EQ(plane.get(15, 15), 0xFF646464u);

    Tiles layer(0);
    layer.set(9, 15, 0x80646464);
    Fills::stroke(layer, *sel, 2, 2, 0xFFC80000, 255, BlendMode::normal, true);
    EXPECT_EQ(layer.get(9, 15), 0x80C80000u);
    // (9, 14) lies in the ring too, but it was transparent and locked alpha keeps it so.
    EXPECT_EQ(layer.get(9, 14), 0u);
}

TEST(FillsStrokeTest, SameOnAnyProcessorCount) {
    // The fractional origin and width put many pixels on partial coverage, where a difference in
    // how the work is split would show.
    auto sel = Select::ellipse(300, 260, 20.5, 30.25, 250, 200, true);
    for (int position : {0, 1, 2}) {
        std::vector<uint32_t> results[2];
        for (int k = 0; k < 2; ++k) {
            Processors pin(k == 0 ? 1 : 8);
            Tiles plane(0);
            Fills::stroke(plane, *sel, 7.3, position, 0xFF204080, 255, BlendMode::normal, false);
            results[k] = plane.readRect({0, 0, 300, 260})->pixels();
        }
        EXPECT_EQ(results[0], results[1]) << position;
        // Counts drawn pixels so that two equally blank canvases cannot pass.
        int drawn = 0;
        for (uint32_t p : results[0]) drawn += p != 0;
        EXPECT_GT(drawn, 500) << position;
    }
}

} // namespace
