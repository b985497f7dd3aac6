/*
 * Runs the four tonal filter kinds and the colour matching on synthetic pictures and compares the
 * resulting pixels with worked values, with the source, or with a second run whose parameters
 * should mean the same. The kinds go through one helper that owns a cancel token, a filter context
 * and the progress reports, so a test can also check whether a run reported. Colour matching is
 * called directly with that context, and its statistics are tested on their own first.
 * Cancellation comes last: it times whole runs, then sets the token from another thread part of
 * the way through.
 */
#include "VintorEngine/Adjust/Tonal.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

// Passed as a parameter value to see what a kind puts in its place. Some kinds take the lower end
// of the range for it, others the row's default.
constexpr double tonalNaN = std::numeric_limits<double>::quiet_NaN();

// A context whose progress reports are kept.
struct TonalRun {
    // Members are initialised in the order they are declared, so the token must come before the
    // context that is built from it.
    std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
    // Guards the reports, in case progress arrives from a worker thread. A mutex can be neither
    // copied nor moved, which also fixes this struct in place, so the pointer captured by the
    // callback below stays right.
    std::mutex lock;
    std::vector<double> reports;
    FilterContext context{token, 0, 0, 0, [this](double p) {
                              std::lock_guard<std::mutex> hold(lock);
                              reports.push_back(p);
                          }};

    std::shared_ptr<Bitmap32> run(const FilterKindPtr& kind, const Bitmap32& src, std::vector<double> values) {
        return kind->run(src, values, context);
    }
};

// The values in row order, the form in which a kind takes them. A kind without rows, such as
// equalize, gives an empty list.
std::vector<double> tonalDefaults(const FilterKindPtr& kind) {
    std::vector<double> v;
    for (const ParamSpec& p : kind->params) v.push_back(p.defaultValue);
    return v;
}

// The same seed gives the same picture on every run. With someTransparent, pixels 0, 7, 14 and so
// on have alpha 0 and the others a random alpha; without it the whole picture is opaque.
Bitmap32 tonalRandom(int64_t w, int64_t h, unsigned seed, bool someTransparent = true) {
    Bitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int64_t i = 0; i < b.count(); ++i) {
        uint32_t p = rng();
        if (!someTransparent) p |= 0xFF000000u;
        else if (i % 7 == 0) p &= 0x00FFFFFFu;  // transparent with colour bits
        b.px[i] = p;
    }
    return b;
}

Bitmap32 tonalFilled(int64_t w, int64_t h, uint32_t c) {
    Bitmap32 b(w, h);
    b.fill(c);
    return b;
}

// A smooth opaque picture, so the statistics have spread in every channel.
Bitmap32 tonalGradient(int64_t w, int64_t h) {
    // Red runs 0 to 255 across, green 0 to 255 down and blue 0 to 127 along the diagonal. The
    // divisors are held at 1 or more, so a picture one pixel wide or high doesn't divide by zero.
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x)
            b(x, y) = Px::rgb(int(x * 255 / std::max<int64_t>(w - 1, 1)), int(y * 255 / std::max<int64_t>(h - 1, 1)),
                              int((x + y) * 127 / std::max<int64_t>(w + h - 2, 1)));
    return b;
}

std::vector<uint32_t> tonalPixels(const Bitmap32& b) { return b.pixels(); }

} // namespace

// The kinds

