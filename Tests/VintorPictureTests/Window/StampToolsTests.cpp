// The Clone Stamp, the Pattern Stamp and the History Brush driven through
// their pointer methods on a real window: where they copy from, what they
// paint on masks, their refusals and the one step per stroke.

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Puts the pointer at the same coordinates in the document and in the view, so a test can name
// canvas pixels directly. The option flag stands for the Alt key.
PointerInfo stampAt(double x, double y, bool option = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = {x, y};
    p.option = option;
    return p;
}

// Every pixel names its own place, so a copied pixel tells where it came from.
uint32_t stampOrigin(int64_t x, int64_t y) { return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | 0x5A; }

// A 5 x 3 pattern of distinct opaque colours.
uint32_t stampPatternPixel(int64_t col, int64_t row) {
    // With columns 0 to 4 and rows 0 to 2 both products stop at 200, so red and green stay within
    // their bytes and all fifteen colours differ.
    return 0xFF000000u | uint32_t(col * 50) << 16 | uint32_t(row * 100) << 8 | 0x20;
}

// Pixel for pixel over the canvas, whatever tiles hold them.
bool stampSamePixels(const Tiles& a, const Tiles& b) {
    // The limits match the canvas that open() makes. Reading through get() compares values only,
    // so a tile that is absent and one filled with the same value count as equal.
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 200; ++x)
            if (a.get(x, y) != b.get(x, y)) return false;
    return true;
}

// Holds one picture window and the document behind it. A test calls open(), then use() to select a
// tool with a known brush, then sends pointer events straight to the tool and reads the outcome
// from the pixels, the history position and the status bar. open() has to come first, because the
// other helpers go through held or c.
class StampToolsWindow : public ::testing::Test {
protected:
    void TearDown() override {
        // Runs even after a failed ASSERT in the test body, so no window and no test pattern
        // library is carried into the next test.
        closeAllPictures();
        PatternLibrary::setLibraryForTesting(std::nullopt);
    }

    // A window over one raster layer, 200 x 100, each pixel naming its place
    // (or all one colour when given).
    void open(std::optional<uint32_t> fill = std::nullopt) {
        auto doc = std::make_shared<Document>(200, 100);
        auto layer = std::make_shared<RasterLayer>();
        // Coordinates stay below 200 and 100, so the byte masks in stampOrigin cut nothing off and
        // no two pixels share a value.
        for (int64_t y = 0; y < 100; ++y)
            for (int64_t x = 0; x < 200; ++x) layer->pixels->set(x, y, fill ? *fill : stampOrigin(x, y));
        doc->layers = {layer};
        layer->id = doc->newId();
        doc->active = layer;
        // Done once the layer is in place and has its id, so the first state already contains it.
        // The position is 0 from here, which lets steps() count the commits a test makes.
        doc->history().reset("New");
        // The test and the window share this one document, so changes made by a tool can be read
        // here without asking the window.
        held = doc;
        c = openInWindow(std::make_unique<PictureDocument>(doc))->pictureController();
        c->setForeColour(0xFF000000);
        c->setBackColour(0xFFFFFFFF);
    }

    template <class T>
    std::shared_ptr<T> use(ToolId field) {
        auto tool = std::dynamic_pointer_cast<T>(c->toolByField(field));
        EXPECT_TRUE(tool);
        c->selectTool(tool.get());
        // A hard brush: the dab's middle takes the copied pixel whole.
        tool->brush.size = 9;
        tool->brush.hardness = 1;
        tool->brush.opacity = 1;
        tool->brush.flow = 1;
        return tool;
    }

    // A whole stroke of one dab: down and up at the same point with no move between. With option
    // set it picks the Clone Stamp's source instead of painting.
    void click(PaintTool& tool, double x, double y, bool option = false) {
        tool.down(stampAt(x, y, option));
        tool.up(stampAt(x, y, option));
    }

