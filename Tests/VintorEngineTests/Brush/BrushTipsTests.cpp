/*
 * Checks brush tips from lookup by name through mip chains, level choice, bilinear sampling and
 * shading to the built-in drawings and their noise. Most tests build a small tip from known
 * numbers, so each expected value can be worked out by hand. The rest read the shared list from
 * BrushTips::all(), sometimes by position, so they lean on the order that the first test fixes.
 * The helpers supply index-valued pictures, an independent lattice hash, pixel centres and a
 * fingerprint for comparing whole pictures.
 */
#include "VintorEngine/Brush/BrushTips.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vintor {
namespace {

// Gathers the side lengths of a chain in order, so that one comparison covers both the number of
// levels and their sizes.
std::vector<int64_t> sidesOf(const std::vector<BrushTip::Level>& chain) {
    std::vector<int64_t> sides;
    for (const BrushTip::Level& level : chain) sides.push_back(level.n);
    return sides;
}

// A picture whose value is its index: every value tells where it came from.
std::vector<float> ramp(int64_t n) {
    // The side must not be negative: n * n would turn -3 into nine values. Indices stay exact as
    // floats up to 2^24, far above the sizes used here.
    std::vector<float> a(size_t(n * n));
    for (size_t i = 0; i < a.size(); ++i) a[i] = float(i);
    return a;
}

// The lattice hash written out independently, for checking noise at lattice points.
float latticeValue(uint32_t seed, uint32_t i, uint32_t j) {
    // Unsigned arithmetic wraps at 32 bits, and the hash depends on that. Negative lattice
    // positions arrive already converted to uint32_t, so -1 enters as 0xFFFFFFFF.
    uint32_t h = (i * 0x9E3779B1u) ^ (j * 0x85EBCA77u) ^ (seed * 0xC2B2AE3Du);
    h = h ^ (h >> 15);
    h = h * 0x2C1B3C6Du;
    h = h ^ (h >> 12);
    h = h * 0x297A2D39u;
    // The shifted part has 17 bits and the masked part 24, so the result is at most 16777215. Such
    // integers are exact in a float, and the quotient lies in 0...1 with both ends possible.
    return float((h & 0xFFFFFFu) ^ (h >> 15)) / 16777215.0f;
}

// Pixel centre of column or row p of a 128-pixel tip, in -1...1.
float centre(int p) { return (float(p) + 0.5f) / 128.0f * 2.0f - 1.0f; }

uint64_t fnv1a(const std::vector<float>& values) {
    uint64_t h = 0xcbf29ce484222325u;
    for (float v : values) {
        const uint32_t bits = std::bit_cast<uint32_t>(v);
        for (int byte = 0; byte < 4; ++byte) {
            // Bytes are taken by shifting, lowest first, so the hash does not depend on the byte
            // order of the machine.
            h ^= (bits >> (8 * byte)) & 0xFFu;
            h *= 0x100000001b3u;
        }
    }
    return h;
}

// Lookup

TEST(BrushTips, BuiltInTipsComeInTheirFixedOrder) {
    // Other tests here index the list by position, 0 for Chalk and 7 for Cloud, so inserting or
    // moving a tip breaks them as well.
    const std::vector<std::string> names{"Chalk", "Charcoal", "Spatter", "Leaf", "Grass",
                                         "Star", "Bristle", "Cloud", "Square"};
    const auto& tips = BrushTips::all();
    // Stops here when the sizes differ, since the loop below would otherwise index past the end of
    // a shorter list.
    ASSERT_EQ(tips.size(), names.size());
    for (size_t t = 0; t < names.size(); ++t) {
        EXPECT_EQ(tips[t]->name, names[t]);
        EXPECT_FALSE(tips[t]->shaded());
        EXPECT_EQ(BrushTips::get(names[t]), tips[t]);
    }
    // Built once: later calls hand out the same tips.
    EXPECT_EQ(&BrushTips::all(), &tips);
}

TEST(BrushTips, GetMatchesNamesExactly) {
    EXPECT_EQ(BrushTips::get("Chalk"), BrushTips::all().front());
    // Neither case nor a trailing space is forgiven, and a missing name, an empty one and an
    // unknown one all give null rather than a default tip.
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>("chalk"), std::optional<std::string>("Chalk "),
          std::optional<std::string>(""), std::optional<std::string>("Round")}) {
        EXPECT_EQ(BrushTips::get(name), nullptr) << name.value_or("(none)");
    }
}

