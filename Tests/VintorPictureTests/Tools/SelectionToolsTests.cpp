// The marquees and the lassos through a real window's canvas: pointer events
// and keys as the user gives them, the selection and the undo steps they make.
#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/ViewCommands.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

// Without keys the options' mode counts, held to the range 0 to 3: 9 gives intersect and -4 gives
// new. Shift alone gives add, Alt alone subtract and both together intersect, whatever the options
// say.
TEST(SelectOptionsMode, ThePressKeysChooseTheModeOverTheOptionsMode) {
    struct Case {
        bool shift, option;
        int64_t barMode;
        SelectMode expected;
    };
    const Case cases[] = {
        {false, false, 0, SelectMode::new_},      {false, false, 1, SelectMode::add},
        {false, false, 2, SelectMode::subtract},  {false, false, 3, SelectMode::intersect},
        {false, false, 9, SelectMode::intersect}, {false, false, -4, SelectMode::new_},
        {true, false, 0, SelectMode::add},        {true, false, 2, SelectMode::add},
        {false, true, 0, SelectMode::subtract},   {false, true, 1, SelectMode::subtract},
        {true, true, 0, SelectMode::intersect},   {true, true, 1, SelectMode::intersect},
    };
    for (const Case& k : cases) {
        SelectOptions options;
        options.mode = k.barMode;
        PointerInfo press;
        press.shift = k.shift;
        press.option = k.option;
        press.command = true; // Ctrl plays no part
        EXPECT_EQ(options.modeFor(press), k.expected) << k.shift << k.option << " bar " << k.barMode;
    }
}

namespace {

// Stored settings that outlast a window. A test that changes one, as the guide test does with
// view.snap, would otherwise affect the tests after it.
const char* const selectionKeptKeys[] = {"view.guides", "view.snap", "view.grid", "sel.feather0", "sel.smooth"};

// Coverage levels that occur in a selection.
std::set<int> levelsOf(const Selection& s) {
    // A hard-edged selection gives just {0, 255}. More than two levels mean some pixels are partly
    // selected, which is how the tests recognise soft edges.
    std::set<int> seen;
    for (int64_t i = 0; i < s.count(); ++i) seen.insert(s.a[i]);
    return seen;
}

// The same coverage at every pixel.
bool sameCoverage(const Selection& a, const Selection& b) {
    // The sizes are compared first, so memcmp runs only when both buffers hold the same number of
    // bytes.
    return a.w == b.w && a.h == b.h && std::memcmp(a.a, b.a, size_t(a.count())) == 0;
}

// Drives the tools through the canvas with synthetic Qt events, so the mapping from view to
// document, the snapping and the reading of keys are tested too. Gestures are given in document
// points.
class SelectionToolWindow : public ToolWindowTest {
protected:
    void TearDown() override {
        // The base tears down first, so anything it stores under these keys on the way is removed
        // as well.
        ToolWindowTest::TearDown();
        for (const char* key : selectionKeptKeys) UserDefaults::standard().remove(key);
    }

    // A 200 x 150 picture shown at 1:1 with the tool of the field in use. Points
    // are kept clear of the picture's edges and centre, which snap.
    void open(ToolId field) {
        tool = openAtOneToOne(field);
        // A failed ASSERT leaves just this helper, not the test that called it; the test goes on
        // with an empty tool.
        ASSERT_TRUE(tool);
    }

    // Returned by reference, so an assignment in a test changes the options that the selection
    // tools share.
    SelectOptions& options() { return *c->sharedSelectOptions(); }

    // A left-button event at a document point, through the canvas.
    void mouse(QEvent::Type type, ToolPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        // Tests speak in document points, while Qt events carry widget positions, so the point is
        // mapped before the event is built.
        const ToolPoint v = c->toView(at);
        const QPointF local(v.x, v.y);
        // Follows Qt's rules for mouse events: a release names the left button but no longer
        // counts it as held, and a move names no button but does count it as held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, c->canvas->mapToGlobal(local), button, held, keys);
        // Presses a second apart never count as one double click.
        clock += 1000;
        event.setTimestamp(clock);
        // sendEvent returns after the canvas has handled the event, so a test can check the result
        // on its next line.
        QCoreApplication::sendEvent(c->canvas, &event);
    }
    void press(ToolPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) { mouse(QEvent::MouseButtonPress, at, keys); }
    void drag(ToolPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) { mouse(QEvent::MouseMove, at, keys); }
    void release(ToolPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        mouse(QEvent::MouseButtonRelease, at, keys);
    }
    // Moves twice, to the midpoint and then to the end, so the tool sees a drag in progress before
    // the final position.
    void dragOut(ToolPoint from, ToolPoint to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        press(from, keys);
        drag({(from.x + to.x) / 2, (from.y + to.y) / 2}, keys);
        drag(to, keys);
        release(to, keys);
    }
    // Has no move between press and release, which is what sets it apart from a drag of zero
    // length.
    void click(ToolPoint at, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        press(at, keys);
        release(at, keys);
    }

