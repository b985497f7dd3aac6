// Layer > New Artboard…, Artboard from Layers and File > Export > Artboards to Files….

#include "VintorPicture/Window/ArtboardCommands.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/ArtboardDialogs.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>

#include <algorithm>

namespace vintor {

namespace fs = std::filesystem;

namespace ArtboardMenu {

namespace {

// Spaces and tabs trimmed from both ends; nothing left gives "Artboard".
std::string boardNameTyped(const std::string& typed) {
    // The length counts both ends, hence the + 1: "  Hero 1 " has first 2 and last 7, so 6
    // characters from 2 give "Hero 1". Spaces inside the name stay. The early return matters
    // because npos as a start would make substr throw.
    const size_t first = typed.find_first_not_of(" \t");
    if (first == std::string::npos) return "Artboard";
    return typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
}

// The common end of both ways to make a board. The commit comes last, once the document and the
// Layers panel show the new board, so that board and its changes form the single step called
// title.
void boardMade(PictureWindowController& w, const std::string& title) {
    Document& d = w.doc();
    d.invalidateAll();
    d.notifyLayers();
    w.layersPanel->reload();
    w.commit(title);
}

} // namespace

void newArtboardDialog(PictureWindowController& w) {
    w.finishTool();
    const NewArtboardAsk ask = Artboards::asked(w.doc());
    // The window can be closed while the dialog is up, so the controller is watched and w isn't
    // touched again until self has been checked.
    QPointer<PictureWindowController> self(&w);
    const std::optional<NewArtboardAsk> answer = NewArtboardDialog::run(ask, w.window);
    if (!self || !answer) return;
    // The index is held to 0 to 2, so an answer outside it takes the nearest entry, 5 giving entry
    // 2, instead of reading past the table.
    const auto& entry = Artboards::backgrounds[size_t(std::clamp<int64_t>(answer->background, 0, 2))];
    newArtboard(*self, boardNameTyped(answer->name), answer->width, answer->height, entry.colour);
}

std::shared_ptr<GroupLayer> newArtboard(PictureWindowController& w, const std::string& name, int64_t width,
                                        int64_t height, uint32_t background) {
    // The open tool is finished before the document is read or changed, so its work doesn't get
    // mixed into this step.
    w.finishTool();
    Document& d = w.doc();
    const Artboards::Made made = Artboards::add(d, name, width, height, background);
    // A null board is the sign of refusal; nothing is committed then, and the reason goes to the
    // toast.
    if (!made.board) {
        w.toast(made.refusal, false);
        return nullptr;
    }
    // Only a board that made the document grow needs the resize notice, and it goes out before
    // boardMade commits.
    if (made.grown) d.notifyResized();
    boardMade(w, "New Artboard");
    // Done after the commit and the resize notice, so the view is fitted to the document's final
    // size.
    w.canvas->fitToView();
    return made.board;
}

std::shared_ptr<GroupLayer> makeArtboardFromLayers(PictureWindowController& w) {
    w.finishTool();
    const Artboards::Made made = Artboards::fromLayers(w.doc());
    if (!made.board) {
        // A refusal can come without words; it then ends silently instead of showing an empty
        // toast.
        if (!made.refusal.empty()) w.toast(made.refusal, false);
        return nullptr;
    }
    boardMade(w, "Artboard from Layers");
    return made.board;
}

// Checks, folder, then the run. The boards are checked before the folder is asked for, so nobody
// picks a folder in vain; a cancelled folder dialog ends it before busy is set.
void exportArtboards(PictureWindowController& w, const std::optional<fs::path>& chosen) {
    w.finishTool();
    if (!w.window) return;
    const Document& d = w.doc();
    if (Artboards::all(d).empty()) {
        w.toast(Artboards::noBoardsMessage, false);
        return;
    }
    std::optional<fs::path> folder = chosen;
    if (!folder) folder = ExportArtboardsDialog::run(LayerExport::startFolder(w.pictureDocument->fileURL), w.window);
    if (!folder) return;

    // All that writing needs is gathered here: the job captures this alone, neither the window nor
    // its controller. The file name prefix comes from the picture's file or, by way of title, its
    // name.
    Artboards::Job job;
    job.prefix = LayerExport::stem(w.pictureDocument->fileURL, w.pictureDocument->title());
    job.items = Artboards::items(d);
    job.dpi = d.dpi;
    job.folder = *folder;
    // Set before the sheet starts and cleared first thing in the done handler, so success, error
    // and stop all release the window. A new exit between the two would leave it busy.
    w.busy = true;
    QPointer<PictureWindowController> self(&w);
    const std::string path = folder->string();
    BusySheet::run<int64_t>(
        "Exporting the artboards", w.window, false,
        [job = std::move(job)](CancelToken& cancel, const BusySheet::Progress& progress) {
            return Artboards::write(job, cancel, progress);
        },
        [self, path](std::optional<int64_t> count, std::exception_ptr error) {
            // The controller may have gone during the export; there is then no window to release
            // or to report on.
            if (!self) return;
            self->busy = false;
            // Three outcomes: an error gives an alert, a count gives the closing toast, and
            // neither, as after a stop, says nothing.
            if (error) {
                UI::tell(Artboards::failedMessage, friendly(error), {}, self->window);
            } else if (count) {
                // Kept only after a finished export, so a failed or stopped one leaves the
                // remembered folder as it was.
                LayerExport::setLastFolder(path);
                self->toast(Artboards::doneMessage(*count, path), true);
            }
        });
}

} // namespace ArtboardMenu

// Commands

void addArtboardCommands(CommandRegistry& r) {
    // No needs entry here, unlike the two below, which ask for a layer and for an artboard.
    r.add({.id = Cmd::newArtboardDialog,
           .run = [](const CommandCall& c) { ArtboardMenu::newArtboardDialog(Commands::controller(c)); }});
    r.add({.id = Cmd::artboardFromLayers,
           .needs = Need::layer,
           .enabled = [](const CommandCall& c) { return Artboards::canFrame(c.doc()); },
           .run = [](const CommandCall& c) { ArtboardMenu::makeArtboardFromLayers(Commands::controller(c)); }});
    // nullopt makes exportArtboards ask for the folder; a caller with a path of its own skips the
    // dialog.
    r.add({.id = Cmd::exportArtboardsToFiles,
           .needs = Need::artboard,
           .run = [](const CommandCall& c) { ArtboardMenu::exportArtboards(Commands::controller(c), std::nullopt); }});
}

} // namespace vintor
