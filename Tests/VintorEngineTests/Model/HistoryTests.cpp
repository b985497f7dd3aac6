/*
 * Checks the undo history from single commits up to a long random run. A commit captures the
 * document as a state whose layers are clones sharing unwritten tiles with it; undo, redo, go,
 * revert and showSnapshot put fresh clones of a state back into the document. Since states are
 * shared by pointer, tests compare pointers to see whether a step, a snapshot and the saved mark
 * are the same thing. The fixture starts each test at a saved first step and counts the calls to
 * onChanged. The later tests work out what the steps cost in tiles and check when the oldest are
 * dropped.
 */
#include "VintorEngine/Model/History.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

using namespace vintor;
using testpictures::raster;

namespace {

// The size of one tile: 256 x 256 pixels of 4 bytes each.
constexpr int64_t tileBytes = 262'144;
// The same rectangle that Document::invalidateAll reports, here used to recognise a full repaint.
constexpr RectI whole{-16'777'216, -16'777'216, 33'554'432, 33'554'432};

// Writes a whole tile through write(), so the plane holds a buffer of its own.
void paint(Tiles& plane, int64_t tx, int64_t ty, uint32_t colour) {
    TileBuffer& t = plane.write(tx, ty);
    std::fill(t.p, t.p + TileBuffer::area, colour);
}

// Casting to a reference throws std::bad_cast for another kind of layer, so a wrong layer fails
// the test instead of being misread.
RasterLayer& asRaster(const LayerPtr& l) { return dynamic_cast<RasterLayer&>(*l); }

// A 1024 x 1024 picture with one raster layer holding one painted tile, reset to its first step.
struct HistoryTest : testing::Test {
    Document doc{1024, 1024};
    // The layer as first added. Moving through the history puts clones into the document, and
    // after that changes to base no longer reach it; edit therefore goes through doc.active.
    std::shared_ptr<RasterLayer> base = raster("base");
    History& h = doc.history();
    int changes = 0;

    // The listener is registered after reset, so the calls made during the set-up are not counted
    // and changes starts at 0.
    void SetUp() override {
        paint(*base->pixels, 0, 0, 0xFF336699u);
        doc.add(base);
        h.reset("Open");
        h.onChanged.push_back([this] { ++changes; });
    }
    // A one-tile edit of the active layer's pixels, then a commit.
    void edit(const std::string& title, uint32_t colour = 0xFF000000u) {
        // Tile (1, 1) covers pixels 256 to 511 on both axes, which is why tests probe pixel (300,
        // 300) to see which edit is showing.
        paint(*asRaster(doc.active).pixels, 1, 1, colour);
        h.commit(title);
    }
    // Titles run from the oldest step to the newest, in the order that position and go count them.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& s : h.stateList()) out.push_back(s->title);
        return out;
    }
};

using Titles = std::vector<std::string>;

// Titles and the modified state

TEST(HistoryEmpty, ANewDocumentsHistoryHasNothingToUndoAndIsUnmodified) {
    // A history without steps has to accept each call: moves return false, amend and revert do
    // nothing, and the position is -1.
    Document doc(10, 10);
    History& h = doc.history();
    EXPECT_EQ(&doc.history(), &h);
    EXPECT_EQ(h.doc, &doc);
    EXPECT_EQ(h.current(), nullptr);
    EXPECT_FALSE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(h.undoTitle(), "");
    EXPECT_EQ(h.redoTitle(), "");
    EXPECT_FALSE(h.modified());
    EXPECT_EQ(h.position(), -1);
    EXPECT_EQ(h.maxSteps, 60);
    // A limit of 0 turns trimming by memory off, so in tests that leave it alone the step count is
    // the only limit.
    EXPECT_EQ(h.memoryLimit, 0);
    EXPECT_EQ(h.minSteps, 4);
    EXPECT_EQ(h.shownSnapshot(), -1);
    EXPECT_FALSE(h.undo());
    EXPECT_FALSE(h.redo());
    EXPECT_FALSE(h.deleteStep());
    h.amend();
    h.revert();
    EXPECT_TRUE(h.stateList().empty());
}

// undoTitle names the step that undo would leave, and redoTitle the one that redo would enter. The
// first step cannot be undone, so its title never appears as an undo title.
TEST_F(HistoryTest, TitlesAndModifiedFollowCommitAndUndo) {
    EXPECT_EQ(titles(), (Titles{"Open"}));
    EXPECT_EQ(h.position(), 0);
    EXPECT_FALSE(h.modified());
    EXPECT_FALSE(h.canUndo());
    EXPECT_EQ(h.undoTitle(), "");

    edit("Brush");
    EXPECT_EQ(h.undoTitle(), "Brush");
    EXPECT_TRUE(h.canUndo());
    EXPECT_TRUE(h.modified());
    EXPECT_FALSE(h.canRedo());

    EXPECT_TRUE(h.undo());
    EXPECT_EQ(h.redoTitle(), "Brush");
    EXPECT_EQ(h.undoTitle(), "");
    // modified compares the current state with the saved one, so stepping back to the saved step
    // is enough to clear it.
    EXPECT_FALSE(h.modified());
    EXPECT_TRUE(h.canRedo());

    EXPECT_TRUE(h.redo());
    EXPECT_TRUE(h.modified());
    h.markSaved();
    EXPECT_FALSE(h.modified());
    EXPECT_EQ(h.saved, h.current());
}

// reset commits its first step and marks it saved afterwards, telling listeners along the way. One
// that reads modified during the first call sees true, so it has to go by the last call.
TEST(HistoryReset, ListenersLearnTheSavedStateAfterReset) {
    Document doc(10, 10);
    doc.add(raster("l"));
    History& h = doc.history();
    std::vector<bool> seen;
    h.onChanged.push_back([&] { seen.push_back(h.modified()); });
    h.reset("Open");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.front()); // inside the commit the step is not yet saved
    EXPECT_FALSE(seen.back());
    EXPECT_FALSE(h.modified());
}

TEST_F(HistoryTest, ResetForgetsStepsAndSnapshots) {
    edit("a");
    h.takeSnapshot("s");
    // With a snapshot on show, reset has to clear both the list of snapshots and the index of the
    // shown one, or that index would point into an empty list.
    h.showSnapshot(0);
    h.reset("Again");
    EXPECT_EQ(titles(), (Titles{"Again"}));
    EXPECT_TRUE(h.snapshots().empty());
    EXPECT_EQ(h.shownSnapshot(), -1);
    EXPECT_EQ(h.position(), 0);
    EXPECT_EQ(h.saved, h.stateList()[0]);
}

TEST_F(HistoryTest, CommittingAfterUndosDropsTheRedoSteps) {
    edit("a");
    edit("b");
    edit("c");
    // Two undos lead from c back to a, so committing d cuts off b and c. The newest step is then
    // the current one, which the size check below expresses.
    h.undo();
    h.undo();
    edit("d");
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(titles(), (Titles{"Open", "a", "d"}));
    EXPECT_EQ(int64_t(h.stateList().size()), h.position() + 1);
}

