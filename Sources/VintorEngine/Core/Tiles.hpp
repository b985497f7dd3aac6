#pragma once

// Sparse pixel planes of 256 x 256 tiles shared copy-on-write, and the tile
// buffers they hold.
//
// How a tile's memory is held. The grid, keys, versions and sharing are those of every
// plane; what a buffer holds is one of two layouts:
// - full: all 65,536 words, row-major at stride 256, as every plane operation, filter and
//   the native file see a tile;
// - boxed: only the words of one rectangle of the tile, at stride of its width, with one
//   word that every pixel outside it reads as. A tile keeps a box while the box is at most
//   half the tile; past that it is full.
// Chosen by measuring the pictures that cost most, many small layers: 20,000 layers of
// 16 x 16 at random places hold 20 MB of pixels. Whole tiles held 5.8 GB of them; 64 x 64
// tiles under the grid would hold about 490 MB (a piece lies in 1.5 of them on average, of
// 16 KB each), 32 x 32 ones 180 MB, and 32,767 one-pixel layers 134 MB in those against
// 128 KB of pixels; a box holds exactly the pixels, one buffer per tile as before, so
// sharing, the tile table and the native file's entries stay as they were. The hot paths
// over big pictures meet only full tiles and read them through p as before. Code that reads
// every word of a tile asks for a TileView, which spreads a boxed tile out for as long as it
// is held; code that can use the box (the compositor, file readers and writers, bounds,
// reads of rectangles) reads the stored buffer. A write through write() makes the tile full;
// set, fill and writeRect grow the box only as far as the words they write that differ from
// the outside word.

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

class TileBuffer;
using TilePtr = std::shared_ptr<TileBuffer>;

// One tile's pixels. A full tile holds all 65,536 words (or mask bytes in the low bits),
// row-major, stride 256, at p. A boxed tile holds only the words of a rectangle of the tile
// (its box, row-major, stride box().w) and every pixel outside the box reads as one word,
// outside(); its p is null, so code that has not asked which it holds cannot misread it.
class TileBuffer {
public:
    static constexpr int64_t area = 65536;
    static constexpr int64_t fullBytes = area * 4;

    static TilePtr uninitialized();
    static TilePtr filled(uint32_t c);
    // A copy with the same layout (full or boxed) and words.
    static TilePtr copyOf(const TileBuffer& t);
    // The shared read-only tile of one colour (at most 64 colours are cached).
    static TilePtr solid(uint32_t c);
    // Like uninitialized, for the many fresh tiles of a file being read: from memory
    // blocks backed by huge pages, where the system allows it.
    static TilePtr forReading();
    // A tile holding only the words of box (inside the tile square at the origin; may be
    // empty), which are undefined; every other pixel reads as outside.
    static TilePtr boxed(const RectI& box, uint32_t outside);
    // A full tile in as few bytes as suits it: a boxed copy around the words that differ
    // from outside when that box is small, else the tile itself.
    static TilePtr fit(TilePtr t, uint32_t outside);
    // The same for 65,536 words held elsewhere whose contentBox is box, copied into a new
    // tile (a full one from forReading).
    static TilePtr fitted(const uint32_t* words, uint32_t outside, const RectI& box);
    // The smallest box holding every word of the 65,536 that differs from outside.
    static RectI contentBox(const uint32_t* words, uint32_t outside);
    // Whether a box is small enough to keep boxed rather than full.
    static bool keepsBoxed(const RectI& box) { return box.w * box.h <= area / 2; }
    // Whether forReading takes buffers from outside the C library's heap (not in sanitizer builds).
    static bool outsideHeap();
    // Bytes of the buffers made by forReading outside the C library's heap alive now.
    static int64_t bytesHeld();
    // Released buffers are kept for reuse by uninitialized, filled and copyOf, up to this
    // many (none in sanitizer builds), so a big edit does not fault in fresh memory each time.
    static int64_t spareLimit();
    // Bytes of the released buffers kept for reuse now: heap memory nobody holds.
    static int64_t bytesSpare();

    TileBuffer(const TileBuffer&) = delete;
    TileBuffer& operator=(const TileBuffer&) = delete;
    ~TileBuffer();

    bool isFull() const { return p != nullptr; }
    // The rectangle of the tile whose words are held: the whole square when full.
    RectI box() const { return RectI(bx, by, bw, bh); }
    // What pixels outside the box read as (never read in a full tile).
    uint32_t outside() const { return out; }
    // The word at (x, y) of the tile, 0 <= x, y < 256.
    uint32_t at(int64_t x, int64_t y) const {
        if (p) return p[y * 256 + x];
        return x >= bx && x < bx + bw && y >= by && y < by + bh ? words[(y - by) * bw + (x - bx)] : out;
    }
    // The held word at (x, y), which lies in the box.
    uint32_t& held(int64_t x, int64_t y) { return words[(y - by) * bw + (x - bx)]; }
    // The held words of row y (inside the box) from the box's left edge.
    const uint32_t* boxRow(int64_t y) const { return words + (y - by) * bw; }
    uint32_t* boxRow(int64_t y) { return words + (y - by) * bw; }
    // Copies n words of row y from column x into dst, outside words included.
    void copyRow(int64_t y, int64_t x, int64_t n, uint32_t* dst) const;
    // All 65,536 words, stride 256, into dst.
    void expand(uint32_t* dst) const;
    // Bytes of pixel memory this buffer holds.
    int64_t heldBytes() const { return int64_t(bw) * bh * 4; }
    bool all(uint32_t c) const;

