// Blend masks and exposure gains for panoramas and focus stacks.

#include "VintorEngine/Align/Align.hpp"

#include "ProcessorCount.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vintor {

namespace blendtests {
namespace {

using Align::Item;

// Every pixel holds the one colour, so overlaps show steps in brightness and no detail. The
// picture is handed out as const because items share it by pointer.
std::shared_ptr<const Bitmap32> solidPicture(int64_t w, int64_t h, uint32_t colour) {
    auto b = std::make_shared<Bitmap32>(w, h);
    b->fill(colour);
    return b;
}

// A generated scene with detail at several sizes, the same for every call.
uint32_t scenePixel(int64_t x, int64_t y) {
    // The waves add at most 50 + 30 + 15 = 95 to 128, so grey stays within 33 and 223. With the
    // offsets below, red reaches at most 243 and blue at least 8, so nothing clips at full
    // exposure and a scaled crop keeps its ratio to the original.
    const double v = 128 + 50 * std::sin(double(x) * 0.071) * std::cos(double(y) * 0.053) +
                     30 * std::sin(double(x + 2 * y) * 0.23) + 15 * std::cos(double(3 * x - y) * 0.61);
    const int g = Px::clamp(v);
    return Px::rgb(Px::clamp(g + 20), g, Px::clamp(g - 25));
}

// The scene's columns x0 ..< x0 + w, with every channel scaled by `exposure`.
std::shared_ptr<const Bitmap32> sceneCrop(int64_t x0, int64_t w, int64_t h, double exposure = 1) {
    // Column x of the crop shows scene column x0 + x. An item built from it must be placed at
    // canvas x = x0 for its content to line up with the other crops.
    auto b = std::make_shared<Bitmap32>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t p = scenePixel(x0 + x, y);
            (*b)(x, y) = Px::rgb(Px::clamp(Px::r(p) * exposure), Px::clamp(Px::g(p) * exposure),
                                 Px::clamp(Px::b(p) * exposure));
        }
    return b;
}

Align::Blended run(const std::vector<Item>& items, int64_t w, int64_t h, bool stack, bool seamless) {
    // Blending takes a cancel token. This one is never cancelled, so the calls made through here
    // run to the end.
    CancelToken cancel;
    return Align::blend(items, w, h, stack, seamless, cancel);
}

// The items drawn bottom first through their masks and gains, as callers do.
Bitmap32 composite(const std::vector<Item>& items, const Align::Blended& b, int64_t w, int64_t h) {
    Bitmap32 out(w, h);
    // Order matters: a later item is drawn over what the earlier ones left, so masks[j] and
    // gains[j] have to belong to items[j].
    for (size_t j = 0; j < items.size(); ++j) {
        const Bitmap32& pic = *items[j].pic;
        const auto& g = b.gains[j];
        for (int64_t y = 0; y < pic.h; ++y)
            for (int64_t x = 0; x < pic.w; ++x) {
                const int64_t cx = items[j].x + x, cy = items[j].y + y;
                // Pictures may reach past the canvas on any side. Their masks still cover the
                // whole picture, so the loop walks picture pixels and skips those that land
                // outside.
                if (cx < 0 || cy < 0 || cx >= w || cy >= h) continue;
                const uint32_t p = pic(x, y);
                // Gains scale the three colours and leave alpha alone. The mask then acts as the
                // strength of the whole pixel.
                const uint32_t lit = Px::pack(Px::a(p), Px::clamp(Px::r(p) * g[0]), Px::clamp(Px::g(p) * g[1]),
                                              Px::clamp(Px::b(p) * g[2]));
                out(cx, cy) = Px::over(out(cx, cy), lit, b.masks[j][size_t(y * pic.w + x)]);
            }
    }
    return out;
}

// Takes canvas coordinates and turns them into an index into the picture's own mask, row by row.
// With an item at x = 424, canvas column 511 is mask column 87. The position must lie on the
// picture, since nothing is checked here.
uint8_t maskAt(const Align::Blended& b, const std::vector<Item>& items, size_t j, int64_t cx, int64_t cy) {
    return b.masks[j][size_t((cy - items[j].y) * items[j].pic->w + (cx - items[j].x))];
}

// Mean of one channel over the canvas columns x0 ..< x1 of a placed picture.
double channelMean(const Item& item, int channel, int64_t x0, int64_t x1) {
    // The columns must lie on the picture and x0 must be below x1, or the sum reads outside the
    // bitmap or divides by zero. All rows of the picture count.
    double sum = 0;
    int64_t count = 0;
    for (int64_t y = 0; y < item.pic->h; ++y)
        for (int64_t cx = x0; cx < x1; ++cx) {
            const uint32_t p = (*item.pic)(cx - item.x, y);
            sum += channel == 0 ? Px::r(p) : channel == 1 ? Px::g(p) : Px::b(p);
            ++count;
        }
    return sum / double(count);
}

// The distance is the cheapest path of straight (3) and diagonal (4) steps to an
// uncovered position or past the grid's edge.
std::vector<float> chamferByHand(const std::vector<uint8_t>& cover, int64_t w, int64_t h) {
    // Compares each covered position with every possible target, which is slow but follows the
    // rule directly and so can judge the real distance map. Uncovered positions keep the 0 set
    // here.
    std::vector<float> out(cover.size(), 0.0f);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            if (!cover[size_t(y * w + x)]) continue;
            int64_t best = INT64_MAX;
            // The range runs one step past the grid on each side. One ring is enough, since
            // anything farther out costs more. It also means that a target is found even on a
            // fully covered map.
            for (int64_t ty = -1; ty <= h; ++ty)
                for (int64_t tx = -1; tx <= w; ++tx) {
                    const bool outside = tx < 0 || ty < 0 || tx >= w || ty >= h;
                    // The test for outside comes first, so the map is never read at an index
                    // beyond it.
                    if (!outside && cover[size_t(ty * w + tx)]) continue;
                    const int64_t dx = std::llabs(tx - x), dy = std::llabs(ty - y);
                    // The shorter axis is walked diagonally and the rest straight: 4 x min + 3 x
                    // (max - min) = 3 x max + min. For dx 3 and dy 1 that is 10, one diagonal and
                    // two straight steps.
                    best = std::min(best, 3 * std::max(dx, dy) + std::min(dx, dy));
                }
            out[size_t(y * w + x)] = float(best);
        }
    return out;
}

} // namespace
} // namespace blendtests

