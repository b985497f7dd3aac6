// The free transform tool through a real window: handles dragged with
// synthetic pointer events on the canvas, keys sent to it, and the preview
// the tool draws into the document.

#include "ToolWindow.hpp"

#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace vintor::AppTests {
namespace {

// A text in DejaVu Sans of the given size at (x, y).
TextSpec transformText(const char* text, double size, double x, double y) {
    TextSpec spec;
    spec.text = text;
    spec.font = "DejaVu Sans";
    spec.size = size;
    spec.x = x;
    spec.y = y;
    return spec;
}

// Double precision matters, as several tests compare angles exactly; the tool holds its angle in
// radians, while text and shape settings hold theirs in degrees.
constexpr double xtestPi = std::numbers::pi;

// A photo-like pattern: smooth gradients with some noise, fully opaque.
uint32_t xtestColour(int64_t x, int64_t y) {
    // Each channel is masked to a byte and nothing is random, so a test can work out the colour
    // any source pixel must have. For (10, 10) red is 100, green 130 and blue 100 ^ 40 = 76.
    const uint32_t r = uint32_t((x * 7 + y * 3) & 0xFF), g = uint32_t((x * 2 + y * 11) & 0xFF);
    const uint32_t b = uint32_t(((x * y) ^ (x + 3 * y)) & 0xFF);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// Fixture for a transform in a real window: openPattern sets up the document and the tool, start
// opens the transform, and the pointer and key helpers drive it. The helpers that settle let
// posted renders finish, so a test may read pixels straight after them; press, moveTo and release
// don't, which leaves the state between events open to inspection.
class TransformToolTest : public ToolWindowTest {
protected:
    // A 300 x 200 picture whose active layer holds a w x h pattern at (x, y).
    std::shared_ptr<RasterLayer> openPattern(int64_t x, int64_t y, int64_t w, int64_t h) {
        // The pattern counts from the layer's own corner: document pixel (x + i, y + j) holds
        // xtestColour(i, j). With the layer at (50, 40), the document's (60, 50) is therefore
        // xtestColour(10, 10).
        auto layer = std::make_shared<RasterLayer>();
        Bitmap32 b(w, h);
        for (int64_t j = 0; j < h; ++j)
            for (int64_t i = 0; i < w; ++i) b(i, j) = xtestColour(i, j);
        layer->pixels->writeRect(x, y, b);
        openLayers({layer}, 300, 200);
        settle();
        // Handle reach is measured in view points. At zoom 1 a view point is a picture pixel, so
        // distances in the tests can be read as either.
        c->canvas->setZoom(1);
        tool = toolOf<TransformTool>(Tools::transform);
        return layer;
    }

    // Starts a free transform as the menu command does.
    bool start() {
        // Needs the tool fetched beforehand, since a null one makes this false. A test that opens
        // a second document must fetch the tool again before it starts.
        const bool ran = Commands::perform(c, CommandInfo{"freeTransform:", 0, {}});
        settle();
        return ran && tool && tool->active && c->tool == tool.get();
    }

    // As the window tests' pointer, each event a second after the one before,
    // so presses on one spot are double clicks only when sent as such.
    void mouse(QEvent::Type type, QPointF docPoint, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // Events carry widget positions, so a document point goes through the view's zoom and
        // scroll first. Tests can then give picture coordinates throughout.
        CanvasView& canvas = *c->canvas;
        const QPointF local = canvas.toDisplay(canvas.toView(docPoint));
        // Qt's convention: a move names no button as its cause but reports the left one as held,
        // while a release names the left button and reports none held.
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, local, canvas.mapToGlobal(local), button, held, keys);
        // Timestamps are in milliseconds and keep rising through the whole test, so a double click
        // comes 10 ms after the release before it.
        clock += type == QEvent::MouseButtonDblClick ? 10 : 1000;
        event.setTimestamp(clock);
        QCoreApplication::sendEvent(&canvas, &event);
    }
    void press(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) { mouse(QEvent::MouseButtonPress, at, keys); }
    void moveTo(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) { mouse(QEvent::MouseMove, at, keys); }
    void release(QPointF at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouse(QEvent::MouseButtonRelease, at, keys);
    }
    // A drag in four steps, then the renders it posted.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // The last move already reaches the end point, so the release adds no distance. Nothing
        // settles between the steps; what a test sees afterwards is the outcome of the full drag.
        press(from, keys);
        for (int i = 1; i <= 4; ++i) moveTo(from + (to - from) * i / 4, keys);
        release(to, keys);
        settle();
    }
    static QPointF at(ToolPoint p) { return {p.x, p.y}; }

    void key(int code, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // Sends the press without a release, then settles so that a preview queued by the key is
        // drawn before the test looks at it.
        QKeyEvent event(QEvent::KeyPress, code, keys);
        QCoreApplication::sendEvent(c->canvas, &event);
        settle();
    }

    RasterLayer& active() const { return *std::static_pointer_cast<RasterLayer>(held->active); }

    std::shared_ptr<TransformTool> tool;
    uint64_t clock = 1'000'000;
};

// Geometry

TEST_F(TransformToolTest, ACornerDragScalesFromTheOppositeCorner) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    EXPECT_EQ(tool->box, RectI(50, 40, 100, 50));
    // The box has half extents 50 x 25 about (100, 65). With (50, 40) fixed, the pointer at (200,
    // 115) asks for 150 x 75, a factor of 1.5 on both axes, so keeping the proportions changes
    // nothing here.
    drag({150, 90}, {200, 115});
    EXPECT_DOUBLE_EQ(tool->hw, 75);
    EXPECT_DOUBLE_EQ(tool->hh, 37.5);
    EXPECT_EQ(tool->corner(-1, -1), (ToolPoint{50, 40}));
    // -1 stands for no handle held; a release has to put it back, or later moves would go on
    // dragging.
    EXPECT_EQ(tool->grab, -1);
    const int64_t before = steps();
    key(Qt::Key_Return);
    EXPECT_FALSE(tool->active);
    // The whole drag and its previews become a single undo step, made when the transform is
    // applied.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(held->history().undoTitle(), "Free Transform");
    EXPECT_EQ(activePixels().bounds(), RectI(50, 40, 150, 75));
}

