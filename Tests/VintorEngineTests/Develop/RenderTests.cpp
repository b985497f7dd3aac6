/*
 * Runs the develop render end to end and checks the 8-bit bitmap it returns. Bitmaps go through
 * developed(), while pictures made of linear values go straight to Develop::render, so a test can
 * place an exact light value at a pixel. Results are held against the input, a formula or a second
 * render of the same input. Other tests cover a render that must stop with an exception, because
 * its memory allowance is too small or its token is cancelled. Pictures come from fixed seeds or
 * formulas, so a failure repeats.
 */
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace vintor {
namespace {

// Nothing is masked here, so each argument must stay below 256 or its high bits spill into the
// next channel up. For example argb(255, 128, 0, 0) is 0xff800000.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
// The shift binds tighter than the mask: 0xff803010 becomes 0xff80, and the mask leaves 0x80.
uint32_t red8(uint32_t p) { return p >> 16 & 255; }
uint32_t alpha8(uint32_t p) { return p >> 24; }

// The standard fixes the sequence of mt19937 for a given seed, so the same arguments give the same
// picture on every platform. Alpha is random too; a test that needs opaque pixels has to set the
// top byte itself.
std::shared_ptr<Bitmap32> randomPicture(int64_t w, int64_t h, unsigned seed) {
    auto bitmap = std::make_shared<Bitmap32>(w, h);
    std::mt19937 random(seed);
    for (int64_t i = 0; i < bitmap->count(); ++i) bitmap->px[i] = uint32_t(random());
    return bitmap;
}

std::shared_ptr<Bitmap32> developed(const std::shared_ptr<Bitmap32>& bitmap, const DevelopSettings& settings,
                                    const DevelopContext& context = {}) {
    // The source stays in scope until the render has returned, so the region taken from it can be
    // read throughout. The region covers the whole bitmap, which lets callers compare input and
    // output index by index.
    const DevelopSource source(bitmap);
    return Develop::render(source.region(RectI(0, 0, bitmap->w, bitmap->h)), settings, context);
}

// A picture of linear greys, value(x, y) at each pixel, opaque.
template <class F>
DevelopImage linearGreys(int64_t w, int64_t h, F value) {
    DevelopImage image(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Planes are stored row by row, the same order as the output bitmap, so tests use one
            // index for both.
            const int64_t i = y * w + x;
            image.r[i] = image.g[i] = image.b[i] = float(value(x, y));
            image.a[i] = 255;
        }
    return image;
}

// Every slider away from zero.
DevelopSettings everything() {
    DevelopSettings s;
    s.temperature = 20;
    s.tint = -10;
    s.exposure = 0.4;
    s.contrast = 30;
    s.highlights = -40;
    s.shadows = 35;
    s.whites = 10;
    s.blacks = -10;
    s.texture = 25;
    s.clarity = 30;
    s.dehaze = 30;
    s.vibrance = 20;
    s.saturation = 10;
    s.curveHighlights = -20;
    s.curveLights = 10;
    s.curveDarks = 15;
    s.curveShadows = 5;
    // One band is set in each of the three mixer arrays, and a different one each time. The
    // remaining bands, the sharpening radius and the sharpening detail keep their defaults.
    s.hue[0] = 20;
    s.sat[5] = -30;
    s.lum[3] = -20;
    s.sharpening = 60;
    s.sharpenMasking = 20;
    s.noiseLuminance = 30;
    s.noiseColor = 40;
    return s;
}

TEST(DevelopRender, NeutralSettingsGiveEveryPixelBack) {
    struct Case {
        int64_t w, h;
        unsigned seed;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{64, 48, 2}, Case{300, 7, 3}}) {
        auto bitmap = randomPicture(c.w, c.h, c.seed);
        // In the 1 x 1 case this is the only pixel, so that case tests nothing but the zero pixel.
        bitmap->px[0] = 0; // see-through black stays 0
        const auto out = developed(bitmap, DevelopSettings());
        ASSERT_EQ(out->w, c.w);
        ASSERT_EQ(out->h, c.h);
        int64_t differing = 0;
        // Differences are counted rather than asserted one by one, so a broken render reports one
        // number per size instead of thousands of lines.
        for (int64_t i = 0; i < bitmap->count(); ++i) differing += out->px[i] != bitmap->px[i];
        EXPECT_EQ(differing, 0) << c.w << " x " << c.h;
    }
}

TEST(DevelopRender, EveryLevelOfEveryChannelComesBack) {
    // One column per level and one row per channel. Green runs with an alpha equal to its level,
    // and blue keeps an alpha of 1 throughout.
    auto bitmap = std::make_shared<Bitmap32>(256, 3);
    for (uint32_t v = 0; v < 256; ++v) {
        (*bitmap)(v, 0) = argb(255, v, 0, 0);
        (*bitmap)(v, 1) = argb(v, 0, v, 0);
        (*bitmap)(v, 2) = argb(1, 0, 0, v);
    }
    const auto out = developed(bitmap, DevelopSettings());
    // Colour must not be scaled by alpha on the way: blue 200 at alpha 1 would be lost to rounding
    // if it were multiplied in and divided out again.
    EXPECT_EQ(out->pixels(), bitmap->pixels());
}

TEST(DevelopRender, EmptyPictureReadsNothing) {
    // Width 0 with height 5 leaves rows but no pixels. Strong settings are used so that the passes
    // behind them meet the empty picture as well.
    const DevelopImage image(0, 5);
    const auto out = Develop::render(image, everything(), DevelopContext());
    EXPECT_EQ(out->count(), 0);
}

// The linear value an 8-bit encoded level stands for.
double linearOf(uint32_t level) { return Develop::decodeExact(level / 255.0); }

TEST(DevelopRender, DehazeBothWays) {
    // Negative: no grid, every pixel drawn 55 % of the way to 90 % of the haze
    // colour.
    {
        const float grey = 0.2f;
        const DevelopImage image = linearGreys(40, 30, [&](int64_t, int64_t) { return grey; });
        DevelopSettings s;
        s.dehaze = -100;
        DevelopContext context;
        context.haze = {0.8f, 0.8f, 0.8f};
        const auto out = Develop::render(image, s, context);
        // With grey 0.2 and haze 0.8 the target is 0.72, and 55 % of the 0.52 between them gives
        // 0.2 + 0.286 = 0.486.
        const double expected = grey + 0.55 * (0.9 * 0.8 - grey);
        // The expected value is encoded and rounded to the nearest level, and the comparison below
        // is exact, so the render has to round the same way.
        const auto level = uint32_t(std::lround(Develop::encodeExact(expected) * 255));
        for (int64_t i = 0; i < out->count(); ++i) ASSERT_EQ(red8(out->px[i]), level) << i;
    }
    // Positive: each pixel moves away from the haze light by a factor 1...5
    // (transmission 0.2...1).
    {
        const double light = 0.45;
        // The greys stay within 0.4...0.5, at most 0.05 from the light. Even the full factor of 5
        // moves them only to 0.2...0.7, so clipping cannot distort the measured factor.
        const DevelopImage image = linearGreys(200, 150, [](int64_t x, int64_t y) {
            return 0.4 + 0.1 * (0.5 + 0.5 * std::sin(double(x) * 0.21) * std::cos(double(y) * 0.13));
        });
        DevelopSettings s;
        s.dehaze = 100;
        DevelopContext context;
        context.haze = {float(light), float(light), float(light)};
        const auto out = Develop::render(image, s, context);
        double largest = 0;
        for (int64_t i = 0; i < out->count(); ++i) {
            const double before = image.r[i] - light;
            // The output is rounded to 8 bits, and dividing that error by a tiny distance would
            // swamp the factor. Pixels close to the light are therefore left out.
            if (std::fabs(before) < 0.03) continue;
            // Distance from the light after the render over distance before it. A pixel at 0.5
            // that comes out at 0.55 has gone from 0.05 to 0.1, a factor of 2. The bounds below
            // leave some room round 1...5 for the rounding.
            const double factor = (linearOf(red8(out->px[i])) - light) / before;
            ASSERT_GE(factor, 0.9) << i;
            ASSERT_LE(factor, 5.3) << i;
            largest = std::max(largest, factor);
        }
        // A render that did nothing would give factors near 1 and pass the range check, so at
        // least one pixel must clearly move.
        EXPECT_GT(largest, 1.2);
    }
}

TEST(DevelopRender, ColourNoiseByScale) {
    struct Case {
        double scale;
        bool acts;
    };
    const auto picture = randomPicture(60, 40, 7);
    // Forcing alpha to 255 keeps transparency out of the comparison.
    for (int64_t i = 0; i < picture->count(); ++i) picture->px[i] |= 0xff000000u;
    for (const Case& c : {Case{0.05, false}, Case{1, true}}) {
        DevelopContext context;
        context.scale = c.scale;
        DevelopSettings off, on;
        on.noiseColor = 100;
        const auto plain = developed(picture, off, context);
        const auto reduced = developed(picture, on, context);
        // The two renders differ only in noiseColor, so any difference comes from that slider:
        // none is allowed at scale 0.05, and some is required at scale 1.
        EXPECT_EQ(plain->pixels() != reduced->pixels(), c.acts) << c.scale;
    }
}

TEST(DevelopRender, NoRimRoundACutOut) {
    struct Case {
        double radius;
        double amount;
    };
    for (const Case& c : {Case{1, 150}, Case{3, 100}}) {
        auto bitmap = std::make_shared<Bitmap32>(60, 60);
        // Only the middle 20 x 20 square is painted. If sharpening took the empty surroundings for
        // black, the square's edge would look like strong contrast and its border pixels would
        // change; a flat square has nothing to sharpen.
        for (int64_t y = 20; y < 40; ++y)
            for (int64_t x = 20; x < 40; ++x) (*bitmap)(x, y) = argb(255, 128, 128, 128);
        DevelopSettings s;
        s.sharpening = c.amount;
        s.sharpenRadius = c.radius;
        const auto out = developed(bitmap, s);
        EXPECT_EQ(out->pixels(), bitmap->pixels()) << c.radius;
    }
}

TEST(DevelopRender, RawHighlightsRollOffIntoAShoulder) {
    // Linear 0.5...1.8 across the row: raw keeps distinct levels short of white,
    // a layer clips.
    const DevelopImage image = linearGreys(1024, 2, [](int64_t x, int64_t) { return 0.5 + 1.3 * double(x) / 1023; });
    struct Case {
        bool raw;
        bool shoulder;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        DevelopContext context;
        context.raw = c.raw;
        const auto out = Develop::render(image, DevelopSettings(), context);
        std::set<uint32_t> top;
        uint32_t previous = 0;
        int64_t white = 0;
        for (int64_t x = 0; x < image.w; ++x) {
            const uint32_t v = red8((*out)(x, 0));
            // More light may never come out darker, with or without the shoulder.
            EXPECT_GE(v, previous) << x;
            previous = v;
            if (v >= 225) top.insert(v);
            white += v == 255;
        }
        if (c.shoulder) {
            // Without white there are 30 levels from 225 to 254, and at least 25 of them must
            // appear, so the highlights are spread out and not squeezed into a few steps.
            EXPECT_GE(top.size(), 25u);
            EXPECT_EQ(white, 0);
        } else {
            // Linear 1 is passed near x = 0.5 / 1.3 * 1023, about 393, which leaves some 630
            // columns to clip. The bound of 500 allows for some variation.
            EXPECT_GT(white, 500);
        }
    }
}

TEST(DevelopRender, SmoothRampStepsOneLevelAtATime) {
    // The ramp is even in encoded values: 0.7 * 255 is about 178 levels over 4095 steps, or 23
    // pixels a level. A jump of two levels between neighbours therefore points to a break in the
    // tone mapping, not to a coarse input.
    const DevelopImage image =
        linearGreys(4096, 1, [](int64_t x, int64_t) { return Develop::decodeExact(double(x) / 4095 * 0.7); });
    struct Case {
        const char* name;
        double exposure, contrast, curveDarks;
    };
    for (const Case& c : {Case{"exposure", 1.5, 0, 0}, Case{"contrast", 0, 100, 0}, Case{"curve", 0, 0, 100}}) {
        DevelopSettings s;
        s.exposure = c.exposure;
        s.contrast = c.contrast;
        s.curveDarks = c.curveDarks;
        const auto out = Develop::render(image, s, DevelopContext());
        int64_t jumps = 0;
        // Both levels become int before the subtraction; as unsigned values, 10 - 11 would wrap to
        // a huge number and count as a jump.
        for (int64_t x = 1; x < image.w; ++x)
            jumps += std::abs(int(red8((*out)(x, 0))) - int(red8((*out)(x - 1, 0)))) > 1;
        EXPECT_EQ(jumps, 0) << c.name;
    }
}

TEST(DevelopRender, WildSettingsGiveDefinedPixels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        DevelopSettings s;
    };
    std::vector<Case> cases;
    {
        // Starting from everything() sends the wild value on through the other steps too.
        DevelopSettings s = everything();
        s.temperature = 1e6;
        cases.push_back({"temperature 1e6", s});
    }
    {
        DevelopSettings s = everything();
        s.exposure = 1e6;
        s.tint = -1e6;
        cases.push_back({"exposure 1e6", s});
    }
    for (double v : {nan, inf, -inf}) {
        DevelopSettings s;
        // Pointers to the fields let one loop set them all. The mixer bands are arrays and are
        // filled separately below.
        for (double* f : {&s.temperature,    &s.tint,           &s.exposure,   &s.contrast,        &s.highlights,
                          &s.shadows,        &s.whites,         &s.blacks,     &s.texture,         &s.clarity,
                          &s.dehaze,         &s.vibrance,       &s.saturation, &s.curveHighlights, &s.curveLights,
                          &s.curveDarks,     &s.curveShadows,   &s.sharpening, &s.sharpenRadius,   &s.sharpenDetail,
                          &s.sharpenMasking, &s.noiseLuminance, &s.noiseColor})
            *f = v;
        s.hue.fill(v);
        s.sat.fill(v);
        s.lum.fill(v);
        cases.push_back({std::isnan(v) ? "all NaN" : "all infinite", s});
    }
    for (double v : {nan, inf}) {
        // Bands alone, so the mixer meets the wild value with finite colours.
        DevelopSettings s;
        s.hue.fill(v);
        cases.push_back({std::isnan(v) ? "mixer hue NaN" : "mixer hue infinite", s});
        s = DevelopSettings();
        // Only the first band is wild here and the hues stay finite, unlike the case above, where
        // every hue band is wild.
        s.sat[0] = v;
        s.lum[0] = v;
        cases.push_back({std::isnan(v) ? "mixer red NaN" : "mixer red infinite", s});
    }
    auto bitmap = randomPicture(40, 30, 11);
    for (const Case& c : cases) {
        const auto first = developed(bitmap, c.s);
        const auto second = developed(bitmap, c.s);
        // No particular colour is expected. Two renders of the same input must agree, which would
        // catch results that depend on stray memory or thread timing, and alpha must come through
        // untouched whatever the settings.
        EXPECT_EQ(first->pixels(), second->pixels()) << c.name;
        for (int64_t i = 0; i < bitmap->count(); ++i) ASSERT_EQ(alpha8(first->px[i]), alpha8(bitmap->px[i])) << c.name;
    }
}

