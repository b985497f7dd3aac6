// What the pen makes of the work path, on a real window: the selection, the
// fill and the stroke (within the selection, grey on masks, keeping locked
// transparency), the shape layer and Delete Path, each one titled step.
#include "ToolWindow.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Shared/Tools/PathCommands.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A figure of corner points.
PathFigurePtr corners(const std::vector<PathPoint>& points, bool closed) {
    // Fresh nodes are made on each call, so two figures built from the same points share nothing.
    // One can go to the document and another to the pen without edits to one showing in the other.
    std::vector<PathNodePtr> nodes;
    for (const PathPoint& p : points) nodes.push_back(std::make_shared<PathNode>(p));
    return std::make_shared<PathFigure>(std::move(nodes), closed);
}

// The square (x, y) to (x + side, y + side), closed.
PathData squarePath(double x, double y, double side) {
    // The corners run from the top left by way of the top right. The left side, from (x, y + side)
    // back to (x, y), exists just because the figure is closed, and the stroke test samples it.
    return VectorPath({corners({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}}, true)}).save();
}

using PathCommand = void (*)(ToolHost&, VectorPath&);

// Runs path commands against two copies of a path: the work path recorded in the document and the
// pen's own. Tests often make the two differ on purpose, so that a command reading the wrong copy
// gives a visibly different result.
class PathCommandsWindow : public ToolWindowTest {
protected:
    // A tab chosen in the layers panel is the one later windows open on: put it back.
    void SetUp() override {
        ToolWindowTest::SetUp();
        // Read before the test body can choose a tab. TearDown writes it back after the base class
        // has finished, so the test's choice does not reach later windows.
        keptLayersTab = Workspaces::layersTab();
    }
    void TearDown() override {
        ToolWindowTest::TearDown();
        Workspaces::setLayersTab(keptLayersTab);
    }
    int64_t keptLayersTab = 0;

    // A 64 x 48 picture of one empty layer, with this work path recorded.
    void open(std::optional<PathData> work = squarePath(10, 10, 20)) {
        // Earlier pictures are closed first, so a test may call this several times and start each
        // part from a new document.
        closeAllPictures();
        openLayers({}, 64, 48);
        held->setWorkPath(std::move(work));
        // Setting the work path makes no step by itself; this commit does. steps() is therefore 1
        // after open(), and a command that records one step brings it to 2.
        held->history().commit("Add Point");
    }

    void run(PathCommand command) { command(*c, pen); }
    // Pixels are packed with alpha in the top byte, so `at(x, y) >> 24` is 0 for a clear pixel and
    // 255 for an opaque one.
    uint32_t at(int64_t x, int64_t y) { return activePixels().get(x, y); }

    // The pen's own copy of the path.
    VectorPath pen;
};

} // namespace

TEST_F(PathCommandsWindow, APathWithoutContentIsRefusedByAllButDelete) {
    // deletePath is left out because it accepts a path without content; it is tried separately
    // after the loops.
    const std::pair<const char*, PathCommand> commands[] = {{"selection", PathCommands::makeSelection},
                                                       {"fill", PathCommands::fillPath},
                                                       {"stroke", PathCommands::strokePath},
                                                       {"shape", PathCommands::makeShape}};
    // The two cases differ: in the first the document has no work path, in the second it has one
    // whose figures hold a single node each, one open and one closed. Neither gives a line or an
    // area to work with.
    const std::pair<const char*, std::optional<PathData>> paths[] = {
        {"no work path", std::nullopt},
        {"single points", VectorPath({corners({{5, 5}}, false), corners({{20, 20}}, true)}).save()},
    };
    for (const auto& [pathName, work] : paths) {
        for (const auto& [name, command] : commands) {
            SCOPED_TRACE(std::string(pathName) + ", " + name);
            open(work);
            // The pen gets a triangle with a real area while the document has nothing usable. A
            // command that read the pen's copy would succeed here instead of refusing.
            pen.figures = {corners({{0, 0}, {40, 40}, {0, 40}}, true)};
            run(command);
            EXPECT_EQ(message(), PathCommands::noPath);
            EXPECT_EQ(steps(), 1);
            EXPECT_EQ(held->layers.size(), 1u);
            EXPECT_FALSE(held->selection);
            EXPECT_TRUE(activePixels().bounds().isEmpty());
            EXPECT_TRUE(pen.isEmpty()) << "the pen's copy follows the document";
            closeAllPictures();
        }
    }
    // A path of single points still counts as a work path for deletion, so the step count goes
    // from 1 to 2. The second call finds none and leaves it at 2.
    open(paths[1].second);
    run(PathCommands::deletePath);
    EXPECT_FALSE(held->workPath());
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(held->history().undoTitle(), "Delete Path");
    run(PathCommands::deletePath);
    EXPECT_EQ(steps(), 2) << "without a work path nothing happens";
}

