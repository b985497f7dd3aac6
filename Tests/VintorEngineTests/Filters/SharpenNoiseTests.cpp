#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/FilterKernels.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using TestSupport::quietContext;

std::shared_ptr<Bitmap32> runRow(const std::string& id, const Bitmap32& bitmap, const std::vector<double>& values) {
    FilterContext context = quietContext();
    return TestSupport::runKernel(id, bitmap, values, context);
}

uint32_t grey(uint32_t v, uint32_t alpha = 255) { return alpha << 24 | v << 16 | v << 8 | v; }

int channel(uint32_t c, int shift) { return int((c >> shift) & 0xFF); }

// Every row of both families with values inside their ranges.
struct RowCase {
    std::string id;
    std::vector<double> values;
};
const std::vector<RowCase> everyRow = {
    {"sharpen", {}},
    {"sharpenmore", {}},
    {"unsharp", {150, 2, 0}},
    {"smartsharpen", {200, 1.5, 30}},
    {"addnoise", {30, 1, 0}},
    {"despeckle", {}},
    {"dust", {2, 10}},
    {"median", {3}},
    {"reducenoise", {6, 60}},
};

// The weighted lower median of one channel at (x, y), counted directly.
uint8_t bruteMedian(const Bitmap32& b, int64_t x, int64_t y, int64_t r, int shift, bool weighted) {
    int64_t counts[256] = {};
    int64_t total = 0;
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx) {
            const uint32_t c = b.clamped(x + dx, y + dy);
            const int64_t weight = weighted ? int64_t(c >> 24) : 1;
            counts[channel(c, shift)] += weight;
            total += weight;
        }
    if (total == 0) return uint8_t(channel(b(x, y), shift));
    int64_t run = 0;
    for (int v = 0; v < 256; ++v) {
        run += counts[v];
        if (run >= (total + 1) / 2) return uint8_t(v);
    }
    return 255;
}

uint32_t bruteMedianPixel(const Bitmap32& b, int64_t x, int64_t y, int64_t r) {
    bool opaque = true;
    for (int64_t i = 0; i < b.count(); ++i) opaque = opaque && (b.px[i] >> 24) == 255;
    const uint32_t alpha = opaque ? 255u : bruteMedian(b, x, y, r, 24, false);
    if (alpha == 0) return 0;
    return alpha << 24 | uint32_t(bruteMedian(b, x, y, r, 16, !opaque)) << 16 |
           uint32_t(bruteMedian(b, x, y, r, 8, !opaque)) << 8 | bruteMedian(b, x, y, r, 0, !opaque);
}

} // namespace

// Both families

TEST(SharpenNoiseRows, FlatOpaqueAreaIsUnchangedAndTransparentPixelsKeepAllTheirBits) {
    for (const RowCase& row : everyRow) {
        if (row.id == "addnoise") continue;  // noise changes a flat area by design
        SCOPED_TRACE(row.id);
        Bitmap32 flat(9, 7);
        flat.fill(0xFF5A7C33u);
        EXPECT_EQ(runRow(row.id, flat, row.values)->pixels(), flat.pixels());
    }
    // Sharpen and Add Noise copy a transparent pixel whole, stray colour bits included.
    for (const char* id : {"sharpen", "sharpenmore", "unsharp", "smartsharpen", "addnoise"}) {
        SCOPED_TRACE(id);
        const Bitmap32 picture = testpictures::randomPicture(13, 11, 7);
        const auto result = runRow(id, picture, std::find_if(everyRow.begin(), everyRow.end(), [&](const RowCase& c) {
                                                    return c.id == id;
                                                })->values);
        for (int64_t i = 0; i < picture.count(); ++i) {
            if ((picture.px[i] >> 24) == 0)
                EXPECT_EQ(result->px[i], picture.px[i]) << i;
            else
                EXPECT_EQ(result->px[i] >> 24, picture.px[i] >> 24) << i;  // alpha is never changed
        }
    }
}