TEST(DevelopRender, WildContextsGiveDefinedPixels) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double scale, diagonal, baseline;
        float haze;
    };
    const auto bitmap = randomPicture(30, 20, 13);
    DevelopSettings s = everything();
    s.dehaze = 60;
    // 1e300 is a finite double but far beyond a float's range, so it can pass a check for finite
    // values and still overflow later.
    for (const Case& c :
         {Case{"scale NaN", nan, 1000, 0, 1}, Case{"scale infinite", inf, 1000, 0, 1}, Case{"scale 0", 0, 1000, 0, 1},
          Case{"diagonal infinite", 1, inf, 0, 1}, Case{"diagonal huge", 1, 1e300, 0, 1},
          Case{"diagonal negative", 1, -5, 0, 1}, Case{"haze 0", 1, 1000, 0, 0},
          Case{"haze NaN", 1, 1000, 0, float(nan)}, Case{"baseline NaN", 1, 1000, nan, 1}}) {
        DevelopContext context;
        context.scale = c.scale;
        context.diagonal = c.diagonal;
        context.raw = true;
        context.baseline = c.baseline;
        context.haze = {c.haze, c.haze, c.haze};
        const auto first = developed(bitmap, s, context);
        const auto second = developed(bitmap, s, context);
        EXPECT_EQ(first->pixels(), second->pixels()) << c.name;
        for (int64_t i = 0; i < bitmap->count(); ++i) ASSERT_EQ(alpha8(first->px[i]), alpha8(bitmap->px[i])) << c.name;
    }
}

