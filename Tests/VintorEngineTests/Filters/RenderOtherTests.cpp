/*
 * Checks eight filters, from clouds, lens flare and vignette to high pass, offset, maximum and
 * minimum, against hand-worked pixels and general rules. Most tests build a small bitmap, run a
 * filter by its id through roRunKind and read single pixels of the result; a few call the kernel
 * directly to choose the seed or the two colours. Pixels are straight, not premultiplied: alpha in
 * the top byte, then red, green and blue. Maximum and minimum are also compared with
 * roBruteMinMax, a slow direct count that shares no code with the filters' own passes. The last
 * test cancels runs of both families and checks that the input survives.
 */
#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/OtherKernels.hpp"
#include "VintorEngine/Filters/RenderKernels.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using TestSupport::quietContext;

uint32_t roGrey(uint32_t v, uint32_t alpha = 255) { return alpha << 24 | v << 16 | v << 8 | v; }
int roChannel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Takes the context by reference so that a test can supply its own token, seed, colours or
// progress callback. The order of the numbers in values is fixed by each filter.
std::shared_ptr<Bitmap32> roRunKind(const std::string& id, const Bitmap32& bitmap, const std::vector<double>& values,
                                  FilterContext& context) {
    auto kind = Filters::get(id);
    EXPECT_TRUE(kind) << id;
    return kind->run(bitmap, values, context);
}

// Builds a fresh context for each run, so no cancelled token or changed seed carries over from one
// run to the next.
std::shared_ptr<Bitmap32> roRunKind(const std::string& id, const Bitmap32& bitmap, const std::vector<double>& values) {
    FilterContext context = quietContext();
    return roRunKind(id, bitmap, values, context);
}

Bitmap32 roFilled(int64_t w, int64_t h, uint32_t c) { return Bitmap32(w, h, std::vector<uint32_t>(size_t(w * h), c)); }

// The largest (or smallest) premultiplied lane over the clipped square,
// turned back into a straight pixel, counted directly.
uint32_t roBruteMinMax(const Bitmap32& b, int64_t x, int64_t y, int64_t r, bool isMax) {
    // Lanes 0 to 2 hold colour times alpha and lane 3 holds 255 times alpha, so all four share one
    // scale with 255 x 255 = 65025 as the largest value. The minimum starts there and the maximum
    // at 0.
    uint32_t lanes[4];
    for (int k = 0; k < 4; ++k) lanes[k] = isMax ? 0 : 65025;
    for (int64_t yy = std::max<int64_t>(0, y - r); yy <= std::min(b.h - 1, y + r); ++yy)
        for (int64_t xx = std::max<int64_t>(0, x - r); xx <= std::min(b.w - 1, x + r); ++xx) {
            const uint32_t p = b(xx, yy), a = p >> 24;
            // The products stay unrounded integers, so rounding happens once, at the division
            // below. A transparent pixel gives four zeros whatever its colour bits hold.
            const uint32_t v[4] = {(p & 0xFF) * a, ((p >> 8) & 0xFF) * a, ((p >> 16) & 0xFF) * a, 255 * a};
            for (int k = 0; k < 4; ++k) lanes[k] = isMax ? std::max(lanes[k], v[k]) : std::min(lanes[k], v[k]);
        }
    // Lane 3 is a multiple of 255, so below 255 means alpha 0. Returning here also keeps the
    // divisions by alpha below from dividing by zero.
    if (lanes[3] < 255) return 0;
    const uint32_t a = lanes[3] / 255;
    uint32_t out = a << 24;
    // Adding half the alpha before dividing rounds to nearest. Each lane was picked on its own, so
    // colour and alpha may come from different pixels.
    for (int k = 0; k < 3; ++k) out |= std::min<uint32_t>(255, (lanes[k] + a / 2) / a) << (8 * k);
    return out;
}

} // namespace

// Clouds

