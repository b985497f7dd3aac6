// Path Selection and Direct Selection through a real window's canvas: what a
// press takes, what a drag moves, the steps they record, and a choice that
// lapses once the work path changed elsewhere.

#include "PathToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Shared/Tools/PathOverlay.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

class PathSelectWindow : public PathToolWindow {
protected:
    void openSelect() {
        open(Tools::pathSelect);
        select = std::static_pointer_cast<PathSelectTool>(tool);
    }
    void openDirect() {
        open(Tools::directSelect);
        direct = std::static_pointer_cast<DirectSelectTool>(tool);
    }

    // An open figure along y = 40.5 and a closed square from (60.5, 70.5) to (140.5, 130.5).
    void twoFigures() {
        auto line = cornerFigure({{40.5, 40.5}, {160.5, 40.5}}, false);
        auto square = cornerFigure({{60.5, 70.5}, {140.5, 70.5}, {140.5, 130.5}, {60.5, 130.5}}, true);
        setWork(VectorPath({line, square}));
    }

    std::shared_ptr<PathSelectTool> select;
    std::shared_ptr<DirectSelectTool> direct;
};

} // namespace

TEST_F(PathSelectWindow, TheFigureUnderThePointerIsWithinSixPointsOfItsOutlineOrInsideAClosedOne) {
    openSelect();
    twoFigures();
    // A V-shaped open figure whose inside is no figure's.
    auto vee = cornerFigure({{30.5, 60.5}, {50.5, 120.5}, {30.5, 120.5}}, false);
    VectorPath path = work();
    path.figures.push_back(vee);
    setWork(path);
    const VectorPath p = work();
    struct Case {
        const char* what;
        ToolPoint doc;
        double dx, dy;
        std::optional<int64_t> figure;
    };
    const Case cases[] = {
        {"4 points off the line", {80.5, 40.5}, 0, 4, 0},
        {"5.9 points off the line", {80.5, 40.5}, 0, -5.9, 0},
        {"9 points off the line", {80.5, 40.5}, 0, 9, std::nullopt},
        {"6 points off the line", {80.5, 40.5}, 0, 6, std::nullopt},
        {"past the line's end", {160.5, 40.5}, 7, 0, std::nullopt},
        {"deep inside the square", {100.5, 100.5}, 0, 0, 1},
        {"inside the open vee", {36.5, 110.5}, 0, 0, std::nullopt},
        {"on the vee's last segment", {40.5, 120.5}, 0, 0, 2},
        {"outside everything", {170.5, 100.5}, 0, 0, std::nullopt},
    };
    for (const Case& k : cases) {
        const ToolPoint at = offset(k.doc, k.dx, k.dy);
        EXPECT_EQ(PathOverlay::figureAt(&p, *c, at, c->toDoc(at)), k.figure) << k.what;
    }
    EXPECT_EQ(PathOverlay::figureAt(nullptr, *c, {0, 0}, {0, 0}), std::nullopt);

    // Of two overlapping figures the later one is taken; a one-point figure never.
    VectorPath overlapping = p;
    overlapping.figures.push_back(cornerFigure({{70.5, 80.5}, {130.5, 80.5}, {100.5, 125.5}}, true));
    overlapping.figures.push_back(cornerFigure({{100.5, 100.5}}, false));
    const ToolPoint middle = view({100.5, 100.5});
    EXPECT_EQ(PathOverlay::figureAt(&overlapping, *c, middle, {100.5, 100.5}), 3);
}

TEST_F(PathSelectWindow, DraggingAFigureMovesItWholeAsOneStepAndAStillPressRecordsNothing) {
    openSelect();
    twoFigures();
    VectorPath curved = work();
    curved.figures[1]->nodes[0]->handleOut = {80.5, 60.5};
    setWork(curved);
    const int64_t before = steps();
    click({100.5, 100.5});
    EXPECT_EQ(steps(), before) << "choosing is no step";
    EXPECT_EQ(select->stillChosen(), 1);

    press({100.5, 100.5});
    dragTo({105.5, 102.5});
    EXPECT_EQ(work().figures[1]->nodes[0]->p, (PathPoint{65.5, 72.5})) << "written back on every drag step";
    dragTo({110.5, 90.5});
    release({110.5, 90.5});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Move Path");
    const VectorPath moved = work();
    expectNear(moved.figures[1]->nodes[0]->p, {70.5, 60.5}, "anchor");
    expectNear(moved.figures[1]->nodes[0]->handleOut, {90.5, 50.5}, "handle");
    expectNear(moved.figures[1]->nodes[2]->p, {150.5, 120.5}, "far corner");
    expectNear(moved.figures[0]->nodes[0]->p, {40.5, 40.5}, "the other figure stays");
    EXPECT_EQ(select->stillChosen(), 1) << "the tool's own writes keep its choice";

    // A press away from every figure clears the choice.
    click({180.5, 140.5});
    EXPECT_EQ(select->chosen, std::nullopt);
}

