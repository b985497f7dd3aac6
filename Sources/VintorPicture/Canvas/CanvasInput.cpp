/*
 * Turns Qt mouse, pen, wheel, trackpad and key events on the canvas into tool calls and view
 * changes made through the host. Mouse and pen events are reduced to the same pointer record, and
 * press() then decides whether the gesture is a pan, a guide drag or a tool stroke. drag() and
 * release() follow that choice from the state press() left behind, so a press has to come before
 * them. Keys go to the window's tool first, and what it declines is decided by the canvas key
 * table and carried out in runKey(). Event compression is an application-wide setting, switched
 * off for a tool stroke and put back on release.
 */
#include "VintorPicture/Canvas/CanvasInput.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QStyleHints>
#include <QTabBar>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>
#include <map>

namespace vintor {

namespace {

using CanvasKeys::KeyAction;

// The compression settings as they were before a press held them off.
struct Compression {
    // True while the two values below are a saved copy waiting to be restored; otherwise they
    // carry no meaning.
    bool held = false;
    bool mouse = true;
    bool tablet = false;
};

// One record for the whole process, because the Qt attributes it saves belong to the application
// and not to one canvas.
Compression& compression() {
    static Compression state;
    return state;
}

// A key as the canvas's own key table reads it.
CanvasKeys::KeyPress tableKey(const QKeyEvent& event) {
    using Code = CanvasKeys::KeyPress::Code;
    static const std::map<int, Code> codes = {{Qt::Key_Backspace, Code::deleteKey},
                                              {Qt::Key_Delete, Code::forwardDelete},
                                              {Qt::Key_Escape, Code::escape},
                                              {Qt::Key_Space, Code::space}};
    // A key outside the table keeps the default code and is told apart by its text alone.
    CanvasKeys::KeyPress key;
    auto code = codes.find(event.key());
    if (code != codes.end()) key.code = code->second;
    key.text = CanvasKeys::keyText(event.text().toStdString());
    const Qt::KeyboardModifiers mods = event.modifiers();
    key.shift = mods & Qt::ShiftModifier;
    key.option = mods & Qt::AltModifier;
    // On macOS Qt reports Command as ControlModifier and Control as MetaModifier by default, hence
    // the crossed look. On other platforms Ctrl therefore plays the part of command.
    key.command = mods & Qt::ControlModifier;
    key.control = mods & Qt::MetaModifier;
    return key;
}

// A cursor without an entry here falls back to the arrow.
Qt::CursorShape inputCursorShape(ToolCursor cursor) {
    static const std::map<ToolCursor, Qt::CursorShape> shapes = {
        {ToolCursor::arrow, Qt::ArrowCursor},         {ToolCursor::crosshair, Qt::CrossCursor},
        {ToolCursor::openHand, Qt::OpenHandCursor},   {ToolCursor::closedHand, Qt::ClosedHandCursor},
        {ToolCursor::pointingHand, Qt::PointingHandCursor}, {ToolCursor::iBeam, Qt::IBeamCursor}};
    auto it = shapes.find(cursor);
    return it == shapes.end() ? Qt::ArrowCursor : it->second;
}

// The tools whose paths the Delete key must not clear under.
bool isPathTool(const Tool* tool) {
    // No tool counts as no path tool, so callers may pass null.
    return tool && (tool->is(Tools::pen) || tool->is(Tools::curvaturePen) || tool->is(Tools::pathSelect) ||
                    tool->is(Tools::directSelect));
}

bool isEraserPointer(const QTabletEvent& event) { return event.pointerType() == QPointingDevice::PointerType::Eraser; }

ToolPoint asToolPoint(ViewPoint p) { return {p.x, p.y}; }

} // namespace

// The key as a tool sees it. Unlike tableKey() it knows Return, Enter, Tab and the arrow keys,
// hands over the text without passing it through keyText(), and says whether the key is repeating.
ToolKey inputToolKey(const QKeyEvent& event) {
    using Code = ToolKey::Code;
    static const std::map<int, Code> codes = {
        {Qt::Key_Return, Code::returnKey}, {Qt::Key_Enter, Code::enter},       {Qt::Key_Escape, Code::escape},
        {Qt::Key_Backspace, Code::backspace}, {Qt::Key_Delete, Code::forwardDelete}, {Qt::Key_Tab, Code::tab},
        {Qt::Key_Space, Code::space},      {Qt::Key_Left, Code::left},         {Qt::Key_Right, Code::right},
        {Qt::Key_Up, Code::up},            {Qt::Key_Down, Code::down}};
    ToolKey key;
    auto code = codes.find(event.key());
    if (code != codes.end()) key.code = code->second;
    key.text = event.text().toStdString();
    const Qt::KeyboardModifiers mods = event.modifiers();
    key.shift = mods & Qt::ShiftModifier;
    key.option = mods & Qt::AltModifier;
    key.command = mods & Qt::ControlModifier;
    key.control = mods & Qt::MetaModifier;
    key.repeat = event.isAutoRepeat();
    return key;
}

// The canvas is the QObject parent, so this object is deleted along with it. Double clicks are
// counted with the platform's own interval and distance.
CanvasInput::CanvasInput(QWidget* canvas, CanvasInputHost& host)
    : QObject(canvas), canvas(canvas), host(host),
      clicks(QGuiApplication::styleHints()->mouseDoubleClickInterval(),
             QGuiApplication::styleHints()->mouseDoubleClickDistance()) {
    // Lets the canvas take the keyboard by click and by Tab; without a focus policy keys would not
    // reach it that way.
    canvas->setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is held and hover() would never run for
    // a mouse. The tablet attribute below does the same for a pen.
    canvas->setMouseTracking(true);
    canvas->setAttribute(Qt::WA_TabletTracking);
    // Qt sends pen proximity events to the application object and not to a widget, so
    // eventFilter() has to sit there to see them.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

CanvasInput::~CanvasInput() {
    // A canvas closed in the middle of a press must not leave compression off.
    if (pressed) setCompression(true);
}

bool CanvasInput::compressionHeldOff() { return compression().held; }

// Safe to repeat in either direction: held lets only the first switch-off save the settings. Were
// a second one to save too, it would record false for both and the next switch-on would restore
// the wrong values.
void CanvasInput::setCompression(bool on) {
    Compression& c = compression();
    if (!on && !c.held) {
        c.mouse = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
        c.tablet = QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents);
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, false);
        QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, false);
        c.held = true;
    } else if (on && c.held) {
        QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, c.mouse);
        QCoreApplication::setAttribute(Qt::AA_CompressTabletEvents, c.tablet);
        c.held = false;
    }
}

