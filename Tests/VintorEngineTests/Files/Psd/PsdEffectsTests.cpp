/*
 * Builds layer style blocks from descriptors and checks what PsdLoader::effects makes of them.
 * fxRead puts a style under lfx2 in a record named Sky, runs a new loader and returns the effects
 * with the loader's warnings and its lost flag. These three vary separately: a part can be left
 * out with a warning, left out silently but marked lost, or read in full. Missing, mistyped and
 * NaN items fall back to the model's defaults, out-of-range numbers are clamped, and damaged
 * blocks throw PsdFail.
 */
#include "PsdBlocks.hpp"
#include "PsdBytes.hpp"

#include "VintorEngine/Files/Psd/PsdLoader.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using namespace vintor;
using psdtest::PsdBytes;

namespace {

constexpr double fxNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double fxInf = std::numeric_limits<double>::infinity();

using FxDesc = psdtest::DescBuilder;
constexpr auto fxNamed = psdtest::namedDesc;
constexpr auto fxRgb = psdtest::rgbDesc;
constexpr auto fxBlock = psdtest::styleBlock;

// What one run of the loader left behind, copied out because the loader goes away with the call.
// fx is null when the style holds no supported effect; lost says that something in it was not
// kept, whether or not warn names it.
struct FxRead {
    std::shared_ptr<LayerEffects> fx;
    std::vector<std::string> warn;
    bool lost = false;
};

FxRead fxReadBlocks(std::map<std::string, std::vector<uint8_t>> blocks, double globalAngle = 120) {
    // The loader gets an empty file because the style is taken from the record's blocks. The
    // global angle has to be set before effects runs, as shadows that use it take it then. The
    // name Sky matters: it appears in fxWarningHead.
    PsdLoader loader(PsdReader(std::vector<uint8_t>{}));
    loader.globalAngle = globalAngle;
    PsdRec rec;
    rec.name = "Sky";
    rec.blocks = std::move(blocks);
    FxRead read;
    read.fx = loader.effects(rec);
    read.warn = loader.warn;
    read.lost = loader.lost;
    return read;
}

FxRead fxRead(const FxDesc& style, double globalAngle = 120) {
    return fxReadBlocks({{"lfx2", fxBlock(style)}}, globalAngle);
}

// How many of the six records the style holds.
int fxPresent(const LayerEffects& e) {
    // An effect counts as 1 when present, switched on or not. Comparing the sum with 1 shows that
    // a setting didn't also create an effect in another field.
    return int(bool(e.dropShadow)) + bool(e.innerShadow) + bool(e.outerGlow) + bool(e.innerGlow) + bool(e.stroke) +
           bool(e.colorOverlay);
}

std::optional<PsdFail::Case> fxFailure(const std::map<std::string, std::vector<uint8_t>>& blocks) {
    // PsdFail alone becomes a value; another exception would fail the calling test. An empty
    // result means the blocks were read without failing.
    try {
        fxReadBlocks(blocks);
    } catch (const PsdFail& fail) {
        return fail.kind;
    }
    return std::nullopt;
}

const std::string fxWarningHead = "Layer 'Sky' has layer styles this program does not have, which were left out: ";

} // namespace

TEST(PsdEffects, NoStyleGivesNone) {
    EXPECT_EQ(fxReadBlocks({}).fx, nullptr);
    EXPECT_EQ(fxReadBlocks({{"lnsr", {1, 2, 3}}}).fx, nullptr);

    FxDesc onlyScale;
    onlyScale.unit("Scl ", "#Prc", 100).flag("masterFXSwitch", true);
    // A supported key holding no descriptor is no effect either.
    onlyScale.num("DrSh", 3).list("frameFXMulti", {});
    const FxRead read = fxRead(onlyScale);
    EXPECT_EQ(read.fx, nullptr);
    EXPECT_TRUE(read.warn.empty());
    EXPECT_FALSE(read.lost);
}

