// The canvas in a picture window: the View commands, a brush stroke and a
// turned pan through real pointer events, the window's snapping, and the
// canvas's input wired to the window: right click, wheel, pen, space bar,
// guides, the scroll bars and the brush outline.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasExtras.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/NewGuideDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/ViewCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QPointingDevice>
#include <QScrollBar>
#include <QTabletEvent>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The settings these tests change: the view switches and the window's kept tool settings.
const char* const keptKeys[] = {"view.rulers", "view.grid",  "view.guides", "view.snap", "brush",
                                "eraser",      "fore",       "back",        "cursor.precise"};

// Gives each test a picture window of its own. The settings are shared by the whole process, so
// whatever a test switches has to be put back afterwards or it would change the result of the next
// one.
class CanvasWindow : public ::testing::Test {
protected:
    void TearDown() override {
        // The pictures close before the keys are removed, so anything a window stores while
        // closing is removed as well.
        closeAllPictures();
        for (const char* key : keptKeys) UserDefaults::standard().remove(key);
        // The lock is a static flag and not one of the kept keys, so the loop above does not reset
        // it.
        Prefs::lockGuides = false;
    }

    // The document passes into the opened window, and the returned controller is good until
    // TearDown closes the pictures.
    static PictureWindowController& newWindow(int64_t w = 64, int64_t h = 48) {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(w, h)));
        settle();
        return *d->pictureController();
    }

    static std::string message(PictureWindowController& c) { return c.statusBar->message().toStdString(); }
    // The title is taken at the history's current position, not at the end of the list, so after
    // an undo it would name the state gone back to. A position outside the list throws from at()
    // and fails the test.
    static std::string lastStep(PictureWindowController& c) {
        const History& h = c.doc().history();
        return h.stateList().at(size_t(h.position()))->title;
    }
};

// A mouse event at a canvas point, as the window system sends it.
void mouse(QWidget& widget, QEvent::Type type, QPoint at, bool held) {
    // Qt's convention is kept here: a move names no changed button and reports the held one in the
    // button set, while a release names the button but no longer lists it as held.
    const QPointF local(at), global(widget.mapToGlobal(at));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, QPoint from, QPoint to, int moves) {
    mouse(widget, QEvent::MouseButtonPress, from, true);
    // Multiplying before dividing leaves one rounding per point and makes the last move land
    // exactly on the target. From (200, 150) to (260, 170) in 2 moves the pointer visits (230,
    // 160) and (260, 170).
    for (int i = 1; i <= moves; ++i) mouse(widget, QEvent::MouseMove, from + (to - from) * i / moves, true);
    mouse(widget, QEvent::MouseButtonRelease, to, false);
}

// Two mappings are chained: toView places the document point in the unturned view, and toDisplay
// then carries it to where the turned picture shows it. The result depends on the current zoom,
// pan and angle, so it must be worked out after those are set. It is rounded to a whole point.
QPoint screenOf(const CanvasView& canvas, QPointF doc) { return canvas.toDisplay(canvas.toView(doc)).toPoint(); }

} // namespace

TEST_F(CanvasWindow, SwitchesFlipTheirSettingsAndSayTheirNewState) {
    PictureWindowController& c = newWindow();
    struct Case {
        const char* action;
        const char* key;
        double fallback;
        const char* name;
    };
    // The keys are spelled out here and not taken from the code under test, so renaming a stored
    // setting fails this test.
    const Case cases[] = {{"toggleRulers:", "view.rulers", 1, "Rulers"},
                          {"toggleGrid:", "view.grid", 0, "Grid"},
                          {"toggleGuides:", "view.guides", 1, "Guides"},
                          {"toggleSnap:", "view.snap", 1, "Snapping"}};
    for (const Case& k : cases) {
        // Any stored value of half or more reads as on; the flip writes 0 or 1.
        Prefs::set(k.key, 0.7);
        c.runCommand(CommandId{k.action}, 0);
        EXPECT_EQ(message(c), std::string(k.name) + " off.");
        // The fallback of -1 tells a stored 0 from a missing key: if the flip removed the setting,
        // the result would be -1.
        EXPECT_EQ(Prefs::get(k.key, -1), 0) << k.action;
        c.runCommand(CommandId{k.action}, 0);
        EXPECT_EQ(message(c), std::string(k.name) + " on.");
        EXPECT_EQ(Prefs::get(k.key, -1), 1) << k.action;
        // Plain messages: green is for finished saves and exports.
        EXPECT_EQ(c.statusBar->messageLabel()->palette().color(QPalette::WindowText), Theme::text()) << k.action;
    }
    c.runCommand(Cmd::toggleLockGuides, 0);
    EXPECT_TRUE(Prefs::lockGuides);
    EXPECT_EQ(message(c), "Guides locked.");
    EXPECT_EQ(c.statusBar->messageLabel()->palette().color(QPalette::WindowText), Theme::text());
    c.runCommand(Cmd::toggleLockGuides, 0);
    EXPECT_EQ(message(c), "Guides unlocked.");
}