// The tool and the cursor

Tool* CanvasInput::toolInUse() const {
    // The eraser state goes along, so the tool for the pointer may differ from host.windowTool().
    // Null without a window.
    if (!host.hasWindow()) return nullptr;
    return host.pointerTool(eraser.eraserTip());
}

// A running pan outranks Space, and Space outranks the tool. Letting go of Space in the middle of
// a pan thus keeps the closed hand until the button is up.
Qt::CursorShape CanvasInput::currentCursor() const {
    if (pan) return Qt::ClosedHandCursor;
    if (space) return Qt::OpenHandCursor;
    Tool* tool = toolInUse();
    return tool ? inputCursorShape(tool->cursor()) : Qt::ArrowCursor;
}

void CanvasInput::refreshCursor() { canvas->setCursor(currentCursor()); }

void CanvasInput::eraserChanged() {
    refreshCursor();
    // The outline takes the size of the tool now in use.
    if (pointer) host.movePointer(pointer);
}

// Pointer records

ViewPoint CanvasInput::viewPoint(QPointF local) const { return host.viewState().fromDisplay({local.x(), local.y()}); }

// Gives the position twice, in view points and in document points, the latter by the view as it
// stands at this call. The eraser flag comes from the tracked pen state and not from the event.
PointerInfo CanvasInput::info(const Pointer& p) const {
    PointerInfo i;
    i.view = asToolPoint(p.local);
    i.doc = asToolPoint(host.viewState().toDoc(p.local));
    i.pressure = p.pressure;
    i.shift = p.modifiers & Qt::ShiftModifier;
    i.option = p.modifiers & Qt::AltModifier;
    i.command = p.modifiers & Qt::ControlModifier;
    i.eraserTip = eraser.eraserTip();
    i.clicks = p.clicks;
    return i;
}

