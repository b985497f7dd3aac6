// The tool table and the brush and eraser strokes, through a host without a window.
#include "ToolIdPrint.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/PerspectiveCrop.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"

#include "VintorEngine/Brush/BrushTips.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Shared/Tools/CropTool.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/RetouchTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/WandTool.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/View/CanvasKeys.hpp"

#include <gtest/gtest.h>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <type_traits>
#include <typeinfo>
#include <variant>

using namespace vintor;

namespace {

// Stands in for the window. It owns a 64 by 64 document with one raster layer and answers a tool's
// questions from plain fields, while commits, messages, colour picks and snap questions are
// appended to lists. A test drives a tool with pointer events and then reads those lists, the
// layer's pixels and the dirty rectangle. Tools are given handle() and not the host itself, so a
// host that is destroyed leaves them with an expired handle.
class FakeHost : public ToolHost {
public:
    FakeHost() : doc(64, 64) {
        layer = doc.add(std::make_shared<RasterLayer>());
        // Gathers each reported rectangle into one bounding box. Because it is a union,
        // dirty.contains() can also be true for points between two separate reports, so it shows
        // that a pixel was covered, not that it was reported by itself. The lambda holds this, so
        // a FakeHost has to stay at one address for its lifetime.
        doc.onInvalidated.push_back([this](const RectI& r) { dirty = dirty.unionWith(r); });
    }
    Document& document() override { return doc; }
    uint32_t foreground() const override { return fore; }
    uint32_t background() const override { return back; }
    void commit(const std::string& title) override { commits.push_back(title); }
    void redrawCanvas() override {}
    void toast(const std::string& message, bool good) override { toasts.emplace_back(message, good); }
    void pickColour(ToolPoint at, bool background) override { picks.emplace_back(at, background); }
    // Pulls x to the nearest multiple of 10 and y to the nearest multiple of
    // 7, within 2, so a swapped axis shows.
    std::optional<double> snapTarget(double value, bool vertical, bool guides) const override {
        // Logged before the answer is worked out, so a question that snaps to nothing counts too.
        // The list is mutable because this method is const in the interface.
        snapAsks.emplace_back(vertical, guides);
        const double step = vertical ? 10 : 7;
        // For a vertical value of 11 the nearest multiple is round(1.1) * 10 = 10, at distance 1,
        // so 10 is returned. 14 also rounds to 10 but lies 4 away and yields nothing. A distance
        // of exactly 2 still snaps.
        const double near = std::round(value / step) * step;
        return std::abs(near - value) <= 2 ? std::optional<double>(near) : std::nullopt;
    }

    Document doc;
    std::shared_ptr<RasterLayer> layer;
    // Colours are packed as alpha, red, green, blue from the top byte down, so this is opaque red
    // and the next is opaque green. Two pure, different channels make it plain which of the two a
    // stroke used.
    uint32_t fore = 0xFFFF0000;
    uint32_t back = 0xFF00FF00;
    std::vector<std::string> commits;
    std::vector<std::pair<std::string, bool>> toasts;
    std::vector<std::pair<ToolPoint, bool>> picks;
    mutable std::vector<std::pair<bool, bool>> snapAsks;
    RectI dirty;
};

PointerInfo at(double x, double y, bool shift = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.shift = shift;
    return p;
}

// A hard, fully opaque brush that follows the pointer exactly.
void hard(PaintTool& tool) {
    // Size 8 gives a radius of 4, which the pixel distances in the tests below are built on.
    // Pressure is switched off so that a record's pressure cannot change that size, and smoothing
    // 0 keeps the mark from trailing behind the pointer.
    tool.brush.size = 8;
    tool.brush.hardness = 1;
    tool.brush.opacity = 1;
    tool.brush.flow = 1;
    tool.brush.smoothing = 0;
    tool.brush.pressureSize = false;
}

// Feeds a whole gesture: press, a move to the midpoint, a move to the end, and a release at that
// same end. From (10, 20) to (40, 20) the midpoint is (25, 20). Tools that refuse the press still
// get the later events, which the refusal test relies on.
void drag(PaintTool& tool, double x0, double y0, double x1, double y1) {
    tool.down(at(x0, y0));
    tool.move(at((x0 + x1) / 2, (y0 + y1) / 2), true);
    tool.move(at(x1, y1), true);
    tool.up(at(x1, y1));
}

// The painted pixels of a plane inside the picture, row by row.
std::vector<uint32_t> pixelsOf(const Tiles& plane, int64_t w, int64_t h) {
    // Clear pixels are copied too, as 0, so the result has w * h entries and pixel (x, y) sits at
    // index y * w + x. It is a copy, so a later stroke does not alter it and two copies can be
    // compared to prove that nothing changed.
    std::vector<uint32_t> out;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) out.push_back(plane.get(x, y));
    return out;
}

// googletest builds a new fixture object for each test, so no stroke end, commit or pixel carries
// over from one test to the next. Tests that loop over several cases make their own FakeHost
// inside the loop for the same reason.
class PaintToolTest : public testing::Test {
protected:
    // Both tools are joined to the one host, so their strokes land on the same layer and in the
    // same list of commits. The constructor argument tells them apart: false paints, true erases.
    void SetUp() override {
        brush.host = host.handle();
        eraser.host = host.handle();
        hard(brush);
        hard(eraser);
    }
    FakeHost host;
    PaintTool brush{false};
    PaintTool eraser{true};
};

} // namespace

TEST_F(PaintToolTest, StrokePaintsForegroundAndCommitsOneBrushStep) {
    drag(brush, 10, 20, 40, 20);
    EXPECT_EQ(host.layer->pixels->get(25, 20), host.fore);
    EXPECT_EQ(host.layer->pixels->get(40, 20), host.fore);
    // Row 40 lies 20 rows below the stroke, far beyond the brush's radius of 4, so any paint here
    // would mean the stroke strayed.
    EXPECT_EQ(host.layer->pixels->get(25, 40), 0u);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
    EXPECT_FALSE(brush.busy());
    // Every painted pixel was reported to the document.
    EXPECT_TRUE(host.dirty.contains(10, 20) && host.dirty.contains(40, 20));
}

TEST_F(PaintToolTest, StrokeFedAsPointerRecordsPaintsExactlyTheBrushFootprint) {
    // An 8-pixel hard round brush from (10, 20) to (40, 20): the band of rows
    // the dab covers is painted, the rows beyond stay clear.
    drag(brush, 10, 20, 40, 20);
    const std::vector<uint32_t> after = pixelsOf(*host.layer->pixels, 64, 64);
    int64_t painted = 0;
    for (int64_t y = 0; y < 64; ++y)
        for (int64_t x = 0; x < 64; ++x) {
            const uint32_t px = after[size_t(y * 64 + x)];
            if (px == 0) continue;
            // The bounds are the segment widened by the radius of 4 and one more pixel for soft
            // edge coverage: rows 20 - 5 to 20 + 5, columns 10 - 5 to 40 + 5.
            ++painted;
            // Nothing outside the brush's reach from the segment.
            EXPECT_TRUE(y >= 15 && y <= 25 && x >= 5 && x <= 45) << x << "," << y;
            // Opaque inside, red whatever the edge coverage.
            EXPECT_EQ(px & 0x00FFFFFFu, host.fore & 0x00FFFFFFu) << x << "," << y;
        }
    // The core of the band is fully painted.
    for (int64_t x = 12; x <= 38; ++x)
        for (int64_t y = 18; y <= 22; ++y) EXPECT_EQ(host.layer->pixels->get(x, y), host.fore) << x << "," << y;
    // The core checked above is 27 columns by 5 rows, or 135 pixels. Asking for more than 150
    // makes sure that the band also has paint outside that core, as a brush 8 pixels wide must
    // leave.
    EXPECT_GT(painted, 30 * 5);
    EXPECT_EQ(host.commits.size(), 1u);
}

