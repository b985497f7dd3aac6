/*
 * Changes the document's saved paths, its unsaved work path and the choice of path shown, on
 * behalf of a window. A command checks what it needs, alters the document and ends in
 * pathsChanged, which commits a step when given a title and refreshes the canvas and the panel. A
 * name dialog or the background trace can outlast the window, so both are followed by a QPointer
 * test. What was read before a wait or a finished tool is checked again, since the list may have
 * changed. makeWorkPath hands a finished trace to pathCmdTraced.
 */
#include "VintorPicture/Window/PathPanelCommands.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Vector/PathTrace.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>

namespace vintor {

namespace {

const char* const pathCmdNoWorkPath = "Draw a path first: there is no unsaved work path.";
const char* const pathCmdNothingToDelete = "Choose a path to delete.";
const char* const pathCmdNoSelection = "Select something first: its outline becomes the path.";
const char* const pathCmdNothingTraced = "The selection is too small or too faint to make a path from.";
const char* const pathCmdTraceFailed = "The work path could not be made.";
// The layers panel's tab number of the Paths tab.
constexpr int64_t pathCmdPathsTab = 3;

// A traced path applied to whatever the document holds now: the work path
// replaces any shown or unsaved one, and the selection goes, in one step.
void pathCmdTraced(PictureWindowController& w, const VectorPathPtr& traced) {
    if (!traced || traced->isEmpty()) {
        w.toast(pathCmdNothingTraced, false);
        return;
    }
    VectorPath path = *traced;
    // A trace over the limit is still used, with only its first maxFigures figures. At exactly the
    // limit the resize drops nothing, but the message still shows.
    if (int64_t(path.figures.size()) >= PathsPanelData::maxFigures) {
        path.figures.resize(size_t(PathsPanelData::maxFigures));
        w.toast(PathsPanelData::figureLimitMessage(), false);
    }
    Document& d = w.doc();
    // A shown saved path is hidden first, because a work path counts as the one in hand only while
    // activeIndex is below 0; saveWorkPath tests for just that.
    if (PathsPanelData::activeIndex(d) >= 0) d.hidePath();
    d.setWorkPath(path.save());
    // The selection is cleared before notifySelection, so listeners find none, and before the
    // commit in pathsChanged, so undo covers both changes together.
    d.selection = nullptr;
    d.notifySelection();
    w.layersPanel->selectTab(pathCmdPathsTab);
    PathMenu::pathsChanged(w, "Make Work Path");
}

} // namespace

namespace PathMenu {

void pathsChanged(PictureWindowController& w, const std::optional<std::string>& title) {
    if (title) w.commit(*title);
    w.redrawCanvas();
    w.layersPanel->reloadPaths();
}

void newPath(PictureWindowController& w, std::optional<std::string> name) {
    w.finishTool();
    // An unsaved work path is kept as a saved path too.
    const int64_t paths = PathsPanelData::hasUnsavedWorkPath(w.doc()) ? 2 : 1;
    // Room is asked for before anything changes, so a refusal leaves the work path as it was. With
    // an unsaved work path and the name "Edge", the request is for two paths and the length of
    // "Edge"; a name still to be made up counts as 0.
    const int64_t named = name ? VintorFile::nameLength(*name) : 0;
    if (!LayerTree::roomFor(w, "New Path", VintorFile::Added{.paths = paths, .pathName = named})) return;
    Document& d = w.doc();
    // Kept before the default name is chosen, so that nextPathName looks at a list that already
    // holds the kept path.
    PathsPanelData::keepWorkPath(d);
    std::string shown = name ? std::move(*name) : PathsPanelData::nextPathName(d);
    d.paths.push_back({std::move(shown), {}});
    d.showPath(int64_t(d.paths.size()) - 1);
    pathsChanged(w, "New Path");
}

void saveWorkPath(PictureWindowController& w, std::optional<std::string> name) {
    w.finishTool();
    if (!PathsPanelData::hasUnsavedWorkPath(w.doc())) {
        w.toast(pathCmdNoWorkPath, false);
        return;
    }
    // A copy, not a reference: the document may change while the dialog is open, and this is both
    // what the later test compares with and what is stored.
    const PathData data = *w.doc().workPath();
    if (!name) {
        QPointer<PictureWindowController> self(&w);
        const std::optional<QString> typed =
            TextDialog::run("Save Path", "Name", QString::fromStdString(PathsPanelData::nextPathName(w.doc())), w.window,
                            VintorFile::maxNameLength);
        // The window may be gone when the dialog returns, so self is tested before w is used
        // again.
        if (!self || !typed) return;
        name = typed->toStdString();
    }
    const std::optional<std::string> trimmed = PathsPanelData::trimmedName(*name);
    if (!trimmed) return;
    // The dialog waits on the user: the path saved is the one it was asked for.
    Document& d = w.doc();
    if (!d.workPath() || *d.workPath() != data || PathsPanelData::activeIndex(d) >= 0) return;
    if (!LayerTree::roomFor(w, "Save Path",
                            VintorFile::Added{.paths = 1, .pathName = VintorFile::nameLength(*trimmed)}))
        return;
    d.paths.push_back({*trimmed, data});
    d.showPath(int64_t(d.paths.size()) - 1);
    pathsChanged(w, "Save Path");
}

void choosePath(PictureWindowController& w, int64_t index) {
    if (index < 0 || index >= int64_t(w.doc().paths.size())) return;
    w.finishTool();
    Document& d = w.doc();
    // Finishing a tool may have committed a step that changed the list.
    if (index >= int64_t(d.paths.size())) return;
    // Showing a path takes no room by itself; only the work path that would join the list does.
    if (PathsPanelData::hasUnsavedWorkPath(d) &&
        !LayerTree::roomFor(w, "Save Work Path", VintorFile::Added{.paths = 1}))
        return;
    // The result decides whether there is a step: a kept work path changed the list and is
    // committed, while merely showing another path passes no title.
    const bool kept = PathsPanelData::keepWorkPath(d);
    d.showPath(index);
    pathsChanged(w, kept ? std::optional<std::string>("Save Work Path") : std::nullopt);
}

void pathRowClicked(PictureWindowController& w, const PathRow& row) { choosePath(w, row.index); }

void renamePath(PictureWindowController& w, int64_t index, std::optional<std::string> name) {
    if (index < 0 || index >= int64_t(w.doc().paths.size())) return;
    if (!name) {
        QPointer<PictureWindowController> self(&w);
        const std::optional<QString> typed =
            TextDialog::run("Rename Path", "Name", QString::fromStdString(w.doc().paths[size_t(index)].name), w.window,
                            VintorFile::maxNameLength);
        if (!self || !typed) return;
        name = typed->toStdString();
    }
    const std::optional<std::string> trimmed = PathsPanelData::trimmedName(*name);
    Document& d = w.doc();
    // The list may have grown shorter while the dialog was open, so the index is tested a second
    // time before it is used.
    if (!trimmed || index >= int64_t(d.paths.size())) return;
    if (!LayerTree::roomFor(w, "Rename Path", VintorFile::Added{.pathName = VintorFile::nameLength(*trimmed)})) return;
    d.paths[size_t(index)].name = *trimmed;
    pathsChanged(w, "Rename Path");
}

void deletePathFromPanel(PictureWindowController& w) {
    w.finishTool();
    Document& d = w.doc();
    const int64_t active = PathsPanelData::activeIndex(d);
    if (active >= 0) {
        // Reset before the erase, because later paths move down: with three paths and index 1
        // shown, erasing it puts the third at index 1, which would then count as shown.
        d.activePath = -1;
        d.paths.erase(d.paths.begin() + active);
    } else if (!d.workPath()) {
        w.toast(pathCmdNothingToDelete, false);
        return;
    }
    // Runs in both cases, so no work path stays behind after a saved path is erased either.
    d.setWorkPath(std::nullopt);
    pathsChanged(w, "Delete Path");
}

void hidePathFromPanel(PictureWindowController& w) {
    if (PathsPanelData::activeIndex(w.doc()) < 0) return;
    w.finishTool();
    w.doc().hidePath();
    pathsChanged(w, std::nullopt);
}

void makeWorkPath(PictureWindowController& w, double tolerance, Tracer trace) {
    // Reads the document afresh at each call, so the second test sees what finishTool left.
    const auto selected = [&w] { return w.doc().selection && !w.doc().selection->isEmpty(); };
    if (!selected()) {
        w.toast(pathCmdNoSelection, false);
        return;
    }
    w.finishTool();
    // Finishing a selection tool's gesture may have replaced it.
    if (!selected()) {
        w.toast(pathCmdNoSelection, false);
        return;
    }
    // The job shares ownership of the selection, which therefore stays alive even if the document
    // drops it during the trace.
    const SelectionPtr selection = w.doc().selection;
    if (!trace) trace = PathTrace::trace;
    QPointer<PictureWindowController> self(&w);
    BusySheet::run<VectorPathPtr>(
        "Making the work path", w.window, false,
        [selection, tolerance, trace = std::move(trace)](CancelToken& cancel, const BusySheet::Progress&) {
            return trace(*selection, tolerance, cancel);
        },
        [self](std::optional<VectorPathPtr> traced, std::exception_ptr error) {
            // The order matters: the window may have closed, an error comes without a path to use,
            // and a stopped job has no value to dereference. A trace that ran but found nothing is
            // left to pathCmdTraced.
            if (!self) return;
            if (error) {
                UI::tell(pathCmdTraceFailed, friendly(error), {}, self->window);
                return;
            }
            // Stopped by the user.
            if (!traced) return;
            pathCmdTraced(*self, *traced);
        });
}

} // namespace PathMenu

} // namespace vintor