TEST(SharpenNoiseRows, CancelledTokenThrowsBeforeAndDuringTheRun) {
    const Bitmap32 picture = testpictures::randomPicture(40, 40, 3);
    for (const RowCase& row : everyRow) {
        SCOPED_TRACE(row.id);
        auto token = std::make_shared<CancelToken>();
        token->cancel();
        FilterContext before = quietContext(token);
        auto run = [&](FilterContext& context) { return TestSupport::runKernel(row.id, picture, row.values, context); };
        EXPECT_THROW(run(before), CancelledError);

        // Cancelled from the first progress report on a worker.
        auto later = std::make_shared<CancelToken>();
        FilterContext during(later, 0, 0, 1, [later](double) { later->cancel(); });
        EXPECT_THROW(run(during), CancelledError);
        EXPECT_TRUE(later->isCancelled());
    }
}

// Sharpen

TEST(SharpenRows, GreyRowWorkedValues) {
    // One row high, so the rows above and below clamp onto the row itself.
    const Bitmap32 row(4, 1, {grey(100), grey(100), grey(200), grey(200)});
    struct Case {
        const char* id;
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // Means 100, 137.5, 162.5, 200: 2c - mean and 3c - 2 mean.
        {"sharpen", {grey(100), grey(63), grey(238), grey(200)}},
        {"sharpenmore", {grey(100), grey(25), grey(255), grey(200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(runRow(c.id, row, {})->pixels(), c.expected);
    }
}

TEST(SharpenRows, PixelsWithoutVisibleNeighboursAndSinglePixelsStay) {
    Bitmap32 island(3, 3);
    island(1, 1) = 0xFF20A0F0u;
    const Bitmap32 single(1, 1, {0xC8123456u});
    for (const char* id : {"sharpen", "sharpenmore"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(runRow(id, island, {})->pixels(), island.pixels());
        EXPECT_EQ(runRow(id, single, {})->pixels(), single.pixels());
    }
}

TEST(SharpenRows, NeighboursCountByTheirAlpha) {
    // Left neighbour grey 0 at alpha 51, right neighbour 255 opaque: the
    // alpha-weighted mean of the eight (three columns of the one row, clamped)
    // leans to the opaque side.
    const Bitmap32 row(3, 1, {grey(0, 51), grey(100), grey(255)});
    const auto result = runRow("sharpen", row, {});
    // The eight: the left column three times, the centre twice, the right three
    // times. Colour 2 x 100 + 3 x 255 = 965 over alpha 3 x 51 + 5 x 255 = 1428
    // gives the mean 172.3 and 200 - 172.3 = 27.7; unweighted it would be 79.
    EXPECT_EQ(result->px[1], grey(28));
}

TEST(SharpenPass, ThresholdAndAlphaFloor) {
    // A grey 100 pixel against chosen means (premultiplied, opaque unless said).
    struct Case {
        float mean, alpha, threshold, amount;
        uint32_t expected;
    };
    const Case cases[] = {
        {90, 255, 10, 1, grey(110)},   // difference equal to the threshold: sharpened
        {91, 255, 10, 1, grey(100)},   // below it: left alone
        {91, 255, 0, 1, grey(109)},    // no threshold
        {80, 255, 0, 0.5f, grey(110)}, // half the difference
        {50, 255, 0, 3, grey(250)},
        {40, 255, 0, 3, grey(255)},    // clamped
        {20, 0.03f, 0, 1, grey(100)},  // no usable surroundings
        {0.0025f, 0.03125f, 0, 1, grey(180)},  // the floor itself counts: mean 20.4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mean << " " << c.alpha << " " << c.threshold);
        const Bitmap32 bitmap(1, 1, {grey(100)});
        Filters::Buf<Filters::Float4> mean(1);
        mean[0] = {c.mean, c.mean, c.mean, c.alpha};
        FilterContext context = quietContext();
        EXPECT_EQ(Filters::sharpened(bitmap, mean, c.threshold, c.amount, context)->px[0], c.expected);
    }
}

TEST(SmartSharpen, OvershootStaysWithinFifteenPercentOfTheNeighbourhoodRange) {
    // A vertical step edge 50 | 150 sharpened hard.
    Bitmap32 edge(24, 6);
    for (int64_t y = 0; y < 6; ++y)
        for (int64_t x = 0; x < 24; ++x) edge(x, y) = grey(x < 12 ? 50 : 150);
    for (double radius : {1.0, 2.5, 7.2}) {
        SCOPED_TRACE(radius);
        FilterContext context = quietContext();
        const auto result = Filters::smartSharpen(edge, 500, radius, 0, context);
        const int64_t reach = std::clamp<int64_t>(int64_t(std::ceil(radius)), 1, 8);
        int lowest = 255, highest = 0;
        for (int64_t y = 0; y < 6; ++y)
            for (int64_t x = 0; x < 24; ++x) {
                int lo = 255, hi = 0;
                for (int64_t dy = -reach; dy <= reach; ++dy)
                    for (int64_t dx = -reach; dx <= reach; ++dx) {
                        lo = std::min(lo, channel(edge.clamped(x + dx, y + dy), 0));
                        hi = std::max(hi, channel(edge.clamped(x + dx, y + dy), 0));
                    }
                const int v = channel((*result)(x, y), 0);
                EXPECT_GE(v, int(std::floor(lo - 0.15 * (hi - lo)))) << x << "," << y;
                EXPECT_LE(v, int(std::ceil(hi + 0.15 * (hi - lo)))) << x << "," << y;
                lowest = std::min(lowest, v);
                highest = std::max(highest, v);
            }
        // At Amount 500 the clamp is reached on both sides.
        EXPECT_EQ(lowest, 35);
        EXPECT_EQ(highest, 165);
    }
}

TEST(SmartSharpen, RangeWindowGrowsWithTheRadiusUpToEight) {
    // A bright vertical line on flat grey: a pixel left of it is darkened only
    // when its range window reaches the line (R = ceil(radius), at least 1).
    Bitmap32 spike(21, 21);
    spike.fill(grey(100));
    for (int64_t y = 0; y < 21; ++y) spike(10, y) = grey(200);
    struct Case {
        double radius;
        int64_t distance;
        bool darkened;
    };
    const Case cases[] = {
        {0.5, 1, true}, {0.5, 2, false}, {1.0, 2, false}, {1.01, 2, true},
        {7.0, 8, false}, {7.5, 8, true}, {20.0, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " at " << c.distance);
        FilterContext context = quietContext();
        const auto result = Filters::smartSharpen(spike, 500, c.radius, 0, context);
        const int v = channel((*result)(10 - c.distance, 10), 0);
        if (c.darkened)
            EXPECT_LT(v, 100);
        else
            EXPECT_EQ(v, 100);
    }
}

TEST(SmartSharpen, ReduceNoiseCoresSmallDifferences) {
    // Grain of a few levels: coring at 100 % shrinks every change the plain
    // pass makes, and leaves the far larger step of an edge nearly whole.
    Bitmap32 grain(16, 16);
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 16; ++x) grain(x, y) = grey(((x + y) % 2 ? 104 : 100) + (x < 8 ? 0 : 100));
    FilterContext context = quietContext();
    const auto plain = Filters::smartSharpen(grain, 100, 1, 0, context);
    const auto cored = Filters::smartSharpen(grain, 100, 1, 100, context);
    int plainChange = 0, coredChange = 0;
    for (int64_t i = 0; i < grain.count(); ++i) {
        const int source = channel(grain.px[i], 0);
        EXPECT_LE(std::abs(channel(cored->px[i], 0) - source), std::abs(channel(plain->px[i], 0) - source)) << i;
        if (i % 16 < 5 || i % 16 > 10) {
            plainChange += std::abs(channel(plain->px[i], 0) - source);
            coredChange += std::abs(channel(cored->px[i], 0) - source);
        }
    }
    // Away from the edge a 2-level difference becomes 2 x 2 / 14.
    EXPECT_GT(plainChange, 0);
    EXPECT_EQ(coredChange, 0);
}

// Median, Dust & Scratches, Despeckle

TEST(NoiseMedian, MatchesADirectCountAtEveryRadiusAndAlphaKind) {
    const Bitmap32 partial = testpictures::randomPicture(23, 17, 11);
    Bitmap32 opaque = testpictures::randomPicture(23, 17, 12);
    for (int64_t i = 0; i < opaque.count(); ++i) opaque.px[i] |= 0xFF000000u;
    for (const Bitmap32* picture : {&partial, const_cast<const Bitmap32*>(&opaque)})
        for (int64_t radius : {0, 1, 2, 12, 13, 20}) {
            SCOPED_TRACE(testing::Message() << (picture == &opaque ? "opaque" : "partial") << " r " << radius);
            FilterContext context = quietContext();
            const auto result = Filters::median(*picture, radius, context, 0, 1);
            int wrong = 0;
            for (int64_t y = 0; y < picture->h; ++y)
                for (int64_t x = 0; x < picture->w; ++x)
                    if ((*result)(x, y) != bruteMedianPixel(*picture, x, y, radius) && ++wrong < 5)
                        ADD_FAILURE() << x << "," << y << ": " << std::hex << (*result)(x, y) << " not "
                                      << bruteMedianPixel(*picture, x, y, radius);
        }
}

// Small radii count two rows at a time: odd heights leave a last row alone, and
// pictures narrower or shorter than the window repeat their edges many times over.
TEST(NoiseMedian, TwoRowsAtATimeMatchADirectCountOnOddSizes) {
    struct Case {
        int64_t w, h, radius;
    };
    const Case cases[] = {{1, 1, 1}, {1, 7, 3}, {9, 1, 2}, {2, 3, 5}, {5, 2, 5}, {13, 11, 5}, {31, 9, 4}, {6, 25, 12}};
    uint32_t seed = 40;
    for (const Case& c : cases)
        for (bool opaque : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.radius << (opaque ? " opaque" : ""));
            Bitmap32 picture = testpictures::randomPicture(c.w, c.h, ++seed);
            if (opaque)
                for (int64_t i = 0; i < picture.count(); ++i) picture.px[i] |= 0xFF000000u;
            FilterContext context = quietContext();
            const auto result = Filters::median(picture, c.radius, context, 0, 1);
            int wrong = 0;
            for (int64_t y = 0; y < c.h; ++y)
                for (int64_t x = 0; x < c.w; ++x)
                    if ((*result)(x, y) != bruteMedianPixel(picture, x, y, c.radius) && ++wrong < 5)
                        ADD_FAILURE() << x << "," << y << ": " << std::hex << (*result)(x, y) << " not "
                                      << bruteMedianPixel(picture, x, y, c.radius);
        }
}

// Large radii on opaque pictures wide and tall enough to be cut into several pieces,
// smooth enough for the median to drift through every level, and ones smaller than
// the window; on every instruction-set path.
TEST(NoiseMedian, LargeRadiiMatchADirectCountAcrossPiecesOnEveryPath) {
    struct Case {
        int64_t w, h, radius;
    };
    const Case cases[] = {{560, 36, 13}, {300, 70, 16}, {3, 90, 20},  {90, 2, 33},
                          {20, 12, 100}, {7, 5, 127},   {6, 4, 128}};
    std::vector<Filters::BlurPath> paths = {Filters::BlurPath::sse2};
    if (Filters::blurPathAvailable(Filters::BlurPath::avx2)) paths.push_back(Filters::BlurPath::avx2);
    const Filters::BlurPath saved = Filters::blurPath();
    for (const Case& c : cases) {
        Bitmap32 picture(c.w, c.h);
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x) {
                const uint32_t noise = Filters::hash(3, uint32_t(x), uint32_t(y));
                const uint32_t b = uint32_t(x * 255 / c.w) ^ (noise & 0x0F);
                const uint32_t g = uint32_t((x + 3 * y) % 256) ^ ((noise >> 8) & 0x1F);
                const uint32_t r = noise >> 24;
                picture(x, y) = 0xFF000000u | r << 16 | g << 8 | b;
            }
        std::vector<uint32_t> want(size_t(picture.count()));
        for (int64_t y = 0; y < c.h; ++y)
            for (int64_t x = 0; x < c.w; ++x)
                want[size_t(y * c.w + x)] = 0xFF000000u |
                                            uint32_t(bruteMedian(picture, x, y, c.radius, 16, false)) << 16 |
                                            uint32_t(bruteMedian(picture, x, y, c.radius, 8, false)) << 8 |
                                            bruteMedian(picture, x, y, c.radius, 0, false);
        for (Filters::BlurPath path : paths) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r " << c.radius << " path " << int(path));
            Filters::setBlurPath(path);
            FilterContext context = quietContext();
            EXPECT_EQ(Filters::median(picture, c.radius, context, 0, 1)->pixels(), want);
        }
    }
    Filters::setBlurPath(saved);
}

