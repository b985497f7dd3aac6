// The crop tool through a host that maps document pixels to view points as a
// canvas does (view = pan + doc x scale), and the Custom Ratio dialog's fields.
#include "VintorPicture/Shared/Tools/CropTool.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/CropRatioDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QLineEdit>

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// Stands in for the canvas and keeps records instead of showing anything: titles, toasts and turns
// go into vectors, redraws and rebuilds into counters. A test drives the tool with pointer events
// whose view points come from toView, then reads the tool's box, these records and the real
// document held here. Steps also go through to the document's own history, so a test can undo a
// crop.
class CropHost : public ToolHost {
public:
    // The layer is added before the history starts at "Open", so it belongs to the first state.
    // Steps made by a test are then counted from a picture that is already complete.
    explicit CropHost(int64_t w = 1000, int64_t h = 1000) : doc(w, h) {
        layer = doc.add(std::make_shared<RasterLayer>());
        doc.history().reset("Open");
    }
    Document& document() override { return doc; }
    uint32_t foreground() const override { return 0xFF000000; }
    uint32_t background() const override { return 0xFFFFFFFF; }
    // Written down and passed on: the list shows which steps the tool asked for, while the history
    // has to hold them as well because the apply test undoes the crop and reads undoTitle.
    void commit(const std::string& title) override {
        commits.push_back(title);
        doc.history().commit(title);
    }
    void redrawCanvas() override { ++redraws; }
    void pickColour(ToolPoint, bool) override {}

    ToolPoint toView(ToolPoint d) const override { return {panX + d.x * scale, panY + d.y * scale}; }
    ToolPoint toDoc(ToolPoint v) const override { return {(v.x - panX) / scale, (v.y - panY) / scale}; }
    double viewScale() const override { return scale; }
    // The distance is measured in view points, so the reach in document pixels shrinks as the
    // scale grows. At scale 2 it is just under 3.5 pixels: 301 against a target of 303 gives 2 x 2
    // = 4, below 7, and snaps. An unset target or guides switched off gives no snap.
    std::optional<double> snapTarget(double v, bool vertical, bool guides) const override {
        const std::optional<double>& target = vertical ? snapX : snapY;
        return guides && target && std::abs(v - *target) * scale < 7 ? target : std::nullopt;
    }
    void finishTool() override { ++finished; }
    void toast(const std::string& message, bool good) override { toasts.push_back({message, good}); }
    void cropDone() override { ++cropped; }
    // The turn is noted but not carried out, so the document keeps its pixels and size, and the
    // tests check the angle and flags that the tool hands over.
    void straighten(double degrees, bool contentAware, bool deleteOutside) override {
        straightened.push_back({degrees, contentAware, deleteOutside});
    }
    void rebuildOptions() override { ++rebuilds; }

    Document doc;
    std::shared_ptr<RasterLayer> layer;
    double panX = 10, panY = 20, scale = 2;
    std::optional<double> snapX, snapY;
    std::vector<std::string> commits;
    std::vector<std::pair<std::string, bool>> toasts;
    // The fields stand in the order of straighten's arguments, since the entries are built from a
    // plain braced list.
    struct Turn {
        double degrees;
        bool contentAware;
        bool deleteOutside;
    };
    std::vector<Turn> straightened;
    int redraws = 0, finished = 0, cropped = 0, rebuilds = 0;
};

// The comparison is exact, without a tolerance, so the expected boxes in these tests are numbers
// that a double gives exactly, such as whole pixels or 562.5.
struct CropBox {
    double l, t, r, b;
    bool operator==(const CropBox&) const = default;
};

// The test library uses this to print a box when a comparison fails; without it the message would
// show raw bytes. The loops over boxes also stream it to name the failing case.
std::ostream& operator<<(std::ostream& os, const CropBox& x) {
    return os << "(" << x.l << ", " << x.t << ")-(" << x.r << ", " << x.b << ")";
}

CropBox boxOf(const CropTool& tool) { return {tool.l, tool.t, tool.r, tool.b}; }

// Puts a box in place without a drag, past any rounding or ratio the tool would apply. The touched
// flag matters as much as the edges: a press inside a touched box moves it, while a press inside
// an untouched one starts a new box.
void setBox(CropTool& tool, CropBox box, bool touched = true) {
    tool.l = box.l, tool.t = box.t, tool.r = box.r, tool.b = box.b;
    tool.touched = touched;
}

// A pointer event at a document point, with its view point as the host maps it.
PointerInfo cropAt(const ToolHost& host, double x, double y, int64_t clicks = 1, bool shift = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = host.toView(p.doc);
    p.clicks = clicks;
    p.shift = shift;
    return p;
}

