// The window's core operations on layers, the delayed step, tools by key,
// the pen's eraser end, zoom stops and view rotation, run through the real
// window controller.

#include "AppTestSupport.hpp"
#include "TestLayers.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Window/LayerCommands.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

using testpictures::raster;

// The children are moved in with whatever ids they have. open() numbers a group passed to it
// together with its children; a group added to the document later needs its children numbered by
// the test itself.
std::shared_ptr<GroupLayer> loGroup(const std::string& name, std::vector<LayerPtr> children) {
    auto group = std::make_shared<GroupLayer>();
    group->name = name;
    group->children = std::move(children);
    return group;
}

CommandInfo loCommand(const char* action) {
    CommandInfo item;
    item.action = action;
    return item;
}

// The names of a list of layers, bottom first.
std::vector<std::string> loNames(const std::vector<LayerPtr>& layers) {
    std::vector<std::string> out;
    for (const LayerPtr& l : layers) out.push_back(l->name);
    return out;
}

class LayerOps : public ::testing::Test {
protected:
    // Runs even when an ASSERT ended the test early, so no window or pending timer reaches the
    // next test.
    void TearDown() override { closeAllPictures(); }

    // A window over a picture with these top-level layers (bottom first);
    // every layer gets an id and the topmost is active.
    PictureWindowController& open(std::vector<LayerPtr> layers) {
        // The 64 by 48 size matters further down: the selections are made at the same size, and
        // the colour picking test treats y = 48 as the first row outside.
        auto doc = std::make_shared<Document>(64, 48);
        doc->layers = std::move(layers);
        // Ids come before the history reset below, so the first recorded state already holds them.
        // Tests rely on them because picked layers are named by id and find() looks layers up by
        // id.
        for (const auto& e : doc->walk(true)) e.layer->id = doc->newId();
        doc->active = doc->layers.empty() ? nullptr : doc->layers.back();
        doc->history().reset("New");
        // The fixture shares ownership of the document, so its history can still be read after the
        // window has closed, as APendingTaskDiesWithItsWindow does.
        held = doc;
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(doc));
        // The reference belongs to the open window, so it must not be used after
        // closeAllPictures().
        return *d->pictureController();
    }

    // This is the place in the history, not a count of states: it goes down again on undo. Tests
    // compare it with a value taken at their start, so they don't depend on where the history
    // begins.
    static int64_t steps(PictureWindowController& c) { return c.doc().history().position(); }
    static std::string lastStep(PictureWindowController& c) { return c.doc().history().undoTitle(); }

    std::shared_ptr<Document> held;
};

} // namespace

// The delayed step

TEST_F(LayerOps, CommitSoonFollowsItsStateTable) {
    PictureWindowController& c = open({raster("A")});
    // A minute is far longer than the test runs, so the timer cannot fire in between and each step
    // counted below comes from the call just made.
    c.commitDelayMs = 60'000;
    const int64_t start = steps(c);

    // Empty, commitSoon(T): pending, no step yet.
    c.commitSoon("Fill Opacity");
    ASSERT_TRUE(c.pendingCommit);
    EXPECT_EQ(c.pendingCommit->title, "Fill Opacity");
    EXPECT_EQ(steps(c), start);

    // Pending T, commitSoon(T): still pending, no step (the wait restarting is tested below).
    c.commitSoon("Fill Opacity");
    ASSERT_TRUE(c.pendingCommit);
    EXPECT_EQ(steps(c), start);

    // Pending T, commitSoon(U): T recorded now, U pending.
    c.commitSoon("Tolerance");
    EXPECT_EQ(steps(c), start + 1);
    EXPECT_EQ(lastStep(c), "Fill Opacity");
    ASSERT_TRUE(c.pendingCommit);
    EXPECT_EQ(c.pendingCommit->title, "Tolerance");

    // Pending U, flushCommit: U recorded now, empty.
    c.flushCommit();
    EXPECT_EQ(steps(c), start + 2);
    EXPECT_EQ(lastStep(c), "Tolerance");
    EXPECT_FALSE(c.pendingCommit);

    // Empty, flushCommit: nothing.
    c.flushCommit();
    EXPECT_EQ(steps(c), start + 2);

    // Pending, an ordinary commit: the pending step lands first.
    c.commitSoon("Fill Opacity");
    c.commit("Rename Layer");
    EXPECT_EQ(steps(c), start + 4);
    // Two steps were there before, so the pending one lands at start + 3 and the rename at start +
    // 4. The state list is indexed by history position, which lets the test look at the step below
    // the last one.
    EXPECT_EQ(c.doc().history().stateList()[size_t(start + 3)]->title, "Fill Opacity");
}