TEST(PsdEffects, MissingItemsTakeTheDefaults) {
    struct Case {
        const char* key;
        bool list;
        std::function<bool(const LayerEffects&)> isDefault;
    };
    const Case cases[] = {
        {"DrSh", false, [](const LayerEffects& e) { return e.dropShadow && *e.dropShadow == ShadowFx{}; }},
        {"dropShadowMulti", true, [](const LayerEffects& e) { return e.dropShadow && *e.dropShadow == ShadowFx{}; }},
        {"IrSh", false, [](const LayerEffects& e) { return e.innerShadow && *e.innerShadow == ShadowFx{}; }},
        {"innerShadowMulti", true,
         [](const LayerEffects& e) { return e.innerShadow && *e.innerShadow == ShadowFx{}; }},
        {"OrGl", false, [](const LayerEffects& e) { return e.outerGlow && *e.outerGlow == GlowFx{}; }},
        {"IrGl", false, [](const LayerEffects& e) { return e.innerGlow && *e.innerGlow == GlowFx{}; }},
        {"FrFX", false, [](const LayerEffects& e) { return e.stroke && *e.stroke == StrokeFx{}; }},
        {"frameFXMulti", true, [](const LayerEffects& e) { return e.stroke && *e.stroke == StrokeFx{}; }},
        {"SoFi", false, [](const LayerEffects& e) { return e.colorOverlay && *e.colorOverlay == OverlayFx{}; }},
        {"solidFillMulti", true,
         [](const LayerEffects& e) { return e.colorOverlay && *e.colorOverlay == OverlayFx{}; }},
    };
    for (const Case& c : cases) {
        FxDesc style;
        // The list entries have the class Efct and still read as the right effect: the key
        // decides, not the class.
        if (c.list) style.list(c.key, {fxNamed("Efct")});
        else style.obj(c.key, fxNamed(c.key));
        const FxRead read = fxRead(style);
        ASSERT_NE(read.fx, nullptr) << c.key;
        EXPECT_TRUE(read.fx->enabled) << c.key;
        EXPECT_TRUE(c.isDefault(*read.fx)) << c.key;
        EXPECT_EQ(fxPresent(*read.fx), 1) << c.key;
        EXPECT_TRUE(read.warn.empty()) << c.key;
        EXPECT_FALSE(read.lost) << c.key;
    }
    // The defaults are those of the effects as drawn here.
    const FxRead shadow = fxRead(FxDesc().obj("DrSh", fxNamed("DrSh")));
    // The loop compares with the model's own defaults, so it would follow a change to them. These
    // literal values would not.
    EXPECT_EQ(shadow.fx->dropShadow->opacity, 0.5);
    EXPECT_EQ(shadow.fx->dropShadow->blend, BlendMode::multiply);
    const FxRead glow = fxRead(FxDesc().obj("OrGl", fxNamed("OrGl")));
    EXPECT_EQ(glow.fx->outerGlow->color, 0xFFFFFFBEu);
    EXPECT_EQ(glow.fx->outerGlow->range, 0.5);
}