using namespace blendtests;

// Chamfer distance

TEST(AlignDistance, SmallMapsByHand) {
    struct Case {
        int64_t w, h;
        std::vector<uint8_t> cover;
        std::vector<float> expected;
    };
    // Any value but 0 counts as covered, hence the maps of 1, 9 and 255. The middle of the full 5
    // x 5 map is three straight steps from the outside, so 9. With a hole in the middle, its
    // diagonal neighbours get 4, which beats the 6 to the edge.
    const std::vector<Case> cases = {
        {1, 1, {255}, {3}},
        {1, 1, {0}, {0}},
        {5, 1, {255, 255, 255, 255, 255}, {3, 3, 3, 3, 3}},
        {3, 3, {255, 255, 255, 255, 255, 255, 255, 255, 255}, {3, 3, 3, 3, 6, 3, 3, 3, 3}},
        {5, 5, std::vector<uint8_t>(25, 1),
         {3, 3, 3, 3, 3, 3, 6, 6, 6, 3, 3, 6, 9, 6, 3, 3, 6, 6, 6, 3, 3, 3, 3, 3, 3}},
        {5, 5, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9},
         {3, 3, 3, 3, 3, 3, 4, 3, 4, 3, 3, 3, 0, 3, 3, 3, 4, 3, 4, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        EXPECT_EQ(Align::distance(c.cover, c.w, c.h), c.expected);
    }
}

TEST(AlignDistance, MatchesTheCheapestPathOnScatteredMaps) {
    uint32_t state = 12345;
    for (int round = 0; round < 6; ++round) {
        // The maps grow from 7 x 5 to 22 x 15: big enough for paths of many shapes, small enough
        // for the exhaustive comparison.
        const int64_t w = 7 + round * 3, h = 5 + round * 2;
        std::vector<uint8_t> cover(size_t(w * h));
        for (auto& v : cover) {
            state = state * 1664525u + 1013904223u;
            // The top byte is below 40 for about 40 in 256 positions, so roughly one in six is
            // uncovered.
            v = (state >> 24) < 40 ? 0 : 255;
        }
        SCOPED_TRACE(round);
        // Distances are small whole numbers, which a float holds exactly, so equality needs no
        // tolerance.
        EXPECT_EQ(Align::distance(cover, w, h), chamferByHand(cover, w, h));
    }
}

TEST(AlignDistance, AShortMapCountsItsMissingPositionsUncovered) {
    // Two values for four positions: the top row is covered and the bottom row counts as 0. The
    // top row still gets 3, one step from the edge.
    EXPECT_EQ(Align::distance({255, 255}, 2, 2), (std::vector<float>{3, 3, 0, 0}));
    EXPECT_TRUE(Align::distance({255}, 0, 5).empty());
}

// Masks and gains

TEST(AlignBlend, MasksHaveEachPicturesOwnSize) {
    const std::vector<Item> items = {{solidPicture(60, 40, Px::gray(90)), 0, 0},
                                     {solidPicture(60, 40, Px::gray(160)), 40, 0}};
    for (const bool stack : {false, true}) {
        SCOPED_TRACE(stack);
        const auto b = run(items, 100, 40, stack, false);
        ASSERT_EQ(b.masks.size(), 2u);
        // 60 x 40 = 2400 entries, the size of the picture and not of the 100 x 40 canvas.
        EXPECT_EQ(b.masks[0].size(), 2400u);
        EXPECT_EQ(b.masks[1].size(), 2400u);
        ASSERT_EQ(b.gains.size(), 2u);
        for (const auto& g : b.gains) EXPECT_EQ(g, (std::array<double, 3>{1, 1, 1}));
    }
}

TEST(AlignBlend, OnePictureOrSeamlessOffKeepsEveryGainAtOne) {
    // Seamless is on here, but a single picture has no neighbour to be matched with. Below, the
    // second picture is darker and overlaps, so it would be pulled if seamless were on.
    const std::vector<Item> one = {{sceneCrop(0, 120, 60), 0, 0}};
    EXPECT_EQ(run(one, 120, 60, false, true).gains, (std::vector<std::array<double, 3>>{{1, 1, 1}}));
    const std::vector<Item> two = {{sceneCrop(0, 120, 60), 0, 0}, {sceneCrop(60, 120, 60, 0.8), 60, 0}};
    EXPECT_EQ(run(two, 180, 60, false, false).gains, (std::vector<std::array<double, 3>>(2, {1, 1, 1})));
}

TEST(AlignBlend, TheDarkerPictureIsLiftedAndTheOtherLowered) {
    // The second crop starts at scene column 200 and is placed there, so columns 200 to 399 show
    // the same content in both, once at 0.8 of the brightness. A difference in tone there comes
    // from exposure alone.
    const std::vector<Item> items = {{sceneCrop(0, 400, 200), 0, 0}, {sceneCrop(200, 400, 200, 0.8), 200, 0}};
    const auto b = run(items, 600, 200, false, true);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(b.gains[0][k], 1.0);
        EXPECT_GT(b.gains[1][k], 1.0);
        EXPECT_GE(b.gains[0][k], 0.5);
        // The allowed range for a gain is checked from both sides: the lowered one stays at 0.5 or
        // more, the lifted one at 2 or less.
        EXPECT_LE(b.gains[1][k], 2.0);
        // Their tones meet in the overlap.
        const double normal = b.gains[0][k] * channelMean(items[0], k, 200, 400);
        const double darker = b.gains[1][k] * channelMean(items[1], k, 200, 400);
        // Before the gains the ratio is about 0.8. Afterwards it must lie within two percent of 1.
        EXPECT_NEAR(darker / normal, 1.0, 0.02);
    }
}