TEST_F(CanvasWindow, ZoomCommandsStepThroughTheStopsAndRotationCommandsTurn) {
    PictureWindowController& c = newWindow(400, 300);
    CanvasView& canvas = *c.canvas;
    c.runCommand(Cmd::zoomActual, 0);
    EXPECT_EQ(canvas.zoom(), 1);
    // Starting from exactly 1, the stops above are whole zooms.
    for (double expected : {2.0, 3.0, 4.0}) {
        c.runCommand(Cmd::zoomIn, 0);
        EXPECT_EQ(canvas.zoom(), expected);
    }
    // The way down passes the same whole stops and then goes below 1. The comparison is exact, so
    // the stop has to be 0.6667 itself and not two thirds.
    for (double expected : {3.0, 2.0, 1.0, 0.6667, 0.5}) {
        c.runCommand(Cmd::zoomOut, 0);
        EXPECT_EQ(canvas.zoom(), expected);
    }
    struct Turn {
        const char* action;
        double angle;
    };
    // The turns add up, clockwise being positive, and the sum is kept above -180 and up to 180. 15
    // - 90 = -75, then + 180 = 105, then + 90 = 195, which wraps to -165, then - 15 = -180, which
    // is written as 180.
    const Turn turns[] = {{"rotateView15CW:", 15},  {"rotateView90CCW:", -75}, {"rotateView180:", 105},
                          {"rotateView90CW:", -165}, {"rotateView15CCW:", 180}, {"resetView:", 0}};
    for (const Turn& t : turns) {
        c.runCommand(CommandId{t.action}, 0);
        EXPECT_EQ(canvas.angle(), t.angle) << t.action;
    }
}

TEST_F(CanvasWindow, ClearGuidesIsOneStepAndNoneWithoutGuides) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    const int64_t steps = doc.history().position();
    c.runCommand(Cmd::clearGuides, 0);
    EXPECT_EQ(doc.history().position(), steps) << "no guides, no step";
    // A vertical guide is held to the width and a horizontal one to the height: 5000 becomes 64,
    // the right edge, and -3 becomes 0, the top.
    ViewMenu::addGuide(c, true, 5000);
    ViewMenu::addGuide(c, false, -3);
    ASSERT_EQ(doc.guides.size(), 2u);
    EXPECT_EQ(doc.guides[0], (Guide{true, 64}));
    EXPECT_EQ(doc.guides[1], (Guide{false, 0}));
    EXPECT_EQ(lastStep(c), "New Guide");
    c.runCommand(Cmd::clearGuides, 0);
    EXPECT_TRUE(doc.guides.empty());
    // Two steps come from adding the guides and one from clearing both together.
    EXPECT_EQ(doc.history().position(), steps + 3);
    EXPECT_EQ(lastStep(c), "Clear Guides");
}

TEST_F(CanvasWindow, AddingAGuideShowsHiddenGuides) {
    PictureWindowController& c = newWindow();
    // With the guides hidden a new one would be added unseen, so adding it has to turn the setting
    // back on.
    Prefs::set("view.guides", 0);
    ViewMenu::addGuide(c, false, 10);
    EXPECT_EQ(Prefs::get("view.guides", -1), 1);
}

TEST_F(CanvasWindow, ToolsSnapThroughTheCanvas) {
    PictureWindowController& c = newWindow(400, 300);
    // At zoom 1 a document pixel is one device pixel, so the reach in document pixels is simply
    // the points times the display's ratio.
    c.canvas->setZoom(1);
    // 7 points on screen in document pixels: the picture's edge and centre pull.
    const double reach = 7 * c.canvas->devicePixelRatioF();
    // At a ratio of 1 the reach is 7, so 6.5 is pulled to the edge at 0 and 206.5 to the centre at
    // 200. The value 100 is 100 away from both and stays.
    EXPECT_EQ(c.snapValue(reach - 0.5, true, true), 0);
    EXPECT_EQ(c.snapValue(200 + reach - 0.5, true, true), 200);
    EXPECT_EQ(c.snapValue(100, true, true), 100) << "nothing near keeps the value";
    // The guide keeps its half pixel, and the snapped value takes it over unrounded. 102 lies 1.5
    // away, well within reach.
    ViewMenu::addGuide(c, true, 100.5);
    EXPECT_EQ(c.snapValue(102, true, true), 100.5);
    // As a y, 102 is also far from the picture's top, its centre at 150 and its bottom at 300, so
    // the guide is the sole thing that could have moved it.
    EXPECT_EQ(c.snapValue(102, false, true), 102) << "a vertical guide never pulls a y";
    Prefs::set("view.snap", 0);
    // The edge at 0 is just 1 away and would pull if snapping were on.
    EXPECT_EQ(c.snapValue(1, true, true), 1);
}

