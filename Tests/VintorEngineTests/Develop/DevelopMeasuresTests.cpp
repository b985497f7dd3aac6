// The develop engine measured slider by slider on synthetic pictures: each row
// asks what a user would see (brighter, more contrast, no halo, no rim), not
// exact values.

#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Measures.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Develop/Transfer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <vector>

namespace vintor {
namespace {

using Picture = std::shared_ptr<Bitmap32>;
using Change = std::function<void(DevelopSettings&)>;

using Develop::Measures::chroma;
using Develop::Measures::detail;
using Develop::Measures::deviation;
using Develop::Measures::edgeOf;
using Develop::Measures::edgePicture;
using Develop::Measures::highlightBand;
using Develop::Measures::highlightRamp;
using Develop::Measures::edgeStep;
using Develop::Measures::filled;
using Develop::Measures::flatNoise;
using Develop::Measures::grey;
using Develop::Measures::L;
using Develop::Measures::mean;
using Develop::Measures::Stream;
using Develop::Measures::testPicture;

// These pull one 8-bit channel out of a 0xAARRGGBB pixel, so 0xFFC8AA82 gives 200, 170 and 130.
// The results are unsigned: cast to int before subtracting two of them, or a negative difference
// wraps to a huge number.
uint32_t R(uint32_t p) { return p >> 16 & 255; }
uint32_t G(uint32_t p) { return p >> 8 & 255; }
uint32_t B(uint32_t p) { return p & 255; }
// Averages one channel, picked by passing R, G or B, over columns x0 to x1 - 1 and rows y0 to y1 -
// 1. An empty rectangle gives 0, because the divisor is held at 1 or more.
double byte(uint32_t (*f)(uint32_t), const Bitmap32& b, int64_t x0, int64_t x1, int64_t y0, int64_t y1) {
    double sum = 0;
    int64_t n = 0;
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x, ++n) sum += f(b(x, y));
    return sum / double(std::max<int64_t>(n, 1));
}
// Renders the whole source with default settings after change has altered them. An empty change,
// written {} by the callers, leaves the defaults as they are.
Picture run(const Change& change, const DevelopSource& source, const DevelopContext* given = nullptr) {
    DevelopSettings s;
    if (change) change(s);
    DevelopContext context;
    // A given context is used whole, so a caller that passes one has to set its diagonal too. Only
    // without one is the diagonal taken from the source here.
    if (given)
        context = *given;
    else
        context.diagonal = source.diagonal();
    try {
        return Develop::render(source.region(RectI(0, 0, source.w, source.h)), s, context);
    } catch (const std::exception& e) {
        // A measure taken on a picture that never rendered would say nothing.
        ADD_FAILURE() << "the render threw: " << e.what();
        // ADD_FAILURE records the failure but lets the test go on, so callers still need a picture
        // of the right size to dereference and index.
        return std::make_shared<Bitmap32>(source.w, source.h);
    }
}

// The members depend on their order: the picture is drawn from random, and source wraps the
// picture. GoogleTest builds a new fixture for each test, so every test starts from the same
// stream and the same picture.
class DevelopMeasures : public ::testing::Test {
protected:
    Stream random;
    Picture picture = testPicture(random);
    DevelopSource source{picture};
    Picture at(const Change& change) { return run(change, source); }
};

// Whole 32-bit pixels are compared, so the alpha and the colour under a partly see-through pixel
// must come back unchanged as well, not just the visible result.
TEST_F(DevelopMeasures, DefaultsLeaveALayerAsItWas) {
    auto b = std::make_shared<Bitmap32>(256, 256);
    // Works on a copy of the state, so random itself does not move.
    // DetailNoiseRawHighlightsAndCutOuts repeats this loop's number of draws to get past it, so
    // the two loops must change together.
    uint32_t s = random.s;
    auto step = [](uint32_t v) { return v * 1103515245u + 12345u; };
    for (int64_t i = 0; i < 65536; ++i) {
        uint32_t alpha = 0xff;
        // Every seventh pixel takes two steps, the first for its alpha and the second for its
        // colour; the others take one and stay opaque.
        if (i % 7 == 0) {
            const uint32_t a = step(s);
            alpha = a >> 8 & 255;
            s = step(a);
        } else {
            s = step(s);
        }
        // The colour comes from the upper 24 bits of the state, since the lowest bits of a
        // generator of this kind repeat after a short period.
        b->px[i] = (s >> 8 & 0xffffffu) | alpha << 24;
    }
    // Random pixels might miss a level, so row 0 is overwritten with grey(0) to grey(255).
    for (uint32_t i = 0; i < 256; ++i) (*b)(i, 0) = grey(i);
    const auto out = run({}, DevelopSource(b));
    int64_t changed = 0;
    // Differences are counted and checked once, so a broken render gives one message with a total
    // instead of thousands.
    for (int64_t i = 0; i < b->count(); ++i) changed += out->px[i] != b->px[i];
    EXPECT_EQ(changed, 0);
}

// The picture is read in three bands: rows 0 to 99 for tone, 100 to 199 for colour and 200 to 299
// for fine detail. Results are compared with the untouched picture p, mostly as a margin or a
// ratio.
TEST_F(DevelopMeasures, SliderTable) {
    const Bitmap32& p = *picture;
    auto m = [](const Bitmap32& b) { return mean(b, 0, 512, 0, 100); };
    auto bright = [](const Bitmap32& b) { return mean(b, 410, 512, 0, 100); };
    auto dark = [](const Bitmap32& b) { return mean(b, 0, 100, 0, 100); };
    auto hueChroma = [](const Bitmap32& b) { return mean(b, 0, 512, 100, 200, chroma); };
    {
        const double plus = m(*at([](auto&s) { s.exposure = 1; })), minus = m(*at([](auto&s) { s.exposure = -1; }));
        EXPECT_GT(plus, m(p) + 20);
        EXPECT_LT(minus, m(p) - 20);
    }
    {
        // Contrast is judged by the spread of the tone band, which must grow by over 5 % at 60 and
        // shrink by over 5 % at -60. A mean could stay put while the contrast changed.
        const double s0 = deviation(p, 0, 512, 0, 100);
        EXPECT_GT(deviation(*at([](auto& s) { s.contrast = 60; }), 0, 512, 0, 100), 1.05 * s0);
        EXPECT_LT(deviation(*at([](auto& s) { s.contrast = -60; }), 0, 512, 0, 100), 0.95 * s0);
    }
    {
        // Each slider is measured at both ends of the ramp: its own end has to move by more than
        // 10, while the far end may drift by less than 3 or 4. This catches a slider that merely
        // shifts the whole picture.
        const auto h = at([](auto& s) { s.highlights = -100; });
        EXPECT_LT(bright(*h), bright(p) - 10);
        EXPECT_LT(std::fabs(dark(*h) - dark(p)), 3);
        const auto sh = at([](auto& s) { s.shadows = 100; });
        EXPECT_GT(dark(*sh), dark(p) + 10);
        EXPECT_LT(std::fabs(bright(*sh) - bright(p)), 4);
    }
    {
        // Whites and blacks are measured on strips of 42 and 40 columns at the very ends, narrower
        // than the 102 and 100 used for highlights and shadows.
        auto white = [](const Bitmap32& b) { return mean(b, 470, 512, 0, 100); };
        auto black = [](const Bitmap32& b) { return mean(b, 0, 40, 0, 100); };
        EXPECT_LT(white(*at([](auto& s) { s.whites = -100; })), white(p) - 8);
        EXPECT_LT(black(*at([](auto& s) { s.blacks = -100; })), black(p) - 4);
        EXPECT_GT(black(*at([](auto& s) { s.blacks = 100; })), black(p) + 4);
    }
    {
        // Warmth shows as red rising above blue, and tint as green falling below the mean of red
        // and blue, so both checks use differences between channels that a plain change of
        // brightness would not imitate.
        const auto warm = at([](auto& s) { s.temperature = 60; });
        const auto tinted = at([](auto& s) { s.tint = 60; });
        EXPECT_GT(byte(R, *warm, 200, 300, 0, 100) - byte(B, *warm, 200, 300, 0, 100), 15);
        EXPECT_LT(byte(G, *tinted, 200, 300, 0, 100) -
                      (byte(R, *tinted, 200, 300, 0, 100) + byte(B, *tinted, 200, 300, 0, 100)) / 2,
                  -8);
    }
    {
        const double c0 = hueChroma(p);
        EXPECT_LE(hueChroma(*at([](auto& s) { s.saturation = -100; })), 2);
        EXPECT_GT(hueChroma(*at([](auto& s) { s.saturation = 50; })), 1.2 * c0);
        EXPECT_GT(hueChroma(*at([](auto& s) { s.vibrance = 80; })), 1.1 * c0);
    }
    // Pairs a slider, held as a pointer to member, with the radius its effect is measured at: 12
    // for clarity and 2 for texture. One loop can then test both sliders in both directions.
    struct Detail {
        const char* name;
        double DevelopSettings::*value;
        int64_t r;
    };
    for (const Detail& d :
         {Detail{"clarity", &DevelopSettings::clarity, 12}, Detail{"texture", &DevelopSettings::texture, 2}}) {
        const double d0 = detail(p, 0, 512, 200, 300, d.r);
        EXPECT_GT(detail(*at([&](auto& s) { s.*d.value = 100; }), 0, 512, 200, 300, d.r), 1.1 * d0) << d.name;
        EXPECT_LT(detail(*at([&](auto& s) { s.*d.value = -100; }), 0, 512, 200, 300, d.r), 0.9 * d0) << d.name;
    }
    {
        auto hazy = picture->clone();
        for (int64_t i = 0; i < hazy->count(); ++i) hazy->px[i] = Px::mix(hazy->px[i], 0xFFC8C8CCu, 150);
        const DevelopSource hazySource(hazy);
        DevelopContext context;
        context.diagonal = hazySource.diagonal();
        // The haze is estimated from the hazy picture itself and handed over in the context, since
        // run fills in nothing but the diagonal on its own.
        context.haze = Develop::hazeOf(*hazySource.scaled(RectI(0, 0, hazy->w, hazy->h), 1.0));
        const auto cleared = run([](auto& s) { s.dehaze = 80; }, hazySource, &context);
        // The gain is measured against the hazy picture, not the clear one it was made from.
        EXPECT_GT(deviation(*cleared, 0, 512, 0, 300), 1.2 * deviation(*hazy, 0, 512, 0, 300));
    }
}

TEST_F(DevelopMeasures, ToneAndColourBehaviours) {
    const Bitmap32& p = *picture;
    {
        // A hard edge at column 200 between grey 42 and grey 242. A halo would show as a
        // difference between the pixels at columns 197 and 202 and those of the same side far from
        // the edge.
        auto edge = std::make_shared<Bitmap32>(400, 200);
        for (int64_t y = 0; y < 200; ++y)
            for (int64_t x = 0; x < 400; ++x) (*edge)(x, y) = x < 200 ? 0xFF2A2A2Au : 0xFFF2F2F2u;
        const auto out = run([](auto& s) { s.highlights = -100, s.shadows = 100; }, DevelopSource(edge));
        const int farDark = int(G((*out)(20, 100))), besideDark = int(G((*out)(197, 100)));
        const int besideBright = int(G((*out)(202, 100))), farBright = int(G((*out)(380, 100)));
        EXPECT_LT(std::abs(besideDark - farDark), 5);
        EXPECT_LT(std::abs(besideBright - farBright), 5);
        // The flat areas must have moved from 42 and 242 too; otherwise a render that did nothing
        // would pass the halo checks above.
        EXPECT_GT(farDark, 42);
        EXPECT_LT(farBright, 242);
    }
    {
        const auto brown = filled(200, 200, 0xFF5A1A14u);
        const auto out = run([](auto& s) { s.shadows = 100; }, DevelopSource(brown));
        // Chroma is divided by red, the largest channel of this brown (90, 26, 20), so that a
        // brighter result is compared fairly. The floor of 1 avoids dividing by zero on black.
        auto saturation = [](uint32_t px) { return chroma(px) / std::max<double>(R(px), 1); };
        EXPECT_GT(saturation((*out)(100, 100)), 0.75 * saturation((*brown)(100, 100)));
        EXPECT_GT(R((*out)(100, 100)), R((*brown)(100, 100)) + 10);
    }
    {
        // A very dark ramp in 16 bits: the samples run from 655 to 1966, a little over one step
        // per column. In 8-bit linear values the same span would cover only about five steps.
        std::vector<uint16_t> samples;
        for (int64_t y = 0; y < 4; ++y)
            for (int64_t x = 0; x < 1024; ++x)
                samples.insert(samples.end(), 3, uint16_t((double(x) * 0.02 / 1023 + 0.01) * 65535));
        const DevelopSource ramp(1024, 4, std::move(samples));
        DevelopContext context;
        context.diagonal = ramp.diagonal();
        const auto out = run([](auto& s) { s.exposure = 2.5, s.contrast = 40; }, ramp, &context);
        std::set<uint32_t> levels;
        int biggest = 0;
        for (int64_t x = 0; x < 1024; ++x) {
            levels.insert(G((*out)(x, 0)));
            if (x > 0) biggest = std::max(biggest, int(G((*out)(x, 0))) - int(G((*out)(x - 1, 0))));
        }
        // The limit on the steps rules out banding after the strong lift, and the count of levels
        // rules out a flat result, which would pass the first check with no steps.
        EXPECT_LE(biggest, 1);
        EXPECT_GE(levels.size(), 41u);
    }
    {
        auto darkened = picture->clone();
        for (int64_t i = 0; i < darkened->count(); ++i) darkened->px[i] = Px::mix(0xFF000000u, darkened->px[i], 70);
        const DevelopSource dark(darkened);
        DevelopContext context;
        context.diagonal = dark.diagonal();
        const auto suggested = Develop::autoTone(*dark.scaled(RectI(0, 0, 512, 300), 1.0), DevelopSettings(), context);
        EXPECT_GT(suggested->exposure, 0.5);
    }
    {
        // The colour given to neutral, 200, 170, 130 in linear light, is the same as the fill
        // 0xFFC8AA82 below. Applying the answer must therefore turn that very pixel grey, to
        // within 4 levels.
        const auto wb = Develop::neutral(Develop::decodeExact(200 / 255.0), Develop::decodeExact(170 / 255.0),
                                         Develop::decodeExact(130 / 255.0));
        const auto out = run([&](auto& s) { s.temperature = wb.temperature, s.tint = wb.tint; },
                             DevelopSource(filled(40, 40, 0xFFC8AA82u)));
        const uint32_t px = (*out)(0, 0);
        EXPECT_LT(wb.temperature, 0);
        EXPECT_LE(std::abs(int(R(px)) - int(B(px))), 4);
        EXPECT_LE(std::fabs(G(px) - (R(px) + B(px)) / 2.0), 4);
    }
    {
        // Each curve slider has to move its own eighth of the ramp, 64 of 512 columns, while the
        // outermost pixel stays put: black at column 0 and white at column 511.
        auto darkEnd = [](const Bitmap32& b) { return mean(b, 0, 64, 0, 100); };
        auto brightEnd = [](const Bitmap32& b) { return mean(b, 448, 512, 0, 100); };
        const auto lifted = at([](auto& s) { s.curveShadows = 100; });
        const auto lowered = at([](auto& s) { s.curveHighlights = -100; });
        EXPECT_GT(darkEnd(*lifted), darkEnd(p) + 6);
        EXPECT_LT(brightEnd(*lowered), brightEnd(p) - 6);
        EXPECT_LE(G((*lifted)(0, 0)), 1u);
        EXPECT_GE(G((*lowered)(511, 0)), 254u);
    }
    // Neighbouring curve sliders are pulled fully against each other, once in each direction. Even
    // then the curve may go flat but never turn back, so no column may be darker than the one to
    // its left.
    for (double k : {1.0, -1.0}) {
        const auto out = at([&](auto& s) {
            s.curveShadows = 100 * k, s.curveDarks = -100 * k, s.curveLights = 100 * k, s.curveHighlights = -100 * k;
        });
        for (int64_t x = 1; x < 512; ++x) ASSERT_GE(G((*out)(x, 50)), G((*out)(x - 1, 50))) << k << " " << x;
    }
    auto chAt = [](const Bitmap32& b, int64_t x) { return int(chroma(b(x, 150))); };
    {
        // Only the colours of band 5, read at column 341, may fade; column 2 lies far from it and
        // has to keep its chroma to within 3.
        const auto out = at([](auto& s) { s.sat[5] = -100; });
        EXPECT_LT(chAt(*out, 341), 0.3 * chAt(p, 341));
        EXPECT_LT(std::abs(chAt(*out, 2) - chAt(p, 2)), 3);
    }
    {
        const auto a = at([](auto& s) { s.hue[0] = 100; });
        const auto b = at([](auto& s) { s.lum[3] = -100; });
        EXPECT_GT(G((*a)(2, 150)), G(p(2, 150)) + 20);
        EXPECT_LT(L((*b)(171, 150)), L(p(171, 150)) - 15);
        // Darkening band 3 may move no channel at column 2 by more than one level, so rounding is
        // allowed for but a spill into another band is not.
        for (uint32_t (*f)(uint32_t) : {R, G, B}) EXPECT_LE(std::abs(int(f((*b)(2, 150))) - int(f(p(2, 150)))), 1);
    }
    {
        // A grey has no hue and so belongs to no band. With all bands at their extremes, row 50 of
        // the tone ramp must come back exactly, not just closely.
        const auto out = at([](auto& s) {
            s.hue.fill(100);
            s.sat.fill(-100);
            s.lum.fill(100);
        });
        for (int64_t x = 0; x < 512; ++x) ASSERT_EQ((*out)(x, 50), p(x, 50)) << x;
    }
}

TEST_F(DevelopMeasures, DetailNoiseRawHighlightsAndCutOuts) {
    const Bitmap32& p = *picture;
    EXPECT_GT(detail(*at([](auto& s) { s.sharpening = 100; }), 0, 512, 200, 300, 2),
              1.1 * detail(p, 0, 512, 200, 300, 2));

    // The stream runs on from the defaults picture's 65,536 pixels.
    for (int64_t i = 0; i < 65536; ++i)
        if (i % 7 == 0)
            random.next(), random.next();
        else
            random.next();
    // The edge picture starts where the loop above left the stream, and the speckle further down
    // draws from the same stream. Adding or moving a draw changes the noise that the limits below
    // are measured on.
    const auto edge = edgePicture(random);
    const DevelopSource edgeSource(edge);
    {
        // The unmasked run is the control: it shows that this sharpening does raise the noise in
        // flat areas by over 15 %. With masking the noise may grow by less than 6 %, yet the edge
        // must still gain.
        const auto unmasked = run([](auto& s) { s.sharpening = 120; }, edgeSource);
        const auto masked = run([](auto& s) { s.sharpening = 120, s.sharpenMasking = 100; }, edgeSource);
        EXPECT_GT(flatNoise(*unmasked), 1.15 * flatNoise(*edge));
        EXPECT_LT(flatNoise(*masked), 1.06 * flatNoise(*edge));
        EXPECT_GT(edgeOf(*masked), edgeOf(*edge) + 5);
    }
    {
        // Both checks are needed, since a plain blur would lower the noise as well but would also
        // flatten the edge.
        const auto smooth = run([](auto& s) { s.noiseLuminance = 80; }, edgeSource);
        EXPECT_GT(edgeStep(*smooth), 0.9 * edgeStep(*edge));
        EXPECT_LT(flatNoise(*smooth), 0.6 * flatNoise(*edge));
    }
    {
        auto speckle = std::make_shared<Bitmap32>(200, 100);
        for (int64_t i = 0; i < speckle->count(); ++i) {
            // The draws are made in one declaration, which fixes their order as red, green, blue.
            // Calls placed inside the expression below would have no fixed order, and the picture
            // could differ between compilers.
            const uint32_t r = random.next(), g = random.next(), b = random.next();
            // Each channel falls between 108 and 132 on its own, which gives colour noise around a
            // middle grey. Its chroma has to drop by over 40 % while the mean lightness stays
            // within 2.
            speckle->px[i] =
                0xff000000u | (108 + (r >> 8) % 25) << 16 | (108 + (g >> 8) % 25) << 8 | (108 + (b >> 8) % 25);
        }
        const auto out = run([](auto& s) { s.noiseColor = 100; }, DevelopSource(speckle));
        EXPECT_LT(mean(*out, 0, 200, 0, 100, chroma), 0.6 * mean(*speckle, 0, 200, 0, 100, chroma));
        EXPECT_LT(std::fabs(mean(*out, 0, 200, 0, 100) - mean(*speckle, 0, 200, 0, 100)), 2);
    }
    EXPECT_TRUE(DevelopSettings().isDefault());
    {
        const DevelopSource highlight = highlightRamp();
        // The context is built by hand because a raw render also needs the raw flag and the
        // source's baseline, which run does not set.
        DevelopContext context;
        context.diagonal = highlight.diagonal();
        context.raw = true;
        context.baseline = highlight.baseline;
        const auto plain = highlightBand(*run({}, highlight, &context));
        const auto pulled = highlightBand(*run([](auto& s) { s.highlights = -100; }, highlight, &context));
        // The fixed divisor takes it that highlightBand returns eight values.
        auto average = [](const std::vector<int>& v) { return double(std::accumulate(v.begin(), v.end(), 0)) / 8; };
        EXPECT_GT(highlight.baseline, 0.5);
        // Six or more different values show that the band is not clipped to one white even before
        // the highlights are pulled.
        EXPECT_GE(std::set<int>(plain.begin(), plain.end()).size(), 6u);
        EXPECT_GT(average(plain) - 15, average(pulled));
        // Pulling the highlights has to spread the band over at least 26 levels; a uniformly
        // darker band would meet the check on the average alone.
        EXPECT_GE(*std::max_element(pulled.begin(), pulled.end()) - *std::min_element(pulled.begin(), pulled.end()),
                  26);
    }
    {
        // Only columns 20 to 39 are painted. The unpainted half must stay 0 in colour and alpha,
        // since exposure has nothing to brighten there.
        auto half = std::make_shared<Bitmap32>(40, 30);
        for (int64_t y = 0; y < 30; ++y)
            for (int64_t x = 20; x < 40; ++x) (*half)(x, y) = 0xFF808080u;
        const auto out = run([](auto& s) { s.exposure = 1; }, DevelopSource(half));
        EXPECT_EQ((*out)(5, 5), 0u);
        EXPECT_EQ((*out)(30, 15) >> 24, 255u);
        const auto orange = run([](auto& s) { s.exposure = 1; }, DevelopSource(filled(8, 8, 0xFFFF8020u)));
        // Blue starts at 32, and doubling its linear light would bring it only to about 47. The
        // bound of 101 asks for more: a bright orange has to move towards white while red stays at
        // 255.
        EXPECT_GE(B((*orange)(4, 4)), 101u);
        EXPECT_EQ(R((*orange)(4, 4)), 255u);
    }
    {
        // A grey square cut out of an empty layer. If the empty surroundings counted as black,
        // strong sharpening would brighten the square's outermost pixels, so column 10 is compared
        // with the centre.
        auto square = std::make_shared<Bitmap32>(40, 40);
        for (int64_t y = 10; y < 30; ++y)
            for (int64_t x = 10; x < 30; ++x) (*square)(x, y) = 0xFF808080u;
        const auto out = run([](auto& s) { s.sharpening = 150, s.sharpenRadius = 1; }, DevelopSource(square));
        EXPECT_LT(std::abs(int(R((*out)(10, 20))) - int(R((*out)(20, 20)))), 7);
    }
}

} // namespace
} // namespace vintor
