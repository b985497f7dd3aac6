/*
 * Checks an animation kept as frames of looks, where a look holds a layer's visibility, opacity
 * and offset under the layer's id. Data runs two ways: record copies the layers' state into the
 * current frame, and show or apply puts a frame's looks back on the layers. Both depend on the
 * applied map, which says how far a layer's content is already moved, so a change of frame shifts
 * pixels by the difference between two offsets. The history tests check that a commit records,
 * that undo restores frames, offsets and pixels together, and that steps share frames a commit
 * left unchanged. The JSON tests cover the written text, the clamping done on reading and the
 * limit on how many looks a form may bring.
 */
#include "VintorEngine/Model/Animation.hpp"

#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "HeapUse.hpp"
#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vintor;
using testpictures::raster;

namespace {

using Looks = std::map<int64_t, LayerLook>;
using Offsets = std::map<int64_t, Animation::Offset>;

// A background and two layers, each with one marked pixel at (10, 10).
struct AnimationTest : testing::Test {
    Document doc{1000, 600};
    std::shared_ptr<RasterLayer> back = raster("back"), one = raster("one"), two = raster("two");
    // Counts calls of the document's invalidation callback, so a test can tell one redraw request
    // from two.
    int invalidations = 0;

    void SetUp() override {
        for (const auto& l : {back, one, two}) {
            // The lone marked pixel makes a move measurable: after a shift by (30, 0) it is found
            // at (40, 10) and (10, 10) reads 0.
            l->pixels->set(10, 10, 0xFF112233u);
            doc.add(l);
        }
        // Hooked up after the layers are added, so adding them does not count.
        doc.onInvalidated.push_back([this](const RectI&) { ++invalidations; });
    }
    // An animation of n frames, each holding every layer at rest.
    std::shared_ptr<Animation> frames(int n) {
        auto a = Animation::start(doc);
        // Starts at 1 because start already made frame 0. The copies are clones, so an edit of one
        // frame cannot reach its neighbours.
        for (int i = 1; i < n; ++i) a->frames.push_back(a->frames[0]->clone());
        doc.animation = a;
        return a;
    }
};

TEST_F(AnimationTest, StartRecordsOneFrameOfEveryLayer) {
    // Changed before start, so the expected looks can come only from the layers themselves and not
    // from default values.
    one->visible = false;
    two->opacity = 0.25;
    auto a = Animation::start(doc);
    ASSERT_EQ(a->frames.size(), 1u);
    EXPECT_EQ(a->frames[0]->delay, 0);
    EXPECT_EQ(a->current, 0);
    EXPECT_EQ(a->loops, 0);
    EXPECT_TRUE(a->applied.empty());
    // A look lists visible, opacity, dx and dy. The offsets are 0 because nothing has been moved
    // yet: start takes the present position as rest.
    Looks want = {{back->id, {true, 1, 0, 0}}, {one->id, {false, 1, 0, 0}}, {two->id, {true, 0.25, 0, 0}}};
    EXPECT_EQ(a->frames[0]->looks, want);
}

TEST_F(AnimationTest, AllListsEachGroupDirectlyBeforeItsChildren) {
    auto inner = raster("inner");
    auto g = std::make_shared<GroupLayer>();
    g->name = "g";
    g->children = {inner};
    std::vector<LayerPtr> list = {back, g, one};
    std::vector<std::string> names;
    for (const auto& l : Animation::all(list)) names.push_back(l->name);
    EXPECT_EQ(names, (std::vector<std::string>{"back", "g", "inner", "one"}));
}

TEST_F(AnimationTest, RecordWritesTheCurrentFrameAndAddsNewLayersToEveryFrame) {
    auto a = frames(4);
    a->current = 2;
    one->opacity = 0.5; // only the current frame learns this
    auto fresh = raster("fresh");
    fresh->visible = false;
    // A layer unknown to the frames gets its present look in all four of them, hidden here, while
    // the opacity change of a known layer reaches frame 2 alone.
    doc.add(fresh);
    a->record(doc);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Looks& looks = a->frames[i]->looks;
        ASSERT_EQ(looks.size(), 4u);
        EXPECT_EQ(looks.at(fresh->id), (LayerLook{false, 1, 0, 0}));
        EXPECT_EQ(looks.at(one->id).opacity, i == 2 ? 0.5 : 1.0);
    }

    // One offset belongs to a layer about to be removed, the other to an id the document does not
    // have. Record must drop both, or stale offsets would pile up and could be applied to a later
    // layer with the same id.
    a->applied[two->id] = {3, 4};
    a->applied[999] = {1, 1};
    doc.remove(*two);
    a->record(doc);
    for (const auto& f : a->frames) EXPECT_FALSE(f->looks.contains(two->id));
    EXPECT_TRUE(a->applied.empty());
}

