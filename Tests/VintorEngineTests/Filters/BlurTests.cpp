/*
 * Runs the average, gaussian, box and surface kernels on small bitmaps and compares the results
 * with values worked out by hand or by a plain reference loop. Pixels are 0xAARRGGBB, and colours
 * are weighed by their alpha, so the hidden colour of a clear pixel must never show. Windows that
 * reach past the border see the edge pixels repeated. The last test hands the kernels a token that
 * is already cancelled and expects them to throw.
 */
#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/FiltersCore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace vintor;

namespace {

// The default argument is evaluated at each call, so every run gets a token of its own and a
// cancelled one can't leak into another test.
FilterContext blurContext(std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>()) {
    return TestSupport::quietContext(std::move(token));
}

// The meaning of values depends on the kernel: gaussian takes its sigma, box its radius, surface
// its radius and then its threshold, and average takes none.
std::shared_ptr<Bitmap32> runBlur(const char* id, const Bitmap32& bitmap, std::vector<double> values) {
    FilterContext context = blurContext();
    return TestSupport::runKernel(id, bitmap, values, context);
}

uint32_t blurNoise(uint32_t i) { return Filters::hash(5, i, i / 3); }

} // namespace

TEST(BlurAverage, WorkedPictures) {
    struct Case {
        const char* name;
        int64_t w, h;
        std::vector<uint32_t> pixels;
        uint32_t want;
    };
    // In "red and clear" the alpha is 255 / 2 = 127.5, rounded to 0x80, while red stays 0xFF
    // because the clear pixel has no weight. In the opaque pair red is (10 + 21) / 2 = 15.5, which
    // becomes 16, or 0x10.
    const Case cases[] = {
        {"red and clear", 2, 1, {0xFFFF0000, 0x00000000}, 0x80FF0000},
        {"all clear", 2, 2, {0x00FFFFFF, 0x00000000, 0x00123456, 0}, 0x00000000},
        {"opaque mean rounds half up", 2, 1, {0xFF0A0000, 0xFF15FF01}, 0xFF108001},
        {"one pixel", 1, 1, {0x80402010}, 0x80402010},
        {"half alpha pairs", 2, 1, {0x80FF0000, 0x800000FF}, 0x80800080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap32 bitmap(c.w, c.h, c.pixels);
        auto out = runBlur("average", bitmap, {});
        EXPECT_EQ(out->pixels(), std::vector<uint32_t>(size_t(c.w * c.h), c.want));
        EXPECT_EQ(bitmap.pixels(), c.pixels);  // the input is left alone
    }
}

TEST(BlurGaussian, TinyRadiusIsTheRoundTrip) {
    Bitmap32 bitmap(9, 7);
    for (int64_t i = 0; i < bitmap.count(); ++i) bitmap.px[i] = blurNoise(uint32_t(i)) | 0xFF000000;
    // One clear pixel with a colour hidden in it: that colour is lost on the way, so it comes back
    // as plain 0 while the opaque ones return unchanged.
    bitmap.px[5] = 0x00ABCDEF;
    auto out = runBlur("gaussian", bitmap, {0.1});
    for (int64_t i = 0; i < bitmap.count(); ++i) EXPECT_EQ(out->px[i], i == 5 ? 0u : bitmap.px[i]) << i;
}

TEST(BlurGaussian, FlatPicturesStayFlatAndEdgesRepeat) {
    for (double sigma : {0.7, 2.4, 2.5, 4.0, 40.0}) {
        SCOPED_TRACE(sigma);
        Bitmap32 flat(30, 20);
        flat.fill(0xC0336699);
        // Weights that don't sum to one would shift the colour, and a border treated as clear
        // would lower the alpha near it. Sigma 40 is larger than the picture itself, so its
        // windows reach well past the border.
        auto out = runBlur("gaussian", flat, {sigma});
        for (int64_t i = 0; i < flat.count(); ++i) ASSERT_EQ(out->px[i], 0xC0336699u) << i;
    }
}

TEST(BlurGaussian, SpreadsAnEdgeSymmetrically) {
    // Left half black, right half white: the blur is an odd function about the edge.
    Bitmap32 bitmap(40, 3);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 40; ++x) bitmap(x, y) = x < 20 ? 0xFF000000 : 0xFFFFFFFF;
    for (double sigma : {1.5, 4.0}) {
        auto out = runBlur("gaussian", bitmap, {sigma});
        for (int64_t x = 0; x < 20; ++x) {
            // Columns x and 39 - x mirror each other about the edge between 19 and 20, so their
            // values sum to 255, give or take one for rounding.
            const int lo = int((*out)(x, 1) & 0xFF), hi = int((*out)(39 - x, 1) & 0xFF);
            EXPECT_NEAR(lo + hi, 255, 1) << sigma << " " << x;
        }
        // An unblurred picture would pass the symmetry check too, as 0 + 255, so this makes sure
        // that the edge really spreads.
        EXPECT_GT((*out)(19, 1) & 0xFF, 60u);
        EXPECT_EQ((*out)(0, 1), 0xFF000000u);
    }
}

