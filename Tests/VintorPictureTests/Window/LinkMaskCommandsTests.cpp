// Layer links and the Layer Mask commands through a real window.
#include "ToolWindow.hpp"
#include "VintorEngine/Pixels/LayerMasks.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Runs the link and layer mask commands against a real window, then reads the outcome back from
// the layers, the selection, the status message and the undo history. The fixture helpers build a
// small document, and the tests write link numbers, picks or mask pixels straight into it, so that
// setup adds no undo steps. A command then goes through Commands::run with the controller c, and
// the checks look at held, the open picture. Linked layers share one non-zero number, and 0 means
// unlinked. The tests at the end put the Move tool on a linked pair, where pointer and key events
// must carry the partner along.
class LinkMaskCommands : public ToolWindowTest {
protected:
    // Four empty raster layers A, B, C, D, bottom to top; A active, nothing picked.
    void openFour() {
        std::vector<LayerPtr> layers;
        for (const char* name : {"A", "B", "C", "D"}) {
            auto layer = std::make_shared<RasterLayer>();
            layer->name = name;
            layers.push_back(layer);
        }
        openLayers(layers, 40, 30);
        // The tests count on A being active, whichever layer openLayers chose.
        held->active = layer(0);
    }
    // Looks the layer up in held on each call, so it still finds the current one if an undo has
    // put other objects in the list.
    LayerPtr layer(size_t i) const { return held->layers[i]; }
    int64_t link(size_t i) const { return layer(i)->link; }
    // Makes layer `active` the active one and picks the others.
    void pick(size_t active, std::vector<size_t> others) {
        // The active layer counts as picked without being in the set, so pick(0, {1}) stands for
        // two layers. The set holds layer ids, not positions.
        held->active = layer(active);
        held->picked.clear();
        for (size_t i : others) held->picked.insert(layer(i)->id);
    }
    std::string undoTitle() const { return held->history().undoTitle(); }
    // The four layers with a square each, 8 px apart; B picked and linked to
    // D; the Move tool chosen (null when the table has none).
    std::shared_ptr<MoveTool> moveWithLinkedPair() {
        openFour();
        // The squares start at x = 0, 8, 16 and 24 with y = 2, so B covers x 8 to 11 and y 2 to 5.
        // The drag and nudge tests take their press points and expected bounds from these numbers.
        for (size_t i = 0; i < 4; ++i)
            std::static_pointer_cast<RasterLayer>(layer(i))->pixels->fill({int64_t(i) * 8, 2, 4, 4}, 0xFF2050D0u);
        layer(1)->link = 3;
        layer(3)->link = 3;
        // Links and pixels were written behind the history's back. Resetting it makes this
        // prepared state the one an undo returns to, and step counts start from here.
        held->history().reset("New");
        pick(1, {});
        auto move = toolOf<MoveTool>(Tools::move);
        if (move) c->selectTool(move.get());
        return move;
    }

    // One opaque layer of the colour over the whole 40 x 30 picture, active.
    std::shared_ptr<RasterLayer> openFilled(uint32_t colour) {
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->fill({0, 0, 40, 30}, colour);
        openLayers({layer}, 40, 30);
        return layer;
    }
    // A selection of the rectangle with every byte at the coverage.
    void selectWithCoverage(const RectI& r, uint8_t coverage) {
        auto s = std::make_shared<Selection>(40, 30);
        // Right and bottom are exclusive, so {5, 5, 10, 10} fills 5 to 14 each way. The row length
        // 40 is that of the Selection made above. Nothing clips here, so the rectangle must lie
        // within 40 x 30.
        for (int64_t y = r.y; y < r.bottom(); ++y)
            for (int64_t x = r.x; x < r.right(); ++x) s->a[y * 40 + x] = coverage;
        held->selection = s;
    }
};

// Links

TEST_F(LinkMaskCommands, LinkingJoinsWholeGroupsUnderOneNewNumber) {
    openFour();
    pick(0, {1});
    Commands::run(Cmd::linkLayers, *c);
    EXPECT_EQ(link(0), 1);
    EXPECT_EQ(link(1), 1);
    EXPECT_EQ(undoTitle(), "Link Layers");
    // B and C: A comes along through B, and all three take a number of their own.
    pick(1, {2});
    // The largest number in use is 1, so the new one is 2. A isn't picked, but it must change too,
    // or it would be left behind with a number nobody shares.
    Commands::run(Cmd::linkLayers, *c);
    EXPECT_EQ(link(0), 2);
    EXPECT_EQ(link(1), 2);
    EXPECT_EQ(link(2), 2);
    EXPECT_EQ(link(3), 0);
    // Each link command is one step, however many layers it renumbers.
    EXPECT_EQ(steps(), 2);
}

