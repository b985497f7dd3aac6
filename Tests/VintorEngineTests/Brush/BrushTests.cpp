/*
 * Pins down how Stroke turns points into dabs: where they fall, how flow, opacity, selection and
 * pressure shape them, and which rectangle each call reports. A test sets up a brush, feeds points
 * to a stroke over an in-memory plane and compares pixels, alphas, rectangles or a hash of the
 * pixels. A stroke keeps state between points, such as the distance left to the next dab, the
 * coverage so far and a dab held back for finish, so the order of calls matters. Tiny aliased dabs
 * let positions and dab counts be read straight from the alphas, and hashes of whole strokes at
 * the end catch any other change.
 */
#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Brush/BrushTips.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor {
namespace {

constexpr uint32_t red = 0xFFFF0000u;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::shared_ptr<Tiles> plane(uint32_t background = 0) { return std::make_shared<Tiles>(background); }

// Hard, pixel-aligned dabs of a fixed size: a 1-pixel one covers exactly the pixel under its point.
BrushSettings pencil(double size, double spacing, double flow = 1) {
    BrushSettings b;
    b.size = size;
    b.spacing = spacing;
    b.flow = flow;
    // Aliased dabs cover a pixel fully or not at all, so its alpha depends only on the flow and
    // the number of dabs.
    b.aliased = true;
    b.hardness = 1;
    b.pressureSize = false;
    return b;
}

// FNV-1a over the pixels of a rectangle, row by row, each pixel's bytes from the lowest.
uint64_t hashOf(const Tiles& t, const RectI& r) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t y = r.y; y < r.bottom(); ++y)
        for (int64_t x = r.x; x < r.right(); ++x) {
            const uint32_t p = t.get(x, y);
            // Taking the bytes by shifting keeps the hash the same on machines of either byte
            // order.
            for (int k = 0; k < 4; ++k) {
                h ^= (p >> (8 * k)) & 0xFFu;
                h *= 0x100000001b3ull;
            }
        }
    return h;
}

// The range is half open: x1 itself is not read.
std::vector<int> alphasOfRow(const Tiles& t, int64_t y, int64_t x0, int64_t x1) {
    std::vector<int> out;
    for (int64_t x = x0; x < x1; ++x) out.push_back(Px::a(t.get(x, y)));
    return out;
}

// The alpha that n dabs of strength s give on the coverage path at full opacity.
int coverageAlpha(float s, int n) {
    float k = 0;
    // Each dab covers the share s of what is still bare: two dabs of 0.5 give 0.5 and then 0.75,
    // which is alpha 191. The sum is kept in float because the results are compared exactly.
    for (int i = 0; i < n; ++i) k = k + s * (1.0f - k);
    return int(k * 255.0f + 0.5f);
}

SelectionPtr selectionOf(int64_t w, int64_t h, const std::function<uint8_t(int64_t, int64_t)>& value) {
    auto s = std::make_shared<Selection>(w, h);
    // The selection holds one byte per pixel, row by row: 0 is unselected and 255 fully selected.
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) s->a[y * w + x] = value(x, y);
    return s;
}

struct Sample {
    double x, y, p;
};

// A wavy path with pressure rising and falling, sampled every few pixels.
std::vector<Sample> wave() {
    std::vector<Sample> s;
    // The 41 samples run from x = 20 to 240, 5.5 pixels apart, through one full wave of 40 pixels
    // up and down. Pressure climbs from 0.3 to 1 in the middle and falls back.
    for (int k = 0; k <= 40; ++k) {
        const double t = k / 40.0;
        s.push_back({20 + 220 * t, 80 + 40 * std::sin(t * 6.283), 0.3 + 0.7 * std::sin(t * 3.1416)});
    }
    return s;
}

struct Drawn {
    std::shared_ptr<Tiles> plane;
    RectI touched;
};

Drawn drawStroke(const BrushSettings& b, StrokeKind kind, const std::vector<Sample>& samples, uint32_t background = 0,
                 const std::function<void(Stroke&)>& prepare = nullptr) {
    auto t = plane(background);
    Stroke s(t, b, kind, 0xFF3366CCu, nullptr, false);
    // Runs before the first point, so that whatever it sets holds for every dab.
    if (prepare) prepare(s);
    for (const Sample& p : samples) s.to(p.x, p.y, p.p);
    // Finishing can still lay a dab, so it has to come before the touched area is read.
    s.finish();
    return {t, s.touched()};
}

// Brush settings and grains

TEST(BrushSettingsTest, DefaultsAreASoftRound40PixelBrush) {
    // Many tests below start from these defaults and derive rectangles or hashes from them, so a
    // changed default can break those too.
    const BrushSettings b;
    EXPECT_EQ(b.size, 40);
    EXPECT_EQ(b.hardness, 0.8);
    EXPECT_EQ(b.spacing, 0.1);
    EXPECT_EQ(b.opacity, 1);
    EXPECT_EQ(b.flow, 1);
    EXPECT_TRUE(b.pressureSize);
    EXPECT_FALSE(b.pressureOpacity);
    EXPECT_EQ(b.minSize, 0.15);
    EXPECT_EQ(b.smoothing, 0.35);
    EXPECT_EQ(b.scatterCount, 1);
    EXPECT_TRUE(b.scatterBothAxes);
    EXPECT_EQ(b.preset, "Soft Round");
    EXPECT_FALSE(b.tip);
    EXPECT_TRUE(b.tips.empty());
    EXPECT_FALSE(b.grain);
    EXPECT_FALSE(b.dual);
    // -1 means refill is off; 0 would still let a little of the stroke colour flow back.
    EXPECT_EQ(b.refill, -1);
    EXPECT_EQ(b.backColour, 0xFFFFFFFFu);
}

