// Image > Duplicate: an untitled, unsaved copy in a window of its own that
// shares nothing later edits could reach.

#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace vintor::AppTests {

namespace {

// Gives every pixel of a 40 by 30 layer its own colour, so a shifted or mixed-up copy shows. The
// largest values are 39 * 4 = 156 and 29 * 4 = 116, within a channel's range.
uint32_t dupMark(int64_t x, int64_t y) { return Px::rgb(int(x * 4), int(y * 4), 60); }

class DuplicateWindow : public ToolWindowTest {
protected:
    // A photo, a group holding a layer, and an adjustment layer on top.
    void openPicture() {
        photo = paintedLayer(40, 30, dupMark);
        inner = paintedLayer(40, 30, [](int64_t, int64_t) { return 0xFF102030u; });
        group = std::make_shared<GroupLayer>();
        group->children = {inner};
        adjust = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("brightness"));
        // Layers are listed from the bottom up, so the adjustment layer is on top. Tests rely on
        // these places: 0 is the photo, 1 the group, 2 the adjustment.
        openLayers({photo, group, adjust}, 40, 30);
        held->name = "photo.png";
    }
    // The reference belongs to the copy's document and must not be used after that picture closes.
    Document& copyOf(PictureDocument* d) { return *d->doc; }

    // The original's layers are kept at hand so tests can change and check them without searching
    // the tree.
    std::shared_ptr<RasterLayer> photo, inner;
    std::shared_ptr<GroupLayer> group;
    std::shared_ptr<AdjustmentLayer> adjust;
};

} // namespace

TEST_F(DuplicateWindow, TheCopyIsNamedAfterThePictureWithoutItsExtension) {
    struct Case {
        const char* name;
        const char* copy;
    };
    // Just the last extension goes, so archive.tar.gz keeps its .tar, and a dot at the very start
    // begins a name, not an extension.
    for (const Case& k : {Case{"photo.png", "photo copy"}, Case{"photo", "photo copy"},
                          Case{"archive.tar.gz", "archive.tar copy"}, Case{".hidden", ".hidden copy"},
                          Case{"Untitled-3", "Untitled-3 copy"}}) {
        SCOPED_TRACE(k.name);
        openLayers({}, 20, 10);
        held->name = k.name;
        PictureDocument* d = ImageMenu::duplicate(*c);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->doc->name, k.copy);
        EXPECT_EQ(d->title(), k.copy);
        EXPECT_FALSE(d->fileURL);
        EXPECT_NE(d->pictureController(), c);
        // Closes the original and its copy, so the next name starts with no pictures open.
        closeAllPictures();
    }
}

TEST_F(DuplicateWindow, TheMenuCommandOpensTheCopyInItsOwnWindow) {
    openPicture();
    const size_t before = PictureDocumentController::shared().documents().size();
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"duplicateImage:", 0, {}}));
    const auto& docs = PictureDocumentController::shared().documents();
    ASSERT_EQ(docs.size(), before + 1);
    // The newest document is last in the list.
    PictureDocument* d = docs.back();
    EXPECT_EQ(d->doc->name, "photo copy");
    ASSERT_TRUE(d->pictureController());
    EXPECT_TRUE(d->pictureController()->window->isVisible());
    // The picture it was made from is as it was.
    EXPECT_EQ(held->name, "photo.png");
    EXPECT_EQ(steps(), 0);
}

TEST_F(DuplicateWindow, OneDuplicateStepThatCountsAsChanged) {
    openPicture();
    PictureDocument* d = ImageMenu::duplicate(*c);
    Document& copy = copyOf(d);
    // The copy starts at its first history entry with nothing to undo, yet must count as changed,
    // because it has never been saved.
    EXPECT_EQ(copy.history().position(), 0);
    EXPECT_FALSE(copy.history().canUndo());
    EXPECT_TRUE(copy.history().modified());
    EXPECT_TRUE(d->edited());
    EXPECT_EQ(copy.width(), 40);
    EXPECT_EQ(copy.height(), 30);
    EXPECT_FALSE(copy.lostOnOpening);
    EXPECT_FALSE(copy.quickMask);
    EXPECT_TRUE(copy.picked.empty());
    // The layers keep their ids and order; the active layer is the same one.
    ASSERT_EQ(copy.layers.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Equal ids but different objects: the layers were copied, not shared.
        EXPECT_EQ(copy.layers[i]->id, held->layers[i]->id);
        EXPECT_NE(copy.layers[i], held->layers[i]);
    }
    ASSERT_TRUE(copy.active);
    EXPECT_EQ(copy.active->id, held->active->id);
    EXPECT_EQ(copy.active, copy.layers.back());
}

TEST_F(DuplicateWindow, TheActiveLayerInsideAGroupIsFoundAndNoneFallsToTheTop) {
    openPicture();
    held->active = inner;
    Document& copy = copyOf(ImageMenu::duplicate(*c));
    ASSERT_TRUE(copy.active);
    EXPECT_EQ(copy.active->id, inner->id);
    // The active layer must be the very object inside the copied group. A separate clone with the
    // same id would pass the line above but take edits the picture never shows.
    EXPECT_EQ(copy.active, std::static_pointer_cast<GroupLayer>(copy.layers[1])->children[0]);
    held->active = nullptr;
    Document& second = copyOf(ImageMenu::duplicate(*c));
    EXPECT_EQ(second.active, second.layers.back());
}

