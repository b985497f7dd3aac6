/*
 * Keeps the application's open pictures and carries a file from the request to open it to a
 * picture in a window. An open takes one of three roads: drawings go to their own questions,
 * camera-raw files through a develop step, and the rest to a plain read on a worker thread whose
 * result is posted back before a document is made from it. The lists docs and owned hold the open
 * pictures in step, while closed remembers those awaiting deletion. A finished load looks again
 * for a picture of the same file before adding its own. Quitting first asks about unsaved work,
 * then closes the pictures, waits for recovery writing and ends the loop.
 */
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/RecoveryDesktop.hpp"

#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Dialogs/NewDocumentDialog.hpp"
#include "VintorPicture/Dialogs/OpeningNotice.hpp"
#include "VintorPicture/Dialogs/PhotomergeDialogs.hpp"
#include "VintorPicture/Window/ActionWindowSide.hpp"
#include "VintorPicture/Window/BatchWindows.hpp"
#include "VintorPicture/Window/CloseInTurn.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorPicture/Shared/Settings/SettingsList.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Files/StartData.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Files/VectorFilesRun.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/VectorFilesOpen.hpp"

#include <QApplication>
#include <QMetaObject>
#include <QPointer>
#include <QScopedValueRollback>
#include <QThreadPool>
#include <algorithm>
#include <utility>

namespace vintor {

namespace {

// Points to the first controller constructed, until that one is destroyed. Controllers made while
// it is set leave it alone.
PictureDocumentController* sharedController = nullptr;

// One spelling for a path, so that two ways of writing it compare equal: "/a/b/../x.png" and
// "/a/x.png" both become "/a/x.png" when no links are involved. The weak form also takes paths
// whose last parts do not exist. If the file system reports an error, only the text of the path is
// tidied.
std::filesystem::path standardised(const std::filesystem::path& file) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(file, ec);
    return ec ? file.lexically_normal() : p;
}

} // namespace

// Rethrows the stored error to get its type back. DocumentError has to be caught first, since it
// is a std::exception too and its reason would be lost in the general branch. A null pointer shows
// nothing, which is how a cancelled open stays silent.
void PictureDocumentController::presentError(const std::exception_ptr& error) {
    if (!error) return;
    try {
        std::rethrow_exception(error);
    } catch (const DocumentError& e) {
        UI::tell(e.what(), e.reason);
    } catch (const std::exception& e) {
        UI::tell(e.what(), "");
    }
}

PictureDocumentController::PictureDocumentController() {
    if (!sharedController) sharedController = this;
    // The hooks below are global, so only the shared controller installs them. The list of files
    // is asked of shared() at the time of the call and has one entry for each open picture, empty
    // where the picture has no file yet.
    if (sharedController == this) {
        RecoveryDesktop::install();
        ActionWindowSide::install();
        BatchSheet::install();
        PhotomergeDialog::openDocuments = [] {
            std::vector<std::optional<std::filesystem::path>> files;
            for (const PictureDocument* d : shared().documents())
                if (d) files.push_back(d->fileURL);
            return files;
        };
    }
    // However the event loop ends, what is still open closes and is deleted
    // while the application is whole.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &PictureDocumentController::closeAndDeleteAll);
}

PictureDocumentController::~PictureDocumentController() {
    // After a normal quit this finds the lists already empty. It does the work when the controller
    // goes without aboutToQuit having run.
    closeAndDeleteAll();
    if (sharedController == this) sharedController = nullptr;
}

PictureDocumentController& PictureDocumentController::shared() {
    // Anything asking before main made one gets one, so there is always exactly one.
    if (!sharedController) sharedController = new PictureDocumentController;
    return *sharedController;
}

// Strict match: the picture's own window must be the active one. With a dialog in front the answer
// is null; frontPicture looks further.
PictureDocument* PictureDocumentController::currentDocument() const {
    QWidget* active = QApplication::activeWindow();
    for (auto* d : docs)
        if (auto* c = d->pictureController(); c && c->window == active) return d;
    return nullptr;
}

PictureWindowController* PictureDocumentController::frontPicture() const {
    // Climbs from the active window through its parents, so a dialog opened over a picture still
    // leads to that picture. If the climb finds none, the first listed picture that has a window
    // controller is taken.
    for (QWidget* w = QApplication::activeWindow(); w; w = w->parentWidget())
        if (auto* pw = qobject_cast<PictureWindow*>(w)) return pw->controller;
    for (auto* d : docs)
        if (PictureWindowController* c = d->pictureController()) return c;
    return nullptr;
}