    // Sets a rectangle as the selection, committed, with the steps counted from there.
    void selectRect(RectI r) {
        c->setSelection(Select::rect(200, 150, r), "Rectangular Marquee");
        // Like the check in open(), a failure here ends the helper and not the test.
        ASSERT_TRUE(held->selection);
    }

    // Without a selection this gives a default rectangle, so a comparison fails plainly instead of
    // following a null pointer.
    RectI bounds() const { return held->selection ? held->selection->bounds() : RectI(); }
    std::string undoTitle() const { return held->history().undoTitle(); }

    ToolPtr tool;
    unsigned long clock = 100000;
};

} // namespace

// Marquee

TEST_F(SelectionToolWindow, TheMarqueesDragOutABoxAsOneStepOfTheirName) {
    // Each round opens its own picture and closes it at the end, so steps and selections do not
    // carry over from one tool to the next.
    for (const auto& [field, title] : {std::pair{Tools::marquee, "Rectangular Marquee"},
                                       std::pair{Tools::ellipse, "Elliptical Marquee"}}) {
        open(field);
        const int64_t before = steps();
        // Dragged up and to the left: the box is the same.
        press({60.2, 50.2});
        drag({40.2, 30.2});
        EXPECT_FALSE(held->selection) << "the document changes only at the release";
        drag({20.2, 10.2});
        release({20.2, 10.2});
        // RectI takes x, y, width and height. The corners 60.2, 50.2 and 20.2, 10.2 round to 60,
        // 50 and 20, 10, which gives a 40 x 40 box at (20, 10).
        EXPECT_EQ(bounds(), RectI(20, 10, 40, 40)) << field;
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(undoTitle(), title);
        EXPECT_FALSE(tool->busy());
        closeAllPictures();
    }
}

TEST_F(SelectionToolWindow, FeatherSoftensTheBoxAndSmoothEdgesOnlyTheEllipse) {
    struct Case {
        ToolId field;
        double feather;
        bool antialias;
        bool soft;
    };
    // The second marquee case has smooth edges on and still expects a hard box, as its sides lie
    // on whole pixels. The last ellipse case shows that feather softens even with smooth edges
    // off.
    const Case cases[] = {
        {Tools::marquee, 10, true, true},  {Tools::marquee, 0, true, false},  {Tools::marquee, 0, false, false},
        {Tools::ellipse, 0, true, true},   {Tools::ellipse, 0, false, false}, {Tools::ellipse, 10, false, true},
    };
    for (const Case& k : cases) {
        open(k.field);
        options().feather = k.feather;
        options().antialias = k.antialias;
        dragOut({30.2, 30.2}, {80.2, 65.2});
        ASSERT_TRUE(held->selection) << k.field;
        const std::set<int> levels = levelsOf(*held->selection);
        // A hard selection has two levels, 0 and 255; a third means a soft edge.
        const bool soft = levels.size() > 2;
        EXPECT_EQ(soft, k.soft) << k.field << " feather " << k.feather << " antialias " << k.antialias;
        if (!k.soft) {
            EXPECT_EQ(levels, (std::set<int>{0, 255}));
        }
        // (55, 47) is about the centre of the box from (30, 30) to (80, 65). Feathering may lower
        // it below 255, but it must stay more than half selected.
        EXPECT_GT(held->selection->at(55, 47), 127) << "the middle stays selected";
        closeAllPictures();
    }
}