TEST_F(CanvasWindow, AStrokeThroughTheCanvasPaintsAndCommitsOneBrushStep) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    // The brush paints on the active layer, so the new one is made active before the stroke.
    doc.active = layer;
    c.selectTool(c.brushTool.get());
    // A size of 6 reaches 3 pixels to each side of row 24, so the pixel at (30, 24) must be
    // covered and the one at (30, 5) must stay empty.
    c.brushTool->brush.size = 6;
    CanvasView& canvas = *c.canvas;
    canvas.rotateTo(30);
    settle();
    const int64_t steps = doc.history().position();
    // Both ends are worked out after the turn has settled; taken earlier, they would point at
    // other document pixels.
    const QPoint from = screenOf(canvas, QPointF(10, 24)), to = screenOf(canvas, QPointF(50, 24));
    drag(canvas, from, to, 8);
    settle();
    EXPECT_EQ(doc.history().position(), steps + 1);
    EXPECT_EQ(lastStep(c), "Brush");
    // The turned pointer lands on the document points under it.
    EXPECT_EQ(layer->pixels->get(30, 24) >> 24, 255u);
    // Pixels carry alpha in the top byte. It is checked on its own, so here the colours are
    // compared without it.
    EXPECT_EQ(layer->pixels->get(30, 24) & 0xFFFFFFu, c.foreColour & 0xFFFFFFu);
    EXPECT_EQ(layer->pixels->get(30, 5) >> 24, 0u);
}

TEST_F(CanvasWindow, TheHandDragsATurnedPictureAlongWithThePointer) {
    PictureWindowController& c = newWindow(400, 300);
    CanvasView& canvas = *c.canvas;
    canvas.setZoom(2);
    canvas.rotateTo(90);
    c.selectTool(c.toolFields.at(std::string(Tools::hand.field)).get());
    // The way from pointer to document is the reverse of screenOf: the turn is undone first, then
    // the pan and the zoom. The point under the press is recorded before the drag moves it.
    const QPointF pressed = canvas.toDocument(canvas.fromDisplay(QPointF(200, 150)));
    drag(canvas, QPoint(200, 150), QPoint(260, 170), 2);
    // The recorded point must now show where the pointer was let go. If the drag were added to the
    // pan without regard to the turn, a picture turned by 90 degrees would slide off sideways.
    const QPointF shown = canvas.toDisplay(canvas.toView(pressed));
    EXPECT_NEAR(shown.x(), 260, 0.5);
    EXPECT_NEAR(shown.y(), 170, 0.5);
    EXPECT_FALSE(canvas.fit());
}

TEST_F(CanvasWindow, NewGuideTakesTheDialogsGuideClampedIntoThePicture) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    const int64_t steps = doc.history().position();
    // The prepared answer receives the dialog's form, fills it in and presses its button, so the
    // command runs to its end with nobody at the keyboard.
    UIAnswers::prepared<NewGuideDialog::Prepare>() = [](NewGuideDialog::Form& form) {
        form.orientation->setCurrentIndex(0);
        form.position->setText("500");
        form.add();
    };
    c.runCommand(Cmd::newGuide, 0);
    UIAnswers::prepared<NewGuideDialog::Prepare>() = [](NewGuideDialog::Form& form) { form.cancel(); };
    c.runCommand(Cmd::newGuide, 0);
    // The answer lives in shared state. Left in place, it would also cancel the next New Guide
    // dialog that opens in this process.
    UIAnswers::prepared<NewGuideDialog::Prepare>() = nullptr;
    ASSERT_EQ(doc.guides.size(), 1u);
    EXPECT_FALSE(doc.guides[0].vertical) << "the first choice lies across";
    // A horizontal guide is limited by the height, so the 500 typed into the form ends at 48.
    EXPECT_EQ(doc.guides[0].at, 48);
    EXPECT_EQ(doc.history().position(), steps + 1) << "a cancelled dialog makes no step";
    EXPECT_EQ(lastStep(c), "New Guide");
}

// The canvas's input in a window

