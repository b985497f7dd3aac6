// Export As (a flattened copy through the export sheet, a save panel and a
// safe write), Layers to Files (one file per layer under the busy sheet) and
// Save for Web (a GIF of a snapshot under the busy sheet).

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"
#include "VintorPicture/Dialogs/ExportSheet.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/SaveForWebDialog.hpp"
#include "VintorPicture/Dialogs/SheetPlacement.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/PictureWindowExport.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Window/WindowPart.hpp"
#include "VintorEngine/Files/FileTypes.hpp"

#include <filesystem>

namespace vintor {

namespace {

namespace fs = std::filesystem;

// Draws the layers over the canvas rectangle from 0,0 to the document's width and height. Both
// callers run finishTool first, so the tool's work is ended before the layers are read.
std::shared_ptr<Bitmap32> flattened(const Document& doc) {
    return Compositor::render(doc.layers, RectI(0, 0, doc.width(), doc.height()));
}

// The sheet's bytes: to the self-check's target, else where the save panel says.
void exported(PictureWindowController& c, ExportSheet* from, const std::vector<uint8_t>& bytes,
              const std::string& type, const std::string& base) {
    // A sheet whose busy encoding ends late must not take away a newer sheet the user has opened since.
    ExportMenu::Exporting& state = ExportMenu::exporting(c);
    // The sheet arrives through a weak pointer that may have turned null, so the first test is
    // needed: two nulls would compare equal and the next line would dereference one.
    if (state.sheet && state.sheet == from) {
        // This runs inside the sheet's own onExport callback, so deletion waits for the event
        // loop; an immediate delete would destroy the function being executed.
        state.sheet->deleteLater();
        state.sheet = nullptr;
    }
    const std::string ext = FileTypes::preferredExtension(type).value_or("png");
    // The extension is appended to the preset path, not swapped in, so the path is given without
    // one: "/tmp/out" with "png" becomes "/tmp/out.png".
    if (state.to) {
        fs::path target = *state.to;
        target += "." + ext;
        ExportMenu::writeExport(c, bytes, target);
        return;
    }
    SavePanel::Request request;
    request.title = "Export As";
    request.proposedName = base + "." + ext;
    request.types = {type};
    // Cancelling the panel writes nothing, and the export sheet has already been dismissed by
    // then.
    if (const auto choice = SavePanel::run(request, c.window)) ExportMenu::writeExport(c, bytes, choice->path);
}

// Rethrows to recover the error's type. A filesystem error names only the last part of its path,
// so "/a/Layers" reads as “Layers”; anything else goes to friendly. The pointer must not be null,
// since rethrowing a null one is undefined.
std::string readable(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const fs::filesystem_error& e) {
        return "\u201C" + e.path1().filename().string() + "\u201D could not be made: " + e.code().message() + ".";
    } catch (...) {
        return friendly(error);
    }
}

// Checks the folder, then gathers all the worker needs into a job that is moved into the work, so
// the worker uses neither the controller nor the choice. The result comes back through a weak
// pointer to the controller.
void runLayerExport(PictureWindowController& c, const LayerExportChoice& choice) {
    const std::string folder = LayerExport::expandedFolder(choice.folder);
    // Only an absolute path is accepted after expansion; a relative one would depend on the
    // process's current directory. The test applies even when a picked folder is given, because
    // this text is what gets remembered and shown.
    if (folder.empty() || folder[0] != '/') {
        UI::tell(LayerExport::failedMessage, LayerExport::noFolderText, {}, c.window);
        return;
    }
    const Document& doc = c.doc();
    LayerExport::Job job;
    job.items = LayerExport::items(doc, choice.visibleOnly);
    job.canvas = RectI(0, 0, doc.width(), doc.height());
    job.dpi = doc.dpi;
    // A negative type, such as -1, falls back to type 0.
    job.type = choice.type < 0 ? 0 : choice.type;
    job.trim = choice.trim;
    job.prefix = LayerExport::prefixOf(choice.prefix);
    // A picked path wins as the place to write, while the typed folder still serves the message
    // and the remembered setting.
    job.folder = choice.picked ? *choice.picked : fs::path(folder);
    c.busy = true;
    QPointer<PictureWindowController> self(&c);
    BusySheet::run<int64_t>(
        "Exporting the layers", c.window, false,
        [job = std::move(job)](CancelToken& cancel, const BusySheet::Progress& progress) {
            return LayerExport::write(job, cancel, progress);
        },
        [self, folder](std::optional<int64_t> count, std::exception_ptr error) {
            if (!self) return;
            // Cleared before the outcome is looked at, so a stopped run, which brings neither
            // count nor error, also releases the window.
            self->busy = false;
            if (error) {
                UI::tell(LayerExport::failedMessage, readable(error), {}, self->window);
            } else if (count) {
                // Remembered only after a run that ended without an error, even if it wrote zero
                // files.
                LayerExport::setLastFolder(folder);
                // A run that wrote no file did not succeed at anything the user wanted.
                self->toast(LayerExport::doneMessage(*count, folder), *count > 0);
            }
        });
}

// A window closed since the run began takes no alert sheet, step or status message.
PictureWindow* openWindow(const QPointer<PictureWindowController>& c) {
    return c && c->window && c->window->isVisible() ? c->window : nullptr;
}

// Takes the snapshot, marks the window busy and starts the work. The frame count is used only in
// the closing message.
void writeGif(PictureWindowController& c, const SaveForWebChoice& choice, const fs::path& target, int64_t frames) {
    // Later edits of the picture do not reach the file being made.
    const std::shared_ptr<Document> snapshot = SaveForWeb::snapshot(c.doc());
    c.busy = true;
    QPointer<PictureWindowController> self(&c);
    // The file is written even when its window closes meanwhile: the user
    // asked for it, and the snapshot holds all it needs.
    ExportMenu::GifWork work = [snapshot, choice, target](CancelToken& cancel) {
        SaveForWeb::write(*snapshot, choice, target, cancel);
        return true;
    };
    // Runs once the work ends. The controller can be gone, or alive with its window closed, so the
    // two are tested separately.
    ExportMenu::GifDone done = [self, choice, target, frames](std::optional<bool> written, std::exception_ptr error) {
        if (self) self->busy = false;
        if (!written && !error) return;
        PictureWindow* window = openWindow(self);
        if (error) {
            // An error is reported even after the window has closed; the alert then has no window
            // to sit on.
            UI::tell(SaveForWeb::failedMessage(target.filename().string()), friendly(error), {}, window);
            return;
        }
        if (!window) return;
        // Asks the live document, not the snapshot, since it may have changed during the run. When
        // nothing is returned, no step is added to the history.
        if (const auto loops = SaveForWeb::loopingAfter(self->doc(), choice.loops)) {
            self->doc().animation->loops = *loops;
            // The commit follows the change so that the step includes the new looping.
            self->commit(SaveForWeb::loopingStep);
            self->timeline->dirty();
        }
        self->toast(SaveForWeb::savedMessage(target.filename().string(), frames), true);
    };
    // A set gifJob replaces the busy sheet entirely. Both functions are moved into it, so the
    // return must follow before they could be used again.
    if (ExportMenu::gifJob) {
        ExportMenu::gifJob(SaveForWeb::jobTitle, c.window, std::move(work), std::move(done));
        return;
    }
    BusySheet::run<bool>(
        SaveForWeb::jobTitle, c.window, false,
        [work = std::move(work)](CancelToken& cancel, const BusySheet::Progress&) { return work(cancel); },
        std::move(done));
}

// After the dialog: the settings kept, then the file asked for and written.
void saveChosen(PictureWindowController& c, const SaveForWebChoice& choice, int64_t frames) {
    // Kept before the file is asked for, so cancelling the save panel does not lose the settings.
    SaveForWeb::remember(choice);
    if (SaveForWeb::saveTo) {
        writeGif(c, choice, *SaveForWeb::saveTo, frames);
        return;
    }
    const PictureDocument& d = *c.pictureDocument;
    std::optional<fs::path> folder;
    // A picture without a file leaves the folder empty, and the panel gets no starting folder from
    // here.
    if (d.fileURL && d.fileURL->has_parent_path()) folder = d.fileURL->parent_path();
    QPointer<PictureWindowController> self(&c);
    SaveForWebPanel::run(&c, LayerExport::stem(d.fileURL, d.title()) + ".gif", folder,
                         [self, choice, frames](const std::optional<fs::path>& target) {
                             // The answer may come after the controller is gone, and no target
                             // means the panel was cancelled; either way nothing is written.
                             if (self && target) writeGif(*self, choice, *target, frames);
                         });
}

} // namespace

