// The Layer menu's commands built so far: making a layer the active one and
// renaming it.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/App/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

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
    const std::optional<QString> typed =
        TextDialog::run("Rename Layer", "Name", QString::fromStdString(layer->name), w.window);
    // Blank text and the same name change nothing and make no step.
    if (!typed) return;
    const std::string name = typed->toStdString();
    if (name == layer->name) return;
    w.finishTool();
    layer->name = name;
    w.commit("Rename Layer");
    w.layersPanel->reload();
    // The canvas writes artboards' names over them.
    if (layer->frame && layer->frame->artboard) w.canvas->update();
}

} // namespace

void addLayerCommands(CommandRegistry& r) {
    r.add({.action = "renameLayerDialog:",
           .enabled = [](const CommandCall& c) { return c.doc().active != nullptr; },
           .run = [](const CommandCall& c) { renameActiveLayer(c.controller()); }});
}

} // namespace vintor