ToolKey cropKey(ToolKey::Code code) {
    ToolKey key;
    key.code = code;
    return key;
}

// The overlay's shapes of one kind, in order.
std::vector<OverlayShape> cropShapesOf(const ToolOverlay& overlay, OverlayShape::Kind kind) {
    std::vector<OverlayShape> found;
    for (const OverlayShape& shape : overlay.shapes)
        if (shape.kind == kind) found.push_back(shape);
    return found;
}

// The tool draws at the host's scale, yet the shapes come back in document coordinates. Tests that
// want view points have to map them through toView afterwards.
ToolOverlay cropOverlayOf(const CropTool& tool, const CropHost& host) {
    ToolOverlay overlay;
    tool.draw(overlay, OverlayView{host.scale});
    return overlay;
}

// The host is declared before the tool and so is destroyed after it. A test therefore has a living
// host until its tool is gone, unless it arranges otherwise, as the test with the gone host does.
struct CropToolTest : testing::Test {
    CropHost host;
    CropTool tool;

    // The handle must be set before reset, because reset takes the box from the host's document.
    // The other way round the box would stay at zero on all four sides.
    void SetUp() override {
        tool.host = host.handle();
        tool.reset();
    }
    PointerInfo at(double x, double y, int64_t clicks = 1, bool shift = false) const {
        return cropAt(host, x, y, clicks, shift);
    }
    // A whole gesture: press, a stop halfway, the end point, then release there, with shift held
    // throughout or not at all. The halfway stop gives the tool two moves, so the expected boxes
    // hold only if the second move replaces the result of the first instead of adding to it.
    void drag(double x0, double y0, double x1, double y1, bool shift = false) {
        tool.down(at(x0, y0, 1, shift));
        tool.move(at((x0 + x1) / 2, (y0 + y1) / 2, 1, shift), true);
        tool.move(at(x1, y1, 1, shift), true);
        tool.up(at(x1, y1, 1, shift));
    }
};

// Ratios

TEST_F(CropToolTest, EveryRatioEntryGivesItsAspectTurnedBySwap) {
    // Entry 1 takes its proportions from the picture, so the size is set to 400 x 300 to give 4 :
    // 3, which cannot be mistaken for the square that the default 1000 x 1000 would give.
    host.doc.setSize(400, 300);
    struct Case {
        int64_t ratio;
        double plain;
        double swapped;
    };
    // Swap turns a fixed ratio into its reciprocal, as in 5 : 7 becoming 7 : 5, or 1.4. Entry 0
    // stays 0, which means a free box, and entry 1 keeps the picture's own shape. The 1.5 of entry
    // 9 comes from the custom numbers, which start at 3 and 2.
    const Case cases[] = {
        {0, 0, 0},          {1, 4.0 / 3, 4.0 / 3}, {2, 1, 1},          {3, 0.8, 1.25},
        {4, 5.0 / 7, 1.4},  {5, 2.0 / 3, 1.5},     {6, 0.75, 4.0 / 3}, {7, 16.0 / 9, 9.0 / 16},
        {8, 1.6, 0.625},    {9, 1.5, 2.0 / 3},
    };
    for (const Case& c : cases) {
        tool.ratio = c.ratio;
        tool.swap = false;
        EXPECT_DOUBLE_EQ(tool.aspect(), c.plain) << CropTool::ratios[size_t(c.ratio)].label;
        tool.swap = true;
        EXPECT_DOUBLE_EQ(tool.aspect(), c.swapped) << CropTool::ratios[size_t(c.ratio)].label;
    }
    EXPECT_STREQ(CropTool::ratios[2].label, "1 : 1  Square");
    EXPECT_STREQ(CropTool::ratios[9].label, "Custom\u2026");
}

TEST_F(CropToolTest, ResetFitsTheWholePictureToTheRatio) {
    // At 16 : 9 the width is the limit: 1000 x 9 / 16 = 562.5 high. Swapped, the height is the
    // limit and the width becomes 562.5. The box starts at the top left, its fraction is kept, and
    // fitting it does not count as touching it.
    tool.ratio = 7;
    tool.reset();
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 562.5}));
    tool.swap = true;
    tool.reset();
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 562.5, 1000}));
    EXPECT_FALSE(tool.busy());

    // The picture's own proportions, whatever swap says.
    host.doc.setSize(400, 300);
    // Swap is still on from the step above, which is what makes this check mean something: the box
    // is 400 x 300 and not turned upright.
    tool.ratio = 1;
    tool.reset();
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 400, 300}));
}