TEST(PsdEffects, EachEffectReadsItsSettings) {
    struct Case {
        const char* name;
        FxDesc style;
        std::function<bool(const LayerEffects&)> matches;
    };
    // Percentages become fractions, so 75 turns into 0.75, and the three colour parts become one
    // opaque value, so 10, 20, 30 turn into 0xFF0A141E.
    const Case cases[] = {
        {"drop shadow",
         FxDesc().obj("DrSh", fxNamed("DrSh")
                                  .flag("enab", false)
                                  .choice("Md  ", "BlnM", "Scrn")
                                  .obj("Clr ", fxRgb(10, 20, 30))
                                  .unit("Opct", "#Prc", 75)
                                  .flag("uglg", false)
                                  .unit("lagl", "#Ang", 30)
                                  .unit("Dstn", "#Pxl", 5)
                                  .unit("Ckmt", "#Prc", 20)
                                  .unit("blur", "#Pxl", 7)
                                  .flag("layerConceals", false)),
         [](const LayerEffects& e) {
             // uglg is false, so the angle is the shadow's own 30 and not the 45 passed to fxRead.
             // layerConceals sets knockOut.
             return e.dropShadow && *e.dropShadow == ShadowFx{.on = false,
                                                              .color = 0xFF0A141E,
                                                              .opacity = 0.75,
                                                              .angle = 30,
                                                              .distance = 5,
                                                              .size = 7,
                                                              .spread = 0.2,
                                                              .blend = BlendMode::screen,
                                                              .knockOut = false};
         }},
        {"inner shadow from its list",
         FxDesc().list("innerShadowMulti", {fxNamed("IrSh")
                                                .choice("Md  ", "BlnM", "Ovrl")
                                                .obj("Clr ", fxRgb(255, 0, 128))
                                                .unit("Opct", "#Prc", 40)
                                                .flag("uglg", true)
                                                .unit("lagl", "#Ang", 90)
                                                .unit("Dstn", "#Pxl", -12)
                                                .unit("Ckmt", "#Prc", 100)
                                                .num("blur", 3)}),
         [](const LayerEffects& e) {
             // uglg is true, so the global 45 replaces the shadow's 90. The distance keeps its
             // negative sign, a plain number serves for blur as well as one with a unit, and the
             // absent enab and layerConceals leave on and knockOut true.
             return e.innerShadow && *e.innerShadow == ShadowFx{.on = true,
                                                                .color = 0xFFFF0080,
                                                                .opacity = 0.4,
                                                                .angle = 45,
                                                                .distance = -12,
                                                                .size = 3,
                                                                .spread = 1,
                                                                .blend = BlendMode::overlay,
                                                                .knockOut = true};
         }},
        {"outer glow",
         FxDesc().obj("OrGl", fxNamed("OrGl")
                                  .flag("enab", true)
                                  .choice("Md  ", "BlnM", "Lghn")
                                  .obj("Clr ", fxRgb(0, 255, 0))
                                  .unit("Opct", "#Prc", 30)
                                  .unit("Ckmt", "#Prc", 10)
                                  .unit("blur", "#Pxl", 20)
                                  .unit("Inpr", "#Prc", 80)),
         [](const LayerEffects& e) {
             return e.outerGlow && *e.outerGlow == GlowFx{.on = true,
                                                          .color = 0xFF00FF00,
                                                          .opacity = 0.3,
                                                          .size = 20,
                                                          .spread = 0.1,
                                                          .blend = BlendMode::lighten,
                                                          .range = 0.8};
         }},
        {"inner glow",
         FxDesc().obj("IrGl", fxNamed("IrGl")
                                  .flag("enab", false)
                                  .choice("Md  ", "BlnM", "Nrml")
                                  .obj("Clr ", fxRgb(1, 2, 3))
                                  .unit("Opct", "#Prc", 100)
                                  .whole("blur", 0)
                                  .unit("Inpr", "#Prc", 1)),
         [](const LayerEffects& e) {
             // A size of 0 is a real setting and must not be mistaken for a missing one, which
             // would give 12. The range of 0.01 is the lowest the loader lets through.
             return e.innerGlow && *e.innerGlow == GlowFx{.on = false,
                                                          .color = 0xFF010203,
                                                          .opacity = 1,
                                                          .size = 0,
                                                          .spread = 0,
                                                          .blend = BlendMode::normal,
                                                          .range = 0.01};
         }},
        {"stroke",
         FxDesc().list("frameFXMulti", {fxNamed("FrFX")
                                            .choice("Md  ", "BlnM", "Mltp")
                                            .obj("Clr ", fxRgb(255, 0, 0))
                                            .unit("Opct", "#Prc", 50)
                                            .unit("Sz  ", "#Pxl", 6)
                                            .choice("Styl", "FStl", "InsF")
                                            .choice("PntT", "FrFl", "SClr")}),
         [](const LayerEffects& e) {
             // InsF gives position 1. SClr marks the paint as a plain colour, so no gradient or
             // pattern is reported.
             return e.stroke && *e.stroke == StrokeFx{.on = true,
                                                      .color = 0xFFFF0000,
                                                      .opacity = 0.5,
                                                      .size = 6,
                                                      .position = 1,
                                                      .blend = BlendMode::multiply};
         }},
        {"colour overlay",
         FxDesc().obj("SoFi", fxNamed("SoFi")
                                  .flag("enab", false)
                                  .choice("Md  ", "BlnM", "Dfrn")
                                  .obj("Clr ", fxRgb(0, 0, 255))
                                  .unit("Opct", "#Prc", 25)),
         [](const LayerEffects& e) {
             return e.colorOverlay && *e.colorOverlay == OverlayFx{.on = false,
                                                                   .color = 0xFF0000FF,
                                                                   .opacity = 0.25,
                                                                   .blend = BlendMode::difference};
         }},
    };
    for (const Case& c : cases) {
        // 45 instead of the usual 120, which is also the default angle, so a shadow using the
        // global angle can be told from one falling back.
        const FxRead read = fxRead(c.style, 45);
        ASSERT_NE(read.fx, nullptr) << c.name;
        EXPECT_TRUE(c.matches(*read.fx)) << c.name;
        EXPECT_EQ(fxPresent(*read.fx), 1) << c.name;
        EXPECT_TRUE(read.warn.empty()) << c.name;
        EXPECT_FALSE(read.lost) << c.name;
    }
}

