/*
 * Turns the style descriptor stored with a layer into the program's own LayerEffects.
 * PsdLoader::effects finds the block, reads it into a descriptor tree and hands sub-descriptors to
 * one builder per kind of effect, which replace missing or unusable numbers with defaults. What
 * cannot be carried over is gathered in one FxLeftOut that the builders share. Only after every
 * lookup does that record become a warning and the loader's lost flag, so both cover the whole
 * style.
 */
#include "VintorEngine/Files/Psd/PsdLoader.hpp"

#include "VintorEngine/Files/Psd/PsdColours.hpp"
#include "VintorEngine/Files/Psd/PsdDescriptor.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

namespace {

// What one style read leaves out: the names its warning gives, and whether
// anything present in the file was dropped at all (switched-off parts are
// dropped without a word, yet a plain Save would still lose them).
struct FxLeftOut {
    std::vector<std::string> names;
    bool any = false;

    // Sets any even when said is false, so a switched-off part still counts as lost but stays out
    // of the warning.
    void add(bool said, const std::string& name) {
        any = true;
        if (said) names.push_back(name);
    }
};

// Missing and NaN numbers take the default; everything else is clamped.
double fxClamped(std::optional<double> v, double lo, double hi, double fallback) {
    // NaN must be caught before the clamp: it compares false with both bounds, so std::clamp would
    // return it unchanged.
    if (!v || std::isnan(*v)) return fallback;
    return std::clamp(*v, lo, hi);
}

// A percentage item as a fraction from lo to 1.
double fxFraction(const PsdDesc& d, const char* key, double lo, double fallback) {
    std::optional<double> v = d.num(key);
    // Only a value from the file is divided; the fallback is already a fraction. So 75 gives 0.75,
    // 150 is held at 1, and a missing item with fallback 0.5 gives 0.5, not 0.005.
    if (v) *v /= 100;
    return fxClamped(v, lo, 1, fallback);
}

// An effect that carries no switch counts as on.
bool fxOn(const PsdDesc& d) { return d.boolean("enab").value_or(true); }

BlendMode fxBlend(const PsdDesc& d, BlendMode fallback) {
    std::optional<std::string> name = d.str("Md  ");
    return name ? Psd::modeOfName(*name, fallback) : fallback;
}

// An effect's plain colour; a gradient in its place is left out.
uint32_t fxColour(const PsdDesc& d, uint32_t fallback, const std::string& name, FxLeftOut& out) {
    // A plain colour wins even if a gradient is present too, and then nothing is reported. With
    // only a gradient, the effect itself is kept in the fallback colour.
    if (auto c = d.obj("Clr ")) return Psd::colourOf(c, fallback);
    if (d.item("Grad")) out.add(fxOn(d), "the gradient of the " + name);
    return fallback;
}

// The list form can hold several copies of one effect; only the first is kept.
bool fxMoreThanOne(const PsdDesc& d, const char* listKey) {
    const PsdValue* v = d.item(listKey);
    if (!v || !v->list()) return false;
    // Only descriptors count, since first() passes over other elements too: a list of a
    // descriptor, a number and a descriptor holds two copies.
    std::size_t found = 0;
    for (const PsdValue& element : *v->list())
        if (element.desc() && ++found > 1) return true;
    return false;
}

std::shared_ptr<ShadowFx> fxShadow(const PsdDesc& d, const std::string& name, double globalAngle, FxLeftOut& out) {
    auto fx = std::make_shared<ShadowFx>();
    fx->on = fxOn(d);
    fx->blend = fxBlend(d, BlendMode::multiply);
    fx->color = fxColour(d, 0xFF000000, name, out);
    fx->opacity = fxFraction(d, "Opct", 0, 0.5);
    // With the global light on, the effect's own angle is ignored even when present. With it off
    // and no angle stored, the clamp below supplies 120.
    const std::optional<double> angle =
        d.boolean("uglg").value_or(false) ? std::optional<double>(globalAngle) : d.num("lagl");
    fx->angle = fxClamped(angle, -36000, 36000, 120);
    fx->distance = fxClamped(d.num("Dstn"), -30000, 30000, 8);
    fx->spread = fxFraction(d, "Ckmt", 0, 0);
    fx->size = fxClamped(d.num("blur"), 0, 250, 10);
    fx->knockOut = d.boolean("layerConceals").value_or(true);
    return fx;
}

std::shared_ptr<GlowFx> fxGlow(const PsdDesc& d, const std::string& name, FxLeftOut& out) {
    auto fx = std::make_shared<GlowFx>();
    fx->on = fxOn(d);
    fx->blend = fxBlend(d, BlendMode::screen);
    fx->color = fxColour(d, 0xFFFFFFBE, name, out);
    fx->opacity = fxFraction(d, "Opct", 0, 0.6);
    fx->spread = fxFraction(d, "Ckmt", 0, 0);
    fx->size = fxClamped(d.num("blur"), 0, 250, 12);
    // The lower bound is 0.01 rather than 0, so a stored 0 percent becomes 0.01.
    fx->range = fxFraction(d, "Inpr", 0.01, 0.5);
    return fx;
}

std::shared_ptr<StrokeFx> fxStroke(const PsdDesc& d, FxLeftOut& out) {
    auto fx = std::make_shared<StrokeFx>();
    fx->on = fxOn(d);
    // The fallbacks taken from fx are the values a new StrokeFx starts with, so they must be read
    // before being overwritten.
    fx->blend = fxBlend(d, fx->blend);
    fx->color = Psd::colourOf(d.obj("Clr "), fx->color);
    fx->opacity = fxFraction(d, "Opct", 0, 1);
    fx->size = fxClamped(d.num("Sz  "), 0, 250, fx->size);
    const std::string style = d.str("Styl").value_or("");
    // A style that is missing or unknown gives position 0.
    fx->position = style == "InsF" ? 1 : style == "CtrF" ? 2 : 0;
    const std::string paint = d.str("PntT").value_or("");
    // A missing paint type is taken as a solid colour. For another type the stroke stays, in its
    // plain or default colour, and only the paint is reported.
    if (!paint.empty() && paint != "SClr") out.add(fx->on, "the gradient or pattern of the stroke");
    return fx;
}

std::shared_ptr<OverlayFx> fxOverlay(const PsdDesc& d) {
    auto fx = std::make_shared<OverlayFx>();
    fx->on = fxOn(d);
    fx->blend = fxBlend(d, fx->blend);
    fx->color = Psd::colourOf(d.obj("Clr "), fx->color);
    fx->opacity = fxFraction(d, "Opct", 0, 1);
    return fx;
}

// An effect with no counterpart here, looked up only so that its loss can be reported.
struct FxMissingRow {
    const char* key;
    const char* listKey; // null: no list form
    const char* name;
};

// Looked for in this order, so the warning names them in it.
constexpr FxMissingRow fxMissingRows[] = {
    {"ebbl", nullptr, "bevel and emboss"},
    {"ChFX", nullptr, "satin"},
    {"GrFl", "gradientFillMulti", "gradient overlay"},
    {"patternFill", nullptr, "pattern overlay"},
};

} // namespace

