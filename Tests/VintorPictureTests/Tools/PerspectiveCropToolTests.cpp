// The Perspective Crop tool through a real window: synthetic mouse and key
// events on the canvas, the crop made as one step and undone, the options
// bar's size boxes, the refusals and the overlay it draws.
#include "ToolWindow.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Red left of x = 200, blue right of it.
uint32_t pcHalves(int64_t x, int64_t) { return x < 200 ? 0xFFD02020u : 0xFF2040D0u; }

// For failure messages only; std::to_string prints six decimals.
std::string pcText(ToolPoint p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Mouse helpers take document coordinates and send real events through the canvas, so the tool
// sees them as it would from a user. Tests must call open() first, since the tool pointer is null
// until then.
class PerspectiveCropWindow : public ToolWindowTest {
protected:
    // A w x h picture of the halves at 1:1 with the tool in use.
    std::shared_ptr<PerspectiveCropTool> open(int64_t w = 400, int64_t h = 300) {
        // The layer is in place and the window settled before the zoom is set, and the tool is
        // chosen last. A null result makes the caller's ASSERT_TRUE stop the test before the
        // pointer is used.
        openLayers({paintedLayer(w, h, pcHalves)}, w, h);
        settle();
        c->canvas->setZoom(1);
        tool = toolOf<PerspectiveCropTool>(Tools::perspectiveCrop);
        if (tool) c->selectTool(tool.get());
        return tool;
    }

    // View points per document pixel.
    double scale() const { return c->viewScale(); }

    // The halfway move gives the tool a real drag with two moves. The release repeats the last
    // position, so it adds no movement of its own.
    void drag(ToolPoint a, ToolPoint b) {
        mouse(QEvent::MouseButtonPress, {a.x, a.y});
        mouse(QEvent::MouseMove, {(a.x + b.x) / 2, (a.y + b.y) / 2});
        mouse(QEvent::MouseMove, {b.x, b.y});
        mouse(QEvent::MouseButtonRelease, {b.x, b.y});
    }
    void click(ToolPoint a) {
        mouse(QEvent::MouseButtonPress, {a.x, a.y});
        mouse(QEvent::MouseButtonRelease, {a.x, a.y});
    }
    // The pointer moved with no button held.
    void hover(ToolPoint a) {
        // The event needs a position local to the widget, so the document point goes through view
        // coordinates to display coordinates first.
        CanvasView& canvas = *c->canvas;
        const QPointF local = canvas.toDisplay(canvas.toView(QPointF(a.x, a.y)));
        QMouseEvent event(QEvent::MouseMove, local, local, canvas.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    // A key sent to the canvas; whether the canvas took it.
    bool key(int code) {
        // Qt events start out accepted, so a false result means that the canvas explicitly passed
        // the key on. The text is Escape's or Return's character, the only two keys sent here.
        QKeyEvent event(QEvent::KeyPress, code, Qt::NoModifier, code == Qt::Key_Escape ? "\x1b" : "\r");
        QCoreApplication::sendEvent(c->canvas, &event);
        return event.isAccepted();
    }
    std::array<ToolPoint, 4> frame() const { return tool->q; }
    int64_t width() const { return held->width(); }
    int64_t height() const { return held->height(); }
    uint32_t composite(int64_t x, int64_t y) const {
        const Document& d = c->doc();
        // Renders the layers afresh on each call, so the pixel shows the document's present state,
        // not what the canvas last drew.
        const auto picture = Compositor::render(d.layers, RectI(0, 0, d.width(), d.height()));
        return picture ? (*picture)(x, y) : 0;
    }
    // The size box of the options bar with this tip.
    IntBox* sizeBox(const QString& tip) const {
        // Finds the box by its exact tip text; null when the bar has none, which callers assert on
        // before use.
        for (IntBox* box : c->optionsBar->findChildren<IntBox*>())
            if (box->toolTip() == tip) return box;
        return nullptr;
    }

    std::shared_ptr<PerspectiveCropTool> tool;
};

using Corners = std::array<ToolPoint, 4>;

// Must stay word for word the same as the box's tip, as it is the key for finding the box.
const QString pcWidthTip = "The width the result is given, in pixels (empty: from the frame)";

// Making the frame

TEST_F(PerspectiveCropWindow, ADragMakesAFrameOnWholePixelsClockwiseFromTheTopLeft) {
    ASSERT_TRUE(open());
    // Dragged from bottom right to top left. Corners round to whole pixels, 10.4 to 10, 20.6 to
    // 21, 110.5 to 111 and 80.2 to 80, and are then put in order whatever the direction.
    drag({110.5, 80.2}, {10.4, 20.6});
    ASSERT_TRUE(tool->has);
    EXPECT_EQ(frame(), (Corners{{{10, 21}, {111, 21}, {111, 80}, {10, 80}}}));
    EXPECT_TRUE(tool->busy());
    // After the release nothing is held, and the press that began the drag must not remain as a
    // clicked corner.
    EXPECT_EQ(tool->grab, PerspectiveCropTool::none);
    EXPECT_TRUE(tool->placing.empty());

    // The other way round gives the same frame.
    tool->clear();
    drag({10.4, 20.6}, {110.5, 80.2});
    EXPECT_EQ(frame(), (Corners{{{10, 21}, {111, 21}, {111, 80}, {10, 80}}}));
}

TEST_F(PerspectiveCropWindow, APressThatMovesLessThanFourViewPointsIsAClickNotAFrame) {
    ASSERT_TRUE(open());
    // The limits are in view points, so dividing by the scale gives the document distance that
    // produces them at whatever scale the window uses.
    const double step = 3.5 / scale();
    drag({100, 100}, {100 + step, 100});
    EXPECT_FALSE(tool->has);
    ASSERT_EQ(tool->placing.size(), 1u);
    EXPECT_EQ(tool->placing[0], (ToolPoint{100 + step, 100})) << "the click's own point, not rounded";

    // With a corner clicked, a move of up to 12 view points is still a click.
    const double near = 11 / scale();
    // 11 view points would be a drag with no corner waiting. With one placed the reach widens from
    // 4 to 12, so an unsteady click does not throw away the corners already set.
    drag({300, 100}, {300 + near, 100});
    EXPECT_FALSE(tool->has);
    EXPECT_EQ(tool->placing.size(), 2u);
    const double far = 13 / scale();
    // 13 view points each way is about 18 along the diagonal, clearly past the limit. The frame
    // then replaces the two corners clicked so far.
    drag({300, 200}, {300 + far, 200 + far});
    EXPECT_TRUE(tool->has) << "a drag past 12 view points draws the frame";
    EXPECT_TRUE(tool->placing.empty());
}

TEST_F(PerspectiveCropWindow, ADragThatComesBackToWhereItStartedStaysADrag) {
    ASSERT_TRUE(open());
    mouse(QEvent::MouseButtonPress, {100, 100});
    mouse(QEvent::MouseMove, {160, 150});
    // The pointer ends under one pixel from the press. Judged by its end alone this would be a
    // click, so the tool has to remember the farther move before it.
    mouse(QEvent::MouseMove, {100.5, 100.5});
    mouse(QEvent::MouseButtonRelease, {100.5, 100.5});
    // The frame it drew is too small and goes; no corner is taken as clicked.
    EXPECT_FALSE(tool->has);
    EXPECT_TRUE(tool->placing.empty());
    EXPECT_FALSE(tool->busy());
}

TEST_F(PerspectiveCropWindow, FourClicksEitherWayRoundGiveOneFrameFromTheTopLeftmostClick) {
    ASSERT_TRUE(open());
    // Listed clockwise from the top left, the order the tool must arrive at from every click order
    // below.
    const Corners want{{{50, 40}, {300, 60}, {280, 250}, {70, 230}}};
    const std::vector<std::vector<ToolPoint>> orders = {
        {want[0], want[1], want[2], want[3]},
        {want[0], want[3], want[2], want[1]},
        {want[2], want[1], want[0], want[3]},
        {want[3], want[2], want[1], want[0]},
    };
    // One clockwise order and three counter-clockwise ones, starting from three different corners,
    // so both the direction and the starting corner need normalising.
    for (const auto& order : orders) {
        tool->clear();
        for (size_t i = 0; i < order.size(); ++i) {
            click(order[i]);
            // The first three clicks only collect corners; the fourth turns them into a frame.
            EXPECT_EQ(tool->has, i == 3);
        }
        EXPECT_EQ(frame(), want) << pcText(order[0]) << " " << pcText(order[1]);
        EXPECT_TRUE(tool->sound());
    }
}

TEST_F(PerspectiveCropWindow, ClickedCornersShowALineOnToThePointer) {
    ASSERT_TRUE(open());
    click({50, 40});
    click({300, 60});
    // While corners are waiting, the overlay depends on the pointer's position and so has to be
    // redrawn as it moves.
    EXPECT_TRUE(tool->overlayFollowsPointer());
    hover({250, 250});
    EXPECT_EQ(tool->hover, (ToolPoint{250, 250}));
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(scale()));
    ASSERT_EQ(overlay.shapes.size(), 3u) << "the outline pen's two strokes, then the handles";
    EXPECT_EQ(overlay.shapes[0].kind, OverlayShape::Kind::line);
    // The line runs through both clicks and on to the pointer, but handles mark only the corners
    // actually placed.
    EXPECT_EQ(overlay.shapes[0].points, (std::vector<ToolPoint>{{50, 40}, {300, 60}, {250, 250}}));
    EXPECT_EQ(overlay.shapes[2].kind, OverlayShape::Kind::handles);
    EXPECT_EQ(overlay.shapes[2].points, (std::vector<ToolPoint>{{50, 40}, {300, 60}}));

    // Escape forgets the clicks.
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_TRUE(tool->placing.empty());
    EXPECT_FALSE(tool->busy());
}

// Editing the frame

TEST_F(PerspectiveCropWindow, ATinyDragOffTheFrameBringsTheOldFrameBack) {
    ASSERT_TRUE(open());
    drag({100, 100}, {200, 180});
    const Corners old = frame();
    // Past the 4-point reach but under 6 points corner to corner.
    const double small = 5 / scale();
    // The drag starts well outside the frame, so it begins a new one. At 5 view points it counts
    // as a drag but leaves too small a frame, and the old frame must come back instead of being
    // lost.
    drag({300, 250}, {300 + small, 250});
    EXPECT_TRUE(tool->has);
    EXPECT_EQ(frame(), old);

    // A bigger one replaces it.
    const double big = 7 / scale();
    // The drag is level, so the new frame has no height. It is kept all the same because the size
    // is measured corner to corner, here 7 view points.
    drag({300, 250}, {300 + big, 250});
    EXPECT_EQ(frame()[0], (ToolPoint{300, 250}));
    EXPECT_EQ(frame()[2], (ToolPoint{300 + std::round(big), 250}));
}

TEST_F(PerspectiveCropWindow, CornersEdgesAndTheInsideMoveWhatTheyHold) {
    ASSERT_TRUE(open());
    tool->setFrame({{100, 100}, {200, 100}, {200, 180}, {100, 180}});
    // A corner moves alone, so the frame need not stay a rectangle.
    drag({100, 100}, {80, 90});
    EXPECT_EQ(frame(), (Corners{{{80, 90}, {200, 100}, {200, 180}, {100, 180}}}));

    // Edge 4, from corner 0 to corner 1, by its middle: both ends, nothing else.
    tool->setFrame({{100, 100}, {200, 100}, {200, 180}, {100, 180}});
    // The edge moves by (5, -20), which shifts corners 0 and 1 and leaves 2 and 3 where they were.
    drag({150, 100}, {155, 80});
    EXPECT_EQ(frame(), (Corners{{{105, 80}, {205, 80}, {200, 180}, {100, 180}}}));

    // The inside moves all four, unrounded.
    tool->setFrame({{100, 100}, {200, 100}, {200, 180}, {100, 180}});
    // The move of (10.5, 10.25) is added to every corner as it is, unlike a newly drawn frame,
    // whose corners are rounded.
    drag({150, 140}, {160.5, 150.25});
    EXPECT_EQ(frame(), (Corners{{{110.5, 110.25}, {210.5, 110.25}, {210.5, 190.25}, {110.5, 190.25}}}));
}

TEST_F(PerspectiveCropWindow, HitsReachElevenViewPointsAndTheCursorFollows) {
    ASSERT_TRUE(open());
    tool->setFrame({{100, 100}, {300, 100}, {300, 250}, {100, 250}});
    // The hit test takes the point in both systems: view points for the reach, document pixels for
    // the frame.
    const auto hitAt = [&](ToolPoint doc) { return tool->hit(c->toView(doc), doc); };
    // Parts 0 to 3 are the corners clockwise from the top left, and 4 to 7 the edges by their
    // middles, 4 on top and 7 on the left. 10 view points from a corner still hits it; 12 misses
    // and would start a new frame.
    EXPECT_EQ(hitAt({100 - 10 / scale(), 100}), 0);
    EXPECT_EQ(hitAt({100 - 12 / scale(), 100}), PerspectiveCropTool::newFrame);
    EXPECT_EQ(hitAt({300, 250}), 2);
    EXPECT_EQ(hitAt({200, 100}), 4);
    EXPECT_EQ(hitAt({100, 175}), 7);
    EXPECT_EQ(hitAt({200, 175}), PerspectiveCropTool::insidePart);

    // Hovering alone updates the part and the cursor, with no press: pointing hand on a corner,
    // open hand inside, cross outside.
    hover({300, 100});
    EXPECT_EQ(tool->hoverPart, 1);
    EXPECT_EQ(c->canvas->cursor().shape(), Qt::PointingHandCursor);
    hover({200, 175});
    EXPECT_EQ(c->canvas->cursor().shape(), Qt::OpenHandCursor);
    hover({380, 20});
    EXPECT_EQ(c->canvas->cursor().shape(), Qt::CrossCursor);
}

// Drawing

TEST_F(PerspectiveCropWindow, ASoundFrameIsShadedGriddedOutlinedAndHandled) {
    ASSERT_TRUE(open());
    const std::vector<ToolPoint> corners{{80, 60}, {330, 90}, {310, 250}, {100, 230}};
    tool->setFrame(corners);
    ToolOverlay overlay;
    // The order of shapes is the drawing order, so the shade lies under the grid and the handles
    // on top. The indexes below depend on it.
    tool->draw(overlay, OverlayView(scale()));
    // Shade, ten grid lines, the outline pen's two strokes, the handles.
    ASSERT_EQ(overlay.shapes.size(), 14u);
    EXPECT_EQ(overlay.shapes[0].kind, OverlayShape::Kind::shade);
    EXPECT_EQ(overlay.shapes[0].fill, 0x990A0C10u);
    EXPECT_EQ(overlay.shapes[0].points, corners);
    for (size_t i = 1; i <= 10; ++i) {
        EXPECT_EQ(overlay.shapes[i].kind, OverlayShape::Kind::line);
        EXPECT_EQ(overlay.shapes[i].stroke, 0x6EFFFFFFu);
        EXPECT_EQ(overlay.shapes[i].width, 1);
    }
    // The first upright grid line runs from a sixth along the top to a sixth along the bottom, in perspective.
    const ToolPoint top = overlay.shapes[1].points[0], bottom = overlay.shapes[1].points[1];
    // The top side runs from (80, 60) to (330, 90), rising 30 over 250. The bottom side runs from
    // (100, 230) to (310, 250), 20 over 210.
    EXPECT_NEAR(top.y, 60 + (top.x - 80) * 30 / 250, 1e-9) << "on the top side";
    EXPECT_NEAR(bottom.y, 230 + (bottom.x - 100) * 20 / 210, 1e-9) << "on the bottom side";
    EXPECT_GT(top.x, 80);
    EXPECT_LT(top.x, 330);
    // An even sixth would be about 121.67. The sides are not parallel, so the true division falls
    // elsewhere.
    EXPECT_NE(top.x, 80 + 250 / 6.0) << "a perspective sixth, not an even one";
    EXPECT_EQ(overlay.shapes[11].stroke, 0xFF000000u);
    EXPECT_EQ(overlay.shapes[12].stroke, 0xFFFFFFFFu);
    EXPECT_TRUE(overlay.shapes[12].dashed);
    const OverlayShape& handles = overlay.shapes[13];
    EXPECT_EQ(handles.kind, OverlayShape::Kind::handles);
    EXPECT_EQ(handles.handleSize, 8);
    EXPECT_EQ(handles.fill, 0xFFFFFFFFu);
    EXPECT_EQ(handles.stroke, 0xFF000000u);
    ASSERT_EQ(handles.points.size(), 8u);
    // Handles 4 to 7 sit at the middles of the sides: (80 + 330) / 2 = 205 and (60 + 90) / 2 = 75
    // on top, (90, 145) on the left.
    EXPECT_EQ(handles.points[4], (ToolPoint{205, 75}));
    EXPECT_EQ(handles.points[7], (ToolPoint{90, 145}));

    // Without the grid.
    tool->grid = false;
    ToolOverlay plain;
    tool->draw(plain, OverlayView(scale()));
    EXPECT_EQ(plain.shapes.size(), 4u);
}

TEST_F(PerspectiveCropWindow, ACrossedFrameIsDrawnRedWithoutAGridAndRefused) {
    ASSERT_TRUE(open());
    // Top left, bottom right, top right, bottom left: the first and third sides cross at (200,
    // 175).
    const std::vector<ToolPoint> crossed{{100, 100}, {300, 250}, {300, 100}, {100, 250}};
    tool->setFrame(crossed);
    EXPECT_FALSE(tool->sound());
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(scale()));
    ASSERT_EQ(overlay.shapes.size(), 3u);
    EXPECT_EQ(overlay.shapes[1].kind, OverlayShape::Kind::polygon);
    EXPECT_EQ(overlay.shapes[1].stroke, 0xFFE5484Du);
    EXPECT_EQ(overlay.shapes[1].width, 2);
    EXPECT_FALSE(overlay.shapes[1].dashed);

    // The key counts as taken even though the crop is refused, so Return does not go on to
    // anything else while a frame is up.
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(message(), PerspectiveCropTool::crossedMessage);
    EXPECT_EQ(width(), 400);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(tool->has) << "the frame stays to be mended";

    // A corner bent inwards, and three corners on a line.
    tool->setFrame({{100, 100}, {300, 100}, {150, 150}, {100, 250}});
    // (150, 150) lies inside the triangle of the other three corners, so no sides cross but the
    // shape is not convex.
    EXPECT_FALSE(tool->sound());
    tool->setFrame({{100, 100}, {200, 100}, {300, 100}, {100, 250}});
    EXPECT_FALSE(tool->sound());
}

// Cropping

TEST_F(PerspectiveCropWindow, ReturnCropsToTheFrameAsOneStepAndUndoBringsItBack) {
    ASSERT_TRUE(open());
    // 300 - 100 by 200 - 50 gives a 200 x 150 result with no size set.
    drag({100, 50}, {300, 200});
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(width(), 200);
    EXPECT_EQ(height(), 150);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Perspective Crop");
    // The colours meet at x = 200, which is column 100 of the result. Column 50 comes from about x
    // = 150 and is red; column 150 comes from about x = 250 and is blue.
    EXPECT_EQ(composite(50, 75), 0xFFD02020u);
    EXPECT_EQ(composite(150, 75), 0xFF2040D0u);
    EXPECT_FALSE(tool->has);
    EXPECT_FALSE(tool->busy());

    c->undoStep();
    // Undo must restore the size and the pixels together, including those that lay outside the
    // frame.
    EXPECT_EQ(width(), 400);
    EXPECT_EQ(height(), 300);
    EXPECT_EQ(composite(10, 10), 0xFFD02020u);
    EXPECT_EQ(composite(390, 290), 0xFF2040D0u);
    EXPECT_EQ(steps(), 0);
}

TEST_F(PerspectiveCropWindow, ASlantedFrameComesOutUprightAndClickedBackwardsTheSame) {
    ASSERT_TRUE(open());
    // Clicked counter-clockwise, from the bottom right.
    for (ToolPoint p : std::vector<ToolPoint>{{310, 250}, {330, 90}, {80, 60}, {100, 230}}) click(p);
    ASSERT_TRUE(tool->has);
    tool->apply();
    // The expected size comes from the same rule the crop should use, with the corners given
    // clockwise from the top left. A crop that kept the clicked order would turn or mirror the
    // result.
    const auto [w, h] = DocOps::perspectiveSize({{80, 60}, {330, 90}, {310, 250}, {100, 230}});
    EXPECT_EQ(width(), w);
    EXPECT_EQ(height(), h);
    // Red on the left and blue on the right: not turned, not mirrored.
    EXPECT_EQ(composite(3, h / 2), 0xFFD02020u);
    EXPECT_EQ(composite(w - 3, h / 2), 0xFF2040D0u);
    EXPECT_EQ(composite(3, 3), 0xFFD02020u);
}

TEST_F(PerspectiveCropWindow, ASizeGivenOnOneSideKeepsTheFrameShape) {
    ASSERT_TRUE(open(500, 400));
    const std::vector<ToolPoint> frame400x300{{20, 20}, {420, 20}, {420, 320}, {20, 320}};
    tool->setFrame(frame400x300);
    const auto corners = tool->clockwise();
    // With both sizes 0 the frame alone decides: 400 x 300.
    EXPECT_EQ(tool->outputSize(corners), (std::pair<int64_t, int64_t>{400, 300}));
    tool->outW = 800;
    // The missing side follows the frame's 4:3 shape, so 800 wide gives 800 * 300 / 400 = 600
    // high; below, 150 high gives 200 wide.
    EXPECT_EQ(tool->outputSize(corners), (std::pair<int64_t, int64_t>{800, 600}));
    tool->outW = 0;
    tool->outH = 150;
    EXPECT_EQ(tool->outputSize(corners), (std::pair<int64_t, int64_t>{200, 150}));
    tool->outW = 123;
    // With both sides given the frame's shape no longer counts, and the result is stretched to
    // fit.
    EXPECT_EQ(tool->outputSize(corners), (std::pair<int64_t, int64_t>{123, 150}));
    tool->outW = 1;
    tool->outH = 0;
    // The derived height is 0.75 here and must still come out as a whole pixel.
    EXPECT_EQ(tool->outputSize(corners), (std::pair<int64_t, int64_t>{1, 1})) << "never below one pixel";

    tool->outW = 800;
    tool->apply();
    EXPECT_EQ(width(), 800);
    EXPECT_EQ(height(), 600);
    EXPECT_EQ(tool->outW, 800) << "the size stays for the next crop";
}

TEST_F(PerspectiveCropWindow, TheWidthBoxReadsItsNumberAndReturnCrops) {
    ASSERT_TRUE(open(500, 400));
    IntBox* box = sizeBox(pcWidthTip);
    ASSERT_TRUE(box);
    box->setFocus();
    QTest::keyClicks(box, "800");
    // The tool takes the number while it is being typed, before Return is pressed.
    EXPECT_EQ(tool->outW, 800);
    EXPECT_FALSE(tool->has);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(width(), 500) << "no frame: nothing to crop";

    tool->setFrame({{20, 20}, {420, 20}, {420, 320}, {20, 320}});
    // Looked up again, so the test does not rely on the bar keeping the same box.
    box = sizeBox(pcWidthTip);
    ASSERT_TRUE(box);
    box->setFocus();
    // The 800 typed earlier still applies, so Return in the box crops at once and the height
    // follows the frame as 600.
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(width(), 800);
    EXPECT_EQ(height(), 600);
    EXPECT_EQ(steps(), 1);
}

TEST_F(PerspectiveCropWindow, TheSizeBoxesReadWholeNumbersFromOneTo300000) {
    ASSERT_TRUE(open());
    IntBox* box = sizeBox(pcWidthTip);
    ASSERT_TRUE(box);
    // 0 means no size given and is also the answer for text that cannot be used. Outer spaces and
    // a leading plus are allowed; an inner space, a value over 300000 or one too long for 64 bits
    // is not.
    const std::vector<std::pair<QString, int64_t>> table = {
        {"12a", 0}, {"0", 0},      {"-5", 0},          {"300001", 0}, {" 640 ", 640},
        {"+640", 640}, {"300000", 300000}, {"1", 1}, {"", 0},   {"+", 0},
        {"6 4", 0}, {"99999999999999999999999", 0},
    };
    for (const auto& [text, want] : table) {
        box->setFocus();
        // Selecting everything makes the typed text replace the previous row's instead of adding
        // to it.
        box->selectAll();
        QTest::keyClicks(box, text);
        // Typing an empty string sends no keys, so the selected text has to be deleted explicitly.
        if (text.isEmpty()) QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->number(), want) << text.toStdString();
        EXPECT_EQ(tool->outW, want) << text.toStdString();
    }
}

