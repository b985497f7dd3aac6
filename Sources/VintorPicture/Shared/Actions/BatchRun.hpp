#pragma once

// File > Automate > Batch without its windows: one recorded action played on
// every picture of a folder, each result saved into a destination folder and
// what went wrong written into "Batch log.txt" there. The windows a run shows
// (its progress window, each picture's window, the develop window) are
// reached through BatchWindows, which the window side installs. Main thread only.

#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class DevelopSource;
class Document;
class PictureWindowModel;

// The options of one run, filled by the Batch sheet.
struct BatchOptions {
    PictureActionPtr action;
    std::filesystem::path source;
    bool subfolders = false;
    std::filesystem::path destination;
    // The output's extension with its dot, as in Batch::formats().
    std::string format = ".jpg";
    // JPEG quality, 1 to 100.
    int64_t quality = 92;
    // After each picture's name, before the extension; may be empty.
    std::string suffix;
    // Camera-raw files are developed with fixed settings, without the develop window.
    bool openQuietly = true;
};

struct BatchResult {
    int64_t done = 0;
    int64_t failed = 0;
    bool cancelled = false;
};

// What a run shows and plays through. The application's is the window side's
// (Window/BatchWindows.cpp); tests give their own.
class BatchWindows {
public:
    virtual ~BatchWindows() = default;
    // Lets the host's active tool finish before the run.
    virtual void finishTool(PictureWindowModel* host) = 0;
    // Opens the progress window, remembering the documents open now.
    virtual void begin(const std::string& title, int64_t count, PictureWindowModel* host) = 0;
    // The progress window's picture line, drawn at once.
    virtual void which(const std::string& line) = 0;
    // Dispatches the events already waiting, without waiting for more.
    virtual void answerEvents() = 0;
    // The picture in a window of its own; none when no window results.
    virtual PictureWindowModel* show(std::shared_ptr<Document> picture) = 0;
    // Plays the action strictly from its first step, throwing what stops it;
    // the document of the window the player ends on, else none.
    virtual std::shared_ptr<Document> play(const PictureActionPtr& action, PictureWindowModel* window) = 0;
    // Closes the batch's picture and the documents that appeared while its
    // action played, without asking, freed before this returns; the bar
    // stands at handled.
    virtual void finished(int64_t handled) = 0;
    // Closes the progress window; the window the run began on comes forward.
    virtual void end() = 0;
    // The develop window for one raw file, waited for: the settings chosen
    // with OK (none on Cancel) and the session's context.
    virtual std::pair<std::shared_ptr<DevelopSettings>, DevelopContext> develop(const DevelopSource& source,
                                                                              const std::string& title) = 0;
};

namespace Batch {

// Stops the run after the picture in hand; cleared when a run begins.
extern bool cancel;
// A sentence the end alert adds; cleared when a run begins.
extern std::optional<std::string> note;
// Called after each picture with the number handled so far (self-checks stop a run with it).
extern std::function<void(int64_t handled)> afterEach;
// The application's windows; installed once by the window side.
extern BatchWindows* windows;

// The lower-case extensions of drawings ("pdf", "svg", "ai", "eps"): they open
// through their own dialog, never in a batch.
const std::set<std::string>& vector();

// Whether the batch opens a file of this name; the file is not read. A name
// without an extension is never opened.
bool canOpen(const std::filesystem::path& file);

// (name, extension) of the output formats in the sheet's order: JPEG, PNG,
// TIFF, Photoshop and the native format under the product's name.
std::vector<std::pair<std::string, std::string>> formats();
// Whether files of this extension (with its dot, any letter case) are
// written with a quality: the lossy kinds.
bool hasQuality(const std::string& extension);

// "Playing “<action>” on <n> picture(s)…".
std::string playingWords(const BatchOptions& options, int64_t count);
// "<i> of <n>: <name>".
std::string pictureWords(int64_t index, int64_t count, const std::string& name);
// The end alert's title and text; folder is the destination as typed.
std::pair<std::string, std::string> summary(int64_t done, int64_t failed, bool stopped, const std::string& folder);

// Each "/" and ":" as "_".
std::string cleanSuffix(const std::string& suffix);

// The regular files of the source (of its subfolders too when asked), hidden
// entries and links passed over, sorted as a person reads names (case aside,
// numbers by value), the destination's files left out when it lies inside the
// source (the resolved paths compared exactly, case and all).
std::vector<std::filesystem::path> listing(const BatchOptions& options);

// A file's name as the log and the progress window show it: its path below
// the source, or its last component.
std::string shownName(const std::filesystem::path& file, const std::filesystem::path& source);

// Moves the finished file made into a free name in folder: stem + ext, else
// stem + " (n)" + ext from n = 2, never replacing a file, even one made a
// moment before. The result's path; throws ImageFileError (cannotWrite) with
// the file system's reason.
std::filesystem::path moveIn(const std::filesystem::path& made, const std::filesystem::path& folder,
                             const std::string& stem, const std::string& ext);

// How moveIn puts a file in place without replacing one: the file system's
// no-replace rename; where it refuses that flag, a hard link and then removal
// of the old name; where it has no hard links, a name first taken by creating
// it exclusively, then renamed over. moveIn starts at the first and steps
// down as the file system refuses; tests start further down.
enum class MoveWay { noReplaceRename, hardLink, reservedName };
extern MoveWay firstMoveWayForTesting;

// Adds entry to "Batch log.txt" in folder, after what is there; whether it was written.
bool appendLog(const std::filesystem::path& folder, const std::string& entry);

// A new document of the file as the batch opens it: a raw file developed
// (quietly, or in the develop window through windows) while "raw.window" is
// on, else the reader's. None when the develop window was cancelled; throws
// the reader's or the developer's error, and an ActionError saying what was
// left out for a picture the reader could read only in part.
std::shared_ptr<Document> open(const std::filesystem::path& file, bool quiet, BatchWindows& windows);

// The run: every picture opened, shown, played strictly, saved and closed in
// turn. host is the picture the run began on, or none.
BatchResult runBatch(const BatchOptions& options, PictureWindowModel* host, BatchWindows& windows);
// Through the installed windows.
BatchResult runBatch(const BatchOptions& options, PictureWindowModel* host);

} // namespace Batch

} // namespace vintor
