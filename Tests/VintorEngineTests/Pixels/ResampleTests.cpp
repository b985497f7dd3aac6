#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPlatform/Processors.hpp"
#include "TestPictures.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

using namespace vintor;
using testpictures::Processors;

namespace {

// Pins the processor count for one scope, so both the serial and the split paths run.
constexpr std::array<Resampling, 4> allMethods = {Resampling::nearest, Resampling::bilinear, Resampling::bicubic,
                                                  Resampling::lanczos};
constexpr std::array<Resampling, 3> separableMethods = {Resampling::bilinear, Resampling::bicubic, Resampling::lanczos};

const char* nameOf(Resampling m) {
    switch (m) {
    case Resampling::nearest: return "nearest";
    case Resampling::bilinear: return "bilinear";
    case Resampling::bicubic: return "bicubic";
    case Resampling::lanczos: return "lanczos";
    }
    return "?";
}

using vintor::testpictures::randomPicture;

void expectSamePixels(const Bitmap32& expected, const Bitmap32& actual, const std::string& what) {
    ASSERT_EQ(expected.w, actual.w) << what;
    ASSERT_EQ(expected.h, actual.h) << what;
    for (int64_t y = 0; y < expected.h; ++y)
        for (int64_t x = 0; x < expected.w; ++x)
            if (expected(x, y) != actual(x, y)) {
                ADD_FAILURE() << what << ": first difference at (" << x << ", " << y << "): expected " << std::hex
                              << expected(x, y) << ", got " << actual(x, y);
                return;
            }
}

// Reference: the plain algorithm, one kernel call per weight, a whole intermediate plane

double referenceKernel(Resampling m, double x) {
    switch (m) {
    case Resampling::nearest: return x < 0.5 ? 1 : 0;
    case Resampling::bilinear: return x < 1 ? 1 - x : 0;
    case Resampling::bicubic:
        return x < 1 ? 1.5 * x * x * x - 2.5 * x * x + 1 : x < 2 ? -0.5 * x * x * x + 2.5 * x * x - 4 * x + 2 : 0;
    case Resampling::lanczos: {
        if (x < 1e-9) return 1;
        if (x >= 3) return 0;
        const double px = std::numbers::pi * x;
        return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
    }
    }
    return 0;
}

Ops::Taps referenceTaps(int64_t source, int64_t destination, Resampling m) {
    Ops::Taps t;
    const double radius[] = {0.5, 1.0, 2.0, 3.0};
    const double scale = double(destination) / double(source);
    const double c = std::max(1.0, 1 / scale);
    const double s = radius[int(m)] * c;
    for (int64_t i = 0; i < destination; ++i) {
        const double centre = (double(i) + 0.5) / scale;
        const int64_t first = int64_t(std::floor(centre - s)), last = int64_t(std::ceil(centre + s));
        std::vector<float> w;
        double sum = 0;
        for (int64_t k = first; k <= last; ++k) {
            const double v = referenceKernel(m, std::fabs((double(k) + 0.5 - centre) / c));
            w.push_back(float(v));
            sum += v;
        }
        if (sum != 0)
            for (float& v : w) v = float(double(v) / sum);
        t.first.push_back(first);
        t.weights.push_back(w);
    }
    return t;
}

uint32_t referencePixel(const std::array<float, 4>& s) {
    const float a = s[3] / 255.0f;
    if (a < 0.5f) return 0;
    const int alpha = a >= 255.0f ? 255 : int(a + 0.5f);
    const float inv = 1.0f / a;
    return Px::pack(alpha, Px::clamp(s[2] * inv), Px::clamp(s[1] * inv), Px::clamp(s[0] * inv));
}

Bitmap32 referenceResize(const Bitmap32& s, int64_t w, int64_t h, Resampling m) {
    w = std::max<int64_t>(w, 1), h = std::max<int64_t>(h, 1);
    Bitmap32 out(w, h);
    if (m == Resampling::nearest) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x)
                out(x, y) = s(std::min(int64_t((x + 0.5) * double(s.w) / double(w)), s.w - 1),
                              std::min(int64_t((y + 0.5) * double(s.h) / double(h)), s.h - 1));
        return out;
    }
    const Ops::Taps across = referenceTaps(s.w, w, m), down = referenceTaps(s.h, h, m);
    std::vector<std::array<float, 4>> plane(size_t(w * s.h), {0, 0, 0, 0});
    for (int64_t r = 0; r < s.h; ++r)
        for (int64_t i = 0; i < w; ++i) {
            std::array<float, 4> sum = {0, 0, 0, 0};
            for (size_t j = 0; j < across.weights[size_t(i)].size(); ++j) {
                const uint32_t p = s.clamped(across.first[size_t(i)] + int64_t(j), r);
                const float wa = across.weights[size_t(i)][j] * float(Px::a(p));
                const float lanes[4] = {float(Px::b(p)), float(Px::g(p)), float(Px::r(p)), 255.0f};
                for (int k = 0; k < 4; ++k) sum[size_t(k)] += wa * lanes[k];
            }
            plane[size_t(r * w + i)] = sum;
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            std::array<float, 4> sum = {0, 0, 0, 0};
            for (size_t j = 0; j < down.weights[size_t(y)].size(); ++j) {
                const int64_t r = std::clamp<int64_t>(down.first[size_t(y)] + int64_t(j), 0, s.h - 1);
                for (int k = 0; k < 4; ++k) sum[size_t(k)] += down.weights[size_t(y)][j] * plane[size_t(r * w + x)][size_t(k)];
            }
            out(x, y) = referencePixel(sum);
        }
    return out;
}