    // The cast is unchecked, so the active layer must be a raster layer. The reference is to the
    // live pixels; a test that needs the earlier state takes a snapshot() before the stroke.
    Tiles& pixels() { return *std::static_pointer_cast<RasterLayer>(held->active)->pixels; }
    // This is a position and not a total: an undo lowers it, and a stroke after the undo raises it
    // again.
    int64_t steps() const { return held->history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }

    std::shared_ptr<Document> held;
    PictureWindowController* c = nullptr;
};

} // namespace

// Clone Stamp

TEST_F(StampToolsWindow, AltClickSetsTheSourceAndAPlainClickWithoutOneIsRefused) {
    open();
    auto stamp = use<StampTool>(Tools::stamp);
    // The refusal depends on there being no source, so any source the tool may hold is dropped
    // first.
    stamp->source.reset();
    const auto before = pixels().snapshot();

    click(*stamp, 60.5, 40.5);
    EXPECT_EQ(message(), "Hold Alt and click the spot to copy from first.");
    // A refused press must not leave a stroke open, or later moves would still be taken as part of
    // it.
    EXPECT_FALSE(stamp->busy());

    click(*stamp, 40.3, 30.7, true);
    ASSERT_TRUE(stamp->source);
    // The source keeps its fractions. Rounding is left until pixels are copied, and the offset
    // stays unset until a painting stroke gives its other end.
    EXPECT_EQ(*stamp->source, (ToolPoint{40.3, 30.7}));
    EXPECT_FALSE(stamp->haveOffset);
    EXPECT_EQ(message(), "Copying from here. Now paint where it should go.");

    EXPECT_TRUE(stampSamePixels(pixels(), *before));
    EXPECT_EQ(steps(), 0);
}

// The offset is the stroke's start minus the source: (130.5, 60.5) less (40.5, 30.5) is (90, 30).
// The second stroke at (150.5, 70.5) reads pixel (60, 40) when that offset is kept, and (40, 30)
// when the stroke fixes a new one.
TEST_F(StampToolsWindow, AlignedKeepsTheOffsetAcrossStrokesAndOffStartsEachAtTheSource) {
    struct Case {
        const char* name;
        bool aligned;
        // Where the second stroke's middle copies from.
        int64_t secondX, secondY;
    };
    for (const Case& k : {Case{"aligned", true, 60, 40}, Case{"not aligned", false, 40, 30}}) {
        SCOPED_TRACE(k.name);
        open();
        auto stamp = use<StampTool>(Tools::stamp);
        stamp->aligned = k.aligned;
        click(*stamp, 40.5, 30.5, true);
        click(*stamp, 130.5, 60.5);
        EXPECT_EQ(pixels().get(130, 60), stampOrigin(40, 30));
        EXPECT_EQ(stamp->offset, (ToolPoint{90, 30}));
        click(*stamp, 150.5, 70.5);
        EXPECT_EQ(pixels().get(150, 70), stampOrigin(k.secondX, k.secondY));
        // Two painting strokes make two steps; the Alt click that set the source adds none.
        EXPECT_EQ(steps(), 2);
        EXPECT_EQ(held->history().undoTitle(), "Clone Stamp");
        // Each case gets its own window and history, so the step count starts from 0 again when
        // open() runs.
        closeAllPictures();
    }
}

TEST_F(StampToolsWindow, TheOffsetRoundsHalvesToEven) {
    open();
    auto stamp = use<StampTool>(Tools::stamp);
    click(*stamp, 40, 30, true);
    // Offset (62.5, 33.5) copies from 62 and 34 pixels away.
    click(*stamp, 102.5, 63.5);
    // 62.5 goes to 62 and 33.5 to 34, giving 102 - 62 = 40 and 63 - 34 = 29. Rounding halves up
    // would read column 39 and rounding them down would read row 30, so this one pixel rules out
    // both.
    EXPECT_EQ(pixels().get(102, 63), stampOrigin(40, 29));
}

