// The Layer menu's commands that arrange, lock, merge, copy out and convert
// layers: align and spread, fill opacity, the locks, the merges, Layer via
// Copy / Cut, Rasterize and the clipping mask; with their menu records.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SmartCommands.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"

#include <QAction>

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// Edits the document's layers on behalf of menu entries. addLayerMenuCommands registers records
// whose run lambdas fetch the window through Commands::controller and call the LayerMenu
// functions. These check their preconditions and return, often with a toast, when one fails; the
// toasts come before the first edit. Otherwise they change the Document, partly through DocOps,
// commit a titled step, invalidate the picture and reload the layers panel. setFill stands apart
// as a method of the window: it takes a value instead of a menu item and hands its step to
// commitSoon.
const char* const layerMenuLockedMessage = "A layer's position is locked.";

// The picked layers with content of at least one pixel: adjustment layers and
// empty layers never move.
std::vector<LayerPtr> layerMenuMovable(const Document& d) {
    std::vector<LayerPtr> out;
    for (const LayerPtr& layer : d.pickedLayers()) {
        const RectI b = layer->bounds();
        if (b.w >= 1 && b.h >= 1) out.push_back(layer);
    }
    return out;
}

bool layerMenuIsPlainRaster(const Layer& layer) { return layer.kind() == LayerKind::raster; }

// The layer below the active one in its list, or null.
LayerPtr layerMenuBelow(const Document& d) {
    if (!d.active) return nullptr;
    const Document::Location at = d.locate(*d.active);
    // Lists run from bottom to top, so index 2 gives entry 1. Index 0 is the bottom of its own
    // list, and a negative index means the layer was not found; both give null. A layer at the
    // bottom of a group therefore has nothing below it, even when the group itself sits on other
    // layers.
    if (at.index < 1) return nullptr;
    return d.list(at.parent.get())[size_t(at.index - 1)];
}

// Whether the active layer sits above another one in its list.
bool layerMenuNotBottom(const CommandCall& c) { return layerMenuBelow(c.doc()) != nullptr; }

} // namespace