TEST(PsdEffects, StrokePosition) {
    struct Case {
        std::optional<std::string> style;
        int64_t want;
    };
    // InsF is 1 and CtrF is 2. The others here give 0: OutF, a missing style, and insf, because
    // the codes are case sensitive.
    const Case cases[] = {{"InsF", 1}, {"CtrF", 2}, {"OutF", 0}, {"insf", 0}, {std::nullopt, 0}};
    for (const Case& c : cases) {
        FxDesc stroke = fxNamed("FrFX");
        if (c.style) stroke.choice("Styl", "FStl", *c.style);
        const FxRead read = fxRead(FxDesc().obj("FrFX", stroke));
        EXPECT_EQ(read.fx->stroke->position, c.want) << c.style.value_or("(none)");
    }
}

TEST(PsdEffects, ShadowAngle) {
    struct Case {
        std::optional<bool> global;
        std::optional<double> local;
        double globalAngle;
        double want;
    };
    // The global angle is used when uglg is true, and otherwise the shadow's own. With no own
    // angle and uglg false the result is the default 120, not the global 45. A NaN global angle
    // also gives 120. Both sources are held within -36000 to 36000, so 1e9 becomes 36000.
    const Case cases[] = {
        {true, 30, 45, 45},
        {false, 30, 45, 30},
        {std::nullopt, 30, 45, 30},
        {false, std::nullopt, 45, 120},
        {true, std::nullopt, fxNaN, 120},
        {true, 30, 1e9, 36000},
        {false, -1e9, 45, -36000},
    };
    for (const Case& c : cases) {
        FxDesc shadow = fxNamed("DrSh");
        if (c.global) shadow.flag("uglg", *c.global);
        if (c.local) shadow.unit("lagl", "#Ang", *c.local);
        const FxRead read = fxRead(FxDesc().obj("DrSh", shadow), c.globalAngle);
        EXPECT_EQ(read.fx->dropShadow->angle, c.want) << c.globalAngle << " " << c.local.value_or(-1);
    }
}

