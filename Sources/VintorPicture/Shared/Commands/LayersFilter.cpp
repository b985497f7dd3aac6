/*
 * Narrows the layers panel to the layers that match one chosen criterion. rows() first asks
 * inEffect(); if the filter is idle it returns the ordinary walk, otherwise it tests the layers of
 * the full walk with shows(). shows() picks the matching helper by criterion and ignores the
 * switch, so callers must ask inEffect() for that themselves.
 */
#include "VintorPicture/Shared/Commands/LayersFilter.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Pixels/Blend.hpp"

#include <QString>

#include <algorithm>

namespace vintor {

namespace {

bool isAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Letter case aside, no locale; accents count. Plain ASCII names, the usual
// case, skip the Unicode conversion.
bool containsFolded(const std::string& text, const std::string& letters) {
    // An empty search text matches any name; inEffect() already counts it as no filter.
    if (letters.empty()) return true;
    if (isAscii(text) && isAscii(letters)) return asciiLower(text).find(asciiLower(letters)) != std::string::npos;
    return QString::fromStdString(text).contains(QString::fromStdString(letters), Qt::CaseInsensitive);
}

// The flags add up: with pixel and text both chosen, a layer of either kind passes. Groups and
// kept layers match no flag.
bool matchesKind(const std::array<bool, 5>& kinds, const Layer& layer) {
    const bool text = layer.kind() == LayerKind::text;
    const bool shape = layer.kind() == LayerKind::shape;
    const bool smart = layer.kind() == LayerKind::smartObject;
    const bool pixels = layer.kind() == LayerKind::raster;
    const bool adjustment = layer.kind() == LayerKind::adjustment;
    return (kinds[0] && pixels) || (kinds[1] && adjustment) || (kinds[2] && text) || (kinds[3] && shape) ||
           (kinds[4] && smart);
}

// Indexed in the style dialog's page order, not the record's field order.
bool effectOn(const LayerEffects& fx, int64_t index) {
    switch (index) {
    case 0: return fx.dropShadow && fx.dropShadow->on;
    case 1: return fx.innerShadow && fx.innerShadow->on;
    case 2: return fx.outerGlow && fx.outerGlow->on;
    case 3: return fx.innerGlow && fx.innerGlow->on;
    case 4: return fx.bevel && fx.bevel->on;
    case 5: return fx.satin && fx.satin->on;
    case 6: return fx.stroke && fx.stroke->on;
    case 7: return fx.colorOverlay && fx.colorOverlay->on;
    case 8: return fx.gradientOverlay && fx.gradientOverlay->on;
    default: return fx.patternOverlay && fx.patternOverlay->on;
    }
}

// "Empty" asks for a raster layer first, so a text layer without bounds does not count. The last
// case holds when the fill is below 1 or a blend-if setting is present and not fully open.
bool matchesAttribute(int64_t attribute, const Layer& layer) {
    switch (attribute) {
    case 0: return layer.visible;
    case 1: return !layer.visible;
    case 2: return layer.lockAlpha || layer.lockPixels || layer.lockMove;
    case 3: return layer.as<RasterLayer>() != nullptr && layer.bounds().isEmpty();
    case 4: return layer.link != 0;
    case 5: return layer.clip;
    case 6: return layer.mask != nullptr;
    case 7: return layer.effects && layer.effects->any();
    default: return layer.fill < 1 || (layer.blendIf && !layer.blendIf->isOpen());
    }
}

} // namespace

bool LayersFilter::inEffect() const {
    if (!on) return false;
    // With no kind chosen the filter stays idle and the full tree shows, rather than an empty
    // list.
    if (by == 0) return std::any_of(kinds.begin(), kinds.end(), [](bool k) { return k; });
    if (by == 1) return !name.empty();
    return true;
}

std::vector<Document::WalkEntry> LayersFilter::rows(const Document& doc) const {
    if (!inEffect()) return doc.walk(false);
    std::vector<Document::WalkEntry> out;
    for (Document::WalkEntry& entry : doc.walk(true)) {
        // The layer is tested before its pointer is moved out, so entry.layer must not be read
        // after this line.
        if (entry.layer && shows(*entry.layer)) out.push_back({std::move(entry.layer), 0});
    }
    return out;
}

bool LayersFilter::shows(const Layer& layer) const {
    switch (by) {
    case 0: return matchesKind(kinds, layer);
    case 1: return containsFolded(layer.name, name);
    // The style as a whole must be enabled as well as the effect itself; "Styled" in
    // matchesAttribute asks any() without reading enabled here. Clamping turns an index of 12 into
    // 9, the pattern overlay.
    case 2: return layer.effects && layer.effects->enabled && effectOn(*layer.effects, std::clamp<int64_t>(effect, 0, 9));
    case 3: return rawValue(layer.blend) == mode;
    default: return matchesAttribute(std::clamp<int64_t>(attribute, 0, 8), layer);
    }
}

} // namespace vintor