TEST(NoiseMedian, WorkedCases) {
    Bitmap32 speck(5, 5);
    speck.fill(0xFF000000u);
    speck(2, 2) = 0xFFFFFFFFu;
    FilterContext context = quietContext();
    const auto cleaned = Filters::median(speck, 1, context, 0, 1);
    EXPECT_TRUE(std::all_of(cleaned->px, cleaned->px + 25, [](uint32_t c) { return c == 0xFF000000u; }));

    // Two visible pixels of equal alpha, 10 and 20, beside a transparent one:
    // the halves weigh the same and the lower value wins.
    const Bitmap32 pair(3, 1, {grey(10, 128), grey(20, 128), 0x00FFFFFFu});
    EXPECT_EQ(channel(Filters::median(pair, 1, context, 0, 1)->px[1], 0), 10);
}

TEST(NoiseMedian, ProgressStaysWithinItsSpan) {
    const Bitmap32 picture = testpictures::randomPicture(30, 200, 5);
    std::atomic<int> reports{0}, outside{0};
    FilterContext context(std::make_shared<CancelToken>(), 0, 0, 1, [&](double p) {
        ++reports;
        if (p < 0.2 || p > 0.6) ++outside;
    });
    Filters::median(picture, 2, context, 0.2, 0.6);
    EXPECT_GT(reports.load(), 0);
    EXPECT_EQ(outside.load(), 0);
}

