/*
 * Runs the seven Stylize filters by id on tiny pictures whose results can be worked out by hand,
 * and on random pictures for properties that hold whatever the content. A shared table of ids and
 * parameter values drives the checks on cancelling, size and alpha; sections for the single
 * filters follow. Most tests go through one helper that makes a new context per run, so the seed
 * is the only thing that varies between two runs with the same input. Oil Paint is also compared
 * with a slow direct count, while Diffuse is read back through pictures whose colours are pixel
 * indices. The expected numbers for Diffuse and Wind depend on the seed and the hash, so a change
 * to either kernel's random choice shows up here.
 */
#include "../Support/FilterContexts.hpp"
#include "VintorEngine/Filters/StylizeKernels.hpp"

#include "TestPictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vintor;

namespace {

using TestSupport::quietContext;

// Makes a new context for each run, so no cancel token or progress state carries over from one
// call to the next. The default seed of 1 is the one the fixed Diffuse and Wind results belong to.
std::shared_ptr<Bitmap32> runStylize(const std::string& id, const Bitmap32& bitmap, const std::vector<double>& values,
                                     int64_t seed = 1) {
    FilterContext context = quietContext();
    context.seed = seed;
    return TestSupport::runKernel(id, bitmap, values, context);
}

// Shifts bind tighter than the bitwise or, so this packs alpha, red, green, blue from the top byte
// down. Both arguments must be at most 255, since a larger v would spill into the next channel.
uint32_t stylizeGrey(uint32_t v, uint32_t alpha = 255) { return alpha << 24 | v << 16 | v << 8 | v; }

// A picture in which every pixel's blue and green bytes give its own index.
Bitmap32 stylizeIndexed(int64_t w, int64_t h) {
    std::vector<uint32_t> pixels(size_t(w * h));
    // The alpha byte is opaque and the index fills the 24 bits below it, so indices stay unique
    // and readable up to 2^24 pixels. In a picture 5 wide, colour 0xFF00000A is index 10: column 0
    // of row 2.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i);
    return Bitmap32(w, h, pixels);
}

// One filter with parameter values it can run with, in the order its kernel takes them.
// reportsProgress tells the cancel test whether it can cancel from inside the run by way of a
// progress report.
struct StylizeRowCase {
    std::string id;
    std::vector<double> values;
    bool reportsProgress;
};
// Tests that loop over this table pick up a new row by themselves. The alpha test looks its rows
// up by id instead and dereferences the match, so the ids it names have to stay in here.
const std::vector<StylizeRowCase> everyStylizeRow = {
    {"emboss", {135, 3, 100}, true},    {"findedges", {}, true}, {"glowingedges", {2, 6, 5}, true},
    {"solarize", {}, false},            {"oilpaint", {4, 24}, true}, {"diffuse", {}, false},
    {"wind", {25, 1}, true},
};

// Oil Paint counted directly: the (2r + 1) square with clamped edges, each
// visible pixel's alpha and alpha-weighted colour into its luminance bin.
uint32_t bruteOilPaint(const Bitmap32& b, int64_t x, int64_t y, int64_t r, int64_t levels) {
    // Each bin holds the alpha sum first, then the alpha-weighted blue, green and red sums.
    // Keeping the alpha sum lets the mean colour be formed by one division at the end.
    std::vector<std::array<int64_t, 4>> bins(size_t(levels), {0, 0, 0, 0});
    for (int64_t dy = -r; dy <= r; ++dy)
        for (int64_t dx = -r; dx <= r; ++dx) {
            const uint32_t c = b.clamped(x + dx, y + dy);
            const int64_t a = c >> 24, blue = c & 0xFF, green = (c >> 8) & 0xFF, red = (c >> 16) & 0xFF;
            if (a == 0) continue;
            // The weights add up to 256, so a grey of v gives exactly v: (256v + 128) >> 8. The
            // result stays within 0 to 255, which the bin index below relies on.
            const int64_t lum = (77 * red + 150 * green + 29 * blue + 128) >> 8;
            // The product is taken before the shift. As lum is at most 255, the index stays below
            // levels: with 2 levels, 127 * 2 >> 8 is bin 0 and 128 * 2 >> 8 is bin 1.
            auto& bin = bins[size_t(lum * levels >> 8)];
            bin[0] += a;
            bin[1] += blue * a;
            bin[2] += green * a;
            bin[3] += red * a;
        }
    size_t best = 0;
    // The strict comparison keeps the lowest bin when several weigh the same. The kernel has to
    // break ties the same way for the two results to match.
    for (size_t i = 1; i < bins.size(); ++i)
        if (bins[i][0] > bins[best][0]) best = i;
    const uint32_t p = b(x, y);
    const int64_t t = bins[best][0];
    // A zero weight means the whole window is transparent, and returning here also keeps the
    // divisions below from dividing by zero. A transparent centre keeps its colour bytes even when
    // its neighbours are visible.
    if (t == 0 || (p >> 24) == 0) return p;
    const auto& s = bins[best];
    // Adding half the divisor rounds halves up. Opaque greys 200 and 221 give a sum of 107355 and
    // a weight of 510, so (107355 + 255) / 510 is 211 for a mean of 210.5.
    return (p & 0xFF000000u) | uint32_t((s[3] + t / 2) / t) << 16 | uint32_t((s[2] + t / 2) / t) << 8 |
           uint32_t((s[1] + t / 2) / t);
}

} // namespace