TEST_F(PerspectiveCropWindow, OffThePictureAndTooBigAreRefusedButOnePixelOverlapCrops) {
    ASSERT_TRUE(open());
    // A picture 400 wide ends at x = 400, so this frame shares only an edge with it. The next one
    // touches it only at the corner (0, 0). Neither overlaps a pixel.
    tool->setFrame({{400, 50}, {500, 50}, {500, 150}, {400, 150}});
    tool->apply();
    EXPECT_EQ(message(), PerspectiveCropTool::offPictureMessage);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(tool->has);
    tool->setFrame({{-100, -80}, {0, -80}, {0, 0}, {-100, 0}});
    tool->apply();
    EXPECT_EQ(steps(), 0);

    // The size box accepts each side on its own; it is the two together that are too big. The
    // frame lies within the picture, so the size is the only reason for refusal.
    tool->outW = 300000;
    tool->outH = 300000;
    tool->setFrame({{100, 50}, {200, 50}, {200, 150}, {100, 150}});
    tool->apply();
    EXPECT_EQ(message(), PerspectiveCropTool::tooBigMessage);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(width(), 400);

    tool->outW = tool->outH = 0;
    // Overlaps the picture in column 399 alone. The result is still the full frame, 500 - 399 =
    // 101 wide.
    tool->setFrame({{399, 50}, {500, 50}, {500, 150}, {399, 150}});
    tool->apply();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(width(), 101);
    // Compares channels instead of the exact colour, so blending at the picture's edge does not
    // matter.
    const uint32_t kept = composite(0, 50);
    EXPECT_GT(Px::b(kept), Px::r(kept)) << "the one column the frame overlaps";
}

