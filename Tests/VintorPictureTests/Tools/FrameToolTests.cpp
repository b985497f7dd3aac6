// The Frame tool through a real window and its canvas: named frame layers
// with their masks and one step each, Shift and Alt boxes, Space moving the
// frame, drags too small to keep, option edits beside a dropped frame, and
// which frames the canvas outlines.
#include "ToolWindow.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Drives the Frame tool by sending mouse and key events to a real window's canvas, then reads the
// layers, masks and undo history they leave. Tests call open() first, since it makes the picture
// and sets the tool pointer the others use; the gesture helpers then go through the same canvas.
// The FrameOutlines tests further down need no fixture: they build a Document by hand and check
// the outline shapes, or the pixels a CanvasView paints.
class FrameToolCanvas : public ToolWindowTest {
protected:
    // open() writes 0 to the snap setting, so the key is removed again to keep it from reaching
    // later tests.
    void TearDown() override {
        ToolWindowTest::TearDown();
        UserDefaults::standard().remove("view.snap");
    }

    // A 200 x 150 picture of one empty layer, the Frame tool chosen, snapping
    // off so frames follow the pointer exactly.
    void open() {
        Prefs::set("view.snap", 0);
        openLayers({}, 200, 150);
        settle();
        tool = toolOf<FrameTool>(Tools::frame);
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
    }

    void press(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) { mouse(QEvent::MouseButtonPress, at, keys); }
    void release(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouse(QEvent::MouseButtonRelease, at, keys);
    }
    // Three moves to `to`, the keys held.
    void moveTo(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // Multiplying before dividing puts the third move exactly on the end point; from 40 to 130
        // the moves land on 70, 100 and 130.
        for (int i = 1; i <= 3; ++i) mouse(QEvent::MouseMove, from + (to - from) * i / 3, keys);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        press(from, keys);
        moveTo(from, to, keys);
        release(to, keys);
    }
    // The event goes straight to the canvas, so the window needs no keyboard focus.
    void space(bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, " ");
        QCoreApplication::sendEvent(c->canvas, &event);
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const LayerPtr& layer : held->layers) out.push_back(layer->name);
        return out;
    }
    // Null both when no layer is active and when the active layer is no frame; expectFrame reports
    // either as a failure.
    const FrameSpec* activeFrame() const { return held->active ? held->active->frame.get() : nullptr; }
    // The low byte of the mask pixel is its coverage, 0 hidden to 255 shown. The layer must have a
    // mask, so tests assert that first.
    static uint8_t maskAt(const Layer& layer, int64_t x, int64_t y) { return uint8_t(layer.mask->get(x, y) & 0xFF); }

    std::shared_ptr<FrameTool> tool;
};

// The ASSERT returns from this helper alone, which keeps a null frame from being read while the
// calling test carries on. Exact comparison works because the tool rounds frames to whole pixels.
void expectFrame(const FrameSpec* f, double x, double y, double w, double h) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->x, x);
    EXPECT_EQ(f->y, y);
    EXPECT_EQ(f->w, w);
    EXPECT_EQ(f->h, h);
}

} // namespace