TEST(RenderFilters, CloudsAreRepeatableOpaqueGreyAndVaried) {
    const Bitmap32 input = testpictures::randomPicture(300, 260, 5);
    const auto first = roRunKind("clouds", input, {});
    // A second run with an equal context must match bit for bit, so the noise may depend on
    // nothing that changes between runs.
    const auto second = roRunKind("clouds", input, {});
    EXPECT_EQ(first->pixels(), second->pixels());

    std::set<int> levels;
    int steepest = 0;
    for (int64_t y = 0; y < first->h; ++y)
        for (int64_t x = 0; x < first->w; ++x) {
            const uint32_t c = (*first)(x, y);
            // ASSERT rather than EXPECT: the test stops at the first bad pixel instead of printing
            // a message for up to 78,000 of them.
            ASSERT_EQ(c >> 24, 255u) << x << "," << y;
            ASSERT_EQ(roChannel(c, 0), roChannel(c, 8));
            ASSERT_EQ(roChannel(c, 0), roChannel(c, 16));
            levels.insert(roChannel(c, 0));
            // Only neighbours in the same row are compared, so x = 0, which has no left neighbour,
            // is skipped.
            if (x > 0) steepest = std::max(steepest, std::abs(roChannel(c, 0) - roChannel((*first)(x - 1, y), 0)));
        }
    // A smooth noise over many levels, not a flat or speckled picture.
    EXPECT_GT(levels.size(), 60u);
    EXPECT_LT(steepest, 40);
    // The input's pixels play no part.
    EXPECT_EQ(roRunKind("clouds", roFilled(300, 260, 0x00000000), {})->pixels(), first->pixels());
}

TEST(RenderFilters, CloudsFollowTheSeedAndColours) {
    const Bitmap32 input(64, 48);
    FilterContext one = quietContext();
    FilterContext other = quietContext();
    other.seed = 2;
    EXPECT_NE(Filters::clouds(input, one)->pixels(), Filters::clouds(input, other)->pixels());

    // Only the low 32 bits of the seed count.
    FilterContext wide = quietContext();
    // 1 + 2^32 has the low half 1, so it must paint the same clouds as the context left at its own
    // seed.
    wide.seed = 1 + (int64_t(1) << 32);
    EXPECT_EQ(Filters::clouds(input, one)->pixels(), Filters::clouds(input, wide)->pixels());

    // One colour at both ends paints that colour everywhere, opaque.
    FilterContext flat(std::make_shared<CancelToken>(), 0x10336699, 0x80336699, 1, nullptr);
    // The two colours carry alpha 0x10 and 0x80, yet the result is 0xFF throughout: only their
    // colour bytes count.
    EXPECT_EQ(Filters::clouds(input, flat)->pixels(), std::vector<uint32_t>(64 * 48, 0xFF336699));

    // Foreground at value 0, background at 1: swapping them mirrors every level.
    FilterContext swapped(std::make_shared<CancelToken>(), 0xFFFFFFFF, 0xFF000000, 1, nullptr);
    const auto a = Filters::clouds(input, one), b = Filters::clouds(input, swapped);
    // The two levels should add up to 255, but each picture is rounded to bytes separately, so the
    // sum may be off by one.
    for (int64_t i = 0; i < a->count(); ++i)
        EXPECT_LE(std::abs(roChannel(a->px[i], 0) + roChannel(b->px[i], 0) - 255), 1) << i;
}

TEST(RenderFilters, CloudValuesStayInRange) {
    // Covers a negative seed too. The steps 37 and 29 are primes, so the samples fall at varied
    // places between the noise's grid points instead of hitting the same offset each time.
    for (int64_t seed : {int64_t(1), int64_t(7), int64_t(-3)})
        for (int64_t y = 0; y < 600; y += 37)
            for (int64_t x = 0; x < 600; x += 29) {
                const float l = Filters::cloudValue(x, y, seed);
                EXPECT_GE(l, 0.0f);
                EXPECT_LE(l, 1.0f);
            }
}