std::shared_ptr<LayerEffects> PsdLoader::effects(const PsdRec& rec) {
    auto found = rec.blocks.find("lfx2");
    // The second key is tried only when the first is absent; a layer with both is read from lfx2
    // alone.
    if (found == rec.blocks.end()) found = rec.blocks.find("lmfx");
    if (found == rec.blocks.end()) return nullptr;
    const std::vector<uint8_t>& block = found->second;
    PsdReader br(block.data(), int64_t(block.size()), nullptr);
    // The object-effects and descriptor versions say nothing the descriptor does not.
    if (br.remaining() < 8) throw PsdFail::end();
    br.skip(8);
    const std::shared_ptr<PsdDesc> top = Psd::readDesc(br, 0);
    const PsdDesc& d = *top;

    auto fx = std::make_shared<LayerEffects>();
    // A style switched off as a whole is still read in full, with the switch kept beside its
    // effects.
    fx->enabled = d.boolean("masterFXSwitch").value_or(true);
    FxLeftOut out;

    if (auto e = d.first("DrSh", "dropShadowMulti")) fx->dropShadow = fxShadow(*e, "drop shadow", globalAngle, out);
    if (auto e = d.first("IrSh", "innerShadowMulti")) fx->innerShadow = fxShadow(*e, "inner shadow", globalAngle, out);
    if (auto e = d.obj("OrGl")) fx->outerGlow = fxGlow(*e, "outer glow", out);
    if (auto e = d.obj("IrGl")) fx->innerGlow = fxGlow(*e, "inner glow", out);
    if (auto e = d.first("FrFX", "frameFXMulti")) fx->stroke = fxStroke(*e, out);
    if (auto e = d.first("SoFi", "solidFillMulti")) fx->colorOverlay = fxOverlay(*e);
    // Extra copies set the lost flag but add no name, so they never appear in the warning.
    for (const char* listKey : {"dropShadowMulti", "innerShadowMulti", "frameFXMulti", "solidFillMulti"})
        if (fxMoreThanOne(d, listKey)) out.any = true;

    for (const FxMissingRow& row : fxMissingRows) {
        const std::shared_ptr<PsdDesc> e = row.listKey ? d.first(row.key, row.listKey) : d.obj(row.key);
        if (e) out.add(fxOn(*e), row.name);
    }

    // No warning for a style that is switched off as a whole, though the lost flag below is still
    // set.
    if (!out.names.empty() && fx->enabled) {
        std::string joined;
        for (const std::string& name : out.names) joined += (joined.empty() ? "" : ", ") + name;
        warn.push_back("Layer '" + rec.name + "' has layer styles this program does not have, which were left out: " +
                       joined + ".");
    }
    if (out.any) lost = true;

    // Comes after the reporting on purpose: a layer whose only effect is satin gets null here, yet
    // its warning and lost flag are already recorded.
    if (!fx->dropShadow && !fx->innerShadow && !fx->outerGlow && !fx->innerGlow && !fx->stroke && !fx->colorOverlay)
        return nullptr;
    return fx;
}

} // namespace vintor
