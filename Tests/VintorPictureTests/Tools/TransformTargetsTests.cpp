// Free Transform's targets through a real window: what a transform takes from
// the layer (or the selection) when it begins, the refusals and notes, the
// steps that applying, cancelling, Undo and the menu commands make, and the
// tool the window comes back to.
#include "ToolWindow.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasExtras.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Window/SnapshotCommands.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// An opaque texture that differs from pixel to pixel, so any misplaced pixel shows.
uint32_t xformTexture(int64_t x, int64_t y) {
    // The multipliers are unsigned 32-bit values but x and y are signed 64-bit, so each product is
    // made in 64 bits and the cast keeps its low 32 bits. The same coordinates give the same
    // colour on each run.
    uint32_t v = uint32_t(x * 73856093u) ^ uint32_t(y * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    // Alpha is forced to 255, so a value of 0 read back means an emptied pixel, and the coverage
    // sums in the selection test can start from a fully opaque one.
    return 0xFF000000u | (v & 0x00FFFFFFu);
}

// A raster layer holding the texture over the rectangle only.
std::shared_ptr<RasterLayer> xformLayer(const RectI& area) {
    auto layer = std::make_shared<RasterLayer>();
    // The bitmap is indexed from its own corner but coloured by document position: with the area
    // at (20, 10), b(0, 0) holds xformTexture(20, 10). That is why a test can name the colour it
    // expects by where the pixel came from.
    Bitmap32 b(area.w, area.h);
    for (int64_t y = 0; y < area.h; ++y)
        for (int64_t x = 0; x < area.w; ++x) b(x, y) = xformTexture(area.x + x, area.y + y);
    layer->pixels->writeRect(area.x, area.y, b);
    return layer;
}

// The sizes are compared first because the loop counts by a alone. The match is exact on all four
// channels, so a difference in the colour under zero alpha counts as well.
bool xformSame(const Bitmap32& a, const Bitmap32& b) {
    if (a.w != b.w || a.h != b.h) return false;
    for (int64_t i = 0; i < a.count(); ++i)
        if (a.px[i] != b.px[i]) return false;
    return true;
}

// Real encoded bytes, so that the smart object built from them has an original that can be decoded
// again.
Bytes xformPng(const Bitmap32& bitmap) {
    return ImageFiles::encodeWith(bitmap, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
}

// A test opens a picture, starts a transform with perform, edits the box through xf or shift, ends
// it, and then reads the document back with activeRect, title and steps. Where the tool in use is
// checked after finishing, settle has to run first, because that switch waits for the event loop.
class TransformTargets : public ToolWindowTest {
protected:
    // A w x h picture of the layers, shown at 1:1, with the tool of the field in use.
    void open(std::vector<LayerPtr> layers, int64_t w, int64_t h, ToolId field = Tools::brush) {
        openLayers(std::move(layers), w, h);
        c->canvas->setZoom(1);
        settle();
        // The tool is chosen last, once the window has settled, so it is the one in use when the
        // transform starts and the one expected back afterwards.
        use(field);
    }
    void use(ToolId field) {
        ToolPtr chosen = c->toolByField(field);
        // A failed ASSERT returns from this helper only. The calling test goes on, but it is still
        // marked as failed.
        ASSERT_TRUE(chosen) << field;
        c->selectTool(chosen.get());
    }
    Tool* toolAt(ToolId field) const { return c->toolByField(field).get(); }
    TransformTool& xf() { return *c->transformTool; }
    // Both halves are needed: finishing clears active at once while the transform tool stays
    // selected until the event loop turns, so either one alone could be true with no transform
    // under way.
    bool running() const { return c->tool == c->transformTool.get() && c->transformTool->active; }
    bool perform(CommandId id) { return Commands::perform(id, c); }
    void key(Qt::Key k) { QTest::keyClick(c->canvas, k); }
    // Moves the running transform's box and has it drawn into the document.
    void shift(double dx, double dy) {
        // Only the centre moves; the half sizes and the angle stay as they are. Because the fields
        // are written directly, changed has to be set by hand, or apply would take the transform
        // for an untouched one and make no step.
        xf().cx += dx;
        xf().cy += dy;
        xf().changed = true;
        xf().render(false);
    }
    // Reads the document as it stands now, which during a transform includes the preview that
    // render has drawn into it.
    std::shared_ptr<Bitmap32> activeRect(const RectI& r) { return activePixels().readRect(r); }
    // The title of the step the history stands on, or of one that many steps earlier: title(1) is
    // the step before the current one. Outside the list it gives an empty string, so a missing
    // step fails a comparison and not the index.
    std::string title(int64_t back = 0) {
        const auto& states = held->history().stateList();
        const int64_t at = held->history().position() - back;
        return at >= 0 && at < int64_t(states.size()) ? states[size_t(at)]->title : std::string();
    }
};

// Its centre is (20 + 40 / 2, 10 + 30 / 2) = (40, 25) and its half sizes are 20 and 15. Unequal
// sides make a quarter turn show in the width and height.
const RectI xformBlock{20, 10, 40, 30};

TEST_F(TransformTargets, ApplyingWithoutAChangeMakesNoStepAndTheToolInUseComesBack) {
    // A transform started from a tool returns to that tool, except when the transform tool itself
    // was in use: going back to it would not leave the transform, so Move is expected.
    const struct {
        ToolId from;
        ToolId back;
    } cases[] = {{Tools::brush, Tools::brush}, {Tools::move, Tools::move}, {Tools::transform, Tools::move},
                 {Tools::marquee, Tools::marquee}};
    for (const auto& k : cases) {
        open({xformLayer(xformBlock)}, 100, 80, k.from);
        const int64_t before = steps();
        ASSERT_TRUE(perform(Cmd::freeTransform)) << k.from;
        EXPECT_TRUE(running()) << k.from;
        EXPECT_EQ(xf().box, xformBlock) << k.from;
        EXPECT_DOUBLE_EQ(xf().cx, 40);
        EXPECT_DOUBLE_EQ(xf().cy, 25);
        EXPECT_DOUBLE_EQ(xf().hw, 20);
        EXPECT_DOUBLE_EQ(xf().hh, 15);
        EXPECT_EQ(xf().mode, 0);
        // This flag is what the rest of the test rests on: with it false, apply ends the transform
        // without touching the history.
        EXPECT_FALSE(xf().changed);
        xf().apply();
        settle();
        EXPECT_EQ(steps(), before) << k.from;
        EXPECT_FALSE(xf().active);
        EXPECT_EQ(c->tool, toolAt(k.back)) << k.from;
        closeAllPictures();
    }
}

TEST_F(TransformTargets, AWholeLayerIsTakenWithItsMaskAndDepthAndNothingStaysBehind) {
    auto layer = xformLayer(xformBlock);
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The box spans x from 20 to 59, so this black area covers its first ten columns and also runs
    // on outside it to the left. That gives both a masked pixel that must travel and one that must
    // stay.
    layer->mask->fill({0, 0, 30, 80}, 0xFF000000u);
    layer->depth = std::make_shared<Tiles>(0u);
    layer->depth->fill({25, 15, 10, 10}, 0x80000000u);
    open({layer}, 100, 80);
    ASSERT_TRUE(perform(Cmd::freeTransform));
    ASSERT_TRUE(xf().source && xf().rest && xf().maskSource && xf().maskRest && xf().depthSource && xf().depthRest);
    EXPECT_TRUE(xformSame(*xf().source, *layer->pixels->readRect(xformBlock)));
    // With no selection the transformed pixels are the entire layer, so nothing has to be kept
    // underneath them while the box moves.
    EXPECT_EQ(xf().rest->count(), 0) << "a whole-layer transform starts from an empty plane";
    EXPECT_TRUE(xformSame(*xf().maskSource, *layer->mask->readRect(xformBlock)));
    // (25, 20) lies inside the box and is black in the layer's mask, so reading white here shows
    // the cleared copy and not the original.
    EXPECT_EQ(xf().maskRest->get(25, 20), 0xFFFFFFFFu) << "the mask's box cleared to its background";
    EXPECT_EQ(xf().maskRest->get(10, 50), 0xFF000000u) << "outside the box the mask stays";
    EXPECT_EQ(layer->mask->get(25, 20), 0xFF000000u) << "the layer's own mask is untouched";
    EXPECT_TRUE(xformSame(*xf().depthSource, *layer->depth->readRect(xformBlock)));
    EXPECT_EQ(xf().depthRest->get(30, 20), 0u);
    EXPECT_FALSE(xf().selSource);
    EXPECT_FALSE(xf().selection0);

    // Moved down by 40, the mask and the depth go along with the pixels.
    shift(0, 40);
    xf().apply();
    // The layer is looked up again through the document instead of through the pointer it was
    // opened with, so the checks see what the document holds after applying.
    const auto& now = *as<RasterLayer>(held->active.get());
    // The pixel now at (40, 60) started at (40, 20), 40 rows higher. Its old place lies above the
    // moved box, whose rows run from 50 to 79, so it must read empty.
    EXPECT_EQ(now.pixels->get(40, 60), xformTexture(40, 20));
    EXPECT_EQ(now.pixels->get(40, 20), 0u);
    EXPECT_EQ(now.mask->get(25, 60), 0xFF000000u);
    EXPECT_EQ(now.mask->get(25, 20), 0xFFFFFFFFu);
    EXPECT_EQ(now.mask->get(10, 20), 0xFF000000u) << "outside the box the mask stayed";
    // (30, 20) was inside the depth block, which covers x 25 to 34 and y 15 to 24; 40 rows down,
    // it lands at (30, 60).
    EXPECT_EQ(now.depth->get(30, 60), 0x80000000u);
    EXPECT_EQ(now.depth->get(30, 20), 0u);
}

// A frame is stored as x, y, width and height with no angle, so a result that is not upright
// cannot be expressed by one and the frame is dropped.
TEST_F(TransformTargets, AFrameStaysABoxOnlyAtQuarterTurnsAndAnArtboardIsNoFrame) {
    const struct {
        double degrees;
        bool artboard;
        bool kept;
    } cases[] = {{90, false, true}, {30, false, false}, {90, true, false}};
    for (const auto& k : cases) {
        auto layer = xformLayer(xformBlock);
        layer->frame = std::make_shared<FrameSpec>();
        *layer->frame = FrameSpec{.x = 20, .y = 10, .w = 40, .h = 30, .artboard = k.artboard};
        open({layer}, 100, 80);
        ASSERT_TRUE(perform(Cmd::freeTransform));
        // frame0 is the frame taken along when the transform begins. For an artboard it stays
        // empty, which is how applying knows to leave that frame alone.
        EXPECT_EQ(bool(xf().frame0), !k.artboard);
        // The angle is in radians. It is set directly, without a render call, so applying has to
        // work from the fields as they are.
        xf().angle = k.degrees * std::numbers::pi / 180;
        xf().changed = true;
        xf().apply();
        const auto& frame = held->active->frame;
        if (k.artboard) {
            ASSERT_TRUE(frame) << "an artboard's frame is not the transform's";
            // Still 40 after a quarter turn: had the frame been turned with the pixels, its width
            // would be 30.
            EXPECT_DOUBLE_EQ(frame->w, 40);
        } else if (k.kept) {
            ASSERT_TRUE(frame);
            // A quarter turn about the centre (40, 25) swaps the sides to 30 x 40, so the corner
            // becomes (40 - 15, 25 - 20) = (25, 5). The tolerance allows for rounding in the sine
            // and cosine.
            EXPECT_NEAR(frame->w, 30, 1e-9);
            EXPECT_NEAR(frame->h, 40, 1e-9);
            EXPECT_NEAR(frame->x, 25, 1e-9);
            EXPECT_NEAR(frame->y, 5, 1e-9);
        } else {
            EXPECT_FALSE(frame) << k.degrees;
        }
        closeAllPictures();
    }
}

TEST_F(TransformTargets, WithASelectionOnlyTheSelectedPixelsAreTakenWeightedByCoverage) {
    auto layer = xformLayer({0, 0, 100, 80});
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    layer->depth = std::make_shared<Tiles>(0u);
    layer->depth->fill({0, 0, 100, 80}, 0xFF000000u);
    open({layer}, 100, 80);
    auto selection = std::make_shared<Selection>(100, 80);
    // The left ten columns, x 30 to 39, are fully selected and the right ten, x 40 to 49, at 128
    // of 255. The array is row by row with a stride of 100, the picture's width.
    for (int64_t y = 20; y < 40; ++y)
        for (int64_t x = 30; x < 50; ++x) selection->a[y * 100 + x] = x < 40 ? 255 : 128;
    held->selection = selection;
    held->history().commit("Select");
    ASSERT_TRUE(perform(Cmd::freeTransform));
    // The box is that of the selection, although the layer's pixels fill the picture.
    const RectI box{30, 20, 20, 20};
    EXPECT_EQ(xf().box, box);
    ASSERT_TRUE(xf().source && xf().rest && xf().selSource && xf().depthSource && xf().depthRest);
    EXPECT_FALSE(xf().maskSource) << "the mask stays where it is";
    EXPECT_FALSE(xf().maskRest);
    // The same object is expected here, not just an equal one, since the pointers are compared.
    EXPECT_EQ(xf().selection0, selection);
    const uint32_t full = layer->pixels->get(35, 25), half = layer->pixels->get(45, 25);
    EXPECT_EQ((*xf().source)(5, 5), full);
    // Position (15, 5) in the source is (45, 25) in the document. The shift binds tighter than the
    // bitwise or, so only the alpha moves to the top byte: 128 * 255 / 255 = 128.
    EXPECT_EQ((*xf().source)(15, 5), (half & 0xFFFFFFu) | uint32_t(Px::div255(128 * 255)) << 24);
    EXPECT_EQ(xf().rest->get(35, 25) >> 24, 0u) << "the fully selected pixel leaves the rest";
    // The two parts add up to the original alpha: 128 goes into the source and 255 - 128 = 127
    // stays in the rest.
    EXPECT_EQ(xf().rest->get(45, 25) >> 24, 127u) << "a half-selected one keeps the part not selected";
    EXPECT_EQ(xf().rest->get(10, 10), layer->pixels->get(10, 10));
    // White with the coverage as alpha, so the selection can be transformed as a picture and its
    // alpha read back as coverage.
    EXPECT_EQ((*xf().selSource)(15, 5), 0x80FFFFFFu);
    EXPECT_EQ((*xf().selSource)(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(xf().depthRest->get(35, 25), 0u);
    EXPECT_EQ(xf().depthRest->get(10, 10), 0xFF000000u);
    EXPECT_EQ(layer->pixels->get(35, 25), full) << "beginning changes nothing in the document";

    // Moved right by 30: the pixels, the selection and the depth go along; the mask does not.
    shift(30, 0);
    xf().apply();
    settle();
    EXPECT_EQ(title(), "Free Transform");
    auto& now = *as<RasterLayer>(held->active.get());
    // 35 + 30 = 65. The moved box covers x 60 to 79 and no longer overlaps the old place, so the
    // pixels at 35 and 45 show exactly what the rest kept there.
    EXPECT_EQ(now.pixels->get(65, 25), full);
    EXPECT_EQ(now.pixels->get(35, 25) >> 24, 0u);
    EXPECT_EQ(now.pixels->get(45, 25) >> 24, 127u);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(held->selection->at(65, 25), 255);
    EXPECT_EQ(held->selection->at(35, 25), 0);
    EXPECT_EQ(now.mask->get(35, 25), 0xFFFFFFFFu);
    EXPECT_EQ(now.depth->get(35, 25), 0u);
}

TEST_F(TransformTargets, EscapeAfterAChangeLeavesThePictureAsAtItsLastStep) {
    open({xformLayer(xformBlock)}, 100, 80);
    const auto before = activeRect({0, 0, 100, 80});
    const int64_t at = steps();
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(11, 3);
    // Without this check the test would pass even if render drew nothing, because there would be
    // nothing for Escape to put back.
    EXPECT_FALSE(xformSame(*activeRect({0, 0, 100, 80}), *before)) << "the preview is in the document";
    key(Qt::Key_Escape);
    settle();
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(steps(), at);
    EXPECT_TRUE(xformSame(*activeRect({0, 0, 100, 80}), *before));
    EXPECT_EQ(c->tool, toolAt(Tools::brush));
}

TEST_F(TransformTargets, UndoDuringATransformOnlyPutsThePictureBack) {
    open({xformLayer(xformBlock)}, 100, 80);
    // This gives the history a real step that an ordinary Undo would take away. Undo during the
    // transform must end the transform and leave this step in place.
    activePixels().fill({0, 0, 5, 5}, 0xFF00FF00u);
    c->commit("Paint");
    const auto before = activeRect({0, 0, 100, 80});
    const int64_t at = steps();
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(5, 0);
    ASSERT_TRUE(perform(Cmd::undoStep)) << "Undo stays enabled during a transform";
    settle();
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(steps(), at) << "the Paint step is still there";
    EXPECT_EQ(title(), "Paint");
    EXPECT_TRUE(xformSame(*activeRect({0, 0, 100, 80}), *before));
    EXPECT_EQ(c->tool, toolAt(Tools::brush));

    // A history jump during a transform drops it too, and the jump is made.
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(5, 0);
    c->goToHistory(at - 1);
    settle();
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(held->history().position(), at - 1);
    // The list still holds positions 0 to at: the Paint state lies ahead of the current one, and
    // the dropped transform neither added a state nor cut that one off.
    EXPECT_EQ(held->history().stateList().size(), size_t(at + 1)) << "the transform made no step of its own";

    // So does showing a snapshot.
    held->history().takeSnapshot("Before");
    const int64_t kept = steps();
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(5, 0);
    SnapshotMenu::showSnapshot(*c, 0);
    settle();
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(held->history().shownSnapshot(), 0);
    EXPECT_EQ(steps(), kept);
    EXPECT_EQ(held->history().stateList().size(), size_t(at + 1));
}

TEST_F(TransformTargets, AMenuCommandDuringATransformAppliesItFirst) {
    open({xformLayer(xformBlock)}, 100, 80, Tools::move);
    // The colour is read before the transform starts, since afterwards the preview is in these
    // pixels. It is looked for again at x = 20 + 10 = 30.
    const uint32_t corner = activePixels().get(20, 10);
    const int64_t at = steps();
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(10, 0);
    ASSERT_TRUE(perform(Cmd::newLayer));
    settle();
    // Two steps, in order: the transform is committed first and the new layer second, so one Undo
    // takes back the layer and keeps the transform.
    EXPECT_EQ(steps(), at + 2);
    EXPECT_EQ(title(1), "Free Transform");
    EXPECT_EQ(title(), "New Layer");
    EXPECT_EQ(c->tool, toolAt(Tools::move)) << "the window is out of Free Transform";
    const auto& layers = held->layers;
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(as<RasterLayer>(layers[0].get())->pixels->get(30, 10), corner);
}

TEST_F(TransformTargets, FinishingSwitchesBackOnlyOnTheNextTurnOfTheEventLoop) {
    open({xformLayer(xformBlock)}, 100, 80);
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(4, 0);
    c->finishTool();
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(title(), "Free Transform");
    // The transform is already applied, yet the tool has not changed. The switch is left to the
    // event loop, and settle below lets it happen.
    EXPECT_EQ(c->tool, c->transformTool.get()) << "no tool switch from inside finishing";
    settle();
    EXPECT_EQ(c->tool, toolAt(Tools::brush));

    // A switch the window made meanwhile wins.
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(4, 0);
    c->finishTool();
    // The pending return to the brush is still waiting when the eraser is chosen. When it runs it
    // must notice that the tool has moved on, or it would throw the user's choice away.
    use(Tools::eraser);
    settle();
    EXPECT_EQ(c->tool, toolAt(Tools::eraser));
}

// A drawn text of 30 px at (20, 60).
std::shared_ptr<TextLayer> xformText(const char* words) {
    auto text = std::make_shared<TextLayer>();
    text->text->text = words;
    text->text->size = 30;
    text->text->x = 20;
    text->text->y = 60;
    // Draws the words into the layer's pixels, which the tests measure with bounds and compare
    // with the result.
    Vector::render(*text);
    return text;
}

TEST_F(TransformTargets, FlipHorizontalKeepsATextLayerTextAndMirrorsIt) {
    auto text = xformText("Mirror");
    open({std::make_shared<RasterLayer>(), text}, 200, 150);
    const RectI bounds = text->pixels->bounds();
    ASSERT_FALSE(bounds.isEmpty());
    const auto drawn = text->pixels->readRect(bounds);
    const int64_t at = steps();
    // A quick command begins, changes and applies in one go, which is why no apply call follows
    // it.
    ASSERT_TRUE(perform(Cmd::transformFlipH));
    settle();
    EXPECT_EQ(steps(), at + 1);
    EXPECT_EQ(title(), "Free Transform");
    ASSERT_EQ(held->active->kind(), LayerKind::text);
    const auto* now = as<TextLayer>(held->active.get());
    // The mirror is about the centre of the box, so the text covers the same rectangle before and
    // after and the two bitmaps can be compared directly.
    EXPECT_EQ(now->pixels->bounds(), bounds);
    EXPECT_TRUE(xformSame(*now->pixels->readRect(bounds), *Ops::flipH(*drawn)));
    EXPECT_EQ(c->tool, toolAt(Tools::brush));
    EXPECT_FALSE(xf().active);
}

// The selection reaches only to (30, 30), yet the box is the text's full bounds and the rest is
// empty: cutting out part of a text or shape would mean turning it into pixels.
TEST_F(TransformTargets, TextAndShapesWithASelectionAreTakenWhole) {
    auto text = xformText("Whole");
    open({text}, 200, 150);
    held->selection = Select::rect(200, 150, {0, 0, 30, 30});
    ASSERT_TRUE(perform(Cmd::freeTransform));
    EXPECT_EQ(xf().box, text->pixels->bounds());
    EXPECT_TRUE(xf().text0);
    EXPECT_FALSE(xf().selSource);
    EXPECT_EQ(xf().rest->count(), 0);
    xf().cancel();
}

TEST_F(TransformTargets, QuickFlipsAndTurnsAreExactSingleSteps) {
    // The sides differ by an even number, so a quarter turn about the centre lands on whole
    // pixels: 2 + (6 - 4) / 2 = 3 across and 2 - 1 = 1 down. With an odd difference the result
    // would fall half a pixel off and could not be compared exactly.
    const RectI area{2, 2, 6, 4};
    const auto picture = xformLayer(area)->pixels->readRect(area);
    // Builds the expected picture from single clockwise quarter turns, so turning
    // counter-clockwise is three of them.
    const auto turned = [](const Bitmap32& b, int quarters) {
        std::shared_ptr<Bitmap32> t = b.clone();
        for (int i = 0; i < quarters; ++i) t = Ops::rotate90(*t);
        return t;
    };
    const struct {
        CommandId command;
        std::shared_ptr<Bitmap32> expected;
        int64_t x, y;
    } cases[] = {
        {Cmd::transformFlipH, Ops::flipH(*picture), 2, 2},
        {Cmd::transformFlipV, Ops::flipV(*picture), 2, 2},
        {Cmd::transformRotate180, turned(*picture, 2), 2, 2},
        // The 4 x 6 result centred on (5, 4).
        {Cmd::transformRotateCW, turned(*picture, 1), 3, 1},
        {Cmd::transformRotateCCW, turned(*picture, 3), 3, 1},
    };
    for (const auto& k : cases) {
        open({xformLayer(area)}, 12, 12);
        const int64_t at = steps();
        ASSERT_TRUE(perform(k.command)) << k.command.action;
        settle();
        EXPECT_EQ(steps(), at + 1) << k.command.action;
        EXPECT_EQ(title(), "Free Transform");
        const RectI expected{k.x, k.y, k.expected->w, k.expected->h};
        EXPECT_EQ(activePixels().bounds(), expected) << k.command.action;
        // No tolerance is given: these commands have to move pixels without resampling them, or
        // the texture would come back blended.
        EXPECT_TRUE(xformSame(*activePixels().readRect(expected), *k.expected)) << k.command.action;
        EXPECT_EQ(c->tool, toolAt(Tools::brush));
        closeAllPictures();
    }
}

TEST_F(TransformTargets, AQuickFlipWithASelectionMirrorsOnlyTheSelectedPixels) {
    open({xformLayer({0, 0, 20, 10})}, 20, 10);
    const auto left = activeRect({0, 0, 10, 10});
    const auto right = activeRect({10, 0, 10, 10});
    // The selected half spans x 0 to 9, so the mirror is about its own middle and column 0 swaps
    // with column 9. Mirroring about the layer's middle would have sent the pixels into the right
    // half.
    held->selection = Select::rect(20, 10, {0, 0, 10, 10});
    held->history().commit("Select");
    ASSERT_TRUE(perform(Cmd::transformFlipH));
    EXPECT_TRUE(xformSame(*activeRect({0, 0, 10, 10}), *Ops::flipH(*left)));
    EXPECT_TRUE(xformSame(*activeRect({10, 0, 10, 10}), *right));
}

// A smart object of a 20 x 20 original placed at (10, 10)-(30, 30).
std::shared_ptr<SmartObjectLayer> xformSmart(bool warped, bool readable) {
    Bitmap32 original(20, 20);
    for (int64_t y = 0; y < 20; ++y)
        for (int64_t x = 0; x < 20; ++x) original(x, y) = xformTexture(x, y);
    auto source = std::make_shared<SmartSource>();
    source->fileName = "Original.png";
    source->fileType = "png";
    // The unreadable variant gets four bytes that are not a PNG file, so decoding the original
    // fails and the transform has to fall back on the drawn pixels.
    source->data = readable ? xformPng(original) : Bytes{1, 2, 3, 4};
    auto smart = std::make_shared<SmartObjectLayer>(source);
    // Four x, y pairs going round from the top left: (10, 10), (30, 10), (30, 30), (10, 30). They
    // span 20 x 20, the size of the original, so it can be written to the pixels unscaled below.
    smart->corners = {10, 10, 30, 10, 30, 30, 10, 30};
    smart->warped = warped;
    smart->pixels->writeRect(10, 10, original);
    return smart;
}

TEST_F(TransformTargets, SmartObjectsKeepTheirCornersUnlessWarpedOrUnreadable) {
    const struct {
        bool warped, readable;
        const char* note;
    } cases[] = {
        {false, true, nullptr},
        {true, true, "This smart object is warped in another program, so it became pixels to be transformed here."},
        {false, false, "This smart object's original cannot be read here, so it became pixels to be transformed."},
    };
    for (const auto& k : cases) {
        open({xformSmart(k.warped, k.readable)}, 60, 60);
        const int64_t at = steps();
        ASSERT_TRUE(perform(Cmd::freeTransform));
        ASSERT_TRUE(running());
        if (!k.note) {
            EXPECT_EQ(held->active->kind(), LayerKind::smartObject);
            ASSERT_TRUE(xf().smart0);
            // Index 2 is the x of the second corner, the top right one.
            EXPECT_EQ((*xf().smart0)[2], 30);
            EXPECT_FALSE(xf().changed);
        } else {
            EXPECT_EQ(held->active->kind(), LayerKind::raster);
            EXPECT_EQ(message(), k.note);
            EXPECT_FALSE(xf().smart0);
            // Turning the smart object into pixels already alters the document, so the flag is set
            // before the user moves anything. Were it left false, ending the transform could be
            // taken for having nothing to put back or to commit.
            EXPECT_TRUE(xf().changed) << "the document already changed";
            EXPECT_EQ(xf().box, RectI(10, 10, 20, 20));
        }
        key(Qt::Key_Escape);
        settle();
        EXPECT_FALSE(xf().active);
        // The conversion to pixels is part of the running transform and makes no step of its own,
        // so Escape can undo it without touching the history.
        EXPECT_EQ(steps(), at);
        ASSERT_EQ(held->active->kind(), LayerKind::smartObject) << "Esc brings the smart object back";
        EXPECT_EQ(as<SmartObjectLayer>(held->active.get())->warped, k.warped);
        closeAllPictures();
    }
}

TEST_F(TransformTargets, EveryRefusalSaysWhyAndKeepsTheToolInUse) {
    // A new layer for each case, so that a lock or a far pixel set up by one case cannot reach the
    // next.
    const auto plain = [] { return xformLayer(xformBlock); };
    const struct {
        const char* what;
        std::function<void(Document&)> setUp;
        CommandId command;
        const char* message;
    } cases[] = {
        {"alpha channel",
         [](Document& d) {
             d.channels.push_back(AlphaChannel::of(nullptr, "Alpha 1"));
             d.editChannel = 0;
         },
         Cmd::freeTransform,
         "An alpha channel is picked: Free Transform works on layers. Click the RGB row (Ctrl+2) or a layer first."},
        {"no layer", [](Document& d) { d.active = nullptr; }, Cmd::freeTransform,
         "Choose a layer with pixels, text or a shape to transform."},
        {"adjustment",
         [](Document& d) {
             auto adjustment = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>());
             adjustment->id = d.newId();
             d.layers.push_back(adjustment);
             d.active = adjustment;
         },
         Cmd::freeTransform, "Choose a layer with pixels, text or a shape to transform."},
        {"group",
         [](Document& d) {
             auto group = std::make_shared<GroupLayer>();
             group->id = d.newId();
             d.layers.push_back(group);
             d.active = group;
         },
         Cmd::freeTransform, "Choose a layer with pixels, text or a shape to transform."},
        {"move lock", [](Document& d) { d.active->lockMove = true; }, Cmd::freeTransform, "This layer is locked."},
        {"pixel lock", [](Document& d) { d.active->lockPixels = true; }, Cmd::transformFlipH,
         "This layer is locked."},
        {"empty",
         [](Document& d) {
             auto empty = std::make_shared<RasterLayer>();
             empty->id = d.newId();
             d.layers.push_back(empty);
             d.active = empty;
         },
         Cmd::freeTransform, "There is nothing on this layer to transform."},
        {"too big",
         [](Document& d) {
             // Two pixels far apart: one bitmap of their box would be 600 million pixels.
             as<RasterLayer>(d.active.get())->pixels->set(30000, 20000, 0xFF000000u);
         },
         Cmd::freeTransform, "This layer is too big to transform."},
        {"no selection", [](Document&) {}, Cmd::transformSelection,
         "Select something first, then transform the selection."},
    };
    for (const auto& k : cases) {
        open({plain()}, 100, 80);
        k.setUp(*held);
        // The setup gets its own step before the count is read, so any further step would have to
        // come from the refused command.
        held->history().commit("Set up");
        const int64_t at = steps();
        // The command is run directly. For some of these cases, such as a group, its menu item is
        // disabled, but the reason still has to be shown when the command arrives.
        Commands::run(k.command, *c);
        settle();
        EXPECT_EQ(message(), k.message) << k.what;
        EXPECT_FALSE(xf().active) << k.what;
        EXPECT_EQ(c->tool, toolAt(Tools::brush)) << k.what;
        EXPECT_EQ(steps(), at) << k.what;
        closeAllPictures();
    }
}

TEST_F(TransformTargets, ATooBigSmartObjectIsRefusedAsItWas) {
    auto smart = xformSmart(true, true);
    // The box now runs from (-25000, -20000) to (30, 30), about 501 million pixels. The object is
    // also warped, so the size has to be checked before it is turned into pixels; otherwise a
    // refusal would leave a raster layer behind.
    smart->pixels->set(-25000, -20000, 0xFF000000u);
    open({smart}, 60, 60);
    const int64_t at = steps();
    Commands::run(Cmd::freeTransform, *c);
    EXPECT_EQ(message(), "This layer is too big to transform.");
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(steps(), at);
    EXPECT_EQ(held->active->kind(), LayerKind::smartObject) << "a refused transform changes nothing";
}

TEST_F(TransformTargets, MenuItemsAreEnabledForLayersWithPixelsAndTransformSelectionForASelection) {
    open({xformLayer(xformBlock)}, 100, 80);
    const auto enabled = [this](CommandId id) {
        // Asks by the command's action name alone, with no menu item behind it, and gets the
        // answer for the document as it is at that moment.
        return Commands::validate(c, CommandInfo{std::string(id.action), 0, {}}, nullptr);
    };
    const CommandId layerItems[] = {Cmd::freeTransform,       Cmd::transformFlipH,    Cmd::transformFlipV,
                                    Cmd::transformRotate180,  Cmd::transformRotateCW, Cmd::transformRotateCCW,
                                    Cmd::transformDistort,    Cmd::transformPerspective, Cmd::transformWarp};
    for (CommandId id : layerItems) EXPECT_TRUE(enabled(id)) << id.action;
    EXPECT_FALSE(enabled(Cmd::transformSelection));
    held->selection = Select::rect(100, 80, {0, 0, 10, 10});
    EXPECT_TRUE(enabled(Cmd::transformSelection));
    auto group = std::make_shared<GroupLayer>();
    group->id = held->newId();
    held->layers.push_back(group);
    held->active = group;
    for (CommandId id : layerItems) EXPECT_FALSE(enabled(id)) << id.action;
}

TEST_F(TransformTargets, SeveralPickedLayersChangeOnlyTheActiveOneWithANote) {
    auto below = xformLayer({0, 0, 10, 10});
    open({below, xformLayer(xformBlock)}, 100, 80);
    // Picked but not active: the active layer is the upper one, and its box is the one the
    // transform takes.
    held->picked.insert(below->id);
    ASSERT_TRUE(perform(Cmd::freeTransform));
    EXPECT_EQ(message(), "Free Transform changes the active layer only: the other picked layers stay as they are.");
    EXPECT_EQ(xf().box, xformBlock);
    const auto kept = below->pixels->readRect({0, 0, 10, 10});
    shift(5, 5);
    xf().apply();
    EXPECT_TRUE(xformSame(*as<RasterLayer>(held->layers[0].get())->pixels->readRect({0, 0, 10, 10}), *kept));
}

TEST_F(TransformTargets, TransformSelectionChangesOnlyTheSelection) {
    open({xformLayer({0, 0, 100, 80})}, 100, 80, Tools::move);
    const auto before = activeRect({0, 0, 100, 80});
    held->selection = Select::rect(100, 80, {10, 10, 20, 20});
    held->history().commit("Select");
    const int64_t at = steps();
    ASSERT_TRUE(perform(Cmd::transformSelection));
    ASSERT_TRUE(running());
    EXPECT_TRUE(xf().selectionOnly);
    EXPECT_EQ(xf().box, RectI(10, 10, 20, 20));
    ASSERT_TRUE(xf().source);
    EXPECT_EQ((*xf().source)(0, 0), 0xFFFFFFFFu);
    // No layer is attached to the transform, so applying has only the selection to write to and
    // the pixels below it stay the same.
    EXPECT_TRUE(xf().layer.expired());
    shift(40, 0);
    xf().apply();
    settle();
    EXPECT_EQ(steps(), at + 1);
    EXPECT_EQ(title(), "Transform Selection");
    ASSERT_TRUE(held->selection);
    // 15 + 40 = 55: the selected columns 10 to 29 are now 50 to 69.
    EXPECT_EQ(held->selection->at(55, 20), 255);
    EXPECT_EQ(held->selection->at(15, 20), 0);
    EXPECT_TRUE(xformSame(*activeRect({0, 0, 100, 80}), *before));
    EXPECT_EQ(c->tool, toolAt(Tools::move));

    // Moved off the picture altogether, it becomes no selection.
    ASSERT_TRUE(perform(Cmd::transformSelection));
    shift(500, 0);
    xf().apply();
    EXPECT_EQ(title(), "Transform Selection");
    // A null selection is expected and not one with zero coverage everywhere, so code that asks
    // whether there is a selection gets the right answer.
    EXPECT_FALSE(held->selection);
}

TEST_F(TransformTargets, TheMoveToolsButtonTheRightClickMenuAndCtrlTStartIt) {
    open({xformLayer(xformBlock)}, 100, 80, Tools::move);
    // The Move tool's Transform… button.
    const auto items = ToolOptions::items(c->moveTool, c->handle());
    ASSERT_TRUE(items);
    bool pressed = false;
    for (const OptionItem& item : *items)
        if (item.id == "move.transform") {
            // std::get throws if the item is not a button, so a change of the option's kind fails
            // the test here.
            std::get<OptionItem::Button>(item.kind).run();
            pressed = true;
        }
    ASSERT_TRUE(pressed);
    settle();
    EXPECT_TRUE(running());
    xf().cancel();
    // No settle comes before this check: unlike finishing, cancelling has brought the earlier tool
    // back by the time it returns.
    EXPECT_EQ(c->tool, toolAt(Tools::move));

    // The canvas's right-click menu, with and without a selection.
    for (bool selected : {false, true}) {
        // The selection lies inside the layer's block, so both commands have something to take
        // when it is set.
        held->selection = selected ? Select::rect(100, 80, {25, 15, 10, 10}) : nullptr;
        held->history().commit("Select");
        for (const char* action : {"freeTransform:", "transformSelection:"}) {
            if (!selected && std::string(action) == "transformSelection:") continue;
            QWidget parent;
            QMenu* menu = QuickMenu::build(c, &parent);
            QAction* entry = nullptr;
            for (QAction* a : menu->actions())
                if (a->data().toString().toStdString() == action) entry = a;
            ASSERT_TRUE(entry) << action;
            EXPECT_TRUE(entry->isEnabled()) << action;
            entry->trigger();
            delete menu;
            settle();
            EXPECT_TRUE(running()) << action;
            EXPECT_EQ(xf().selectionOnly, std::string(action) == "transformSelection:");
            // Cancelling here lets the next pass start from a window with no transform running.
            xf().cancel();
        }
    }

    // Ctrl+T.
    held->selection = nullptr;
    held->history().commit("Deselect");
    QTest::keyClick(c->canvas, Qt::Key_T, Qt::ControlModifier);
    settle();
    EXPECT_TRUE(running());
    xf().cancel();
}

TEST_F(TransformTargets, AResultTooLargeToMakeIsNeverCommitted) {
    open({xformLayer(xformBlock)}, 100, 80);
    const auto before = activeRect({0, 0, 100, 80});
    const int64_t at = steps();
    ASSERT_TRUE(perform(Cmd::freeTransform));
    // 40 x 30 pixels scaled 1000 times each way: 1.2 billion pixels.
    xf().hw *= 1000;
    xf().hh *= 1000;
    xf().changed = true;
    xf().render(false);
    // render reports the failure in this text instead of throwing, and apply reads it to decide
    // whether it may commit.
    ASSERT_FALSE(xf().renderFailure.empty());
    xf().apply();
    EXPECT_TRUE(running()) << "Apply is refused and the transform stays open";
    EXPECT_EQ(message(), xf().renderFailure);
    EXPECT_EQ(steps(), at);

    // A command that comes along drops it instead of committing a stale preview.
    ASSERT_TRUE(perform(Cmd::newLayer));
    settle();
    EXPECT_FALSE(xf().active);
    // One step and not two, unlike a command that arrives during a transform that could be drawn:
    // there the transform would have been committed first.
    EXPECT_EQ(steps(), at + 1);
    EXPECT_EQ(title(), "New Layer");
    EXPECT_TRUE(xformSame(*as<RasterLayer>(held->layers[0].get())->pixels->readRect({0, 0, 100, 80}), *before));
}

TEST_F(TransformTargets, ALayerGoneDuringATransformCommitsNothing) {
    open({std::make_shared<RasterLayer>(), xformLayer(xformBlock)}, 100, 80);
    ASSERT_TRUE(perform(Cmd::freeTransform));
    shift(5, 0);
    // Read after the preview was drawn, which makes no step, so the count must be the same once
    // the transform has ended.
    const int64_t at = steps();
    // The layer is taken straight out of the document, without telling the tool. Applying has to
    // find out for itself that its target is gone, end the transform and still return to the
    // brush.
    held->layers.pop_back();
    held->active = held->layers.back();
    xf().apply();
    settle();
    EXPECT_FALSE(xf().active);
    EXPECT_EQ(steps(), at);
    EXPECT_EQ(c->tool, toolAt(Tools::brush));
}

TEST(TransformSelectionPicture, IsWhiteWithTheCoverageAsAlpha) {
    Selection selection(4, 3);
    selection.a[0] = 255;
    // Coverage is stored row by row, so in a selection 4 wide index 5 is 1 * 4 + 1, the pixel at
    // (1, 1).
    selection.a[5] = 7;
    const auto picture = TransformTool::selectionPicture(selection, {0, 0, 4, 3});
    ASSERT_EQ(picture->w, 4);
    ASSERT_EQ(picture->h, 3);
    EXPECT_EQ((*picture)(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ((*picture)(1, 1), 0x07FFFFFFu);
    // Where nothing is selected the whole value is 0, not white with zero alpha, so an exact
    // comparison with an empty pixel holds.
    EXPECT_EQ((*picture)(2, 1), 0u);
    // Beyond the selection the coverage is 0.
    const auto shifted = TransformTool::selectionPicture(selection, {3, 2, 2, 2});
    // The rectangle starts at (3, 2), so its (1, 1) is the selection's (4, 3), one past the last
    // column and the last row.
    EXPECT_EQ((*shifted)(1, 1), 0u);
}

} // namespace