TEST(RenderFilters, DifferenceClouds) {
    Bitmap32 input = testpictures::randomPicture(70, 50, 9);
    // Black at both ends: every difference is the pixel itself.
    FilterContext black(std::make_shared<CancelToken>(), 0xFF000000, 0xFF000000, 1, nullptr);
    // The difference with black is |c - 0| = c, so even the random picture has to come back bit
    // for bit.
    const auto same = Filters::differenceClouds(input, black);
    EXPECT_EQ(same->pixels(), input.pixels());

    // On opaque black the difference is the clouds themselves; transparent
    // pixels stay exactly as they were, stray colour bits included.
    Bitmap32 dark = roFilled(70, 50, 0xFF000000);
    dark(3, 4) = 0x00ABCDEF;
    const auto diff = roRunKind("diffclouds", dark, {});
    const auto clouds = roRunKind("clouds", dark, {});
    // Index 4 * 70 + 3 is the pixel (3, 4) made transparent above; elsewhere |0 - cloud| leaves
    // the cloud pixel itself.
    for (int64_t i = 0; i < dark.count(); ++i)
        EXPECT_EQ(diff->px[i], i == 4 * 70 + 3 ? 0x00ABCDEFu : clouds->px[i]) << i;

    // A partly transparent pixel keeps its alpha.
    Bitmap32 partial = roFilled(8, 8, 0x40FFFFFF);
    const auto faded = roRunKind("diffclouds", partial, {});
    for (int64_t i = 0; i < partial.count(); ++i) EXPECT_EQ(faded->px[i] >> 24, 0x40u);
}

// Lens Flare

TEST(RenderFilters, LensFlareWorkedValues) {
    // The light's place cx, cy is given in percent of the picture's size, x and y in pixels: 50 in
    // a picture of 1000 puts the light at 500.
    struct Case {
        int64_t size;
        double brightness, cx, cy;
        int64_t x, y;
        uint32_t expected;
    };
    // Worked by hand from the glow, halo, wash, rays, ring and ghosts.
    const Case cases[] = {
        {100, 100, 50, 50, 99, 99, 0xFF010000},     // far corner: only the wash, red 0.62
        {100, 300, 50, 50, 99, 99, 0xFF020101},     // three times as bright
        {1000, 100, 0, 0, 624, 624, 0xFF332914},    // inside ghost 3, a disc
        {1000, 100, 0, 0, 774, 774, 0xFF060905},    // the middle of ring ghost 4 is dim
        {1000, 100, 0, 0, 844, 774, 0xFF0A1008},    // its rim, inside the soft outer sixth
        {1000, 100, 50, 50, 500, 500, 0xFFFFFFFF},  // the light saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.x << "," << c.y);
        // On opaque black the output pixel is the added light itself. That is why the wash of 0.62
        // reads as red 1, and three times the brightness, 1.86, as red 2.
        const Bitmap32 input = roFilled(c.size, c.size, 0xFF000000);
        const auto out = roRunKind("lensflare", input, {c.brightness, c.cx, c.cy});
        EXPECT_EQ((*out)(c.x, c.y), c.expected);
    }
}

TEST(RenderFilters, LensFlareKeepsTransparencyAndAlpha) {
    Bitmap32 input = roFilled(40, 30, 0x80204060);
    input(10, 10) = 0x00112233;
    const auto out = roRunKind("lensflare", input, {150, 20, 30});
    for (int64_t i = 0; i < input.count(); ++i) {
        // The one transparent pixel must stay whole, stray colour included, and would fail the
        // alpha check meant for the others.
        if (i == 10 * 40 + 10) {
            EXPECT_EQ(out->px[i], 0x00112233u);
            continue;
        }
        EXPECT_EQ(out->px[i] >> 24, 0x80u);
        // Light only adds.
        for (int s : {0, 8, 16}) EXPECT_GE(roChannel(out->px[i], s), roChannel(input.px[i], s));
    }
}

// Vignette

TEST(RenderFilters, VignetteAtZeroIsACopy) {
    const Bitmap32 input = testpictures::randomPicture(33, 21, 3);
    // With the first value, the amount, at 0 the shape must not matter, so both ends of the
    // roundness range are tried as well as its middle.
    for (double roundness : {-100.0, 0.0, 100.0}) {
        const auto out = roRunKind("vignette", input, {0, 30, 0, roundness});
        // A copy is required even when nothing changes: the result must not be the input object
        // itself.
        EXPECT_NE(out.get(), &input);
        EXPECT_EQ(out->pixels(), input.pixels());
    }
}

