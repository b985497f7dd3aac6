#include "VintorPicture/Shared/Tools/GradientPresets.hpp"

#include <gtest/gtest.h>

namespace vintor {
namespace {

using Stops = std::vector<GradientStop>;

TEST(GradientPresets, NinePresetsInOrderWithTheirStops) {
    // Colours the fixed presets must ignore.
    const uint32_t fore = 0x12345678, back = 0x9ABCDEF0;
    const std::vector<std::pair<std::string, Stops>> expected = {
        {"Foreground to Background", {{0, fore}, {1, back}}},
        {"Foreground to Transparent", {{0, fore}, {1, 0x00345678}}},
        {"Black to White", {{0, 0xFF000000}, {1, 0xFFFFFFFF}}},
        {"Sunset", {{0, 0xFF2B1055}, {0.45, 0xFFD53369}, {0.8, 0xFFFF9A3C}, {1, 0xFFFFE29A}}},
        {"Ocean", {{0, 0xFF0B1F4B}, {0.5, 0xFF1B6CA8}, {1, 0xFF7FE0D4}}},
        {"Forest", {{0, 0xFF0B3D2E}, {0.6, 0xFF3FA66B}, {1, 0xFFE4F0A8}}},
        {"Dusk", {{0, 0xFF6F9CF2}, {1, 0xFF5CC78F}}},
        {"Chrome", {{0, 0xFF2A2D34}, {0.35, 0xFFE9EDF2}, {0.5, 0xFF7C8591}, {0.65, 0xFFF7F9FB}, {1, 0xFF4A505B}}},
        {"Rainbow",
         {{0, 0xFFFF2D2D}, {0.17, 0xFFFF9D00}, {0.33, 0xFFFFF200}, {0.5, 0xFF2ECC40}, {0.67, 0xFF00B5FF},
          {0.83, 0xFF4B4BFF}, {1, 0xFFB44BFF}}},
    };
    const auto& presets = GradientPresets::builtIn();
    ASSERT_EQ(presets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(presets[i].name, expected[i].first);
        std::shared_ptr<Gradient> g = presets[i].make(fore, back);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->stops, expected[i].second);
    }
    EXPECT_EQ(&GradientPresets::builtIn(), &presets);
}

TEST(GradientPresets, ColourPresetsFollowTheColoursGiven) {
    const auto& presets = GradientPresets::builtIn();
    EXPECT_EQ(presets[1].make(0xFF3366CC, 0xFFFFFFFF)->stops, (Stops{{0, 0xFF3366CC}, {1, 0x003366CC}}));
    EXPECT_EQ(presets[0].make(0xFF3366CC, 0x80FF0000)->stops, (Stops{{0, 0xFF3366CC}, {1, 0x80FF0000}}));
    EXPECT_EQ(presets[0].make(0xFF000000, 0xFF00FF00)->stops, (Stops{{0, 0xFF000000}, {1, 0xFF00FF00}}));
}

TEST(GradientPresets, EveryCallMakesANewGradient) {
    for (const auto& preset : GradientPresets::builtIn()) {
        std::shared_ptr<Gradient> first = preset.make(0xFF000000, 0xFFFFFFFF);
        const Stops original = first->stops;
        first->stops.clear();
        std::shared_ptr<Gradient> second = preset.make(0xFF000000, 0xFFFFFFFF);
        EXPECT_NE(first, second) << preset.name;
        EXPECT_EQ(second->stops, original) << preset.name;
    }
}

} // namespace
} // namespace vintor

namespace vintor {

TEST(GradientPresets, SwatchShowsTheGradientOverACheckerboard) {
    // Opaque black to clear red: the left end is black, the right end the checkerboard.
    const Gradient g({{0, 0xFF000000}, {1, 0x00FF0000}});
    const Bitmap32 s = GradientPresets::swatch(g, 96, 20);
    ASSERT_EQ(s.w, 96);
    ASSERT_EQ(s.h, 20);
    EXPECT_EQ(s(0, 0), 0xFF000000u);
    EXPECT_EQ(s(95, 0), 0xFFCCCCCCu) << "square 19 of the first row is a dark one";
    EXPECT_EQ(s(95, 5), 0xFFFFFFFFu);
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x) ASSERT_EQ(s(x, y) >> 24, 0xFFu) << x << "," << y;
    EXPECT_EQ(GradientPresets::swatch(g, 0, 20).w, 0);
}

} // namespace vintor
