#pragma once

// One open picture: it owns the engine document and the window controller,
// reads every file through the engine and writes by the saving rules.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Dialogs/FilePanels.hpp"
#include "VintorPicture/Shared/Files/RecoveryDocument.hpp"

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class QWidget;

namespace vintor {

class PictureWindowController;
class PictureWindowModel;
namespace VintorFile {
struct Stages;
}

// A document error as the platform's file errors carry it: a code, the
// sentence shown, and the further information.
class DocumentError : public std::runtime_error {
public:
    DocumentError(int64_t code, const std::string& description, std::string reason = {}, std::string suggestion = {})
        : std::runtime_error(description), code(code), reason(std::move(reason)), suggestion(std::move(suggestion)) {}
    const int64_t code;
    const std::string reason;
    const std::string suggestion;

    static DocumentError readFailed(const std::filesystem::path& file, const std::string& reason);
    static DocumentError writeFailed(const std::filesystem::path& file, const std::string& reason);
    static DocumentError openElsewhere(const std::filesystem::path& file);
    // The user may not write the file (code is the errno that says why).
    static DocumentError noPermission(const std::filesystem::path& file, int code);
};

enum class SaveOperation { save = 0, saveAs = 1, saveTo = 2, autosaveElsewhere = 3, autosaveInPlace = 4, autosaveAs = 5 };

class PictureDocument : public QObject, public RecoveryDocument {
    Q_OBJECT
public:
    // An empty 1 x 1 picture, ready to be read into.
    PictureDocument();
    // Wraps a picture without a file, of the native type.
    explicit PictureDocument(std::shared_ptr<Document> picture);
    ~PictureDocument() override;

    static std::shared_ptr<Document> blank(int64_t width, int64_t height, double dpi, uint32_t fill);

    bool metaChanged = false;
    std::function<void()> onReplaced;
    std::vector<std::string> openWarnings;
    bool savingCopy = false;

    std::optional<std::filesystem::path> fileURL;
    std::string fileType;
    // The title shown when there is no file.
    std::string displayName;
    bool edited() const { return isEdited; }

    PictureWindowController* pictureController() const;
    // The same window as its model, for those that need no widget of it.
    PictureWindowModel* windowModel() const;
    void makeWindowControllers();
    void showWindows();
    // Puts what opening could not do on the status bar, where it stays until the user works on.
    void showOpenWarnings();
    void close();

    // Reads a file into a new engine document; may run off the main thread and
    // touches nothing of this object. Throws DocumentError.
    static std::shared_ptr<Document> readFile(const std::filesystem::path& file, std::vector<std::string>& warnings);
    // As above, a native file's load reporting to stages; CancelledError passes through.
    static std::shared_ptr<Document> readFile(const std::filesystem::path& file, std::vector<std::string>& warnings,
                                              std::shared_ptr<const VintorFile::Stages> stages);
    // Takes a read picture on the main thread.
    void adopt(std::shared_ptr<Document> picture, std::vector<std::string> warnings, const std::filesystem::path& file);
    void read(const std::filesystem::path& file);

    // The File menu.
    void save();
    void saveAs();
    void saveTo();
    void revertToSaved();
    // Asks about unsaved changes; true when the document may close.
    bool canClose();

    // The entry of every save; throws DocumentError.
    void saveToURL(const std::filesystem::path& target, const std::string& typeIdentifier, SaveOperation op);
    void writeSafely(const std::filesystem::path& target, const std::string& typeIdentifier, SaveOperation op);
    std::vector<std::string> writableTypes() const;
    // What the save panel of the operation shows: its title, the proposed name
    // and the types. Uses up savingCopy, which makes it "Save a Copy" offering
    // "<name> (edited)".
    SavePanel::Request prepareSavePanel(SaveOperation op);
    std::optional<std::string> fileNameExtension(const std::string& typeIdentifier) const;

    // The window title: file name or display name.
    std::string title() const;
    void updateChangeCount(bool done);

    // As the recovery copies name it: the title, and the file when there is one.
    std::string recoveryName() const override { return title(); }
    std::optional<std::filesystem::path> recoveryURL() const override { return fileURL; }

    static int64_t historyLimit();
    static void shareUndoMemory();

Q_SIGNALS:
    void editedChanged(bool edited);
    void titleChanged();

private:
    void hook();
    // Runs the save panel; false when cancelled.
    bool runSavePanel(SaveOperation op);
    void reportError(const DocumentError& error);
    std::unique_ptr<PictureWindowController> controller;
    bool isEdited = false;
    bool closed = false;
};

} // namespace vintor