// Taps

TEST(ResampleTaps, BilinearFourToOneWidensTheKernelFourTimes) {
    const Ops::Taps t = Ops::taps(4, 1, Resampling::bilinear);
    ASSERT_EQ(t.first.size(), 1u);
    EXPECT_EQ(t.first[0], -2);
    // 0.125, 0.375, ..., 0.125, 0 divided by their sum 4.
    const std::vector<float> expected = {0.03125f, 0.09375f, 0.15625f, 0.21875f, 0.21875f,
                                         0.15625f, 0.09375f, 0.03125f, 0.0f};
    EXPECT_EQ(t.weights[0], expected);
}

TEST(ResampleTaps, BicubicEnlargementSamplesTheKernelAtSourceDistances) {
    const Ops::Taps t = Ops::taps(4, 8, Resampling::bicubic);
    ASSERT_EQ(t.first.size(), 8u);
    // Destination 0 has its centre at 0.25: distances 1.75, 0.75, 0.25, 1.25, 2.25, 3.25; the
    // four non-zero weights already sum to exactly 1.
    EXPECT_EQ(t.first[0], -2);
    EXPECT_EQ(t.weights[0], (std::vector<float>{-0.0234375f, 0.2265625f, 0.8671875f, -0.0703125f, 0.0f, 0.0f}));
    // Destination 1 mirrors it around its centre 0.75.
    EXPECT_EQ(t.first[1], -2);
    EXPECT_EQ(t.weights[1], (std::vector<float>{0.0f, -0.0703125f, 0.8671875f, 0.2265625f, -0.0234375f, 0.0f}));
}

TEST(ResampleTaps, LanczosIsOneAtTheCentreAndZeroAtWholeDistances) {
    // Equal lengths put every centre on a source centre: only the middle weight is left.
    const Ops::Taps t = Ops::taps(5, 5, Resampling::lanczos);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(t.first[i], int64_t(i) - 3);
        ASSERT_EQ(t.weights[i].size(), 8u);
        for (size_t j = 0; j < 8; ++j) EXPECT_NEAR(t.weights[i][j], j == 3 ? 1.0 : 0.0, 1e-15) << i << " " << j;
    }
}

TEST(ResampleTaps, EmptyDestinationGivesNoTaps) {
    const Ops::Taps t = Ops::taps(10, 0, Resampling::lanczos);
    EXPECT_TRUE(t.first.empty());
    EXPECT_TRUE(t.weights.empty());
}