TEST(NoiseDust, ThresholdDecidesWhichPixelsTakeTheMedian) {
    Bitmap32 picture(7, 7);
    picture.fill(grey(100));
    picture(1, 1) = grey(140);  // differs from its median by 40
    picture(5, 5) = grey(141);  // by 41
    const auto median = runRow("median", picture, {1});
    EXPECT_EQ(runRow("dust", picture, {1, 0})->pixels(), median->pixels());
    EXPECT_EQ(runRow("dust", picture, {1, 255})->pixels(), picture.pixels());
    const auto dusted = runRow("dust", picture, {1, 40});
    EXPECT_EQ((*dusted)(1, 1), grey(140));  // equal to the threshold: kept
    EXPECT_EQ((*dusted)(5, 5), grey(100));  // above it: replaced
}

TEST(NoiseDespeckle, IsolatedSpecksGoAndEdgesStay) {
    struct Case {
        const char* name;
        int step;      // how far the marked pixels stand out, in one channel
        int length;    // of a horizontal line at row 4 from column 2
        std::vector<int> kept;  // columns of the line that keep their value
    };
    const Case cases[] = {
        {"speck", 100, 1, {}},
        {"line", 100, 5, {3, 4, 5}},
        {"weak line", 24, 5, {}},
        {"line at the step", 25, 5, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap32 picture(11, 9);
        picture.fill(0xFF506070u);
        for (int x = 2; x < 2 + c.length; ++x) picture(x, 4) = 0xFF506070u + uint32_t(c.step);
        const auto result = runRow("despeckle", picture, {});
        for (int64_t y = 0; y < 9; ++y)
            for (int64_t x = 0; x < 11; ++x) {
                const bool kept = y == 4 && std::find(c.kept.begin(), c.kept.end(), int(x)) != c.kept.end();
                EXPECT_EQ((*result)(x, y), kept ? picture(x, y) : 0xFF506070u) << x << "," << y;
            }
    }
}

// Add Noise

TEST(NoiseAdd, WorkedPixelAndReproducibility) {
    Bitmap32 picture(64, 48);
    picture.fill(0xFF808080u);
    // The streams of seed 1 at (0, 0).
    const uint32_t streams[] = {0x6C32FB, 0x64F453, 0x9FFC65, 0x48D299};
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(Filters::hash(4 + j, 0, 0) >> 8, streams[j]);
    const auto uniform = runRow("addnoise", picture, {100, 0, 0});
    EXPECT_EQ(uniform->px[0], 0xFFC04A59u);
    EXPECT_EQ(runRow("addnoise", picture, {100, 0, 0})->pixels(), uniform->pixels());

    // Another seed gives other noise.
    FilterContext seeded(std::make_shared<CancelToken>(), 0, 0, 2, nullptr);
    EXPECT_NE(Filters::addNoise(picture, 100, false, false, seeded)->pixels(), uniform->pixels());
}

TEST(NoiseAdd, MonochromaticKeepsGreyAndHighAmountsSaturate) {
    Bitmap32 picture(64, 48);
    picture.fill(0xFF808080u);
    for (double gaussian : {0.0, 1.0}) {
        SCOPED_TRACE(gaussian);
        const auto mono = runRow("addnoise", picture, {50, gaussian, 1});
        int changed = 0;
        for (int64_t i = 0; i < mono->count(); ++i) {
            const uint32_t c = mono->px[i];
            EXPECT_EQ(channel(c, 0), channel(c, 8));
            EXPECT_EQ(channel(c, 0), channel(c, 16));
            changed += c != 0xFF808080u;
        }
        EXPECT_GT(changed, mono->count() / 2);

        const auto loud = runRow("addnoise", picture, {400, gaussian, 0});
        int saturated = 0;
        for (int64_t i = 0; i < loud->count(); ++i)
            for (int shift : {0, 8, 16}) saturated += channel(loud->px[i], shift) == 0 || channel(loud->px[i], shift) == 255;
        EXPECT_GT(saturated, loud->count() * 3 / 2);
    }
}

TEST(NoiseAdd, GaussianNoiseIsSpreadAsItsDeviationSays) {
    Bitmap32 picture(200, 200);
    picture.fill(0xFF808080u);
    // Amount 10: sigma = 0.6 x 25.5 = 15.3 levels, far from the clamps.
    const auto noisy = runRow("addnoise", picture, {10, 1, 0});
    for (int shift : {0, 8, 16}) {
        double sum = 0, squares = 0;
        for (int64_t i = 0; i < noisy->count(); ++i) {
            const double d = channel(noisy->px[i], shift) - 128.0;
            sum += d;
            squares += d * d;
        }
        const double n = double(noisy->count());
        EXPECT_NEAR(sum / n, 0.0, 0.3) << shift;
        EXPECT_NEAR(std::sqrt(squares / n), 15.3, 0.4) << shift;
    }
}

// Reduce Noise

TEST(NoiseReduce, RadiusAndToleranceFromTheSliders) {
    struct Case {
        double strength, preserve;
        int64_t radius;
        float eps;
    };
    const Case cases[] = {
        {10, 0, 5, 4800.001f},
        {6, 60, 4, float(3 * 13.2 * 13.2) + 0.001f},
        {1, 100, 2, 3.001f},
        {2, 100, 2, 12.001f},
        {3, 50, 3, float(3 * 7.5 * 7.5) + 0.001f},
        {5, 100, 3, 75.001f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        EXPECT_EQ(Filters::reduceNoiseRadius(c.strength), c.radius);
        EXPECT_EQ(Filters::reduceNoiseEps(c.strength, c.preserve), c.eps);
    }
    EXPECT_NEAR(Filters::reduceNoiseEps(6, 60), 522.721f, 1e-3f);
}

TEST(NoiseReduce, StrengthZeroCopiesAndFlatGreyStays) {
    const Bitmap32 picture = testpictures::randomPicture(17, 13, 9);
    EXPECT_EQ(runRow("reducenoise", picture, {0, 60})->pixels(), picture.pixels());
    Bitmap32 flat(30, 20);
    flat.fill(0xFF3C8AD2u);
    for (double strength : {1.0, 6.0, 10.0}) EXPECT_EQ(runRow("reducenoise", flat, {strength, 0})->pixels(), flat.pixels());
}

TEST(NoiseReduce, SmoothsGrainAndKeepsStrongEdges) {
    // Grain of +-3 levels on two flat halves 60 | 200; the grain's variance is far
    // below the tolerance, the edge's far above it.
    Bitmap32 picture(40, 20);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 40; ++x) picture(x, y) = grey(uint32_t((x < 20 ? 60 : 200) + ((x * 3 + y * 5) % 7) - 3));
    const auto result = runRow("reducenoise", picture, {10, 100});
    double grainBefore = 0, grainAfter = 0;
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 8; ++x) {
            grainBefore += std::abs(channel(picture(x, y), 0) - 60);
            grainAfter += std::abs(channel((*result)(x, y), 0) - 60);
        }
    EXPECT_LT(grainAfter, grainBefore / 3);
    // Right at the edge the variance dwarfs the tolerance: the step survives.
    for (int64_t y = 0; y < 20; ++y) EXPECT_GT(channel((*result)(20, y), 0) - channel((*result)(19, y), 0), 100) << y;
}

