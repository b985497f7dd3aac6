/*
 * Edits a layer's style and blending values in place during a dialog session, then keeps or undoes
 * the edit. The constructor saves the starting values and attaches a live style; fields() hands
 * out getters and setters bound straight to the layer or to that style's effect records. After a
 * setter call the owner has to call edited(), which marks what changed and calls back, while set()
 * does both by itself. finishOK() uses the style mark to decide whether the session's own changes
 * to the style are undone, and finishCancel() puts the saved values back. The switches over effect
 * pages must all keep one order, 0 to 9.
 */
#include "VintorPicture/Shared/StyleSession.hpp"

#include <algorithm>

namespace vintor {

namespace {

// Field makers over one member of a record (or of the layer) held by a shared
// pointer, so a field outlives neither its record nor the session's layer.
template <class R>
StyleSession::Field sessionSlider(const std::shared_ptr<R>& r, double R::*m, const char* label, double minimum,
                                  double maximum, const char* unit, double scale, const char* hint = "") {
    // The limits are in shown units, but get and set pass the stored number untouched: with a
    // scale of 100, a shown 35 has to arrive as 0.35. Nothing here clamps it to the limits.
    return StyleSession::Slider{label,
                                minimum,
                                maximum,
                                unit,
                                scale,
                                hint,
                                [r, m] { return (*r).*m; },
                                [r, m](double v) { (*r).*m = v; }};
}

template <class R>
StyleSession::Field sessionColour(const std::shared_ptr<R>& r, uint32_t R::*m, const char* label) {
    // The closures hold the record itself, so a field kept after its record is replaced in the
    // style goes on writing to the old record.
    return StyleSession::Colour{label, [r, m] { return (*r).*m; }, [r, m](uint32_t v) { (*r).*m = v; }};
}

template <class R>
StyleSession::Field sessionBlend(const std::shared_ptr<R>& r, BlendMode R::*m, const char* label) {
    return StyleSession::Blend{label, [r, m] { return (*r).*m; }, [r, m](BlendMode v) { (*r).*m = v; }};
}

template <class R>
StyleSession::Field sessionToggle(const std::shared_ptr<R>& r, bool R::*m, const char* label) {
    return StyleSession::Toggle{label, [r, m] { return (*r).*m; }, [r, m](bool v) { (*r).*m = v; }};
}

// A choice between two titles kept as a flag: `when` is the index that the
// flag being set stands for.
template <class R>
StyleSession::Field sessionFlagChoice(const std::shared_ptr<R>& r, bool R::*m, const char* label, const char* first,
                                      const char* second, int64_t when) {
    // Getter and setter mirror each other. With when = 1 a true flag is index 1; with when = 0 it
    // is index 0 and false is 1 - 0 = 1, so choosing index 1 stores 1 == 0, false.
    return StyleSession::Options{label,
                                 {first, second},
                                 [r, m, when] { return (*r).*m ? when : 1 - when; },
                                 [r, m, when](int64_t i) { (*r).*m = i == when; }};
}

template <class R>
StyleSession::Field sessionIndexChoice(const std::shared_ptr<R>& r, int64_t R::*m, const char* label,
                                       std::vector<std::string> choices) {
    // The stored number is the place in the list, so reordering the titles would change what
    // existing values mean.
    return StyleSession::Options{label, std::move(choices), [r, m] { return (*r).*m; },
                                 [r, m](int64_t i) { (*r).*m = i; }};
}

void styleShadowFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<ShadowFx>& r) {
    out.push_back(sessionBlend(r, &ShadowFx::blend, "Blend mode"));
    out.push_back(sessionColour(r, &ShadowFx::color, "Colour"));
    out.push_back(sessionSlider(r, &ShadowFx::opacity, "Opacity", 0, 100, "%", 100));
    out.push_back(sessionSlider(r, &ShadowFx::angle, "Angle", -180, 180, "°", 1));
    out.push_back(sessionSlider(r, &ShadowFx::distance, "Distance", 0, 500, "px", 1));
    out.push_back(sessionSlider(r, &ShadowFx::spread, "Spread", 0, 100, "%", 100));
    out.push_back(sessionSlider(r, &ShadowFx::size, "Size", 0, 250, "px", 1));
}

void styleGlowFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<GlowFx>& r) {
    out.push_back(sessionBlend(r, &GlowFx::blend, "Blend mode"));
    out.push_back(sessionColour(r, &GlowFx::color, "Colour"));
    out.push_back(sessionSlider(r, &GlowFx::opacity, "Opacity", 0, 100, "%", 100));
    out.push_back(sessionSlider(r, &GlowFx::spread, "Spread", 0, 100, "%", 100));
    out.push_back(sessionSlider(r, &GlowFx::size, "Size", 0, 250, "px", 1));
}

void styleBevelFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<BevelFx>& r) {
    // True means the second title for emboss but the first for up, hence the last arguments 1 and
    // 0.
    out.push_back(sessionFlagChoice(r, &BevelFx::emboss, "Style", "Inner Bevel", "Emboss", 1));
    out.push_back(sessionFlagChoice(r, &BevelFx::up, "Direction", "Up", "Down", 0));
    out.push_back(sessionSlider(r, &BevelFx::size, "Size", 1, 250, "px", 1));
    out.push_back(sessionSlider(r, &BevelFx::depth, "Depth", 1, 20, "", 1));
    out.push_back(sessionSlider(r, &BevelFx::soften, "Soften", 0, 16, "px", 1));
    out.push_back(sessionSlider(r, &BevelFx::angle, "Angle", -180, 180, "°", 1));
    out.push_back(sessionSlider(r, &BevelFx::altitude, "Altitude", 0, 90, "°", 1));
    // Highlight and Shadow each label both a colour and an opacity slider, so a label alone does
    // not identify a field on this page.
    out.push_back(sessionColour(r, &BevelFx::highlightColor, "Highlight"));
    out.push_back(sessionBlend(r, &BevelFx::highlightMode, "Highlight mode"));
    out.push_back(sessionSlider(r, &BevelFx::highlightOpacity, "Highlight", 0, 100, "%", 100));
    out.push_back(sessionColour(r, &BevelFx::shadowColor, "Shadow"));
    out.push_back(sessionBlend(r, &BevelFx::shadowMode, "Shadow mode"));
    out.push_back(sessionSlider(r, &BevelFx::shadowOpacity, "Shadow", 0, 100, "%", 100));
}

void styleSatinFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<SatinFx>& r) {
    out.push_back(sessionBlend(r, &SatinFx::blend, "Blend mode"));
    out.push_back(sessionColour(r, &SatinFx::color, "Colour"));
    out.push_back(sessionSlider(r, &SatinFx::opacity, "Opacity", 0, 100, "%", 100));
    out.push_back(sessionSlider(r, &SatinFx::angle, "Angle", -180, 180, "°", 1));
    out.push_back(sessionSlider(r, &SatinFx::distance, "Distance", 1, 250, "px", 1));
    out.push_back(sessionSlider(r, &SatinFx::size, "Size", 0, 250, "px", 1));
    out.push_back(sessionToggle(r, &SatinFx::invert, "Invert"));
}

void styleStrokeFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<StrokeFx>& r) {
    out.push_back(sessionSlider(r, &StrokeFx::size, "Size", 1, 250, "px", 1));
    out.push_back(sessionIndexChoice(r, &StrokeFx::position, "Position", {"Outside", "Inside", "Centre"}));
    out.push_back(sessionBlend(r, &StrokeFx::blend, "Blend mode"));
    out.push_back(sessionSlider(r, &StrokeFx::opacity, "Opacity", 0, 100, "%", 100));
    out.push_back(sessionColour(r, &StrokeFx::color, "Colour"));
}

void styleOverlayFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<OverlayFx>& r) {
    out.push_back(sessionBlend(r, &OverlayFx::blend, "Blend mode"));
    out.push_back(sessionColour(r, &OverlayFx::color, "Colour"));
    out.push_back(sessionSlider(r, &OverlayFx::opacity, "Opacity", 0, 100, "%", 100));
}

void styleGradientFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<GradientFx>& r) {
    out.push_back(sessionBlend(r, &GradientFx::blend, "Blend mode"));
    out.push_back(sessionSlider(r, &GradientFx::opacity, "Opacity", 0, 100, "%", 100));
    out.push_back(StyleSession::GradientChoice{
        "Gradient",
        [r] {
            // Stops pair positions with colours up to the shorter list.
            std::vector<GradientStop> stops;
            // Three positions and two colours give two stops; the third position is left out.
            const size_t n = std::min(r->at.size(), r->colors.size());
            stops.reserve(n);
            for (size_t i = 0; i < n; ++i) stops.push_back({r->at[i], r->colors[i]});
            return Gradient(std::move(stops));
        },
        [r](const Gradient& g) {
            r->at.clear();
            r->colors.clear();
            for (const GradientStop& s : g.stops) {
                r->at.push_back(s.at);
                r->colors.push_back(s.colour);
            }
        }});
    out.push_back(sessionIndexChoice(r, &GradientFx::style, "Style", {"Linear", "Radial"}));
    out.push_back(sessionSlider(r, &GradientFx::angle, "Angle", -180, 180, "°", 1));
    // The factor is 1 although the unit is %: the record stores the percentage itself, 100 for
    // 100%, whereas opacity is stored as 0 to 1.
    out.push_back(sessionSlider(r, &GradientFx::scale, "Scale", 10, 150, "%", 1));
    out.push_back(sessionToggle(r, &GradientFx::reverse, "Reverse"));
}