TEST_F(FrameToolCanvas, EachDragAddsANumberedMaskedFrameAndOneStep) {
    open();
    drag({40, 30}, {140, 100});
    ASSERT_NE(activeFrame(), nullptr);
    // A copy of the pointer, so the layer can still be read once another becomes active.
    const LayerPtr first = held->active;
    EXPECT_EQ(first->name, "Frame 1");
    EXPECT_EQ(first->kind(), LayerKind::raster);
    expectFrame(activeFrame(), 40, 30, 100, 70);
    EXPECT_FALSE(activeFrame()->ellipse);
    EXPECT_FALSE(activeFrame()->artboard);
    ASSERT_TRUE(first->mask);
    EXPECT_EQ(maskAt(*first, 40, 30), 255);
    // The frame spans 40 to 140 by 30 to 100 with the far edges excluded, so pixel (139, 99) is
    // its last one and column 140 and row 100 are already outside.
    EXPECT_EQ(maskAt(*first, 139, 99), 255);
    EXPECT_EQ(maskAt(*first, 39, 50), 0);
    EXPECT_EQ(maskAt(*first, 140, 50), 0);
    EXPECT_EQ(maskAt(*first, 60, 100), 0);
    EXPECT_TRUE(activePixels().tileBounds().isEmpty()) << "the frame waits for a picture";
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Frame");
    EXPECT_FALSE(tool->busy());

    drag({10, 10}, {30, 40});
    EXPECT_EQ(held->active->name, "Frame 2");
    expectFrame(activeFrame(), 10, 10, 20, 30);
    // The picture's own layer comes first, then the frames in the order they were drawn.
    ASSERT_EQ(names().size(), 3u);
    EXPECT_EQ(names()[1], "Frame 1");
    EXPECT_EQ(names()[2], "Frame 2");
    EXPECT_EQ(steps(), 2);

    c->undoStep();
    EXPECT_EQ(names().size(), 2u) << "one undo takes the second frame away";
}

TEST_F(FrameToolCanvas, EllipseFramesAreMaskedToTheirEllipse) {
    open();
    tool->ellipse = true;
    // Dragged towards the upper left, yet the frame must come out with its origin at (20, 20) and
    // a positive size.
    drag({100, 100}, {20, 20});
    expectFrame(activeFrame(), 20, 20, 80, 80);
    EXPECT_TRUE(activeFrame()->ellipse);
    const Layer& layer = *held->active;
    ASSERT_TRUE(layer.mask);
    EXPECT_EQ(maskAt(layer, 60, 60), 255);
    // The ellipse has its centre at (60, 60) and a radius of 40. This pixel lies about 37.5 away
    // on both axes, some 53 in a straight line.
    EXPECT_EQ(maskAt(layer, 22, 22), 0) << "the box's corner lies outside the ellipse";
    EXPECT_EQ(maskAt(layer, 98, 98), 0);
    EXPECT_EQ(held->history().undoTitle(), "Frame");
}

