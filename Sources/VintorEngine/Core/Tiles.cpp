#include "VintorEngine/Core/Tiles.hpp"

#include "VintorEngine/Core/HeapTuning.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <sys/mman.h>
#include <unordered_map>
#include <utility>

namespace vintor {

// Tile buffers

namespace {

std::atomic<int64_t> tileBytesHeld{0};

#if VINTOR_TILE_BLOCKS

// Tiles read from files are carved from 2 MiB blocks backed by huge pages where the system
// allows it: the first touch of fresh tiles then costs one page fault per eight tiles instead
// of one per 4 KiB, which is most of the time of opening a big or many-layered picture.
// Tiles made while editing stay on the heap, which measured faster for them. A wholly free
// block goes back to the system beyond a small reserve, so memory is held no longer than the
// C library's heap would hold it. The sanitizer builds use the plain heap, which they check.
class TileBlocks {
public:
    // Never destroyed: tiles may be released by other statics' destructors.
    static TileBlocks& shared() {
        static TileBlocks* blocks = new TileBlocks;
        return *blocks;
    }

    void* take() {
        std::lock_guard guard(lock);
        uintptr_t block;
        if (!partial.empty()) block = *partial.begin();
        else if (!reserve.empty()) block = *reserve.begin(), reserve.erase(reserve.begin());
        else if (!released.empty()) block = *released.begin(), released.erase(released.begin());
        else block = newRegion();
        const int slot = std::countr_zero(freeSlots[block]);
        uint8_t& free = freeSlots[block];
        free = uint8_t(free & ~(1u << slot));
        if (free == 0) partial.erase(block);
        else partial.insert(block);
        return reinterpret_cast<void*>(block + size_t(slot) * slotBytes);
    }

    void give(void* p) {
        std::lock_guard guard(lock);
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t block = at & ~(blockBytes - 1);
        uint8_t& free = freeSlots[block];
        free = uint8_t(free | 1u << ((at - block) / slotBytes));
        if (free != allFree) {
            partial.insert(block);
            return;
        }
        partial.erase(block);
        if (reserve.size() < reserveBlocks) {
            reserve.insert(block);
        } else {
            madvise(reinterpret_cast<void*>(block), blockBytes, MADV_DONTNEED);
            released.insert(block);
        }
    }

private:
    static constexpr size_t tileBytes = sizeof(TileBuffer);
    static constexpr uintptr_t blockBytes = uintptr_t(2) << 20;
    static constexpr size_t slotBytes = tileBytes;
    static constexpr uint8_t allFree = uint8_t((1u << (blockBytes / slotBytes)) - 1);
    static constexpr size_t regionBlocks = 32;
    static constexpr size_t reserveBlocks = 128;
    static_assert(blockBytes / slotBytes == 8);

    // Maps 64 MiB of address space, aligned to blocks; its memory comes with first use.
    uintptr_t newRegion() {
        const size_t bytes = regionBlocks * blockBytes;
        void* raw = mmap(nullptr, bytes + blockBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        const uintptr_t base = (start + blockBytes - 1) & ~(blockBytes - 1);
        if (base > start) munmap(raw, base - start);
        if (const uintptr_t end = start + bytes + blockBytes; end > base + bytes)
            munmap(reinterpret_cast<void*>(base + bytes), end - (base + bytes));
        madvise(reinterpret_cast<void*>(base), bytes, MADV_HUGEPAGE);
        for (size_t i = 1; i < regionBlocks; ++i) {
            released.insert(base + i * blockBytes);
            freeSlots[base + i * blockBytes] = allFree;
        }
        freeSlots[base] = allFree;
        return base;
    }

    std::mutex lock;
    // Free slots of every block, one bit per tile.
    std::unordered_map<uintptr_t, uint8_t> freeSlots;
    // Blocks with some tiles in use and some free; taken first, so blocks fill up.
    std::set<uintptr_t> partial;
    // Wholly free blocks still backed by memory, and those given back to the system.
    std::set<uintptr_t> reserve;
    std::set<uintptr_t> released;
};

#endif

} // namespace

namespace {

#if VINTOR_TILE_BLOCKS
constexpr size_t spareTiles = 512;
#else
constexpr size_t spareTiles = 0;
#endif

// Released heap tile buffers kept for the next ones made. Freed 256 KiB blocks go back to
// the system, and every fresh one then costs 64 page faults and zeroing on first touch:
// most of the time of an edit that copies hundreds of tiles for its undo step.
class SpareTiles {
public:
    // Never destroyed: tiles may be released by other statics' destructors.
    static SpareTiles& shared() {
        static SpareTiles* spares = new SpareTiles;
        return *spares;
    }