// Gaps in the numbering are not filled: with 1 and 3 in use the next number is 4, although 2 is
// free.
TEST_F(LinkMaskCommands, NewLinkNumberIsOneMoreThanTheLargestAndStartsAgainAtOne) {
    openFour();
    layer(0)->link = 1;
    layer(1)->link = 3;
    // Numbers 1 and 3 held by one layer each: linking C and D gives 4.
    pick(2, {3});
    Commands::run(Cmd::linkLayers, *c);
    EXPECT_EQ(link(2), 4);
    EXPECT_EQ(link(3), 4);
    // Unlinking every layer tidies the lone numbers away; the next link is 1 again.
    pick(0, {1, 2, 3});
    // C and D lose their 4 here, and A and B lose the 1 and 3 that no other layer shared. With
    // every link at 0 the largest number is 0, so the next link gets 0 + 1.
    Commands::run(Cmd::unlinkLayers, *c);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(link(i), 0) << i;
    pick(0, {3});
    Commands::run(Cmd::linkLayers, *c);
    EXPECT_EQ(link(0), 1);
    EXPECT_EQ(link(3), 1);
}

// Unlinking clears the picked layers and then any number left on a single layer. Groups that still
// have two members keep theirs.
TEST_F(LinkMaskCommands, UnlinkingTidiesGroupsLeftWithOneLayerAndIsAlwaysAStep) {
    openFour();
    layer(0)->link = 5;
    layer(1)->link = 5;
    layer(2)->link = 7;
    layer(3)->link = 7;
    // B out of A and B: A alone is no group.
    pick(1, {});
    Commands::run(Cmd::unlinkLayers, *c);
    EXPECT_EQ(link(0), 0);
    EXPECT_EQ(link(1), 0);
    // C and D hold 7, a group the command had no reason to touch.
    EXPECT_EQ(link(2), 7);
    EXPECT_EQ(undoTitle(), "Unlink Layers");
    // Three linked, one taken out: the other two stay linked.
    layer(0)->link = 7;
    // A has just joined C and D under 7. Taking C out leaves A and D, still two layers, so their
    // number stays.
    pick(2, {});
    Commands::run(Cmd::unlinkLayers, *c);
    EXPECT_EQ(link(0), 7);
    EXPECT_EQ(link(2), 0);
    EXPECT_EQ(link(3), 7);
    // Nothing linked among the picked layers: still a step.
    const int64_t before = steps();
    // B has been at 0 since the first unlink, so this command has no link to clear.
    pick(1, {});
    Commands::run(Cmd::unlinkLayers, *c);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(undoTitle(), "Unlink Layers");
}

// The active layer alone counts as one, which is too few. The refusal shows a message and leaves
// links and history as they were.
TEST_F(LinkMaskCommands, LinkingFewerThanTwoRefusesWithoutAStep) {
    openFour();
    pick(0, {});
    Commands::run(Cmd::linkLayers, *c);
    EXPECT_EQ(message(), "Pick two layers or more (Ctrl-click them in the Layers panel) to link them.");
    EXPECT_EQ(link(0), 0);
    EXPECT_EQ(steps(), 0);
}