// Ending a stroke from outside has to keep the work done so far and commit it once. The release
// and the deactivation that follow find no stroke open, so the count of commits must stay at one.
TEST_F(PaintToolTest, FinishMidStrokeCommitsAndEndsTheStroke) {
    brush.down(at(10, 10));
    brush.move(at(30, 10), true);
    EXPECT_TRUE(brush.busy());
    EXPECT_TRUE(host.commits.empty());
    brush.finish();
    EXPECT_FALSE(brush.busy());
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
    // The release after the finish belongs to no stroke.
    brush.up(at(30, 10));
    brush.deactivate();
    EXPECT_EQ(host.commits.size(), 1u);
}

TEST_F(PaintToolTest, EraserClearsAlphaAndCommitsEraser) {
    host.layer->pixels->fill(RectI(0, 0, 64, 64), 0xFF808080);
    drag(eraser, 10, 30, 50, 30);
    // Only the top byte is compared, since an erased pixel is defined by its alpha and the colour
    // left under it does not matter here. The next check reads a pixel 25 rows above the stroke,
    // which must keep its grey.
    EXPECT_EQ(host.layer->pixels->get(30, 30) >> 24, 0u);
    EXPECT_EQ(host.layer->pixels->get(30, 5), 0xFF808080);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Eraser"});
}

TEST_F(PaintToolTest, EraserOnLockedTransparencyPaintsTheBackground) {
    host.layer->pixels->fill(RectI(0, 0, 64, 64), 0xFF808080);
    // With transparency locked the eraser may not lower alpha, so it lays down the background
    // colour instead. The commit keeps the title Eraser even though the stroke painted.
    host.layer->lockAlpha = true;
    drag(eraser, 10, 30, 50, 30);
    EXPECT_EQ(host.layer->pixels->get(30, 30), host.back);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Eraser"});
}

// While the document has a quick mask, the stroke goes to the mask and the active layer stays
// clear. The mask holds greys, so the red foreground is turned into its luminance, 77 or 0x4D,
// written to the three colour channels under full alpha.
TEST_F(PaintToolTest, QuickMaskTakesTheGreyOfTheForeground) {
    host.doc.quickMask = std::make_shared<Tiles>(0xFF000000u);
    drag(brush, 10, 30, 50, 30);
    // Red's luminance: (77 * 255 + 128) >> 8 = 77.
    EXPECT_EQ(host.doc.quickMask->get(30, 30), 0xFF4D4D4Du);
    EXPECT_EQ(host.layer->pixels->get(30, 30), 0u);
}

TEST_F(PaintToolTest, QuickMaskNeedsNoVisibleLayer) {
    host.doc.quickMask = std::make_shared<Tiles>(0xFF000000u);
    // A hidden layer is refused by an ordinary stroke, as the refusal test below expects. With a
    // quick mask the layer is not the target, so its visibility must not matter and no message may
    // appear. The expected 149 is 0x95 in each colour channel.
    host.layer->visible = false;
    drag(eraser, 10, 30, 50, 30);
    // The eraser paints the grey of the background colour: green's luminance is (150 * 255 + 128) >> 8 = 149.
    EXPECT_EQ(host.doc.quickMask->get(30, 30), 0xFF959595u);
    EXPECT_TRUE(host.toasts.empty());
}

TEST_F(PaintToolTest, StrokeThatChangesNothingCommitsNothing) {
    // The selection covers only the 4 by 4 corner at the origin, while the stroke runs from (40,
    // 40) to (50, 50), so no pixel can change. A stroke like that must still end, but it must not
    // leave an empty step in the history.
    host.doc.selection = Select::rect(64, 64, RectI(0, 0, 4, 4));
    drag(brush, 40, 40, 50, 50);
    EXPECT_TRUE(host.commits.empty());
    EXPECT_EQ(host.layer->pixels->get(45, 45), 0u);
    EXPECT_FALSE(brush.busy());
}

TEST_F(PaintToolTest, LayersThatTakeNoPaintStartNoStrokeAndSayWhy) {
    // One way of making the target unpaintable. set changes a new host before the drag, and
    // message is the exact text the user should read, so rewording a refusal in the tool means
    // changing it here too.
    struct Case {
        const char* what;
        std::function<void(FakeHost&)> set;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"hidden layer", [](FakeHost& h) { h.layer->visible = false; }, "This layer is hidden. Show it to paint on it."},
        {"locked pixels", [](FakeHost& h) { h.layer->lockPixels = true; }, "This layer's pixels are locked."},
        {"no active layer", [](FakeHost& h) { h.doc.active = nullptr; }, "Add a layer to paint on."},
        {"group", [](FakeHost& h) { h.doc.add(std::make_shared<GroupLayer>()); },
         "Pick a pixel layer to paint on (this one is a group)."},
        {"text", [](FakeHost& h) { h.doc.add(std::make_shared<TextLayer>()); },
         "Text and shape layers cannot be painted on: Rasterize them first (Layer menu), or add a new layer."},
        {"artboard",
         [](FakeHost& h) {
             h.layer->frame = std::make_shared<FrameSpec>();
             h.layer->frame->artboard = true;
         },
         "This is an artboard. Choose a layer inside the artboard to work on."},
    };
    for (const Case& c : cases) {
        // A host of its own for each case, since the changes made by set, such as locking pixels
        // or clearing the active layer, would otherwise pile up. In the group and text cases
        // h.layer is still the first raster layer, so the pixel check below proves the stroke did
        // not fall through to it.
        FakeHost h;
        c.set(h);
        PaintTool tool(false);
        hard(tool);
        tool.host = h.handle();
        drag(tool, 10, 10, 30, 10);
        EXPECT_TRUE(h.commits.empty()) << c.what;
        EXPECT_EQ(h.layer->pixels->get(20, 10), 0u) << c.what;
        EXPECT_FALSE(tool.busy()) << c.what;
        // Exactly one message for a press, two moves and a release: only the refused press speaks
        // up, and the later events of the same gesture stay silent. ASSERT stops here when the
        // list is empty, before the first entry is read.
        ASSERT_EQ(h.toasts.size(), 1u) << c.what;
        EXPECT_EQ(h.toasts[0].first, c.message) << c.what;
        // The flag is the good argument of toast, so a refusal has to arrive as bad news.
        EXPECT_FALSE(h.toasts[0].second) << c.what;
    }
}

