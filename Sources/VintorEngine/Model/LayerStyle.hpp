#pragma once

// A layer's style: the master switch, the version caches compare, and the ten
// optional effect records. The records hold settings only; values are not checked
// when set, so drawing code works on the clamped copy sane() makes.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Tiles.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

// Colours are straight-alpha 0xAARRGGBB words; opacities, spreads and ranges are
// fractions 0-1; sizes, distances and softening are pixels; angles and altitudes
// degrees; scales percent. A default-constructed record holds the defaults.

// Drop shadow and inner shadow.
struct ShadowFx {
    bool on = true;
    uint32_t color = 0xFF000000;
    double opacity = 0.5;
    double angle = 120;
    double distance = 8;
    double size = 10;
    double spread = 0;
    BlendMode blend = BlendMode::multiply;
    bool knockOut = true;

    std::shared_ptr<ShadowFx> clone() const;
    bool operator==(const ShadowFx&) const = default;
};

// Outer glow and inner glow.
struct GlowFx {
    bool on = true;
    uint32_t color = 0xFFFFFFBE;
    double opacity = 0.6;
    double size = 12;
    double spread = 0;
    BlendMode blend = BlendMode::screen;
    double range = 0.5;

    std::shared_ptr<GlowFx> clone() const;
    bool operator==(const GlowFx&) const = default;
};

struct StrokeFx {
    bool on = true;
    uint32_t color = 0xFF000000;
    double opacity = 1;
    double size = 3;
    int64_t position = 0; // 0 outside the edge, 1 inside, 2 centred on it
    BlendMode blend = BlendMode::normal;

    std::shared_ptr<StrokeFx> clone() const;
    bool operator==(const StrokeFx&) const = default;
};

// Colour overlay.
struct OverlayFx {
    bool on = true;
    uint32_t color = 0xFFFF0000;
    double opacity = 1;
    BlendMode blend = BlendMode::normal;

    std::shared_ptr<OverlayFx> clone() const;
    bool operator==(const OverlayFx&) const = default;
};

// Bevel and emboss.
struct BevelFx {
    bool on = true;
    double size = 8;
    double depth = 3;
    double soften = 0;
    double angle = 120;
    double altitude = 30;
    bool up = true;
    bool emboss = false; // true: the relief also rises outside the edge
    uint32_t highlightColor = 0xFFFFFFFF;
    uint32_t shadowColor = 0xFF000000;
    double highlightOpacity = 0.75;
    double shadowOpacity = 0.75;
    BlendMode highlightMode = BlendMode::screen;
    BlendMode shadowMode = BlendMode::multiply;

    std::shared_ptr<BevelFx> clone() const;
    bool operator==(const BevelFx&) const = default;
};

struct SatinFx {
    bool on = true;
    uint32_t color = 0xFF000000;
    double opacity = 0.5;
    double angle = 19;
    double distance = 11;
    double size = 14;
    bool invert = false;
    BlendMode blend = BlendMode::multiply;

    std::shared_ptr<SatinFx> clone() const;
    bool operator==(const SatinFx&) const = default;
};

// Gradient overlay. Stop k is (at[k], colors[k]); readers pair entries up to the
// shorter of the two arrays.
struct GradientFx {
    bool on = true;
    std::vector<double> at{0, 1};
    std::vector<uint32_t> colors{0xFF000000, 0xFFFFFFFF};
    double opacity = 1;
    double angle = 90;
    double scale = 100;
    int64_t style = 0; // 0 linear, 1 radial
    bool reverse = false;
    BlendMode blend = BlendMode::normal;

    std::shared_ptr<GradientFx> clone() const;
    bool operator==(const GradientFx&) const = default;
};

// Pattern overlay; the effects renderer resolves the pattern by name.
struct PatternFx {
    bool on = true;
    std::string pattern = "Checkerboard";
    double opacity = 1;
    double scale = 100;
    BlendMode blend = BlendMode::normal;

    std::shared_ptr<PatternFx> clone() const;
    bool operator==(const PatternFx&) const = default;
};

class LayerEffects;
using LayerEffectsPtr = std::shared_ptr<LayerEffects>;

class LayerEffects {
public:
    bool enabled = true;
    // Caches compare versions for equality only; 0 until the first touch().
    int64_t version = 0;
    std::shared_ptr<ShadowFx> dropShadow;
    std::shared_ptr<ShadowFx> innerShadow;
    std::shared_ptr<GlowFx> outerGlow;
    std::shared_ptr<GlowFx> innerGlow;
    std::shared_ptr<StrokeFx> stroke;
    std::shared_ptr<OverlayFx> colorOverlay;
    std::shared_ptr<BevelFx> bevel;
    std::shared_ptr<SatinFx> satin;
    std::shared_ptr<GradientFx> gradientOverlay;
    std::shared_ptr<PatternFx> patternOverlay;

    // The counter behind touch(); separate from the tile planes' counter.
    static Stamp& stamp();

    LayerEffects() = default;
    // A member-wise copy would share the effect records: copy with clone().
    LayerEffects(const LayerEffects&) = delete;
    LayerEffects& operator=(const LayerEffects&) = delete;

    // Enabled and at least one present effect switched on. Never allocates.
    bool any() const;
    // A version no earlier touch in the process gave; call after every change.
    void touch();
    // Same switch and version, every present record cloned.
    LayerEffectsPtr clone() const;
    // Pixels the style can paint beyond the layer's own on any side. Never allocates.
    int64_t reach() const;
    // A clone with its numbers clamped into their working ranges; this style is unchanged.
    LayerEffectsPtr sane() const;
};

} // namespace vintor