TEST(BrushSettingsTest, CloneSharesGrainsAndColourDynamicsIgnoresColourJitter) {
    BrushSettings b;
    b.grain = std::make_shared<BrushGrain>("g", 2, std::vector<float>{0, 1, 1, 0});
    auto copy = b.clone();
    EXPECT_EQ(copy->grain.get(), b.grain.get());
    // The grain is shared by pointer, but the scale belongs to each copy, so changing it here must
    // not reach the first brush.
    copy->grainScale = 3;
    EXPECT_EQ(b.grainScale, 1);

    b.colourJitter = 0.5;
    // Colour jitter alone does not count as colour dynamics, however large, while the smallest hue
    // jitter does.
    EXPECT_FALSE(b.colourDynamics());
    b.hueJitter = 0.01;
    EXPECT_TRUE(b.colourDynamics());
}

TEST(BrushGrainTest, LookupWrapsAndClampsItsScale) {
    std::vector<float> a(128 * 128, 0.0f);
    // Only the last column is 1, so a lookup near x = 0 shows whether it blends across the seam.
    for (int64_t y = 0; y < 128; ++y) a[size_t(y * 128 + 127)] = 1.0f;
    const BrushGrain g("stripe", 128, a);
    // x = 0 falls between column 127 and column 0.
    EXPECT_FLOAT_EQ(g.at(0, 0.5, 1), 0.5f);
    // 127.5 is the centre of column 127, where no neighbour is mixed in.
    EXPECT_FLOAT_EQ(g.at(127.5, 0.5, 1), 1.0f);
    // The two points lie exactly one period of 128 apart, and quarters are exact in binary, so
    // wrapping adds no rounding.
    EXPECT_FLOAT_EQ(g.at(-128 + 0.25, 7.5, 1), g.at(0.25, 7.5, 1));
    // A scale of 0 acts as 0.05, which also keeps it from being a divisor of zero.
    EXPECT_FLOAT_EQ(g.at(3.3, 1.7, 0), g.at(3.3, 1.7, 0.05));
    // 1e300 does not fit a 64-bit integer, so the coordinate has to be brought into range before
    // it can serve as an index.
    for (double far : {1e300, -1e300, 1e18}) {
        const float v = g.at(far, far, 1);
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << far;
    }

    // A damaged grid modulates nothing.
    EXPECT_EQ(BrushGrain("bad", 3, std::vector<float>(9, 0.0f)).at(1, 1, 1), 1.0f);
    // A side of 4 needs 16 values and only 3 are given. The zeros would yield 0 if they were read,
    // so the 1 shows that the grid is ignored.
    EXPECT_EQ(BrushGrain("short", 4, std::vector<float>(3, 0.0f)).at(1, 1, 1), 1.0f);
}

// Paint arithmetic

TEST(PaintTest, OverAndMix) {
    struct Case {
        uint32_t f;
        int h;
        uint32_t b, expected;
    };
    // In the half-transparent case the red weighs 128 and the blue 128 x 127 / 255 = 64. The alpha
    // is 192 (0xC0), red is 255 x 128 / 192 = 170 (0xAA) and blue 85 (0x55). In the second case
    // the colour hidden under alpha 0 must not show through.
    const Case cases[] = {
        {0xFFFF0000u, 128, 0xFFFFFFFFu, 0xFFFF7F7Fu}, // opaque under: plain blend
        {0xFF3366CCu, 77, 0x00123456u, 0x4D3366CCu},  // transparent under: the colour at h
        {0xFFFF0000u, 128, 0x800000FFu, 0xC0AA0055u}, // half under: weights 128 and 64
        {0xFFFF0000u, 0, 0x800000FFu, 0x800000FFu},
    };
    for (const Case& c : cases) EXPECT_EQ(Paint::over(c.f, c.h, c.b), c.expected) << std::hex << c.b;

    // The mix carries no alpha: its top byte is 0. Equal parts of black and white give 127.5,
    // rounded up to 0x80.
    EXPECT_EQ(Paint::mix(0xFF000000u, 1, 0xFFFFFFFFu, 1), 0x00808080u);
    EXPECT_EQ(Paint::mix(0xFF102030u, 3, 0xFF000000u, 0), 0x00102030u);
    // With no weight on either side there is nothing to divide by, and the result is 0.
    EXPECT_EQ(Paint::mix(0xFF102030u, 0, 0xFF000000u, 0), 0u);
}

// Spacing