TEST_F(LayerOps, CommitSoonRestartsItsWaitAndLandsOnceWhenDue) {
    PictureWindowController& c = open({raster("A")});
    c.commitDelayMs = 2000;
    const int64_t start = steps(c);
    c.commitSoon("Fill Opacity");
    // Without a restart at most about 1700 of the 2000 ms would remain after this sleep. The limit
    // of 1800 below tells the two cases apart and still leaves about 200 ms for a slow machine.
    QThread::msleep(300);
    c.commitSoon("Fill Opacity");
    // The wait starts again at the second call.
    EXPECT_GT(c.pendingCommit->timer->remainingTime(), 1800);

    // The task itself records the step and empties the pending state.
    c.commitDelayMs = 30;
    c.commitSoon("Fill Opacity");
    ASSERT_TRUE(waitUntil([&] { return !c.pendingCommit; }, 5000));
    EXPECT_EQ(steps(c), start + 1);
    EXPECT_EQ(lastStep(c), "Fill Opacity");
    // A second look after more events have run, so a step recorded twice would show.
    settle();
    EXPECT_EQ(steps(c), start + 1);
}

TEST_F(LayerOps, APendingTaskDiesWithItsWindow) {
    PictureWindowController& c = open({raster("A")});
    c.commitDelayMs = 30;
    c.commitSoon("Fill Opacity");
    // Closing finishes the tool, which lands the step; the task never runs after.
    closeAllPictures();
    // Taken after the closing, so the step that the closing itself lands is already included and a
    // change from here on could come only from the timer.
    const int64_t closed = held->history().position();
    // Longer than the 30 ms delay, so a timer that had outlived the window would be due by the
    // time settle() runs.
    QThread::msleep(80);
    settle();
    EXPECT_EQ(held->history().position(), closed);
}

TEST_F(LayerOps, UndoWithAPendingStepLandsItFirstAndUndoesIt) {
    PictureWindowController& c = open({raster("A")});
    c.commitDelayMs = 60'000;
    const int64_t start = steps(c);
    const int64_t id = c.doc().active->id;
    // The value is set straight on the layer, so the pending step is the one thing that can record
    // it. Undo first records 0.3 at start + 1, then goes back to start, which leaves 0.3 available
    // to redo.
    c.doc().active->opacity = 0.3;
    c.commitSoon("Fill Opacity");
    c.undoStep();
    EXPECT_FALSE(c.pendingCommit);
    EXPECT_EQ(steps(c), start);
    EXPECT_EQ(c.doc().history().redoTitle(), "Fill Opacity");
    // Looked up by id in the document instead of through a pointer taken before the undo, so the
    // check reads the layer the document holds now.
    EXPECT_EQ(c.doc().find(id)->opacity, 1.0);
}

// Layer properties

TEST_F(LayerOps, OpacityGoesInHundredthsAndStepsOnlyWhenRecordedDiffers) {
    PictureWindowController& c = open({raster("A")});
    const LayerPtr a = c.doc().active;
    const int64_t start = steps(c);
    // The value is rounded to whole hundredths: 0.456 is 45.6 hundredths, which gives 0.46. The
    // last argument says whether this value ends the change and may be recorded. The same call
    // again rounds to the recorded 0.46 and adds no step.
    LayerProps::setOpacity(c, 0.456, true);
    EXPECT_EQ(a->opacity, 0.46);
    EXPECT_EQ(steps(c), start + 1);
    EXPECT_EQ(lastStep(c), "Opacity");
    LayerProps::setOpacity(c, 0.456, true);
    EXPECT_EQ(steps(c), start + 1);

    // A drag: values in between make no step, the last one makes one.
    LayerProps::setOpacity(c, 0.2, false);
    // 0.125 is exact in binary, so this is a true half: 12.5 hundredths must become 13, where
    // rounding halves to even would give 12.
    LayerProps::setOpacity(c, 0.125, false);
    EXPECT_EQ(a->opacity, 0.13); // halves away from zero
    EXPECT_EQ(steps(c), start + 1);
    // The step is decided against the recorded 0.46, not against the 0.13 the drag has left on the
    // layer.
    LayerProps::setOpacity(c, 0.7, true);
    EXPECT_EQ(steps(c), start + 2);

    // A drag that ends where it started makes none.
    LayerProps::setOpacity(c, 0.1, false);
    LayerProps::setOpacity(c, 0.7, true);
    EXPECT_EQ(steps(c), start + 2);

    // No number and no active layer: nothing.
    LayerProps::setOpacity(c, std::numeric_limits<double>::quiet_NaN(), true);
    EXPECT_EQ(a->opacity, 0.7);
    c.doc().active = nullptr;
    LayerProps::setOpacity(c, 0.1, true);
    EXPECT_EQ(a->opacity, 0.7);
    EXPECT_EQ(steps(c), start + 2);
}

