#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/DistortKernels.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <functional>
#include <string>
#include <vector>

using namespace vintor;

namespace distorttests {

using TestSupport::quietContext;

constexpr double pi = 3.141592653589793;

std::shared_ptr<Bitmap32> runDistort(const std::string& id, const Bitmap32& bitmap, const std::vector<double>& values) {
    FilterContext context = quietContext();
    return TestSupport::runKernel(id, bitmap, values, context);
}

int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Opaque: every pixel survives the trip through premultiplied floats, so
// exact positions give exact pixels.
Bitmap32 opaquePicture(int64_t w, int64_t h, uint32_t seed) {
    Bitmap32 b = testpictures::randomPicture(w, h, seed);
    for (int64_t i = 0; i < b.count(); ++i) b.px[i] |= 0xFF000000u;
    return b;
}

struct StrengthCase {
    std::string id;
    std::vector<double> values;
};

TEST(DistortFilters, ZeroStrengthGivesAnExactCopy) {
    // Transparent pixels with stray colour bits would lose them through the
    // float planes: a copy keeps them.
    const Bitmap32 input = testpictures::randomPicture(23, 17, 5);
    for (const StrengthCase& c : std::vector<StrengthCase>{{"twirl", {0}},
                                                           {"pinch", {0}},
                                                           {"spherize", {0}},
                                                           {"wave", {120, 0, 0}},
                                                           {"wave", {5, 0, 2}},
                                                           {"ripple", {0, 1}},
                                                           {"zigzag", {0, 5, 2}},
                                                           {"zigzag", {0, 20, 0}}}) {
        SCOPED_TRACE(c.id);
        auto out = runDistort(c.id, input, c.values);
        ASSERT_NE(out.get(), &input);
        EXPECT_EQ(out->pixels(), input.pixels());
    }
}

TEST(DistortFilters, StrongValuesChangeThePictureAndKeepItsSize) {
    const Bitmap32 input = opaquePicture(31, 29, 8);
    for (const StrengthCase& c : std::vector<StrengthCase>{{"twirl", {400}},
                                                           {"pinch", {-100}},
                                                           {"spherize", {100}},
                                                           {"wave", {10, 6, 0}},
                                                           {"ripple", {500, 0}},
                                                           {"zigzag", {100, 5, 1}},
                                                           {"polar", {0}},
                                                           {"polar", {1}}}) {
        SCOPED_TRACE(c.id);
        auto out = runDistort(c.id, input, c.values);
        EXPECT_EQ(out->w, input.w);
        EXPECT_EQ(out->h, input.h);
        EXPECT_NE(out->pixels(), input.pixels());
    }
    EXPECT_THROW(runDistort("blur", input, {1}), std::invalid_argument);
}

TEST(DistortFilters, OneByOneIsReturnedUnchangedByTheOvalFilters) {
    const Bitmap32 input(1, 1, std::vector<uint32_t>{0x00123456u});
    for (const StrengthCase& c : std::vector<StrengthCase>{
             {"twirl", {999}}, {"pinch", {100}}, {"spherize", {-100}}, {"zigzag", {-100, 20, 0}}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(runDistort(c.id, input, c.values)->pixels(), input.pixels());
    }
}

// Whether the point lies inside the ellipse inscribed in a w x h picture.
bool insideOval(double x, double y, int64_t w, int64_t h) {
    const double cx = double(w - 1) / 2.0, cy = double(h - 1) / 2.0;
    const double tx = (x - cx) / (double(w) / 2.0), ty = (y - cy) / (double(h) / 2.0);
    return std::sqrt(tx * tx + ty * ty) < 1.0;
}

TEST(DistortFilters, OvalFiltersLeaveEverythingOutsideTheRimExactlyAsItWas) {
    // Stray colour bits under alpha 0 show that the pixel was copied, not resampled.
    const int64_t w = 41, h = 27;
    const Bitmap32 input = testpictures::randomPicture(w, h, 11);
    for (const StrengthCase& c : std::vector<StrengthCase>{
             {"twirl", {999}}, {"pinch", {100}}, {"spherize", {100}}, {"zigzag", {100, 7, 2}}}) {
        SCOPED_TRACE(c.id);
        auto out = runDistort(c.id, input, c.values);
        int outside = 0, changedInside = 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const double xs[] = {x - 0.5, x + 0.5}, ys[] = {y - 0.5, y + 0.5};
                bool touches = insideOval(double(x), double(y), w, h);
                for (double cx : xs)
                    for (double cy : ys) touches = touches || insideOval(cx, cy, w, h);
                if (!touches) {
                    ++outside;
                    EXPECT_EQ((*out)(x, y), input(x, y)) << x << "," << y;
                } else {
                    changedInside += (*out)(x, y) != input(x, y);
                }
            }
        EXPECT_GT(outside, 100);
        EXPECT_GT(changedInside, 100);
    }
}

struct PointCase {
    const char* name;
    std::function<Filters::WarpPoint()> map;
    double x, y;
};

TEST(DistortMappings, WorkedPoints) {
    const double half = std::sqrt(0.5);
    const std::vector<PointCase> cases = {
        // A full turn at the centre, a quarter turn half-way out, nothing at the rim.
        {"twirl 360 centre", [] { return Filters::twirlPoint(360, 1e-6, 0, 1e-6); }, 1e-6, 1.2566e-11},
        {"twirl 360 half-way", [] { return Filters::twirlPoint(360, 0.5, 0, 0.5); }, 0, -0.5},
        {"twirl -360 half-way", [] { return Filters::twirlPoint(-360, 0.5, 0, 0.5); }, 0, 0.5},
        {"twirl near rim", [] { return Filters::twirlPoint(999, 0, 0.999999, 0.999999); }, 0, 0.999999},
        // sin(pi / 6) = 1/2: Pinch 100 reaches out by the square root of 2, -100 in by it.
        {"pinch 100", [] { return Filters::pinchPoint(100, 1.0 / 3.0, 0, 1.0 / 3.0); }, std::sqrt(2.0) / 3.0, 0},
        {"pinch -100", [] { return Filters::pinchPoint(-100, 0, 1.0 / 3.0, 1.0 / 3.0); }, 0, half / 3.0},
        {"pinch 50", [] { return Filters::pinchPoint(50, 1.0 / 3.0, 0, 1.0 / 3.0); }, std::pow(2.0, 0.25) / 3.0, 0},
        // asin(1/2) / (pi / 2) = 1/3 and sin(pi / 4) = 0.7071...
        {"spherize 100", [] { return Filters::spherizePoint(100, 0.5, 0, 0.5); }, 1.0 / 3.0, 0},
        {"spherize 50", [] { return Filters::spherizePoint(50, 0, 0.5, 0.5); }, 0, (0.5 * (1.0 / 3.0 - 0.5) + 0.5)},
        {"spherize -100", [] { return Filters::spherizePoint(-100, 0.5, 0, 0.5); }, half, 0},
        // At r = 0.1 with 5 ridges: c = 0.9 sin(pi / 2) = 0.9 at Amount 100.
        {"zigzag around", [] { return Filters::zigzagPoint(100, 5, 0, 0.1, 0, 0.1); }, 0.1 * std::cos(0.9),
         0.1 * std::sin(0.9)},
        {"zigzag out", [] { return Filters::zigzagPoint(100, 5, 1, 0.1, 0, 0.1); }, 0.19, 0},
        {"zigzag pond", [] { return Filters::zigzagPoint(100, 5, 2, 0.1, 0, 0.1); }, 0.1 + 0.315, 0.315},
        {"zigzag pond -50", [] { return Filters::zigzagPoint(-50, 5, 2, 0, 0.1, 0.1); }, -0.1575, 0.1 - 0.1575},
        // Wavelength 120: sin at y = 10 is 1/2, at x = 0 it is 0 (square counts 0 as up).
        {"wave sine", [] { return Filters::wavePoint(120, 20, 0, 0, 10); }, 10, 10},
        {"wave triangle", [] { return Filters::wavePoint(120, 20, 1, 0, 10); }, 20.0 / 3.0, 10},
        {"wave square", [] { return Filters::wavePoint(120, 20, 2, 0, 10); }, 20, 30},
        {"wave square down", [] { return Filters::wavePoint(120, 20, 2, 90, 70); }, 70, 50},
        {"wave crest", [] { return Filters::wavePoint(120, 20, 1, 30, 30); }, 50, 50},
        // Medium: wavelength 18, amplitude 18 / 8 at Amount 100.
        {"ripple medium", [] { return Filters::ripplePoint(100, 1, 0, 4.5); }, 2.25, 4.5 + 2.25 * std::sin(1.0)},
        {"ripple small", [] { return Filters::ripplePoint(200, 0, 0, 2); }, 2, 2 + 2 * std::sin(1.0)},
        {"ripple large -100", [] { return Filters::ripplePoint(-100, 2, 0, 10); }, -5, 10 - 5 * std::sin(1.0)},
        // On a 100 x 100 picture: right of the centre is a quarter turn, straight
        // up the last column, both half-way out.
        {"polar right", [] { return Filters::polarPoint(0, 100, 100, 74.5, 49.5); }, 74.5, 49.5},
        {"polar up", [] { return Filters::polarPoint(0, 100, 100, 49.5, 24.5); }, 99.5, 49.5},
        {"polar down", [] { return Filters::polarPoint(0, 100, 100, 49.5, 74.5); }, 49.5, 49.5},
        {"polar corner", [] { return Filters::polarPoint(0, 100, 100, -0.5, -0.5); }, 12, 100 * std::sqrt(2.0) - 0.5},
        {"rectangular up", [] { return Filters::polarPoint(1, 100, 100, 99.5, 49.5); }, 49.5, 24.5},
        {"rectangular left", [] { return Filters::polarPoint(1, 100, 100, 24.5, 99.5); }, -0.5, 49.5},
    };
    for (const PointCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Filters::WarpPoint p = c.map();
        EXPECT_NEAR(p.x, c.x, 1e-9);
        EXPECT_NEAR(p.y, c.y, 1e-9);
    }
}

TEST(DistortMappings, PolarDirectionsUndoEachOther) {
    for (double w : {100.0, 64.0, 37.0}) {
        const double h = w * 0.75;
        for (double x = 0; x < w; x += 3.5)
            for (double y = 0; y < h; y += 2.5) {
                const Filters::WarpPoint there = Filters::polarPoint(1, w, h, x, y);
                const Filters::WarpPoint back = Filters::polarPoint(0, w, h, there.x, there.y);
                // The angle wraps at the top: a whole width apart is the same column.
                EXPECT_NEAR(std::remainder(back.x - x, w), 0.0, 1e-9) << w << " " << x << "," << y;
                EXPECT_NEAR(back.y, y, 1e-9) << w << " " << x << "," << y;
            }
    }
}

TEST(DistortKernels, SquareWaveShiftsWholePixels) {
    // Wavelength 120, amplitude 3: away from the jumps at row and column 0 every
    // pixel comes from 3 across and 3 down, the edges repeating beyond.
    const Bitmap32 input = opaquePicture(40, 30, 3);
    auto out = runDistort("wave", input, {120, 3, 2});
    for (int64_t y = 1; y < 30; ++y)
        for (int64_t x = 1; x < 40; ++x) ASSERT_EQ((*out)(x, y), input.clamped(x + 3, y + 3)) << x << "," << y;
    // A pixel whose corners straddle a jump is an average of 3 x 3 or more samples.
    EXPECT_NE((*out)(0, 10), input.clamped(3, 13));
}

TEST(DistortKernels, HugeWaveRepeatsTheEdgeInsteadOfShowingTransparency) {
    const Bitmap32 input = opaquePicture(40, 30, 4);
    auto out = runDistort("wave", input, {999, 999, 2});
    for (int64_t y = 1; y < 30; ++y)
        for (int64_t x = 1; x < 40; ++x) ASSERT_EQ((*out)(x, y), input(39, 29)) << x << "," << y;
    for (int64_t i = 0; i < out->count(); ++i) ASSERT_EQ(out->px[i] >> 24, 255u) << i;
}

TEST(DistortKernels, TablesGiveWhatTheMappingsGive) {
    // Wave and Ripple look their sines up per row and column; the result must
    // match sampling through the plain mapping bit for bit.
    const Bitmap32 input = testpictures::randomPicture(37, 23, 9);
    struct ShiftCase {
        const char* name;
        std::function<std::shared_ptr<Bitmap32>(FilterContext&)> kernel;
        Filters::WarpMapping mapping;
    };
    const std::vector<ShiftCase> cases = {
        {"wave sine", [&](FilterContext& c) { return Filters::wave(input, 17, 5, 0, c); },
         [](double x, double y) { return Filters::wavePoint(17, 5, 0, x, y); }},
        {"wave triangle", [&](FilterContext& c) { return Filters::wave(input, 9, 13, 1, c); },
         [](double x, double y) { return Filters::wavePoint(9, 13, 1, x, y); }},
        {"wave square", [&](FilterContext& c) { return Filters::wave(input, 6, 2, 2, c); },
         [](double x, double y) { return Filters::wavePoint(6, 2, 2, x, y); }},
        {"ripple", [&](FilterContext& c) { return Filters::ripple(input, 700, 0, c); },
         [](double x, double y) { return Filters::ripplePoint(700, 0, x, y); }},
        {"ripple large", [&](FilterContext& c) { return Filters::ripple(input, -300, 2, c); },
         [](double x, double y) { return Filters::ripplePoint(-300, 2, x, y); }},
    };
    for (const ShiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        FilterContext first = quietContext(), second = quietContext();
        auto tabled = c.kernel(first);
        auto plain = Filters::warp(input, second, false, c.mapping);
        EXPECT_EQ(tabled->pixels(), plain->pixels());
        EXPECT_NE(tabled->pixels(), input.pixels());
    }
}

TEST(DistortKernels, WarpSamplesBilinearlyAndCopiesExactIdentity) {
    // Half a pixel to the right: the mean of two neighbours, premultiplied.
    const Bitmap32 input(2, 1, std::vector<uint32_t>{0xFF000000u, 0x80FF0000u});
    FilterContext context = quietContext();
    auto half = Filters::warp(input, context, false, [](double x, double y) { return Filters::WarpPoint{x + 0.5, y}; });
    // Alpha (255 + 128) / 2 = 191.5; red 128 / 2 = 64 premultiplied, 64 * 255 / 191.5 = 85.2.
    EXPECT_EQ((*half)(0, 0), 0xC0550000u);
    // Beyond the right edge the last column repeats.
    EXPECT_EQ((*half)(1, 0), 0x80FF0000u);

    // The identity copies stray bits under alpha 0; one step off loses them.
    const Bitmap32 stray(3, 1, std::vector<uint32_t>{0x00ABCDEFu, 0x00ABCDEFu, 0x00ABCDEFu});
    auto same = Filters::warp(stray, context, false, [](double x, double y) { return Filters::WarpPoint{x, y}; });
    EXPECT_EQ(same->pixels(), stray.pixels());
    auto moved = Filters::warp(stray, context, false, [](double x, double y) { return Filters::WarpPoint{x + 1, y}; });
    EXPECT_EQ(moved->pixels(), std::vector<uint32_t>(3, 0u));

    // Wrapping: a quarter left of column 0 mixes in the last column.
    const Bitmap32 ends(4, 1, std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFFFFFFFFu});
    auto wrapped = Filters::warp(ends, context, true, [](double x, double y) { return Filters::WarpPoint{x - 0.25, y}; });
    EXPECT_EQ((*wrapped)(0, 0), 0xFF404040u); // 0.25 x 255 = 63.75
    auto clamped = Filters::warp(ends, context, false, [](double x, double y) { return Filters::WarpPoint{x - 0.25, y}; });
    EXPECT_EQ((*clamped)(0, 0), 0xFF000000u);
}