TEST_F(AnimationTest, RecordClampsTheCurrentFrameAndNeedsFramesAndLayers) {
    auto a = frames(3);
    // With three frames the valid indices are 0 to 2, so 99 becomes 2, -5 becomes 0 and 1 stays.
    for (auto [given, want] : {std::pair<int64_t, int64_t>{99, 2}, {-5, 0}, {1, 1}}) {
        a->current = given;
        a->record(doc);
        EXPECT_EQ(a->current, want);
    }

    // Without frames there is no range to clamp to, so record leaves even an odd current value of
    // 7 as it is.
    Animation empty;
    empty.current = 7;
    empty.record(doc);
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_EQ(empty.current, 7);

    // Recording from a document without layers prunes the looks and offsets of all layers but
    // keeps the frames themselves.
    Document bare(10, 10);
    a->applied[one->id] = {1, 2};
    a->record(bare);
    for (const auto& f : a->frames) EXPECT_TRUE(f->looks.empty());
    EXPECT_TRUE(a->applied.empty());
}

TEST_F(AnimationTest, ShowMovesContentByTheDifferenceOnly) {
    auto a = frames(3);
    a->frames[2].edit().looks[one->id] = {true, 0.5, 40, 0};
    // Says that the content already stands 10 to the right of its rest position. The look asks for
    // 40, so show must move it by 30: the pixel goes from 10 to 40. Moving by the full look would
    // put it at 50.
    a->applied[one->id] = {10, 0};
    a->show(doc, 2);
    EXPECT_EQ(a->current, 2);
    EXPECT_EQ(one->pixels->get(40, 10), 0xFF112233u);
    EXPECT_EQ(one->pixels->get(10, 10), 0u);
    EXPECT_EQ(one->opacity, 0.5);
    EXPECT_EQ(a->at(one->id), (Animation::Offset{40, 0}));
    EXPECT_EQ(invalidations, 1);

    // On the second show the difference is 40 - 40 = 0, so the layer must keep the very same pixel
    // object. The redraw is still reported, which raises the count to 2.
    auto plane = one->pixels;
    a->show(doc, 2);
    EXPECT_EQ(one->pixels, plane); // nothing moved
    EXPECT_EQ(invalidations, 2);
}

TEST_F(AnimationTest, ApplyMakesNoEntryForAnUnmovedLayerAndMovesBackToZero) {
    auto a = frames(1);
    auto plane = back->pixels;
    a->applied[one->id] = {5, 5};
    one->pixels->set(20, 20, 0xFF445566u);
    // Apply updates the map it is given, so the test hands it a copy and reads the result there.
    // The frame wants offset 0 and the map says 5, so content moves by -5 and the pixel at (20,
    // 20) lands on (15, 15). The entry stays, now as (0, 0), while a layer that had none and needs
    // no move gets none.
    Offsets applied = a->applied;
    Animation::apply(Animation::all(doc.layers), *a->frames[0], applied);
    EXPECT_FALSE(applied.contains(back->id));
    EXPECT_EQ(back->pixels, plane);
    EXPECT_EQ(applied.at(one->id), (Animation::Offset{0, 0}));
    EXPECT_EQ(one->pixels->get(15, 15), 0xFF445566u);

    // A layer the frame has no look for is left alone.
    auto stranger = raster("stranger");
    stranger->id = 77;
    // Hidden on purpose: if apply fell back to a default look, the layer would turn visible.
    stranger->visible = false;
    Animation::apply({stranger}, *a->frames[0], applied);
    EXPECT_FALSE(stranger->visible);
    EXPECT_FALSE(applied.contains(77));
}

TEST_F(AnimationTest, ShowClampsTheIndexAndDoesNothingWithoutFrames) {
    auto a = frames(3);
    // Index 99 is clamped to the last frame and -1 to the first. Those two calls account for both
    // invalidations, since show on an animation without frames must not report one.
    a->show(doc, 99);
    EXPECT_EQ(a->current, 2);
    a->show(doc, -1);
    EXPECT_EQ(a->current, 0);
    Animation empty;
    empty.show(doc, 0);
    empty.duplicate();
    EXPECT_TRUE(empty.frames.empty());
    EXPECT_EQ(invalidations, 2);
}