TEST_F(StampToolsWindow, ChangingAlignedEitherWayLetsTheNextStrokeFixANewOffset) {
    for (bool startAligned : {true, false}) {
        SCOPED_TRACE(startAligned);
        open();
        auto stamp = use<StampTool>(Tools::stamp);
        stamp->aligned = startAligned;
        click(*stamp, 40.5, 30.5, true);
        click(*stamp, 130.5, 60.5);
        // Without an offset in place here, finding none after the switch would prove nothing.
        ASSERT_TRUE(stamp->haveOffset);
        const auto items = stamp->extraItems(c->handle());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, "stamp.aligned");
        // Goes through the option's own setter, because it is the setter that drops the offset
        // along with changing the flag. The other tests write the field directly, which is enough
        // before a first stroke.
        std::get<OptionItem::Check>(items[0].kind).set(!startAligned);
        EXPECT_EQ(stamp->aligned, !startAligned);
        EXPECT_FALSE(stamp->haveOffset);
        closeAllPictures();
    }
}

TEST_F(StampToolsWindow, AStrokeCopiesFromThePlaneAsItWasWhenItStarted) {
    open();
    auto stamp = use<StampTool>(Tools::stamp);
    click(*stamp, 57.5, 50.5, true);
    // Three pixels behind the brush: copying from its own fresh paint would smear.
    stamp->down(stampAt(60.5, 40.5));
    // The steps of 2 are exact in a double, so the last move lands on 90.5 itself, where the
    // button is then released.
    for (double x = 62.5; x <= 90.5; x += 2) stamp->move(stampAt(x, 40.5), true);
    stamp->up(stampAt(90.5, 40.5));
    // The offset is (60.5 - 57.5, 40.5 - 50.5) = (3, -10), so pixel (64, 40) must hold what stood
    // at (61, 50). Column 75 lies between two pointer positions, which checks that the stroke has
    // no gap there.
    for (int64_t x : {64, 75, 88}) EXPECT_EQ(pixels().get(x, 40), stampOrigin(x - 3, 50)) << x;
    EXPECT_EQ(steps(), 1);
}

// On a canvas of one colour the copy changes no pixel. The step is still recorded, so undo answers
// to each stroke made and not to whether the pixels differ.
TEST_F(StampToolsWindow, AStrokeOverEqualPixelsStillCommits) {
    open(0xFF336699);
    auto stamp = use<StampTool>(Tools::stamp);
    const auto before = pixels().snapshot();
    click(*stamp, 40.5, 30.5, true);
    click(*stamp, 130.5, 60.5);
    EXPECT_TRUE(stampSamePixels(pixels(), *before));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Clone Stamp");
}

TEST_F(StampToolsWindow, TheSourceCrossMarksWhereTheNextDabCopiesFrom) {
    open();
    auto stamp = use<StampTool>(Tools::stamp);
    ToolOverlay none;
    stamp->draw(none, OverlayView(2, ToolPoint{120, 60}));
    // With no source chosen there is no place to mark, so nothing at all is drawn.
    EXPECT_TRUE(none.shapes.empty());

    // The centre at the source until a stroke fixes the offset, then the pointer minus the offset.
    click(*stamp, 40, 30, true);
    struct Case {
        const char* name;
        bool stroke;
        std::optional<ToolPoint> pointer;
        ToolPoint centre;
    };
    // The order of the cases matters: the offset, once fixed, stays for those that follow, so the
    // case without one must run first. The stroke at (130, 70) fixes (90, 40), and the pointer at
    // (120, 60) then gives (30, 20).
    for (const Case& k : {Case{"no offset", false, ToolPoint{120, 60}, {40, 30}},
                          Case{"offset, pointer", true, ToolPoint{120, 60}, {30, 20}},
                          Case{"offset, no pointer", true, std::nullopt, {40, 30}}}) {
        SCOPED_TRACE(k.name);
        if (k.stroke && !stamp->haveOffset) click(*stamp, 130, 70);
        ToolOverlay overlay;
        stamp->draw(overlay, OverlayView(2, k.pointer));
        // The cross is two lines, the level one first and the upright one second.
        ASSERT_EQ(overlay.shapes.size(), 2u);
        // Seven view points each way at two view points per pixel.
        EXPECT_EQ(overlay.shapes[0].points, (std::vector<ToolPoint>{{k.centre.x - 3.5, k.centre.y}, {k.centre.x + 3.5, k.centre.y}}));
        EXPECT_EQ(overlay.shapes[1].points, (std::vector<ToolPoint>{{k.centre.x, k.centre.y - 3.5}, {k.centre.x, k.centre.y + 3.5}}));
    }
}