TEST_F(CropToolTest, SetRatioRaisesTinySidesAndChoosesTheCustomEntry) {
    // Zero and a negative side are both raised to 0.01, so the ratio can be divided without
    // trouble. Two equal sides give 1 : 1, which leaves the box on this square picture as it was.
    tool.setRatio(0, -5);
    EXPECT_EQ(tool.ratio, CropTool::customRatio);
    EXPECT_DOUBLE_EQ(tool.customW, 0.01);
    EXPECT_DOUBLE_EQ(tool.customH, 0.01);
    EXPECT_TRUE(tool.touched);

    tool.setRatio(4, 1);
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 250}));

    // The new ratio is fitted into the present 1000 x 250 box and not into the picture, which
    // would have given 1000 x 1000. Choosing ratios one after another can therefore shrink the box
    // until a reset.
    tool.chooseRatio(2);
    EXPECT_EQ(tool.ratio, 2);
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 250, 250}));
}

// Drawing a new box

TEST_F(CropToolTest, PressInsideTheUntouchedBoxDrawsANewOne) {
    // The untouched box covers the whole picture, so this press is inside it and would be a move
    // if the tool went by position alone. The start is rounded to whole pixels: 100.4 becomes 100
    // and 200.6 becomes 201.
    drag(100.4, 200.6, 300, 250);
    EXPECT_EQ(boxOf(tool), (CropBox{100, 201, 300, 250}));
    EXPECT_TRUE(tool.busy());
    EXPECT_EQ(tool.grab, CropTool::none);
}

TEST_F(CropToolTest, NewBoxKeepsTheRatioAndRunsTowardsThePointer) {
    struct Case {
        int64_t ratio;
        double x0, y0, x1, y1;
        CropBox box;
    };
    // The pressed corner stays put and the shorter reach decides. From (500, 500) to (300, 450)
    // the reaches are 200 and 50, so the square is 50 wide and grows up and left. At 16 : 9,
    // reaches of 160 and 900 give 160 x 90.
    const Case cases[] = {
        // Too wide for a square: the width follows the height.
        {2, 500, 500, 300, 450, {450, 450, 500, 500}},
        // Too tall: the height follows the width.
        {2, 100, 100, 150, 400, {100, 100, 150, 150}},
        {7, 10, 10, 170, 910, {10, 10, 170, 100}},
        {0, 600, 600, 550, 700, {550, 600, 600, 700}},
    };
    for (const Case& c : cases) {
        tool.ratio = c.ratio;
        // Reset also clears the touched flag left by the previous case. Without it, a press inside
        // the last box would move that box instead of drawing a new one.
        tool.reset();
        drag(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(boxOf(tool), c.box) << "ratio " << c.ratio;
    }
}

TEST_F(CropToolTest, ShiftDoesNotConstrainTheBox) {
    // A square would be 100 x 100 here; the full 300 x 100 shows that shift is left out of
    // account.
    drag(100, 100, 400, 200, true);
    EXPECT_EQ(boxOf(tool), (CropBox{100, 100, 400, 200}));
}

TEST_F(CropToolTest, AClickOutsideTheBoxChangesNothing) {
    setBox(tool, {100, 100, 200, 200});
    // 1.5 pixels at scale 2 is 3 view points: not yet a drag.
    drag(500, 500, 501.5, 500);
    // The press outside starts a new box, so the old edges have to be put back along with the
    // touched flag. Losing the flag would make the next press inside draw instead of move.
    EXPECT_EQ(boxOf(tool), (CropBox{100, 100, 200, 200}));
    EXPECT_TRUE(tool.touched);

    // A drag whose box stays under 4 view points high is taken back too.
    drag(500, 500, 600, 501);
    EXPECT_EQ(boxOf(tool), (CropBox{100, 100, 200, 200}));
    EXPECT_TRUE(tool.touched);
}

TEST_F(CropToolTest, ATakenBackClickLeavesAnUntouchedBoxUntouched) {
    drag(500, 500, 501, 500);
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 1000}));
    EXPECT_FALSE(tool.busy());
}

// Handles and moving

TEST_F(CropToolTest, HitFindsHandlesWithin11ViewPointsThenInsideAndOutside) {
    // Handles are numbered clockwise from the top left, with corners even and edge middles odd: 2
    // is the top right, 5 the bottom middle, 7 the left middle. The limit is exclusive, so 10.9
    // view points away is a hit and exactly 11 is not. The handle is tried before the inside, as
    // (200, 200) lies on the box itself.
    setBox(tool, {100, 100, 300, 200});
    const ToolPoint topRight = host.toView({300, 100});
    EXPECT_EQ(tool.hit({topRight.x + 10.9, topRight.y}), 2);
    EXPECT_EQ(tool.hit({topRight.x + 11, topRight.y}), CropTool::outside);
    EXPECT_EQ(tool.hit(host.toView({200, 200})), 5);
    EXPECT_EQ(tool.hit(host.toView({100, 150})), 7);
    EXPECT_EQ(tool.hit(host.toView({150, 130})), CropTool::inside);
    EXPECT_EQ(tool.hit(host.toView({150, 300})), CropTool::outside);
    const auto handles = tool.handles();
    EXPECT_EQ(handles[4], host.toView({300, 200}));
    EXPECT_EQ(handles[1], host.toView({200, 100}));
}

