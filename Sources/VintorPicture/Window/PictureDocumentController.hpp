#pragma once

// The shared document controller: File > New, the routing of every open, the
// list of open pictures and the review of unsaved pictures at quit.

#include <QObject>
#include <QCoreApplication>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vintor {

class CancelToken;
class Document;
class PictureDocument;
class PictureWindowController;

class PictureDocumentController : public QObject {
    Q_OBJECT
public:
    PictureDocumentController();
    ~PictureDocumentController() override;
    static PictureDocumentController& shared();

    using Completion = std::function<void(PictureDocument* document, bool alreadyOpen, const std::exception_ptr& error)>;

    const std::vector<PictureDocument*>& documents() const { return docs; }
    PictureDocument* currentDocument() const;
    // The active window's controller when it is a picture's, else the first
    // open picture's; null with none open.
    PictureWindowController* frontPicture() const;
    PictureDocument* document(const std::filesystem::path& file) const;
    void addDocument(std::unique_ptr<PictureDocument> document);
    // A picture made in the editor (no file yet) in a window of its own, named
    // as the document is; the new document.
    PictureDocument* showNew(std::shared_ptr<Document> picture);
    // Forgets and deletes the document later.
    void removeDocument(PictureDocument* document);

    // Quit, after the review: closes every open picture through its own close
    // while the event loop still runs, the front one last so that its window's
    // tool settings are the ones kept. They are deleted when the loop ends.
    void closeAllToQuit();
    // True while the pictures close for the quit or at the end.
    bool quitting() const { return closingAll; }
    // When the event loop has ended: closes whatever is still open and deletes
    // every closed picture and its window at once, since no later turn of the
    // loop will. Never from inside a window's event.
    void closeAndDeleteAll();

    void newDocument();
    // What the platform makes for a new untitled document of any type: 1920 x 1080 at 72 ppi,
    // one opaque white Background; not added or shown. Never fails.
    static std::unique_ptr<PictureDocument> makeUntitledDocument(const std::string& type);
    void openDocument();
    void openDocument(const std::filesystem::path& file, bool display, Completion completion);
    void plainOpen(const std::filesystem::path& file, bool display, Completion completion);
    // A native file of at least this many bytes, opened in a window, shows its
    // stored preview at once in a busy window while its layers load; tests lower it.
    static int64_t previewOpenBytes;
    static bool opensFromPreview(const std::filesystem::path& file);
    // Run on the loading thread once the preview is on its way to the window and
    // before the layers load, with the load's token; tests hold the load there.
    static std::function<void(const CancelToken& cancel)> previewShown;
    // A camera-raw file: decoded under a busy sheet, developed in the develop
    // window and, on OK, at full size into a new picture that keeps the raw
    // file as its file. Cancel opens nothing; a file the decoder cannot read
    // takes the plain open, which says why.
    void openRaw(const std::filesystem::path& file, Completion completion);
    // Whether camera-raw files open in the develop window (the "raw.window" setting).
    static bool rawWindowOn();
    void closeAll();
    // Every open picture takes the settings as they now stand: its history's
    // limits (trimming what is over them), its canvas, rulers and brush pointer.
    void settingsChanged();
    // Asks about every unsaved picture; false when the user cancelled.
    bool reviewUnsaved();
    // Shows a failed open's error (none shows nothing).
    static void presentError(const std::exception_ptr& error);
    // Opens each file in a window of its own, showing any error.
    static void openFiles(const std::vector<std::filesystem::path>& files);

    // Quit: reviews unsaved pictures, lets windows keep their settings, closes
    // every picture, waits for a recovery copy, then ends the event loop.
    // False when cancelled, or when a quit is already under way.
    static bool terminate();
    // Ends the event loop; tests replace it.
    static std::function<void()> quitLoop;
    // True while an application delegate runs the program: only then is
    // willTerminate told, and windows listen for it.
    static bool tellsQuit;

Q_SIGNALS:
    // Emitted once at quit, after the review and before the loop ends.
    void willTerminate();

private:
    // Window/PreviewOpen.cpp. The completion comes once the layers are in (or
    // the load failed, or the window was closed meanwhile, with neither).
    void previewOpen(const std::filesystem::path& file, Completion completion);
    // Files whose layers are loading, with the opens of each that came meanwhile:
    // those are answered with the loaded picture, not the window's empty stand-in.
    std::vector<std::pair<std::filesystem::path, std::vector<Completion>>> loads;
    bool joinLoad(const std::filesystem::path& file, const Completion& completion);
    std::vector<Completion> endLoad(const std::filesystem::path& file);
    std::vector<PictureDocument*> docs;
    std::vector<std::unique_ptr<PictureDocument>> owned;
    // Closed pictures waiting for their deferred delete.
    std::vector<QPointer<PictureDocument>> closed;
    bool closingAll = false;
};

} // namespace vintor
