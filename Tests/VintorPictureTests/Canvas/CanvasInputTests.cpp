// The canvas's input: the key table, the wheel, click counting and the pen's
// end as rules, and the input component driven with Qt events through a small
// stand-in canvas that records what reaches it.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QStyleHints>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>

#include "VintorPicture/Canvas/CanvasInput.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/View/CanvasKeys.hpp"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

using vintor::CanvasInput;
using vintor::CanvasInputHost;
using vintor::PointerInfo;
using vintor::Tool;
using vintor::ToolKey;
using vintor::ToolPtr;
using vintor::ViewPoint;
using vintor::ViewState;
namespace CanvasKeys = vintor::CanvasKeys;
using KeyAction = CanvasKeys::KeyAction;
using Code = CanvasKeys::KeyPress::Code;

// The key table

struct KeyCase {
    // Streamed after a failed comparison, so the broken row names itself in the test output.
    const char* what;
    CanvasKeys::KeyPress key;
    CanvasKeys::KeyContext context;
    // The table compares this value alone. What a decision carries besides it, such as the opacity
    // or the tool key, is checked in the next test.
    KeyAction action;
};

// Sets the text and Shift and leaves the other modifiers at their defaults. A row that needs one
// sets it on its own copy, as ctrlB does below.
CanvasKeys::KeyPress typed(const char* text, bool shift = false) { return {.code = Code::other, .text = text, .shift = shift}; }
// For keys known by their code: nothing but the code is set, so a row built from it cannot pass
// through a match on text.
CanvasKeys::KeyPress named(Code code) {
    CanvasKeys::KeyPress key;
    key.code = code;
    return key;
}

// The base from which the contexts below are copied. The isToolKey here knows just three keys, in
// lower case: "m" therefore ends as selectTool in the table, while "k" matches nothing and is
// passed on.
CanvasKeys::KeyContext paintContext() {
    CanvasKeys::KeyContext c;
    c.paintTool = true;
    c.isToolKey = [](const std::string& k) { return k == "b" || k == "v" || k == "m"; };
    return c;
}

// The contexts are copies of one another with one field changed, so two rows with the same key
// show what that field decides. The order of the copies matters: pen comes from other and so has
// no paint tool, and selectedBusy comes from selectedIdle and so keeps the selection.
TEST(CanvasKeys, EveryRowOfTheKeyTable) {
    CanvasKeys::KeyContext paint = paintContext();
    CanvasKeys::KeyContext other = paint;
    other.paintTool = false;
    CanvasKeys::KeyContext pen = other;
    pen.pathTool = true;
    CanvasKeys::KeyContext selectedIdle = paint;
    selectedIdle.hasSelection = true;
    CanvasKeys::KeyContext selectedBusy = selectedIdle;
    // Escape needs both fields: with a selection and a busy tool it finishes the tool, and when
    // the tool is idle the same key drops the selection instead.
    selectedBusy.toolBusy = true;
    CanvasKeys::KeyContext held = paint;
    // Marks Space as already down, which turns a further Space press from spaceDown into swallow.
    // The repeat must be swallowed, not passed on, or it would reach whatever handles keys after
    // the canvas.
    held.spaceHeld = true;
    CanvasKeys::KeyPress ctrlB = typed("b");
    // The row with this key is the Ctrl row and the one with metaX the Meta row: in KeyPress,
    // command stands for Ctrl and control for Meta.
    ctrlB.command = true;
    CanvasKeys::KeyPress metaX = typed("x");
    metaX.control = true;
    CanvasKeys::KeyPress altX = typed("x");
    altX.option = true;

    const KeyCase cases[] = {
        {"no characters", typed(""), paint, KeyAction::passOn},
        {"Ctrl goes to the menus", ctrlB, paint, KeyAction::passOn},
        {"Meta goes to the menus", metaX, paint, KeyAction::passOn},
        {"Alt keeps the canvas's keys", altX, paint, KeyAction::swapColours},
        {"Delete with the pen", named(Code::deleteKey), pen, KeyAction::swallow},
        {"Forward Delete with the pen", named(Code::forwardDelete), pen, KeyAction::swallow},
        {"Delete clears", named(Code::deleteKey), paint, KeyAction::clear},
        {"Forward Delete clears", named(Code::forwardDelete), other, KeyAction::clear},
        {"Escape, selection, busy tool", named(Code::escape), selectedBusy, KeyAction::finishTool},
        {"Escape, selection, idle tool", named(Code::escape), selectedIdle, KeyAction::deselect},
        {"Escape without selection", named(Code::escape), paint, KeyAction::finishTool},
        {"digit with a paint tool", typed("5"), paint, KeyAction::brushOpacity},
        {"Shift digit", typed("5", true), paint, KeyAction::passOn},
        {"digit with the move tool", typed("5"), other, KeyAction::passOn},
        {"Space", named(Code::space), paint, KeyAction::spaceDown},
        {"Space repeating", named(Code::space), held, KeyAction::swallow},
        {"[", typed("["), paint, KeyAction::brushSmaller},
        {"]", typed("]"), paint, KeyAction::brushLarger},
        {"{", typed("{", true), paint, KeyAction::brushSofter},
        {"}", typed("}", true), other, KeyAction::brushHarder},
        {"x", typed("x"), other, KeyAction::swapColours},
        {"q", typed("q"), other, KeyAction::quickMask},
        {"d", typed("d"), other, KeyAction::defaultColours},
        {"a tool key", typed("m"), other, KeyAction::selectTool},
        {"anything else", typed("k"), other, KeyAction::passOn},
    };
    // EXPECT rather than ASSERT lets the loop go on after a failure, so one run reports each
    // broken row.
    for (const KeyCase& c : cases) EXPECT_EQ(CanvasKeys::decide(c.key, c.context).action, c.action) << c.what;
}

