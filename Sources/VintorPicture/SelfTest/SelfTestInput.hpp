#pragma once

// What the self-checks drive the application with: mouse events made in
// process and handed straight to the canvas or a view, key presses, command
// validation, waits that turn the event loop, and opening and saving through
// the document machinery. Points on a picture are picture pixels; each event
// maps its point through the canvas's view as it is at that moment, so a
// drag that scrolls or zooms keeps landing on the points it was given.
// Main thread only.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include <QPointF>
#include <Qt>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenuBar;
class QMouseEvent;
class QWidget;

namespace vintor {
class Document;
class PictureDocument;
class PictureWindowController;
} // namespace vintor

namespace vintor::SelfTest {

enum class MouseType { down, dragged, up };

// Modifier keys in the stored form's bits (KeyCombo's shiftFlag, controlFlag,
// optionFlag, commandFlag), as Qt's modifiers: Command is Ctrl, Option Alt,
// Control Meta.
Qt::KeyboardModifiers modifiers(uint64_t flags);

// A left-button mouse event for the controller's canvas at a picture point,
// carrying its pressure. Null when the controller has no canvas.
std::unique_ptr<QMouseEvent> event(MouseType type, PictureWindowController& controller, QPointF point, float pressure,
                                   uint64_t flags = 0);
// A press at from, steps drags each a step further (the last on to), and a
// release at to with pressure 0. steps below 1 count as 1.
void drag(PictureWindowController& controller, QPointF from, QPointF to, float pressure, int64_t steps,
          uint64_t flags = 0);
// A press at the first point, a drag to each next one, and a release at the
// last with pressure 0.
void dragThrough(PictureWindowController& controller, const std::vector<QPointF>& points, float pressure,
                 uint64_t flags = 0);
// A press and a release at one picture point, both with pressure 1.
void click(PictureWindowController& controller, QPointF point, uint64_t flags = 0);
// The same on a window as a check holds it; nothing once it has gone.
void drag(const CheckWindow& window, QPointF from, QPointF to, float pressure, int64_t steps, uint64_t flags = 0);
void click(const CheckWindow& window, QPointF point, uint64_t flags = 0);
void keyDown(const CheckWindow& window, const std::string& characters, int64_t keyCode, uint64_t flags = 0);
PointerInfo toolPointer(const CheckWindow& window, ToolPoint at, bool shift = false);
std::string statusLine(const CheckWindow& window);
// A mouse event for the window's canvas, as the controller's; null once the window has gone.
std::unique_ptr<QMouseEvent> event(MouseType type, const CheckWindow& window, QPointF point, float pressure,
                                   uint64_t flags = 0);
// A press with pressure 1 and a release with pressure 0 at a point of any view
// (the view's own coordinates).
void press(QWidget* view, QPointF point, uint64_t flags = 0);
// A press at from, steps drags each a step further (the last on to) and a release
// at to, at points of any view (its own coordinates). steps below 1 count as 1.
void drag(QWidget* view, QPointF from, QPointF to, int64_t steps, uint64_t flags = 0);
// A press with pressure 1 at a point of any view (its own coordinates) whose
// release never comes.
void pressDown(QWidget* view, QPointF point, uint64_t flags = 0);

// The Qt key of a desktop key code of the stored form (0 is A, 36 Return, 49
// Space, 51 Delete, 53 Escape, 123 to 126 the arrows...); Key_unknown for a
// code the table lacks.
Qt::Key qtKey(int64_t keyCode);
// One key-down on the controller's canvas with these characters, not a
// repeat; nothing without a window. A code the table lacks takes the key of
// its single character.
void keyDown(PictureWindowController& controller, const std::string& characters, int64_t keyCode, uint64_t flags = 0);
// A key typed on a view as the desktop hands one over: the shortcut override
// to the focused view first, then the press to the view, going up its parents
// until taken. True when the press was taken; false for no view.
bool keyTyped(QWidget* view, const std::string& characters, int64_t keyCode, uint64_t flags = 0);

// The title the window gives a command after validating it; none when the
// command is disabled.
std::optional<std::string> validate(PictureWindowController& controller, const std::string& action, int64_t tag = 0);

// The menu bar of the window's main window; with no window, the active main
// window's, else the first shown one's: the nearest thing to a main menu this
// desktop has. Null without one.
QMenuBar* mainMenuBar(QWidget* window);
// The item of that menu bar at these titles as the user reads them ("Image",
// "Image Rotation", "Arbitrary…"). Null when a title is missing.
QAction* menuItem(QWidget* window, const std::vector<std::string>& titles);

// Asks until first, then turns the event loop in whole 0.02 s slices until it
// holds or the seconds have passed (SharedChecks::waitUntil, bounded as it
// says). True when it held; the caller judges the outcome.
bool wait(double seconds, const std::function<bool()>& until);
// Turns the event loop for the seconds.
void spin(double seconds);
// Shows the picture in a window as the check driver does, then waits at most
// 5 s for the window to show and draw: the window's model, or null (and the
// failed check "a window opens") when no window came.
PictureWindowModel* showPicture(CheckDriver& driver, CheckWindow& handle, std::shared_ptr<Document> picture);
// Deletes the objects whose deletion was deferred: the run never returns to
// the outer event loop that would.
void flushDeletions();
// The version order of a release's checks: release is read as after previous,
// the build's version is too, and the release module holds that same version.
bool versionAfter(const std::string& release, const std::string& previous);

// Opens a file as the Open command does and shows it, waiting at most the
// seconds for the reading and at most 5 s more for its window to show and
// draw. An error leaves the note "could not open <name>: <reason>"; none for
// an error, a time-out or a picture already closed again. A picture that
// arrives after the time-out is closed again at once and notes nothing.
PictureDocument* open(const std::filesystem::path& file, double seconds = 20);
// Save As into the file as the type identifier; an error leaves the note
// "save failed: <error>" and gives false.
bool saveAs(PictureDocument& document, const std::filesystem::path& file, const std::string& type);
// The document saved as folder/stem.vinpic and as folder/stem.psd, each read
// back: the native file and the Photoshop file, null for a save or a read that failed.
std::pair<std::shared_ptr<Document>, std::shared_ptr<Document>> savedAndReopened(const Document& doc,
                                                                                 const std::filesystem::path& folder,
                                                                                 const std::string& stem);

// A pointer record at the picture point for a tool's own down, move and up,
// as the canvas would hand it over (pressure 1, one click).
PointerInfo toolPointer(const PictureWindowController* controller, ToolPoint at, bool shift = false);

// The same size and the same pixel values.
bool flatEqual(const Bitmap32& a, const Bitmap32& b);

// What the window's status line shows: the tool's hint or a message; empty
// without a status bar.
std::string statusLine(const PictureWindowController& controller);

} // namespace vintor::SelfTest