// Dropping the redo steps ahead of an edit frees their tiles at once and leaves the
// list as the commit would; at the end of the list, or with a snapshot shown, nothing goes.
TEST_F(HistoryTest, DroppingTheRedoStepsFreesThemBeforeTheCommit) {
    edit("a", 0xFF111111u);
    edit("b", 0xFF222222u);
    // A weak pointer watches the tile painted by b without keeping it alive, so its expiry shows
    // the moment the last holder lets go.
    std::weak_ptr<const TileBuffer> painted;
    for (const TilePtr& t : asRaster(doc.active).pixels->buffers())
        if (t->at(0, 0) == 0xFF222222u) painted = t;
    ASSERT_FALSE(painted.expired());
    base.reset();  // the fixture's own hold on the layer
    // Undo replaces the document's layers with clones of step a. With the fixture's pointer gone
    // as well, the redo step is the last holder of the tile.
    h.undo();
    ASSERT_FALSE(painted.expired()) << "the redo step holds the tile";
    const int before = changes;
    h.dropRedo();
    EXPECT_TRUE(painted.expired());
    EXPECT_FALSE(h.canRedo());
    EXPECT_EQ(titles(), (Titles{"Open", "a"}));
    EXPECT_EQ(changes, before + 1) << "listeners learn that redo is gone";
    h.dropRedo();
    EXPECT_EQ(changes, before + 1) << "nothing to drop, no news";
    edit("c");
    EXPECT_EQ(titles(), (Titles{"Open", "a", "c"}));

    // This snapshot belongs to the newest step, and undo then leaves c as a redo step. While the
    // snapshot shows, dropRedo has to leave c alone, because undo can still return to the position
    // in the list.
    h.takeSnapshot("kept");
    h.undo();
    ASSERT_TRUE(h.showSnapshot(0));
    h.dropRedo();
    EXPECT_EQ(titles(), (Titles{"Open", "a", "c"})) << "the steps stay while a snapshot shows";
}

TEST_F(HistoryTest, TheStepLimitDropsTheOldestSteps) {
    // The first step and 60 edits make 61, one over the limit, so "Open" goes and "step 1" becomes
    // the oldest, with the position at 59.
    for (int i = 1; i <= 60; ++i) edit("step " + std::to_string(i));
    EXPECT_EQ(h.stateList().size(), 60u);
    EXPECT_EQ(h.stateList().front()->title, "step 1");
    EXPECT_EQ(h.position(), 59);

    // A limit below 1 acts as 1: the step just committed stays, and there is nothing to undo.
    for (int64_t limit : {int64_t(0), int64_t(-3)}) {
        h.maxSteps = limit;
        edit("x");
        EXPECT_EQ(h.stateList().size(), 1u);
        EXPECT_FALSE(h.canUndo());
        edit("y");
        EXPECT_EQ(titles(), (Titles{"y"}));
    }
}

TEST_F(HistoryTest, DroppingTheSavedStepLeavesThePictureModified) {
    h.maxSteps = 2;
    // With room for two steps, committing b pushes the first one out. The history still holds it
    // as the saved state, but no step in the list equals it any more, so modified stays true all
    // the way down.
    DocStatePtr first = h.saved;
    edit("a");
    edit("b");
    EXPECT_EQ(h.saved, first);
    EXPECT_TRUE(h.modified());
    while (h.undo()) {
    }
    EXPECT_TRUE(h.modified());
}

// Moving

TEST_F(HistoryTest, GoRefusesTheShownStepAndIndicesOutsideTheSteps) {
    edit("a");
    changes = 0;
    // There are two steps and the second is shown, so 1 is the current step, -1 and 2 lie just
    // outside the list, and 100 far outside. A refused move calls no listener.
    for (int64_t index : {int64_t(1), int64_t(-1), int64_t(2), int64_t(100)}) EXPECT_FALSE(h.go(index)) << index;
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(h.go(0));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(h.position(), 0);
}

TEST_F(HistoryTest, DeleteStepDropsTheCurrentStepAndEveryLaterOne) {
    for (const char* t : {"a", "b", "c", "d", "e"}) edit(t);
    // Index 3 is step c. Deleting it takes d and e along and shows b at index 2. Deletion is
    // refused at the first step, which has none before it to fall back on, and while a snapshot is
    // shown.
    h.go(3);
    changes = 0;
    EXPECT_TRUE(h.deleteStep());
    EXPECT_EQ(titles(), (Titles{"Open", "a", "b"}));
    EXPECT_EQ(h.position(), 2);
    EXPECT_EQ(changes, 2);
    h.go(0);
    EXPECT_FALSE(h.deleteStep());
    h.go(2);
    h.takeSnapshot("s");
    h.showSnapshot(0);
    EXPECT_FALSE(h.deleteStep());
}

TEST_F(HistoryTest, RevertDropsUncommittedChangesButKeepsTheActiveLayerAndShownPath) {
    auto second = doc.add(raster("second"));
    doc.paths = {{"p0", {{0, 1, 1, 1, 1, 1, 1, 0}}}, {"p1", {{1, 2, 2, 2, 2, 2, 2, 0}}}};
    h.commit("Add");
    // This stroke is not committed, so revert has to lose it: the second layer had no tiles when
    // it was committed, and its count returns to 0.
    paint(*second->pixels, 2, 2, 0xFFFF0000u);
    doc.active = base; // a tool chose another layer
    doc.showPath(1);

    int layerCalls = 0;
    doc.onLayersChanged.push_back([&] { ++layerCalls; });
    changes = 0;
    h.revert();
    EXPECT_EQ(asRaster(doc.layers[1]).pixels->count(), 0);
    ASSERT_NE(doc.active, nullptr);
    EXPECT_EQ(doc.active->name, "base");
    // The active layer was carried over by id. The document now holds clones, so active has to be
    // the new object in doc.layers and not the old base.
    EXPECT_EQ(doc.active, doc.layers[0]);
    // Two calls, because the active layer had to be moved back from the one recorded in the step.
    // A revert that finds nothing different makes a single call, as
    // RestoreCallsTheCallbacksInOrder shows.
    EXPECT_EQ(layerCalls, 2);
    EXPECT_EQ(doc.activePath, 1);
    EXPECT_EQ(doc.workPath(), doc.paths[1].data);
    // The list of steps and the position are the same as before, so the history's own listeners
    // are not told.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(h.stateList().size(), 2u);
}

TEST_F(HistoryTest, AmendReplacesTheCurrentStepUnderItsTitle) {
    edit("a");
    h.markSaved();
    // Holding the old state shows that amend puts a new one in its place instead of altering it.
    // States can be shared with snapshots, so changing one in place would change the snapshot too.
    DocStatePtr before = h.current();
    base->name = "renamed";
    h.amend();
    EXPECT_NE(h.current(), before);
    EXPECT_EQ(h.current()->title, "a");
    EXPECT_EQ(h.current()->layers[0]->name, "renamed");
    // The saved mark moves to the replacement, so amending a saved step leaves the document
    // unmodified.
    EXPECT_EQ(h.saved, h.current());
    EXPECT_EQ(h.stateList().size(), 2u);

    // A shown snapshot is not a step in the list, so amend has nothing to replace and leaves the
    // current state as it is.
    h.takeSnapshot("s");
    h.showSnapshot(0);
    DocStatePtr shownState = h.current();
    h.amend();
    EXPECT_EQ(h.current(), shownState);
}

// Snapshots

