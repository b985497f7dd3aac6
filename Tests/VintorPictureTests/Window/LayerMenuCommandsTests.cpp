// The Layer menu's align, spread, fill opacity, lock, merge, Layer via Copy /
// Cut, Rasterize and clipping commands through a real window.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"

#include <QAction>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A layer with an opaque block of colour at r.
std::shared_ptr<RasterLayer> lmcBlock(const std::string& name, RectI r, uint32_t colour = 0xFF336699) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    // An empty rectangle skips the fill and leaves the layer with nothing painted on it.
    if (!r.isEmpty()) layer->pixels->fill(r, colour);
    return layer;
}

// The vector is moved in, but its entries are shared pointers, so a test can keep its own handle
// on a child and check it after a command ran on the group.
std::shared_ptr<GroupLayer> lmcGroup(const std::string& name, std::vector<LayerPtr> children) {
    auto group = std::make_shared<GroupLayer>();
    group->name = name;
    group->children = std::move(children);
    return group;
}

// The tests open layers with openLayers, run a command on the window c, then read the outcome from
// the document held, the step count and the message shown. The last layer given, the top one,
// starts out active.
class LayerMenuCommands : public ToolWindowTest {
protected:
    // Picks every layer given besides the active one.
    void pick(std::initializer_list<LayerPtr> layers) {
        // The document records picked layers by id, not by pointer. Commands work on these
        // together with the active layer, so tests pick one layer fewer than they need.
        for (const LayerPtr& l : layers) held->picked.insert(l->id);
    }
    std::string lastTitle() const { return held->history().undoTitle(); }
    // The item's title after the window validated it, and whether it is enabled.
    std::pair<std::string, bool> menuItem(const char* action) {
        // The placeholder title stays if validation doesn't set one, so tests compare the title
        // only for items that rename themselves and otherwise read just the enabled flag.
        QAction item("Item");
        const bool enabled = Commands::validate(c, CommandInfo{action, 0, {}}, &item);
        return {item.text().toStdString(), enabled};
    }
};

// The tag picks the edge: 0 left, 1 centre across, 2 right, 3 top, 4 middle, 5 and above bottom.
// The target is the selection if there is one, else the canvas for a single layer or the union of
// the blocks for several.
TEST_F(LayerMenuCommands, AlignMovesToTheCanvasTheSelectionOrTheUnionByTheItemsTag) {
    struct Case {
        const char* what;
        std::vector<RectI> blocks; // bottom first; all picked, the top active
        std::optional<RectI> selection;
        int64_t tag;
        // Expected left and top edges after the command, in the order of blocks. The axis the tag
        // doesn't touch keeps its old value.
        std::vector<int64_t> xs;
        std::vector<int64_t> ys;
    };
    // Halves go up: (100 - 11) / 2 = 44.5 lands on 45, and (80 - 5) / 2 = 37.5 lands on 38. For
    // the far edges the layer's size comes off the canvas: 100 - 10 = 90 across and 80 - 5 = 75
    // down.
    const Case cases[] = {
        {"one layer, left edges to the canvas", {{40, 5, 10, 10}}, std::nullopt, 0, {0}, {5}},
        {"one layer, left edges to the selection", {{40, 5, 10, 10}}, RectI{10, 20, 30, 30}, 0, {10}, {5}},
        {"two layers, left edges to their union", {{40, 5, 10, 10}, {100, 30, 10, 10}}, std::nullopt, 0, {40, 40},
         {5, 30}},
        {"centres across: 11 wide onto 100 wide", {{70, 0, 11, 4}}, std::nullopt, 1, {45}, {0}},
        {"right edges to the canvas", {{10, 0, 10, 4}}, std::nullopt, 2, {90}, {0}},
        {"top edges to the union", {{0, 20, 5, 5}, {10, 50, 5, 5}}, std::nullopt, 3, {0, 10}, {20, 20}},
        {"middles to the canvas (80 high)", {{0, 3, 5, 5}}, std::nullopt, 4, {0}, {38}},
        {"bottom edges to the canvas", {{0, 3, 5, 5}}, std::nullopt, 5, {0}, {75}},
        {"a number above 5 is bottom edges", {{0, 3, 5, 5}}, std::nullopt, 9, {0}, {75}},
    };
    for (const Case& k : cases) {
        std::vector<LayerPtr> layers;
        for (const RectI& r : k.blocks) layers.push_back(lmcBlock("L", r));
        openLayers(layers, 100, 80);
        for (const LayerPtr& l : layers) held->picked.insert(l->id);
        if (k.selection) held->selection = Select::rect(100, 80, *k.selection);
        // Taken once the layers and selection are in place, so only the align is counted, however
        // many layers it moves.
        const int64_t before = steps();
        // Runs the command by its action name, as a menu item would name it; other tests pass the
        // Cmd constant. Both forms take the tag.
        Commands::run(*c, "alignMenu:", k.tag);
        for (size_t i = 0; i < layers.size(); ++i) {
            EXPECT_EQ(layers[i]->bounds().x, k.xs[i]) << k.what;
            EXPECT_EQ(layers[i]->bounds().y, k.ys[i]) << k.what;
        }
        EXPECT_EQ(steps(), before + 1) << k.what;
        EXPECT_EQ(lastTitle(), "Align") << k.what;
        // The next case opens its own picture, so this one must go first.
        closeAllPictures();
    }
}