namespace {

// One number item of one effect, and the field it lands in.
struct FxNumberCase {
    // This serves as both the key and the class of the descriptor, and it must name the effect
    // that field reads.
    const char* effect;
    const char* item;
    double value;
    std::function<double(const LayerEffects&)> field;
    double want;
};

// These accessors look into the effect without testing that it is there. fxCheckNumbers makes just
// the effect the case names, so pairing DrSh with a stroke accessor would read an empty field.
double fxShadowOpacity(const LayerEffects& e) { return e.dropShadow->opacity; }
double fxInnerShadowOpacity(const LayerEffects& e) { return e.innerShadow->opacity; }
double fxShadowSize(const LayerEffects& e) { return e.dropShadow->size; }
double fxShadowDistance(const LayerEffects& e) { return e.dropShadow->distance; }
double fxShadowSpread(const LayerEffects& e) { return e.dropShadow->spread; }
double fxShadowAngle(const LayerEffects& e) { return e.dropShadow->angle; }
double fxOuterOpacity(const LayerEffects& e) { return e.outerGlow->opacity; }
double fxOuterRange(const LayerEffects& e) { return e.outerGlow->range; }
double fxOuterSize(const LayerEffects& e) { return e.outerGlow->size; }
double fxInnerOpacity(const LayerEffects& e) { return e.innerGlow->opacity; }
double fxInnerRange(const LayerEffects& e) { return e.innerGlow->range; }
double fxInnerSpread(const LayerEffects& e) { return e.innerGlow->spread; }
double fxStrokeOpacity(const LayerEffects& e) { return e.stroke->opacity; }
double fxStrokeSize(const LayerEffects& e) { return e.stroke->size; }
double fxOverlayOpacity(const LayerEffects& e) { return e.colorOverlay->opacity; }

void fxCheckNumbers(const std::vector<FxNumberCase>& cases) {
    for (const FxNumberCase& c : cases) {
        FxDesc effect = fxNamed(c.effect);
        // The number is written as a plain double without a unit, and it is the effect's one item,
        // so nothing else in the descriptor can influence the field.
        effect.num(c.item, c.value);
        const FxRead read = fxRead(FxDesc().obj(c.effect, effect));
        ASSERT_NE(read.fx, nullptr) << c.effect << " " << c.item;
        EXPECT_EQ(c.field(*read.fx), c.want) << c.effect << " " << c.item << " " << c.value;
    }
}

} // namespace

// The limits are 0 to 250 for sizes, -30000 to 30000 for distance, -36000 to 36000 for angle, 0 to
// 1 for opacity and spread, and 0.01 to 1 for range. An opacity of 150 percent would be 1.5 and
// ends at 1. Infinity counts as out of range, not as missing, so it lands on the limit. The lagl
// case has no uglg, so the shadow's own angle is the one clamped.
TEST(PsdEffects, OutOfRangeNumbersAreClamped) {
    fxCheckNumbers({
        {"DrSh", "blur", 400, fxShadowSize, 250},
        {"DrSh", "blur", -1, fxShadowSize, 0},
        {"DrSh", "Opct", 150, fxShadowOpacity, 1},
        {"DrSh", "Opct", -20, fxShadowOpacity, 0},
        {"DrSh", "Dstn", 1e6, fxShadowDistance, 30000},
        {"DrSh", "Dstn", -fxInf, fxShadowDistance, -30000},
        {"DrSh", "Ckmt", 250, fxShadowSpread, 1},
        {"DrSh", "lagl", fxInf, fxShadowAngle, 36000},
        {"OrGl", "Inpr", 0, fxOuterRange, 0.01},
        {"OrGl", "Inpr", 500, fxOuterRange, 1},
        {"OrGl", "blur", 1e300, fxOuterSize, 250},
        {"IrGl", "Ckmt", -5, fxInnerSpread, 0},
        {"FrFX", "Opct", 150, fxStrokeOpacity, 1},
        {"FrFX", "Sz  ", 300, fxStrokeSize, 250},
        {"FrFX", "Sz  ", -2, fxStrokeSize, 0},
        {"SoFi", "Opct", -1, fxOverlayOpacity, 0},
    });
}