TEST_F(SelectionToolWindow, AClickDeselectsInNewModeOnlyAndDeselectingNothingIsNoStep) {
    open(Tools::marquee);
    // Counted after opening and before any selection, so a step for "Deselect" on an empty
    // document would show.
    const int64_t empty = steps();
    click({40.2, 40.2});
    EXPECT_EQ(steps(), empty) << "nothing was selected";

    selectRect(RectI(20, 20, 30, 30));
    const int64_t selected = steps();
    for (Qt::KeyboardModifiers keys : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier),
                                       Qt::ShiftModifier | Qt::AltModifier}) {
        // The click lies outside the selection at 20 to 50. In New mode it would deselect, so an
        // unchanged count shows that the keys prevented it.
        click({120.2, 40.2}, keys);
        EXPECT_EQ(steps(), selected) << "a click in add, subtract or intersect mode does nothing";
    }
    options().mode = 1;
    click({120.2, 40.2});
    EXPECT_EQ(steps(), selected) << "nor with the bar's mode set to add";
    // Back to New, as otherwise the flat drag below would do nothing.
    options().mode = 0;
    // A drag along x alone makes a box without height: a click.
    dragOut({120.2, 40.2}, {160.2, 40.2});
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(steps(), selected + 1);
    EXPECT_EQ(undoTitle(), "Deselect");

    // A click inside the selection lets it go too, rather than moving it.
    selectRect(RectI(20, 20, 30, 30));
    // Counted again because selectRect has just committed a step of its own.
    const int64_t again = steps();
    click({30.2, 30.2});
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(steps(), again + 1);
    EXPECT_EQ(undoTitle(), "Deselect");
}

TEST_F(SelectionToolWindow, DraggingInsideTheSelectionMovesItsOutline) {
    // The selection is a rectangle while the ellipse tool is in use: what moves is the existing
    // outline, whatever tool made it.
    open(Tools::ellipse);
    selectRect(RectI(20, 20, 30, 30));
    const int64_t before = steps();
    press({30.2, 30.2});
    drag({45.2, 35.2});
    // The canvas shows the moved outline; the document keeps its own.
    ASSERT_TRUE(c->canvas->previewSelection);
    // The pointer went 15 right and 5 down, so the corner goes from (20, 20) to (35, 25) and the
    // size stays 30 x 30.
    EXPECT_EQ(c->canvas->previewSelection->bounds(), RectI(35, 25, 30, 30));
    EXPECT_EQ(bounds(), RectI(20, 20, 30, 30));
    ToolOverlay overlay;
    // draw() is called by hand to see what the tool would paint at this moment.
    tool->draw(overlay, OverlayView(1));
    EXPECT_TRUE(overlay.shapes.empty()) << "no box while the outline moves";
    release({45.2, 35.2});
    EXPECT_FALSE(c->canvas->previewSelection);
    EXPECT_EQ(bounds(), RectI(35, 25, 30, 30));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Move Selection");

    // Shift inside the selection adds a box instead.
    dragOut({40.2, 30.2}, {90.2, 60.2}, Qt::ShiftModifier);
    EXPECT_EQ(undoTitle(), "Elliptical Marquee");
    // (38, 28) lies in the moved outline but outside the new ellipse's box, which starts at (40,
    // 30). It can be selected only if the old coverage was kept.
    EXPECT_EQ(held->selection->at(38, 28), 255) << "the old outline stays";

    // Off the canvas, the preview is an empty mask, not the document's selection.
    const int64_t moved = steps();
    press({45.2, 40.2});
    drag({300.2, 40.2});
    ASSERT_TRUE(c->canvas->previewSelection);
    // The drag goes 255 to the right. The selection's left edge at 35 would land at 290, past the
    // picture's width of 200, so nothing remains.
    EXPECT_TRUE(c->canvas->previewSelection->isEmpty());
    release({300.2, 40.2});
    // The empty mask is committed as no selection at all, yet the step keeps the name "Move
    // Selection" and not "Deselect".
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(steps(), moved + 1);
    EXPECT_EQ(undoTitle(), "Move Selection");
}