TEST_F(HistoryTest, ShowingASnapshotLeavesTheStepsAndUndoReturnsToThePosition) {
    edit("a", 0xFFFF0000u);
    // Taking a snapshot of a step copies no pixels: the snapshot points at the step's own state.
    SnapshotPtr snap = h.takeSnapshot("Snap");
    EXPECT_EQ(snap->state, h.stateList()[1]); // the very state of the step
    edit("b", 0xFFFFFFFFu);
    EXPECT_TRUE(h.showSnapshot(0));
    EXPECT_EQ(asRaster(doc.layers[0]).pixels->get(300, 300), 0xFFFF0000u);
    EXPECT_FALSE(h.showSnapshot(1));
    EXPECT_EQ(h.current(), snap->state);
    // While a snapshot shows, undo means leaving it, so the undo title is the snapshot's name. The
    // position stays at 2 throughout, and undo goes back to step b there, not to the step before
    // it. Redo is unavailable until then.
    EXPECT_EQ(h.undoTitle(), "Snap");
    EXPECT_TRUE(h.canUndo());
    EXPECT_FALSE(h.canRedo());
    EXPECT_FALSE(h.redo());
    EXPECT_EQ(h.position(), 2);
    EXPECT_TRUE(h.undo());
    EXPECT_EQ(h.shownSnapshot(), -1);
    EXPECT_EQ(h.position(), 2);
    EXPECT_EQ(asRaster(doc.layers[0]).pixels->get(300, 300), 0xFFFFFFFFu);
}

TEST_F(HistoryTest, CommittingWhileASnapshotIsShownRestartsTheStepsFromIt) {
    h.takeSnapshot("Snap");
    // The snapshot shares the state of the first step, so marking that step saved marks the
    // snapshot as well.
    h.markSaved();
    edit("a");
    edit("b");
    h.showSnapshot(0);
    edit("c");
    // An edit made on top of a snapshot does not follow from "Open", a and b, so those steps go
    // and the list begins again with the snapshot's state under its own name.
    EXPECT_EQ(titles(), (Titles{"Snap", "c"}));
    EXPECT_EQ(h.position(), 1);
    EXPECT_EQ(h.shownSnapshot(), -1);
    // The retitled state shares the snapshot's contents and takes over its saved mark.
    EXPECT_EQ(h.stateList()[0]->layers[0], h.snapshots()[0]->state->layers[0]);
    EXPECT_EQ(h.saved, h.stateList()[0]);
    // Back at the retitled first step, modified is false only because the saved mark was moved to
    // it.
    h.undo();
    EXPECT_FALSE(h.modified());
}

TEST_F(HistoryTest, DeletingSnapshotsKeepsTheShownOneRight) {
    edit("a", 0xFFFF0000u);
    h.takeSnapshot("s0");
    edit("b", 0xFFFFFFFFu);
    h.takeSnapshot("s1");
    h.takeSnapshot("s2");
    h.showSnapshot(1);
    // Snapshot 1 is shown, and deleting number 0 moves it down, so the shown index has to follow
    // to 0. Deleting s2 after it changes nothing.
    h.deleteSnapshot(0);
    EXPECT_EQ(h.shownSnapshot(), 0);
    EXPECT_EQ(h.snapshots()[0]->name, "s1");
    h.deleteSnapshot(1);
    EXPECT_EQ(h.shownSnapshot(), 0);

    // Going to a step hides the snapshot. The position is now 1, which is where deleting the shown
    // snapshot has to return.
    h.go(1); // shows the step "a"
    h.showSnapshot(0);
    changes = 0;
    h.deleteSnapshot(5);
    EXPECT_EQ(changes, 0);
    // Removing the shown snapshot brings the current step back into the document. The snapshot was
    // taken at b, so finding the colour of a proves that the pixels really were restored.
    h.deleteSnapshot(0);
    EXPECT_EQ(h.shownSnapshot(), -1);
    EXPECT_EQ(h.current(), h.stateList()[1]);
    EXPECT_EQ(asRaster(doc.layers[0]).pixels->get(300, 300), 0xFFFF0000u);
    EXPECT_EQ(changes, 1);
}