TEST(DevelopRender, RefusesPlanesPastTheAllowance) {
    const DevelopImage image = linearGreys(500, 400, [](int64_t, int64_t) { return 0.3; });
    DevelopSettings sharp;
    sharp.sharpening = 50;
    sharp.texture = 20;
    struct Case {
        const DevelopSettings* settings;
        int64_t allowance;
        bool refused;
    };
    const DevelopSettings plain;
    const int64_t area = image.w * image.h;
    // The limit is inclusive. The plain render of 200000 pixels fits in exactly 800000 bytes and
    // is refused at 799999. With sharpening and texture, 8 bytes a pixel is too little and 64 is
    // enough.
    for (const Case& c : {Case{&plain, 4 * area, false}, Case{&plain, 4 * area - 1, true}, Case{&sharp, 8 * area, true},
                          Case{&sharp, 64 * area, false}}) {
        bool refused = false;
        try {
            Develop::render(image, *c.settings, DevelopContext(), c.allowance);
        } catch (const Develop::TooBigToDevelop& e) {
            refused = true;
            EXPECT_STREQ(e.what(), "too big to develop at full size");
        }
        EXPECT_EQ(refused, c.refused) << c.allowance;
    }
    EXPECT_GT(Develop::renderBytes(image.w, image.h, sharp, DevelopContext()),
              Develop::renderBytes(image.w, image.h, plain, DevelopContext()));
    // The area alone would be 2^80, which does not fit in 64 bits. The estimate must stop at the
    // largest value, since a wrapped result could look small enough to pass an allowance.
    EXPECT_EQ(Develop::renderBytes(int64_t(1) << 40, int64_t(1) << 40, sharp, DevelopContext()),
              std::numeric_limits<int64_t>::max());
}