TEST(AnimationShift, EveryKindOfContentMovesWithItsPixels) {
    auto text = std::make_shared<TextLayer>();
    text->text->x = 5;
    text->text->y = 6;
    // The path is a flat list of x, y pairs. A shift by (12, -3) must add 12 to the even places
    // and -3 to the odd ones: 1, 2, 3, 4 becomes 13, -1, 15, 1.
    text->text->onPath = std::vector<double>{1, 2, 3, 4};
    text->frame = std::make_shared<FrameSpec>();
    text->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // A black pixel in a white mask. It ends at (12, -3), so a mask has to keep content at
    // negative coordinates too.
    text->mask->set(0, 0, 0xFF000000u);
    text->pixels->set(50, 50, 0xFFFFFFFFu);
    Animation::shift(*text, 12, -3);
    EXPECT_EQ(text->text->x, 17);
    EXPECT_EQ(text->text->y, 3);
    EXPECT_EQ(*text->text->onPath, (std::vector<double>{13, -1, 15, 1}));
    EXPECT_EQ(text->frame->x, 12);
    EXPECT_EQ(text->frame->y, -3);
    EXPECT_EQ(text->pixels->get(62, 47), 0xFFFFFFFFu);
    EXPECT_EQ(text->mask->get(12, -3), 0xFF000000u);

    auto shape = std::make_shared<ShapeLayer>();
    shape->shape->x = 1;
    Animation::shift(*shape, -1, 2);
    EXPECT_EQ(shape->shape->x, 0);
    EXPECT_EQ(shape->shape->y, 2);

    auto smart = std::make_shared<SmartObjectLayer>();
    // Four corners as x, y pairs; each x gains 256 and each y gains 512.
    smart->corners = {0, 0, 10, 0, 10, 10, 0, 10};
    Animation::shift(*smart, 256, 512);
    EXPECT_EQ(smart->corners, (Corners{256, 512, 266, 512, 266, 522, 256, 522}));

    auto depthy = std::make_shared<RasterLayer>();
    depthy->depth = std::make_shared<Tiles>(0u);
    // The depth plane has to travel with the pixels, or depth values would belong to the wrong
    // places after a move.
    depthy->depth->set(1, 1, 0x80000000u);
    Animation::shift(*depthy, 256, 0);
    EXPECT_EQ(depthy->depth->get(257, 1), 0x80000000u);

    auto still = std::make_shared<RasterLayer>();
    auto plane = still->pixels;
    // A zero shift must return without building new pixels, which the unchanged pointer shows.
    Animation::shift(*still, 0, 0);
    EXPECT_EQ(still->pixels, plane);
}

TEST(AnimationShift, AGroupsLookMovesItsMaskButNotItsChildren) {
    Document doc(100, 100);
    auto child = raster("child");
    child->pixels->set(1, 1, 0xFFFFFFFFu);
    auto g = std::make_shared<GroupLayer>();
    g->children = {child};
    g->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    g->mask->set(1, 1, 0xFF000000u);
    doc.add(g);
    // Must come before start, because looks are stored under the ids the layers have at that
    // moment.
    doc.renumber(*g);
    auto a = Animation::start(doc);
    // Gives the group alone an offset. Its mask pixel moves from 1 to 11, while the child follows
    // its own look, which still says 0, and so gets no applied entry.
    a->frames[0].edit().looks[g->id].dx = 10;
    a->show(doc, 0);
    EXPECT_EQ(g->mask->get(11, 1), 0xFF000000u);
    EXPECT_EQ(child->pixels->get(1, 1), 0xFFFFFFFFu);
    EXPECT_FALSE(a->applied.contains(child->id));
}

TEST_F(AnimationTest, AMoveInOneFrameStaysInThatFrame) {
    auto a = frames(2);
    History& h = doc.history();
    h.reset("Open");
    // Fetched again after reset, and later after commit, because history may put a different
    // Animation object into the document.
    a = doc.animation;
    a->show(doc, 1);
    // The Move tool moves the content and reports it.
    one->pixels = one->pixels->moved(20, 0);
    // Moved notes the offset without touching the pixels, which the line before has already
    // shifted. Commit then records dx 20 in frame 1. Without this report the frame would record 0,
    // and show(0) would see no difference and leave the pixel at 30.
    a->moved(*one, 20, 0);
    h.commit("Move");
    a = doc.animation;
    EXPECT_EQ(a->frames[1]->looks.at(one->id), (LayerLook{true, 1, 20, 0}));
    EXPECT_EQ(a->frames[0]->looks.at(one->id), (LayerLook{true, 1, 0, 0}));
    a->show(doc, 0);
    EXPECT_EQ(one->pixels->get(10, 10), 0xFF112233u);
    a->show(doc, 1);
    EXPECT_EQ(one->pixels->get(30, 10), 0xFF112233u);
    EXPECT_EQ(one->pixels->get(10, 10), 0u);
}

TEST_F(AnimationTest, DuplicateInsertsACopyAfterTheCurrentFrame) {
    auto a = frames(3);
    a->frames[1].edit().delay = 0.5;
    a->frames[1].edit().looks[one->id].dx = 7;
    a->current = 1;
    // The copy has the same looks as its source, so duplicate has nothing to move and must leave
    // the pixel object in place.
    auto plane = one->pixels;
    a->duplicate();
    ASSERT_EQ(a->frames.size(), 4u);
    EXPECT_EQ(a->current, 2);
    EXPECT_NE(a->frames[2], a->frames[1]);
    EXPECT_EQ(a->frames[2]->delay, 0.5);
    EXPECT_EQ(a->frames[2]->looks, a->frames[1]->looks);
    EXPECT_EQ(one->pixels, plane);
    // Editing the copy must not reach the source frame, whose dx stays 7.
    a->frames[2].edit().looks[one->id].dx = 9;
    EXPECT_EQ(a->frames[1]->looks.at(one->id).dx, 7);
}