// Every row

TEST(StylizeRows, CancelledTokenThrowsBeforeAndDuringTheRunAndLeavesTheSource) {
    const Bitmap32 picture = testpictures::randomPicture(40, 40, 5);
    const std::vector<uint32_t> before = picture.pixels();
    for (const StylizeRowCase& row : everyStylizeRow) {
        SCOPED_TRACE(row.id);
        auto token = std::make_shared<CancelToken>();
        // Cancelled before the kernel starts, so even the filters that report no progress have to
        // look at the token at least once.
        token->cancel();
        FilterContext cancelled = quietContext(token);
        EXPECT_THROW(TestSupport::runKernel(row.id, picture, row.values, cancelled), CancelledError);
        if (row.reportsProgress) {
            // Cancelled from the first progress report, on a worker.
            auto later = std::make_shared<CancelToken>();
            // The callback holds its own reference to the token, and the first report cancels it
            // while the kernel is at work. The kernel must therefore look at the token again after
            // reporting, or the run would finish without throwing.
            FilterContext during(later, 0, 0, 1, [later](double) { later->cancel(); });
            EXPECT_THROW(TestSupport::runKernel(row.id, picture, row.values, during), CancelledError);
            // Shows that a progress report really arrived, as nothing else cancels this token.
            EXPECT_TRUE(later->isCancelled());
        }
        // Compared after the cancelled runs of each row, so a kernel that wrote into its input
        // before throwing is named by the trace.
        EXPECT_EQ(picture.pixels(), before);
    }
}

TEST(StylizeRows, TheTableRunsEveryRowAndKeepsTheSize) {
    const Bitmap32 picture = testpictures::randomPicture(17, 9, 2);
    for (const StylizeRowCase& row : everyStylizeRow) {
        SCOPED_TRACE(row.id);
        auto kind = Filters::get(row.id);
        // Stops the test for an unknown id, because the next line dereferences the entry.
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->menu, "Stylize");
        FilterContext context = quietContext();
        const auto result = kind->run(picture, row.values, context);
        EXPECT_EQ(result->w, 17);
        EXPECT_EQ(result->h, 9);
    }
}

