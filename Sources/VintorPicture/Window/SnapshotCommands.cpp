// Snapshots and the History tab's commands: showing and renaming a snapshot,
// taking one, a new picture from the state shown, and deleting what is shown.

#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SnapshotCommands.hpp"

#include <QString>

#include <optional>
#include <string>

namespace vintor {

namespace {

// Spaces and tabs off both ends (line breaks stay); none when nothing is left.
std::optional<std::string> trimmedSnapshotName(const std::string& typed) {
    // Find the first character that is no space or tab; a name made only of those has none and
    // gives no name at all.
    const size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos) return std::nullopt;
    // This search cannot fail, since the first one found something. For "  Sky\t" first is 2 and
    // last is 4, so substr(2, 3) gives "Sky".
    const size_t last = typed.find_last_not_of(" \t");
    return typed.substr(first, last - first + 1);
}

// Tries numbers from 1 upward against the whole list, so gaps are filled: with "Snapshot 1" and
// "Snapshot 3" present the answer is "Snapshot 2". The loop ends because the list is finite.
std::string firstFreeSnapshotName(const History& history) {
    for (int64_t n = 1;; ++n) {
        const std::string name = "Snapshot " + std::to_string(n);
        bool used = false;
        for (const SnapshotPtr& snap : history.snapshots()) used = used || snap->name == name;
        if (!used) return name;
    }
}

// Settles the window before the history changes under it; a transform in progress is dropped.
void beforeHistoryJump(PictureWindowController& w) {
    // With the transform tool chosen, an active transform is reverted and ended. If none is
    // active, the move tool takes over instead.
    if (w.tool == w.transformTool.get()) {
        TransformTool* transform = w.transformTool.get();
        if (transform && transform->active) {
            w.doc().history().revert();
            transform->end();
        } else {
            w.layersPanel->reload();
            w.selectTool(w.moveTool.get());
            w.canvas->update();
        }
    }
    // These run whichever tool was in hand, and before the caller touches the history. The tool is
    // used without a null test, so the window must have one here.
    w.flushCommit();
    w.finishTool();
    w.tool->deactivate();
}

// The commands that keep a transform apply it before settling.
void applyTransformThenSettle(PictureWindowController& w) {
    // Finishing has to come first, because beforeHistoryJump reverts a transform that is still
    // active and the user's change would be lost.
    if (w.transformTool && w.tool == w.transformTool.get() && w.transformTool->busy()) w.transformTool->finish();
    beforeHistoryJump(w);
}

} // namespace

void SnapshotMenu::showSnapshot(PictureWindowController& w, int64_t index) {
    // A running transform is no obstacle: the jump drops it first.
    const bool transforming = w.tool == w.transformTool.get() && w.transformTool->active;
    // Three things refuse the jump: a busy tool other than an active transform, a busy tool held
    // by the canvas for the current press, and a busy window.
    if ((w.tool->busy() && !transforming) || (w.canvas->pressTool() && w.canvas->pressTool()->busy()) || w.busy) {
        UI::beep();
        w.layersPanel->history->reload();
        return;
    }
    beforeHistoryJump(w);
    w.doc().history().showSnapshot(index);
    w.layersPanel->reload();
}

// A cancelled dialog, an index out of range or a name of nothing but spaces and tabs leaves the
// old name as it was.
void SnapshotMenu::renameSnapshot(PictureWindowController& w, int64_t index, const std::optional<std::string>& name) {
    const History& history = w.doc().history();
    if (index < 0 || index >= int64_t(history.snapshots().size())) return;
    std::optional<std::string> typed = name;
    if (!typed) {
        const std::optional<QString> answer = TextDialog::run(
            "Rename Snapshot", "Name", QString::fromStdString(history.snapshots()[size_t(index)]->name), w.window);
        if (!answer) return;
        typed = answer->toStdString();
    }
    const std::optional<std::string> clean = trimmedSnapshotName(*typed);
    // The dialog may have outlived the snapshot.
    if (clean && index < int64_t(w.doc().history().snapshots().size())) w.doc().history().renameSnapshot(index, *clean);
}

// A name given wins, then the one typed in the dialog, then the proposed one. The window is
// settled before the dialog opens, so a transform stays applied even when the dialog is cancelled.
void SnapshotMenu::newSnapshot(PictureWindowController& w, bool ask, const std::optional<std::string>& name) {
    applyTransformThenSettle(w);
    History& history = w.doc().history();
    const std::string proposed = firstFreeSnapshotName(history);
    std::optional<std::string> typed = name;
    if (!typed && ask) {
        const std::optional<QString> answer =
            TextDialog::run("New Snapshot", "Name", QString::fromStdString(proposed), w.window);
        if (!answer) return;
        typed = answer->toStdString();
    }
    if (!typed) {
        history.takeSnapshot(proposed);
        return;
    }
    // A blank name takes no snapshot; it does not fall back to the proposed one.
    if (const std::optional<std::string> clean = trimmedSnapshotName(*typed)) history.takeSnapshot(*clean);
}

void SnapshotMenu::firstSnapshot(PictureWindowController& w) {
    History& history = w.doc().history();
    // An existing snapshot stops this, so a second call adds nothing.
    if (!history.snapshots().empty() || history.position() < 0) return;
    history.takeSnapshot(w.doc().name.empty() ? "Snapshot" : w.doc().name);
}

PictureWindowController* SnapshotMenu::newDocumentFromState(PictureWindowController& w) {
    applyTransformThenSettle(w);
    const History& history = w.doc().history();
    std::string name = w.doc().name;
    // The shown snapshot's name comes first, then the current state's title; the document's own
    // name remains only when there is neither.
    if (history.shownSnapshot() >= 0) name = history.snapshots()[size_t(history.shownSnapshot())]->name;
    else if (const DocStatePtr state = history.current()) name = state->title;
    PictureDocument* opened = ImageMenu::duplicate(w);
    if (!opened) return nullptr;
    // Both names are set before title() is read for the window. The "[*]" is Qt's placeholder for
    // the mark of a modified document.
    opened->doc->name = name;
    opened->displayName = name;
    PictureWindowController* made = opened->pictureController();
    if (made && made->window) made->window->setWindowTitle(QString::fromStdString(opened->title()) + "[*]");
    return made;
}

void SnapshotMenu::deleteHistoryItem(PictureWindowController& w) {
    applyTransformThenSettle(w);
    History& history = w.doc().history();
    // A shown snapshot is what gets deleted, and the steps stay untouched. Only without one is a
    // step deleted, and a refusal is told in a toast.
    if (history.shownSnapshot() >= 0) history.deleteSnapshot(history.shownSnapshot());
    else if (!history.deleteStep()) w.toast("The first step cannot be deleted.", false);
    w.layersPanel->reload();
}

} // namespace vintor