TEST(CanvasKeys, DigitsSetOpacityAndToolKeysStepWithShift) {
    const CanvasKeys::KeyContext paint = paintContext();
    // A digit counts tenths: "5" gives 5/10 = 0.5 and "1" gives 0.1. "0" is the exception and
    // means ten tenths, full opacity, not an invisible brush.
    EXPECT_DOUBLE_EQ(CanvasKeys::decide(typed("5"), paint).opacity, 0.5);
    EXPECT_DOUBLE_EQ(CanvasKeys::decide(typed("1"), paint).opacity, 0.1);
    EXPECT_DOUBLE_EQ(CanvasKeys::decide(typed("0"), paint).opacity, 1.0);
    // Without Shift the decision names the key and leaves next false, which asks for the key's
    // tool without stepping to the following one.
    const CanvasKeys::KeyDecision plain = CanvasKeys::decide(typed("m"), paint);
    EXPECT_EQ(plain.toolKey, "m");
    EXPECT_FALSE(plain.next);
    // Shift-M types "M": the key compares in lower case and steps on.
    const CanvasKeys::KeyDecision shifted = CanvasKeys::decide({.text = CanvasKeys::keyText("M"), .shift = true}, paint);
    EXPECT_EQ(shifted.action, KeyAction::selectTool);
    EXPECT_EQ(shifted.toolKey, "m");
    EXPECT_TRUE(shifted.next);
}

// Escape, Delete and the Ctrl combinations arrive with a control character as their text. Reducing
// it to the empty string keeps it from matching a row by text. Escape and Delete are recognised by
// their code instead, as the rows built with named() show.
TEST(CanvasKeys, KeyTextIsLowerCaseAndDropsControlCharacters) {
    EXPECT_EQ(CanvasKeys::keyText("B"), "b");
    EXPECT_EQ(CanvasKeys::keyText("{"), "{");
    EXPECT_EQ(CanvasKeys::keyText("\x1b"), "");
    EXPECT_EQ(CanvasKeys::keyText("\x7f"), "");
    EXPECT_EQ(CanvasKeys::keyText("\x02"), "");
}

// Tools by key

std::shared_ptr<Tool> keyedTool(const char* id, const char* key) {
    // The tests tell these tools apart by id and key; the remaining arguments are the same for
    // each of them.
    return std::make_shared<Tool>(id, id, "questionmark", key, "", 0);
}

TEST(CanvasKeys, ToolForKeyKeepsStepsAndRemembers) {
    // marquee and ellipse share a key and stand in the order in which next steps through them.
    // blur has an empty key, which the empty lookup at the end depends on. The vector owns the
    // tools; the raw pointers taken from it below are valid as long as it lives.
    const std::vector<ToolPtr> tools = {keyedTool("move", "V"), keyedTool("marquee", "M"), keyedTool("ellipse", "M"),
                                        keyedTool("blur", ""), keyedTool("brush", "B")};
    std::map<std::string, Tool*> last;
    Tool* marquee = tools[1].get();
    Tool* ellipse = tools[2].get();
    // Not active, nothing remembered: the first of the key's tools.
    EXPECT_EQ(Tools::toolForKey(tools, tools[0].get(), last, "m", false), marquee);
    // Active: itself, or with next the following one, wrapping round.
    EXPECT_EQ(Tools::toolForKey(tools, marquee, last, "m", false), marquee);
    // The tools store "M" and the lookup passes "m", so the comparison must ignore case. From
    // marquee the step goes to ellipse, and from ellipse, the last with this key, back to marquee.
    EXPECT_EQ(Tools::toolForKey(tools, marquee, last, "m", true), ellipse);
    EXPECT_EQ(Tools::toolForKey(tools, ellipse, last, "m", true), marquee);
    // Not active: the one last used for the key.
    last["m"] = ellipse;
    // The entry was stored under "m" and is found with "M", so the map is read by the lower-case
    // key. Without the entry the answer would be marquee, the first tool with that key.
    EXPECT_EQ(Tools::toolForKey(tools, tools[4].get(), last, "M", false), ellipse);
    // No tool has an empty key or an unknown one.
    EXPECT_EQ(Tools::toolForKey(tools, marquee, last, "", false), nullptr);
    EXPECT_EQ(Tools::toolForKey(tools, marquee, last, "k", false), nullptr);
}

// Wheel