// Opacities and ranges that are not numbers would poison every pixel the
// effect draws; they fall back like the sizes and spreads beside them.
TEST(PsdEffects, NotANumberTakesTheDefault) {
    // NaN compares false with both limits, so a clamp by itself would let it through; it has to be
    // caught separately. The fallback differs by effect: opacity is 0.5 for shadows, 0.6 for glows
    // and 1 for the stroke and the overlay, and blur is 10 for a shadow but 12 for a glow.
    fxCheckNumbers({
        {"DrSh", "Opct", fxNaN, fxShadowOpacity, 0.5},
        {"IrSh", "Opct", fxNaN, fxInnerShadowOpacity, 0.5},
        {"OrGl", "Opct", fxNaN, fxOuterOpacity, 0.6},
        {"IrGl", "Opct", fxNaN, fxInnerOpacity, 0.6},
        {"OrGl", "Inpr", fxNaN, fxOuterRange, 0.5},
        {"IrGl", "Inpr", fxNaN, fxInnerRange, 0.5},
        {"DrSh", "lagl", fxNaN, fxShadowAngle, 120},
        {"DrSh", "Dstn", fxNaN, fxShadowDistance, 8},
        {"DrSh", "Ckmt", fxNaN, fxShadowSpread, 0},
        {"DrSh", "blur", fxNaN, fxShadowSize, 10},
        {"OrGl", "blur", fxNaN, fxOuterSize, 12},
        {"FrFX", "Sz  ", fxNaN, fxStrokeSize, 3},
        {"FrFX", "Opct", fxNaN, fxStrokeOpacity, 1},
        {"SoFi", "Opct", fxNaN, fxOverlayOpacity, 1},
    });
}

TEST(PsdEffects, WrongItemTypesCountAsMissing) {
    FxDesc style;
    // A whole number is not a boolean, so this 0 does not switch the style off.
    style.whole("masterFXSwitch", 0);
    // A mistaken conversion would show in the comparison with the defaults: enab 0 would switch
    // the shadow off, the text 75 would give an opacity of 0.75, and uglg 1 would give the angle
    // 45 in place of 120.
    style.obj("DrSh", fxNamed("DrSh")
                          .whole("enab", 0)
                          .num("Md  ", 3)
                          .num("Clr ", 7)
                          .text("Opct", u"75")
                          .whole("uglg", 1)
                          .text("blur", u"4")
                          .whole("layerConceals", 0));
    style.obj("SoFi", fxNamed("SoFi").text("enab", u"no").choice("Clr ", "Clr ", "Rd  ").flag("Opct", true));
    // An unknown colour class keeps the effect's colour too.
    style.obj("OrGl", fxNamed("OrGl").obj("Clr ", fxNamed("BkCl").num("Bk  ", 1)));
    const FxRead read = fxRead(style, 45);
    ASSERT_NE(read.fx, nullptr);
    EXPECT_TRUE(read.fx->enabled);
    EXPECT_EQ(*read.fx->dropShadow, ShadowFx{});
    EXPECT_EQ(*read.fx->colorOverlay, OverlayFx{});
    EXPECT_EQ(*read.fx->outerGlow, GlowFx{});
    EXPECT_TRUE(read.warn.empty());
}

namespace {

// Every kind of left-out part, enabled.
FxDesc fxUnsupportedStyle() {
    FxDesc style;
    // A gradient without a colour beside it leaves the drop shadow with its default black.
    style.obj("DrSh", fxNamed("DrSh").obj("Grad", fxNamed("Grdn")));
    // A plain colour beside a gradient is a plain colour.
    style.obj("OrGl", fxNamed("OrGl").obj("Clr ", fxRgb(9, 9, 9)).obj("Grad", fxNamed("Grdn")));
    // For the stroke it is PntT that decides: GrFl is reported even though a colour is given, and
    // that colour is still read.
    style.obj("FrFX", fxNamed("FrFX").obj("Clr ", fxRgb(0, 0, 255)).choice("PntT", "FrFl", "GrFl"));
    style.obj("patternFill", fxNamed("patternFill").flag("enab", true));
    style.list("gradientFillMulti", {fxNamed("GrFl")}, 1);
    style.obj("ChFX", fxNamed("ChFX"));
    // A whole number in enab is the wrong type and counts as missing, so the bevel is on and gets
    // named despite the 0.
    style.obj("ebbl", fxNamed("ebbl").whole("enab", 0));
    return style;
}

} // namespace