    void* take() {
        {
            std::lock_guard guard(lock);
            if (!free.empty()) {
                void* p = free.back();
                free.pop_back();
                return p;
            }
        }
        return ::operator new(sizeof(TileBuffer), std::align_val_t(alignof(TileBuffer)));
    }

    void give(void* p) noexcept {
        {
            std::lock_guard guard(lock);
            if (free.size() < spareTiles) {
                // The room was reserved up front, so this never allocates.
                free.push_back(p);
                return;
            }
        }
        ::operator delete(p, std::align_val_t(alignof(TileBuffer)));
    }

    int64_t count() {
        std::lock_guard guard(lock);
        return int64_t(free.size());
    }

private:
    SpareTiles() {
        free.reserve(spareTiles);
        detail::tuneHeap();
    }

    std::mutex lock;
    std::vector<void*> free;
};

} // namespace

std::shared_ptr<TileBuffer> TileBuffer::uninitialized() {
    struct Give {
        void operator()(TileBuffer* t) const noexcept {
            t->~TileBuffer();
            SpareTiles::shared().give(t);
        }
    };
    // Should the control block fail, shared_ptr gives the memory back through the deleter.
    return std::shared_ptr<TileBuffer>(new (SpareTiles::shared().take()) TileBuffer, Give{});
}

int64_t TileBuffer::spareLimit() { return int64_t(spareTiles); }

int64_t TileBuffer::bytesSpare() { return SpareTiles::shared().count() * int64_t(sizeof(TileBuffer)); }

std::shared_ptr<TileBuffer> TileBuffer::forReading() {
#if VINTOR_TILE_BLOCKS
    struct Give {
        void operator()(TileBuffer* t) const noexcept {
            tileBytesHeld.fetch_sub(int64_t(sizeof(TileBuffer)), std::memory_order_relaxed);
            TileBlocks::shared().give(t);
        }
    };
    void* memory = TileBlocks::shared().take();
    // Counted first: should the control block fail, the deleter gives the memory back and uncounts it.
    tileBytesHeld.fetch_add(int64_t(sizeof(TileBuffer)), std::memory_order_relaxed);
    return std::shared_ptr<TileBuffer>(new (memory) TileBuffer, Give{});
#else
    return uninitialized();
#endif
}

bool TileBuffer::outsideHeap() { return VINTOR_TILE_BLOCKS; }

int64_t TileBuffer::bytesHeld() { return tileBytesHeld.load(std::memory_order_relaxed); }

std::shared_ptr<TileBuffer> TileBuffer::filled(uint32_t c) {
    auto t = uninitialized();
    std::fill(t->p, t->p + area, c);
    return t;
}

std::shared_ptr<TileBuffer> TileBuffer::copyOf(const TileBuffer& source) {
    auto t = uninitialized();
    std::memcpy(t->p, source.p, sizeof(source.p));
    return t;
}

bool TileBuffer::all(uint32_t c) const {
    uint32_t diff = 0;
    for (int64_t i = 0; i < area; ++i) diff |= p[i] ^ c;
    return diff == 0;
}

std::shared_ptr<TileBuffer> TileBuffer::solid(uint32_t c) {
    static std::mutex lock;
    static std::unordered_map<uint32_t, std::shared_ptr<TileBuffer>> cache;
    std::lock_guard guard(lock);
    if (auto it = cache.find(c); it != cache.end()) return it->second;
    auto t = filled(c);
    // Colours nobody holds any more make room, so a long session keeps sharing new ones.
    if (cache.size() >= 64) std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
    if (cache.size() < 64) cache.emplace(c, t);
    return t;
}

// Tiles

namespace {

inline int64_t tileOf(int64_t v) { return v >> Tiles::shift; }
inline int64_t inTile(int64_t v) { return v & Tiles::low; }

// Calls f(tx, ty, part) for every tile r touches, rows top to bottom, tiles left to right.
template <class F>
void forEachTile(const RectI& r, F&& f) {
    if (r.isEmpty()) return;
    int64_t tx0 = tileOf(r.x), tx1 = tileOf(r.right() - 1);
    int64_t ty0 = tileOf(r.y), ty1 = tileOf(r.bottom() - 1);
    for (int64_t ty = ty0; ty <= ty1; ++ty)
        for (int64_t tx = tx0; tx <= tx1; ++tx)
            f(tx, ty, r.intersect(RectI(tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size)));
}

bool isContent(uint32_t word, uint32_t background) {
    return background == 0 ? (word >> 24) != 0 : word != background;
}

} // namespace

Stamp& Tiles::stamp() {
    static Stamp s;
    return s;
}

Tiles::Tiles(uint32_t background) : chunks(std::make_shared<ChunkMap>()), bg(background), ver(stamp().next()) {}

const TilePtr* Tiles::find(int64_t tx, int64_t ty) const {
    if (!holds(tx, ty)) return nullptr;
    auto it = chunks->find(chunkOf(tx, ty));
    if (it == chunks->end()) return nullptr;
    const TilePtr& t = it->second->slots[slotOf(tx, ty)];
    return t ? &t : nullptr;
}

Tiles::Chunk& Tiles::chunkForChange(int64_t tx, int64_t ty) {
    if (chunks.use_count() > 1) chunks = std::make_shared<ChunkMap>(*chunks);
    ChunkPtr& c = (*chunks)[chunkOf(tx, ty)];
    if (!c)
        c = std::make_shared<Chunk>();
    else if (c.use_count() > 1)
        c = std::make_shared<Chunk>(*c);
    return *c;
}

void Tiles::store(int64_t tx, int64_t ty, TilePtr t) {
    Chunk& c = chunkForChange(tx, ty);
    TilePtr& slot = c.slots[slotOf(tx, ty)];
    if (!slot) {
        ++c.count;
        ++tileCount;
    }
    slot = std::move(t);
    owned.erase(TileKey(tx, ty));
}

void Tiles::erase(int64_t tx, int64_t ty) {
    owned.erase(TileKey(tx, ty));
    if (!find(tx, ty)) return;
    Chunk& c = chunkForChange(tx, ty);
    c.slots[slotOf(tx, ty)].reset();
    --tileCount;
    if (--c.count == 0) chunks->erase(chunkOf(tx, ty));
}

uint32_t Tiles::get(int64_t x, int64_t y) const {
    const TileBuffer* t = read(tileOf(x), tileOf(y));
    return t ? t->p[inTile(y) * size + inTile(x)] : bg;
}

void Tiles::set(int64_t x, int64_t y, uint32_t c) {
    if (!holds(tileOf(x), tileOf(y))) return;
    write(tileOf(x), tileOf(y)).p[inTile(y) * size + inTile(x)] = c;
}

const TileBuffer* Tiles::read(int64_t tx, int64_t ty) const {
    if (!holds(tx, ty)) return nullptr;
    const TilePtr* t = find(tx, ty);
    return t ? t->get() : nullptr;
}

TileBuffer& Tiles::write(int64_t tx, int64_t ty) {
    bump();
    if (!holds(tx, ty)) {
        // Beyond the plane's reach: hand out a scratch tile nobody keeps, rather than alias another key.
        static thread_local TilePtr scratch;
        if (!scratch) scratch = TileBuffer::uninitialized();
        std::fill(scratch->p, scratch->p + area, bg);
        return *scratch;
    }
    TileKey key(tx, ty);
    if (owned.contains(key)) return **find(tx, ty);
    Chunk& c = chunkForChange(tx, ty);
    TilePtr& slot = c.slots[slotOf(tx, ty)];
    if (slot) {
        slot = TileBuffer::copyOf(*slot);
    } else {
        slot = TileBuffer::filled(bg);
        ++c.count;
        ++tileCount;
    }
    owned.insert(key);
    return *slot;
}

std::vector<TileBuffer*> Tiles::writeMany(const std::vector<TileKey>& keys) {
    std::vector<TilePtr> sources;
    std::vector<TileBuffer*> out = writeMany(keys, sources);
    parallelFor(int64_t(out.size()), 1, [&](int64_t i) {
        TileBuffer* t = out[size_t(i)];
        if (t == nullptr || t == sources[size_t(i)].get()) return;
        if (const TilePtr& before = sources[size_t(i)]) std::memcpy(t->p, before->p, sizeof(before->p));
        else std::fill(t->p, t->p + area, bg);
    });
    return out;
}

std::vector<TileBuffer*> Tiles::writeMany(const std::vector<TileKey>& keys, std::vector<TilePtr>& sources) {
    bump();
    sources.assign(keys.size(), nullptr);
    std::vector<TileBuffer*> out(keys.size(), nullptr);
    // The source of each fresh buffer (null: the background); held so it outlives the copy.
    std::vector<std::pair<size_t, TilePtr>> fresh;
    fresh.reserve(keys.size());
    auto fillFresh = [&] {
        parallelFor(int64_t(fresh.size()), 1, [&](int64_t k) {
            const auto& [i, before] = fresh[size_t(k)];
            if (before) std::memcpy(out[i]->p, before->p, sizeof(before->p));
            else std::fill(out[i]->p, out[i]->p + area, bg);
        });
    };
    try {
        for (size_t i = 0; i < keys.size(); ++i) {
            const TileKey key = keys[i];
            if (!holds(key.tx, key.ty)) continue;
            if (owned.contains(key)) {
                // Its own source: nothing to copy.
                sources[i] = *find(key.tx, key.ty);
                out[i] = sources[i].get();
                continue;
            }
            TilePtr made = TileBuffer::uninitialized();
            Chunk& c = chunkForChange(key.tx, key.ty);
            TilePtr& slot = c.slots[slotOf(key.tx, key.ty)];
            if (!slot) {
                ++c.count;
                ++tileCount;
            }
            out[i] = made.get();
            fresh.emplace_back(i, std::exchange(slot, std::move(made)));
            owned.insert(key);
        }
    } catch (...) {
        // Buffers already in place never show stale contents.
        fillFresh();
        throw;
    }
    for (const auto& [i, before] : fresh) sources[i] = before;
    return out;
}

void Tiles::put(int64_t tx, int64_t ty, TilePtr t) {
    if (!t) return;
    bump();
    if (holds(tx, ty)) store(tx, ty, std::move(t));
}

void Tiles::remove(int64_t tx, int64_t ty) {
    bump();
    if (holds(tx, ty)) erase(tx, ty);
}

void Tiles::clear() {
    chunks = std::make_shared<ChunkMap>();
    tileCount = 0;
    owned.clear();
    bump();
}

void Tiles::fill(const RectI& rect, uint32_t c) {
    RectI r = rect.intersect(extent());
    forEachTile(r, [&](int64_t tx, int64_t ty, const RectI& o) {
        bool whole = o.w == size && o.h == size;
        if (whole && c == bg) {
            erase(tx, ty);
            bump();
        } else if (whole) {
            store(tx, ty, TileBuffer::solid(c));
            bump();
        } else if (c == bg && !find(tx, ty)) {
            // Background over an absent tile changes nothing.
        } else {
            TileBuffer& t = write(tx, ty);
            for (int64_t y = o.y; y < o.bottom(); ++y) {
                uint32_t* row = t.p + inTile(y) * size + inTile(o.x);
                std::fill(row, row + o.w, c);
            }
        }
    });
}

std::shared_ptr<Bitmap32> Tiles::readRect(const RectI& r) const {
    auto out = std::make_shared<Bitmap32>(r.w, r.h);
    if (r.isEmpty()) return out;
    forEachTile(r, [&](int64_t tx, int64_t ty, const RectI& o) {
        const TileBuffer* t = read(tx, ty);
        if (!t && bg == 0) return;
        for (int64_t y = o.y; y < o.bottom(); ++y) {
            uint32_t* dst = out->row(y - r.y) + (o.x - r.x);
            if (t)
                std::memcpy(dst, t->p + inTile(y) * size + inTile(o.x), size_t(o.w) * 4);
            else
                std::fill(dst, dst + o.w, bg);
        }
    });
    return out;
}

void Tiles::writeRect(int64_t x, int64_t y, const Bitmap32& b) {
    if (b.count() == 0) return;
    RectI r = RectI(x, y, b.w, b.h).intersect(extent());
    struct Part {
        int64_t tx, ty;
        RectI o;
        bool exists;
        bool write = true;
        TileBuffer* dst = nullptr;
        const TileBuffer* copyFrom = nullptr; // the shared buffer a partial write starts from
        bool fillBackground = false;
    };
    std::vector<Part> parts;
    forEachTile(r, [&](int64_t tx, int64_t ty, const RectI& o) { parts.push_back({tx, ty, o, find(tx, ty) != nullptr}); });

    // Absent tiles are made only where the bitmap holds something besides the background.
    parallelFor(int64_t(parts.size()), 1, [&](int64_t i) {
        Part& part = parts[size_t(i)];
        if (part.exists) return;
        bool onlyBackground = true;
        for (int64_t py = part.o.y; py < part.o.bottom() && onlyBackground; ++py) {
            const uint32_t* src = b.row(py - y) + (part.o.x - x);
            for (int64_t k = 0; k < part.o.w; ++k)
                if (src[k] != bg) { onlyBackground = false; break; }
        }
        part.write = !onlyBackground;
    });

    // The tile table changes on this thread; the pixels move in parallel afterwards. A tile
    // the bitmap covers whole gets a fresh buffer instead of a copy it would overwrite.
    std::vector<TilePtr> sources;
    for (Part& part : parts) {
        if (!part.write) continue;
        bump();
        TileKey key(part.tx, part.ty);
        if (owned.contains(key)) {
            part.dst = find(part.tx, part.ty)->get();
            continue;
        }
        bool whole = part.o.w == size && part.o.h == size;
        Chunk& c = chunkForChange(part.tx, part.ty);
        TilePtr& slot = c.slots[slotOf(part.tx, part.ty)];
        if (!whole) {
            if (slot) {
                sources.push_back(slot);
                part.copyFrom = slot.get();
            } else {
                part.fillBackground = true;
            }
        }
        if (!slot) {
            ++c.count;
            ++tileCount;
        }
        slot = TileBuffer::uninitialized();
        owned.insert(key);
        part.dst = slot.get();
    }
    parallelFor(int64_t(parts.size()), 1, [&](int64_t i) {
        const Part& part = parts[size_t(i)];
        if (!part.dst) return;
        if (part.copyFrom)
            std::memcpy(part.dst->p, part.copyFrom->p, sizeof(part.dst->p));
        else if (part.fillBackground)
            std::fill(part.dst->p, part.dst->p + area, bg);
        for (int64_t py = part.o.y; py < part.o.bottom(); ++py)
            std::memcpy(part.dst->p + inTile(py) * size + inTile(part.o.x), b.row(py - y) + (part.o.x - x),
                        size_t(part.o.w) * 4);
    });
}

RectI Tiles::bounds() const {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) {
        const uint32_t* p = buffer->p;
        int64_t ox = tx * size, oy = ty * size;
        for (int64_t y = 0; y < size; ++y) {
            const uint32_t* row = p + y * size;
            int64_t first = 0;
            while (first < size && !isContent(row[first], bg)) ++first;
            if (first == size) continue;
            int64_t last = size - 1;
            while (last > first && !isContent(row[last], bg)) --last;
            minX = std::min(minX, ox + first);
            maxX = std::max(maxX, ox + last);
            minY = std::min(minY, oy + y);
            maxY = std::max(maxY, oy + y);
        }
    });
    if (minX > maxX) return RectI();
    return RectI(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

RectI Tiles::tileBounds() const {
    RectI r;
    forEach([&](int64_t tx, int64_t ty, const TilePtr&) { r = r.unionWith(RectI(tx * size, ty * size, size, size)); });
    return r;
}

std::shared_ptr<Bitmap32> Tiles::sampled(int64_t x, int64_t y, int64_t w, int64_t h, int64_t step) const {
    auto out = std::make_shared<Bitmap32>(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
    if (w <= 0 || h <= 0) return out;
    for (int64_t i = 0; i < h; ++i) {
        int64_t py = y + i * step;
        int64_t ty = tileOf(py);
        uint32_t* row = out->row(i);
        int64_t lastTx = INT64_MIN;
        const TileBuffer* t = nullptr;
        for (int64_t j = 0; j < w; ++j) {
            int64_t px = x + j * step;
            int64_t tx = tileOf(px);
            if (tx != lastTx) {
                t = read(tx, ty);
                lastTx = tx;
            }
            row[j] = t ? t->p[inTile(py) * size + inTile(px)] : bg;
        }
    }
    return out;
}

std::shared_ptr<Tiles> Tiles::snapshot() {
    giveAway();
    auto copy = std::make_shared<Tiles>(bg);
    copy->chunks = chunks;
    copy->tileCount = tileCount;
    return copy;
}

std::shared_ptr<Tiles> Tiles::moved(int64_t dx, int64_t dy) {
    if (dx == 0 && dy == 0) return snapshot();
    if ((dx & low) == 0 && (dy & low) == 0) {
        giveAway();
        auto copy = std::make_shared<Tiles>(bg);
        int64_t dtx = dx >> shift, dty = dy >> shift;
        forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) {
            // Tiles pushed past the plane's reach are lost, never wrapped onto another key.
            if (holds(tx + dtx, ty + dty)) copy->store(tx + dtx, ty + dty, buffer);
        });
        return copy;
    }
    auto copy = std::make_shared<Tiles>(bg);
    RectI b = bounds();
    if (!b.isEmpty()) copy->writeRect(b.x + dx, b.y + dy, *readRect(b));
    return copy;
}

void Tiles::trim() {
    std::vector<TileKey> plain;
    forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) {
        if (buffer->all(bg)) plain.emplace_back(tx, ty);
    });
    if (plain.empty()) return;
    for (TileKey key : plain) erase(key.tx, key.ty);
    bump();
}