// Finds the open picture of a file by comparing standardised paths. Pictures without a file never
// match. The open paths use this to avoid a second document for one file.
PictureDocument* PictureDocumentController::document(const std::filesystem::path& file) const {
    const auto wanted = standardised(file);
    for (auto* d : docs)
        if (d->fileURL && standardised(*d->fileURL) == wanted) return d;
    return nullptr;
}

// Adds the completion to a load of the same file that is already listed. True means the request is
// taken care of and the caller must not start another load; false leaves the completion with the
// caller.
bool PictureDocumentController::joinLoad(const std::filesystem::path& file, const Completion& completion) {
    const auto wanted = standardised(file);
    for (auto& [loading, waiting] : loads)
        if (standardised(loading) == wanted) {
            waiting.push_back(completion);
            return true;
        }
    return false;
}

// Takes the load off the list and hands back the completions that joined it; calling them is left
// to the caller. They are moved out before the erase, which would destroy them. An unlisted file
// gives an empty list.
std::vector<PictureDocumentController::Completion> PictureDocumentController::endLoad(const std::filesystem::path& file) {
    const auto wanted = standardised(file);
    for (auto it = loads.begin(); it != loads.end(); ++it)
        if (standardised(it->first) == wanted) {
            std::vector<Completion> waiting = std::move(it->second);
            loads.erase(it);
            return waiting;
        }
    return {};
}

// Enters the picture in both lists: docs for lookup and order, owned for its lifetime. The plain
// pointer is taken before the move empties the unique_ptr.
void PictureDocumentController::addDocument(std::unique_ptr<PictureDocument> document) {
    docs.push_back(document.get());
    owned.push_back(std::move(document));
}

PictureDocument* PictureDocumentController::showNew(std::shared_ptr<Document> picture) {
    auto document = std::make_unique<PictureDocument>(picture);
    // The picture has no file to take a title from, so its own name is shown.
    document->displayName = picture->name;
    PictureDocument* opened = document.get();
    addDocument(std::move(document));
    opened->makeWindowControllers();
    opened->showWindows();
    return opened;
}

void PictureDocumentController::removeDocument(PictureDocument* document) {
    docs.erase(std::remove(docs.begin(), docs.end(), document), docs.end());
    auto it = std::find_if(owned.begin(), owned.end(), [&](const auto& p) { return p.get() == document; });
    // Not owned means already removed or never added, so a repeated call ends here.
    if (it == owned.end()) return;
    // Deleted on a later turn: the close may have come from inside the document's own window.
    PictureDocument* released = it->release();
    owned.erase(it);
    // Ownership passes to the event loop. The weak entry made below lets closeAndDeleteAll delete
    // the picture itself if the loop ends first; entries whose picture is already gone are dropped
    // beforehand, so the list does not grow with every close.
    released->deleteLater();
    std::erase_if(closed, [](const QPointer<PictureDocument>& d) { return d.isNull(); });
    closed.emplace_back(released);
}

void PictureDocumentController::closeAllToQuit() {
    std::vector<QPointer<PictureDocument>> order(docs.begin(), docs.end());
    // Moves the front picture to the end and keeps the others in order: with A, B, C open and B in
    // front, they close as A, C, B.
    if (PictureDocument* front = currentDocument())
        std::stable_partition(order.begin(), order.end(), [front](const auto& d) { return d != front; });
    // The earlier value is kept and put back, so a call made while closingAll is already set does
    // not clear it too soon.
    const bool wasClosing = std::exchange(closingAll, true);
    // Held weakly: a picture gone before its turn is passed over.
    for (const auto& d : order)
        if (d) d->close();
    closingAll = wasClosing;
}

// Closes and deletes at once, without waiting for another turn of the loop. It may run twice, from
// aboutToQuit and from the destructor; the second run finds nothing left.
void PictureDocumentController::closeAndDeleteAll() {
    const bool wasClosing = std::exchange(closingAll, true);
    // Copied: every close takes its picture out of the list. Windows go before their documents.
    for (PictureDocument* d : std::vector<PictureDocument*>(docs)) d->close();
    // Anything added but never listed goes too.
    for (auto& d : owned) closed.emplace_back(d.release());
    // Only emptied pointers remain here, since the loop above released each one into closed.
    owned.clear();
    // The list is emptied before deleting starts. A picture the loop has already deleted reads as
    // null, and deleting null does nothing; one still waiting for its deleteLater is deleted here,
    // and Qt drops the pending event with it.
    for (const auto& d : std::exchange(closed, {})) delete d.data();
    closingAll = wasClosing;
}