// The button unlinks when the picked layers share one non-zero number and links otherwise. Picking
// one linked layer counts as sharing.
TEST_F(LinkMaskCommands, LinkButtonUnlinksLinkedLayersAndLinksTheRest) {
    openFour();
    // Linked together: the button unlinks them.
    layer(0)->link = 2;
    layer(1)->link = 2;
    pick(0, {1});
    Commands::run(Cmd::toggleLink, *c);
    EXPECT_EQ(link(0), 0);
    EXPECT_EQ(link(1), 0);
    EXPECT_EQ(undoTitle(), "Unlink Layers");
    // Different numbers, or one unlinked: the button links them all.
    struct Case {
        int64_t a, b;
    };
    // In {0, 0} the numbers are equal, but 0 is no link, so the button must link rather than
    // unlink. In {2, 3} C and D repeat the numbers of A and B, so both groups have a partner
    // outside the pick.
    for (const Case& k : {Case{2, 3}, Case{2, 0}, Case{0, 0}}) {
        layer(0)->link = k.a;
        layer(1)->link = k.b;
        layer(2)->link = k.a;
        layer(3)->link = k.b;
        pick(0, {1});
        Commands::run(Cmd::toggleLink, *c);
        // Only a shared non-zero number is asked for, because its value differs by case: it is one
        // more than the largest in use, so 4 after {2, 3} but 1 after {0, 0}.
        EXPECT_NE(link(0), 0);
        EXPECT_EQ(link(1), link(0));
        EXPECT_EQ(undoTitle(), "Link Layers");
    }
    // One linked layer alone: it and its only partner are unlinked.
    for (size_t i = 0; i < 4; ++i) layer(i)->link = 0;
    layer(2)->link = 9;
    layer(3)->link = 9;
    pick(2, {});
    Commands::run(Cmd::toggleLink, *c);
    EXPECT_EQ(link(2), 0);
    EXPECT_EQ(link(3), 0);
    EXPECT_EQ(undoTitle(), "Unlink Layers");
}

TEST_F(LinkMaskCommands, LinkButtonRefusesOneUnlinkedLayerOrNothingPicked) {
    openFour();
    // The second round has no active layer at all. The command must cope with the null pointer and
    // give the same refusal.
    for (bool none : {false, true}) {
        held->active = none ? nullptr : layer(0);
        held->picked.clear();
        Commands::run(Cmd::toggleLink, *c);
        EXPECT_EQ(message(), "Pick two layers or more (Ctrl-click them) to link them.");
        EXPECT_EQ(link(0), 0);
        EXPECT_EQ(steps(), 0);
    }
}

TEST_F(LinkMaskCommands, SelectLinkedPicksThePartnersWithoutAStepOrANewActiveLayer) {
    openFour();
    layer(0)->link = 4;
    layer(2)->link = 4;
    layer(3)->link = 4;
    pick(2, {1});
    Commands::run(Cmd::selectLinked, *c);
    EXPECT_EQ(held->active, layer(2));
    // B was picked beforehand and stays, so partners are added to the pick and do not replace it.
    // C, the active layer, is linked too but is not put in the set.
    EXPECT_EQ(held->picked, (std::set<int64_t>{layer(0)->id, layer(1)->id, layer(3)->id}));
    EXPECT_EQ(steps(), 0);
    // An unlinked active layer: nothing.
    pick(1, {});
    // B's link is 0. If 0 were matched like any other number, unlinked layers would be taken for
    // partners.
    Commands::run(Cmd::selectLinked, *c);
    EXPECT_TRUE(held->picked.empty());
}

// Masks

TEST_F(LinkMaskCommands, MaskFromSelectionTakesTheCoverageAndHideSelectionItsComplement) {
    struct Case {
        int64_t kind;
        uint32_t inside;
        uint32_t outside;
    };
    // Revealing copies the coverage, so 128 inside and 0 outside. Hiding stores 255 minus it: 255
    // - 128 = 127 inside and 255 - 0 = 255 outside. Half coverage shows that soft edges survive.
    for (const Case& k : {Case{2, LayerMasks::grey(128), LayerMasks::grey(0)},
                          Case{3, LayerMasks::grey(127), LayerMasks::grey(255)}}) {
        SCOPED_TRACE(k.kind);
        auto layer = openFilled(0xFF808080u);
        selectWithCoverage({5, 5, 10, 10}, 128);
        if (k.kind == 2)
            Commands::run(Cmd::maskRevealSelection, *c);
        else
            Commands::run(Cmd::maskHideSelection, *c);
        ASSERT_TRUE(layer->mask);
        EXPECT_EQ(layer->mask->get(5, 5), k.inside);
        // (14, 14) is the last pixel inside, as 5 + 10 = 15 is already out; the next check reads x
        // = 15.
        EXPECT_EQ(layer->mask->get(14, 14), k.inside);
        EXPECT_EQ(layer->mask->get(15, 14), k.outside);
        EXPECT_EQ(layer->mask->get(39, 29), k.outside);
        EXPECT_TRUE(layer->maskEnabled);
        // Adding a mask also turns painting over to it and uses up the selection, all within the
        // one step.
        EXPECT_TRUE(held->editMask);
        EXPECT_FALSE(held->selection);
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Add Layer Mask");
        // The second case then begins with a picture of its own, without the first one's mask or
        // steps.
        closeAllPictures();
    }
}