void stylePatternFields(std::vector<StyleSession::Field>& out, const std::shared_ptr<PatternFx>& r) {
    out.push_back(sessionBlend(r, &PatternFx::blend, "Blend mode"));
    out.push_back(sessionSlider(r, &PatternFx::opacity, "Opacity", 0, 100, "%", 100));
    out.push_back(StyleSession::Pattern{"Pattern", [r] { return r->pattern; },
                                        [r](const std::string& name) { r->pattern = name; }});
    out.push_back(sessionSlider(r, &PatternFx::scale, "Scale", 1, 1000, "%", 1));
}

// The on flag of page 0-9's record; null when the record is absent.
bool* styleOnFlag(LayerEffects& fx, int64_t page) {
    // The pointer reaches into the record, so it lets set() write the flag and lasts only as long
    // as that record does.
    switch (page) {
    case 0: return fx.dropShadow ? &fx.dropShadow->on : nullptr;
    case 1: return fx.innerShadow ? &fx.innerShadow->on : nullptr;
    case 2: return fx.outerGlow ? &fx.outerGlow->on : nullptr;
    case 3: return fx.innerGlow ? &fx.innerGlow->on : nullptr;
    case 4: return fx.bevel ? &fx.bevel->on : nullptr;
    case 5: return fx.satin ? &fx.satin->on : nullptr;
    case 6: return fx.stroke ? &fx.stroke->on : nullptr;
    case 7: return fx.colorOverlay ? &fx.colorOverlay->on : nullptr;
    case 8: return fx.gradientOverlay ? &fx.gradientOverlay->on : nullptr;
    case 9: return fx.patternOverlay ? &fx.patternOverlay->on : nullptr;
    default: return nullptr;
    }
}

// Makes page 0-9's record with the values a newly switched-on effect starts from.
void makeStyleRecord(LayerEffects& fx, int64_t page) {
    // Overwrites whatever record the page had; set() calls it only when there is none, so
    // switching an effect off and on keeps its settings.
    switch (page) {
    case 0: fx.dropShadow = std::make_shared<ShadowFx>(); break;
    // Both shadows share ShadowFx, so the inner one's own starting distance and size are set here
    // instead of in the type's defaults.
    case 1: {
        auto inner = std::make_shared<ShadowFx>();
        inner->distance = 5;
        inner->size = 5;
        fx.innerShadow = inner;
        break;
    }
    case 2: fx.outerGlow = std::make_shared<GlowFx>(); break;
    case 3: fx.innerGlow = std::make_shared<GlowFx>(); break;
    case 4: fx.bevel = std::make_shared<BevelFx>(); break;
    case 5: fx.satin = std::make_shared<SatinFx>(); break;
    case 6: fx.stroke = std::make_shared<StrokeFx>(); break;
    case 7: fx.colorOverlay = std::make_shared<OverlayFx>(); break;
    case 8: fx.gradientOverlay = std::make_shared<GradientFx>(); break;
    case 9: fx.patternOverlay = std::make_shared<PatternFx>(); break;
    default: break;
    }
}

bool styleHasRecord(const LayerEffects& fx) {
    return fx.dropShadow || fx.innerShadow || fx.outerGlow || fx.innerGlow || fx.bevel || fx.satin || fx.stroke ||
           fx.colorOverlay || fx.gradientOverlay || fx.patternOverlay;
}

} // namespace