TEST_F(LayerOps, OpacityOfTwoPickedLayersIsOneStep) {
    auto a = raster("A"), b = raster("B"), inner = raster("Inner");
    auto g = loGroup("G", {inner});
    PictureWindowController& c = open({a, g, b});
    c.doc().active = a;
    // The layers an operation works on are the active one together with the picked ones, which are
    // held by id. Here these are A and B, so the group between them keeps 1.0, and both changes
    // share one step.
    c.doc().picked = {b->id};
    const int64_t start = steps(c);
    LayerProps::setOpacity(c, 0.5, true);
    EXPECT_EQ(a->opacity, 0.5);
    EXPECT_EQ(b->opacity, 0.5);
    EXPECT_EQ(g->opacity, 1.0);
    EXPECT_EQ(steps(c), start + 1);

    // A layer inside a group is found in the recorded state too.
    c.activate(inner);
    LayerProps::setOpacity(c, 0.25, true);
    EXPECT_EQ(steps(c), start + 2);
    LayerProps::setOpacity(c, 0.25, true);
    EXPECT_EQ(steps(c), start + 2);
}

TEST_F(LayerOps, PassThroughIsForGroupsOnly) {
    auto a = raster("A");
    auto g = loGroup("G", {});
    PictureWindowController& c = open({a, g});
    const int64_t start = steps(c);
    c.activate(a);
    // Refused for a raster layer: the blend mode stays normal and no step is made. Setting normal
    // on a layer that is already normal makes none either, so multiply is the first step here.
    LayerProps::setBlend(c, BlendMode::passThrough);
    EXPECT_EQ(a->blend, BlendMode::normal);
    EXPECT_EQ(steps(c), start);
    LayerProps::setBlend(c, BlendMode::normal);
    EXPECT_EQ(steps(c), start);
    LayerProps::setBlend(c, BlendMode::multiply);
    EXPECT_EQ(a->blend, BlendMode::multiply);
    EXPECT_EQ(lastStep(c), "Blend Mode");

    c.activate(g);
    // Going to screen first makes the next call a real change, whatever mode a group starts with.
    // With multiply on the raster layer that comes to three steps.
    LayerProps::setBlend(c, BlendMode::screen);
    LayerProps::setBlend(c, BlendMode::passThrough);
    EXPECT_EQ(g->blend, BlendMode::passThrough);
    EXPECT_EQ(steps(c), start + 3);
}

TEST_F(LayerOps, VisibilityNameAndActiveLayer) {
    auto a = raster("A"), b = raster("B");
    PictureWindowController& c = open({a, b});
    const int64_t start = steps(c);
    // The title follows the value being set, not the change: true gives Show Layer and false gives
    // Hide Layer. Unlike opacity and blend mode, setting the same value again is still recorded.
    LayerProps::setVisible(c, a, false);
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(lastStep(c), "Hide Layer");
    // A step also when the value was already so.
    LayerProps::setVisible(c, b, true);
    EXPECT_EQ(lastStep(c), "Show Layer");
    EXPECT_EQ(steps(c), start + 2);

    c.activate(a);
    Commands::run(Cmd::toggleLayerVisible, c);
    EXPECT_TRUE(a->visible);
    EXPECT_EQ(lastStep(c), "Show Layer");
    Commands::run(Cmd::toggleLayerVisible, c);
    EXPECT_FALSE(a->visible);
    EXPECT_EQ(lastStep(c), "Hide Layer");

    // The name is stored exactly as given, with its spaces at both ends.
    LayerProps::renameLayer(c, b, "  Sky ");
    EXPECT_EQ(b->name, "  Sky ");
    EXPECT_EQ(lastStep(c), "Rename Layer");

    const int64_t before = steps(c);
    // A picked layer and mask editing are set up first so that activate() has something to clear.
    // Changing the active layer resets both but is no step, so undo does not stop at it.
    c.doc().picked = {b->id};
    c.doc().editMask = true;
    c.activate(b);
    EXPECT_EQ(c.doc().active, b);
    EXPECT_TRUE(c.doc().picked.empty());
    EXPECT_FALSE(c.doc().editMask);
    EXPECT_EQ(steps(c), before);
}

