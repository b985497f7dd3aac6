// The window's commands that the canvas's keys and the toolbox run: choosing
// a tool by its key, the colour wells' swap and defaults, and replacing the
// selection as a titled step.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/View/CanvasKeys.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

Tool* PictureWindowController::toolForKey(const std::string& key, bool next) {
    return CanvasKeys::toolForKey(tools(), tool, lastByKey, key, next);
}

void PictureWindowController::swapColours() {
    std::swap(foreColour, backColour);
    setForeColour(foreColour);
}

void PictureWindowController::defaultColours() {
    foreColour = 0xFF000000u;
    backColour = 0xFFFFFFFFu;
    setForeColour(foreColour);
}

void PictureWindowController::setSelection(SelectionPtr selection, const std::string& title) {
    finishTool();
    Document& d = doc();
    if (selection && !selection->bounds().isEmpty()) {
        lastSelection = selection;
    } else {
        // Deselecting nothing is no step.
        if (!d.selection) return;
        selection = nullptr;
    }
    d.selection = std::move(selection);
    d.notifySelection();
    commit(title);
}

} // namespace vintor