StyleSession::StyleSession(LayerPtr layer, std::function<void()> changed)
    : layer(std::move(layer)), changed(std::move(changed)) {
    // The this-> is needed: the parameter has the same name, hides the member, and is null once
    // moved from.
    blend0 = this->layer->blend;
    opacity0 = this->layer->opacity;
    fill0 = this->layer->fill;
    // A separate copy, so edits made to the layer's ranges in place cannot reach the value Cancel
    // returns to. A layer without ranges leaves blendIf0 null, and Cancel then puts null back.
    if (this->layer->blendIf) blendIf0 = this->layer->blendIf->clone();
    if (this->layer->effects) {
        // Cloned before enabled is forced on below, so the copy keeps the flag the layer came
        // with.
        before = this->layer->effects->clone();
        wasEnabled = this->layer->effects->enabled;
        fx = this->layer->effects;
    } else {
        // Attached to the layer below though it is empty; finishOK() takes it off again if no
        // record has been added.
        fx = std::make_shared<LayerEffects>();
    }
    // The effects show while the dialog is open even when the style was off.
    fx->enabled = true;
    this->layer->effects = fx;
}

std::vector<StyleSession::Field> StyleSession::fields(int64_t page) const {
    std::vector<Field> out;
    if (page == blendingPage) {
        // These fields bind to the layer, not to a style record, so they are there without any
        // effect. A group gets only the opacity slider.
        const bool group = layer->kind() == LayerKind::group;
        if (!group) out.push_back(sessionBlend(layer, &Layer::blend, "Blend Mode"));
        out.push_back(sessionSlider(layer, &Layer::opacity, "Opacity", 0, 100, "%", 100));
        if (!group) {
            out.push_back(sessionSlider(layer, &Layer::fill, "Fill Opacity", 0, 100, "%", 100,
                                        "Fades the layer's own pixels but not its style"));
            out.push_back(BlendIf{});
        }
        return out;
    }
    // Fields bind to the record present now, so a page that was empty needs a new fields() call
    // after set() has made its record.
    switch (page) {
    case 0:
        if (fx->dropShadow) styleShadowFields(out, fx->dropShadow);
        break;
    case 1:
        if (fx->innerShadow) styleShadowFields(out, fx->innerShadow);
        break;
    case 2:
        if (fx->outerGlow) styleGlowFields(out, fx->outerGlow);
        break;
    case 3:
        if (fx->innerGlow) styleGlowFields(out, fx->innerGlow);
        break;
    case 4:
        if (fx->bevel) styleBevelFields(out, fx->bevel);
        break;
    case 5:
        if (fx->satin) styleSatinFields(out, fx->satin);
        break;
    case 6:
        if (fx->stroke) styleStrokeFields(out, fx->stroke);
        break;
    case 7:
        if (fx->colorOverlay) styleOverlayFields(out, fx->colorOverlay);
        break;
    case 8:
        if (fx->gradientOverlay) styleGradientFields(out, fx->gradientOverlay);
        break;
    case 9:
        if (fx->patternOverlay) stylePatternFields(out, fx->patternOverlay);
        break;
    default: break;
    }
    return out;
}

bool StyleSession::on(int64_t page) const {
    const bool* flag = styleOnFlag(*fx, page);
    return flag && *flag;
}

void StyleSession::set(int64_t page, bool on) {
    // Without this check an unknown page would still have no flag after makeStyleRecord(), and the
    // write below would go through null.
    if (page < 0 || page >= pageCount) return;
    if (!styleOnFlag(*fx, page)) makeStyleRecord(*fx, page);
    *styleOnFlag(*fx, page) = on;
    // The page passed in is an effect page whatever page is shown, so the style is marked directly
    // instead of through edited().
    fxTouched = true;
    fx->touch();
    if (changed) changed();
}

void StyleSession::edited() {
    // Blending edits leave the style mark alone, so finishOK() can still take off a style that was
    // attached for the session only.
    if (shown == blendingPage) {
        blendTouched = true;
    } else {
        fxTouched = true;
        fx->touch();
    }
    if (changed) changed();
}

void StyleSession::finishOK() {
    ended = true;
    // With no style edit the session's own changes are undone: the forced switch goes back, or the
    // added style comes off. Once edited, the style stays switched on, even if it was off at the
    // start.
    if (!fxTouched) {
        if (before) {
            fx->enabled = wasEnabled;
        } else {
            layer->effects = nullptr;
        }
    }
    // A style left without records goes; one whose records are all off stays.
    if (!styleHasRecord(*fx) && layer->effects == fx) layer->effects = nullptr;
    if (changed) changed();
}

void StyleSession::finishCancel() {
    ended = true;
    layer->blend = blend0;
    layer->opacity = opacity0;
    layer->fill = fill0;
    layer->blendIf = blendIf0;
    // The saved copy takes the place of the edited object, so fx and fields made from it no longer
    // act on the layer's style.
    layer->effects = before;
    // Marks the return as a change for code that compares style versions, as StyleDraft::show()
    // does.
    if (before) before->touch();
    if (changed) changed();
}

} // namespace vintor
