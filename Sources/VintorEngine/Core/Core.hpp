#pragma once

// The raster vocabulary of the engine: pixel words, safe float-to-integer
// conversions, integer rectangles, bitmaps, shared buffers, tiled planes,
// cancellation and the parallel loop.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vintor {

// MARK: - Pixels

// A pixel is 0xAARRGGBB with straight (not premultiplied) alpha.
namespace Px {

constexpr int a(uint32_t p) { return int(p >> 24); }
constexpr int r(uint32_t p) { return int((p >> 16) & 255); }
constexpr int g(uint32_t p) { return int((p >> 8) & 255); }
constexpr int b(uint32_t p) { return int(p & 255); }

// Arguments are channel values 0-255; callers clamp first.
constexpr uint32_t rgb(int r, int g, int b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
constexpr uint32_t pack(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}
constexpr uint32_t gray(int v) { return rgb(v, v, v); }

constexpr int lum(uint32_t p) { return (77 * r(p) + 150 * g(p) + 29 * b(p) + 128) >> 8; }

// Rounding division by 255; exact for 0 <= x <= 65025.
constexpr int div255(int x) { return ((x + 128) + ((x + 128) >> 8)) >> 8; }

constexpr int clamp(int64_t x) { return x <= 0 ? 0 : x >= 255 ? 255 : int(x); }
constexpr int clamp(int x) { return x <= 0 ? 0 : x >= 255 ? 255 : x; }
// NaN fails "x > 0" and so gives 0.
inline int clamp(double x) { return !(x > 0.0) ? 0 : x >= 255.0 ? 255 : int(x + 0.5); }
inline int clamp(float x) { return !(x > 0.0f) ? 0 : x >= 255.0f ? 255 : int(x + 0.5f); }

// Source-over of src onto dst with an extra opacity 0-255.
constexpr uint32_t over(uint32_t dst, uint32_t src, int opacity) {
    int sa = div255(opacity * a(src));
    if (sa == 0) return dst;
    int da = a(dst);
    if (da == 255) {
        int ia = 255 - sa;
        return pack(255, div255(sa * r(src) + ia * r(dst)), div255(sa * g(src) + ia * g(dst)),
                    div255(sa * b(src) + ia * b(dst)));
    }
    if (da == 0) return (src & 0x00FFFFFFu) | uint32_t(sa) << 24;
    int db = div255((255 - sa) * da);
    int oa = sa + db;
    int half = oa / 2;
    return pack(oa, (sa * r(src) + db * r(dst) + half) / oa, (sa * g(src) + db * g(dst) + half) / oa,
                (sa * b(src) + db * b(dst) + half) / oa);
}

// Alpha-weighted mix; t is the weight of b (0-255).
constexpr uint32_t mix(uint32_t pa, uint32_t pb, int t) {
    if (t <= 0) return pa;
    if (t >= 255) return pb;
    int wa = a(pa) * (255 - t);
    int wb = a(pb) * t;
    int s = wa + wb;
    if (s == 0) return 0;
    int half = s / 2;
    return pack(div255(s), (r(pa) * wa + r(pb) * wb + half) / s, (g(pa) * wa + g(pb) * wb + half) / s,
                (b(pa) * wa + b(pb) * wb + half) / s);
}

constexpr uint32_t premultiply(uint32_t p) {
    int al = a(p);
    if (al == 255) return p;
    if (al == 0) return 0;
    return pack(al, div255(r(p) * al), div255(g(p) * al), div255(b(p) * al));
}

constexpr uint32_t unpremultiply(uint32_t p) {
    int al = a(p);
    if (al == 255) return p;
    if (al == 0) return 0;
    auto un = [al](int c) { int v = (c * 255 + al / 2) / al; return v < 255 ? v : 255; };
    return pack(al, un(r(p)), un(g(p)), un(b(p)));
}

} // namespace Px

// MARK: - Float to integer

// Conversions that cannot fail: NaN gives 0 and magnitudes are capped at 4e15.
constexpr int64_t intLimit = 4'000'000'000'000'000;

inline int64_t toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(intLimit)) return intLimit;
    if (v <= -double(intLimit)) return -intLimit;
    return int64_t(v);
}
inline int64_t floorInt(double v) { return toInt(std::floor(v)); }
inline int64_t ceilInt(double v) { return toInt(std::ceil(v)); }
// Ties go to even (the default rounding mode).
inline int64_t roundInt(double v) { return toInt(std::nearbyint(v)); }

