/*
 * Checks the arithmetic that turns Photoshop colours into 0xAARRGGBB pixels, and the tables that
 * link blend modes with their file keys and descriptor names. The colour tests climb from rounding
 * one channel and the gamma table to whole descriptors and Lab or XYZ values. The blend tests go
 * both ways, from text to mode and back, and then cover the different answers for layers and
 * groups. Most inputs sit in tables of cases, so a new rule usually needs only a new row. The
 * tests share no changing state and can run in any order.
 */
#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;

namespace {

// A colour descriptor of the class with the given items.
std::shared_ptr<PsdDesc> colour(const std::string& cls, std::vector<std::pair<std::string, PsdValue>> items) {
    auto d = std::make_shared<PsdDesc>();
    d->cls = cls;
    // The vector is taken by value, so its values can be moved out here. A key given twice keeps
    // the later value.
    for (auto& [key, value] : items) d->items[key] = std::move(value);
    return d;
}

PsdValue num(double v) { return PsdValue{v}; }
PsdValue str(const std::string& s) { return PsdValue{s}; }

// Differs from every converted colour expected below, so a result equal to it can only mean that
// the descriptor was refused.
constexpr uint32_t fallback = 0xFF123456;

} // namespace

// Halves go up, and anything outside 0 to 255 is clamped. The clamp has to come before the
// conversion to an integer, because converting NaN, infinity or 1e300 directly is undefined in
// C++.
TEST(PsdColours, RoundingToAByte) {
    const std::pair<double, int> cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0}, {-3, 0}, {0, 0}, {0.49, 0}, {0.5, 1}, {127.5, 128},
        {254.49, 254}, {254.5, 255}, {255, 255}, {1e300, 255}, {std::numeric_limits<double>::infinity(), 255},
    };
    for (auto [v, want] : cases) EXPECT_EQ(Psd::roundByte(v), want) << v;
}

TEST(PsdColours, GammaEncodesSrgb) {
    const auto& g = Psd::gamma();
    EXPECT_EQ(g[0], 0);
    EXPECT_EQ(g[Psd::gammaSize - 1], 255);
    // 18% grey is sRGB 118; the linear segment: 0.0031308 x 12.92 x 255 = 10.3.
    EXPECT_EQ(g[size_t(0.18 * 16383 + 0.5)], 118);
    // Entry 51 stands for 51 / 16383 = 0.00311, just below the end of the linear segment: 0.00311
    // x 12.92 x 255 = 10.26, which rounds to 10.
    EXPECT_EQ(g[51], 10);
    // The table must never step down, or a lighter input could come out darker. The assertion
    // stops at the first drop instead of reporting thousands.
    for (int i = 1; i < Psd::gammaSize; ++i) ASSERT_LE(g[size_t(i - 1)], g[size_t(i)]) << i;
}

