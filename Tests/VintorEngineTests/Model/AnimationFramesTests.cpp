/*
 * Checks how an animation's frame list is tweened, rebuilt from layers, reversed and rendered, and
 * how large it may grow. A frame holds a delay and a look per layer id (visible, opacity, offset);
 * the layers themselves hold the pixels and the state on show. Most tests start from a fixture
 * with three layers, edit the looks of a few frames, run one operation, then compare frames,
 * current index and pixels. Frames are read through the frame pointer and changed through edit().
 * The marked pixels tell whether an operation that should only touch looks has moved any picture
 * data.
 */
#include "VintorEngine/Model/Animation.hpp"

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Compositor.hpp"

#include "HeapUse.hpp"
#include "TestLayers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace vintor;
using testpictures::raster;

namespace animationFramesTests {

using Looks = std::map<int64_t, LayerLook>;

// Opaque, so the topmost visible layer's mark comes through rendering with its exact value, and
// unlike the 0 of an empty pixel.
constexpr uint32_t mark = 0xFF112233u;

// A background, a ball and a star (bottom to top), each with one marked pixel at (10, 10).
struct AnimationFramesTest : testing::Test {
    Document doc{200, 100};
    std::shared_ptr<RasterLayer> back = raster("Background"), ball = raster("Ball"), star = raster("Star");

    void SetUp() override {
        // The layers go into the document before any animation is started, because the tests find
        // looks by the layers' ids.
        for (const auto& l : {back, ball, star}) {
            l->pixels->set(10, 10, mark);
            doc.add(l);
        }
    }
    // n frames of the layers as they are, frame i with delay i / 10; then the given frame current.
    std::shared_ptr<Animation> frames(int n, int64_t current = 0) {
        // start gives one frame with the layers' present looks, and the others are clones of it,
        // so a test only has to edit what should differ. Each frame gets its own delay, which
        // shows later from which frame a tweened one took its delay. current is set directly,
        // without showing that frame on the layers.
        auto a = Animation::start(doc);
        for (int i = 1; i < n; ++i) a->frames.push_back(a->frames[0]->clone());
        for (int i = 0; i < n; ++i) a->frames[size_t(i)].edit().delay = i / 10.0;
        a->current = current;
        doc.animation = a;
        return a;
    }
};

// Tweening

TEST_F(AnimationFramesTest, TweenToTheNextFrameSpacesTheOffsetsEvenly) {
    // Three frames between offsets 0 and 40 split the way into four steps, so they lie at 10, 20
    // and 30. They go in right after the current frame, which keeps its index, and the old frame 2
    // moves to index 5. The delay is that of the current frame.
    auto a = frames(3, 1);
    a->frames[2].edit().looks[ball->id].dx = 40;
    const AnimFramePtr shown = a->frames[1];
    EXPECT_EQ(a->tween(Animation::TweenWith::next, 3, true, true), 3);
    ASSERT_EQ(a->frames.size(), 6u);
    EXPECT_EQ(a->current, 1);
    EXPECT_EQ(a->frames[1], shown);
    const std::vector<int64_t> want = {10, 20, 30};
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(a->frames[2 + k]->looks.at(ball->id).dx, want[k]);
        EXPECT_EQ(a->frames[2 + k]->delay, shown->delay);
    }
    EXPECT_EQ(a->frames[5]->looks.at(ball->id).dx, 40);
}

// want holds one look per tweened frame, so its length must equal count. The test compares
// visibility and opacity only; the offsets are zero throughout.
struct FadeCase {
    const char* name;
    LayerLook a, b;
    int64_t count;
    bool opacity;
    std::vector<LayerLook> want;
};