// A key held at the press chooses the mode, and the same key during the drag shapes the box. To do
// both it must be let go and pressed again while dragging.
TEST_F(SelectionToolWindow, ShiftAndAltShapeTheBoxOnlyOncePressedAgain) {
    struct Case {
        const char* name;
        Qt::KeyboardModifier key;
        bool pressAgain;
        RectI expected;
    };
    // From (60, 40) to (90, 60): Shift squares to 30 x 30, Alt centres a 60 x 40 box.
    const Case cases[] = {
        {"Shift held from the press adds a free box", Qt::ShiftModifier, false, RectI(60, 40, 30, 20)},
        {"Shift pressed again squares it", Qt::ShiftModifier, true, RectI(60, 40, 30, 30)},
        {"Alt held from the press subtracts a free box", Qt::AltModifier, false, RectI(60, 40, 30, 20)},
        {"Alt pressed again draws from the centre", Qt::AltModifier, true, RectI(30, 20, 60, 40)},
    };
    for (const Case& k : cases) {
        open(Tools::marquee);
        const bool subtracts = k.key == Qt::AltModifier;
        // Subtracting is seen against a whole selection, adding against a small one.
        selectRect(subtracts ? RectI(0, 0, 200, 150) : RectI(0, 0, 5, 5));
        // With Alt this press lies inside the whole selection, but a mode key at the press draws a
        // box instead of moving the outline.
        press({60.2, 40.2}, k.key);
        drag({90.2, 60.2}, k.key);
        if (k.pressAgain) {
            // Two moves at the same point: the first arrives without the key, so the tool sees it
            // let go, and the second brings it back. The tests report keys through mouse events
            // alone.
            drag({90.2, 60.2});
            drag({90.2, 60.2}, k.key);
        }
        release({90.2, 60.2}, k.key);
        ASSERT_TRUE(held->selection) << k.name;
        // Compared by coverage and not by bounds: a box cut out of the middle of a whole selection
        // leaves its bounds at 200 x 150.
        const SelectionPtr box = Select::rect(200, 150, k.expected);
        const SelectionPtr expected =
            subtracts ? Select::combine(Select::all(200, 150), box, SelectMode::subtract)
                      : Select::combine(Select::rect(200, 150, RectI(0, 0, 5, 5)), box, SelectMode::add);
        EXPECT_TRUE(sameCoverage(*held->selection, *expected)) << k.name << ": " << bounds().description();
        closeAllPictures();
    }

    // Without a key at the press, Shift squares at once.
    open(Tools::marquee);
    const int64_t before = steps();
    press({60.2, 40.2});
    // No key was down at the press, so Shift is free to shape the box and need not be let go
    // first. The mode stays New, and the 30 x 20 drag becomes 30 x 30.
    drag({90.2, 60.2}, Qt::ShiftModifier);
    release({90.2, 60.2}, Qt::ShiftModifier);
    EXPECT_EQ(bounds(), RectI(60, 40, 30, 30));
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(SelectionToolWindow, ShiftSquaresAndAltCentresTheBoxAloneAndTogether) {
    struct Case {
        Qt::KeyboardModifiers keys;
        ToolPoint to;
        RectI expected;
    };
    // Pressed at (60, 40) without keys; the keys come during the drag.
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::AltModifier;
    // With both keys the longer half, 30, counts both ways from (60, 40), which gives 60 x 60 at
    // (30, 10). Up and to the left, 20 by 10 becomes 20 by 20 from (60, 40), so the corner is (40,
    // 20).
    const Case cases[] = {
        {Qt::NoModifier, {90.2, 60.2}, RectI(60, 40, 30, 20)},
        {Qt::ShiftModifier, {90.2, 60.2}, RectI(60, 40, 30, 30)},
        {Qt::AltModifier, {90.2, 60.2}, RectI(30, 20, 60, 40)},
        {both, {90.2, 60.2}, RectI(30, 10, 60, 60)},
        // Up and to the left the square keeps the drag's direction.
        {Qt::NoModifier, {40.2, 30.2}, RectI(40, 30, 20, 10)},
        {Qt::ShiftModifier, {40.2, 30.2}, RectI(40, 20, 20, 20)},
        {Qt::AltModifier, {40.2, 30.2}, RectI(40, 30, 40, 20)},
        {both, {40.2, 30.2}, RectI(40, 20, 40, 40)},
    };
    // One picture serves all cases here, so the loop must clear the selection before each press.
    open(Tools::marquee);
    for (const Case& k : cases) {
        SCOPED_TRACE("keys " + std::to_string(int(k.keys)) + " to " + std::to_string(k.to.x));
        // A press inside the last box would move it.
        c->setSelection(nullptr, "Deselect");
        press({60.2, 40.2});
        drag(k.to, k.keys);
        release(k.to, k.keys);
        ASSERT_TRUE(held->selection);
        EXPECT_EQ(bounds().description(), k.expected.description());
        // Bounds alone could hide leftover coverage inside the box, so the pixels are compared as
        // well.
        EXPECT_TRUE(sameCoverage(*held->selection, *Select::rect(200, 150, k.expected))) << "a new box, nothing kept";
    }
}

TEST_F(SelectionToolWindow, TheModeComesFromThePressAlone) {
    open(Tools::marquee);
    selectRect(RectI(0, 0, 10, 10));
    // Shift let go during the drag: still an added box.
    press({60.2, 40.2}, Qt::ShiftModifier);
    drag({90.2, 60.2});
    release({90.2, 60.2});
    // (5, 5) belongs to the first box and (70, 50) to the new one; both being selected shows that
    // they were combined.
    EXPECT_EQ(held->selection->at(5, 5), 255);
    EXPECT_EQ(held->selection->at(70, 50), 255);
    // Shift pressed during the drag: a new square, the rest let go.
    press({120.2, 40.2});
    drag({150.2, 60.2}, Qt::ShiftModifier);
    release({150.2, 60.2}, Qt::ShiftModifier);
    // This press, at (120, 40), was outside both earlier boxes and without keys, so it began a new
    // selection. Shift came too late to add and just squared 30 x 20 to 30 x 30.
    EXPECT_EQ(held->selection->at(5, 5), 0);
    EXPECT_EQ(bounds(), RectI(120, 40, 30, 30));
}

TEST_F(SelectionToolWindow, ABoxPartlyOffTheCanvasSelectsThePartOnIt) {
    open(Tools::marquee);
    dragOut({-30.2, -20.2}, {40.2, 30.2});
    // The part left of and above the canvas is cut away: -30 to 40 leaves 0 to 40, and -20 to 30
    // leaves 0 to 30.
    EXPECT_EQ(bounds(), RectI(0, 0, 40, 30));
    EXPECT_EQ(undoTitle(), "Rectangular Marquee");
    dragOut({150.2, 120.2}, {260.2, 190.2});
    // At the far corner 150 to 260 ends at the width 200 and 120 to 190 at the height 150, leaving
    // 50 x 30.
    EXPECT_EQ(bounds(), RectI(150, 120, 50, 30));
}

TEST_F(SelectionToolWindow, ACornerNearAGuideLandsOnIt) {
    open(Tools::marquee);
    // The flag picks the direction: false puts the guide at y 43, true at x 121.
    ViewMenu::addGuide(*c, false, 43);
    ViewMenu::addGuide(*c, true, 121);
    // Within the snapping reach of 7 screen points at 1:1.
    dragOut({30.2, 38.4}, {125.7, 100.2});
    // The top at 38.4 is 4.6 from the guide at 43, and the right side at 125.7 is 4.7 from 121, so
    // both land on their guides. The width is 121 - 30 = 91 and the height 100 - 43 = 57.
    EXPECT_EQ(bounds(), RectI(30, 43, 91, 57));
    // This setting is stored, so TearDown removes it again. The second drag starts above the first
    // box, at y 38.4 against 43, and so draws a new box instead of moving the old one.
    Prefs::set("view.snap", 0);
    dragOut({30.2, 38.4}, {125.7, 100.2});
    // 38.4 rounds to 38 and 125.7 to 126, so the box is 96 wide and 62 high.
    EXPECT_EQ(bounds(), RectI(30, 38, 96, 62)) << "without snapping, the pointer rounded";
}

TEST_F(SelectionToolWindow, TheBoxIsDrawnWithTheOutlinePenAndFinishDropsIt) {
    open(Tools::marquee);
    selectRect(RectI(0, 0, 10, 10));
    const int64_t before = steps();
    press({60.2, 40.2});
    drag({90.2, 60.2});
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(2));
    // Two outlines lie over each other, solid black below and dashed white above, so the box can
    // be seen on light and dark pictures alike.
    ASSERT_EQ(overlay.shapes.size(), 2u);
    EXPECT_EQ(overlay.shapes[0].stroke, 0xFF000000u);
    EXPECT_FALSE(overlay.shapes[0].dashed);
    EXPECT_EQ(overlay.shapes[1].stroke, 0xFFFFFFFFu);
    EXPECT_TRUE(overlay.shapes[1].dashed);
    // Half a view point inside the box.
    EXPECT_EQ(overlay.shapes[0].kind, OverlayShape::Kind::polygon);
    // At scale 2 half a view point is 0.25 in the document. The rounded box from (60, 40) to (90,
    // 60) is therefore drawn from (60.25, 40.25) to (89.75, 59.75).
    EXPECT_EQ(overlay.shapes[0].points.front(), (ToolPoint{60.25, 40.25}));
    EXPECT_EQ(overlay.shapes[0].points[2], (ToolPoint{89.75, 59.75}));
    EXPECT_TRUE(tool->busy());
    // Ends the gesture while the button is still down. The release after it must find no box to
    // commit.
    c->finishTool();
    EXPECT_FALSE(tool->busy());
    release({90.2, 60.2});
    EXPECT_EQ(steps(), before) << "a finished gesture commits nothing";
    EXPECT_EQ(bounds(), RectI(0, 0, 10, 10));
}

