// The magic wand read straight from a plane's tiles gives what it gives on a
// copy of the same pixels: across tile seams, over missing tiles and at the
// ragged right and bottom edges of a canvas that is no whole number of tiles;
// and clearing through its soft region, tile by tile, lowers alpha by coverage.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vintor;

namespace {

// Stripes and blobs over two tiles' width, leaving the tiles right of x = 512 and
// below y = 256 unwritten (they read as the background).
Tiles wandTilesPlane(uint32_t background) {
    Tiles plane(background);
    Bitmap32 b(512, 256);
    for (int64_t y = 0; y < 256; ++y)
        for (int64_t x = 0; x < 512; ++x) {
            const bool blob = ((x / 37 + y / 29) % 3) == 0;
            const uint32_t alpha = (x % 97 == 0) ? 0x80u : 0xFFu;
            const uint32_t grey = blob ? 40u + uint32_t(x % 9) : 200u - uint32_t(y % 13);
            b.px[y * 512 + x] = alpha << 24 | grey * 0x010101u;
        }
    plane.writeRect(0, 0, b);
    return plane;
}

} // namespace

TEST(WandTiles, MatchesTheWandOnACopyOfThePixels) {
    struct Case {
        const char* name;
        uint32_t background;
        int64_t x, y, tolerance;
        bool contiguous;
    };
    const Case cases[] = {
        {"contiguous in a blob", 0, 3, 3, 8, true},
        {"contiguous across the seam", 0, 255, 100, 40, true},
        {"everywhere", 0, 3, 3, 8, false},
        {"from the missing tiles", 0, 700, 300, 0, true},
        {"opaque background, everywhere", 0xFFC8C8C8u, 300, 10, 12, false},
        {"opaque background, contiguous", 0xFFC8C8C8u, 300, 10, 12, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Tiles plane = wandTilesPlane(k.background);
        const int64_t w = 777, h = 301;
        const auto copy = plane.readRect(RectI(0, 0, w, h));
        const SelectionPtr want = Select::magicWand(*copy, k.x, k.y, k.tolerance, k.contiguous, true);
        const SelectionPtr got = Select::magicWand(plane, w, h, k.x, k.y, k.tolerance, k.contiguous, true);
        ASSERT_EQ(bool(want), bool(got));
        if (!want) continue;
        ASSERT_EQ(got->w, w);
        ASSERT_EQ(got->h, h);
        EXPECT_TRUE(std::equal(got->a, got->a + w * h, want->a));
    }
    const Tiles plane = wandTilesPlane(0);
    EXPECT_EQ(Select::magicWand(plane, 100, 100, 100, 0, 8, true, true), nullptr) << "off the canvas";
    EXPECT_EQ(Select::magicWand(plane, 0, 100, 0, 0, 8, true, true), nullptr) << "no canvas";
}

TEST(WandTiles, ClearingThroughTheRegionLowersAlphaByCoverageAcrossTiles) {
    Tiles plane = wandTilesPlane(0);
    const Tiles before = wandTilesPlane(0);
    const int64_t w = 777, h = 301;
    const SelectionPtr region = Select::feather(Select::magicWand(plane, w, h, 255, 100, 40, true, true), 3);
    ASSERT_TRUE(region);
    const RectI changed = Ops::clear(plane, RectI(0, 0, w, h), region, 0);
    EXPECT_EQ(changed, region->bounds());
    int64_t soft = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int c = region->a[y * w + x];
            const uint32_t was = before.get(x, y);
            const int alpha = Px::div255(int(was >> 24) * (255 - c));
            const uint32_t want = alpha == 0 ? 0u : (was & 0x00FFFFFFu) | uint32_t(alpha) << 24;
            soft += c > 0 && c < 255;
            ASSERT_EQ(plane.get(x, y), want) << x << "," << y;
        }
    EXPECT_GT(soft, 0) << "the region has a soft edge to check";
    EXPECT_EQ(plane.read(2, 0), nullptr) << "a missing tile of a layer stays missing";
}