// Gestures

void CanvasInput::startPan(ViewPoint at) {
    // Keeps both the pointer and the pan at the start, since drag() works from these and not from
    // the previous move.
    pan = Pan{at, host.viewState().pan};
    refreshCursor();
}

void CanvasInput::endPan() {
    pan.reset();
    refreshCursor();
}

void CanvasInput::press(const Pointer& p) {
    // Focus is taken even without a window; the rest of the press needs one.
    canvas->setFocus(Qt::MouseFocusReason);
    if (!host.hasWindow()) return;
    host.stopPlayback();
    // Meta is the Control key: Control-click is the right click.
    if (p.modifiers & Qt::MetaModifier) {
        // p.local has already been through fromDisplay(), while the host expects plain widget
        // coordinates as in the right button's path, so they are worked out afresh from the global
        // position. No gesture starts here.
        host.rightMouseDown(QPointF(canvas->mapFromGlobal(p.global)), p.global);
        return;
    }
    const PointerInfo i = info(p);
    // Panning looks at the window's tool and not at toolInUse(), so the hand tool pans with either
    // end of the pen.
    Tool* windowTool = host.windowTool();
    if (space || (windowTool && windowTool->is(Tools::hand))) {
        // The hand tool's own down, move and up are not called: the canvas pans by itself.
        startPan(p.local);
        return;
    }
    // Guides come before the tool: a press that picks one up never reaches the tool's down().
    if (host.pickUpGuide(p.local)) {
        guide = true;
        return;
    }
    Tool* tool = toolInUse();
    if (!tool) return;
    // Remembered so that the moves and the release go to the tool that got the press, even if
    // toolInUse() changes meanwhile, for instance when another tool is chosen by key.
    pressed = tool;
    // The pressed tool gets every sample the device delivers.
    setCompression(false);
    tool->down(i);
    host.showPointer(i.doc);
}

void CanvasInput::drag(const Pointer& p) {
    const PointerInfo i = info(p);
    if (pan) {
        // Measured from the start of the pan, so rounding or clamping in one step does not add up
        // over the next. With a start at (100, 50) and a pan of (10, 0), a pointer at (130, 40)
        // asks for (40, -10).
        host.setPan({pan->pan.x + p.local.x - pan->start.x, pan->pan.y + p.local.y - pan->start.y});
        return;
    }
    if (guide) {
        host.moveGuide(p.local);
        return;
    }
    // Reached only outside a pan or guide drag, so the brush outline stays put during those. It
    // still follows a drag that has no pressed tool.
    pointer = p.local;
    host.movePointer(p.local);
    if (pressed) pressed->move(i, true);
    if (host.hasWindow()) host.showPointer(i.doc);
}

void CanvasInput::release(const Pointer& p) {
    // Comes before the early returns so that each way out restores compression; it does nothing if
    // compression was not held off.
    setCompression(true);
    if (pan) {
        endPan();
        return;
    }
    const PointerInfo i = info(p);
    if (guide) {
        guide = false;
        host.endGuide(p.local);
        return;
    }
    if (Tool* tool = pressed) {
        // Cleared before up(), so that anything up() sets off which leads back here finds no press
        // left to end twice.
        pressed = nullptr;
        tool->up(i);
    }
}