TEST_F(LinkMaskCommands, AddingAMaskRefusesASecondMaskAndAMissingSelection) {
    auto layer = openFilled(0xFF808080u);
    Commands::run(Cmd::maskRevealSelection, *c);
    EXPECT_EQ(message(), "Select an area first.");
    EXPECT_FALSE(layer->mask);
    Commands::run(Cmd::maskRevealAll, *c);
    ASSERT_TRUE(layer->mask);
    EXPECT_EQ(layer->mask->get(3, 3), LayerMasks::grey(255));
    // Kept to show that the refusal leaves the very same mask object in place, not an equal new
    // one.
    const auto first = layer->mask;
    Commands::run(Cmd::maskRevealAll, *c);
    EXPECT_EQ(message(), "This layer already has a mask.");
    EXPECT_EQ(layer->mask, first);
    // The one step is the successful Reveal All; neither refusal added any.
    EXPECT_EQ(steps(), 1);
}

TEST_F(LinkMaskCommands, AddMaskButtonMasksTheSelectionWhenThereIsOneElseRevealsAll) {
    auto layer = openFilled(0xFF808080u);
    selectWithCoverage({0, 0, 4, 4}, 255);
    Commands::run(Cmd::addMaskButton, *c);
    ASSERT_TRUE(layer->mask);
    EXPECT_EQ(layer->mask->get(1, 1), LayerMasks::grey(255));
    EXPECT_EQ(layer->mask->get(20, 20), LayerMasks::grey(0));
    // The first press used up the selection along with making the mask. Once that mask is gone,
    // the second press finds no selection and reveals all.
    Commands::run(Cmd::deleteMask, *c);
    Commands::run(Cmd::addMaskButton, *c);
    ASSERT_TRUE(layer->mask);
    EXPECT_EQ(layer->mask->get(20, 20), LayerMasks::grey(255));
}

// New alpha is alpha x level / 255, rounded. 255 x 128 / 255 is 128, or 0x80. Alpha 1 gives 0.502,
// which rounds to 1, where cutting off would lose the pixel. Level 0 clears the whole pixel,
// colour included.
TEST_F(LinkMaskCommands, ApplyMultipliesAlphaByTheMaskLevelRoundedAndRemovesTheMask) {
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->set(1, 1, 0xFF102030u);
    layer->pixels->set(2, 1, 0x01102030u);
    layer->pixels->set(3, 1, 0xFF102030u);
    layer->pixels->set(4, 1, 0xFF102030u);
    openLayers({layer}, 40, 30);
    Commands::run(Cmd::maskRevealAll, *c);
    // These writes go past the history. (4, 1) keeps the 255 from Reveal All and so must come out
    // unchanged.
    layer->mask->set(1, 1, LayerMasks::grey(128));
    layer->mask->set(2, 1, LayerMasks::grey(128));
    layer->mask->set(3, 1, LayerMasks::grey(0));
    Commands::run(Cmd::applyMask, *c);
    EXPECT_EQ(layer->pixels->get(1, 1), 0x80102030u);
    EXPECT_EQ(layer->pixels->get(2, 1), 0x01102030u);
    EXPECT_EQ(layer->pixels->get(3, 1), 0u);
    EXPECT_EQ(layer->pixels->get(4, 1), 0xFF102030u);
    EXPECT_FALSE(layer->mask);
    EXPECT_FALSE(held->editMask);
    // One step for adding the mask and one for applying it.
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(held->history().undoTitle(), "Apply Layer Mask");
    // Undo brings back the pixels and the mask.
    c->undoStep();
    // Read again from held, since after an undo the document may hold another object than the one
    // in layer.
    const auto back = std::static_pointer_cast<RasterLayer>(held->active);
    EXPECT_EQ(back->pixels->get(3, 1), 0xFF102030u);
    EXPECT_TRUE(back->mask);
}

TEST_F(LinkMaskCommands, ApplyOnAnEmptyLayerIsOneStepAndWithoutAMaskNone) {
    // With no layers given, the picture still has an active raster layer, one without pixels.
    openLayers({}, 40, 30);
    auto layer = std::static_pointer_cast<RasterLayer>(held->active);
    Commands::run(Cmd::applyMask, *c);
    EXPECT_EQ(steps(), 0);
    Commands::run(Cmd::maskHideAll, *c);
    Commands::run(Cmd::applyMask, *c);
    // Hide All and Apply make one step each. Applying counts even with no pixels to change,
    // because the mask goes away.
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(held->history().undoTitle(), "Apply Layer Mask");
    EXPECT_FALSE(layer->mask);
    EXPECT_TRUE(layer->pixels->bounds().isEmpty());
}

