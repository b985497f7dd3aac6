// The Edit menu's commands: Undo and Redo, titled with the step they take, and Clear.

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/App/Commands.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

namespace {

// Undo and Redo wait while the active tool, or the tool holding the mouse, is busy.
bool idle(const PictureWindowController& w) {
    return !w.tool->busy() && !(w.canvas->pressTool() && w.canvas->pressTool()->busy());
}

bool canUndo(const History& history) { return history.position() > 0 || history.shownSnapshot() >= 0; }

// The window's transform tool while it is the active tool with a transform under way.
TransformTool* runningTransform(PictureWindowController& w) {
    auto* transform = dynamic_cast<TransformTool*>(w.transformTool.get());
    if (!transform || w.tool != transform || !transform->active) return nullptr;
    return transform;
}

// Distort, Perspective and Warp switch a running transform, starting a free
// transform first when none is under way; when none can begin, nothing happens.
void transformMode(PictureWindowController& w, int64_t mode) {
    if (!runningTransform(w) && Commands::registry().find("freeTransform:")) w.runCommand("freeTransform:", 0);
    TransformTool* transform = runningTransform(w);
    if (!transform) return;
    transform->setMode(mode);
    w.optionsBar->show(transform);
    w.canvas->update();
}

void addTransformMode(CommandRegistry& r, const char* action, int64_t mode) {
    r.add({.action = action,
           .enabled = [](const CommandCall& c) { return dynamic_cast<RasterLayer*>(c.doc().active.get()) != nullptr; },
           .run = [mode](const CommandCall& c) { transformMode(c.controller(), mode); }});
}

} // namespace

void addEditCommands(CommandRegistry& r) {
    r.add({.action = "undoStep:",
           .enabled = [](const CommandCall& c) { return idle(c.controller()) && canUndo(c.doc().history()); },
           .title =
               [](const CommandCall& c) {
                   History& history = c.doc().history();
                   return canUndo(history) ? "Undo " + history.undoTitle() : std::string("Undo");
               },
           .run = [](const CommandCall& c) { c.controller().undoStep(); }});
    r.add({.action = "redoStep:",
           .enabled = [](const CommandCall& c) { return idle(c.controller()) && c.doc().history().canRedo(); },
           .title =
               [](const CommandCall& c) {
                   History& history = c.doc().history();
                   return history.canRedo() ? "Redo " + history.redoTitle() : std::string("Redo");
               },
           .run = [](const CommandCall& c) { c.controller().redoStep(); }});
    addTransformMode(r, "transformDistort:", 1);
    addTransformMode(r, "transformPerspective:", 2);
    addTransformMode(r, "transformWarp:", 3);
    r.add({.action = "clearPixels:", .run = [](const CommandCall& c) { c.controller().clearPixels(); }});
}

} // namespace vintor