// The type name is ignored. The caller owns the result, which is not among the open pictures until
// addDocument takes it.
std::unique_ptr<PictureDocument> PictureDocumentController::makeUntitledDocument(const std::string&) {
    return std::make_unique<PictureDocument>(PictureDocument::blank(1920, 1080, 72, 0xFFFFFFFF));
}

void PictureDocumentController::newDocument() {
    // Counted up before the dialog so the number can be proposed, and counted back on cancel: from
    // 2 the dialog offers "Untitled-3", and a cancel returns to 2 so the next try offers it again.
    StartWindow::untitled += 1;
    const std::string proposed = "Untitled-" + std::to_string(StartWindow::untitled);
    auto spec = NewDocumentDialog::run(proposed, QApplication::activeWindow());
    if (!spec) {
        StartWindow::untitled -= 1;
        return;
    }
    // A choice that gives no colour fills with 0.
    const uint32_t fill = StartData::backColour(spec->back, StartWindow::savedBack()).value_or(0);
    auto picture = PictureDocument::blank(spec->width, spec->height, spec->dpi, fill);
    picture->name = spec->name;
    auto document = std::make_unique<PictureDocument>(picture);
    document->displayName = spec->name;
    PictureDocument* d = document.get();
    addDocument(std::move(document));
    d->makeWindowControllers();
    d->showWindows();
}

void PictureDocumentController::openDocument() {
    // Each file opens separately with its own error message, so one that fails does not stop the
    // rest.
    for (const auto& file : OpenPanel::run(QApplication::activeWindow()))
        openDocument(file, true, [](PictureDocument*, bool, const std::exception_ptr& error) { presentError(error); });
}

// The completion gets the document, whether it was already open, and the error. A null document
// with a null error means there is nothing to report, as after a cancel or for a drawing. The
// order of the tests matters: drawings are sorted out first, then raw files not yet open, and the
// plain open takes what is left.
void PictureDocumentController::openDocument(const std::filesystem::path& file, bool display, Completion completion) {
    // Drawings become new pictures of pixels through their own questions, in a
    // later turn of the loop; the open itself gives no document.
    if (VectorFiles::handles(file)) {
        QMetaObject::invokeMethod(
            qApp,
            [file, completion] {
                VectorFiles::open(file, [completion] {
                    if (completion) completion(nullptr, false, nullptr);
                });
            },
            Qt::QueuedConnection);
        return;
    }
    // A camera-raw file already open takes the standard open, which brings it forward.
    if (rawWindowOn() && RawFiles::isRaw(file) && !document(file)) {
        openRaw(file, std::move(completion));
        return;
    }
    // Every other file takes the standard open and its reader's answer.
    plainOpen(file, display, std::move(completion));
}

// The setting is stored as a number, with 1 as its default, so the raw window is on until it is
// set below 0.5.
bool PictureDocumentController::rawWindowOn() { return Prefs::get("raw.window", 1) >= 0.5; }

namespace {

// A failed decode or develop as an open's error, naming the file.
std::exception_ptr developError(const std::filesystem::path& file, const std::exception_ptr& error) {
    // No error stays no error, so a cancelled job reaches the completion with neither document nor
    // error.
    if (!error) return nullptr;
    try {
        // Memory failure is caught ahead of the general case, because std::bad_alloc is a
        // std::exception and would otherwise show its own technical text.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(DocumentError::readFailed(file, "There is not enough memory."));
    } catch (const std::exception& e) {
        return std::make_exception_ptr(DocumentError::readFailed(file, e.what()));
    } catch (...) {
        return error;
    }
}

} // namespace

