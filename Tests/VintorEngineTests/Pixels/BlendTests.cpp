/*
 * Pins down the blend modes from their names up to whole runs of pixels. The lower layers,
 * Blend::channel and Blend::whole, are checked against worked values; Blend::pixel is then checked
 * against those two, and Blend::composite against Blend::pixel, Px::over and the dissolve hash. A
 * failure low down therefore tends to bring failures further up, and is the one to look at first.
 * Random input comes from fixed seeds, so each failure can be repeated.
 */
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vintor {
namespace {

using enum BlendMode;

// SCOPED_TRACE keeps its message until the scope ends, so the name is turned into a string of its
// own.
std::string traceOf(BlendMode m) { return std::string(fileName(m)); }

// Names

TEST(BlendModeNames, CasesFollowRawOrder) {
    // The size is asserted, not just expected, because the loop below indexes the table up to 27.
    ASSERT_EQ(blendModeAllCases.size(), 28u);
    for (int i = 0; i < 28; ++i) {
        EXPECT_EQ(rawValue(blendModeAllCases[size_t(i)]), i);
        EXPECT_EQ(blendModeFromRaw(i), blendModeAllCases[size_t(i)]);
    }
    EXPECT_EQ(blendModeAllCases.front(), normal);
    EXPECT_EQ(blendModeAllCases.back(), passThrough);
    // The range check must happen on all 64 bits. 1 << 32 and INT64_MIN both have 32 low zero
    // bits, so narrowing them first would turn them into 0, which is normal.
    for (int64_t raw : {int64_t(-1), int64_t(28), INT64_MAX, INT64_MIN, int64_t(1) << 32})
        EXPECT_EQ(blendModeFromRaw(raw), std::nullopt) << raw;
}

TEST(BlendModeNames, StoredAndShownNames) {
    struct Row {
        BlendMode mode;
        std::string_view file;
        std::string_view title;
    };
    const Row rows[] = {
        {normal, "Normal", "Normal"},
        {dissolve, "Dissolve", "Dissolve"},
        {darken, "Darken", "Darken"},
        {multiply, "Multiply", "Multiply"},
        {colorBurn, "ColorBurn", "Color Burn"},
        {linearBurn, "LinearBurn", "Linear Burn"},
        {darkerColor, "DarkerColor", "Darker Color"},
        {lighten, "Lighten", "Lighten"},
        {screen, "Screen", "Screen"},
        {colorDodge, "ColorDodge", "Color Dodge"},
        {linearDodge, "LinearDodge", "Linear Dodge (Add)"},
        {lighterColor, "LighterColor", "Lighter Color"},
        {overlay, "Overlay", "Overlay"},
        {softLight, "SoftLight", "Soft Light"},
        {hardLight, "HardLight", "Hard Light"},
        {vividLight, "VividLight", "Vivid Light"},
        {linearLight, "LinearLight", "Linear Light"},
        {pinLight, "PinLight", "Pin Light"},
        {hardMix, "HardMix", "Hard Mix"},
        {difference, "Difference", "Difference"},
        {exclusion, "Exclusion", "Exclusion"},
        {subtract, "Subtract", "Subtract"},
        {divide, "Divide", "Divide"},
        {hue, "Hue", "Hue"},
        {saturation, "Saturation", "Saturation"},
        {color, "Color", "Color"},
        {luminosity, "Luminosity", "Luminosity"},
        {passThrough, "PassThrough", "Pass Through"},
    };
    // Equal sizes make sure that a mode added to the table also gets a row here.
    ASSERT_EQ(std::size(rows), blendModeAllCases.size());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(fileName(row.mode), row.file);
        EXPECT_EQ(title(row.mode), row.title);
        // Reading the stored name back must give the same mode. The shown title is not read back:
        // "Soft Light" with its space is refused in the next test.
        EXPECT_EQ(blendModeFromFileName(row.file), row.mode);
    }
}

TEST(BlendModeNames, ReadingStoredNames) {
    struct Row {
        std::string_view text;
        std::optional<BlendMode> expected;
    };
    // Text is matched as a name in any letter case, or as a decimal raw value with at most one
    // sign. "027" reads as 27, passThrough; taken as octal it would be 23, hue. The refused rows
    // cover spaces, doubled or lone signs, fractions, hex and numbers beyond 64 bits. The last row
    // has a length of 7, so its NUL counts as a character and spoils the match.
    const Row rows[] = {
        {"SoftLight", softLight},
        {"softlight", softLight},
        {"SOFTLIGHT", softLight},
        {"sOfTlIgHt", softLight},
        {"passthrough", passThrough},
        {"COLOR", color},
        {"12", overlay},
        {"+3", multiply},
        {"0", normal},
        {"-0", normal},
        {"027", passThrough},
        {"", std::nullopt},
        {"28", std::nullopt},
        {"-1", std::nullopt},
        {"Soft Light", std::nullopt},
        {"PassThru", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-3", std::nullopt},
        {"++3", std::nullopt},
        {"3.0", std::nullopt},
        {"0x3", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"-9223372036854775808", std::nullopt},
        {std::string_view("Normal\0", 7), std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(blendModeFromFileName(row.text), row.expected) << '"' << row.text << '"';
}

TEST(BlendMenu, RawOrderWithSeparatorsAndNoPassThrough) {
    // The 32 entries are the 27 modes other than passThrough and five separators, which are
    // entries without a value.
    ASSERT_EQ(Blend::menu.size(), 32u);
    std::vector<BlendMode> listed;
    for (size_t i = 0; i < Blend::menu.size(); ++i) {
        // The separators split the modes into groups of 2, 5, 5, 7, 4 and 4, which adds up to 27.
        // Moving a mode between groups shifts these positions.
        bool separator = i == 2 || i == 8 || i == 14 || i == 22 || i == 27;
        EXPECT_EQ(!Blend::menu[i].has_value(), separator) << i;
        if (Blend::menu[i]) listed.push_back(*Blend::menu[i]);
    }
    // The groups happen to follow raw order: every mode but passThrough, once each.
    std::vector<BlendMode> expected(blendModeAllCases.begin(), blendModeAllCases.end() - 1);
    EXPECT_EQ(listed, expected);
}

// Arithmetic

TEST(BlendChannel, BoundaryCases) {
    struct Row {
        BlendMode mode;
        int d, s, expected;
    };
    // Rows sit where a formula switches branch or would divide by 0. In colorBurn a destination of
    // 255 wins over a source of 0, and in colorDodge a destination of 0 wins over a source of 255.
    // Quotients are cut, not rounded: colorDodge of 100 and 100 is 25500 / 155 = 164.5, giving
    // 164. hardMix turns on at a sum of 255, so 100 + 155 gives 255 and 100 + 154 gives 0. The
    // softLight rows at 64 and 63 lie on either side of a quarter of the range.
    const Row rows[] = {
        {darken, 10, 20, 10}, {darken, 200, 100, 100},
        {multiply, 255, 255, 255}, {multiply, 0, 255, 0}, {multiply, 128, 128, 64}, {multiply, 255, 77, 77},
        {colorBurn, 255, 0, 255}, {colorBurn, 0, 0, 0}, {colorBurn, 254, 0, 0}, {colorBurn, 0, 255, 0},
        {colorBurn, 128, 255, 128}, {colorBurn, 128, 128, 2}, {colorBurn, 0, 1, 0},
        {linearBurn, 100, 100, 0}, {linearBurn, 200, 100, 45}, {linearBurn, 255, 255, 255}, {linearBurn, 0, 255, 0},
        {lighten, 10, 20, 20}, {lighten, 200, 100, 200},
        {screen, 0, 0, 0}, {screen, 255, 0, 255}, {screen, 128, 128, 192},
        {colorDodge, 0, 255, 0}, {colorDodge, 1, 255, 255}, {colorDodge, 128, 128, 255},
        {colorDodge, 100, 100, 164}, {colorDodge, 255, 0, 255}, {colorDodge, 0, 0, 0},
        {linearDodge, 200, 100, 255}, {linearDodge, 100, 100, 200},
        {overlay, 128, 0, 1}, {overlay, 127, 255, 254}, {overlay, 0, 200, 0}, {overlay, 255, 10, 255},
        {overlay, 128, 128, 128},
        {softLight, 0, 0, 0}, {softLight, 0, 255, 0}, {softLight, 255, 0, 255}, {softLight, 255, 255, 255},
        {softLight, 128, 0, 64}, {softLight, 64, 255, 128}, {softLight, 32, 255, 88}, {softLight, 128, 128, 128},
        {softLight, 200, 100, 191}, {softLight, 100, 200, 134}, {softLight, 64, 192, 96}, {softLight, 63, 192, 95},
        {softLight, 1, 254, 4},
        {hardLight, 0, 128, 1}, {hardLight, 255, 127, 254}, {hardLight, 77, 255, 255}, {hardLight, 77, 0, 0},
        {vividLight, 0, 255, 0}, {vividLight, 1, 255, 255}, {vividLight, 77, 128, 77}, {vividLight, 255, 0, 0},
        {vividLight, 255, 1, 255}, {vividLight, 254, 1, 128}, {vividLight, 0, 1, 0}, {vividLight, 0, 127, 0},
        {vividLight, 128, 127, 128},
        {linearLight, 0, 0, 0}, {linearLight, 255, 255, 255}, {linearLight, 100, 128, 101}, {linearLight, 100, 127, 99},
        {pinLight, 0, 128, 0}, {pinLight, 50, 128, 50}, {pinLight, 255, 255, 255}, {pinLight, 0, 255, 254},
        {pinLight, 255, 127, 254}, {pinLight, 200, 0, 0},
        {hardMix, 100, 155, 255}, {hardMix, 100, 154, 0}, {hardMix, 0, 0, 0}, {hardMix, 255, 255, 255},
        {difference, 10, 250, 240}, {difference, 250, 10, 240},
        {exclusion, 255, 255, 0}, {exclusion, 128, 128, 128}, {exclusion, 0, 255, 255},
        {subtract, 10, 20, 0}, {subtract, 200, 50, 150},
        {divide, 0, 0, 255}, {divide, 100, 0, 255}, {divide, 100, 200, 127}, {divide, 200, 100, 255}, {divide, 0, 1, 0},
        // Modes without a separable formula take the source channel.
        {normal, 10, 20, 20}, {dissolve, 10, 20, 20}, {darkerColor, 10, 20, 20}, {lighterColor, 200, 20, 20},
        {hue, 10, 20, 20}, {saturation, 10, 20, 20}, {color, 10, 20, 20}, {luminosity, 10, 20, 20},
        {passThrough, 10, 20, 20},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Blend::channel(row.mode, row.d, row.s), row.expected)
            << fileName(row.mode) << " d=" << row.d << " s=" << row.s;
}

// All 65536 pairs are tried for each mode. A value outside 0 to 255 would spill into the
// neighbouring channel when packed into a pixel.
TEST(BlendChannel, StaysInChannelRange) {
    for (BlendMode m : blendModeAllCases)
        for (int d = 0; d < 256; ++d)
            for (int s = 0; s < 256; ++s) {
                int v = Blend::channel(m, d, s);
                ASSERT_TRUE(v >= 0 && v <= 255) << fileName(m) << " d=" << d << " s=" << s << " gave " << v;
            }
}

TEST(BlendWhole, NonSeparableColours) {
    using Rgb = Blend::Rgb;
    struct Row {
        BlendMode mode;
        Rgb d, s, expected;
    };
    // Luminance is 0.3 r + 0.59 g + 0.11 b, so (10, 100, 200) has 84 and (200, 50, 30) has 92.8.
    // In the luminosity row each destination channel moves up by 8.8, giving (19, 109, 209); in
    // the color row each source channel moves down by 8.8, giving (191, 41, 21). Where a channel
    // leaves the range, all three are pulled towards the luminance, which keeps the luminance and
    // brings the extreme channel to the limit.
    const Row rows[] = {
        {hue, {10, 100, 200}, {200, 50, 30}, {204, 36, 14}},
        {saturation, {10, 100, 200}, {200, 50, 30}, {18, 98, 188}},
        {color, {10, 100, 200}, {200, 50, 30}, {191, 41, 21}},
        {luminosity, {10, 100, 200}, {200, 50, 30}, {19, 109, 209}},
        {darkerColor, {10, 100, 200}, {200, 50, 30}, {10, 100, 200}},
        {lighterColor, {10, 100, 200}, {200, 50, 30}, {200, 50, 30}},
        // Clipping below 0 and above 255.
        {hue, {30, 60, 90}, {250, 10, 120}, {93, 33, 61}},
        {saturation, {30, 60, 90}, {250, 10, 120}, {0, 67, 134}},
        {color, {30, 60, 90}, {250, 10, 120}, {155, 0, 71}},
        {luminosity, {30, 60, 90}, {250, 10, 120}, {70, 100, 130}},
        {luminosity, {255, 255, 255}, {255, 0, 0}, {77, 77, 77}},
        {luminosity, {0, 0, 0}, {0, 0, 255}, {28, 28, 28}},
        {lighterColor, {0, 0, 0}, {0, 0, 255}, {0, 0, 255}},
        // Equal luminance (12.9 for both) keeps the destination.
        {darkerColor, {0, 20, 10}, {21, 0, 60}, {0, 20, 10}},
        {darkerColor, {21, 0, 60}, {0, 20, 10}, {21, 0, 60}},
        {lighterColor, {0, 20, 10}, {21, 0, 60}, {0, 20, 10}},
        {lighterColor, {21, 0, 60}, {0, 20, 10}, {21, 0, 60}},
        // A grey source has no hue: the destination's luminance (124.5) as grey.
        {hue, {200, 100, 50}, {77, 77, 77}, {125, 125, 125}},
        {hue, {200, 100, 50}, {128, 128, 128}, {125, 125, 125}},
        // A grey destination has no saturation to take.
        {saturation, {0, 0, 0}, {255, 0, 10}, {0, 0, 0}},
        {saturation, {1, 1, 1}, {255, 0, 10}, {1, 1, 1}},
        {saturation, {90, 90, 90}, {255, 0, 10}, {90, 90, 90}},
        {saturation, {254, 254, 254}, {255, 0, 10}, {254, 254, 254}},
        {saturation, {255, 255, 255}, {255, 0, 10}, {255, 255, 255}},
        // Greys that land a hair above 255 with nothing to spread must stay white, not turn black.
        {luminosity, {139, 139, 139}, {255, 255, 255}, {255, 255, 255}},
        {luminosity, {253, 253, 253}, {255, 255, 255}, {255, 255, 255}},
        {color, {255, 255, 255}, {240, 240, 240}, {255, 255, 255}},
        {luminosity, {117, 117, 117}, {0, 0, 0}, {0, 0, 0}},
        // passThrough has no colour of its own and is treated like luminosity.
        {passThrough, {30, 60, 90}, {250, 10, 120}, {70, 100, 130}},
    };
    for (const Row& row : rows) {
        Rgb got = Blend::whole(row.mode, row.d.r, row.d.g, row.d.b, row.s.r, row.s.g, row.s.b);
        EXPECT_EQ(got, row.expected) << fileName(row.mode) << " d=(" << row.d.r << "," << row.d.g << ","
                                     << row.d.b << ") s=(" << row.s.r << "," << row.s.g << "," << row.s.b
                                     << ") gave (" << got.r << "," << got.g << "," << got.b << ")";
    }
}

TEST(BlendWhole, GreySourceHueAndGreyBackdropSaturationStayGrey) {
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n) {
        int dr = int(rng() % 256), dg = int(rng() % 256), db = int(rng() % 256), v = int(rng() % 256);
        Blend::Rgb h = Blend::whole(hue, dr, dg, db, v, v, v);
        // The sum is done in float with the same weights, because a luminance close to a half,
        // such as 124.5, could round the other way in double.
        int grey = Px::clamp(0.3f * float(dr) + 0.59f * float(dg) + 0.11f * float(db));
        EXPECT_EQ(h, (Blend::Rgb{grey, grey, grey}));
        // The roles are swapped here: the grey is now the destination, and with all channels equal
        // there is no spread for the source's saturation to stretch.
        Blend::Rgb s = Blend::whole(saturation, v, v, v, dr, dg, db);
        EXPECT_EQ(s, (Blend::Rgb{v, v, v}));
    }
}

TEST(BlendPixel, TransparentDestinationTakesSourceColour) {
    const uint32_t dst = 0x00123456, src = 0x80ABCDEF;
    for (BlendMode m : blendModeAllCases) {
        SCOPED_TRACE(traceOf(m));
        for (int alpha : {1, 77, 255}) {
            // The result carries the alpha passed in, not the source's own 0x80, since callers
            // have already folded that into the argument. With keepAlpha the pixel stays
            // transparent and keeps its hidden colour bits.
            EXPECT_EQ(Blend::pixel(dst, src, alpha, m, false), 0x00ABCDEFu | uint32_t(alpha) << 24);
            EXPECT_EQ(Blend::pixel(dst, src, alpha, m, true), dst);
        }
    }
}

TEST(BlendPixel, FullAlphaOntoOpaqueGivesBlendedColour) {
    std::mt19937 rng(11);
    for (BlendMode m : blendModeAllCases) {
        SCOPED_TRACE(traceOf(m));
        for (int n = 0; n < 200; ++n) {
            // The source's alpha is left random on purpose: Blend::pixel must take its weight from
            // the argument alone.
            uint32_t d = rng() | 0xFF000000u, s = rng();
            int dr = Px::r(d), dg = Px::g(d), db = Px::b(d), sr = Px::r(s), sg = Px::g(s), sb = Px::b(s);
            Blend::Rgb c{Blend::channel(m, dr, sr), Blend::channel(m, dg, sg), Blend::channel(m, db, sb)};
            // These six modes need all three channels at once. passThrough is not among them
            // although Blend::whole accepts it: within a pixel it takes the source channel, like
            // normal.
            if (m == darkerColor || m == lighterColor || m == hue || m == saturation || m == color || m == luminosity)
                c = Blend::whole(m, dr, dg, db, sr, sg, sb);
            uint32_t expected = Px::rgb(c.r, c.g, c.b);
            EXPECT_EQ(Blend::pixel(d, s, 255, m, false), expected);
            EXPECT_EQ(Blend::pixel(d, s, 255, m, true), expected);
            // No source alpha leaves a visible destination as it was.
            uint32_t half = (d & 0x00FFFFFFu) | 0x80000000u;
            EXPECT_EQ(Blend::pixel(half, s, 0, m, false), half);
            EXPECT_EQ(Blend::pixel(half, s, 0, m, true), half);
        }
    }
}

// The letters below are products of alphas. I = 100 x 127 is source over the clear part, J = 100 x
// 128 is the overlap that takes the blended colour B, K = 128 x 155 is the destination left
// showing, and L is their sum. Alpha is 45340 / 255 = 178 (0xB2), and red is (12700 x 255 + 12800
// x 200 + 19840 x 200) / 45340 = 215 (0xD7).
TEST(BlendPixel, WeighsSourceBackdropAndOverlap) {
    // multiply of (255, 128, 0) onto (200, 100, 50) at alpha 128 with alpha 100:
    // B = (200, 50, 0); I = 12700, J = 12800, K = 19840, L = 45340.
    EXPECT_EQ(Blend::pixel(0x80C86432, 0x40FF8000, 100, multiply, false), 0xB2D75E16u);
    // keepAlpha mixes B and d by alpha and keeps the destination's alpha.
    EXPECT_EQ(Blend::pixel(0x80C86432, 0x40FF8000, 100, multiply, true), 0x80C8501Eu);
    // dissolve blends like normal here.
    EXPECT_EQ(Blend::pixel(0x80C86432, 0x40FF8000, 100, dissolve, false),
              Blend::pixel(0x80C86432, 0x40FF8000, 100, normal, false));
}

// Runs

TEST(BlendHash, WorkedValuesAndWrapAround) {
    // These exact values fix the dissolve pattern, so changing the hash changes how dissolved
    // pictures look.
    EXPECT_EQ(Blend::hash(0, 0), 0u);
    EXPECT_EQ(Blend::hash(1, 0), 0x205F0435u);
    EXPECT_EQ(Blend::hash(0, 1), 0x46507DE6u);
    EXPECT_EQ(Blend::hash(1, 1), 0x439542B2u);
    // Only the low 32 bits of each coordinate count, so -1 and 0xFFFFFFFF agree, and adding or
    // taking away 1 << 32 makes no difference.
    EXPECT_EQ(Blend::hash(-1, 5), Blend::hash(0xFFFFFFFFll, 5));
    EXPECT_EQ(Blend::hash((int64_t(1) << 32) + 3, -(int64_t(1) << 32) + 2), Blend::hash(3, 2));
}

struct CompositeCase {
    BlendMode mode;
    bool keepAlpha;
};

// GoogleTest finds this printer by argument lookup, so it has to stay in the same namespace as
// CompositeCase. Failures then show the mode instead of raw bytes.
void PrintTo(const CompositeCase& c, std::ostream* os) {
    *os << fileName(c.mode) << (c.keepAlpha ? " keepAlpha" : "");
}

class BlendCompositeAllModes : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(BlendCompositeAllModes, NoOpacityOrNoCoverageLeavesBits) {
    auto [mode, keepAlpha] = GetParam();
    // Includes transparent destinations with colour bits, which a careless blend would clear.
    const std::vector<uint32_t> before = {0x00123456, 0x80FF0000, 0xFF00FF00, 0x01ABCDEF, 0x00000000};
    const std::vector<uint32_t> src = {0xFF112233, 0x80FFFFFF, 0x01000000, 0xFFFFFFFF, 0x7F7F7F7F};
    const int64_t n = int64_t(before.size());
    for (int opacity : {0, -5}) {
        auto dst = before;
        Blend::composite(dst.data(), src.data(), nullptr, n, opacity, mode, keepAlpha, 0, 0, 256);
        EXPECT_EQ(dst, before) << "opacity " << opacity;
    }
    const std::vector<uint8_t> zeros(before.size(), 0);
    // This copy is used for the mask check and again for the transparent source below, which works
    // because the first call must leave it unchanged.
    auto dst = before;
    Blend::composite(dst.data(), src.data(), zeros.data(), n, 255, mode, keepAlpha, 0, 0, 256);
    EXPECT_EQ(dst, before) << "mask 0";
    // A transparent source changes nothing either.
    const std::vector<uint32_t> clear = {0x00FFFFFF, 0x00000000, 0x00123456, 0x00FF0000, 0x00ABCDEF};
    Blend::composite(dst.data(), clear.data(), nullptr, n, 255, mode, keepAlpha, 0, 0, 256);
    EXPECT_EQ(dst, before) << "transparent source";
}

// The per-pixel definition the whole-run paths must reproduce bit for bit.
uint32_t referencePixel(uint32_t d, uint32_t s, const uint8_t* mask, int64_t i, int opacity, BlendMode mode,
                        bool keepAlpha, int64_t x, int64_t y) {
    // A transparent source is sent back before anything is mixed, so the destination keeps its
    // exact bits, including colour under alpha 0.
    if (opacity <= 0 || Px::a(s) == 0) return d;
    // The switch to normal must come before the mode tests below, or passThrough would miss the
    // Px::over branch.
    if (mode == passThrough) mode = normal;
    int o = mask ? Px::div255(opacity * mask[i]) : opacity;
    if (mode == normal && !keepAlpha) return Px::over(d, s, o);
    // Opacity, mask and source alpha are folded in two rounded steps, and the run must round in
    // the same order. With opacity 128, mask 255 and source alpha 1, o is 128 and a is 128 / 255,
    // rounded to 1.
    int a = Px::div255(o * Px::a(s));
    if (a == 0) return d;
    if (mode == dissolve) {
        // The low byte of the hash is the threshold for this position: the source shows only where
        // it is below a. At a = 255 a threshold of 255 still keeps the destination.
        if (int(Blend::hash(x, y) & 255) >= a) return d;
        return keepAlpha ? (s & 0x00FFFFFFu) | (d & 0xFF000000u) : s | 0xFF000000u;
    }
    return Blend::pixel(d, s, a, mode, keepAlpha);
}

// Alphas that reach every branch: none, full, one and anything between.
uint32_t randomPixel(std::mt19937& rng) {
    uint32_t colour = rng() & 0x00FFFFFFu;
    switch (rng() % 4) {
    case 0: return colour;
    case 1: return colour | 0xFF000000u;
    // Alphas 1 and 254 sit next to the special cases 0 and 255, where a shortcut with a wrong
    // limit would show.
    case 2: return colour | (rng() % 2 ? 0x01000000u : 0xFE000000u);
    default: return colour | (rng() & 0xFF000000u);
    }
}

TEST_P(BlendCompositeAllModes, MatchesPerPixelBlend) {
    auto [mode, keepAlpha] = GetParam();
    // Each pair of mode and keepAlpha gets a seed of its own, so the cases run on different pixels
    // yet repeat exactly.
    std::mt19937 rng(1234u + unsigned(rawValue(mode)) * 2u + (keepAlpha ? 1u : 0u));
    // 1500 pixels at 37 to a row are 40 full rows and 20 more, so the run ends in the middle of a
    // row. The origin gives negative x positions from -40 to -4. Position matters to dissolve,
    // whose pattern follows the canvas and not the index in the run.
    const int64_t count = 1500, stride = 37, originX = -40, originY = 9;
    for (bool withMask : {false, true}) {
        for (int opacity : {255, 128, 1, int(rng() % 254) + 1}) {
            std::vector<uint32_t> dst(count), src(count);
            std::vector<uint8_t> mask(count);
            for (int64_t i = 0; i < count; ++i) {
                dst[size_t(i)] = randomPixel(rng);
                src[size_t(i)] = randomPixel(rng);
                uint32_t m = rng() % 3;
                mask[size_t(i)] = uint8_t(m == 0 ? 0 : m == 1 ? 255 : rng() % 256);
            }
            const uint8_t* maskPtr = withMask ? mask.data() : nullptr;
            // The expected run is worked out from a copy before composite runs, because composite
            // overwrites dst in place.
            std::vector<uint32_t> expected(dst);
            for (int64_t i = 0; i < count; ++i)
                expected[size_t(i)] = referencePixel(dst[size_t(i)], src[size_t(i)], maskPtr, i, opacity, mode,
                                                     keepAlpha, originX + i % stride, originY + i / stride);
            Blend::composite(dst.data(), src.data(), maskPtr, count, opacity, mode, keepAlpha, originX, originY,
                             stride);
            for (int64_t i = 0; i < count; ++i)
                ASSERT_EQ(dst[size_t(i)], expected[size_t(i)])
                    << "pixel " << i << " mask " << withMask << " opacity " << opacity;
        }
    }
}

std::vector<CompositeCase> allCompositeCases() {
    std::vector<CompositeCase> cases;
    for (BlendMode m : blendModeAllCases)
        for (bool keep : {false, true}) cases.push_back({m, keep});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BlendModes, BlendCompositeAllModes, ::testing::ValuesIn(allCompositeCases()),
                         [](const ::testing::TestParamInfo<CompositeCase>& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so the stored name is used and not the title, which can hold spaces
                             // and brackets.
                             return std::string(fileName(info.param.mode)) + (info.param.keepAlpha ? "_keepAlpha" : "");
                         });

// Normal at part opacity, through a mask or at full opacity takes a whole-run path (eight
// pixels at a time where the processor has the lanes): every pair of alphas, at the ends of the
// colour range and between, must come out as Px::over gives it.
TEST(BlendComposite, NormalWeightedMatchesOverForEveryAlphaPair) {
    std::mt19937 rng(4321);
    std::vector<uint32_t> dst, src;
    std::vector<uint8_t> mask;
    // Each pair is a source colour and a destination colour: white on black, black on white, then
    // two random draws. With 256 x 256 alpha pairs this makes 262144 pixels.
    const uint32_t colours[][2] = {{0x00FFFFFFu, 0x00000000u}, {0x00000000u, 0x00FFFFFFu}, {0, 0}, {0, 0}};
    for (uint32_t as = 0; as < 256; ++as)
        for (uint32_t ad = 0; ad < 256; ++ad)
            for (const auto& pair : colours) {
                // The zero pairs stand for random colours.
                const bool fixed = (pair[0] | pair[1]) != 0;
                const uint32_t cs = fixed ? pair[0] : rng() & 0x00FFFFFFu;
                const uint32_t cd = fixed ? pair[1] : rng() & 0x00FFFFFFu;
                src.push_back(as << 24 | cs);
                dst.push_back(ad << 24 | cd);
                mask.push_back(uint8_t(rng()));
            }
    // An odd count leaves a tail after the last whole group of eight.
    const int64_t count = int64_t(dst.size()) - 5;
    for (bool withMask : {false, true})
        for (int opacity : {1, 2, 77, 128, 254, 255}) {
            const uint8_t* maskPtr = withMask ? mask.data() : nullptr;
            std::vector<uint32_t> got = dst;
            Blend::composite(got.data(), src.data(), maskPtr, count, opacity, normal, false, 0, 0, 256);
            for (size_t i = 0; i < size_t(count); ++i) {
                const int weight = withMask ? Px::div255(opacity * mask[i]) : opacity;
                // A transparent source is a case of its own, because the run must leave the
                // destination's bits alone instead of mixing them.
                const uint32_t want = Px::a(src[i]) == 0 ? dst[i] : Px::over(dst[i], src[i], weight);
                ASSERT_EQ(got[i], want) << std::hex << "dst " << dst[i] << " src " << src[i] << std::dec << " opacity "
                                        << opacity << " mask " << withMask;
            }
            for (size_t i = size_t(count); i < dst.size(); ++i) ASSERT_EQ(got[i], dst[i]) << "past the run";
        }
}

TEST(BlendComposite, NormalCopiesOpaqueSourceExactly) {
    std::vector<uint32_t> dst = {0x80FF0000, 0x00000000, 0xFF00FF00, 0x12345678};
    const std::vector<uint32_t> src = {0xFF010203, 0xFFFFFFFF, 0xFF000000, 0xFFABCDEF};
    // The destinations include partly and fully transparent pixels: at full opacity an opaque
    // source must replace those exactly as well, with no rounding error from mixing.
    Blend::composite(dst.data(), src.data(), nullptr, 4, 255, normal, false, 0, 0, 256);
    EXPECT_EQ(dst, src);
}

TEST(BlendComposite, PassThroughBlendsLikeNormal) {
    std::mt19937 rng(99);
    std::vector<uint32_t> a(300), src(300);
    std::vector<uint8_t> mask(300);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = randomPixel(rng);
        src[i] = randomPixel(rng);
        mask[i] = uint8_t(rng());
    }
    // Both settings of keepAlpha are needed, since normal takes a different route with it:
    // Blend::pixel instead of Px::over.
    for (bool keep : {false, true}) {
        auto viaNormal = a, viaPass = a;
        Blend::composite(viaNormal.data(), src.data(), mask.data(), 300, 200, normal, keep, 0, 0, 256);
        Blend::composite(viaPass.data(), src.data(), mask.data(), 300, 200, passThrough, keep, 0, 0, 256);
        EXPECT_EQ(viaPass, viaNormal) << keep;
    }
}

// One pixel of dissolve at a canvas position with an effective alpha a (source alpha a, full opacity).
uint32_t dissolveOne(uint32_t dst, uint32_t srcColour, int a, int64_t x, int64_t y, bool keepAlpha) {
    // At opacity 255 with no mask, folding in the opacity leaves a as it is, so the caller sets
    // the effective alpha directly.
    uint32_t src = (srcColour & 0x00FFFFFFu) | uint32_t(a) << 24;
    Blend::composite(&dst, &src, nullptr, 1, 255, dissolve, keepAlpha, x, y, 256);
    return dst;
}

TEST(BlendComposite, DissolveThresholdsFollowTheHash) {
    const uint32_t dst = 0x80102030, colour = 0x00A0B0C0;
    // The loop starts at 1 because alpha 0 is a transparent source, which leaves the destination
    // alone whatever the hash says.
    for (int a = 1; a <= 255; ++a) {
        SCOPED_TRACE(a);
        // hash(0, 0) is 0: every visible source pixel replaces, opaque, even at alpha 1.
        EXPECT_EQ(dissolveOne(dst, colour, a, 0, 0, false), 0xFFA0B0C0u);
        EXPECT_EQ(dissolveOne(dst, colour, a, 0, 0, true), 0x80A0B0C0u);
        // hash(0, 1) ends in 230: only alphas above 230 replace.
        EXPECT_EQ(dissolveOne(dst, colour, a, 0, 1, false), a > 230 ? 0xFFA0B0C0u : dst);
    }
}

TEST(BlendComposite, EmptyRunTouchesNothing) {
    // A count of 0 or below must return before any pointer is read, as all three are null here.
    Blend::composite(nullptr, nullptr, nullptr, 0, 255, multiply, false, 0, 0, 256);
    Blend::composite(nullptr, nullptr, nullptr, -4, 255, dissolve, true, 0, 0, 256);
    uint32_t d = 0x80808080, s = 0xFFFFFFFF;
    Blend::composite(&d, &s, nullptr, 1, 255, dissolve, false, 0, 0, 0); // no row length: one row
    EXPECT_EQ(d, 0xFFFFFFFFu);
}

} // namespace
} // namespace vintor
