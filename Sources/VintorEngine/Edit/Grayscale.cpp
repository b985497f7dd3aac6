/*
 * Takes the colour out of a document in place: first a layer's style, then its text or shape
 * settings, and last its pixels, which are either drawn again from those settings or greyed tile
 * by tile. toGrayscale drives the walk, greyStyle and greyPlane do the work for one layer, and
 * greyPixels is the inner loop over a tile. Some content cannot be greyed for good, so one flag
 * travels along the walk and, once raised, leads to a "bw" adjustment layer on top at the end.
 */
#include "VintorEngine/Edit/Grayscale.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor::DocOps {

void greyPixels(const uint32_t* src, uint32_t* dst, int64_t count) {
    // Both loops share i: the vector loop takes whole groups of four and the plain loop the rest,
    // so 10 pixels go as 8 and 2. Both must give exactly what grey() gives, or the last pixels of
    // a run would differ from their neighbours.
    int64_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time. 77·255 + 150·255 + 29·255 + 128 < 2^16, so the
    // weighted sum fits the low half of each 32-bit lane and 16-bit products do.
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i wr = _mm_set1_epi32(77), wg = _mm_set1_epi32(150), wb = _mm_set1_epi32(29);
    const __m128i half = _mm_set1_epi32(128);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const int64_t whole = count > 0 ? count & ~int64_t(3) : 0;
    for (; i < whole; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i r = _mm_and_si128(_mm_srli_epi32(p, 16), byte);
        const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), byte);
        const __m128i b = _mm_and_si128(p, byte);
        // Red 200, green 100 and blue 50 sum to 15400 + 15000 + 1450 + 128 = 31978; the shift by 8
        // leaves 124, which then goes into all three channels.
        __m128i l = _mm_add_epi32(_mm_add_epi32(_mm_mullo_epi16(r, wr), _mm_mullo_epi16(g, wg)),
                                  _mm_add_epi32(_mm_mullo_epi16(b, wb), half));
        l = _mm_srli_epi32(l, 8);
        const __m128i out = _mm_or_si128(_mm_and_si128(p, alpha),
                                         _mm_or_si128(_mm_or_si128(l, _mm_slli_epi32(l, 8)), _mm_slli_epi32(l, 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), out);
    }
#endif
    for (; i < count; ++i) dst[i] = grey(src[i]);
}

void greyPlane(Tiles& plane) {
    // The background goes first, because the fill below uses it for tiles that come without a
    // source.
    if (plane.background() != grey(plane.background())) plane.setBackground(grey(plane.background()));
    std::vector<TileKey> keys;
    keys.reserve(size_t(plane.count()));
    // The keys are gathered before writeMany, which replaces tiles and so must not run while
    // forEach walks them.
    plane.forEach([&](int64_t tx, int64_t ty, const TilePtr&) { keys.emplace_back(tx, ty); });
    if (keys.empty()) return;
    std::vector<TilePtr> sources;
    const std::vector<TileBuffer*> out = plane.writeMany(keys, sources);
    parallelFor(int64_t(keys.size()), 1, [&](int64_t k) {
        TileBuffer* to = out[size_t(k)];
        if (!to) return;
        const TilePtr& from = sources[size_t(k)];
        if (from) greyPixels(from->p, to->p, TileBuffer::area);
        else std::fill(to->p, to->p + TileBuffer::area, plane.background());
    });
}

namespace {

// bw is only raised here, never cleared, so the caller can pass the same flag for every layer.
void greyStyle(LayerEffects& fx, bool& bw) {
    for (auto* shadow : {fx.dropShadow.get(), fx.innerShadow.get()})
        if (shadow) shadow->color = grey(shadow->color);
    for (auto* glow : {fx.outerGlow.get(), fx.innerGlow.get()})
        if (glow) glow->color = grey(glow->color);
    if (fx.stroke) fx.stroke->color = grey(fx.stroke->color);
    if (fx.colorOverlay) fx.colorOverlay->color = grey(fx.colorOverlay->color);
    if (fx.satin) fx.satin->color = grey(fx.satin->color);
    if (fx.bevel) {
        fx.bevel->highlightColor = grey(fx.bevel->highlightColor);
        fx.bevel->shadowColor = grey(fx.bevel->shadowColor);
    }
    if (fx.gradientOverlay)
        for (uint32_t& c : fx.gradientOverlay->colors) c = grey(c);
    // A pattern is drawn in its own colours.
    if (fx.patternOverlay && fx.patternOverlay->on) bw = true;
    fx.touch();
}

bool isBlackAndWhite(const LayerPtr& layer) {
    const auto* adjust = as<AdjustmentLayer>(layer.get());
    return adjust && adjust->adjust && adjust->adjust->kind == "bw";
}

} // namespace

bool toGrayscale(Document& doc) {
    bool bw = false;
    for (const auto& entry : doc.walk(true)) {
        Layer& layer = *entry.layer;
        if (layer.effects) greyStyle(*layer.effects, bw);
        if (auto* adjust = layer.as<AdjustmentLayer>()) {
            // A layer with no adjustment set counts like one that can bring colour back.
            if (!adjust->adjust || adjust->adjust->kind != "bw") bw = true;
            continue;
        }
        if (auto* text = layer.as<TextLayer>()) {
            if (text->text) text->text->color = grey(text->text->color);
        } else if (auto* shape = layer.as<ShapeLayer>()) {
            if (shape->shape) {
                shape->shape->fill = grey(shape->shape->fill);
                shape->shape->stroke = grey(shape->shape->stroke);
            }
        } else if (layer.kind() == LayerKind::smartObject) {
            // Drawing it again from its source would bring the colour back.
            bw = true;
        }
        // Text and shape pixels are drawn again from their greyed settings.
        if (layer.kind() == LayerKind::text || layer.kind() == LayerKind::shape)
            Vector::render(layer);
        else if (auto* raster = layer.as<RasterLayer>())
            greyPlane(*raster->pixels);
    }
    // Only the last top-level layer is looked at; a "bw" layer lower down or inside a group does
    // not stop a new one from being added.
    if (!bw || (!doc.layers.empty() && isBlackAndWhite(doc.layers.back()))) return false;
    auto layer = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("bw"));
    layer->id = doc.newId();
    layer->name = "Grayscale";
    doc.layers.push_back(layer);
    return true;
}

} // namespace vintor::DocOps