TEST(DistortKernels, StretchedPixelsAreSupersampled) {
    // Scaling down by 4 spreads every pixel's corners over 4 pixels: 4 x 4
    // samples at the centres of a 4-pixel block's quarters, one blend each.
    std::vector<uint32_t> stripes(16);
    for (int64_t x = 0; x < 16; ++x) stripes[size_t(x)] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    const Bitmap32 input(16, 1, stripes);
    FilterContext context = quietContext();
    auto out = Filters::warp(input, context, false, [](double x, double y) { return Filters::WarpPoint{x * 4, y}; });
    // Pixel 1 takes source x = 4 (i + 0.5) / 4 + 2: 2.5, 3.5, 4.5, 5.5, all half grey.
    EXPECT_EQ((*out)(1, 0), 0xFF808080u);
    // A single sample at the centre, source x = 8, would be black.
    EXPECT_EQ((*out)(2, 0), 0xFF808080u);
}

TEST(DistortKernels, TransparencyResamplesWithoutDarkFringes) {
    const int64_t w = 24, h = 24;
    Bitmap32 input(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) input(x, y) = x < 9 ? 0xFFFF0000u : 0x00000000u;
    for (const StrengthCase& c : std::vector<StrengthCase>{
             {"twirl", {300}}, {"wave", {10, 4, 1}}, {"ripple", {400, 0}}, {"polar", {0}}, {"spherize", {-70}}}) {
        SCOPED_TRACE(c.id);
        auto out = runDistort(c.id, input, c.values);
        int partial = 0;
        for (int64_t i = 0; i < out->count(); ++i) {
            const uint32_t p = out->px[i];
            if (p >> 24 == 0) {
                ASSERT_EQ(p, 0u) << i;
                continue;
            }
            partial += p >> 24 != 255;
            ASSERT_EQ(p & 0x00FFFFFFu, 0xFF0000u) << i << " " << std::hex << p;
        }
        EXPECT_GT(partial, 0);
    }
}