TEST(RenderFilters, VignetteWorkedValues) {
    // The values are listed with the amount first, feather third and roundness last. A negative
    // amount scales towards black, 200 x (1 - 0.5) = 100; a positive one moves towards white, 200
    // + 55 x 0.5 = 227.5, which rounds to 228.
    struct Case {
        int64_t w, h;
        std::vector<double> values;
        int64_t x, y;
        uint32_t expected;
    };
    const uint32_t mid = roGrey(200);
    const Case cases[] = {
        {100, 100, {-50, 50, 50, 0}, 50, 50, mid},          // the centre is untouched
        {100, 100, {-50, 50, 50, 0}, 0, 0, roGrey(100)},      // a corner darkens by half
        {100, 100, {50, 50, 50, 0}, 99, 0, roGrey(228)},      // or lightens: 200 + 55 / 2
        {100, 100, {-100, 50, 50, 0}, 99, 99, roGrey(0)},     // full strength
        {200, 100, {-50, 50, 0, 100}, 149, 50, roGrey(100)},  // a circle of radius 50 ...
        {200, 100, {-50, 50, 0, 100}, 140, 50, mid},        // ... inside it nothing
        {200, 100, {-50, 50, 0, 0}, 149, 50, mid},          // an ellipse reaches further
        {100, 100, {-50, 50, 0, 0}, 85, 85, roGrey(100)},     // the diagonal of the ellipse
        {100, 100, {-50, 50, 0, -100}, 85, 85, mid},        // a near rectangle leaves it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y << " roundness "
                                        << c.values[3]);
        const auto out = roRunKind("vignette", roFilled(c.w, c.h, mid), c.values);
        EXPECT_EQ((*out)(c.x, c.y), c.expected);
    }
}

TEST(RenderFilters, VignetteWithoutFeatherStillBlendsOverThreePixels) {
    const auto out = roRunKind("vignette", roFilled(100, 100, roGrey(200)), {-100, 50, 0, 0});
    // Along the middle row the transition runs from about x = 93.5 to 96.5.
    int partial = 0;
    for (int64_t x = 50; x < 100; ++x) {
        const int v = roChannel((*out)(x, 50), 0);
        // The comparison adds 1 for each pixel that is neither untouched (200) nor fully black
        // (0).
        partial += v > 0 && v < 200;
    }
    // With pixel centres at x + 0.5, columns 94 and 95 lie inside the transition, while 93 sits
    // right at its start and may round either way. Hence two or three, with 92 still untouched and
    // 96 already black.
    EXPECT_GE(partial, 2);
    EXPECT_LE(partial, 3);
    EXPECT_EQ((*out)(92, 50), roGrey(200));
    EXPECT_EQ((*out)(96, 50), roGrey(0));
}

TEST(RenderFilters, VignetteKeepsTransparentPixels) {
    Bitmap32 input = roFilled(20, 20, 0xC0808080);
    input(0, 0) = 0x00FEDCBA;
    const auto out = roRunKind("vignette", input, {-80, 10, 20, 0});
    // The corner is where the effect is strongest, yet a transparent pixel there keeps its stray
    // colour bits. The opposite corner shows that visible pixels do darken, with their alpha kept.
    EXPECT_EQ((*out)(0, 0), 0x00FEDCBAu);
    EXPECT_EQ((*out)(19, 19) >> 24, 0xC0u);
    EXPECT_LT(roChannel((*out)(19, 19), 0), 0x80);
}

// High Pass

TEST(OtherFilters, HighPassOfOneColourIsMiddleGrey) {
    for (uint32_t colour : {0xFF336699u, 0xFF000000u, 0xFFFFFFFFu, 0xC8204080u}) {
        SCOPED_TRACE(colour);
        // Radius 40 is larger than the 37 x 23 picture. The blur must not fade at the borders, or
        // the pixels there would differ from their own mean and leave 128.
        for (double radius : {0.1, 1.5, 10.0, 40.0}) {
            const auto out = roRunKind("highpass", roFilled(37, 23, colour), {radius});
            // The colour cancels out but the alpha does not: 0xC8204080 becomes grey 128 at alpha
            // 0xC8.
            EXPECT_EQ(out->pixels(), std::vector<uint32_t>(37 * 23, roGrey(128, colour >> 24)));
        }
    }
}

