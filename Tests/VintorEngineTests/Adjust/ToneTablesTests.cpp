/*
 * Pins the byte arithmetic of the tone adjustments, partly through Adjustment objects built by
 * kind name and partly through the 256-entry table functions in Adjustments. Single greys go
 * through made, which fills in an adjustment's values, and greyThrough, which sends one
 * half-transparent pixel through it and checks the alpha on the way. Larger buffers are adjusted
 * in place and compared with the untouched input. Where a test edits the curves of a live
 * adjustment, it calls changed before the next apply.
 */
#include "VintorEngine/Adjust/ToneTables.hpp"
#include "VintorEngine/Core/Bitmap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vintor;
using Adjustments::ByteTable;

namespace {

using ToneKinds = ::testing::Test;

// One adjustment of a kind with the given values; an empty list keeps the defaults.
std::shared_ptr<Adjustment> made(const std::string& kind, std::vector<double> v = {}) {
    auto a = std::make_shared<Adjustment>(kind);
    if (!v.empty()) a->v = std::move(v);
    return a;
}

// Red, green and blue of a grey pixel with this value after the adjustment.
std::vector<int> greyThrough(Adjustment& a, int value) {
    // The alpha 0x80 is neither clear nor opaque, so an adjustment that forces alpha to either end
    // fails here in addition to the colour check at the call.
    const uint32_t p = a.apply(Px::pack(0x80, value, value, value));
    EXPECT_EQ(Px::a(p), 0x80);
    return {Px::r(p), Px::g(p), Px::b(p)};
}

} // namespace

// Worked values