TEST_F(LayerOps, SelectionAsAStep) {
    PictureWindowController& c = open({raster("A")});
    Document& d = c.doc();
    const int64_t start = steps(c);
    // An empty selection object and a null pointer both mean that nothing is selected. With
    // nothing selected before, neither makes a step.
    const auto empty = std::make_shared<Selection>(64, 48);
    // Nothing to deselect: no step.
    c.setSelection(empty, "Deselect");
    c.setSelection(nullptr, "Deselect");
    EXPECT_EQ(steps(c), start);

    const auto box = Select::rect(64, 48, RectI(2, 3, 10, 10));
    c.setSelection(box, "Rectangular Marquee");
    // These compare pointers: the document and the memory for Reselect both hold the very object
    // passed in.
    EXPECT_EQ(d.selection, box);
    EXPECT_EQ(c.lastSelection, box);
    // The same selection again is still a step.
    c.setSelection(box, "Rectangular Marquee");
    EXPECT_EQ(steps(c), start + 2);

    // An empty one deselects under the given title; Reselect's memory stays.
    c.setSelection(empty, "Contract");
    EXPECT_FALSE(d.selection);
    EXPECT_EQ(lastStep(c), "Contract");
    EXPECT_EQ(c.lastSelection, box);
}

// Layer structure

TEST_F(LayerOps, NewLayerTakesTheFirstFreeNumber) {
    auto one = raster("Layer 1"), three = raster("Layer 3");
    PictureWindowController& c = open({one, three});
    // The lower layer is made active so that position and number are both tested: the new layer
    // goes directly above Layer 1, and it takes the gap at 2 instead of counting on to 4.
    c.activate(one);
    const int64_t start = steps(c);
    Commands::run(Cmd::newLayer, c);
    EXPECT_EQ(loNames(c.doc().layers), (std::vector<std::string>{"Layer 1", "Layer 2", "Layer 3"}));
    EXPECT_EQ(c.doc().active->name, "Layer 2");
    EXPECT_EQ(steps(c), start + 1);
    EXPECT_EQ(lastStep(c), "New Layer");
}

TEST_F(LayerOps, DuplicateKeepsNamesAndGivesNewIds) {
    auto ground = raster("Ground"), sky = raster("Sky");
    // The link number must not pass to the copy, which would otherwise be linked along with the
    // original. The copy starts at 0.
    sky->link = 3;
    PictureWindowController& c = open({ground, sky});
    c.activate(sky);
    Commands::run(Cmd::duplicateLayer, c);
    Document& d = c.doc();
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"Ground", "Sky", "Sky copy"}));
    EXPECT_EQ(d.active, d.layers[2]);
    EXPECT_NE(d.active->id, sky->id);
    EXPECT_EQ(d.active->link, 0);
    EXPECT_TRUE(d.picked.empty());
    EXPECT_EQ(lastStep(c), "Duplicate Layer");

    auto g = loGroup("Trees", {raster("Oak"), raster("Pine")});
    c.doc().active = sky;
    c.doc().add(g);
    // The children of a group added by hand are numbered here, so that the comparison of ids below
    // is made against originals with ids of their own.
    for (const LayerPtr& child : g->children) child->id = d.newId();
    c.activate(g);
    Commands::run(Cmd::duplicateLayer, c);
    auto copy = std::dynamic_pointer_cast<GroupLayer>(d.active);
    ASSERT_TRUE(copy);
    // Only the group itself gets the added word; the layers inside keep their names. They must
    // still be new objects with new ids, or an edit to the copy would reach the original.
    EXPECT_EQ(copy->name, "Trees copy");
    EXPECT_EQ(loNames(copy->children), (std::vector<std::string>{"Oak", "Pine"}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(copy->children[i], g->children[i]);
        EXPECT_NE(copy->children[i]->id, g->children[i]->id);
    }
    EXPECT_NE(copy->id, g->id);
    // Equal to the original's index plus one, so the copy stands directly above it.
    EXPECT_EQ(d.locate(*copy).index, d.locate(*g).index + 1);

    // Two targets: two copies, the active one's copy active, the other picked.
    c.activate(ground);
    // Active Ground and picked Sky make two targets, hence the plural title. The picked set
    // afterwards holds Sky's copy alone, since the active layer is not listed in it.
    d.picked = {sky->id};
    Commands::run(Cmd::duplicateLayer, c);
    EXPECT_EQ(lastStep(c), "Duplicate Layers");
    EXPECT_EQ(d.active->name, "Ground copy");
    ASSERT_EQ(d.picked.size(), 1u);
    EXPECT_EQ(d.find(*d.picked.begin())->name, "Sky copy");
}