TEST(StrokeSpacingTest, DabsFallAtZeroFourAndEightThenCarryTwo) {
    // Seen as pixels: 1-pixel dabs 4 apart at half flow; the first point has two dabs.
    auto t = plane();
    Stroke s(t, pencil(1, 4, 0.5), StrokeKind::paint, red, nullptr, false);
    s.to(0.5, 0.5, 1);
    // The segment lays dabs at 0.5, 4.5 and 8.5 and ends 2 pixels past the last one. The next
    // segment therefore starts with a dab after 2 more pixels, at 12.5.
    s.to(10.5, 0.5, 1);
    s.to(20.5, 0.5, 1);
    std::vector<int> expected(24, 0);
    // Half flow tells one dab (alpha 128) from two (alpha 191).
    expected[0] = coverageAlpha(0.5f, 2);
    for (int x : {4, 8, 12, 16, 20}) expected[size_t(x)] = coverageAlpha(0.5f, 1);
    EXPECT_EQ(alphasOfRow(*t, 0, 0, 24), expected);

    // Seen as rectangles of 40-pixel dabs: each reaches 21.5 pixels from its centre.
    Stroke big(plane(), BrushSettings(), StrokeKind::paint, red, nullptr, false);
    EXPECT_EQ(big.to(100.5, 50.5, 1), RectI(79, 29, 44, 44));
    // The dabs are 4 pixels apart, a tenth of the diameter. The first starts at 100.5 - 21.5 = 79,
    // and the last ends at 108.5 + 21.5 = 130 plus one pixel of margin, so the width is 131 - 79 =
    // 52.
    EXPECT_EQ(big.to(110.5, 50.5, 1), RectI(79, 29, 52, 44)); // dabs at 100.5, 104.5, 108.5
    EXPECT_EQ(big.to(120.5, 50.5, 1), RectI(91, 29, 52, 44)); // 112.5, 116.5, 120.5
    EXPECT_EQ(big.touched(), RectI(79, 29, 64, 44));
    // The last dab already lies on this point and the move has no length, so nothing is due.
    EXPECT_TRUE(big.to(120.5, 50.5, 1).isEmpty());
}

TEST(StrokeSpacingTest, NeverCloserThanHalfAPixelNorSpacedBelowAPointSixDiameter) {
    struct Case {
        double size, spacing;
        std::vector<int> dabsPerPixel; // pixels 0 ... 10 of a 10-pixel segment
    };
    // In the second case the 0.1-pixel brush counts as 0.6, which makes the step 1.2. Dabs fall at
    // 0.5, 1.7, 2.9, 4.1 and so on, which skips pixels 3 and 9.
    const Case cases[] = {
        {1, 0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},    // 0.5-pixel steps, plus the click
        {0.1, 2, {2, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1}},  // steps of 2 x 0.6
    };
    for (const Case& c : cases) {
        auto t = plane();
        Stroke s(t, pencil(c.size, c.spacing, 0.1), StrokeKind::paint, red, nullptr, false);
        s.to(0.5, 0.5, 1);
        s.to(10.5, 0.5, 1);
        std::vector<int> expected;
        for (int n : c.dabsPerPixel) expected.push_back(coverageAlpha(0.1f, n));
        EXPECT_EQ(alphasOfRow(*t, 0, 0, 11), expected) << c.size;
    }
}

TEST(StrokeSpacingTest, SmudgeStepsAreAtMostFivePercentOfTheDiameter) {
    BrushSettings b;
    // A quarter of the 40-pixel diameter would be steps of 10, but smudging caps them at 5 %,
    // which is 2 pixels.
    b.spacing = 0.25;
    Stroke s(plane(), b, StrokeKind::smudge, red, nullptr, false);
    EXPECT_TRUE(s.to(100.5, 50.5, 1).isEmpty()); // only picks up
    // Windows of 45 pixels around dabs 2 pixels apart, 100.5 ... 110.5.
    EXPECT_EQ(s.to(110.5, 50.5, 1), RectI(78, 28, 55, 45));
    // The last dab was at 110.5 and the next is due at 112.5, so this point falls short of it.
    EXPECT_TRUE(s.to(111.5, 50.5, 1).isEmpty());
    // The dab at 112.5 starts its window at 112.5 - 22.5 = 90.
    EXPECT_EQ(s.to(113.5, 50.5, 1), RectI(90, 28, 45, 45));
    EXPECT_TRUE(s.finish().isEmpty());
}

TEST(StrokeSpacingTest, ScatterCountIsCapped) {
    struct Case {
        double size;
        int64_t count;
        int dabs;
    };
    // No scatter distance is set, so the copies land on the same spot and the alpha counts them.
    // At most 16 are laid, and the 3000-pixel brush gets just one.
    const Case cases[] = {{1, 50, 16}, {1000, 4, 4}, {3000, 4, 1}};
    // One selected pixel keeps the big dabs cheap; aliased dabs give it the full flow.
    auto one = selectionOf(32, 32, [](int64_t x, int64_t y) { return uint8_t(x == 10 && y == 10 ? 255 : 0); });
    for (const Case& c : cases) {
        auto t = plane();
        BrushSettings b = pencil(c.size, 1, 0.1);
        b.scatterCount = c.count;
        Stroke s(t, b, StrokeKind::paint, red, one, false);
        s.to(10.5, 10.5, 1);
        EXPECT_EQ(Px::a(t->get(10, 10)), coverageAlpha(0.1f, c.dabs)) << c.size;
    }
}