// Pattern Stamp

TEST_F(StampToolsWindow, PatternStampTilesFromTheCornerOrFromEachStroke) {
    // The sides 5 and 3 differ and share no factor, so swapped axes or a wrong starting column or
    // row show up as wrong colours.
    auto tile = std::make_shared<Bitmap32>(5, 3);
    for (int64_t r = 0; r < 3; ++r)
        for (int64_t col = 0; col < 5; ++col) (*tile)(col, r) = stampPatternPixel(col, r);
    PatternLibrary::setLibraryForTesting(std::vector<PatternLibrary::Pattern>{{"stamp test", tile}});

    struct Case {
        const char* name;
        bool aligned;
        bool onMask;
    };
    for (const Case& k : {Case{"aligned, pixels", true, false}, Case{"not aligned, pixels", false, false},
                          Case{"aligned, mask", true, true}}) {
        SCOPED_TRACE(k.name);
        open(0xFFFFFFFF);
        if (k.onMask) {
            held->active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
            // Sends the strokes to the mask instead of the layer's pixels. The mask starts white,
            // so the greys painted on it can be told from untouched parts.
            held->editMask = true;
        }
        auto stamp = use<PatternStampTool>(Tools::patternStamp);
        const auto names = stamp->patternNames();
        ASSERT_NE(std::find(names.begin(), names.end(), "stamp test"), names.end());
        stamp->patternName = "stamp test";
        stamp->aligned = k.aligned;
        Tiles& plane = k.onMask ? *held->active->mask : pixels();
        for (ToolPoint at : {ToolPoint{61.7, 40.2}, ToolPoint{143.3, 67.9}}) {
            click(*stamp, at.x, at.y);
            // The pixel where the pattern's first column and row fall: the canvas corner when
            // aligned, otherwise the pixel under the press. Pixel (61, 40) therefore shows pattern
            // pixel (1, 1) when aligned and (0, 0) when not.
            const int64_t ox = k.aligned ? 0 : int64_t(at.x), oy = k.aligned ? 0 : int64_t(at.y);
            for (int64_t dy = -2; dy <= 2; ++dy)
                for (int64_t dx = -2; dx <= 2; ++dx) {
                    const int64_t x = int64_t(at.x) + dx, y = int64_t(at.y) + dy;
                    // The remainder of a negative number is negative in C++, so 5 is added and the
                    // remainder taken again: two pixels left of the start gives -2, then 3, which
                    // is the column expected there.
                    const uint32_t want = stampPatternPixel(((x - ox) % 5 + 5) % 5, ((y - oy) % 3 + 3) % 3);
                    const uint32_t got = plane.get(x, y);
                    if (k.onMask) {
                        const uint32_t l = uint32_t(Px::lum(want));
                        // A mask takes the pattern as opaque grey, with the colour's luminance in
                        // all three channels.
                        ASSERT_EQ(got, 0xFF000000u | l << 16 | l << 8 | l) << x << "," << y;
                    } else {
                        ASSERT_EQ(got, want) << x << "," << y;
                    }
                }
        }
        EXPECT_EQ(steps(), 2);
        EXPECT_EQ(held->history().undoTitle(), "Pattern Stamp");
        closeAllPictures();
    }
}

