/*
 * Opens, saves, reverts and closes a picture, and keeps its edited flag in step with the undo
 * history. Reading goes through readFile, which turns failures into DocumentError, to adopt, which
 * swaps in the new engine document and hooks its history. Saving goes from save, saveAs or saveTo,
 * by way of the save panel where a name is needed, to saveToURL, which checks the target, and on
 * to writeSafely, which writes and marks the state saved. Open pictures have equal undo limits,
 * set again when one is shown or closed. Follow-up work is queued through later, which drops it if
 * the document has gone.
 */
#include "VintorPicture/Window/Actions.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorPicture/Shared/Files/PictureSaving.hpp"
#include "VintorPicture/Shared/Settings/SettingsList.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Files/RecentList.hpp"
#include "VintorPicture/Shared/Files/RecentThumbs.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// Only the last part of the path is shown: /pictures/sea.png gives “sea.png”.
std::string quotedName(const std::filesystem::path& file) {
    return "\u201C" + file.filename().string() + "\u201D";
}

// On the next turn of the main loop, while the document lives.
void later(PictureDocument* document, std::function<void(PictureDocument&)> work) {
    // The queued call holds no ownership. The reference handed to work is formed only when the
    // call runs and the QPointer still finds the document.
    QPointer<PictureDocument> weak(document);
    QMetaObject::invokeMethod(
        document, [weak, work = std::move(work)] {
            if (weak) work(*weak);
        },
        Qt::QueuedConnection);
}

// Keeps a status line short: "A.", "B." and "C." give "A. B.", the third is dropped, and an empty
// list gives an empty text.
std::string joinFirstTwo(const std::vector<std::string>& texts) {
    std::string out = texts.empty() ? std::string() : texts[0];
    if (texts.size() > 1) out += " " + texts[1];
    return out;
}

} // namespace

DocumentError DocumentError::readFailed(const std::filesystem::path& file, const std::string& reason) {
    return DocumentError(259, quotedName(file) + " could not be opened.", reason);
}

DocumentError DocumentError::writeFailed(const std::filesystem::path& file, const std::string& reason) {
    return DocumentError(512, quotedName(file) + " could not be saved.", reason);
}

// The reason stays empty, so reportError shows the suggestion alone beneath the message.
DocumentError DocumentError::openElsewhere(const std::filesystem::path& file) {
    return DocumentError(513, quotedName(file) + " is open in another window.", {},
                         "Close it first, or save this picture under another name.");
}

DocumentError DocumentError::noPermission(const std::filesystem::path& file, int code) {
    return DocumentError(513, quotedName(file) + " could not be saved.",
                         cannotWriteSentence(file.filename().string(), code),
                         "Use Save As to save this picture under another name.");
}

// A picture of one pixel stands in until adopt brings a real one, so doc can be used from the
// start.
PictureDocument::PictureDocument() : PictureDocument(blank(1, 1, 72, 0xFFFFFFFF)) {}

PictureDocument::PictureDocument(std::shared_ptr<Document> picture) : RecoveryDocument(std::move(picture)) {
    fileType = VintorFile::fileType();
    hook();
}

PictureDocument::~PictureDocument() = default;

std::shared_ptr<Document> PictureDocument::blank(int64_t width, int64_t height, double dpi, uint32_t fill) {
    auto picture = std::make_shared<Document>(width, height, dpi);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = picture->newId();
    // A fill of 0 means no fill: the new layer's pixels are left as they are and it is named as an
    // ordinary layer. Any other value is painted over the whole picture and makes it the
    // background.
    layer->name = fill != 0 ? "Background" : "Layer 1";
    if (fill != 0)
        Ops::fill(*layer->pixels, {0, 0, picture->width(), picture->height()}, fill, nullptr, 255, BlendMode::normal,
                  false);
    picture->layers = {layer};
    picture->active = layer;
    // Done last, so the history starts from the finished picture and adding or filling the layer
    // is not a step to undo.
    picture->history().reset("New");
    return picture;
}

int64_t PictureDocument::historyLimit() {
    return PictureSaving::historyLimit(int64_t(PictureDocumentController::shared().documents().size()));
}