TEST_F(PerspectiveCropWindow, CroppingArtboardsSaysTheyAreGroupsNow) {
    ASSERT_TRUE(open());
    auto board = std::make_shared<GroupLayer>();
    board->id = held->newId();
    board->name = "Artboard 1";
    board->frame = std::make_shared<FrameSpec>();
    board->frame->w = 200;
    board->frame->h = 150;
    board->frame->artboard = true;
    // The mask covers the whole 400 x 300 document, not only the 200 x 150 board.
    board->mask = board->frame->mask(400, 300);
    // Added directly, without recording a step, so the one step counted below is the crop's own.
    held->layers.push_back(board);
    tool->setFrame({{50, 50}, {250, 50}, {250, 200}, {50, 200}});
    tool->apply();
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(message(), PerspectiveCropTool::artboardsMessage);
    // Checked on the very object added above: the crop clears the frame of the layer itself.
    EXPECT_FALSE(board->frame) << "no longer a board";
}

// Keys, clicks and the window

TEST_F(PerspectiveCropWindow, DoubleClickInsideCropsAndOutsideDoesNot) {
    ASSERT_TRUE(open());
    tool->setFrame({{100, 50}, {300, 50}, {300, 200}, {100, 200}});
    // Sent straight to the tool, since a double click is set here through the click count, which
    // the mouse helpers do not offer.
    PointerInfo outside{{350, 250}, c->toView({350, 250})};
    outside.clicks = 2;
    tool->down(outside);
    tool->up(outside);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(tool->has);
    PointerInfo inside{{200, 100}, c->toView({200, 100})};
    inside.clicks = 2;
    // The crop happens on the press of the second click, with no release sent.
    tool->down(inside);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(width(), 200);
}