TEST(PsdEffects, UnsupportedPartsAreNamedInOneWarning) {
    const FxRead read = fxRead(fxUnsupportedStyle());
    ASSERT_NE(read.fx, nullptr);
    // The order is the loader's own, supported effects first; the style itself has the pattern
    // fill before the gradient and the bevel. The outer glow is absent from the text because it
    // has a plain colour.
    const std::string names = "the gradient of the drop shadow, the gradient or pattern of the stroke, "
                              "bevel and emboss, satin, gradient overlay, pattern overlay.";
    EXPECT_EQ(read.warn, std::vector<std::string>{fxWarningHead + names});
    EXPECT_TRUE(read.lost);
    EXPECT_EQ(read.fx->dropShadow->color, 0xFF000000u);
    EXPECT_EQ(read.fx->outerGlow->color, 0xFF090909u);
    EXPECT_EQ(read.fx->stroke->color, 0xFF0000FFu);
    EXPECT_EQ(fxPresent(*read.fx), 3);

    // A style of nothing but unsupported parts gives no effects object, so the warning and lost
    // are what tells that there was a style.
    const FxRead bevelOnly = fxRead(FxDesc().obj("ebbl", fxNamed("ebbl")));
    EXPECT_EQ(bevelOnly.fx, nullptr);
    EXPECT_EQ(bevelOnly.warn, std::vector<std::string>{fxWarningHead + "bevel and emboss."});
    EXPECT_TRUE(bevelOnly.lost);

    // Here Grad is a number and not a descriptor. Its presence is enough to be reported when no
    // colour stands beside it.
    const FxRead glowGradient = fxRead(FxDesc().obj("OrGl", fxNamed("OrGl").flag("enab", true).num("Grad", 1)));
    EXPECT_EQ(glowGradient.warn, std::vector<std::string>{fxWarningHead + "the gradient of the outer glow."});
    EXPECT_EQ(glowGradient.fx->outerGlow->color, 0xFFFFFFBEu);
}

TEST(PsdEffects, MasterSwitchOffReadsWithoutAWord) {
    FxDesc style = fxUnsupportedStyle();
    // With the switch off the three supported effects are still read and fx is not null; enabled
    // carries the state of the switch.
    style.flag("masterFXSwitch", false);
    const FxRead read = fxRead(style);
    ASSERT_NE(read.fx, nullptr);
    EXPECT_FALSE(read.fx->enabled);
    EXPECT_EQ(fxPresent(*read.fx), 3);
    EXPECT_TRUE(read.warn.empty());
    // The left-out parts are still lost to a plain save.
    EXPECT_TRUE(read.lost);

    FxDesc on = fxUnsupportedStyle();
    on.flag("masterFXSwitch", true);
    EXPECT_TRUE(fxRead(on).fx->enabled);
    EXPECT_EQ(fxRead(on).warn.size(), 1u);
}

TEST(PsdEffects, SwitchedOffPartsAreNotNamed) {
    FxDesc style;
    // enab is a real boolean here, unlike the whole number in fxUnsupportedStyle, so the bevel is
    // off and not named. It still can't be kept, which is why lost is true at the end.
    style.obj("ebbl", fxNamed("ebbl").flag("enab", false));
    style.list("gradientFillMulti", {fxNamed("GrFl").flag("enab", false)});
    style.obj("IrGl", fxNamed("IrGl").flag("enab", false).obj("Grad", fxNamed("Grdn")));
    style.obj("FrFX", fxNamed("FrFX").flag("enab", false).choice("PntT", "FrFl", "Ptrn"));
    const FxRead read = fxRead(style);
    // Glow and stroke are kept with on set to false, so there is an effects object to look at.
    ASSERT_NE(read.fx, nullptr);
    EXPECT_TRUE(read.warn.empty());
    EXPECT_FALSE(read.fx->innerGlow->on);
    EXPECT_EQ(read.fx->innerGlow->color, 0xFFFFFFBEu);
    EXPECT_FALSE(read.fx->stroke->on);
    EXPECT_TRUE(read.lost);
}

