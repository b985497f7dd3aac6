#pragma once

// Sparse pixel planes of 256 x 256 tiles shared copy-on-write, and the tile
// buffers they hold.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vintor {

// Tile planes

// A process-wide counter; the first value handed out is 1.
class Stamp {
public:
    int64_t next() { return counter.fetch_add(1, std::memory_order_relaxed) + 1; }

private:
    std::atomic<int64_t> counter{0};
};

struct TileKey {
    int32_t tx = 0;
    int32_t ty = 0;

    constexpr TileKey() = default;
    constexpr TileKey(int64_t tx, int64_t ty) : tx(int32_t(uint32_t(uint64_t(tx)))), ty(int32_t(uint32_t(uint64_t(ty)))) {}
    constexpr bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
    size_t operator()(const TileKey& k) const noexcept {
        uint64_t v = uint64_t(uint32_t(k.tx)) << 32 | uint32_t(k.ty);
        v ^= v >> 33;
        v *= 0xff51afd7ed558ccdull;
        v ^= v >> 33;
        return size_t(v);
    }
};

// One tile's 65,536 pixel words (or mask bytes in the low bits), row-major, stride 256.
class TileBuffer {
public:
    static constexpr int64_t area = 65536;

    static std::shared_ptr<TileBuffer> uninitialized();
    static std::shared_ptr<TileBuffer> filled(uint32_t c);
    static std::shared_ptr<TileBuffer> copyOf(const TileBuffer& t);
    // The shared read-only tile of one colour (at most 64 colours are cached).
    static std::shared_ptr<TileBuffer> solid(uint32_t c);
    // Like uninitialized, for the many fresh tiles of a file being read: from memory
    // blocks backed by huge pages, where the system allows it.
    static std::shared_ptr<TileBuffer> forReading();
    // Whether forReading takes buffers from outside the C library's heap (not in sanitizer builds).
    static bool outsideHeap();
    // Bytes of the buffers made by forReading outside the C library's heap alive now.
    static int64_t bytesHeld();
    // Released buffers are kept for reuse by uninitialized, filled and copyOf, up to this
    // many (none in sanitizer builds), so a big edit does not fault in fresh memory each time.
    static int64_t spareLimit();
    // Bytes of the released buffers kept for reuse now: heap memory nobody holds.
    static int64_t bytesSpare();

    bool all(uint32_t c) const;

    alignas(64) uint32_t p[area];
};

using TilePtr = std::shared_ptr<TileBuffer>;

struct TileEntry {
    int64_t tx;
    int64_t ty;
    TilePtr px;
};

// A sparse pixel plane of 256 x 256 tiles with copy-on-write sharing and
// process-wide unique versions. Pixel coordinates stay within the 32-bit range:
// writes beyond it are dropped (so tile keys never alias) and reads give the background.
class Tiles {
public:
    static constexpr int shift = 8;
    static constexpr int64_t size = 256;
    static constexpr int64_t low = 255;
    static constexpr int64_t area = 65536;
    // Tile columns and rows a plane can hold: pixels -2^31 ... 2^31 - 1.
    static constexpr int64_t minTile = -(int64_t(1) << 23);
    static constexpr int64_t maxTile = (int64_t(1) << 23) - 1;
    // The pixel rectangle every plane can hold.
    static constexpr RectI extent() { return {minTile * size, minTile * size, (maxTile - minTile + 1) * size, (maxTile - minTile + 1) * size}; }

    static Stamp& stamp();

    explicit Tiles(uint32_t background);