// Lasso

TEST_F(SelectionToolWindow, TheFreehandLassoSelectsWhatItCircles) {
    open(Tools::lasso);
    const int64_t before = steps();
    press({30.2, 30.2});
    drag({80.2, 30.2});
    // Three sides are drawn; the fourth, from (30, 70) back to the start, is closed by the tool at
    // the release.
    drag({80.2, 70.2});
    drag({30.2, 70.2});
    EXPECT_TRUE(tool->busy());
    release({30.2, 70.2});
    ASSERT_TRUE(held->selection);
    // (55, 50) is inside the outline from 30 to 80 and 30 to 70, and (90, 50) is to the right of
    // it.
    EXPECT_EQ(held->selection->at(55, 50), 255);
    EXPECT_EQ(held->selection->at(90, 50), 0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Lasso");

    // A click with Shift or Alt does nothing; a plain click deselects.
    const int64_t selected = steps();
    click({120.2, 40.2}, Qt::ShiftModifier);
    click({120.2, 40.2}, Qt::AltModifier);
    EXPECT_EQ(steps(), selected);
    click({120.2, 40.2});
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(undoTitle(), "Deselect");

    // A straight line has no inside: in new mode it lets a selection go as "Lasso".
    selectRect(RectI(20, 20, 30, 30));
    // The line below starts inside this selection. The lasso draws there, where a marquee would
    // move the outline.
    const int64_t line = steps();
    press({30.2, 30.2});
    drag({60.2, 60.2});
    drag({90.2, 90.2});
    release({90.2, 90.2});
    // The gesture counts as a drawn outline and not as a click, so the empty result replaces the
    // selection under the tool's own name.
    EXPECT_FALSE(held->selection);
    EXPECT_EQ(steps(), line + 1);
    EXPECT_EQ(undoTitle(), "Lasso");
    // And with nothing selected it makes no step.
    press({30.2, 30.2});
    drag({60.2, 60.2});
    drag({90.2, 90.2});
    release({90.2, 90.2});
    // The same line again, now with nothing to let go, so the count stays where the last one left
    // it.
    EXPECT_EQ(steps(), line + 1);
}

TEST_F(SelectionToolWindow, ThePolygonClosesWithinSevenPointsOfItsFirstCorner) {
    struct Case {
        double away;
        bool closes;
    };
    for (const Case k : {Case{7, true}, Case{7.9, true}, Case{8, false}}) {
        open(Tools::polyLasso);
        // The closing distance is measured on screen, so the offset is divided by the scale to
        // give document points.
        const double scale = c->viewScale();
        ASSERT_GT(scale, 0);
        click({30.2, 30.2});
        click({90.2, 30.2});
        click({90.2, 90.2});
        const int64_t before = steps();
        // Clicks to the right of the first corner. At 7.9 view points the click still closes the
        // polygon; at 8 it counts as a new corner.
        click({30.2 + k.away / scale, 30.2});
        // The cast is unchecked and holds because the field is a lasso's. The test needs the list
        // of corners, which the general tool type does not offer.
        auto& lasso = static_cast<LassoTool&>(*tool);
        if (k.closes) {
            EXPECT_TRUE(lasso.pts.empty()) << k.away;
            EXPECT_EQ(steps(), before + 1);
            EXPECT_EQ(undoTitle(), "Polygonal Lasso");
            ASSERT_TRUE(held->selection);
            // The triangle lies above the diagonal from (30, 30) to (90, 90): (80, 40) is inside
            // it and (40, 80) on the other side.
            EXPECT_EQ(held->selection->at(80, 40), 255);
            EXPECT_EQ(held->selection->at(40, 80), 0);
        } else {
            // Three corners plus the click that came too far away to close.
            EXPECT_EQ(lasso.pts.size(), 4u) << k.away << " points away adds a corner";
            EXPECT_EQ(steps(), before);
            EXPECT_TRUE(tool->busy());
        }
        closeAllPictures();
    }
}

TEST_F(SelectionToolWindow, ThePolygonClosesByReturnEnterOrADoubleClick) {
    enum class How { returnKey, enter, doubleClick };
    // Each way of closing runs on a fresh picture, so the final selection comes from that way
    // alone.
    for (How how : {How::returnKey, How::enter, How::doubleClick}) {
        open(Tools::polyLasso);
        auto& lasso = static_cast<LassoTool&>(*tool);
        click({30.2, 30.2});
        click({90.2, 30.2});
        if (how == How::doubleClick) {
            // With two corners a double click adds a third.
            mouse(QEvent::MouseButtonDblClick, {90.2, 90.2});
            release({90.2, 90.2});
            EXPECT_EQ(lasso.pts.size(), 3u);
            // Now three corners exist, so this double click closes the polygon. The probe at (80,
            // 40) is inside whether or not (60, 100) counts as a corner.
            mouse(QEvent::MouseButtonDblClick, {60.2, 100.2});
            release({60.2, 100.2});
        } else {
            // With two corners Return lets them go without a step.
            const int64_t none = steps();
            QTest::keyClick(c->canvas, Qt::Key_Return);
            EXPECT_TRUE(lasso.pts.empty());
            EXPECT_EQ(steps(), none);
            click({30.2, 30.2});
            click({90.2, 30.2});
            click({90.2, 90.2});
            // Qt tells the two keys apart: Key_Enter is the one on the number pad. Both must close
            // the polygon.
            QTest::keyClick(c->canvas, how == How::enter ? Qt::Key_Enter : Qt::Key_Return);
        }
        EXPECT_TRUE(lasso.pts.empty());
        EXPECT_FALSE(tool->busy());
        ASSERT_TRUE(held->selection);
        EXPECT_EQ(held->selection->at(80, 40), 255);
        EXPECT_EQ(undoTitle(), "Polygonal Lasso");
        closeAllPictures();
    }
}

TEST_F(SelectionToolWindow, DeleteAndEscTakeCornersBack) {
    open(Tools::polyLasso);
    auto& lasso = static_cast<LassoTool&>(*tool);
    // Placed away from the polygon, to show that neither taking corners back nor starting over
    // touches the existing selection.
    selectRect(RectI(0, 0, 10, 10));
    const int64_t before = steps();
    click({30.2, 30.2});
    click({90.2, 30.2});
    click({90.2, 90.2});
    QTest::keyClick(c->canvas, Qt::Key_Backspace);
    // Backspace takes one corner at a time, from the end. The remaining last corner must be the
    // second click.
    ASSERT_EQ(lasso.pts.size(), 2u);
    EXPECT_NEAR(lasso.pts[1].x, 90.2, 1e-6) << "the last corner went";
    EXPECT_NEAR(lasso.pts[1].y, 30.2, 1e-6);
    QTest::keyClick(c->canvas, Qt::Key_Delete);
    EXPECT_EQ(lasso.pts.size(), 1u);
    QTest::keyClick(c->canvas, Qt::Key_Backspace);
    EXPECT_TRUE(lasso.pts.empty());
    EXPECT_EQ(steps(), before);
    // Asks the tool directly, because the return value is what counts: false means the key was not
    // used.
    ToolKey del;
    del.code = ToolKey::Code::backspace;
    EXPECT_FALSE(tool->keyDown(del)) << "with no corners the canvas has the key";

    click({30.2, 30.2});
    click({90.2, 30.2});
    click({90.2, 90.2});
    QTest::keyClick(c->canvas, Qt::Key_Escape);
    // Esc drops the three corners at once, where Backspace would need three presses.
    EXPECT_TRUE(lasso.pts.empty());
    EXPECT_EQ(steps(), before);
    // The selection changes only when the polygon closes, so giving up before that leaves it as it
    // was.
    EXPECT_EQ(bounds(), RectI(0, 0, 10, 10)) << "starting over keeps the selection";
    ToolKey esc;
    esc.code = ToolKey::Code::escape;
    // With no polygon begun, Esc is not used either and is left to others.
    EXPECT_FALSE(tool->keyDown(esc));
}

TEST_F(SelectionToolWindow, ThePolygonKeepsTheModeOfItsFirstClick) {
    open(Tools::polyLasso);
    selectRect(RectI(0, 0, 10, 10));
    // Smooth edges off: coverage 0 or 255 only.
    options().antialias = false;
    // This first click has no key, so the polygon replaces the selection. Shift on the later
    // clicks comes too late to change that.
    click({30.2, 30.2});
    click({90.2, 30.2}, Qt::ShiftModifier);
    click({90.2, 90.2}, Qt::ShiftModifier);
    QTest::keyClick(c->canvas, Qt::Key_Return);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->at(5, 5), 0) << "a new polygon, not an added one";
    EXPECT_EQ(held->selection->at(80, 40), 255);
    EXPECT_EQ(levelsOf(*held->selection), (std::set<int>{0, 255}));

    // The other way round: Shift on the first click alone makes the whole polygon an added one.
    click({130.2, 30.2}, Qt::ShiftModifier);
    click({190.2, 30.2});
    click({160.7, 120.3});
    QTest::keyClick(c->canvas, Qt::Key_Return);
    EXPECT_EQ(held->selection->at(80, 40), 255) << "Shift on the first click adds";
    EXPECT_EQ(held->selection->at(160, 50), 255);
    EXPECT_EQ(levelsOf(*held->selection), (std::set<int>{0, 255}));

    options().antialias = true;
    click({130.2, 30.2});
    click({190.2, 30.2});
    click({160.7, 120.3});
    QTest::keyClick(c->canvas, Qt::Key_Return);
    // This third polygon began without Shift, so the first triangle is gone. The same corners were
    // added with hard edges before; now their slanted sides give partly selected pixels.
    EXPECT_EQ(held->selection->at(80, 40), 0);
    EXPECT_GT(levelsOf(*held->selection).size(), 2u) << "smooth edges";
}