TEST_F(FrameToolCanvas, ShiftMakesSquaresAndAltDrawsFromTheCentre) {
    struct Case {
        const char* name;
        QPointF from;
        QPointF to;
        Qt::KeyboardModifiers keys;
        double x, y, w, h;
    };
    // Shift takes the longer side and keeps the drag's direction: 100 across and 30 up gives a 100
    // square rising from y 120 to 20. Alt counts the drag as half the size, so 30 by 20 becomes 60
    // by 40 around the start. In the last case position and size round separately: the height 19.5
    // becomes 20 although the top has moved from 10.5 to 11.
    const Case cases[] = {
        {"Shift upwards", {50, 120}, {150, 90}, Qt::ShiftModifier, 50, 20, 100, 100},
        {"Shift to the upper left", {120, 120}, {110, 40}, Qt::ShiftModifier, 40, 40, 80, 80},
        {"Alt", {100, 100}, {130, 120}, Qt::AltModifier, 70, 80, 60, 40},
        {"Alt the other way", {100, 100}, {70, 80}, Qt::AltModifier, 70, 80, 60, 40},
        {"Shift and Alt", {100, 70}, {130, 60}, Qt::ShiftModifier | Qt::AltModifier, 70, 40, 60, 60},
        {"halves round away from zero", {10.5, 10.5}, {20.5, 30}, Qt::NoModifier, 11, 11, 10, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh picture for each case, so the step count starts at zero.
        open();
        drag(k.from, k.to, k.keys);
        expectFrame(activeFrame(), k.x, k.y, k.w, k.h);
        EXPECT_EQ(steps(), 1);
        closeAllPictures();
    }
}

TEST_F(FrameToolCanvas, SpaceMovesTheFrameWithoutResizingIt) {
    open();
    press({40, 30});
    moveTo({40, 30}, {80, 60});
    // The frame is checked mid-drag, before any release; a missing one is passed on as null so
    // that the helper fails instead of crashing.
    expectFrame(tool->making ? tool->making->frame.get() : nullptr, 40, 30, 40, 30);
    space(true);
    // The pointer travels 30 right and 40 down, which carries the start from (40, 30) to (70, 70)
    // and leaves the size at 40 by 30.
    moveTo({80, 60}, {110, 100});
    EXPECT_EQ(tool->start, (ToolPoint{70, 70})) << "the start moved with the pointer";
    expectFrame(tool->making ? tool->making->frame.get() : nullptr, 70, 70, 40, 30);
    space(false);
    // With Space up the drag resizes again, measured from the moved start: 130 - 70 = 60 wide and
    // 110 - 70 = 40 high.
    moveTo({110, 100}, {130, 110});
    release({130, 110});
    expectFrame(activeFrame(), 70, 70, 60, 40);
    EXPECT_EQ(held->active->name, "Frame 1");
    EXPECT_EQ(steps(), 1);
}

TEST_F(FrameToolCanvas, FramesUnderTwoPixelsLeaveNoLayerStepOrMessage) {
    struct Case {
        const char* name;
        QPointF to;
    };
    // Both sides must reach two pixels: 1 by 40 and 70 by 1 are dropped however long the other
    // side is.
    for (const Case& k : {Case{"a click", {50, 50}}, Case{"one pixel wide", {51, 90}}, Case{"one pixel high", {120, 51}}}) {
        SCOPED_TRACE(k.name);
        open();
        drag({50, 50}, k.to);
        EXPECT_EQ(names().size(), 1u);
        // Dropping the frame also has to make the original layer active again.
        EXPECT_EQ(held->active, held->layers.front());
        EXPECT_EQ(steps(), 0);
        EXPECT_EQ(message(), tool->currentHint()) << "the status bar still shows the tool's hint";
        EXPECT_FALSE(tool->busy());
        closeAllPictures();
    }
}

TEST_F(FrameToolCanvas, AnOptionEditJustBeforeThePressSurvivesADroppedFrame) {
    struct Case {
        const char* name;
        bool leaveTool; // else a release too small to keep
    };
    for (const Case& k : {Case{"dropped at the release", false}, Case{"left mid-drag", true}}) {
        SCOPED_TRACE(k.name);
        open();
        // The fill change is still a pending step here, not yet in the history; its title is kept
        // to recognise the step later.
        c->setFill(0.25);
        const std::string title = c->pendingStep();
        ASSERT_FALSE(title.empty());
        press({50, 50});
        // The edit must become a step of its own before the frame is added, or reverting the frame
        // would take the new fill with it.
        EXPECT_TRUE(c->pendingStep().empty()) << "recorded at the press";
        if (k.leaveTool) {
            moveTo({50, 50}, {120, 120});
            ASSERT_TRUE(tool->busy());
            // Changing tools with the button still down ends the drag; no release is sent in this
            // case.
            c->selectTool(c->toolByField(Tools::brush).get());
        } else {
            release({51, 51});
        }
        EXPECT_FALSE(tool->busy());
        EXPECT_EQ(names().size(), 1u) << "the half-drawn frame goes";
        EXPECT_EQ(held->layers.front()->fill, 0.25) << "the edit survives the revert";
        // The single step is the fill edit; the dropped frame adds none.
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), title);
        closeAllPictures();
    }
}