TEST_F(PathSelectWindow, DeleteTakesOutTheChosenFigureUnlessUndoChangedThePathSinceTheChoice) {
    openSelect();
    twoFigures();
    click({40.5, 40.5});
    ASSERT_EQ(select->stillChosen(), 0);
    key(Qt::Key_Delete);
    EXPECT_EQ(undoTitle(), "Delete Path");
    ASSERT_EQ(work().figures.size(), 1u);
    EXPECT_TRUE(work().figures[0]->closed);
    EXPECT_EQ(select->chosen, std::nullopt);

    // After undo has replaced the work path the choice lapses, though its index is still in range.
    VectorPath more = work();
    more.figures.push_back(cornerFigure({{40.5, 40.5}, {160.5, 40.5}}, false));
    setWork(more);
    click({100.5, 100.5});
    ASSERT_EQ(select->stillChosen(), 0);
    c->undoStep();
    ASSERT_EQ(work().figures.size(), 1u);
    const int64_t before = steps();
    EXPECT_EQ(select->stillChosen(), std::nullopt);
    key(Qt::Key_Backspace);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(work().figures.size(), 1u);
    EXPECT_TRUE(select->keyDown(toolKey(ToolKey::Code::forwardDelete))) << "Delete is always used";
    EXPECT_FALSE(select->keyDown(toolKey(ToolKey::Code::escape)));

    // Deleting the only figure leaves no work path.
    setWork(VectorPath({cornerFigure({{40.5, 40.5}, {160.5, 40.5}}, false)}));
    click({80.5, 40.5});
    key(Qt::Key_Backspace);
    EXPECT_FALSE(held->workPath());
}

TEST_F(PathSelectWindow, DirectSelectionTakesTheLastAnchorWithinSevenPointsAndOnlyTheChosenPointsHandles) {
    openDirect();
    auto first = cornerFigure({{40.5, 40.5}, {120.5, 40.5}}, false);
    auto second = cornerFigure({{43.5, 40.5}, {120.5, 120.5}}, false);
    second->nodes[1]->handleIn = {60.5, 120.5};
    second->nodes[1]->handleOut = {160.5, 120.5};
    setWork(VectorPath({first, second}));
    struct Case {
        const char* what;
        ToolPoint doc;
        double dx, dy;
        std::optional<PathNodeRef> chosen;
    };
    const Case cases[] = {
        {"5 points off", {120.5, 40.5}, 3, 4, PathNodeRef{0, 1}},
        {"9 points off", {120.5, 40.5}, 0, 9, std::nullopt},
        {"7 points off", {120.5, 40.5}, 7, 0, std::nullopt},
        {"two anchors near: the later", {41.5, 40.5}, 0, 0, PathNodeRef{1, 0}},
        {"an unchosen point's handle", {60.5, 120.5}, 0, 0, std::nullopt},
    };
    for (const Case& k : cases) {
        clickView(offset(k.doc, k.dx, k.dy));
        EXPECT_EQ(direct->chosen, k.chosen) << k.what;
    }

    // With the point chosen its handle can be taken; a plain handle drag on a corner moves it alone.
    click({120.5, 120.5});
    const int64_t before = steps();
    dragOut({60.5, 120.5}, {60.5, 100.5});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Move Handle");
    VectorPath p = work();
    expectNear(p.figures[1]->nodes[1]->handleIn, {60.5, 100.5}, "dragged");
    expectNear(p.figures[1]->nodes[1]->handleOut, {160.5, 120.5}, "a corner's other handle stays");

    // On a smooth point the other handle turns opposite at its current length (40).
    p.figures[1]->nodes[1]->smooth = true;
    p.figures[1]->nodes[1]->handleIn = {80.5, 120.5};
    setWork(p);
    click({120.5, 120.5});
    dragOut({160.5, 120.5}, {120.5, 150.5});
    expectNear(work().figures[1]->nodes[1]->handleOut, {120.5, 150.5}, "dragged");
    expectNear(work().figures[1]->nodes[1]->handleIn, {120.5, 80.5}, "turned");

    // A still press records nothing; a drag of the anchor is "Move Anchor Point".
    const int64_t still = steps();
    click({120.5, 120.5});
    EXPECT_EQ(steps(), still);
    dragOut({120.5, 120.5}, {130.5, 110.5});
    EXPECT_EQ(undoTitle(), "Move Anchor Point");
    expectNear(work().figures[1]->nodes[1]->p, {130.5, 110.5}, "moved");
    expectNear(work().figures[1]->nodes[1]->handleIn, {130.5, 70.5}, "with its handles");
}