void PictureWindowController::setFill(double value) {
    // The tool is finished only when it is busy or is the transform tool, unlike the other
    // commands here, which finish it unconditionally.
    if ((tool && tool->busy()) || (tool && tool == transformTool.get())) finishTool();
    Document& d = doc();
    // The active layer decides: when it is a group nothing changes, even if other picked layers
    // could take a fill value.
    if (!d.active || d.active->kind() == LayerKind::group) return;
    // Tested before the clamp, because std::clamp hands a NaN straight through.
    if (!std::isfinite(value)) return;
    // Fill opacity moves in whole percents, halves away from zero.
    const double v = std::round(std::clamp(value, 0.0, 1.0) * 100) / 100;
    // The active layer may be among the picked ones and so appear twice. That does no harm: the
    // second time its fill already equals v and it is skipped.
    std::vector<LayerPtr> changing{d.active};
    for (const LayerPtr& layer : d.pickedLayers()) changing.push_back(layer);
    bool changed = false;
    for (const LayerPtr& layer : changing) {
        // Exact comparison works because v is already rounded: 0.125 becomes 12.5, then 13, then
        // 0.13, and the same input gives the same double again.
        if (layer->kind() == LayerKind::group || layer->fill == v) continue;
        layer->fill = v;
        changed = true;
    }
    if (!changed) return;
    d.invalidateAll();
    commitSoon("Fill Opacity");
}
namespace LayerMenu {

// Edge 0 left, 1 centres across, 2 right, 3 top, 4 middles, anything else bottom.
void align(PictureWindowController& w, int64_t edge) {
    w.finishTool();
    Document& d = w.doc();
    const std::vector<LayerPtr> layers = layerMenuMovable(d);
    if (layers.empty()) return;
    // Checked before the first offset, so one locked layer stops the whole command instead of
    // leaving some layers moved. Layers without content were dropped earlier and cannot block it
    // by their lock.
    if (anyMoveLocked(layers)) {
        w.toast(layerMenuLockedMessage, false);
        return;
    }
    // Two or more layers line up with the box around them all. A single layer has nothing to line
    // up with but the selection's bounds or, without a selection, the canvas.
    RectI ref;
    if (layers.size() >= 2) {
        for (const LayerPtr& layer : layers) ref = ref.unionWith(layer->bounds());
    } else if (d.selection) {
        ref = d.selection->bounds();
    } else {
        ref = d.canvas();
    }
    w.finishTool();
    bool movedAny = false;
    for (const LayerPtr& layer : layers) {
        const RectI b = layer->bounds();
        int64_t dx = 0, dy = 0;
        // Halves are integer divisions, toward zero.
        switch (edge) {
        case 0: dx = ref.x - b.x; break;
        // With ref at x 0 and 101 wide, and a layer at x 10 and 20 wide, this gives 50 - 20 = 30.
        // The layer lands at x 40 with its centre at 50.
        case 1: dx = (ref.x + ref.w / 2) - (b.x + b.w / 2); break;
        case 2: dx = (ref.x + ref.w) - (b.x + b.w); break;
        case 3: dy = ref.y - b.y; break;
        case 4: dy = (ref.y + ref.h / 2) - (b.y + b.h / 2); break;
        default: dy = (ref.y + ref.h) - (b.y + b.h); break;
        }
        if (dx == 0 && dy == 0) continue;
        DocOps::offset(*layer, dx, dy);
        TimelineCommands::frameMoved(d, *layer, dx, dy);
        movedAny = true;
    }
    // Layers that were already in line leave no empty step in the history.
    if (!movedAny) return;
    w.commit("Align");
    d.invalidateAll();
    w.layersPanel->reload();
}

void distribute(PictureWindowController& w, bool across) {
    w.finishTool();
    Document& d = w.doc();
    std::vector<LayerPtr> layers = layerMenuMovable(d);
    // Counts the layers that have content, so three picked layers with an empty one among them are
    // still refused. Having at least three also keeps the divisor n - 1 below from being zero.
    if (layers.size() < 3) {
        w.toast("Pick three layers or more (Ctrl-click in the Layers panel) to spread them out.", false);
        return;
    }
    if (anyMoveLocked(layers)) {
        w.toast(layerMenuLockedMessage, false);
        return;
    }
    // Centres stay in doubles, so a layer of odd width keeps its half pixel until the final
    // rounding.
    auto centre = [across](const LayerPtr& layer) {
        const RectI b = layer->bounds();
        return across ? double(b.x) + double(b.w) * 0.5 : double(b.y) + double(b.h) * 0.5;
    };
    std::vector<std::pair<double, LayerPtr>> sorted;
    for (const LayerPtr& layer : layers) sorted.emplace_back(centre(layer), layer);
    // A stable sort leaves layers with equal centres in their picked order, so the result is
    // repeatable.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const double c0 = sorted.front().first;
    const double span = sorted.back().first - c0;
    const size_t n = sorted.size();
    w.finishTool();
    bool movedAny = false;
    // The first and last layers are the fixed ends; only those between them move.
    for (size_t i = 1; i + 1 < n; ++i) {
        // Targets are measured from the first centre, not from the previous layer, so rounding
        // errors do not add up. With centres 10, 20 and 100 the span is 90, the middle target is 1
        // * 90 / 2 + 10 = 55, and the step is 35.
        const int64_t step = roundInt(double(i) * span / double(n - 1) + c0 - sorted[i].first);
        if (step == 0) continue;
        const int64_t dx = across ? step : 0, dy = across ? 0 : step;
        DocOps::offset(*sorted[i].second, dx, dy);
        TimelineCommands::frameMoved(d, *sorted[i].second, dx, dy);
        movedAny = true;
    }
    if (!movedAny) return;
    w.commit("Distribute");
    d.invalidateAll();
    w.layersPanel->reload();
}

// 0 transparent pixels, 1 image pixels, 2 position, 3 all three together.
void toggleLock(PictureWindowController& w, int64_t which) {
    Document& d = w.doc();
    const LayerPtr layer = d.active;
    if (!layer) return;
    w.finishTool();
    switch (which) {
    case 0: layer->lockAlpha = !layer->lockAlpha; break;
    case 1: layer->lockPixels = !layer->lockPixels; break;
    case 2: layer->lockMove = !layer->lockMove; break;
    default: {
        // A mixed state turns all three on; they go off together only when all were on. With just
        // lockAlpha set, the first call sets the other two and the next clears all three.
        const bool all = layer->lockAlpha && layer->lockPixels && layer->lockMove;
        layer->lockAlpha = layer->lockPixels = layer->lockMove = !all;
        break;
    }
    }
    w.commit("Lock");
    d.invalidateAll();
    w.layersPanel->reload();
}

// Merge Down, or Merge Layers with several layers picked.
void mergeDown(PictureWindowController& w) {
    Document& d = w.doc();
    // The same count decides the title and part of the enabled test in the menu record, so change
    // them together.
    if (d.pickedLayers().size() >= 2) {
        w.finishTool();
        DocOps::mergeLayers(d, d.pickedLayers());
        w.commit("Merge Layers");
        d.invalidateAll();
        w.layersPanel->clearThumbnails();
        w.layersPanel->reload();
        return;
    }
    // This refusal returns before finishTool, so a tool in use carries on undisturbed.
    if (const LayerPtr below = layerMenuBelow(d); below && below->kind() == LayerKind::adjustment) {
        w.toast("The layer below is an adjustment layer, which has no pixels to merge into. Merge into a layer with "
                "pixels instead (move this one, or merge the adjustment down first).",
                false);
        return;
    }
    w.finishTool();
    if (!layerMenuBelow(d)) {
        w.toast("There is no layer below to merge into.", false);
        return;
    }
    if (!DocOps::mergeDown(d, d.active)) return;
    w.commit("Merge Down");
    d.invalidateAll();
    w.layersPanel->clearThumbnails();
    w.layersPanel->reload();
}

void mergeVisible(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    std::vector<LayerPtr> shown;
    // Only the top level is looked through. A visible group counts as one layer, whatever is shown
    // or hidden inside it.
    for (const LayerPtr& layer : d.layers)
        if (layer->visible) shown.push_back(layer);
    if (shown.size() < 2) {
        w.toast("Fewer than two layers show.", false);
        return;
    }
    DocOps::mergeLayers(d, shown);
    w.commit("Merge Visible");
    d.invalidateAll();
    w.layersPanel->clearThumbnails();
    w.layersPanel->reload();
}

void flattenImage(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    // There is no check for a picture that is already flat, so a step is committed on each run.
    DocOps::flatten(d);
    w.commit("Flatten Image");
    d.invalidateAll();
    w.layersPanel->clearThumbnails();
    w.layersPanel->reload();
}

void layerVia(PictureWindowController& w, bool cut) {
    const std::string title = cut ? "Layer via Cut" : "Layer via Copy";
    w.finishTool();
    Document& d = w.doc();
    const SelectionPtr selection = d.selection;
    if (!selection) {
        // Without a selection, copying means the whole layer, so it is passed on to the Duplicate
        // command, which commits its own step. Cutting has no such meaning and is refused.
        if (cut) w.toast(title + ": select part of a layer first.", false);
        else Commands::run(Cmd::duplicateLayer, w);
        return;
    }
    const auto source = as<RasterLayer>(d.active);
    // The cast gives access to the pixels, and the kind test then admits plain raster layers
    // alone. Mask editing is refused too, since the code below reads the layer's pixels and not
    // its mask.
    if (!source || !layerMenuIsPlainRaster(*source) || d.editMask) {
        w.toast(title + " works on a layer's pixels: turn text, shapes and smart objects into pixels first (Layer > "
                        "Rasterize).",
                false);
        return;
    }
    if (cut && source->lockPixels) {
        w.toast("This layer's pixels are locked.", false);
        return;
    }
    const RectI r = source->pixels->bounds().intersect(selection->bounds());
    if (r.isEmpty()) {
        w.toast("There are no pixels of this layer in the selection.", false);
        return;
    }
    // Asked before any pixels are cleared, so a refusal cannot leave a hole in the source without
    // the new layer.
    if (!LayerTree::roomToInsert(w, title)) return;
    std::shared_ptr<Bitmap32> taken = source->pixels->readRect(r);
    for (int64_t y = 0; y < r.h; ++y) {
        uint32_t* row = taken->row(y);
        for (int64_t x = 0; x < r.w; ++x) {
            // The taken bitmap starts at 0, 0 while the selection uses canvas coordinates, hence
            // the added r.x and r.y. The pixel's alpha is scaled by how strongly the selection
            // covers it, which keeps soft edges soft.
            const uint32_t t = (row[x] >> 24) * selection->at(r.x + x, r.y + y);
            // t / 255, rounded, in integers.
            const uint32_t alpha = (t + ((t + 128) >> 8) + 128) >> 8;
            // For alpha 200 and coverage 128, t is 25600 and the new alpha 100. The colour bits
            // stay as they were, and a pixel that ends up fully transparent becomes plain 0.
            row[x] = alpha == 0 ? 0 : (row[x] & 0x00FFFFFFu) | (alpha << 24);
        }
    }
    w.finishTool();
    // Must follow the read above, or the new layer would receive the pixels already cleared.
    if (cut) Ops::clear(*source->pixels, r, selection, 0);
    auto layer = std::make_shared<RasterLayer>();
    layer->name = d.uniqueName("Layer");
    d.add(layer);
    layer->pixels->writeRect(r.x, r.y, *taken);
    // Dropped directly and not through the window's setSelection, which would commit a step of its
    // own. This way one undo step covers both the new layer and the lost selection.
    d.selection = nullptr;
    d.notifySelection();
    w.commit(title);
    d.invalidateAll();
    w.layersPanel->reload();
}

void rasterizeLayer(PictureWindowController& w) {
    Document& d = w.doc();
    const LayerPtr layer = d.active;
    // Adjustment layers are passed over silently, but groups go on to DocOps::rasterize.
    if (!layer || layer->kind() == LayerKind::adjustment) return;
    if (layerMenuIsPlainRaster(*layer)) {
        w.toast("This layer is already plain pixels.", false);
        return;
    }
    w.finishTool();
    DocOps::rasterize(d, layer);
    w.commit("Rasterize");
    d.invalidateAll();
    w.layersPanel->clearThumbnails();
    w.layersPanel->reload();
}

void toggleClip(PictureWindowController& w) {
    Document& d = w.doc();
    // Also covers the case of no active layer, for which layerMenuBelow gives null, before
    // d.active is dereferenced.
    if (!layerMenuBelow(d)) {
        w.toast("A clipping mask needs a layer below.", false);
        return;
    }
    w.finishTool();
    d.active->clip = !d.active->clip;
    w.commit("Clipping Mask");
    d.invalidateAll();
    w.layersPanel->reload();
}

} // namespace LayerMenu