namespace {

// Any button, held or let go, at a canvas point.
void sendButton(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {}) {
    // The button set describes the state after the event, so a release reports nothing held. A
    // move with NoButton gives an empty set, which is what hoverAt relies on.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
    QMouseEvent event(type, at, at, widget.mapToGlobal(at), changed, held, mods);
    QCoreApplication::sendEvent(&widget, &event);
}

void hoverAt(QWidget& widget, QPointF at) { sendButton(widget, QEvent::MouseMove, at, Qt::NoButton); }

void sendKey(QWidget& widget, QEvent::Type type, int code, const QString& text) {
    QKeyEvent event(type, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&widget, &event);
}

// Never destroyed: a device outliving the application crashes Qt at exit.
const QPointingDevice* windowStylus(bool eraserEnd) {
    // The two ends are separate devices with their own ids, because a tablet event gets its
    // pointer type, pen or eraser, from the device it names. Each is created on first use and
    // shared by later events.
    static const QPointingDevice* pen = new QPointingDevice(
        "window test pen", 9101, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    static const QPointingDevice* rubber = new QPointingDevice(
        "window test pen eraser", 9102, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Eraser,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return eraserEnd ? rubber : pen;
}

// The pen's tip is used whatever the type of event; the eraser end appears just in the proximity
// events of its own test. The caller gives the pressure, which is 0 on release.
void sendPen(QWidget& widget, QEvent::Type type, QPointF at, double pressure) {
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::TabletRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QTabletEvent event(type, windowStylus(false), at, widget.mapToGlobal(at), pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                       button, held);
    QCoreApplication::sendEvent(&widget, &event);
}

// The pixel delta is left empty and there is no scroll phase, as with a plain mouse wheel, so the
// canvas has to work from the angle. One notch is 120.
void sendWheel(QWidget& widget, QPointF at, QPoint angle, Qt::KeyboardModifiers mods) {
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angle, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&widget, &event);
}

// The canvas is painted afresh for each grab, so comparing two images tells whether anything drawn
// on it has changed, the brush outline included.
QImage grabCanvas(CanvasView& canvas) { return canvas.grab().toImage(); }

} // namespace

TEST_F(CanvasWindow, ARightClickOpensThePopoverWithTheBrushAndTheQuickMenuOtherwise) {
    PictureWindowController& c = newWindow(64, 48);
    CanvasView& canvas = *c.canvas;
    const QPointF at = screenOf(canvas, QPointF(20, 20));
    const int64_t steps = c.doc().history().position();
    struct Case {
        const char* what;
        Tool* tool;
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool popover;
    };
    // Meta with the left button counts as a right click. The move tool has no brush to adjust, so
    // it gets the quick menu.
    const Case cases[] = {{"right button, brush", c.brushTool.get(), Qt::RightButton, {}, true},
                          {"Meta-click, brush", c.brushTool.get(), Qt::LeftButton, Qt::MetaModifier, true},
                          {"right button, move tool", c.moveTool.get(), Qt::RightButton, {}, false}};
    for (const Case& k : cases) {
        c.selectTool(k.tool);
        sendButton(canvas, QEvent::MouseButtonPress, at, k.button, k.mods);
        sendButton(canvas, QEvent::MouseButtonRelease, at, k.button, k.mods);
        if (k.popover) {
            // An assertion that stops the test is needed here, since the lines after it use the
            // pointer.
            ASSERT_TRUE(canvas.menus.brushPopover) << k.what;
            EXPECT_TRUE(canvas.menus.brushPopover->isVisible()) << k.what;
            canvas.menus.brushPopover->close();
        } else {
            ASSERT_TRUE(canvas.menus.quickMenu) << k.what;
            EXPECT_EQ(canvas.menus.quickMenu->actions().front()->text(), "Select All\tCtrl+A") << k.what;
            canvas.menus.quickMenu->close();
        }
        settle();
    }
    EXPECT_EQ(c.doc().history().position(), steps) << "a right click paints nothing";
}

TEST_F(CanvasWindow, ARightClickDuringAStrokeEndsTheStrokeFirst) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    doc.active = doc.add(std::make_shared<RasterLayer>());
    CanvasView& canvas = *c.canvas;
    const int64_t steps = doc.history().position();
    // No tool is chosen first: a new window starts with the brush, as the check on pressTool
    // confirms.
    sendButton(canvas, QEvent::MouseButtonPress, screenOf(canvas, QPointF(10, 10)), Qt::LeftButton);
    sendButton(canvas, QEvent::MouseMove, screenOf(canvas, QPointF(30, 10)), Qt::LeftButton);
    ASSERT_EQ(canvas.pressTool(), c.brushTool.get());
    // The right press arrives while the left button is still down. The stroke has to be finished
    // and recorded before a menu opens, or it would be left half done.
    sendButton(canvas, QEvent::MouseButtonPress, screenOf(canvas, QPointF(30, 10)), Qt::RightButton);
    EXPECT_EQ(canvas.pressTool(), nullptr) << "finishing the tools ends the press";
    EXPECT_EQ(doc.history().position(), steps + 1);
    EXPECT_EQ(lastStep(c), "Brush");
    // The left button's release no longer reaches the brush.
    sendButton(canvas, QEvent::MouseButtonRelease, screenOf(canvas, QPointF(30, 10)), Qt::LeftButton);
    EXPECT_EQ(doc.history().position(), steps + 1);
    // This test does not demand a popover, so it is closed just if one is there.
    if (canvas.menus.brushPopover) canvas.menus.brushPopover->close();
}