TEST(ResampleTaps, MatchTheReferenceForEveryMethodAndScale) {
    const std::pair<int64_t, int64_t> lengths[] = {{1, 1}, {1, 7}, {7, 1}, {10, 3}, {3, 10}, {100, 37}, {37, 100}, {64, 16}, {5, 12}};
    for (Resampling m : allMethods)
        for (auto [from, to] : lengths) {
            const Ops::Taps t = Ops::taps(from, to, m), r = referenceTaps(from, to, m);
            EXPECT_EQ(t.first, r.first) << nameOf(m) << " " << from << " -> " << to;
            EXPECT_EQ(t.weights, r.weights) << nameOf(m) << " " << from << " -> " << to;
            for (const auto& w : t.weights) {
                double sum = 0;
                for (float v : w) sum += v;
                EXPECT_NEAR(sum, 1.0, 1e-6) << nameOf(m) << " " << from << " -> " << to;
            }
        }
}

// Resize

TEST(Resize, SameSizeIsAnExactSeparateCopyForEveryMethod) {
    const Bitmap32 source = randomPicture(9, 7, 1);
    for (Resampling m : allMethods) {
        auto copy = Ops::resize(source, 9, 7, m);
        EXPECT_NE(copy->px, source.px) << nameOf(m);
        // Transparent pixels keep their colour bits too: nothing is filtered.
        EXPECT_EQ(copy->pixels(), source.pixels()) << nameOf(m);
    }
}

TEST(Resize, SizesBelowOneBecomeOne) {
    const Bitmap32 source = randomPicture(6, 4, 2);
    const std::array<int64_t, 4> expected = {1, 1, 1, 6};
    const std::array<std::pair<int64_t, int64_t>, 4> asked = {{{0, 0}, {-5, 3}, {1, -1}, {6, 0}}};
    for (Resampling m : allMethods)
        for (size_t k = 0; k < asked.size(); ++k) {
            auto r = Ops::resize(source, asked[k].first, asked[k].second, m);
            EXPECT_EQ(r->w, expected[k]) << nameOf(m);
            EXPECT_EQ(r->h, std::max<int64_t>(asked[k].second, 1)) << nameOf(m);
        }
}

TEST(Resize, EmptySourceGivesATransparentBitmap) {
    const Bitmap32 empty(0, 5);
    for (Resampling m : allMethods) {
        auto r = Ops::resize(empty, 4, 3, m);
        ASSERT_EQ(r->w, 4);
        ASSERT_EQ(r->h, 3);
        EXPECT_EQ(r->pixels(), std::vector<uint32_t>(12, 0u)) << nameOf(m);
    }
}

TEST(Resize, NearestRepeatsOnEnlargingAndTakesOddPixelsOnHalving) {
    Bitmap32 source(4, 2);
    for (int64_t i = 0; i < 8; ++i) source.px[i] = 0x10000000u * uint32_t(i + 1) + uint32_t(i);
    auto big = Ops::resize(source, 8, 4, Resampling::nearest);
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 8; ++x) EXPECT_EQ((*big)(x, y), source(x / 2, y / 2)) << x << " " << y;

    Bitmap32 row(6, 1);
    for (int64_t i = 0; i < 6; ++i) row.px[i] = Px::gray(int(i) * 40);
    auto half = Ops::resize(row, 3, 1, Resampling::nearest);
    EXPECT_EQ(half->pixels(), (std::vector<uint32_t>{row.px[1], row.px[3], row.px[5]}));
}

TEST(Resize, TransparentAreasStayTransparent) {
    // Stray colour bits in transparent pixels must not come back.
    Bitmap32 source(8, 8);
    source.fill(0x00FF8040u);
    for (Resampling m : separableMethods)
        for (auto [w, h] : {std::pair<int64_t, int64_t>{3, 3}, {16, 5}}) {
            auto r = Ops::resize(source, w, h, m);
            EXPECT_EQ(r->pixels(), std::vector<uint32_t>(size_t(w * h), 0u)) << nameOf(m);
        }
}

TEST(Resize, AlphaBelowHalfGivesTransparentBlack) {
    // One barely visible white pixel among transparent ones: reduced 8 to 1 its weighted alpha is
    // well below half a unit, so the colour nearby does not survive.
    Bitmap32 source(8, 1);
    source.px[4] = 0x03FFFFFFu;
    for (Resampling m : separableMethods) {
        auto r = Ops::resize(source, 1, 1, m);
        EXPECT_EQ(r->px[0], 0u) << nameOf(m);
    }
    // Enough alpha survives once it is opaque.
    source.px[4] = 0xFFFFFFFFu;
    EXPECT_EQ(Ops::resize(source, 1, 1, Resampling::bilinear)->px[0] & 0x00FFFFFFu, 0x00FFFFFFu);
}