// Runs in three steps, each started by the end of the one before: decode the file, let the develop
// window choose settings, then render and add the picture. The steps outlive this call, so they
// hold the controller weakly and carry copies of the file, name and completion.
void PictureDocumentController::openRaw(const std::filesystem::path& file, Completion completion) {
    const std::string name = file.filename().string();
    QPointer<PictureDocumentController> weak(this);

    // Developing at full size, then the new picture.
    const auto develop = [weak, file, name, completion](const DevelopSource& src,
                                                         std::shared_ptr<DevelopSettings> settings,
                                                         DevelopContext context) {
        if (!weak) return;
        // No settings means the develop window was left without a choice, and the open ends
        // without an error.
        if (!settings) {
            if (completion) completion(nullptr, false, nullptr);
            return;
        }
        // The render reads a copy of its own, so later changes to the settings object cannot reach
        // it while it runs.
        const std::shared_ptr<const DevelopSettings> chosen = settings->clone();
        BusySheet::run<std::shared_ptr<Bitmap32>>(
            "Developing " + name, nullptr, false,
            [src, chosen, context](CancelToken& cancel, const BusySheet::Progress&) {
                // The context is copied because the lambda's captures are const. The copy keeps
                // the window's other values and changes only the scale and the cancel token.
                DevelopContext full = context;
                full.scale = 1;
                // The busy sheet keeps its token alive until the job has returned.
                full.cancel = std::shared_ptr<CancelToken>(std::shared_ptr<CancelToken>(), &cancel);
                return Develop::render(src.region(RectI(0, 0, src.w, src.h)), *chosen, full);
            },
            [weak, file, completion](std::optional<std::shared_ptr<Bitmap32>> result, std::exception_ptr error) {
                // Covers a controller that has gone, a job without a result and a null bitmap.
                // Only a job that left an error gives the user a message.
                if (!weak || !result || !*result) {
                    if (completion) completion(nullptr, false, developError(file, error));
                    return;
                }
                // Opened by another road meanwhile: that picture comes forward.
                if (PictureDocument* open = weak->document(file)) {
                    open->showWindows();
                    if (completion) completion(open, true, nullptr);
                    return;
                }
                auto document = std::make_unique<PictureDocument>();
                PictureDocument* d = document.get();
                // The file is adopted before the document is listed, so a lookup by file can find
                // it from the moment it is in docs. The plain pointer stays valid when ownership
                // moves.
                d->adopt(Develop::rawPicture(file, **result), {}, file);
                weak->addDocument(std::move(document));
                d->makeWindowControllers();
                d->showWindows();
                if (completion) completion(d, false, nullptr);
            });
    };

    // The result has two levels. The outer optional is empty when the job was cancelled or failed;
    // the inner one is empty when the decoder turned the file down, and then the plain open takes
    // over.
    BusySheet::run<std::optional<DevelopSource>>(
        "Opening " + name, nullptr, false,
        [file](CancelToken& cancel, const BusySheet::Progress& progress) -> std::optional<DevelopSource> {
            RawFiles::Options options;
            options.progress = progress;
            try {
                RawFiles::LinearSamples decoded = RawFiles::readLinear(file, cancel, options);
                return DevelopSource(decoded.w, decoded.h, std::move(decoded.samples));
            } catch (const ImageFileError&) {
                // Not a raw file the decoder reads: the standard open says why.
                return std::nullopt;
            }
        },
        [weak, file, name, completion, develop](std::optional<std::optional<DevelopSource>> result,
                                                std::exception_ptr error) {
            if (!weak) return;
            if (!result) {
                if (completion) completion(nullptr, false, developError(file, error));
                return;
            }
            if (!*result) {
                weak->plainOpen(file, true, completion);
                return;
            }
            // Copied out because the result ends with this callback, while the develop window
            // still needs the source later.
            const DevelopSource src = **result;
            DevelopWindow::open(src, QString::fromStdString("Camera Raw \u2013 " + name), nullptr,
                                [src, develop](std::shared_ptr<DevelopSettings> settings, DevelopContext context) {
                                    develop(src, std::move(settings), std::move(context));
                                });
        });
}