TEST(StrokeSpacingTest, ScatterBeyondOneActsAsOne) {
    BrushSettings b;
    b.size = 10;
    b.scatterCount = 8;
    b.scatter = 1;
    // Both strokes get the same points and must draw the same random offsets; otherwise their
    // bytes could not be compared.
    const std::vector<Sample> path = {{50, 50, 1}, {70, 50, 1}};
    const Drawn one = drawStroke(b, StrokeKind::paint, path);
    b.scatter = 3;
    const Drawn three = drawStroke(b, StrokeKind::paint, path);
    // Equal areas come first, since the hashes below each run over their own stroke's area.
    EXPECT_EQ(three.touched, one.touched);
    EXPECT_EQ(hashOf(*three.plane, three.touched), hashOf(*one.plane, one.touched));
    // 1.5 diameters of scatter plus the dab's own reach.
    EXPECT_TRUE(RectI::ltrb(50 - 15 - 7, 50 - 15 - 7, 70 + 15 + 8, 50 + 15 + 8).intersect(one.touched) == one.touched);
}

// Pressure

TEST(StrokePressureTest, NonFiniteIsFullAndOutOfRangeIsClamped) {
    BrushSettings b;
    // Pressure now drives the opacity as well as the size, so a misread value shows in the pixels
    // even where the box is right.
    b.pressureOpacity = true;
    const RectI full(29, 29, 44, 44);
    std::vector<uint64_t> hashes;
    for (double p : {1.0, nan, 1.7, inf}) {
        auto t = plane();
        Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
        EXPECT_EQ(s.to(50.5, 50.5, p), full) << p;
        hashes.push_back(hashOf(*t, full));
    }
    for (uint64_t h : hashes) EXPECT_EQ(h, hashes[0]);

    // Pressure 0 leaves 15 % of the size: a 6-pixel dab reaching 4.5 pixels.
    Stroke s(plane(), b, StrokeKind::paint, red, nullptr, false);
    EXPECT_DOUBLE_EQ(s.sizeAt(0), 6);
    // Pressure -3 counts as 0. The 6-pixel dab starts at 50.5 - 4.5 = 46.
    EXPECT_EQ(s.to(50.5, 50.5, -3), RectI(46, 46, 10, 10));
    b.size = 2;
    // 15 % of 2 pixels would be 0.3, which is raised to the smallest diameter, 0.6.
    EXPECT_EQ(Stroke(plane(), b, StrokeKind::paint, red, nullptr, false).sizeAt(0), 0.6);
}

// Coverage and build-up

TEST(StrokeCoverageTest, OverlapNeverExceedsOpacityAndFlowBuildsCoverage) {
    // Dabs 10 apart on the spot (0.5, 0.5): the click, the segment's first dab, then the way back.
    struct Case {
        double opacity, flow;
        uint32_t background;
        int dabs;
        uint32_t expected;
    };
    // Opacity is applied to the summed coverage, not to each dab. Three dabs at flow 0.3 leave 0.7
    // x 0.7 x 0.7 = 0.343 bare, and 0.657 x 255 = 167.5 rounds to 168, or 0xA8.
    const Case cases[] = {
        {0.5, 1, 0xFFFFFFFFu, 2, 0xFFFF7F7Fu}, // 50 % of the colour, not 75 %
        {1, 0.3, 0, 3, 0xA8FF0000u},           // coverage 0.657: alpha 168
    };
    for (const Case& c : cases) {
        auto t = plane(c.background);
        BrushSettings b = pencil(1, 10, c.flow);
        b.opacity = c.opacity;
        Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
        s.to(0.5, 0.5, 1);
        // The segment starts with a second dab on (0.5, 0.5) and puts its next one 10 pixels on,
        // clear of the pixel under test.
        s.to(10.5, 0.5, 1);
        if (c.dabs == 3) s.to(0.5, 0.5, 1);
        EXPECT_EQ(t->get(0, 0), c.expected) << c.flow;
    }
}

TEST(StrokeCoverageTest, BuildUpCompositesEachDab) {
    BrushSettings b = pencil(1, 10);
    b.opacity = 0.5;
    b.buildUp = true;
    auto t = plane();
    Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
    s.to(0.5, 0.5, 1);
    EXPECT_NEAR(Px::a(t->get(0, 0)), 128, 1);
    // With build-up the second dab at half opacity covers half of what is left: 0.5 + 0.25 = 0.75,
    // or alpha 191. Without it the alpha would stay at 128.
    s.to(10.5, 0.5, 1);
    EXPECT_NEAR(Px::a(t->get(0, 0)), 191, 1);
    EXPECT_EQ(t->get(0, 0) & 0xFFFFFFu, 0xFF0000u);
}