TEST_F(CropToolTest, HandleDragsMoveTheirEdges) {
    struct Case {
        int64_t ratio;
        ToolPoint handle, to;
        CropBox box;
    };
    // A free edge takes one coordinate of the pointer, so the 999 in the third case is ignored.
    // With 16 : 9, pulling the right edge to 420 makes the box 320 wide and 320 x 9 / 16 = 180
    // high, 90 either side of 150. The square corner reaches 260 across but 150 up, so 150 is used
    // for both.
    const Case cases[] = {
        {0, {300, 200}, {500.4, 400.6}, {100, 100, 500, 401}},
        {0, {100, 100}, {50, 60}, {50, 60, 300, 200}},
        {0, {200, 100}, {999, 40}, {100, 40, 300, 200}},
        // An edge stops a pixel short of the opposite one.
        {0, {100, 150}, {900, 150}, {299, 100, 300, 200}},
        {0, {200, 200}, {200, -50}, {100, 100, 300, 101}},
        // 16 : 9: the right edge carries the height, centred on the old middle.
        {7, {300, 150}, {420, 150}, {100, 150 - 90, 420, 150 + 90}},
        // The top edge carries the width, centred on the old middle.
        {7, {200, 100}, {200, 20}, {200 - 160, 20, 200 + 160, 200}},
        // A corner keeps the opposite corner.
        {2, {100, 100}, {40, 50}, {150, 50, 300, 200}},
    };
    for (const Case& c : cases) {
        tool.ratio = c.ratio;
        setBox(tool, {100, 100, 300, 200});
        drag(c.handle.x, c.handle.y, c.to.x, c.to.y);
        EXPECT_EQ(boxOf(tool), c.box) << "handle at " << c.handle.x << ", " << c.handle.y;
    }
}

TEST_F(CropToolTest, HandlesSnapButMovingDoesNot) {
    // The pointer stops at 301, two pixels or four view points from the target, so the edge jumps
    // on to 303. The plain drag would have left it at 301.
    host.snapX = 303;
    setBox(tool, {100, 100, 300, 200});
    drag(300, 150, 301, 150);
    EXPECT_EQ(tool.r, 303);

    // The pointer ends 0.6 pixels from this target, well within reach, so a snapping move would
    // show. The shift of (1.4, 0.5) becomes (1, 1) instead.
    host.snapX = 152;
    setBox(tool, {100, 100, 300, 200});
    drag(150, 150, 151.4, 150.5);
    // The shift is rounded half away from zero, and ignores the snap target.
    EXPECT_EQ(boxOf(tool), (CropBox{101, 101, 301, 201}));
}

TEST_F(CropToolTest, MovingTheBoxBeyondThePictureIsAllowed) {
    // The shift is (-300, -200), and the box keeps its size of 200 x 100 while it leaves the
    // picture; nothing holds it at the edge.
    setBox(tool, {100, 100, 300, 200});
    drag(200, 150, -100, -50);
    EXPECT_EQ(boxOf(tool), (CropBox{-200, -100, 0, 0}));
}

// Applying

TEST_F(CropToolTest, ApplyMakesTheBoxTheCanvasAsOneCropStep) {
    // One red pixel marks the corner where the box will start. Finding it at (0, 0) afterwards
    // proves that the layer's pixels were shifted with the canvas and not just cut to the new
    // size.
    host.layer->pixels->fill(RectI(0, 0, 1000, 1000), 0xFF112233);
    host.layer->pixels->fill(RectI(110, 120, 1, 1), 0xFFFF0000);
    const int64_t steps = host.doc.history().position();
    setBox(tool, {110, 120, 410, 320});
    EXPECT_TRUE(tool.keyDown(cropKey(ToolKey::Code::returnKey)));

    EXPECT_EQ(host.doc.width(), 300);
    EXPECT_EQ(host.doc.height(), 200);
    EXPECT_EQ(host.layer->pixels->get(0, 0), 0xFFFF0000);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Crop"});
    EXPECT_EQ(host.doc.history().position(), steps + 1);
    EXPECT_EQ(host.doc.history().undoTitle(), "Crop");
    EXPECT_EQ(host.finished, 1);
    EXPECT_EQ(host.cropped, 1);
    // The tool starts over on the new canvas.
    EXPECT_FALSE(tool.busy());
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 300, 200}));

    ASSERT_TRUE(host.doc.history().undo());
    EXPECT_EQ(host.doc.width(), 1000);
    EXPECT_EQ(host.doc.height(), 1000);
}

