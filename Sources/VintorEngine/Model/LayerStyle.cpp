/*
 * Copies, limits and measures a layer's effect settings. A style is edited freely and stamped with
 * touch(); clone() then gives every present effect its own record, and sane() passes such a clone
 * through the clampFx overload for each record type. reach() applies the same distance and size
 * limits while reading the unclamped records, so its answer fits what the sane() copy paints. All
 * styles draw their versions from one shared counter.
 */
#include "VintorEngine/Model/LayerStyle.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// v limited to lo-hi; a value that is not a finite number gives `otherwise`.
double limit(double v, double lo, double hi, double otherwise = 0) {
    // Tested before the clamp, because NaN would pass through std::clamp unchanged. Infinity takes
    // the fallback too: limit(inf, 0, 1'000) gives 0, not 1'000.
    if (!std::isfinite(v)) return otherwise;
    return std::clamp(v, lo, hi);
}

// Versions up to this value are never handed out, so 0 always means "never touched".
constexpr int64_t versionBase = 1'000'000;

// The clamps reach() reads through: distances and sizes.
double reachDistance(double v) { return limit(v, 0, 30'000); }
// Both limits must stay equal to those in the clampFx overloads for shadows, glows, strokes and
// bevels; a smaller one here would let effects paint beyond reach().
double reachSize(double v) { return limit(v, 0, 1'000); }

template <class Fx>
std::shared_ptr<Fx> cloneOf(const std::shared_ptr<Fx>& fx) {
    return fx ? fx->clone() : nullptr;
}

void clampFx(ShadowFx& fx) {
    fx.opacity = limit(fx.opacity, 0, 1);
    fx.spread = limit(fx.spread, 0, 1);
    // Angles are not wrapped, so 400 stays 400; only values beyond a hundred turns are cut.
    fx.angle = limit(fx.angle, -36'000, 36'000);
    fx.distance = limit(fx.distance, 0, 30'000);
    fx.size = limit(fx.size, 0, 1'000);
}

void clampFx(GlowFx& fx) {
    fx.opacity = limit(fx.opacity, 0, 1);
    fx.spread = limit(fx.spread, 0, 1);
    fx.size = limit(fx.size, 0, 1'000);
}

void clampFx(StrokeFx& fx) {
    fx.opacity = limit(fx.opacity, 0, 1);
    fx.size = limit(fx.size, 0, 1'000);
    // An out-of-range position becomes the nearest valid one: -1 turns into 0 (outside), 7 into 2
    // (centred).
    fx.position = std::clamp<int64_t>(fx.position, 0, 2);
}

void clampFx(OverlayFx& fx) { fx.opacity = limit(fx.opacity, 0, 1); }

void clampFx(BevelFx& fx) {
    fx.size = limit(fx.size, 0, 1'000);
    fx.soften = limit(fx.soften, 0, 1'000);
    // A depth that is not finite becomes 1 here, not the usual 0.
    fx.depth = limit(fx.depth, 0, 1'000, 1);
    fx.angle = limit(fx.angle, -36'000, 36'000);
    fx.altitude = limit(fx.altitude, 0, 90);
    fx.highlightOpacity = limit(fx.highlightOpacity, 0, 1);
    fx.shadowOpacity = limit(fx.shadowOpacity, 0, 1);
}

void clampFx(SatinFx& fx) {
    fx.opacity = limit(fx.opacity, 0, 1);
    fx.angle = limit(fx.angle, -36'000, 36'000);
    fx.distance = limit(fx.distance, 0, 1'000);
    fx.size = limit(fx.size, 0, 1'000);
}

void clampFx(GradientFx& fx) {
    fx.opacity = limit(fx.opacity, 0, 1);
    fx.angle = limit(fx.angle, -36'000, 36'000);
    // The fallback is given because the default of 0 would lie below the minimum scale of 1.
    fx.scale = limit(fx.scale, 1, 1'000, 100);
    // Each stop is limited on its own; the stops are not sorted.
    for (double& a : fx.at) a = limit(a, 0, 1);
    // Arrays of different lengths are paired up to the shorter one where they are
    // read, so the user's colours stay; only a gradient without colours has nothing
    // to draw and falls back to the default stops.
    if (fx.colors.empty()) {
        // Both arrays are replaced together, so each default colour keeps its own position.
        const GradientFx fresh;
        fx.at = fresh.at;
        fx.colors = fresh.colors;
    }
}

void clampFx(PatternFx& fx) {
    fx.opacity = limit(fx.opacity, 0, 1);
    fx.scale = limit(fx.scale, 1, 1'000, 100);
}

// Changes the record in place, so it may only be given records that belong to a clone. An absent
// effect stays absent.
template <class Fx>
void clampIfPresent(const std::shared_ptr<Fx>& fx) {
    if (fx) clampFx(*fx);
}

} // namespace

// Effect records

std::shared_ptr<ShadowFx> ShadowFx::clone() const { return std::make_shared<ShadowFx>(*this); }
std::shared_ptr<GlowFx> GlowFx::clone() const { return std::make_shared<GlowFx>(*this); }
std::shared_ptr<StrokeFx> StrokeFx::clone() const { return std::make_shared<StrokeFx>(*this); }
std::shared_ptr<OverlayFx> OverlayFx::clone() const { return std::make_shared<OverlayFx>(*this); }
std::shared_ptr<BevelFx> BevelFx::clone() const { return std::make_shared<BevelFx>(*this); }
std::shared_ptr<SatinFx> SatinFx::clone() const { return std::make_shared<SatinFx>(*this); }
std::shared_ptr<GradientFx> GradientFx::clone() const { return std::make_shared<GradientFx>(*this); }
std::shared_ptr<PatternFx> PatternFx::clone() const { return std::make_shared<PatternFx>(*this); }

// LayerEffects

Stamp& LayerEffects::stamp() {
    // Created on first use, which the language makes safe between threads, and shared by every
    // style in the process.
    static Stamp s;
    return s;
}

bool LayerEffects::any() const {
    if (!enabled) return false;
    return (dropShadow && dropShadow->on) || (innerShadow && innerShadow->on) || (outerGlow && outerGlow->on)
        || (innerGlow && innerGlow->on) || (stroke && stroke->on) || (colorOverlay && colorOverlay->on)
        || (bevel && bevel->on) || (satin && satin->on) || (gradientOverlay && gradientOverlay->on)
        || (patternOverlay && patternOverlay->on);
}

void LayerEffects::touch() { version = stamp().next() + versionBase; }

LayerEffectsPtr LayerEffects::clone() const {
    auto c = std::make_shared<LayerEffects>();
    c->enabled = enabled;
    // The contents are equal, so the copy may keep the version and caches still match it. Whoever
    // changes the copy must call touch() on it.
    c->version = version;
    c->dropShadow = cloneOf(dropShadow);
    c->innerShadow = cloneOf(innerShadow);
    c->outerGlow = cloneOf(outerGlow);
    c->innerGlow = cloneOf(innerGlow);
    c->stroke = cloneOf(stroke);
    c->colorOverlay = cloneOf(colorOverlay);
    c->bevel = cloneOf(bevel);
    c->satin = cloneOf(satin);
    c->gradientOverlay = cloneOf(gradientOverlay);
    c->patternOverlay = cloneOf(patternOverlay);
    return c;
}

// Takes the largest need of the effects that are switched on, not their sum. A default drop shadow
// needs 8 + 1.5 * 10 + 2 = 25 pixels; adding a default stroke, which needs 3 + 2 = 5, leaves the
// result at 25.
int64_t LayerEffects::reach() const {
    if (!enabled) return 0;
    double r = 0;
    if (dropShadow && dropShadow->on)
        r = reachDistance(dropShadow->distance) + 1.5 * reachSize(dropShadow->size) + 2;
    if (outerGlow && outerGlow->on)
        r = std::max(r, 1.5 * reachSize(outerGlow->size) + 2);
    // Position 1 lies inside the edge and adds nothing. A centred stroke counts with its full
    // size, which is more than the half that lies outside.
    if (stroke && stroke->on && stroke->position != 1)
        r = std::max(r, reachSize(stroke->size) + 2);
    if (bevel && bevel->on && bevel->emboss)
        r = std::max(r, 0.5 * reachSize(bevel->size) + reachSize(bevel->soften) + 3);
    // The other effects paint only inside the layer's pixels.
    if (!std::isfinite(r)) return 0;
    return ceilInt(std::min(r, 40'000.0));
}

// The clamped copy keeps the version of the style it came from, since clone() copies it and
// clamping does not call touch().
LayerEffectsPtr LayerEffects::sane() const {
    auto s = clone();
    clampIfPresent(s->dropShadow);
    clampIfPresent(s->innerShadow);
    clampIfPresent(s->outerGlow);
    clampIfPresent(s->innerGlow);
    clampIfPresent(s->stroke);
    clampIfPresent(s->colorOverlay);
    clampIfPresent(s->bevel);
    clampIfPresent(s->satin);
    clampIfPresent(s->gradientOverlay);
    clampIfPresent(s->patternOverlay);
    return s;
}

} // namespace vintor