void PictureDocument::shareUndoMemory() {
    std::vector<History*> histories;
    for (auto* d : PictureDocumentController::shared().documents()) histories.push_back(&d->doc->history());
    // With nothing open there is no history to limit, and the share is never worked out for a
    // count of 0.
    if (histories.empty()) return;
    const int64_t share = PictureSaving::historyLimit(int64_t(histories.size()));
    for (auto* h : histories) {
        h->memoryLimit = share;
        // Applied at once, since a history may already hold more than its new, smaller share when
        // another picture has opened.
        h->applyLimits();
    }
}

// Must run once for each engine document, as the limits and the callback belong to its history:
// the constructor does so for the first, adopt for each one after it.
void PictureDocument::hook() {
    History& history = doc->history();
    history.memoryLimit = historyLimit();
    history.maxSteps = SettingsList::undoSteps();
    QPointer<PictureDocument> weak(this);
    Document* engine = doc.get();
    history.onChanged.push_back([weak, engine] {
        // A replaced engine document may live on elsewhere and still report changes; they must not
        // alter the flag of the picture now held. The raw pointer is used only after it has
        // matched doc, which keeps the object alive.
        if (!weak || weak->doc.get() != engine) return;
        // Back at the saved state: the recovery copy is no longer needed.
        if (!engine->history().modified()) Recovery::forget(weak.data());
        // A change outside the history, noted in metaChanged, keeps the picture edited even when
        // undo has returned to the saved state.
        weak->updateChangeCount(engine->history().modified() || weak->metaChanged);
    });
}

void PictureDocument::updateChangeCount(bool done) {
    // The signal goes out only when the flag flips, however often the history reports a change.
    if (isEdited == done) return;
    isEdited = done;
    Q_EMIT editedChanged(done);
}

PictureWindowController* PictureDocument::pictureController() const { return controller.get(); }

PictureWindowModel* PictureDocument::windowModel() const { return controller.get(); }

void PictureDocument::makeWindowControllers() {
    // A second call keeps the existing window controller instead of replacing it.
    if (!controller) controller = std::make_unique<PictureWindowController>(this);
}

// The file's name comes first, then a display name given to the document, and last the engine
// document's own name.
std::string PictureDocument::title() const {
    if (fileURL) return fileURL->filename().string();
    return displayName.empty() ? doc->name : displayName;
}

void PictureDocument::showWindows() {
    if (auto* c = pictureController()) {
        bringToFront(c->window);
    }
    if (StartWindow::shown) StartWindow::shown->hide();
    shareUndoMemory();
    // Showing the window again does not add the file to the recent list again: the set remembers,
    // by address, which documents have been noted.
    if (fileURL && !RecentFiles::noted.count(this)) {
        RecentFiles::noted.insert(this);
        RecentFiles::add(fileURL->string());
        // A window still loading its layers would leave the card an empty picture; its load remembers it.
        if (!(pictureController() && pictureController()->loading)) RecentThumbs::remember(fileURL->string(), *doc);
    }
    showOpenWarnings();
}

void PictureDocument::showOpenWarnings() {
    if (openWarnings.empty()) return;
    const std::string text = joinFirstTwo(openWarnings);
    // Taken out of the document before the note is queued, so a second showWindows does not repeat
    // it.
    openWarnings.clear();
    later(this, [text](PictureDocument& d) {
        if (auto* c = d.pictureController()) c->statusBar->standingNote(QString::fromStdString(text));
    });
}

void PictureDocument::close() {
    if (closed) return;
    // Set before any other work, so a further call made while the window is closing returns at
    // once.
    closed = true;
    Recovery::forget(this);
    // The set is keyed by address; a stale entry would make a later document at the same address
    // look already noted.
    RecentFiles::noted.erase(this);
    if (controller) {
        controller->windowWillClose();
        controller->window->hide();
    }
    // The document leaves the list before the memory is shared out, so the remaining pictures
    // divide it without counting this one.
    PictureDocumentController::shared().removeDocument(this);
    shareUndoMemory();
    StartWindow::showIfNothingOpen();
}

std::shared_ptr<Document> PictureDocument::readFile(const std::filesystem::path& file,
                                                    std::vector<std::string>& warnings) {
    return readFile(file, warnings, nullptr);
}