namespace ExportMenu {

std::function<void(const std::string&, QWidget*, GifWork, GifDone)> gifJob;

// Gives a reference to the window's own state, so a path put in its "to" field is seen later by
// the sheet's callback.
Exporting& exporting(PictureWindowController& window) { return windowPart<Exporting>(window); }

void exportPicture(PictureWindowController& w) {
    w.finishTool();
    if (!w.window) return;
    const Document& d = w.doc();
    Exporting& state = exporting(w);
    // At most one export sheet is tracked per window; a repeated Export As replaces the open one.
    if (state.sheet) state.sheet->deleteLater();
    // The picture is flattened here, once, so the sheet works from the layers as they are now.
    auto* sheet = new ExportSheet(flattened(d), d.dpi, w.backColour, w.window);
    state.sheet = sheet;
    const std::string base = LayerExport::stem(w.pictureDocument->fileURL, w.pictureDocument->title());
    QPointer<PictureWindowController> self(&w);
    QPointer<ExportSheet> from(sheet);
    // Holds both pointers weakly. The callback hands over which sheet it came from, so that
    // exported can tell it from a newer one.
    sheet->onExport = [self, from, base](const std::vector<uint8_t>& bytes, const std::string& type) {
        if (self) exported(*self, from, bytes, type, base);
    };
    SheetPlacement::open(*sheet);
    sheet->update();
}

void writeExport(PictureWindowController& w, const std::vector<uint8_t>& bytes, const fs::path& target) {
    try {
        // Through target + ".saving", never through a link, removed on failure.
        ImageFiles::writeFile(target, bytes);
    } catch (...) {
        // The failure is shown here and goes no further, so callers get no result to check.
        PictureDocumentController::presentError(std::current_exception());
        return;
    }
    w.toast("Exported " + target.filename().string() + " (" + ExportJob::size(int64_t(bytes.size())) + ").", true);
}

// Uses the path exactly as given, adding no extension, and lets errors from the save pass to the
// caller, unlike writeExport.
void exportFile(PictureWindowController& w, const fs::path& to, const std::string& type, int64_t quality) {
    w.finishTool();
    const Document& d = w.doc();
    const auto picture = flattened(d);
    ImageFiles::save(*picture, to, type, d.dpi, quality, w.backColour, nullptr);
}

void exportLayers(PictureWindowController& w, const std::optional<LayerExportChoice>& choice) {
    w.finishTool();
    if (!w.window) return;
    if (choice) {
        runLayerExport(w, *choice);
        return;
    }
    const std::string folder = LayerExport::startFolder(w.pictureDocument->fileURL);
    const std::string prefix = LayerExport::stem(w.pictureDocument->fileURL, w.pictureDocument->title());
    QPointer<PictureWindowController> self(&w);
    // The choice arrives through a callback; a cancelled dialog passes none and starts no run.
    ExportLayersDialog::run(&w, folder, prefix, [self](const std::optional<LayerExportChoice>& picked) {
        if (self && picked) runLayerExport(*self, *picked);
    });
}

void saveForWeb(PictureWindowController& w, const std::optional<SaveForWebChoice>& choice) {
    // Also stops the timeline playing.
    w.finishTool();
    if (!w.window) return;
    // Counted once after the tool is finished, then carried through the dialog and panel to the
    // final message.
    const int64_t frames = SaveForWeb::frameCount(w.doc());
    if (choice) {
        saveChosen(w, *choice, frames);
        return;
    }
    QPointer<PictureWindowController> self(&w);
    // The dialog starts from the remembered settings after they have passed through offered; a
    // choice given by the caller skips this.
    SaveForWebDialog::run(&w, w.doc(), SaveForWeb::offered(SaveForWeb::remembered()),
                          [self, frames](const std::optional<SaveForWebChoice>& picked) {
                              if (self && picked) saveChosen(*self, *picked, frames);
                          });
}

} // namespace ExportMenu

} // namespace vintor