TEST_F(TransformToolTest, DraggingPastTheAnchorMirrorsBothAxes) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    drag({150, 90}, {20, 10});
    // Requested 15 x 15 half extents: the larger ratio (0.6 of the height) wins.
    EXPECT_DOUBLE_EQ(tool->hw, -30);
    EXPECT_DOUBLE_EQ(tool->hh, -15);
    // A mirror is held as a negative half extent, not as swapped corners. The centre is now (20,
    // 25), so corner(-1, -1) is 20 + 30, 25 + 15: still the fixed point (50, 40).
    const ToolPoint anchor = tool->corner(-1, -1);
    EXPECT_NEAR(anchor.x, 50, 1e-9);
    EXPECT_NEAR(anchor.y, 40, 1e-9);
    // Onto the anchor itself: never thinner than a pixel.
    drag(at(tool->corner(1, 1)), {50, 40}, Qt::ShiftModifier);
    // Half extents of 0.5 make a full pixel. The sign is left open, as a pointer exactly on the
    // anchor is on neither side of it.
    EXPECT_DOUBLE_EQ(std::fabs(tool->hw), 0.5);
    EXPECT_DOUBLE_EQ(std::fabs(tool->hh), 0.5);
}

TEST_F(TransformToolTest, ShiftFreesTheShapeOfPixelsButNotOfText) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    // Without Shift the height would follow the factor of 1.5; with it the half height stays 25.
    drag({150, 90}, {200, 90}, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(tool->hw, 75);
    EXPECT_DOUBLE_EQ(tool->hh, 25);
    // An edge handle scales the other axis by the same factor, never mirroring it.
    drag(at(tool->corner(0, 1)), {100, 115});
    // The height grows from 50 to 75, a factor of 1.5, and the half width follows from 75 to
    // 112.5. The pointer's sideways travel from 125 to 100 has no effect on an edge handle.
    EXPECT_DOUBLE_EQ(tool->hh, 37.5);
    EXPECT_DOUBLE_EQ(tool->hw, 112.5);
    drag(at(tool->corner(0, 1)), {100, 0});
    EXPECT_LT(tool->hh, 0);
    EXPECT_GT(tool->hw, 0);
    // The open transform is ended before another document takes the window.
    key(Qt::Key_Escape);

    auto text = openText(transformText("Type", 30, 40, 60), "Type");
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    ASSERT_TRUE(start());
    // text0 holds the text's settings as they were at the start; new settings are worked out from
    // it.
    ASSERT_TRUE(tool->text0);
    const double hw0 = tool->hw, hh0 = tool->hh;
    const ToolPoint handle = tool->corner(1, 1);
    // Moving the corner by half the width takes the full width from 2 to 3 half widths, a factor
    // of 1.5. Text keeps its proportions even with Shift, so the height grows too and the size
    // goes from 30 to 45.
    drag(at(handle), {handle.x + hw0, handle.y}, Qt::ShiftModifier);
    EXPECT_NEAR(tool->hw, hw0 * 1.5, 1e-9);
    EXPECT_NEAR(tool->hh, hh0 * 1.5, 1e-9);
    key(Qt::Key_Return);
    ASSERT_TRUE(held->active->as<TextLayer>());
    EXPECT_NEAR(held->active->as<TextLayer>()->text->size, 45, 1e-9);
}

TEST_F(TransformToolTest, AltScalesAboutTheCentre) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    // About the centre (100, 65) the pointer at (170, 100) is 70 and 35 away, and these are the
    // new half extents. The corner moved 20 x 10, yet the box grew by 40 x 20, as the opposite
    // corner moves as well.
    drag({150, 90}, {170, 100}, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(tool->cx, 100);
    EXPECT_DOUBLE_EQ(tool->cy, 65);
    EXPECT_DOUBLE_EQ(tool->hw, 70);
    EXPECT_DOUBLE_EQ(tool->hh, 35);
}

TEST_F(TransformToolTest, ShiftTurnsInStepsOf15DegreesRoundingHalvesAway) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    // Outside the box turns; a press and a move on the same point keep the angle
    // the box had, so 7.5 degrees is exactly what the rounding sees.
    const QPointF outside(250, 65);
    // hit takes view points, not document points. It answers 9 for a place outside the box that
    // starts a turn.
    const QPointF outsideView = c->canvas->toView(outside);
    ASSERT_EQ(tool->hit({outsideView.x(), outsideView.y()}), 9);
    // Presses far apart, so the second is no double click.
    for (const auto& [start, where] : {std::pair{xtestPi / 24, outside}, std::pair{-xtestPi / 24, QPointF(20, 170)}}) {
        // 7.5 degrees is half a step. Rounding halves to even would give 0 for both signs, and
        // rounding them up would give 0 for the negative one; only rounding away from zero gives
        // 15 and -15.
        tool->angle = start;
        press(where, Qt::ShiftModifier);
        EXPECT_EQ(tool->grab, 9);
        moveTo(where, Qt::ShiftModifier);
        release(where, Qt::ShiftModifier);
        settle();
        EXPECT_DOUBLE_EQ(tool->angle, start > 0 ? xtestPi / 12 : -xtestPi / 12);
    }
    // A real turn of about 20 degrees lands on 15.
    tool->angle = 0;
    // The pointer starts 150 pixels to the right of the centre (100, 65) and runs to the point at
    // 20 degrees on the same circle. 20 / 15 is 1.33, which rounds to one step.
    const double a = 20 * xtestPi / 180;
    drag(outside, {100 + 150 * std::cos(a), 65 + 150 * std::sin(a)}, Qt::ShiftModifier);
    EXPECT_NEAR(tool->angle, xtestPi / 12, 1e-12);
    // Inside moves; Shift keeps the move to one axis.
    drag({100, 65}, {130, 72}, Qt::ShiftModifier);
    // The press was on the centre, which is inside the box at any angle. Of the move by (30, 7),
    // the 30 is kept and the 7 dropped.
    EXPECT_DOUBLE_EQ(tool->cx, 130);
    EXPECT_DOUBLE_EQ(tool->cy, 65);
}

TEST_F(TransformToolTest, CtrlOnACornerSwitchesToDistortAndDragsThatCorner) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    drag({50, 40}, {30, 20}, Qt::ControlModifier);
    EXPECT_EQ(tool->mode, 1);
    // Corners run clockwise from the top left: 0 top left, 1 top right, 2 bottom right, 3 bottom
    // left. The switch fills the quad from the box before the drag moves corner 0, so the other
    // three still stand where the box had them.
    EXPECT_EQ(tool->quad[0], (ToolPoint{30, 20}));
    EXPECT_EQ(tool->quad[1], (ToolPoint{150, 40}));
    EXPECT_EQ(tool->quad[2], (ToolPoint{150, 90}));
    EXPECT_EQ(tool->quad[3], (ToolPoint{50, 90}));
    EXPECT_TRUE(tool->changed);
    EXPECT_EQ(tool->currentHint(), "Drag any corner anywhere.  Inside: move  \u00b7  Return: apply  \u00b7  Esc: cancel");
    // Back to free is refused, and the mode stays.
    tool->setMode(0);
    // A centre, two half extents and an angle can't describe a freely dragged quad, so going back
    // would lose the shape. Applying first gives a fresh upright box to scale or turn.
    EXPECT_EQ(tool->mode, 1);
    EXPECT_EQ(message(), "Apply first (Return), then start Free Transform again to scale or turn freely.");
}

