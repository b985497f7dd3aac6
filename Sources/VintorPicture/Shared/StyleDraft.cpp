#include "VintorPicture/Shared/StyleDraft.hpp"

#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Shared/Tools/ReducedPlanes.hpp"

#include <cmath>
#include <cstring>

namespace vintor {

namespace {

// Layers whose reduced copy composes like the layer itself, style aside.
bool draftable(const Layer& layer) {
    if (layer.mask) return false;
    if (const auto* raster = layer.as<RasterLayer>()) return !raster->depth;
    return layer.kind() == LayerKind::adjustment;
}

bool sameRanges(const std::shared_ptr<BlendRanges>& a, const std::shared_ptr<BlendRanges>& b) {
    // No ranges and open ranges count as the same setting, so a layer that merely gains an open
    // object does not cause the whole canvas to be composed again.
    const bool openA = !a || a->isOpen(), openB = !b || b->isOpen();
    if (openA || openB) return openA == openB;
    return a->v == b->v;
}

// Brings the copy's blending settings up to the source's; true when one changed.
bool syncSettings(const Layer& from, Layer& to) {
    if (to.opacity == from.opacity && to.blend == from.blend && to.clip == from.clip && to.fill == from.fill &&
        sameRanges(to.blendIf, from.blendIf))
        return false;
    to.opacity = from.opacity;
    to.blend = from.blend;
    to.clip = from.clip;
    to.fill = from.fill;
    // Cloned so that a later edit of the source's ranges in place still shows up as a difference
    // here.
    to.blendIf = from.blendIf ? from.blendIf->clone() : nullptr;
    return true;
}

bool sameTile(const TileBuffer* a, const TileBuffer* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    const TileView va(a), vb(b);
    return std::memcmp(va.p, vb.p, size_t(TileBuffer::area) * sizeof(uint32_t)) == 0;
}

// The tiles where one pass's pixels differ from the other's (either may be null).
void passChanges(const FxPass* before, const FxPass* after, std::vector<TileKey>& out) {
    if (before == after) return;
    // Passes that differ in mode or outside flag may draw any tile differently, so the tiles of
    // both are listed; a key can then appear twice.
    const bool alike = before && after && before->mode == after->mode && before->outside == after->outside;
    if (after)
        after->tiles->forEach([&](int64_t tx, int64_t ty, const TilePtr& t) {
            if (!alike || !sameTile(before->tiles->stored(tx, ty), t.get())) out.emplace_back(tx, ty);
        });
    if (before)
        before->tiles->forEach([&](int64_t tx, int64_t ty, const TilePtr&) {
            if (!alike || !after->tiles->stored(tx, ty)) out.emplace_back(tx, ty);
        });
}

void listChanges(const std::vector<FxPassPtr>* before, const std::vector<FxPassPtr>* after, std::vector<TileKey>& out) {
    // Passes are matched by place, and one without a partner is compared with null, which lists
    // all its tiles.
    const size_t n = std::max(before ? before->size() : 0, after ? after->size() : 0);
    for (size_t i = 0; i < n; ++i) {
        const FxPass* a = before && i < before->size() ? (*before)[i].get() : nullptr;
        const FxPass* b = after && i < after->size() ? (*after)[i].get() : nullptr;
        passChanges(a, b, out);
    }
}

// The tiles a new build of a style draws differently from the one before.
void styleChanges(const FxResult* before, const FxResult* after, std::vector<TileKey>& out) {
    if (before == after) return;
    listChanges(before ? &before->under : nullptr, after ? &after->under : nullptr, out);
    listChanges(before ? &before->over : nullptr, after ? &after->over : nullptr, out);
}

} // namespace

LayerEffectsPtr StyleDraft::scaled(const LayerEffects& effects, int64_t level) {
    LayerEffectsPtr e = effects.clone();
    // Level 2 gives k = 0.25, so a distance of 20 becomes 5; opacity, angles and spread are not
    // lengths and stay as they are.
    const double k = std::ldexp(1.0, -int(level));
    for (ShadowFx* s : {e->dropShadow.get(), e->innerShadow.get()})
        if (s) {
            s->distance *= k;
            s->size *= k;
        }
    for (GlowFx* g : {e->outerGlow.get(), e->innerGlow.get()})
        if (g) g->size *= k;
    if (e->stroke) e->stroke->size *= k;
    if (e->bevel) {
        e->bevel->size *= k;
        e->bevel->soften *= k;
    }
    if (e->satin) {
        e->satin->distance *= k;
        e->satin->size *= k;
    }
    if (e->patternOverlay) e->patternOverlay->scale *= k;
    e->touch();
    return e;
}

bool StyleDraft::current(const Document& doc) const {
    if (doc.canvas() != canvas || doc.layers.size() != copies.size()) return false;
    for (size_t i = 0; i < copies.size(); ++i) {
        const Copy& c = copies[i];
        const Layer& l = *doc.layers[i];
        if (c.source != doc.layers[i] || !draftable(l) || l.visible != c.layer->visible) return false;
        // The same tile set can change in place, so its version is compared as well as its
        // pointer.
        if (const auto* raster = l.as<RasterLayer>())
            if (raster->pixels != c.pixels || !c.pixels || c.pixels->version() != c.pixelsVersion) return false;
    }
    return true;
}

bool StyleDraft::rebuild(const Document& doc, int64_t lv) {
    // A refused picture leaves the draft as it was, for drop() to take down.
    for (const LayerPtr& l : doc.layers)
        if (!l || !draftable(*l)) return false;
    copies.clear();
    layers.clear();
    for (const LayerPtr& l : doc.layers) {
        Copy c;
        c.source = l;
        if (const auto* raster = l->as<RasterLayer>()) {
            auto copy = std::make_shared<RasterLayer>();
            l->copySettings(*copy);
            // The copy starts without a style, in step with styleVersion -1, and show() then gives
            // it a scaled one.
            copy->effects = nullptr;
            c.pixels = raster->pixels;
            c.pixelsVersion = raster->pixels ? raster->pixels->version() : 0;
            // Hidden layers stay in the list, empty: a hidden base still hides the layers clipped to it.
            copy->pixels = l->visible && raster->pixels ? Reduced::plane(*raster->pixels, doc.canvas(), lv)
                                                        : std::make_shared<Tiles>(0u);
            c.layer = copy;
        } else {
            c.layer = l->clone();
        }
        layers.push_back(c.layer);
        copies.push_back(std::move(c));
    }
    level = lv;
    canvas = doc.canvas();
    return true;
}

bool StyleDraft::show(const Document& doc, Display& display, int64_t lv) {
    if (lv < 1) {
        drop(display);
        return false;
    }
    bool whole = false;
    if (lv != level || !current(doc)) {
        if (!rebuild(doc, lv)) {
            drop(display);
            return false;
        }
        whole = true;
    }
    std::vector<TileKey> changed;
    for (Copy& c : copies) {
        // Uses |= and not ||, because each copy must be synced even once whole is true.
        whole |= syncSettings(*c.source, *c.layer);
        auto* raster = c.layer->as<RasterLayer>();
        if (!raster) continue;
        const LayerEffects* source = c.source->effects.get();
        const int64_t version = source ? source->version : -1;
        const bool on = source && source->any();
        // A switched-off style keeps its version, so the switch is compared too.
        const bool wasOn = raster->effects && raster->effects->any();
        if (version != c.styleVersion || on != wasOn) {
            raster->effects = source ? scaled(*source, level) : nullptr;
            c.styleVersion = version;
        }
        FxResultPtr now = Fx::of(*raster);
        // Once the whole canvas is due, the tile list is not used; the passes are kept all the
        // same for the next call's comparison.
        if (!whole) styleChanges(c.drawn.get(), now.get(), changed);
        c.drawn = std::move(now);
    }
    const bool fresh = display.standInLevel() != level;
    if (!display.standIn(level, layers) || display.standInLevel() != level) {
        drop(display);
        return false;
    }
    if (fresh) return true;
    if (whole) {
        display.standInChanged(canvas);
        return true;
    }
    // One tile of the reduced picture spans 2^level tile sizes of the document: at level 2, key 3
    // starts at 3 × 4 = 12 tile sizes.
    const int64_t side = Tiles::size << level;
    for (const TileKey& k : changed)
        display.standInChanged(RectI(int64_t(k.tx) * side, int64_t(k.ty) * side, side, side));
    return true;
}

bool StyleDraft::drop(Display& display) {
    const bool was = level >= 0;
    copies.clear();
    layers.clear();
    level = -1;
    if (was && display.standInLevel() >= 0) display.dropStandIn();
    return was;
}

} // namespace vintor