TEST(StrokeCoverageTest, HardnessOneIsAnAntialiasedDiscAndZeroFadesFromTheCentre) {
    for (double hardness : {1.0, 0.0}) {
        BrushSettings b;
        b.size = 20;
        b.hardness = hardness;
        auto t = plane();
        Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
        // x = 50 lies between two pixels and y = 50.5 in the middle of row 50, so the row runs
        // along a diameter and is symmetric.
        s.to(50, 50.5, 1);
        const std::vector<int> row = alphasOfRow(*t, 50, 35, 66);
        for (int64_t x = 35; x < 66; ++x) {
            const double d = std::abs(double(x) + 0.5 - 50) / 10; // distance in radii
            const double disc = std::clamp((1 - d) * 10 + 0.5, 0.0, 1.0);
            // The soft profile is a smoothstep from rim to centre. Pixel 55 is 0.55 radii out, so
            // s = 0.45 and 0.2025 x 2.1 = 0.425, about alpha 108. The disc still bounds it, with
            // an edge one pixel wide.
            const double s = std::clamp(1 - d, 0.0, 1.0), soft = std::min(disc, s * s * (3 - 2 * s));
            EXPECT_NEAR(row[size_t(x - 35)], (hardness == 1 ? disc : soft) * 255, 3) << hardness << " " << x;
        }
    }
}

TEST(StrokeCoverageTest, AliasedDabsCoverWholePixelsAroundTheirCentres) {
    struct Case {
        double size, cx, cy, radius;
    };
    // The point is (10.3, 10.8) both times. An odd size snaps to the centre of the pixel under it,
    // (10.5, 10.5), and an even size to the nearest pixel corner, (10, 11).
    const Case cases[] = {{5, 10.5, 10.5, 2.5}, {4, 10, 11, 2}};
    for (const Case& c : cases) {
        auto t = plane();
        Stroke s(t, pencil(c.size, 1), StrokeKind::paint, red, nullptr, false);
        s.to(10.3, 10.8, 1);
        for (int64_t y = 0; y < 22; ++y)
            for (int64_t x = 0; x < 22; ++x) {
                const double dx = (double(x) + 0.5 - c.cx) / c.radius, dy = (double(y) + 0.5 - c.cy) / c.radius;
                const bool inside = dx * dx + dy * dy <= 1;
                EXPECT_EQ(t->get(x, y), inside ? red : 0u) << c.size << " at " << x << ", " << y;
            }
    }
}

TEST(StrokeCoverageTest, RoundnessIsClampedAndNearOneIsACircle) {
    auto hashWith = [](double roundness, double angle) {
        BrushSettings b;
        b.size = 24;
        b.roundness = roundness;
        b.angle = angle;
        const Drawn d = drawStroke(b, StrokeKind::paint, {{40.3, 40.6, 1}});
        // A fixed rectangle makes all hashes cover the same pixels, whatever area each stroke
        // touched.
        return hashOf(*d.plane, RectI(0, 0, 80, 80));
    };
    EXPECT_EQ(hashWith(0.02, 30), hashWith(0.05, 30));
    // A roundness this close to 1 counts as a circle, so its angle must have no effect.
    EXPECT_EQ(hashWith(0.999, 37), hashWith(1, 0));
    // Shows that the equalities above do not hold merely because roundness is ignored.
    EXPECT_NE(hashWith(0.5, 30), hashWith(1, 0));
}

TEST(StrokeCoverageTest, EraseLeavesTransparentBlack) {
    for (bool buildUp : {false, true}) {
        auto t = plane();
        t->fill(RectI(0, 0, 64, 64), 0x80FF0000u);
        BrushSettings b;
        b.size = 20;
        b.hardness = 1;
        b.buildUp = buildUp;
        Stroke s(t, b, StrokeKind::erase, red, nullptr, false);
        // The centre lies off the pixel grid, so pixel 40 is only partly covered: it is about 10.2
        // from the centre, so roughly 0.29 of its alpha goes.
        s.to(30.3, 30, 1);
        // The red has to go along with the alpha: 0x00FF0000 would look the same but fail here.
        EXPECT_EQ(t->get(30, 30), 0u) << buildUp;
        EXPECT_EQ(t->get(0, 0), 0x80FF0000u);
        // Partly erased pixels keep their colour.
        const uint32_t rim = t->get(40, 30);
        EXPECT_GT(Px::a(rim), 0);
        EXPECT_LT(Px::a(rim), 128);
        EXPECT_EQ(rim & 0xFFFFFFu, 0xFF0000u);
    }
}

TEST(StrokeCoverageTest, SelectionClipsAndScales) {
    // Columns below 20 unselected, column 20 half selected, the rest selected.
    auto sel = selectionOf(64, 64, [](int64_t x, int64_t) { return uint8_t(x < 20 ? 0 : x == 20 ? 128 : 255); });
    auto t = plane();
    BrushSettings b;
    b.size = 20;
    b.hardness = 1;
    Stroke s(t, b, StrokeKind::paint, red, sel, false);
    const RectI r = s.to(22, 30, 1);
    // The dab's box spans x = 10 ... 34 and the selection begins at 20, so 15 columns remain.
    // Vertically nothing is cut.
    EXPECT_EQ(r, RectI(20, 18, 15, 25)); // the dab's box from column 20 on
    for (int64_t x = 0; x < 20; ++x) EXPECT_EQ(t->get(x, 30), 0u);
    // The selection scales the coverage: 128 of 255 over a transparent pixel gives alpha 0x80 with
    // the red undimmed.
    EXPECT_EQ(t->get(20, 30), 0x80FF0000u);
    EXPECT_EQ(t->get(21, 30), red);
}