// Sampling every second working row and column: a two-column overlap gives one
// sampled column, so 38 rows give 19 samples and 40 rows give 20.
TEST(AlignBlend, FewerThanTwentySamplesExertNoPull) {
    struct Case {
        int64_t rows;
        bool pulled;
    };
    for (const Case c : {Case{38, false}, Case{40, true}}) {
        SCOPED_TRACE(c.rows);
        const std::vector<Item> items = {{solidPicture(60, c.rows, Px::gray(200)), 0, 0},
                                         {solidPicture(60, c.rows, Px::gray(160)), 58, 0}};
        const auto b = run(items, 118, c.rows, false, true);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b.gains[0][k] < 1.0, c.pulled);
            EXPECT_EQ(b.gains[1][k] > 1.0, c.pulled);
            // The two checks above would also accept a first gain over 1 or a second gain under 1,
            // so the case without pull asks for exactly 1.
            if (!c.pulled) {
                EXPECT_EQ(b.gains[0][k], 1.0);
                EXPECT_EQ(b.gains[1][k], 1.0);
            }
        }
    }
}

TEST(AlignBlend, APictureOverlappingNoOtherKeepsItsGains) {
    // The first two pictures end at canvas column 299 and the third begins at 400, so it shares no
    // column with either, although its content is darker.
    const std::vector<Item> items = {{sceneCrop(0, 200, 100), 0, 0},
                                     {sceneCrop(100, 200, 100, 0.8), 100, 0},
                                     {sceneCrop(0, 100, 100, 0.6), 400, 0}};
    const auto b = run(items, 500, 100, false, true);
    EXPECT_EQ(b.gains[2], (std::array<double, 3>{1, 1, 1}));
    // Shows that gains were worked out at all in this run, so the untouched third picture is not
    // just the result of an idle blend.
    EXPECT_GT(b.gains[1][1], 1.0);
}