TEST_F(CanvasWindow, ACtrlWheelTurnZoomsAboutThePointer) {
    PictureWindowController& c = newWindow(400, 300);
    CanvasView& canvas = *c.canvas;
    canvas.setZoom(1);
    const QPointF at(300, 200);
    const QPointF under = canvas.toDocument(canvas.fromDisplay(at));
    sendWheel(canvas, at, {0, 120}, Qt::ControlModifier);
    // A notch multiplies the zoom by e to the power 0.18, about 1.197, instead of going to the
    // next stop as the zoom commands do.
    EXPECT_NEAR(canvas.zoom(), std::exp(0.18), 1e-9);
    const QPointF shown = canvas.toDisplay(canvas.toView(under));
    // Within a device pixel: the pan is snapped to them.
    EXPECT_NEAR(shown.x(), at.x(), 1);
    EXPECT_NEAR(shown.y(), at.y(), 1);
    // Without a modifier one wheel line pans 16 points.
    const QPointF pan = canvas.pan();
    // A turn downwards moves the picture up, so the pan falls by 16 and the zoom is untouched.
    sendWheel(canvas, at, {0, -120}, {});
    EXPECT_NEAR(canvas.pan().y() - pan.y(), -16, 1);
    EXPECT_NEAR(canvas.zoom(), std::exp(0.18), 1e-9);
}

TEST_F(CanvasWindow, APenStrokePaintsWithThePensPressure) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    doc.active = layer;
    // Size 16 at full pressure reaches 8 pixels from the centre line, so a pixel 6 away is
    // covered. Hardness 1 keeps it opaque there, and pressureSize lets the pen's 0.15 narrow the
    // line.
    c.brushTool->brush.size = 16;
    c.brushTool->brush.hardness = 1;
    c.brushTool->brush.pressureSize = true;
    CanvasView& canvas = *c.canvas;
    const int64_t steps = doc.history().position();
    // A light pen along y = 12, the mouse along y = 36.
    sendPen(canvas, QEvent::TabletPress, screenOf(canvas, QPointF(8, 12)), 0.15);
    for (int x = 12; x <= 56; x += 4) sendPen(canvas, QEvent::TabletMove, screenOf(canvas, QPointF(x, 12)), 0.15);
    sendPen(canvas, QEvent::TabletRelease, screenOf(canvas, QPointF(56, 12)), 0);
    drag(canvas, screenOf(canvas, QPointF(8, 36)), screenOf(canvas, QPointF(56, 36)), 11);
    settle();
    // One step for the pen and one for the mouse: a pen stroke must not be recorded a second time
    // as a mouse stroke.
    EXPECT_EQ(doc.history().position(), steps + 2);
    EXPECT_EQ(lastStep(c), "Brush");
    // Both strokes cover their centre line; only the full-pressure one reaches 6 pixels off it.
    EXPECT_EQ(layer->pixels->get(32, 12) >> 24, 255u);
    // Row 18 lies 10 rows above the reach of the mouse's stroke, whose upper edge is at 36 - 8 =
    // 28, so paint found there could come from the pen alone.
    EXPECT_EQ(layer->pixels->get(32, 12 + 6) >> 24, 0u) << "the pen's light pressure makes a thin line";
    EXPECT_EQ(layer->pixels->get(32, 36) >> 24, 255u);
    EXPECT_EQ(layer->pixels->get(32, 36 + 6) >> 24, 255u) << "a mouse paints with pressure 1";
}

TEST_F(CanvasWindow, SpaceDragPansAndTheScrollBarsFollow) {
    PictureWindowController& c = newWindow(400, 300);
    Document& doc = c.doc();
    // A layer that can be painted on is active, so the later check that no step was made really
    // shows that the drag went to the pan and not to the brush.
    doc.active = doc.add(std::make_shared<RasterLayer>());
    CanvasView& canvas = *c.canvas;
    // A fitted picture needs no bars.
    ASSERT_TRUE(canvas.fit());
    ASSERT_TRUE(canvas.scrollers());
    EXPECT_TRUE(canvas.scrollers()->h->isHidden());
    EXPECT_TRUE(canvas.scrollers()->v->isHidden());

    // Eight times 400 by 300 is 3200 by 2400 device pixels, more than the canvas can show, so both
    // bars have to appear.
    canvas.setZoom(8);
    CanvasScrollers& bars = *canvas.scrollers();
    ASSERT_TRUE(bars.h->isVisible());
    ASSERT_TRUE(bars.v->isVisible());
    const double knobBefore = CanvasScrollers::knobValue(bars.h);
    const int64_t steps = doc.history().position();

    sendKey(canvas, QEvent::KeyPress, Qt::Key_Space, " ");
    const QPointF before = canvas.pan();
    // The pan follows the pointer point for point: 300 - 400 = -100 across and 260 - 300 = -40
    // down.
    drag(canvas, QPoint(400, 300), QPoint(300, 260), 4);
    sendKey(canvas, QEvent::KeyRelease, Qt::Key_Space, " ");
    EXPECT_NEAR(canvas.pan().x() - before.x(), -100, 0.5);
    EXPECT_NEAR(canvas.pan().y() - before.y(), -40, 0.5);
    EXPECT_EQ(doc.history().position(), steps) << "the brush did not paint";

    // The bars show the pan they were handed: the knob moved right with the picture going left.
    const ScrollerLayout layout = ScrollerLayout::of(canvas.viewState(), bars.barWidth());
    EXPECT_GT(CanvasScrollers::knobValue(bars.h), knobBefore);
    EXPECT_NEAR(CanvasScrollers::knobValue(bars.h), layout.h.value, 1e-6);
    EXPECT_NEAR(CanvasScrollers::knobValue(bars.v), layout.v.value, 1e-6);
    // And a bar moves the canvas: a line step is 40 points.
    const double x = canvas.pan().x();
    // Stepping the bar forward shows more of the right side, so the picture moves left and the pan
    // gets smaller.
    bars.h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_NEAR(canvas.pan().x(), x - 40, 0.5);
}