// Tries the cheapest answer first: join a load under way, bring forward a picture already open,
// open from a preview, and only then read the file on a worker thread.
void PictureDocumentController::plainOpen(const std::filesystem::path& file, bool display, Completion completion) {
    if (joinLoad(file, completion)) return;
    if (PictureDocument* open = document(file)) {
        if (display) open->showWindows();
        if (completion) completion(open, true, nullptr);
        return;
    }
    if (display && opensFromPreview(file)) {
        previewOpen(file, std::move(completion));
        return;
    }
    auto notice = OpeningNotice::make(file.filename().string());
    notice->showSoon(0.4);
    QPointer<PictureDocumentController> weak(this);
    // The worker touches neither the controller nor a document, only the values it captured. Any
    // exception is stored and travels back with the result, as it must not leave the thread's
    // function.
    workThreads().start([weak, file, display, completion, notice] {
        std::shared_ptr<Document> picture;
        std::vector<std::string> warnings;
        std::exception_ptr error;
        try {
            picture = PictureDocument::readFile(file, warnings);
        } catch (...) {
            error = std::current_exception();
        }
        // Posted to the application object, which does not depend on this controller. The weak
        // pointer is tested only when the call arrives, and the notice is closed before that test
        // so it goes away in every case.
        QMetaObject::invokeMethod(
            qApp,
            [weak, file, display, completion, notice, picture, warnings, error]() mutable {
                notice->close();
                if (!weak) return;
                if (error) {
                    if (completion) completion(nullptr, false, error);
                    return;
                }
                // The same file may have been opened while the worker read it. That picture wins
                // and the one just read is dropped, so edits already made in it are kept.
                if (PictureDocument* open = weak->document(file)) {
                    if (display) open->showWindows();
                    if (completion) completion(open, true, nullptr);
                    return;
                }
                auto document = std::make_unique<PictureDocument>();
                PictureDocument* d = document.get();
                d->adopt(std::move(picture), std::move(warnings), file);
                weak->addDocument(std::move(document));
                // Without display the picture is listed but has no window, and the completion
                // receives it in that state.
                if (display) {
                    d->makeWindowControllers();
                    d->showWindows();
                }
                if (completion) completion(d, false, nullptr);
            },
            Qt::QueuedConnection);
    });
}

void PictureDocumentController::closeAll() { CloseInTurn::closeAll(); }

void PictureDocumentController::settingsChanged() {
    const int64_t memoryLimit = PictureDocument::historyLimit();
    const int64_t steps = SettingsList::undoSteps();
    // Both limits are set before applyLimits runs, so the history is trimmed once against the new
    // pair. Pictures without a window get the limits and skip the redrawing.
    for (PictureDocument* d : docs) {
        History& history = d->doc->history();
        history.memoryLimit = memoryLimit;
        history.maxSteps = steps;
        history.applyLimits();
        if (PictureWindowModel* window = d->windowModel()) {
            // Backdrop, grid and pointer show at once.
            window->redrawCanvas();
            window->redrawRulers();
            window->refreshCanvasCursor();
        }
    }
}

// Asks about each changed picture in turn and stops at the first refusal. Nothing is closed here,
// so after a refusal every picture not closed by other means is still open.
bool PictureDocumentController::reviewUnsaved() {
    // A question waits in a loop of its own, where pictures may close and be
    // deleted by other paths: those are passed over, never asked or touched.
    const std::vector<QPointer<PictureDocument>> list(docs.begin(), docs.end());
    for (const auto& d : list) {
        // Two tests are needed: a deleted picture reads as null, but one removed and still waiting
        // for deletion does not, and only its absence from docs shows it.
        if (!d || std::find(docs.begin(), docs.end(), d.data()) == docs.end()) continue;
        // Work still in a tool's hands (a stroke under way, typed text) counts as a change.
        if (auto* c = d->pictureController()) c->finishTool();
        if (d->edited() && !d->canClose()) return false;
    }
    return true;
}

void PictureDocumentController::openFiles(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        shared().openDocument(file, true, [](PictureDocument*, bool, const std::exception_ptr& error) {
            presentError(error);
        });
    }
}

// Called as the last step of terminate. It is a replaceable function, so the way the loop is ended
// can be changed without touching the quit itself.
std::function<void()> PictureDocumentController::quitLoop = [] { QCoreApplication::exit(0); };
bool PictureDocumentController::tellsQuit = false;

bool PictureDocumentController::terminate() {
    // A quit asked for while this one's questions wait is this same quit.
    static bool running = false;
    // False here means only that this call did not quit; the first one is still running and
    // decides. The guard resets on every way out, so a refused quit can be asked for again.
    if (running) return false;
    const QScopedValueRollback<bool> busy(running, true);
    PictureDocumentController& controller = shared();
    if (!controller.reviewUnsaved()) return false;
    {
        // Every window keeps its tool settings, written once for them all.
        const UserDefaults::Batch settings(UserDefaults::standard());
        // Sent after the last refusal is past and before any picture closes, so listeners still
        // find them in the list.
        if (tellsQuit) Q_EMIT controller.willTerminate();
        controller.closeAllToQuit();
    }
    // Comes after the closing and before the loop ends, so recovery writing is finished before the
    // application goes.
    Recovery::waitForWriting();
    quitLoop();
    return true;
}

} // namespace vintor