// MARK: - Number text

// A whole number in decimal, whatever the locale.
std::string decimal(int64_t v);
// v with exactly `decimals` digits after a point (correctly rounded), whatever the locale.
std::string fixedDecimals(double v, int decimals);
// "Cannot write <name>: <the system's reason for code>." as a failed save tells it.
std::string cannotWriteSentence(const std::string& name, int code);

// MARK: - UTF-8

// Length of the well-formed UTF-8 sequence at s[i] (lead byte >= 0x80), or,
// when it is ill-formed, minus the length of its maximal valid prefix (at
// least one byte), which is replaced as a whole.
int utf8Sequence(std::string_view s, size_t i);
// s with each maximal ill-formed run replaced by U+FFFD.
std::string validUTF8(std::string_view s);

// MARK: - Rectangles

struct RectI {
    int64_t x = 0;
    int64_t y = 0;
    int64_t w = 0;
    int64_t h = 0;

    constexpr RectI() = default;
    constexpr RectI(int64_t x, int64_t y, int64_t w, int64_t h) : x(x), y(y), w(w), h(h) {}

    static constexpr RectI empty() { return {}; }
    static constexpr RectI ltrb(int64_t l, int64_t t, int64_t r, int64_t b) { return {l, t, r - l, b - t}; }

    constexpr int64_t right() const { return x + w; }
    constexpr int64_t bottom() const { return y + h; }
    constexpr bool isEmpty() const { return w < 1 || h < 1; }
    constexpr int64_t area() const { return isEmpty() ? 0 : w * h; }
    constexpr bool contains(int64_t px, int64_t py) const {
        return x <= px && px < x + w && y <= py && py < y + h;
    }
    constexpr RectI inflate(int64_t d) const { return isEmpty() ? *this : RectI(x - d, y - d, w + 2 * d, h + 2 * d); }
    constexpr RectI offset(int64_t dx, int64_t dy) const { return {x + dx, y + dy, w, h}; }
    constexpr RectI intersect(const RectI& o) const {
        int64_t l = x > o.x ? x : o.x, t = y > o.y ? y : o.y;
        int64_t r = right() < o.right() ? right() : o.right();
        int64_t b = bottom() < o.bottom() ? bottom() : o.bottom();
        return (l >= r || t >= b) ? RectI() : RectI(l, t, r - l, b - t);
    }
    // `union` is a C++ keyword.
    constexpr RectI unionWith(const RectI& o) const {
        if (o.isEmpty()) return *this;
        if (isEmpty()) return o;
        int64_t l = x < o.x ? x : o.x, t = y < o.y ? y : o.y;
        int64_t r = right() > o.right() ? right() : o.right();
        int64_t b = bottom() > o.bottom() ? bottom() : o.bottom();
        return {l, t, r - l, b - t};
    }
    std::string description() const;

    constexpr bool operator==(const RectI&) const = default;
};

struct RectIHash {
    size_t operator()(const RectI& r) const noexcept;
};

// MARK: - Bitmaps and shared buffers

namespace detail {
// Zeroed block of n elements of the given size (at least one); throws std::bad_alloc on overflow or failure.
void* allocateZeroed(int64_t count, size_t elementSize);
// The same, its bytes left as they come: only for a maker that writes every one.
void* allocateUnfilled(int64_t count, size_t elementSize);
int64_t checkedArea(int64_t w, int64_t h);
// Has the C library keep freed large blocks for reuse rather than hand them back to the
// system; done once, before the first big block, so a decoded picture's memory serves the
// edits that follow. Later calls do nothing.
void tuneHeap();
struct FreeDeleter {
    void operator()(void* p) const noexcept;
};
} // namespace detail

// A dense w x h block of straight-alpha pixels, row-major, zeroed when made.
// Shared by reference without copy-on-write: clone() makes an independent copy.
class Bitmap32 {
public:
    Bitmap32(int64_t w, int64_t h);
    Bitmap32(int64_t w, int64_t h, const std::vector<uint32_t>& pixels);
    // Its pixels left as they come: only for a maker that writes every one.
    struct Unfilled {};
    Bitmap32(int64_t w, int64_t h, Unfilled);

    int64_t w;
    int64_t h;
    uint32_t* px;

