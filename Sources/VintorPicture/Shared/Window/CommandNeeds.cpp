/*
 * Decides whether a document meets a command's set of needs. met takes the set apart bit by bit
 * and puts each need to holds, which works out the answer afresh from the document's layers,
 * selection and guides. Nothing is stored between calls, so an answer stands only until the
 * document changes.
 */
#include "VintorPicture/Shared/Window/CommandNeeds.hpp"

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <algorithm>
#include <vector>

namespace vintor {

namespace {

// The active layer's place in its list and that list's length; -1 without one.
std::pair<int64_t, int64_t> activePlace(const Document& d) {
    if (!d.active) return {-1, 0};
    const Document::Location at = d.locate(*d.active);
    // An index of -1 fails both notTop and notBottom, so neither holds for a layer without a
    // place.
    if (at.index < 0) return {-1, 0};
    return {at.index, int64_t(d.list(at.parent.get()).size())};
}

bool isArtboard(const Layer& layer) { return layer.frame && layer.frame->artboard; }

bool hasPixelPlane(const Document& d) {
    return std::holds_alternative<PixelTarget>(PictureWindowModel::pixelPlane(d, {}));
}

} // namespace

bool CommandNeeds::holds(Need need, const Document& d) {
    const Layer* active = d.active.get();
    switch (need) {
    case Need::layer: return active != nullptr;
    case Need::twoLayers: return d.walk(true).size() >= 2;
    case Need::raster: return active && as<RasterLayer>(active) != nullptr;
    case Need::rasterNotVector:
        return active && as<RasterLayer>(active) && active->kind() != LayerKind::text &&
               active->kind() != LayerKind::shape;
    case Need::notAdjustment: return active && active->kind() != LayerKind::adjustment;
    // Index 0 is the bottom of the layer's own list: of three layers, index 2 fails here and index
    // 0 fails notBottom. A layer alone in its group fails both.
    case Need::notTop: {
        const auto [index, count] = activePlace(d);
        return index >= 0 && index < count - 1;
    }
    case Need::notBottom: return activePlace(d).first > 0;
    case Need::selection: return d.selection && !d.selection->isEmpty();
    // This is not the opposite of mask: with no active layer it holds, while mask fails.
    case Need::noMask: return !active || !active->mask;
    case Need::mask: return active && active->mask;
    case Need::effects: return active && active->effects;
    case Need::guide: return !d.guides.empty();
    case Need::artboard: return !Artboards::all(d).empty();
    case Need::twoPicked: return d.pickedLayers().size() >= 2;
    case Need::threePicked: return d.pickedLayers().size() >= 3;
    case Need::pickedLinked: {
        const std::vector<LayerPtr> picked = d.pickedLayers();
        return std::any_of(picked.begin(), picked.end(), [](const LayerPtr& l) { return l->link != 0; });
    }
    case Need::activeLinked: return active && active->link != 0;
    case Need::pixels: return hasPixelPlane(d);
    case Need::pixelsOrSmart:
        return hasPixelPlane(d) || (active && active->kind() == LayerKind::smartObject && !isArtboard(*active));
    case Need::plainRaster: return active && active->kind() == LayerKind::raster;
    case Need::rasterizable:
        return active && active->kind() != LayerKind::raster && active->kind() != LayerKind::adjustment;
    case Need::content: {
        const auto* raster = active ? as<RasterLayer>(active) : nullptr;
        return raster && raster->pixels && !raster->pixels->tileBounds().isEmpty();
    }
    case Need::unpickedTop: {
        const std::vector<LayerPtr> picked = d.pickedLayers();
        // Layers are matched by pointer, and only top-level ones are tried. A picked layer inside
        // a group does not make its group count as picked.
        return std::any_of(d.layers.begin(), d.layers.end(), [&](const LayerPtr& top) {
            return std::find(picked.begin(), picked.end(), top) == picked.end();
        });
    }
    case Need::twoShown:
        return std::count_if(d.layers.begin(), d.layers.end(), [](const LayerPtr& l) { return l->visible; }) >= 2;
    }
    // Reached only by a value that is no single listed need, so a stray bit in a set makes met
    // fail.
    return false;
}

bool CommandNeeds::met(Needs needs, const Document& d) {
    // An empty set skips the loop and is met. Layer and mask together are 257, so bits 1 to 256
    // are tried and 512 ends the loop. With the top bit set, the shift runs out to 0, and the test
    // for 0 is what stops it.
    for (uint32_t bit = 1; bit != 0 && bit <= needs.bits; bit <<= 1)
        if ((needs.bits & bit) && !holds(Need(bit), d)) return false;
    return true;
}

} // namespace vintor
