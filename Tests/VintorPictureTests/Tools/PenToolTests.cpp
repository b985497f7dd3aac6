// The Pen and the Curvature Pen through a real window's canvas: the points and
// handles they place, their hit distances, closing and resuming, what they
// write as the work path and the undo steps they record.

#include "PathToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/PathOverlay.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

class PenWindow : public PathToolWindow {
protected:
    void openPen() {
        open(Tools::pen);
        pen = std::static_pointer_cast<PenTool>(tool);
    }
    void openCurvature() {
        open(Tools::curvaturePen);
        curve = std::static_pointer_cast<CurvaturePenTool>(tool);
    }

    // A copy of the work path's figure and node, checked to exist (a copy: one
    // assertion may read two).
    PathNode workNode(size_t figure, size_t node) {
        const VectorPath stored = work();
        EXPECT_LT(figure, stored.figures.size());
        if (figure >= stored.figures.size() || node >= stored.figures[figure]->nodes.size()) {
            static const PathNode none;
            ADD_FAILURE() << "no node " << figure << "," << node;
            return none;
        }
        return *stored.figures[figure]->nodes[node];
    }

    std::shared_ptr<PenTool> pen;
    std::shared_ptr<CurvaturePenTool> curve;
};

// Overlay shapes of a kind with the given fill.
size_t shapesOf(const ToolOverlay& overlay, OverlayShape::Kind kind, uint32_t fill) {
    size_t n = 0;
    for (const OverlayShape& s : overlay.shapes)
        if (s.kind == kind && s.fill == fill) ++n;
    return n;
}

} // namespace

// Pen

TEST_F(PenWindow, AClickAddsACornerAndADragOfAtLeastOneAndAHalfUnitsPullsMirroredHandles) {
    struct Case {
        double dx, dy;
        bool smooth;
    };
    for (const Case& k : {Case{0, 0, false}, Case{1.2, 0.8, false}, Case{1.49, 0, false}, Case{1.5, 0, true},
                          Case{12, -5, true}}) {
        SCOPED_TRACE(k.dx);
        openPen();
        const int64_t before = steps();
        click({30.5, 40.5});
        EXPECT_FALSE(held->workPath()) << "one point is no content and is not stored";
        const ToolPoint at{60.5, 30.5};
        press(at);
        dragTo({at.x + k.dx / 2, at.y + k.dy / 2});
        dragTo({at.x + k.dx, at.y + k.dy});
        EXPECT_EQ(work().figures.size(), 0u) << "the document changes only at the release";
        release({at.x + k.dx, at.y + k.dy});
        const PathNode& n = workNode(0, 1);
        expectNear(n.p, {at.x, at.y}, "anchor");
        EXPECT_EQ(n.smooth, k.smooth);
        if (k.smooth) {
            expectNear(n.handleOut, {at.x + k.dx, at.y + k.dy}, "out");
            expectNear(n.handleIn, {at.x - k.dx, at.y - k.dy}, "in mirrored");
        } else {
            EXPECT_EQ(n.handleIn, n.p);
            EXPECT_EQ(n.handleOut, n.p);
        }
        EXPECT_EQ(steps(), before + 2);
        EXPECT_EQ(undoTitle(), "Add Point");
        EXPECT_TRUE(pen->busy());
        closeAllPictures();
    }
}

TEST_F(PenWindow, HitsAreStrictlyCloserThanSixPointsForHandlesAndSevenForAnchors) {
    openPen();
    // At 1:1 on a dyadic pan the mapping is exact, so the borders are too.
    ASSERT_EQ(view({60.5, 40.5}).x - view({0, 0}).x, 60.5);
    auto figure = cornerFigure({{60.5, 40.5}, {140.5, 40.5}}, false);
    figure->nodes[0]->handleOut = {60.5, 110.5};
    setWork(VectorPath({figure}));
    c->selectTool(pen.get());
    struct Case {
        ToolPoint at;
        double dx, dy;
        std::optional<PenTool::Part> part;
    };
    const Case cases[] = {
        {{60.5, 40.5}, 6.99, 0, PenTool::Part::node},     {{60.5, 40.5}, 7, 0, std::nullopt},
        {{60.5, 40.5}, 0, -7, std::nullopt},              {{140.5, 40.5}, 4.9, -4.9, PenTool::Part::node},
        {{140.5, 40.5}, 5, 5, std::nullopt},              {{60.5, 110.5}, 0, 5.99, PenTool::Part::handleOut},
        {{60.5, 110.5}, 6, 0, std::nullopt},              {{60.5, 110.5}, 0, -6, std::nullopt},
    };
    for (const Case& k : cases) {
        const auto hit = pen->hitTest(offset(k.at, k.dx, k.dy));
        EXPECT_EQ(hit.has_value(), k.part.has_value()) << k.at.x << "," << k.at.y << " + " << k.dx << "," << k.dy;
        if (hit && k.part) {
            EXPECT_EQ(hit->part, *k.part) << k.dx << "," << k.dy;
        }
    }
}