TEST(BrushTips, AllIsTheSameListFromEveryThread) {
    // Each thread writes only its own element, so no lock is needed; the elements are read after
    // join, which makes the writes visible here. Run on its own, this test lets four threads race
    // for the first use of the list.
    std::vector<const void*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = BrushTips::get("Cloud").get(); });
    for (std::thread& thread : threads) thread.join();
    for (const void* p : seen) EXPECT_EQ(p, BrushTips::all()[7].get());
}

// Mip chains

TEST(BrushTipMips, SidesHalveDownToEightOrLess) {
    for (const BrushTipPtr& tip : BrushTips::all()) {
        // 128 is halved for as long as the side is above 8, which gives five levels; level indices
        // 0 to 4 in later tests refer to this chain.
        EXPECT_EQ(sidesOf(tip->mips), (std::vector<int64_t>{128, 64, 32, 16, 8})) << tip->name;
        EXPECT_EQ(tip->mips[0].a.size(), 128u * 128u) << tip->name;
    }
    struct Row {
        int64_t n;
        std::vector<int64_t> sides;
    };
    // A side above 8 is halved and rounded down: 20 gives 10, then 5, where it stops, and 9 still
    // gives 4. 8 and 6 stay single, and zero or negative sides give one level of side 0 rather
    // than an empty chain.
    const Row rows[] = {
        {20, {20, 10, 5}}, {6, {6}},     {8, {8}},         {9, {9, 4}}, {17, {17, 8}},
        {18, {18, 9, 4}},  {35, {35, 17, 8}}, {0, {0}}, {-3, {0}},
    };
    for (const Row& row : rows) {
        // A negative side squares to a positive count, so ramp(-3) would hold nine values;
        // clamping keeps the picture empty.
        const int64_t side = std::max<int64_t>(row.n, 0);
        const BrushTip tip("t", row.n, ramp(side));
        EXPECT_EQ(sidesOf(tip.mips), row.sides) << row.n;
        for (const BrushTip::Level& level : tip.mips) EXPECT_EQ(level.a.size(), size_t(level.n * level.n)) << row.n;
    }
}

TEST(BrushTipMips, LevelsAverageTwoByTwoBlocksAndDropAnOddEdge) {
    // 18 x 18 holding row * 18 + column: each 2 x 2 average is again linear in row and column.
    const BrushTip tip("t", 18, ramp(18));
    ASSERT_EQ(sidesOf(tip.mips), (std::vector<int64_t>{18, 9, 4}));
    // The block at (i, j) starts at 18 x 2i + 2j and adds offsets 0, 1, 18 and 19, whose mean is
    // 9.5. These numbers are exact in a float, so plain equality holds.
    for (int64_t i = 0; i < 9; ++i)
        for (int64_t j = 0; j < 9; ++j) EXPECT_EQ(tip.mips[1].a[size_t(i * 9 + j)], float(36 * i + 2 * j) + 9.5f);
    // From the 9 x 9 level: the ninth row and column are not used.
    for (int64_t i = 0; i < 4; ++i)
        for (int64_t j = 0; j < 4; ++j) EXPECT_EQ(tip.mips[2].a[size_t(i * 4 + j)], float(72 * i + 4 * j) + 28.5f);
}