void CanvasInput::hover(const Pointer& p) {
    const PointerInfo i = info(p);
    Tool* windowTool = host.hasWindow() ? host.windowTool() : nullptr;
    // guideAt() has three answers: none for no guide, true for a vertical guide, which moves
    // sideways and gets the horizontal arrows, and false for a horizontal one. Test for a value
    // before reading the bool.
    if (windowTool && windowTool->is(Tools::move)) {
        // A guide under the pointer shows which way it moves; elsewhere the tool's own cursor.
        if (std::optional<bool> vertical = host.guideAt(p.local))
            canvas->setCursor(*vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        else
            refreshCursor();
    }
    pointer = p.local;
    host.movePointer(p.local);
    if (Tool* tool = toolInUse()) tool->hovered(i);
    if (host.hasWindow()) host.showPointer(i.doc);
}

// Mouse

namespace {

// A plain mouse presses with 1. With useEventPressure set, a PressureMouseEvent's own value is
// taken first, then that of the event's first point, and 1 if it has no points.
double eventPressure(const QMouseEvent& event, bool useEventPressure) {
    if (!useEventPressure) return 1;
    if (const auto* made = dynamic_cast<const PressureMouseEvent*>(&event)) return made->pressure;
    if (event.points().isEmpty()) return 1;
    return event.points().front().pressure();
}

// A made event is one click however soon it follows the last.
bool madeEvent(const QMouseEvent& event, bool useEventPressure) {
    return useEventPressure && dynamic_cast<const PressureMouseEvent*>(&event) != nullptr;
}

} // namespace

bool CanvasInput::mousePress(QMouseEvent* event) {
    Pointer p{viewPoint(event->position()), event->globalPosition(), eventPressure(*event, useEventPressure),
              event->modifiers(), 1};
    switch (event->button()) {
    case Qt::LeftButton:
        // Made events bypass the counter, so they neither count as a double click nor prepare one
        // for the next real press.
        if (!madeEvent(*event, useEventPressure))
            p.clicks = clicks.press(int64_t(event->timestamp()), {event->position().x(), event->position().y()});
        press(p);
        return true;
    // The middle button pans whatever the tool, without going through press().
    case Qt::MiddleButton:
        canvas->setFocus(Qt::MouseFocusReason);
        startPan(p.local);
        return true;
    case Qt::RightButton:
        canvas->setFocus(Qt::MouseFocusReason);
        if (host.hasWindow()) host.rightMouseDown(event->position(), event->globalPosition());
        return true;
    default: return false;
    }
}

// Qt sends this in place of the second press, so it must start a gesture just as mousePress() does
// or the second click would be lost.
bool CanvasInput::mouseDoubleClick(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return mousePress(event);
    // The platform has already judged this press a double click.
    Pointer p{viewPoint(event->position()), event->globalPosition(), eventPressure(*event, useEventPressure),
              event->modifiers(), 1};
    // The counter may judge time and distance differently: its 1 is raised to 2, while a 3 stays
    // 3. It is called in any case so that the count can go on.
    p.clicks = std::max<int64_t>(2, clicks.press(int64_t(event->timestamp()), {event->position().x(), event->position().y()}));
    press(p);
    return true;
}

bool CanvasInput::mouseMove(QMouseEvent* event) {
    const Pointer p{viewPoint(event->position()), event->globalPosition(), eventPressure(*event, useEventPressure),
                    event->modifiers(), 1};
    // With only the right button down a move counts as hovering, since that button starts no
    // gesture here.
    if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))
        drag(p);
    else
        hover(p);
    return true;
}

bool CanvasInput::mouseRelease(QMouseEvent* event) {
    const Pointer p{viewPoint(event->position()), event->globalPosition(), eventPressure(*event, useEventPressure),
                    event->modifiers(), 1};
    switch (event->button()) {
    case Qt::LeftButton: release(p); return true;
    case Qt::MiddleButton:
        setCompression(true);
        // Ends just the pan; a pressed tool gets no up() from the middle button.
        if (pan) endPan();
        return true;
    default: setCompression(true); return false;
    }
}

void CanvasInput::leave() {
    // Forgotten so that a later Space or eraser change does not bring the outline back at the old
    // place.
    pointer.reset();
    host.movePointer(std::nullopt);
    if (host.hasWindow()) host.showPointer(std::nullopt);
}

// Pen