TEST(StrokeCoverageTest, ADabThatChangesNothingStillReturnsItsClippedBox) {
    BrushSettings b;
    b.opacity = 0;
    auto t = plane();
    Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
    EXPECT_EQ(s.to(50.5, 50.5, 1), RectI(29, 29, 44, 44));
    // No tile is created for a dab without opacity, even though its box is reported.
    EXPECT_EQ(t->count(), 0);

    auto sel = selectionOf(64, 64, [](int64_t x, int64_t y) { return uint8_t(x >= 40 && y >= 45 ? 255 : 0); });
    Stroke clipped(t, b, StrokeKind::paint, red, sel, false);
    // The box 29 ... 72 in both directions meets the selected part from (40, 45) to the edge at
    // 64, which leaves 24 x 19.
    EXPECT_EQ(clipped.to(50.5, 50.5, 1), RectI(40, 45, 24, 19));
    EXPECT_EQ(clipped.touched(), RectI(40, 45, 24, 19));
    Stroke outside(t, b, StrokeKind::paint, red, sel, false);
    // The dab reaches about 27 pixels right and down, short of the selected part, so its box is
    // empty.
    EXPECT_TRUE(outside.to(5, 5, 1).isEmpty());
}

TEST(StrokeCoverageTest, FourPixelStepsAgreeWithOnePixelSteps) {
    // A selection of everything takes the pixel-by-pixel way; plain round dabs go four at a time.
    auto everything = selectionOf(160, 160, [](int64_t, int64_t) { return uint8_t(255); });
    std::vector<Sample> path;
    // The uneven steps put the dabs at many sub-pixel offsets, and the changing pressure varies
    // their size. That reaches rows whose length is not a multiple of four.
    for (int k = 0; k <= 16; ++k) path.push_back({40 + 5.03 * k, 80 + 30 * std::sin(k * 0.7), 0.4 + 0.035 * k});
    for (StrokeKind kind : {StrokeKind::paint, StrokeKind::erase})
        for (bool painted : {false, true}) {
            BrushSettings b;
            b.size = 33;
            b.hardness = 0.2;
            b.flow = 0.6;
            b.opacity = 0.8;
            auto picture = [&] {
                auto t = plane();
                // Eight stripes of different colour and falling alpha, from 255 down to 38, test
                // compositing over full and partial transparency.
                if (painted)
                    for (int64_t k = 0; k < 8; ++k)
                        t->fill(RectI(k * 20, 0, 20, 160), 0xFF000000u - uint32_t(k) * 0x1F000000u + uint32_t(k) * 0x102030u);
                return t;
            };
            auto quick = picture(), slow = picture();
            // The strokes differ only in the selection, so any difference in the bytes comes from
            // the way the pixels are stepped.
            Stroke a(quick, b, kind, 0xFF3366CCu, nullptr, false), c(slow, b, kind, 0xFF3366CCu, everything, false);
            for (const Sample& p : path) {
                a.to(p.x, p.y, p.p);
                c.to(p.x, p.y, p.p);
            }
            // Two strokes that painted nothing would also have equal hashes.
            EXPECT_FALSE(a.touched().isEmpty());
            EXPECT_EQ(hashOf(*quick, RectI(0, 0, 160, 160)), hashOf(*slow, RectI(0, 0, 160, 160)))
                << int(kind) << " " << painted;
        }
}

// Sampling kinds

TEST(StrokeSamplingTest, BackgroundEraseSamplesOnceAndColourReplacementWaitsForColour) {
    const uint32_t blue = 0xFF0000FFu;
    for (bool continuous : {false, true}) {
        auto t = plane();
        t->fill(RectI(0, 0, 40, 40), red);
        t->fill(RectI(40, 0, 40, 40), blue);
        Stroke s(t, pencil(6, 0.25), StrokeKind::backgroundErase, red, nullptr, false);
        // With tolerance 0 a red sample does not match blue at all, so blue goes only if it is
        // sampled itself.
        s.eraseTolerance = 0;
        s.sampleContinuously = continuous;
        s.to(20.5, 20.5, 1);
        s.to(60.5, 20.5, 1);
        EXPECT_EQ(t->get(20, 20), 0u);
        // The stroke starts on red. Sampling once keeps red as the colour to erase and spares the
        // blue; sampling continuously takes blue when the dabs reach it.
        EXPECT_EQ(t->get(60, 20), continuous ? 0u : blue) << continuous;
    }

    // From transparent pixels into red: the first red under a dab is the sample.
    auto t = plane();
    t->fill(RectI(40, 0, 40, 40), red);
    Stroke s(t, pencil(6, 0.25), StrokeKind::colorReplace, blue, nullptr, false);
    s.sampleContinuously = false;
    s.to(20.5, 20.5, 1);
    s.to(60.5, 20.5, 1);
    // Replacing the colour must not fill pixels that were transparent.
    EXPECT_EQ(t->get(20, 20), 0u);
    const uint32_t replaced = t->get(60, 20);
    EXPECT_EQ(Px::a(replaced), 255);
    // The opaque red turned mostly blue, so the single sample was not used up on the empty pixels
    // at the start.
    EXPECT_GT(Px::b(replaced), Px::r(replaced));
}

// Follow-stroke click