TEST_F(PaintToolTest, OptionClickPicksWithTheBrushAndPaintsWithTheEraser) {
    // Picking a colour only reads, so it has to be answered before the check that refuses a locked
    // layer. If the order were turned round, this click would give a message instead of a pick.
    host.layer->lockPixels = true;
    PointerInfo click = at(12, 13);
    click.option = true;
    brush.down(click);
    brush.up(click);
    // Picked even on a locked layer, and nothing refused or painted.
    ASSERT_EQ(host.picks.size(), 1u);
    EXPECT_EQ(host.picks[0].first, (ToolPoint{12, 13}));
    // False asks for the foreground colour, not the background.
    EXPECT_FALSE(host.picks[0].second);
    EXPECT_TRUE(host.toasts.empty());
    EXPECT_TRUE(host.commits.empty());

    // Unlocks and fills the layer so the eraser has something to remove. The same click record is
    // then used again, and the count of picks staying at 1 shows that the eraser ignores the
    // option key and erases one dab.
    host.layer->lockPixels = false;
    host.layer->pixels->fill(RectI(0, 0, 64, 64), 0xFF808080);
    eraser.down(click);
    eraser.up(click);
    EXPECT_EQ(host.picks.size(), 1u);
    EXPECT_EQ(host.layer->pixels->get(12, 13) >> 24, 0u);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Eraser"});
}

TEST_F(PaintToolTest, ShiftClickDrawsALineFromTheLastStroke) {
    // This stroke ends at (10, 12), which becomes the start of the shift-click line. Its commit is
    // cleared so that the list afterwards holds only the line's own step.
    drag(brush, 10, 10, 10, 12);
    host.commits.clear();
    brush.down(at(50, 12, true));
    brush.up(at(50, 12));
    // No move event was sent between the press and the release, so paint at (30, 12), halfway from
    // (10, 12) to (50, 12), can only come from the joined line.
    EXPECT_EQ(host.layer->pixels->get(30, 12), host.fore);
    EXPECT_EQ(host.layer->pixels->get(50, 12), host.fore);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
    ASSERT_TRUE(brush.lastStrokeEnd());
    EXPECT_EQ(*brush.lastStrokeEnd(), (ToolPoint{50, 12}));
}

TEST_F(PaintToolTest, ShiftClickWithNoEarlierStrokeIsOneDab) {
    // The fixture's brush is new and has no remembered stroke end, so there is no point to draw
    // from and Shift must have no effect. The clear pixels checked below lie 20 and 10 pixels from
    // the click, against a radius of 4.
    brush.down(at(30, 30, true));
    brush.up(at(30, 30));
    EXPECT_EQ(host.layer->pixels->get(30, 30), host.fore);
    // A dab of 8 pixels reaches no further than its radius.
    EXPECT_EQ(host.layer->pixels->get(10, 30), 0u);
    EXPECT_EQ(host.layer->pixels->get(30, 40), 0u);
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
}

TEST_F(PaintToolTest, SmoothingTrailsThePointerButTheReleasePointIsReached) {
    brush.brush.smoothing = 1;
    // A thin brush makes the lag measurable. With a radius of 1, a tip that has moved 13.76 % of
    // the 40 pixels, or 5.504, marks column 15 but cannot reach column 30.
    brush.brush.size = 2;
    brush.down(at(10, 40));
    // One move at full smoothing goes 13.76 % of the way: from 10 to 15.504.
    brush.move(at(50, 40), true);
    EXPECT_NE(host.layer->pixels->get(15, 40), 0u);
    EXPECT_EQ(host.layer->pixels->get(30, 40), 0u);
    // The release has to close the gap between the trailing tip and the pointer. Column 30 was
    // clear a moment ago and must now be painted in full, and the mark must reach column 50 where
    // the pointer was let go.
    brush.up(at(50, 40));
    EXPECT_EQ(host.layer->pixels->get(30, 40), host.fore);
    EXPECT_NE(host.layer->pixels->get(50, 40), 0u);
}

// Presets whose image tip follows the stroke hold back a click's dab until the
// stroke ends, because a click gives no direction.
TEST_F(PaintToolTest, AFollowStrokeClickLeavesItsDab) {
    struct Preset {
        const char* tip;
        double spacing;
        double flow;
    };
    const std::vector<Preset> presets = {{"Charcoal", 0.12, 0.8}, {"Bristle", 0.04, 0.6}};
    for (const Preset& preset : presets) {
        FakeHost h;
        PaintTool tool(false);
        tool.host = h.handle();
        // Has to come before the preset's own values: hard() sets size 8 and flow 1, and would
        // overwrite them if it were called later.
        hard(tool);
        tool.brush.size = 20;
        tool.brush.tip = BrushTips::get(std::string(preset.tip));
        ASSERT_NE(tool.brush.tip, nullptr) << preset.tip;
        tool.brush.spacing = preset.spacing;
        tool.brush.flow = preset.flow;
        tool.brush.angle = 90;
        tool.brush.followStroke = true;
        // Press and release at one point, with no move, so the stroke has no direction at any
        // time. The dab that was held back must be laid by the release, or the click would leave
        // no mark and no commit.
        tool.down(at(32, 32));
        tool.up(at(32, 32));
        EXPECT_FALSE(tool.busy()) << preset.tip;
        EXPECT_EQ(h.commits, std::vector<std::string>{"Brush"}) << preset.tip;
        // The dab lies round the click and was reported for redrawing.
        const std::vector<uint32_t> px = pixelsOf(*h.layer->pixels, 64, 64);
        int64_t painted = 0;
        for (int64_t y = 0; y < 64; ++y)
            for (int64_t x = 0; x < 64; ++x)
                if (px[size_t(y * 64 + x)] != 0) {
                    ++painted;
                    // A pixel painted outside the reported rectangle would not be redrawn on the
                    // canvas. This matters most for a dab laid at the very end, after the usual
                    // reports of the moves.
                    EXPECT_TRUE(h.dirty.contains(x, y)) << preset.tip << " " << x << "," << y;
                    // Size 20 gives a radius of 10, and one more pixel is allowed for the edge.
                    EXPECT_LE(std::abs(x - 32), 11) << preset.tip;
                    EXPECT_LE(std::abs(y - 32), 11) << preset.tip;
                }
        EXPECT_GT(painted, 0) << preset.tip;
    }
}