// Neither a choice without movable content nor a move of zero may leave an empty step in the
// history.
TEST_F(LayerMenuCommands, AlignWithNothingToMoveMakesNoStep) {
    // An adjustment layer alone has no content to move.
    openLayers({lmcBlock("Under", {0, 0, 10, 10}), std::make_shared<AdjustmentLayer>()}, 50, 50);
    Commands::run(Cmd::alignMenu, *c, 0);
    EXPECT_EQ(steps(), 0);
    // A layer already at the left edge moves nowhere.
    c->activate(held->layers[0]);
    Commands::run(Cmd::alignMenu, *c, 0);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(held->layers[0]->bounds().x, 0);
}

TEST_F(LayerMenuCommands, DistributeMovesTheMiddleLayersToEvenCentres) {
    // Centres across 10, 20 and 90, picked out of order.
    auto a = lmcBlock("A", {9, 0, 2, 2}), b = lmcBlock("B", {19, 10, 2, 2}), far = lmcBlock("C", {89, 20, 2, 2});
    // The stacking order differs from the order across: by stacking, A would be the middle layer.
    // Only sorting by centre makes B the one that moves, to (10 + 90) / 2 = 50. B is on top and so
    // active, which makes three with the two picked.
    openLayers({far, a, b}, 100, 40);
    pick({far, a});
    EXPECT_TRUE(menuItem("distributeMenu:").second);
    Commands::run(*c, "distributeMenu:", 0);
    EXPECT_EQ(a->bounds().x, 9);
    EXPECT_EQ(b->bounds().x, 49) << "moved by +30, its centre to 50";
    EXPECT_EQ(far->bounds().x, 89);
    EXPECT_EQ(b->bounds().y, 10) << "across moves nothing down";
    EXPECT_EQ(lastTitle(), "Distribute");
    EXPECT_EQ(steps(), 1);
    // Down: the centres 1, 11, 21 are already even.
    Commands::run(*c, "distributeMenu:", 1);
    EXPECT_EQ(steps(), 1);
}

// The disabled item is only half of the guard: the command can also be run directly, and must then
// refuse with a message and change nothing.
TEST_F(LayerMenuCommands, DistributeNeedsThreeLayers) {
    auto a = lmcBlock("A", {0, 0, 2, 2}), b = lmcBlock("B", {30, 0, 2, 2});
    openLayers({a, b}, 100, 40);
    pick({a});
    EXPECT_FALSE(menuItem("distributeMenu:").second);
    Commands::run(Cmd::distributeMenu, *c, 0);
    EXPECT_EQ(message(), "Pick three layers or more (Ctrl-click in the Layers panel) to spread them out.");
    EXPECT_EQ(steps(), 0);
}