TEST_F(TransformToolTest, ReachTiesKeepTheLowerHandle) {
    openPattern(50, 40, 4, 4);
    ASSERT_TRUE(start());
    auto view = [&](ToolPoint p) {
        const QPointF v = c->canvas->toView(at(p));
        return ToolPoint{v.x(), v.y()};
    };
    // Every handle of a 4-pixel box lies within 10 view points of the others at 1:1.
    ASSERT_LT(std::hypot(view(tool->corner(1, 1)).x - view(tool->corner(-1, -1)).x,
                         view(tool->corner(1, 1)).y - view(tool->corner(-1, -1)).y),
              10);
    // The pointer is exactly on the bottom right handle, yet 0 comes back: in the free mode the
    // lowest handle within reach is taken, not the nearest. The corners are just 5.7 view points
    // apart, so all are in reach.
    EXPECT_EQ(tool->hit(view(tool->corner(1, 1))), 0);
    tool->setMode(1);
    ASSERT_EQ(tool->mode, 1);
    // In the corner modes the nearest corner within 11 points wins; a tie keeps the lower.
    EXPECT_EQ(tool->hitShape(view({53.5, 43.5})), 2);
    // (52, 41) is as far from corner 0 at (50, 40) as from corner 1 at (54, 40), and the lower
    // wins. In the same way (52, 44) lies between corners 2 and 3 and gives 2.
    EXPECT_EQ(tool->hitShape(view({52, 41})), 0);
    EXPECT_EQ(tool->hitShape(view({52, 44})), 2);
    tool->quad = {ToolPoint{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Away from the corners, 100 means inside the quad, which starts a move of the whole, and -1
    // means outside it.
    EXPECT_EQ(tool->hitShape(view({50, 50})), 100);
    EXPECT_EQ(tool->hitShape(view({150, 50})), -1);
    const ToolPoint edge = view({0, 0});
    // The reach is open at its end: 10.9 counts and 11 does not. The miss is tried to the left of
    // the quad, where the answer for the inside can't take its place.
    EXPECT_EQ(tool->hitShape({edge.x + 10.9, edge.y}), 0);
    EXPECT_EQ(tool->hitShape({edge.x - 11, edge.y}), -1);
}

TEST_F(TransformToolTest, PerspectiveMovesTheNeighbourTheOtherWay) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    tool->setMode(2);
    ASSERT_EQ(tool->mode, 2);
    // Corner 0 goes 30 to the right, so its neighbour along the top edge goes 30 to the left, from
    // 150 to 120. The bottom corners stay.
    drag({50, 40}, {80, 40});
    EXPECT_EQ(tool->quad[0], (ToolPoint{80, 40}));
    EXPECT_EQ(tool->quad[1], (ToolPoint{120, 40}));
    EXPECT_EQ(tool->quad[3], (ToolPoint{50, 90}));
    // The result shows the perspective: the top edge is narrower than the bottom.
    EXPECT_EQ(Px::a(activePixels().get(85, 42)), 255);
    // In row 42 the left side of the quad lies near x = 78, so 60 is outside and 85 inside. In row
    // 85 it has come out to about 53, which puts 56 inside.
    EXPECT_EQ(Px::a(activePixels().get(60, 42)), 0);
    EXPECT_EQ(Px::a(activePixels().get(56, 85)), 255);
    drag({80, 40}, {80, 70});
    // The direction of the drag picks the neighbour. Down by 30 pairs corner 0 with corner 3 on
    // the left side, which goes up from 90 to 60, and corner 1 is left alone.
    EXPECT_EQ(tool->quad[0], (ToolPoint{80, 70}));
    EXPECT_EQ(tool->quad[3], (ToolPoint{50, 60}));
    EXPECT_EQ(tool->quad[1], (ToolPoint{120, 40}));
    // Inside moves everything.
    drag({100, 60}, {105, 62});
    // The press was inside: at x = 100 the quad's sides cross at y = 55 and y = 75. The move (5,
    // 2) is added to every corner, here to (150, 90).
    EXPECT_EQ(tool->quad[2], (ToolPoint{155, 92}));
}

TEST_F(TransformToolTest, WarpCornersBringTheirHandles) {
    openPattern(60, 30, 90, 60);
    ASSERT_TRUE(start());
    tool->setMode(3);
    ASSERT_EQ(tool->mode, 3);
    // Thirds of the box.
    for (int64_t i = 0; i < 4; ++i)
        for (int64_t j = 0; j < 4; ++j) EXPECT_EQ(tool->mesh[size_t(4 * i + j)], (ToolPoint{60.0 + 30 * j, 30.0 + 20 * i}));
    // The mesh lies row by row, index 4 * row + column: corners at 0, 3, 12 and 15, interior
    // points at 5, 6, 9 and 10. A corner's handles are the next points along its two edges, so 0
    // takes 1 and 4 with it.
    const auto before = tool->mesh;
    drag({60, 30}, {50, 22});
    for (size_t k : {size_t(0), size_t(1), size_t(4)})
        EXPECT_EQ(tool->mesh[k], (ToolPoint{before[k].x - 10, before[k].y - 8})) << k;
    for (size_t k : {size_t(5), size_t(6), size_t(9), size_t(10), size_t(15)}) EXPECT_EQ(tool->mesh[k], before[k]) << k;
    // An interior point moves alone.
    drag({90, 50}, {95, 55});
    EXPECT_EQ(tool->mesh[5], (ToolPoint{95, 55}));
    EXPECT_EQ(tool->mesh[6], before[6]);
    // A warp is not turned back into a quad.
    tool->setMode(1);
    // Sixteen points placed at will don't reduce to four corners, so the warp must be applied
    // before a distort can start from its result.
    EXPECT_EQ(tool->mode, 3);
    EXPECT_EQ(message(), "Apply the warp first (Return), then start Free Transform again to distort it.");
    // Corners dragged onto one line still render: the mesh needs no homography.
    drag({150, 90}, {150, 30});
    // The drag put corner 15 on corner 3 at (150, 30). A quad with two equal corners can't be
    // solved for its mapping, while the mesh is still drawn and reports no failure.
    EXPECT_TRUE(tool->renderFailure.empty());
    key(Qt::Key_Return);
    EXPECT_FALSE(tool->active);
    EXPECT_EQ(held->history().undoTitle(), "Free Transform");
}

TEST_F(TransformToolTest, KeysApplyCancelNudgeAndSwallowDelete) {
    auto layer = openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    const int64_t before = steps();
    // Both keys must end at the tool: the transform stays open, nothing counts as changed and the
    // layer keeps its pixels.
    key(Qt::Key_Delete);
    key(Qt::Key_Backspace);
    EXPECT_TRUE(tool->active);
    EXPECT_FALSE(tool->changed);
    EXPECT_EQ(activePixels().bounds(), RectI(50, 40, 100, 50));
    // An arrow moves by 1 pixel and by 10 with Shift, so the centre goes from (100, 65) to (110,
    // 66) and the layer's corner to (60, 41).
    key(Qt::Key_Right, Qt::ShiftModifier);
    key(Qt::Key_Down);
    EXPECT_DOUBLE_EQ(tool->cx, 110);
    EXPECT_DOUBLE_EQ(tool->cy, 66);
    EXPECT_EQ(activePixels().bounds(), RectI(60, 41, 100, 50));
    key(Qt::Key_Escape);
    EXPECT_FALSE(tool->active);
    // Cancelling puts the pixels back without adding a step to the history.
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(activePixels().bounds(), RectI(50, 40, 100, 50));
    EXPECT_EQ(activePixels().get(50, 40), xtestColour(0, 0));

    // In the corner modes the arrows move every corner.
    ASSERT_TRUE(start());
    tool->setMode(1);
    key(Qt::Key_Left);
    key(Qt::Key_Up, Qt::ShiftModifier);
    // Left by 1 and up by 10 for each corner: (50, 40) becomes (49, 30) and (150, 90) becomes
    // (149, 80).
    EXPECT_EQ(tool->quad[0], (ToolPoint{49, 30}));
    EXPECT_EQ(tool->quad[2], (ToolPoint{149, 80}));
    // A double click applies.
    mouse(QEvent::MouseButtonPress, {100, 60});
    mouse(QEvent::MouseButtonRelease, {100, 60});
    // In Qt the double click event takes the place of the second press, hence the order press,
    // release, double click, release. All are on one point, so the move started by the first press
    // has no distance and the quad stays as the arrows left it.
    mouse(QEvent::MouseButtonDblClick, {100, 60});
    mouse(QEvent::MouseButtonRelease, {100, 60});
    settle();
    EXPECT_FALSE(tool->active);
    // One step in all: the transform cancelled above left none.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(activePixels().get(49, 30), xtestColour(0, 0));
}

TEST_F(TransformToolTest, ModeChangesOnlyOnceAndShowTheirHints) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    EXPECT_EQ(tool->currentHint(), "Drag a corner to scale (Shift: any shape; Ctrl: distort), outside the frame to turn "
                                   "(Shift: steps of 15\u00b0), inside to move.  Return: apply  \u00b7  Esc: cancel");
    tool->setMode(1);
    // Cleared by hand so that the next call can be told apart: choosing the mode already in use
    // must return before it marks the transform as changed.
    tool->changed = false;
    tool->setMode(1);
    EXPECT_FALSE(tool->changed);
    tool->setMode(2);
    EXPECT_TRUE(tool->changed);
    EXPECT_EQ(tool->currentHint(),
              "Drag a corner: the one beside it moves the other way, for perspective.  Return: apply  \u00b7  Esc: cancel");
    // The options bar ends with the hint of the mode it shows.
    const auto bar = ToolOptions::items(c->transformTool, std::weak_ptr<ToolHost>());
    ASSERT_TRUE(bar && !bar->empty());
    EXPECT_EQ(bar->back().title, tool->currentHint());
    // Distort and Perspective keep the quad between them.
    EXPECT_EQ(tool->quad[2], (ToolPoint{150, 90}));
}

