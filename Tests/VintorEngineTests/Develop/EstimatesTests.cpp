/*
 * Checks what Develop works out from a picture (automatic tone, white balance and haze colour) and
 * the gains and curve shifts it derives from settings. The picture tests build a small image,
 * mostly of one colour, and compare the result with figures worked out by hand; the others pass
 * plain numbers. One test chains two steps: the settings found for a colour go into the gains,
 * which must then turn that colour grey. Several inputs sit on either side of a limit, such as 15
 * and 16 opaque pixels or 10 and 11 hazy ones.
 */
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace vintor {
namespace {

using Colour = std::array<float, 3>;

// A w x h image of one colour, with the alpha of each pixel index.
std::shared_ptr<DevelopImage> filled(int64_t w, int64_t h, Colour c, const std::function<uint8_t(int64_t)>& alpha) {
    auto image = std::make_shared<DevelopImage>(w, h);
    for (int64_t i = 0; i < image->count(); ++i) {
        image->r[i] = c[0];
        image->g[i] = c[1];
        image->b[i] = c[2];
        // The function gets each index once, counting up from 0, so a test can make just the first
        // n pixels opaque.
        image->a[i] = alpha(i);
    }
    return image;
}

uint8_t opaque(int64_t) { return 255; }

// Automatic tone

TEST(DevelopAuto, ExposureMovesTheMeanMostOfTheWayToMidGrey) {
    struct Case {
        const char* what;
        float grey;
        double exposure;
    };
    // Exposure covers 0.8 of the stops between the grey and 0.19. For 0.9 that is 0.8 x log2(0.19
    // / 0.9) = -1.795, rounded to -1.8. For black the ratio has no finite value, so the upper
    // limit of 3 is the answer.
    const Case cases[] = {
        // 0.8 x log2(0.19 / 0.02) = 2.598: 2.6 to the nearest 0.05.
        {"dark", 0.02f, 2.6},
        {"bright", 0.9f, -1.8},
        {"at mid-grey", 0.19f, 0},
        {"black, held at +3", 0, 3},
    };
    for (const Case& c : cases) {
        const auto image = filled(64, 64, {c.grey, c.grey, c.grey}, opaque);
        const auto s = Develop::autoTone(*image, DevelopSettings(), DevelopContext());
        EXPECT_NEAR(s->exposure, c.exposure, 1e-12) << c.what;
        // Across such different greys only the signs are fixed: highlights may be pulled down and
        // shadows lifted, not the reverse.
        EXPECT_LE(s->highlights, 0) << c.what;
        EXPECT_GE(s->shadows, 0) << c.what;
        // A flat picture has no spread: contrast goes to its most.
        EXPECT_EQ(s->contrast, 25) << c.what;
    }
}

TEST(DevelopAuto, DarkPictureGetsTheTonesOfItsPercentiles) {
    const auto image = filled(64, 64, {0.02f, 0.02f, 0.02f}, opaque);
    const auto s = Develop::autoTone(*image, DevelopSettings(), DevelopContext());
    // Every sample encodes to about 0.385 after the 2.6-stop lift.
    EXPECT_EQ(s->highlights, 0);
    EXPECT_EQ(s->shadows, 0);
    // In a flat picture the low and high percentiles are the same middle value, far from both
    // black and white, so whites go up and blacks go down by the same 40.
    EXPECT_EQ(s->whites, 40);
    EXPECT_EQ(s->blacks, -40);
}

// With too few samples the tones given are replaced by 0, not kept: an exposure of 1.5 goes in and
// 0 comes out. Temperature, saturation and hue are carried over in either outcome.
TEST(DevelopAuto, UnderSixteenOpaqueSamplesKeepsTheSixTonesAtZero) {
    DevelopSettings given;
    given.exposure = 1.5;
    given.contrast = 20;
    given.whites = -10;
    given.temperature = 12;
    given.saturation = 30;
    given.hue[4] = 7;
    struct Case {
        const char* what;
        int64_t opaquePixels;
        bool estimated;
    };
    for (const Case& c : {Case{"15 opaque", 15, false}, Case{"none opaque", 0, false}, Case{"16 opaque", 16, true}}) {
        // Alpha 127 is just under half and does not count as opaque. Once 16 pixels do count, a
        // grey of 0.01 asks for 0.8 x log2(19) = 3.4 stops, held at 3, so a non-zero exposure
        // shows that an estimate was made.
        const auto image =
            filled(8, 8, {0.01f, 0.01f, 0.01f}, [&](int64_t i) { return i < c.opaquePixels ? 255 : 127; });
        const auto s = Develop::autoTone(*image, given, DevelopContext());
        EXPECT_EQ(s->exposure != 0, c.estimated) << c.what;
        if (!c.estimated) {
            for (double v : {s->exposure, s->contrast, s->highlights, s->shadows, s->whites, s->blacks})
                EXPECT_EQ(v, 0) << c.what;
        }
        EXPECT_EQ(s->temperature, 12) << c.what;
        EXPECT_EQ(s->saturation, 30) << c.what;
        EXPECT_EQ(s->hue[4], 7) << c.what;
    }
    EXPECT_EQ(given.exposure, 1.5) << "the given settings are left alone";
}

// Without the baseline this grey gets 2.6, as in the first test; a result of 1 shows that the 2
// stops were taken off the distance first.
TEST(DevelopAuto, RawBaselineCountsAsExposureAlreadyGiven) {
    const auto image = filled(32, 32, {0.02f, 0.02f, 0.02f}, opaque);
    DevelopContext raw;
    raw.raw = true;
    raw.baseline = 2;
    // 0.02 x 4 = 0.08: 0.8 x log2(0.19 / 0.08) = 0.998.
    EXPECT_NEAR(Develop::autoTone(*image, DevelopSettings(), raw)->exposure, 1.0, 1e-12);
}

// White balance

TEST(DevelopNeutral, TemperatureAndTintOfColours) {
    struct Case {
        const char* what;
        double r, g, b;
        double temperature, tint;
    };
    // Only ratios matter, which is why sums serve as well as means. One step of temperature parts
    // red and blue by 0.02 stops: for the warm grey log2(0.6 / 0.4) = 0.585, and 0.585 / 0.02 =
    // 29.2 gives -29, negative because the cure is to cool. Tint compares green with the other
    // two, and both results are held within -100 to 100.
    const Case cases[] = {
        {"grey", 0.5, 0.5, 0.5, 0, 0},
        {"warm grey", 0.6, 0.5, 0.4, -29, 4},
        {"cool", 0.3, 0.3, 0.6, 50, -62},
        {"green", 0.4, 0.5, 0.4, 0, 40},
        {"much more green", 0.2, 0.6, 0.2, 0, 100},
        {"magenta", 0.5, 0.4, 0.5, 0, -40},
        {"red alone, held at the ends", 1, 0, 0, -100, -100},
        {"sums work as means", 60, 50, 40, -29, 4},
    };
    for (const Case& c : cases) {
        const Develop::WhiteBalance n = Develop::neutral(c.r, c.g, c.b);
        EXPECT_EQ(n.temperature, c.temperature) << c.what;
        EXPECT_EQ(n.tint, c.tint) << c.what;
    }
}

TEST(DevelopNeutral, ItsGainsBringTheColourToGrey) {
    for (Colour c : {Colour{0.6f, 0.5f, 0.4f}, Colour{0.2f, 0.3f, 0.25f}, Colour{0.35f, 0.3f, 0.5f}}) {
        const Develop::WhiteBalance n = Develop::neutral(c[0], c[1], c[2]);
        // Red and blue are each measured against green after the gains, where equal channels give
        // 0 stops. Tint rounds as well: 40 steps undo log2(0.5 / 0.4) = 0.32 stops, so half a step
        // is about 0.004. Added to the 0.005 of temperature that stays below 0.012.
        DevelopSettings s;
        s.temperature = n.temperature;
        s.tint = n.tint;
        const auto [gR, gG, gB] = Develop::gains(s, DevelopContext());
        // Whole-number settings leave at most half a step (0.005 stops of temperature) off.
        EXPECT_NEAR(std::log2(c[0] * gR / (c[1] * gG)), 0, 0.012) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(std::log2(c[2] * gB / (c[1] * gG)), 0, 0.012) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(DevelopAutoWhite, UsesMidTonesOnly) {
    struct Case {
        const char* what;
        Colour c;
        double temperature, tint;
    };
    // One channel near its top is enough to drop a pixel, since its true ratio to the others is
    // lost. When no pixel is left, the answer is 0 and 0, which changes nothing.
    const Case cases[] = {
        {"black", {0, 0, 0}, 0, 0},
        {"clipped white", {1, 1, 1}, 0, 0},
        {"one channel clipped", {0.98f, 0.5f, 0.4f}, 0, 0},
        {"warm grey", {0.6f, 0.5f, 0.4f}, -29, 4},
    };
    for (const Case& c : cases) {
        const Develop::WhiteBalance wb = Develop::autoWhite(*filled(10, 10, c.c, opaque));
        EXPECT_EQ(wb.temperature, c.temperature) << c.what;
        EXPECT_EQ(wb.tint, c.tint) << c.what;
    }
    // Half-seen pixels are left out too.
    const auto halfSeen = filled(10, 10, {0.6f, 0.5f, 0.4f}, [](int64_t) { return 127; });
    const Develop::WhiteBalance clear = Develop::autoWhite(*halfSeen);
    // Had these pixels counted, the temperature would be -29, as for the same colour above.
    EXPECT_EQ(clear.temperature, 0);
}

// Haze

TEST(DevelopHaze, TheBrightestTenthOfAPercentOfTheDarkChannel) {
    struct Case {
        const char* what;
        std::shared_ptr<DevelopImage> image;
        Colour haze;
    };
    // 10,000 pixels: the brightest 0.1 % of the dark channel are the last 11 in order.
    auto patch = [](int64_t hazy) {
        // A pixel's dark value is its smallest channel: 0.6 for a hazy one, 0.05 for a plain one.
        // The hazy pixels lie 7 apart, so the result also depends on each pixel being judged
        // alone; a minimum over neighbours would wipe them out.
        auto image = filled(100, 100, {0.1f, 0.2f, 0.05f}, opaque);
        for (int64_t i = 0; i < hazy; ++i) {
            image->r[i * 7] = 0.8f;
            image->g[i * 7] = 0.7f;
            image->b[i * 7] = 0.6f;
        }
        return image;
    };
    // With no visible pixel the haze is white. A measured haze is kept at 0.05 or above in each
    // channel, as the grey of 0.02 shows.
    const Case cases[] = {
        {"clear", filled(20, 20, {0.5f, 0.5f, 0.5f}, [](int64_t) { return 0; }), {1, 1, 1}},
        {"empty", std::make_shared<DevelopImage>(0, 0), {1, 1, 1}},
        {"grey at 0.02", filled(20, 20, {0.02f, 0.02f, 0.02f}, opaque), {0.05f, 0.05f, 0.05f}},
        {"grey at 0.5", filled(20, 20, {0.5f, 0.5f, 0.5f}, opaque), {0.5f, 0.5f, 0.5f}},
        {"a hazy patch of 11", patch(11), {0.8f, 0.7f, 0.6f}},
    };
    for (const Case& c : cases) {
        const Colour haze = Develop::hazeOf(*c.image);
        for (size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(haze[k], c.haze[k]) << c.what << " channel " << k;
    }
    // With 10 hazy pixels the threshold falls on a plain one and every pixel counts.
    const Colour all = Develop::hazeOf(*patch(10));
    EXPECT_FLOAT_EQ(all[0], float((0.8 * 10 + double(0.1f) * 9990) / 10000));
}

// Gains

TEST(DevelopGains, WhiteBalanceAndExposure) {
    struct Case {
        const char* what;
        double temperature, tint, exposure;
        bool raw;
        double baseline;
        Colour gains;
    };
    // Stops add up before they become a factor: 0.5 of exposure and 1.5 of baseline make 2 stops,
    // a gain of 4. All these gains are powers of two, so they can be compared exactly.
    const Case cases[] = {
        {"neutral", 0, 0, 0, false, 0, {1, 1, 1}},
        {"exposure 1", 0, 0, 1, false, 0, {2, 2, 2}},
        {"exposure -2", 0, 0, -2, false, 0, {0.25f, 0.25f, 0.25f}},
        {"baseline on raw", 0, 0, 0.5, true, 1.5, {4, 4, 4}},
        {"baseline ignored otherwise", 0, 0, 0, false, 1.5, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        DevelopSettings s;
        s.temperature = c.temperature;
        s.tint = c.tint;
        s.exposure = c.exposure;
        DevelopContext context;
        context.raw = c.raw;
        context.baseline = c.baseline;
        EXPECT_EQ(Develop::gains(s, context), c.gains) << c.what;
    }
    // Warmer: more red, less blue, and a grey keeps its luminance.
    DevelopSettings warm;
    warm.temperature = 50;
    warm.tint = 20;
    const auto [gR, gG, gB] = Develop::gains(warm, DevelopContext());
    EXPECT_GT(gR, 1);
    EXPECT_LT(gB, 1);
    EXPECT_NEAR(0.2126 * gR + 0.7152 * gG + 0.0722 * gB, 1, 1e-6);
    // Tint and the luminance scaling act alike on red and blue and cancel in this ratio.
    // Temperature 50 raises red and lowers blue by half a stop each, so the ratio is close to 2.
    EXPECT_NEAR(gR / gB, std::exp2(2 * 50 * double(0.01f)), 1e-5);
}

// Tone curve

TEST(DevelopCurve, ShiftOfTheFourRegions) {
    struct Case {
        float x, s1, s2, s3, s4, shift;
    };
    // The regions centre on 0.125, 0.375, 0.625 and 0.875, and a full setting moves its centre by
    // 0.075. At 0 and 1 the shift is 0 even with all four at full, so black and white stay put.
    const Case cases[] = {
        {0, 1, 1, 1, 1, 0},        {1, 1, 1, 1, 1, 0},      {0.5f, 0, 0, 0, 0, 0},
        {0.625f, 0, 0, 1, 0, 0.075f}, {0.625f, 0, 0, -1, 0, -0.075f}, {0.125f, 1, 0, 0, 0, 0.075f},
        // Halfway between two centres each weighs one half.
        {0.5f, 0, 1, 1, 0, 0.075f}, {0.875f, 0, 0, 1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Develop::curveShift(c.x, c.s1, c.s2, c.s3, c.s4), c.shift) << c.x;
    // The step of 1/1000 lands on 0.625 exactly at i = 625, and the strict comparison keeps the
    // first of equal peaks.
    float best = 0, at = 0;
    for (int i = 0; i <= 1000; ++i) {
        const float x = float(i) / 1000;
        const float v = Develop::curveShift(x, 0, 0, 1, 0);
        if (v > best) best = v, at = x;
    }
    EXPECT_EQ(at, 0.625f);
    EXPECT_EQ(best, 0.075f);
}

TEST(DevelopCurve, RisesStrictlyWhateverTheRegionsDo) {
    // Opposite neighbours are the hard case. With -1, 1, -1 the shift drops from 0.075 at 0.375 to
    // -0.075 at 0.625, yet the output still climbs from 0.45 to 0.55.
    for (const Colour& a : {Colour{1, -1, 1}, Colour{-1, 1, -1}, Colour{1, 1, 1}}) {
        for (float s4 : {-1.0f, 1.0f}) {
            float last = -1;
            for (int i = 0; i <= 4000; ++i) {
                const float x = float(i) / 4000;
                const float y = x + Develop::curveShift(x, a[0], a[1], a[2], s4);
                ASSERT_GT(y, last) << "x " << x;
                last = y;
            }
        }
    }
}

} // namespace
} // namespace vintor