TEST_F(HistoryTest, RenameSnapshotTrimsSpacesAndTabsAndRefusesBlankNames) {
    // takeSnapshot keeps the name exactly as given; trimming is done by renameSnapshot alone.
    h.takeSnapshot(" raw ");
    EXPECT_EQ(h.snapshots()[0]->name, " raw ");
    struct Case { std::string given, want; bool calls; };
    // Names are trimmed at both ends but not inside, and the trimming covers some spaces outside
    // ASCII, written here as UTF-8 bytes, but not a line break. A name with nothing left after
    // trimming is refused, so the old one stays and no listener is called.
    const Case cases[] = {
        {"   ", "raw", false},
        {"\t \xC2\xA0", "raw", false},
        {" \tName\t ", "Name", true},
        {"\xE3\x80\x80Wide\xE2\x80\x83", "Wide", true},
        {"line\n", "line\n", true},
        {"  two words ", "two words", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        // Gives each round the same starting name, "raw" once trimmed, before the counter is
        // cleared, so that one rename is measured.
        h.renameSnapshot(0, " raw ");
        changes = 0;
        h.renameSnapshot(0, c.given);
        EXPECT_EQ(h.snapshots()[0]->name, c.want);
        EXPECT_EQ(changes, c.calls ? 1 : 0);
    }
    changes = 0;
    h.renameSnapshot(3, "x");
    EXPECT_EQ(changes, 0);
}

TEST_F(HistoryTest, ASnapshotOfTheSavedStepIsUnmodified) {
    edit("a");
    h.markSaved();
    // The snapshot and step a share one state, the saved one, so showing either counts as
    // unmodified. Step b is a different state, which is why the last undo, back to b, reports a
    // change.
    h.takeSnapshot("s");
    h.showSnapshot(0);
    EXPECT_FALSE(h.modified());
    h.undo();
    EXPECT_FALSE(h.modified());
    edit("b");
    h.showSnapshot(0);
    EXPECT_FALSE(h.modified());
    h.undo();
    EXPECT_TRUE(h.modified()); // back at "b"
}

// With no step whose state it could share, the snapshot captures the document itself under the
// snapshot's name, and adds no step while doing so.
TEST(HistorySnapshot, WithoutStepsASnapshotCapturesTheDocument) {
    Document doc(10, 10);
    doc.add(raster("l"));
    auto snap = doc.history().takeSnapshot("first");
    ASSERT_NE(snap->state, nullptr);
    EXPECT_EQ(snap->state->title, "first");
    EXPECT_EQ(snap->state->layers.size(), 1u);
    EXPECT_TRUE(doc.history().stateList().empty());
}

// Capture and restore

TEST_F(HistoryTest, CaptureClonesLayersAndSharesTheSelection) {
    doc.selection = Select::rect(1024, 1024, {0, 0, 10, 10});
    doc.guides = {{true, 5}, {false, 7.5}};
    doc.quickMask = std::make_shared<Tiles>(0u);
    doc.channels = {AlphaChannel::of(doc.selection, "c")};
    doc.editMask = false;
    // Layers, the quick mask and the channels are cloned, because the document goes on changing
    // its own. The selection is shared by pointer, so an edit has to replace the selection object
    // and never change it in place, or it would alter the captured steps as well.
    DocStatePtr s = h.capture("t");
    EXPECT_EQ(s->title, "t");
    EXPECT_EQ(s->width, 1024);
    EXPECT_EQ(s->selection, doc.selection);
    EXPECT_NE(s->layers[0], doc.layers[0]);
    EXPECT_EQ(s->layers[0]->id, base->id);
    EXPECT_TRUE(asRaster(s->layers[0]).pixels->sameAs(*base->pixels));
    EXPECT_NE(s->quickMask, doc.quickMask);
    EXPECT_NE(s->channels[0], doc.channels[0]);
    EXPECT_EQ(s->guides, doc.guides);
    EXPECT_EQ(s->activeId, base->id);
    // capture only builds a state; putting it into the list is the work of commit.
    EXPECT_EQ(h.stateList().size(), 1u);

    // titled makes a new state that differs in its title and shares the contents by pointer. It
    // serves where a snapshot turns into the first step.
    DocStatePtr t = History::titled(s, "other");
    EXPECT_EQ(t->title, "other");
    EXPECT_EQ(t->layers[0], s->layers[0]);
    EXPECT_EQ(t->quickMask, s->quickMask);
}

TEST_F(HistoryTest, RestoreCallsTheCallbacksInOrder) {
    std::vector<std::string> events;
    doc.onResized.push_back([&] { events.push_back("resized"); });
    doc.onInvalidated.push_back([&](const RectI& r) { events.push_back("invalidated " + r.description()); });
    doc.onLayersChanged.push_back([&] { events.push_back("layers"); });
    doc.onSelectionChanged.push_back([&] { events.push_back("selection"); });

    paint(*base->pixels, 2, 1, 0xFFFFFFFFu);
    h.commit("pixels");
    h.undo();
    // Tile (2, 1) begins at (512, 256), and that tile is all that is repainted. The size and
    // selection are the same in both steps, so their listeners are not called.
    EXPECT_EQ(events, (std::vector<std::string>{"invalidated " + RectI(512, 256, 256, 256).description(), "layers"}));

    events.clear();
    doc.setSize(500, 1024);
    doc.selection = Select::all(500, 1024);
    h.commit("size");
    h.undo();
    // A change of size repaints everything. Listeners hear of the new size before the repaint, and
    // of the layers before the selection.
    EXPECT_EQ(events, (std::vector<std::string>{"resized", "invalidated " + whole.description(), "layers", "selection"}));

    events.clear();
    h.redo(); // same layers, another size and selection
    h.go(0);
    events.clear();
    // Step 0 is already shown, so this move is refused and no event follows.
    h.go(0);
    EXPECT_TRUE(events.empty());
    h.revert(); // nothing differs: no invalidation at all
    EXPECT_EQ(events, (std::vector<std::string>{"layers"}));
}

TEST_F(HistoryTest, LayersWhosePixelsComeFromSettingsRepaintEverything) {
    std::vector<RectI> areas;
    doc.onInvalidated.push_back([&](const RectI& r) { areas.push_back(r); });
    // Each maker brings in something whose picture depends on settings or on what lies below it,
    // so comparing tiles does not tell which pixels changed.
    std::vector<std::function<void()>> makers = {
        [&] { base->effects = std::make_shared<LayerEffects>(); },
        [&] { doc.add(std::make_shared<AdjustmentLayer>()); },
        [&] { doc.add(std::make_shared<TextLayer>()); },
        [&] { doc.add(std::make_shared<ShapeLayer>()); },
    };
    for (size_t i = 0; i < makers.size(); ++i) {
        SCOPED_TRACE(i);
        h.reset("Open");
        makers[i]();
        doc.active = base;
        h.commit("made");
        // Just one tile of the plain layer changes between the two steps, yet the undo below is
        // expected to repaint the whole plane.
        paint(*base->pixels, 3, 3, 0xFF00FF00u + uint32_t(i));
        h.commit("paint");
        areas.clear();
        h.undo();
        EXPECT_EQ(areas, (std::vector<RectI>{whole}));
        // The undo put clones into the document. Putting the original layer back, without effects,
        // gives the next maker a clean start.
        doc.layers = {base};
        base->effects.reset();
        doc.active = base;
    }
}

TEST_F(HistoryTest, RestoreChoosesTheActiveLayerByIdAndKeepsValidChannelsOnly) {
    auto top = doc.add(raster("top"));
    base->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    doc.channels = {AlphaChannel::of(nullptr, "c0"), AlphaChannel::of(nullptr, "c1")};
    doc.active = base;
    doc.editMask = true;
    h.commit("two");
    DocStatePtr two = h.current();
    ASSERT_EQ(two->activeId, base->id);
    ASSERT_TRUE(two->editMask);

    struct Case {
        const char* what;
        int64_t activeId;
        size_t channels;
        int64_t editChannel;
        std::string wantActive;
        bool wantEditMask;
        int64_t wantEditChannel;
    };
    // An id that is not found, or 0, falls back to the topmost layer. The mask flag survives only
    // if the chosen layer has a mask, which top does not. editChannel is kept while it is below
    // the number of channels: 1 of 2 stays, but 1 of 1 is out of range and becomes -1.
    const Case cases[] = {
        {"the recorded layer", base->id, 2, 1, "base", true, 1},
        {"an id that no longer exists", 999, 2, 0, "top", false, 0},
        {"no active layer recorded", 0, 1, 1, "top", false, -1},
        {"a layer without a mask", top->id, 0, 0, "top", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Copying the state copies its pointers, so the fields can be changed here without
        // touching the committed step.
        auto s = std::make_shared<DocState>(*two);
        s->activeId = c.activeId;
        s->channels.resize(c.channels);
        // editChannel is set on the document, not on the state: restore keeps the document's own
        // value and only checks that it still fits.
        doc.editChannel = c.editChannel;
        // Picked ids that the restored layers do not have are dropped, here 999.
        doc.picked = {base->id, top->id, 999};
        h.restore(s);
        ASSERT_NE(doc.active, nullptr);
        EXPECT_EQ(doc.active->name, c.wantActive);
        EXPECT_EQ(doc.editMask, c.wantEditMask);
        EXPECT_EQ(doc.editChannel, c.wantEditChannel);
        EXPECT_EQ(doc.picked, (std::set<int64_t>{base->id, top->id}));
        EXPECT_NE(doc.layers[0], two->layers[0]); // fresh clones, the state stays untouched
    }
    // With no layers to fall back on, active becomes null and nothing stays picked.
    auto none = std::make_shared<DocState>(*two);
    none->layers.clear();
    h.restore(none);
    EXPECT_EQ(doc.active, nullptr);
    EXPECT_TRUE(doc.picked.empty());
}

// A state can carry any numbers, so restore applies the same lower limit as the document's own
// setters: 0 and -4 both become 1.
TEST(HistoryRestore, TheCanvasNeverDropsBelowOnePixel) {
    Document doc(10, 10);
    History& h = doc.history();
    h.reset("Open");
    auto s = std::make_shared<DocState>(*h.current());
    s->width = 0;
    s->height = -4;
    h.restore(s);
    EXPECT_EQ(doc.width(), 1);
    EXPECT_EQ(doc.height(), 1);
}

TEST(HistoryRestore, PathsAreRestoredWithoutWritingThrough) {
    Document doc(10, 10);
    History& h = doc.history();
    doc.paths = {{"a", {{0, 1, 1, 1, 1, 1, 1, 0}}}};
    doc.showPath(0);
    h.reset("Open");
    doc.paths.push_back({"b", {}});
    // Path 0 is on show, so this assignment overwrites the saved path as well. Undo has to bring
    // back the paths and the work path together, without the one being written into the other on
    // the way.
    doc.setWorkPath(PathData{{1, 5, 5, 5, 5, 5, 5, 1}});
    h.commit("edit");
    h.undo();
    ASSERT_EQ(doc.paths.size(), 1u);
    EXPECT_EQ(doc.activePath, 0);
    EXPECT_EQ(doc.paths[0].data, (PathData{{0, 1, 1, 1, 1, 1, 1, 0}}));
    EXPECT_EQ(doc.workPath(), doc.paths[0].data);

    // Index 4 is out of range for a single path. The index falls back to -1, and the state's stray
    // work path must not end up in the saved path.
    auto bad = std::make_shared<DocState>(*h.current());
    bad->activePath = 4;
    bad->workPath = PathData{{1, 9, 9, 9, 9, 9, 9, 0}};
    h.restore(bad);
    EXPECT_EQ(doc.activePath, -1);
    EXPECT_EQ(doc.paths[0].data, (PathData{{0, 1, 1, 1, 1, 1, 1, 0}}));
}

// Where layer lists differ

TEST(HistoryDifference, SettingsThatMakeTheAnswerUncertain) {
    // Two copies of one layer with the same id and a shared tile, so whatever difference a case
    // reports comes from its own change.
    auto pair = [] {
        auto a = raster("a");
        a->id = 1;
        paint(*a->pixels, 0, 0, 0xFF000000u);
        auto b = std::static_pointer_cast<RasterLayer>(a->clone());
        return std::make_pair(a, b);
    };
    struct Case {
        const char* what;
        std::function<void(RasterLayer&, RasterLayer&)> change;
        std::optional<RectI> want;
    };
    // An empty rectangle means the lists look the same, a filled one bounds the tiles that differ,
    // and no value means the answer is uncertain and everything has to be repainted. Tile (2, 0)
    // starts at 2 * 256, giving (512, 0, 256, 256).
    const Case cases[] = {
        {"same", [](RasterLayer&, RasterLayer&) {}, RectI()},
        {"pixels", [](RasterLayer&, RasterLayer& b) { paint(*b.pixels, 2, 0, 1); }, RectI(512, 0, 256, 256)},
        {"id", [](RasterLayer&, RasterLayer& b) { b.id = 2; }, std::nullopt},
        {"visible", [](RasterLayer&, RasterLayer& b) { b.visible = false; }, std::nullopt},
        {"opacity", [](RasterLayer&, RasterLayer& b) { b.opacity = 0.5; }, std::nullopt},
        {"fill", [](RasterLayer&, RasterLayer& b) { b.fill = 0.5; }, std::nullopt},
        {"blend", [](RasterLayer&, RasterLayer& b) { b.blend = BlendMode::screen; }, std::nullopt},
        {"clip", [](RasterLayer&, RasterLayer& b) { b.clip = true; }, std::nullopt},
        {"mask enabled", [](RasterLayer& a, RasterLayer& b) {
             // Both sides get the same mask, so the enabled flag is the only difference left.
             a.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             b.mask = a.mask->snapshot();
             b.maskEnabled = false;
         }, std::nullopt},
        {"one mask", [](RasterLayer&, RasterLayer& b) { b.mask = std::make_shared<Tiles>(0xFFFFFFFFu); }, std::nullopt},
        {"effects off", [](RasterLayer& a, RasterLayer& b) {
             // Even effects that are switched off on both sides make the answer uncertain: it is
             // enough that they are there.
             a.effects = std::make_shared<LayerEffects>();
             a.effects->enabled = false;
             b.effects = a.effects->clone();
         }, std::nullopt},
        {"open ranges on one side", [](RasterLayer&, RasterLayer& b) { b.blendIf = std::make_shared<BlendRanges>(); }, RectI()},
        {"closed ranges on one side", [](RasterLayer&, RasterLayer& b) {
             // Ranges as first made let everything through and count the same as having none, as
             // the row above shows. These are narrowed, so one side now blends differently.
             b.blendIf = std::make_shared<BlendRanges>();
             b.blendIf->set(0, false, 10, 20, 200, 255);
         }, std::nullopt},
        {"equal ranges", [](RasterLayer& a, RasterLayer& b) {
             a.blendIf = std::make_shared<BlendRanges>();
             a.blendIf->set(1, true, 10, 20, 200, 255);
             b.blendIf = a.blendIf->clone();
         }, RectI()},
        {"other ranges", [](RasterLayer& a, RasterLayer& b) {
             a.blendIf = std::make_shared<BlendRanges>();
             b.blendIf = a.blendIf->clone();
             b.blendIf->set(1, true, 10, 20, 200, 255);
         }, std::nullopt},
        {"mask tiles", [](RasterLayer& a, RasterLayer& b) {
             a.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             b.mask = a.mask->snapshot();
             // Tile indices can be negative: (-1, 3) covers the square that starts at (-256, 768).
             paint(*b.mask, -1, 3, 0xFF000000u);
         }, RectI(-256, 768, 256, 256)},
        {"mask backgrounds", [](RasterLayer& a, RasterLayer& b) {
             a.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             b.mask = std::make_shared<Tiles>(0xFF000000u);
         }, std::nullopt},
        {"mask background changed over shared tiles", [](RasterLayer& a, RasterLayer& b) {
             // The tiles stay shared, so comparing tiles alone would find no difference. The
             // background shows wherever no tile is stored, which has no bounds, so no rectangle
             // can be given.
             a.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             paint(*a.mask, 0, 0, 0xFF808080u);
             b.mask = a.mask->snapshot();
             b.mask->setBackground(0xFF000000u);
         }, std::nullopt},
        {"pixel background", [](RasterLayer&, RasterLayer& b) {
             b.pixels = b.pixels->snapshot();
             b.pixels->setBackground(0xFFFFFFFFu);
         }, std::nullopt},
        {"one depth", [](RasterLayer&, RasterLayer& b) { b.depth = std::make_shared<Tiles>(0u); }, std::nullopt},
        {"depth tiles", [](RasterLayer& a, RasterLayer& b) {
             a.depth = std::make_shared<Tiles>(0u);
             b.depth = a.depth->snapshot();
             // Tile (1, 1) is the square (256, 256, 256, 256). For depth it is grown by 2 on each
             // side, to (254, 254, 260, 260), because a depth value also affects pixels beside its
             // tile.
             paint(*b.depth, 1, 1, 0xFF000000u);
         }, RectI(254, 254, 260, 260)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto [a, b] = pair();
        c.change(*a, *b);
        EXPECT_EQ(History::difference({a}, {b}), c.want);
    }
}

TEST(HistoryDifference, KindsAndLists) {
    EXPECT_EQ(History::difference({}, {}), RectI());
    auto a = raster("a");
    EXPECT_EQ(History::difference({a}, {}), std::nullopt);
    auto text = std::make_shared<TextLayer>();
    // Text and adjustment layers are uncertain even against their own unchanged clones, while the
    // kept layer below compares as equal.
    EXPECT_EQ(History::difference({text}, {text->clone()}), std::nullopt);
    auto adjust = std::make_shared<AdjustmentLayer>();
    EXPECT_EQ(History::difference({adjust}, {adjust->clone()}), std::nullopt);
    auto kept = std::make_shared<KeptLayer>();
    EXPECT_EQ(History::difference({kept}, {kept->clone()}), RectI());
    EXPECT_EQ(History::difference({a}, {std::make_shared<TextLayer>()}), std::nullopt); // another class

    auto child = raster("child");
    auto g = std::make_shared<GroupLayer>();
    g->children = {child};
    auto g2 = std::static_pointer_cast<GroupLayer>(g->clone());
    // The child's tile (0, 2) starts at (0, 512), and the tile (4, 0) painted below starts at
    // (1024, 0). The rectangle around both is 1024 + 256 = 1280 wide and 512 + 256 = 768 high, so
    // differences inside groups are joined with those outside.
    paint(*asRaster(g2->children[0]).pixels, 0, 2, 5);
    auto b = std::static_pointer_cast<RasterLayer>(a->clone());
    paint(*b->pixels, 4, 0, 5);
    EXPECT_EQ(History::difference({a, g}, {b, g2}), RectI(0, 0, 1280, 768));
    // A group with another number of children cannot be compared pair by pair, and that makes the
    // whole answer uncertain.
    g2->children.push_back(raster("more"));
    EXPECT_EQ(History::difference({a, g}, {b, g2}), std::nullopt);
}

// Memory

TEST_F(HistoryTest, EachReportsEveryItemAndBytesCountsSharedItemsOnce) {
    paint(*base->pixels, 1, 0, 1);
    base->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    paint(*base->mask, 0, 0, 2);
    base->depth = std::make_shared<Tiles>(0u);
    paint(*base->depth, 0, 0, 3);
    auto g = std::make_shared<GroupLayer>();
    auto child = raster("child");
    paint(*child->pixels, 5, 5, 4);
    g->children = {child};
    // The group goes into doc.layers directly, past the numbering that add does, so it and its
    // child get their ids here.
    doc.renumber(*g);
    doc.layers.push_back(g);
    doc.quickMask = std::make_shared<Tiles>(0u);
    paint(*doc.quickMask, 0, 0, 5);
    doc.channels = {AlphaChannel::of(nullptr, "c")};
    paint(*doc.channels[0]->pixels, 0, 0, 6);
    doc.selection = Select::all(1024, 1024);
    doc.animation = Animation::start(doc);
    h.commit("all");

    std::vector<std::pair<const void*, int64_t>> items;
    History::each(*h.current(), [&](const void* id, int64_t size) { items.push_back({id, size}); });
    // The pointers are looked up in the captured state, because those are the items that each
    // visits; the captured layers are clones with planes of their own.
    const DocState& s = *h.current();
    auto& sb = asRaster(s.layers[0]);
    std::vector<const void*> want;
    for (const auto& t : sb.pixels->buffers()) want.push_back(t.get());
    std::vector<const void*> depth = {sb.depth->stored(0, 0)}, mask = {sb.mask->stored(0, 0)};
    // The two pixel tiles in either order, then depth, mask, the child, quick mask, channel, selection, animation.
    ASSERT_EQ(items.size(), 9u);
    // The order of tiles within one plane is not fixed, so the two pixel tiles are compared as a
    // set; from index 2 on, the order is checked exactly.
    EXPECT_TRUE(std::is_permutation(want.begin(), want.end(), std::vector<const void*>{items[0].first, items[1].first}.begin()));
    EXPECT_EQ(items[2].first, depth[0]);
    EXPECT_EQ(items[3].first, mask[0]);
    EXPECT_EQ(items[4].first, asRaster(std::static_pointer_cast<GroupLayer>(s.layers[1])->children[0]).pixels->stored(5, 5));
    EXPECT_EQ(items[5].first, s.quickMask->stored(0, 0));
    EXPECT_EQ(items[6].first, s.channels[0]->pixels->stored(0, 0));
    // A selection costs one byte a pixel of the canvas and is identified by its object, so steps
    // that share it count it once.
    EXPECT_EQ(items[7], (std::pair<const void*, int64_t>{s.selection.get(), 1024 * 1024}));
    EXPECT_EQ(items[8].first, s.animation.get());
    EXPECT_EQ(items[8].second, 64 + 64 + 48 * 3);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(items[size_t(i)].second, tileBytes);

    // Steps share everything but what changed between them.
    int64_t before = h.bytes();
    paint(*base->pixels, 3, 3, 7);
    h.commit("one tile");
    // The second step adds one painted tile of 262,144 bytes and an animation record of its own of
    // 272, so the total rises by 262,416. The other items are the same pointers in both steps and
    // are counted once.
    EXPECT_EQ(h.bytes(), before + tileBytes + (64 + 64 + 48 * 3));
}

// The budget example: every step rewrites 40 tiles, so each holds 10 MiB of its own;
// trimming stops at the fewest steps allowed.
TEST(HistoryMemory, StepsOfFortyTilesEachStopAtTheFewestSteps) {
    Document doc(2048, 2048);
    auto l = doc.add(raster("l"));
    auto rewrite = [&](uint32_t colour) {
        // Forty tiles laid out in 8 columns and 5 rows, which fits the width of 2048 / 256 = 8
        // tiles.
        for (int i = 0; i < 40; ++i) paint(*l->pixels, i % 8, i / 8, colour);
    };
    rewrite(1);
    History& h = doc.history();
    // The budget is exactly one step's worth, 40 * 262,144 bytes, so from the second step on the
    // history is over it.
    h.memoryLimit = 10'485'760;
    h.reset("Open");
    EXPECT_EQ(h.bytes(), 10'485'760);
    EXPECT_EQ(h.estimate(), 10'485'760);
    for (uint32_t i = 2; i <= 7; ++i) {
        rewrite(i);
        h.commit("rewrite");
        // The list grows to 2, 3 and 4 steps although the budget is exceeded, because minSteps is
        // 4 by default. From the fifth commit on, each new step pushes out the oldest one, and
        // four steps of 10 MiB remain.
        size_t want = std::min<size_t>(i, 4);
        EXPECT_EQ(h.stateList().size(), want) << i;
        EXPECT_EQ(h.estimate(), int64_t(want) * 10'485'760) << i;
        EXPECT_EQ(h.position(), int64_t(want) - 1);
    }
    // bytes is checked against the running estimate, which has to agree after additions and
    // removals alike.
    EXPECT_EQ(h.bytes(), 4 * 10'485'760);
}

// Here 90% of the budget is reached before the fewest steps.
TEST(HistoryMemory, TrimmingGoesDownToNinetyPercentOfTheBudget) {
    Document doc(2048, 2048);
    auto l = doc.add(raster("l"));
    // Twenty tiles are half the budget of forty. Each later step repaints four of them and so adds
    // four.
    for (int i = 0; i < 20; ++i) paint(*l->pixels, i % 8, i / 8, 1);
    History& h = doc.history();
    h.memoryLimit = 10'485'760;
    h.reset("Open");
    EXPECT_EQ(h.estimate(), 20 * tileBytes);
    for (uint32_t step = 1; step <= 5; ++step) {
        for (int i = 0; i < 4; ++i) paint(*l->pixels, i, 0, 100 + step);
        h.commit("four tiles");
        EXPECT_EQ(h.estimate(), (20 + 4 * int64_t(step)) * tileBytes);
    }
    EXPECT_EQ(h.stateList().size(), 6u); // at the budget, not over it
    // Four more tiles make 44, over the budget of 40, so trimming aims for 90%, which is 36 tiles.
    // Dropping the first step frees its four replaced tiles, leaving 40, and dropping the next one
    // leaves 36. Five of the seven steps remain, at 36 * 262,144 = 9,437,184 bytes.
    for (int i = 0; i < 4; ++i) paint(*l->pixels, i, 0, 200);
    h.commit("over");
    EXPECT_EQ(h.stateList().size(), 5u);
    EXPECT_EQ(h.estimate(), 9'437'184);
    EXPECT_EQ(h.bytes(), 9'437'184);
}

// The estimate adds exactly the items of the newest step that the step before lacks.
TEST(HistoryMemory, TheEstimateCountsOnlyItemsTheStepBeforeLacks) {
    Document doc(4096, 4096);
    auto a = doc.add(raster("a"));
    for (int i = 0; i < 6; ++i) paint(*a->pixels, i, 0, 0xFF000000u + uint32_t(i));
    History& h = doc.history();
    // A budget of 2^40 bytes is far out of reach here, so no trimming disturbs the differences
    // being measured.
    h.memoryLimit = int64_t(1) << 40;
    h.reset("Open");

    // Works out the expected growth independently: items of the newest step that the step before
    // does not hold, with repeats inside the newest step counted once. It needs two steps in the
    // list, which the reset and the first commit provide.
    auto newItems = [&] {
        const auto& states = h.stateList();
        std::unordered_set<const void*> old, counted;
        History::each(*states[states.size() - 2], [&](const void* id, int64_t) { old.insert(id); });
        int64_t sum = 0;
        History::each(*states.back(), [&](const void* id, int64_t size) {
            if (!old.contains(id) && counted.insert(id).second) sum += size;
        });
        return sum;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        int64_t wantBytes;
    };
    // The cases build on one another, each starting from the document the previous one left.
    // Painting a tile twice before a commit costs one tile, since only the final buffer is
    // captured. The selection costs 4096 * 4096 bytes, and committing it again costs nothing.
    // Layer copies and moves by whole tiles keep the same buffers under other layers or positions,
    // so they are free.
    const Case cases[] = {
        {"nothing", [] {}, 0},
        {"one tile", [&] { paint(*a->pixels, 0, 0, 1); }, tileBytes},
        {"the same tile twice", [&] { paint(*a->pixels, 0, 0, 2); paint(*a->pixels, 0, 0, 3); }, tileBytes},
        {"a duplicate layer shares every tile", [&] {
             auto copy = cloned(*a);
             // The copy carries the ids of its source, so it is renumbered before it joins the
             // same document.
             doc.renumber(*copy);
             doc.add(copy);
         }, 0},
        {"a whole-tile move re-keys shared tiles", [&] { a->pixels = a->pixels->moved(256, 512); }, 0},
        {"a tile another plane holds at another place", [&] {
             auto& other = asRaster(doc.layers.back());
             other.pixels->put(9, 9, a->pixels->all().front().px);
         }, 0},
        {"a new solid colour", [&] { a->pixels->fill({2048, 0, 256, 256}, 0xFF123456u); }, tileBytes},
        {"a selection", [&] { doc.selection = Select::all(4096, 4096); }, 4096 * 4096},
        {"the same selection", [] {}, 0},
        {"a mask and a quick mask", [&] {
             a->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
             paint(*a->mask, 0, 0, 9);
             // The quick mask is a snapshot of the mask and shares its tile, so the two together
             // cost one tile.
             doc.quickMask = a->mask->snapshot();
         }, tileBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t before = h.estimate();
        c.change();
        h.commit(c.what);
        EXPECT_EQ(newItems(), c.wantBytes);
        EXPECT_EQ(h.estimate() - before, c.wantBytes);
    }
}

TEST_F(HistoryTest, ApplyLimitsKeepsTheCurrentStepAndItsRedoSteps) {
    for (const char* t : {"a", "b", "c", "d", "e"}) edit(t);
    // Step b is current and four steps are over the limit of two. Dropping stops at the current
    // step, so "Open" and a go, while b and its redo steps stay although they still exceed the
    // limit.
    h.go(2);
    h.maxSteps = 2;
    changes = 0;
    h.applyLimits();
    EXPECT_EQ(titles(), (Titles{"b", "c", "d", "e"}));
    EXPECT_EQ(h.position(), 0);
    EXPECT_EQ(changes, 1);
    changes = 0;
    // A second call finds nothing more that it may drop, so listeners are not told again.
    h.applyLimits();
    EXPECT_EQ(changes, 0);

    h.go(3);
    h.maxSteps = 60;
    h.memoryLimit = 1; // far over budget: trims down to the fewest steps, never past the current one
    // A minimum of 0 still leaves one step, because the current one is never dropped. One byte of
    // budget then clears out everything before e.
    h.minSteps = 0;
    h.applyLimits();
    EXPECT_EQ(titles(), (Titles{"e"}));
    EXPECT_EQ(h.position(), 0);
    EXPECT_EQ(h.estimate(), h.bytes());
}

// Randomised edit, undo and redo

// Everything a step holds, with planes by content, so two states compare equal
// exactly when the document looks the same.
std::string describe(const Tiles* plane) {
    // A missing plane reads differently from an empty one, because the presence of a mask or quick
    // mask matters. Tiles are listed in sorted order, so the text does not depend on how the plane
    // stores them.
    if (!plane) return "none";
    std::string out = std::to_string(plane->background());
    for (const auto& e : plane->allSorted()) {
        uint64_t hash = 1469598103934665603ull;
        const TileView words(e.px.get());
        // Each word is mixed in by xor and then a multiplication, so the position of a word
        // matters as well as its value. Unsigned arithmetic wraps by definition, so overflow is
        // harmless here.
        for (int64_t i = 0; i < TileBuffer::area; ++i) hash = (hash ^ words.p[i]) * 1099511628211ull;
        out += " " + std::to_string(e.tx) + "," + std::to_string(e.ty) + ":" + std::to_string(hash);
    }
    return out;
}

// Covers the properties that the random edits below change, and goes down into groups. If the
// edits start to change another property, it has to be added here, or a faulty restore of it would
// go unnoticed.
std::string describe(const Layer& l) {
    std::string out = l.typeName() + "#" + std::to_string(l.id) + " " + l.name + " v" + std::to_string(l.visible) +
                      " o" + std::to_string(l.opacity) + " link" + std::to_string(l.link) + " mask[" +
                      describe(l.mask.get()) + "]";
    if (auto* r = dynamic_cast<const RasterLayer*>(&l)) out += " px[" + describe(r->pixels.get()) + "]";
    if (auto* g = dynamic_cast<const GroupLayer*>(&l)) {
        out += " {";
        for (const auto& c : g->children) out += describe(*c) + ";";
        out += "}";
    }
    return out;
}

// The selection is written out byte by byte, while paths are reduced to their names and lengths,
// so a change of coordinates alone would not show in this text.
std::string describe(const Document& d) {
    std::string out = std::to_string(d.width()) + "x" + std::to_string(d.height()) + "\n";
    for (const auto& l : d.layers) out += describe(*l) + "\n";
    out += "active " + std::to_string(d.active ? d.active->id : 0) + " editMask " + std::to_string(d.editMask) + "\n";
    out += "selection ";
    if (d.selection)
        out += std::string(reinterpret_cast<const char*>(d.selection->a), size_t(d.selection->count()));
    out += "\nguides";
    for (const auto& g : d.guides) out += " " + std::to_string(g.vertical) + "@" + std::to_string(g.at);
    out += "\npaths " + std::to_string(d.activePath);
    for (const auto& p : d.paths) out += " " + p.name + "=" + std::to_string(p.data.size());
    out += "\nwork " + (d.workPath() ? std::to_string(d.workPath()->size()) : std::string("none"));
    out += "\nquick " + describe(d.quickMask.get());
    for (const auto& c : d.channels) out += "\nchannel " + c->name + " " + describe(c->pixels.get());
    return out;
}

TEST(HistoryRandom, EveryRestoredStateEqualsTheDocumentAsItWasCommitted) {
    // A fixed seed makes each run take the same course, so a failure reported for one round can be
    // repeated.
    std::mt19937_64 rng(20240611);
    // Gives 0 to n - 1. The argument must be above 0, since a remainder by zero is undefined;
    // callers check for empty lists first.
    auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
    const int64_t size = 600;
    Document doc(size, size);
    doc.add(raster("bottom"));
    History& h = doc.history();
    // Both limits are low, so that dropping by step count and by memory can each come into play
    // during the run.
    h.maxSteps = 25;
    h.memoryLimit = 24 * tileBytes;
    h.minSteps = 3;
    h.reset("Open");
    // Entry i describes the document as it was when step i was committed. The loop below has to
    // keep this list in line with stateList.
    std::vector<std::string> recorded = {describe(doc)};

    // Collected anew on each call, because a restore replaces the layer objects and older pointers
    // would lead to layers no longer in the document.
    auto rasters = [&] {
        std::vector<std::shared_ptr<RasterLayer>> out;
        for (const auto& e : doc.walk(true))
            if (auto r = std::dynamic_pointer_cast<RasterLayer>(e.layer)) out.push_back(r);
        return out;
    };
    auto edit = [&] {
        switch (pick(11)) {
        case 0: { // paint a rectangle into some raster layer
            auto rs = rasters();
            if (rs.empty()) break;
            auto& l = rs[size_t(pick(int64_t(rs.size())))];
            // The rectangle may run past the canvas, up to 599 + 300 = 899, so tiles outside the
            // picture are restored too. The bit mask makes the colour opaque.
            l->pixels->fill({pick(size), pick(size), 1 + pick(300), 1 + pick(300)}, uint32_t(rng()) | 0xFF000000u);
            break;
        }
        case 1:
            doc.add(raster(doc.uniqueName("Layer")));
            break;
        case 2:
            // The size check means a removal always leaves at least one layer at the top level.
            if (doc.active && doc.layers.size() > 1) doc.remove(*doc.active);
            break;
        case 3:
            if (doc.active) doc.active->opacity = double(pick(101)) / 100;
            break;
        case 4:
            // One time in three there is no selection at all; otherwise the width or height can
            // come out as 0, which covers empty selections as well.
            doc.selection = pick(3) == 0 ? nullptr : Select::rect(size, size, {pick(size), pick(size), pick(200), pick(200)});
            break;
        case 5:
            doc.guides.push_back({pick(2) == 0, double(pick(size))});
            break;
        case 6:
            doc.paths.push_back({"p" + std::to_string(doc.paths.size()), PathData(size_t(1 + pick(3)))});
            // The range goes one past the last path, so now and then the index is invalid and the
            // shown path is hidden.
            doc.showPath(pick(int64_t(doc.paths.size()) + 1));
            break;
        case 7:
            if (doc.quickMask) {
                doc.quickMask.reset();
            } else {
                doc.quickMask = std::make_shared<Tiles>(0u);
                doc.quickMask->fill({pick(size), 0, 50, 50}, 0xFFFFFFFFu);
            }
            break;
        case 8:
            doc.channels.push_back(AlphaChannel::of(doc.selection, "c" + std::to_string(doc.channels.size())));
            break;
        case 9: { // a group of new layers, or a mask on the active layer
            if (pick(2) == 0) {
                auto g = std::make_shared<GroupLayer>();
                g->name = "group";
                auto child = raster("child");
                child->pixels->fill({0, 0, 300, 300}, 0xFF0000FFu);
                g->children.push_back(child);
                doc.renumber(*child);
                doc.add(g);
            } else if (doc.active && !doc.active->mask) {
                doc.active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
                doc.active->mask->fill({0, 0, 100, 100}, 0xFF000000u);
            }
            break;
        }
        case 10:
            doc.setSize(1 + pick(size), 1 + pick(size));
            break;
        }
        // Keep what a restore would recompute consistent with what was recorded.
        if (!doc.active && !doc.layers.empty()) doc.active = doc.layers.back();
        // The flag is set only where a mask exists, because restore turns it off otherwise and the
        // recorded text would not match.
        doc.editMask = doc.active && doc.active->mask && pick(2) == 0;
    };

    for (int round = 0; round < 400; ++round) {
        // Out of ten, five rounds commit one to three edits as a step, two undo, two redo and one
        // jumps to a random step.
        int64_t what = pick(10);
        if (what < 5) {
            for (int64_t n = 1 + pick(3); n > 0; --n) edit();
            // This uses the position before the commit: entries after it belong to redo steps,
            // which the commit is about to drop.
            recorded.resize(size_t(h.position() + 1)); // the redo steps go
            h.commit("edit " + std::to_string(round));
            recorded.push_back(describe(doc));
            // Steps dropped by the limits go with their records.
            size_t kept = h.stateList().size();
            // The limits drop the oldest steps, so the surplus is taken off the front and the
            // indices line up again.
            if (recorded.size() > kept) recorded.erase(recorded.begin(), recorded.end() - int64_t(kept));
        } else if (what < 7) {
            h.undo();
        } else if (what < 9) {
            h.redo();
        } else {
            // The chosen index may be the step already shown. The move is then refused and the
            // document stays as it is, so the checks below still hold.
            h.go(pick(int64_t(h.stateList().size())));
        }
        ASSERT_EQ(recorded.size(), h.stateList().size()) << round;
        // Holds after each kind of round, including an undo or redo that had nowhere to go.
        ASSERT_EQ(describe(doc), recorded[size_t(h.position())]) << "round " << round;
        // Uncommitted edits after a move never reach the step just restored.
        if (what >= 5 && pick(3) == 0) {
            auto rs = rasters();
            // The restored layers share tiles with the step. If this fill wrote into a shared tile
            // instead of a copy, the step itself would change and the comparison after revert
            // would fail.
            if (!rs.empty()) rs[0]->pixels->fill({pick(size), pick(size), 64, 64}, 0xFF00FF00u);
            doc.selection = Select::all(size, size);
            doc.guides.clear();
            h.revert();
            ASSERT_EQ(describe(doc), recorded[size_t(h.position())]) << "revert in round " << round;
        }
    }
}

} // namespace
