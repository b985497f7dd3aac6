/*
 * Checks the colour adjustments that AdjustPixels compiles into functions over runs of 0xAARRGGBB
 * pixels. The helpers build an Adjustment from a kind and its value list, compile it and run it on
 * a copy of the pixels. The tests then compare single pixels with worked results, and long
 * pseudo-random runs with scalar conversions, with another kind or with the input itself. Value
 * lists are positional, so the helpers and tables here depend on the order in which each kind
 * reads its values.
 */
#include "VintorEngine/Adjust/AdjustPixels.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// Each kind's full default value list, as its rows give them.
std::vector<double> colourDefaults(const std::string& kind) {
    if (kind == "vibrance") return {0, 0};
    if (kind == "huesat") return {0, 0, 0, 0};
    if (kind == "colorbalance") return {0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Six weights in percent for red, yellow, green, cyan, blue and magenta, then the tint switch
    // and the tint colour as a packed 0xRRGGBB number: 14799795 is 0xE1D3B3.
    if (kind == "bw") return {40, 60, 40, 60, 20, 80, 0, 14799795};
    if (kind == "photofilter") return {15501824, 25, 1};
    if (kind == "threshold") return {128};
    // Three rows of four, one row for each output channel, then the monochrome switch in slot 12.
    if (kind == "channelmixer") return {100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0, 0};
    if (kind == "colorlookup") return {0};
    // Nine colour groups of four ink values fill slots 0 to 35; slot 36 switches from relative to
    // absolute.
    if (kind == "selective") return std::vector<double>(37, 0.0);
    if (kind == "gradientmap") return {0, 0, 16777215, 0};
    // Invert and desaturate end here, as they take no values.
    return {};
}

// The kinds whose short value lists are tested below; a kind added here needs its defaults in
// colourDefaults, or its full list counts as empty.
const std::vector<std::string> colourKinds = {"invert",       "threshold", "desaturate",  "vibrance",
                                              "huesat",       "photofilter", "channelmixer", "colorlookup",
                                              "colorbalance", "bw",        "selective",   "gradientmap"};

// Runs the kind's compiled function over the pixels; none leaves them as they are.
std::vector<uint32_t> colourRun(const std::string& kind, std::vector<double> v, std::vector<uint32_t> pixels,
                          std::shared_ptr<const Lut3D> lut = nullptr) {
    // The table is null unless a test passes one; only the colorlookup tests do.
    Adjustment a(kind);
    a.v = std::move(v);
    a.lut = std::move(lut);
    PixelFunction f = AdjustPixels::compile(a);
    if (f) f(pixels.data(), int64_t(pixels.size()));
    return pixels;
}

uint32_t colourRun1(const std::string& kind, std::vector<double> v, uint32_t pixel) {
    return colourRun(kind, std::move(v), {pixel})[0];
}

// The same seed gives the same pixels on each run, so a failure can be repeated. The count must be
// at least 4, because the first four pixels are overwritten without a check.
std::vector<uint32_t> colourPixels(size_t count, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t& p : pixels) p = uint32_t(gen());
    // Every alpha, including fully transparent, and the extremes of colour.
    for (size_t i = 0; i < count && i < 256; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(i) << 24;
    // Black and white, each once fully transparent and once opaque: colour under zero alpha must
    // be handled like any other.
    pixels[0] = 0x00000000u;
    pixels[1] = 0x00FFFFFFu;
    pixels[2] = 0xFFFFFFFFu;
    pixels[3] = 0xFF000000u;
    return pixels;
}

// One worked case: the kind and values to run, the pixel put in and the exact pixel expected; what
// labels a failure.
struct ColourVector {
    const char* what;
    std::string kind;
    std::vector<double> v;
    uint32_t in;
    uint32_t out;
};

} // namespace

// Worked values