TEST_F(AnimationTest, RemovingAFrameShowsTheOneBefore) {
    struct Case { int64_t current; int64_t wantCurrent; double wantDelay; };
    // The delays equal the original indices, so they tell which frame survived. Removing frame 0
    // has none before it, so the old frame 1 moves up to index 0; removing frame 2 selects frame
    // 1; removing frame 1 selects frame 0.
    const Case cases[] = {{0, 0, 1}, {2, 1, 1}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        auto a = frames(3);
        for (size_t i = 0; i < 3; ++i) a->frames[i].edit().delay = double(i);
        a->current = c.current;
        invalidations = 0;
        EXPECT_TRUE(a->remove(doc));
        EXPECT_EQ(a->frames.size(), 2u);
        EXPECT_EQ(a->current, c.wantCurrent);
        EXPECT_EQ(a->frames[size_t(a->current)]->delay, c.wantDelay);
        EXPECT_EQ(invalidations, 1);
    }
    // The last remaining frame cannot be removed: remove returns false and changes nothing.
    auto single = frames(1);
    EXPECT_FALSE(single->remove(doc));
    EXPECT_EQ(single->frames.size(), 1u);
}

TEST_F(AnimationTest, ACloneSharesNothingAnEditCouldChange) {
    auto a = frames(2);
    a->current = 1;
    a->loops = 3;
    a->applied[one->id] = {4, 5};
    a->frames[1].edit().delay = 0.2;
    // Clone copies the frames themselves, not just the list of pointers, so the pointers differ
    // while the contents match. The edits below touch the clone's frames, list, offsets and index
    // in turn, and the source must keep its values.
    auto c = a->clone();
    EXPECT_EQ(c->current, 1);
    EXPECT_EQ(c->loops, 3);
    EXPECT_EQ(c->applied, a->applied);
    ASSERT_EQ(c->frames.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(c->frames[i], a->frames[i]);
        EXPECT_EQ(c->frames[i]->looks, a->frames[i]->looks);
        EXPECT_EQ(c->frames[i]->delay, a->frames[i]->delay);
    }
    c->frames[0].edit().looks[one->id].visible = false;
    c->frames[1].edit().delay = 9;
    c->frames.push_back(std::make_shared<AnimFrame>());
    c->applied[one->id].x = 100;
    c->current = 0;
    EXPECT_TRUE(a->frames[0]->looks.at(one->id).visible);
    EXPECT_EQ(a->frames[1]->delay, 0.2);
    EXPECT_EQ(a->frames.size(), 2u);
    EXPECT_EQ(a->applied[one->id].x, 4);
    EXPECT_EQ(a->current, 1);
}

TEST_F(AnimationTest, UndoBringsBackTheFrameAndTheOffsetsTogether) {
    frames(2);
    History& h = doc.history();
    h.reset("Open");
    // Frame 0 is current here, so the recording done by amend writes to that one and leaves this
    // dx of 30 in frame 1 alone.
    doc.animation->frames[1].edit().looks[one->id].dx = 30;
    h.amend(); // the frame edit folds into the first step, recorded from the layers as they are
    EXPECT_EQ(doc.animation->frames[1]->looks.at(one->id).dx, 30);
    doc.animation->show(doc, 1);
    h.commit("Show frame");
    EXPECT_EQ(one->pixels->get(40, 10), 0xFF112233u);
    // The step keeps an Animation object of its own, so later changes to the document's one cannot
    // rewrite history.
    EXPECT_NE(h.current()->animation, doc.animation);

    // Restoring puts clones of the layers in place.
    auto live = [&] { return std::dynamic_pointer_cast<RasterLayer>(doc.find(one->id)); };
    // Pixels and offsets must return as a pair. If the pixel were back at 10 while the map still
    // said 30, showing frame 0 again would move it by -30, to -20.
    h.undo();
    EXPECT_EQ(doc.animation->current, 0);
    EXPECT_TRUE(doc.animation->applied.empty());
    EXPECT_EQ(live()->pixels->get(10, 10), 0xFF112233u);
    EXPECT_EQ(live()->pixels->get(40, 10), 0u);
    h.redo();
    EXPECT_EQ(doc.animation->current, 1);
    EXPECT_EQ(doc.animation->at(one->id), (Animation::Offset{30, 0}));
    EXPECT_EQ(live()->pixels->get(40, 10), 0xFF112233u);

    // Each restore hands out a copy: editing it leaves the step as it was.
    doc.animation->frames[0].edit().delay = 5;
    h.undo();
    EXPECT_EQ(doc.animation->frames[0]->delay, 0);
}