TEST_F(CropToolTest, ABoxReachingBeyondThePictureGrowsTheCanvas) {
    host.layer->pixels->fill(RectI(0, 0, 1000, 1000), 0xFF112233);
    // This box is exactly as large as the picture but shifted, so it must count as a crop although
    // width and height do not change. The old pixel (0, 0) moves to (100, 50), and the strip taken
    // in from outside is transparent.
    setBox(tool, {-100, -50, 900, 950});
    tool.apply();
    EXPECT_EQ(host.doc.width(), 1000);
    EXPECT_EQ(host.doc.height(), 1000);
    EXPECT_EQ(host.layer->pixels->get(0, 0), 0u);
    EXPECT_EQ(host.layer->pixels->get(100, 50), 0xFF112233);
    EXPECT_EQ(host.commits.size(), 1u);
}

TEST_F(CropToolTest, ApplyRoundsEdgesHalvesToEven) {
    // The edges are rounded, not the size. The height tells the rules apart: 20.5 and 31.5 become
    // 20 and 32, giving 12, where rounding halves upwards would give 21 and 32, or 11.
    setBox(tool, {10.5, 20.5, 20.5, 31.5});
    tool.apply();
    // 10.5 -> 10, 20.5 -> 20, 31.5 -> 32.
    EXPECT_EQ(host.doc.width(), 10);
    EXPECT_EQ(host.doc.height(), 12);
}

TEST_F(CropToolTest, AWholePictureOrEmptyBoxOnlyStartsOver) {
    // What counts is the box after rounding. The second one becomes 0 to 1000 and is the whole
    // picture again; the third becomes 5 to 5, so it has no width and there is nothing to crop to.
    const CropBox boxes[] = {{0, 0, 1000, 1000}, {0.4, 0, 1000.4, 1000}, {5, 5, 5.2, 300}};
    for (const CropBox& box : boxes) {
        setBox(tool, box);
        tool.apply();
        EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 1000})) << box;
        EXPECT_FALSE(tool.busy());
    }
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.doc.width(), 1000);
}

TEST_F(CropToolTest, ATooBigCanvasIsRefusedAndTheBoxStays) {
    // The second box has edges far beyond what a 64-bit integer can hold, so its size has to be
    // judged before any conversion. A refusal is a toast marked as bad, and the box stays touched
    // so that the user can correct it.
    const CropBox boxes[] = {{0, 0, 20001, 20000}, {-1e300, -1e300, 1e300, 1e300}};
    for (const CropBox& box : boxes) {
        host.toasts.clear();
        setBox(tool, box);
        tool.apply();
        ASSERT_EQ(host.toasts.size(), 1u) << box;
        EXPECT_EQ(host.toasts[0].first, "That canvas would be too big.");
        EXPECT_FALSE(host.toasts[0].second);
        EXPECT_EQ(boxOf(tool), box);
        EXPECT_TRUE(tool.busy());
    }
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.doc.width(), 1000);

    // Just at the limit it crops.
    setBox(tool, {0, 0, 20000, 20000});
    tool.apply();
    EXPECT_EQ(host.doc.width(), 20000);
}

TEST_F(CropToolTest, ADoubleClickInsideATouchedBoxCrops) {
    // A press and release without movement leaves a touched box alone, so the second click still
    // finds it. The crop depends on the click count of the event, not on two presses in a row.
    setBox(tool, {100, 100, 300, 200});
    tool.down(at(150, 150));
    tool.up(at(150, 150));
    EXPECT_TRUE(host.commits.empty());
    tool.down(at(150, 150, 2));
    tool.up(at(150, 150, 2));
    EXPECT_EQ(host.commits, std::vector<std::string>{"Crop"});
    EXPECT_EQ(host.doc.width(), 200);

    // On an untouched box a double-click is only a click.
    tool.down(at(50, 50, 2));
    tool.up(at(50, 50, 2));
    EXPECT_EQ(host.commits.size(), 1u);
}

// Keys and abandoning

TEST_F(CropToolTest, KeysApplyStartOverOrPassOn) {
    // With nothing under way Escape is reported as unused, so another part of the program may act
    // on it. Once a box has been touched the key belongs to the tool, which starts over.
    EXPECT_FALSE(tool.keyDown(cropKey(ToolKey::Code::escape)));
    EXPECT_FALSE(tool.keyDown(cropKey(ToolKey::Code::other)));

    setBox(tool, {100, 100, 300, 200});
    EXPECT_TRUE(tool.keyDown(cropKey(ToolKey::Code::escape)));
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 1000}));
    EXPECT_FALSE(tool.busy());
    EXPECT_TRUE(host.commits.empty());

    setBox(tool, {100, 100, 300, 200});
    EXPECT_TRUE(tool.keyDown(cropKey(ToolKey::Code::enter)));
    EXPECT_EQ(host.commits, std::vector<std::string>{"Crop"});
    // Return on a box that crops nothing is still used.
    EXPECT_TRUE(tool.keyDown(cropKey(ToolKey::Code::returnKey)));
    EXPECT_EQ(host.commits.size(), 1u);
}