TEST_F(CanvasWindow, TheBrushOutlineHidesWhileSpaceIsHeldPanningOrDraggingAGuide) {
    PictureWindowController& c = newWindow(64, 48);
    CanvasView& canvas = *c.canvas;
    c.brushTool->brush.size = 20;
    const QPointF at = screenOf(canvas, QPointF(32, 24));
    // The picture with no pointer over it.
    QEvent leave(QEvent::Leave);
    // The leave event makes the canvas forget the pointer, which gives a picture without an
    // outline to compare the later ones with.
    QCoreApplication::sendEvent(&canvas, &leave);
    const QImage bare = grabCanvas(canvas);
    hoverAt(canvas, at);
    ASSERT_EQ(canvas.mouse(), canvas.fromDisplay(at));
    const QImage circle = grabCanvas(canvas);
    EXPECT_NE(circle, bare) << "the brush outline shows";

    sendKey(canvas, QEvent::KeyPress, Qt::Key_Space, " ");
    EXPECT_EQ(grabCanvas(canvas), bare) << "Space held";
    sendKey(canvas, QEvent::KeyRelease, Qt::Key_Space, " ");
    EXPECT_EQ(grabCanvas(canvas), circle) << "Space let go";

    // The middle button pans without Space. The pointer does not move between press and release,
    // so the picture stays put and the outline alone can differ.
    sendButton(canvas, QEvent::MouseButtonPress, at, Qt::MiddleButton);
    ASSERT_TRUE(canvas.input->panning());
    EXPECT_EQ(grabCanvas(canvas), bare) << "panning";
    sendButton(canvas, QEvent::MouseButtonRelease, at, Qt::MiddleButton);
    EXPECT_EQ(grabCanvas(canvas), circle);

    // A guide dragged out of the ruler: the pointer is in the ruler, the outline stays hidden.
    Prefs::set("view.rulers", 1);
    // The press goes to the ruler in the ruler's own coordinates. The guide exists from then on
    // but lies outside the canvas, so the canvas still looks bare.
    sendButton(*c.leftRuler, QEvent::MouseButtonPress, QPointF(5, 50), Qt::LeftButton);
    ASSERT_TRUE(canvas.guidePreview);
    EXPECT_EQ(grabCanvas(canvas), bare) << "dragging a guide";
    // Over the canvas the read-outs follow the guide; the outline stays hidden.
    c.pointer.reset();
    // During a drag the widget that was pressed keeps receiving the moves. The canvas point is
    // therefore taken through screen coordinates into the ruler's and sent there.
    sendButton(*c.leftRuler, QEvent::MouseMove, c.leftRuler->mapFromGlobal(canvas.mapToGlobal(at)), Qt::LeftButton);
    ASSERT_TRUE(canvas.guidePreview);
    EXPECT_EQ(canvas.guidePreview->at, 32);
    ASSERT_TRUE(c.pointer);
    EXPECT_NEAR(c.pointer->first, 32, 0.5);
    EXPECT_NE(grabCanvas(canvas), bare) << "the dragged guide shows";
    EXPECT_EQ(canvas.mouse(), canvas.fromDisplay(at));
    // Letting go back in the ruler drops the guide, so neither the preview nor the document keeps
    // one.
    sendButton(*c.leftRuler, QEvent::MouseButtonRelease, QPointF(5, 50), Qt::LeftButton);
    EXPECT_FALSE(canvas.guidePreview);
    EXPECT_TRUE(c.doc().guides.empty()) << "released in the ruler: no guide";

    // The precise cursor is a crosshair, the same whatever the brush's size.
    Prefs::set("cursor.precise", 1);
    hoverAt(canvas, at);
    const QImage cross = grabCanvas(canvas);
    EXPECT_NE(cross, bare);
    EXPECT_NE(cross, circle);
    // Doubling the size would change a drawn circle. The second hover lets the canvas pick up the
    // new size before the grab.
    c.brushTool->brush.size = 40;
    hoverAt(canvas, at);
    EXPECT_EQ(grabCanvas(canvas), cross);
}

