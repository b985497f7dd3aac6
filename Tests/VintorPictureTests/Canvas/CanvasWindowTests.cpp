// The canvas in a picture window: the View commands, a brush stroke and a
// turned pan through real pointer events, and the window's snapping.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/NewGuideDialog.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QApplication>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The settings these tests change: the view switches and the window's kept tool settings.
const char* const keptKeys[] = {"view.rulers", "view.grid", "view.guides", "view.snap", "brush", "eraser", "fore", "back"};

class CanvasWindow : public ::testing::Test {
protected:
    void TearDown() override {
        closeAllPictures();
        for (const char* key : keptKeys) UserDefaults::standard().remove(key);
        Prefs::lockGuides = false;
    }

    static PictureWindowController& newWindow(int64_t w = 64, int64_t h = 48) {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(w, h)));
        settle();
        return *d->pictureController();
    }

    static std::string message(PictureWindowController& c) { return c.statusBar->message().toStdString(); }
    static std::string lastStep(PictureWindowController& c) {
        const History& h = c.doc().history();
        return h.stateList().at(size_t(h.position()))->title;
    }
};

// A mouse event at a canvas point, as the window system sends it.
void mouse(QWidget& widget, QEvent::Type type, QPoint at, bool held) {
    const QPointF local(at), global(widget.mapToGlobal(at));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, global, button, held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, QPoint from, QPoint to, int moves) {
    mouse(widget, QEvent::MouseButtonPress, from, true);
    for (int i = 1; i <= moves; ++i) mouse(widget, QEvent::MouseMove, from + (to - from) * i / moves, true);
    mouse(widget, QEvent::MouseButtonRelease, to, false);
}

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
    const Case cases[] = {{"toggleRulers:", "view.rulers", 1, "Rulers"},
                          {"toggleGrid:", "view.grid", 0, "Grid"},
                          {"toggleGuides:", "view.guides", 1, "Guides"},
                          {"toggleSnap:", "view.snap", 1, "Snapping"}};
    for (const Case& k : cases) {
        // Any stored value of half or more reads as on; the flip writes 0 or 1.
        Prefs::set(k.key, 0.7);
        c.runCommand(k.action, 0);
        EXPECT_EQ(message(c), std::string(k.name) + " off.");
        EXPECT_EQ(Prefs::get(k.key, -1), 0) << k.action;
        c.runCommand(k.action, 0);
        EXPECT_EQ(message(c), std::string(k.name) + " on.");
        EXPECT_EQ(Prefs::get(k.key, -1), 1) << k.action;
        // Plain messages: green is for finished saves and exports.
        EXPECT_EQ(c.statusBar->messageLabel()->palette().color(QPalette::WindowText), Theme::text()) << k.action;
    }
    c.runCommand("toggleLockGuides:", 0);
    EXPECT_TRUE(Prefs::lockGuides);
    EXPECT_EQ(message(c), "Guides locked.");
    EXPECT_EQ(c.statusBar->messageLabel()->palette().color(QPalette::WindowText), Theme::text());
    c.runCommand("toggleLockGuides:", 0);
    EXPECT_EQ(message(c), "Guides unlocked.");
}

TEST_F(CanvasWindow, ZoomCommandsStepThroughTheStopsAndRotationCommandsTurn) {
    PictureWindowController& c = newWindow(400, 300);
    CanvasView& canvas = *c.canvas;
    c.runCommand("zoomActual:", 0);
    EXPECT_EQ(canvas.zoom(), 1);
    for (double expected : {2.0, 3.0, 4.0}) {
        c.runCommand("zoomIn:", 0);
        EXPECT_EQ(canvas.zoom(), expected);
    }
    for (double expected : {3.0, 2.0, 1.0, 0.6667, 0.5}) {
        c.runCommand("zoomOut:", 0);
        EXPECT_EQ(canvas.zoom(), expected);
    }
    struct Turn {
        const char* action;
        double angle;
    };
    const Turn turns[] = {{"rotateView15CW:", 15},  {"rotateView90CCW:", -75}, {"rotateView180:", 105},
                          {"rotateView90CW:", -165}, {"rotateView15CCW:", 180}, {"resetView:", 0}};
    for (const Turn& t : turns) {
        c.runCommand(t.action, 0);
        EXPECT_EQ(canvas.angle(), t.angle) << t.action;
    }
}