TEST(Resize, TransparentColourNeverBleedsIntoVisiblePixels) {
    // Half-transparent red beside transparent black stays pure red wherever it shows.
    Bitmap32 source(4, 4);
    for (int64_t y = 0; y < 4; ++y) source(1, y) = source(2, y) = 0x80FF0000u;
    for (Resampling m : separableMethods)
        for (auto [w, h] : {std::pair<int64_t, int64_t>{11, 9}, {2, 2}, {3, 4}}) {
            auto r = Ops::resize(source, w, h, m);
            int visible = 0;
            for (int64_t i = 0; i < r->count(); ++i) {
                const uint32_t p = r->px[i];
                if (p == 0) continue;
                ++visible;
                EXPECT_EQ(p & 0x00FFFFFFu, 0x00FF0000u) << nameOf(m) << std::hex << " " << p;
            }
            EXPECT_GT(visible, 0) << nameOf(m);
        }
}

TEST(Resize, RingingAtHardEdgesIsClampedNotWrapped) {
    // Black then white, opaque, enlarged 4 times. With bicubic the sums undershoot below 0 on
    // the dark side of the edge (destinations 4-9 read the first white pixel with a negative
    // weight) and overshoot on the bright side: clamped, the row rises monotonically from
    // exact black to exact white; a wrapped or unclamped value would break that.
    Bitmap32 source(6, 1);
    for (int64_t x = 0; x < 6; ++x) source.px[x] = x < 3 ? Px::gray(0) : Px::gray(255);
    auto r = Ops::resize(source, 24, 1, Resampling::bicubic);
    for (int64_t x = 0; x < 24; ++x) {
        const uint32_t p = r->px[x];
        EXPECT_EQ(Px::a(p), 255);
        EXPECT_TRUE(Px::r(p) == Px::g(p) && Px::g(p) == Px::b(p)) << x;
        if (x < 10) {
            EXPECT_EQ(p, Px::gray(0)) << x;
        }
        if (x >= 14) {
            EXPECT_EQ(p, Px::gray(255)) << x;
        }
        if (x > 0) {
            EXPECT_GE(Px::r(p), Px::r(r->px[x - 1])) << x;
        }
    }
    EXPECT_EQ(Px::r(r->px[11]), 255 - Px::r(r->px[12]));
    // Lanczos rings on both sides with more lobes; the plain algorithm clamps the same way.
    EXPECT_EQ(Ops::resize(source, 24, 1, Resampling::lanczos)->pixels(),
              referenceResize(source, 24, 1, Resampling::lanczos).pixels());
}

TEST(Resize, EdgesRepeatTheEdgePixels) {
    // A uniform opaque picture stays uniform after any resize: the edges do not darken.
    Bitmap32 source(5, 3);
    source.fill(0xFF336699u);
    for (Resampling m : allMethods)
        for (auto [w, h] : {std::pair<int64_t, int64_t>{17, 2}, {2, 11}, {1, 1}})
            EXPECT_EQ(Ops::resize(source, w, h, m)->pixels(), std::vector<uint32_t>(size_t(w * h), 0xFF336699u))
                << nameOf(m) << " " << w << "x" << h;
}