TEST(SharpenFilters, UnsharpInOneSweepIsTheBlurredPlaneSharpened) {
    // Streamed below radius 2.5, a whole plane from there: the same pixels either way.
    // Mixed alpha; opaque, whose pieces come as colour alone without a threshold; and
    // opaque but for one pixel. Widths leave every tail of eight pixels.
    struct Picture {
        int64_t w, h;
        int kind; // 0 mixed, 1 opaque, 2 opaque but one pixel
    };
    const Picture pictures[] = {{1100, 23, 0}, {1100, 23, 1}, {1100, 23, 2}, {13, 9, 1}, {8, 5, 1}, {3, 4, 1}};
    for (const Picture& p : pictures) {
        Bitmap32 bitmap(p.w, p.h);
        for (int64_t i = 0; i < bitmap.count(); ++i) {
            const uint32_t z = Filters::hash(5, uint32_t(i), 1);
            bitmap.px[i] = p.kind > 0 ? z | 0xFF000000u : z & (i % 7 == 0 ? 0x00FFFFFFu : i % 7 == 1 ? 0x40FFFFFFu : ~0u);
        }
        if (p.kind == 2) bitmap(p.w / 3, p.h / 2) &= 0x40FFFFFFu;
        for (const std::vector<double>& values :
             {std::vector<double>{100, 2, 0}, {250, 0.4, 12}, {40, 2.49, 3}, {100, 3, 0}, {500, 1, 0}}) {
            SCOPED_TRACE(testing::Message() << p.w << " x " << p.h << " kind " << p.kind << ": " << values[0] << " "
                                            << values[1] << " " << values[2]);
            FilterContext context = quietContext();
            auto plane = Filters::pre(bitmap, context);
            Filters::gauss(*plane, bitmap.w, bitmap.h, values[1], context, 0, 1);
            const auto want = Filters::sharpened(bitmap, *plane, float(values[2]), float(values[0] / 100.0), context);
            EXPECT_EQ(runRow("unsharp", bitmap, values)->pixels(), want->pixels());
        }
    }
}