TEST_F(TransformToolTest, TransformSelectionSwitchesModesWithoutALayer) {
    openPattern(50, 40, 100, 50);
    // The selection runs from (60, 50) to (100, 70), so the drag below starts inside it and moves
    // it by 10.
    held->selection = Select::rect(300, 200, RectI(60, 50, 40, 20));
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"transformSelection:", 0, {}}));
    settle();
    ASSERT_TRUE(tool->active && tool->selectionOnly);
    tool->setMode(1);
    EXPECT_EQ(tool->mode, 1);
    drag({80, 60}, {90, 60});
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->bounds(), RectI(70, 50, 40, 20));
    // The layer starts at (50, 40), so this pixel is (10, 10) of the pattern. It was under the
    // selection before the move and must not have gone with it.
    EXPECT_EQ(activePixels().get(60, 50), xtestColour(10, 10)) << "the pixels stay";
    // With a selection alone there is no text or smart object to turn into pixels, so every corner
    // mode opens directly.
    tool->setMode(3);
    EXPECT_EQ(tool->mode, 3);
}

TEST_F(TransformToolTest, TheOverlayShowsTheBoxTheQuadOrTheGridWithTheirHandles) {
    openPattern(50, 40, 90, 60);
    ToolOverlay idle;
    tool->draw(idle, OverlayView(1));
    EXPECT_TRUE(idle.shapes.empty()) << "nothing without a transform";
    ASSERT_TRUE(start());
    auto count = [](const ToolOverlay& o, OverlayShape::Kind kind) {
        return std::count_if(o.shapes.begin(), o.shapes.end(), [kind](const OverlayShape& s) { return s.kind == kind; });
    };
    ToolOverlay box;
    // A scale of 2 separates sizes given in view points, such as the handles', from positions
    // given in document pixels.
    tool->draw(box, OverlayView(2));
    // The outline pen draws each outline twice (black, then white dashes).
    EXPECT_EQ(count(box, OverlayShape::Kind::polygon), 2);
    ASSERT_EQ(count(box, OverlayShape::Kind::handles), 1);
    const auto handles = std::find_if(box.shapes.begin(), box.shapes.end(),
                                      [](const OverlayShape& s) { return s.kind == OverlayShape::Kind::handles; });
    ASSERT_EQ(handles->points.size(), 8u);
    // Index 4 is the bottom right corner of the 90 x 60 box at (50, 40), directly opposite index
    // 0.
    EXPECT_EQ(handles->points[4], (ToolPoint{140, 100}));
    EXPECT_EQ(handles->handleSize, 8);
    EXPECT_EQ(handles->fill, 0xFFFFFFFFu);
    EXPECT_EQ(handles->stroke, 0xFF000000u);
    const auto centre = std::find_if(box.shapes.begin(), box.shapes.end(),
                                     [](const OverlayShape& s) { return s.kind == OverlayShape::Kind::ellipse; });
    ASSERT_NE(centre, box.shapes.end());
    // 8 view points across at 2 view points a pixel.
    EXPECT_EQ(centre->points[0], (ToolPoint{93, 68}));
    // The box's centre is (95, 70), and 8 view points at scale 2 are 4 pixels, so the circle
    // reaches 2 pixels each way.
    EXPECT_EQ(centre->points[1], (ToolPoint{97, 72}));
    EXPECT_EQ(centre->width, 1.2);

    tool->setMode(3);
    ToolOverlay grid;
    tool->draw(grid, OverlayView(1));
    // Eight curves of 33 points through the outline pen, and the 24 segments of the net.
    std::vector<const OverlayShape*> curves, net;
    for (const OverlayShape& s : grid.shapes) {
        if (s.kind != OverlayShape::Kind::line) continue;
        (s.points.size() == 33 ? curves : net).push_back(&s);
    }
    // Four rows and four columns make eight curves, each drawn twice. The net joins neighbouring
    // mesh points: 3 segments in each of 4 rows and 4 columns, 24 in all.
    EXPECT_EQ(curves.size(), 16u);
    ASSERT_EQ(net.size(), 24u);
    EXPECT_EQ(net[0]->stroke, 0x786F9CF2u);
    std::vector<size_t> sizes;
    for (const OverlayShape& s : grid.shapes)
        if (s.kind == OverlayShape::Kind::handles) sizes.push_back(s.points.size() * 100 + size_t(s.handleSize));
    // Each entry packs a handle shape as points * 100 + size: 12 points of size 7, then 4 of size
    // 9, together the 16 points of the mesh. The order of drawing is checked too.
    EXPECT_EQ(sizes, (std::vector<size_t>{1207, 409}));
}

