// A plane's tiles that another plane does not hold at the same place: the same
// tiles as all() filtered tile by tile, whatever the two share.
#include "VintorEngine/Core/Tiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

using namespace vintor;

namespace {

using TilesSeen = std::vector<std::tuple<int64_t, int64_t, const TileBuffer*>>;

TilesSeen tilesSorted(std::vector<TileEntry> entries) {
    TilesSeen out;
    for (const TileEntry& e : entries) out.emplace_back(e.tx, e.ty, e.px.get());
    std::sort(out.begin(), out.end());
    return out;
}

// The reference: every tile, less those o stores at the same place.
TilesSeen tilesNotInByHand(const Tiles& plane, const Tiles& o) {
    std::vector<TileEntry> kept;
    for (TileEntry& e : plane.all())
        if (o.stored(e.tx, e.ty) != e.px.get()) kept.push_back(std::move(e));
    return tilesSorted(std::move(kept));
}

Bitmap32 tilesPatch(int64_t w, int64_t h, uint32_t seed) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b.row(y)[x] = 0xFF000000u | (uint32_t(x * 7 + y * 13) * 2654435761u ^ seed) >> 8;
    return b;
}

// A plane over several chunks, negative places included.
std::shared_ptr<Tiles> tilesWide() {
    auto plane = std::make_shared<Tiles>(0u);
    plane->writeRect(-300, -40, tilesPatch(2600, 700, 1));
    plane->writeRect(2200, 2100, tilesPatch(300, 300, 2));
    return plane;
}

} // namespace

TEST(Tiles, AllNotInMatchesTheTileByTileFilter) {
    const auto plane = tilesWide();
    ASSERT_GT(plane->count(), 20);

    // A snapshot shares every chunk: nothing differs.
    const auto before = plane->snapshot();
    EXPECT_TRUE(plane->allNotIn(*before).empty());
    EXPECT_TRUE(plane->allNotIn(*plane).empty());

    // One change inside one tile, then changes over a chunk's edge and far off.
    plane->writeRect(10, 10, tilesPatch(20, 20, 3));
    EXPECT_EQ(tilesSorted(plane->allNotIn(*before)), tilesNotInByHand(*plane, *before));
    EXPECT_EQ(tilesSorted(plane->allNotIn(*before)).size(), 1u);
    plane->writeRect(2000, 200, tilesPatch(200, 200, 4));
    plane->writeRect(-2100, 3000, tilesPatch(30, 30, 5));
    EXPECT_EQ(tilesSorted(plane->allNotIn(*before)), tilesNotInByHand(*plane, *before));
    // The other way round: tiles only the older plane holds, or holds otherwise.
    EXPECT_EQ(tilesSorted(before->allNotIn(*plane)), tilesNotInByHand(*before, *plane));

    // Against an empty plane and one of the same pixels in buffers of its own.
    const Tiles empty(0u);
    EXPECT_EQ(tilesSorted(plane->allNotIn(empty)), tilesSorted(plane->all()));
    EXPECT_TRUE(empty.allNotIn(*plane).empty());
    auto twin = tilesWide();
    EXPECT_EQ(tilesSorted(twin->allNotIn(*tilesWide())), tilesSorted(twin->all()));
}

TEST(Tiles, AllNotInPassesOverTilesClearedSinceTheSnapshot) {
    const auto plane = tilesWide();
    const auto before = plane->snapshot();
    // Cleared to the background, the tiles may go or stay as a box of nothing.
    plane->fill(RectI(0, 0, 512, 512), 0u);
    plane->writeRect(600, 100, tilesPatch(50, 50, 6));
    EXPECT_EQ(tilesSorted(plane->allNotIn(*before)), tilesNotInByHand(*plane, *before));
    EXPECT_EQ(tilesSorted(before->allNotIn(*plane)), tilesNotInByHand(*before, *plane));
}
