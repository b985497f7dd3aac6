/*
 * Drives the running application in-process: picture points and key codes become Qt events sent
 * synchronously to a widget, and files and menus are reached through the program's own objects.
 * The canvas helpers first make the canvas accept event pressure, then build each event just
 * before sending it, so a handler's change to the view counts for the next point. Handlers may
 * destroy the widget they run in, so a multi-event gesture holds its target in a QPointer and
 * stops once that is null. Opening and waiting turn the event loop, so state is looked up again
 * afterwards. The forms taking a CheckWindow find its controller and pass the call on.
 */
#include "VintorPicture/SelfTest/SelfTestInput.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"

#include "VintorPicture/Window/MenuBarBuilder.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorRelease/Release.hpp"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <cstring>
#include <map>

namespace vintor::SelfTest {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds of the system's uptime, as the events' time stamps.
quint64 uptime() {
    // The steady clock never runs backwards, so a later event's stamp is never below an earlier
    // one's, even if the system's date is changed between them.
    return quint64(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

// The canvas takes the made events' pressure while the helpers drive it.
class EventPressure {
public:
    // The canvas must already have its input, which is dereferenced here without a test. The
    // former flag is kept rather than assumed false, so one guard inside another restores the
    // right value.
    explicit EventPressure(CanvasView& canvas) : input(canvas.input), was(canvas.input->useEventPressure) {
        input->useEventPressure = true;
    }
    ~EventPressure() {
        // A handler may have closed the window during the gesture. The QPointer is null then and
        // there is nothing left to restore.
        if (input) input->useEventPressure = was;
    }
    // A copy would put the old flag back when it ended, while the first guard's gesture was still
    // running.
    EventPressure(const EventPressure&) = delete;
    EventPressure& operator=(const EventPressure&) = delete;

private:
    QPointer<CanvasInput> input;
    bool was;
};

// Owns the event for the length of the call: sendEvent returns only after the handlers have run
// and does not take the event over. A null event, as made for a controller without a canvas, is
// skipped.
void sendTo(QWidget* receiver, std::unique_ptr<QMouseEvent> made) {
    if (receiver && made) QCoreApplication::sendEvent(receiver, made.get());
}

std::unique_ptr<QMouseEvent> viewEvent(MouseType type, QWidget& view, QPointF local, float pressure, uint64_t flags) {
    static const std::map<MouseType, QEvent::Type> types = {{MouseType::down, QEvent::MouseButtonPress},
                                                            {MouseType::dragged, QEvent::MouseMove},
                                                            {MouseType::up, QEvent::MouseButtonRelease}};
    // Qt keeps the button that caused an event apart from the buttons held after it. A press is
    // left with left held, a drag is no button with left held, and a release is left with nothing
    // held.
    const Qt::MouseButton button = type == MouseType::dragged ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == MouseType::up ? Qt::NoButton : Qt::LeftButton;
    auto made = std::make_unique<PressureMouseEvent>(types.at(type), local, view.mapToGlobal(local), button, held,
                                                     modifiers(flags), pressure);
    made->setTimestamp(uptime());
    return made;
}

} // namespace

// Each bit is tested by itself, so combinations add up: commandFlag with shiftFlag gives Ctrl and
// Shift. Bits other than these four are ignored, and 0 gives no modifier.
Qt::KeyboardModifiers modifiers(uint64_t flags) {
    Qt::KeyboardModifiers mods;
    if (flags & KeyCombo::commandFlag) mods |= Qt::ControlModifier;
    if (flags & KeyCombo::optionFlag) mods |= Qt::AltModifier;
    if (flags & KeyCombo::controlFlag) mods |= Qt::MetaModifier;
    if (flags & KeyCombo::shiftFlag) mods |= Qt::ShiftModifier;
    return mods;
}

// Mouse

std::unique_ptr<QMouseEvent> event(MouseType type, PictureWindowController& controller, QPointF point, float pressure,
                                   uint64_t flags) {
    CanvasView* canvas = controller.canvas;
    if (!canvas) return nullptr;
    // Through the view as it is now, then turned as the screen shows it.
    const QPointF local = canvas->toDisplay(canvas->toView(point));
    return viewEvent(type, *canvas, local, pressure, flags);
}

void drag(PictureWindowController& controller, QPointF from, QPointF to, float pressure, int64_t steps,
          uint64_t flags) {
    steps = std::max<int64_t>(1, steps);
    // Holds steps + 1 points, the start included, because dragThrough takes its first point as the
    // press and the rest as drags.
    std::vector<QPointF> points{from};
    for (int64_t i = 1; i <= steps; ++i) {
        const double t = double(i) / double(steps);
        // From x 0 to x 100 in 4 steps the drags land on 25, 50, 75 and 100. The last one takes
        // the end point itself, so rounding cannot leave it slightly off.
        points.push_back(i == steps ? to : QPointF(from.x() + (to.x() - from.x()) * t, from.y() + (to.y() - from.y()) * t));
    }
    dragThrough(controller, points, pressure, flags);
}

void dragThrough(PictureWindowController& controller, const std::vector<QPointF>& points, float pressure,
                 uint64_t flags) {
    if (!controller.canvas || points.empty()) return;
    // The press or a drag can close the window. The loop and the release test this pointer before
    // they send anything more.
    QPointer<CanvasView> canvas(controller.canvas);
    EventPressure taken(*canvas);
    // A list of one point gives a press and a release with no drag between them.
    sendTo(canvas, event(MouseType::down, controller, points.front(), pressure, flags));
    for (size_t i = 1; i < points.size() && canvas; ++i)
        sendTo(canvas, event(MouseType::dragged, controller, points[i], pressure, flags));
    if (canvas) sendTo(canvas, event(MouseType::up, controller, points.back(), 0, flags));
}

void click(PictureWindowController& controller, QPointF point, uint64_t flags) {
    if (!controller.canvas) return;
    QPointer<CanvasView> canvas(controller.canvas);
    EventPressure taken(*canvas);
    sendTo(canvas, event(MouseType::down, controller, point, 1, flags));
    if (canvas) sendTo(canvas, event(MouseType::up, controller, point, 1, flags));
}

void press(QWidget* view, QPointF point, uint64_t flags) {
    if (!view) return;
    QPointer<QWidget> target(view);
    sendTo(target, viewEvent(MouseType::down, *view, point, 1, flags));
    // The press may have deleted the view, as a button that closes its dialog can, so the release
    // goes through the guarded pointer and not through view.
    if (target) sendTo(target, viewEvent(MouseType::up, *target, point, 0, flags));
}

void pressDown(QWidget* view, QPointF point, uint64_t flags) {
    if (view) sendTo(view, viewEvent(MouseType::down, *view, point, 1, flags));
}

// Unlike the canvas form, this takes no EventPressure, so even when the view is a canvas its
// input's pressure setting stays as it was.
void drag(QWidget* view, QPointF from, QPointF to, int64_t steps, uint64_t flags) {
    if (!view) return;
    steps = std::max<int64_t>(steps, 1);
    QPointer<QWidget> target(view);
    sendTo(target, viewEvent(MouseType::down, *view, from, 1, flags));
    for (int64_t i = 1; i <= steps && target; ++i)
        sendTo(target, viewEvent(MouseType::dragged, *target, from + (to - from) * (double(i) / double(steps)), 1, flags));
    if (target) sendTo(target, viewEvent(MouseType::up, *target, to, 0, flags));
}

// Keys

Qt::Key qtKey(int64_t keyCode) {
    // The desktop key codes of a US keyboard the stored form uses.
    static const std::map<int64_t, Qt::Key> keys = {
        {0, Qt::Key_A},          {1, Qt::Key_S},          {2, Qt::Key_D},           {3, Qt::Key_F},
        {4, Qt::Key_H},          {5, Qt::Key_G},          {6, Qt::Key_Z},           {7, Qt::Key_X},
        {8, Qt::Key_C},          {9, Qt::Key_V},          {11, Qt::Key_B},          {12, Qt::Key_Q},
        {13, Qt::Key_W},         {14, Qt::Key_E},         {15, Qt::Key_R},          {16, Qt::Key_Y},
        {17, Qt::Key_T},         {18, Qt::Key_1},         {19, Qt::Key_2},          {20, Qt::Key_3},
        {21, Qt::Key_4},         {22, Qt::Key_6},         {23, Qt::Key_5},          {24, Qt::Key_Equal},
        {25, Qt::Key_9},         {26, Qt::Key_7},         {27, Qt::Key_Minus},      {28, Qt::Key_8},
        {29, Qt::Key_0},         {30, Qt::Key_BracketRight}, {31, Qt::Key_O},       {32, Qt::Key_U},
        {33, Qt::Key_BracketLeft}, {34, Qt::Key_I},       {35, Qt::Key_P},          {36, Qt::Key_Return},
        {37, Qt::Key_L},         {38, Qt::Key_J},         {39, Qt::Key_Apostrophe}, {40, Qt::Key_K},
        {41, Qt::Key_Semicolon}, {42, Qt::Key_Backslash}, {43, Qt::Key_Comma},      {44, Qt::Key_Slash},
        {45, Qt::Key_N},         {46, Qt::Key_M},         {47, Qt::Key_Period},     {48, Qt::Key_Tab},
        {49, Qt::Key_Space},     {50, Qt::Key_QuoteLeft}, {51, Qt::Key_Backspace},  {53, Qt::Key_Escape},
        {76, Qt::Key_Enter},     {96, Qt::Key_F5},        {97, Qt::Key_F6},         {98, Qt::Key_F7},
        {99, Qt::Key_F3},        {100, Qt::Key_F8},       {101, Qt::Key_F9},        {103, Qt::Key_F11},
        {109, Qt::Key_F10},      {111, Qt::Key_F12},      {115, Qt::Key_Home},      {116, Qt::Key_PageUp},
        {117, Qt::Key_Delete},   {118, Qt::Key_F4},       {119, Qt::Key_End},       {120, Qt::Key_F2},
        {121, Qt::Key_PageDown}, {122, Qt::Key_F1},       {123, Qt::Key_Left},      {124, Qt::Key_Right},
        {125, Qt::Key_Down},     {126, Qt::Key_Up}};
    // Looking a code up adds nothing to the table. Key_unknown is also the signal on which keyDown
    // falls back to the typed character.
    auto found = keys.find(keyCode);
    return found == keys.end() ? Qt::Key_unknown : found->second;
}

void keyDown(PictureWindowController& controller, const std::string& characters, int64_t keyCode, uint64_t flags) {
    if (!controller.window || !controller.canvas) return;
    const QString text = QString::fromStdString(characters);
    Qt::Key key = qtKey(keyCode);
    if (key == Qt::Key_unknown) {
        // Qt's letter keys have the values of the capital letters, hence the upper case: code 10
        // is not in the table, so with "a" it becomes U+0041, which is Key_A. Counting whole code
        // points lets a character outside the basic plane count as one. Empty text, or "ß", which
        // turns into "SS", leaves the key unknown.
        const QList<uint> scalars = text.toUpper().toUcs4();
        if (scalars.size() == 1) key = Qt::Key(scalars.front());
    }
    QKeyEvent made(QEvent::KeyPress, key, modifiers(flags), text, false);
    made.setTimestamp(uptime());
    // Goes to the canvas whichever widget has the focus. Only the press is made; no key release
    // follows it.
    QCoreApplication::sendEvent(controller.canvas, &made);
}

bool keyTyped(QWidget* view, const std::string& characters, int64_t keyCode, uint64_t flags) {
    if (!view) return false;
    // Qt puts a made press's shortcut override to the focused view first, as
    // it does for a key from the keyboard.
    QKeyEvent press(QEvent::KeyPress, qtKey(keyCode), modifiers(flags), QString::fromStdString(characters), false);
    press.setTimestamp(uptime());
    QCoreApplication::sendEvent(view, &press);
    // The event lives on this stack frame, so its answer can be read even if the key closed the
    // view. There is no fallback to the characters here: a code outside the table is sent as
    // Key_unknown.
    return press.isAccepted();
}

// Commands

std::optional<std::string> validate(PictureWindowController& controller, const std::string& action, int64_t tag) {
    // A scratch item stands in for the menu's own, so validating changes no real menu. It starts
    // with an empty title, so an enabled command whose validation sets none gives an empty string,
    // which differs from no value.
    QAction item(QString(), nullptr);
    if (!controller.validate(CommandInfo{action, tag, {}}, &item)) return std::nullopt;
    return item.text().toStdString();
}

// Waits

QMenuBar* mainMenuBar(QWidget* window) {
    const auto barOf = [](QWidget* top) -> QMenuBar* {
        auto* main = qobject_cast<QMainWindow*>(top);
        // Asks for menuWidget because QMainWindow::menuBar() would create an empty bar where there
        // is none. Hidden main windows do not count.
        return main && main->isVisible() ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr;
    };
    // A given window is the only one looked at: if its top-level window has no bar the answer is
    // null, with no fallback to another window.
    if (window) return barOf(window->window());
    if (QMenuBar* bar = barOf(QApplication::activeWindow())) return bar;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QMenuBar* bar = barOf(top)) return bar;
    return nullptr;
}

QAction* menuItem(QWidget* window, const std::vector<std::string>& titles) {
    QMenuBar* bar = mainMenuBar(window);
    if (!bar || titles.empty()) return nullptr;
    QList<QAction*> entries = bar->actions();
    QAction* found = nullptr;
    // Goes down one menu level for each title, with entries holding the actions of the level being
    // searched. For "Image", "Image Rotation", "Arbitrary…" that is the bar, then the Image menu,
    // then its submenu.
    for (const std::string& title : titles) {
        // Cleared at each level, or a title missing deeper down would return the parent item found
        // before it.
        found = nullptr;
        for (QAction* entry : entries)
            if (MenuBarBuilder::plainText(entry->text()).toStdString() == title) {
                // The first match wins where two items of one menu read the same.
                found = entry;
                break;
            }
        if (!found) return nullptr;
        // An item without a submenu leaves an empty list, so any further title ends in null.
        entries = found->menu() ? found->menu()->actions() : QList<QAction*>();
    }
    return found;
}

bool wait(double seconds, const std::function<bool()>& until) { return SharedChecks::waitUntil(seconds, until); }

// With no condition to meet, only the time limit ends the wait.
void spin(double seconds) { wait(seconds, nullptr); }

PictureWindowModel* showPicture(CheckDriver& driver, CheckWindow& handle, std::shared_ptr<Document> picture) {
    handle = driver.show(std::move(picture));
    if (PictureWindowController* c = QtCheckDriver::controller(handle)) waitUntilDrawn(5, c->window);
    // Asked for after the wait, which turns the event loop: a window that closed meanwhile is then
    // reported as missing.
    PictureWindowModel* model = driver.model(handle);
    if (!model) check(false, "a window opens");
    return model;
}

// The fixed number of rounds ends the call even if deletions keep deferring others. Plain pointers
// to objects already marked for deletion dangle afterwards, so callers need a QPointer for what
// they still look at.
void flushDeletions() {
    // A deletion may defer more (a document's window goes after the document).
    for (int round = 0; round < 4; ++round) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool versionAfter(const std::string& release, const std::string& previous) {
    // The release and the build are each compared with previous but not with each other. With
    // previous 1.2, release 1.3 and build 1.5 the order holds, while a build equal to previous
    // fails.
    const std::string& version = PictureRelease::bundleVersion;
    return ReleaseApp::compare(release, previous) > 0 && ReleaseApp::compare(version, previous) > 0 &&
           ReleaseApp::version() == version;
}

// Files

namespace {

// Rethrowing is how the type behind an exception_ptr is found out. The pointer must not be null:
// open calls this only when it was given an error, and saveAs only inside a handler.
std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DocumentError& e) {
        // A DocumentError is tried first so that its reason follows the message after a space; an
        // empty reason adds no trailing space.
        return e.reason.empty() ? e.what() : std::string(e.what()) + " " + e.reason;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

} // namespace

PointerInfo toolPointer(const PictureWindowController* controller, ToolPoint at, bool shift) {
    PointerInfo info;
    info.doc = at;
    // Without a controller there is no view to map through, so the view position is the picture
    // point itself.
    info.view = controller ? controller->toView(at) : at;
    info.shift = shift;
    return info;
}

PictureDocument* open(const std::filesystem::path& file, double seconds) {
    // Shared with the completion, which may come after this call gave up.
    struct Opening {
        bool done = false;
        bool abandoned = false;
        QPointer<PictureDocument> kept;
    };
    auto opening = std::make_shared<Opening>();
    const std::string name = file.filename().string();
    PictureDocumentController::shared().openDocument(
        file, true, [opening, name](PictureDocument* document, bool already, const std::exception_ptr& error) {
            // Too late: the picture this call would have shown goes again, so
            // no window is left that no check knows of.
            if (opening->abandoned) {
                // A picture that was already open before this call belongs to someone else and is
                // left open.
                if (document && !already) document->close();
                return;
            }
            if (error)
                note("could not open " + name + ": " + errorText(error));
            else
                opening->kept = document;
            // Set after an error too, so the wait ends at once and does not run out its seconds.
            opening->done = true;
        });
    wait(seconds, [&] { return opening->done; });
    // Also set after a success, where it changes nothing because the completion has already run.
    opening->abandoned = true;
    // The new window lays itself out and draws.
    if (PictureDocument* kept = opening->kept.data())
        if (PictureWindowController* c = kept->pictureController()) waitUntilDrawn(5, c->window);
    // Read from the guarded pointer again, since waiting for the drawing turns the event loop and
    // the picture may have been closed in it.
    return opening->kept.data();
}

bool saveAs(PictureDocument& document, const std::filesystem::path& file, const std::string& type) {
    try {
        document.saveToURL(file, type, SaveOperation::saveAs);
        return true;
    } catch (const std::exception&) {
        // Passes on the exception in flight and not just its message, so errorText can still
        // recognise a DocumentError and add its reason.
        note("save failed: " + errorText(std::current_exception()));
        return false;
    }
}

std::string statusLine(const PictureWindowController& controller) {
    return controller.statusBar ? controller.statusBar->message().toStdString() : std::string();
}

bool flatEqual(const Bitmap32& a, const Bitmap32& b) {
    // Sizes are compared side by side because the count alone would not do: 2 by 3 and 3 by 2 both
    // have 6 pixels.
    if (a.w != b.w || a.h != b.h) return false;
    // Two empty pictures of the same size are equal, and this returns before their pixel pointers
    // are handed to memcmp, which must not get null even for zero bytes.
    if (a.count() <= 0) return true;
    // Exact, with no tolerance: one bit of difference in one channel of one pixel makes the
    // pictures unequal.
    return std::memcmp(a.px, b.px, size_t(a.count()) * sizeof(uint32_t)) == 0;
}

std::pair<std::shared_ptr<Document>, std::shared_ptr<Document>> savedAndReopened(const Document& doc,
                                                                                 const std::filesystem::path& folder,
                                                                                 const std::string& stem) {
    // The two formats are tried separately, so a failure in one still leaves the other's result
    // for the caller to check.
    std::shared_ptr<Document> native, photoshop;
    try {
        VintorFile::save(doc, folder / (stem + ".vinpic"));
        native = ImageFiles::open(folder / (stem + ".vinpic"));
    } catch (const std::exception&) {
        native = nullptr;
    }
    try {
        // The warnings are collected because the call wants a place for them, then dropped: a save
        // that only warns still counts as a success.
        std::vector<std::string> warnings;
        Psd::save(doc, folder / (stem + ".psd"), warnings);
        photoshop = Psd::load(folder / (stem + ".psd"));
    } catch (const std::exception&) {
        photoshop = nullptr;
    }
    return {native, photoshop};
}

// On windows as checks hold them.

void drag(const CheckWindow& window, QPointF from, QPointF to, float pressure, int64_t steps, uint64_t flags) {
    // The controller is looked up anew on each call, so no stale one is kept between events.
    // Passing *c selects the controller form, not this one again.
    if (PictureWindowController* c = QtCheckDriver::controller(window)) drag(*c, from, to, pressure, steps, flags);
}

void click(const CheckWindow& window, QPointF point, uint64_t flags) {
    if (PictureWindowController* c = QtCheckDriver::controller(window)) click(*c, point, flags);
}

void keyDown(const CheckWindow& window, const std::string& characters, int64_t keyCode, uint64_t flags) {
    if (PictureWindowController* c = QtCheckDriver::controller(window)) keyDown(*c, characters, keyCode, flags);
}

PointerInfo toolPointer(const CheckWindow& window, ToolPoint at, bool shift) {
    // A window that has gone gives a null controller, which the other form accepts, so a record
    // still comes back with its view position equal to the picture point.
    return toolPointer(QtCheckDriver::controller(window), at, shift);
}

std::string statusLine(const CheckWindow& window) {
    const PictureWindowController* c = QtCheckDriver::controller(window);
    return c ? statusLine(*c) : std::string();
}

std::unique_ptr<QMouseEvent> event(MouseType type, const CheckWindow& window, QPointF point, float pressure,
                                   uint64_t flags) {
    PictureWindowController* c = QtCheckDriver::controller(window);
    return c ? event(type, *c, point, pressure, flags) : nullptr;
}

} // namespace vintor::SelfTest