TEST(PsdColours, ColourDescriptors) {
    struct Case {
        const char* what;
        std::shared_ptr<PsdDesc> desc;
        uint32_t want;
    };
    // Missing items and items of the wrong type count as 0, while an unknown class or a null
    // descriptor gives the fallback. Half magenta with half black shows the CMYK sum: green is 255
    // x 0.5 x 0.5 = 63.75, so 0x40, and red and blue are 255 x 0.5 = 127.5, so 0x80. Grey counts
    // ink, not light: 0 is white and 100 is black.
    const Case cases[] = {
        {"float RGB, missing blue, halves up", colour("RGBC", {{"redFloat", num(1)}, {"greenFloat", num(0.5)}}),
         0xFFFF8000},
        {"float form chosen by the key alone", colour("RGBC", {{"redFloat", str("x")}, {"Rd  ", num(255)}}),
         0xFF000000},
        {"older RGB, clamped", colour("RGBC", {{"Rd  ", num(300)}, {"Grn ", num(-2)}, {"Bl  ", num(127.5)}}),
         0xFFFF0080},
        {"keys keep their blanks", colour("RGBC", {{"Rd", num(255)}, {"Bl  ", num(16)}}), 0xFF000010},
        {"HSB red", colour("HSBC", {{"H   ", num(0)}, {"Strt", num(100)}, {"Brgh", num(100)}}), 0xFFFF0000},
        {"HSB blue half bright", colour("HSBC", {{"H   ", num(240)}, {"Strt", num(100)}, {"Brgh", num(50)}}),
         0xFF000080},
        {"CMYK cyan", colour("CMYC", {{"Cyn ", num(100)}}), 0xFF00FFFF},
        {"CMYK black", colour("CMYC", {{"Blck", num(100)}, {"Cyn ", num(20)}}), 0xFF000000},
        {"CMYK half magenta, half black", colour("CMYC", {{"Mgnt", num(50)}, {"Blck", num(50)}}), 0xFF804080},
        {"grey no ink", colour("Grsc", {{"Gry ", num(0)}}), 0xFFFFFFFF},
        {"grey full ink", colour("Grsc", {{"Gry ", num(100)}}), 0xFF000000},
        {"grey text counts as 0", colour("Grsc", {{"Gry ", str("50")}}), 0xFFFFFFFF},
        {"Lab white", colour("LbCl", {{"Lmnc", num(100)}}), 0xFFFFFFFF},
        {"Lab mid grey", colour("LbCl", {{"Lmnc", num(50)}, {"A   ", num(0)}, {"B   ", num(0)}}), 0xFF777777},
        {"book colour", colour("BkCl", {{"Rd  ", num(255)}}), fallback},
        {"class compared exactly", colour("RGBC ", {{"Rd  ", num(255)}}), fallback},
        {"none", nullptr, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Psd::colourOf(c.desc, fallback), c.want) << std::hex << Psd::colourOf(c.desc, fallback);
    }
}