TEST(CanvasKeys, WheelZoomFactorsAndPans) {
    const auto zoomLine = CanvasKeys::wheel({.dy = 1, .precise = false, .zoom = true}, 0);
    // ASSERT stops the test here when there is no factor, because the next line dereferences the
    // optional.
    ASSERT_TRUE(zoomLine.zoomFactor);
    // One wheel line zooms by e^0.18, about 1.197. The component test at the end of the file
    // expects the same factor for one notch.
    EXPECT_NEAR(*zoomLine.zoomFactor, 1.197, 0.001);
    const auto zoomPad = CanvasKeys::wheel({.dy = 10, .precise = true, .zoom = true}, 0);
    ASSERT_TRUE(zoomPad.zoomFactor);
    // A precise device sends many small steps, so each counts for far less: 10 points give about
    // e^0.1 = 1.105, less than a single wheel line.
    EXPECT_NEAR(*zoomPad.zoomFactor, 1.105, 0.001);
    // A wheel line pans 16 points; Shift turns it sideways; a trackpad ignores Shift.
    const auto line = CanvasKeys::wheel({.dy = -2}, 0);
    // Without zoom set there must be no factor at all, so that a caller can tell a pan from a zoom
    // by the optional. Two lines of 16 points each, downwards, give -32.
    EXPECT_FALSE(line.zoomFactor);
    EXPECT_EQ(line.panBy, (ViewPoint{0, -32}));
    // With Shift the one line moves from y to x and keeps its sign and its 16 points. The precise
    // event after it keeps its 5 points in y, neither moved sideways nor multiplied by 16.
    EXPECT_EQ(CanvasKeys::wheel({.dy = 1, .shift = true}, 0).panBy, (ViewPoint{16, 0}));
    EXPECT_EQ(CanvasKeys::wheel({.dy = 5, .precise = true, .shift = true}, 0).panBy, (ViewPoint{0, 5}));
}

// The pan is kept in the space before turning, but the swipe is made on the turned screen, so
// wheel() has to turn the swipe back by the view's angle. At 90 degrees the swipe (7, -3) becomes
// the pan (-3, -7), and turning that by 90 degrees gives (7, -3) again.
TEST(CanvasKeys, TurnedViewPansTheWayTheScreenShows) {
    for (double angle : {90.0, -45.0, 180.0, 30.0}) {
        ViewState view;
        view.boundsWidth = 800;
        view.boundsHeight = 600;
        view.angle = angle;
        const ViewPoint moved = CanvasKeys::wheel({.dx = 7, .dy = -3, .precise = true}, angle).panBy;
        // A pan by `moved` in unturned space shows as the swipe itself on screen.
        const ViewPoint a = view.toDisplay({100, 100});
        // Two points are mapped and subtracted because toDisplay places a point, not a direction.
        // Whatever offset it adds to both cancels out, and the difference is the pan as the screen
        // shows it.
        const ViewPoint b = view.toDisplay({100 + moved.x, 100 + moved.y});
        EXPECT_NEAR(b.x - a.x, 7, 1e-9) << angle;
        EXPECT_NEAR(b.y - a.y, -3, 1e-9) << angle;
    }
}

// Clicks and the pen's end

TEST(CanvasKeys, ClickCounterCountsWithinIntervalAndReach) {
    // The first argument is the longest time between presses, the second the farthest distance.
    // Both are measured from the press before, not from the first of the series.
    CanvasKeys::ClickCounter counter(400, 5);
    EXPECT_EQ(counter.press(1000, {10, 10}), 1);
    EXPECT_EQ(counter.press(1300, {12, 11}), 2);
    // 600 after the first press but 300 after the second, so it is within the 400 and the count
    // goes on to 3. Measured from the first press it would have started again at 1.
    EXPECT_EQ(counter.press(1600, {12, 11}), 3);
    // 500 after the last press, more than the 400 allowed.
    EXPECT_EQ(counter.press(2100, {12, 11}), 1) << "too late";
    // Only 100 later, but 18 to the side where 5 is allowed. A press that starts again becomes the
    // new point of reference.
    EXPECT_EQ(counter.press(2200, {30, 11}), 1) << "too far";
    // The place is the same as before, so the time alone decides. An earlier timestamp starts a
    // new count and is not taken for a very short interval.
    EXPECT_EQ(counter.press(2100, {30, 11}), 1) << "time going back";
}

TEST(CanvasKeys, EraserEndFollowsProximityAndPenEvents) {
    // proximity() and penEvent() return whether the state changed, not the state itself;
    // eraserTip() gives the state. That is why a second identical proximity(true, true) returns
    // false while the tip stays set.
    CanvasKeys::EraserTracker pen;
    EXPECT_FALSE(pen.eraserTip());
    EXPECT_TRUE(pen.proximity(true, true));
    EXPECT_TRUE(pen.eraserTip());
    EXPECT_FALSE(pen.proximity(true, true));
    // Leaving proximity always clears it, whatever the device says.
    EXPECT_TRUE(pen.proximity(false, true));
    EXPECT_FALSE(pen.eraserTip());
    // A pen event sets the tip without any proximity event before it, so the eraser end is noticed
    // even when no such event has arrived.
    EXPECT_TRUE(pen.penEvent(true));
    EXPECT_TRUE(pen.eraserTip());
    EXPECT_TRUE(pen.penEvent(false));
    EXPECT_FALSE(pen.eraserTip());
}