TEST(FrameOutlines, EmptyFramesAlwaysWithACrossOthersOnlyForTheTool) {
    Document doc(100, 80);
    auto frameLayer = [&](const char* name, double x, bool ellipse) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = name;
        layer->frame = std::make_shared<FrameSpec>();
        *layer->frame = FrameSpec{x, 5, 20, 10, ellipse, false, 0};
        return layer;
    };
    auto empty = frameLayer("empty", 0, false);
    auto round = frameLayer("round", 30, true);
    auto filled = frameLayer("filled", 60, false);
    // A few opaque pixels inside the frame are enough for it to count as filled.
    filled->pixels->writeRect(60, 5, Bitmap32(4, 4, std::vector<uint32_t>(16, 0xFF00FF00)));
    auto hidden = frameLayer("hidden", 10, false);
    hidden->visible = false;
    // Visible in itself, so only the hidden group around it can keep it from being outlined.
    auto inHiddenGroup = frameLayer("in a hidden group", 10, false);
    auto group = std::make_shared<GroupLayer>();
    group->visible = false;
    group->children = {inHiddenGroup};
    auto tiny = frameLayer("under a pixel", 10, false);
    tiny->frame->w = 0.5;
    auto board = frameLayer("board", 0, false);
    board->frame->artboard = true;
    doc.layers = {empty, round, filled, hidden, group, tiny, board};

    // Each shape is reduced to its kind and the x of its first point. The hidden and tiny frames
    // sit at x 10, a value no expected shape has, so a stray outline would show up.
    auto kinds = [&](bool outlines) {
        ToolOverlay overlay;
        FrameTool::frameShapes(doc, outlines, overlay);
        std::vector<std::pair<OverlayShape::Kind, double>> out;
        for (const OverlayShape& s : overlay.shapes) {
            EXPECT_EQ(s.stroke, 0xAA808080u);
            out.emplace_back(s.kind, s.points.front().x);
        }
        return out;
    };
    using K = OverlayShape::Kind;
    // Top layer first: the last of the list.
    const std::vector<std::pair<K, double>> withTool = {
        {K::polygon, 60}, {K::ellipse, 30}, {K::line, 30}, {K::line, 50}, {K::polygon, 0}, {K::line, 0}, {K::line, 20}};
    // An empty frame gives its outline and two crossing lines that start at its left and right
    // edges, 30 and 30 + 20 = 50. The filled one gives a bare polygon, and the artboard nothing.
    EXPECT_EQ(kinds(true), withTool);
    // Without the tool the filled frame drops out, while the empty ones keep outline and cross.
    const std::vector<std::pair<K, double>> onItsOwn = {{K::ellipse, 30}, {K::line, 30}, {K::line, 50},
                                                         {K::polygon, 0}, {K::line, 0},  {K::line, 20}};
    EXPECT_EQ(kinds(false), onItsOwn);
}

TEST(FrameOutlines, TheCanvasOutlinesAFrameOnlyWhileItWaitsForAPicture) {
    Document doc(40, 30);
    auto background = doc.add(std::make_shared<RasterLayer>());
    // Opaque white underneath, so a red value below 255 at the frame's edge can only come from the
    // outline.
    background->pixels->fill(RectI(0, 0, 40, 30), 0xFFFFFFFFu);
    auto frame = doc.add(std::make_shared<RasterLayer>());
    frame->frame = std::make_shared<FrameSpec>();
    frame->frame->x = 5;
    frame->frame->y = 5;
    frame->frame->w = 30;
    frame->frame->h = 20;
    CanvasView canvas;
    canvas.resize(200, 150);
    // The canvas is given a plain pointer; declared after the document, it is destroyed before it.
    canvas.setDocument(&doc);
    // The darkest red across the frame's top edge, halfway along it.
    const auto edge = [&] {
        const QImage shot = canvas.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const double b = canvas.devicePixelRatioF();
        // The grabbed image is in device pixels, so the view position is scaled by the pixel
        // ratio.
        const QPointF at = canvas.toView(QPointF(20, 5)) * b;
        int darkest = 255;
        // Two rows either side allow for the line landing slightly off the computed position.
        for (int dy = -2; dy <= 2; ++dy)
            darkest = std::min(darkest, shot.pixelColor(QPoint(int(at.x()), int(at.y()) + dy)).red());
        return darkest;
    };
    EXPECT_LT(edge(), 235) << "an empty frame is outlined whatever the tool";
    // These pixels lie well below the sampled edge, so they cannot darken the sample themselves.
    frame->pixels->fill(RectI(15, 12, 2, 2), 0xFF000000u);
    EXPECT_EQ(edge(), 255) << "a frame holding pixels is left to the Frame tool";
}