// Two pictures 600 wide overlapping in canvas columns 424 ... 599: the seam runs
// where their distances to their own uncovered edges meet, between columns 511
// and 512, softened by a box of 12 working pixels on each side.
TEST(AlignBlend, ThePanoramaSeamLiesInTheMiddleOfTheBand) {
    const std::vector<Item> items = {{solidPicture(600, 300, Px::gray(100)), 0, 0},
                                     {solidPicture(600, 300, Px::gray(200)), 424, 0}};
    // At column 511 the first picture is 600 - 511 = 89 columns from its first uncovered one and
    // the second 511 - 423 = 88, so the first wins. At 512 the numbers swap. Row 150 is far enough
    // from top and bottom for the side edges to decide.
    const auto b = run(items, 1024, 300, false, false);
    const int64_t row = 150;
    // The softening window at 499 covers columns 487 to 511, all of the first picture. At 500 it
    // takes in column 512, the first label of the second picture.
    EXPECT_EQ(maskAt(b, items, 1, 499, row), 0);
    EXPECT_GT(maskAt(b, items, 1, 500, row), 0);
    // The window spans 499 to 523 and holds 12 labels of the second picture, from 512 on: 12 x 255
    // / 25 = 122.4. One column further there are 13, which gives 132.6 and so 133.
    EXPECT_EQ(maskAt(b, items, 1, 511, row), 122); // 12 of 25 labels
    EXPECT_EQ(maskAt(b, items, 1, 512, row), 133); // 13 of 25
    EXPECT_LT(maskAt(b, items, 1, 523, row), 255);
    EXPECT_EQ(maskAt(b, items, 1, 524, row), 255);
    // Starts at 425 because the check reads the column before, and 424 is the first one the second
    // picture has.
    for (int64_t cx = 425; cx < 600; ++cx) EXPECT_GE(maskAt(b, items, 1, cx, row), maskAt(b, items, 1, cx - 1, row));
    // The bottom picture shows at full strength wherever it lies.
    EXPECT_TRUE(std::all_of(b.masks[0].begin(), b.masks[0].end(), [](uint8_t m) { return m == 255; }));
    const Bitmap32 out = composite(items, b, 1024, 300);
    // Column 300 belongs to the first picture alone. Column 560 lies in the overlap but beyond the
    // softened seam, so the upper picture covers it fully.
    EXPECT_EQ(out(300, row), Px::gray(100));
    EXPECT_EQ(out(560, row), Px::gray(200));
    EXPECT_NEAR(Px::r(out(511, row)), 100 + 100 * 122 / 255.0, 1);
}

TEST(AlignBlend, LeavesNoSeeThroughGaps) {
    // Overlapping pictures with holes and faint pixels, some reaching off the canvas.
    auto holed = [](int64_t w, int64_t h, uint32_t seed) {
        auto b = std::make_shared<Bitmap32>(w, h);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // About an eighth of the pixels are clear and as many are faint. For the faint
                // ones the top byte is 30 to 59, so their alpha is 8 to 15, and the rest are
                // opaque.
                const int alpha = (seed >> 24) < 30 ? 0 : (seed >> 24) < 60 ? 1 + int(seed >> 26) : 255;
                (*b)(x, y) = Px::pack(alpha, 40 + int(x % 150), 90, 200 - int(y % 120));
            }
        return std::shared_ptr<const Bitmap32>(b);
    };
    // The pictures reach past the left, right and bottom edges of the 260 x 160 canvas. Different
    // seeds give them different patterns of holes.
    const std::vector<Item> items = {
        {holed(180, 120, 1), -20, 0}, {holed(150, 130, 2), 120, 10}, {holed(160, 100, 3), 60, 70}};
    for (const bool stack : {false, true}) {
        SCOPED_TRACE(stack);
        const auto b = run(items, 260, 160, stack, true);
        const Bitmap32 out = composite(items, b, 260, 160);
        for (int64_t cy = 0; cy < 160; ++cy)
            for (int64_t cx = 0; cx < 260; ++cx) {
                // A place counts as solid when at least one picture has alpha 128 or more there.
                // The masks must then pass enough of the pictures for the composite to be fully
                // opaque, even if the picture winning that region has a hole.
                const bool solid = std::any_of(items.begin(), items.end(), [&](const Item& it) {
                    const int64_t x = cx - it.x, y = cy - it.y;
                    return x >= 0 && y >= 0 && x < it.pic->w && y < it.pic->h && Px::a((*it.pic)(x, y)) >= 128;
                });
                if (solid) {
                    ASSERT_EQ(Px::a(out(cx, cy)), 255) << cx << "," << cy;
                }
            }
    }
}