TEST_F(LinkMaskCommands, ApplyRefusesTextAndShapeLayersWithoutAStep) {
    for (bool text : {true, false}) {
        SCOPED_TRACE(text ? "text" : "shape");
        LayerPtr layer = text ? LayerPtr(std::make_shared<TextLayer>()) : LayerPtr(std::make_shared<ShapeLayer>());
        std::static_pointer_cast<RasterLayer>(layer)->pixels->fill({0, 0, 4, 4}, 0xFF000000u);
        // Level 0 would clear the pixels if it were applied, so the pixel check below would notice
        // a refusal that came too late.
        layer->mask = std::make_shared<Tiles>(LayerMasks::grey(0));
        openLayers({layer}, 40, 30);
        Commands::run(Cmd::applyMask, *c);
        EXPECT_EQ(message(), "Rasterize the layer first.");
        EXPECT_TRUE(layer->mask);
        EXPECT_EQ(std::static_pointer_cast<RasterLayer>(layer)->pixels->get(1, 1), 0xFF000000u);
        EXPECT_EQ(steps(), 0);
        closeAllPictures();
    }
}

TEST_F(LinkMaskCommands, DeleteAndDisableNeedAMask) {
    auto layer = openFilled(0xFF808080u);
    Commands::run(Cmd::deleteMask, *c);
    Commands::run(Cmd::toggleMaskEnabled, *c);
    EXPECT_EQ(steps(), 0);
    Commands::run(Cmd::maskHideAll, *c);
    const Command* toggle = Commands::registry().find("toggleMaskEnabled:");
    ASSERT_TRUE(toggle);
    const CommandCall call{c, {}};
    // The title names what the command would do next, so it follows maskEnabled. The undo title is
    // a fixed "Layer Mask" either way.
    EXPECT_EQ(toggle->title(call), "Disable Layer Mask");
    Commands::run(Cmd::toggleMaskEnabled, *c);
    EXPECT_FALSE(layer->maskEnabled);
    EXPECT_EQ(held->history().undoTitle(), "Layer Mask");
    EXPECT_EQ(toggle->title(call), "Enable Layer Mask");
    Commands::run(Cmd::deleteMask, *c);
    EXPECT_FALSE(layer->mask);
    EXPECT_FALSE(held->editMask);
    EXPECT_EQ(held->history().undoTitle(), "Delete Layer Mask");
    // Hide All, the toggle and the delete; the two calls without a mask added nothing.
    EXPECT_EQ(steps(), 3);
}

TEST_F(LinkMaskCommands, PaintOnMaskBeepsWithoutAMaskAndOtherwiseSwitchesWithoutAStep) {
    auto layer = openFilled(0xFF808080u);
    const int64_t beeps = UI::beepCount();
    // Saved because the refusal is a beep only: the message must stay what it was.
    const std::string shown = message();
    Commands::run(Cmd::toggleEditMask, *c);
    EXPECT_EQ(UI::beepCount(), beeps + 1);
    EXPECT_FALSE(held->editMask);
    EXPECT_EQ(message(), shown);
    EXPECT_EQ(steps(), 0);

    // Adding the mask already turns painting on the mask on, so the first toggle afterwards goes
    // back to the pixels.
    Commands::run(Cmd::maskRevealAll, *c);
    ASSERT_TRUE(held->editMask);
    Commands::run(Cmd::toggleEditMask, *c);
    EXPECT_FALSE(held->editMask);
    EXPECT_EQ(message(), "Painting on the layer's pixels.");
    Commands::run(Cmd::toggleEditMask, *c);
    EXPECT_TRUE(held->editMask);
    EXPECT_EQ(message(), "Painting on the layer's mask: black hides, white shows.");
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(UI::beepCount(), beeps + 1);
}