TEST_F(CropToolTest, FinishAndDeactivateAbandonWithoutAStep) {
    setBox(tool, {100, 100, 300, 200});
    tool.finish();
    EXPECT_FALSE(tool.busy());

    // The tool is put away while the button is still down. The grab must be let go as well, or
    // later moves would go on dragging a box that has been abandoned. The redraw count is taken
    // after the press, so the increase comes from deactivate.
    setBox(tool, {100, 100, 300, 200});
    tool.down(at(150, 150));
    const int redraws = host.redraws;
    tool.deactivate();
    EXPECT_FALSE(tool.busy());
    EXPECT_EQ(tool.grab, CropTool::none);
    EXPECT_GT(host.redraws, redraws);
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.doc.width(), 1000);
}

TEST(CropToolAlone, WithoutAHostNothingHappens) {
    CropTool tool;
    // With no host there is no mapping between the two coordinate systems, so both points are
    // given the same values.
    auto pointer = [](double x, double y) {
        PointerInfo p;
        p.doc = p.view = {x, y};
        return p;
    };
    tool.reset();
    tool.down(pointer(10, 10));
    tool.move(pointer(50, 50), true);
    tool.up(pointer(50, 50));
    tool.apply();
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 0, 0}));
    EXPECT_EQ(tool.hit({0, 0}), CropTool::outside);
    ToolOverlay overlay;
    tool.draw(overlay, OverlayView{});
    EXPECT_TRUE(overlay.shapes.empty());
    EXPECT_EQ(tool.id, "crop");
    EXPECT_EQ(tool.key, "C");
    EXPECT_EQ(tool.cursor(), ToolCursor::crosshair);
}

TEST(CropToolAlone, AGoneHostIsNoHost) {
    CropTool tool;
    {
        // The host dies at the end of this block while the tool still has its handle. The handle
        // is weak, so the gesture that follows finds no host and leaves the box from the last
        // reset as it was.
        CropHost host;
        tool.host = host.handle();
        tool.reset();
        EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 1000}));
    }
    PointerInfo p;
    p.doc = p.view = {100, 100};
    tool.down(p);
    p.doc = p.view = {400, 400};
    tool.move(p, true);
    tool.up(p);
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 1000}));
    EXPECT_FALSE(tool.busy());
}

// Straightening

TEST_F(CropToolTest, AStraighteningLineTurnsThePictureByItsAngle) {
    // The line starts at (100, 100) and is released at (200, 200), which is 100 across and 100
    // down, hence 45 degrees. The move to (200, 110) affects the drawing but not the result: the
    // release point decides.
    tool.straightening = true;
    tool.contentAware = true;
    tool.down(at(100, 100));
    tool.move(at(200, 110), true);
    // The line being drawn: a black line under white dashes.
    const auto lines = cropShapesOf(cropOverlayOf(tool, host), OverlayShape::Kind::line);
    // The thirds of the box are lines too, so the straightening line is looked for in the last two
    // places. The count has to be asserted first, as size() - 2 would wrap round on a shorter
    // list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].points, (std::vector<ToolPoint>{{100, 100}, {200, 110}}));
    EXPECT_EQ(lines[lines.size() - 2].stroke, 0xFF000000u);
    EXPECT_TRUE(lines.back().dashed);
    tool.up(at(200, 200));
    ASSERT_EQ(host.straightened.size(), 1u);
    EXPECT_DOUBLE_EQ(host.straightened[0].degrees, 45);
    EXPECT_TRUE(host.straightened[0].contentAware);
    EXPECT_TRUE(host.straightened[0].deleteOutside);
    EXPECT_FALSE(tool.straightening);
    EXPECT_EQ(host.rebuilds, 1);

    // 3.9 pixels at scale 2 is under 8 view points.
    tool.straightening = true;
    tool.down(at(100, 100));
    tool.up(at(100, 103.9));
    // The line is dropped, but the mode still ends and the options are rebuilt a second time. A
    // stray click therefore switches straightening off as well.
    EXPECT_EQ(host.straightened.size(), 1u);
    EXPECT_EQ(host.rebuilds, 2);
    EXPECT_FALSE(tool.straightening);
}