// Calls f(tx, ty) for every tile whose buffer differs between the two planes (or exists in
// one only), skipping chunks the planes share.
template <class F>
void Tiles::forEachChange(const Tiles& o, F&& f) const {
    if (chunks == o.chunks) return;
    auto compare = [&f](TileKey ck, const Chunk* mine, const Chunk* theirs) {
        for (size_t i = 0; i < 256; ++i) {
            const TilePtr* a = mine ? &mine->slots[i] : nullptr;
            const TilePtr* b = theirs ? &theirs->slots[i] : nullptr;
            bool hasA = a && *a, hasB = b && *b;
            if (!hasA && !hasB) continue;
            if (hasA && hasB && *a == *b) continue;
            f(int64_t(ck.tx) * 16 + int64_t(i & chunkLow), int64_t(ck.ty) * 16 + int64_t(i >> chunkShift));
        }
    };
    for (const auto& [ck, chunk] : *chunks) {
        auto it = o.chunks->find(ck);
        const Chunk* theirs = it == o.chunks->end() ? nullptr : it->second.get();
        if (theirs != chunk.get()) compare(ck, chunk.get(), theirs);
    }
    for (const auto& [ck, chunk] : *o.chunks)
        if (!chunks->contains(ck)) compare(ck, nullptr, chunk.get());
}