TEST_F(PathCommandsWindow, MakeSelectionReplacesTheSelectionWithThePathsArea) {
    open();
    // The old selection covers x 40 to 49 and y 30 to 39, clear of the path's square from 10 to
    // 30. So (45, 35) lies in the old area alone, (20, 20) in the new one alone and (5, 5) in
    // neither.
    held->selection = Select::rect(64, 48, {40, 30, 10, 10});
    held->history().commit("Rectangular Marquee");
    run(PathCommands::makeSelection);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->at(20, 20), 255);
    EXPECT_EQ(held->selection->at(45, 35), 0) << "replaced, not added to";
    EXPECT_EQ(held->selection->at(5, 5), 0);
    EXPECT_EQ(held->history().undoTitle(), "Make Selection");
    // One step from open(), one for the marquee, one for the command.
    EXPECT_EQ(steps(), 3);

    // A straight line encloses nothing: it deselects, and without a selection does nothing.
    held->setWorkPath(VectorPath({corners({{5, 5}, {50, 40}}, false)}).save());
    // Two nodes are enough to pass the content check, so this is not refused although the area is
    // empty. The new path was set without a commit, so the move from 3 to 4 is the command's own
    // step.
    run(PathCommands::makeSelection);
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(steps(), 4);
    EXPECT_EQ(held->history().undoTitle(), "Make Selection");
    run(PathCommands::makeSelection);
    EXPECT_EQ(steps(), 4);
}

TEST_F(PathCommandsWindow, FillPathPaintsThePathsAreaWithinTheSelection) {
    open();
    c->setForeColour(0xFFC03020);
    run(PathCommands::fillPath);
    // The square from 10 to 30 covers pixels 10 to 29, as its edges fall on pixel borders. (10,
    // 10) and (29, 29) are the outermost filled corners; x = 9 and x = 30 are the first clear
    // columns.
    EXPECT_EQ(at(10, 10), 0xFFC03020u);
    EXPECT_EQ(at(29, 29), 0xFFC03020u);
    EXPECT_EQ(at(30, 20) >> 24, 0u);
    EXPECT_EQ(at(9, 20) >> 24, 0u);
    EXPECT_EQ(held->history().undoTitle(), "Fill Path");

    // A circle of curves has a soft edge.
    open(VectorPath({std::make_shared<PathFigure>(
                        std::vector<PathNodePtr>{
                            std::make_shared<PathNode>(PathPoint{32, 4}, PathPoint{21, 4}, PathPoint{43, 4}, true),
                            std::make_shared<PathNode>(PathPoint{52, 24}, PathPoint{52, 13}, PathPoint{52, 35}, true),
                            std::make_shared<PathNode>(PathPoint{32, 44}, PathPoint{43, 44}, PathPoint{21, 44}, true),
                            std::make_shared<PathNode>(PathPoint{12, 24}, PathPoint{12, 35}, PathPoint{12, 13}, true)},
                        true)})
             .save());
    run(PathCommands::fillPath);
    // The circle has its centre at (32, 24) and a radius of 20. Row 14 is about 10 above the
    // centre, so the edge crosses it some 17.3 to either side of x = 32, inside a pixel rather
    // than on a border. Those pixels are partly covered and get an alpha between 0 and 255.
    int soft = 0;
    for (int64_t x = 0; x < 64; ++x) soft += (at(x, 14) >> 24) > 0 && (at(x, 14) >> 24) < 255;
    EXPECT_GT(soft, 0);

    // With a selection only the overlap is filled.
    open();
    held->selection = Select::rect(64, 48, {20, 0, 44, 48});
    // The selection starts at x = 20 and the square ends at 30, so paint is limited to x 20 to 29
    // and y 10 to 29. That is the 10 x 20 rectangle expected below, in the black foreground of the
    // newly opened picture.
    run(PathCommands::fillPath);
    EXPECT_EQ(at(25, 20), 0xFF000000u);
    EXPECT_EQ(at(15, 20) >> 24, 0u);
    EXPECT_EQ(activePixels().bounds(), (RectI{20, 10, 10, 20}));

    // A selection the path misses: no fill, no step.
    held->selection = Select::rect(64, 48, {40, 0, 24, 48});
    // The selection now starts at x = 40, past the square's end at 30. Steps and painted bounds
    // are noted first because the earlier fill has already changed both.
    const int64_t before = steps();
    const RectI painted = activePixels().bounds();
    run(PathCommands::fillPath);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(activePixels().bounds(), painted);
}

