// The adjustment menus list the engine's registered kinds once the engine is
// configured (the test program configures it as the application does).

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vintor {
namespace {

// "title id" of every item of the menu bar with this action, in order.
std::vector<std::string> itemsOf(const std::string& action) {
    std::vector<std::string> out;
    for (const MenuCommandPath& path : MenuSpec::commands(MenuSpec::menuBar()))
        if (path.item.action == action) out.push_back(path.titles.back() + " " + path.item.represented.value_or("-"));
    return out;
}

TEST(AdjustmentMenus, ListTheRegisteredKinds) {
    ASSERT_TRUE(Adjustments::has("gradientmap")) << "the engine's kinds are registered at start-up";
    EXPECT_EQ(itemsOf("runAdjustmentMenu:"),
              (std::vector<std::string>{
                  "Brightness/Contrast… brightness", "Levels… levels", "Curves… curves", "Exposure… exposure",
                  "Vibrance… vibrance", "Hue/Saturation… huesat", "Color Balance… colorbalance",
                  "Temperature/Tint… temperature", "Black & White… bw", "Photo Filter… photofilter",
                  "Channel Mixer… channelmixer", "Color Lookup… colorlookup", "Selective Color… selective",
                  "Gradient Map… gradientmap", "Invert invert", "Posterize… posterize", "Threshold… threshold",
                  "Desaturate desaturate"}));
    const std::vector<std::string> layers = itemsOf("newAdjustmentLayerMenu:");
    ASSERT_EQ(layers.size(), 17u);
    EXPECT_EQ(layers.front(), "Brightness/Contrast brightness");
    EXPECT_EQ(layers.back(), "Threshold threshold");
    // A command answers every one of them.
    for (const char* action : {"runAdjustmentMenu:", "newAdjustmentLayerMenu:"})
        EXPECT_NE(Commands::registry().find(action), nullptr) << action;
}

} // namespace
} // namespace vintor