TEST(SharpenFilters, WideLinesAgreeWithThePixelFormula) {
    // Widths that leave every tail length; alpha 0, low and full; with and without a threshold.
    for (int64_t w : {1, 4, 7, 18, 33}) {
        Bitmap32 bitmap(w, 5);
        for (int64_t i = 0; i < bitmap.count(); ++i)
            bitmap.px[i] = Filters::hash(11, uint32_t(i), uint32_t(w)) &
                           (i % 6 == 0 ? 0x00FFFFFFu : i % 6 == 1 ? 0x05FFFFFFu : ~0u);
        FilterContext context = quietContext();
        auto mean = Filters::pre(bitmap, context);
        Filters::gauss(*mean, w, 5, 1.0, context, 0, 1);
        for (float threshold : {0.0f, 9.0f}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " threshold " << threshold);
            const float amount = 1.5f;
            const auto got = Filters::sharpened(bitmap, *mean, threshold, amount, context);
            for (int64_t i = 0; i < bitmap.count(); ++i) {
                const uint32_t c = bitmap.px[i];
                const Filters::Float4 m = mean->p[i];
                uint32_t want = c;
                if ((c >> 24) != 0 && m.a >= 0.03125f) {
                    const float k = 255.0f / m.a;
                    const float d[3] = {float(c & 0xFF) - m.b * k, float((c >> 8) & 0xFF) - m.g * k,
                                        float((c >> 16) & 0xFF) - m.r * k};
                    const float size = std::max(std::max(std::fabs(d[0]), std::fabs(d[1])), std::fabs(d[2]));
                    if (!(threshold > 0.0f && size < threshold)) {
                        want = c & 0xFF000000u;
                        for (int lane = 0; lane < 3; ++lane)
                            want |= uint32_t(Filters::kernelByte(d[lane] * amount + float((c >> (8 * lane)) & 0xFF)))
                                    << (8 * lane);
                    }
                }
                ASSERT_EQ(got->px[i], want) << "pixel " << i;
            }
        }
    }
}