    int64_t count() const { return w * h; }
    uint32_t& operator()(int64_t x, int64_t y) { return px[y * w + x]; }
    uint32_t operator()(int64_t x, int64_t y) const { return px[y * w + x]; }
    uint32_t* row(int64_t y) { return px + y * w; }
    const uint32_t* row(int64_t y) const { return px + y * w; }
    // Edge pixels repeat outward; the bitmap is at least 1 x 1.
    uint32_t clamped(int64_t x, int64_t y) const {
        x = x < 0 ? 0 : x > w - 1 ? w - 1 : x;
        y = y < 0 ? 0 : y > h - 1 ? h - 1 : y;
        return px[y * w + x];
    }
    std::vector<uint32_t> pixels() const { return std::vector<uint32_t>(px, px + count()); }
    void fill(uint32_t c);
    std::shared_ptr<Bitmap32> clone() const;

private:
    std::unique_ptr<uint32_t, detail::FreeDeleter> block;
};

// A fixed-size heap array shared by reference, so parallel loop bodies can
// write disjoint elements in place.
template <class T>
class SharedBuffer {
public:
    SharedBuffer(int64_t count, const T& repeating) : count(count < 0 ? 0 : count) {
        allocate();
        // The block comes zeroed, so a zero fill of a plain type is already done.
        if constexpr (std::is_trivially_copyable_v<T>) {
            T zero{};
            if (std::memcmp(&zero, &repeating, sizeof(T)) == 0) return;
        }
        for (int64_t i = 0; i < this->count; ++i) new (p + i) T(repeating);
    }
    explicit SharedBuffer(const SharedBuffer& other) : count(other.count) {
        allocate();
        for (int64_t i = 0; i < count; ++i) new (p + i) T(other.p[i]);
    }
    SharedBuffer& operator=(const SharedBuffer&) = delete;
    ~SharedBuffer() {
        for (int64_t i = 0; i < count; ++i) p[i].~T();
        detail::FreeDeleter()(p);
    }

    T* p = nullptr;
    int64_t count;

    T& operator[](int64_t i) { return p[i]; }
    const T& operator[](int64_t i) const { return p[i]; }
    T* begin() { return p; }
    T* end() { return p + count; }

private:
    void allocate() { p = static_cast<T*>(detail::allocateZeroed(count, sizeof(T))); }
};

// MARK: - Cancellation

// Thrown by CancelToken::check; distinct from every other failure.
class CancelledError : public std::exception {
public:
    const char* what() const noexcept override { return "The operation was cancelled."; }
};

class CancelToken {
public:
    void cancel() { flag.store(true, std::memory_order_release); }
    bool isCancelled() const { return flag.load(std::memory_order_acquire); }
    void check() const {
        if (isCancelled()) throw CancelledError();
    }
    // The shared token that nobody cancels.
    static const std::shared_ptr<CancelToken>& none();

private:
    std::atomic<bool> flag{false};
};

// MARK: - Parallel loop

namespace detail {
using ChunkBody = void (*)(void* context, int64_t begin, int64_t end);
void parallelChunks(int64_t count, int64_t minChunk, ChunkBody body, void* context);
} // namespace detail

// The contiguous index ranges parallelFor would hand to its jobs (serial runs give one range).
std::vector<std::pair<int64_t, int64_t>> parallelChunkBounds(int64_t count, int64_t minChunk);

// Calls body(i) once for every i in 0..<count: at most min(count / minChunk, 4 x processors)
// contiguous chunks run concurrently; serially when minChunk >= count or on one processor.
// body must not throw.
template <class Body>
void parallelFor(int64_t count, int64_t minChunk, Body&& body) {
    auto run = [](void* context, int64_t begin, int64_t end) {
        auto& f = *static_cast<std::remove_reference_t<Body>*>(context);
        for (int64_t i = begin; i < end; ++i) f(i);
    };
    detail::parallelChunks(count, minChunk, run, const_cast<void*>(static_cast<const void*>(&body)));
}

// MARK: - Tile planes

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


// ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string asciiLower(std::string_view text);
// A file's extension without its dot, in ASCII lower case; "" when it has none.
std::string lowerExtension(const std::filesystem::path& file);
// Standard Base64 without line breaks.
std::string base64(const std::vector<uint8_t>& bytes);
// None unless the text is whole standard Base64 (padding only at the end).
std::optional<std::vector<uint8_t>> unbase64(std::string_view text);

} // namespace vintor