bool Tiles::sameAs(const Tiles& o) const {
    if (tileCount != o.tileCount) return false;
    bool same = true;
    forEachChange(o, [&](int64_t, int64_t) { same = false; });
    return same;
}

RectI Tiles::differenceFrom(const Tiles& o) const {
    RectI r;
    forEachChange(o, [&](int64_t tx, int64_t ty) { r = r.unionWith(RectI(tx * size, ty * size, size, size)); });
    return r;
}

std::vector<TileKey> Tiles::keepChannelKeys(const Tiles& o) const {
    std::vector<TileKey> keys;
    forEachChange(o, [&](int64_t tx, int64_t ty) { keys.emplace_back(tx, ty); });
    return keys;
}

void Tiles::keepChannelsTile(uint32_t mask, const Tiles& o, TileKey key) {
    const TileBuffer* source = o.read(key.tx, key.ty);
    TileBuffer& t = write(key.tx, key.ty);
    uint32_t keep = mask, take = ~mask;
    if (source) {
        for (int64_t i = 0; i < area; ++i) t.p[i] = (t.p[i] & keep) | (source->p[i] & take);
    } else {
        uint32_t s = o.bg & take;
        for (int64_t i = 0; i < area; ++i) t.p[i] = (t.p[i] & keep) | s;
    }
}

std::vector<TileEntry> Tiles::all() const {
    std::vector<TileEntry> out;
    out.reserve(size_t(tileCount));
    forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) { out.push_back({tx, ty, buffer}); });
    return out;
}

std::vector<TileEntry> Tiles::allSorted() const {
    auto out = all();
    std::sort(out.begin(), out.end(), [](const TileEntry& a, const TileEntry& b) {
        return a.ty != b.ty ? a.ty < b.ty : a.tx < b.tx;
    });
    return out;
}

std::vector<TilePtr> Tiles::buffers() const {
    std::vector<TilePtr> out;
    out.reserve(size_t(tileCount));
    forEach([&](int64_t, int64_t, const TilePtr& buffer) { out.push_back(buffer); });
    return out;
}

void Tiles::setBackground(uint32_t c) {
    bg = c;
    bump();
}

} // namespace vintor