// Every size change runs through the same single-precision arithmetic as the plain algorithm
// (whole intermediate plane, clamped reads), whatever the band split; pixels agree exactly.
TEST(Resize, MatchesThePlainAlgorithmExactly) {
    struct Case {
        int64_t sourceWidth, sourceHeight, width, height;
    };
    // Enlarging, reducing, both at once, down to one pixel, far stronger reductions vertically
    // than horizontally (tall windows, few open rows) and the reverse; the tall source gives
    // strong vertical reductions enough rows to be split into bands.
    const Case cases[] = {{23, 17, 46, 34}, {23, 17, 11, 8}, {23, 17, 5, 40}, {23, 17, 40, 5}, {23, 17, 1, 1},
                          {23, 17, 23, 2},  {23, 17, 2, 17}, {23, 17, 61, 3}, {23, 17, 7, 70}, {23, 17, 24, 16},
                          {9, 300, 9, 60},  {9, 300, 4, 71}, {300, 9, 37, 9}};
    for (int processors : {1, 8}) {
        Processors pinned(processors);
        for (const Case& c : cases) {
            const Bitmap32 source = randomPicture(c.sourceWidth, c.sourceHeight, uint32_t(c.sourceWidth + c.width));
            for (Resampling m : allMethods) {
                auto r = Ops::resize(source, c.width, c.height, m);
                expectSamePixels(referenceResize(source, c.width, c.height, m), *r,
                                 std::string(nameOf(m)) + " " + std::to_string(c.sourceWidth) + "x" +
                                     std::to_string(c.sourceHeight) + " to " + std::to_string(c.width) + "x" +
                                     std::to_string(c.height) + " on " + std::to_string(processors));
            }
        }
    }
}

TEST(Resize, OpaqueRowsMatchThePlainAlgorithmExactly) {
    struct Case {
        int64_t sourceWidth, sourceHeight, width, height;
    };
    // Rows of opaque pixels take their weights times 255 ready made; one translucent pixel
    // sends its row the plain way while the rows around it stay opaque.
    const Case cases[] = {{23, 17, 46, 34}, {23, 17, 11, 8}, {23, 17, 1, 1}, {23, 17, 61, 3}, {300, 9, 37, 9},
                          {61, 40, 9, 6}};
    for (const bool translucent : {false, true})
        for (const Case& c : cases) {
            Bitmap32 source = randomPicture(c.sourceWidth, c.sourceHeight, uint32_t(c.sourceHeight + c.width));
            for (int64_t i = 0; i < source.count(); ++i) source.px[i] |= 0xFF000000u;
            if (translucent) source(c.sourceWidth / 2, c.sourceHeight / 3) &= 0x80FFFFFFu;
            for (Resampling m : separableMethods)
                expectSamePixels(referenceResize(source, c.width, c.height, m), *Ops::resize(source, c.width, c.height, m),
                                 std::string(nameOf(m)) + " " + std::to_string(c.sourceWidth) + "x" +
                                     std::to_string(c.sourceHeight) + " to " + std::to_string(c.width) + "x" +
                                     std::to_string(c.height) + (translucent ? " with a translucent pixel" : ""));
        }
}

// Rows are read into floats four pixels at a time and the rest one by one; a single
// translucent pixel, among the four-at-a-time ones or the rest, still sends its row the plain way.
TEST(Resize, RowsOfEveryWidthAgainstThePlainAlgorithm) {
    for (int64_t w = 1; w <= 10; ++w)
        for (int64_t translucentAt = -1; translucentAt < w; ++translucentAt) {
            Bitmap32 source = randomPicture(w, 5, uint32_t(w * 13 + translucentAt + 1));
            for (int64_t i = 0; i < source.count(); ++i) source.px[i] |= 0xFF000000u;
            if (translucentAt >= 0) source(translucentAt, 2) &= 0x7FFFFFFFu;
            for (const int64_t width : {int64_t(1), w + 3})
                for (Resampling m : separableMethods)
                    expectSamePixels(referenceResize(source, width, 3, m), *Ops::resize(source, width, 3, m),
                                     std::string(nameOf(m)) + " " + std::to_string(w) + " wide to " +
                                         std::to_string(width) + ", translucent at " + std::to_string(translucentAt));
        }
}

TEST(Resize, SameResultOnOneAndEightProcessors) {
    const Bitmap32 source = randomPicture(301, 203, 4);
    for (Resampling m : allMethods)
        for (auto [w, h] : {std::pair<int64_t, int64_t>{75, 51}, {602, 406}, {333, 97}}) {
            std::shared_ptr<Bitmap32> one, eight;
            {
                Processors pinned(1);
                one = Ops::resize(source, w, h, m);
            }
            {
                Processors pinned(8);
                eight = Ops::resize(source, w, h, m);
            }
            expectSamePixels(*one, *eight, nameOf(m));
        }
}

} // namespace