TEST(DevelopRender, CancelledTokenThrows) {
    const DevelopImage image = linearGreys(50, 50, [](int64_t, int64_t) { return 0.3; });
    for (const DevelopSettings& s : {DevelopSettings(), everything()}) {
        DevelopContext context;
        // The token is already cancelled when the render starts, so the exception must come even
        // with neutral settings.
        context.cancel->cancel();
        EXPECT_THROW(Develop::render(image, s, context), CancelledError);
    }
}

// Rows that cancel the render's token once a given row is read.
class CancellingRows : public DevelopRows {
public:
    CancellingRows(const DevelopImage& image, CancelToken& token, int64_t at)
        : DevelopRows(image.w, image.h), image(image), token(token), at(at) {}
    // The row is still filled after the cancel, so the reader gets valid data and the render has
    // to notice the token by itself.
    void row(int64_t y, float* r, float* g, float* b, uint8_t* a) const override {
        if (y == at) token.cancel();
        image.row(y, r, g, b, a);
    }
    // Image and token are borrowed, so both must outlive this object.
    const DevelopImage& image;
    CancelToken& token;
    const int64_t at;
};

TEST(DevelopRender, CancelledWhileAPassRunsThrows) {
    const DevelopImage image = linearGreys(64, 200, [](int64_t x, int64_t) { return 0.01 * double(x % 50); });
    DevelopSettings dehazed;
    dehazed.dehaze = 50;
    for (const DevelopSettings& s : {DevelopSettings(), everything(), dehazed}) {
        DevelopContext context;
        // The context is declared first because the rows hold a reference to its token. Row 3 of
        // 200 cancels early, leaving plenty of the pass to be cut short.
        const CancellingRows rows(image, *context.cancel, 3);
        EXPECT_THROW(Develop::render(rows, s, context), CancelledError);
    }
}