TEST_F(PathSelectWindow, DirectSelectionDeletesTheChosenPointAndNothingOnceTheChoiceLapsed) {
    openDirect();
    setWork(VectorPath({cornerFigure({{40.5, 40.5}, {120.5, 40.5}}, false),
                        cornerFigure({{60.5, 120.5}, {160.5, 120.5}}, false)}));
    click({120.5, 40.5});
    key(Qt::Key_Backspace);
    EXPECT_EQ(undoTitle(), "Delete Anchor Point");
    ASSERT_EQ(work().figures.size(), 2u) << "a figure of one point stays while the path has content";
    EXPECT_EQ(work().figures[0]->nodes.size(), 1u);
    EXPECT_EQ(direct->chosen, std::nullopt);

    // The last anchor of a figure takes the figure with it.
    click({40.5, 40.5});
    key(Qt::Key_Delete);
    ASSERT_EQ(work().figures.size(), 1u);
    EXPECT_EQ(work().figures[0]->nodes.size(), 2u);

    // A choice made before an undo lapses: Delete then does nothing.
    click({60.5, 120.5});
    ASSERT_TRUE(direct->stillChosen());
    c->undoStep();
    const int64_t before = steps();
    const auto path = held->workPath();
    key(Qt::Key_Backspace);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(held->workPath(), path);

    // Deleting the only anchor of the only figure leaves no work path, unless a saved path is active.
    for (bool saved : {false, true}) {
        setWork(VectorPath({cornerFigure({{60.5, 120.5}}, false)}));
        if (saved) {
            held->paths = {NamedPath{"Path 1", *held->workPath()}};
            held->showPath(0);
        }
        click({60.5, 120.5});
        key(Qt::Key_Backspace);
        EXPECT_EQ(held->workPath().has_value(), saved);
        if (saved) {
            EXPECT_TRUE(held->workPath()->empty());
            EXPECT_EQ(held->paths[0].data, PathData{});
        }
    }
}

TEST_F(PathSelectWindow, TheOverlayMarksTheChosenFigureOrPoint) {
    openSelect();
    twoFigures();
    ToolOverlay none;
    select->draw(none, OverlayView(1));
    size_t blue = 0;
    for (const OverlayShape& s : none.shapes) blue += s.fill == PathOverlay::chosenFill;
    EXPECT_EQ(blue, 0u);

    click({100.5, 100.5});
    ToolOverlay chosen;
    select->draw(chosen, OverlayView(1));
    blue = 0;
    for (const OverlayShape& s : chosen.shapes) blue += s.kind == OverlayShape::Kind::handles && s.fill == PathOverlay::chosenFill;
    EXPECT_EQ(blue, 4u) << "the square's four anchors";

    // Direct Selection shows the chosen point's handles alone.
    VectorPath p = work();
    p.figures[0]->nodes[0]->handleOut = {60.5, 30.5};
    p.figures[1]->nodes[0]->handleOut = {80.5, 60.5};
    closeAllPictures();
    openDirect();
    setWork(p);
    click({60.5, 70.5});
    ToolOverlay point;
    direct->draw(point, OverlayView(1));
    size_t discs = 0;
    blue = 0;
    for (const OverlayShape& s : point.shapes) {
        discs += s.kind == OverlayShape::Kind::ellipse;
        blue += s.kind == OverlayShape::Kind::handles && s.fill == PathOverlay::chosenFill;
    }
    EXPECT_EQ(discs, 1u);
    EXPECT_EQ(blue, 1u);
}