TEST_F(LayerOps, DeleteKeepsOneLayer) {
    auto inner1 = raster("One"), inner2 = raster("Two");
    auto g = loGroup("Only", {inner1, inner2});
    PictureWindowController& c = open({g});
    c.activate(g);
    const int64_t start = steps(c);
    // The group is the one top-level layer, so deleting it would leave the picture empty even
    // though two layers sit inside. The command changes nothing, records nothing and gives its
    // reason in the status bar.
    Commands::run(Cmd::deleteLayer, c);
    EXPECT_EQ(c.doc().layers.size(), 1u);
    EXPECT_EQ(g->children.size(), 2u);
    EXPECT_EQ(steps(c), start);
    EXPECT_EQ(c.statusBar->message().toStdString(), "A picture keeps at least one layer.");

    // A layer inside the group may go.
    c.activate(inner2);
    Commands::run(Cmd::deleteLayer, c);
    EXPECT_EQ(loNames(g->children), (std::vector<std::string>{"One"}));
    EXPECT_EQ(c.doc().active, inner1);
    EXPECT_EQ(lastStep(c), "Delete Layer");
}

TEST_F(LayerOps, DeleteTakesEveryTarget) {
    auto a = raster("A"), b = raster("B"), top = raster("Top");
    PictureWindowController& c = open({a, b, top});
    c.activate(b);
    // Active B and picked Top are deleted in one step. The picked set must be emptied as well, or
    // it would still name a layer that has gone. A is then the last layer and cannot be deleted.
    c.doc().picked = {top->id};
    Commands::run(Cmd::deleteLayer, c);
    EXPECT_EQ(loNames(c.doc().layers), (std::vector<std::string>{"A"}));
    EXPECT_EQ(c.doc().active, a);
    EXPECT_TRUE(c.doc().picked.empty());
    EXPECT_EQ(lastStep(c), "Delete Layers");
    // The last one stays.
    Commands::run(Cmd::deleteLayer, c);
    EXPECT_EQ(c.doc().layers.size(), 1u);
}

TEST_F(LayerOps, GroupGathersPickedLayersFromDifferentGroups) {
    auto bottom = raster("Bottom"), b1 = raster("b1"), b2 = raster("b2"), c1 = raster("c1"),
         top = raster("Top");
    auto g1 = loGroup("G1", {b1, b2});
    auto g2 = loGroup("G2", {c1});
    PictureWindowController& c = open({bottom, g1, g2, top});
    c.activate(b1);
    // Three targets from three different lists. The new group ends up where Top was, the highest
    // of them, and its children keep their bottom-first order across the tree: b1, c1, Top. G2
    // loses its only child but stays as an empty group.
    c.doc().picked = {c1->id, top->id};
    Commands::run(Cmd::newGroup, c);
    Document& d = c.doc();
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"Bottom", "G1", "G2", "Group 1"}));
    auto made = std::dynamic_pointer_cast<GroupLayer>(d.layers[3]);
    ASSERT_TRUE(made);
    EXPECT_EQ(loNames(made->children), (std::vector<std::string>{"b1", "c1", "Top"}));
    EXPECT_EQ(loNames(g1->children), (std::vector<std::string>{"b2"}));
    EXPECT_TRUE(g2->children.empty());
    EXPECT_EQ(d.active, made);
    EXPECT_TRUE(d.picked.empty());
    EXPECT_EQ(lastStep(c), "Group Layers");
}

