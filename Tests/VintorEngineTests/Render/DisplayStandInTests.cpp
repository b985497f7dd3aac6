#include "VintorEngine/Render/Display.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

namespace vintor {
namespace {

// A 4400 x 900 picture, which the cache holds as chunks at levels 0 and 1 and whole from level 2.
std::shared_ptr<Document> standInPicture(uint32_t colour) {
    auto doc = std::make_shared<Document>(4400, 900);
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill(RectI(0, 0, 4400, 900), colour);
    doc->layers = {layer};
    return doc;
}

// One layer at the level's scale, a solid colour over the given level pixels.
std::vector<LayerPtr> standInLayers(const RectI& levelRect, uint32_t colour) {
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill(levelRect, colour);
    return {layer};
}

TEST(DisplayStandIn, ALevelShowsTheStandInUntilItIsDropped) {
    for (const int64_t level : {int64_t(1), int64_t(2)}) {
        auto doc = standInPicture(0xFF102030u);
        Display display(*doc);
        ASSERT_EQ(display.topLevel(), 2);
        const RectI view(1000, 100, 2000, 600);
        display.update(view, level, 0);
        ASSERT_EQ(display.pixel(level, 1500, 300), 0xFF102030u);

        // The stand-in covers the left half of the view at the level's scale.
        ASSERT_TRUE(display.standIn(level, standInLayers(RectI(0, 0, 2000 >> level, 900 >> level), 0xFFC08040u)));
        EXPECT_EQ(display.standInLevel(), level);
        display.update(view, level, 0);
        EXPECT_EQ(display.pixel(level, 1500, 300), 0xFFC08040u) << level;
        // Where the stand-in has nothing, nothing shows, not the document beneath it.
        EXPECT_EQ(display.pixel(level, 2500, 300), 0u) << level;

        // A document change meanwhile does not reach the level the stand-in holds.
        doc->layers[0]->as<RasterLayer>()->pixels->fill(RectI(0, 0, 4400, 900), 0xFF00FF00u);
        display.invalidateAll();
        display.update(view, level, 0);
        EXPECT_EQ(display.pixel(level, 1500, 300), 0xFFC08040u) << level;

        // A change of the stand-in is composed anew.
        ASSERT_TRUE(display.standIn(level, standInLayers(RectI(0, 0, 4400 >> level, 900 >> level), 0xFF4080C0u)));
        display.standInChanged(doc->canvas());
        display.update(view, level, 0);
        EXPECT_EQ(display.pixel(level, 2500, 300), 0xFF4080C0u) << level;

        display.dropStandIn();
        EXPECT_EQ(display.standInLevel(), -1);
        display.update(view, level, 0);
        EXPECT_EQ(display.pixel(level, 1500, 300), 0xFF00FF00u) << level;
        EXPECT_EQ(display.pixel(level, 2500, 300), 0xFF00FF00u) << level;
    }
}

TEST(DisplayStandIn, IdleWorkEndsWhileAStandInHoldsAChunkLevel) {
    auto doc = standInPicture(0xFF102030u);
    Display display(*doc);
    const RectI view(1000, 100, 2000, 600);
    display.update(view, 1, 0);
    ASSERT_TRUE(display.standIn(1, standInLayers(RectI(0, 0, 2200, 450), 0xFFC08040u)));
    display.update(view, 1, 0);
    // Idle time composes at most twelve tiles a round until nothing is left.
    int rounds = 0;
    while (rounds < 1000 && display.update(RectI::empty(), 1, 12)) ++rounds;
    EXPECT_LT(rounds, 1000) << "the level the stand-in holds must not keep idle time busy";
    EXPECT_FALSE(display.hasDirty());
    EXPECT_EQ(display.pixel(1, 1500, 300), 0xFFC08040u);
    display.dropStandIn();
    EXPECT_TRUE(display.hasDirty());
}

TEST(DisplayStandIn, AChannelViewRefusesIt) {
    auto doc = standInPicture(0xFF102030u);
    Display display(*doc);
    display.viewColours = 1;
    EXPECT_FALSE(display.standIn(1, standInLayers(RectI(0, 0, 100, 100), 0xFFC08040u)));
    EXPECT_EQ(display.standInLevel(), -1);
}

} // namespace
} // namespace vintor