TEST(DevelopRender, APixelDevelopsTheSameAnywhereInItsRow) {
    // Settings that read no neighbours, on rows of one colour each: every pixel of a row,
    // whether the pass takes it among four or alone at the row's end, comes out the same.
    DevelopSettings s;
    s.temperature = 15;
    s.exposure = 0.8;
    s.contrast = 40;
    s.whites = 20;
    s.blacks = -15;
    s.curveDarks = 30;
    s.vibrance = 25;
    s.saturation = -10;
    // Dehaze is negative because the positive direction works from a grid over the picture, which
    // would let neighbouring rows show through.
    s.dehaze = -30;
    s.hue[1] = 20;
    s.sat[4] = -25;
    s.lum[0] = 15;
    DevelopSettings plain;
    plain.exposure = 1.2;
    std::mt19937 random(17);
    // Eleven pixels make two groups of four and three left over, so both paths run in each row.
    auto bitmap = std::make_shared<Bitmap32>(11, 400);
    for (int64_t y = 0; y < bitmap->h; ++y) {
        // Every fifth row keeps its random alpha; the others are opaque.
        const uint32_t colour = uint32_t(random()) | (y % 5 == 0 ? 0u : 0xff000000u);
        for (int64_t x = 0; x < bitmap->w; ++x) (*bitmap)(x, y) = colour;
    }
    for (const DevelopSettings* settings : {&s, &plain}) {
        for (bool raw : {false, true}) {
            DevelopContext context;
            context.raw = raw;
            context.haze = {0.7f, 0.75f, 0.8f};
            const auto out = developed(bitmap, *settings, context);
            int64_t differing = 0;
            for (int64_t y = 0; y < out->h; ++y)
                for (int64_t x = 1; x < out->w; ++x) differing += (*out)(x, y) != (*out)(0, y);
            EXPECT_EQ(differing, 0) << raw;
            // Guards against a render that hands the input back, which would also have uniform
            // rows.
            EXPECT_NE(out->pixels(), bitmap->pixels()) << raw;
        }
    }
}