TEST_F(PaintToolTest, EventsAfterTheHostIsGoneDoNothing) {
    // Held by a unique_ptr so that the host can be destroyed in the middle of a stroke. The shared
    // pointer to the pixels keeps the plane alive afterwards, so the test can still compare it.
    auto gone = std::make_unique<FakeHost>();
    std::shared_ptr<Tiles> pixels = gone->layer->pixels;
    PaintTool tool(false);
    hard(tool);
    tool.host = gone->handle();
    tool.down(at(10, 10));
    ASSERT_TRUE(tool.busy());
    // Taken after the press, so it already holds the first dab. The comparisons below therefore
    // ask that nothing is added after the host has gone, not that the layer is empty.
    const std::vector<uint32_t> before = pixelsOf(*pixels, 64, 64);
    gone.reset();

    EXPECT_EQ(tool.doc(), nullptr);
    tool.move(at(40, 10), true);
    tool.up(at(40, 10));
    EXPECT_EQ(pixelsOf(*pixels, 64, 64), before);
    // Finishing lets the stroke go without a window to commit to.
    tool.finish();
    EXPECT_FALSE(tool.busy());
    // A press with no host opens no stroke at all, unlike the earlier press, which left a stroke
    // that finish() had to let go.
    tool.down(at(20, 20));
    EXPECT_FALSE(tool.busy());
    EXPECT_EQ(pixelsOf(*pixels, 64, 64), before);
    // Without a host there are no colours to ask for, and opaque black is the fallback. Snapping
    // falls back to the point itself: (11, 6) would become (10, 7) if the host were still there.
    EXPECT_EQ(tool.strokeColour(false), 0xFF000000u);
    EXPECT_EQ(tool.snapped({11, 6}), (ToolPoint{11, 6}));
}

TEST(ToolBase, AToolThatOverridesNothing) {
    FakeHost host;
    Tool tool("plain", "Plain", "questionmark", "Q", "", 3);
    // The document is reached through the host, so it is null until a host is set. The rest of the
    // test pins the defaults that a subclass inherits when it overrides nothing: an arrow cursor,
    // no brush circle, keys not taken, nothing drawn and nothing committed.
    EXPECT_EQ(tool.doc(), nullptr);
    tool.host = host.handle();
    EXPECT_EQ(tool.doc(), &host.doc);
    EXPECT_FALSE(tool.busy());
    EXPECT_EQ(tool.cursor(), ToolCursor::arrow);
    EXPECT_FALSE(tool.cursorDiameter());
    ToolKey key;
    key.code = ToolKey::Code::returnKey;
    EXPECT_FALSE(tool.keyDown(key));
    ToolOverlay overlay;
    tool.draw(overlay, OverlayView{2});
    EXPECT_TRUE(overlay.shapes.empty());
    tool.down(at(1, 1));
    tool.deactivate();
    EXPECT_TRUE(host.commits.empty());
}

TEST(ToolBase, SnappedTakesXAsVerticalAndYAsHorizontalWithGuides) {
    FakeHost host;
    Tool tool("plain", "Plain", "questionmark", "", "", 0);
    tool.host = host.handle();
    struct Case {
        ToolPoint in, out;
    };
    // x snaps to tens, y to sevens, each within 2.
    const std::vector<Case> cases = {{{11, 6}, {10, 7}}, {{14, 15}, {14, 14}}, {{29, 3}, {30, 3}}, {{-1, -8}, {0, -7}}};
    // For (14, 15) x is 4 from 10 and stays, while y is 1 from 14 and snaps. For (29, 3) x goes to
    // 30 and y is 3 from 0 and stays. The negative point checks that rounding works below zero: -1
    // goes to 0 and -8 to -7. An exchanged axis would fail on the first point.
    for (const Case& c : cases) EXPECT_EQ(tool.snapped(c.in), c.out) << c.in.x << "," << c.in.y;
    for (const auto& [vertical, guides] : host.snapAsks) EXPECT_TRUE(guides);
    // Each point asks twice, x first and then y, also when an axis does not snap. The first two
    // entries belong to the first point and show that order.
    ASSERT_EQ(host.snapAsks.size(), 2 * cases.size());
    EXPECT_TRUE(host.snapAsks[0].first);
    EXPECT_FALSE(host.snapAsks[1].first);
}

TEST(ToolBase, DeactivateFinishesAPaintStroke) {
    FakeHost host;
    PaintTool brush(false);
    hard(brush);
    brush.host = host.handle();
    // Changing tools in the middle of a stroke comes down to deactivate(), which must end the
    // stroke and commit what was painted, just as finish() does.
    brush.down(at(20, 20));
    brush.move(at(30, 20), true);
    brush.deactivate();
    EXPECT_FALSE(brush.busy());
    EXPECT_EQ(host.commits, std::vector<std::string>{"Brush"});
}

TEST(ToolBase, PaintToolsShowACrosshairAndTheirBrushSize) {
    PaintTool brush(false), eraser(true);
    EXPECT_EQ(brush.cursor(), ToolCursor::crosshair);
    // 30 is the brush's size when it is made, and the eraser's value follows its size field, so
    // the circle round the pointer is read from the brush settings and not stored apart.
    EXPECT_EQ(brush.cursorDiameter(), 30.0);
    eraser.brush.size = 77;
    EXPECT_EQ(eraser.cursorDiameter(), 77.0);
    EXPECT_EQ(brush.strokeKind(false), StrokeKind::paint);
    EXPECT_EQ(eraser.strokeKind(false), StrokeKind::erase);
    // With true the eraser reports a painting stroke. That is the same outcome as in the test with
    // locked transparency, where it lays down the background colour.
    EXPECT_EQ(eraser.strokeKind(true), StrokeKind::paint);
}

TEST(ToolBase, KeepAlphaPutsBackTheUntouchedTransparency) {
    // Each pixel keeps its new colour but takes the alpha of the untouched one: 0xFF445566 over
    // alpha 0x40 becomes 0x40445566, and 0x80778899 over full alpha becomes 0xFF778899. Where the
    // untouched alpha is 0 the whole old pixel returns, hidden colour included, so the first stays
    // 0x00ABCDEF.
    Bitmap32 result(3, 1, {0xFF112233u, 0xFF445566u, 0x80778899u});
    const Bitmap32 untouched(3, 1, {0x00ABCDEFu, 0x40000000u, 0xFF000000u});
    PaintTool::keepAlpha(result, untouched);
    EXPECT_EQ(result.pixels(), (std::vector<uint32_t>{0x00ABCDEFu, 0x40445566u, 0xFF778899u}));
}

