// Commit, undo and history: every change a tool or command makes becomes one
// undo step through the window.

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/ChannelView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"

namespace vintor {

// Brings all work in progress to an end, so that what follows starts from a settled history.
// Switching tools, undo, a history jump and closing the window all pass through here. The commit
// is flushed last, so that whatever the tools leave pending while finishing is included.
void PictureWindowController::finishTool() {
    if (timeline->stopPlayer()) timeline->dirty();
    finishTools();
    canvas->input->clearPressTool();
    flushCommit();
}

// Undo has three outcomes: it drops a running transform, leaves an idle transform tool for the
// move tool, or finishes the current tool and then takes back a step. The first two return early
// and undo no history step.
void PictureWindowController::undoStep() {
    if (tool == transformTool.get()) {
        // Undo during a transform takes back the transform alone.
        if (transformTool->active) {
            doc().history().revert();
            transformTool->end();
            return;
        }
        layersPanel->reload();
        selectTool(moveTool.get());
        canvas->update();
        return;
    }
    // A pending commit becomes its own step first, so the state read as before already includes it
    // and is not mistaken for the tool's work.
    flushCommit();
    // Read before finishTool, which ends the very work this asks about.
    const bool toolBusy = tool->busy() || (canvas->pressTool() && canvas->pressTool()->busy());
    const bool penLike = tool == toolByField(Tools::pen).get() || tool == toolByField(Tools::curvaturePen).get();
    History& history = doc().history();
    const auto before = history.current();
    finishTool();
    const auto after = history.current();
    // If a busy tool finished without making a step, ending its work was the undo, and no older
    // step is touched. If finishing did make one, such as a brush stroke, that step is undone. The
    // two pens always go on to undo.
    if (!(toolBusy && !penLike && before == after)) {
        // After the undo, the step taken back is the next one to redo, so redoTitle names it.
        if (history.undo()) toast("Undone: " + history.redoTitle(), false);
    }
    layersPanel->reload();
}

void PictureWindowController::redoStep() {
    History& history = doc().history();
    if (!history.canRedo()) return;
    // Having the transform tool chosen is enough to refuse, even with no transform running.
    if (tool == transformTool.get() || tool->busy() || (canvas->pressTool() && canvas->pressTool()->busy())) {
        UI::beep();
        return;
    }
    flushCommit();
    if (history.shownSnapshot() >= 0) return;
    // Once redone, the step is the latest behind the new position, so undoTitle names it.
    if (history.go(history.position() + 1)) toast("Redone: " + history.undoTitle(), false);
}

void PictureWindowController::goToHistory(int64_t index) {
    History& history = doc().history();
    const auto& states = history.stateList();
    if (index < 0 || index >= int64_t(states.size())) return;
    // The state itself is remembered, not its index: flushing and finishing below can add a step,
    // and trimming at the limit can then shift the target from, say, 5 to 4.
    const auto target = states[size_t(index)];
    // A transform in progress is dropped before the jump, never applied.
    if (tool == transformTool.get() && transformTool->active) {
        history.revert();
        transformTool->end();
    }
    if (tool->busy() || (canvas->pressTool() && canvas->pressTool()->busy()) || busy) {
        UI::beep();
        // The panel is refreshed although nothing changed, so that its list shows the state that
        // is still current.
        layersPanel->historyChanged();
        return;
    }
    flushCommit();
    finishTool();
    tool->deactivate();
    const auto& now = history.stateList();
    // Finds the target's present index. If it has been trimmed away meanwhile, no jump is made.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] == target) {
            history.go(int64_t(i));
            return;
        }
}

// Runs from the hook that bind puts on the history. The navigator and histogram are refreshed only
// while their inspector pages, 2 and 4, are showing.
void PictureWindowController::historyChanged() {
    layersPanel->refreshThumbnails();
    layersPanel->historyChanged();
    if (inspector->shown() == 2) inspector->refreshNavigatorSoon();
    if (inspector->shown() == 4) inspector->refreshHistogramSoon();
    statusBar->update();
    timeline->dirty();
    if (viewColours != 7 || !viewAlphas.empty() || doc().editChannel >= 0)
        ChannelView::afterStep(*this);
    else if (layersPanel->tab == 4)
        layersPanel->channelsView->refresh();
    // Undo and redo can bring a quick mask back or take it away.
    quickMaskChanged();
}

void PictureWindowController::quickMaskChanged() {
    toolbox->setQuickMask(doc().quickMask != nullptr);
    canvas->update();
}

} // namespace vintor
