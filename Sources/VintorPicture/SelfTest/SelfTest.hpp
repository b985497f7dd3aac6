#pragma once

// Self-check mode ("--shot <folder> [files...]"): the application checks
// itself in-process, writes report.txt and window pictures into the folder
// and ends with a status: 0 every check passed, 1 a check failed, 2 usage,
// 3 the run timed out. The report itself is Shared/App/SelfTestReport.

#include "VintorPicture/Shared/App/SelfTestReport.hpp"

#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;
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
// The check areas of their own, each writing one section of the report.
// The first checks: a new picture in a window, brush, pressure and eraser,
// undo and redo, the Layers panel. Their picture is left open.
void firstChecks(CheckDriver& driver);
// The first checks' picture, kept for the closing checks; null once closed.
extern QPointer<PictureDocument> firstPicture;
// The marquees, lassos and wand by pointer events, the Select menu, painting,
// clearing, filling, copying and moving inside a selection, the locks, the
// Eyedropper and the basic Layer commands, on a picture it closes again; and
// that no keys were added to the settings.
void selectionsAndLayers(CheckDriver& driver);
// Adjustments with and without sheets, Auto Tone, an adjustment layer with
// the Properties panel, Grayscale over it, the Image menu and the Crop tool.
void adjustmentsAndImage(CheckDriver& driver);
// The inspector's Color, Swatches, Navigator and Info pages, the History tab,
// and align, distribute, move, duplicate, group, merge and delete on several
// picked layers at once.
void panelsAndLayers(CheckDriver& driver);
// The Filter menu's shape and the menus' order, a filter's sheet with its
// live preview, Cancel, OK and Last Filter, every filter as one step,
// Shadows/Highlights, and Liquify's Forward Warp.
void filtersAndLiquify(CheckDriver& driver);
// The painting and retouching tools by real pointer events on one picture:
// the toolbox's slots, Clone Stamp, History Brush, the toning tools, Blur,
// Smudge, the erasers, the Paint Bucket, the Gradient, Edit > Stroke, the
// brush presets, the healing tools, Content-Aware Fill and Red Eye.
void retouchTools(CheckDriver& driver);
// Type, shapes and the Pen with their path commands, Free Transform with its
// modes and one-shot transforms, Transform Selection and the Layer Style
// dialog, then all of it saved and read back. Closes its picture.
void vectorAndTransform(CheckDriver& driver);
// Object and Quick Selection with their key, Select Subject, Refine Edge,
// Remove Background, the Quick Mask's undo and redo, and a Photoshop file
// saved and opened again, on a noisy disc.
void smartSelection(CheckDriver& driver);
// A 16000 x 12000 picture in a window: the screen cache's overview, its
// full-size pieces where the view looks, its memory while the view wanders,
// and a change and a brush stroke showing in both. Closes its picture.
void hugeCanvas(CheckDriver& driver);
// The canvas's scroll bars, its right-click menu with and without a
// selection, the brush popover, and the Layer Style dialog marking the page
// it shows, on a 1600 x 1000 picture it closes again.
void canvasExtras(CheckDriver& driver);
// Blending Options in the Layer Style dialog (live, Cancel, OK as one step),
// a second picture as a tab, and the opening notice. Closes its pictures.
void polish110(CheckDriver& driver);
// The pop-up buttons under a Layer Style dialog's settings, the settings
// widget first, then each child and its own in order; the first is the
// blend mode. Changes nothing.
std::vector<QComboBox*> controls2(StyleDialog* dialog);
// View and files: rulers, guides, the grid and snapping, the Settings
// window's effect, the print page and Export As, on a picture of its own.
void viewAndFiles(CheckDriver& driver);
// The Histogram page counting the whole picture and the active layer alone,
// by channel, and following the picture as it changes.
void histogram144(CheckDriver& driver);
// The brush engine's Scattering, Color Dynamics, Texture and Dual Brush on
// sample strokes, and the Brush Settings sheet: its button, Window menu item
// and key, its sections, and Cancel putting the brush back.
void brushExtras143(CheckDriver& driver);
// The Window menu's panel items and keys, workspaces, a menu key changed,
// taken, kept, read back and put back, the keys a command may take, and the
// Keyboard Shortcuts editor. Puts back every setting, workspace and key.
void workspaces145(CheckDriver& driver);
// Fill opacity and Blend If on pictures in memory, two of them in a window.
void blending132(CheckDriver& driver);
// History snapshots on a window: the first one, New Snapshot, showing one,
// Undo from it, a change made from it, the History Brush painting back from
// it, New Document from it, renaming and deleting.
void snapshots134(CheckDriver& driver);
void links133(CheckDriver& driver); // Linked layers moved, nudged and kept in files; the Layers panel's filter.
// The keys of the path tools, the Curvature Pen, Path and Direct Selection,
// then the Paths tab: saving, a new path, choosing, Make Work Path, the native
// file, undo, Image Size, Delete and hiding. Closes its picture.
void paths129(CheckDriver& driver);
// Equalize, Replace Color and Match Color run by the engine on pictures of
// known colours, then through the Image > Adjustments menu and its sheets.
void colourAdjust137(CheckDriver& driver);
// The Pencil's hard edges and Auto Erase, Color Replacement, the Pattern
// Stamp with and without Aligned, and their toolbox buttons, by real drags.
void moreTools140(CheckDriver& driver);
// The Ruler measuring a line and Straighten Layer, the Mixer Brush's Dry and
// Very Wet mixes and Clean off, and their toolbox buttons.
void rulerMixer141(CheckDriver& driver);
// The Frame tool's rectangle and circle, Place Embedded filling a frame, the
// filled frame moved, both kept in a native file, and the tool's own button.
// Closes its picture.
void frames142(CheckDriver& driver);
// The Content-Aware Move tool's Move and Extend modes by a drag on a window.
// Closes its pictures.
void contentMove126(CheckDriver& driver);
// Puppet Warp and Perspective Warp through their sheets' hooks on windows of
// their own: pins bending a bar, a raised corner, Straighten and Level.
// Closes its pictures.
void warps128(CheckDriver& driver);
// The Crop tool's Straighten, plain and content-aware, Image Rotation >
// Arbitrary, and a custom crop ratio. Closes its pictures.
void straighten130(CheckDriver& driver);
// The Perspective Crop tool on a sign seen at an angle: a drawn frame dragged
// onto it, clicked corners, a size given, a crossed frame. Closes its pictures.
void perspectiveCrop131(CheckDriver& driver);
// The Lens Correction filter's sliders on made-up pictures, then the filter
// through the Filter menu and its sheet on a window of its own.
void lens136(CheckDriver& driver);
void channels135(CheckDriver& driver); // Alpha channels: saved, loaded, shown, painted, kept in files, resized, deleted.
// The start window: sizes, the clipboard card, recent cards with thumbnails
// and dates, a small window, the pictures its cards make, Remove from list,
// Clear, and an opened picture joining the list.
void startScreen114(CheckDriver& driver);
// Smart objects of 1.12: one source drawn into four corners, shared through a
// Photoshop and a native file, and treated as a smart object by the window's
// transforms, tools and commands; then textNotesAndStyles112 in its section.
void smartObjects112(CheckDriver& driver);
// In the smart-object section: the quiet notes of a text read from Photoshop
// (a missing font and a straightened warp said once), a no-op edit, the notes
// kept in a native file, and three layer-style details kept in both formats.
void textNotesAndStyles112(CheckDriver& driver);
// The release check-up, one section in three parts, each on a picture of its
// own that it closes again: Free Transform meeting commands and carrying a
// selection, a mask, a warp point and a text's drawing, typing kept through a
// menu command, the erasers on locked transparency and the Move tool's copy;
// then checkUp113b.
void checkUp113(CheckDriver& driver);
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
// The final audit: its files first (auditFiles115), then the undo budget
// shared by the open pictures and the recovery copies a changed picture gets,
// brings back, and loses to a save or a close.
void audit115(CheckDriver& driver);
// Rotate View on a window: the tool, the View menu, a quarter turn fitted,
// the rulers, and a brush dab, the selection outline and guides where a
// turned view shows them. Closes its picture.
void rotateView119(CheckDriver& driver);
// The final audit's first half, in its section: a broken file, the Export As
// cap, the details Save keeps, and originals the first Save does not write
// over. The fixtures and saved files go into the folder.
void auditFiles115(const std::filesystem::path& folder);
// The desktop side over the shared recovery, saving and Recent: the open
// windows as recovery sees them, a copy reopened in its own window, a CMYK
// JPEG's Save a Copy panel, the undo budget, the Recent rules and the start
// window's cards.
void desktopSide193(CheckDriver& driver);
// Help > Keyboard Shortcuts against the shared shortcut list, and the menu
// bar's keys against the shared menu table's.
void shortcutsAsData191(CheckDriver& driver);
// The layers panel's badge words from the shared LayerBadges, and the
// guides' reach.
void portability192(CheckDriver& driver);
// The Library's looks, patterns and overlays, and two overlays placed.
void library152(CheckDriver& driver);
// The closing checks on the first checks' picture: zoom and pan, saving and
// reopening, Export As, speed, and last the samples.
void closingChecks(CheckDriver& driver);
// Each file named after the folder on the command line opened as a sample,
// compared with its stored preview, painted on, saved and reopened.
void samples();

// The parity sweep: the commands of a fixed table in their menus with their
// keys and in its order, Close All and the adjustment layers' submenu.
void parity180(CheckDriver& driver);
// The live menu bar against the menu data it is made from, item by item,
// and every command of the data answered by the registry.
void menusAsData182(CheckDriver& driver);
// Each tool's options bar against the tool's option items, word for word.
void optionsAsData182(CheckDriver& driver);
// PDF and SVG files listed, opened as pictures and placed as smart objects.
void vectorFiles203(CheckDriver& driver);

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
// either the usage line and status 2, or the report folder made and every
// user folder of the program pointed inside it. None: carry on.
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

} // namespace vintor::SelfTest