TEST(DistortKernels, PolarCornersRepeatTheBottomRowAndTheSeamWraps) {
    const int64_t w = 40, h = 40;
    Bitmap32 input(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            input(x, y) = y >= h - 8 ? 0xFF2040A0u : x == 0 ? 0xFF000000u : x == w - 1 ? 0xFFFFFFFFu : 0xFF808080u;
    auto out = runDistort("polar", input, {0});
    for (auto [x, y] : std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
        EXPECT_EQ((*out)(x, y), 0xFF2040A0u) << x << "," << y;
    // Just right of straight up the angle reads source x 39.17: between the
    // last column and, wrapped, the first. Clamping would give pure white.
    const int red = channel((*out)(20, 10), 16);
    EXPECT_GT(red, 150);
    EXPECT_LT(red, 240);
}

TEST(DistortKernels, PolarThereAndBackGivesThePictureBackUpToResampling) {
    // A smooth picture, so resampling costs little; the middle band is compared,
    // since near the centre the polar picture has few pixels for a whole row.
    const int64_t w = 120, h = 120;
    Bitmap32 input(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t r = uint32_t(128 + 100 * std::sin(2 * pi * double(x) / double(w)));
            const uint32_t g = uint32_t(40 + y * 150 / h);
            input(x, y) = 0xFF000000u | r << 16 | g << 8 | 0x60u;
        }
    auto polar = runDistort("polar", input, {0});
    auto back = runDistort("polar", *polar, {1});
    int worst = 0;
    for (int64_t y = h / 4; y < h * 7 / 8; ++y)
        for (int64_t x = 2; x < w - 2; ++x)
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(channel((*back)(x, y), shift) - channel(input(x, y), shift)));
    EXPECT_LE(worst, 6);
}

TEST(DistortKernels, TwirlTurnsTheMiddleAndNotTheRim) {
    // A horizontal bar through the middle: Twirl 90 turns the bar's middle
    // part towards the vertical, the rim pixels stay.
    const int64_t w = 61, h = 61;
    Bitmap32 input(w, h, std::vector<uint32_t>(size_t(w * h), 0xFFFFFFFFu));
    for (int64_t x = 0; x < w; ++x)
        for (int64_t y = 28; y <= 32; ++y) input(x, y) = 0xFF000000u;
    auto out = runDistort("twirl", input, {90});
    EXPECT_EQ((*out)(0, 30), 0xFF000000u);
    EXPECT_EQ((*out)(60, 30), 0xFF000000u);
    EXPECT_EQ((*out)(30, 30), 0xFF000000u);
    // Half-way out, the bar has moved off the horizontal.
    EXPECT_EQ((*out)(45, 30), 0xFFFFFFFFu);
    EXPECT_EQ((*out)(15, 30), 0xFFFFFFFFu);
}

TEST(DistortKernels, SpherizeAndPinchPushOrPullTheMiddle) {
    // A dark disc of radius 6 in the middle: pushed out it grows, pulled in it shrinks.
    const int64_t w = 51, h = 51;
    Bitmap32 input(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            input(x, y) = (x - 25) * (x - 25) + (y - 25) * (y - 25) <= 36 ? 0xFF000000u : 0xFFFFFFFFu;
    auto darkCount = [](const Bitmap32& b) {
        int n = 0;
        for (int64_t i = 0; i < b.count(); ++i) n += channel(b.px[i], 0) < 128;
        return n;
    };
    const int before = darkCount(input);
    EXPECT_GT(darkCount(*runDistort("spherize", input, {100})), before + 20);
    EXPECT_GT(darkCount(*runDistort("pinch", input, {-100})), before + 20);
    EXPECT_LT(darkCount(*runDistort("spherize", input, {-100})), before - 20);
    EXPECT_LT(darkCount(*runDistort("pinch", input, {100})), before - 20);
}

TEST(DistortKernels, CancelledTokenThrowsBeforeAndDuringTheRun) {
    const Bitmap32 input = opaquePicture(30, 100, 2);
    for (const StrengthCase& c : std::vector<StrengthCase>{{"twirl", {50}},
                                                           {"pinch", {50}},
                                                           {"spherize", {100}},
                                                           {"wave", {120, 20, 0}},
                                                           {"ripple", {100, 1}},
                                                           {"zigzag", {10, 5, 2}},
                                                           {"polar", {0}},
                                                           {"polar", {1}}}) {
        SCOPED_TRACE(c.id);
        auto token = std::make_shared<CancelToken>();
        token->cancel();
        FilterContext before = quietContext(token);
        EXPECT_THROW(TestSupport::runKernel(c.id, input, c.values, before), CancelledError);

        auto later = std::make_shared<CancelToken>();
        int reports = 0;
        FilterContext during(later, 0, 0, 1, [&](double) {
            ++reports;
            later->cancel();
        });
        EXPECT_THROW(TestSupport::runKernel(c.id, input, c.values, during), CancelledError);
        EXPECT_GE(reports, 1);
    }
}

TEST(DistortKernels, ProgressStaysWithinTheRowPass) {
    const Bitmap32 input = opaquePicture(10, 64, 6);
    std::vector<double> seen;
    std::mutex lock;
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) {
        std::lock_guard<std::mutex> hold(lock);
        seen.push_back(p);
    });
    Filters::twirl(input, 200, context);
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_DOUBLE_EQ(seen[0], 0.1 + 32 * 0.9 / 64);
    EXPECT_DOUBLE_EQ(seen[1], 1.0);
}

} // namespace distorttests