TEST_F(CanvasWindow, TheMoveToolDragsGuidesOnTheCanvasUnlessTheyAreLocked) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    CanvasView& canvas = *c.canvas;
    ViewMenu::addGuide(c, true, 20);
    c.selectTool(c.moveTool.get());
    const QPointF on = screenOf(canvas, QPointF(20, 30));
    // Hovering is enough to find the guide. The cursor points left and right because a vertical
    // guide moves that way.
    hoverAt(canvas, on);
    EXPECT_EQ(canvas.cursor().shape(), Qt::SizeHorCursor) << "over a vertical guide";

    // Moved within the canvas: one step.
    drag(canvas, on.toPoint(), screenOf(canvas, QPointF(40.2, 30)), 3);
    ASSERT_EQ(doc.guides.size(), 1u);
    EXPECT_EQ(doc.guides[0], (Guide{true, 40})) << "to the nearest whole pixel";
    EXPECT_EQ(lastStep(c), "Move Guide");
    EXPECT_FALSE(canvas.guidePreview);
    // The preview and the drag are both over after the release; a leftover drag would take hold of
    // the next press.
    EXPECT_FALSE(canvas.input->guideDrag());

    // Locked: the press goes to the move tool and the guide stays.
    Prefs::lockGuides = true;
    const QPoint locked = screenOf(canvas, QPointF(40, 30));
    // With the lock on, the press at the guide's place has to pass through to the chosen tool, and
    // the move of 30 points that follows must leave the guide at 40.
    mouse(canvas, QEvent::MouseButtonPress, locked, true);
    EXPECT_FALSE(canvas.input->guideDrag());
    EXPECT_EQ(canvas.pressTool(), c.moveTool.get());
    mouse(canvas, QEvent::MouseMove, locked + QPoint(-30, 0), true);
    mouse(canvas, QEvent::MouseButtonRelease, locked + QPoint(-30, 0), false);
    EXPECT_EQ(doc.guides[0], (Guide{true, 40}));
    // The lock is taken off here and not left to TearDown, because the drag that follows has to
    // take hold of the guide again.
    Prefs::lockGuides = false;

    // Dragged off the canvas: deleted.
    drag(canvas, screenOf(canvas, QPointF(40, 30)), QPoint(-50, 30), 3);
    EXPECT_TRUE(doc.guides.empty());
    EXPECT_EQ(lastStep(c), "Delete Guide");
}