TEST_F(StampToolsWindow, PatternStampFallsBackToTheFirstPatternForALostName) {
    open(0xFFFFFFFF);
    auto stamp = use<PatternStampTool>(Tools::patternStamp);
    const auto blank = pixels().snapshot();
    const std::string first = stamp->patternNames().front();
    stamp->patternName = first;
    click(*stamp, 61.5, 40.5);
    const auto withFirst = pixels().snapshot();
    // The reference stroke has to leave a visible mark, or the comparison at the end would pass
    // for a tool that paints nothing.
    ASSERT_FALSE(stampSamePixels(*withFirst, *blank));
    // Brings back the blank canvas, so the second stroke starts from the same pixels as the first.
    // It also takes the position back to 0, which is why one step is counted at the end.
    ASSERT_TRUE(held->history().undo());
    stamp->patternName = "no such pattern";
    click(*stamp, 61.5, 40.5);
    EXPECT_TRUE(stampSamePixels(pixels(), *withFirst));
    EXPECT_EQ(steps(), 1);
}

// History Brush

TEST_F(StampToolsWindow, HistoryBrushSourcesAndItsList) {
    open(0xFFFF0000);
    auto brush = use<HistoryBrushTool>(Tools::historyBrush);
    History& history = held->history();
    // Asks for the options afresh at each call, since the labels and indexes follow the history as
    // it is at that moment. The popup is the second of the tool's two items.
    auto popup = [&] {
        const auto items = brush->extraItems(c->handle());
        EXPECT_EQ(items.size(), 2u);
        return std::get<OptionItem::Popup>(items.at(1).kind);
    };
    // The window gave the picture its first snapshot; these cases start without one.
    ASSERT_EQ(history.snapshots().size(), 1u);
    history.deleteSnapshot(0);

    // No choice, no snapshot: the oldest step.
    EXPECT_EQ(brush->source(history), history.stateList().front());
    EXPECT_EQ(popup().labels, (std::vector<std::string>{"1. New"}));
    EXPECT_EQ(popup().get(), 0);

    // Taken before the fill, so the snapshot and the oldest step hold the same state. The last
    // checks below rest on that.
    history.takeSnapshot("Before");
    pixels().fill(RectI(0, 0, 200, 100), 0xFF00FF00);
    c->commit("Fill");
    // No choice with a snapshot: the first snapshot.
    EXPECT_EQ(brush->source(history), history.snapshots().front()->state);
    // Snapshots are listed before the steps, so with one snapshot the step at index 1 of the state
    // list is entry 2 of the popup.
    EXPECT_EQ(popup().labels, (std::vector<std::string>{"Snapshot: Before", "1. New", "2. Fill"}));
    EXPECT_EQ(popup().get(), 0);

    // Choosing a step holds it by reference.
    popup().set(2);
    EXPECT_EQ(brush->from, history.stateList()[1]);
    EXPECT_EQ(brush->step(history), 1);
    EXPECT_EQ(popup().get(), 2);
    // The snapshot holds the oldest step's state: the list shows it as the snapshot.
    popup().set(0);
    EXPECT_EQ(brush->from, history.snapshots().front()->state);
    EXPECT_EQ(popup().get(), 0);
    popup().set(1);
    EXPECT_EQ(brush->from, history.stateList()[0]);
    // Entry 1 is the step "New", but the same state already stands at entry 0 as the snapshot, and
    // the first match is the one reported.
    EXPECT_EQ(popup().get(), 0);
}