    uint32_t get(int64_t x, int64_t y) const;
    void set(int64_t x, int64_t y, uint32_t c);
    // The tile's buffer or null; the caller must not write into it.
    const TileBuffer* read(int64_t tx, int64_t ty) const;
    // A buffer of the tile the caller may write in place; always takes a new version.
    TileBuffer& write(int64_t tx, int64_t ty);
    // Like write for each key, with the copies of shared tiles and the fills of missing ones
    // made in parallel; a key beyond the plane's reach gives null.
    std::vector<TileBuffer*> writeMany(const std::vector<TileKey>& keys);
    // Like writeMany, but the buffers that would be copied or filled are left for the caller
    // to write whole, from sources[i] (the old buffer, or null for the background).
    std::vector<TileBuffer*> writeMany(const std::vector<TileKey>& keys, std::vector<TilePtr>& sources);
    void put(int64_t tx, int64_t ty, TilePtr t);
    void remove(int64_t tx, int64_t ty);
    void clear();
    void fill(const RectI& r, uint32_t c);
    std::shared_ptr<Bitmap32> readRect(const RectI& r) const;
    void writeRect(int64_t x, int64_t y, const Bitmap32& b);
    RectI bounds() const;
    RectI tileBounds() const;
    std::shared_ptr<Bitmap32> sampled(int64_t x, int64_t y, int64_t w, int64_t h, int64_t step) const;
    std::shared_ptr<Tiles> snapshot();
    std::shared_ptr<Tiles> moved(int64_t dx, int64_t dy);
    void trim();
    bool sameAs(const Tiles& o) const;
    RectI differenceFrom(const Tiles& o) const;
    // Bits set in mask stay; every other bit comes from o. body(tx, ty) is told of each tile written.
    template <class Body>
    void keepChannels(uint32_t mask, const Tiles& o, Body&& body);
    std::vector<TileEntry> all() const;
    std::vector<TileEntry> allSorted() const;
    std::vector<TilePtr> buffers() const;
    // Calls f(tx, ty, buffer) for every tile, in no fixed order, without copying the list.
    template <class F>
    void forEach(F&& f) const {
        for (const auto& [key, chunk] : *chunks)
            for (size_t i = 0; i < chunk->slots.size(); ++i)
                if (const TilePtr& t = chunk->slots[i])
                    f(int64_t(key.tx) * 16 + int64_t(i & chunkLow), int64_t(key.ty) * 16 + int64_t(i >> chunkShift), t);
    }
    int64_t count() const { return tileCount; }
    int64_t bytes() const { return count() * area * 4; }

    uint32_t background() const { return bg; }
    // A new background changes what absent pixels read as, so it is a change like any other.
    void setBackground(uint32_t c);
    int64_t version() const { return ver; }

    static constexpr bool holds(int64_t tx, int64_t ty) {
        return tx >= minTile && tx <= maxTile && ty >= minTile && ty <= maxTile;
    }

private:
    // Tiles are kept in chunks of 16 x 16. A snapshot shares the chunk table, and a change
    // copies only the table and the one chunk it touches, so neither costs anything in
    // proportion to the plane.
    static constexpr int chunkShift = 4;
    static constexpr int64_t chunkLow = 15;
    struct Chunk {
        std::array<TilePtr, 256> slots;
        int count = 0;
    };
    using ChunkPtr = std::shared_ptr<Chunk>;
    using ChunkMap = std::unordered_map<TileKey, ChunkPtr, TileKeyHash>;

    static TileKey chunkOf(int64_t tx, int64_t ty) { return TileKey(tx >> chunkShift, ty >> chunkShift); }
    static size_t slotOf(int64_t tx, int64_t ty) { return size_t((ty & chunkLow) << chunkShift | (tx & chunkLow)); }

    void bump() { ver = stamp().next(); }
    void giveAway() { owned.clear(); }
    const TilePtr* find(int64_t tx, int64_t ty) const;
    // The chunk of a tile, made unshared (and made, when missing) for changing.
    Chunk& chunkForChange(int64_t tx, int64_t ty);
    // Stores a buffer this plane did not make.
    void store(int64_t tx, int64_t ty, TilePtr t);
    void erase(int64_t tx, int64_t ty);
    template <class F>
    void forEachChange(const Tiles& o, F&& f) const;
    std::vector<TileKey> keepChannelKeys(const Tiles& o) const;
    void keepChannelsTile(uint32_t mask, const Tiles& o, TileKey key);

    std::shared_ptr<ChunkMap> chunks;
    int64_t tileCount = 0;
    // Keys whose buffers this plane made since it last gave its tiles away: the only
    // buffers it writes in place.
    std::unordered_set<TileKey, TileKeyHash> owned;
    uint32_t bg;
    int64_t ver;
};

template <class Body>
void Tiles::keepChannels(uint32_t mask, const Tiles& o, Body&& body) {
    for (TileKey key : keepChannelKeys(o)) {
        keepChannelsTile(mask, o, key);
        body(int64_t(key.tx), int64_t(key.ty));
    }
}

} // namespace vintor