std::shared_ptr<Document> PictureDocument::readFile(const std::filesystem::path& file,
                                                    std::vector<std::string>& warnings,
                                                    std::shared_ptr<const VintorFile::Stages> stages) {
    // A DocumentError already has its message for the user, and a CancelledError must stay
    // recognisable as a stop, so both pass unchanged. The general handler comes last because
    // handlers are tried in order; it keeps the exception's text as the reason.
    try {
        // This program opens animated GIFs as frames.
        return ImageFiles::open(file, warnings, {.animatedGifs = true, .native = std::move(stages)});
    } catch (const DocumentError&) {
        throw;
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& e) {
        throw DocumentError::readFailed(file, e.what());
    }
}

void PictureDocument::adopt(std::shared_ptr<Document> picture, std::vector<std::string> warnings,
                            const std::filesystem::path& file) {
    doc = std::move(picture);
    openWarnings = std::move(warnings);
    metaChanged = false;
    fileURL = file;
    fileType = PictureSaving::typeIdentifier(file);
    // Follows the swap, because hook attaches to whatever doc holds now. The callback on the
    // earlier history no longer matches and does nothing from here on.
    hook();
    updateChangeCount(false);
    // Called through a copy: the window sets onReplaced afresh while it runs.
    if (const std::function<void()> replaced = onReplaced) replaced();
    Q_EMIT titleChanged();
}

void PictureDocument::read(const std::filesystem::path& file) {
    std::vector<std::string> warnings;
    // A failure throws here, before adopt, and so leaves the present picture, file name and edited
    // flag as they were.
    auto picture = readFile(file, warnings);
    adopt(std::move(picture), std::move(warnings), file);
}

// Saving

namespace {

// A native file written under a foreign name would turn the user's picture
// file into a zip that nothing else reads; a file of a type nothing writes (a
// camera-raw file) is never written over at all.
bool nativeWriterForForeignFile(const PictureDocument& d) {
    if (!d.fileURL) return false;
    const std::string ext = lowerExtension(*d.fileURL);
    // These extensions are let through first, so the tests below concern other kinds only.
    if (VintorFile::isOwn(ext) || ext == "psd" || ext == "psb") return false;
    const FileTypes::FileType* known = FileTypes::forExtension(ext);
    // The recorded type counts as well as the extension: a file opened as a type that cannot be
    // written is refused even if its name ends like a writable one.
    if (const FileTypes::FileType* own = FileTypes::byIdentifier(d.fileType); own && !own->writable()) return true;
    // Also true when type and name disagree: sea.jpg with the native type recorded would receive
    // native data, so save turns to Save As.
    return known == nullptr || !known->writable() || VintorFile::isOwnType(d.fileType) ||
           VintorFile::isOwnType(known->identifier);
}

} // namespace

void PictureDocument::save() {
    // An unfinished tool may still change the picture, so it is finished before the kind of save
    // is chosen.
    if (auto* c = pictureController()) c->finishTool();
    std::optional<std::string> type;
    // A type that FileTypes does not know is passed on as none.
    if (!fileType.empty() && FileTypes::byIdentifier(fileType)) type = fileType;
    if (fileURL && nativeWriterForForeignFile(*this)) {
        saveAs();
        return;
    }
    const auto step = PictureSaving::step(*doc, type, fileURL);
    switch (step.kind) {
    case PictureSaving::Step::Kind::save:
        if (!fileURL) {
            runSavePanel(SaveOperation::saveAs);
            return;
        }
        try {
            saveToURL(*fileURL, fileType, SaveOperation::save);
        } catch (const DocumentError& e) {
            reportError(e);
        }
        return;
    case PictureSaving::Step::Kind::saveAs:
        saveAs();
        return;
    case PictureSaving::Step::Kind::copy:
        if (auto* c = pictureController())
            c->toast("Saving a copy: " + step.reason + ". The original is left as it was.", false);
        // Read and cleared by prepareSavePanel, where it changes only the title and the proposed
        // name. The operation is still Save As, so a copy written that way becomes the document's
        // file, the GIF case in saveToURL aside.
        savingCopy = true;
        runSavePanel(SaveOperation::saveAs);
        return;
    }
}

void PictureDocument::saveAs() {
    if (auto* c = pictureController()) c->finishTool();
    runSavePanel(SaveOperation::saveAs);
}

// Writes a file without adopting it: the document's own file, saved mark and edited flag stay as
// they are.
void PictureDocument::saveTo() { runSavePanel(SaveOperation::saveTo); }

std::vector<std::string> PictureDocument::writableTypes() const { return PictureSaving::writableTypes(*doc); }

