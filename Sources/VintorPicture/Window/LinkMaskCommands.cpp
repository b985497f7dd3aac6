// Layer links (Link, Unlink, Select Linked and the panel's link button) and
// the Layer Mask commands, with their menu records.

#include "VintorEngine/Edit/LayerMasks.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <algorithm>

namespace vintor {

namespace {

const char* const linkMaskTooFewInMenu = "Pick two layers or more (Ctrl-click them in the Layers panel) to link them.";
const char* const linkMaskTooFewOnButton = "Pick two layers or more (Ctrl-click them) to link them.";

void linkMaskEnd(PictureWindowController& w, const std::string& title) {
    w.commit(title);
    w.doc().invalidateAll();
    w.layersPanel->reload();
}

// Takes the links off the layers and dissolves the groups left with one member.
void linkMaskUnlink(PictureWindowController& w, const std::vector<LayerPtr>& layers) {
    for (const LayerPtr& layer : layers) layer->link = 0;
    w.doc().tidyLinks();
    linkMaskEnd(w, "Unlink Layers");
}

bool linkMaskHasMask(const Document& d) { return d.active && d.active->mask; }

} // namespace
void PictureWindowController::setEditMask(const LayerPtr& layer, bool mask) {
    if (!layer) return;
    finishTool();
    Document& d = doc();
    d.active = layer;
    d.editMask = mask && layer->mask != nullptr;
    layersPanel->reload();
    refreshProperties();
}

namespace LinkMask {

void linkLayers(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const std::vector<LayerPtr> picked = d.pickedLayers();
    if (picked.size() < 2) {
        w.toast(linkMaskTooFewInMenu, false);
        return;
    }
    // Joining one layer of a group brings the whole group into the new one.
    const std::vector<LayerPtr> linking = d.withLinked(picked);
    const int64_t n = d.newLink();
    for (const LayerPtr& layer : linking) layer->link = n;
    linkMaskEnd(w, "Link Layers");
}

void unlinkLayers(PictureWindowController& w) {
    w.finishTool();
    linkMaskUnlink(w, w.doc().pickedLayers());
}

// Adds the active layer's link partners to the picked layers; no step.
void selectLinked(PictureWindowController& w) {
    Document& d = w.doc();
    const LayerPtr active = d.active;
    if (!active || active->link == 0) return;
    w.finishTool();
    for (const LayerPtr& layer : d.linkedTo(active))
        if (layer != active) d.picked.insert(layer->id);
    w.layersPanel->reload();
    w.redrawCanvas();
}

// The layers panel's link button: unlinks picked layers that are linked together, else links them.
void toggleLink(PictureWindowController& w) {
    const std::vector<LayerPtr> picked = w.doc().pickedLayers();
    if (picked.empty() || (picked.size() == 1 && picked.front()->link == 0)) {
        w.toast(linkMaskTooFewOnButton, false);
        return;
    }
    const int64_t first = picked.front()->link;
    const bool together = first != 0 && std::all_of(picked.begin(), picked.end(), [first](const LayerPtr& layer) {
                              return layer->link == first;
                          });
    if (picked.size() > 1 && !together) {
        linkLayers(w);
        return;
    }
    w.finishTool();
    linkMaskUnlink(w, picked);
}

// Reveal all 0, hide all 1, reveal the selection 2, hide it 3; true when a mask was added
// (the caller commits).
bool addMask(PictureWindowController& w, int64_t kind) {
    Document& d = w.doc();
    const LayerPtr layer = d.active;
    if (!layer) return false;
    if (layer->mask) {
        w.toast("This layer already has a mask.", false);
        return false;
    }
    std::shared_ptr<Tiles> mask;
    if (kind == 0 || kind == 1) {
        mask = std::make_shared<Tiles>(LayerMasks::grey(kind == 0 ? 255 : 0));
    } else {
        if (!d.selection || d.selection->isEmpty()) {
            w.toast("Select an area first.", false);
            return false;
        }
        mask = LayerMasks::fromSelection(*d.selection, kind == 3);
        d.selection = nullptr;
        d.notifySelection();
    }
    layer->mask = std::move(mask);
    layer->maskEnabled = true;
    d.editMask = true;
    return true;
}

// The add-mask commands and the panel's button, one step "Add Layer Mask" each.
void addMaskCommand(PictureWindowController& w, int64_t kind) {
    w.finishTool();
    if (addMask(w, kind)) linkMaskEnd(w, "Add Layer Mask");
}

void addMaskButton(PictureWindowController& w) {
    const Document& d = w.doc();
    addMaskCommand(w, d.selection && !d.selection->isEmpty() ? 2 : 0);
}

void toggleMaskEnabled(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (!linkMaskHasMask(d)) return;
    d.active->maskEnabled = !d.active->maskEnabled;
    linkMaskEnd(w, "Layer Mask");
}

void applyMask(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    auto* layer = as<RasterLayer>(d.active.get());
    if (!layer || !layer->mask) return;
    if (layer->kind() != LayerKind::raster) {
        w.toast("Rasterize the layer first.", false);
        return;
    }
    // The history keeps the old planes; the layer takes new ones, for which the undone
    // steps' tiles can serve once they go.
    d.history().dropRedo();
    if (!layer->pixels->bounds().isEmpty()) layer->pixels = LayerMasks::applied(*layer->pixels, *layer->mask);
    layer->mask = nullptr;
    d.editMask = false;
    linkMaskEnd(w, "Apply Layer Mask");
}

void deleteMask(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    if (!linkMaskHasMask(d)) return;
    d.active->mask = nullptr;
    d.editMask = false;
    linkMaskEnd(w, "Delete Layer Mask");
}

// Paints on the active layer's mask or on its pixels; no step.
void toggleEditMask(PictureWindowController& w) {
    Document& d = w.doc();
    if (!linkMaskHasMask(d)) {
        UI::beep();
        return;
    }
    w.finishTool();
    d.editMask = !d.editMask;
    w.layersPanel->reload();
    w.toast(d.editMask ? "Painting on the layer's mask: black hides, white shows." : "Painting on the layer's pixels.",
            false);
}

} // namespace LinkMask

void addLinkMaskCommands(CommandRegistry& r) {
    using namespace LinkMask;
    r.add({.id = Cmd::linkLayers,
           .needs = Need::twoPicked,
           .run = [](const CommandCall& c) { linkLayers(Commands::controller(c)); }});
    r.add({.id = Cmd::unlinkLayers,
           .needs = Need::pickedLinked,
           .run = [](const CommandCall& c) { unlinkLayers(Commands::controller(c)); }});
    r.add({.id = Cmd::selectLinked,
           .needs = Need::activeLinked,
           .run = [](const CommandCall& c) { selectLinked(Commands::controller(c)); }});
    // The layers panel's link button and the self-check reach it.
    r.add({.id = Cmd::toggleLink, .run = [](const CommandCall& c) { toggleLink(Commands::controller(c)); }});
    // A layer has one mask: a second is not added over it. From the selection
    // needs one; with no active layer the selection alone decides.
    const std::pair<CommandId, int64_t> kinds[] = {
        {Cmd::maskRevealAll, 0}, {Cmd::maskHideAll, 1}, {Cmd::maskRevealSelection, 2}, {Cmd::maskHideSelection, 3}};
    for (const auto& [id, kind] : kinds)
        r.add({.id = id,
               .needs = kind < 2 ? Need::layer | Need::noMask : Need::selection | Need::noMask,
               .run = [k = kind](const CommandCall& c) { addMaskCommand(Commands::controller(c), k); }});
    // Reached by the layer row menu's Add Mask.
    r.add({.id = Cmd::addMaskButton,
           .needs = Need::layer,
           .run = [](const CommandCall& c) { addMaskButton(Commands::controller(c)); }});
    r.add({.id = Cmd::toggleMaskEnabled,
           .needs = Need::mask,
           .title =
               [](const CommandCall& c) {
                   const Document& d = c.doc();
                   return std::string(linkMaskHasMask(d) && !d.active->maskEnabled ? "Enable Layer Mask"
                                                                                   : "Disable Layer Mask");
               },
           .run = [](const CommandCall& c) { toggleMaskEnabled(Commands::controller(c)); }});
    r.add({.id = Cmd::applyMask,
           .needs = Need::mask,
           .run = [](const CommandCall& c) { applyMask(Commands::controller(c)); }});
    r.add({.id = Cmd::deleteMask,
           .needs = Need::mask,
           .run = [](const CommandCall& c) { deleteMask(Commands::controller(c)); }});
    // Greyed without a mask; run so by action playback, it beeps.
    r.add({.id = Cmd::toggleEditMask,
           .needs = Need::mask,
           .run = [](const CommandCall& c) { toggleEditMask(Commands::controller(c)); }});
}

} // namespace vintor