TEST_F(PathCommandsWindow, FillAndStrokeOnAMaskPaintTheGreyOfTheForegroundsLuminance) {
    struct Target {
        const char* name;
        std::function<std::shared_ptr<Tiles>(Document&)> choose;
    };
    // Each chooser makes its plane the one being edited and returns it for reading. The mask
    // starts white and the other two black, so the expected grey differs from every starting
    // value.
    const Target targets[] = {
        {"layer mask",
         [](Document& d) {
             d.active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             d.editMask = true;
             return d.active->mask;
         }},
        {"alpha channel",
         [](Document& d) {
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", std::make_shared<Tiles>(0xFF000000u)));
             d.editChannel = 0;
             return d.channels[0]->pixels;
         }},
        {"quick mask",
         [](Document& d) {
             d.quickMask = std::make_shared<Tiles>(0xFF000000u);
             return d.quickMask;
         }},
    };
    // Red's luminance: (77 * 255 + 128) >> 8 = 77.
    const uint32_t grey = 0xFF4D4D4Du;
    for (const Target& t : targets) {
        for (const auto& [verb, command] : {std::pair<const char*, PathCommand>{"fill", PathCommands::fillPath},
                                            std::pair<const char*, PathCommand>{"stroke", PathCommands::strokePath}}) {
            SCOPED_TRACE(std::string(t.name) + " " + verb);
            open();
            // Transparency lock counts on layers only.
            held->active->lockAlpha = true;
            // Chosen after open(), since each open() brings a new document. None of the choosers
            // commits, so the step count of 2 below holds just the command's step.
            const std::shared_ptr<Tiles> plane = t.choose(*held);
            c->setForeColour(0xFFFF0000);
            run(command);
            // The fill is read in the middle of the square. The stroke is read at (10, 20), on the
            // left side itself, where paint lands whatever the brush's size. 77 is 4D in
            // hexadecimal, repeated in the three colour bytes.
            EXPECT_EQ(plane->get(std::string(verb) == "fill" ? 20 : 10, 20), grey);
            EXPECT_TRUE(activePixels().bounds().isEmpty()) << "the layer's own pixels stay";
            EXPECT_EQ(steps(), 2);
            closeAllPictures();
        }
    }
}

TEST_F(PathCommandsWindow, LockedTransparencyStaysClearUnderFillAndStroke) {
    for (PathCommand command : {PathCommands::fillPath, PathCommands::strokePath}) {
        // The layer is opaque for x below 20 and clear from there on, so the square from 10 to 30
        // lies across the border and each command meets both kinds of pixel.
        openLayers({paintedLayer(64, 48, [](int64_t x, int64_t) { return x < 20 ? 0xFF0000FFu : 0u; })}, 64, 48);
        held->setWorkPath(squarePath(10, 10, 20));
        held->active->lockAlpha = true;
        c->setForeColour(0xFF00FF00);
        run(command);
        // (10, 20) suits both commands, being inside the filled pixels and on the stroked left
        // side. Among the clear pixels, (25, 20) tests the fill and (25, 10), on the top side, the
        // stroke.
        EXPECT_EQ(at(10, 20), 0xFF00FF00u);
        EXPECT_EQ(at(25, 20) >> 24, 0u) << "clear pixels stay clear";
        EXPECT_EQ(at(25, 10) >> 24, 0u);
        closeAllPictures();
    }
}

TEST_F(PathCommandsWindow, StrokePathDrawsEachFigureWithTheBrushInsideTheSelection) {
    open();
    auto brush = toolOf<PaintTool>(Tools::brush);
    ASSERT_TRUE(brush);
    // A size of 4 reaches 2 pixels to each side of the line. The top side at y = 10 thus paints to
    // about y = 12 and leaves (20, 16) clear, which a larger brush might not.
    brush->brush.size = 4;
    brush->brush.hardness = 1;
    c->setForeColour(0xFF2040C0);
    run(PathCommands::strokePath);
    // The right and bottom sides run along 30, so they are sampled at 29, within the brush's
    // reach. (10, 20) is on the closing side.
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{20, 10}, {29, 20}, {20, 29}, {10, 20}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_EQ(at(x, y), 0xFF2040C0u) << "every side, the closing one too";
    }
    EXPECT_EQ(at(20, 20) >> 24, 0u);
    EXPECT_EQ(at(20, 16) >> 24, 0u) << "the Brush's 4-pixel size";
    EXPECT_EQ(held->history().undoTitle(), "Stroke Path");

    // An open figure is not closed, and the selection bounds the paint.
    open(VectorPath({corners({{10, 10}, {30, 10}, {30, 30}}, false)}).save());
    // Rows 0 to 19 are selected. The line goes right along y = 10 and then down x = 30, so (30,
    // 15) is painted while (30, 25), on the same line, is cut off.
    held->selection = Select::rect(64, 48, {0, 0, 64, 20});
    c->setForeColour(0xFF2040C0);
    run(PathCommands::strokePath);
    EXPECT_EQ(at(20, 10), 0xFF2040C0u);
    EXPECT_EQ(at(30, 15), 0xFF2040C0u);
    EXPECT_EQ(at(30, 25) >> 24, 0u) << "outside the selection";
    // A closing side would run diagonally from (30, 30) back to (10, 10), straight through this
    // point.
    EXPECT_EQ(at(15, 15) >> 24, 0u) << "the open side is left open";
    EXPECT_EQ(steps(), 2);
}