TEST(TransformToolGeometry, SnapAndExact) {
    EXPECT_EQ(TransformTool::snap(3, 10.0), 9);
    EXPECT_EQ(TransformTool::snap(4, 10.5), 8);
    EXPECT_EQ(TransformTool::snap(4, 10.0), 8);
    EXPECT_EQ(TransformTool::snap(2, 1.5), 0);
    EXPECT_EQ(TransformTool::snap(3, 1.0), 0);
    EXPECT_EQ(TransformTool::snap(5, 10.3), 8);

    // A bare tool without window or document is enough here, as these methods work from its
    // geometry fields. The half extents 20 x 15 match the 40 x 30 box, which is a scale of 1.
    TransformTool t;
    t.box = RectI(10, 20, 40, 30);
    t.cx = 30;
    t.cy = 35;
    t.hw = 20;
    t.hh = 15;
    t.angle = -xtestPi / 2;
    auto e = t.exact();
    ASSERT_TRUE(e);
    // Quarters are counted from 0 to 3 in the positive direction, so -90 degrees is 3, not -1.
    EXPECT_EQ(e->quarters, 3);
    EXPECT_FALSE(e->flipX);
    t.angle = 0;
    t.hw = -20;
    e = t.exact();
    ASSERT_TRUE(e);
    // A mirror counts as exact too, and is reported by its flag and not as a half turn.
    EXPECT_EQ(e->quarters, 0);
    EXPECT_TRUE(e->flipX);
    EXPECT_FALSE(e->flipY);
    // Exact means that pixels can be copied without resampling, so even a thousandth of a pixel in
    // size rules it out, as do an angle off the quarters and any corner mode.
    t.hw = 20.001;
    EXPECT_FALSE(t.exact());
    t.hw = 20;
    t.angle = 0.3;
    EXPECT_FALSE(t.exact());
    t.mode = 1;
    t.angle = 0;
    EXPECT_FALSE(t.exact());
    t.mode = 0;

    // The matrix, mapPoint and unflipped agree.
    t.hw = -30;
    t.hh = 15;
    t.angle = 0.4;
    t.cx = 50;
    t.cy = 60;
    // Mirrored, resized and turned at once, so a wrong order of these steps in either the matrix
    // or mapPoint would show as a difference.
    const Matrix4x4 m = t.matrix();
    for (const ToolPoint p : {ToolPoint{10, 20}, ToolPoint{50, 50}, ToolPoint{33, 27}}) {
        const auto [mx, my] = m.map(p.x, p.y);
        const ToolPoint q = t.mapPoint(p);
        EXPECT_NEAR(mx, q.x, 1e-9);
        EXPECT_NEAR(my, q.y, 1e-9);
    }
    // unflipped maps as if the half extents were positive. With hw at -30 the mirrored right edge
    // lands at -30 from the centre, where the unmirrored left edge would be, so both calls must
    // give the same point.
    const ToolPoint u = t.unflipped({10, 20});
    const ToolPoint f = t.mapPoint({50, 20});
    EXPECT_NEAR(u.x, f.x, 1e-9);
    EXPECT_NEAR(u.y, f.y, 1e-9);
    // In the corner modes the box's corners land on the quad.
    t.mode = 1;
    // These are the targets of the box's corners in quad order, so the box's bottom right (50, 50)
    // must land on quad[2].
    t.quad = {ToolPoint{0, 0}, {100, 10}, {90, 80}, {5, 70}};
    const ToolPoint q2 = t.mapPoint({50, 50});
    EXPECT_NEAR(q2.x, 90, 1e-9);
    EXPECT_NEAR(q2.y, 80, 1e-9);
}

// Rendering

TEST_F(TransformToolTest, AQuarterAndBackGivesTheLayerBack) {
    openPattern(10, 10, 160, 120);
    const auto original = activePixels().readRect(RectI(10, 10, 160, 120));
    ASSERT_TRUE(start());
    drag({170, 130}, {50, 40});
    EXPECT_DOUBLE_EQ(tool->hw, 20);
    EXPECT_EQ(activePixels().bounds(), RectI(10, 10, 40, 30));
    // Each preview is made from the source kept at the start and not from the one before.
    // Otherwise the shrink to 40 x 30 would have lost detail, and the way back could not match
    // pixel for pixel.
    drag({50, 40}, {170, 130});
    EXPECT_DOUBLE_EQ(tool->hw, 80);
    EXPECT_DOUBLE_EQ(tool->hh, 60);
    key(Qt::Key_Return);
    EXPECT_EQ(activePixels().bounds(), RectI(10, 10, 160, 120));
    const auto after = activePixels().readRect(RectI(10, 10, 160, 120));
    EXPECT_EQ(original->pixels(), after->pixels());
}