TEST_F(CanvasWindow, ClearGuidesIsOneStepAndNoneWithoutGuides) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    const int64_t steps = doc.history().position();
    c.runCommand("clearGuides:", 0);
    EXPECT_EQ(doc.history().position(), steps) << "no guides, no step";
    c.addGuide(true, 5000);
    c.addGuide(false, -3);
    ASSERT_EQ(doc.guides.size(), 2u);
    EXPECT_EQ(doc.guides[0], (Guide{true, 64}));
    EXPECT_EQ(doc.guides[1], (Guide{false, 0}));
    EXPECT_EQ(lastStep(c), "New Guide");
    c.runCommand("clearGuides:", 0);
    EXPECT_TRUE(doc.guides.empty());
    EXPECT_EQ(doc.history().position(), steps + 3);
    EXPECT_EQ(lastStep(c), "Clear Guides");
}

TEST_F(CanvasWindow, AddingAGuideShowsHiddenGuides) {
    PictureWindowController& c = newWindow();
    Prefs::set("view.guides", 0);
    c.addGuide(false, 10);
    EXPECT_EQ(Prefs::get("view.guides", -1), 1);
}

TEST_F(CanvasWindow, ToolsSnapThroughTheCanvas) {
    PictureWindowController& c = newWindow(400, 300);
    c.canvas->setZoom(1);
    // 7 points on screen in document pixels: the picture's edge and centre pull.
    const double reach = 7 * c.canvas->devicePixelRatioF();
    EXPECT_EQ(c.snapValue(reach - 0.5, true, true), 0);
    EXPECT_EQ(c.snapValue(200 + reach - 0.5, true, true), 200);
    EXPECT_EQ(c.snapValue(100, true, true), 100) << "nothing near keeps the value";
    c.addGuide(true, 100.5);
    EXPECT_EQ(c.snapValue(102, true, true), 100.5);
    EXPECT_EQ(c.snapValue(102, false, true), 102) << "a vertical guide never pulls a y";
    Prefs::set("view.snap", 0);
    EXPECT_EQ(c.snapValue(1, true, true), 1);
}

TEST_F(CanvasWindow, AStrokeThroughTheCanvasPaintsAndCommitsOneBrushStep) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    doc.active = layer;
    c.selectTool(c.brushTool.get());
    c.brushTool->brush.size = 6;
    CanvasView& canvas = *c.canvas;
    canvas.rotateTo(30);
    settle();
    const int64_t steps = doc.history().position();
    const QPoint from = screenOf(canvas, QPointF(10, 24)), to = screenOf(canvas, QPointF(50, 24));
    drag(canvas, from, to, 8);
    settle();
    EXPECT_EQ(doc.history().position(), steps + 1);
    EXPECT_EQ(lastStep(c), "Brush");
    // The turned pointer lands on the document points under it.
    EXPECT_EQ(layer->pixels->get(30, 24) >> 24, 255u);
    EXPECT_EQ(layer->pixels->get(30, 24) & 0xFFFFFFu, c.foreColour & 0xFFFFFFu);
    EXPECT_EQ(layer->pixels->get(30, 5) >> 24, 0u);
}

TEST_F(CanvasWindow, TheHandDragsATurnedPictureAlongWithThePointer) {
    PictureWindowController& c = newWindow(400, 300);
    CanvasView& canvas = *c.canvas;
    canvas.setZoom(2);
    canvas.rotateTo(90);
    c.selectTool(c.toolFields.at("handTool").get());
    const QPointF pressed = canvas.toDocument(canvas.fromDisplay(QPointF(200, 150)));
    drag(canvas, QPoint(200, 150), QPoint(260, 170), 2);
    const QPointF shown = canvas.toDisplay(canvas.toView(pressed));
    EXPECT_NEAR(shown.x(), 260, 0.5);
    EXPECT_NEAR(shown.y(), 170, 0.5);
    EXPECT_FALSE(canvas.fit());
}

TEST_F(CanvasWindow, NewGuideTakesTheDialogsGuideClampedIntoThePicture) {
    PictureWindowController& c = newWindow(64, 48);
    Document& doc = c.doc();
    const int64_t steps = doc.history().position();
    NewGuideDialog::prepare = [](NewGuideDialog::Form& form) {
        form.orientation->setCurrentIndex(0);
        form.position->setText("500");
        form.add();
    };
    c.runCommand("newGuide:", 0);
    NewGuideDialog::prepare = [](NewGuideDialog::Form& form) { form.cancel(); };
    c.runCommand("newGuide:", 0);
    NewGuideDialog::prepare = nullptr;
    ASSERT_EQ(doc.guides.size(), 1u);
    EXPECT_FALSE(doc.guides[0].vertical) << "the first choice lies across";
    EXPECT_EQ(doc.guides[0].at, 48);
    EXPECT_EQ(doc.history().position(), steps + 1) << "a cancelled dialog makes no step";
    EXPECT_EQ(lastStep(c), "New Guide");
}