TEST_F(SelectionToolWindow, TheLassoDrawsItsOutlineAndThePolygonItsClosingMark) {
    open(Tools::polyLasso);
    click({30.2, 30.2});
    click({90.2, 30.2});
    ToolOverlay overlay;
    // This view has no pointer position, as when the mouse is off the canvas, so the outline ends
    // at the last corner.
    tool->draw(overlay, OverlayView(1));
    // The outline is drawn twice, with a dashed white line over the first, and a handle on the
    // first corner marks where a click closes the polygon.
    ASSERT_EQ(overlay.shapes.size(), 3u);
    EXPECT_EQ(overlay.shapes[0].kind, OverlayShape::Kind::line);
    EXPECT_EQ(overlay.shapes[1].stroke, 0xFFFFFFFFu);
    EXPECT_TRUE(overlay.shapes[1].dashed);
    EXPECT_EQ(overlay.shapes[2].kind, OverlayShape::Kind::handles);
    ASSERT_EQ(overlay.shapes[2].points.size(), 1u);
    EXPECT_NEAR(overlay.shapes[2].points[0].x, 30.2, 1e-6);
    EXPECT_EQ(overlay.shapes[2].handleSize, 8);
    // Between clicks the last side runs to the pointer over the canvas.
    EXPECT_TRUE(tool->overlayFollowsPointer());
    ToolOverlay following;
    tool->draw(following, OverlayView(1, ToolPoint{140, 70}));
    // Two corners and the pointer at (140, 70), which is drawn as a third point without being
    // added to the polygon.
    ASSERT_EQ(following.shapes[0].points.size(), 3u);
    EXPECT_EQ(following.shapes[0].points[2].x, 140);
    EXPECT_EQ(following.shapes[0].points[2].y, 70);
    c->finishTool();
    EXPECT_FALSE(tool->busy());
    ToolOverlay none;
    tool->draw(none, OverlayView(1));
    // After finishTool no corners are left, so neither the outline nor the closing mark may
    // remain.
    EXPECT_TRUE(none.shapes.empty());
}