TEST_F(PathCommandsWindow, ShapeFromPathAddsAFilledShapeLayerAndTheWorkPathGoes) {
    open();
    held->paths = {{"Path 1", squarePath(10, 10, 20)}};
    held->showPath(0);
    c->setForeColour(0xFF30A050);
    // The pen holds another figure than the document. The shape must come from the document's
    // square, and the pen must end up empty because the work path is used up.
    pen.figures = {corners({{0, 0}, {5, 5}}, false)};
    run(PathCommands::makeShape);
    const auto* shape = held->active->as<ShapeLayer>();
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->name, "Shape 1");
    EXPECT_EQ(shape->shape->kind, ShapeKind::path);
    EXPECT_NEAR(shape->shape->x, 10, 1e-9);
    EXPECT_NEAR(shape->shape->y, 10, 1e-9);
    EXPECT_NEAR(shape->shape->w, 20, 1e-9);
    EXPECT_NEAR(shape->shape->h, 20, 1e-9);
    // The expected value goes through load() and toData() because the shape keeps its path in that
    // form, not as the PathData that save() gives.
    EXPECT_EQ(shape->shape->pathData, VectorPath::load(squarePath(10, 10, 20))->toData());
    EXPECT_TRUE(shape->shape->hasFill);
    EXPECT_FALSE(shape->shape->hasStroke);
    EXPECT_EQ(shape->shape->fill, 0xFF30A050u);
    EXPECT_EQ(shape->pixels->get(20, 20), 0xFF30A050u);
    EXPECT_EQ(shape->pixels->get(35, 20) >> 24, 0u);
    EXPECT_FALSE(held->workPath());
    EXPECT_EQ(held->activePath, -1);
    ASSERT_EQ(held->paths.size(), 1u) << "the saved path stays, no longer shown";
    EXPECT_EQ(held->paths[0].data, squarePath(10, 10, 20));
    EXPECT_TRUE(pen.figures.empty());
    EXPECT_EQ(held->history().undoTitle(), "Shape from Path");
    EXPECT_EQ(steps(), 2);

    held->setWorkPath(squarePath(40, 5, 10));
    held->history().commit("Add Point");
    run(PathCommands::makeShape);
    EXPECT_EQ(held->active->name, "Shape 2");
    // Undo returns to the step before the second shape: the picture's first layer and "Shape 1"
    // remain, which makes two.
    ASSERT_TRUE(held->history().undo());
    EXPECT_TRUE(held->workPath()) << "undo brings the work path back";
    EXPECT_EQ(held->layers.size(), 2u);
}

TEST_F(PathCommandsWindow, DeletePathRemovesTheShownSavedPathAndRefreshesThePathsList) {
    open();
    held->paths = {{"Path 1", squarePath(1, 1, 5)}, {"Path 2", squarePath(10, 10, 20)}};
    held->showPath(1);
    // Committed so that undoing the deletion comes back to a state with both paths and the second
    // one shown.
    held->history().commit("Show Path");
    c->layersPanel->selectTab(3);
    const int64_t refreshes = c->layersPanel->pathsView->refreshes;
    pen.figures = {corners({{0, 0}, {5, 5}}, false)};
    run(PathCommands::deletePath);
    EXPECT_FALSE(held->workPath());
    EXPECT_EQ(held->activePath, -1);
    ASSERT_EQ(held->paths.size(), 1u);
    EXPECT_EQ(held->paths[0].name, "Path 1");
    EXPECT_TRUE(pen.figures.empty());
    EXPECT_EQ(held->history().undoTitle(), "Delete Path");
    // The count only has to grow: how often the command refreshes the list is left open.
    EXPECT_GT(c->layersPanel->pathsView->refreshes, refreshes);
    ASSERT_TRUE(held->history().undo());
    EXPECT_EQ(held->paths.size(), 2u);
    EXPECT_EQ(held->activePath, 1);
}

TEST_F(PathCommandsWindow, ACommandWorksOnThePathAsTheDocumentHoldsIt) {
    open();
    // The pen's copy holds a figure in progress the document never took.
    pen.figures.push_back(corners({{40, 30}, {60, 30}, {60, 45}}, false));
    run(PathCommands::makeSelection);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->at(20, 20), 255);
    // The pen's triangle contains this point: at x = 58 it reaches from y = 30 down to 43.5. A
    // selection made from the pen's copy would have it selected.
    EXPECT_EQ(held->selection->at(58, 33), 0);
    EXPECT_EQ(pen.figures.size(), 1u);
}