// Overlay

TEST_F(CropToolTest, TheOverlayShadesThirdsOutlinesAndHandlesTheBox) {
    setBox(tool, {100, 100, 400, 250});
    const ToolOverlay overlay = cropOverlayOf(tool, host);
    // Expected values below are in view points: with scale 2 and pan (10, 20) the box edges 100,
    // 100, 400 and 250 become 210, 220, 810 and 520.
    auto inView = [this](const std::vector<ToolPoint>& points) {
        std::vector<ToolPoint> mapped;
        for (const ToolPoint& p : points) mapped.push_back(host.toView(p));
        return mapped;
    };

    // Everything outside the box is shaded.
    const auto shades = cropShapesOf(overlay, OverlayShape::Kind::shade);
    ASSERT_EQ(shades.size(), 1u);
    EXPECT_EQ(inView(shades[0].points), (std::vector<ToolPoint>{{210, 220}, {810, 220}, {810, 520}, {210, 520}}));
    EXPECT_EQ(shades[0].fill, 0x990A0C10u);
    EXPECT_EQ(shades[0].stroke >> 24, 0u);

    // The thirds: the two upright ones, then the two level ones.
    const auto lines = cropShapesOf(overlay, OverlayShape::Kind::line);
    // The box is 300 x 150, so the thirds lie at x = 200 and 300 and at y = 150 and 200, or 410,
    // 610, 320 and 420 in the view. Checking the front of one line and the back of the next covers
    // both ends.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(inView(lines[0].points).front(), (ToolPoint{410, 220}));
    EXPECT_EQ(inView(lines[1].points).back(), (ToolPoint{610, 520}));
    EXPECT_EQ(inView(lines[2].points).front(), (ToolPoint{210, 320}));
    EXPECT_EQ(inView(lines[3].points).back(), (ToolPoint{810, 420}));
    for (const OverlayShape& line : lines) {
        EXPECT_EQ(line.stroke, 0x6EFFFFFFu);
        EXPECT_EQ(line.width, 1);
    }

    // The box outline: black under white dashes.
    const auto outlines = cropShapesOf(overlay, OverlayShape::Kind::polygon);
    ASSERT_EQ(outlines.size(), 2u);
    EXPECT_EQ(outlines[0].points, shades[0].points);
    EXPECT_EQ(outlines[0].stroke, 0xFF000000u);
    EXPECT_FALSE(outlines[0].dashed);
    EXPECT_EQ(outlines[1].points, shades[0].points);
    EXPECT_EQ(outlines[1].stroke, 0xFFFFFFFFu);
    EXPECT_TRUE(outlines[1].dashed);

    // Eight white 8-point squares outlined black, on the handle points.
    const auto handles = cropShapesOf(overlay, OverlayShape::Kind::handles);
    ASSERT_EQ(handles.size(), 1u);
    ASSERT_EQ(handles[0].points.size(), 8u);
    EXPECT_EQ(host.toView(handles[0].points[0]), (ToolPoint{210, 220}));
    EXPECT_EQ(host.toView(handles[0].points[3]), (ToolPoint{810, 370}));
    const auto points = tool.handles();
    EXPECT_EQ(inView(handles[0].points), std::vector<ToolPoint>(points.begin(), points.end()));
    EXPECT_EQ(handles[0].handleSize, 8);
    EXPECT_EQ(handles[0].fill, 0xFFFFFFFFu);
    EXPECT_EQ(handles[0].stroke, 0xFF000000u);
    // The handles come after the shade, so they are not covered by it.
    EXPECT_EQ(overlay.shapes.back().kind, OverlayShape::Kind::handles);

    // A box without width is drawn as the whole picture.
    setBox(tool, {5, 5, 5, 5});
    const auto whole = cropShapesOf(cropOverlayOf(tool, host), OverlayShape::Kind::shade);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(inView(whole[0].points), (std::vector<ToolPoint>{{10, 20}, {2010, 20}, {2010, 2020}, {10, 2020}}));
}

// Custom ratio text