TEST_F(AnimationTest, StepsShareTheFramesACommitDidNotChange) {
    auto a = frames(6);
    a->current = 2;
    History& h = doc.history();
    h.reset("Open");
    // Changes a layer while frame 2 is current, so the commit has to write that frame and no
    // other. Frame 2 must become a new object in the second step, and the other five stay shared
    // with the first.
    two->opacity = 0.5;
    h.commit("Opacity");
    const auto& states = h.stateList();
    ASSERT_EQ(states.size(), 2u);
    const Animation &before = *states[0]->animation, &after = *states[1]->animation;
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (i == 2) {
            EXPECT_NE(after.frames[i], before.frames[i]);
            EXPECT_EQ(before.frames[i]->looks.at(two->id).opacity, 1);
            EXPECT_EQ(after.frames[i]->looks.at(two->id).opacity, 0.5);
        } else {
            EXPECT_EQ(after.frames[i], before.frames[i]);
            EXPECT_EQ(after.frames[i]->looks.at(two->id).opacity, 1);
        }
        // The live document shares its frames with the newest step as well, so frames must be
        // changed through edit, which copies a shared one first.
        EXPECT_EQ(doc.animation->frames[i], after.frames[i]);
    }

    // Editing a shared frame copies it: the steps keep what they recorded.
    doc.animation->frames[4].edit().delay = 3;
    EXPECT_EQ(after.frames[4]->delay, 0);
    h.undo();
    EXPECT_EQ(doc.animation->frames[2]->looks.at(two->id).opacity, 1);
    EXPECT_EQ(doc.animation->frames[4]->delay, 0);
    h.redo();
    EXPECT_EQ(doc.animation->frames[2]->looks.at(two->id).opacity, 0.5);
    EXPECT_EQ(two->opacity, 0.5);
}

TEST_F(AnimationTest, ACommitOfAnAnimationAtItsLooksCopiesNone) {
    if (!heapuse::heapIsMeasurable) GTEST_SKIP() << "the sanitizer's heap is not measured";
    // 2,000 frames of 50 layers: a step holding its own copy of 100,000 looks takes about 8 MB.
    for (int i = 0; i < 47; ++i) doc.add(raster("more"));
    frames(2'000);
    History& h = doc.history();
    h.reset("Open");
    h.commit("Nothing");
    one->opacity = 0.25;
    // Measures the commit alone. One frame of 2,000 differs, so the growth must stay below 1 MiB,
    // far under what a full copy of the looks would take.
    const int64_t peak = heapuse::peakGrowthDuring([&] { h.commit("Opacity"); });
    EXPECT_EQ(h.stateList().size(), 3u);
    EXPECT_EQ(doc.animation->frames[0]->looks.at(one->id).opacity, 0.25);
    EXPECT_EQ(doc.animation->frames[1]->looks.at(one->id).opacity, 1);
    EXPECT_LT(peak, int64_t(1) << 20);
}

TEST_F(AnimationTest, ACommitRecordsLayersAddedWhileAnotherFrameIsCurrent) {
    auto a = frames(4);
    a->current = 2;
    History& h = doc.history();
    h.reset("Open");
    auto fresh = doc.add(raster("fresh"));
    // Set after the layer is added but before the commit. The frames must hold 0.75, so the look
    // is taken when recording, not when adding.
    fresh->opacity = 0.75;
    h.commit("New layer");
    for (const auto& f : doc.animation->frames) EXPECT_EQ(f->looks.at(fresh->id), (LayerLook{true, 0.75, 0, 0}));
    doc.remove(*fresh);
    h.commit("Delete layer");
    for (const auto& f : doc.animation->frames) EXPECT_FALSE(f->looks.contains(fresh->id));
}

TEST(AnimationTween, RawValuesOutsideTheFourCasesGiveNone) {
    EXPECT_EQ(Animation::tweenWith(0), Animation::TweenWith::next);
    EXPECT_EQ(Animation::tweenWith(1), Animation::TweenWith::previous);
    EXPECT_EQ(Animation::tweenWith(2), Animation::TweenWith::first);
    EXPECT_EQ(Animation::tweenWith(3), Animation::TweenWith::last);
    EXPECT_EQ(Animation::tweenWith(4), std::nullopt);
    // The values just outside the range, 4 above and -1 below, must give no result instead of
    // being clamped to a neighbour.
    EXPECT_EQ(Animation::tweenWith(-1), std::nullopt);
}

// JSON form

JSON parsedAnimation(std::string_view text) {
    std::optional<JSON> value = JSON::parse(text);
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. Text that does
    // not parse fails the test and then yields an empty object, so the caller can carry on.
    EXPECT_TRUE(value) << text;
    return value.value_or(JSON::object({}));
}

// The frames read from a record holding one frame with this "looks" array.
Looks looksRead(const std::string& looks) {
    // The argument is pasted in as raw JSON, so callers may pass a value of the wrong kind to see
    // how it is read.
    auto a = Animation::read(parsedAnimation(R"({"frames": [{"looks": )" + looks + "}]}"));
    EXPECT_TRUE(a);
    return a ? a->frames.at(0)->looks : Looks{};
}

void expectSameAnimation(const Animation& a, const Animation& b) {
    EXPECT_EQ(a.loops, b.loops);
    EXPECT_EQ(a.current, b.current);
    EXPECT_EQ(a.applied, b.applied);
    // The sizes must match before the loop indexes both lists. A failure here leaves this helper
    // but not the test that called it.
    ASSERT_EQ(a.frames.size(), b.frames.size());
    for (size_t i = 0; i < a.frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.frames[i]->delay, b.frames[i]->delay);
        EXPECT_EQ(a.frames[i]->looks, b.frames[i]->looks);
    }
}