TEST(ToolTable, FortyFiveToolboxToolsWithUniqueIdsAndTheirKeys) {
    const auto& table = toolTable();
    std::set<std::string> ids, fields;
    std::set<int64_t> groups;
    int64_t toolbox = 0;
    for (const ToolEntry& e : table) {
        ids.insert(e.id);
        fields.insert(e.field);
        // Compared by address, not by content: a lookup must lead back to this very row. Two rows
        // with the same identity would make one of them find the other and fail here.
        EXPECT_EQ(findTool(e.tool()), &e);
        EXPECT_EQ(&toolRow(e.tool()), &e);
        EXPECT_NE(std::string(e.hint), "") << e.id;
        if (std::string(e.id) != "transform") {
            ++toolbox;
            groups.insert(e.group);
        }
    }
    // Every row but the last, the transform tool's, has a toolbox slot.
    EXPECT_EQ(toolbox, int64_t(table.size()) - 1);
    EXPECT_EQ(ids.size(), table.size());
    EXPECT_EQ(fields.size(), table.size());
    EXPECT_EQ(table.back().id, std::string("transform"));
    EXPECT_FALSE(table.back().inToolbox());
    // Each shortcut key leads to one slot, and every slot but the focus
    // tools' has a key.
    std::map<std::string, std::set<int64_t>> slotsOfKey;
    std::set<int64_t> keyed;
    for (const ToolEntry& e : table) {
        if (!e.inToolbox() || std::string(e.key).empty()) continue;
        // Collects sets of slots, so several tools in one slot that share a key count once. A key
        // used in two slots would give a set of two and fail below.
        slotsOfKey[e.key].insert(e.group);
        keyed.insert(e.group);
    }
    for (const auto& [key, slots] : slotsOfKey) EXPECT_EQ(slots.size(), 1u) << key;
    // Exactly one slot has no key at all, and the next line shows that it is the one holding Blur.
    // A slot counts as keyed when at least one of its tools has a key.
    EXPECT_EQ(keyed.size() + 1, groups.size());
    EXPECT_EQ(keyed.count(findTool(Tools::blur)->group), 0u);

    const std::vector<std::pair<ToolId, std::string>> keys = {
        {Tools::move, "V"},         {Tools::marquee, "M"},      {Tools::polyLasso, "L"},
        {Tools::quickSelect, "W"},  {Tools::perspectiveCrop, "C"}, {Tools::frame, "K"},
        {Tools::ruler, "I"},        {Tools::redEye, "J"},       {Tools::mixerBrush, "B"},
        {Tools::patternStamp, "S"}, {Tools::historyBrush, "Y"}, {Tools::eraser, "E"},
        {Tools::bucket, "G"},       {Tools::smudge, ""},        {Tools::sponge, "O"},
        {Tools::curvaturePen, "P"}, {Tools::type, "T"},         {Tools::directSelect, "A"},
        {Tools::shape, "U"},        {Tools::rotateView, "R"},   {Tools::zoom, "Z"},
        {Tools::transform, ""}};
    for (const auto& [id, key] : keys) {
        const ToolEntry* e = findTool(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->key, key) << id;
    }
    // Slots shared beyond the key.
    EXPECT_EQ(findTool(Tools::rotateView)->group, findTool(Tools::hand)->group);
    EXPECT_EQ(findTool(Tools::blur)->group, findTool(Tools::smudge)->group);
    EXPECT_NE(findTool(Tools::blur)->group, findTool(Tools::dodge)->group);
}

// The moved box's left edge, right edge or centre, whichever is nearest to
// something, pulls the layer onto it; the host snaps x to multiples of 10.
TEST(MoveToolSnapping, TheNearestEdgeOrCentrePullsTheLayerOnto) {
    // dx is the horizontal drag, and left is where the box's left edge must end up after snapping.
    struct Case {
        double dx;
        int64_t left;
        const char* what;
    };
    // The box starts with its left edge at 11, its centre at 19.5 and its right edge at 28.
    // Dragged by 1.3, the right edge at 29.3 is 0.7 from 30 and the centre at 20.8 is 0.8 from 20,
    // so the right edge wins and the box moves 2 in all, to 13. Dragged by 5, the three stand 4,
    // 4.5 and 3 from a multiple of 10, and none pulls.
    const Case cases[] = {
        {7.6, 20, "left edge 18.6 onto 20"},
        {1.3, 13, "right edge 29.3 onto 30"},
        {5.0, 16, "nothing near: moved as dragged"},
        {9.0, 20, "left edge already on 20 stays, though the centre 28.5 is near 30"},
    };
    for (const Case& c : cases) {
        FakeHost h;
        // The rows are chosen so that y never snaps. The host offers multiples of 7 within 2, and
        // the top at 11, the centre at 17.5 and the bottom at 24 are each at least 3 away. The
        // result therefore keeps its top at 11 in each case.
        h.layer->pixels->fill(RectI(11, 11, 17, 13), 0xFF2050D0);
        h.doc.active = h.layer;
        MoveTool move;
        move.host = h.handle();
        move.down(at(20, 20));
        move.move(at(20 + c.dx, 20), true);
        move.up(at(20 + c.dx, 20));
        EXPECT_EQ(h.layer->bounds(), RectI(c.left, 11, 17, 13)) << c.what;
        EXPECT_EQ(h.commits, std::vector<std::string>{"Move"}) << c.what;
    }
}

TEST(ToolTable, ToolsTakeTheirRows) {
    // Made directly by their constructors and not through a row's factory, yet they must still
    // carry the id, name, key and slot of their row, so the texts live in one place.
    PaintTool brush(false), eraser(true);
    MixerBrushTool mixer;
    MoveTool move;
    WandTool wand;
    QuickSelectTool quick;
    const std::vector<std::pair<const Tool*, ToolId>> made = {
        {&brush, Tools::brush}, {&eraser, Tools::eraser}, {&mixer, Tools::mixerBrush},
        {&move, Tools::move},   {&wand, Tools::wand},     {&quick, Tools::quickSelect}};
    for (const auto& [tool, id] : made) {
        const ToolEntry* e = findTool(id);
        EXPECT_EQ(tool->id, id.id);
        EXPECT_EQ(tool->name, e->name);
        EXPECT_EQ(tool->key, e->key);
        EXPECT_EQ(tool->group, e->group);
    }
    EXPECT_EQ(brush.brush.size, 30);
    EXPECT_EQ(eraser.brush.size, 50);
    EXPECT_EQ(eraser.brush.preset, "Eraser");

    const ToolEntry* byField = findTool(Tools::marquee);
    ASSERT_NE(byField, nullptr);
    EXPECT_EQ(std::string(byField->id), "marquee");
    EXPECT_EQ(std::string(byField->name), "Rectangular Marquee");
    EXPECT_EQ(&toolRow(Tools::marquee), byField);
    // An unknown tool gives null here, while toolRow throws for one, as a later test shows.
    // Callers pick the lookup by whether a missing row is an expected answer.
    EXPECT_EQ(findTool(ToolId{"noSuchTool", "nosuchtool"}), nullptr);
}