TEST_F(PerspectiveCropWindow, ReturnWithoutAFrameIsNotTheToolsAndChoosingTheToolStartsOver) {
    ASSERT_TRUE(open());
    ToolKey ret;
    ret.code = ToolKey::Code::returnKey;
    // False leaves the key for others; the tool claims Return and Escape only while it has
    // something to finish or drop.
    EXPECT_FALSE(tool->keyDown(ret));
    ToolKey esc;
    esc.code = ToolKey::Code::escape;
    EXPECT_FALSE(tool->keyDown(esc));

    tool->setFrame({{100, 50}, {300, 50}, {300, 200}, {100, 200}});
    tool->outW = 640;
    tool->grid = false;
    c->selectTool(c->moveTool.get());
    EXPECT_TRUE(tool->has) << "switching away keeps the frame";
    // Choosing the tool is what drops the frame, not leaving it. The output size and the grid
    // setting are kept across the change.
    c->selectTool(tool.get());
    EXPECT_FALSE(tool->has);
    EXPECT_EQ(tool->outW, 640);
    EXPECT_FALSE(tool->grid);

    tool->setFrame({{100, 50}, {300, 50}, {300, 200}, {100, 200}});
    EXPECT_TRUE(key(Qt::Key_Escape));
    EXPECT_FALSE(tool->has);
    EXPECT_EQ(steps(), 0);
}

} // namespace