TEST_F(TransformToolTest, RotatingAThreeByTwoLayerIsLossless) {
    auto layer = std::make_shared<RasterLayer>();
    Bitmap32 b(3, 2);
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 3; ++x) b(x, y) = 0xFF000000u | uint32_t(x * 40 + y * 100);
    layer->pixels->writeRect(0, 0, b);
    openLayers({layer}, 20, 20);
    settle();
    tool = toolOf<TransformTool>(Tools::transform);
    // This command needs no start and no Return: it turns the layer and applies at once, as the
    // undo title below shows.
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"transformRotateCW:", 0, {}}));
    settle();
    EXPECT_EQ(held->history().undoTitle(), "Free Transform");
    // Turned about its centre (1.5, 1), the layer would begin at (0.5, -0.5). The result has to
    // sit on whole pixels, or it would be blurred. Source pixel (x, y) lands at (1 - y, x): the
    // top row becomes the right column.
    EXPECT_EQ(activePixels().bounds(), RectI(0, 0, 2, 3));
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < 3; ++x) EXPECT_EQ(activePixels().get(1 - y, x), b(x, y)) << x << "," << y;
}

TEST_F(TransformToolTest, AMovedTextMovesByWholePixelsWithoutRedrawing) {
    auto text = openText(transformText("Move", 30, 40, 60), "Move");
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    const RectI bounds = text->pixels->bounds();
    const auto pixels = text->pixels->readRect(bounds);
    ASSERT_TRUE(start());
    // The fields are set directly to get a fraction the pointer would not give so plainly. A
    // change made this way has to set changed and call queue itself, as a drag would.
    tool->cx += 10.4;
    tool->changed = true;
    tool->queue();
    settle();
    key(Qt::Key_Return);
    auto* after = held->active->as<TextLayer>();
    ASSERT_TRUE(after);
    // 10.4 is rounded to 10, for the settings as for the pixels. If the two differed, the text
    // would jump at the next redraw.
    EXPECT_DOUBLE_EQ(after->text->x, 50);
    EXPECT_DOUBLE_EQ(after->text->y, 60);
    EXPECT_EQ(after->pixels->bounds(), bounds.offset(10, 0));
    const auto moved = after->pixels->readRect(bounds.offset(10, 0));
    EXPECT_EQ(pixels->pixels(), moved->pixels());

    // Scaling by 2 draws it again from its settings, twice the size.
    ASSERT_TRUE(start());
    const ToolPoint handle = tool->corner(1, 1);
    const ToolPoint anchor = tool->corner(-1, -1);
    // The target is as far beyond the handle as the anchor is before it, so both extents double
    // and the size goes from 30 to 60.
    drag(at(handle), {2 * handle.x - anchor.x, 2 * handle.y - anchor.y});
    key(Qt::Key_Return);
    after = held->active->as<TextLayer>();
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->text->size, 60, 1e-9);
    // Glyphs drawn at another size need not be exactly twice as wide, so the test asks for more
    // than one and a half times.
    EXPECT_GT(after->pixels->bounds().w, bounds.w * 3 / 2);
}

TEST_F(TransformToolTest, FramesScaleWithTheBoxAndGoWhenTurned) {
    auto layer = openPattern(10, 10, 100, 50);
    layer->frame = std::make_shared<FrameSpec>();
    layer->frame->x = 10;
    layer->frame->y = 10;
    layer->frame->w = 100;
    layer->frame->h = 50;
    // A second pointer to the same frame object, to show later whether the tool wrote into it or
    // made a new one.
    const auto kept = layer->frame;
    // Makes the layer with its frame the state the history starts from.
    held->history().reset("Framed");
    ASSERT_TRUE(start());
    ASSERT_TRUE(tool->frame0);
    // From 100 x 50 to 80 x 30 with (10, 10) fixed; the frame takes the same numbers as the box.
    drag({110, 60}, {90, 40}, Qt::ShiftModifier);
    ASSERT_TRUE(held->active->frame);
    EXPECT_DOUBLE_EQ(held->active->frame->x, 10);
    EXPECT_DOUBLE_EQ(held->active->frame->y, 10);
    EXPECT_DOUBLE_EQ(held->active->frame->w, 80);
    EXPECT_DOUBLE_EQ(held->active->frame->h, 30);
    // The frame the history holds is not changed in place.
    EXPECT_DOUBLE_EQ(kept->w, 100);
    tool->angle = 30 * xtestPi / 180;
    tool->queue();
    settle();
    // A frame has a position and a size but no angle here, so a box turned by 30 degrees leaves it
    // nothing right to hold. Cancelling brings back the frame from before the transform, 100 wide
    // and not 80.
    EXPECT_FALSE(held->active->frame);
    key(Qt::Key_Escape);
    ASSERT_TRUE(held->active->frame);
    EXPECT_DOUBLE_EQ(held->active->frame->w, 100);
}

TEST_F(TransformToolTest, FiftyMovesGiveOneRenderPerTurn) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    // Shared, since the window's close after the test renders once more.
    auto counted = std::make_shared<int64_t>(0);
    // Counts invalidations of the whole picture, which a render of the preview sends once. The
    // callback shares ownership of the counter, so the count outlives this function.
    held->onInvalidated.push_back([counted](const RectI& r) {
        if (r == Document::wholePicture) ++*counted;
    });
    const int64_t& renders = *counted;
    press({100, 60});
    for (int i = 1; i <= 50; ++i) moveTo({100.0 + i, 60});
    // Moves just update the geometry and mark a render as queued. Drawing waits for the event
    // loop, which is why fifty moves cost one render.
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(tool->renderQueued);
    QCoreApplication::processEvents();
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(tool->renderQueued);
    // The draft while the handle is held is bilinear.
    const Ops::Transformed draft =
        Ops::transform(*tool->source, tool->matrix(), 50, 40, Resampling::bilinear);
    // The expected draft is computed here from the tool's own source and matrix, then compared
    // pixel by pixel.
    EXPECT_EQ(activePixels().readRect(RectI(draft.x, draft.y, draft.bitmap->w, draft.bitmap->h))->pixels(),
              draft.bitmap->pixels());
    release({150, 60});
    settle();
    // Letting go asks for one more render, at full quality.
    EXPECT_EQ(renders, 2);
    // Whole pixels moved: the full render is exact.
    EXPECT_EQ(activePixels().bounds(), RectI(100, 40, 100, 50));
    EXPECT_EQ(activePixels().get(100, 40), xtestColour(0, 0));
}