TEST(ToolTable, EachRowsFactoryMakesItsToolAsItsClass) {
    const ToolSet set = makeToolSet();
    // fields is keyed by each row's field name, so equal sizes mean that no two rows overwrote
    // each other. The at() below throws if a row's field is missing.
    ASSERT_EQ(set.fields.size(), toolTable().size());
    for (const ToolEntry& row : toolTable()) {
        const ToolPtr& tool = set.fields.at(row.field);
        EXPECT_EQ(tool->id, row.id);
        EXPECT_EQ(tool->name, row.name);
        EXPECT_EQ(tool->symbol, row.symbol);
        EXPECT_EQ(tool->hint, row.hint);
        EXPECT_EQ(tool->group, row.group);
        // A new set belongs to no window yet. The host has to be given to each tool afterwards,
        // and until then doc() is null.
        EXPECT_TRUE(tool->host.expired());
    }
    // Every row makes a class of its own, never the plain stand-in, and the
    // same class each time.
    for (const ToolEntry& row : toolTable()) {
        const Tool& made = *set.fields.at(row.field);
        const ToolPtr again = row.make(row);
        // typeid on a dereferenced pointer gives the class of the object itself and not of the
        // pointer, so a factory that returned a plain Tool would be caught.
        EXPECT_NE(typeid(made), typeid(Tool)) << row.field;
        EXPECT_EQ(typeid(made), typeid(*again)) << row.field;
    }
    const auto brush = toolOf<PaintTool>(set.fields, Tools::brush);
    const auto eraser = toolOf<PaintTool>(set.fields, Tools::eraser);
    const auto mixer = toolOf<MixerBrushTool>(set.fields, Tools::mixerBrush);
    EXPECT_FALSE(brush->erases);
    EXPECT_TRUE(eraser->erases);
    EXPECT_EQ(brush->brush.size, 30);
    EXPECT_EQ(eraser->brush.size, 50);
    EXPECT_EQ(eraser->brush.hardness, 0.9);
    EXPECT_EQ(mixer->brush.size, 40);
    EXPECT_EQ(mixer->brush.hardness, 0.6);
    EXPECT_EQ(mixer->brush.smoothing, 0.2);
    EXPECT_FALSE(mixer->erases);

    // Two sets share no tool: each window has its own.
    const ToolSet other = makeToolSet();
    // Tools hold state such as a stroke in progress, brush settings and their host, so a tool
    // shared between two sets would carry it from one window to the other.
    EXPECT_NE(other.fields.at(std::string(Tools::brush.field)), set.fields.at(std::string(Tools::brush.field)));
    EXPECT_NE(other.toolbox.front(), set.toolbox.front());
}

// Both failures are reported as std::logic_error: a class the row's tool does not have, and a
// field no row has, even when only the base class Tool is asked for. A subclass is accepted where
// its base is asked for, so the mixer brush passes as a PaintTool.
TEST(ToolTable, AFieldAskedAsAnotherClassOrUnknownIsAnError) {
    const ToolSet set = makeToolSet();
    EXPECT_THROW(toolOf<PaintTool>(set.fields, Tools::wand), std::logic_error);
    EXPECT_THROW(toolOf<Tool>(set.fields, ToolId{"noSuchTool", "nosuchtool"}), std::logic_error);
    EXPECT_NO_THROW(toolOf<PaintTool>(set.fields, Tools::mixerBrush));
}

// What adding a tool takes: its class with its own options, its row under a
// field of its own, and its symbol.
TEST(ToolTable, EveryRowsToolHasItsOptionsAUniqueFieldAndASymbol) {
    // Rows whose tool shows only its name and hint on the bar; none so far.
    const std::set<std::string> withoutOptions = {};
    FakeHost host;
    const ToolSet set = makeToolSet();
    std::set<std::string> fields;
    for (const ToolEntry& row : toolTable()) {
        SCOPED_TRACE(row.field);
        EXPECT_TRUE(fields.insert(row.field).second) << "the field is taken";
        const ToolPtr& tool = set.fields.at(row.field);
        // The tool remembers the very row that made it. Typed lookups rest on this pointer, so a
        // factory that lost it would break them.
        EXPECT_EQ(tool->madeBy(), &row);
        const auto own = tool->options(host.handle());
        // A row named in the exempt set must give no options at all, so an entry that has gone out
        // of date fails as well. With the set empty, the other branch is taken for each row.
        if (withoutOptions.count(row.field)) {
            EXPECT_FALSE(own);
        } else {
            ASSERT_TRUE(own) << "the class gives no options";
            EXPECT_FALSE(own->empty());
        }
        EXPECT_FALSE(Theme::symbolIcon(row.symbol, 16).isNull()) << row.symbol;
    }
}

// The table as the tools' own files register it: every tool of the toolbox in
// its order, slot, name, key and icon, and the transform tool after them, so
// a tool's file left out of the program or a row given the wrong place shows
// here. A new tool's row joins wherever its slot and place put it.
TEST(ToolTable, TheToolsFilesRegisterEveryRowInItsPlace) {
    struct Row {
        ToolId tool;
        const char* name;
        const char* symbol;
        const char* key;
        int64_t group;
    };
    const std::vector<Row> rows = {
        {Tools::move, "Move", "arrow.up.and.down.and.arrow.left.and.right", "V", 0},
        {Tools::marquee, "Rectangular Marquee", "rectangle.dashed", "M", 1},
        {Tools::ellipse, "Elliptical Marquee", "circle.dashed", "M", 1},
        {Tools::lasso, "Lasso", "lasso", "L", 2},
        {Tools::polyLasso, "Polygonal Lasso", "skew", "L", 2},
        {Tools::objectSelect, "Object Selection", "rectangle.dashed.badge.record", "W", 3},
        {Tools::quickSelect, "Quick Selection", "scribble.variable", "W", 3},
        {Tools::wand, "Magic Wand", "wand.and.rays", "W", 3},
        {Tools::crop, "Crop", "crop", "C", 4},
        {Tools::perspectiveCrop, "Perspective Crop", "perspective", "C", 4},
        {Tools::frame, "Frame", "photo.artframe", "K", 5},
        {Tools::eyedropper, "Eyedropper", "eyedropper", "I", 6},
        {Tools::ruler, "Ruler", "ruler", "I", 6},
        {Tools::spotHeal, "Spot Healing Brush", "bandage", "J", 7},
        {Tools::heal, "Healing Brush", "cross.case", "J", 7},
        {Tools::patch, "Patch", "square.on.square.dashed", "J", 7},
        {Tools::contentMove, "Content-Aware Move", "arrow.up.and.down.and.arrow.left.and.right", "J", 7},
        {Tools::redEye, "Red Eye", "eye", "J", 7},
        {Tools::brush, "Brush", "paintbrush.pointed", "B", 8},
        {Tools::pencil, "Pencil", "pencil", "B", 8},
        {Tools::colorReplace, "Color Replacement", "paintbrush.pointed", "B", 8},
        {Tools::mixerBrush, "Mixer Brush", "paintbrush.pointed.fill", "B", 8},
        {Tools::stamp, "Clone Stamp", "seal", "S", 9},
        {Tools::patternStamp, "Pattern Stamp", "square.grid.3x3.fill", "S", 9},
        {Tools::historyBrush, "History Brush", "clock.arrow.circlepath", "Y", 10},
        {Tools::eraser, "Eraser", "eraser", "E", 11},
        {Tools::bgEraser, "Background Eraser", "eraser.line.dashed", "E", 11},
        {Tools::magicEraser, "Magic Eraser", "wand.and.stars.inverse", "E", 11},
        {Tools::gradient, "Gradient", "square.bottomhalf.filled", "G", 12},
        {Tools::bucket, "Paint Bucket", "paintbrush.fill", "G", 12},
        {Tools::blur, "Blur", "drop", "", 13},
        {Tools::sharpen, "Sharpen", "triangle", "", 13},
        {Tools::smudge, "Smudge", "hand.point.up.left", "", 13},
        {Tools::dodge, "Dodge", "sun.max", "O", 14},
        {Tools::burn, "Burn", "flame", "O", 14},
        {Tools::sponge, "Sponge", "drop.halffull", "O", 14},
        {Tools::pen, "Pen", "pencil.tip.crop.circle", "P", 15},
        {Tools::curvaturePen, "Curvature Pen", "scribble.variable", "P", 15},
        {Tools::type, "Type", "textformat", "T", 16},
        {Tools::pathSelect, "Path Selection", "cursorarrow", "A", 17},
        {Tools::directSelect, "Direct Selection", "cursorarrow.rays", "A", 17},
        {Tools::shape, "Shape", "square.on.circle", "U", 18},
        {Tools::hand, "Hand", "hand.raised", "H", 19},
        {Tools::rotateView, "Rotate View", "rotate.right", "R", 19},
        {Tools::zoom, "Zoom", "magnifyingglass", "Z", 20},
        {Tools::transform, "Free Transform", "arrow.up.left.and.arrow.down.right", "", noSlot},
    };
    const auto& table = toolTable();
    // At least as many and not equal, so that a new tool's row does not break this test.
    ASSERT_GE(table.size(), rows.size());
    size_t at = 0;
    for (const Row& want : rows) {
        SCOPED_TRACE(want.tool.field);
        const ToolEntry* row = findTool(want.tool);
        ASSERT_NE(row, nullptr) << "the tool's rows were not registered";
        EXPECT_EQ(std::string(row->name), want.name);
        EXPECT_EQ(std::string(row->symbol), want.symbol);
        EXPECT_EQ(std::string(row->key), want.key);
        EXPECT_EQ(row->group, want.group);
        // findTool returns a pointer into the table's own storage, so subtracting the start of the
        // table gives the row's index. The index may not fall below the one before it, which
        // checks the relative order and leaves room for rows not listed here.
        const size_t index = size_t(row - table.data());
        EXPECT_GE(index, at) << "out of the toolbox order";
        at = index;
    }
    // No two rows share a place, so the order never rests on the order of registration.
    std::set<std::pair<int64_t, int64_t>> places;
    // The pair of group and place decides where a row stands. Were two rows to share a pair, their
    // order could depend on which file registered first.
    for (const ToolEntry& row : table) EXPECT_TRUE(places.insert({row.group, row.place}).second) << row.field;
}