TEST(CropRatioText, FieldsReadTrimmedWithCommasAndInRange) {
    struct Case {
        const char* w;
        const char* h;
        std::optional<std::pair<double, double>> result;
    };
    // A comma is read as a decimal point, so "1,2,3" has two points and fails. The whole text must
    // be a number once blanks at its ends are gone, and the limits 0.01 and 100 are themselves
    // allowed. One bad field rejects the pair.
    const Case cases[] = {
        {"3", "2", std::make_pair(3.0, 2.0)},
        {" 2,5\t", "\n1.25 ", std::make_pair(2.5, 1.25)},
        {"0.01", "100", std::make_pair(0.01, 100.0)},
        {"+4", "1e1", std::make_pair(4.0, 10.0)},
        {"0", "2", std::nullopt},
        {"0.009", "2", std::nullopt},
        {"2", "100.5", std::nullopt},
        {"-3", "2", std::nullopt},
        {"", "2", std::nullopt},
        {"2", "   ", std::nullopt},
        {"3x", "2", std::nullopt},
        {"3 4", "2", std::nullopt},
        {"1,2,3", "2", std::nullopt},
        {"nan", "2", std::nullopt},
        {"inf", "2", std::nullopt},
        {"++3", "2", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCropRatio(c.w, c.h), c.result) << c.w << " : " << c.h;
}

TEST(CropRatioText, ValuesAreWrittenLikeGeneralFormat) {
    // At most six significant digits and no trailing zeros, so a third of two is shortened to
    // 0.666667 and does not come back as quite the same number when read again.
    EXPECT_EQ(formatCropRatio(3), "3");
    EXPECT_EQ(formatCropRatio(1.5), "1.5");
    EXPECT_EQ(formatCropRatio(0.01), "0.01");
    EXPECT_EQ(formatCropRatio(2.0 / 3), "0.666667");
    EXPECT_EQ(formatCropRatio(100), "100");
}

struct CropRatioDialogTest : testing::Test {
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        // These settings are shared by the whole test program, and a prepared hook may refer to
        // local variables of its test. Clearing them before and after keeps a hook from running
        // once those variables are gone.
        UIAnswers::prepared<CropRatioDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
};

TEST_F(CropRatioDialogTest, GoodNumbersAreHandedOn) {
    std::vector<std::string> shown;
    // The hook plays the user: it gets the form with its fields already filled, types into them
    // and presses a button. The noted text shows what the dialog offered at first, and run then
    // hands on the numbers as read, 16 and 9.5.
    UIAnswers::prepared<CropRatioDialog::Prepare>() = [&shown](CropRatioDialog::Form& form) {
        shown.push_back(form.width->text().toStdString() + ":" + form.height->text().toStdString());
        form.width->setText(" 16 ");
        form.height->setText("9,5");
        form.ok();
    };
    std::optional<std::pair<double, double>> got;
    EXPECT_TRUE(CropRatioDialog::run(3, 2.5, [&got](double w, double h) { got = std::make_pair(w, h); }));
    EXPECT_EQ(shown, std::vector<std::string>{"3:2.5"});
    EXPECT_EQ(got, std::make_pair(16.0, 9.5));
}

TEST_F(CropRatioDialogTest, BadNumbersAskAgainWithWhatWasTypedUntilCancel) {
    std::vector<std::string> shown;
    // The hook runs for both rounds. The first time it enters a zero and accepts, which is refused
    // with a message; the second time it finds that same "0" still in the field and cancels, so
    // the callback is not called.
    UIAnswers::prepared<CropRatioDialog::Prepare>() = [&shown](CropRatioDialog::Form& form) {
        shown.push_back(form.width->text().toStdString());
        if (shown.size() == 1) {
            form.width->setText("0");
            form.ok();
        } else {
            form.cancel();
        }
    };
    UIAnswers::queued = {0};
    bool called = false;
    EXPECT_FALSE(CropRatioDialog::run(3, 2, [&called](double, double) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_EQ(shown, (std::vector<std::string>{"3", "0"}));
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Please check the numbers."});
}

TEST_F(CropRatioDialogTest, AskSetsTheToolsRatioOnlyWhenAccepted) {
    CropHost host;
    CropTool tool;
    tool.host = host.handle();
    tool.reset();
    std::vector<std::string> shown;
    bool accept = false;
    // The form shows 3 : 2 on both occasions, although 4 and 1 were typed before the first cancel.
    // A cancelled dialog thus leaves the tool's custom numbers alone as well as its ratio.
    // Accepting 4 : 1 then fits a 1000 x 250 box.
    UIAnswers::prepared<CropRatioDialog::Prepare>() = [&](CropRatioDialog::Form& form) {
        shown.push_back(form.width->text().toStdString() + ":" + form.height->text().toStdString());
        form.width->setText("4");
        form.height->setText("1");
        accept ? form.ok() : form.cancel();
    };
    EXPECT_FALSE(CropRatioDialog::ask(tool));
    EXPECT_EQ(tool.ratio, 0);
    EXPECT_FALSE(tool.busy());

    accept = true;
    EXPECT_TRUE(CropRatioDialog::ask(tool));
    EXPECT_EQ(shown, (std::vector<std::string>{"3:2", "3:2"}));
    EXPECT_EQ(tool.ratio, CropTool::customRatio);
    EXPECT_EQ(boxOf(tool), (CropBox{0, 0, 1000, 250}));
}

} // namespace