TEST_F(LayerMenuCommands, ALockedLayerInsideAPickedGroupRefusesAlignAndDistribute) {
    auto inner = lmcBlock("Inner", {50, 0, 4, 4});
    // The lock sits on a child, not on the picked group. Moving the group would move this child
    // too, so the command has to look inside groups before it moves anything.
    inner->lockMove = true;
    auto group = lmcGroup("Group", {lmcBlock("Free", {60, 0, 4, 4}), inner});
    auto a = lmcBlock("A", {0, 0, 2, 2}), b = lmcBlock("B", {20, 0, 2, 2});
    openLayers({a, b, group}, 100, 40);
    // With the active group this makes three layers, enough for Distribute, so its refusal comes
    // from the lock and not from the count.
    pick({a, b});
    Commands::run(Cmd::alignMenu, *c, 0);
    EXPECT_EQ(message(), "A layer's position is locked.");
    // Empties the message, so the next check can't pass on the text left by Align.
    c->toast("", false);
    Commands::run(Cmd::distributeMenu, *c, 0);
    EXPECT_EQ(message(), "A layer's position is locked.");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(a->bounds().x, 0);
    // The group's left edge is that of its leftmost child: 50 from Inner, not 60 from Free.
    EXPECT_EQ(group->bounds().x, 50);
}

TEST_F(LayerMenuCommands, AlignMovesAGroupWholeAndKeepsItsFramesRight) {
    auto one = lmcBlock("One", {40, 0, 4, 4}), two = lmcBlock("Two", {50, 0, 4, 4});
    auto group = lmcGroup("Group", {one, two});
    openLayers({group}, 100, 40);
    // Started before the align, so the move has to reach the animation's offsets as well as the
    // layers.
    held->animation = Animation::start(*held);
    Commands::run(Cmd::alignMenu, *c, 0);
    // The group spans from 40, so both children shift by -40 and keep their distance of 10.
    EXPECT_EQ(one->bounds().x, 0);
    EXPECT_EQ(two->bounds().x, 10);
    EXPECT_EQ(held->animation->at(one->id), (Animation::Offset{-40, 0}));
    EXPECT_EQ(held->animation->at(two->id), (Animation::Offset{-40, 0}));
    EXPECT_EQ(held->animation->at(group->id), (Animation::Offset{})) << "a group hands the move to its layers";
}

TEST_F(LayerMenuCommands, FillOpacityMovesInWholePercentsThroughOneDelayedStep) {
    openLayers({lmcBlock("A", {0, 0, 4, 4})}, 20, 20);
    // A minute's delay keeps the timer from firing during the test; flushCommit then makes the
    // waiting step at a known point.
    c->commitDelayMs = 60'000;
    // 50.4 percent rounds to 50, so the stored fill is 0.5. The layer changes at once; only the
    // history step is put off.
    c->setFill(0.504);
    EXPECT_DOUBLE_EQ(held->active->fill, 0.5);
    EXPECT_EQ(steps(), 0) << "the step waits";
    c->setFill(0.3);
    c->setFill(0.5);
    c->flushCommit();
    EXPECT_EQ(steps(), 1) << "a burst is one step";
    EXPECT_EQ(lastTitle(), "Fill Opacity");
    // The fill is already 0.5, so nothing is left pending and the flush below has nothing to
    // commit.
    c->setFill(0.5);
    EXPECT_FALSE(c->pendingCommit.has_value()) << "the same value makes no step";
    c->flushCommit();
    EXPECT_EQ(steps(), 1);
}

TEST_F(LayerMenuCommands, FillOpacityLeavesGroupsAlone) {
    auto inside = lmcBlock("Inside", {0, 0, 4, 4});
    auto group = lmcGroup("Group", {inside});
    openLayers({group}, 20, 20);
    c->setFill(0.2);
    // The group keeps its full fill, and with no pending commit no later step can appear either.
    EXPECT_DOUBLE_EQ(group->fill, 1);
    EXPECT_FALSE(c->pendingCommit.has_value());
}

