/*
 * Builds a mask plane from a selection's coverage, and multiplies a layer's alpha by such a plane.
 * Both jobs first list the tiles involved, then hand one tile to each parallel index, so no two
 * workers write the same buffer or result slot. The set of tiles in a plane changes only outside
 * the parallel part: buffers are obtained before it, finished tiles are stored after it. An absent
 * mask tile stands for the mask's background level, which lets whole tiles be skipped or shared.
 */
#include "VintorEngine/Pixels/LayerMasks.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/SelectionMask.hpp"

#include <algorithm>
#include <vector>

namespace vintor::LayerMasks {

namespace {

// The keys of the tiles that meet r, row by row.
std::vector<TileKey> layerMaskKeys(const RectI& r) {
    std::vector<TileKey> keys;
    if (r.isEmpty()) return keys;
    // The right and bottom edges are exclusive, hence the - 1: with 256-pixel tiles, a right edge
    // of 512 ends in column 1, not 2. The shift rounds down, so x = -1 falls in column -1.
    const int64_t tx0 = r.x >> Tiles::shift, tx1 = (r.right() - 1) >> Tiles::shift;
    const int64_t ty0 = r.y >> Tiles::shift, ty1 = (r.bottom() - 1) >> Tiles::shift;
    keys.reserve(size_t((tx1 - tx0 + 1) * (ty1 - ty0 + 1)));
    for (int64_t ty = ty0; ty <= ty1; ++ty)
        for (int64_t tx = tx0; tx <= tx1; ++tx) keys.emplace_back(tx, ty);
    return keys;
}

// One tile's pixels under one mask tile (null: every level is solidLevel);
// false when every pixel came out clear.
bool layerMaskApplyTile(const uint32_t* src, const uint32_t* mask, int solidLevel, uint32_t* out) {
    uint32_t any = 0;
    for (int64_t i = 0; i < TileBuffer::area; ++i) {
        const uint32_t p = src[i];
        const int m = mask ? int(mask[i] & 255u) : solidLevel;
        const uint32_t a = uint32_t(maskedAlpha(int(p >> 24), m));
        // Alpha 128 under level 128 gives 64. Alpha 0 clears the colour bits too, otherwise
        // leftover colour would make an invisible tile count as non-empty.
        const uint32_t v = a == 0 ? 0u : (p & 0x00FFFFFFu) | a << 24;
        out[i] = v;
        any |= v;
    }
    return any != 0;
}

} // namespace

std::shared_ptr<Tiles> fromSelection(const Selection& selection, bool hide) {
    auto plane = std::make_shared<Tiles>(hide ? grey(255) : grey(0));
    const RectI b = selection.bounds();
    const std::vector<TileKey> keys = layerMaskKeys(b);
    if (keys.empty()) return plane;
    const std::vector<TileBuffer*> buffers = plane->writeMany(keys);
    parallelFor(int64_t(keys.size()), 1, [&](int64_t k) {
        TileBuffer* tile = buffers[size_t(k)];
        if (!tile) return;
        const int64_t ox = int64_t(keys[size_t(k)].tx) * Tiles::size, oy = int64_t(keys[size_t(k)].ty) * Tiles::size;
        const RectI r = b.intersect(RectI(ox, oy, Tiles::size, Tiles::size));
        for (int64_t y = r.y; y < r.bottom(); ++y) {
            const uint8_t* row = selection.a + y * selection.w;
            // Shifted back by ox so that out[x] takes the same x as row[x].
            uint32_t* out = tile->p + (y - oy) * Tiles::size - ox;
            for (int64_t x = r.x; x < r.right(); ++x) out[x] = grey(hide ? 255 - row[x] : row[x]);
        }
    });
    return plane;
}

std::shared_ptr<Tiles> applied(const Tiles& pixels, const Tiles& mask) {
    auto out = std::make_shared<Tiles>(0u);
    struct Source {
        TileKey key;
        const TileBuffer* px;
        // Set when the tile may be shared as it is.
        TilePtr whole;
    };
    std::vector<Source> sources;
    if (Px::a(pixels.background()) == 0) {
        pixels.forEach([&](int64_t tx, int64_t ty, const TilePtr& t) {
            sources.push_back({TileKey(tx, ty), t.get(), t});
        });
    } else {
        // A plane whose absent tiles read as a colour: every tile of its bounds counts.
        const TilePtr solid = TileBuffer::solid(pixels.background());
        for (const TileKey& key : layerMaskKeys(pixels.bounds())) {
            const TileBuffer* t = pixels.stored(key.tx, key.ty);
            sources.push_back({key, t ? t : solid.get(), t ? nullptr : solid});
        }
    }
    const int background = int(mask.background() & 255u);
    std::vector<TilePtr> results(sources.size());
    parallelFor(int64_t(sources.size()), 1, [&](int64_t k) {
        const Source& s = sources[size_t(k)];
        const TileView m = mask.read(s.key.tx, s.key.ty);
        // Fully hidden: the empty slot leaves the tile absent, which reads as clear in the result.
        if (!m && background == 0) return;
        if (!m && background == 255 && s.whole) {
            results[size_t(k)] = s.whole;
            return;
        }
        const TileView px(s.px);
        TilePtr tile = TileBuffer::uninitialized();
        if (layerMaskApplyTile(px.p, m ? m->p : nullptr, background, tile->p)) results[size_t(k)] = std::move(tile);
    });
    // Slots left null, hidden or entirely clear, are not stored.
    for (size_t k = 0; k < sources.size(); ++k)
        if (results[k]) out->put(sources[k].key.tx, sources[k].key.ty, std::move(results[k]));
    return out;
}

} // namespace vintor::LayerMasks