void addLayerMenuCommands(CommandRegistry& r) {
    using namespace LayerMenu;
    // The item's tag goes straight in as the edge, so an unknown tag aligns to the bottom.
    r.add({.id = Cmd::alignMenu,
           .needs = Need::layer,
           .run = [](const CommandCall& c) { align(Commands::controller(c), c.item.tag); }});
    r.add({.id = Cmd::distributeMenu,
           .needs = Need::threePicked,
           .run = [](const CommandCall& c) { distribute(Commands::controller(c), c.item.tag == 0); }});
    // The order must match the numbers toggleLock switches on, as the loop index is passed to it
    // as which.
    const std::pair<CommandId, bool Layer::*> locks[] = {
        {Cmd::lockAlpha, &Layer::lockAlpha},
        {Cmd::lockPixels, &Layer::lockPixels},
        {Cmd::lockPosition, &Layer::lockMove}};
    for (int64_t i = 0; i < 3; ++i) {
        // Both lambdas capture by value because they are kept in the record after the loop's
        // variables are gone.
        const auto field = locks[i].second;
        r.add({.id = locks[i].first,
               .needs = Need::layer,
               .checked = [field](const CommandCall& c) { return c.doc().active && (*c.doc().active).*field; },
               .run = [i](const CommandCall& c) { toggleLock(Commands::controller(c), i); }});
    }
    r.add({.id = Cmd::lockAll,
           .needs = Need::layer,
           .run = [](const CommandCall& c) { toggleLock(Commands::controller(c), 3); }});
    r.add({.id = Cmd::mergeDown,
           .enabled = [](const CommandCall& c) { return c.doc().pickedLayers().size() >= 2 || layerMenuNotBottom(c); },
           .title = [](const CommandCall& c) -> std::string {
               return c.doc().pickedLayers().size() >= 2 ? "Merge Layers" : "Merge Down";
           },
           .run = [](const CommandCall& c) { mergeDown(Commands::controller(c)); }});
    r.add({.id = Cmd::mergeVisible,
           .needs = Need::twoShown,
           .run = [](const CommandCall& c) { mergeVisible(Commands::controller(c)); }});
    r.add({.id = Cmd::flattenImage, .run = [](const CommandCall& c) { flattenImage(Commands::controller(c)); }});
    // Has no needs, since without a selection it duplicates the layer and in other cases explains
    // itself with a toast.
    r.add({.id = Cmd::layerViaCopy, .run = [](const CommandCall& c) { layerVia(Commands::controller(c), false); }});
    r.add({.id = Cmd::layerViaCut,
           .needs = Need::selection,
           .run = [](const CommandCall& c) { layerVia(Commands::controller(c), true); }});
    r.add({.id = Cmd::rasterizeLayer,
           .needs = Need::rasterizable,
           .run = [](const CommandCall& c) { rasterizeLayer(Commands::controller(c)); }});
    r.add({.id = Cmd::toggleClip,
           .needs = Need::notBottom,
           .title = [](const CommandCall& c) -> std::string {
               const LayerPtr& layer = c.doc().active;
               return layer && layer->clip ? "Release Clipping Mask" : "Create Clipping Mask";
           },
           .run = [](const CommandCall& c) { toggleClip(Commands::controller(c)); }});
    // Without a pixel layer it says why rather than greying out.
    r.add({.id = Cmd::removeBackground,
           .run = [](const CommandCall& c) { SmartMenu::removeBackground(Commands::controller(c)); }});
}

} // namespace vintor