TEST_F(StampToolsWindow, HistoryBrushRefusesATrimmedStepAndFallsBack) {
    open(0xFFFF0000);
    auto brush = use<HistoryBrushTool>(Tools::historyBrush);
    History& history = held->history();
    // With room for so few states, the three commits after "Green" push it out of the history
    // while the brush still refers to it.
    history.maxSteps = 3;
    pixels().fill(RectI(0, 0, 200, 100), 0xFF00FF00);
    c->commit("Green");
    brush->setStep(history, 1);
    ASSERT_EQ(brush->from, history.stateList()[1]);
    for (const char* title : {"One", "Two", "Three"}) {
        pixels().set(5, 5, 0xFF000000u | uint32_t(title[0]));
        c->commit(title);
    }
    const auto before = pixels().snapshot();
    // Read after the commits rather than written as a number, because trimming old states can
    // shift the position.
    const int64_t at = steps();
    click(*brush, 60.5, 40.5);
    EXPECT_EQ(message(), "The step chosen to paint back from is no longer in the history (only the latest steps are "
                         "kept). Choose another in the options bar.");
    EXPECT_TRUE(stampSamePixels(pixels(), *before));
    EXPECT_EQ(steps(), at);
    // Must come after the click: building the options drops the lost choice, and the brush then
    // goes back to its default source, shown as entry 0.
    const auto items = brush->extraItems(c->handle());
    EXPECT_FALSE(brush->from);
    EXPECT_EQ(std::get<OptionItem::Popup>(items.at(1).kind).get(), 0);
}

TEST_F(StampToolsWindow, HistoryBrushRefusesALayerAddedAfterTheChosenStep) {
    open(0xFFFF0000);
    auto brush = use<HistoryBrushTool>(Tools::historyBrush);
    auto added = std::make_shared<RasterLayer>();
    added->id = held->newId();
    held->layers.push_back(added);
    held->active = added;
    // The brush has no chosen step here, so it reads from the default source, a state recorded
    // before this layer's id existed.
    c->commit("New Layer");
    click(*brush, 60.5, 40.5);
    EXPECT_EQ(message(), "This layer did not exist at \u201CNew\u201D. Choose a later step.");
    EXPECT_TRUE(added->pixels->bounds().isEmpty());
    EXPECT_EQ(steps(), 1);
}

TEST_F(StampToolsWindow, HistoryBrushRestoresPixelsAndAlpha) {
    open(0x80FF0000);
    auto brush = use<HistoryBrushTool>(Tools::historyBrush);
    pixels().clear();
    c->commit("Erase");
    click(*brush, 60.5, 40.5);
    // Both colour and alpha come back exactly, with no blending into the erased pixels. Pixel (62,
    // 42) is inside the brush's radius of 4.5, while (90, 40) is far outside and stays empty.
    EXPECT_EQ(pixels().get(60, 40), 0x80FF0000u);
    EXPECT_EQ(pixels().get(62, 42), 0x80FF0000u);
    EXPECT_EQ(pixels().get(90, 40), 0u);
    EXPECT_EQ(held->history().undoTitle(), "History Brush");
    EXPECT_EQ(steps(), 2);
}

// Needs no window, since the search works on a plain list of layers. Id 3 is reached only through
// the group; id 2 exists but belongs to the group itself, so it gives null just as the unknown id
// 9 does.
TEST(HistoryBrushFind, SearchesGroupsDepthFirstAndAnswersOnlyRasterLayers) {
    auto inner = std::make_shared<RasterLayer>();
    inner->id = 3;
    auto group = std::make_shared<GroupLayer>();
    group->id = 2;
    group->children = {inner};
    auto top = std::make_shared<RasterLayer>();
    top->id = 1;
    const std::vector<LayerPtr> layers = {top, group};
    EXPECT_EQ(HistoryBrushTool::find(layers, 1), top);
    EXPECT_EQ(HistoryBrushTool::find(layers, 3), inner);
    EXPECT_EQ(HistoryBrushTool::find(layers, 2), nullptr);
    EXPECT_EQ(HistoryBrushTool::find(layers, 9), nullptr);
}
