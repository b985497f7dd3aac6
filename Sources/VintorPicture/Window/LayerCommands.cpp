// The layer properties the panel, the menus and the canvas change: the tool a
// pen's eraser end stands for, opacity, blend mode, visibility, name and the
// active layer; and the Layer menu's records for them and for the layer
// structure (LayerStructure.cpp).

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/LayerCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vintor {

namespace {

// The opacity a layer of this id has in a recorded state, looked for depth
// first through the groups; none when the state does not hold it.
std::optional<double> recordedOpacity(const std::vector<LayerPtr>& layers, int64_t id) {
    const LayerPtr layer = findById(layers, id);
    return layer ? std::optional<double>(layer->opacity) : std::nullopt;
}

} // namespace

void LayerProps::setOpacity(PictureWindowController& w, double value, bool final) {
    w.finishTool();
    Document& d = w.doc();
    if (!d.active) return;
    // A value that is no number changes nothing.
    if (!std::isfinite(value)) return;
    std::vector<LayerPtr> changing{d.active};
    for (const LayerPtr& layer : d.pickedLayers()) changing.push_back(layer);
    // Opacity goes in hundredths, halves away from zero (std::round's rule).
    const double v = std::round(std::clamp(value, 0.0, 1.0) * 100) / 100;
    bool changed = false;
    for (const LayerPtr& layer : changing)
        if (layer->opacity != v) {
            layer->opacity = v;
            changed = true;
        }
    if (changed) d.invalidateAll();
    if (!final) return;
    // One drag is one step, and a drag back to where it started is none.
    const auto recorded = d.history().current();
    const bool due = !recorded || std::any_of(changing.begin(), changing.end(), [&](const LayerPtr& layer) {
        const std::optional<double> was = recordedOpacity(recorded->layers, layer->id);
        return !was || *was != layer->opacity;
    });
    if (!due) return;
    w.commit("Opacity");
    w.layersPanel->reload();
}

void LayerProps::setBlend(PictureWindowController& w, BlendMode mode) {
    w.finishTool();
    Document& d = w.doc();
    const LayerPtr layer = d.active;
    if (!layer || layer->blend == mode) return;
    if (mode == BlendMode::passThrough && layer->kind() != LayerKind::group) {
        // Only a group passes its layers through; the panel shows the real mode again.
        w.layersPanel->reload();
        return;
    }
    layer->blend = mode;
    w.commit("Blend Mode");
    d.invalidateAll();
    w.layersPanel->reload();
}

void LayerProps::setVisible(PictureWindowController& w, const LayerPtr& layer, bool visible) {
    if (!layer) return;
    w.finishTool();
    layer->visible = visible;
    w.commit(visible ? "Show Layer" : "Hide Layer");
    w.doc().invalidateAll();
    w.layersPanel->reload();
}

void LayerProps::renameLayer(PictureWindowController& w, const LayerPtr& layer, const std::string& name) {
    if (!layer) return;
    w.finishTool();
    layer->name = name;
    w.commit("Rename Layer");
    w.layersPanel->reload();
    // The canvas writes artboards' names over them.
    if (layer->frame && layer->frame->artboard) w.canvas->update();
}

void PictureWindowController::activate(const LayerPtr& layer) {
    finishTool();
    Document& d = doc();
    d.active = layer;
    d.picked.clear();
    d.editMask = false;
    layersPanel->reload();
    refreshProperties();
}

namespace {

void renameActiveLayer(PictureWindowController& w) {
    w.finishTool();
    const LayerPtr layer = w.doc().active;
    if (!layer) return;
    // An alert of its own words: no label, and the button says what it does.
    const std::optional<QString> typed = TextDialog::run(
        "Rename Layer", {.label = "", .fieldWidth = 300, .accept = "Rename"}, QString::fromStdString(layer->name), w.window);
    // Blank text and the same name change nothing and make no step.
    if (!typed) return;
    const std::string name = typed->toStdString();
    if (name == layer->name) return;
    LayerProps::renameLayer(w, layer, name);
}

void toggleLayerVisible(PictureWindowController& w) {
    const LayerPtr layer = w.doc().active;
    if (!layer) return;
    const bool was = layer->visible;
    w.finishTool();
    layer->visible = !was;
    w.commit(was ? "Hide Layer" : "Show Layer");
    w.doc().invalidateAll();
    w.layersPanel->reload();
}

} // namespace

void addLayerCommands(CommandRegistry& r) {
    r.add({.id = Cmd::renameLayerDialog,
           .needs = Need::layer,
           .run = [](const CommandCall& c) { renameActiveLayer(Commands::controller(c)); }});
    r.add({.id = Cmd::toggleLayerVisible,
           .needs = Need::layer,
           .run = [](const CommandCall& c) { toggleLayerVisible(Commands::controller(c)); }});
}

} // namespace vintor