TEST_F(LayerMenuCommands, LocksToggleOneByOneAndLockAllGoesBothWays) {
    openLayers({lmcBlock("A", {0, 0, 4, 4})}, 20, 20);
    const LayerPtr layer = held->active;
    Commands::run(*c, "lockPosition:", 0);
    EXPECT_TRUE(layer->lockMove);
    EXPECT_FALSE(layer->lockAlpha);
    EXPECT_EQ(lastTitle(), "Lock");
    QAction item("Position");
    // Validation shows the lock's state as a tick, and a QAction reports isChecked() only when it
    // is checkable.
    item.setCheckable(true);
    Commands::validate(c, CommandInfo{"lockPosition:", 0, {}}, &item);
    EXPECT_TRUE(item.isChecked());
    // Only the position is locked here. With any lock missing, Lock All sets all three; the second
    // run finds them all set and releases them.
    Commands::run(*c, "lockAll:", 0);
    EXPECT_TRUE(layer->lockAlpha && layer->lockPixels && layer->lockMove);
    Commands::run(*c, "lockAll:", 0);
    EXPECT_FALSE(layer->lockAlpha || layer->lockPixels || layer->lockMove);
    Commands::run(*c, "lockAlpha:", 0);
    Commands::run(*c, "lockPixels:", 0);
    EXPECT_TRUE(layer->lockAlpha && layer->lockPixels && !layer->lockMove);
    // Five lock commands ran, and each made its own step, including both runs of Lock All.
    EXPECT_EQ(steps(), 5);
}

// The merged layer takes the lower one's id, name and blend mode, so it stands in the lower
// layer's place. A refused merge leaves the layers and the history as they were.
TEST_F(LayerMenuCommands, MergeDownKeepsTheLowerLayersModeAndRefusesAnAdjustmentLayer) {
    auto lower = lmcBlock("Lower", {0, 0, 4, 4}, 0xFF808080);
    lower->blend = BlendMode::multiply;
    auto upper = lmcBlock("Upper", {2, 0, 4, 4}, 0xFFFF0000);
    openLayers({lower, upper}, 20, 20);
    EXPECT_EQ(menuItem("mergeDown:"), (std::pair<std::string, bool>{"Merge Down", true}));
    Commands::run(Cmd::mergeDown, *c);
    ASSERT_EQ(held->layers.size(), 1u);
    EXPECT_EQ(held->layers[0]->blend, BlendMode::multiply);
    EXPECT_EQ(held->layers[0]->name, "Lower");
    EXPECT_EQ(held->layers[0]->id, lower->id);
    EXPECT_EQ(lastTitle(), "Merge Down");
    EXPECT_FALSE(menuItem("mergeDown:").second) << "nothing below now";
    Commands::run(Cmd::mergeDown, *c);
    EXPECT_EQ(message(), "There is no layer below to merge into.");
    EXPECT_EQ(steps(), 1);
    closeAllPictures();

    // The top layer is active, with the adjustment layer right below it. The command must refuse
    // there and not skip down to Base.
    openLayers({lmcBlock("Base", {0, 0, 4, 4}), std::make_shared<AdjustmentLayer>(), lmcBlock("Top", {0, 0, 2, 2})},
               20, 20);
    Commands::run(Cmd::mergeDown, *c);
    EXPECT_EQ(message(), "The layer below is an adjustment layer, which has no pixels to merge into. Merge into a "
                         "layer with pixels instead (move this one, or merge the adjustment down first).");
    EXPECT_EQ(held->layers.size(), 3u);
    EXPECT_EQ(steps(), 0);
}

TEST_F(LayerMenuCommands, MergeLayersWithOneHiddenKeepsOnlyWhatShowsAndRemovesBoth) {
    auto hidden = lmcBlock("Hidden", {0, 0, 4, 4}, 0xFF00FF00);
    hidden->visible = false;
    auto base = lmcBlock("Base", {10, 10, 2, 2});
    auto shown = lmcBlock("Shown", {2, 0, 4, 4}, 0xFFFF0000);
    openLayers({base, hidden, shown}, 20, 20);
    // A picked layer besides the active one turns the item from Merge Down into Merge Layers. Base
    // is not picked, so it must stay the same object.
    pick({hidden});
    EXPECT_EQ(menuItem("mergeDown:"), (std::pair<std::string, bool>{"Merge Layers", true}));
    Commands::run(Cmd::mergeDown, *c);
    ASSERT_EQ(held->layers.size(), 2u);
    EXPECT_EQ(held->layers[0], base);
    EXPECT_EQ(held->layers[1]->name, "Shown");
    EXPECT_EQ(held->active, held->layers[1]);
    // (0, 0) was covered only by the hidden green block, while (3, 0) lies under both, and there
    // the red of the shown layer is what remains.
    EXPECT_EQ(activePixels().get(0, 0), 0u) << "the hidden layer's pixels are gone";
    EXPECT_EQ(activePixels().get(3, 0), 0xFFFF0000u);
    EXPECT_TRUE(held->picked.empty());
    EXPECT_EQ(lastTitle(), "Merge Layers");
}