TEST(AnimationJSON, WritesTheGoldenFormAndReadsItBackEqual) {
    Animation a;
    a.loops = 0;
    a.current = 1;
    a.applied = {{7, {40, 0}}};
    // Inserted out of order: the writer sorts by id.
    Looks first;
    first[9] = {false, 0.25, -5, 6};
    first[7] = {true, 1, 40, 0};
    a.frames = {std::make_shared<AnimFrame>(0.5, first),
                std::make_shared<AnimFrame>(0, Looks{{7, {true, 0.5, 0, -3}}})};

    std::string text = a.json().text();
    // Fixes the key order and the array layout: an offset is id, x, y, and a look is id, visible
    // as 1 or 0, opacity, dx, dy.
    EXPECT_EQ(text, R"({
  "loops": 0,
  "current": 1,
  "applied": [
    [
      7,
      40,
      0
    ]
  ],
  "frames": [
    {
      "delay": 0.5,
      "looks": [
        [
          7,
          1,
          1,
          40,
          0
        ],
        [
          9,
          0,
          0.25,
          -5,
          6
        ]
      ]
    },
    {
      "delay": 0,
      "looks": [
        [
          7,
          1,
          0.5,
          0,
          -3
        ]
      ]
    }
  ]
})");
    auto read = Animation::read(parsedAnimation(text));
    ASSERT_TRUE(read);
    expectSameAnimation(*read, a);
}

TEST(AnimationJSON, TheSavedTextIsCompactAndHoldsTheSameValues) {
    Animation a;
    a.current = 1;
    a.applied = {{7, {40, 0}}, {9, {-2, 3}}};
    Looks first;
    first[9] = {false, 0.25, -5, 6};
    first[7] = {true, 1, 40, 0};
    a.frames = {std::make_shared<AnimFrame>(0.5, first), std::make_shared<AnimFrame>(0, Looks{})};
    std::string text;
    a.write(text);
    EXPECT_EQ(text, R"({"loops":0,"current":1,"applied":[[7,40,0],[9,-2,3]],"frames":[)"
                    R"({"delay":0.5,"looks":[[7,1,1,40,0],[9,0,0.25,-5,6]]},{"delay":0,"looks":[]}]})");
    EXPECT_EQ(a.textSize(), int64_t(text.size()));
    // Stopped once past what is asked, the count is above it.
    EXPECT_GT(a.textSize(40), 40);
    EXPECT_LT(a.textSize(40), int64_t(text.size()));

    // Whatever the values, the same values as the form the reader knows, and the size it counts.
    Animation b;
    b.loops = 70'000;
    // Picks awkward values: numbers past the reading limits, opacities and delays with long
    // fractions, and a default-made frame pointer. The direct writer must match the JSON tree's
    // compact output byte for byte, and textSize must match its length.
    b.frames = {std::make_shared<AnimFrame>(1000, Looks{{2'000'000, {true, 0.7843137254901961, 5'000'000, -1}}}),
                AnimFramePtr(), std::make_shared<AnimFrame>(1.0 / 3, Looks{{1, {false, 0, 0, 0}}})};
    Animation none;
    for (const Animation* animation : {&a, &b, &none}) {
        std::string written;
        animation->write(written);
        EXPECT_EQ(JSON::parse(written), JSON::parse(animation->json().text(0)));
        EXPECT_EQ(animation->textSize(), int64_t(written.size()));
        std::string compact;
        animation->json().writeCompact(compact);
        EXPECT_EQ(written, compact);
    }
}