bool CanvasInput::tablet(QTabletEvent* event) {
    // Done before the event is handled, so that a press already picks its tool, cursor and eraser
    // flag for the end of the pen in use.
    if (eraser.penEvent(isEraserPointer(*event))) eraserChanged();
    Pointer p{viewPoint(event->position()), event->globalPosition(), event->pressure(), event->modifiers(), 1};
    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() == Qt::LeftButton) {
            // The pen's clicks are counted here: the platform counts only the mouse's.
            p.clicks = clicks.press(int64_t(event->timestamp()), {event->position().x(), event->position().y()});
            // Marks a gesture for the moves that follow. The right button leaves it unset, so
            // moves after it go to hover().
            penDown = true;
            press(p);
        } else if (event->button() == Qt::MiddleButton) {
            canvas->setFocus(Qt::MouseFocusReason);
            penDown = true;
            startPan(p.local);
        } else if (event->button() == Qt::RightButton) {
            canvas->setFocus(Qt::MouseFocusReason);
            if (host.hasWindow()) host.rightMouseDown(event->position(), event->globalPosition());
        }
        break;
    case QEvent::TabletMove:
        if (penDown)
            drag(p);
        else
            hover(p);
        break;
    case QEvent::TabletRelease:
        // The gesture lasts until neither the left nor the middle button is down. With the tip on
        // the tablet, releasing the pen's right button still leaves the left one in buttons() and
        // ends nothing.
        if (penDown && !(event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
            penDown = false;
            release(p);
        }
        break;
    default: return false;
    }
    // Taken, so the platform makes no mouse event of it as well.
    event->accept();
    return true;
}

bool CanvasInput::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::TabletEnterProximity || event->type() == QEvent::TabletLeaveProximity) {
        const bool entering = event->type() == QEvent::TabletEnterProximity;
        // The cast holds because both proximity types are delivered as QTabletEvent.
        if (eraser.proximity(entering, isEraserPointer(*static_cast<QTabletEvent*>(event)))) eraserChanged();
    }
    // The base returns false, so the filter only watches and the event travels on to other filters
    // and its receiver.
    return QObject::eventFilter(watched, event);
}

// Wheel and gestures

bool CanvasInput::wheel(QWheelEvent* event) {
    const ViewPoint at = viewPoint(event->position());
    const Qt::KeyboardModifiers mods = event->modifiers();
    CanvasKeys::WheelInput input;
    // Trackpads and the like report pixels. Wheels report eighths of a degree, 120 to the usual
    // notch, so an angleDelta of -240 becomes -2 notches.
    input.precise = !event->pixelDelta().isNull();
    const QPointF delta = input.precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120.0;
    input.dx = delta.x();
    input.dy = delta.y();
    input.zoom = mods & (Qt::ControlModifier | Qt::AltModifier);
    input.shift = mods & Qt::ShiftModifier;
    // X11 reports an Alt-turned wheel on the horizontal axis.
    if (input.zoom && input.dy == 0) input.dy = input.dx;
    const ViewState& view = host.viewState();
    // A zoom factor wins over a pan, and it multiplies the current zoom: 2 with a factor of 1.1
    // becomes 2.2, with the pointer's position passed along.
    const CanvasKeys::WheelResult result = CanvasKeys::wheel(input, view.angle);
    if (result.zoomFactor)
        host.setZoom(view.zoom * *result.zoomFactor, at);
    else if (result.panBy.x != 0 || result.panBy.y != 0)
        host.setPan({view.pan.x + result.panBy.x, view.pan.y + result.panBy.y});
    // Accepted even when nothing moved, so the wheel does not go on to a parent widget.
    event->accept();
    return true;
}

bool CanvasInput::nativeGesture(QNativeGestureEvent* event) {
    const ViewPoint at = viewPoint(event->position());
    const ViewState& view = host.viewState();
    switch (event->gestureType()) {
    // The value is the change since the last event and not a total: 0.05 at zoom 2 gives 2.1.
    case Qt::ZoomNativeGesture: host.setZoom(view.zoom * (1 + event->value()), at); break;
    // Switches between two states: a fitted view goes to zoom 1 at the pointer, and any other view
    // is fitted.
    case Qt::SmartZoomNativeGesture:
        if (view.fit)
            host.setZoom(1, at);
        else
            host.fitToView();
        break;
    default: return false;
    }
    event->accept();
    return true;
}