TEST(PsdColours, LabAndXyz) {
    EXPECT_EQ(Psd::labToRgb(100, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Psd::labToRgb(50, 0, 0), 0xFF777777u);
    EXPECT_EQ(Psd::labToRgb(0, 0, 0), 0xFF000000u);
    // Out of gamut: strong red and blue clamp per channel; NaN gives black.
    uint32_t red = Psd::labToRgb(54, 81, 70);
    // Bounds are used instead of exact bytes, since these Lab values only lie near the sRGB
    // primaries.
    EXPECT_GE((red >> 16) & 0xFF, 0xF0u);
    EXPECT_LE((red >> 8) & 0xFF, 0x10u);
    uint32_t blue = Psd::labToRgb(30, 68, -112);
    EXPECT_LE((blue >> 16) & 0xFF, 0x20u);
    EXPECT_GE(blue & 0xFF, 0xF0u);
    EXPECT_EQ(Psd::labToRgb(std::nan(""), 0, 0), 0xFF000000u);
    // This is the D50 white point, so it must come out as pure white; the two lines after it check
    // the clamp at either end.
    EXPECT_EQ(Psd::xyzToRgb(0.9642, 1, 0.8249), 0xFFFFFFFFu);
    EXPECT_EQ(Psd::xyzToRgb(-1, -1, -1), 0xFF000000u);
    EXPECT_EQ(Psd::xyzToRgb(5, 5, 5), 0xFFFFFFFFu);
}

// Keys are compared exactly, with their case and closing blank: "mul " is known, "mul" and "MUL "
// are not.
TEST(PsdBlendKeys, KeysBothWays) {
    EXPECT_EQ(Psd::modeOfKey("mul "), BlendMode::multiply);
    EXPECT_EQ(Psd::modeOfKey("mul"), std::nullopt);
    EXPECT_EQ(Psd::modeOfKey("MUL "), std::nullopt);
    EXPECT_EQ(Psd::modeOfKey("hue "), BlendMode::hue);
    EXPECT_EQ(Psd::modeOfKey("pass"), BlendMode::passThrough);
    EXPECT_EQ(Psd::modeOfKey("xxxx"), std::nullopt);
    EXPECT_EQ(Psd::keyOf(BlendMode::passThrough), "pass");
    EXPECT_EQ(Psd::keyOf(BlendMode::colorDodge), "div ");
    // Every mode has its own key and name, and each key leads back to its mode.
    std::set<std::string_view> keys;
    // Both sets hold views, not copies, so the text returned by keyOf and nameOf must outlive the
    // loop. A duplicate would collapse into one entry and show up in the sizes below.
    std::set<std::string_view> names;
    for (BlendMode mode : blendModeAllCases) {
        std::string_view key = Psd::keyOf(mode);
        EXPECT_EQ(key.size(), 4u);
        EXPECT_EQ(Psd::modeOfKey(key), mode);
        keys.insert(key);
        names.insert(Psd::nameOf(mode));
        if (mode != BlendMode::passThrough) {
            // The fallback is made to differ from the mode under test; otherwise a failed lookup
            // would return the right answer by accident.
            BlendMode other = mode == BlendMode::normal ? BlendMode::dissolve : BlendMode::normal;
            EXPECT_EQ(Psd::modeOfName(Psd::nameOf(mode), other), mode);
        }
    }
    EXPECT_EQ(keys.size(), size_t(blendModeCount));
    EXPECT_EQ(names.size(), size_t(blendModeCount - 1)); // pass-through writes "Nrml", as normal does
}

TEST(PsdBlendKeys, DescriptorNames) {
    struct Case {
        const char* name;
        BlendMode fallback;
        BlendMode want;
    };
    // Names, unlike keys, are matched without the blanks around them. A key such as "mul " is not
    // a name, and neither is "passThrough", so both give the fallback.
    const Case cases[] = {
        {"H   ", BlendMode::normal, BlendMode::hue},
        {"H", BlendMode::normal, BlendMode::hue},
        {"\tH ", BlendMode::normal, BlendMode::hue},
        {"Clr", BlendMode::normal, BlendMode::color},
        {"Mltp", BlendMode::normal, BlendMode::multiply},
        {"linearBurn", BlendMode::normal, BlendMode::linearBurn},
        {"passThrough", BlendMode::screen, BlendMode::screen},
        {"mul ", BlendMode::overlay, BlendMode::overlay},
        {"", BlendMode::darken, BlendMode::darken},
    };
    for (const Case& c : cases) EXPECT_EQ(Psd::modeOfName(c.name, c.fallback), c.want) << c.name;
    EXPECT_EQ(Psd::nameOf(BlendMode::passThrough), "Nrml");
    EXPECT_EQ(Psd::nameOf(BlendMode::hue), "H   ");
    EXPECT_EQ(Psd::nameOf(BlendMode::subtract), "blendSubtraction");
}

TEST(PsdBlendKeys, PassThroughOnLayersAndGroups) {
    struct Case {
        const char* key;
        BlendMode layer;
        // Tells apart two cases that both give a layer normal: "pass" is a known key that a single
        // layer cannot use, "zzzz" is not known at all. A group takes pass-through for both.
        bool known;
        BlendMode group;
    };
    const Case cases[] = {
        {"pass", BlendMode::normal, true, BlendMode::passThrough},
        {"mul ", BlendMode::multiply, true, BlendMode::multiply},
        {"norm", BlendMode::normal, true, BlendMode::normal},
        {"hue ", BlendMode::hue, true, BlendMode::hue},
        {"hue", BlendMode::normal, false, BlendMode::passThrough},
        {"zzzz", BlendMode::normal, false, BlendMode::passThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Psd::LayerBlend blend = Psd::layerBlend(c.key);
        EXPECT_EQ(blend.mode, c.layer);
        EXPECT_EQ(blend.known, c.known);
        EXPECT_EQ(Psd::groupBlend(c.key), c.group);
    }
}