TEST(AnimationJSON, WritesValuesAsTheyAreWithoutClamping) {
    Animation a;
    a.loops = 70'000;
    a.current = 5;
    a.frames = {std::make_shared<AnimFrame>(1000, Looks{{2'000'000, {true, 1.5, 5'000'000, 0}}})};
    // The limits belong to reading: 70,000 loops are written as they are, though read would bring
    // them down to 65,535. Ids, visibility and offsets are written as integers, delay and opacity
    // as reals.
    JSON written = a.json();
    EXPECT_EQ(*JRead::field(&written, "loops"), JSON::integer(70'000));
    EXPECT_EQ(*JRead::field(&written, "current"), JSON::integer(5));
    const JSON& frame = JRead::field(&written, "frames")->elements().at(0);
    EXPECT_EQ(*JRead::field(&frame, "delay"), JSON::real(1000));
    EXPECT_EQ(JRead::field(&frame, "looks")->elements().at(0),
              JSON::array({JSON::integer(2'000'000), JSON::integer(1), JSON::real(1.5), JSON::integer(5'000'000),
                           JSON::integer(0)}));
}

TEST(AnimationJSON, FramesMustBeANonEmptyArrayWithinTheLookBudget) {
    // Covers a missing key, an empty array, three wrong kinds and a key in the wrong case, which
    // counts as missing.
    for (const char* text : {R"({})", R"({"frames": []})", R"({"frames": {}})", R"({"frames": 3})",
                             R"({"frames": null})", R"({"Frames": [{}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Animation::read(parsedAnimation(text)));
    }
    EXPECT_FALSE(Animation::read(JSON::array({JSON::object({})})));

    auto frames = [](size_t n) {
        return JSON::object({{"frames", JSON::array(JSON::Array(n, JSON::object({})))}});
    };
    // New Frame may make more than 10,000 frames of a few layers, so a file holding them reads whole.
    auto many = Animation::read(frames(10'001));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->frames.size(), 10'001u);
}

// n frames sharing one "looks" array of that many looks: a big form that takes little memory.
JSON sharedLooks(size_t n, int64_t looks) {
    JSON::Array list;
    for (int64_t id = 1; id <= looks; ++id)
        list.push_back(JSON::array({JSON::integer(id), JSON::integer(1), JSON::real(1), JSON::integer(0),
                                    JSON::integer(0)}));
    const JSON frame = JSON::object({{"delay", JSON::real(0)}, {"looks", JSON::array(std::move(list))}});
    return JSON::object({{"frames", JSON::array(JSON::Array(n, frame))}});
}

TEST(AnimationJSON, TheFormFitsTheBudgetByItsFramesTimesLayersAndTheLooksItStores) {
    struct Case {
        size_t frames;
        int64_t looksEach;
        int64_t layers;
        bool fits;
    };
    // Two counts are each held to 5,000,000: frames times layers, and the looks stored in the
    // form. So 10,000 x 500 just fits and 10,000 x 501 does not. They are not added up: the fourth
    // case has 5,000,000 stored looks plus 5,000 x 1 and still fits.
    const Case cases[] = {
        {10'000, 0, 500, true},     // exactly five million looks once recorded
        {10'000, 0, 501, false},
        {10'001, 0, 1, true},
        {5'000, 1'000, 1, true},    // five million stored looks
        {5'001, 1'000, 1, false},   // stored looks for layers the picture may not even have
        {1, 0, 5'000'000, true},
        {2, 0, 5'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames of " + std::to_string(c.looksEach) + " looks, " +
                     std::to_string(c.layers) + " layers");
        EXPECT_EQ(Animation::fits(sharedLooks(c.frames, c.looksEach), c.layers), c.fits);
    }
    // Without frames there is nothing to count; read refuses such a form itself.
    EXPECT_TRUE(Animation::fits(JSON::object({}), 9));
}

TEST(AnimationJSON, AFormPastTheBudgetIsRefusedBeforeAnyFrameIsBuilt) {
    if (!heapuse::heapIsMeasurable) GTEST_SKIP() << "the sanitizer's heap is not measured";
    // Built, its 5,001,000 looks would take hundreds of megabytes.
    const JSON form = sharedLooks(5'001, 1'000);
    std::shared_ptr<Animation> read;
    const int64_t peak = heapuse::peakGrowthDuring([&] { read = Animation::read(form); });
    EXPECT_FALSE(read);
    EXPECT_LT(peak, int64_t(1) << 20);
}

TEST(AnimationJSON, LoopsAndCurrentFollowTheWholeNumberRule) {
    struct Case {
        const char* value;
        int64_t loops;
        int64_t current; // of three frames
    };
    // A number is cut toward zero and then clamped, loops to 0 to 65,535 and current to the three
    // frames: 2.9 gives 2 for both, while 9 gives 9 loops but frame 2. Anything that is not a
    // number, true included, counts as 0. Even 1e300, far past a 64-bit integer, must end at the
    // upper limit.
    const Case cases[] = {
        {"70000", 65'535, 2}, {"-3", 0, 0},  {"true", 0, 0},   {"2.9", 2, 2}, {"1.9", 1, 1},
        {"-0.9", 0, 0},       {"\"1\"", 0, 0}, {"null", 0, 0},  {"[1]", 0, 0}, {"1e300", 65'535, 2},
        {"9", 9, 2},          {"0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text = std::string(R"({"frames": [{}, {}, {}], "loops": )") + c.value + R"(, "current": )" +
                           c.value + "}";
        auto a = Animation::read(parsedAnimation(text));
        ASSERT_TRUE(a);
        EXPECT_EQ(a->loops, c.loops);
        EXPECT_EQ(a->current, c.current);
    }
    auto bare = Animation::read(parsedAnimation(R"({"frames": [{}]})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->loops, 0);
    EXPECT_EQ(bare->current, 0);
    EXPECT_TRUE(bare->applied.empty());
}

TEST(AnimationJSON, DelaysAreClampedAndFramesOfTheWrongKindAreEmpty) {
    auto a = Animation::read(parsedAnimation(
        R"({"frames": [{"delay": 1000}, {"delay": -1}, {"delay": "1"}, {"delay": 0.25}, {"delay": true}, 7,
                       {"looks": 3}, {"looks": [[1, 1, 1, 0, 0]], "delay": 655}]})"));
    ASSERT_TRUE(a);
    ASSERT_EQ(a->frames.size(), 8u);
    // Delays are held between 0 and 655, and a string or a boolean gives 0. The bare 7 is not an
    // object but still takes its place as an empty frame, so the frames after it keep their
    // indices.
    const double delays[] = {655, 0, 0, 0.25, 0, 0, 0, 655};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a->frames[i]->delay, delays[i]);
        EXPECT_EQ(a->frames[i]->looks.size(), i == 7 ? 1u : 0u);
    }
}

TEST(AnimationJSON, LooksReadByTheirRulesAndSkipWrongShapes) {
    struct Case {
        const char* looks;
        Looks want;
    };
    // Opacity is clamped to 0 to 1, and a non-number gives 1. Visibility is cut to a whole number
    // and tested against 0, so 2 shows the layer while 0.5 and true hide it. Ids and offsets are
    // cut and held within 1,000,000 either way: -2.9 becomes -2. An entry without exactly five
    // values is skipped, and a repeated id keeps its last look.
    const Case cases[] = {
        {"[[5, 1, 1.7, 3, -4]]", {{5, {true, 1, 3, -4}}}},
        {"[[5, 1, true, 3, -4]]", {{5, {true, 1, 3, -4}}}},
        {"[[5, 1, \"0.5\", 0, 0]]", {{5, {true, 1, 0, 0}}}},
        {"[[5, 1, -0.5, 0, 0]]", {{5, {true, 0, 0, 0}}}},
        {"[[5, true, 0.5, 0, 0]]", {{5, {false, 0.5, 0, 0}}}},
        {"[[5, 2, 0.5, 0, 0]]", {{5, {true, 0.5, 0, 0}}}},
        {"[[5, 0.5, 0.5, 0, 0]]", {{5, {false, 0.5, 0, 0}}}},
        {"[[5, 1, 0.5, 5000000, -2.9]]", {{5, {true, 0.5, 1'000'000, -2}}}},
        {"[[5.9, 1, 0.5, null, \"3\"]]", {{5, {true, 0.5, 0, 0}}}},
        {"[[5, 1, 0.5, 0]]", {}},
        {"[[5, 1, 0.5, 0, 0, 0]]", {}},
        {"[5, {}, \"x\"]", {}},
        {"[[5, 1, 0.5, 0, 0], [5, 0, 0.25, 1, 1]]", {{5, {false, 0.25, 1, 1}}}},
        {"[[-2000000, 1, 1, 0, 0]]", {{-1'000'000, {true, 1, 0, 0}}}},
        {"{}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.looks);
        EXPECT_EQ(looksRead(c.looks), c.want);
    }
}

TEST(AnimationJSON, OffsetsNeedThreeValuesAndALaterOneWins) {
    auto a = Animation::read(parsedAnimation(R"({"frames": [{}], "applied": [
        [7, 40, 0], [8, 1], [9, 1, 2, 3], "x", [7, 5, -6], [10, 2.9, -1e9], [true, 3, 4]]})"));
    ASSERT_TRUE(a);
    // Layer 7 keeps its second entry; 8 and 9 have two and four values and are skipped, as is the
    // string. An id of true reads as 0, and -1e9 is held at -1,000,000.
    Offsets want = {{7, {5, -6}}, {10, {2, -1'000'000}}, {0, {3, 4}}};
    EXPECT_EQ(a->applied, want);
    // A wrong kind here costs just the offsets; the frames are still read.
    auto notArray = Animation::read(parsedAnimation(R"({"frames": [{}], "applied": {"7": [40, 0]}})"));
    ASSERT_TRUE(notArray);
    EXPECT_TRUE(notArray->applied.empty());
}

TEST_F(AnimationTest, ARecordedAnimationSurvivesItsJSONText) {
    auto a = frames(3);
    a->frames[1].edit().delay = 0.1;
    // The values lie within the reading limits, so clamping cannot alter them. Since 0.1 and 0.3
    // are compared exactly, the text has to carry enough digits to give back the same doubles.
    a->frames[2].edit().looks[one->id] = {false, 0.3, -12, 7};
    a->applied[two->id] = {4, -4};
    a->loops = 3;
    a->current = 2;
    auto read = Animation::read(parsedAnimation(a->json().text()));
    ASSERT_TRUE(read);
    expectSameAnimation(*read, *a);
}

} // namespace