// Diffuse and Wind are left out because they take whole pixels or blend alpha from elsewhere.
// Solarize keeps alpha but mirrors the colour bytes of transparent pixels as well, so it is exempt
// from the second check only.
TEST(StylizeRows, AlphaIsKeptAndTransparentPixelsStayWhole) {
    const Bitmap32 picture = testpictures::randomPicture(21, 13, 9);
    for (const char* id : {"emboss", "findedges", "glowingedges", "oilpaint", "solarize"}) {
        SCOPED_TRACE(id);
        // c.id is a std::string, so comparing it with the literal compares text and not addresses.
        const auto& row = *std::find_if(everyStylizeRow.begin(), everyStylizeRow.end(),
                                        [&](const StylizeRowCase& c) { return c.id == id; });
        const auto result = runStylize(id, picture, row.values);
        for (int64_t i = 0; i < picture.count(); ++i) {
            EXPECT_EQ(result->px[i] >> 24, picture.px[i] >> 24) << i;
            if ((picture.px[i] >> 24) == 0 && row.id != "solarize") {
                EXPECT_EQ(result->px[i], picture.px[i]) << i;
            }
        }
    }
}

// Solarize

TEST(StylizeSolarize, ChannelsFrom128AreMirroredOnEveryPixel) {
    struct Case {
        uint32_t in, out;
    };
    // A channel v of 128 or more becomes 255 - v, each channel by itself: in 0x80C87F00, red 200
    // turns into 55 (0x37) while green 127 stays. 127 and 128 therefore both end at 127.
    const Case cases[] = {
        {stylizeGrey(127), stylizeGrey(127)},       {stylizeGrey(128), stylizeGrey(127)},   {stylizeGrey(255), stylizeGrey(0)},
        {stylizeGrey(0), stylizeGrey(0)},           {0x80C87F00u, 0x80377F00u},  // alpha kept, channels apart
        {0x00FF8010u, 0x00007F10u},   // transparent pixels too
    };
    std::vector<uint32_t> in, out;
    for (const Case& c : cases) {
        in.push_back(c.in);
        out.push_back(c.out);
    }
    const Bitmap32 picture(int64_t(in.size()), 1, in);
    EXPECT_EQ(runStylize("solarize", picture, {})->pixels(), out);

    // After one pass no channel is above 127, so a second pass finds nothing to mirror and must
    // return the same picture.
    const Bitmap32 random = testpictures::randomPicture(30, 20, 4);
    const auto once = runStylize("solarize", random, {});
    EXPECT_EQ(runStylize("solarize", *once, {})->pixels(), once->pixels());
}

// Emboss

TEST(StylizeEmboss, WorkedValues) {
    // Two black and two grey pixels. At both ends one sample falls outside and is clamped to the
    // end pixel, so the two samples are equal there and the result is the middle grey 128.
    const std::vector<uint32_t> step = {stylizeGrey(0), stylizeGrey(0), stylizeGrey(100), stylizeGrey(100)};
    struct Case {
        const char* what;
        int64_t w, h;
        std::vector<uint32_t> in;
        std::vector<double> values;
        std::vector<uint32_t> expected;
    };
    // The values are angle, height and amount in percent. Height is the full distance between the
    // two samples: at height 1 they lie at x - 0.5 and x + 0.5, so pixel 1 reads 0 and 50 and
    // gives 0 - 50 + 128 = 78. An amount of 30 scales the difference of 100 to 30, giving 98.
    // Angle 90 reads along the column with up as positive, which turns the sign round and gives
    // 228.
    const Case cases[] = {
        // Samples one pixel either side: 0 - 100 + 128.
        {"across a step", 4, 1, step, {0, 2, 100}, {stylizeGrey(128), stylizeGrey(28), stylizeGrey(28), stylizeGrey(128)}},
        {"the other way", 4, 1, step, {180, 2, 100}, {stylizeGrey(128), stylizeGrey(228), stylizeGrey(228), stylizeGrey(128)}},
        // Half a pixel either side: the samples blend neighbours.
        {"between pixels", 4, 1, step, {0, 1, 100}, {stylizeGrey(128), stylizeGrey(78), stylizeGrey(78), stylizeGrey(128)}},
        {"amount 30 %", 4, 1, step, {0, 2, 30}, {stylizeGrey(128), stylizeGrey(98), stylizeGrey(98), stylizeGrey(128)}},
        {"amount 200 % clamps", 4, 1, step, {0, 2, 200}, {stylizeGrey(128), stylizeGrey(0), stylizeGrey(0), stylizeGrey(128)}},
        {"upwards", 1, 4, step, {90, 2, 100}, {stylizeGrey(128), stylizeGrey(228), stylizeGrey(228), stylizeGrey(128)}},
        {"red only",
         4,
         1,
         {0xFF000000u, 0xFF000000u, 0xFF640000u, 0xFF640000u},
         {0, 2, 100},
         {0xFF808080u, 0xFF1C8080u, 0xFF1C8080u, 0xFF808080u}},
        // The transparent neighbour's sample falls back to the pixel's own colour.
        {"beside transparency", 2, 1, {stylizeGrey(200), 0x00123456u}, {0, 2, 100}, {stylizeGrey(128), 0x00123456u}},
        {"flat, half covered", 3, 2, std::vector<uint32_t>(6, stylizeGrey(200, 128)), {135, 3, 100},
         std::vector<uint32_t>(6, stylizeGrey(128, 128))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runStylize("emboss", Bitmap32(c.w, c.h, c.in), c.values)->pixels(), c.expected);
    }
}