TEST(AdjustPixelsColour, PerPixelFunctionsGiveTheirWorkedValues) {
    // The results can be followed by hand. Vibrance's saturation at -100 turns C86464 into its
    // luminance, 0.3 * 200 + 0.7 * 100 = 130 or 0x82, while huesat's turns red into the middle of
    // its highest and lowest channel, 127.5, rounded to 0x80. The photo filter at 25 without
    // preserve takes white's red to 255 * 0.75 + 236 * 0.25 = 250.25, or 0xFA. In black and white,
    // pure red gets its own weight, 40% of 255 = 102 or 0x66, and yellow its 60%, 153 or 0x99.
    const std::vector<ColourVector> vectors = {
        {"invert", "invert", {}, 0x80123456u, 0x80EDCBA9u},
        {"threshold 128 at grey 128", "threshold", {128}, 0xFF808080u, 0xFFFFFFFFu},
        {"threshold 128 at grey 127", "threshold", {128}, 0xFF7F7F7Fu, 0xFF000000u},
        {"desaturate red", "desaturate", {}, 0xFFFF0000u, 0xFF4D4D4Du},
        {"vibrance 100", "vibrance", {100, 0}, 0xFFC86464u, 0xFFF25252u},
        {"saturation -100", "vibrance", {0, -100}, 0xFFC86464u, 0xFF828282u},
        {"hue 120", "huesat", {120, 0, 0, 0}, 0xFFFF0000u, 0xFF00FF00u},
        {"colorize grey", "huesat", {0, 0, 0, 1}, 0xFF808080u, 0xFFA06060u},
        {"lightness 100", "huesat", {0, 0, 100, 0}, 0x7F123456u, 0x7FFFFFFFu},
        {"lightness -100", "huesat", {0, 0, -100, 0}, 0x7FFEDCBAu, 0x7F000000u},
        {"saturation -100 red", "huesat", {0, -100, 0, 0}, 0xFFFF0000u, 0xFF808080u},
        {"huesat defaults", "huesat", {0, 0, 0, 0}, 0x80123456u, 0x80123456u},
        // Saturation below 0.004 is not raised; just above it, it is.
        {"saturation 100, almost grey", "huesat", {0, 100, 0, 0}, 0xFF808081u, 0xFF808081u},
        {"saturation 100, faintly blue", "huesat", {0, 100, 0, 0}, 0xFF808082u, 0xFF0303FFu},
        {"photo filter white", "photofilter", {15501824, 25, 1}, 0xFFFFFFFFu, 0xFFFFFBD5u},
        {"photo filter grey", "photofilter", {15501824, 25, 1}, 0xFF808080u, 0xFF8C7E6Bu},
        {"photo filter white, preserve off", "photofilter", {15501824, 25, 0}, 0xFFFFFFFFu, 0xFFFAE2BFu},
        {"channel mixer defaults", "channelmixer", colourDefaults("channelmixer"), 0x80123456u, 0x80123456u},
        {"colour balance midtones", "colorbalance", {0, 0, 0, 100, 0, 0, 0, 0, 0, 0}, 0xFF808080u, 0xFFCB8080u},
        {"colour balance midtones, preserve", "colorbalance", {0, 0, 0, 100, 0, 0, 0, 0, 0, 1}, 0xFF808080u,
         0xFFB46A6Au},
        {"colour balance shadows", "colorbalance", {100, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0xFF000000u, 0xFF3C0000u},
        {"b&w red", "bw", colourDefaults("bw"), 0xFFFF0000u, 0xFF666666u},
        {"b&w yellow", "bw", colourDefaults("bw"), 0xFFFFFF00u, 0xFF999999u},
        {"b&w green", "bw", colourDefaults("bw"), 0xFF00FF00u, 0xFF666666u},
        {"b&w cyan", "bw", colourDefaults("bw"), 0xFF00FFFFu, 0xFF999999u},
        {"b&w blue", "bw", colourDefaults("bw"), 0xFF0000FFu, 0xFF333333u},
        {"b&w magenta", "bw", colourDefaults("bw"), 0xFFFF00FFu, 0xFFCCCCCCu},
        {"b&w tint grey", "bw", {40, 60, 40, 60, 20, 80, 1, 14799795}, 0xFF808080u, 0xFFB79649u},
        {"b&w tint white", "bw", {40, 60, 40, 60, 20, 80, 1, 14799795}, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const ColourVector& t : vectors) EXPECT_EQ(colourRun1(t.kind, t.v, t.in), t.out) << t.what;
}

// Relative scales the change by the ink already there, absolute does not. For C83232 the reds
// group weighs 200 - 50 = 150. Full cyan in absolute mode takes all of it from red, leaving 50 or
// 0x32. In relative mode it takes 150 * 55 / 255, about 32, leaving 168 or 0xA8. Pure red holds no
// cyan, so the relative mode leaves it alone while the absolute one takes it to black.
TEST(AdjustPixelsColour, SelectiveColourWorkedValues) {
    const auto with = [](size_t index, double value, bool absolute) {
        std::vector<double> v(37, 0.0);
        v[index] = value;
        v[36] = absolute ? 1 : 0;
        return v;
    };
    // Slot numbers are four times the group plus the ink: neutrals are group 7, blacks group 8,
    // cyan is ink 0 and black ink 3.
    const size_t redsCyan = 0, neutralsCyan = 4 * 7, blacksBlack = 4 * 8 + 3;
    const std::vector<ColourVector> vectors = {
        {"reds cyan, relative", "selective", with(redsCyan, 100, false), 0xFFC83232u, 0xFFA83232u},
        {"reds cyan, absolute", "selective", with(redsCyan, 100, true), 0xFFC83232u, 0xFF323232u},
        {"pure red, relative", "selective", with(redsCyan, 100, false), 0xFFFF0000u, 0xFFFF0000u},
        {"pure red, absolute", "selective", with(redsCyan, 100, true), 0xFFFF0000u, 0xFF000000u},
        {"neutrals cyan -50", "selective", with(neutralsCyan, -50, false), 0xFF808080u, 0xFFBF8080u},
        {"blacks black, relative", "selective", with(blacksBlack, 100, false), 0xFF282828u, 0xFF000000u},
        {"blacks black, absolute", "selective", with(blacksBlack, 100, true), 0xFF282828u, 0xFF000000u},
    };
    for (const ColourVector& t : vectors) EXPECT_EQ(colourRun1(t.kind, t.v, t.in), t.out) << t.what;
}

TEST(AdjustPixelsColour, BlackAndWhiteLeavesGreysAsTheyAre) {
    // A grey has no hue for the six weights to act on, so each level must come back exactly, even
    // though the default weights differ from one another.
    for (uint32_t k = 0; k < 256; ++k) {
        const uint32_t grey = 0xFF000000u | k << 16 | k << 8 | k;
        EXPECT_EQ(colourRun1("bw", colourDefaults("bw"), grey), grey) << k;
    }
}

TEST(AdjustPixelsColour, GradientMapDefaultsAreDesaturateAndReverseInverts) {
    const std::vector<uint32_t> pixels = colourPixels(4096, 7);
    // The default gradient runs from black to white, so mapping by luminance gives the luminance
    // itself as grey.
    EXPECT_EQ(colourRun("gradientmap", colourDefaults("gradientmap"), pixels), colourRun("desaturate", {}, pixels));
    const std::vector<uint32_t> reversed = colourRun("gradientmap", {0, 0, 16777215, 1}, pixels);
    const std::vector<uint32_t> grey = colourRun("desaturate", {}, pixels);
    // Flipping the 24 colour bits turns each channel c into 255 - c, as 0x4D into 0xB2, and leaves
    // alpha alone.
    for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(reversed[i], grey[i] ^ 0x00FFFFFFu) << i;
}

TEST(AdjustPixelsColour, GradientMapNamedGradientsAndOutOfRangeIndices) {
    // "Duotone blue" is choice 3: its end stops at black and white.
    EXPECT_EQ(colourRun1("gradientmap", {3, 0, 16777215, 0}, 0x40000000u), 0x400C1633u);
    // The black and white passed in slots 1 and 2 have no effect on a named gradient, and the
    // alpha of 0x40 is kept.
    EXPECT_EQ(colourRun1("gradientmap", {3, 0, 16777215, 0}, 0x40FFFFFFu), 0x408FC2FFu);
    // Beyond the named gradients, and below them, the shadow and highlight colours.
    for (double index : {8.0, 100.0, -1.0}) {
        // Red for the shadows and blue for the highlights show at once if the two ends are swapped
        // or a named gradient is used.
        EXPECT_EQ(colourRun1("gradientmap", {index, 0xFF0000, 0x0000FF, 0}, 0xFF000000u), 0xFFFF0000u) << index;
        EXPECT_EQ(colourRun1("gradientmap", {index, 0xFF0000, 0x0000FF, 0}, 0xFFFFFFFFu), 0xFF0000FFu) << index;
    }
}

TEST(AdjustPixelsColour, ChannelMixerMonochromeMakesEqualChannels) {
    std::vector<double> v = colourDefaults("channelmixer");
    // The switch in slot 12 makes one grey from the first row, here 40 + 40 + 20 = 100 percent;
    // the other rows keep their defaults.
    v[0] = 40, v[1] = 40, v[2] = 20, v[12] = 1;
    for (uint32_t p : colourRun("channelmixer", v, colourPixels(2048, 3)))
        ASSERT_TRUE(Px::r(p) == Px::g(p) && Px::g(p) == Px::b(p)) << std::hex << p;
}

TEST(AdjustPixelsColour, ColourLookupChoosesItsTable) {
    // A 2-point table that inverts every channel, standing in for a loaded file.
    std::vector<float> data;
    // Red runs fastest and blue slowest, the order in which Lut3D reads its points; another
    // nesting would swap channels.
    for (int b = 0; b < 2; ++b)
        for (int g = 0; g < 2; ++g)
            for (int r = 0; r < 2; ++r) data.insert(data.end(), {float(1 - r), float(1 - g), float(1 - b)});
    auto loaded = std::make_shared<const Lut3D>("inverse", 2, data);
    const std::vector<uint32_t> pixels = colourPixels(1024, 11);
    std::vector<uint32_t> throughLoaded = pixels, throughFirst = pixels, throughLast = pixels;
    // The expected pixels take colour from the table and alpha from the source, as the compiled
    // function must.
    for (uint32_t& p : throughLoaded) p = (p & 0xFF000000u) | (loaded->apply(p) & 0x00FFFFFFu);
    for (uint32_t& p : throughFirst) p = (p & 0xFF000000u) | (Lut3D::look(0)->apply(p) & 0x00FFFFFFu);
    for (uint32_t& p : throughLast) p = (p & 0xFF000000u) | (Lut3D::look(8)->apply(p) & 0x00FFFFFFu);

    // Choices 0 to 8 are the built-in looks and 9 is the loaded table; with none loaded, the
    // pixels stay as they are.
    EXPECT_EQ(colourRun("colorlookup", {9}, pixels), pixels) << "no loaded table";
    EXPECT_EQ(colourRun("colorlookup", {9}, pixels, loaded), throughLoaded);
    EXPECT_EQ(colourRun("colorlookup", {8.5}, pixels, loaded), throughLoaded) << "halves round away from zero";
    EXPECT_EQ(colourRun("colorlookup", {8.4}, pixels, loaded), throughLast);
    EXPECT_EQ(colourRun("colorlookup", {0.4}, pixels, loaded), throughFirst);
    // A negative choice is held at the first look.
    EXPECT_EQ(colourRun("colorlookup", {-3}, pixels, loaded), throughFirst);
}

// Whole runs

TEST(AdjustPixelsColour, IdentityAtTheDefaults) {
    const std::vector<uint32_t> pixels = colourPixels(1 << 16, 5);
    // Equality must be exact, also for colour under zero alpha, so huesat may not lose a level on
    // its way through HSL and back.
    for (const char* kind : {"channelmixer", "selective", "vibrance", "huesat"})
        EXPECT_EQ(colourRun(kind, colourDefaults(kind), pixels), pixels) << kind;
}

TEST(AdjustPixelsColour, HueSaturationRunMatchesThePixelByPixelConversions) {
    // Hue only: the run's lanes against the scalar conversions, on every kind of pixel.
    const std::vector<uint32_t> pixels = colourPixels(20011, 13);
    for (double hue : {28.8, -150.0, 180.0}) {
        const std::vector<uint32_t> out = colourRun("huesat", {hue, 0, 0, 0}, pixels);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = pixels[i];
            const Adjustments::HSL hsl = Adjustments::rgbToHsl(Px::r(p), Px::g(p), Px::b(p));
            // A grey has no hue of its own, so the shift starts from zero. The sum is made in
            // float, since the results must agree bit for bit.
            float h = hsl.s > 0.0f ? hsl.h + float(hue) : float(hue);
            // One turn is enough, as the shifts stay within 180 either way: 350 + 28.8 wraps to
            // 18.8, and 10 - 150 to 220.
            h = h < 0.0f ? h + 360.0f : h >= 360.0f ? h - 360.0f : h;
            ASSERT_EQ(out[i], Adjustments::hslToRgb(h, hsl.s, hsl.l, p & 0xFF000000u)) << hue << " " << std::hex << p;
        }
    }
}

TEST(AdjustPixelsColour, EveryKindKeepsAlpha) {
    const std::vector<uint32_t> pixels = colourPixels(5003, 17);
    const std::vector<std::pair<std::string, std::vector<double>>> settings = {
        {"invert", {}},
        {"threshold", {77}},
        {"desaturate", {}},
        {"vibrance", {60, -30}},
        {"huesat", {116, 20, -10, 0}},
        {"huesat", {-40, -50, 30, 1}},
        {"photofilter", {0x123456, 80, 1}},
        {"channelmixer", {50, 80, -20, 10, 0, 120, 0, -5, 30, 0, 90, 0, 0}},
        {"colorlookup", {3}},
        {"colorbalance", {10, -20, 30, -40, 50, -60, 70, -80, 90, 1}},
        {"bw", {40, 60, 40, 60, 20, 80, 1, 0x336699}},
        {"selective", std::vector<double>(37, 35.0)},
        {"gradientmap", {4, 0, 16777215, 1}},
    };
    // The settings are far from the defaults, so the colour work really runs; huesat appears twice
    // to cover colorize as well.
    for (const auto& [kind, v] : settings) {
        const std::vector<uint32_t> out = colourRun(kind, v, pixels);
        for (size_t i = 0; i < pixels.size(); ++i)
            ASSERT_EQ(out[i] >> 24, pixels[i] >> 24) << kind << " " << std::hex << pixels[i];
    }
}

TEST(AdjustPixelsColour, ShortValueListsTakeTheDefaults) {
    const std::vector<uint32_t> pixels = colourPixels(4096, 19);
    for (const std::string& kind : colourKinds) {
        const std::vector<uint32_t> full = colourRun(kind, colourDefaults(kind), pixels);
        EXPECT_EQ(colourRun(kind, {}, pixels), full) << kind;
        std::vector<double> half = colourDefaults(kind);
        // The half list holds the right first values and lacks the rest. Missing slots must take
        // their defaults, not zero: channelmixer keeps 6 of 13, and a zero in slot 10 would remove
        // blue.
        half.resize(half.size() / 2);
        EXPECT_EQ(colourRun(kind, half, pixels), full) << kind;
    }
}

TEST(AdjustPixelsColour, OtherKindsAreNotCompiledHere) {
    for (const char* kind : {"brightness", "levels", "curves", "exposure", "temperature", "posterize", "nosuchkind"}) {
        Adjustment a(kind);
        // An empty function is the answer both for adjustments handled elsewhere and for unknown
        // names, so a caller must test it before calling.
        EXPECT_FALSE(AdjustPixels::compile(a)) << kind;
    }
}