TEST_F(PenWindow, AHandleWinsOverAnAnchorOfAnyFigureAndHidesTheCloseTarget) {
    openPen();
    // The earlier figure's anchor and the later figure's handle lie 3 points apart.
    auto first = cornerFigure({{40.5, 40.5}, {40.5, 120.5}}, false);
    auto second = cornerFigure({{150.5, 40.5}, {150.5, 120.5}}, false);
    second->nodes[1]->handleIn = {43.5, 40.5};
    setWork(VectorPath({first, second}));
    c->selectTool(pen.get());
    const auto hit = pen->hitTest(offset({41.5, 40.5}, 0, 0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->figure, pen->path.figures[1]);
    EXPECT_EQ(hit->index, 1);
    EXPECT_EQ(hit->part, PenTool::Part::handleIn);

    // A figure in progress whose last point's handle lies over its first point:
    // a click there adds a point instead of closing.
    closeAllPictures();
    openPen();
    auto open = cornerFigure({{40.5, 40.5}, {120.5, 40.5}, {80.5, 120.5}}, false);
    open->nodes[2]->handleOut = {43.5, 40.5};
    setWork(VectorPath({open}));
    c->selectTool(pen.get());
    click({80.5, 120.5});
    ASSERT_TRUE(pen->busy()) << "resumed from its last point";
    click({40.5, 40.5});
    EXPECT_EQ(undoTitle(), "Add Point");
    EXPECT_EQ(work().figures[0]->nodes.size(), 4u);
    EXPECT_FALSE(work().figures[0]->closed);

    // The same press on the first anchor with no handle near it closes.
    closeAllPictures();
    openPen();
    click({40.5, 40.5});
    click({120.5, 40.5});
    click({80.5, 120.5});
    click({42.5, 41.5});
    EXPECT_EQ(undoTitle(), "Close Path");
    EXPECT_TRUE(work().figures[0]->closed);
    EXPECT_EQ(work().figures[0]->nodes.size(), 3u);
    EXPECT_FALSE(pen->busy()) << "closing ends the figure";
}

TEST_F(PenWindow, APressOnTheOnlyPointAddsASecondAndDraggingOnFromACloseShapesTheFirstPoint) {
    openPen();
    click({40.5, 40.5});
    click({41.5, 40.5});
    ASSERT_EQ(work().figures.size(), 1u);
    EXPECT_EQ(work().figures[0]->nodes.size(), 2u) << "one point cannot close";
    EXPECT_FALSE(work().figures[0]->closed);

    click({120.5, 120.5});
    const int64_t before = steps();
    dragOut({40.5, 40.5}, {40.5, 60.5});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Close Path");
    const PathNode& first = workNode(0, 0);
    EXPECT_TRUE(first.smooth);
    expectNear(first.handleOut, {40.5, 60.5}, "out");
    expectNear(first.handleIn, {40.5, 20.5}, "in");
}

TEST_F(PenWindow, AnIdlePressOnAnOpenEndResumesTheFigureFromThatEnd) {
    openPen();
    auto figure = cornerFigure({{40.5, 40.5}, {140.5, 40.5}}, false);
    figure->nodes[0]->handleIn = {30.5, 30.5};
    figure->nodes[0]->handleOut = {50.5, 30.5};
    setWork(VectorPath({figure}));
    c->selectTool(pen.get());
    const int64_t before = steps();
    click({40.5, 40.5});
    EXPECT_EQ(steps(), before) << "resuming records nothing";
    EXPECT_TRUE(pen->busy());
    EXPECT_EQ(message(), PenTool::drawingHint);
    click({140.5, 120.5});
    EXPECT_EQ(undoTitle(), "Add Point");
    const VectorPath p = work();
    ASSERT_EQ(p.figures.size(), 1u);
    ASSERT_EQ(p.figures[0]->nodes.size(), 3u);
    // Reversed, with each node's handles swapped: the clicked end is now the
    // second last and the new point follows it.
    expectNear(p.figures[0]->nodes[0]->p, {140.5, 40.5}, "old last first");
    expectNear(p.figures[0]->nodes[1]->p, {40.5, 40.5}, "clicked end");
    expectNear(p.figures[0]->nodes[1]->handleIn, {50.5, 30.5}, "swapped in");
    expectNear(p.figures[0]->nodes[1]->handleOut, {30.5, 30.5}, "swapped out");
    expectNear(p.figures[0]->nodes[2]->p, {140.5, 120.5}, "appended");

    // The last end resumes without reversing; a middle point or a closed figure adds a new figure.
    key(Qt::Key_Return);
    EXPECT_FALSE(pen->busy());
    click({140.5, 120.5});
    EXPECT_TRUE(pen->busy());
    click({170.5, 130.5});
    EXPECT_EQ(work().figures[0]->nodes.size(), 4u);
    key(Qt::Key_Escape);
    click({40.5, 40.5});
    click({60.5, 130.5});
    EXPECT_EQ(work().figures.size(), 2u) << "a middle point starts a new figure";
}

TEST_F(PenWindow, ReturnTakesBackAOnePointFigureAndDeleteTakesBackPoints) {
    openPen();
    click({40.5, 40.5});
    const int64_t oneStep = steps();
    key(Qt::Key_Return);
    EXPECT_EQ(steps(), oneStep + 1);
    EXPECT_EQ(undoTitle(), "Delete Point");
    EXPECT_FALSE(pen->busy());
    EXPECT_TRUE(pen->path.figures.empty());

    click({40.5, 40.5});
    click({120.5, 40.5});
    const int64_t twoPoints = steps();
    key(Qt::Key_Enter);
    EXPECT_EQ(steps(), twoPoints) << "ending a figure of two points records nothing";
    EXPECT_FALSE(pen->keyDown(toolKey(ToolKey::Code::backspace))) << "Delete is not the idle pen's";

    // Delete takes back the last point; the only point takes the figure with it.
    click({120.5, 40.5});
    click({120.5, 120.5});
    EXPECT_EQ(work().figures[0]->nodes.size(), 3u);
    key(Qt::Key_Backspace);
    EXPECT_EQ(undoTitle(), "Delete Point");
    EXPECT_EQ(work().figures[0]->nodes.size(), 2u);
    click({60.5, 120.5});
    key(Qt::Key_Escape);
    click({160.5, 130.5});
    const size_t figures = pen->path.figures.size();
    key(Qt::Key_Delete);
    EXPECT_EQ(pen->path.figures.size(), figures - 1);
    EXPECT_FALSE(pen->busy());
    EXPECT_EQ(undoTitle(), "Delete Point");
}

TEST_F(PenWindow, TheWorkPathIsNoneWithoutContentUnlessASavedPathIsActive) {
    // No saved path active: one point, or a figure taken back, leaves no work path.
    openPen();
    click({40.5, 40.5});
    EXPECT_FALSE(held->workPath());
    key(Qt::Key_Backspace);
    EXPECT_FALSE(held->workPath());
    closeAllPictures();

    // An active saved path follows the pen even without content.
    openPen();
    held->paths.push_back(NamedPath{"Path 1", {}});
    held->showPath(0);
    held->history().commit("Show");
    c->selectTool(pen.get());
    click({40.5, 40.5});
    ASSERT_TRUE(held->workPath());
    ASSERT_EQ(held->workPath()->size(), 1u);
    EXPECT_EQ((*held->workPath())[0].size(), 8u) << "one node in flat form";
    EXPECT_EQ(held->paths[0].data, *held->workPath());
    key(Qt::Key_Backspace);
    ASSERT_TRUE(held->workPath());
    EXPECT_TRUE(held->workPath()->empty()) << "an empty list, not none";
    EXPECT_EQ(held->activePath, 0);
}

TEST_F(PenWindow, AltAndCtrlPressesEditPointsAndHandles) {
    openPen();
    click({40.5, 40.5});
    dragOut({110.5, 60.5}, {130.5, 60.5});
    click({160.5, 120.5});
    key(Qt::Key_Return);
    // The smooth middle point: in-handle at (90.5, 60.5), out-handle at (130.5, 60.5).

    // Ctrl-drag on the out-handle turns the in-handle opposite, keeping its 20 units.
    const int64_t before = steps();
    press({130.5, 60.5}, Qt::ControlModifier);
    dragTo({110.5, 90.5}, Qt::ControlModifier);
    release({110.5, 90.5}, Qt::ControlModifier);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Move Handle");
    expectNear(workNode(0, 1).handleOut, {110.5, 90.5}, "dragged");
    expectNear(workNode(0, 1).handleIn, {110.5, 40.5}, "opposite, 20 long");

    // Alt-drag on a handle moves it alone and makes the point a corner.
    press({110.5, 40.5}, Qt::AltModifier);
    dragTo({80.5, 60.5}, Qt::AltModifier);
    release({80.5, 60.5}, Qt::AltModifier);
    EXPECT_EQ(undoTitle(), "Move Handle");
    EXPECT_FALSE(workNode(0, 1).smooth);
    expectNear(workNode(0, 1).handleIn, {80.5, 60.5}, "moved alone");
    expectNear(workNode(0, 1).handleOut, {110.5, 90.5}, "kept");

    // Alt-click on the anchor retracts both handles.
    click({110.5, 60.5}, Qt::AltModifier);
    EXPECT_EQ(undoTitle(), "Convert Point");
    EXPECT_EQ(workNode(0, 1).handleIn, workNode(0, 1).p);
    EXPECT_EQ(workNode(0, 1).handleOut, workNode(0, 1).p);
    EXPECT_FALSE(pen->busy()) << "editing starts no figure";

    // Ctrl-click on an anchor records a step though nothing moved; a Ctrl-drag moves the point.
    const int64_t clicked = steps();
    click({110.5, 60.5}, Qt::ControlModifier);
    EXPECT_EQ(steps(), clicked + 1);
    EXPECT_EQ(undoTitle(), "Move Point");
    dragOut({160.5, 120.5}, {150.5, 130.5}, Qt::ControlModifier);
    expectNear(workNode(0, 2).p, {150.5, 130.5}, "moved");
}

TEST_F(PenWindow, ShiftPutsTheNextPointOnA45DegreeLineAtThePointersDistance) {
    openPen();
    click({40.5, 40.5}, Qt::ShiftModifier);
    expectNear(pen->path.figures[0]->nodes[0]->p, {40.5, 40.5}, "the first point is free");
    // 30 across and 10 down is nearer level than 45 degrees: level, at distance sqrt(1000).
    click({70.5, 50.5}, Qt::ShiftModifier);
    expectNear(workNode(0, 1).p, {40.5 + std::sqrt(1000.0), 40.5}, "level", 1e-9);
    // 20 across and 18 down: the diagonal.
    const PathPoint from = workNode(0, 1).p;
    click({from.x + 20, from.y + 18}, Qt::ShiftModifier);
    const double r = std::hypot(20.0, 18.0) / std::sqrt(2.0);
    expectNear(workNode(0, 2).p, {from.x + r, from.y + r}, "diagonal", 1e-9);
}

TEST_F(PenWindow, TheOverlayShowsNothingUntilAFigureHasTwoPointsThenEveryMarker) {
    openPen();
    click({40.5, 40.5});
    ToolOverlay first;
    pen->draw(first, OverlayView(1, ToolPoint{60.5, 60.5}));
    EXPECT_TRUE(first.shapes.empty());

    dragOut({120.5, 40.5}, {130.5, 40.5});
    ToolOverlay two;
    pen->draw(two, OverlayView(1, ToolPoint{60.5, 60.5}));
    // Two anchors, the last filled blue; two handle discs; a rubber band besides the outline.
    EXPECT_EQ(shapesOf(two, OverlayShape::Kind::handles, PathOverlay::chosenFill), 1u);
    EXPECT_EQ(shapesOf(two, OverlayShape::Kind::handles, PathOverlay::plainFill), 1u);
    EXPECT_EQ(shapesOf(two, OverlayShape::Kind::ellipse, PathOverlay::plainFill), 2u);
    EXPECT_EQ(shapesOf(two, OverlayShape::Kind::line, 0), 2u * 2 + 2) << "outline and band (pen pairs), two handle lines";
    ToolOverlay away;
    pen->draw(away, OverlayView(1));
    EXPECT_EQ(shapesOf(away, OverlayShape::Kind::line, 0), 2u + 2) << "no band without a pointer";

    // With another figure there, a new figure's first point and its band show.
    key(Qt::Key_Return);
    click({150.5, 120.5});
    ToolOverlay third;
    pen->draw(third, OverlayView(1, ToolPoint{60.5, 60.5}));
    EXPECT_EQ(shapesOf(third, OverlayShape::Kind::handles, PathOverlay::chosenFill), 1u);
    EXPECT_EQ(shapesOf(third, OverlayShape::Kind::handles, PathOverlay::plainFill), 2u);
    EXPECT_EQ(shapesOf(third, OverlayShape::Kind::line, 0), 2u * 2 + 2);
}

TEST_F(PenWindow, UndoWhileDrawingEndsTheFigureAndTheOverlayFollowsTheDocument) {
    openPen();
    click({40.5, 40.5});
    click({120.5, 40.5});
    click({120.5, 120.5});
    c->undoStep();
    EXPECT_FALSE(pen->busy());
    ToolOverlay overlay;
    pen->draw(overlay, OverlayView(1));
    EXPECT_EQ(shapesOf(overlay, OverlayShape::Kind::handles, PathOverlay::plainFill), 2u);
    click({160.5, 130.5});
    // The new point starts a figure of its own on the undone path, stored with it.
    ASSERT_EQ(work().figures.size(), 2u);
    EXPECT_EQ(work().figures[0]->nodes.size(), 2u);
    EXPECT_EQ(work().figures[1]->nodes.size(), 1u);
}

// Curvature Pen

TEST_F(PenWindow, CurvaturePointsGetHandlesASixthOfTheirNeighboursDistanceAlongTheirLine) {
    openCurvature();
    const int64_t before = steps();
    const PathPoint a{40.5, 40.5}, b{115.5, 130.5}, d{160.5, 50.5};
    for (PathPoint p : {a, b, d}) click({p.x, p.y});
    EXPECT_EQ(steps(), before + 3);
    EXPECT_EQ(undoTitle(), "Curvature Pen");
    const double tx = (d.x - a.x) / 6, ty = (d.y - a.y) / 6;
    expectNear(workNode(0, 1).handleIn, {b.x - tx, b.y - ty}, "middle in");
    expectNear(workNode(0, 1).handleOut, {b.x + tx, b.y + ty}, "middle out");
    for (size_t end : {size_t(0), size_t(2)}) {
        EXPECT_EQ(workNode(0, end).handleIn, workNode(0, end).p);
        EXPECT_EQ(workNode(0, end).handleOut, workNode(0, end).p);
    }

    // A click on the first point closes: every point curves with wrap-around neighbours.
    clickView(offset({a.x, a.y}, 4, 4));
    EXPECT_EQ(undoTitle(), "Close Path");
    EXPECT_FALSE(curve->busy());
    const VectorPath closed = work();
    ASSERT_EQ(closed.figures[0]->nodes.size(), 3u);
    EXPECT_TRUE(closed.figures[0]->closed);
    expectNear(workNode(0, 0).handleOut, {a.x + (b.x - d.x) / 6, a.y + (b.y - d.y) / 6}, "first out");
    expectNear(workNode(0, 2).handleIn, {d.x - (a.x - b.x) / 6, d.y - (a.y - b.y) / 6}, "last in");
}

TEST_F(PenWindow, CurvatureClicksOnTheFirstOfTwoPointsAddAThirdAndAltAddsACorner) {
    openCurvature();
    click({40.5, 40.5});
    click({120.5, 40.5});
    click({40.5, 40.5});
    EXPECT_EQ(undoTitle(), "Curvature Pen");
    EXPECT_EQ(work().figures[0]->nodes.size(), 3u);
    EXPECT_FALSE(work().figures[0]->closed);

    key(Qt::Key_Return);
    const int64_t before = steps();
    click({40.5, 120.5}, Qt::AltModifier);
    click({115.5, 130.5});
    click({160.5, 120.5});
    EXPECT_EQ(steps(), before + 3);
    EXPECT_EQ(work().figures.size(), 2u) << "Return ended the first figure";
    EXPECT_FALSE(workNode(1, 0).smooth);
    EXPECT_TRUE(workNode(1, 1).smooth);
    expectNear(workNode(1, 1).handleIn, {115.5 - 20, 130.5}, "the corner still counts as a neighbour");
}

TEST_F(PenWindow, AFurtherClickOfARunOnTheLastCurvaturePointTurnsItBetweenSmoothAndCorner) {
    openCurvature();
    click({40.5, 40.5});
    click({115.5, 130.5});
    const ToolPoint last = view({160.5, 50.5});
    mouseView(QEvent::MouseButtonPress, last);
    mouseView(QEvent::MouseButtonRelease, last, Qt::NoModifier, true);
    mouseView(QEvent::MouseButtonPress, last, Qt::NoModifier, true);
    mouseView(QEvent::MouseButtonRelease, last, Qt::NoModifier, true);
    EXPECT_EQ(undoTitle(), "Convert Point");
    EXPECT_EQ(work().figures[0]->nodes.size(), 3u) << "no second point on the same spot";
    EXPECT_FALSE(workNode(0, 2).smooth);
    // A third click in the same run turns it back.
    mouseView(QEvent::MouseButtonPress, last, Qt::NoModifier, true);
    mouseView(QEvent::MouseButtonRelease, last, Qt::NoModifier, true);
    EXPECT_EQ(undoTitle(), "Convert Point");
    EXPECT_TRUE(workNode(0, 2).smooth);
    EXPECT_EQ(work().figures[0]->nodes.size(), 3u);
}

TEST_F(PenWindow, CurvatureReturnEndsTheFigureWithoutAStepAndADragAddsOnePoint) {
    openCurvature();
    EXPECT_FALSE(curve->keyDown(toolKey(ToolKey::Code::returnKey))) << "no figure, no key";
    dragOut({40.5, 40.5}, {80.5, 60.5});
    EXPECT_EQ(work().figures.size(), 1u);
    EXPECT_EQ(work().figures[0]->nodes.size(), 1u);
    expectNear(workNode(0, 0).p, {40.5, 40.5}, "at the press");
    EXPECT_EQ(message(), CurvaturePenTool::drawingHint);
    const int64_t before = steps();
    key(Qt::Key_Escape);
    EXPECT_EQ(steps(), before);
    EXPECT_FALSE(curve->busy());
    EXPECT_EQ(message(), curve->hint);
    click({120.5, 120.5});
    EXPECT_EQ(work().figures.size(), 2u);
}

// The option bar's path buttons end the figure being drawn and run on the path
// as it was stored.
TEST_F(PenWindow, ThePathButtonsEndTheFigureInProgressAndRunTheirCommand) {
    openPen();
    click({40.5, 40.5});
    click({120.5, 40.5});
    click({80.5, 110.5});
    ASSERT_TRUE(pen->busy());
    pen->makeShape();
    EXPECT_FALSE(pen->busy());
    EXPECT_EQ(undoTitle(), "Shape from Path");
    ASSERT_TRUE(held->active);
    EXPECT_EQ(held->active->kind(), LayerKind::shape);
    EXPECT_EQ(held->active->name, "Shape 1");
    EXPECT_FALSE(held->workPath());
    EXPECT_TRUE(pen->path.figures.empty());

    click({30.5, 30.5});
    click({90.5, 30.5});
    ASSERT_TRUE(held->workPath());
    pen->deletePath();
    EXPECT_EQ(undoTitle(), "Delete Path");
    EXPECT_FALSE(held->workPath());
    EXPECT_FALSE(pen->busy());
}