TEST(StrokeFinishTest, AFollowStrokeClickGetsItsDabOnFinish) {
    BrushSettings b;
    b.size = 30;
    // The dab turns with the direction of the stroke, and a single click has none. The chalk tip
    // is not round, so its dab has to wait.
    b.followStroke = true;
    b.tip = BrushTips::get("Chalk");
    auto t = plane();
    Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
    EXPECT_TRUE(s.to(50, 50, 1).isEmpty());
    // A repeated point gives no direction either, so the dab is still held back.
    EXPECT_TRUE(s.to(50, 50, 1).isEmpty());
    EXPECT_EQ(t->count(), 0);
    const RectI r = s.finish();
    EXPECT_EQ(r, RectI(27, 27, 47, 47)); // 1.42 radii and a pixel around (50, 50)
    EXPECT_EQ(s.touched(), r);
    EXPECT_FALSE(t->bounds().isEmpty());
    // The held dab is laid once; a second call finds nothing waiting.
    EXPECT_TRUE(s.finish().isEmpty());

    // A round brush paints at once, so there is nothing left to finish.
    b.tip = nullptr;
    Stroke round(plane(), b, StrokeKind::paint, red, nullptr, false);
    EXPECT_FALSE(round.to(50, 50, 1).isEmpty());
    EXPECT_TRUE(round.finish().isEmpty());
    EXPECT_TRUE(Stroke(plane(), b, StrokeKind::paint, red, nullptr, false).finish().isEmpty());
}

// Hostile samples

TEST(StrokeLimitsTest, NonFiniteSamplesChangeNothing) {
    auto t = plane();
    Stroke s(t, pencil(1, 1), StrokeKind::paint, red, nullptr, false);
    // A rejected sample must not become the start of the stroke, or the next point would draw a
    // segment from it.
    EXPECT_TRUE(s.to(nan, 5, 1).isEmpty());
    EXPECT_TRUE(s.to(5, inf, 1).isEmpty());
    EXPECT_TRUE(s.touched().isEmpty());
    // Still the first point: one dab there.
    EXPECT_EQ(s.to(3.5, 3.5, 1), RectI(1, 1, 6, 6));
    // This point is dropped without moving the pen, so the next segment still starts at 3.5 and
    // lays dabs up to 5.5.
    EXPECT_TRUE(s.to(-inf, 3.5, 1).isEmpty());
    EXPECT_EQ(s.to(5.5, 3.5, 1), RectI(1, 1, 8, 6));
    // Three pixels are painted, 3 to 5, while the reported boxes are wider because they include a
    // margin around each dab.
    EXPECT_EQ(t->bounds(), RectI(3, 3, 3, 1));
}

TEST(StrokeLimitsTest, FarSamplesCostABoundedWalk) {
    auto t = plane();
    Stroke s(t, pencil(1, 1000), StrokeKind::paint, red, nullptr, false);
    s.to(0.5, 0.5, 1);
    // Only the stretch near where the stroke began is walked, out and back.
    const RectI near = RectI::ltrb(-200'000, -200'000, 200'000, 200'000);
    const RectI out = s.to(1e15, 0.5, 1);
    // The segment's first dab lies on the starting point, 0.5, and its box begins 2 pixels before
    // it, at -1.5, rounded down to -2.
    EXPECT_EQ(out.x, -2);
    EXPECT_EQ(out.intersect(near), out);
    // The way back starts from the far point, yet it too must report only dabs near the stroke's
    // beginning.
    const RectI back = s.to(300.5, 0.5, 1);
    EXPECT_EQ(back.intersect(near), back);
    EXPECT_GE(back.x, 298); // the last dab lies less than a step before the end
    EXPECT_LT(back.x, 1300);
    // These values are near the limit of a double: the last hop alone differs by 3.4e308 in y,
    // which overflows to infinity if it is subtracted directly.
    for (const auto& [x, y] : {std::pair{1e300, -1e300}, {-1.7e308, 1.7e308}, {-1.7e308, -1.7e308}}) {
        const RectI r = s.to(x, y, 1);
        EXPECT_EQ(r.intersect(near), r);
    }

    // A stroke that begins beyond the plane's reach paints nothing anywhere.
    auto far = plane();
    Stroke away(far, pencil(1, 0.1), StrokeKind::paint, red, nullptr, false);
    EXPECT_TRUE(away.to(-1e15, 4e18, 1).isEmpty());
    // The walk is limited to the surroundings of the first point, so coming back to the origin
    // does not paint there.
    EXPECT_TRUE(away.to(0.5, 0.5, 1).isEmpty());
    EXPECT_EQ(far->count(), 0);
}