    // Full tiles only: the 65,536 words. Null in a boxed tile.
    uint32_t* p = nullptr;

private:
    enum class Memory : uint8_t { spare, block, heap };
    struct Made {};

public:
    TileBuffer(Made, uint32_t* words, Memory memory, const RectI& box, uint32_t outside);

private:
    uint32_t* words;
    Memory memory;
    int16_t bx, by, bw, bh;
    uint32_t out;
};

// A tile's pixels read as 65,536 words at p, stride 256: a full tile's own words, or a boxed
// tile spread out into a buffer the view holds. For code that reads every word; code that
// can use the box reads the stored buffer (Tiles::stored) instead.
class TileView {
public:
    TileView() = default;
    explicit TileView(const TileBuffer* t);
    explicit operator bool() const { return tile != nullptr; }
    const TileView* operator->() const { return this; }

    const uint32_t* p = nullptr;

private:
    const TileBuffer* tile = nullptr;
    TilePtr spread;
};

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
    // The tile's pixels as 65,536 words, or an empty view; the caller must not write into them.
    TileView read(int64_t tx, int64_t ty) const { return TileView(stored(tx, ty)); }
    // The tile's buffer as stored (full or boxed) or null; the caller must not write into it.
    const TileBuffer* stored(int64_t tx, int64_t ty) const;
    // A full buffer of the tile the caller may write in place; always takes a new version.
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
    // The tiles of all() that o does not hold at the same place, passing over the
    // chunks the two share whole (a snapshot and its plane after one change).
    std::vector<TileEntry> allNotIn(const Tiles& o) const;
    std::vector<TileEntry> allSorted() const;
    std::vector<TilePtr> buffers() const;
    // Calls f(tx, ty, buffer) for every tile, in no fixed order, without copying the list.
    template <class F>
    void forEach(F&& f) const {
        for (const auto& [key, chunk] : *chunks)
            for (size_t i = 0; i < chunk->slots.size(); ++i)
                if (const TilePtr& t = chunk->slots[i])
                    f(int64_t(key.tx) * chunkSide + int64_t(i & chunkLow), int64_t(key.ty) * chunkSide + int64_t(i >> chunkShift), t);
    }
    int64_t count() const { return tileCount; }
    // Bytes of pixel memory the plane's buffers hold (shared ones counted in every plane).
    int64_t bytes() const { return held; }

    uint32_t background() const { return bg; }
    // A new background changes what absent pixels read as, so it is a change like any other.
    void setBackground(uint32_t c);
    int64_t version() const { return ver; }

    static constexpr bool holds(int64_t tx, int64_t ty) {
        return tx >= minTile && tx <= maxTile && ty >= minTile && ty <= maxTile;
    }

private:
    // Tiles are kept in chunks of 8 x 8. A snapshot shares the chunk table, and a change
    // copies only the table and the one chunk it touches, so neither costs anything in
    // proportion to the plane. A chunk's 1 KB of slots is most of what a one-pixel layer
    // costs, so chunks stay small.
    static constexpr int chunkShift = 3;
    static constexpr int64_t chunkSide = int64_t(1) << chunkShift;
    static constexpr int64_t chunkLow = chunkSide - 1;
    struct Chunk {
        std::array<TilePtr, size_t(chunkSide * chunkSide)> slots;
        int count = 0;
    };
    using ChunkPtr = std::shared_ptr<Chunk>;
    using ChunkMap = std::unordered_map<TileKey, ChunkPtr, TileKeyHash>;

    static TileKey chunkOf(int64_t tx, int64_t ty) { return TileKey(tx >> chunkShift, ty >> chunkShift); }
    static size_t slotOf(int64_t tx, int64_t ty) { return size_t((ty & chunkLow) << chunkShift | (tx & chunkLow)); }

    void bump() { ver = stamp().next(); }
    // A buffer of the tile the caller may write in place whose box holds at least the
    // tile-local rectangle r (full when the box would be big); always takes a new version.
    TileBuffer& writeBox(int64_t tx, int64_t ty, const RectI& r);
    void giveAway() { owned.clear(); }
    const TilePtr* find(int64_t tx, int64_t ty) const;
    // The chunk of a tile, made unshared (and made, when missing) for changing.
    Chunk& chunkForChange(int64_t tx, int64_t ty);
    // Stores a buffer this plane did not make.
    void store(int64_t tx, int64_t ty, TilePtr t);
    // Puts t in a slot, keeping the count of tiles and bytes.
    void place(Chunk& c, TilePtr& slot, TilePtr t, int64_t tx, int64_t ty);
    void erase(int64_t tx, int64_t ty);
    template <class F>
    void forEachChange(const Tiles& o, F&& f) const;
    std::vector<TileKey> keepChannelKeys(const Tiles& o) const;
    void keepChannelsTile(uint32_t mask, const Tiles& o, TileKey key);

    std::shared_ptr<ChunkMap> chunks;
    int64_t tileCount = 0;
    int64_t held = 0;
    // Tile columns and rows every tile lies within (never shrinks until clear): the
    // compositor asks each of many small layers for tiles it mostly lacks.
    int64_t reachX0 = INT64_MAX, reachY0 = INT64_MAX, reachX1 = INT64_MIN, reachY1 = INT64_MIN;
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