TEST_F(TransformToolTest, AFailedHomographyKeepsTheLastPreview) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    tool->setMode(1);
    drag({150, 40}, {160, 30});
    const auto shown = activePixels().readRect(RectI(0, 0, 300, 200));
    // Two corners at one point.
    drag({50, 90}, {50, 40});
    // A quad that can't be solved is not reported as a failure: the last preview stays, while the
    // quad itself keeps the corner where it was dragged.
    EXPECT_TRUE(tool->renderFailure.empty());
    const auto after = activePixels().readRect(RectI(0, 0, 300, 200));
    EXPECT_EQ(shown->pixels(), after->pixels());
    EXPECT_EQ(tool->quad[3], (ToolPoint{50, 40}));
    // Three corners on one line: the last good preview stays.
    tool->quad[3] = {50, 90};
    tool->queue();
    settle();
    const auto good = activePixels().readRect(RectI(0, 0, 300, 200));
    EXPECT_EQ(Px::a(activePixels().get(100, 60)), 255);
    // (100, 65) is halfway between corner 0 at (50, 40) and corner 2 at (150, 90), so three
    // corners lie on one line.
    tool->quad[3] = {100, 65};
    tool->queue();
    settle();
    EXPECT_EQ(activePixels().readRect(RectI(0, 0, 300, 200))->pixels(), good->pixels());
}

TEST_F(TransformToolTest, AHugeQuadKeepsThePreviewAndApplyRefuses) {
    openPattern(50, 40, 100, 50);
    ASSERT_TRUE(start());
    tool->setMode(1);
    drag({150, 90}, {160, 100});
    const auto shown = activePixels().readRect(RectI(0, 0, 300, 200));
    const int64_t before = steps();
    // Far out: 30,000 pixels square would take 3.6 GB.
    tool->quad[2] = {30000, 30000};
    // Marked as changed so that Return below has something to apply and meets the size limit.
    tool->changed = true;
    tool->queue();
    settle();
    EXPECT_EQ(tool->renderFailure, TransformTool::tooLargeMessage);
    EXPECT_EQ(activePixels().readRect(RectI(0, 0, 300, 200))->pixels(), shown->pixels());
    // Applying must refuse and not commit the old preview: the transform stays open, no step is
    // added and the reason is shown.
    key(Qt::Key_Return);
    EXPECT_TRUE(tool->active);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(message(), TransformTool::tooLargeMessage);
    // Brought back, it renders and applies.
    tool->quad[2] = {170, 110};
    tool->queue();
    settle();
    EXPECT_TRUE(tool->renderFailure.empty());
    key(Qt::Key_Return);
    EXPECT_FALSE(tool->active);
    EXPECT_EQ(steps(), before + 1);
    // This pixel is inside the quad with its corner at (170, 110) but was outside with the earlier
    // (160, 100), so it shows that the new quad was applied.
    EXPECT_EQ(Px::a(activePixels().get(165, 104)), 255);
}

TEST_F(TransformToolTest, ATextTurnedIntoPixelsKeepsItsMaskInRegister) {
    auto text = openText(transformText("Mask", 30, 30, 50), "Mask");
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    const RectI b = text->pixels->bounds();
    // A mask that hides the left half of the text.
    text->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    text->mask->fill(RectI(b.x, b.y, b.w / 2, b.h), 0xFF000000u);
    ASSERT_TRUE(start());
    ASSERT_TRUE(tool->maskSource);
    const ToolPoint handle = tool->corner(1, 1), anchor = tool->corner(-1, -1);
    drag(at(handle), {2 * handle.x - anchor.x, 2 * handle.y - anchor.y});
    // Taken before the switch, while the text is still the active layer: the mask already scaled
    // by 2. The switch makes a new pixel layer, and scaling the mask again for it would shift it
    // against the text.
    const auto shown = text->mask->readRect(RectI(0, 0, 200, 150));
    tool->setMode(1);
    EXPECT_EQ(tool->mode, 1);
    EXPECT_EQ(message(), "The text or shape became pixels so it can be bent.");
    ASSERT_FALSE(held->active->as<TextLayer>());
    settle();
    key(Qt::Key_Return);
    EXPECT_FALSE(tool->active);
    ASSERT_TRUE(held->active->mask);
    EXPECT_EQ(held->active->mask->readRect(RectI(0, 0, 200, 150))->pixels(), shown->pixels());
}

TEST_F(TransformToolTest, MovedSelectedPixelsLieOverWhatWasLeft) {
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill(RectI(0, 0, 40, 40), 0xFFFF0000u);
    openLayers({layer}, 100, 100);
    settle();
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    // Fully selected on the left, half selected in the next ten columns.
    auto selection = std::make_shared<Selection>(100, 100);
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 30; ++x) selection->a[y * 100 + x] = x < 20 ? 255 : 128;
    held->selection = selection;
    // Puts the selection into the history before the transform, so it is part of the state the
    // transform starts from.
    held->history().commit("Select");
    ASSERT_TRUE(start());
    // Five steps of 10 pixels, so columns 0 to 29 land on 50 to 79, clear of the 40 columns the
    // layer had.
    for (int i = 0; i < 5; ++i) key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Px::a(activePixels().get(10, 10)), 0);
    // Half selected pixels are shared out: 128 of the alpha moves to column 75 and 255 - 128 = 127
    // stays in column 25.
    EXPECT_EQ(Px::a(activePixels().get(25, 10)), 127) << "the part not selected stays";
    EXPECT_EQ(activePixels().get(35, 10), 0xFFFF0000u);
    EXPECT_EQ(Px::a(activePixels().get(60, 10)), 255);
    EXPECT_EQ(Px::a(activePixels().get(75, 10)), 128);
    // The selection travels with its pixels and keeps its partial values.
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->at(60, 10), 255);
    EXPECT_EQ(held->selection->at(75, 10), 128);
    EXPECT_EQ(held->selection->at(10, 10), 0);
    key(Qt::Key_Return);
    EXPECT_EQ(held->history().undoTitle(), "Free Transform");
}