TEST_F(LinkMaskCommands, SetEditMaskActivatesTheLayerAndPaintsOnItsMaskOnlyWhenItHasOne) {
    openFour();
    layer(2)->mask = std::make_shared<Tiles>(LayerMasks::grey(255));
    c->setEditMask(layer(2), true);
    EXPECT_EQ(held->active, layer(2));
    EXPECT_TRUE(held->editMask);
    c->setEditMask(layer(2), false);
    EXPECT_FALSE(held->editMask);
    // B has no mask. It still becomes the active layer, but the request to paint on a mask is
    // dropped.
    c->setEditMask(layer(1), true);
    EXPECT_EQ(held->active, layer(1));
    EXPECT_FALSE(held->editMask);
    EXPECT_EQ(steps(), 0);
}

} // namespace

namespace {

// The Move tool and links

TEST_F(LinkMaskCommands, MoveToolDragsThePickedLayerWithTheLayersLinkedToIt) {
    auto move = moveWithLinkedPair();
    ASSERT_TRUE(move);
    auto at = [](double x, double y) {
        PointerInfo p;
        p.doc = {x, y};
        return p;
    };
    move->down(at(9.5, 3.5));
    move->move(at(9.9, 8.2), true);
    // From the press the pointer has gone 0.9 across and 10.1 down. The layers land on whole
    // pixels, 1 and 10 away: B from (8, 2) to (9, 12) and D from (24, 2) to (25, 12).
    move->move(at(10.4, 13.6), true);
    move->up(at(10.4, 13.6));
    EXPECT_EQ(layer(1)->bounds(), RectI(9, 12, 4, 4));
    EXPECT_EQ(layer(3)->bounds(), RectI(25, 12, 4, 4));
    EXPECT_EQ(layer(0)->bounds(), RectI(0, 2, 4, 4));
    EXPECT_EQ(layer(2)->bounds(), RectI(16, 2, 4, 4));
    // Two pointer moves between press and release still make one step for both layers.
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Move");
    // A click that does not move makes no step.
    move->down(at(9.5, 13.5));
    // A movement of 0.1 pixel rounds to nothing, so no layer moves.
    move->up(at(9.6, 13.4));
    EXPECT_EQ(steps(), 1);
    c->undoStep();
    EXPECT_EQ(held->layers[1]->bounds(), RectI(8, 2, 4, 4));
    EXPECT_EQ(held->layers[3]->bounds(), RectI(24, 2, 4, 4));
}

TEST_F(LinkMaskCommands, ArrowKeysNudgeThePickedLayerWithTheLayersLinkedToIt) {
    auto move = moveWithLinkedPair();
    ASSERT_TRUE(move);
    const auto key = [](ToolKey::Code code, bool shift, std::string text = {}) {
        ToolKey k;
        k.code = code;
        k.shift = shift;
        k.text = std::move(text);
        return k;
    };

    // keyDown returns true when the tool has used the key, and false passes it on.
    EXPECT_TRUE(move->keyDown(key(ToolKey::Code::right, false)));
    EXPECT_EQ(layer(1)->bounds(), RectI(9, 2, 4, 4));
    EXPECT_EQ(layer(3)->bounds(), RectI(25, 2, 4, 4));
    EXPECT_EQ(layer(0)->bounds(), RectI(0, 2, 4, 4));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(undoTitle(), "Nudge");

    // Shift moves by ten, each press its own step.
    EXPECT_TRUE(move->keyDown(key(ToolKey::Code::down, true)));
    EXPECT_EQ(layer(1)->bounds(), RectI(9, 12, 4, 4));
    EXPECT_EQ(layer(3)->bounds(), RectI(25, 12, 4, 4));
    EXPECT_EQ(steps(), 2);

    // Other keys, and arrows during a drag, are left to the canvas.
    EXPECT_FALSE(move->keyDown(key(ToolKey::Code::other, false, "a")));
    PointerInfo p;
    p.doc = {10.5, 13.5};
    move->down(p);
    // The press at (10.5, 13.5) is inside B, now at (9, 12), so a drag is under way. A nudge in
    // the middle of it would mix two changes, so the key is turned down.
    EXPECT_FALSE(move->keyDown(key(ToolKey::Code::left, false)));
    // Released where it was pressed, so the drag adds no step either.
    move->up(p);
    EXPECT_EQ(layer(1)->bounds(), RectI(9, 12, 4, 4));
    EXPECT_EQ(steps(), 2);

    // Takes back only the Shift press: B returns to (9, 2), not to its first place at (8, 2).
    c->undoStep();
    EXPECT_EQ(layer(1)->bounds(), RectI(9, 2, 4, 4));
}

} // namespace
