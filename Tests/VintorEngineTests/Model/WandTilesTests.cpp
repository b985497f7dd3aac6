// The magic wand read straight from a plane's tiles gives what it gives on a
// copy of the same pixels: across tile seams, over missing tiles and at the
// ragged right and bottom edges of a canvas that is no whole number of tiles;
// and clearing through its soft region, tile by tile, lowers alpha by coverage.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
    EXPECT_EQ(plane.stored(2, 0), nullptr) << "a missing tile of a layer stays missing";
}

// Everywhere mode, pixel by pixel: the largest channel difference against the tolerance,
// in runs of equal differences on both sides of every tolerance edge (so whole blocks of
// pixels fall on one side), with half-transparent pixels in one run (alpha weighs in) and a
// row that is no whole number of blocks.
TEST(WandTiles, EverywhereJudgesEachPixelByItsLargestDifference) {
    const uint32_t seed = Px::pack(255, 0, 0, 0);
    const int64_t w = 301;
    const int runs[] = {0, 1, 15, 16, 17, 31, 32, 33, 40, 41, 99, 100, 127, 128, 200, 254, 255};
    auto translucent = [](int64_t x) { return x / 16 == 5 && x % 7 == 3; };
    Bitmap32 b(w, 2);
    for (int64_t y = 0; y < 2; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Odd runs end on a pixel one further off.
            const int64_t run = x / 16;
            const int d = std::min(255, runs[run % 17] + ((run % 2 == 1 && x % 16 == 15) ? 1 : 0));
            // The largest difference in one channel, a smaller one in another.
            int c[3] = {0, 0, 0};
            c[x % 3] = d;
            c[(x + 1) % 3] = d / 2;
            b.px[y * w + x] = Px::pack(translucent(x) ? 128 : 255, c[0], c[1], c[2]);
        }
    b.px[0] = seed;
    auto difference = [&](int64_t x) {
        const uint32_t p = b.px[x];
        const int d = std::max({Px::r(p), Px::g(p), Px::b(p)});
        return translucent(x) ? std::max(127, d) : d;
    };
    for (int64_t tolerance : {0, 1, 15, 16, 32, 99, 127, 200, 254, 255}) {
        SCOPED_TRACE(tolerance);
        const SelectionPtr hard = Select::magicWand(b, 0, 0, tolerance, false, false);
        const SelectionPtr soft = Select::magicWand(b, 0, 0, tolerance, false, true);
        ASSERT_TRUE(hard);
        ASSERT_TRUE(soft);
        const int64_t band = std::max<int64_t>(1, tolerance / 4);
        for (int64_t y = 0; y < 2; ++y)
            for (int64_t x = 0; x < w; ++x) {
                const int64_t d = difference(x);
                const uint8_t h = hard->a[y * w + x], s = soft->a[y * w + x];
                EXPECT_EQ(h, d <= tolerance ? 255 : 0) << x;
                if (d <= tolerance) EXPECT_EQ(s, 255) << x;
                else if (d > tolerance + band) EXPECT_EQ(s, 0) << x;
                else EXPECT_TRUE(s > 0 && s < 255) << x;
            }
    }
}

// Clearing tiles shared with a snapshot copies them as it clears: the snapshot keeps every
// pixel, and the plane keeps every pixel outside the cleared part of each tile, on a layer
// plane and on a filled one (whose missing tiles read as its background).
TEST(WandTiles, ClearingSharedTilesKeepsTheSnapshotAndEveryPixelOutside) {
    for (const uint32_t background : {0u, 0xFF336699u}) {
        SCOPED_TRACE(background);
        Tiles plane = wandTilesPlane(background);
        const auto snap = plane.snapshot();
        const int64_t w = 700, h = 300;
        auto region = std::make_shared<Selection>(w, h);
        for (int64_t y = 200; y < 280; ++y)
            for (int64_t x = 100; x < 600; ++x) region->a[y * w + x] = uint8_t(x % 3 == 0 ? 0 : x % 3 == 1 ? 255 : 100);
        const RectI changed = Ops::clear(plane, RectI(0, 0, w, h), region, background);
        EXPECT_FALSE(changed.isEmpty());
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < 800; ++x) {
                const uint32_t before = snap->get(x, y), after = plane.get(x, y);
                const bool inside = x >= 100 && x < 600 && y >= 200 && y < 280;
                if (!inside || x % 3 == 0) {
                    ASSERT_EQ(after, before) << x << "," << y;
                } else if (x % 3 == 1) {
                    ASSERT_EQ(after, background) << x << "," << y;
                }
            }
        const Tiles fresh = wandTilesPlane(background);
        for (int64_t y = 0; y < h; y += 7)
            for (int64_t x = 0; x < 800; x += 5) ASSERT_EQ(snap->get(x, y), fresh.get(x, y)) << x << "," << y;
    }
}

// The one-pass Magic Eraser gives the pixels and the changed rectangle that clearing
// through the everywhere wand gives: on canvases that end inside a stored tile (whose
// pixels beyond the canvas stay as they were) and over missing tiles; and a tile the
// wand does not reach keeps the buffer the history shares.
TEST(WandTiles, OnePassEraseMatchesClearingThroughTheWand) {
    struct Case {
        const char* name;
        int64_t w, h, x, y, tolerance;
        bool antialias;
    };
    const Case cases[] = {
        {"soft, whole tiles and more", 777, 301, 3, 3, 8, true},
        {"hard, across the seam", 777, 301, 255, 100, 40, false},
        {"canvas ending inside the tiles", 300, 200, 3, 3, 8, true},
        {"half-transparent seed", 300, 200, 97, 5, 30, true},
        {"seed on a missing tile", 777, 301, 700, 300, 0, true},
        {"exact colour only", 777, 301, 10, 250, 0, false},
    };
    int64_t unreachedTiles = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tiles fused = wandTilesPlane(0);
        Tiles plain = wandTilesPlane(0);
        const std::shared_ptr<Tiles> before = fused.snapshot();
        const RectI changed = Select::magicErase(fused, k.w, k.h, k.x, k.y, k.tolerance, k.antialias);
        const SelectionPtr region = Select::magicWand(plain, k.w, k.h, k.x, k.y, k.tolerance, false, k.antialias);
        ASSERT_TRUE(region);
        EXPECT_EQ(changed, Ops::clear(plain, RectI(0, 0, k.w, k.h), region, 0));
        for (int64_t y = 0; y < 256; ++y)
            for (int64_t x = 0; x < 512; ++x) ASSERT_EQ(fused.get(x, y), plain.get(x, y)) << x << "," << y;
        for (int64_t tx = 0; tx < 2; ++tx) {
            bool reached = false;
            for (int64_t y = 0; y < std::min<int64_t>(k.h, 256); ++y)
                for (int64_t x = tx * 256; x < std::min<int64_t>(k.w, tx * 256 + 256); ++x)
                    reached = reached || region->a[y * k.w + x] != 0;
            if (!reached) {
                ++unreachedTiles;
                EXPECT_EQ(fused.stored(tx, 0), before->stored(tx, 0)) << "tile " << tx << " stays shared";
            }
        }
        EXPECT_EQ(fused.stored(2, 0), nullptr) << "a missing tile stays missing";
    }
    EXPECT_GT(unreachedTiles, 0) << "some case leaves a stored tile unreached";
    Tiles plane = wandTilesPlane(0);
    EXPECT_TRUE(Select::magicErase(plane, 777, 301, 777, 0, 8, true).isEmpty()) << "off the canvas";
}