TEST(DevelopRender, SameBitsOnAnyCoreCount) {
    auto bitmap = randomPicture(257, 131, 5);
    // The last index is 1999 * 13 = 25987, inside the 33667 pixels.
    for (int64_t i = 0; i < 2000; ++i) bitmap->px[i * 13] &= 0x00ffffffu; // some see-through pixels
    struct Case {
        const char* name;
        DevelopSettings s;
        bool raw;
    };
    DevelopSettings strong = everything();
    strong.dehaze = -50;
    for (const Case& c : {Case{"everything", everything(), false}, Case{"negative dehaze, raw", strong, true}}) {
        std::vector<std::vector<uint32_t>> results;
        for (int processors : {1, 8}) {
            const testpictures::Processors pretend(processors);
            // The arena caps the threads at the same number as the pretended processor count.
            // execute returns only when the lambda is done, so the two results are stored in
            // order.
            tbb::task_arena arena(processors);
            arena.execute([&] {
                DevelopContext context;
                context.raw = c.raw;
                context.diagonal = 2000;
                context.scale = 0.5;
                context.haze = {0.9f, 0.85f, 0.8f};
                results.push_back(developed(bitmap, c.s, context)->pixels());
            });
        }
        EXPECT_EQ(results[0], results[1]) << c.name;
        EXPECT_NE(results[0], bitmap->pixels()) << c.name;
    }
}

} // namespace
} // namespace vintor