TEST(PsdEffects, OnlyTheFirstOfAListIsKept) {
    FxDesc style;
    // The second shadow is dropped without a warning; lost is the one trace of it.
    style.list("dropShadowMulti", {fxNamed("DrSh").num("blur", 4), fxNamed("DrSh").num("blur", 9)}, 2);
    const FxRead read = fxRead(style);
    EXPECT_EQ(read.fx->dropShadow->size, 4);
    EXPECT_TRUE(read.warn.empty());
    EXPECT_TRUE(read.lost);

    // The single form wins over the list.
    FxDesc both;
    both.obj("DrSh", fxNamed("DrSh").num("blur", 2));
    both.list("dropShadowMulti", {fxNamed("DrSh").num("blur", 4)});
    EXPECT_EQ(fxRead(both).fx->dropShadow->size, 2);
}

TEST(PsdEffects, NewerBlockIsPreferred) {
    // The size tells the blocks apart: 6 comes from lfx2 and 5 from lmfx, which is used when lfx2
    // is absent.
    const auto shadowOf = [](double size) { return fxBlock(FxDesc().obj("DrSh", fxNamed("DrSh").num("blur", size))); };
    EXPECT_EQ(fxReadBlocks({{"lmfx", shadowOf(5)}, {"lfx2", shadowOf(6)}}).fx->dropShadow->size, 6);
    EXPECT_EQ(fxReadBlocks({{"lmfx", shadowOf(5)}}).fx->dropShadow->size, 5);
    // A damaged older block is never looked at.
    EXPECT_EQ(fxReadBlocks({{"lmfx", {1, 2}}, {"lfx2", shadowOf(6)}}).fx->dropShadow->size, 6);
}

TEST(PsdEffects, ShortOrDamagedBlocksFail) {
    // A block starts with two 32-bit numbers before its descriptor, so fewer than eight bytes
    // can't hold them. Both keys are held to the same rule.
    for (size_t n = 0; n < 8; ++n) {
        const std::vector<uint8_t> shortBlock(n, 0);
        EXPECT_EQ(fxFailure({{"lfx2", shortBlock}}), PsdFail::Case::end) << n;
        EXPECT_EQ(fxFailure({{"lmfx", shortBlock}}), PsdFail::Case::end) << n;
    }
    // The versions alone, then a descriptor cut short.
    const std::vector<uint8_t> whole = fxBlock(FxDesc().obj("DrSh", fxNamed("DrSh").num("blur", 4)));
    // Eight bytes are just the two numbers, and one byte short of the whole cuts the last value;
    // both run out of data and give end.
    EXPECT_EQ(fxFailure({{"lfx2", std::vector<uint8_t>(whole.begin(), whole.begin() + 8)}}), PsdFail::Case::end);
    EXPECT_EQ(fxFailure({{"lfx2", std::vector<uint8_t>(whole.begin(), whole.end() - 1)}}), PsdFail::Case::end);
    // An item of a type no descriptor has.
    PsdBytes unknown;
    // The type code is complete but unknown, so the kind is broken even though no bytes follow it.
    unknown.u32(0).u32(16).desc("null", 1).item("DrSh", "what");
    EXPECT_EQ(fxFailure({{"lfx2", unknown.b}}), PsdFail::Case::broken);
    // The uncut block reads, which shows that the failures of its shortened copies come from the
    // cuts.
    EXPECT_FALSE(fxFailure({{"lfx2", whole}}).has_value());
}