TEST(OtherFilters, HighPassKeepsTransparencyAndShowsEdges) {
    Bitmap32 input(20, 9);
    for (int64_t y = 0; y < 9; ++y)
        for (int64_t x = 0; x < 20; ++x) input(x, y) = x < 10 ? roGrey(0) : roGrey(255);
    input(2, 2) = 0x00123456;
    const auto out = roRunKind("highpass", input, {1});
    EXPECT_EQ((*out)(2, 2), 0x00123456u);
    // Five columns from the edge a blur of radius 1 sees only white, so the difference is zero.
    EXPECT_EQ((*out)(15, 4), roGrey(128));
    // The blur lifts the black side above 0, so pixel minus blur is negative and lands below 128;
    // on the white side it is positive.
    EXPECT_LT(roChannel((*out)(9, 4), 0), 128);
    EXPECT_GT(roChannel((*out)(10, 4), 0), 128);
    for (int64_t i = 0; i < input.count(); ++i) {
        if (i != 2 * 20 + 2) {
            EXPECT_EQ(out->px[i] >> 24, 255u);
        }
    }

    // A faint pixel alone: its blur holds almost no alpha, so it is its own
    // blurred colour and comes out grey.
    Bitmap32 lone(41, 41);
    lone(20, 20) = 0x01FF0000;
    EXPECT_EQ((*roRunKind("highpass", lone, {10}))(20, 20), roGrey(128, 1));
}

// Offset

TEST(OtherFilters, OffsetModes) {
    Bitmap32 input(100, 3);
    // Each pixel stores its own position, x in blue and y in green, so an expected value names the
    // source pixel it was taken from.
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 100; ++x) input(x, y) = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
    // An output pixel reads the source at (x - dx, y - dy). Outside the picture, mode 0 wraps
    // round, mode 1 repeats the edge and mode 2 gives clear pixels. For dx -3, dy 1 at (99, 0) the
    // source is (102, -1): wrapped (2, 2), edge (99, 0).
    struct Case {
        double dx, dy, mode;
        int64_t x, y;
        uint32_t expected;
    };
    auto at = [](int64_t x, int64_t y) { return 0xFF000000u | uint32_t(y) << 8 | uint32_t(x); };
    const Case cases[] = {
        {10, 0, 0, 10, 0, at(0, 0)},  {10, 0, 0, 0, 1, at(90, 1)},  {10, 0, 0, 9, 2, at(99, 2)},
        {10, 0, 1, 0, 0, at(0, 0)},   {10, 0, 1, 9, 1, at(0, 1)},   {10, 0, 1, 10, 1, at(0, 1)},
        {10, 0, 1, 11, 1, at(1, 1)},  {10, 0, 2, 0, 0, 0u},         {10, 0, 2, 9, 2, 0u},
        {10, 0, 2, 10, 2, at(0, 2)},  {-3, 1, 0, 99, 0, at(2, 2)},  {-3, 1, 1, 99, 0, at(99, 0)},
        {-3, 1, 1, 96, 2, at(99, 1)}, {-3, -1, 2, 0, 2, 0u},        {-3, -1, 2, 0, 1, at(3, 2)},
        {0, 5, 0, 7, 0, at(7, 1)},    {0, -7, 0, 7, 0, at(7, 1)},   {-250, 0, 0, 0, 0, at(50, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " mode " << c.mode << " at " << c.x << "," << c.y);
        const auto out = roRunKind("offset", input, {c.dx, c.dy, c.mode});
        EXPECT_EQ((*out)(c.x, c.y), c.expected);
    }
}