TEST_F(LayerOps, NewGroupWithOneLayerLeavesItOutside) {
    auto a = raster("A"), b = raster("B");
    PictureWindowController& c = open({a, b});
    c.activate(a);
    const int64_t start = steps(c);
    // With one target nothing is gathered: an empty group goes directly above A and becomes
    // active. The title differs too, New Group here against Group Layers for several.
    Commands::run(Cmd::newGroup, c);
    Document& d = c.doc();
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"A", "Group 1", "B"}));
    auto made = std::dynamic_pointer_cast<GroupLayer>(d.layers[1]);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->children.empty());
    EXPECT_EQ(d.active, made);
    EXPECT_EQ(steps(c), start + 1);
    EXPECT_EQ(lastStep(c), "New Group");

    // With an expanded group active the new one stands beside it, not inside.
    Commands::run(Cmd::newGroup, c);
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"A", "Group 1", "Group 2", "B"}));
    EXPECT_TRUE(made->children.empty());
}

TEST_F(LayerOps, ArrangeWithinItsList) {
    std::vector<LayerPtr> five;
    for (const char* n : {"L0", "L1", "L2", "L3", "L4"}) five.push_back(raster(n));
    PictureWindowController& c = open(five);
    Document& d = c.doc();
    const int64_t start = steps(c);
    c.activate(five[4]);
    // The top layer has nowhere to go, so neither the order nor the history changes.
    LayerTree::arrange(c, 1);
    EXPECT_EQ(steps(c), start);
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"L0", "L1", "L2", "L3", "L4"}));

    struct Case {
        size_t from;
        int64_t step;
        std::vector<std::string> after;
    };
    // The cases run on one picture, each starting from the order the one before left. The number
    // is how many places to move, held within the ends of the list: L0 from place 0 by 1'048'576
    // stops at place 4, then by -1 at place 3. The two int64 limits must also end at the top and
    // bottom, though 1 plus the largest value does not fit the type.
    const Case cases[] = {
        {0, 1'048'576, {"L1", "L2", "L3", "L4", "L0"}},
        {4, -1, {"L1", "L2", "L3", "L0", "L4"}},
        {3, -1'048'576, {"L0", "L1", "L2", "L3", "L4"}},
        {2, 1, {"L0", "L1", "L3", "L2", "L4"}},
        {1, std::numeric_limits<int64_t>::max(), {"L0", "L3", "L2", "L4", "L1"}},
        {4, std::numeric_limits<int64_t>::min(), {"L1", "L0", "L3", "L2", "L4"}},
    };
    int64_t expected = start;
    for (const Case& k : cases) {
        c.activate(d.layers[k.from]);
        LayerTree::arrange(c, k.step);
        EXPECT_EQ(loNames(d.layers), k.after) << k.from << " by " << k.step;
        EXPECT_EQ(steps(c), ++expected);
        EXPECT_EQ(lastStep(c), "Move Layer");
    }
    // At the bottom, Send Backward changes nothing.
    c.activate(d.layers[0]);
    LayerTree::arrange(c, -1);
    EXPECT_EQ(steps(c), expected);
}

TEST_F(LayerOps, MoveLayerByDragAndDrop) {
    auto a = raster("A"), inner = raster("Inner"), b = raster("B");
    auto g = loGroup("G", {inner});
    PictureWindowController& c = open({a, g, b});
    Document& d = c.doc();
    const int64_t start = steps(c);
    // Into itself, onto itself, or a layer not in the picture: false, nothing changes.
    EXPECT_FALSE(LayerTree::moveLayer(c, g, true, inner));
    EXPECT_FALSE(LayerTree::moveLayer(c, g, false, g));
    EXPECT_FALSE(LayerTree::moveLayer(c, raster("Stray"), true, a));
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"A", "G", "B"}));
    EXPECT_EQ(loNames(g->children), (std::vector<std::string>{"Inner"}));
    EXPECT_EQ(steps(c), start);

    // Into a group, above its child; and back out below the bottom layer.
    EXPECT_TRUE(LayerTree::moveLayer(c, b, true, inner));
    EXPECT_EQ(loNames(g->children), (std::vector<std::string>{"Inner", "B"}));
    EXPECT_EQ(d.active, b);
    EXPECT_EQ(lastStep(c), "Move Layer");
    EXPECT_TRUE(LayerTree::moveLayer(c, inner, false, a));
    EXPECT_EQ(loNames(d.layers), (std::vector<std::string>{"Inner", "A", "G"}));
    EXPECT_EQ(steps(c), start + 2);
}