std::optional<std::string> PictureDocument::fileNameExtension(const std::string& typeIdentifier) const {
    return FileTypes::preferredExtension(typeIdentifier);
}

SavePanel::Request PictureDocument::prepareSavePanel(SaveOperation op) {
    SavePanel::Request request;
    request.title = op == SaveOperation::saveTo ? "Save To" : "Save As";
    std::filesystem::path base = fileURL ? fileURL->filename() : std::filesystem::path(title());
    request.proposedName = base.stem().string();
    // A title that is no file name is kept whole: for an unsaved picture called "Study 2.5", stem
    // would cut it to "Study 2".
    if (base.extension().empty() || !fileURL) request.proposedName = base.string();
    if (savingCopy) {
        // Cleared as soon as it is read, so it holds for one panel even if the user cancels. For
        // sea.png the proposed name becomes "sea (edited)".
        savingCopy = false;
        request.title = "Save a Copy";
        std::filesystem::path name = fileURL ? fileURL->filename() : std::filesystem::path(title());
        request.proposedName = name.stem().string() + " (edited)";
    }
    request.types = writableTypes();
    if (fileURL) request.folder = fileURL->parent_path();
    request.turnDownOtherKinds = true;
    // Save As of a layered picture to a GIF writes a flat copy and says so.
    if (op == SaveOperation::saveAs && PictureSaving::gifIsCopy(*doc, std::string(FileTypes::gif)) &&
        std::find(request.types.begin(), request.types.end(), FileTypes::gif) == request.types.end())
        request.alsoTaken.push_back(std::string(FileTypes::gif));
    // A flat kind typed for a layered picture: where the layers can go, and where a flat copy is made.
    if (doc->isLayered())
        request.unoffered = [endings = SavePanel::endings(request.types)](
                                const std::string& type) -> std::optional<std::string> {
            const auto& flat = PictureSaving::flatTypes();
            const auto* known = FileTypes::byIdentifier(type);
            // Only a known flat type gets the explanation; any other gives none.
            if (!known || std::find(flat.begin(), flat.end(), type) == flat.end()) return std::nullopt;
            return "A " + known->description + " cannot keep this picture\u2019s layers. To keep them, end the name in " +
                   endings + "; for a flat copy, use File > Export > Export As\u2026";
        };
    return request;
}

// True only after the file has been written; a cancelled panel, a document that has gone and a
// reported error all give false.
bool PictureDocument::runSavePanel(SaveOperation op) {
    const SavePanel::Request request = prepareSavePanel(op);
    QWidget* parent = pictureController() ? pictureController()->window : nullptr;
    const QPointer<PictureDocument> self(this);
    auto choice = SavePanel::run(request, parent);
    // Closed and deleted while the panel was open: nothing is left to save.
    if (!self || !choice) return false;
    try {
        saveToURL(choice->path, choice->type, op);
        return true;
    } catch (const DocumentError& e) {
        reportError(e);
        return false;
    }
}

void PictureDocument::saveToURL(const std::filesystem::path& target, const std::string& typeIdentifier,
                                SaveOperation op) {
    // A plain save goes to the document's own file, so only a newly chosen target is compared with
    // the files of the other open pictures.
    if (op != SaveOperation::save) {
        std::error_code ec;
        // Compared in canonical form, so /a/../b/sea.png and /b/sea.png count as the same file.
        // The weak form also accepts a target that does not exist yet.
        const auto wanted = std::filesystem::weakly_canonical(target, ec);
        for (auto* other : PictureDocumentController::shared().documents()) {
            if (other == this || !other->fileURL) continue;
            std::error_code ec2;
            if (std::filesystem::weakly_canonical(*other->fileURL, ec2) == wanted)
                throw DocumentError::openElsewhere(target);
        }
    }
    // The safe writer refuses a file the user may not write in any case; asking
    // first gives the message that suggests Save As.
    if (int refusal = SafeFile::writeRefusal(target)) throw DocumentError::noPermission(target, refusal);
    // Written as Save To and returned from early, so the layered picture keeps its own file and,
    // if edited, stays so: the GIF does not hold its layers.
    if (op == SaveOperation::saveAs && PictureSaving::gifIsCopy(*doc, typeIdentifier)) {
        writeSafely(target, typeIdentifier, SaveOperation::saveTo);
        const std::string notice = PictureSaving::gifNotice(*doc, target.filename().string());
        if (auto* c = pictureController()) c->toast(notice, false);
        return;
    }
    // Throws on failure, so the file and type below change only once the data has been written.
    writeSafely(target, typeIdentifier, op);
    if (op == SaveOperation::save || op == SaveOperation::saveAs) {
        fileURL = target;
        // The same fallback as in writeSafely, so the recorded type is the one written.
        fileType = FileTypes::byIdentifier(typeIdentifier) ? typeIdentifier : VintorFile::fileType();
        Q_EMIT titleChanged();
    }
}