// The component through a stand-in canvas

// A tool that records every call it gets.
class RecordingTool : public Tool {
public:
    explicit RecordingTool(const char* id, const char* key = "", bool consumesKeys = false)
        : Tool(id, id, "questionmark", key, "", 0), consumes(consumesKeys) {}
    // Holds a copy of the pointer data, so a test can look at each call after the whole gesture
    // has been sent.
    struct Call {
        std::string what;
        PointerInfo info;
    };
    std::vector<Call> calls;
    std::vector<std::string> keys;
    // What keyDown answers. True claims the key for the tool, and then the canvas must not run its
    // own command for it.
    bool consumes;
    bool isBusy = false;

    bool busy() const override { return isBusy; }
    void down(const PointerInfo& i) override { calls.push_back({"down", i}); }
    // Both kinds come through one method; the name in the log keeps a drag with the button down
    // apart from plain hovering.
    void move(const PointerInfo& i, bool pressed) override { calls.push_back({pressed ? "move" : "hover", i}); }
    void up(const PointerInfo& i) override { calls.push_back({"up", i}); }
    vintor::ToolCursor cursor() const override { return vintor::ToolCursor::crosshair; }
    bool keyDown(const ToolKey& key) override {
        // The key is recorded before the answer is given, so a test can see that the tool was
        // offered a key even when it declined it.
        keys.push_back(key.text);
        return consumes;
    }
};

// A paint tool for the digit keys; it paints nothing.
class QuietPaintTool : public vintor::PaintTool {
public:
    // The digits set the opacity for a paint tool and nothing else. RecordingTool derives from
    // Tool directly, so the digit rows need this class.
    QuietPaintTool() : PaintTool(false) {}
    void down(const PointerInfo&) override {}
};

// The least canvas: a view state, the window's tools and a log of what the input asked.
class TestCanvas : public QWidget, public CanvasInputHost {
public:
    TestCanvas() {
        resize(400, 300);
        // The bounds repeat the widget's size, so a position in an event is also a position in the
        // view.
        view.boundsWidth = 400;
        view.boundsHeight = 300;
        view.pictureWidth = 1000;
        view.pictureHeight = 1000;
        view.backing = 1;
        view.fit = false;
        // The four recording tools are shared with the fields below, so tests can read their
        // calls. The two tools on M belong to this vector alone and are reached through tool once
        // selected.
        tools = {brush, eraser, move, hand, keyedTool("marquee", "M"), keyedTool("ellipse", "M")};
        tool = brush.get();
    }

    ViewState view;
    std::shared_ptr<RecordingTool> brush = std::make_shared<RecordingTool>("brush", "B");
    std::shared_ptr<RecordingTool> eraser = std::make_shared<RecordingTool>("eraser", "E");
    std::shared_ptr<RecordingTool> move = std::make_shared<RecordingTool>("move", "V");
    std::shared_ptr<RecordingTool> hand = std::make_shared<RecordingTool>("hand", "H");
    std::vector<ToolPtr> tools;
    // Not owned: points into tools, or at a tool that a test created itself, which must then stay
    // alive while it is selected.
    Tool* tool = nullptr;
    bool window = true;
    bool selection = false;
    std::vector<std::string> log;
    // Declared after the fields it reaches through the host interface, so it is built when they
    // exist and destroyed before them. It gets the canvas twice, once as the widget and once as
    // the host.
    CanvasInput input{this, *this};

