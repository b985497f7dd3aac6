// What played filter, adjustment and develop steps change: the plane they
// choose, the area, the selection's coverage, the smart-object route and the
// refusals, through a real window.

#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/Shared/Actions/ActionsCore.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"
#include "VintorPicture/Window/CameraRawCommand.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintor::AppTests {

namespace {

const std::string effectsNoPixels =
    "There is no layer of pixels to work on here (a text, shape or smart object layer must be rasterized first).";

// A plane of the background colour with a white square at (10, 6), 6 on a side.
std::shared_ptr<Tiles> effectsGreyPlane() {
    auto plane = std::make_shared<Tiles>(0xFF000000u);
    plane->fill(RectI(0, 0, 30, 20), 0xFF000000u);
    plane->fill(RectI(10, 6, 6, 6), 0xFFFFFFFFu);
    return plane;
}

struct EffectsTargetCase {
    const char* what;
    // Sets the picture up; gives the plane expected, null for none.
    std::function<std::shared_ptr<Tiles>(Document&)> make;
    bool onMask = false;
};

// The layer added on top and made active; as a raster layer, or null.
std::shared_ptr<RasterLayer> effectsActive(Document& d, LayerPtr layer) {
    layer->id = d.newId();
    d.layers.push_back(layer);
    d.active = layer;
    return as<RasterLayer>(layer);
}

} // namespace

TEST(ActionTarget, ChoosesTheQuickMaskTheChannelTheMaskOrTheLayerInThatOrder) {
    const auto raster = [](Document& d) { return effectsActive(d, std::make_shared<RasterLayer>()); };
    const auto refused = [](std::function<LayerPtr()> layer) {
        return [layer](Document& d) {
            effectsActive(d, layer());
            return std::shared_ptr<Tiles>();
        };
    };
    const EffectsTargetCase cases[] = {
        {"quick mask over a text layer",
         [](Document& d) {
             effectsActive(d, std::make_shared<TextLayer>());
             d.editChannel = 0;
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.quickMask = effectsGreyPlane();
             return d.quickMask;
         },
         true},
        {"quick mask without a layer",
         [](Document& d) {
             d.active = nullptr;
             d.quickMask = effectsGreyPlane();
             return d.quickMask;
         },
         true},
        {"alpha channel over locked pixels",
         [](Document& d) {
             effectsActive(d, std::make_shared<RasterLayer>())->lockPixels = true;
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 2", effectsGreyPlane()));
             d.editChannel = 1;
             return d.channels[1]->pixels;
         },
         true},
        {"a channel index past the channels",
         [&raster](Document& d) {
             d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", effectsGreyPlane()));
             d.editChannel = 1;
             return raster(d)->pixels;
         },
         false},
        {"layer mask being edited",
         [&raster](Document& d) {
             auto layer = raster(d);
             layer->mask = effectsGreyPlane();
             d.editMask = true;
             return layer->mask;
         },
         true},
        {"editing a mask the layer lacks",
         [&raster](Document& d) {
             d.editMask = true;
             return raster(d)->pixels;
         },
         false},
        {"a layer's pixels", [&raster](Document& d) { return raster(d)->pixels; }, false},
        {"no active layer",
         [](Document& d) {
             d.active = nullptr;
             return std::shared_ptr<Tiles>();
         }},
        {"text", refused([] { return std::make_shared<TextLayer>(); })},
        {"shape", refused([] { return std::make_shared<ShapeLayer>(); })},
        {"smart object", refused([] { return std::make_shared<SmartObjectLayer>(); })},
        {"group", refused([] { return std::make_shared<GroupLayer>(); })},
        {"adjustment layer", refused([] { return std::make_shared<AdjustmentLayer>(); })},
        {"locked pixels", refused([] {
             auto layer = std::make_shared<RasterLayer>();
             layer->lockPixels = true;
             return layer;
         })},
        {"artboard", refused([] {
             auto board = std::make_shared<GroupLayer>();
             board->frame = std::make_shared<FrameSpec>();
             board->frame->artboard = true;
             return board;
         })},
        {"artboard with its mask edited", [](Document& d) {
             auto board = std::make_shared<GroupLayer>();
             board->frame = std::make_shared<FrameSpec>();
             board->frame->artboard = true;
             board->mask = effectsGreyPlane();
             effectsActive(d, board);
             d.editMask = true;
             return std::shared_ptr<Tiles>();
         }},
    };
    for (const EffectsTargetCase& k : cases) {
        SCOPED_TRACE(k.what);
        Document d(30, 20);
        const std::shared_ptr<Tiles> expected = k.make(d);
        const std::optional<PixelTarget> target = PictureWindowModel::actionTarget(d);
        if (!expected) {
            EXPECT_FALSE(target);
            continue;
        }
        ASSERT_TRUE(target);
        EXPECT_EQ(target->tiles, expected) << "the plane itself, not a copy";
        EXPECT_EQ(target->onMask, k.onMask);
    }
}

TEST(ActionTarget, RequiringOneThrowsTheNoPixelsSentence) {
    Document d(30, 20);
    effectsActive(d, std::make_shared<TextLayer>());
    try {
        PictureWindowModel::requireActionTarget(d);
        ADD_FAILURE() << "a text layer taken as pixels";
    } catch (const ActionError& error) {
        EXPECT_EQ(error.message(), effectsNoPixels);
    }
    effectsActive(d, std::make_shared<RasterLayer>());
    EXPECT_EQ(PictureWindowModel::requireActionTarget(d).tiles, as<RasterLayer>(d.active)->pixels);
}

} // namespace vintor::AppTests