TEST(TonalKinds, FindIsExactAndListsTheFourKinds) {
    // A null kind marks an id that must not be found. Letter case and a trailing space both count
    // as a different id.
    struct Case {
        const char* id;
        const FilterKindPtr* kind;
    };
    const Case cases[] = {
        {"shadowshighlights", &Tonal::shadowsHighlights()},
        {"equalize", &Tonal::equalize()},
        {"replacecolor", &Tonal::replaceColor()},
        {"hdrtoning", &Tonal::hdrToning()},
        {"Equalize", nullptr},
        {"matchcolor", nullptr},
        {"equalize ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto found = Tonal::find(c.id);
        if (!c.kind) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        // Compares the pointers, not the contents: find has to hand back the very object the
        // accessor gives. The smart filter lookups below are held to the same.
        EXPECT_EQ(found, *c.kind);
        EXPECT_EQ(found->id, c.id);
        EXPECT_EQ(found->menu, "Adjustments");
        EXPECT_EQ(found->again, FilterAgain::never);
        // Smart filters find the kind too.
        EXPECT_EQ(SmartObjects::kindOf(c.id), found);
        EXPECT_TRUE(SmartObjects::knows(c.id));
        SmartFilter filter;
        filter.id = c.id;
        EXPECT_EQ(filter.kind(), found);
    }
}

TEST(TonalKinds, RowsTitlesAndDefaults) {
    struct Case {
        const FilterKindPtr* kind;
        const char* title;
        std::vector<double> defaults;
        std::vector<std::string> names;
    };
    // The colour row keeps a packed pixel in a double, which holds any 32-bit integer exactly.
    // 4293216333 is 0xFFE5484D: opaque, red 229, green 72, blue 77.
    const Case cases[] = {
        {&Tonal::shadowsHighlights(), "Shadows/Highlights", {35, 50, 0, 50, 30, 20},
         {"Shadows", "Tonal width", "Highlights", "Tonal width", "Radius", "Colour"}},
        {&Tonal::equalize(), "Equalize", {}, {}},
        {&Tonal::replaceColor(), "Replace Color", {4293216333.0, 40, 0, 0, 0},
         {"Color", "Fuzziness", "Hue", "Saturation", "Lightness"}},
        {&Tonal::hdrToning(), "HDR Toning", {30, 0.5, 1, 0, 30, 0, 0, 0, 20},
         {"Radius", "Strength", "Gamma", "Exposure", "Detail", "Shadow", "Highlight", "Vibrance", "Saturation"}},
    };
    for (const Case& c : cases) {
        const FilterKind& kind = **c.kind;
        SCOPED_TRACE(kind.id);
        EXPECT_EQ(kind.title, c.title);
        EXPECT_EQ(tonalDefaults(*c.kind), c.defaults);
        std::vector<std::string> names;
        for (const ParamSpec& p : kind.params) names.push_back(p.name);
        EXPECT_EQ(names, c.names);
    }
    // These rows are picked by position, the same order the value lists use. Names wouldn't do as
    // keys, since "Tonal width" occurs twice in Shadows/Highlights.
    const auto& rc = Tonal::replaceColor()->params;
    EXPECT_EQ(rc[0].type, ParamType::color);
    EXPECT_EQ(rc[0].max, 4294967295.0);
    EXPECT_EQ(rc[2].unit, "°");
    EXPECT_EQ(rc[4].group, "Replacement");
    const auto& hdr = Tonal::hdrToning()->params;
    EXPECT_EQ(hdr[1].decimals, 2);
    EXPECT_EQ(hdr[0].unit, " px");
    EXPECT_EQ(hdr[8].group, "Advanced");
    EXPECT_EQ(Tonal::shadowsHighlights()->params[4].max, 500);
}

// Shadows/Highlights

TEST(TonalShadowsHighlights, NothingToDoGivesAnExactCopy) {
    // With both amounts at 0 the source comes back bit for bit, colour bits under alpha 0
    // included, and nothing is reported. An absent amount, a NaN amount and the negative -5 all
    // count as 0 here.
    const Bitmap32 src = tonalRandom(37, 19, 1);
    for (const std::vector<double>& values :
         {std::vector<double>{0, 50, 0, 50, 30, 20}, std::vector<double>{}, std::vector<double>{tonalNaN, 10, -5}}) {
        TonalRun r;
        auto out = r.run(Tonal::shadowsHighlights(), src, values);
        EXPECT_EQ(tonalPixels(*out), tonalPixels(src));
        EXPECT_TRUE(r.reports.empty());
    }
    // The amount of 50 asks for real work, so it is the zero width that ends the run early. The
    // result must still keep the height of 5.
    TonalRun r;
    auto empty = r.run(Tonal::shadowsHighlights(), Bitmap32(0, 5), {50});
    EXPECT_EQ(empty->w, 0);
    EXPECT_EQ(empty->h, 5);
}

TEST(TonalShadowsHighlights, LiftsUniformGreysByTheirTone) {
    // One uniform grey: the blur changes nothing, so m = l.
    struct Case {
        int grey;
        std::vector<double> values;
        int expected;
    };
    // The lift fades as the tone nears the width: at 50% grey 13 gains 86, 51 gains 80 and 100
    // gains 22. 128 / 255 is 0.502, just past the width, so it gains nothing. The last case shows
    // that a missing width becomes the lowest one, 1%, and not the row's default of 50.
    const Case cases[] = {
        {51, {100, 50, 0, 50, 30, 0}, 131},
        {13, {100, 50, 0, 50, 30, 0}, 99},
        {100, {100, 50, 0, 50, 30, 0}, 122},
        {128, {35, 50, 0, 50, 30, 20}, 128},  // at the tonal width: untouched
        {0, {100, 50, 100, 50, 30, 20}, 0},   // black stays black
        {51, {100, 1, 0, 50, 30, 0}, 51},     // width 1%: only near-black lifts
        {51, {100}, 51},                      // short list: width 0.01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grey);
        TonalRun r;
        const Bitmap32 src = tonalFilled(9, 4, Px::gray(c.grey));
        auto out = r.run(Tonal::shadowsHighlights(), src, c.values);
        for (int64_t i = 0; i < out->count(); ++i) ASSERT_EQ(out->px[i], Px::gray(c.expected)) << i;
        // A run that does the work on so small a picture reports exactly once, at the end.
        EXPECT_EQ(r.reports, std::vector<double>{1.0});
    }
}

TEST(TonalShadowsHighlights, TransparentPixelsBecomeZeroAndAlphaStays) {
    const Bitmap32 src = tonalRandom(40, 30, 2);
    TonalRun r;
    auto out = r.run(Tonal::shadowsHighlights(), src, tonalDefaults(Tonal::shadowsHighlights()));
    for (int64_t i = 0; i < src.count(); ++i) {
        // A run with work to do clears the colour bits of fully transparent pixels, unlike the
        // exact copy given when both amounts are 0.
        if (Px::a(src.px[i]) == 0) {
            EXPECT_EQ(out->px[i], 0u) << i;
        } else {
            EXPECT_EQ(Px::a(out->px[i]), Px::a(src.px[i])) << i;
        }
    }
}

TEST(TonalShadowsHighlights, OutOfRangeAndMissingValuesClamp) {
    const Bitmap32 src = tonalRandom(33, 21, 3, false);
    struct Case {
        std::vector<double> values, same;
    };
    // Each list must give the same pixels as its clamped partner. NaN and missing entries fall to
    // the lower end of the range: 0 for an amount or the colour, 1 for a width or the radius. They
    // don't take the row's default, so a short list is not a request for defaults.
    const Case cases[] = {
        {{60, 40, 30, 40, 0.2, 10}, {60, 40, 30, 40, 1, 10}},      // radius below 1
        {{60, 40, 30, 40, 800, 10}, {60, 40, 30, 40, 500, 10}},    // radius above 500
        {{150, 400, 30, 0, 5, 300}, {100, 100, 30, 1, 5, 100}},    // amounts, widths and colour
        {{60, tonalNaN, 30, tonalNaN, tonalNaN, tonalNaN}, {60, 1, 30, 1, 1, 0}},
        {{60}, {60, 1, 0, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        TonalRun a, b;
        EXPECT_EQ(tonalPixels(*a.run(Tonal::shadowsHighlights(), src, c.values)),
                  tonalPixels(*b.run(Tonal::shadowsHighlights(), src, c.same)));
    }
}

TEST(TonalShadowsHighlights, OneRowGivesTheRowsOfTheTallerPictureItsOwnWay) {
    // A one-pixel-high picture runs its passes serially; a picture of identical
    // rows runs them in parallel and blurs vertically over equal rows.
    const Bitmap32 row = tonalRandom(64, 1, 4, false);
    Bitmap32 tall(64, 16);
    for (int64_t y = 0; y < 16; ++y) std::memcpy(tall.row(y), row.row(0), 64 * sizeof(uint32_t));
    TonalRun a, b;
    const std::vector<double> values{70, 60, 40, 60, 3, 30};
    auto one = a.run(Tonal::shadowsHighlights(), row, values);
    auto many = b.run(Tonal::shadowsHighlights(), tall, values);
    // Averaging equal rows gives the row back apart from rounding, hence the tolerance of 1. The
    // low byte, blue, is the one compared.
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 64; ++x) EXPECT_NEAR(int((*many)(x, y) & 255), int((*one)(x, 0) & 255), 1);
}

// Equalize

TEST(TonalEqualize, SpreadsTheJointHistogram) {
    // Counts: bins 0, 64 and 128 four each (three greys and one colour pixel), bin 255
    // three: total 15, first 4. Transparent and half-transparent pixels are mapped too.
    const std::vector<uint32_t> pixels = {
        Px::gray(0),  Px::gray(64), Px::gray(128), Px::gray(255), Px::rgb(0, 64, 128), 0x00404040u, 0x7F808080u,
        0x7F0A0A0Au,
    };
    const Bitmap32 src(8, 1, pixels);
    TonalRun r;
    auto out = r.run(Tonal::equalize(), src, {});
    // One table serves all three channels: (pixels up to the bin - 4) x 255 / (15 - 4). Bin 64
    // gives 4 x 255 / 11 = 92.7, so 93, and bin 128 gives 8 x 255 / 11 = 185.5 before rounding,
    // exactly 185.45, so 185. Value 10 has no bin of its own and shares the running count of bin
    // 0, so it maps to 0. Alpha is kept, even at 0.
    const std::vector<uint32_t> expected = {
        Px::gray(0), Px::gray(93), Px::gray(185), Px::gray(255), Px::rgb(0, 93, 185), 0x005D5D5Du, 0x7FB9B9B9u,
        0x7F000000u,
    };
    EXPECT_EQ(tonalPixels(*out), expected);
    EXPECT_EQ(r.reports, std::vector<double>{1.0});
}

TEST(TonalEqualize, OneBinOrNoCountedPixelLeavesThePicture) {
    // In these pictures the total less the first bin's count is 0, which would be the divisor of
    // the mapping. Alpha 0x7F is one short of being counted.
    for (const Bitmap32& src : {tonalFilled(5, 3, Px::gray(100)), tonalFilled(4, 4, 0x7F305070u), Bitmap32(3, 3)}) {
        TonalRun r;
        EXPECT_EQ(tonalPixels(*r.run(Tonal::equalize(), src, {})), tonalPixels(src));
    }
}

TEST(TonalEqualize, CountsOnlyTheSelection) {
    const Bitmap32 src(3, 1, {Px::gray(0), Px::gray(100), Px::gray(255)});
    struct Case {
        std::optional<std::vector<uint8_t>> selected;
        std::vector<uint32_t> expected;
    };
    // The selection decides what is counted, not what is mapped: unselected pixels still go
    // through the table. A pixel counts from 128 up, so 127 drops the middle one, and 100 then
    // maps to (3 - 3) x 255 / 3 = 0. With the first pixel unselected, 0 lies below the first
    // counted bin and has to stay at 0 rather than go negative.
    const Case cases[] = {
        // Bins 0, 100, 255 three each: 100 maps to (6 - 3) x 255 / 6.
        {std::nullopt, {Px::gray(0), Px::gray(128), Px::gray(255)}},
        {std::vector<uint8_t>{255, 0, 0}, {Px::gray(0), Px::gray(100), Px::gray(255)}},  // one bin
        {std::vector<uint8_t>{128, 127, 200}, {Px::gray(0), Px::gray(0), Px::gray(255)}},
        {std::vector<uint8_t>{0, 255, 255}, {Px::gray(0), Px::gray(0), Px::gray(255)}},
        {std::vector<uint8_t>{255, 0}, {Px::gray(0), Px::gray(128), Px::gray(255)}},  // wrong size: ignored
    };
    for (const Case& c : cases) {
        TonalRun r;
        // Set before the run, since the kind reads the selection from the context and not from its
        // values.
        r.context.selected = c.selected;
        EXPECT_EQ(tonalPixels(*r.run(Tonal::equalize(), src, {})), c.expected);
    }
}

// Replace Color

TEST(TonalReplaceColor, FuzzinessZeroChangesOnlyTheTargetColour) {
    const uint32_t target = 0xFF3366CCu;
    const Bitmap32 src(4, 1, {target, 0xFF3366CDu, 0x803366CCu, 0xFF000000u});
    // The expected pixels come from the Hue/Saturation adjustment itself, so a replaced pixel must
    // equal what that adjustment gives for the same three numbers.
    Adjustment shift("huesat");
    for (size_t i = 0; i < 3 && i < shift.v.size(); ++i) shift.v[i] = std::vector<double>{120, 40, -20}[i];
    shift.changed();
    TonalRun r;
    auto out = r.run(Tonal::replaceColor(), src, {double(target), 0, 120, 40, -20});
    EXPECT_EQ(out->px[0], shift.apply(target));
    // One step of blue away from the target is already outside at fuzziness 0.
    EXPECT_EQ(out->px[1], src.px[1]);
    EXPECT_EQ(out->px[2], shift.apply(0x803366CCu));  // alpha plays no part in the distance
    EXPECT_EQ(out->px[3], src.px[3]);
    EXPECT_EQ(r.reports, std::vector<double>{1.0});
}

TEST(TonalReplaceColor, MissingValuesTakeTheFallbacks) {
    const Bitmap32 src = tonalRandom(30, 20, 5);
    TonalRun a, b, c;
    // Missing and NaN entries take the row defaults here, where Shadows/Highlights takes the lower
    // end of the range.
    const auto expected = tonalPixels(*a.run(Tonal::replaceColor(), src, {4293216333.0, 40, 0, 0, 0}));
    EXPECT_EQ(tonalPixels(*b.run(Tonal::replaceColor(), src, {})), expected);
    EXPECT_EQ(tonalPixels(*c.run(Tonal::replaceColor(), src, {tonalNaN, tonalNaN, tonalNaN, tonalNaN, tonalNaN})),
              expected);
}

// Match Color's statistics

TEST(TonalMatchColor, LinearTableAndLab) {
    const auto& lin = Tonal::linTable();
    EXPECT_EQ(lin[0], 0.0);
    EXPECT_EQ(lin[255], 1.0);
    // 10 / 255 is 0.039, below the sRGB threshold of 0.04045, so it lies on the straight part of
    // the curve. Entry 128 is on the power part.
    EXPECT_DOUBLE_EQ(lin[10], 10.0 / 255.0 / 12.92);
    EXPECT_NEAR(lin[128], 0.21586050011389926, 1e-15);
    struct Case {
        uint32_t p;
        double l, a, b;
    };
    // The white case has alpha 0 and still gives L* 100, so the conversion ignores alpha; leaving
    // pixels out is up to the statistics. Neutral pixels land slightly off 0 in a and b, and the
    // tolerance of 1e-9 holds the conversion to those small offsets too.
    const Case cases[] = {
        {0xFF000000u, 0, 0, 0},
        {0x00FFFFFFu, 100.0, 0.00526049995830391, -0.010408184525267927},
        {0xFF808080u, 53.58501345216902, 0.003155620347972121, -0.006243566036268078},
        {0xFFFF0000u, 53.23288178584245, 80.10930952982204, 67.22006831026425},
        {0xFF0000FFu, 32.302586667249486, 79.19666178930935, -107.8636810449517},
    };
    for (const Case& c : cases) {
        const Tonal::Lab lab = Tonal::toLab(c.p);
        EXPECT_NEAR(lab.l, c.l, 1e-9) << std::hex << c.p;
        EXPECT_NEAR(lab.a, c.a, 1e-9) << std::hex << c.p;
        EXPECT_NEAR(lab.b, c.b, 1e-9) << std::hex << c.p;
    }
}

TEST(TonalMatchColor, StatisticsCountOnlyPixelsOfAlpha128OrMore) {
    // Alpha 0x7F is 127, so the red pixel is left out, while the white one at 0x80 is 128 and
    // counts.
    const Bitmap32 src(4, 1, {0xFF000000u, 0xFFFFFFFFu, 0x7FFF0000u, 0x80FFFFFFu});
    auto s = Tonal::statsOf(src);
    ASSERT_TRUE(s);
    // L* 0, 100, 100: mean 200 / 3, spread sqrt(20000 / 3 - (200 / 3)^2).
    EXPECT_NEAR(s->l, 200.0 / 3, 1e-9);
    // The spread divides by the number of pixels, not by one less: 6666.7 - 4444.4 = 2222.2, whose
    // root is 47.14.
    EXPECT_NEAR(s->sl, std::sqrt(20000.0 / 3 - 40000.0 / 9), 1e-9);
    // With no pixel to count the result is empty, so callers must test it before reading a mean.
    EXPECT_FALSE(Tonal::statsOf(tonalFilled(5, 5, 0x7FFFFFFFu)));
    EXPECT_FALSE(Tonal::statsOf(Bitmap32(7, 0)));
}

TEST(TonalMatchColor, WithoutStatisticsThePictureComesBackAsItIs) {
    Bitmap32 src = tonalRandom(20, 10, 6);
    // Clearing the top bit leaves alpha at 127 or less, so no pixel counts and the picture has no
    // statistics of its own.
    for (int64_t i = 0; i < src.count(); ++i) src.px[i] &= 0x7FFFFFFFu;
    TonalRun r;
    auto out = Tonal::matchColor(src, Tonal::ColourStats{50, 10, 10, 20, 5, 5}, 100, 100, 0, false, r.context);
    EXPECT_EQ(tonalPixels(*out), tonalPixels(src));
    EXPECT_TRUE(r.reports.empty());
}

TEST(TonalMatchColor, FadeAllTheWayGivesBackEveryPixelAndClearsTransparentOnes) {
    Bitmap32 src = tonalGradient(40, 30);
    src.px[5] = 0x00123456u;
    src.px[6] = 0x40123456u;
    TonalRun r;
    auto out = Tonal::matchColor(src, Tonal::ColourStats{70, 20, -10, 10, 3, 8}, 150, 60, 100, true, r.context);
    // Only pixel 5, with alpha 0, changes: its colour bits are cleared. Pixel 6, with alpha 0x40,
    // is too faint for the statistics but still comes back whole.
    for (int64_t i = 0; i < src.count(); ++i) EXPECT_EQ(out->px[i], i == 5 ? 0u : src.px[i]) << i;
    EXPECT_TRUE(r.reports.empty());
}

TEST(TonalMatchColor, ItsOwnStatisticsKeepThePicture) {
    const Bitmap32 src = tonalGradient(64, 48);
    auto t = Tonal::statsOf(src);
    ASSERT_TRUE(t);
    // Makes sure the gradient really varies in L*, a and b; on a flat channel the comparison below
    // would say little about how spreads are matched.
    ASSERT_GE(t->sl, 0.5);
    ASSERT_GE(t->sa, 0.5);
    ASSERT_GE(t->sb, 0.5);
    TonalRun r;
    auto out = Tonal::matchColor(src, std::nullopt, 100, 100, 0, false, r.context);
    // All four bytes are compared, alpha included. The way to Lab and back may move a channel by
    // one step of rounding.
    for (int64_t i = 0; i < src.count(); ++i)
        for (int s = 0; s < 32; s += 8) ASSERT_NEAR(int(out->px[i] >> s & 255), int(src.px[i] >> s & 255), 1) << i;
}

// HDR Toning

TEST(TonalHdr, BlackBecomesAGreyOfItsNewLuminance) {
    // ln(0.0001) in a float plane gives back a luminance just below 0.00001, so the
    // pixel is rebuilt as grey: exposure +5 lifts 0.0001 to 0.0032, sRGB byte 11.
    struct Case {
        double exposure;
        int grey;
    };
    // Each unit of exposure doubles the luminance. At 3, 0.0001 becomes 0.0008, and 0.0008 x 12.92
    // x 255 = 2.6 rounds to 3; at 0 the same sum gives 0.33, so black stays black.
    const Case cases[] = {{0, 0}, {5, 11}, {3, 3}};
    for (const Case& c : cases) {
        TonalRun r;
        auto out = r.run(Tonal::hdrToning(), tonalFilled(6, 5, 0xFF000000u), {30, 0.5, 1, c.exposure, 30, 0, 0, 0, 20});
        for (int64_t i = 0; i < out->count(); ++i) ASSERT_EQ(out->px[i], Px::gray(c.grey)) << c.exposure;
        EXPECT_EQ(r.reports, std::vector<double>{1.0});
    }
}

TEST(TonalHdr, TransparentPixelsBecomeZeroAndAlphaStays) {
    const Bitmap32 src = tonalRandom(31, 17, 7);
    TonalRun r;
    auto out = r.run(Tonal::hdrToning(), src, tonalDefaults(Tonal::hdrToning()));
    for (int64_t i = 0; i < src.count(); ++i) {
        if (Px::a(src.px[i]) == 0) {
            EXPECT_EQ(out->px[i], 0u) << i;
        } else {
            EXPECT_EQ(Px::a(out->px[i]), Px::a(src.px[i])) << i;
        }
    }
    TonalRun e;
    auto empty = e.run(Tonal::hdrToning(), Bitmap32(0, 9), {});
    EXPECT_EQ(empty->count(), 0);
    EXPECT_TRUE(e.reports.empty());
}

TEST(TonalHdr, ShortAndOutOfRangeListsTakeTheFallbacks) {
    const Bitmap32 src = tonalRandom(24, 18, 8);
    struct Case {
        std::vector<double> values, same;
    };
    // Missing and NaN entries take the row defaults, and numbers out of range go to the nearer
    // end: strength 10 becomes 4, exposure -9 becomes -5. So a radius of 0 gives 1, but a missing
    // radius gives 30.
    const Case cases[] = {
        {{}, {30, 0.5, 1, 0, 30, 0, 0, 0, 20}},
        {{12, 1}, {12, 1, 1, 0, 30, 0, 0, 0, 20}},
        {{0, 10, 9, -9, 500, 200, -200, 300, -300}, {1, 4, 2, -5, 300, 100, -100, 100, -100}},
        {{tonalNaN, tonalNaN, tonalNaN, tonalNaN, tonalNaN, tonalNaN, tonalNaN, tonalNaN, tonalNaN},
         {30, 0.5, 1, 0, 30, 0, 0, 0, 20}},
    };
    for (const Case& c : cases) {
        TonalRun a, b;
        EXPECT_EQ(tonalPixels(*a.run(Tonal::hdrToning(), src, c.values)),
                  tonalPixels(*b.run(Tonal::hdrToning(), src, c.same)));
    }
}

// Cancellation

namespace {

// Runs once uncancelled to learn the duration, then cancels from another thread at
// fractions of it, so the token is met in each pass in turn; every run must throw.
void tonalCancelsEverywhere(const std::function<std::shared_ptr<Bitmap32>(FilterContext&)>& run) {
    using Clock = std::chrono::steady_clock;
    // The shortest of three runs sets the scale, so one slow run can't push the later delays past
    // the end of a normal run.
    double fastest = 1e9;
    for (int i = 0; i < 3; ++i) {
        FilterContext context(std::make_shared<CancelToken>(), 0, 0, 0, nullptr);
        const auto start = Clock::now();
        ASSERT_NE(run(context), nullptr);
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
    }
    for (double at : {0.0, 0.1, 0.25, 0.4, 0.55, 0.7}) {
        SCOPED_TRACE(at);
        // A new token for each fraction, because the last one has been cancelled.
        auto token = std::make_shared<CancelToken>();
        // Atomic because the callback may be called from worker threads.
        std::atomic<int> reports{0};
        FilterContext context(token, 0, 0, 0, [&](double) { ++reports; });
        Clock::time_point cancelledAt{};
        // Cancelled before the start there is no race to allow for, so the throw is required
        // outright.
        if (at == 0) {
            token->cancel();
            EXPECT_THROW(run(context), CancelledError);
            continue;
        }
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::duration<double>(fastest * at));
            token->cancel();
            // Taken after the cancel, so this time is never earlier than the moment the token was
            // set.
            cancelledAt = Clock::now();
        });
        std::shared_ptr<Bitmap32> result;
        bool threw = false;
        try {
            result = run(context);
        } catch (const CancelledError&) {
            threw = true;
        }
        // Read before the join, which may wait for the canceller's sleep and would make the run
        // look longer than it was.
        const Clock::time_point returnedAt = Clock::now();
        // cancelledAt is a plain variable written by the other thread, so it may be read only
        // after the join.
        canceller.join();
        // A result may come back only when the token was set after the run's last look at it.
        if (!threw) {
            // Allows 2 ms between the cancel and the return. With a cancel at 7 ms, a result at 8
            // ms passes and one at 10 ms fails. A run that ended before the cancel passes as well.
            EXPECT_GT(cancelledAt + std::chrono::milliseconds(2), returnedAt);
        } else {
            // A run that throws must not have reported any progress before it did.
            EXPECT_EQ(reports.load(), 0);
        }
    }
}

} // namespace

TEST(TonalCancel, EveryKindThrowsWhereverItIsCancelled) {
    // Large enough for the passes to take a measurable time, so the fractional delays have
    // something to land in.
    const Bitmap32 src = tonalRandom(1600, 1200, 9);
    const Bitmap32 flat = tonalGradient(1600, 1200);
    for (const FilterKindPtr* kind :
         {&Tonal::shadowsHighlights(), &Tonal::equalize(), &Tonal::replaceColor(), &Tonal::hdrToning()}) {
        SCOPED_TRACE((*kind)->id);
        const std::vector<double> values = tonalDefaults(*kind);
        tonalCancelsEverywhere([&](FilterContext& c) { return (*kind)->run(src, values, c); });
    }
    SCOPED_TRACE("matchcolor");
    // Statistics are given and the fade is 0, so neither of the early ways out, no statistics or a
    // full fade, can end the run before the real passes.
    tonalCancelsEverywhere([&](FilterContext& c) {
        return Tonal::matchColor(flat, Tonal::ColourStats{60, 5, 5, 20, 10, 10}, 100, 100, 0, false, c);
    });
}