TEST_F(LayerMenuCommands, MergeVisibleNeedsTwoShownLayersAndKeepsHiddenOnes) {
    auto hidden = lmcBlock("Hidden", {0, 0, 4, 4});
    hidden->visible = false;
    // Two layers, but only one shows; the hidden one doesn't count towards the two needed.
    openLayers({lmcBlock("One", {0, 0, 2, 2}), hidden}, 20, 20);
    Commands::run(Cmd::mergeVisible, *c);
    EXPECT_EQ(message(), "Fewer than two layers show.");
    EXPECT_EQ(steps(), 0);
    closeAllPictures();

    hidden = lmcBlock("Hidden", {0, 0, 4, 4});
    hidden->visible = false;
    openLayers({lmcBlock("One", {0, 0, 2, 2}), hidden, lmcBlock("Two", {5, 5, 2, 2})}, 20, 20);
    Commands::run(Cmd::mergeVisible, *c);
    // One and Two become a single layer, which takes the name of the upper one and lies above the
    // untouched hidden layer.
    ASSERT_EQ(held->layers.size(), 2u);
    EXPECT_EQ(held->layers[0], hidden);
    EXPECT_EQ(held->layers[1]->name, "Two");
    EXPECT_EQ(lastTitle(), "Merge Visible");
}

TEST_F(LayerMenuCommands, FlattenIsAlwaysAStep) {
    // A single layer is the case where flattening could seem to have nothing to do, yet it still
    // makes a step and renames the layer.
    openLayers({lmcBlock("Only", {0, 0, 2, 2})}, 20, 20);
    Commands::run(Cmd::flattenImage, *c);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(lastTitle(), "Flatten Image");
    ASSERT_EQ(held->layers.size(), 1u);
    EXPECT_EQ(held->layers[0]->name, "Background");
}

// Without a selection the copy takes the whole layer, while the cut refuses and makes no step.
TEST_F(LayerMenuCommands, LayerViaCopyWithoutASelectionDuplicatesAndViaCutRefuses) {
    openLayers({lmcBlock("A", {0, 0, 4, 4})}, 20, 20);
    Commands::run(Cmd::layerViaCut, *c);
    EXPECT_EQ(message(), "Layer via Cut: select part of a layer first.");
    EXPECT_EQ(steps(), 0);
    Commands::run(*c, "layerViaCopy:", 0);
    EXPECT_EQ(held->layers.size(), 2u);
    EXPECT_EQ(steps(), 1);
}

TEST_F(LayerMenuCommands, LayerViaCutTakesByCoverageWithExactRounding) {
    auto source = lmcBlock("Source", {0, 0, 10, 10}, 0xFF204060);
    openLayers({source}, 20, 20);
    auto half = std::make_shared<Selection>(20, 20);
    // The selection holds one coverage byte per pixel, row by row, so pixel (x, y) is at y * 20 +
    // x.
    half->a[2 * 20 + 3] = 128; // (3, 2) half selected
    half->a[2 * 20 + 4] = 255;
    half->a[2 * 20 + 15] = 255; // beyond the layer's pixels
    held->selection = half;
    Commands::run(*c, "layerViaCut:", 0);
    ASSERT_EQ(held->layers.size(), 2u);
    // Coverage 128 of 255 splits an opaque pixel into alpha 128 (0x80) on the new layer and 127
    // left behind. The two add up to 255, so rounding neither loses nor adds alpha.
    EXPECT_EQ(source->pixels->get(3, 2) >> 24, 127u) << "left behind";
    // A fully selected pixel is emptied completely, its colour included.
    EXPECT_EQ(source->pixels->get(4, 2), 0u);
    EXPECT_EQ(source->pixels->get(5, 2), 0xFF204060u) << "unselected pixels stay";
    EXPECT_EQ(held->active->name, "Layer 1");
    EXPECT_EQ(activePixels().get(3, 2), 0x80204060u) << "taken, colour unchanged";
    EXPECT_EQ(activePixels().get(4, 2), 0xFF204060u);
    EXPECT_EQ(activePixels().get(5, 2), 0u);
    EXPECT_EQ(held->selection, nullptr);
    EXPECT_EQ(lastTitle(), "Layer via Cut");
}