TEST(BrushTipMips, ShortPicturesArePaddedAndLongOnesKeptWhole) {
    // The constructor pads with 0, while mipmap takes the padding value as its last argument.
    const BrushTip shortTip("t", 4, {1, 1, 1});
    EXPECT_EQ(shortTip.mips[0].a, (std::vector<float>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    auto filled = BrushTip::mipmap(2, {0.25f}, 0.5f);
    EXPECT_EQ(filled[0].a, (std::vector<float>{0.25f, 0.5f, 0.5f, 0.5f}));

    const BrushTip longTip("t", 2, {1, 2, 3, 4, 5});
    EXPECT_EQ(longTip.mips[0].n, 2);
    // The level keeps five values although its side is 2, so a.size() may exceed n * n. Sampling
    // goes by the side: (0.5, 0.5) is the centre of the texel in row 1, column 1, index 3, which
    // holds 4.
    EXPECT_EQ(longTip.mips[0].a.size(), 5u);
    EXPECT_FLOAT_EQ(BrushTip::sample(longTip.mips[0], 0.5f, 0.5f), 4.0f);

    // A padded 16 x 16 picture averages its zeros into the lower levels.
    const BrushTip padded("t", 16, std::vector<float>(16 * 8, 1.0f));
    // The ones fill rows 0 to 7 of 16. No 2 x 2 block straddles that edge, so the first value of
    // the 8 x 8 level is a clean 1 and the last a clean 0.
    EXPECT_EQ(padded.mips[1].a[0], 1.0f);
    EXPECT_EQ(padded.mips[1].a[63], 0.0f);
}

TEST(BrushTipMips, HugeSidesAreRefusedBeforeAllocating) {
    // The square of 2^40 does not fit in 64 bits, so the side has to be judged before it is
    // multiplied. For 2^32, used below, the wrapped product would be 0 and would look like an
    // empty picture.
    EXPECT_THROW(BrushTip::mipmap(int64_t(1) << 40, {}, 0.0f), std::length_error);
    EXPECT_THROW(BrushTip("t", std::numeric_limits<int64_t>::max(), {}), std::length_error);
    EXPECT_THROW(BrushTips::all()[0]->square(int64_t(1) << 32), std::length_error);
}

TEST(BrushTipMips, ShadesHoldCoverageTimesShade) {
    const BrushTip tip("t", 2, {1.0f, 0.5f, 0.25f, 1.0f}, {0.5f, 1.0f, 0.0f});
    ASSERT_TRUE(tip.shaded());
    // Each entry is coverage times shade: 1 x 0.5, 0.5 x 1, 0.25 x 0. The list of shades is one
    // short, and the missing one counts as 0, so the last entry is 0 although its coverage is 1.
    EXPECT_EQ(tip.shades[0].a, (std::vector<float>{0.5f, 0.5f, 0.0f, 0.0f}));
    EXPECT_EQ(tip.mips[0].a, (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));

    const BrushTip big("t", 20, std::vector<float>(400, 1.0f), std::vector<float>(400, 0.75f));
    EXPECT_EQ(sidesOf(big.shades), (std::vector<int64_t>{20, 10, 5}));
    // These diameters pick the levels of side 5, 10 and 20, so the pairing of shade and coverage
    // levels is checked along the whole chain.
    for (double diameter : {2.0, 10.0, 100.0}) {
        const BrushTip::Level* s = big.shadeLevel(diameter);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->n, big.level(diameter).n) << diameter;
        EXPECT_EQ(s->a[0], 0.75f);
    }
    // A tip made without shades answers null, so callers must test the pointer before use.
    EXPECT_EQ(BrushTips::all()[0]->shadeLevel(30), nullptr);
}

// Level choice

TEST(BrushTipLevels, ADabSamplesALevelOfAboutItsOwnSize) {
    const BrushTip& chalk = *BrushTips::all()[0];
    const BrushTip twenty("t", 20, ramp(20));
    const BrushTip six("t", 6, ramp(6));
    struct Row {
        const BrushTip* tip;
        double diameter;
        int64_t index;
    };
    // The choice is the first level whose side is not above 1.5 times the diameter, else the last.
    // For Chalk, diameter 10 allows 15, which rules out 16 and leaves 8 at index 4, while 11
    // allows 16.5 and takes index 3. Zero, negative and NaN diameters also end at the last level.
    const Row rows[] = {
        {&chalk, 0.6, 4}, {&chalk, 4, 4},      {&chalk, 30, 2},    {&chalk, 100, 0},   {&chalk, 3000, 0},
        {&chalk, 10, 4},  {&chalk, 11, 3},     {&chalk, 0, 4},     {&chalk, -5, 4},    {&chalk, NAN, 4},
        {&chalk, INFINITY, 0}, {&twenty, 4, 2}, {&twenty, 10, 1}, {&twenty, 14, 0},
        {&six, 0.5, 0},   {&six, 5, 0},        {&six, 3000, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.tip->levelIndex(row.diameter), row.index) << row.tip->mips[0].n << " at " << row.diameter;
        // Compares addresses: level must return a reference into the tip's own chain, not a copy.
        EXPECT_EQ(&row.tip->level(row.diameter), &row.tip->mips[size_t(row.index)]);
    }
}

// Sampling

TEST(BrushTipSample, BilinearWithATransparentBorder) {
    const BrushTip tip("t", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    const BrushTip::Level& level = tip.mips[0];
    struct Row {
        float u, v, value;
    };
    // A coordinate u falls on column (u + 1) / 2 x 4 - 0.5. So -0.75 gives column 0 exactly, and
    // -1 gives -0.5, half texel and half border. The centre gives 1.5 on both axes and averages 6,
    // 7, 10 and 11 to 8.5.
    const Row rows[] = {
        {-1, -1, 0.25f},          // a quarter of the top-left texel
        {1, 1, 0.25f * 16},       // and of the bottom-right one
        {-0.75f, -0.75f, 1},      // texel centres read the texel alone
        {0.25f, -0.75f, 3},
        {0.75f, 0.75f, 16},
        {-0.5f, -0.75f, 1.5f},    // halfway between two columns
        {-0.75f, -0.5f, 3},       // and between two rows
        {0, 0, 8.5f},
        {-1, -0.75f, 0.5f},       // left edge: half of the texel, half border
        {-1.5f, 0, 0},
        {0, 1.25f, 0},            // the first row wholly below the picture
    };
    for (const Row& row : rows) EXPECT_FLOAT_EQ(BrushTip::sample(level, row.u, row.v), row.value) << row.u << ", " << row.v;

    const float chalk0 = BrushTips::all()[0]->mips[0].a[0];
    // A quarter is a power of two, so scaling by it loses nothing and the corner can be compared
    // exactly.
    EXPECT_EQ(BrushTip::sample(BrushTips::all()[0]->mips[0], -1, -1), 0.25f * chalk0);
}

TEST(BrushTipSample, OddCoordinatesAndDamagedLevelsReadBorder) {
    const BrushTip tip("t", 4, std::vector<float>(16, 1.0f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Converting such values to an integer index is undefined in C++, so sample has to reject them
    // while they are still floats. Each is tried on both axes.
    for (float u : {nan, inf, -inf, 1e30f, -1e30f}) {
        EXPECT_EQ(BrushTip::sample(tip.mips[0], u, 0), 0.0f) << u;
        EXPECT_EQ(BrushTip::sample(tip.mips[0], 0, u), 0.0f) << u;
    }
    // A level whose values stop short reads the missing ones as border.
    const BrushTip::Level damaged{4, {1, 1, 1, 1, 1}};
    EXPECT_FLOAT_EQ(BrushTip::sample(damaged, -0.75f, -0.75f), 1.0f);
    // Five values cover row 0 and the first texel of row 1. This point averages indices 0, 1, 4
    // and 5, of which 5 is missing, hence three quarters.
    EXPECT_FLOAT_EQ(BrushTip::sample(damaged, -0.5f, -0.5f), 0.75f);
    EXPECT_EQ(BrushTip::sample(damaged, 0.75f, 0.75f), 0.0f);
    EXPECT_EQ(BrushTip::sample(BrushTip::Level{0, {}}, 0, 0), 0.0f);
    // The first value is present, and a plain bilinear read at (-1, -1) would give a quarter of
    // it. The expected answer is still 0, as for a level with nothing in it.
    EXPECT_EQ(BrushTip::sample(BrushTip::Level{int64_t(1) << 40, {1, 1, 1, 1}}, -1, -1), 0.0f);
    EXPECT_EQ(BrushTip::sample(BrushTip::Level{int64_t(1) << 40, {1, 1, 1, 1}}, 0.5f, 0.5f), 0.0f);
}

TEST(BrushTipSample, SquarePreviewsSampleTheLevelForItsSize) {
    const BrushTip tip("t", 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    // A side of 4 picks the level of side 4, and each pixel centre then falls on a texel centre,
    // so the preview repeats the level unchanged. Sides of zero or less give an empty vector.
    EXPECT_EQ(tip.square(4), tip.mips[0].a);
    EXPECT_TRUE(tip.square(0).empty());
    EXPECT_TRUE(tip.square(-2).empty());

    // A 20-pixel preview of a built-in tip reads its 16 level, the first not above 1.5 x 20.
    const BrushTip& star = *BrushTips::get("Star");
    const std::vector<float> preview = star.square(20);
    ASSERT_EQ(preview.size(), 400u);
    // Index 3 is the level of side 16: the limit is 30, and the level before it, 32, is above
    // that.
    const BrushTip::Level& level = star.mips[3];
    for (int e = 0; e < 20; ++e)
        for (int i = 0; i < 20; ++i) {
            const float u = (float(i) + 0.5f) / 20.0f * 2.0f - 1.0f;
            const float v = (float(e) + 0.5f) / 20.0f * 2.0f - 1.0f;
            // The comparison is exact, so a change in how square rounds its coordinates can fail
            // here even when the picture looks the same.
            ASSERT_EQ(preview[size_t(e * 20 + i)], BrushTip::sample(level, u, v)) << e << ", " << i;
        }
}

// Shading

TEST(BrushTipShade, LightensOrDarkensEachChannelAndKeepsAlpha) {
    struct Row {
        uint32_t colour;
        float s;
        uint32_t expected;
    };
    // Above the neutral band a channel goes 2s - 1 of the way to 255; below it the channel is
    // multiplied by 2s. With s = 0.75 the green 64 becomes 64 + 191 x 0.5 + 0.5 = 160, or 0xA0.
    // NaN leaves the colour as it is.
    const Row rows[] = {
        {0x80204060, 0.5f, 0x80204060},
        {0x80204060, 0.503f, 0x80204060},  // within the neutral band
        {0x80204060, 0.497f, 0x80204060},
        {0x80204060, 1.0f, 0x80FFFFFF},
        {0x80204060, 0.0f, 0x80000000},
        {0x80204060, 0.75f, 0x8090A0B0},   // 32 + 223 x 0.5 + 0.5 = 144 ...
        {0x80204060, 0.25f, 0x80102030},   // 32 x 0.5 + 0.5 = 16.5, truncated
        {0x80204060, 2.0f, 0x80FFFFFF},    // clamped to 1
        {0x80204060, -1.0f, 0x80000000},   // clamped to 0
        {0x00FF00FF, 0.9f, 0x00FFCCFF},    // 204 + 0.5 truncated; 255 stays 255
        {0xFFFF0101, 0.1f, 0xFF330000},    // 255 x 0.2 + 0.5 = 51.5; 1 x 0.2 + 0.5 truncates to 0
        {0x12345678, std::numeric_limits<float>::quiet_NaN(), 0x12345678},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BrushTip::shade(row.colour, row.s), row.expected) << std::hex << row.colour << " by " << row.s;
}

// Built-in drawings

TEST(BrushTipsDrawing, SquareIsOpaqueInsideAndClearOutside) {
    const BrushTip::Level& level = BrushTips::get("Square")->mips[0];
    int inside = 0, outside = 0;
    for (int k = 0; k < 128; ++k)
        for (int i = 0; i < 128; ++i) {
            // The larger of the two distances from the centre makes the bands square. Between
            // 0.884 and 0.9156 lies the soft edge, two pixels wide, where values must be strictly
            // between 0 and 1.
            const float d = std::max(std::fabs(centre(i)), std::fabs(centre(k)));
            const float value = level.a[size_t(k * 128 + i)];
            if (d <= 0.884f) {
                ++inside;
                ASSERT_EQ(value, 1.0f) << i << ", " << k;
            } else if (d > 0.9156f) {
                ++outside;
                ASSERT_EQ(value, 0.0f) << i << ", " << k;
            } else {
                ASSERT_GT(value, 0.0f) << i << ", " << k;
                ASSERT_LT(value, 1.0f) << i << ", " << k;
            }
        }
    // The counts prove that the bands above were really visited. Centres lie at odd multiples of
    // 1/128: 113/128 = 0.883 is the last inside, which gives 57 columns on each side, or 114
    // across.
    EXPECT_EQ(inside, 114 * 114);
    EXPECT_EQ(outside, 128 * 128 - 118 * 118);
}

TEST(BrushTipsDrawing, StarHasOnePointStraightUp) {
    const BrushTip::Level& level = BrushTips::get("Star")->mips[0];
    // Takes the column first, while the picture is stored row by row.
    auto at = [&level](int column, int row) { return level.a[size_t(row * 128 + column)]; };
    // Rows grow downwards: the point reaches 0.92 of the radius towards row 0.
    for (int column : {63, 64}) {
        EXPECT_EQ(at(column, 8), 1.0f);   // 0.87 above the centre
        EXPECT_EQ(at(column, 120), 0.0f); // 0.87 below: between two lower points
    }
    // Left and right lie between points too.
    EXPECT_EQ(at(8, 63), 0.0f);
    EXPECT_EQ(at(120, 63), 0.0f);
    // The shape is mirrored about the vertical axis.
    for (int k = 0; k < 128; ++k)
        for (int i = 0; i < 64; ++i) ASSERT_NEAR(at(i, k), at(127 - i, k), 1e-4f) << i << ", " << k;
}

TEST(BrushTipsDrawing, ValuesAreCoverageAndTipsFillTheirPicture) {
    for (const BrushTipPtr& tip : BrushTips::all()) {
        float most = 0;
        // Summed in double, so that adding 16384 floats does not build up a visible rounding
        // error. The bounds checked in the loop also reject NaN, since comparisons with NaN are
        // false.
        double sum = 0;
        for (float value : tip->mips[0].a) {
            ASSERT_GE(value, 0.0f) << tip->name;
            ASSERT_LE(value, 1.0f) << tip->name;
            most = std::max(most, value);
            sum += value;
        }
        EXPECT_GT(most, 0.9f) << tip->name;
        // Every tip covers a fair part of its picture but leaves some of it clear.
        EXPECT_GT(sum / (128 * 128), 0.05) << tip->name;
        EXPECT_LT(sum / (128 * 128), 0.95) << tip->name;
    }
}

// The drawings pinned bit for bit, so that a tip looks the same on any machine.
TEST(BrushTipsDrawing, GoldenPictures) {
    // Listed in the order of the tips, which the loop also checks by name. A deliberate change to
    // a drawing needs a new hash here; the failure message prints it in hex.
    const std::vector<std::pair<std::string, uint64_t>> golden{
        {"Chalk", 0x50527322b215e19c},   {"Charcoal", 0x22424a25e2a2978f}, {"Spatter", 0xe0a77d9e75fe5ec9},
        {"Leaf", 0xa2e9c0f0b3ee5c01},    {"Grass", 0x2f0659402b25a904},    {"Star", 0xbddaa58638022660},
        {"Bristle", 0xfe35e5dbe0754be1}, {"Cloud", 0x62b04476ab3928d1},    {"Square", 0x8588f357689defcd},
    };
    const auto& tips = BrushTips::all();
    ASSERT_EQ(tips.size(), golden.size());
    for (size_t t = 0; t < tips.size(); ++t) {
        EXPECT_EQ(tips[t]->name, golden[t].first);
        EXPECT_EQ(fnv1a(tips[t]->mips[0].a), golden[t].second) << tips[t]->name << std::hex << " 0x" << fnv1a(tips[t]->mips[0].a);
    }
    // make draws afresh, the same pictures each time.
    const std::vector<BrushTipPtr> again = BrushTips::make();
    for (size_t t = 0; t < tips.size(); ++t) EXPECT_EQ(again[t]->mips[0].a, tips[t]->mips[0].a) << tips[t]->name;
}

// Noise

TEST(BrushTipsNoise, LatticePointsReadTheLatticeHash) {
    struct Row {
        int64_t gx, gy, seed;
    };
    // Includes negative positions, which must wrap to 32 bits just as latticeValue expects, and a
    // far one at 100000.
    const Row rows[] = {{0, 0, 1}, {3, 7, 2}, {-4, 5, 9}, {12, -1, 11}, {100000, 3, 4}};
    for (const Row& row : rows)
        for (float scale : {1.0f, 4.0f, 9.0f}) {
            // These products are exact in a float, so dividing by the scale gives the lattice
            // position back with no fraction. Only one corner then has weight, and the result can
            // be compared exactly.
            const float value = BrushTips::noise(float(row.gx) * scale, float(row.gy) * scale, scale, row.seed);
            EXPECT_EQ(value, latticeValue(uint32_t(row.seed), uint32_t(row.gx), uint32_t(row.gy)))
                << row.gx << ", " << row.gy << " seed " << row.seed << " scale " << scale;
        }
    // Zero passes unchanged through the multiplications and shifts, so the lattice value at the
    // origin for seed 0 is exactly 0.
    EXPECT_EQ(latticeValue(0, 0, 0), 0.0f);
}

TEST(BrushTipsNoise, ContinuousAcrossCellsAndRepeatable) {
    // Started the wrong way round so that the first value replaces both.
    float low = 1, high = 0;
    for (int seed : {1, 4, 10})
        for (int cell = -3; cell <= 5; ++cell)
            for (float y : {0.0f, 2.3f, 7.9f, 16.0f}) {
                // Multiples of the scale are the borders between cells. The two reads lie 0.002
                // apart, 1/4000 of a cell, so a larger jump means that neighbouring cells disagree
                // about their shared edge. The swapped arguments below repeat this for the other
                // axis.
                const float x = float(cell) * 8.0f;
                const float left = BrushTips::noise(x - 0.001f, y, 8.0f, seed);
                const float right = BrushTips::noise(x + 0.001f, y, 8.0f, seed);
                EXPECT_NEAR(left, right, 1e-3f) << x << ", " << y;
                const float across = BrushTips::noise(y, x - 0.001f, 8.0f, seed);
                EXPECT_NEAR(across, BrushTips::noise(y, x + 0.001f, 8.0f, seed), 1e-3f) << y << ", " << x;
                // Compares bits rather than values, so that even the sign of a zero must repeat.
                EXPECT_EQ(std::bit_cast<uint32_t>(left), std::bit_cast<uint32_t>(BrushTips::noise(x - 0.001f, y, 8.0f, seed)));
                low = std::min(low, left);
                high = std::max(high, left);
            }
    EXPECT_GE(low, 0.0f);
    EXPECT_LE(high, 1.0f);
    // Rules out a constant field, which would pass the continuity checks above.
    EXPECT_LT(low, high);
    // Seeds give different fields.
    EXPECT_NE(BrushTips::noise(13.7f, 4.2f, 6, 1), BrushTips::noise(13.7f, 4.2f, 6, 2));
    // Far and non-finite positions are answered without trouble.
    for (float x : {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        (void)BrushTips::noise(x, x, 3.0f, 1);
}

} // namespace
} // namespace vintor