TEST_F(AnimationFramesTest, TweenFadesVisibilityAndOpacityByTheTable) {
    // When just one side is shown, the hidden one counts as opacity 0 and the frames between are
    // all visible: from 1 to 0 in four steps gives 0.75, 0.5, 0.25. When both are hidden their own
    // opacities are blended, (1 + 0.5) / 2 = 0.75. The limits 0 and 1 apply even with opacity
    // tweening off, as the last case shows.
    const std::vector<FadeCase> cases = {
        {"shown to hidden fades out from full",
         {true, 1, 0, 0},
         {false, 1, 0, 0},
         3,
         true,
         {{true, 0.75, 0, 0}, {true, 0.5, 0, 0}, {true, 0.25, 0, 0}}},
        {"hidden to shown fades in from nothing",
         {false, 1, 0, 0},
         {true, 1, 0, 0},
         3,
         true,
         {{true, 0.25, 0, 0}, {true, 0.5, 0, 0}, {true, 0.75, 0, 0}}},
        {"opacity off keeps the start's look",
         {true, 1, 0, 0},
         {false, 1, 0, 0},
         3,
         false,
         {{true, 1, 0, 0}, {true, 1, 0, 0}, {true, 1, 0, 0}}},
        {"opacity off keeps a hidden start hidden",
         {false, 1, 0, 0},
         {true, 1, 0, 0},
         3,
         false,
         {{false, 1, 0, 0}, {false, 1, 0, 0}, {false, 1, 0, 0}}},
        {"both hidden blend their opacities and stay hidden", {false, 1, 0, 0}, {false, 0.5, 0, 0}, 1, true,
         {{false, 0.75, 0, 0}}},
        {"an opacity past one is held to one", {true, 1.5, 0, 0}, {true, 1.5, 0, 0}, 1, true, {{true, 1, 0, 0}}},
        {"an opacity below nothing is held to nothing", {true, -0.5, 0, 0}, {true, -0.5, 0, 0}, 1, false,
         {{true, 0, 0, 0}}},
    };
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new two-frame animation for each case, since the tween adds frames and would otherwise
        // shift the indices of the next case.
        auto a = frames(2);
        a->frames[0].edit().looks[star->id] = c.a;
        a->frames[1].edit().looks[star->id] = c.b;
        ASSERT_EQ(a->tween(Animation::TweenWith::next, c.count, true, c.opacity), c.count);
        ASSERT_EQ(a->frames.size(), size_t(2 + c.count));
        for (size_t k = 0; k < c.want.size(); ++k) {
            SCOPED_TRACE(k);
            // Frame 0 is the start, so the tweened frames begin at index 1.
            const LayerLook got = a->frames[1 + k]->looks.at(star->id);
            EXPECT_EQ(got.visible, c.want[k].visible);
            EXPECT_DOUBLE_EQ(got.opacity, c.want[k].opacity);
        }
    }
}