// Left of the middle the first picture carries the detail, right of it the second.
TEST(AlignBlend, AFocusStackTakesEachPlaceFromTheSharperPicture) {
    auto halfSharp = [](bool sharpLeft) {
        auto b = std::make_shared<Bitmap32>(400, 120);
        for (int64_t y = 0; y < 120; ++y)
            for (int64_t x = 0; x < 400; ++x) {
                // For sharpLeft the detail is where x is below 200, otherwise where it is not, so
                // the two pictures carry complementary halves of the same scene and plain grey
                // elsewhere.
                const bool sharp = (x < 200) == sharpLeft;
                (*b)(x, y) = sharp ? scenePixel(x, y) : Px::gray(128);
            }
        return std::shared_ptr<const Bitmap32>(b);
    };
    const std::vector<Item> items = {{halfSharp(true), 0, 0}, {halfSharp(false), 0, 0}};
    const auto b = run(items, 400, 120, true, false);
    const Bitmap32 out = composite(items, b, 400, 120);
    for (int64_t y = 10; y < 110; ++y)
        for (int64_t x = 10; x < 390; ++x) {
            // The band of 14 columns to either side of the middle is left out, since the mask
            // changes over there. The outer 10 pixels are left out by the loops.
            if (x > 185 && x < 215) continue;
            ASSERT_EQ(maskAt(b, items, 1, x, y), x < 200 ? 0 : 255) << x << "," << y;
            // With the right picture chosen on both sides, the composite gives back the whole
            // scene exactly, which also needs gains of 1.
            ASSERT_EQ(out(x, y), scenePixel(x, y)) << x << "," << y;
        }
}

// A picture's own edge against transparency is no sign of focus: a flat picture
// with a see-through strip never wins over a detailed one.
TEST(AlignBlend, AFocusStackIgnoresAPicturesOwnEdge) {
    // The detail is only a few grey levels around 120, far weaker than the step from grey 200 to
    // nothing at column 60 of the flat picture. If that step counted as sharpness, the flat
    // picture would win beside it.
    auto faint = std::make_shared<Bitmap32>(300, 100);
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 300; ++x)
            (*faint)(x, y) = Px::gray(120 + int(4 * std::sin(double(x) * 0.9) * std::cos(double(y) * 0.7)));
    auto flat = std::make_shared<Bitmap32>(300, 100);
    flat->fill(Px::gray(200));
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 60; ++x) (*flat)(x, y) = 0;
    const std::vector<Item> items = {{faint, 0, 0}, {flat, 0, 0}};
    const auto b = run(items, 300, 100, true, false);
    EXPECT_TRUE(std::all_of(b.masks[1].begin(), b.masks[1].end(), [](uint8_t m) { return m == 0; }));
}

// Two identical pictures tie at every place. The lower one keeps all of them and the upper mask is
// 0 throughout, for panoramas and stacks alike.
TEST(AlignBlend, EqualPrioritiesGoToTheEarlierPicture) {
    for (const bool stack : {false, true}) {
        SCOPED_TRACE(stack);
        const std::vector<Item> items = {{sceneCrop(0, 120, 80), 0, 0}, {sceneCrop(0, 120, 80), 0, 0}};
        const auto b = run(items, 120, 80, stack, false);
        EXPECT_TRUE(std::all_of(b.masks[0].begin(), b.masks[0].end(), [](uint8_t m) { return m == 255; }));
        EXPECT_TRUE(std::all_of(b.masks[1].begin(), b.masks[1].end(), [](uint8_t m) { return m == 0; }));
    }
}