TEST_F(TransformToolTest, ShapesAndTextScaleTheirSettings) {
    auto shape = std::make_shared<ShapeLayer>();
    shape->shape->kind = ShapeKind::rectangle;
    shape->shape->x = 40;
    shape->shape->y = 40;
    shape->shape->w = 60;
    shape->shape->h = 20;
    shape->shape->hasStroke = true;
    shape->shape->strokeWidth = 4;
    // Settings alone put no pixels in the layer, so they are drawn once before the document opens.
    Vector::render(*shape);
    openLayers({shape}, 200, 150);
    settle();
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    ASSERT_TRUE(start());
    ASSERT_TRUE(tool->shape0);
    // Twice as wide, as tall as before: the stroke grows by half.
    tool->hw *= 2;
    // shapeNow works out the settings from the present half extents, so no render is needed. The
    // factors 2 and 1 average to 1.5, which takes the stroke from 4 to 6.
    auto now = tool->shapeNow();
    EXPECT_DOUBLE_EQ(now->strokeWidth, 6);
    EXPECT_DOUBLE_EQ(now->w, 120);
    EXPECT_DOUBLE_EQ(now->h, 20);
    tool->hw /= 2;
    // Turned a quarter, then stretched along the document's x: its own height grows.
    tool->angle = xtestPi / 2;
    tool->changed = true;
    tool->queue();
    settle();
    ASSERT_TRUE(held->active->as<ShapeLayer>());
    // Applying writes the turn into the shape's own settings, so the next transform starts from a
    // shape at 90 degrees.
    key(Qt::Key_Return);
    ASSERT_TRUE(start());
    ASSERT_TRUE(tool->shape0);
    EXPECT_DOUBLE_EQ(tool->shape0->angle, 90);
    const ToolPoint right = tool->corner(1, 0);
    // Doubles the box's width in the document, with Shift leaving its height. The shape lies on
    // its side, so its own height goes from 20 to 40 and its width stays 60.
    drag(at(right), {right.x + 2 * tool->hw, right.y}, Qt::ShiftModifier);
    key(Qt::Key_Return);
    const ShapeLayer* stretched = held->active->as<ShapeLayer>();
    ASSERT_TRUE(stretched);
    EXPECT_NEAR(stretched->shape->h, 40, 1e-6);
    EXPECT_NEAR(stretched->shape->w, 60, 1e-6);

    // A text of 0.6 points halved is held at 1.
    openText(transformText("Small", 40, 20, 60), "Small");
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    ASSERT_TRUE(start());
    // textNow scales text0 by the present half extents over those at the start. Halved, 0.6 would
    // be 0.3, below the smallest size of 1.
    tool->text0->size = 0.6;
    tool->hw /= 2;
    tool->hh /= 2;
    EXPECT_DOUBLE_EQ(tool->textNow()->size, 1);
    tool->text0->size = 40;
    tool->text0->indentLeft = 5;
    tool->text0->boxWidth = 100;
    // The half extents were halved above, so times 4 makes twice the start: size 40 to 80, box
    // width 100 to 200 and indent 5 to 10.
    tool->hw *= 4;
    tool->hh *= 4;
    tool->angle = xtestPi;
    const auto doubled = tool->textNow();
    EXPECT_DOUBLE_EQ(doubled->size, 80);
    EXPECT_DOUBLE_EQ(doubled->boxWidth, 200);
    EXPECT_DOUBLE_EQ(doubled->indentLeft, 10);
    EXPECT_DOUBLE_EQ(doubled->angle, 180);
    key(Qt::Key_Escape);
}

// A smart object of a 20 x 20 original placed at (10, 10)-(30, 30).
std::shared_ptr<SmartObjectLayer> xtestSmart() {
    Bitmap32 original(20, 20);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 20; ++x) original(x, y) = xtestColour(x * 9, y * 9);
    auto source = std::make_shared<SmartSource>();
    source->fileName = "Original.png";
    source->fileType = "png";
    // The source carries the original as an encoded PNG, so the smart object can be drawn anew
    // from it at another size or shape.
    source->data = ImageFiles::encodeWith(original, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
    auto smart = std::make_shared<SmartObjectLayer>(source);
    // Four x, y pairs clockwise from the top left, so corners[4] is the x of the bottom right.
    // They have to agree with the pixels written below, which show the original at its own size.
    smart->corners = {10, 10, 30, 10, 30, 30, 10, 30};
    smart->pixels->writeRect(10, 10, original);
    return smart;
}

TEST_F(TransformToolTest, SmartObjectsMoveTheirCornersAndBecomePixelsOnlyForTheWarp) {
    openLayers({xtestSmart()}, 100, 100);
    settle();
    c->canvas->setZoom(1);
    tool = toolOf<TransformTool>(Tools::transform);
    ASSERT_TRUE(start());
    ASSERT_TRUE(tool->smart0);
    drag({30, 30}, {50, 50});
    const auto* smart = held->active->as<SmartObjectLayer>();
    ASSERT_TRUE(smart);
    // The top left stays at (10, 10) and the sides grow from 20 to 40.
    const Corners doubled = {10, 10, 50, 10, 50, 50, 10, 50};
    for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(smart->corners[k], doubled[k], 1e-9) << k;
    EXPECT_EQ(smart->pixels->bounds(), RectI(10, 10, 40, 40));
    // Distort keeps it a smart object; the warp makes it pixels, saying why.
    tool->setMode(1);
    EXPECT_EQ(held->active->kind(), LayerKind::smartObject);
    drag({50, 50}, {60, 55});
    EXPECT_NEAR(held->active->as<SmartObjectLayer>()->corners[4], 60, 1e-9);
    // Kept to compare with the bounds after the switch to the warp.
    const RectI distorted = activePixels().bounds();
    tool->setMode(3);
    EXPECT_EQ(tool->mode, 3);
    EXPECT_EQ(held->active->kind(), LayerKind::raster);
    EXPECT_EQ(message(), "The smart object became pixels so it can be warped.");
    EXPECT_FALSE(tool->smart0);
    // The geometry starts over on the new pixel layer: the box is its bounds, and the quad and the
    // mesh are laid out from that box. If the distorted quad were kept, the distortion would be
    // applied twice.
    EXPECT_EQ(tool->box, activePixels().bounds());
    EXPECT_EQ(tool->quad[0], (ToolPoint{double(tool->box.x), double(tool->box.y)}));
    EXPECT_EQ(tool->mesh[15], (ToolPoint{double(tool->box.right()), double(tool->box.bottom())}));
    // The grid starts on the pixels as they were shown: they are not distorted again.
    settle();
    EXPECT_EQ(activePixels().bounds(), distorted);
    key(Qt::Key_Escape);
    EXPECT_EQ(held->active->kind(), LayerKind::smartObject) << "Esc brings the smart object back";
    // The top right corner's x is back at 30: cancelling undoes the scaling and the distort as
    // well as the change to pixels.
    EXPECT_EQ(held->active->as<SmartObjectLayer>()->corners[2], 30);
}

} // namespace
} // namespace vintor::AppTests