// An amount of 500 multiplies any difference between the samples by five, so even a slight
// blending error would show. Height 100 puts both samples far outside the 11 x 7 picture, where
// clamping must still give the flat colour.
TEST(StylizeEmboss, FlatOpaqueAreaIsMidGreyAtAnyAngle) {
    Bitmap32 flat(11, 7);
    flat.fill(0xFF3C9A11u);
    for (double angle : {-180.0, -45.0, 0.0, 30.0, 135.0})
        for (double height : {1.0, 3.0, 100.0}) {
            SCOPED_TRACE(angle);
            SCOPED_TRACE(height);
            EXPECT_EQ(runStylize("emboss", flat, {angle, height, 500})->pixels(),
                      std::vector<uint32_t>(size_t(flat.count()), stylizeGrey(128)));
        }
}

// Find Edges

TEST(StylizeFindEdges, WorkedValues) {
    struct Case {
        const char* what;
        int64_t w, h;
        std::vector<uint32_t> in;
        std::vector<uint32_t> expected;
    };
    // A result is 255 minus 0.75 times the gradient length, per channel. With one row, the rows
    // above and below clamp to it, so the weights 1, 2, 1 all see the red step: 4 * 20 = 80, times
    // 0.75 is 60, and 255 - 60 is 195 (0xC3). At the sides of the bright centre the length is 40,
    // giving 225.
    const Case cases[] = {
        // Red steps by 20: gx = 80 in the red channel, 255 - 60.
        {"red step", 3, 1, {0xFF000000u, 0xFF000000u, 0xFF140000u}, {0xFFFFFFFFu, 0xFFC3FFFFu, 0xFFC3FFFFu}},
        // A bright centre: gx = gy = 20 at the corners (255 - 0.75 √800),
        // 40 along one axis at the sides, nothing at the centre itself.
        {"bright centre",
         3,
         3,
         {stylizeGrey(0), stylizeGrey(0), stylizeGrey(0), stylizeGrey(0), stylizeGrey(20), stylizeGrey(0), stylizeGrey(0), stylizeGrey(0), stylizeGrey(0)},
         {stylizeGrey(234), stylizeGrey(225), stylizeGrey(234), stylizeGrey(225), stylizeGrey(255), stylizeGrey(225), stylizeGrey(234), stylizeGrey(225), stylizeGrey(234)}},
        {"flat, alpha 80", 2, 2, std::vector<uint32_t>(4, stylizeGrey(50, 80)), std::vector<uint32_t>(4, stylizeGrey(255, 80))},
        // A transparent hole keeps its bytes and makes no edge around it.
        {"hole",
         3,
         3,
         {stylizeGrey(50), stylizeGrey(50), stylizeGrey(50), stylizeGrey(50), 0x00FFFFFFu, stylizeGrey(50), stylizeGrey(50), stylizeGrey(50), stylizeGrey(50)},
         {stylizeGrey(255), stylizeGrey(255), stylizeGrey(255), stylizeGrey(255), 0x00FFFFFFu, stylizeGrey(255), stylizeGrey(255), stylizeGrey(255), stylizeGrey(255)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runStylize("findedges", Bitmap32(c.w, c.h, c.in), {})->pixels(), c.expected);
    }
}

// Glowing Edges

TEST(StylizeGlowingEdges, WorkedValues) {
    // A grey step 0 to 90, lightly blurred (smoothness 1: three weights), then
    // the difference of the samples r either side times the gain.
    const Bitmap32 step(6, 1, {stylizeGrey(0), stylizeGrey(0), stylizeGrey(0), stylizeGrey(90), stylizeGrey(90), stylizeGrey(90)});
    struct Case {
        std::vector<double> values;
        std::vector<uint32_t> expected;
    };
    // The values are the width of the edge, brightness and smoothness. At r 1, brightness 6 gives
    // a gain of 1.6, so the full step of 90 would be 144; the blur leaks a little of it to the
    // next pixel, hence 143 and 1. At r 2 the middle pixels see the whole step, 90 * 1.6 / √2 =
    // 102. Brightness 20 gives about 480 there, held to 255.
    const Case cases[] = {
        {{1, 6, 1}, {stylizeGrey(0), stylizeGrey(1), stylizeGrey(143), stylizeGrey(143), stylizeGrey(1), stylizeGrey(0)}},   // r 1, gain 1.6
        {{3, 6, 1}, {stylizeGrey(0), stylizeGrey(101), stylizeGrey(102), stylizeGrey(102), stylizeGrey(101), stylizeGrey(0)}},  // r 2, gain 1.6 / √2
        {{1, 20, 1}, {stylizeGrey(0), stylizeGrey(2), stylizeGrey(255), stylizeGrey(255), stylizeGrey(2), stylizeGrey(0)}},  // gain 16 / 3
        {{1, 0, 1}, std::vector<uint32_t>(6, stylizeGrey(0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values[0]);
        SCOPED_TRACE(c.values[1]);
        EXPECT_EQ(runStylize("glowingedges", step, c.values)->pixels(), c.expected);
    }
}

TEST(StylizeGlowingEdges, NoBrightnessGivesBlackThatKeepsItsAlpha) {
    const Bitmap32 picture = testpictures::randomPicture(19, 15, 6);
    for (double smoothness : {1.0, 15.0}) {  // the exact kernel and the box passes
        const auto result = runStylize("glowingedges", picture, {5, 0, smoothness});
        for (int64_t i = 0; i < picture.count(); ++i) {
            const uint32_t p = picture.px[i];
            // Visible pixels lose their colour and keep their alpha, while a transparent pixel
            // comes back with its hidden colour bytes unchanged.
            EXPECT_EQ(result->px[i], (p >> 24) == 0 ? p : (p & 0xFF000000u)) << i;
        }
    }
    // A flat picture has no edges, so full black is expected up to the border. Had the blur
    // darkened the rim, the high brightness would make that visible.
    Bitmap32 flat(9, 9);
    flat.fill(0xFF80C040u);
    EXPECT_EQ(runStylize("glowingedges", flat, {2, 20, 8})->pixels(),
              std::vector<uint32_t>(81, 0xFF000000u));
}

// Oil Paint

TEST(StylizeOilPaint, TwoLevelsWorkedValues) {
    struct Case {
        const char* what;
        std::vector<uint32_t> in;
        std::vector<uint32_t> expected;
    };
    // Radius 1 on a single row sees that row three times, so the counts triple but the means don't
    // change. For the split case the last pixel's window holds 128, 200 and 200, a mean of 176. In
    // the tie, the middle window weighs 2 * 100 * 3 against 200 * 3.
    const Case cases[] = {
        // 60 falls in the lower half, 128 and 200 in the upper one.
        {"split at 128", {stylizeGrey(60), stylizeGrey(128), stylizeGrey(200)}, {stylizeGrey(60), stylizeGrey(164), stylizeGrey(176)}},
        // The mean of 200 and 221 rounds half up.
        {"rounding", {stylizeGrey(200), stylizeGrey(100), stylizeGrey(221)}, {stylizeGrey(200), stylizeGrey(211), stylizeGrey(221)}},
        // Both bins weigh 600: the lower wins; the pixel keeps its alpha.
        {"tie", {stylizeGrey(100, 100), stylizeGrey(200, 200), stylizeGrey(100, 100)}, {stylizeGrey(100, 100), stylizeGrey(100, 200), stylizeGrey(100, 100)}},
        {"transparent stays", {stylizeGrey(200), 0x00123456u, stylizeGrey(200)}, {stylizeGrey(200), 0x00123456u, stylizeGrey(200)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runStylize("oilpaint", Bitmap32(3, 1, c.in), {1, 2})->pixels(), c.expected);
    }
}

// Radius 12 makes a window 25 wide, larger than the 23 x 17 picture, so columns entering and
// leaving the sliding window are clamped at both sides. 24 levels don't divide 256 evenly, which
// tests bins of unequal width.
TEST(StylizeOilPaint, SlidingWindowMatchesADirectCount) {
    const Bitmap32 picture = testpictures::randomPicture(23, 17, 8);
    for (int64_t radius : {1, 4, 12})
        for (int64_t levels : {2, 24, 64}) {
            SCOPED_TRACE(radius);
            SCOPED_TRACE(levels);
            const auto result = runStylize("oilpaint", picture, {double(radius), double(levels)});
            for (int64_t y = 0; y < picture.h; ++y)
                for (int64_t x = 0; x < picture.w; ++x)
                    ASSERT_EQ((*result)(x, y), bruteOilPaint(picture, x, y, radius, levels)) << x << "," << y;
        }
}

// Diffuse

TEST(StylizeDiffuse, SeededWorkedValues) {
    // Which pixel each one takes, by index, for the seed every caller passes.
    const std::vector<uint32_t> expected = {10, 10, 4, 3, 2, 5, 10, 5, 4, 14, 11, 12, 7, 14, 4};
    const auto result = runStylize("diffuse", stylizeIndexed(5, 3), {});
    std::vector<uint32_t> taken;
    // Dropping the alpha byte leaves the index of the source pixel. The first pixel takes index
    // 10, two rows straight down in a picture 5 wide.
    for (uint32_t p : result->pixels()) taken.push_back(p & 0xFFFFFFu);
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(runStylize("diffuse", stylizeIndexed(5, 3), {})->pixels(), result->pixels());
    // A different seed must lead to different picks; the line above requires the same seed to
    // repeat them.
    EXPECT_NE(runStylize("diffuse", stylizeIndexed(5, 3), {}, 2)->pixels(), result->pixels());
}

TEST(StylizeDiffuse, RowsAreClampedToThePictureHeight) {
    // Short, wide pictures: many pixels near the bottom draw from 1 or 2 rows
    // below it; they must take the last row, whatever the random number was.
    for (int64_t h : {1, 2, 3}) {
        SCOPED_TRACE(h);
        const int64_t w = 64;
        // At most 64 * 3 pixels, so each index fits in the colour bytes and tells the source
        // column and row without doubt.
        const auto result = runStylize("diffuse", stylizeIndexed(w, h), {});
        int clampedBelow = 0;
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t i = int64_t((*result)(x, y) & 0xFFFFFFu);
                // Checked first, since an index outside the picture would make the column and row
                // below meaningless.
                ASSERT_LT(i, w * h);
                const int64_t sx = i % w, sy = i / w;
                EXPECT_LE(std::abs(sx - x), 2);
                EXPECT_LE(std::abs(sy - y), 2);
                // Adds one for a bottom-row pixel whose source is in the bottom row too. At height
                // 1 that is every pixel, as there is no other row to take from.
                clampedBelow += y == h - 1 && sy == h - 1;
            }
        EXPECT_GT(clampedBelow, 0);
    }
}

// Wind

TEST(StylizeWind, StrengthOneStreaksOnePixelDownwind) {
    // Black to white at x = 2 | 3 on every row; the hash picks the rows.
    const int64_t h = 16;
    // The rows are all alike, so any difference between them in the result comes from the hash and
    // not from the content.
    std::vector<uint32_t> pixels;
    for (int64_t y = 0; y < h; ++y)
        for (uint32_t v : {0u, 0u, 0u, 255u, 255u, 255u}) pixels.push_back(stylizeGrey(v));
    const Bitmap32 picture(6, h, pixels);
    struct Case {
        double direction;
        int64_t column;
        std::vector<int64_t> rows;
    };
    const Case cases[] = {
        {1, 3, {0, 2, 12, 13}},         // from the left: the white pixel right of the edge takes half the black
        {0, 2, {0, 6, 8, 12, 14, 15}},  // from the right: the black pixel left of it takes half the white
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Starts from the source, so rows the hash passes over must come back unchanged. In the
        // chosen rows one pixel is the half-and-half blend of 0 and 255, which is 127.5 and rounds
        // to 128.
        std::vector<uint32_t> expected = pixels;
        for (int64_t y : c.rows) expected[size_t(y * 6 + c.column)] = stylizeGrey(128);
        EXPECT_EQ(runStylize("wind", picture, {1, c.direction})->pixels(), expected);
    }
}

TEST(StylizeWind, LongStreaksFadeOverTheirLength) {
    std::vector<uint32_t> row = {stylizeGrey(0), stylizeGrey(0), stylizeGrey(0)};
    // Fills only the nine new places with white, so the edge lies between columns 2 and 3.
    row.resize(12, stylizeGrey(255));
    std::vector<uint32_t> pixels = row;
    for (int i = 0; i < 2; ++i) pixels.insert(pixels.end(), row.begin(), row.end());
    const auto result = runStylize("wind", Bitmap32(12, 3, pixels), {25, 1});
    auto greys = [](std::vector<uint32_t> v) {
        std::vector<uint32_t> out;
        for (uint32_t g : v) out.push_back(stylizeGrey(g));
        return out;
    };
    // Along a streak of length n, the pixel at step k has k / (n + 1) of its own colour back. In
    // row 0 the first is 255 / 20 = 12.75, so 13, and the ninth 114.75, so 115. In row 2 the first
    // is 255 / 6 = 42.5, so 43, and the sixth pixel is plain white again.
    const std::vector<uint32_t> got = result->pixels();
    // Row 0 streaks 19 pixels (past the row's end), row 2 five; row 1 none.
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.begin() + 12),
              greys({0, 0, 0, 13, 26, 38, 51, 64, 77, 89, 102, 115}));
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 12, got.begin() + 24), row);
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 24, got.end()), greys({0, 0, 0, 43, 85, 128, 170, 213, 255, 255, 255, 255}));
}

TEST(StylizeWind, FlatPictureIsUnchangedAndStreaksCarryAlpha) {
    Bitmap32 flat(13, 5);
    flat.fill(0xFF7A3C99u);
    // Even at strength 100 there is no edge to start a streak from, so nothing may change.
    EXPECT_EQ(runStylize("wind", flat, {100, 1})->pixels(), flat.pixels());

    // Opaque white ending in transparency: the white blows into it.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 6; ++x) pixels.push_back(x < 3 ? stylizeGrey(255) : 0u);
    const auto result = runStylize("wind", Bitmap32(6, 16, pixels), {1, 1});
    int streaked = 0;
    for (int64_t y = 0; y < 16; ++y) {
        const uint32_t p = (*result)(3, y);
        if (p == 0) continue;
        // Half the alpha arrives, but the colour stays full white. Mixing in the zero colour bytes
        // of the transparent pixel would give a grey fringe instead.
        EXPECT_EQ(p, stylizeGrey(255, 128)) << y;
        ++streaked;
    }
    // Without this the loop would also pass if no row had been streaked at all.
    EXPECT_GT(streaked, 0);
}