TEST(OtherFilters, OffsetWholeTurnsAndFarMoves) {
    const Bitmap32 input = testpictures::randomPicture(30, 20, 11);
    for (double mode : {0.0, 1.0, 2.0}) EXPECT_EQ(roRunKind("offset", input, {0, 0, mode})->pixels(), input.pixels());
    // Every move here is a multiple of 30 across and of 20 down, zero included, so wrapping brings
    // each pixel back to its place.
    for (auto [dx, dy] : {std::pair{30.0, 0.0}, {-60.0, 20.0}, {0.0, -40.0}, {90.0, 60.0}})
        EXPECT_EQ(roRunKind("offset", input, {dx, dy, 0})->pixels(), input.pixels()) << dx << "," << dy;
    const std::vector<uint32_t> clear(30 * 20, 0u);
    // Moving out by the full size along one axis is enough to clear everything, as (5, -20) shows;
    // -8000 and 8000 go far beyond the picture.
    for (auto [dx, dy] : {std::pair{30.0, 0.0}, {-30.0, 0.0}, {0.0, 20.0}, {5.0, -20.0}, {-8000.0, 8000.0}})
        EXPECT_EQ(roRunKind("offset", input, {dx, dy, 2})->pixels(), clear) << dx << "," << dy;
}

// Maximum and Minimum

TEST(OtherFilters, MaximumAndMinimumMatchADirectCount) {
    const Bitmap32 input = testpictures::randomPicture(23, 17, 4);
    // Radius 30 exceeds both sides of the 23 x 17 picture, so the window is clipped on all four
    // sides at once.
    for (int64_t radius : {1, 2, 5, 30})
        for (bool isMax : {true, false}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << (isMax ? " max" : " min"));
            const auto out = roRunKind(isMax ? "maximum" : "minimum", input, {double(radius)});
            for (int64_t y = 0; y < input.h; ++y)
                for (int64_t x = 0; x < input.w; ++x)
                    ASSERT_EQ((*out)(x, y), roBruteMinMax(input, x, y, radius, isMax)) << x << "," << y;
        }
}

TEST(OtherFilters, MaximumAndMinimumAtCorners) {
    // 3 x 3 greys 10 ... 90: at a corner only its 2 x 2 count.
    Bitmap32 input(3, 3);
    // Filled row by row: 10 20 30, 40 50 60, 70 80 90. The corner (2, 0) therefore sees 20, 30, 50
    // and 60.
    for (int64_t i = 0; i < 9; ++i) input.px[i] = roGrey(uint32_t(10 * (i + 1)));
    struct Case {
        const char* id;
        int64_t x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        {"maximum", 0, 0, roGrey(50)}, {"maximum", 2, 0, roGrey(60)}, {"maximum", 0, 2, roGrey(80)},
        {"maximum", 1, 1, roGrey(90)}, {"minimum", 2, 2, roGrey(50)}, {"minimum", 2, 0, roGrey(20)},
        {"minimum", 0, 2, roGrey(40)}, {"minimum", 1, 1, roGrey(10)},
    };
    for (const Case& c : cases) {
        const auto out = roRunKind(c.id, input, {1});
        EXPECT_EQ((*out)(c.x, c.y), c.expected) << c.id << " " << c.x << "," << c.y;
    }
}

TEST(OtherFilters, MaximumAndMinimumBesideTransparency) {
    // Left four columns transparent with stray colour bits, the rest opaque grey.
    Bitmap32 input(12, 5);
    for (int64_t y = 0; y < 5; ++y)
        for (int64_t x = 0; x < 12; ++x) input(x, y) = x < 4 ? 0x00FFFFFFu : roGrey(90);
    // The names describe the transparent area. Minimum clears each pixel whose window touches
    // columns 0 to 3, that is x - 2 <= 3, so x < 6. Maximum fills each one that reaches column 4,
    // so x >= 2. The stray white must not leak into either.
    const auto grown = roRunKind("minimum", input, {2});
    const auto shrunk = roRunKind("maximum", input, {2});
    for (int64_t x = 0; x < 12; ++x) {
        EXPECT_EQ((*grown)(x, 2), x < 6 ? 0u : roGrey(90)) << x;
        EXPECT_EQ((*shrunk)(x, 2), x < 2 ? 0u : roGrey(90)) << x;
    }

    // Half-transparent white beside opaque black: the lanes are premultiplied.
    Bitmap32 pair(2, 1, {0x80FFFFFFu, 0xFF000000u});
    // The white gives 255 x 128 = 32640 and the black gives alpha 255. (32640 + 127) / 255 is 128
    // in whole numbers, so the result is opaque grey 128, not white. The minimum takes colour 0
    // from the black and alpha 128 from the white.
    EXPECT_EQ((*roRunKind("maximum", pair, {1}))(0, 0), roGrey(128));
    EXPECT_EQ((*roRunKind("minimum", pair, {1}))(0, 0), 0x80000000u);
}