// Keys

bool CanvasInput::keyPress(QKeyEvent* event) {
    if (!host.hasWindow()) return false;
    Tool* tool = host.windowTool();
    // The tool has first refusal, and a key it takes never reaches the canvas table. The window's
    // tool is asked, so the pen's eraser end does not change what keys do.
    if (tool && tool->keyDown(inputToolKey(*event))) return true;
    CanvasKeys::KeyContext context;
    context.pathTool = isPathTool(tool);
    context.paintTool = tool && tool->asPaintTool();
    context.hasSelection = host.hasSelection();
    context.toolBusy = tool && tool->busy();
    context.spaceHeld = space;
    const std::vector<ToolPtr>& tools = host.toolboxTools();
    // The tools' keys go through keyText() just as tableKey() treats the typed text, so that both
    // sides compare in the same form.
    context.isToolKey = [&tools](const std::string& key) {
        for (const ToolPtr& t : tools)
            if (t && CanvasKeys::keyText(t->key) == key) return true;
        return false;
    };
    const CanvasKeys::KeyDecision decision = CanvasKeys::decide(tableKey(*event), context);
    // Only passOn leaves the event to the caller; swallow also does nothing in runKey() but
    // reports the key as handled.
    if (decision.action == KeyAction::passOn) return false;
    runKey(decision);
    return true;
}

void CanvasInput::runKey(const CanvasKeys::KeyDecision& d) {
    switch (d.action) {
    case KeyAction::passOn:
    case KeyAction::swallow: break;
    case KeyAction::clear: host.clearPixels(); break;
    case KeyAction::finishTool: host.finishTool(); break;
    case KeyAction::deselect: host.deselect(); break;
    case KeyAction::brushOpacity: host.setBrushOpacity(d.opacity); break;
    case KeyAction::spaceDown:
        // Read by press(), so Space turns the next press into a pan; a tool stroke already under
        // way carries on.
        space = true;
        refreshCursor();
        // The brush outline hides while Space is held.
        if (pointer) host.movePointer(pointer);
        break;
    case KeyAction::brushSmaller: host.changeBrushSize(false); break;
    case KeyAction::brushLarger: host.changeBrushSize(true); break;
    case KeyAction::brushSofter: host.changeBrushHardness(false); break;
    case KeyAction::brushHarder: host.changeBrushHardness(true); break;
    case KeyAction::swapColours: host.swapColours(); break;
    case KeyAction::quickMask: host.toggleQuickMask(); break;
    case KeyAction::defaultColours: host.defaultColours(); break;
    case KeyAction::selectTool:
        // A null answer from the host leaves the current tool in place.
        if (Tool* chosen = host.toolForKey(d.toolKey, d.next)) host.selectTool(chosen);
        break;
    }
}

// Space counts as handled even when it was not held here, as after a press that the tool took for
// itself.
bool CanvasInput::keyRelease(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space) return false;
    // A held key repeats as releases and presses; only the last release lets go.
    if (event->isAutoRepeat() || !space) return true;
    space = false;
    refreshCursor();
    if (pointer) host.movePointer(pointer);
    return true;
}

// Chrome

void CanvasInput::keepFocusOffChrome(QWidget* chrome) {
    if (!chrome) return;
    // Reaches children at any depth but not chrome itself, and only those that exist now; controls
    // added later need another call.
    for (QWidget* w : chrome->findChildren<QWidget*>()) {
        // Null for anything but a combo box. An editable one keeps its focus policy because the
        // user types into it; the other controls matched below give theirs up, so clicking them
        // leaves the keys with the canvas.
        const auto* combo = qobject_cast<QComboBox*>(w);
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QTabBar*>(w) ||
            (combo && !combo->isEditable()))
            w->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace vintor
