#pragma once

// Layer effects: a raster layer's style rendered into tile-plane passes that the
// compositor draws beneath the layer (`under`) and onto it (`over`), cached in the
// layer until its pixels or its style change.

#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

class LayerEffects;
class RasterLayer;

// One rendered pass: straight-alpha pixels at their document position.
struct FxPass {
    explicit FxPass(BlendMode mode, bool outside = false) : mode(mode), outside(outside) {}

    std::shared_ptr<Tiles> tiles = std::make_shared<Tiles>(0u);
    BlendMode mode;
    // Lies outside the layer's shape: knocked out beneath the layer when its fill opacity is below 255.
    bool outside = false;
};

using FxPassPtr = std::shared_ptr<FxPass>;
using LayerEffectsPtr = std::shared_ptr<LayerEffects>;

namespace Fx {
// Pattern lookup by name (below).
using PatternLookup = std::function<std::shared_ptr<const Bitmap32>(const std::string&)>;
}

// A layer's style rendered for one pixel plane at one version. Never changed once
// handed out by Fx::of.
struct FxResult {
    // Composited beneath the layer, first one first.
    std::vector<FxPassPtr> under;
    // Composited onto the layer (keeping its alpha), first one first.
    std::vector<FxPassPtr> over;
    // Weak, so an old cache never keeps an old plane alive.
    std::weak_ptr<Tiles> forTiles;
    int64_t pixelsVersion = 0;
    int64_t styleVersion = 0;

    // What each effect drew, in drawing order, and the clamped style it drew
    // from (null when nothing was built): a later build of the same pixels
    // keeps the passes of every effect whose record is unchanged, so a live
    // edit of one effect does not draw the others again.
    struct Part {
        std::vector<FxPassPtr> under;
        std::vector<FxPassPtr> over;
    };
    std::vector<Part> parts;
    LayerEffectsPtr drawn;
    int64_t strokePosition = 0;
    std::shared_ptr<const Fx::PatternLookup> patterns;
};

using FxResultPtr = std::shared_ptr<FxResult>;

namespace Fx {

// Pattern lookup by name, installed by the application before rendering starts;
// none, or one returning null, means the built-in patterns are searched.
// The lookup in force, as an immutable snapshot (null for none); safe from any
// thread. Each build takes it once, so a lookup put in force meanwhile waits
// for the next build.
std::shared_ptr<const PatternLookup> patterns();
// Puts a lookup in force (an empty one for none).
void setPatterns(PatternLookup lookup);

// The layer's passes: the cached ones while the layer holds the same plane at the same
// version and the style's version is unchanged, else built now and cached. Null when the
// layer has no active style. Safe from many threads at once (serialised by fxLock).
FxResultPtr of(RasterLayer& layer);

// Renders every switched-on effect of the style for the plane. Never fails; the lists may
// be empty. earlier, when given, is a build of the very same pixels (same plane, same
// version): its passes are kept for the effects whose records have not changed.
FxResultPtr build(const Tiles& pixels, const LayerEffects& effects, const FxResult* earlier = nullptr);

} // namespace Fx

} // namespace vintor