TEST_F(AnimationFramesTest, TweenedOffsetsRoundHalvesToEven) {
    struct Case {
        int64_t to;
        int64_t want;
    };
    // One frame between 0 and the target lands on its half. 1.5 goes to 2 and 2.5 also to 2, 3.5
    // goes to 4, and 0.5 goes to 0. Rounding halves away from zero would give 3 for the target 5
    // and 1 for the target 1.
    const std::vector<Case> cases = {{3, 2}, {5, 2}, {-3, -2}, {1, 0}, {-1, 0}, {7, 4}, {-5, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        auto a = frames(2);
        // dy gets the opposite sign, since rounding halves to even must treat both directions
        // alike.
        a->frames[1].edit().looks[ball->id] = {true, 1, c.to, -c.to};
        ASSERT_EQ(a->tween(Animation::TweenWith::next, 1, true, true), 1);
        EXPECT_EQ(a->frames[1]->looks.at(ball->id).dx, c.want);
        EXPECT_EQ(a->frames[1]->looks.at(ball->id).dy, c.to == 0 ? 0 : -c.want);
    }
}

TEST_F(AnimationFramesTest, TweenedOffsetsStayWithinFourQuadrillion) {
    auto a = frames(2);
    // The extreme values would overflow a plain sum or difference of 64-bit integers. Halfway from
    // the minimum to 0 is about -4.6 * 10^18, still far past the limit, so both offsets end
    // exactly on it.
    a->frames[0].edit().looks[ball->id] = {true, 1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
    a->frames[1].edit().looks[ball->id] = {true, 1, std::numeric_limits<int64_t>::max(), 0};
    ASSERT_EQ(a->tween(Animation::TweenWith::next, 1, true, true), 1);
    EXPECT_EQ(a->frames[1]->looks.at(ball->id).dx, 4'000'000'000'000'000);
    EXPECT_EQ(a->frames[1]->looks.at(ball->id).dy, -4'000'000'000'000'000);
}

TEST_F(AnimationFramesTest, TweenWithPositionOffKeepsTheStartsOffsets) {
    // Without position tweening the frames between take the start's offsets as they are, not the
    // end's and not a blend.
    auto a = frames(2);
    a->frames[0].edit().looks[ball->id] = {true, 1, 4, 6};
    a->frames[1].edit().looks[ball->id] = {true, 1, 40, 60};
    ASSERT_EQ(a->tween(Animation::TweenWith::next, 2, false, true), 2);
    for (size_t k = 1; k <= 2; ++k) {
        EXPECT_EQ(a->frames[k]->looks.at(ball->id).dx, 4);
        EXPECT_EQ(a->frames[k]->looks.at(ball->id).dy, 6);
    }
}

TEST_F(AnimationFramesTest, TweenToTheLastAppendsFramesLeadingBackToTheCurrent) {
    // The new frames go after the last one and lead from it back to the current frame, so that the
    // animation can loop smoothly. From 30 back to 0 in three steps gives 20 and 10. The delay
    // comes from the old last frame, the one they follow.
    auto a = frames(3, 0);
    a->frames[2].edit().looks[ball->id].dx = 30;
    const AnimFramePtr old0 = a->frames[0], old2 = a->frames[2];
    EXPECT_EQ(a->tween(Animation::TweenWith::last, 2, true, true), 2);
    ASSERT_EQ(a->frames.size(), 5u);
    EXPECT_EQ(a->frames[0], old0);
    EXPECT_EQ(a->current, 0);
    EXPECT_EQ(a->frames[2], old2);
    // From the old last (30) back to frame 0 (0).
    EXPECT_EQ(a->frames[3]->looks.at(ball->id).dx, 20);
    EXPECT_EQ(a->frames[4]->looks.at(ball->id).dx, 10);
    EXPECT_EQ(a->frames[3]->delay, old2->delay);
}

TEST_F(AnimationFramesTest, TweenToThePreviousInsertsBeforeAndFollowsTheCurrent) {
    // The new frames go in before the current one, so its index must grow by their number, from 2
    // to 4, to keep the same frame shown. From 0 to 9 in three steps gives 3 and 6, with the delay
    // of frame 1, where the tween starts.
    auto a = frames(3, 2);
    a->frames[1].edit().looks[ball->id].dx = 0;
    a->frames[2].edit().looks[ball->id].dx = 9;
    const AnimFramePtr shown = a->frames[2];
    EXPECT_EQ(a->tween(Animation::TweenWith::previous, 2, true, true), 2);
    ASSERT_EQ(a->frames.size(), 5u);
    EXPECT_EQ(a->current, 4);
    EXPECT_EQ(a->frames[4], shown);
    EXPECT_EQ(a->frames[2]->looks.at(ball->id).dx, 3);
    EXPECT_EQ(a->frames[3]->looks.at(ball->id).dx, 6);
    EXPECT_EQ(a->frames[2]->delay, a->frames[1]->delay);
}

TEST_F(AnimationFramesTest, TweenToTheFirstFollowsTheCurrentAndLeadsBack) {
    // Here the new frame goes in after the current one, not beside the first. It leads from the
    // current offset 8 back to the first frame's 0, so it holds 4, and the old frame 2 becomes the
    // last.
    auto a = frames(3, 1);
    a->frames[1].edit().looks[ball->id].dx = 8;
    EXPECT_EQ(a->tween(Animation::TweenWith::first, 1, true, true), 1);
    ASSERT_EQ(a->frames.size(), 4u);
    EXPECT_EQ(a->current, 1);
    EXPECT_EQ(a->frames[2]->looks.at(ball->id).dx, 4);
    EXPECT_EQ(a->frames[2]->delay, a->frames[1]->delay);
}

TEST_F(AnimationFramesTest, TweenRefusalsChangeNothing) {
    struct Case {
        const char* name;
        int n;
        int64_t current;
        Animation::TweenWith with;
        int64_t count;
    };
    // A tween needs a partner other than the current frame and at least one frame to add.
    // Neighbours are not looked for round the ends: there is no previous for the first frame and
    // no next for the last.
    const std::vector<Case> cases = {
        {"first from the first", 3, 0, Animation::TweenWith::first, 2},
        {"previous from the first", 3, 0, Animation::TweenWith::previous, 2},
        {"last from the last", 3, 2, Animation::TweenWith::last, 2},
        {"next from the last", 3, 2, Animation::TweenWith::next, 2},
        {"no frames asked", 3, 1, Animation::TweenWith::next, 0},
        {"fewer than none asked", 3, 1, Animation::TweenWith::next, -4},
        {"one frame only", 1, 0, Animation::TweenWith::next, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = frames(c.n, c.current);
        const std::vector<AnimFramePtr> before = a->frames;
        // A refusal returns 0, the number of frames added, and must leave the list and the current
        // index as they were.
        EXPECT_EQ(a->tween(c.with, c.count, true, true), 0);
        EXPECT_EQ(a->frames, before);
        EXPECT_EQ(a->current, c.current);
    }
}

TEST_F(AnimationFramesTest, AnIdLookingOnlyOnOneSideKeepsThatLook) {
    auto a = frames(2);
    // The two looks differ in every field, so a blend or a default slipping in for the missing
    // side would show.
    const LayerLook onlyB{false, 0.3, 7, 8}, onlyA{true, 0.6, -2, 5};
    a->frames[0].edit().looks.erase(ball->id);
    a->frames[1].edit().looks[ball->id] = onlyB;
    a->frames[0].edit().looks[star->id] = onlyA;
    a->frames[1].edit().looks.erase(star->id);
    ASSERT_EQ(a->tween(Animation::TweenWith::next, 3, true, true), 3);
    for (size_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        // The ball has a look only in the end frame and the star only in the start frame. Either
        // way the look is carried whole into each frame between, with nothing faded or moved.
        EXPECT_EQ(a->frames[k]->looks.at(ball->id), onlyB);
        EXPECT_EQ(a->frames[k]->looks.at(star->id), onlyA);
    }
}

TEST_F(AnimationFramesTest, TweenMovesNoPixels) {
    auto a = frames(2);
    a->frames[1].edit().looks[ball->id].dx = 50;
    // Keeps the pointer as well as checking a pixel, so replacing the layer's pixels with an equal
    // copy would fail too.
    const auto plane = ball->pixels;
    ASSERT_EQ(a->tween(Animation::TweenWith::next, 4, true, true), 4);
    EXPECT_EQ(ball->pixels, plane);
    EXPECT_EQ(ball->pixels->get(10, 10), mark);
}

// Frames from layers

TEST_F(AnimationFramesTest, FromLayersShowsEachTopLevelLayerAloneInItsFrame) {
    auto a = frames(2, 1);
    // applied records how far a layer's pixels are already moved. The new looks must take over
    // that offset, or showing frame 0 would shift the star back by 5.
    a->applied[star->id] = {5, 0}; // the star already sits moved
    a->fromLayers(doc, 0.2);
    ASSERT_EQ(a->frames.size(), 3u);
    EXPECT_EQ(a->current, 0);
    const std::vector<std::shared_ptr<RasterLayer>> layers = {back, ball, star};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a->frames[i]->delay, 0.2);
        // Each layer has a look in each frame, but only the frame with the layer's own index shows
        // it.
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(a->frames[i]->looks.at(layers[j]->id).visible, i == j);
        EXPECT_EQ(a->frames[i]->looks.at(star->id).dx, 5);
    }
    // Frame 0 is shown.
    EXPECT_TRUE(back->visible);
    EXPECT_FALSE(ball->visible);
    EXPECT_FALSE(star->visible);
    EXPECT_EQ(star->pixels->get(10, 10), mark); // its offset is the present one: nothing moved
}

TEST(AnimationFromLayers, AGroupShowsWithItsChildrenAsTheyAre) {
    Document doc(50, 50);
    auto group = std::make_shared<GroupLayer>();
    group->name = "g";
    auto shown = raster("shown"), hidden = raster("hidden");
    hidden->visible = false;
    hidden->opacity = 0.4;
    group->children = {shown, hidden};
    doc.add(group);
    // Looks are stored by id, so children still at 0 would share one entry. They get their own ids
    // before the animation is started.
    for (const auto& l : Animation::all(doc.layers))
        if (l->id == 0) l->id = doc.newId();
    auto a = Animation::start(doc);
    a->fromLayers(doc, 0);
    // Only top-level layers make frames, so the group gives a single one. Its looks still cover
    // the children, three entries in all, with their own visibility and opacity kept.
    ASSERT_EQ(a->frames.size(), 1u);
    const Looks& looks = a->frames[0]->looks;
    ASSERT_EQ(looks.size(), 3u);
    EXPECT_TRUE(looks.at(group->id).visible);
    EXPECT_TRUE(looks.at(shown->id).visible);
    EXPECT_FALSE(looks.at(hidden->id).visible);
    EXPECT_EQ(looks.at(hidden->id).opacity, 0.4);
}

TEST(AnimationFromLayers, APictureWithoutLayersGetsOneEmptyFrame) {
    Document doc(10, 10);
    auto a = Animation::start(doc);
    // A second frame shows that the old list is replaced. The result still has one frame and not
    // none, so the current index 0 stays valid.
    a->frames.push_back(a->frames[0]->clone());
    a->fromLayers(doc, 0.5);
    ASSERT_EQ(a->frames.size(), 1u);
    EXPECT_TRUE(a->frames[0]->looks.empty());
    EXPECT_EQ(a->frames[0]->delay, 0.5);
    EXPECT_EQ(a->current, 0);
}

// Reversing

TEST_F(AnimationFramesTest, ReverseKeepsTheShownFrameShownAndCurrent) {
    auto a = frames(5, 1);
    const std::vector<AnimFramePtr> before = a->frames;
    const auto plane = ball->pixels;
    a->reverse(doc);
    ASSERT_EQ(a->frames.size(), 5u);
    // The same frames come back in opposite order, and the current index is mirrored with them: 5
    // - 1 - 1 = 3. The picture on show stays the same, so the ball's pixels need not be touched.
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(a->frames[i], before[4 - i]);
    EXPECT_EQ(a->current, 3);
    EXPECT_EQ(ball->pixels, plane);

    // With no frames there is no last index to mirror around, and the call must simply leave the
    // list empty.
    Animation empty;
    empty.reverse(doc);
    EXPECT_TRUE(empty.frames.empty());
}

// Rendering

TEST_F(AnimationFramesTest, RenderingADocumentsFrameIsRenderingItsLayersAtItsSize) {
    auto a = frames(2);
    // Moves the ball's mark from x = 10 to x = 50 and hides the other two layers, whose marks
    // would otherwise still show at (10, 10).
    a->frames[1].edit().looks[ball->id] = {true, 1, 40, 0};
    a->frames[1].edit().looks[back->id].visible = false;
    a->frames[1].edit().looks[star->id].visible = false;
    auto whole = a->render(doc, 1);
    ASSERT_EQ(whole->w, doc.width());
    ASSERT_EQ(whole->h, doc.height());
    EXPECT_EQ(whole->pixels(), a->render(doc.layers, doc.width(), doc.height(), 1)->pixels());
    EXPECT_EQ((*whole)(50, 10), mark);
    EXPECT_EQ((*whole)(10, 10), 0u);
}

TEST(AnimationRenderSmall, MemoryFollowsTheSmallPictureAndTheFrameIsShown) {
    // 8192 x 4096 would be 128 MB at full size.
    Document doc(8192, 4096);
    auto layer = raster("block");
    for (int64_t y = 0; y < 512; ++y)
        for (int64_t x = 0; x < 512; ++x) layer->pixels->set(x, y, 0xFFFF0000u);
    doc.add(layer);
    auto a = Animation::start(doc);
    // Frame 1 is made with a look for the block alone, moving it from the corner to the middle.
    // The current frame stays 0, so the small picture needs an offset that the layer doesn't have
    // applied.
    a->frames.push_back(std::make_shared<AnimFrame>(0, Looks{{layer->id, {true, 1, 4096, 2048}}}));
    doc.animation = a;

    std::shared_ptr<Bitmap32> small;
    const int64_t peak =
        heapuse::peakGrowthDuring([&] { small = a->renderSmall(doc.layers, doc.width(), doc.height(), 1, 72, 36); });
    ASSERT_TRUE(small);
    if (heapuse::heapIsMeasurable) {
        // The limit is 32 MiB, a quarter of the 8192 * 4096 * 4 bytes of one full-size picture, so
        // drawing at full size and shrinking afterwards would go over it.
        EXPECT_LT(peak, int64_t(32) << 20);
    }
    EXPECT_LE(small->w, 2 * 72);
    EXPECT_LE(small->h, 2 * 36);
    EXPECT_GE(small->w, 72);
    // The block sits at the middle in frame 1, not at the corner as the document shows it.
    const int64_t f = doc.width() / small->w;
    EXPECT_EQ((*small)(0, 0), 0u);
    EXPECT_EQ((*small)(4096 / f + 1, 2048 / f + 1), 0xFFFF0000u);
    // Rendering another frame must leave the document alone: the block's pixels, its applied
    // offset and the current frame are as before.
    EXPECT_EQ(layer->pixels->get(0, 0), 0xFFFF0000u);
    EXPECT_EQ(a->at(layer->id), (Animation::Offset{0, 0}));
    EXPECT_EQ(a->current, 0);

    // A small picture of a small canvas is the whole canvas.
    Document tiny(40, 30);
    auto t = Animation::start(tiny);
    auto whole = t->renderSmall(tiny.layers, 40, 30, 0, 72, 54);
    EXPECT_EQ(whole->w, 40);
    EXPECT_EQ(whole->h, 30);
}

// The look budget

TEST(AnimationBudget, FramesTimesLayersAtMostTheBudget) {
    struct Case {
        int64_t frames, layers;
        bool within;
    };
    const int64_t most = std::numeric_limits<int64_t>::max();
    // The limit itself is allowed: 2'500 * 2'000 is exactly 5'000'000, and one more frame is too
    // many. The last two products don't fit in 64 bits; 2 * most would wrap to -2 and look small,
    // so the check can't just multiply and compare.
    const std::vector<Case> cases = {
        {0, 0, true},
        {1, 0, true},
        {0, 250'000, true},
        {5'000'000, 1, true},
        {5'000'001, 1, false},
        {2'500, 2'000, true},
        {2'501, 2'000, false},
        {20'000, 20'000, false},
        {10'000, 250'000, false},
        {most, most, false},
        {2, most, false},
    };
    // The cases are written around this value, so a changed budget is reported here first.
    EXPECT_EQ(Animation::lookBudget, 5'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " x " + std::to_string(c.layers));
        EXPECT_EQ(Animation::withinBudget(c.frames, c.layers), c.within);
    }
}

} // namespace animationFramesTests