TEST(BlurBox, RadiusOneIsTheThreeByThreeMean) {
    const int64_t w = 11, h = 8;
    Bitmap32 bitmap(w, h);
    for (int64_t i = 0; i < bitmap.count(); ++i) bitmap.px[i] = 0xFF000000 | (blurNoise(uint32_t(i)) & 0xFFFFFF);
    auto out = runBlur("box", bitmap, {1});
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            for (int shift : {0, 8, 16}) {
                double sum = 0;
                // The reference takes all nine pixels directly, with clamped() serving the
                // coordinates outside the picture.
                for (int64_t dy = -1; dy <= 1; ++dy)
                    for (int64_t dx = -1; dx <= 1; ++dx) sum += double((bitmap.clamped(x + dx, y + dy) >> shift) & 0xFF);
                const double got = double(((*out)(x, y) >> shift) & 0xFF);
                ASSERT_NEAR(got, std::floor(sum / 9 + 0.5), 1.0) << x << "," << y;
                ASSERT_EQ((*out)(x, y) >> 24, 0xFFu);
            }
}

TEST(BlurBox, OnePixelWideOnlyBlursDownward) {
    Bitmap32 bitmap(1, 5, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF00001E, 0xFF00001E});
    auto out = runBlur("box", bitmap, {1});
    // With one column only the vertical mean matters. Blue runs 0, 0, 0, 30, 30, so the third
    // pixel is 30 / 3 = 10 and the fourth 60 / 3 = 20; the last stays 30 because the edge repeats.
    EXPECT_EQ(out->pixels(), std::vector<uint32_t>({0xFF000000, 0xFF000000, 0xFF00000A, 0xFF000014, 0xFF00001E}));
    // Radius 0 copies.
    EXPECT_EQ(runBlur("box", bitmap, {0})->pixels(), bitmap.pixels());
}

TEST(BlurSurface, ThresholdTwoWeighsByCloseness) {
    // Blue 100, 102, 110 in one opaque row, radius 1: weights 1, 0.8, 0.6, 0.4, 0.2, then 0 from 5.
    Bitmap32 bitmap(3, 1, {0xFF000064, 0xFF000066, 0xFF00006E});
    auto out = runBlur("surface", bitmap, {1, 2});
    // The middle pixel weighs 100 by 0.6, itself by 1 and 110 by 0: (60 + 102) / 1.6 = 101.25, so
    // 0x65. The first counts 100 twice through the repeated edge: (200 + 61.2) / 2.6 is about
    // 100.5, just below the half, and stays 100.
    EXPECT_EQ(out->pixels(), std::vector<uint32_t>({0xFF000064, 0xFF000065, 0xFF00006E}));
}

TEST(BlurSurface, KeepsOpaqueAlphaAndDropsClearWindows) {
    Bitmap32 opaque(20, 15);
    for (int64_t i = 0; i < opaque.count(); ++i) opaque.px[i] = 0xFF000000 | (blurNoise(uint32_t(i)) & 0xFFFFFF);
    for (int64_t radius : {2, 13}) {
        auto out = runBlur("surface", opaque, {double(radius), 15});
        for (int64_t i = 0; i < opaque.count(); ++i) ASSERT_EQ(out->px[i] >> 24, 0xFFu);
    }
    // A clear region wider than the window stays clear. A clear pixel among
    // opaque grey ones takes their colour, weighed by their alpha; its own
    // alpha is blurred like any plane, far differences weighing 0.6 at threshold 255.
    Bitmap32 mixed(12, 3);
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 12; ++x) mixed(x, y) = x < 6 ? 0x00FF00FF : 0xFF808080;
    mixed(9, 1) = 0x00000000;
    auto out = runBlur("surface", mixed, {1, 255});
    // At radius 1 these columns reach no further than column 4, so their windows hold clear pixels
    // only and the hidden 0xFF00FF must vanish.
    for (int64_t y = 0; y < 3; ++y)
        for (int64_t x = 0; x < 4; ++x) EXPECT_EQ((*out)(x, y), 0u) << x << "," << y;
    // Eight neighbours of alpha 255 weigh 0.6 each and the pixel's own 0 weighs 1: 4.8 * 255 / 5.8
    // is about 211, or 0xD3.
    EXPECT_EQ((*out)(9, 1), 0xD3808080u);
    // At threshold 15 the far-off opaque neighbours do not count, so it stays clear.
    EXPECT_EQ((*runBlur("surface", mixed, {1, 15}))(9, 1), 0u);
}

TEST(BlurRow, Cancellation) {
    Bitmap32 bitmap(8, 8);
    auto token = std::make_shared<CancelToken>();
    // Cancelling before the run makes the outcome independent of timing, and the kernels share
    // this one context.
    token->cancel();
    FilterContext context = blurContext(token);
    for (const char* id : {"gaussian", "box", "surface", "average"})
        EXPECT_THROW(TestSupport::runKernel(id, bitmap, {3, 15}, context), CancelledError) << id;
}