TEST_F(CanvasWindow, ThePensEraserEndChoosesTheBrushKeysTool) {
    PictureWindowController& c = newWindow(64, 48);
    CanvasView& canvas = *c.canvas;
    c.brushTool->brush.size = 20;
    c.eraserTool->brush.size = 20;
    QTabletEvent enter(QEvent::TabletEnterProximity, windowStylus(true), {}, {}, 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    // Qt delivers pen proximity to the application and not to a widget, so the events are sent
    // there and the canvas has to learn of them from it.
    QCoreApplication::sendEvent(QCoreApplication::instance(), &enter);
    ASSERT_TRUE(canvas.eraserTip());
    EXPECT_EQ(canvas.toolInUse(), c.eraserTool.get());
    sendKey(canvas, QEvent::KeyPress, Qt::Key_BracketRight, "]");
    EXPECT_GT(c.eraserTool->brush.size, 20) << "the eraser end's tool grows";
    // The key must reach one tool alone: the brush chosen in the window keeps its 20 while the
    // eraser end is near.
    EXPECT_EQ(c.brushTool->brush.size, 20);
    QTabletEvent leave(QEvent::TabletLeaveProximity, windowStylus(true), {}, {}, 0, 0, 0, 0, 0, 0, Qt::NoModifier,
                       Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &leave);
    EXPECT_FALSE(canvas.eraserTip());
    // With the pen gone the same key works on the brush again.
    sendKey(canvas, QEvent::KeyPress, Qt::Key_BracketRight, "]");
    EXPECT_GT(c.brushTool->brush.size, 20);
}

TEST_F(CanvasWindow, TheTypeToolLeavesToolKeysToTheCanvasUntilATextIsOpenForTyping) {
    PictureWindowController& c = newWindow(64, 48);
    CanvasView& canvas = *c.canvas;
    c.window->show();
    settle();
    // Presses are sent without releases, which also holds for the Space typed further down.
    const auto press = [&canvas](int code, const QString& text, Qt::KeyboardModifiers modifiers = {}) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    // A tool's key chooses its tool from any other tool.
    c.selectTool(c.brushTool.get());
    press(Qt::Key_V, "v");
    EXPECT_EQ(c.tool, c.toolFields.at(std::string(Tools::move.field)).get());

    // With the Type tool chosen and no text open, likewise.
    auto type = std::static_pointer_cast<TypeTool>(c.toolFields.at(std::string(Tools::type.field)));
    const struct {
        int code;
        const char* text;
        ToolId field;
    } chosen[] = {{Qt::Key_V, "v", Tools::move}, {Qt::Key_M, "m", Tools::marquee}, {Qt::Key_B, "b", Tools::brush},
                  {Qt::Key_E, "e", Tools::eraser}};
    for (const auto& key : chosen) {
        SCOPED_TRACE(key.text);
        // The Type tool is chosen anew for each key, since the key before it has switched to
        // another tool.
        c.selectTool(type.get());
        press(key.code, key.text);
        EXPECT_EQ(c.tool, c.toolFields.at(std::string(key.field.field)).get());
    }
    c.selectTool(type.get());
    const uint32_t fore = c.foreColour, back = c.backColour;
    press(Qt::Key_X, "x");
    EXPECT_EQ(c.foreColour, back) << "x swaps the colours";
    EXPECT_EQ(c.backColour, fore);
    // The second swap puts the first colours back, so fore and back can serve again after the
    // typing to show that x and d changed nothing.
    press(Qt::Key_X, "x");
    EXPECT_EQ(c.tool, type.get());

    // While a text is open its letters, digits and signs type into it.
    auto layer = std::make_shared<TextLayer>();
    layer->text->text = "ab";
    layer->id = c.doc().newId();
    // The layer is put into the document by hand, with an id from the document, and is opened as a
    // text that was already there and not a new one.
    c.doc().layers.push_back(layer);
    c.doc().active = layer;
    type->isNew = false;
    type->begin(layer);
    settle();
    ASSERT_NE(type->typingBox, nullptr);
    // Several of these keys have another use on the canvas: b and v choose tools, x swaps the
    // colours, Space pans. The last has the code of E but other text, so the character typed has
    // to come from the event's text and not from the key code.
    const struct {
        int code;
        const char* text;
        Qt::KeyboardModifiers modifiers;
    } typed[] = {{Qt::Key_B, "b", {}},         {Qt::Key_V, "v", {}}, {Qt::Key_T, "T", Qt::ShiftModifier},
                 {Qt::Key_X, "x", {}},         {Qt::Key_D, "d", {}}, {Qt::Key_Q, "q", {}},
                 {Qt::Key_BracketLeft, "[", {}}, {Qt::Key_5, "5", {}}, {Qt::Key_Space, " ", {}},
                 {Qt::Key_E, "\u00e9", {}}};
    for (const auto& key : typed) {
        SCOPED_TRACE(key.text);
        // The accented letter is two bytes in UTF-8, and fromUtf8 makes one character of them.
        press(key.code, QString::fromUtf8(key.text), key.modifiers);
        EXPECT_EQ(c.tool, type.get());
        EXPECT_EQ(type->editing, layer);
    }
    // The new characters follow the "ab" that was there, so typing starts at the end of the text.
    EXPECT_EQ(type->typingBox->text(), u"abbvTxdq[5 \u00e9") << "each key typed its character";
    EXPECT_EQ(c.foreColour, fore) << "x and d are letters of the text, not the colour keys";
    EXPECT_EQ(c.backColour, back);
    EXPECT_EQ(c.doc().quickMask, nullptr) << "q types, it does not start the quick mask";
    ASSERT_NE(type->typingBox->view(), nullptr);
    EXPECT_EQ(c.window->focusWidget(), type->typingBox->view()) << "the text takes the keys that follow";

    // Keys with Ctrl or Alt are still the window's; Esc cancels the typing.
    EXPECT_FALSE(type->keyDown(ToolKey{ToolKey::Code::other, "v", false, false, true}));
    EXPECT_FALSE(type->keyDown(ToolKey{ToolKey::Code::other, "v", false, true, false}));
    press(Qt::Key_Escape, "\x1b");
    EXPECT_EQ(type->editing, nullptr);
    // Esc drops the ten typed characters, and the layer holds its old text again.
    EXPECT_EQ(layer->text->text, "ab");
    // With no text open there is nothing to cancel, so Esc too is left to others.
    EXPECT_FALSE(type->keyDown(ToolKey{ToolKey::Code::escape, "\x1b"}));
    press(Qt::Key_V, "v");
    EXPECT_EQ(c.tool, c.toolFields.at(std::string(Tools::move.field)).get())
        << "once the text is closed, v is the Move tool again";
}