TEST_F(LayerMenuCommands, LayerViaRefusals) {
    auto locked = lmcBlock("Locked", {0, 0, 4, 4});
    locked->lockPixels = true;
    openLayers({locked}, 20, 20);
    // This selection starts at 10 and the block ends at 3, so they don't meet. The copy is refused
    // for lack of pixels.
    held->selection = Select::rect(20, 20, {10, 10, 5, 5});
    Commands::run(Cmd::layerViaCopy, *c);
    EXPECT_EQ(message(), "There are no pixels of this layer in the selection.");
    // Now the selection covers the block, so the cut gets past the check for pixels and is stopped
    // by the lock.
    held->selection = Select::rect(20, 20, {0, 0, 5, 5});
    Commands::run(Cmd::layerViaCut, *c);
    EXPECT_EQ(message(), "This layer's pixels are locked.");
    // While the mask is being edited the copy is refused even on a pixel layer, with the same
    // message that text and shapes get.
    held->editMask = true;
    Commands::run(Cmd::layerViaCopy, *c);
    EXPECT_EQ(message(), "Layer via Copy works on a layer's pixels: turn text, shapes and smart objects into pixels "
                         "first (Layer > Rasterize).");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(held->layers.size(), 1u);
}

TEST_F(LayerMenuCommands, RasterizeRefusesPlainPixelsAndFlattensAGroupInPlace) {
    auto group = lmcGroup("Group", {lmcBlock("Inside", {0, 0, 3, 3}, 0xFF0000FF)});
    openLayers({lmcBlock("Plain", {0, 0, 2, 2}), group}, 20, 20);
    // Kept before the command, because a new pixel layer takes the group's place and must carry
    // the same id, so that whatever refers to the layer by id still finds it.
    const int64_t id = group->id;
    c->activate(held->layers[0]);
    Commands::run(Cmd::rasterizeLayer, *c);
    EXPECT_EQ(message(), "This layer is already plain pixels.");
    EXPECT_EQ(steps(), 0);
    c->activate(group);
    Commands::run(*c, "rasterizeLayer:", 0);
    ASSERT_EQ(held->layers.size(), 2u);
    ASSERT_TRUE(std::dynamic_pointer_cast<RasterLayer>(held->layers[1]));
    EXPECT_EQ(held->layers[1]->id, id);
    EXPECT_EQ(activePixels().get(2, 2), 0xFF0000FFu);
    EXPECT_EQ(lastTitle(), "Rasterize");
}

TEST_F(LayerMenuCommands, ClippingNeedsALayerBelowAndASecondRunReleases) {
    auto bottom = lmcBlock("Bottom", {0, 0, 2, 2});
    openLayers({bottom, lmcBlock("Top", {0, 0, 2, 2})}, 20, 20);
    // The top layer is active and has one below it. The title follows the layer's clip flag, so it
    // changes to Release once the command has run.
    EXPECT_EQ(menuItem("toggleClip:"), (std::pair<std::string, bool>{"Create Clipping Mask", true}));
    Commands::run(*c, "toggleClip:", 0);
    EXPECT_TRUE(held->active->clip);
    EXPECT_EQ(lastTitle(), "Clipping Mask");
    EXPECT_EQ(menuItem("toggleClip:").first, "Release Clipping Mask");
    Commands::run(*c, "toggleClip:", 0);
    EXPECT_FALSE(held->active->clip);
    EXPECT_EQ(steps(), 2);
    // The bottom layer has nothing to clip to: the item is disabled, and running the command
    // anyway gives a message and leaves the count at the two earlier steps.
    c->activate(bottom);
    EXPECT_FALSE(menuItem("toggleClip:").second);
    Commands::run(Cmd::toggleClip, *c);
    EXPECT_EQ(message(), "A clipping mask needs a layer below.");
    EXPECT_EQ(steps(), 2);
}

} // namespace