// A typed lookup believes the row that made a tool, so a tool of another row,
// or one made by hand, is never taken for a class it may not be.
TEST(ToolTable, ATypedLookupTrustsTheRowThatMadeTheTool) {
    const ToolSet set = makeToolSet();
    // Burn's row makes a ToneTool, which is also a PaintTool, so both questions and the one for
    // the base class return the same object as the map holds. The throwing calls below ask for an
    // unrelated class, or for a subclass the tool is not.
    EXPECT_EQ(toolOf<ToneTool>(set.fields, Tools::burn), set.fields.at(std::string(Tools::burn.field)));
    EXPECT_EQ(toolOf<PaintTool>(set.fields, Tools::burn), set.fields.at(std::string(Tools::burn.field)));
    EXPECT_EQ(toolOf<Tool>(set.fields, Tools::lasso), set.fields.at(std::string(Tools::lasso.field)));
    EXPECT_THROW(toolOf<MarqueeTool>(set.fields, Tools::lasso), std::logic_error);
    EXPECT_THROW(toolOf<MixerBrushTool>(set.fields, Tools::brush), std::logic_error);
    EXPECT_THROW(toolOf<FocusTool>(set.fields, Tools::dodge), std::logic_error);

    // This object really is a MoveTool, but no row made it, so the lookup has nothing to vouch for
    // its class and answers null. Asking for the base class needs no proof and succeeds.
    const auto byHand = std::make_shared<MoveTool>();
    EXPECT_EQ(toolAs<MoveTool>(byHand), nullptr);
    EXPECT_EQ(toolAs<Tool>(byHand), byHand);
    // PaintTool is the exception for tools made by hand: the tool itself reports that it paints,
    // so no row is needed. A plain Tool does not, and a null pointer simply gives null.
    const auto brush = std::make_shared<PaintTool>(false);
    EXPECT_EQ(toolAs<PaintTool>(brush), brush) << "a tool says itself that it paints";
    EXPECT_EQ(toolAs<PaintTool>(std::make_shared<Tool>("x", "X", "", "", "", 0)), nullptr);
    EXPECT_EQ(toolAs<PaintTool>(nullptr), nullptr);
}

// What the tool table promises of every row, so a new row needs no test of
// its own to be held to it.
TEST(ToolTable, EveryRowNamesItsToolByItsConstantAndHasAClass) {
    std::set<std::string> ids, fields;
    for (const ToolEntry& row : toolTable()) {
        SCOPED_TRACE(row.field);
        const ToolId tool = row.tool();
        // Compared as string_view, so the texts are compared and not the addresses of the
        // literals.
        EXPECT_EQ(tool.field, std::string_view(row.field));
        EXPECT_EQ(tool.id, std::string_view(row.id));
        EXPECT_TRUE(fields.insert(row.field).second);
        EXPECT_TRUE(ids.insert(row.id).second);
        // A naming rule for new rows: the field must end in Tool.
        EXPECT_TRUE(std::string(row.field).ends_with("Tool"));
        EXPECT_EQ(findTool(tool), &row);
        EXPECT_EQ(&toolRow(tool), &row);
        ASSERT_NE(row.make, nullptr);
        const ToolPtr made = row.make(row);
        ASSERT_NE(made, nullptr);
        EXPECT_NE(typeid(*made), typeid(Tool)) << "the row has no class of its own";
        // The tool made must recognise itself by the row's constant, since code that asks which
        // tool is active compares with that constant.
        EXPECT_TRUE(made->is(tool));
        EXPECT_EQ(made->name, row.name);
        EXPECT_EQ(made->key, row.key);
    }
    EXPECT_EQ(findTool(ToolId{"noSuchTool", "nosuch"}), nullptr);
    EXPECT_THROW(toolRow(ToolId{"noSuchTool", "nosuch"}), std::logic_error);
}