// Tools, zoom and rotation

TEST_F(LayerOps, ToolForKeyCyclesThroughItsLetter) {
    // The letter is looked for among the window's own tools, so the test does not depend on which
    // tools share one. Keys are lowered first because the lookup is expected to ignore case.
    PictureWindowController& c = open({raster("A")});
    // A letter shared by two or more tools.
    std::map<std::string, std::vector<Tool*>> byKey;
    for (const ToolPtr& t : c.tools())
        if (!t->key.empty()) byKey[QString::fromStdString(t->key).toLower().toStdString()].push_back(t.get());
    std::string letter;
    for (const auto& [key, list] : byKey)
        if (list.size() >= 2) letter = key;
    ASSERT_FALSE(letter.empty());
    const std::vector<Tool*>& shared = byKey[letter];
    const std::string upper = QString::fromStdString(letter).toUpper().toStdString();

    // Another tool current and none chosen for the letter yet: the first, in either case.
    Tool* other = nullptr;
    // A tool without a key also qualifies, since an empty key differs from the letter.
    for (const ToolPtr& t : c.tools())
        if (QString::fromStdString(t->key).toLower().toStdString() != letter) other = t.get();
    ASSERT_TRUE(other);
    c.selectTool(other);
    // Erased after the selection, so nothing is remembered for the letter and the answer has to be
    // the first of its tools.
    c.lastByKey.erase(letter);
    EXPECT_EQ(c.toolForKey(upper, false), shared[0]);

    c.selectTool(shared[0]);
    EXPECT_EQ(c.toolForKey(letter, false), shared[0]);
    Tool* at = shared[0];
    // With true the answer is the tool after the current one, so each answer is selected before
    // the next is asked for. The loop runs once per tool to reach the wrap: with three tools the
    // places are 1, 2 and 0.
    for (size_t i = 1; i <= shared.size(); ++i) {
        at = c.toolForKey(letter, true);
        EXPECT_EQ(at, shared[i % shared.size()]);
        c.selectTool(at);
    }
    // Back to the last one chosen for the letter from another tool.
    c.selectTool(shared[1]);
    c.selectTool(other);
    EXPECT_EQ(c.toolForKey(upper, false), shared[1]);
}

TEST_F(LayerOps, ThePensEraserEndErasesOnlyForTheBrush) {
    PictureWindowController& c = open({raster("A")});
    c.selectTool(c.brushTool.get());
    // The flag says that the pen's eraser end is in use. It changes only the answer: the selected
    // tool is still the brush afterwards, so turning the pen round again needs nothing restored.
    EXPECT_EQ(c.currentTool(true), c.eraserTool.get());
    EXPECT_EQ(c.currentTool(false), c.brushTool.get());
    EXPECT_EQ(c.canvas->pointerTool(true), c.eraserTool.get());
    EXPECT_EQ(c.tool, c.brushTool.get());
    c.selectTool(c.moveTool.get());
    EXPECT_EQ(c.currentTool(true), c.moveTool.get());
    EXPECT_EQ(c.canvas->pointerTool(true), c.moveTool.get());
}

