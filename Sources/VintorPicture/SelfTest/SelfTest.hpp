#pragma once

// Self-check mode ("--shot <folder> [files...]"): the application checks
// itself in-process, writes report.txt and window pictures into the folder
// and ends with a status: 0 every check passed, 1 a check failed, 2 usage,
// 3 the run timed out. The report itself is Shared/App/SelfTestReport.

#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
class QImage;
class QWidget;

namespace vintor {
class CheckDriver;
class PictureDocument;
class StyleDialog;
} // namespace vintor

namespace vintor::SelfTest {

// A check area: handed the check driver, it writes its sections of the report
// and reaches the windows through the driver and their models.
using Area = void (*)(CheckDriver&);

// One position of the run order: its number, its entry as the report names it,
// the title of what it checks, the area that runs it and, while it has none,
// what it waits for. A position others name in runBy runs them instead.
struct Position {
    int number = 0;
    std::string_view entry;
    std::string_view title;
    Area area = nullptr;
    std::string_view needs;
    // Positions run on behalf of another position, not on their own.
    int runBy = 0;
};

// The whole run, in order.
const std::vector<Position>& fullOrder();
// The area of the position with this entry; null for none or one not built.
Area areaOf(std::string_view entry);
// The first checks' picture, kept for the closing checks; null once closed.
extern QPointer<PictureDocument> firstPicture;
// The pop-up buttons under a Layer Style dialog's settings, the settings
// widget first, then each child and its own in order; the first is the
// blend mode. Changes nothing.
std::vector<QComboBox*> controls2(StyleDialog* dialog);
// In the smart-object section: the quiet notes of a text read from Photoshop
// (a missing font and a straightened warp said once), a no-op edit, the notes
// kept in a native file, and three layer-style details kept in both formats.
void textNotesAndStyles112(CheckDriver& driver);
// Undo and Redo in the middle of a drag or a stroke, a crop click that hardly
// moves, the crop and flip carrying the Quick Mask and the work path, the step
// limit, Merge Down, Rasterize, deleting a group, picked layers after Undo, a
// paste from far out and the file checks ("audit.psb", "audit-style.vinpic"
// and the folder "audit-blocked.vinpic" stay in the report folder); then
// checkUp113c.
void checkUp113b(CheckDriver& driver);
// Layer via Copy and Cut, Reselect, Merge Visible, Duplicate, Revert's key, a
// Save As refused over a picture open elsewhere ("audit-open-elsewhere.vinpic"
// stays), Delete during Free Transform and the History panel.
void checkUp113c(CheckDriver& driver);
// The final audit's first half, in its section: a broken file, the Export As
// cap, the details Save keeps, and originals the first Save does not write
// over. The fixtures and saved files go into the folder.
void auditFiles115(const std::filesystem::path& folder);
// Each file named after the folder on the command line opened as a sample,
// compared with its stored preview, painted on, saved and reopened.
void samples();

// The areas the environment variable PICTURE_SELFTEST_ONLY names alone
// ("position:<n>" runs one position of the order alone).
const Position& guidePosition();

// What the runner takes from the world, replaceable by tests.
struct Setup {
    // The run order; an empty one means fullOrder().
    std::vector<Position> order;
    std::chrono::steady_clock::duration limit = std::chrono::seconds(1200);
    // How long after the limit the watchdog stops waiting for the main thread.
    std::chrono::steady_clock::duration grace = std::chrono::seconds(10);
    std::chrono::steady_clock::duration startDelay = std::chrono::milliseconds(100);
    std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
    std::function<std::chrono::system_clock::time_point()> date = [] { return std::chrono::system_clock::now(); };
    // Ends the process; tests record the status instead, and the run stops.
    std::function<void(int status)> exit;
    std::function<std::optional<std::string>(const char* name)> environment;
    // The version for the header, "?" when empty.
    std::string version;
    std::filesystem::path osRelease = "/etc/os-release";
    std::function<int64_t()> cores;
    std::function<uint64_t()> memory;
    // Closes every picture at the end.
    std::function<void()> closeAll;
};

// The setup of this process (tests change it before calling start or run).
Setup& setup();
// The default setup, as the program runs.
Setup standardSetup();

// Before the application object exists: for a self-check command line,
// either the usage line and status 2, or the report folder made, every
// user folder of the program pointed inside it and the settings kept in
// memory. None: carry on.
std::optional<int> prepare(const std::vector<std::string>& arguments);

// The report folder and files of a command line; none for a usage error.
struct CommandLine {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> files;
};
std::optional<CommandLine> parse(const std::vector<std::string>& arguments);
inline constexpr const char* usageLine = "usage: Vintorcraft Picture --shot <folder> [files...]";

// Takes the folder and files, arms the watchdog and starts the run from the
// event loop a moment later.
void start(const std::vector<std::string>& arguments);
// The header, the chosen areas and finish; never returns in the program.
void run();
// The summary, every picture closed, the process ended with its status.
void finish();
// Whether finish or the time-out has ended the run (tests, where exit returns).
bool ended();
// Stops the watchdog and forgets the run (tests only).
void reset();

// The two header lines.
std::string productLine(const std::string& version, std::chrono::system_clock::time_point now);
std::string systemLine(const std::filesystem::path& osRelease, int64_t cores, uint64_t memory);

// Pictures of a window (brought up to date first) or a single view, as
// <name>.png in the report folder. Nothing happens for none or on failure.
void shot(QWidget* window, const std::string& name);
void shotView(QWidget* view, const std::string& name);
// A picture as <name>.png in the report folder; nothing for a null one or on failure.
void writePicture(const QImage& picture, const std::string& name);

} // namespace vintor::SelfTest
