// The Edit menu's commands: Undo and Redo, titled with the step they take, and Clear.

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/App/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

namespace {

// Undo and Redo wait while the active tool, or the tool holding the mouse, is busy.
bool idle(const PictureWindowController& w) {
    return !w.tool->busy() && !(w.canvas->pressTool() && w.canvas->pressTool()->busy());
}

bool canUndo(const History& history) { return history.position() > 0 || history.shownSnapshot() >= 0; }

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
    r.add({.action = "clearPixels:", .run = [](const CommandCall& c) { c.controller().clearPixels(); }});
}

} // namespace vintor