// On a 2048-wide canvas the working grid is half size: working column c stands for
// canvas column 2c + 1, and canvas column 101 lies a quarter of the way from working
// column 50 to 51.
TEST(AlignBlend, AlphaDecidesWhatAMaskMayHold) {
    auto pic = std::make_shared<Bitmap32>(2058, 40);
    pic->fill(Px::gray(150));
    for (int64_t y = 0; y < 40; ++y) {
        (*pic)(10 + 101, y) = Px::pack(100, 150, 150, 150); // faint, its working column uncovered
        (*pic)(10 + 300, y) = 0;
    }
    // The picture starts 10 columns left of the canvas, so canvas column c is picture column c +
    // 10, which is why the edits above add 10.
    const std::vector<Item> items = {{pic, -10, 0}};
    const auto b = run(items, 2048, 40, false, false);
    for (int64_t y = 0; y < 40; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(maskAt(b, items, 0, 101, y), 64); // 255 / 4, interpolated and never forced
        // Column 100 touches the same uncovered working column, but its own pixel is opaque, so
        // the mask is raised to full. Column 300 has alpha 0 and gets 0.
        EXPECT_EQ(maskAt(b, items, 0, 100, y), 255);
        EXPECT_EQ(maskAt(b, items, 0, 300, y), 0);
        for (int64_t x = 0; x < 10; ++x) EXPECT_EQ(b.masks[0][size_t(y * 2058 + x)], 0); // off the canvas
    }
}

TEST(AlignBlend, MissingOrEmptyPicturesGetEmptyMasks) {
    // A missing picture, one without pixels and one far off the canvas, around a single visible
    // picture. The results must keep one entry per item, so that indices still fit the list.
    const std::vector<Item> items = {{nullptr, 0, 0},
                                     {solidPicture(50, 30, Px::gray(80)), 0, 0},
                                     {std::make_shared<Bitmap32>(0, 0), 5, 5},
                                     {solidPicture(50, 30, Px::gray(80)), INT64_MIN / 2, 0}};
    const auto b = run(items, 50, 30, false, true);
    ASSERT_EQ(b.masks.size(), 4u);
    EXPECT_TRUE(b.masks[0].empty());
    EXPECT_TRUE(std::all_of(b.masks[1].begin(), b.masks[1].end(), [](uint8_t m) { return m == 255; }));
    EXPECT_TRUE(b.masks[2].empty());
    // The picture far away still gets a mask of its full size, 50 x 30 = 1500 entries, all 0.
    EXPECT_EQ(b.masks[3], std::vector<uint8_t>(1500, 0));
    for (const auto& g : b.gains) EXPECT_EQ(g, (std::array<double, 3>{1, 1, 1}));
    EXPECT_EQ(run({}, 50, 30, false, true).masks.size(), 0u);
}

TEST(AlignBlend, AStoppedBlendThrows) {
    const std::vector<Item> items = {{sceneCrop(0, 100, 50), 0, 0}, {sceneCrop(50, 100, 50), 50, 0}};
    CancelToken stopped;
    // Cancelled before the call, so the blend has to notice the token and give up with the error
    // instead of returning part of a result.
    stopped.cancel();
    EXPECT_THROW(Align::blend(items, 150, 50, false, true, stopped), CancelledError);
}

TEST(AlignBlend, SameMasksAndGainsWhateverTheThreads) {
    const std::vector<Item> items = {{sceneCrop(0, 700, 300), 0, 0},
                                     {sceneCrop(500, 700, 300, 0.85), 500, 20},
                                     {sceneCrop(1000, 700, 300, 1.1), 1000, -15}};
    for (const bool stack : {false, true}) {
        SCOPED_TRACE(stack);
        std::vector<Align::Blended> results;
        // The 8 appears twice, so that two runs on the same count are compared as well as runs on
        // different counts.
        for (const int processors : {1, 2, 8, 8}) {
            // Has to stay alive through the run below, and goes at the end of each round, before
            // the next count is set.
            testpictures::Processors pretend(processors);
            results.push_back(run(items, 1700, 320, stack, true));
        }
        for (size_t k = 1; k < results.size(); ++k) {
            // Exact equality, gains included: sums of doubles change with the order of adding, so
            // the order must not depend on the threads.
            EXPECT_EQ(results[k].masks, results[0].masks);
            EXPECT_EQ(results[k].gains, results[0].gains);
        }
    }
}

} // namespace vintor