    const ViewState& viewState() const override { return view; }
    void setPan(ViewPoint p) override {
        // The pan is really applied, not just logged, because the drag and wheel tests read it
        // back from the view.
        view.pan = p;
        log.push_back("setPan");
    }
    void setZoom(double z, std::optional<ViewPoint> anchor) override {
        view.setZoom(z, anchor);
        log.push_back("setZoom");
    }
    void fitToView() override { log.push_back("fitToView"); }
    void movePointer(std::optional<ViewPoint>) override {}
    void showPointer(std::optional<vintor::ToolPoint>) override {}
    void rightMouseDown(QPointF, QPointF) override { log.push_back("rightMouseDown"); }
    bool hasWindow() const override { return window; }
    Tool* windowTool() const override { return tool; }
    Tool* brushTool() const override { return brush.get(); }
    Tool* eraserTool() const override { return eraser.get(); }
    bool hasSelection() const override { return selection; }
    void finishTool() override { log.push_back("finishTool"); }
    void deselect() override { log.push_back("deselect"); }
    void clearPixels() override { log.push_back("clearPixels"); }
    // Logged as a whole number of tenths, so the text does not depend on how a double is printed:
    // 0.5 becomes "opacity 5" and 1.0 becomes "opacity 10".
    void setBrushOpacity(double v) override { log.push_back("opacity " + std::to_string(int(v * 10))); }
    void changeBrushSize(bool bigger) override { log.push_back(bigger ? "bigger" : "smaller"); }
    void changeBrushHardness(bool harder) override { log.push_back(harder ? "harder" : "softer"); }
    void swapColours() override { log.push_back("swapColours"); }
    void toggleQuickMask() override { log.push_back("toggleQuickMask"); }
    void defaultColours() override { log.push_back("defaultColours"); }
    const std::vector<ToolPtr>& toolboxTools() const override { return tools; }
    Tool* toolForKey(const std::string& key, bool next) override {
        // The map of last used tools is empty, so the answer depends on the active tool alone: M
        // from any tool with another key gives marquee, the first in the list.
        return Tools::toolForKey(tools, tool, {}, key, next);
    }
    // Not logged; tests read the choice from tool.
    void selectTool(Tool* t) override { tool = t; }

protected:
    void mousePressEvent(QMouseEvent* e) override { input.mousePress(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { input.mouseDoubleClick(e); }
    void mouseMoveEvent(QMouseEvent* e) override { input.mouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { input.mouseRelease(e); }
    void tabletEvent(QTabletEvent* e) override { input.tablet(e); }
    void wheelEvent(QWheelEvent* e) override { input.wheel(e); }
    void keyPressEvent(QKeyEvent* e) override {
        // A false answer means the input did not take the key. QWidget's own handler then leaves
        // the event ignored, and Qt can offer it to the parent widget.
        if (!input.keyPress(e)) QWidget::keyPressEvent(e);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (!input.keyRelease(e)) QWidget::keyReleaseEvent(e);
    }
};

// Sends one mouse event straight to the widget. The time matters for click counting; tests that do
// not look at the count leave it at 0.
void mouse(QWidget& w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {},
           uint64_t time = 0) {
    // After a release no button is down any more, so the set is empty. For a press or a move it
    // holds the button, which is how a drag differs from hovering.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, at, w.mapToGlobal(at), button, held, mods);
    event.setTimestamp(time);
    // sendEvent delivers at once and returns after the handler has run. The event may therefore
    // live on the stack, and the caller can check the result on its next line.
    QCoreApplication::sendEvent(&w, &event);
}

// Never destroyed: a device outliving the application crashes Qt at exit.
const QPointingDevice* stylus(bool eraserEnd) {
    // Built at the first call and shared by later ones. The two devices differ in name, id and
    // pointer type; the pointer type is how Qt tells the tip from the eraser end.
    static const QPointingDevice* pen = new QPointingDevice(
        "test pen", 9001, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    static const QPointingDevice* rubber = new QPointingDevice(
        "test pen eraser", 9002, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return eraserEnd ? rubber : pen;
}

void pen(QWidget& w, QEvent::Type type, QPointF at, double pressure, bool eraserEnd = false, uint64_t time = 0) {
    // A move changes no button, so it reports none as its cause, while the set of held buttons
    // below still contains the left one until the release.
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    // The zeros are tilt, tangential pressure, rotation and height, none of which these tests look
    // at.
    QTabletEvent event(type, stylus(eraserEnd), at, w.mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier, button,
                       held);
    event.setTimestamp(time);
    QCoreApplication::sendEvent(&w, &event);
}

void key(QWidget& w, QEvent::Type type, int code, const QString& text, Qt::KeyboardModifiers mods = {},
         bool repeat = false) {
    // The repeat flag marks events that come from holding the key down, which the Space test needs
    // to tell from a real release.
    QKeyEvent event(type, code, mods, text, repeat);
    QCoreApplication::sendEvent(&w, &event);
}

TEST(CanvasInput, PenEventsReachTheToolWithPressureAndEraserEnd) {
    TestCanvas canvas;
    pen(canvas, QEvent::TabletPress, {100, 50}, 0.3);
    pen(canvas, QEvent::TabletMove, {110, 60}, 0.6);
    pen(canvas, QEvent::TabletRelease, {110, 60}, 0);
    // ASSERT, because the lines below index into the calls and would read past the end if one were
    // absent.
    ASSERT_EQ(canvas.brush->calls.size(), 3u);
    EXPECT_EQ(canvas.brush->calls[0].what, "down");
    EXPECT_DOUBLE_EQ(canvas.brush->calls[0].info.pressure, 0.3);
    EXPECT_EQ(canvas.brush->calls[0].info.view, (vintor::ToolPoint{100, 50}));
    EXPECT_EQ(canvas.brush->calls[1].what, "move");
    EXPECT_DOUBLE_EQ(canvas.brush->calls[1].info.pressure, 0.6);
    EXPECT_FALSE(canvas.brush->calls[1].info.eraserTip);
    EXPECT_EQ(canvas.brush->calls[2].what, "up");

    // The eraser end on the brush paints with the eraser, marked as the eraser tip.
    pen(canvas, QEvent::TabletPress, {120, 70}, 0.8, true, 5000);
    pen(canvas, QEvent::TabletRelease, {120, 70}, 0, true, 5010);
    // Still set after the release: the tip follows the pen's end, not the stroke, and remains
    // until a later pen or proximity event changes it.
    EXPECT_TRUE(canvas.input.eraserTip());
    ASSERT_EQ(canvas.eraser->calls.size(), 2u);
    EXPECT_DOUBLE_EQ(canvas.eraser->calls[0].info.pressure, 0.8);
    EXPECT_TRUE(canvas.eraser->calls[0].info.eraserTip);
    // Still the three calls of the first stroke: the eraser end's stroke went to the eraser tool
    // and not to both.
    EXPECT_EQ(canvas.brush->calls.size(), 3u);
    // A mouse always paints with pressure 1.
    mouse(canvas, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton);
    // The eraser end is still noted from the pen, so the mouse stroke goes to the eraser tool too.
    // Its last call before was the pen's release with pressure 0, so a 1 here can come from the
    // mouse alone.
    EXPECT_DOUBLE_EQ(canvas.eraser->calls.back().info.pressure, 1);
}

TEST(CanvasInput, ProximityFromTheApplicationSetsTheEraserEnd) {
    TestCanvas canvas;
    QTabletEvent enter(QEvent::TabletEnterProximity, stylus(true), {}, {}, 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    // Sent to the application object, not to the canvas, as Qt does with proximity events. The
    // input has to watch the application to learn of them.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &enter);
    EXPECT_TRUE(canvas.input.eraserTip());
    EXPECT_EQ(canvas.input.toolInUse(), canvas.eraser.get());
    // The eraser end is still near; just the selected tool changes.
    canvas.tool = canvas.move.get();
    EXPECT_EQ(canvas.input.toolInUse(), canvas.move.get()) << "only the brush gives way to the eraser";
    QTabletEvent leave(QEvent::TabletLeaveProximity, stylus(true), {}, {}, 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &leave);
    EXPECT_FALSE(canvas.input.eraserTip());
}

TEST(CanvasInput, MetaClickIsTheRightClick) {
    TestCanvas canvas;
    mouse(canvas, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, Qt::MetaModifier);
    mouse(canvas, QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, Qt::MetaModifier);
    // One entry for press and release together: the press opens the right click and the release
    // adds nothing.
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"rightMouseDown"}));
    EXPECT_TRUE(canvas.brush->calls.empty());
    mouse(canvas, QEvent::MouseButtonPress, {50, 50}, Qt::RightButton);
    EXPECT_EQ(canvas.log.size(), 2u);
    EXPECT_TRUE(canvas.brush->calls.empty());
}

TEST(CanvasInput, DoubleClicksCountAtTheSecondPressOnly) {
    TestCanvas canvas;
    mouse(canvas, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton, {}, 1000);
    mouse(canvas, QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton, {}, 1050);
    // Qt sends this event in place of the second press, so it has to reach the tool as an ordinary
    // down. Otherwise the release after it would have no press.
    mouse(canvas, QEvent::MouseButtonDblClick, {50, 50}, Qt::LeftButton, {}, 1100);
    mouse(canvas, QEvent::MouseMove, {52, 50}, Qt::LeftButton, {}, 1120);
    mouse(canvas, QEvent::MouseButtonRelease, {52, 50}, Qt::LeftButton, {}, 1150);
    const auto& calls = canvas.brush->calls;
    // down, up, down, move, up: the double click adds no extra call.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].info.clicks, 1);
    EXPECT_EQ(calls[2].what, "down");
    EXPECT_EQ(calls[2].info.clicks, 2);
    // The 2 belongs to the press. The move and the release report 1 again, so a tool that acts on
    // a double click does so once.
    EXPECT_EQ(calls[3].info.clicks, 1);
    EXPECT_EQ(calls[4].info.clicks, 1);

    // The pen's taps are counted with the style's interval.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    canvas.brush->calls.clear();
    pen(canvas, QEvent::TabletPress, {80, 80}, 0.5, false, 10000);
    pen(canvas, QEvent::TabletRelease, {80, 80}, 0, false, 10020);
    // 10 ms inside the interval, counted from the first press and not from its release. With an
    // interval of 400 the presses come at 10000 and 10390.
    pen(canvas, QEvent::TabletPress, {80, 80}, 0.5, false, 10000 + uint64_t(interval) - 10);
    pen(canvas, QEvent::TabletRelease, {80, 80}, 0, false, 10000 + uint64_t(interval));
    // Far outside the interval: with 400 this is 21200, which is 10810 after the press before.
    pen(canvas, QEvent::TabletPress, {80, 80}, 0.5, false, 20000 + 3 * uint64_t(interval));
    ASSERT_EQ(canvas.brush->calls.size(), 5u);
    EXPECT_EQ(canvas.brush->calls[0].info.clicks, 1);
    EXPECT_EQ(canvas.brush->calls[2].info.clicks, 2);
    EXPECT_EQ(canvas.brush->calls[3].info.clicks, 1);
    EXPECT_EQ(canvas.brush->calls[4].info.clicks, 1) << "a tap long after starts again";
}

TEST(CanvasInput, SpaceBarPansWithoutTheTool) {
    TestCanvas canvas;
    // Starts away from zero, so the check below shows that a drag adds to the pan and does not
    // replace it.
    canvas.view.pan = {10, 20};
    key(canvas, QEvent::KeyPress, Qt::Key_Space, " ");
    EXPECT_TRUE(canvas.input.spaceDown());
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    // Key repeat arrives as release and press pairs: Space stays held.
    key(canvas, QEvent::KeyRelease, Qt::Key_Space, " ", {}, true);
    key(canvas, QEvent::KeyPress, Qt::Key_Space, " ", {}, true);
    EXPECT_TRUE(canvas.input.spaceDown());

    mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    EXPECT_TRUE(canvas.input.panning());
    EXPECT_EQ(canvas.cursor().shape(), Qt::ClosedHandCursor);
    mouse(canvas, QEvent::MouseMove, {130, 90}, Qt::LeftButton);
    // The pointer went 30 right and 10 up: (10, 20) + (30, -10) = (40, 10).
    EXPECT_EQ(canvas.view.pan, (ViewPoint{40, 10}));
    mouse(canvas, QEvent::MouseButtonRelease, {130, 90}, Qt::LeftButton);
    EXPECT_FALSE(canvas.input.panning());
    // Space is still held after the button is released, so the cursor goes back to the open hand
    // and not yet to the tool's cross.
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    key(canvas, QEvent::KeyRelease, Qt::Key_Space, " ");
    EXPECT_FALSE(canvas.input.spaceDown());
    // With Space up the cursor is the tool's again: RecordingTool asks for the crosshair.
    EXPECT_EQ(canvas.cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(canvas.brush->calls.empty());
    EXPECT_TRUE(canvas.brush->keys.size() >= 1u) << "the tool saw Space first";
}

// Space decides at the press whether a drag pans. A stroke already begun stays with the tool to
// its release, so the tool gets its up and is not left in the middle of a stroke.
TEST(CanvasInput, SpaceDuringAStrokeKeepsTheStroke) {
    TestCanvas canvas;
    mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    key(canvas, QEvent::KeyPress, Qt::Key_Space, " ");
    mouse(canvas, QEvent::MouseMove, {120, 100}, Qt::LeftButton);
    mouse(canvas, QEvent::MouseButtonRelease, {120, 100}, Qt::LeftButton);
    ASSERT_EQ(canvas.brush->calls.size(), 3u);
    EXPECT_EQ(canvas.brush->calls[1].what, "move");
    EXPECT_FALSE(canvas.input.panning());
}

TEST(CanvasInput, HandToolAndMiddleButtonPan) {
    TestCanvas canvas;
    canvas.tool = canvas.hand.get();
    mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    mouse(canvas, QEvent::MouseMove, {90, 100}, Qt::LeftButton);
    EXPECT_EQ(canvas.view.pan, (ViewPoint{-10, 0}));
    mouse(canvas, QEvent::MouseButtonRelease, {90, 100}, Qt::LeftButton);
    // The input pans by itself when the hand is selected; the hand tool gets no pointer calls.
    EXPECT_TRUE(canvas.hand->calls.empty());
    canvas.tool = canvas.brush.get();
    mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::MiddleButton);
    mouse(canvas, QEvent::MouseMove, {100, 130}, Qt::MiddleButton);
    mouse(canvas, QEvent::MouseButtonRelease, {100, 130}, Qt::MiddleButton);
    // The second drag starts from the pan the first one left: (-10, 0) + (0, 30). It pans although
    // the brush is selected, because the middle button does not go to the tool.
    EXPECT_EQ(canvas.view.pan, (ViewPoint{-10, 30}));
    EXPECT_TRUE(canvas.brush->calls.empty());
}

TEST(CanvasInput, MoveCompressionIsOffFromPressToRelease) {
    TestCanvas canvas;
    // The attribute belongs to the whole application. It is turned on first, so that switching it
    // off at the press and putting it back at the release can both be seen.
    QCoreApplication::setAttribute(Qt::AA_CompressHighFrequencyEvents, true);
    mouse(canvas, QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // Compression merges moves that arrive close together, which would cost a stroke some of its
    // points.
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
    mouse(canvas, QEvent::MouseButtonRelease, {100, 100}, Qt::LeftButton);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
    EXPECT_FALSE(CanvasInput::compressionHeldOff());
}

TEST(CanvasInput, KeysRunTheWindowsCommands) {
    TestCanvas canvas;
    // Needed for the two digit rows: with the canvas's default brush, a RecordingTool, they would
    // log nothing.
    QuietPaintTool paint;
    canvas.tool = &paint;
    struct Case {
        int code;
        const char* text;
        Qt::KeyboardModifiers mods;
        const char* logged; // empty: nothing runs
    };
    const Case cases[] = {
        {Qt::Key_5, "5", {}, "opacity 5"},          {Qt::Key_0, "0", {}, "opacity 10"},
        {Qt::Key_BracketLeft, "[", {}, "smaller"},  {Qt::Key_BracketRight, "]", {}, "bigger"},
        {Qt::Key_BraceLeft, "{", Qt::ShiftModifier, "softer"}, {Qt::Key_BraceRight, "}", Qt::ShiftModifier, "harder"},
        {Qt::Key_X, "x", {}, "swapColours"},        {Qt::Key_Q, "q", {}, "toggleQuickMask"},
        {Qt::Key_D, "d", {}, "defaultColours"},     {Qt::Key_Backspace, "\x08", {}, "clearPixels"},
        {Qt::Key_Escape, "\x1b", {}, "finishTool"}, {Qt::Key_X, "\x18", Qt::ControlModifier, ""},
    };
    for (const Case& c : cases) {
        // The log is emptied for each row, so a row that runs no command cannot pass or fail on
        // the entry of the one before.
        canvas.log.clear();
        // fromLatin1 keeps each byte as the character with the same number, so the control
        // characters in the table arrive unchanged.
        key(canvas, QEvent::KeyPress, c.code, QString::fromLatin1(c.text), c.mods);
        // An empty string starts with its terminating zero, so such a row expects an empty log and
        // not a log with one empty entry.
        const std::vector<std::string> expected = *c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{};
        EXPECT_EQ(canvas.log, expected) << c.text;
    }
    // The loop ran Escape without a selection and got finishTool; the same key now has to drop the
    // selection.
    canvas.selection = true;
    canvas.log.clear();
    key(canvas, QEvent::KeyPress, Qt::Key_Escape, "\x1b");
    EXPECT_EQ(canvas.log, (std::vector<std::string>{"deselect"}));
    // Tool keys choose through toolForKey; Shift steps on among the key's tools.
    key(canvas, QEvent::KeyPress, Qt::Key_M, "m");
    // The paint tool was active and has no part in M, so the first tool with that key is chosen.
    // It is now the active one, which the Shift step needs in order to move on to ellipse.
    EXPECT_EQ(canvas.tool->id, "marquee");
    key(canvas, QEvent::KeyPress, Qt::Key_M, "M", Qt::ShiftModifier);
    EXPECT_EQ(canvas.tool->id, "ellipse");
    // A digit with a non-paint tool reaches nothing.
    canvas.log.clear();
    // ellipse is active now, a plain Tool, so the digit that gave "opacity 5" in the loop has no
    // effect.
    key(canvas, QEvent::KeyPress, Qt::Key_5, "5");
    EXPECT_TRUE(canvas.log.empty());
}

TEST(CanvasInput, AKeyTheToolTakesGoesNoFurther) {
    TestCanvas canvas;
    canvas.brush->consumes = true;
    key(canvas, QEvent::KeyPress, Qt::Key_X, "x");
    // x would swap the colours, as the previous test shows; the empty log means the tool's answer
    // stopped it.
    EXPECT_TRUE(canvas.log.empty());
    EXPECT_EQ(canvas.brush->keys, (std::vector<std::string>{"x"}));
    // Without a window the keys are passed on untouched.
    canvas.window = false;
    // The tool would decline the key now, so the empty log below cannot be explained by the tool
    // having taken it.
    canvas.brush->consumes = false;
    key(canvas, QEvent::KeyPress, Qt::Key_X, "x");
    EXPECT_TRUE(canvas.log.empty());
    // Still the one key from before: without a window the tool is not even offered the key.
    EXPECT_EQ(canvas.brush->keys.size(), 1u);
}

TEST(CanvasInput, WheelZoomsAboutThePointerAndPansATurnedView) {
    TestCanvas canvas;
    canvas.view.zoom = 1;
    // The pointer is at (200, 150), the middle of the 400 by 300 canvas. An empty pixel delta
    // stands for a plain wheel, a filled one for a trackpad.
    const auto send = [&](QPoint pixels, QPoint angle, Qt::KeyboardModifiers mods) {
        QWheelEvent event({200, 150}, canvas.mapToGlobal(QPointF(200, 150)), pixels, angle, Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    // Taken before the zoom: the same point of the picture must still lie under the pointer
    // afterwards.
    const ViewPoint docUnder = canvas.view.toDoc({200, 150});
    send({}, {0, 120}, Qt::ControlModifier);
    // An angle delta of 120 is one notch in Qt, so this is one line and a factor of e^0.18.
    EXPECT_NEAR(canvas.view.zoom, std::exp(0.18), 1e-9);
    const ViewPoint after = canvas.view.toView(docUnder);
    EXPECT_NEAR(after.x, 200, 1);
    EXPECT_NEAR(after.y, 150, 1);
    // X11 reports an Alt-turned wheel sideways: it still zooms.
    send({}, {-120, 0}, Qt::AltModifier);
    // One notch back multiplies by e^-0.18, which cancels the first step and returns the zoom to
    // 1.
    EXPECT_NEAR(canvas.view.zoom, 1, 1e-6);

    canvas.view.angle = 90;
    canvas.view.pan = {0, 0};
    // The pixel delta makes this a precise event, so it pans by its 10 points and not by lines of
    // 16.
    send({0, 10}, {0, 10}, {});
    // Turned by 90 degrees, the swipe is turned back so the picture still moves down on screen.
    EXPECT_NEAR(canvas.view.pan.x, 10, 1e-9);
    EXPECT_NEAR(canvas.view.pan.y, 0, 1e-9);
}

} // namespace