TEST_F(LayerOps, ZoomStopsAndViewRotation) {
    PictureWindowController& c = open({raster("A")});
    struct Case {
        const char* action;
        double from, to;
    };
    // Zooming goes to the next stop and does not multiply: 0.999 goes in to 1, not to about 2. At
    // 64 and at 0.01 the zoom stays where it is. The stop below 1 is 0.6667 itself, because two
    // thirds would differ by about 0.00003, far more than the tolerance.
    const Case cases[] = {
        {"zoomIn:", 1, 2},        {"zoomIn:", 0.999, 1},     {"zoomIn:", 64, 64},
        {"zoomOut:", 1, 0.6667},  {"zoomOut:", 0.01, 0.01},  {"zoomActual:", 5, 1},
    };
    for (const Case& k : cases) {
        c.canvas->setZoom(k.from);
        EXPECT_TRUE(Commands::perform(&c, loCommand(k.action)));
        EXPECT_NEAR(c.canvas->zoom(), k.to, 1e-9) << k.action << " from " << k.from;
    }

    // Four quarter turns add up to 360 degrees and must read as 0 again. A turn to the left is
    // kept as a negative angle, -15 and not 345.
    for (int i = 0; i < 4; ++i) Commands::perform(&c, loCommand("rotateView90CW:"));
    EXPECT_NEAR(c.canvas->angle(), 0, 1e-9);
    Commands::perform(&c, loCommand("rotateView15CCW:"));
    EXPECT_NEAR(c.canvas->angle(), -15, 1e-9);
    Commands::perform(&c, loCommand("resetView:"));
    EXPECT_NEAR(c.canvas->angle(), 0, 1e-9);
}

// The menu's records

TEST_F(LayerOps, LayerMenuCommandsRunAndNeedAnActiveLayer) {
    struct Case {
        const char* action;
        const char* step;
        bool withoutActive;
    };
    // New Layer and New Group can work without an active layer; the other commands here need one.
    // The layer made active below is the middle of three, so each of the four moves has room and
    // makes its step.
    const Case cases[] = {
        {"newLayer:", "New Layer", true},
        {"duplicateLayer:", "Duplicate Layer", false},
        {"deleteLayer:", "Delete Layer", false},
        {"newGroup:", "New Group", true},
        {"toggleLayerVisible:", "Hide Layer", false},
        {"bringForward:", "Move Layer", false},
        {"sendBackward:", "Move Layer", false},
        {"bringToFront:", "Move Layer", false},
        {"sendToBack:", "Move Layer", false},
    };
    // Each case gets a window of its own, so deleting or moving in one does not affect the next.
    // It is closed at the end of the round, and the reference to its controller ends with it.
    for (const Case& k : cases) {
        auto a = raster("A"), b = raster("B"), top = raster("Top");
        PictureWindowController& c = open({a, b, top});
        c.activate(b);
        const int64_t start = steps(c);
        EXPECT_TRUE(Commands::validate(&c, loCommand(k.action), nullptr)) << k.action;
        EXPECT_TRUE(Commands::perform(&c, loCommand(k.action))) << k.action;
        EXPECT_EQ(steps(c), start + 1) << k.action;
        EXPECT_EQ(lastStep(c), k.step) << k.action;

        c.doc().active = nullptr;
        EXPECT_EQ(Commands::validate(&c, loCommand(k.action), nullptr), k.withoutActive) << k.action;
        closeAllPictures();
    }
}

TEST_F(LayerOps, PickColourFlattensOntoWhiteInsideThePicture) {
    auto layer = raster("A");
    // Red at alpha 128. Over white the red stays at 255, while green and blue get 255 - 128 = 127
    // from the white, so the colour picked is 0xFFFF7F7F.
    layer->pixels->fill(RectI(0, 0, 10, 10), 0x80FF0000u);
    PictureWindowController& c = open({layer});
    c.setForeColour(0xFF010203u);
    c.setBackColour(0xFF040506u);
    struct Case {
        double x, y;
        bool background;
        uint32_t fore, back;
    };
    // The colours carry over from case to case. The point at x = -0.5 must count as outside:
    // cutting it to 0 would hit the red square. A clear pixel picks nothing, not white. 9.9, 0.2
    // lies in pixel 9, 0, and the last case sets only the background.
    const Case cases[] = {
        {-0.5, 3, false, 0xFF010203u, 0xFF040506u}, // outside
        {3, 48, false, 0xFF010203u, 0xFF040506u},   // outside
        {30, 30, false, 0xFF010203u, 0xFF040506u},  // clear pixel
        {9.9, 0.2, false, 0xFFFF7F7Fu, 0xFF040506u},
        {2, 2, true, 0xFFFF7F7Fu, 0xFFFF7F7Fu},
    };
    for (const Case& k : cases) {
        c.pickColour(ToolPoint{k.x, k.y}, k.background);
        EXPECT_EQ(c.foreColour, k.fore) << k.x << "," << k.y;
        EXPECT_EQ(c.backColour, k.back) << k.x << "," << k.y;
    }
}
