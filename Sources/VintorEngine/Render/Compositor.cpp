/*
 * Builds pictures from a tree of layers, 256 x 256 pixels at a time, either at full size or
 * reduced by a power of two. The render functions first walk the tree with prepare, then hand
 * tiles to parallel jobs that each compose into a pool buffer of their own. Within a tile,
 * renderList goes through the layers bottom to top and passes a single layer to draw, or a base
 * with its clipped layers to clippingGroup; groups lead back into renderList. A Span limits the
 * work to part of the tile, and buffer contents outside it are undefined. The tile jobs share the
 * locked buffer pool and the output bitmap, in which they write separate pixels.
 */
#include "VintorEngine/Render/Compositor.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <mutex>
#include <new>

namespace vintor {

// Pool

namespace {

// Pixels in one 256 x 256 tile. A pixel buffer thus takes 262,144 bytes and a mask buffer 65,536,
// both multiples of the 64-byte alignment, as std::aligned_alloc requires.
constexpr int64_t tileArea = 65536;

// The free lists, both guarded by lock. They hold idle buffers; one that is in use is known just
// to its holder. They work as stacks, so the buffer returned last goes out first.
struct PoolState {
    std::mutex lock;
    std::vector<uint32_t*> px;
    std::vector<uint8_t*> masks;
};

PoolState& pool() {
    // Never destroyed: tile jobs may still give buffers back during process exit.
    static PoolState* state = new PoolState;
    return *state;
}

// The memory comes uninitialised and has to be released with std::free, as giveBack does.
void* allocateTile(size_t bytes) {
    void* p = std::aligned_alloc(64, bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

// Pops a free buffer under the lock, or allocates after the lock is released so that a slow
// allocation does not hold up other threads. A reused buffer still holds its last user's contents,
// so callers must write the part they will read.
template <class T>
T* take(std::vector<T*>& list) {
    {
        std::lock_guard<std::mutex> guard(pool().lock);
        if (!list.empty()) {
            T* p = list.back();
            list.pop_back();
            return p;
        }
    }
    return static_cast<T*>(allocateTile(size_t(tileArea) * sizeof(T)));
}

// Keeps the buffer for reuse while its list is below Pool::limit, else frees it outside the lock.
// Null is accepted and ignored.
template <class T>
void giveBack(std::vector<T*>& list, T* p) {
    if (!p) return;
    {
        std::lock_guard<std::mutex> guard(pool().lock);
        if (int64_t(list.size()) < Pool::limit) {
            list.push_back(p);
            return;
        }
    }
    std::free(p);
}

} // namespace

namespace Pool {

uint32_t* takePixels() { return take(pool().px); }
uint8_t* takeMask() { return take(pool().masks); }
// The pointer type picks the overload, and with it the list: handing a buffer over as the wrong
// type would put it among buffers of another size.
void give(uint32_t* pixels) { giveBack(pool().px, pixels); }
void give(uint8_t* mask) { giveBack(pool().masks, mask); }

// Counts the idle buffers, not those handed out; other threads may change the number as soon as
// the lock is released.
int64_t freePixels() {
    std::lock_guard<std::mutex> guard(pool().lock);
    return int64_t(pool().px.size());
}

int64_t freeMasks() {
    std::lock_guard<std::mutex> guard(pool().lock);
    return int64_t(pool().masks.size());
}

} // namespace Pool

// Helpers

namespace {

using Compositor::Span;

// A pool buffer held for one scope, so every path gives it back.
template <class T>
class Held {
public:
    Held() = default;
    // Not copyable, since two holders of one pointer would give the same buffer back twice.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { reset(); }

    // Returns any buffer already held before taking another, so repeated calls do not leak. The
    // new contents are undefined.
    T* take() {
        reset();
        if constexpr (std::is_same_v<T, uint32_t>) p = Pool::takePixels();
        else p = Pool::takeMask();
        return p;
    }
    void reset() {
        if (p) Pool::give(p);
        p = nullptr;
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }

private:
    T* p = nullptr;
};

using HeldPixels = Held<uint32_t>;
using HeldMask = Held<uint8_t>;

// Calls run(first, count) for each contiguous run of the span's pixels; full-width rows
// make one run, so the whole tile is one pass as before.
template <class Run>
void eachRun(const Span& s, Run&& run) {
    // x1 and y1 are exclusive. Columns 10 to 20 of rows 2 to 4 give the runs (522, 10) and (778,
    // 10); the same rows at full width give the single run (512, 512).
    if (s.x0 == 0 && s.x1 == 256) {
        run(int64_t(s.y0) * 256, int64_t(s.y1 - s.y0) * 256);
        return;
    }
    for (int y = s.y0; y < s.y1; ++y) run(int64_t(y) * 256 + s.x0, int64_t(s.x1 - s.x0));
}

// body gets the index within the 256-wide tile, not within the span, so one index addresses the
// same pixel in every tile buffer.
template <class Body>
void eachPixel(const Span& s, Body&& body) {
    eachRun(s, [&](int64_t first, int64_t count) {
        for (int64_t j = first, end = first + count; j < end; ++j) body(j);
    });
}

// Clears the span alone; the rest of a pool buffer keeps old data, so later steps must use the
// same span or a smaller one.
void clearTile(uint32_t* p, const Span& s) {
    eachRun(s, [&](int64_t first, int64_t count) { std::memset(p + first, 0, size_t(count) * 4); });
}

// The buffers must be distinct, because memcpy does not allow overlap.
void copyTile(uint32_t* to, const uint32_t* from, const Span& s) {
    eachRun(s, [&](int64_t first, int64_t count) { std::memcpy(to + first, from + first, size_t(count) * 4); });
}

// Replaces the top byte and leaves the colour bytes alone: colour is not premultiplied, so
// changing coverage needs no rescaling. alpha must lie in 0 ... 255.
constexpr uint32_t withAlpha(uint32_t p, int alpha) { return (p & 0x00FFFFFFu) | uint32_t(alpha) << 24; }

// Pass-through has a meaning only while children draw straight onto the backdrop; a group already
// composed in its own buffer is laid down as normal.
BlendMode groupMode(BlendMode m) { return m == BlendMode::passThrough ? BlendMode::normal : m; }

void composite(uint32_t* dst, const uint32_t* src, const uint8_t* mask, int opacity, BlendMode mode, bool keepAlpha,
               int64_t tx, int64_t ty, const Span& s) {
    // Each run starts at its own canvas position so dissolve scatters as over the whole tile.
    eachRun(s, [&](int64_t first, int64_t count) {
        // The index is split back into column and row: in tile tx = 1 a run starting at 522 has
        // column 10 and row 2, so its canvas x is 266. The final 256 is the row length.
        Blend::composite(dst + first, src + first, mask ? mask + first : nullptr, count, opacity, mode, keepAlpha,
                         tx * 256 + first % 256, ty * 256 + first / 256, 256);
    });
}

// The layer's unstyled pixels. Layers that are not raster, or have no pixels, give an empty view,
// whose null p the callers check for.
TileView ownTile(const Layer& layer, int64_t tx, int64_t ty) {
    auto* raster = layer.as<RasterLayer>();
    if (!raster || !raster->pixels) return {};
    return raster->pixels->read(tx, ty);
}

// The layer's opacity scaled by its mask: fills m with the mask tile where the mask plane
// has one, else folds the mask background into the opacity.
int maskedOpacity(const Layer& layer, int opacity, int64_t tx, int64_t ty, HeldMask& m, const Span& s) {
    // m stays empty here, and callers read an empty m as "no mask".
    if (!layer.mask || !layer.maskEnabled) return opacity;
    if (const TileBuffer* t = layer.mask->stored(tx, ty)) {
        uint8_t* out = m.take();
        // A full tile can be indexed directly; a boxed one goes through at(), which takes tile
        // coordinates. Either way the weight is the low byte of the mask pixel.
        if (t->isFull()) {
            eachPixel(s, [&](int64_t j) { out[j] = uint8_t(t->p[j]); });
        } else {
            for (int y = s.y0; y < s.y1; ++y)
                for (int x = s.x0; x < s.x1; ++x) out[y * 256 + x] = uint8_t(t->at(x, y));
        }
        // The opacity goes back unscaled because m now carries the mask's weights; scaling here
        // too would apply the mask twice.
        return opacity;
    }
    // Without a stored tile the mask is one value throughout, so no buffer is needed: opacity 200
    // over a background of 128 gives 100.
    return Px::div255(opacity * int(layer.mask->background() & 255u));
}

// The effects beneath a raster layer; outside passes are knocked out where a fill below
// 255 lets the backdrop show through the layer.
void compositeUnder(const RasterLayer& layer, const FxResult& fx, int64_t tx, int64_t ty, uint32_t* buffer,
                    const uint8_t* mask, int opacity, bool keepAlpha, const Span& s) {
    const int fill = layer.fill255();
    // The layer's own tile is read at most once, and not before some pass has pixels in this tile.
    TileView ownView;
    const uint32_t* own = nullptr;
    bool ownRead = false;
    for (const FxPassPtr& pass : fx.under) {
        const TileView t = pass->tiles ? pass->tiles->read(tx, ty) : TileView();
        if (!t) continue;
        if (!ownRead) {
            ownView = ownTile(layer, tx, ty);
            own = ownView.p;
            ownRead = true;
        }
        if (fill < 255 && pass->outside && own) {
            HeldPixels knocked;
            uint32_t* k = knocked.take();
            eachPixel(s, [&](int64_t j) {
                // With an opaque own pixel and fill 102, cut is 153, so a pass pixel of alpha 200
                // drops to 80. Where the layer is clear, cut is 0 and the pass stays whole.
                int cut = Px::div255(Px::a(own[j]) * (255 - fill));
                k[j] = withAlpha(t->p[j], Px::div255(Px::a(t->p[j]) * (255 - cut)));
            });
            composite(buffer, k, mask, opacity, pass->mode, keepAlpha, tx, ty, s);
        } else {
            composite(buffer, t->p, mask, opacity, pass->mode, keepAlpha, tx, ty, s);
        }
    }
}

// The blend-if weights of the layer's own pixels over what the buffer holds, times the mask.
void blendIfMask(const BlendRanges& ranges, const uint32_t* own, const uint32_t* buffer, const uint8_t* mask,
                 uint8_t* out, const Span& s) {
    // Reads the buffer as the backdrop, so it has to run before the layer itself is composited. A
    // null own counts as clear pixels.
    eachPixel(s, [&](int64_t j) {
        int f = ranges.factor(own ? own[j] : 0u, buffer[j]);
        if (mask) f = Px::div255(f * mask[j]);
        out[j] = uint8_t(f);
    });
}

bool hasBlendIf(const Layer& layer) { return layer.blendIf && !layer.blendIf->isOpen(); }

// ORs the pixels together, so a pixel with alpha 0 but leftover colour counts as not clear. For
// drawAdjustment that costs time but does not change the outcome.
bool allClear(const uint32_t* p, const Span& s) {
    uint32_t any = 0;
    eachPixel(s, [&](int64_t j) { any |= p[j]; });
    return any == 0;
}

void drawRaster(RasterLayer& layer, int64_t tx, int64_t ty, uint32_t* buffer, bool clipped, const uint8_t* mask,
                int opacity, const Impasto::Relief& relief, const Span& span) {
    // Effects beneath go onto the buffer first, the layer with its overlaid effects after them, so
    // blend-if further down sees the effects beneath as part of the backdrop.
    FxResultPtr fx = Fx::of(layer);
    if (fx) compositeUnder(layer, *fx, tx, ty, buffer, mask, opacity, clipped, span);
    Span s = span;
    const TileBuffer* stored = layer.pixels ? layer.pixels->stored(tx, ty) : nullptr;
    // The span may shrink to the stored box only if nothing can show beyond it: the tile's outside
    // is clear, there are no effects and no relief lighting. A box at (40, 10) of 20 x 5 gives the
    // span 40 to 60 by 10 to 15.
    if (stored && !stored->isFull() && Px::a(stored->outside()) == 0 && !fx && !Impasto::lit(layer.depth, relief)) {
        // Clear pixels change nothing in any mode: only the box is drawn.
        const RectI box = stored->box().intersect(RectI::ltrb(s.x0, s.y0, s.x1, s.y1));
        if (box.isEmpty()) return;
        s = Span{int(box.x), int(box.y), int(box.right()), int(box.bottom())};
    }
    Compositor::Styled st = Compositor::styled(layer, fx.get(), tx, ty, relief, s);
    // No pixels means the layer has no tile here, and then no buffer is owned either.
    if (!st.px) return;
    const uint8_t* use = mask;
    HeldMask f;
    if (hasBlendIf(layer)) {
        // The temporary view lives until the call returns, so its pointer stays valid throughout.
        blendIfMask(*layer.blendIf, ownTile(layer, tx, ty).p, buffer, mask, f.take(), s);
        use = f.get();
    }
    composite(buffer, st.px, use, opacity, layer.blend, clipped, tx, ty, s);
    // owned is a bare pointer: a new return placed between the styled call and this line must give
    // it back as well. It is null when px points into the layer's own tile.
    if (st.owned) Pool::give(st.owned);
}

// Works on what the buffer already holds, not on pixels of its own; over an empty backdrop there
// is nothing to adjust and it returns.
void drawAdjustment(AdjustmentLayer& layer, uint32_t* buffer, const uint8_t* mask, int opacity, int64_t tx,
                    int64_t ty, const Span& s) {
    if (!layer.adjust || allClear(buffer, s)) return;
    // Fill and opacity act alike on an adjustment, so they merge into one strength: 128 and 128
    // give 64.
    const int strength = Px::div255(layer.fill255() * opacity);
    if (strength == 0) return;
    // At full strength, unmasked and in normal mode the adjusted colour simply replaces the old
    // one, so the buffer is changed in place without a copy.
    if (strength == 255 && !mask && layer.blend == BlendMode::normal) {
        eachRun(s, [&](int64_t first, int64_t count) { layer.adjust->apply(buffer + first, count); });
        return;
    }
    HeldPixels held;
    uint32_t* t = held.take();
    copyTile(t, buffer, s);
    eachRun(s, [&](int64_t first, int64_t count) { layer.adjust->apply(t + first, count); });
    // Only colour changes: the adjusted copy is laid over what is there, alpha kept.
    eachPixel(s, [&](int64_t j) {
        // Made opaque so that strength and mask alone set the weight: at alpha 128 the adjusted
        // colour would otherwise come in at about half. Clear pixels stay clear and add nothing.
        if (t[j] >> 24) t[j] |= 0xFF000000u;
    });
    composite(buffer, t, mask, strength, layer.blend, true, tx, ty, s);
}

void drawGroup(GroupLayer& group, int64_t tx, int64_t ty, uint32_t* buffer, bool clipped, const uint8_t* mask,
               int opacity, const Impasto::Relief& relief, const Span& s) {
    // Pass-through children blend with the real backdrop. A clipped pass-through group instead
    // takes the isolated path below, since it has to keep the alpha of its clipping base.
    if (group.blend == BlendMode::passThrough && !clipped) {
        if (opacity == 255 && !mask) {
            Compositor::renderList(group.children, tx, ty, buffer, relief, s);
            return;
        }
        // Opacity and mask belong to the group as a whole, so the children are drawn onto a copy
        // of the backdrop and the buffer is then moved towards the result.
        HeldPixels held;
        uint32_t* t = held.take();
        copyTile(t, buffer, s);
        Compositor::renderList(group.children, tx, ty, t, relief, s);
        eachPixel(s, [&](int64_t j) {
            if (t[j] == buffer[j]) return;
            // Opacity 128 under a mask value of 128 gives the weight 64, so the pixel goes about a
            // quarter of the way to the children's result.
            int w = mask ? Px::div255(opacity * mask[j]) : opacity;
            buffer[j] = Px::mix(buffer[j], t[j], w);
        });
        return;
    }
    // Isolated group: the children see an empty backdrop, and the finished picture is blended once
    // with the group's own mode, mask and opacity.
    HeldPixels held;
    uint32_t* t = held.take();
    clearTile(t, s);
    Compositor::renderList(group.children, tx, ty, t, relief, s);
    composite(buffer, t, mask, opacity, groupMode(group.blend), clipped, tx, ty, s);
}

// Composites the clipping group of base layers[i] with members layers[i + 1 ..< end].
void clippingGroup(const Compositor::Layers& layers, size_t i, size_t end, int64_t tx, int64_t ty,
                   uint32_t* buffer, const Impasto::Relief& relief, const Span& s) {
    // b collects the base and its members; buffer is not touched until the group is finished.
    // Adjustment layers do not arrive here as a base, because renderList draws them singly.
    Layer& base = *layers[i];
    HeldPixels heldB;
    uint32_t* b = heldB.take();
    FxResultPtr fx;
    bool membersDone = false;
    auto* raster = base.as<RasterLayer>();

    // Visits the visible members bottom to top; a hidden member is skipped without affecting the
    // others.
    auto eachMember = [&](auto&& body) {
        for (size_t k = i + 1; k < end; ++k)
            if (layers[k]->visible) body(*layers[k]);
    };

    if (auto* group = base.as<GroupLayer>()) {
        clearTile(b, s);
        Compositor::renderList(group->children, tx, ty, b, relief, s);
    } else if (raster) {
        fx = Fx::of(*raster);
        Compositor::Styled st = Compositor::styled(*raster, fx.get(), tx, ty, relief, s);
        // Copied because px may be the layer's own tile, which the members must not draw into.
        if (st.px) copyTile(b, st.px, s);
        else clearTile(b, s);
        if (st.owned) Pool::give(st.owned);
        // styled has already applied the fill to b. Below 255 the members need special care, or
        // the base's reduced alpha would make them fade as well.
        const int fill = raster->fill255();
        const TileView ownView = ownTile(*raster, tx, ty);
        const uint32_t* own = ownView.p;
        if (fill < 255 && fx && !fx->over.empty()) {
            // Members at full strength inside the base's shape, over the styled base.
            HeldPixels heldC;
            uint32_t* c = heldC.take();
            clearTile(c, s);
            eachMember([&](Layer& m) { Compositor::draw(m, tx, ty, c, false, relief, s); });
            eachPixel(s, [&](int64_t j) {
                // The base's unreduced alpha limits the members: a fully opaque member over an own
                // alpha of 128 ends at 128, whatever the fill.
                c[j] = withAlpha(c[j], Px::div255((own ? Px::a(own[j]) : 0) * Px::a(c[j])));
            });
            composite(b, c, nullptr, 255, BlendMode::normal, false, tx, ty, s);
            membersDone = true;
        } else if (fill < 255) {
            // The base's shape shows fully where members cover it and at its fill elsewhere.
            HeldPixels heldC, heldD;
            // c holds the unfilled base with the members clipped onto it and supplies the colour;
            // d holds the members alone and supplies their coverage. Each visible member is
            // therefore drawn twice.
            uint32_t* c = heldC.take();
            uint32_t* d = heldD.take();
            if (own) copyTile(c, own, s);
            else clearTile(c, s);
            clearTile(d, s);
            eachMember([&](Layer& m) {
                Compositor::draw(m, tx, ty, c, true, relief, s);
                Compositor::draw(m, tx, ty, d, false, relief, s);
            });
            eachPixel(s, [&](int64_t j) {
                int a = own ? Px::a(own[j]) : 0;
                int cover = Px::a(d[j]);
                // With a = 255 and fill = 51, cover 0 gives alpha 51, cover 128 gives 153 and
                // cover 255 gives 255.
                b[j] = withAlpha(c[j], Px::div255(a * (fill + Px::div255(cover * (255 - fill)))));
            });
            membersDone = true;
        }
    } else {
        // A base of another kind has no pixels to clip to. The members keep b's alpha of 0, so
        // nothing of them shows.
        clearTile(b, s);
    }
    // Drawn as clipped, the members change b's colour but keep its alpha, which confines them to
    // the base's shape.
    if (!membersDone) eachMember([&](Layer& m) { Compositor::draw(m, tx, ty, b, true, relief, s); });

    // Finish the group onto the buffer.
    HeldMask m;
    // The base's opacity and mask act once on the finished group; each member's own were applied
    // when it was drawn into it.
    const int opacity = maskedOpacity(base, base.opacity255(), tx, ty, m, s);
    if (raster && fx) compositeUnder(*raster, *fx, tx, ty, buffer, m.get(), opacity, false, s);
    const uint8_t* use = m.get();
    HeldMask f;
    if (hasBlendIf(base)) {
        blendIfMask(*base.blendIf, ownTile(base, tx, ty).p, buffer, m.get(), f.take(), s);
        use = f.get();
    }
    composite(buffer, b, use, opacity, groupMode(base.blend), false, tx, ty, s);
}

// Numbers the tiles row by row from (c0, r0): with 3 columns, k = 4 is column 1, row 1. Bodies run
// at the same time, so each may write just its own tile's share of any common output. The buffer
// passed to them is not cleared.
template <class Body>
void runTiles(int64_t c0, int64_t r0, int64_t cols, int64_t rows, Body&& body) {
    const int64_t n = cols * rows;
    if (n < 1) return;
    parallelFor(n, 1, [&](int64_t k) {
        HeldPixels held;
        uint32_t* t = held.take();
        const int64_t tx = c0 + k % cols, ty = r0 + k / cols;
        body(tx, ty, t);
    });
}

} // namespace

// Compositor

namespace Compositor {

// Goes through visible layers, groups included, and asks for their effects before any tile job
// starts. The result is dropped here; the tile jobs call Fx::of again for the layers they draw.
void prepare(const Layers& layers) {
    for (const LayerPtr& layer : layers) {
        if (!layer || !layer->visible) continue;
        if (auto* group = layer->as<GroupLayer>()) {
            prepare(group->children);
        } else if (auto* raster = layer->as<RasterLayer>()) {
            if (raster->effects && raster->effects->any()) (void)Fx::of(*raster);
        }
    }
}

// Draws onto whatever buffer holds, which is how pass-through groups see their backdrop. Entries
// must not be null, as they are dereferenced unchecked.
void renderList(const Layers& layers, int64_t tx, int64_t ty, uint32_t* buffer, const Impasto::Relief& relief,
                const Span& span) {
    const size_t n = layers.size();
    size_t i = 0;
    while (i < n) {
        Layer& layer = *layers[i];
        // end stops behind the clipped layers that follow: for A, B clipped, C clipped, D it is 3
        // at A, so A to C form one group and D comes next. A clipped layer reached as layers[i]
        // acts as a base itself.
        size_t end = i + 1;
        while (end < n && layers[end]->clip) ++end;
        const bool adjustment = layer.kind() == LayerKind::adjustment;
        if (!layer.visible) {
            // An adjustment layer is never a base, so hiding it must not hide the layers above.
            i = adjustment ? i + 1 : end;
            continue;
        }
        // An adjustment is drawn alone even with clipped layers above it; the next turn of the
        // loop then takes the first of those as a base.
        if (end == i + 1 || adjustment) {
            draw(layer, tx, ty, buffer, false, relief, span);
            ++i;
            continue;
        }
        clippingGroup(layers, i, end, tx, ty, buffer, relief, span);
        i = end;
    }
}

void renderTile(const Layers& layers, int64_t tx, int64_t ty, uint32_t* buffer, const Impasto::Relief& relief,
                const Span& span) {
    // Needed because pool buffers arrive with old pixels, and renderList would blend onto them.
    clearTile(buffer, span);
    renderList(layers, tx, ty, buffer, relief, span);
}

// Draws one layer with its own opacity and mask. clipped means the buffer's alpha must stay as it
// is, which confines the layer to what is already there.
void draw(Layer& layer, int64_t tx, int64_t ty, uint32_t* buffer, bool clipped, const Impasto::Relief& relief,
          const Span& span) {
    int opacity = layer.opacity255();
    if (opacity == 0) return;
    HeldMask m;
    opacity = maskedOpacity(layer, opacity, tx, ty, m, span);
    // Without a mask tile the mask's background may have brought the opacity down to 0, and then
    // nothing would show.
    if (!m && opacity == 0) return;
    visit(
        layer,
        [&](GroupLayer& group) { drawGroup(group, tx, ty, buffer, clipped, m.get(), opacity, relief, span); },
        [&](AdjustmentLayer& adjust) { drawAdjustment(adjust, buffer, m.get(), opacity, tx, ty, span); },
        [&](RasterLayer& raster) { drawRaster(raster, tx, ty, buffer, clipped, m.get(), opacity, relief, span); },
        // Kept layers of kinds the engine does not edit draw nothing.
        [](KeptLayer&) {});
}

Styled styled(RasterLayer& layer, const FxResult* fx, int64_t tx, int64_t ty) {
    return styled(layer, fx, tx, ty, *Impasto::current());
}

// Gives the layer's pixels with lighting, overlaid effects and fill applied, but not opacity, mask
// or blend mode. If owned is set, the caller must return it to the pool; if it is null, px belongs
// to the layer and must not be written. An owned buffer is valid inside the span only. Without a
// stored tile the result is empty, even if effects have pixels there.
Styled styled(RasterLayer& layer, const FxResult* fx, int64_t tx, int64_t ty, const Impasto::Relief& relief,
              const Span& span) {
    const TileBuffer* ownBuffer = layer.pixels ? layer.pixels->stored(tx, ty) : nullptr;
    if (!ownBuffer) return {};
    // A boxed tile is spread out over the span into a pool buffer, which then stands in
    // for a shaded copy: written in place and handed to the caller.
    uint32_t* spread = nullptr;
    if (!ownBuffer->isFull()) {
        spread = Pool::takePixels();
        const bool whole = span.x0 == 0 && span.y0 == 0 && span.x1 == 256 && span.y1 == 256;
        // shade takes no span, so a layer that will be lit needs its whole tile spread out.
        if (whole || Impasto::lit(layer.depth, relief)) ownBuffer->expand(spread);
        else
            for (int y = span.y0; y < span.y1; ++y)
                ownBuffer->copyRow(y, span.x0, span.x1 - span.x0, spread + y * 256 + span.x0);
    }
    const uint32_t* own = spread ? spread : ownBuffer->p;
    const int fill = layer.fill255();

    const uint32_t* base = own;
    // Tracks the writable buffer owned by this call, if there is one; null means base still points
    // into the layer.
    uint32_t* shaded = spread;
    if (Impasto::lit(layer.depth, relief)) {
        uint32_t* lit = Pool::takePixels();
        if (Impasto::shade(own, *layer.depth, tx, ty, lit, relief)) {
            // Given back only after shade has read it through own. From here own may point to a
            // returned buffer, so later code must read base.
            if (spread) Pool::give(spread);
            shaded = lit;
            base = shaded;
        } else {
            Pool::give(lit);
        }
    }

    uint32_t* work = nullptr;
    if (fx) {
        for (const FxPassPtr& pass : fx->over) {
            const TileView t = pass->tiles ? pass->tiles->read(tx, ty) : TileView();
            if (!t) continue;
            // The buffer is made at the first pass that has pixels here. An owned one is reused in
            // place; the layer's own pixels are copied first.
            if (!work) {
                if (shaded) {
                    work = shaded;
                } else {
                    work = Pool::takePixels();
                    copyTile(work, base, span);
                }
            }
            // Keeping alpha holds the overlaid effects inside the layer's shape.
            composite(work, t->p, nullptr, 255, pass->mode, true, tx, ty, span);
        }
    }

    if (fill == 255) {
        if (work) return {work, work};
        if (shaded) return {shaded, shaded};
        // Reached when nothing had to change the pixels, so the layer's tile is lent out without a
        // copy.
        return {own, nullptr};
    }
    if (work) {
        // The effects alone, cut to the layer's shape, weigh 255 - fill.
        HeldPixels heldE;
        // The passes are composed a second time, now over nothing, to get the effects without the
        // layer's colour.
        uint32_t* e = heldE.take();
        clearTile(e, span);
        for (const FxPassPtr& pass : fx->over)
            if (const TileView t = pass->tiles ? pass->tiles->read(tx, ty) : TileView())
                composite(e, t->p, nullptr, 255, pass->mode, false, tx, ty, span);
        eachPixel(span, [&](int64_t j) {
            // work keeps the base's alpha, so it stands in for base (which may be work itself).
            uint32_t cut = withAlpha(e[j], Px::div255(Px::a(work[j]) * Px::a(e[j])));
            // At fill 0 just the cut effects remain, so they stay at full strength while the
            // layer's own pixels vanish; towards 255 the result nears work.
            work[j] = Px::mix(cut, work[j], fill);
        });
        return {work, work};
    }
    // q may be the same buffer as base, which works because each pixel is read before it is
    // written. Fill 128 turns an alpha of 200 into 100. Pixels lent by the layer need a new
    // buffer.
    uint32_t* q = shaded ? shaded : Pool::takePixels();
    eachPixel(span, [&](int64_t j) { q[j] = withAlpha(base[j], Px::div255(fill * Px::a(base[j]))); });
    return {q, q};
}

std::shared_ptr<Bitmap32> render(const Layers& layers, const RectI& rect) {
    // The relief is fetched once for the whole picture, so all its tiles are lit alike.
    return render(layers, rect, *Impasto::current());
}

std::shared_ptr<Bitmap32> render(const Layers& layers, const RectI& rect, const Impasto::Relief& relief) {
    // Negative sizes count as 0 and give an empty bitmap.
    const int64_t x = rect.x, y = rect.y, w = std::max<int64_t>(rect.w, 0), h = std::max<int64_t>(rect.h, 0);
    auto out = std::make_shared<Bitmap32>(w, h);
    if (w < 1 || h < 1) return out;
    prepare(layers);
    // The shift rounds down for negative positions too: x = -1 lies in tile -1, where a division
    // would give 0. With x = 250 and w = 10 the last pixel, 259, is in tile 1, so cols is 2.
    const int64_t c0 = x >> 8, r0 = y >> 8;
    const int64_t cols = ((x + w - 1) >> 8) - c0 + 1, rows = ((y + h - 1) >> 8) - r0 + 1;
    Bitmap32& bitmap = *out;
    runTiles(c0, r0, cols, rows, [&](int64_t tx, int64_t ty, uint32_t* t) {
        const int64_t top = std::max(y, ty * 256), bottom = std::min(ty * 256 + 256, y + h);
        const int64_t left = std::max(x, tx * 256), right = std::min(tx * 256 + 256, x + w);
        // Only the part of the tile the rectangle takes is composed: a one-pixel read-out
        // costs one pixel per layer, not a tile.
        const Span span{int(left - tx * 256), int(top - ty * 256), int(right - tx * 256), int(bottom - ty * 256)};
        renderTile(layers, tx, ty, t, relief, span);
        for (int64_t row = top; row < bottom; ++row)
            std::memcpy(bitmap.row(row - y) + (left - x), t + (row - ty * 256) * 256 + (left - tx * 256),
                        size_t(right - left) * 4);
    });
    return out;
}

namespace {

// Per column of a run of tile rows: the sum of alpha and of each colour times alpha.
// 32 bits hold even a whole tile's total, 65,536 x 255 x 255.
struct ColumnSums {
    // The 32-byte alignment is required by the aligned loads and stores in load8 and store8. The
    // largest colour total, 4,261,478,400, is just under 2^32, so larger blocks would need wider
    // sums.
    alignas(32) uint32_t a[256];
    alignas(32) uint32_t r[256];
    alignas(32) uint32_t g[256];
    alignas(32) uint32_t b[256];
};

// The raster layer whose own pixels are the whole list's composite, if the list draws
// exactly like that one layer.
RasterLayer* drawnAsIs(const Layers& layers, const Impasto::Relief& relief);

// Writes the means of the f x f blocks of tile (tx, ty) into the reduced picture;
// blocks are cut at the picture's edge and fully transparent ones are left as they are.
void reduceTile(const uint32_t* t, int64_t tx, int64_t ty, int64_t f, int64_t width, int64_t height, Bitmap32& out);

} // namespace

std::shared_ptr<Bitmap32> renderSmall(const Layers& layers, int64_t width, int64_t height, int64_t target) {
    return renderSmall(layers, width, height, target, *Impasto::current());
}

std::shared_ptr<Bitmap32> renderSmall(const Layers& layers, int64_t width, int64_t height, int64_t target,
                                      const Impasto::Relief& relief) {
    const int64_t m = std::max(width, height);
    // Even halving would take the longer side below target, so the picture is rendered at full
    // size.
    if (m / 2 < target) return render(layers, RectI(0, 0, width, height), relief);
    int64_t f = 256;
    // Finds the largest power of two, up to 256, that keeps the longer side at target or more:
    // 4000 with target 500 gives f = 8. Such an f divides 256, so no block crosses a tile border
    // and each tile can be reduced alone.
    for (int64_t k = 2; k <= 128; k *= 2)
        if (m / (2 * k) < target) {
            f = k;
            break;
        }
    prepare(layers);
    // Rounded up so that a partial block at the right or bottom gets a pixel: width 1001 with f =
    // 8 gives 126.
    const int64_t outW = std::max<int64_t>((width + f - 1) / f, 0), outH = std::max<int64_t>((height + f - 1) / f, 0);
    auto out = std::make_shared<Bitmap32>(outW, outH);
    if (outW < 1 || outH < 1) return out;
    Bitmap32& bitmap = *out;
    const int64_t cols = (width + 255) / 256, rows = (height + 255) / 256;
    // Skips compositing when a single layer's stored pixels already are the picture.
    if (const RasterLayer* plain = drawnAsIs(layers, relief)) {
        // Its own tiles are the composite; the tiles it lacks are transparent and stay 0.
        const Tiles* tiles = plain->pixels.get();
        if (!tiles) return out;
        parallelFor(cols * rows, 1, [&](int64_t k) {
            const int64_t tx = k % cols, ty = k / cols;
            if (const TileView t = tiles->read(tx, ty)) reduceTile(t->p, tx, ty, f, width, height, bitmap);
        });
        return out;
    }
    runTiles(0, 0, cols, rows, [&](int64_t tx, int64_t ty, uint32_t* t) {
        // Composes the whole tile, since reduceTile reads it up to the picture's edge.
        renderTile(layers, tx, ty, t, relief);
        reduceTile(t, tx, ty, f, width, height, bitmap);
    });
    return out;
}

// Reduced pictures

namespace {

// Errs towards null, which merely sends renderSmall down the general path. Anything that could
// alter the pixels has to be ruled out here, so a new layer property that affects drawing needs a
// check too.
RasterLayer* drawnAsIs(const Layers& layers, const Impasto::Relief& relief) {
    RasterLayer* found = nullptr;
    for (size_t i = 0; i < layers.size(); ++i) {
        Layer* layer = layers[i].get();
        if (!layer) return nullptr;
        if (!layer->visible) continue;
        // A second visible layer means real compositing, even if it happens to be empty.
        if (found) return nullptr;
        found = layer->as<RasterLayer>();
        // Above a hidden base, a clipped layer hides with it; at the bottom it is a base itself.
        if (!found || (layer->clip && i > 0)) return nullptr;
    }
    if (!found || found->opacity255() != 255 || found->fill255() != 255 || found->blend != BlendMode::normal)
        return nullptr;
    if ((found->mask && found->maskEnabled) || hasBlendIf(*found)) return nullptr;
    if (Impasto::lit(found->depth, relief)) return nullptr;
    // Normal at full strength over nothing leaves the layer's pixels as they are, unless
    // effects draw beneath or onto it.
    if (const FxResultPtr fx = Fx::of(*found); fx && (!fx->under.empty() || !fx->over.empty())) return nullptr;
    return found;
}

// Handles columns from ... cols - 1 and leaves those before from untouched, so columnSumsWide can
// use it for its remainder. Rows lie 256 pixels apart whatever cols is.
void columnSumsPlain(const uint32_t* top, int64_t rows, int64_t from, int64_t cols, ColumnSums& s) {
    for (int64_t x = from; x < cols; ++x) s.a[x] = s.r[x] = s.g[x] = s.b[x] = 0;
    for (int64_t y = 0; y < rows; ++y) {
        const uint32_t* row = top + y * 256;
        for (int64_t x = from; x < cols; ++x) {
            const uint32_t p = row[x], a = p >> 24;
            s.a[x] += a;
            // Weighted by alpha so that the colour of clear pixels does not bleed into the mean.
            s.r[x] += (p >> 16 & 255u) * a;
            s.g[x] += (p >> 8 & 255u) * a;
            s.b[x] += (p & 255u) * a;
        }
    }
}

// Gives the plain loop the signature that ColumnSumsPath expects.
void columnSumsNarrow(const uint32_t* top, int64_t rows, int64_t cols, ColumnSums& s) {
    columnSumsPlain(top, rows, 0, cols, s);
}

// The sums of eight columns in the lanes of four registers.
struct Sums8 {
    __m256i a, r, g, b;
};

// Every product of two bytes fits the signed 16-bit multiply-add, whose other
// half of each lane multiplies by 0.
__attribute__((target("avx2"), always_inline)) inline void addRow8(Sums8& s, const uint32_t* p) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    // Alpha sits in the low half of each lane with 0 above it, so the multiply-add on br picks
    // blue; shifted up by 16 it picks red instead. For green, v is shifted down by 8 within each
    // half, which puts green low and alpha high, where it meets the 0.
    const __m256i a = _mm256_srli_epi32(v, 24);
    const __m256i br = _mm256_and_si256(v, _mm256_set1_epi32(0x00FF00FF));
    s.a = _mm256_add_epi32(s.a, a);
    s.b = _mm256_add_epi32(s.b, _mm256_madd_epi16(br, a));
    s.r = _mm256_add_epi32(s.r, _mm256_madd_epi16(br, _mm256_slli_epi32(a, 16)));
    s.g = _mm256_add_epi32(s.g, _mm256_madd_epi16(_mm256_srli_epi16(v, 8), a));
}

// x must be a multiple of 8, or the aligned load faults.
__attribute__((target("avx2"), always_inline)) inline Sums8 load8(const ColumnSums& from, int64_t x) {
    return {_mm256_load_si256(reinterpret_cast<const __m256i*>(from.a + x)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(from.r + x)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(from.g + x)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(from.b + x))};
}

__attribute__((target("avx2"), always_inline)) inline void store8(const Sums8& s, ColumnSums& to, int64_t x) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(to.a + x), s.a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(to.r + x), s.r);
    _mm256_store_si256(reinterpret_cast<__m256i*>(to.g + x), s.g);
    _mm256_store_si256(reinterpret_cast<__m256i*>(to.b + x), s.b);
}

// Row after row, so the tile streams from memory in order (faster than walking down
// columns with the sums in registers); the table of sums stays in the nearest cache.
__attribute__((target("avx2"))) void columnSumsWide(const uint32_t* top, int64_t rows, int64_t cols, ColumnSums& s) {
    // The columns that fill whole registers: 100 gives 96, and the last 4 go to columnSumsPlain,
    // which also zeroes their sums.
    const int64_t wide = cols & ~int64_t(7);
    const __m256i zero = _mm256_setzero_si256();
    for (int64_t x = 0; x < wide; x += 8) store8({zero, zero, zero, zero}, s, x);
    for (int64_t y = 0; y < rows; ++y) {
        const uint32_t* row = top + y * 256;
        for (int64_t x = 0; x < wide; x += 8) {
            Sums8 sums = load8(s, x);
            addRow8(sums, row + x);
            store8(sums, s, x);
        }
    }
    columnSumsPlain(top, rows, wide, cols, s);
}

using ColumnSumsPath = void (*)(const uint32_t*, int64_t, int64_t, ColumnSums&);

// Checked at run time, because calling the AVX2 function on a processor without it would stop on
// an illegal instruction.
ColumnSumsPath widestColumnSums() { return __builtin_cpu_supports("avx2") ? columnSumsWide : columnSumsNarrow; }

// Atomic because tile jobs read it while a test may switch it. Relaxed order is enough, as no
// other data is published through it.
std::atomic<ColumnSumsPath> columnSumsPath{widestColumnSums()};

void reduceTile(const uint32_t* t, int64_t tx, int64_t ty, int64_t f, int64_t width, int64_t height, Bitmap32& out) {
    // The last tiles are cut at the picture's edge: width 1000 leaves 232 columns in tile 3.
    const int64_t cols = std::min<int64_t>(256, width - tx * 256), rowsLeft = std::min<int64_t>(256, height - ty * 256);
    const ColumnSumsPath sums = columnSumsPath.load(std::memory_order_relaxed);
    ColumnSums s;
    for (int64_t y0 = 0; y0 < rowsLeft; y0 += f) {
        const int64_t rows = std::min(f, rowsLeft - y0);
        sums(t + y0 * 256, rows, cols, s);
        // Both divisions are exact because f divides 256 and y0 is a multiple of f: f = 8, ty = 1,
        // y0 = 16 gives row 34.
        uint32_t* row = out.row((ty * 256 + y0) / f) + tx * 256 / f;
        for (int64_t x0 = 0; x0 < cols; x0 += f) {
            const int64_t x1 = std::min(x0 + f, cols);
            uint32_t sa = 0, sr = 0, sg = 0, sb = 0;
            for (int64_t x = x0; x < x1; ++x) {
                sa += s.a[x];
                sr += s.r[x];
                sg += s.g[x];
                sb += s.b[x];
            }
            // The test also prevents a division by 0. Alpha is averaged over the whole block,
            // colour over its alpha: one opaque pixel of red 200 among three clear ones gives
            // alpha 63 and red 200. Blocks cut at the edge divide by their real size.
            if (sa > 0)
                row[x0 / f] = Px::pack(int(int64_t(sa) / (rows * (x1 - x0))), int(sr / sa), int(sg / sa), int(sb / sa));
        }
    }
}

} // namespace

// Takes 0 for the widest path the processor has, 1 for the plain one and 8 for AVX2. Other values,
// or 8 without AVX2, return false and leave the current path in place.
bool setSmallLanesForTesting(int lanes) {
    ColumnSumsPath path = nullptr;
    if (lanes == 0) path = widestColumnSums();
    else if (lanes == 1) path = columnSumsNarrow;
    else if (lanes == 8 && __builtin_cpu_supports("avx2")) path = columnSumsWide;
    if (!path) return false;
    columnSumsPath.store(path, std::memory_order_relaxed);
    return true;
}

} // namespace Compositor

} // namespace vintor