TEST(StrokeLimitsTest, DabsStopAtThePlanesEdgeAndHugeBrushesAreBounded) {
    // The right edge is exclusive, so the last column that can be painted is edge - 1.
    const int64_t edge = Tiles::extent().right();
    auto t = plane();
    BrushSettings b;
    Stroke s(t, b, StrokeKind::paint, red, nullptr, false);
    // The dab's centre is 5 pixels inside the edge and its radius is 20, so part of it hangs over
    // and has to be cut off.
    const RectI r = s.to(double(edge) - 5, 10, 1);
    EXPECT_EQ(r.right(), edge);
    EXPECT_EQ(t->get(edge - 1, 10), red);

    auto sel = selectionOf(32, 32, [](int64_t x, int64_t y) { return uint8_t(x < 8 && y < 8 ? 255 : 0); });
    b.size = 1e12;
    Stroke huge(plane(), b, StrokeKind::paint, red, sel, false);
    // The selection limits the work to 64 pixels, though the brush would cover far more.
    EXPECT_EQ(huge.to(4, 4, 1), RectI(0, 0, 8, 8));
    // The diameter itself is capped, not only the box it is clipped to.
    EXPECT_LT(huge.sizeAt(1), 1e12);
    EXPECT_EQ(huge.to(1e9, 4, 1), RectI(0, 0, 8, 8));
}

// Mirrors

TEST(StrokeMirrorTest, EachDabIsRepeatedThroughTheMaps) {
    auto t = plane();
    Stroke s(t, pencil(3, 1), StrokeKind::paint, red, nullptr, false);
    // This map sends x to 100 - x and leaves y alone. A dab at 10.5 is repeated at 89.5, so pixel
    // x pairs with pixel 99 - x.
    s.mirrors = std::vector<Stroke::Mirror>{{-1, 0, 0, 1, 100, 0}};
    s.to(10.5, 20.5, 1);
    s.to(30.5, 25.5, 1);
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 100; ++x) EXPECT_EQ(t->get(x, y), t->get(99 - x, y)) << x << ", " << y;
    // An empty plane would be symmetric too, so one painted pixel is checked as well.
    EXPECT_EQ(t->get(10, 20), red);
}

// Whole strokes

TEST(StrokeGoldenTest, SameInputSameBytes) {
    BrushSettings b;
    b.size = 18;
    b.scatter = 0.8;
    b.scatterCount = 3;
    b.sizeJitter = 0.5;
    b.opacityJitter = 0.4;
    b.angleJitter = 0.3;
    // With two tips to choose from, the choice has to repeat along with the jitter and the
    // scatter.
    b.tips = {BrushTips::get("Star"), BrushTips::get("Leaf")};
    const Drawn a = drawStroke(b, StrokeKind::paint, wave());
    const Drawn c = drawStroke(b, StrokeKind::paint, wave());
    EXPECT_EQ(a.touched, c.touched);
    EXPECT_EQ(hashOf(*a.plane, a.touched), hashOf(*c.plane, c.touched));
}

TEST(StrokeGoldenTest, FullStrokesKeepTheirBytes) {
    struct Case {
        const char* name;
        std::function<void(BrushSettings&)> brush;
        uint64_t expected;
    };
    std::vector<float> checks(128 * 128);
    // Squares of 8 x 8 grid cells alternate between 0.25 and 1.
    for (size_t i = 0; i < checks.size(); ++i) checks[i] = ((i / 128 / 8 + i % 128 / 8) % 2) ? 1.0f : 0.25f;
    auto grain = std::make_shared<BrushGrain>("checks", 128, checks);
    std::vector<float> marks(256 * 256);
    // Multiplying the index and keeping eight of its middle bits gives a noisy pattern that is the
    // same on every run, without a random generator.
    for (size_t i = 0; i < marks.size(); ++i) marks[i] = float((i * 2654435761u) >> 7 & 255u) / 255.0f;
    auto dual = std::make_shared<BrushGrain>("marks", 256, marks);

    // Each expected value is a hash of the whole result, so a single changed pixel fails the case,
    // even where the picture looks the same. Spacing, smoothing and other settings a case does not
    // name come from the defaults.
    const Case cases[] = {
        {"round soft", [](BrushSettings& b) { b.size = 30; b.hardness = 0; }, 10359833742161747436u},
        {"round hard aliased", [](BrushSettings& b) { b.size = 9; b.aliased = true; b.spacing = 0.3; }, 13287094934387750089u},
        {"chalk following the stroke",
         [](BrushSettings& b) { b.size = 26; b.tip = BrushTips::get("Chalk"); b.followStroke = true; b.roundness = 0.6; },
         11801839487396563417u},
        {"spatter scattered with jitter",
         [](BrushSettings& b) {
             b.size = 24;
             b.tip = BrushTips::get("Spatter");
             b.scatter = 0.6;
             b.scatterCount = 3;
             b.sizeJitter = 0.5;
             b.angleJitter = 1;
             b.opacityJitter = 0.5;
         },
         3242798826064471915u},
        {"texture and dual",
         [&](BrushSettings& b) { b.size = 28; b.grain = grain; b.grainScale = 2; b.grainDepth = 0.7; b.dual = dual; },
         3279857162398316825u},
        {"build-up",
         [](BrushSettings& b) { b.size = 20; b.buildUp = true; b.opacity = 0.4; b.pressureOpacity = true; }, 18306266775775489054u},
    };
    for (const Case& c : cases) {
        // A fresh brush for each case keeps one case's settings out of the next.
        BrushSettings b;
        c.brush(b);
        const Drawn d = drawStroke(b, StrokeKind::paint, wave());
        // The hash runs over the touched area, so a changed box can alter it even if every painted
        // pixel is the same.
        EXPECT_EQ(hashOf(*d.plane, d.touched), c.expected) << c.name;
    }
}

} // namespace
} // namespace vintor