TEST_F(DuplicateWindow, NewIdsRiseAboveEveryIdGroupsIncluded) {
    openPicture();
    inner->id = 500; // the largest id lies inside the group
    Document& copy = copyOf(ImageMenu::duplicate(*c));
    EXPECT_GT(copy.newId(), 500);
    // A very large id is passed at once, not counted up to.
    inner->id = int64_t(1) << 61;
    Document& far = copyOf(ImageMenu::duplicate(*c));
    // Counting up to 2^61 one by one would never end in practice, so reaching this line at all is
    // part of the check.
    EXPECT_EQ(far.newId(), (int64_t(1) << 61) + 1);
    inner->id = INT64_MAX;
    // No larger id exists, so the next one stays at the limit; adding 1 would overflow a signed
    // number.
    EXPECT_EQ(copyOf(ImageMenu::duplicate(*c)).nextId, INT64_MAX);
}

TEST_F(DuplicateWindow, LaterEditsOfEitherNeverReachTheOther) {
    openPicture();
    held->channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", std::make_shared<Tiles>(0u)));
    // One marked pixel, so the channel's content can be checked as well as its name.
    held->channels[0]->pixels->set(3, 3, 0xFF808080);
    held->guides = {Guide{true, 12.5}};
    Document& copy = copyOf(ImageMenu::duplicate(*c));
    auto copyPhoto = std::static_pointer_cast<RasterLayer>(copy.layers[0]);
    auto copyInner =
        std::static_pointer_cast<RasterLayer>(std::static_pointer_cast<GroupLayer>(copy.layers[1])->children[0]);
    auto copyAdjust = std::static_pointer_cast<AdjustmentLayer>(copy.layers[2]);
    ASSERT_EQ(copy.channels.size(), 1u);
    EXPECT_EQ(copy.channels[0]->name, "Alpha 1");
    EXPECT_EQ(copy.channels[0]->pixels->get(3, 3), 0xFF808080u);
    EXPECT_EQ(copy.guides, held->guides);

    // Changes the copy in every kind of storage that could be shared: layer pixels, pixels inside
    // a group, channel pixels and adjustment values.
    copyPhoto->pixels->set(1, 1, 0xFF0000FF);
    copyInner->pixels->set(2, 2, 0xFF00FF00);
    copy.channels[0]->pixels->set(3, 3, 0xFFFFFFFF);
    ASSERT_TRUE(copyAdjust->adjust);
    ASSERT_FALSE(copyAdjust->adjust->v.empty());
    const double was = adjust->adjust->v[0];
    copyAdjust->adjust->v[0] = was + 17;
    EXPECT_EQ(photo->pixels->get(1, 1), dupMark(1, 1));
    EXPECT_EQ(inner->pixels->get(2, 2), 0xFF102030u);
    EXPECT_EQ(held->channels[0]->pixels->get(3, 3), 0xFF808080u);
    EXPECT_EQ(adjust->adjust->v[0], was);

    // Now the other way round: an edit of the original must not show in the copy.
    photo->pixels->set(5, 5, 0xFFFFFFFF);
    EXPECT_EQ(copyPhoto->pixels->get(5, 5), dupMark(5, 5));
    held->guides.clear();
    EXPECT_EQ(copy.guides.size(), 1u);
}

TEST_F(DuplicateWindow, AnimationPathsAndSourceAreHandedOver) {
    openPicture();
    held->animation = Animation::start(*held);
    // Starting the animation gives one frame and this adds a second, with a delay that can be
    // recognised in the copy.
    held->animation->frames.push_back(std::make_shared<AnimFrame>(0.5));
    held->paths = {NamedPath{"Outline", PathData{{0, 1, 2}}}};
    held->showPath(0);
    // The fields get values unlike those expected in the copy wherever a reset is due, so 3
    // frames, 16 bits, CMYK and the note must visibly change.
    auto source = std::make_shared<PictureSource>();
    source->kind = "public.jpeg";
    source->metadata = std::make_shared<int>(7);
    source->hadProfile = true;
    source->frames = 3;
    source->bits = 16;
    source->cmyk = true;
    source->note = "lost something";
    held->source = source;
    held->meta = {{"Author", "Me"}};

    Document& copy = copyOf(ImageMenu::duplicate(*c));
    ASSERT_TRUE(copy.animation);
    EXPECT_NE(copy.animation, held->animation);
    ASSERT_EQ(copy.animation->frames.size(), 2u);
    EXPECT_NE(copy.animation->frames[1], held->animation->frames[1]);
    EXPECT_EQ(copy.animation->frames[1]->delay, 0.5);
    EXPECT_EQ(copy.paths, held->paths);
    EXPECT_EQ(copy.activePath, 0);
    EXPECT_EQ(copy.workPath(), held->workPath());
    EXPECT_EQ(copy.meta, held->meta);
    ASSERT_TRUE(copy.source);
    EXPECT_NE(copy.source, held->source);
    EXPECT_EQ(copy.source->kind, "public.jpeg");
    // The source object is new but its metadata is the same shared object, compared here by
    // pointer. What it holds does not matter, so an int will do.
    EXPECT_EQ(copy.source->metadata, source->metadata);
    EXPECT_TRUE(copy.source->hadProfile);
    EXPECT_EQ(copy.source->frames, 1);
    EXPECT_EQ(copy.source->bits, 8);
    EXPECT_FALSE(copy.source->cmyk);
    EXPECT_FALSE(copy.source->note);

    // Without metadata there is no source at all.
    source->metadata = nullptr;
    EXPECT_FALSE(copyOf(ImageMenu::duplicate(*c)).source);
}

} // namespace vintor::AppTests