// The slots stand in the order of their groups, each group's rows together,
// and a key chooses the tools of its one slot in turn, coming back round.
TEST(ToolTable, KeysAreUniqueToTheirSlotAndCycleThroughIt) {
    const auto& table = toolTable();
    // Starts at -1 so that the first slot has to be group 0. Groups 0, 1, 1, 2 pass, while 0, 1, 0
    // fails at the third row, where 2 would be expected. One check thus catches both a gap and a
    // group split in two.
    int64_t lastGroup = -1;
    std::map<std::string, std::vector<std::string>> byKey;
    // The slot of the first tool of each key.
    std::map<std::string, int64_t> groupByKey;
    for (const ToolEntry& row : table) {
        if (!row.inToolbox()) continue;
        SCOPED_TRACE(row.field);
        if (row.group != lastGroup) {
            EXPECT_EQ(row.group, lastGroup + 1) << "a slot out of order, or a group split in two";
            lastGroup = row.group;
        }
        const std::string key = row.key;
        if (key.empty()) continue;
        EXPECT_EQ(key.size(), 1u);
        // The cast is needed because isupper is undefined for a negative char.
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(key[0])));
        byKey[key].push_back(row.id);
        // emplace keeps the value already stored, so the group of the key's first row stays and
        // each later row with that key is compared with it.
        groupByKey.emplace(key, row.group);
        EXPECT_EQ(groupByKey.at(key), row.group) << "the key " << key << " leads to two slots";
    }

    const ToolSet set = makeToolSet();
    const std::map<std::string, Tool*> none;
    for (const auto& [key, cycle] : byKey) {
        SCOPED_TRACE(key);
        // The table holds capitals, but a key pressed without Shift types a small letter, so the
        // lookup has to match them regardless of case.
        const std::string typed(1, char(std::tolower(static_cast<unsigned char>(key[0]))));
        // With no current tool and an empty map, the key must choose the first tool listed under
        // it.
        const Tool* first = Tools::toolForKey(set.toolbox, nullptr, none, typed, false);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->id, cycle.front());
        const Tool* at = first;
        // Runs one step past the last tool, so that the final step wraps round. For L the steps
        // give Polygonal Lasso and then Lasso, and a key with one tool returns that tool, as 1 % 1
        // is 0. The cycle follows the key and not the whole slot: H stays on Hand although Rotate
        // View shares its slot.
        for (size_t i = 1; i <= cycle.size(); ++i) {
            at = Tools::toolForKey(set.toolbox, at, none, typed, true);
            ASSERT_NE(at, nullptr);
            EXPECT_EQ(at->id, cycle[i % cycle.size()]);
        }
        EXPECT_EQ(at, first) << "the cycle comes back to its first tool";
    }
}

// Every class's list is one the options bar can show: named by its row, item
// ids unique, and each kind with the values and callbacks it needs.
TEST(ToolTable, EveryClassesOptionsAreValid) {
    FakeHost host;
    const ToolSet set = makeToolSet();
    for (const ToolEntry& row : toolTable()) {
        SCOPED_TRACE(row.field);
        const ToolPtr& tool = set.fields.at(row.field);
        // The list for the bar is the tool's own options with a title item, taken from the row,
        // put in front. Hence at least two items are expected, and the first must carry the row's
        // id and name.
        const auto list = ToolOptions::items(tool, host.handle());
        ASSERT_TRUE(list);
        ASSERT_GE(list->size(), 2u) << "a name and at least one item of its own";
        EXPECT_EQ(list->front().id, std::string(row.id) + ".name");
        EXPECT_EQ(list->front().title, row.name);
        EXPECT_TRUE(std::holds_alternative<OptionItem::Title>(list->front().kind));
        std::set<std::string> seen;
        for (const OptionItem& item : *list) {
            SCOPED_TRACE(item.id);
            EXPECT_TRUE(seen.insert(item.id).second) << "the id is taken";
            // An id needs text on both sides of its first dot. In brush.name the dot is at 5,
            // which is above 0 and has characters after it, while .name and brush. would both
            // fail.
            const size_t dot = item.id.find('.');
            EXPECT_TRUE(dot != std::string::npos && dot > 0 && dot + 1 < item.id.size()) << "family.name";
            EXPECT_GT(item.width, 0);
            // An item tied to a command, or to a command's key in its tip, must name one that the
            // command table knows, so a renamed command shows up here.
            if (item.command) {
                EXPECT_NE(CommandDefs::find(*item.command), nullptr) << *item.command;
            }
            if (item.tipKey) {
                EXPECT_NE(CommandDefs::find(item.tipKey->action), nullptr);
            }
            // The lambda is instantiated once for each kind in the variant, and if constexpr
            // leaves out the branches whose members that kind lacks. A kind named in no branch,
            // such as Title, gets only the checks above, so a new kind with callbacks needs a
            // branch of its own.
            std::visit(
                [&](const auto& k) {
                    using K = std::decay_t<decltype(k)>;
                    if constexpr (std::is_same_v<K, OptionItem::Slider>) {
                        // Strictly less, so that the slider has a range to divide by and a place
                        // for its knob to go.
                        EXPECT_LT(k.min, k.max);
                        EXPECT_TRUE(k.format && k.get && k.set);
                    } else if constexpr (std::is_same_v<K, OptionItem::Check> || std::is_same_v<K, OptionItem::Whole> ||
                                         std::is_same_v<K, OptionItem::Colour> ||
                                         std::is_same_v<K, OptionItem::Font> ||
                                         std::is_same_v<K, OptionItem::BlendModeKind>) {
                        EXPECT_TRUE(k.get && k.set);
                    } else if constexpr (std::is_same_v<K, OptionItem::Toggle>) {
                        EXPECT_FALSE(k.symbol.empty());
                        EXPECT_TRUE(k.get && k.set);
                    } else if constexpr (std::is_same_v<K, OptionItem::Choice> || std::is_same_v<K, OptionItem::Popup>) {
                        EXPECT_FALSE(k.labels.empty());
                        EXPECT_TRUE(k.get && k.set);
                    } else if constexpr (std::is_same_v<K, OptionItem::SymbolChoice>) {
                        EXPECT_FALSE(k.symbols.empty());
                        // Symbols and tips are matched by index, so a list that is shorter would
                        // leave a symbol without its tip.
                        EXPECT_EQ(k.symbols.size(), k.tips.size());
                        EXPECT_TRUE(k.get && k.set);
                    } else if constexpr (std::is_same_v<K, OptionItem::Button>) {
                        EXPECT_TRUE(bool(k.run));
                    } else if constexpr (std::is_same_v<K, OptionItem::Icon>) {
                        EXPECT_FALSE(k.symbol.empty());
                        EXPECT_TRUE(bool(k.run));
                    } else if constexpr (std::is_same_v<K, OptionItem::BrushPresets> ||
                                         std::is_same_v<K, OptionItem::CustomShapes>) {
                        // These two kinds carry a pointer to their tool in place of get and set
                        // callbacks, so it must not be null.
                        EXPECT_NE(k.tool, nullptr);
                    }
                },
                item.kind);
        }
    }
}

TEST(ToolTable, TheMoveHintPromisesOnlyWhatTheToolDoes) {
    // The tool drags layers or the selected part, straight with Shift, copies
    // with Alt and nudges with the arrow keys; the keys in this desktop's words.
    const std::string hint = toolRow(Tools::move).hint;
    // Each phrase is searched for as exact text, case included, so the hint may be reworded round
    // these phrases but must keep them. The second loop keeps out the names that Mac keyboards use
    // for the modifier keys.
    for (const char* built : {"Drag", "selected part", "Shift: straight", "Alt: move a copy", "arrow keys"})
        EXPECT_NE(hint.find(built), std::string::npos) << built;
    for (const char* macWord : {"Option", "Command"}) EXPECT_EQ(hint.find(macWord), std::string::npos) << macWord;
}
