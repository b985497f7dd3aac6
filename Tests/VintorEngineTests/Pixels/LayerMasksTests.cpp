#include "VintorEngine/Pixels/LayerMasks.hpp"

#include "VintorEngine/Model/Selection.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vintor {
namespace {

TEST(LayerMasksTest, MaskedAlphaIsTheProductOverTwoFiftyFiveRoundedToNearest) {
    for (int a = 0; a <= 255; ++a)
        for (int m = 0; m <= 255; ++m) {
            // a x m / 255 never falls on a half, so the nearest integer is unique.
            const int exact = int(std::floor(double(a * m) / 255.0 + 0.5));
            ASSERT_EQ(LayerMasks::maskedAlpha(a, m), exact) << "a " << a << " m " << m;
        }
}

TEST(LayerMasksTest, FromSelectionWritesCoverageAcrossTileEdgesAndLeavesTheRestToTheBackground) {
    Selection selection(600, 300);
    // A band across the first tile column's edge, with a ramp of coverage.
    for (int64_t y = 250; y < 262; ++y)
        for (int64_t x = 250; x < 262; ++x) selection.a[y * 600 + x] = uint8_t((x - 250) * 20 + 10);
    for (bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hide" : "reveal");
        const auto plane = LayerMasks::fromSelection(selection, hide);
        EXPECT_EQ(plane->background(), hide ? 0xFFFFFFFFu : 0xFF000000u);
        for (int64_t x = 250; x < 262; ++x) {
            const int c = int((x - 250) * 20 + 10);
            EXPECT_EQ(plane->get(x, 255), LayerMasks::grey(hide ? 255 - c : c)) << x;
            EXPECT_EQ(plane->get(x, 256), LayerMasks::grey(hide ? 255 - c : c)) << x;
        }
        // Inside the written tiles but outside the selection, and far away.
        EXPECT_EQ(plane->get(249, 255), plane->background());
        EXPECT_EQ(plane->get(300, 300), plane->background());
        EXPECT_EQ(plane->get(5, 5), plane->background());
    }
}

TEST(LayerMasksTest, AppliedScalesAlphaKeepsColourAndClearsWhatGoesTransparent) {
    Tiles pixels(0u);
    pixels.set(10, 10, 0xFF336699u);
    pixels.set(11, 10, 0x01336699u);
    pixels.set(12, 10, 0x80FF0000u);
    pixels.set(300, 10, 0xFF00FF00u); // a second tile, which the mask shows through its background
    Tiles mask(LayerMasks::grey(255));
    mask.set(10, 10, LayerMasks::grey(128));
    mask.set(11, 10, LayerMasks::grey(128));
    mask.set(12, 10, LayerMasks::grey(0));

    const auto out = LayerMasks::applied(pixels, mask);
    EXPECT_EQ(out->get(10, 10), 0x80336699u);
    EXPECT_EQ(out->get(11, 10), 0x01336699u);
    EXPECT_EQ(out->get(12, 10), 0u);
    EXPECT_EQ(out->get(300, 10), 0xFF00FF00u);
    EXPECT_EQ(out->background(), 0u);
    // The untouched tile is shared, not copied, and the source plane is unchanged.
    EXPECT_EQ(out->stored(1, 0), pixels.stored(1, 0));
    EXPECT_EQ(pixels.get(10, 10), 0xFF336699u);
}

TEST(LayerMasksTest, AppliedDropsTilesTheMaskHidesWhole) {
    Tiles pixels(0u);
    pixels.fill({0, 0, 512, 256}, 0xFFFFFFFFu);
    Tiles mask(LayerMasks::grey(0));
    mask.set(5, 5, LayerMasks::grey(255));
    const auto out = LayerMasks::applied(pixels, mask);
    EXPECT_EQ(out->count(), 1);
    EXPECT_EQ(out->get(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(out->get(6, 5), 0u);
    EXPECT_EQ(out->get(300, 5), 0u);
}

} // namespace
} // namespace vintor