void PictureDocument::writeSafely(const std::filesystem::path& target, const std::string& typeIdentifier,
                                  SaveOperation op) {
    if (auto* c = pictureController()) c->finishTool();
    const std::string type = FileTypes::byIdentifier(typeIdentifier) ? typeIdentifier : VintorFile::fileType();
    std::vector<std::string> warnings;
    try {
        // If this throws, nothing below runs: the picture is not marked saved and its recovery
        // copy is not forgotten.
        warnings = PictureSaving::write(*doc, target, type);
    } catch (const std::exception& e) {
        throw DocumentError::writeFailed(target, e.what());
    }
    if (!warnings.empty()) {
        const std::string text = "Saved as Photoshop: " + joinFirstTwo(warnings);
        // What the file left out stays on the line until the user works on.
        later(this, [text](PictureDocument& d) {
            if (auto* c = d.pictureController()) c->statusBar->standingNote(QString::fromStdString(text));
        });
    }
    // Save To ends here, since a copy written elsewhere does not make the picture's latest state
    // saved.
    if (op != SaveOperation::save && op != SaveOperation::saveAs) return;
    const std::string path = target.string();
    // The path is captured by value, because the target reference may be gone by the time the
    // queued call runs.
    later(this, [path](PictureDocument& d) {
        RecentFiles::add(path);
        RecentThumbs::remember(path, *d.doc);
        Recovery::forget(&d);
    });
    doc->fileURL = target;
    doc->name = target.filename().string();
    if (doc->source) doc->source->saved();
    // Cleared before markSaved: the callback set in hook counts metaChanged, so a call from there
    // would otherwise still report the picture as edited.
    metaChanged = false;
    doc->history().markSaved();
    if (op == SaveOperation::saveAs) doc->lostOnOpening.reset();
    updateChangeCount(false);
}

void PictureDocument::revertToSaved() {
    if (!fileURL) return;
    if (auto* c = pictureController()) c->finishTool();
    Recovery::forget(this);
    try {
        read(*fileURL);
        updateChangeCount(false);
    } catch (const DocumentError& e) {
        reportError(e);
    }
}

// True means the picture may close. An unedited one needs no question; the tool is finished first,
// because that can itself make the picture edited.
bool PictureDocument::canClose() {
    if (auto* c = pictureController()) c->finishTool();
    if (!edited()) return true;
    if (auto* c = pictureController()) {
        bringToFront(c->window);
    }
    const std::string question = "Do you want to save the changes made to the picture \u201C" + title() + "\u201D?";
    // The question waits in a loop of its own, where another path may close
    // and delete this picture: then nothing of it is touched again, and only
    // Cancel still stops what asked.
    const QPointer<PictureDocument> self(this);
    const int64_t answer = UI::choose(question, "Your changes will be lost if you don't save them.",
                                      {"Save", "Don't Save", "Cancel"},
                                      pictureController() ? pictureController()->window : nullptr);
    // Answers count from 0 in the order of the buttons: 0 saves, 1 discards, 2 cancels.
    if (!self) return answer != 2;
    if (answer == 1) return true;
    if (answer != 0) return false;
    save();
    // Saving may have been cancelled, have failed or have written only a flat GIF copy. The
    // picture is then still edited, and closing stops. If it was deleted meanwhile, nothing stands
    // in the way.
    return !self || !edited();
}

void PictureDocument::reportError(const DocumentError& error) {
    std::string more = error.reason;
    // The line break goes in only between two texts, so a suggestion without a reason does not
    // start with an empty line.
    if (!error.suggestion.empty()) more += (more.empty() ? "" : "\n") + error.suggestion;
    UI::tell(error.what(), more, {}, pictureController() ? pictureController()->window : nullptr);
}

} // namespace vintor