TEST_F(ToneKinds, WorkedValuesOfTheKinds) {
    struct Case {
        const char* what;
        const char* kind;
        std::vector<double> v;
        int in;
        std::vector<int> out;
    };
    // Input range 50 to 200: 125 lies halfway, (125 - 50) / 150 = 0.5, and 0.5 x 255 = 127.5
    // rounds up to 128.
    std::vector<double> levels = Adjustments::levelsDefault();
    levels[0] = 50;
    levels[1] = 200;
    // Entry 2 is the gamma: 64 / 255 is about 0.251, its square root about 0.501, which gives
    // 127.75 and so 128.
    std::vector<double> gamma2 = Adjustments::levelsDefault();
    gamma2[2] = 2;
    // Contrast leaves 128 fixed and moves other values away from it or toward it: -100 flattens
    // both ends to 128, and -50 takes 0 half of the way, to 64. The exposure rows agree with
    // doubling and halving sRGB light: 128 is about 0.216 linear, and twice that encodes to about
    // 175.5, hence 176.
    const Case cases[] = {
        {"brightness 150", "brightness", {150, 0}, 128, {225, 225, 225}},
        {"brightness -150", "brightness", {-150, 0}, 128, {31, 31, 31}},
        {"contrast 100 at 64", "brightness", {0, 100}, 64, {38, 38, 38}},
        {"contrast 100 at 128", "brightness", {0, 100}, 128, {128, 128, 128}},
        {"contrast 100 at 192", "brightness", {0, 100}, 192, {218, 218, 218}},
        {"contrast -100 at 0", "brightness", {0, -100}, 0, {128, 128, 128}},
        {"contrast -100 at 255", "brightness", {0, -100}, 255, {128, 128, 128}},
        {"contrast -50 at 0", "brightness", {0, -50}, 0, {64, 64, 64}},
        {"levels 50-200 at 50", "levels", levels, 50, {0, 0, 0}},
        {"levels 50-200 at 125", "levels", levels, 125, {128, 128, 128}},
        {"levels 50-200 at 200", "levels", levels, 200, {255, 255, 255}},
        {"levels gamma 2 at 64", "levels", gamma2, 64, {128, 128, 128}},
        {"exposure +1", "exposure", {1, 0, 1}, 128, {176, 176, 176}},
        {"exposure -1", "exposure", {-1, 0, 1}, 128, {92, 92, 92}},
        {"temperature +100", "temperature", {100, 0}, 128, {144, 125, 108}},
        {"tint +100", "temperature", {0, 100}, 128, {141, 122, 141}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto a = made(c.kind, c.v);
        EXPECT_EQ(greyThrough(*a, c.in), c.out);
    }
}

TEST_F(ToneKinds, PosterizeSteps) {
    struct Case {
        double levels;
        int in, out;
    };
    // With 4 levels the input splits into bands 64 wide, and band k gives k x 255 / 3: 127 is in
    // band 1 and gives 85. Counts below 2, and NaN, act as 2 levels, split at 128. A fraction is
    // cut off: 2.9 acts as 2, since 3 levels would not send 127 to 0.
    const Case cases[] = {
        {4, 0, 0},    {4, 63, 0},    {4, 64, 85},  {4, 127, 85},  {4, 128, 170}, {4, 191, 170},
        {4, 192, 255}, {4, 255, 255}, {1, 127, 0}, {1, 128, 255}, {0, 100, 0},   {-3, 200, 255},
        {2.9, 127, 0}, {std::nan(""), 128, 255},
    };
    for (const Case& c : cases) {
        auto a = made("posterize", {c.levels});
        EXPECT_EQ(greyThrough(*a, c.in), std::vector<int>(3, c.out)) << c.levels << " at " << c.in;
    }
}

TEST(ToneTables, CurveTableWorkedValues) {
    struct Case {
        const char* what;
        std::vector<double> points;
        std::vector<std::pair<int, int>> samples;
    };
    // Points are a flat list of x, y pairs. Two points give a straight line: at 96 the steep case
    // has 32 / 128 x 255 = 63.75, so 64. Outside the given points the end values carry on flat.
    // Three points bend smoothly: 64 gives 24, where a straight line would give 32.
    const Case cases[] = {
        {"through the middle", {0, 0, 128, 64, 255, 255}, {{0, 0}, {32, 13}, {64, 24}, {128, 64}, {192, 152}, {255, 255}}},
        {"steep", {64, 0, 192, 255}, {{0, 0}, {64, 0}, {96, 64}, {160, 191}, {192, 255}, {255, 255}}},
        {"one point", {50, 100}, {{0, 100}, {50, 100}, {255, 100}}},
        {"a trailing odd value is ignored", {50, 100, 7}, {{0, 100}, {255, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteTable t = Adjustments::curveTable(c.points);
        for (auto [in, out] : c.samples) EXPECT_EQ(t[size_t(in)], out) << in;
    }
    const ByteTable identity = Adjustments::identityTable();
    // The points come in falling x order, so they must be sorted before the curve is drawn. No
    // points, or a lone number that forms no pair, also mean identity.
    EXPECT_EQ(Adjustments::curveTable({255, 255, 0, 0}), identity);
    EXPECT_EQ(Adjustments::curveTable({}), identity);
    EXPECT_EQ(Adjustments::curveTable({17}), identity);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(identity[size_t(i)], i);
}

TEST(ToneTables, CurveTableKeepsTheGivenOrderOfEqualX) {
    // Two points at x 128: the stable sort keeps them as given, so the
    // curve leaves the first toward the left and the second toward the right.
    const ByteTable up = Adjustments::curveTable({0, 0, 128, 40, 128, 200, 255, 255});
    const ByteTable down = Adjustments::curveTable({0, 0, 128, 200, 128, 40, 255, 255});
    EXPECT_LT(up[127], 60);
    EXPECT_GT(up[129], 180);
    EXPECT_GT(down[127], 180);
    EXPECT_LT(down[129], 60);
}

TEST(ToneTables, ChainAppliesFirstThenThen) {
    ByteTable a, b;
    for (size_t i = 0; i < 256; ++i) {
        a[i] = uint8_t(255 - i);
        b[i] = uint8_t(i / 2);
    }
    const ByteTable identity = Adjustments::identityTable();
    EXPECT_EQ(Adjustments::chain(a, identity), a);
    EXPECT_EQ(Adjustments::chain(identity, b), b);
    // An entry of the chain is b[a[i]]: for 10, a gives 245 and b halves it to 122. The other
    // order would give a[5] = 250.
    const ByteTable ab = Adjustments::chain(a, b);
    EXPECT_EQ(ab[0], 127);
    EXPECT_EQ(ab[255], 0);
    EXPECT_EQ(ab[10], 122);
}

TEST(ToneTables, LutMapsEachChannelAndKeepsAlpha) {
    ByteTable r, g, b;
    for (size_t i = 0; i < 256; ++i) {
        r[i] = uint8_t(255 - i);
        g[i] = uint8_t(i / 2);
        // Blue 0 maps to 7, so a zero input shows whether the blue table was really looked up.
        b[i] = uint8_t(i == 0 ? 7 : i);
    }
    PixelFunction f = Adjustments::lut(r, g, b);
    std::vector<uint32_t> px = {0x00000000u, 0xFF102030u, 0x80FFFFFFu, 0x01000000u};
    f(px.data(), int64_t(px.size()));
    // Clear pixels are mapped too: 0x00000000 becomes 0x00FF0007, with alpha still 0. In the
    // second pixel red 0x10 becomes 0xEF, green 0x20 becomes 0x10 and blue 0x30 stays.
    EXPECT_EQ(px, (std::vector<uint32_t>{0x00FF0007u, 0xFFEF1030u, 0x80007FFFu, 0x01FF0007u}));
}

// Identity at the defaults

TEST_F(ToneKinds, DefaultsLeaveEveryPixel) {
    std::mt19937 random(26);
    std::vector<uint32_t> pixels(4096);
    for (uint32_t& p : pixels) p = uint32_t(random());
    // Random pixels may miss some values, so the first 256 run each colour channel through all 256
    // values, with alpha switching between 255 and 0.
    for (int i = 0; i < 256; ++i) pixels[size_t(i)] = Px::pack(i & 1 ? 0 : 255, i, 255 - i, i ^ 0x55);
    for (const char* kind : {"brightness", "levels", "curves", "exposure", "temperature"}) {
        SCOPED_TRACE(kind);
        Adjustment a(kind);
        std::vector<uint32_t> out = pixels;
        a.apply(out.data(), int64_t(out.size()));
        EXPECT_EQ(out, pixels);
    }
}

TEST_F(ToneKinds, EveryToneKindKeepsAlpha) {
    std::mt19937 random(11);
    std::vector<uint32_t> pixels(2048);
    for (uint32_t& p : pixels) p = uint32_t(random());
    // A clear pixel that still carries colour, and below it one that is zero throughout: alpha 0
    // must survive even where the colours change.
    pixels[0] = 0x00FFFFFFu;
    pixels[1] = 0x00000000u;
    std::vector<double> levels = Adjustments::levelsDefault();
    levels[8] = 40;
    const std::pair<const char*, std::vector<double>> changes[] = {
        {"brightness", {60, 40}}, {"levels", levels},      {"exposure", {1.5, 0.1, 0.8}},
        {"temperature", {-40, 70}}, {"posterize", {3}},
    };
    for (const auto& [kind, v] : changes) {
        SCOPED_TRACE(kind);
        auto a = made(kind, v);
        std::vector<uint32_t> out = pixels;
        a->apply(out.data(), int64_t(out.size()));
        // Without this check an adjustment that did nothing would pass the alpha test.
        EXPECT_NE(out, pixels);
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i] >> 24, pixels[i] >> 24) << i;
    }
}

// Curves

TEST_F(ToneKinds, CurvesRunEachChannelThenTheComposite) {
    Adjustment a("curves");
    // Composite: inverted; red lifted to a flat 200; green missing; blue identity.
    a.curves = std::vector<std::vector<double>>{{0, 255, 255, 0}, {0, 200}, {}, {0, 0, 255, 255}};
    a.changed();
    // Red 0x10 is first lifted to 200 and then inverted to 55. With the composite run first, red
    // would end at 200.
    EXPECT_EQ(a.apply(0x40102030u), Px::pack(0x40, 255 - 200, 255 - 0x20, 255 - 0x30));
    // Fewer than four lists: the missing channels take the identity curve.
    a.curves = std::vector<std::vector<double>>{{0, 255, 255, 0}};
    a.changed();
    EXPECT_EQ(a.apply(0x40102030u), 0x40EFDFCFu);
    a.curves = std::vector<std::vector<double>>{};
    a.changed();
    EXPECT_EQ(a.apply(0x40102030u), 0x40102030u);
    // No curves value at all must act like the empty list above: identity for every channel.
    a.curves.reset();
    a.changed();
    EXPECT_EQ(a.apply(0x40102030u), 0x40102030u);
}

TEST(ToneTables, PointsThatAreNotFiniteAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const ByteTable want = Adjustments::curveTable({0, 0, 128, 64, 255, 255});
    const std::vector<double> cases[] = {
        {0, 0, nan, 30, 128, 64, 255, 255},
        {0, 0, 128, 64, 40, nan, 255, 255},
        {nan, nan, 0, 0, 128, 64, 255, 255, inf, 5},
        {0, 0, 128, 64, -inf, 100, 255, 255, 30, -inf},
    };
    // A pair is dropped whole when either of its numbers is not finite, wherever it stands in the
    // list, which leaves the same three points in each case. NaN must go before the sort, because
    // it has no place in an ordering.
    for (const std::vector<double>& points : cases) EXPECT_EQ(Adjustments::curveTable(points), want);
    // With no pair left the table is the identity, and with one left, below, it is the flat table
    // of that point.
    EXPECT_EQ(Adjustments::curveTable({nan, 1, 2, inf}), Adjustments::identityTable());
    EXPECT_EQ(Adjustments::curveTable({nan, 1, 50, 100}), Adjustments::curveTable({50, 100}));
}