TEST(OtherFilters, MaximumSpreadsAndMinimumRemovesAWhitePixel) {
    Bitmap32 input = roFilled(15, 15, roGrey(0));
    input(7, 7) = roGrey(255);
    const auto spread = roRunKind("maximum", input, {3});
    const auto removed = roRunKind("minimum", input, {3});
    for (int64_t y = 0; y < 15; ++y)
        for (int64_t x = 0; x < 15; ++x) {
            // The window is a square, not a disc: radius 3 paints all of columns and rows 4 to 10,
            // corners included.
            const bool inside = std::abs(x - 7) <= 3 && std::abs(y - 7) <= 3;
            EXPECT_EQ((*spread)(x, y), inside ? roGrey(255) : roGrey(0)) << x << "," << y;
            EXPECT_EQ((*removed)(x, y), roGrey(0)) << x << "," << y;
        }

    // A radius as wide as the picture: one colour everywhere.
    const Bitmap32 noisy = testpictures::randomPicture(101, 60, 8);
    const auto wide = roRunKind("maximum", noisy, {100});
    // From column 0 a radius of 100 reaches column 100, the last one, so every window holds the
    // whole picture and one direct count at (0, 0) serves for all pixels.
    EXPECT_EQ(wide->pixels(), std::vector<uint32_t>(101 * 60, roBruteMinMax(noisy, 0, 0, 100, true)));
}

TEST(OtherFilters, MaximumReportsProgressWithinItsPasses) {
    std::vector<double> reports;
    std::mutex lock;
    // The callback may be called from several worker threads at once, so the lock guards the
    // vector.
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) {
        std::lock_guard<std::mutex> hold(lock);
        reports.push_back(p);
    });
    roRunKind("maximum", testpictures::randomPicture(64, 128, 2), {2}, context);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 1.0);
    // The final report of 1.0 marks the end of the whole run and is checked above. The loop leaves
    // it out, since the earlier reports belong to the passes and must stay between 0.1 and 0.9.
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_GE(reports[i], 0.1);
        EXPECT_LE(reports[i], 0.9);
    }
}

// Both families

TEST(RenderOtherFilters, CancelledRunsThrowAndReturnNothing) {
    struct Case {
        std::string id;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"clouds", {}},           {"diffclouds", {}},   {"lensflare", {100, 35, 35}}, {"vignette", {-50, 50, 50, 0}},
        {"highpass", {10}},       {"offset", {5, 3, 0}}, {"maximum", {3}},             {"minimum", {3}},
    };
    const Bitmap32 input = testpictures::randomPicture(48, 80, 6);
    const std::vector<uint32_t> before = input.pixels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cancelled before the run: the row function itself throws.
        auto early = std::make_shared<CancelToken>();
        early->cancel();
        FilterContext cancelled = quietContext(early);
        EXPECT_THROW(TestSupport::runKernel(c.id, input, c.values, cancelled), CancelledError);

        // Cancelled part way, at the first progress report.
        auto token = std::make_shared<CancelToken>();
        // The callback holds its own shared pointer to the token. Cancelling again on a later
        // report changes nothing.
        FilterContext midway(token, 0xFF000000, 0xFFFFFFFF, 1, [token](double) { token->cancel(); });
        std::shared_ptr<Bitmap32> result;
        // Offset skips only the midway part; the early cancel and the check of the input still
        // apply to it.
        if (c.id != "offset") {
            EXPECT_THROW(result = roRunKind(c.id, input, c.values, midway), CancelledError);
            // The exception leaves before the assignment happens, so a null result shows that no
            // half-finished picture was handed out.
            EXPECT_FALSE(result);
        }
        // Compared with a copy taken before the loop, so a filter that wrote into its input before
        // it was cancelled would show up here.
        EXPECT_EQ(input.pixels(), before);
    }
}
