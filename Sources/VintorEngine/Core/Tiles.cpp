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
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    static constexpr size_t tileBytes = size_t(TileBuffer::fullBytes);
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
                held.store(int64_t(free.size()), std::memory_order_relaxed);
                return p;
            }
        }
        return ::operator new(size_t(TileBuffer::fullBytes), std::align_val_t(64));
    }

    void give(void* p) noexcept {
        {
            std::lock_guard guard(lock);
            if (free.size() < spareTiles) {
                // The room was reserved up front, so this never allocates.
                free.push_back(p);
                held.store(int64_t(free.size()), std::memory_order_relaxed);
                return;
            }
        }
        ::operator delete(p, std::align_val_t(64));
    }

    // Read without the lock, so a heap measurement may ask from inside an allocation.
    static int64_t count() { return held.load(std::memory_order_relaxed); }

private:
    SpareTiles() {
        free.reserve(spareTiles);
        detail::tuneHeap();
    }

    std::mutex lock;
    std::vector<void*> free;
    static inline std::atomic<int64_t> held{0};
};

// Whether any of the n words differs from c. Sixteen at a time: opening a picture of small
// layers scans every tile it reads this way.
bool anyDiffers(const uint32_t* row, int64_t n, uint32_t c) {
    int64_t x = 0;
    uint32_t diff = 0;
#if defined(__SSE2__)
    const __m128i o = _mm_set1_epi32(int(c));
    __m128i acc = _mm_setzero_si128();
    auto at = [&](int64_t i) { return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)), o); };
    for (; x + 16 <= n; x += 16)
        acc = _mm_or_si128(_mm_or_si128(acc, _mm_or_si128(at(x), at(x + 4))), _mm_or_si128(at(x + 8), at(x + 12)));
    for (; x + 4 <= n; x += 4) acc = _mm_or_si128(acc, at(x));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(acc, _mm_setzero_si128())) != 0xFFFF) return true;
#endif
    for (; x < n; ++x) diff |= row[x] ^ c;
    return diff != 0;
}

// The smallest box (relative to the first word) of the w x h words at stride that differ
// from outside. Content that reaches both sides in its first rows ends the scan early.
RectI boxOfWords(const uint32_t* words, int64_t stride, int64_t w, int64_t h, uint32_t outside) {
    auto rowHas = [&](int64_t y) { return anyDiffers(words + y * stride, w, outside); };
    int64_t top = 0;
    while (top < h && !rowHas(top)) ++top;
    if (top == h) return RectI();
    int64_t bottom = h - 1;
    while (bottom > top && !rowHas(bottom)) --bottom;
    int64_t left = w, right = -1;
    for (int64_t y = top; y <= bottom && (left > 0 || right < w - 1); ++y) {
        const uint32_t* row = words + y * stride;
        int64_t x = 0;
        while (x < left && row[x] == outside) ++x;
        if (x < left) left = x;
        int64_t e = w - 1;
        while (e > right && row[e] == outside) --e;
        if (e > right) right = e;
    }
    return RectI(left, top, right - left + 1, bottom - top + 1);
}

} // namespace

TileBuffer::TileBuffer(Made, uint32_t* words, Memory memory, const RectI& box, uint32_t outside)
    : words(words), memory(memory), bx(int16_t(box.x)), by(int16_t(box.y)), bw(int16_t(box.w)), bh(int16_t(box.h)),
      out(outside) {
    if (bw == 256 && bh == 256) p = words;
}

TileBuffer::~TileBuffer() {
    switch (memory) {
    case Memory::spare: SpareTiles::shared().give(words); break;
#if VINTOR_TILE_BLOCKS
    case Memory::block:
        tileBytesHeld.fetch_sub(fullBytes, std::memory_order_relaxed);
        TileBlocks::shared().give(words);
        break;
#else
    case Memory::block: break;
#endif
    case Memory::heap:
        if (words) ::operator delete(words, std::align_val_t(16));
        break;
    }
}

TilePtr TileBuffer::uninitialized() {
    void* memory = SpareTiles::shared().take();
    try {
        return std::make_shared<TileBuffer>(Made{}, static_cast<uint32_t*>(memory), Memory::spare,
                                            RectI(0, 0, 256, 256), 0u);
    } catch (...) {
        SpareTiles::shared().give(memory);
        throw;
    }
}

int64_t TileBuffer::spareLimit() { return int64_t(spareTiles); }

int64_t TileBuffer::bytesSpare() { return SpareTiles::count() * fullBytes; }

TilePtr TileBuffer::forReading() {
#if VINTOR_TILE_BLOCKS
    void* memory = TileBlocks::shared().take();
    // Counted first: should the buffer's record fail, it is given back and uncounted.
    tileBytesHeld.fetch_add(fullBytes, std::memory_order_relaxed);
    try {
        return std::make_shared<TileBuffer>(Made{}, static_cast<uint32_t*>(memory), Memory::block,
                                            RectI(0, 0, 256, 256), 0u);
    } catch (...) {
        tileBytesHeld.fetch_sub(fullBytes, std::memory_order_relaxed);
        TileBlocks::shared().give(memory);
        throw;
    }
#else
    return uninitialized();
#endif
}

TilePtr TileBuffer::boxed(const RectI& box, uint32_t outside) {
    if (box.w == 256 && box.h == 256) return uninitialized();
    const int64_t count = box.w * box.h;
    void* memory = count > 0 ? ::operator new(size_t(count) * 4, std::align_val_t(16)) : nullptr;
    try {
        return std::make_shared<TileBuffer>(Made{}, static_cast<uint32_t*>(memory), Memory::heap,
                                            count > 0 ? box : RectI(), outside);
    } catch (...) {
        if (memory) ::operator delete(memory, std::align_val_t(16));
        throw;
    }
}

RectI TileBuffer::contentBox(const uint32_t* w, uint32_t outside) { return boxOfWords(w, 256, 256, 256, outside); }

namespace {

TilePtr boxedCopy(const uint32_t* w, const RectI& box, uint32_t outside) {
    TilePtr small = TileBuffer::boxed(box, outside);
    for (int64_t y = box.y; y < box.bottom(); ++y)
        std::memcpy(small->boxRow(y), w + y * 256 + box.x, size_t(box.w) * 4);
    return small;
}

} // namespace

TilePtr TileBuffer::fit(TilePtr t, uint32_t outside) {
    if (!t || !t->p) return t;
    const RectI box = contentBox(t->p, outside);
    return keepsBoxed(box) ? boxedCopy(t->p, box, outside) : t;
}

TilePtr TileBuffer::fitted(const uint32_t* w, uint32_t outside, const RectI& box) {
    if (keepsBoxed(box)) return boxedCopy(w, box, outside);
    TilePtr t = forReading();
    std::memcpy(t->p, w, size_t(fullBytes));
    return t;
}

bool TileBuffer::outsideHeap() { return VINTOR_TILE_BLOCKS; }

int64_t TileBuffer::bytesHeld() { return tileBytesHeld.load(std::memory_order_relaxed); }

TilePtr TileBuffer::filled(uint32_t c) {
    auto t = uninitialized();
    std::fill(t->p, t->p + area, c);
    return t;
}

TilePtr TileBuffer::copyOf(const TileBuffer& source) {
    if (source.p) {
        auto t = uninitialized();
        std::memcpy(t->p, source.p, size_t(fullBytes));
        return t;
    }
    auto t = boxed(source.box(), source.out);
    if (t->heldBytes() > 0) std::memcpy(t->words, source.words, size_t(source.heldBytes()));
    return t;
}

void TileBuffer::copyRow(int64_t y, int64_t x, int64_t n, uint32_t* dst) const {
    if (p) {
        std::memcpy(dst, p + y * 256 + x, size_t(n) * 4);
        return;
    }
    if (y < by || y >= by + bh) {
        std::fill(dst, dst + n, out);
        return;
    }
    const int64_t a = std::clamp<int64_t>(bx, x, x + n), b = std::clamp<int64_t>(int64_t(bx) + bw, x, x + n);
    std::fill(dst, dst + (a - x), out);
    if (b > a) std::memcpy(dst + (a - x), words + (y - by) * bw + (a - bx), size_t(b - a) * 4);
    std::fill(dst + (b - x), dst + n, out);
}

void TileBuffer::expand(uint32_t* dst) const {
    if (p) {
        std::memcpy(dst, p, size_t(fullBytes));
        return;
    }
    std::fill(dst, dst + int64_t(by) * 256, out);
    for (int64_t y = by; y < by + bh; ++y) copyRow(y, 0, 256, dst + y * 256);
    std::fill(dst + (int64_t(by) + bh) * 256, dst + area, out);
}

bool TileBuffer::all(uint32_t c) const {
    if (!p && int64_t(bw) * bh < area && out != c) return false;
    return !anyDiffers(words, int64_t(bw) * bh, c);
}

TilePtr TileBuffer::solid(uint32_t c) {
    static std::mutex lock;
    static std::unordered_map<uint32_t, TilePtr> cache;
    std::lock_guard guard(lock);
    if (auto it = cache.find(c); it != cache.end()) return it->second;
    auto t = filled(c);
    // Colours nobody holds any more make room, so a long session keeps sharing new ones.
    if (cache.size() >= 64) std::erase_if(cache, [](const auto& entry) { return entry.second.use_count() == 1; });
    if (cache.size() < 64) cache.emplace(c, t);
    return t;
}

TileView::TileView(const TileBuffer* t) : tile(t) {
    if (!t) return;
    if (t->p) {
        p = t->p;
        return;
    }
    spread = TileBuffer::uninitialized();
    t->expand(spread->p);
    p = spread->p;
}

// Tiles

namespace {

inline int64_t tileOf(int64_t v) { return v >> Tiles::shift; }

bool covers(const RectI& box, const RectI& r) { return r.isEmpty() || r.intersect(box) == r; }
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
    if (tx < reachX0 || tx > reachX1 || ty < reachY0 || ty > reachY1) return nullptr;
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

void Tiles::place(Chunk& c, TilePtr& slot, TilePtr t, int64_t tx, int64_t ty) {
    if (slot) {
        held -= slot->heldBytes();
    } else if (t) {
        ++c.count;
        ++tileCount;
    }
    if (t) {
        reachX0 = std::min(reachX0, tx), reachX1 = std::max(reachX1, tx);
        reachY0 = std::min(reachY0, ty), reachY1 = std::max(reachY1, ty);
    }
    if (t) held += t->heldBytes();
    slot = std::move(t);
}

void Tiles::store(int64_t tx, int64_t ty, TilePtr t) {
    Chunk& c = chunkForChange(tx, ty);
    place(c, c.slots[slotOf(tx, ty)], std::move(t), tx, ty);
    owned.erase(TileKey(tx, ty));
}

void Tiles::erase(int64_t tx, int64_t ty) {
    owned.erase(TileKey(tx, ty));
    if (!find(tx, ty)) return;
    Chunk& c = chunkForChange(tx, ty);
    TilePtr& slot = c.slots[slotOf(tx, ty)];
    held -= slot->heldBytes();
    slot.reset();
    --tileCount;
    if (--c.count == 0) chunks->erase(chunkOf(tx, ty));
}

uint32_t Tiles::get(int64_t x, int64_t y) const {
    const TileBuffer* t = stored(tileOf(x), tileOf(y));
    return t ? t->at(inTile(x), inTile(y)) : bg;
}

void Tiles::set(int64_t x, int64_t y, uint32_t c) {
    if (!holds(tileOf(x), tileOf(y))) return;
    const int64_t ix = inTile(x), iy = inTile(y);
    writeBox(tileOf(x), tileOf(y), RectI(ix, iy, 1, 1)).held(ix, iy) = c;
}

const TileBuffer* Tiles::stored(int64_t tx, int64_t ty) const {
    if (!holds(tx, ty)) return nullptr;
    const TilePtr* t = find(tx, ty);
    return t ? t->get() : nullptr;
}

TileBuffer& Tiles::write(int64_t tx, int64_t ty) { return writeBox(tx, ty, RectI(0, 0, size, size)); }

TileBuffer& Tiles::writeBox(int64_t tx, int64_t ty, const RectI& r) {
    bump();
    if (!holds(tx, ty)) {
        // Beyond the plane's reach: hand out a scratch tile nobody keeps, rather than alias another key.
        static thread_local TilePtr scratch;
        if (!scratch) scratch = TileBuffer::uninitialized();
        std::fill(scratch->p, scratch->p + area, bg);
        return *scratch;
    }
    TileKey key(tx, ty);
    const TilePtr* found = find(tx, ty);
    const bool mine = found && owned.contains(key);
    if (mine && covers((*found)->box(), r)) return **found;
    const TileBuffer* old = found ? found->get() : nullptr;
    // The box grows to the smallest one holding both; past half the tile it is the whole tile.
    RectI box = old ? old->box().unionWith(r) : r;
    if (const RectI o = old ? old->box() : RectI(); !o.isEmpty() && box != o) {
        // Each side that grows goes at least as far again as the box reaches, so a run of
        // small writes copies the box a few times, not once per write.
        int64_t x0 = box.x, y0 = box.y, x1 = box.right(), y1 = box.bottom();
        if (x0 < o.x) x0 = std::min(x0, o.x - o.w);
        if (x1 > o.right()) x1 = std::max(x1, o.right() + o.w);
        if (y0 < o.y) y0 = std::min(y0, o.y - o.h);
        if (y1 > o.bottom()) y1 = std::max(y1, o.bottom() + o.h);
        box = RectI::ltrb(std::max<int64_t>(x0, 0), std::max<int64_t>(y0, 0), std::min(x1, size), std::min(y1, size));
    }
    if (!TileBuffer::keepsBoxed(box)) box = RectI(0, 0, size, size);
    const uint32_t outside = old ? old->outside() : bg;
    TilePtr made;
    if (old && old->box() == box) {
        made = TileBuffer::copyOf(*old);
    } else {
        made = TileBuffer::boxed(box, outside);
        for (int64_t y = box.y; y < box.bottom(); ++y)
            if (old) old->copyRow(y, box.x, box.w, made->boxRow(y));
            else std::fill(made->boxRow(y), made->boxRow(y) + box.w, bg);
    }
    Chunk& c = chunkForChange(tx, ty);
    TilePtr& slot = c.slots[slotOf(tx, ty)];
    place(c, slot, std::move(made), tx, ty);
    owned.insert(key);
    return *slot;
}

std::vector<TileBuffer*> Tiles::writeMany(const std::vector<TileKey>& keys) {
    std::vector<TilePtr> sources;
    std::vector<TileBuffer*> out = writeMany(keys, sources);
    parallelFor(int64_t(out.size()), 1, [&](int64_t i) {
        TileBuffer* t = out[size_t(i)];
        if (t == nullptr || t == sources[size_t(i)].get()) return;
        if (const TilePtr& before = sources[size_t(i)]) std::memcpy(t->p, before->p, size_t(TileBuffer::fullBytes));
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
            if (before) before->expand(out[i]->p);
            else std::fill(out[i]->p, out[i]->p + area, bg);
        });
    };
    try {
        for (size_t i = 0; i < keys.size(); ++i) {
            const TileKey key = keys[i];
            if (!holds(key.tx, key.ty)) continue;
            if (owned.contains(key) && (*find(key.tx, key.ty))->isFull()) {
                // Its own source: nothing to copy.
                sources[i] = *find(key.tx, key.ty);
                out[i] = sources[i].get();
                continue;
            }
            TilePtr made = TileBuffer::uninitialized();
            Chunk& c = chunkForChange(key.tx, key.ty);
            TilePtr& slot = c.slots[slotOf(key.tx, key.ty)];
            TilePtr before = slot;
            place(c, slot, std::move(made), key.tx, key.ty);
            out[i] = slot.get();
            fresh.emplace_back(i, std::move(before));
            owned.insert(key);
        }
    } catch (...) {
        // Buffers already in place never show stale contents.
        fillFresh();
        throw;
    }
    // A boxed source is spread out here, so callers only ever copy from full ones.
    std::vector<size_t> spread;
    for (size_t k = 0; k < fresh.size(); ++k)
        if (fresh[k].second && !fresh[k].second->isFull()) spread.push_back(k);
    parallelFor(int64_t(spread.size()), 1, [&](int64_t k) {
        const auto& [i, before] = fresh[spread[size_t(k)]];
        before->expand(out[i]->p);
    });
    for (const auto& [i, before] : fresh) sources[i] = before && !before->isFull() ? *find(keys[i].tx, keys[i].ty) : before;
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
    held = 0;
    reachX0 = reachY0 = INT64_MAX;
    reachX1 = reachY1 = INT64_MIN;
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
            const RectI local(inTile(o.x), inTile(o.y), o.w, o.h);
            const TileBuffer* old = stored(tx, ty);
            // The box need not grow for words that pixels outside it already read as.
            const RectI need = old && !old->isFull() && old->outside() == c ? local.intersect(old->box()) : local;
            TileBuffer& t = writeBox(tx, ty, need);
            const RectI part = local.intersect(t.box());
            for (int64_t y = part.y; y < part.bottom(); ++y) {
                uint32_t* row = t.boxRow(y) + (part.x - t.box().x);
                std::fill(row, row + part.w, c);
            }
        }
    });
}

std::shared_ptr<Bitmap32> Tiles::readRect(const RectI& r) const {
    if (r.isEmpty()) return std::make_shared<Bitmap32>(r.w, r.h);
    // The tiles cover the rectangle whole, so every pixel is written below.
    auto out = std::make_shared<Bitmap32>(r.w, r.h, Bitmap32::Unfilled{});
    struct Part {
        const TileBuffer* tile;
        RectI o;
    };
    std::vector<Part> parts;
    forEachTile(r, [&](int64_t tx, int64_t ty, const RectI& o) { parts.push_back({stored(tx, ty), o}); });
    auto copy = [&](int64_t i) {
        const Part& part = parts[size_t(i)];
        const RectI& o = part.o;
        for (int64_t y = o.y; y < o.bottom(); ++y) {
            uint32_t* dst = out->row(y - r.y) + (o.x - r.x);
            if (part.tile)
                part.tile->copyRow(inTile(y), inTile(o.x), o.w, dst);
            else
                std::fill(dst, dst + o.w, bg);
        }
    };
    // A large read waits on memory more than on the processor: tiles side by side.
    if (r.area() >= 65536)
        parallelFor(int64_t(parts.size()), 1, copy);
    else
        for (int64_t i = 0; i < int64_t(parts.size()); ++i) copy(i);
    return out;
}

void Tiles::writeRect(int64_t x, int64_t y, const Bitmap32& b) {
    if (b.count() == 0) return;
    RectI r = RectI(x, y, b.w, b.h).intersect(extent());
    struct Part {
        int64_t tx = 0, ty = 0;
        RectI o;
        const TileBuffer* old = nullptr;
        bool whole = false;
        uint32_t outside = 0;
        // Tile-local: the words of o that differ from what pixels outside a box read as.
        RectI need;
        bool write = true;
        TileBuffer* dst = nullptr;
        const TileBuffer* startFrom = nullptr; // the old buffer a new one starts from
        bool fresh = false;
    };
    std::vector<Part> parts;
    forEachTile(r, [&](int64_t tx, int64_t ty, const RectI& o) {
        Part part;
        part.tx = tx, part.ty = ty, part.o = o, part.old = stored(tx, ty);
        parts.push_back(part);
    });

    // Absent tiles are made only where the bitmap holds something besides the background,
    // and boxes only as big as the words that differ from their outside word.
    parallelFor(int64_t(parts.size()), 1, [&](int64_t i) {
        Part& part = parts[size_t(i)];
        part.whole = part.o.w == size && part.o.h == size;
        part.outside = part.old && !part.whole ? part.old->outside() : bg;
        if (part.old && part.old->isFull() && !part.whole) {
            part.need = RectI(0, 0, size, size);
            return;
        }
        const RectI box = boxOfWords(b.row(part.o.y - y) + (part.o.x - x), b.w, part.o.w, part.o.h, part.outside);
        part.need = box.isEmpty() ? box : box.offset(inTile(part.o.x), inTile(part.o.y));
        part.write = part.old || !part.need.isEmpty();
    });

    // The tile table changes on this thread; the pixels move in parallel afterwards.
    std::vector<TilePtr> keep;
    for (Part& part : parts) {
        if (!part.write) continue;
        bump();
        TileKey key(part.tx, part.ty);
        const bool mine = part.old && owned.contains(key);
        // Written in place where the plane's own buffer holds enough: a tile covered whole
        // stays full when its new words would not fit a box.
        if (mine && (part.whole ? part.old->isFull() && !TileBuffer::keepsBoxed(part.need)
                                : covers(part.old->box(), part.need))) {
            part.dst = find(part.tx, part.ty)->get();
            continue;
        }
        RectI box = part.need;
        if (!part.whole && part.old) box = box.unionWith(part.old->box());
        if (!TileBuffer::keepsBoxed(box)) box = RectI(0, 0, size, size);
        Chunk& c = chunkForChange(part.tx, part.ty);
        TilePtr& slot = c.slots[slotOf(part.tx, part.ty)];
        if (!part.whole && slot) {
            keep.push_back(slot);
            part.startFrom = slot.get();
        }
        place(c, slot, TileBuffer::boxed(box, part.outside), part.tx, part.ty);
        owned.insert(key);
        part.dst = slot.get();
        part.fresh = true;
    }
    parallelFor(int64_t(parts.size()), 1, [&](int64_t i) {
        const Part& part = parts[size_t(i)];
        if (!part.dst) return;
        TileBuffer& t = *part.dst;
        const RectI box = t.box();
        // A tile the bitmap covers whole takes every word of its box from the bitmap.
        if (part.fresh && !part.whole)
            for (int64_t row = box.y; row < box.bottom(); ++row) {
                uint32_t* d = t.boxRow(row);
                if (part.startFrom) part.startFrom->copyRow(row, box.x, box.w, d);
                else std::fill(d, d + box.w, part.outside);
            }
        const RectI local(inTile(part.o.x), inTile(part.o.y), part.o.w, part.o.h);
        const RectI in = local.intersect(box);
        for (int64_t row = in.y; row < in.bottom(); ++row)
            std::memcpy(t.boxRow(row) + (in.x - box.x),
                        b.row(part.o.y - y + (row - local.y)) + (part.o.x - x) + (in.x - local.x), size_t(in.w) * 4);
    });
}

RectI Tiles::bounds() const {
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    auto add = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
        minX = std::min(minX, x0);
        maxX = std::max(maxX, x1);
        minY = std::min(minY, y0);
        maxY = std::max(maxY, y1);
    };
    forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) {
        int64_t ox = tx * size, oy = ty * size;
        const RectI box = buffer->box();
        if (!buffer->isFull() && isContent(buffer->outside(), bg)) {
            // Every pixel outside the box is content: the square less the box.
            if (box.isEmpty() || box.w < size) add(ox + (box.x > 0 || box.isEmpty() ? 0 : box.right()), oy,
                                                   ox + (box.right() < size || box.isEmpty() ? size - 1 : box.x - 1), oy + size - 1);
            else add(ox, oy + (box.y > 0 ? 0 : box.bottom()), ox + size - 1, oy + (box.bottom() < size ? size - 1 : box.y - 1));
        }
        for (int64_t y = box.y; y < box.bottom(); ++y) {
            const uint32_t* row = buffer->boxRow(y);
            int64_t first = 0;
            while (first < box.w && !isContent(row[first], bg)) ++first;
            if (first == box.w) continue;
            int64_t last = box.w - 1;
            while (last > first && !isContent(row[last], bg)) --last;
            add(ox + box.x + first, oy + y, ox + box.x + last, oy + y);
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
                t = stored(tx, ty);
                lastTx = tx;
            }
            row[j] = t ? t->at(inTile(px), inTile(py)) : bg;
        }
    }
    return out;
}

std::shared_ptr<Tiles> Tiles::snapshot() {
    giveAway();
    auto copy = std::make_shared<Tiles>(bg);
    copy->chunks = chunks;
    copy->tileCount = tileCount;
    copy->held = held;
    copy->reachX0 = reachX0, copy->reachY0 = reachY0, copy->reachX1 = reachX1, copy->reachY1 = reachY1;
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
    // Each tile of the moved plane is put together from the (at most four) tiles it
    // overlaps, straight into its own buffer and on many threads: a layer moved frame by
    // frame in an animation would otherwise be copied out and back in whole on one.
    std::vector<TileKey> keys;
    {
        std::unordered_set<TileKey, TileKeyHash> seen;
        const int64_t dtx = dx >> shift, dty = dy >> shift;
        const int64_t wide = (dx & low) != 0 ? 1 : 0, tall = (dy & low) != 0 ? 1 : 0;
        forEach([&](int64_t tx, int64_t ty, const TilePtr&) {
            for (int64_t j = 0; j <= tall; ++j)
                for (int64_t i = 0; i <= wide; ++i) {
                    // Tiles pushed past the plane's reach are lost, never wrapped onto another key.
                    if (!holds(tx + dtx + i, ty + dty + j)) continue;
                    if (seen.insert(TileKey(tx + dtx + i, ty + dty + j)).second) keys.emplace_back(tx + dtx + i, ty + dty + j);
                }
        });
    }
    std::vector<TilePtr> made(keys.size());
    parallelFor(int64_t(keys.size()), 1, [&](int64_t k) {
        const int64_t x0 = int64_t(keys[size_t(k)].tx) * size - dx, y0 = int64_t(keys[size_t(k)].ty) * size - dy;
        // Copies the words of r (plane coordinates, inside this tile's square) to dst, whose
        // rows are stride apart and whose first word is at r's corner.
        auto gather = [&](const RectI& r, uint32_t* dst, int64_t stride) {
            forEachTile(r, [&](int64_t tx, int64_t ty, const RectI& o) {
                const TileBuffer* from = stored(tx, ty);
                for (int64_t y = o.y; y < o.bottom(); ++y) {
                    uint32_t* row = dst + (y - r.y) * stride + (o.x - r.x);
                    if (from)
                        from->copyRow(inTile(y), inTile(o.x), o.w, row);
                    else
                        std::fill(row, row + o.w, bg);
                }
            });
        };
        // The box of words besides the background, found in the sources' words: an edge tile
        // with few of them is then copied once, straight into its box, never spread out whole.
        RectI box;
        bool known = true;
        forEachTile(RectI(x0, y0, size, size), [&](int64_t tx, int64_t ty, const RectI& o) {
            const TileBuffer* from = stored(tx, ty);
            if (!from || !known) return;
            const RectI local = o.offset(-tx * size, -ty * size);
            RectI part;
            if (from->isFull()) {
                part = boxOfWords(from->p + local.y * size + local.x, size, local.w, local.h, bg).offset(local.x, local.y);
            } else if (from->outside() == bg) {
                const RectI held = from->box().intersect(local);
                if (!held.isEmpty())
                    part = boxOfWords(from->boxRow(held.y) + (held.x - from->box().x), from->box().w, held.w, held.h, bg)
                               .offset(held.x, held.y);
            } else {
                known = false;
                return;
            }
            if (!part.isEmpty()) box = box.unionWith(part.offset(tx * size - x0, ty * size - y0));
        });
        if (!known) {
            TilePtr t = TileBuffer::uninitialized();
            gather(RectI(x0, y0, size, size), t->p, size);
            box = TileBuffer::contentBox(t->p, bg);
            if (!box.isEmpty()) made[size_t(k)] = TileBuffer::keepsBoxed(box) ? TileBuffer::fitted(t->p, bg, box) : std::move(t);
            return;
        }
        // Only words besides the background are kept, in a box when few.
        if (box.isEmpty()) return;
        const bool boxed = TileBuffer::keepsBoxed(box);
        TilePtr t = boxed ? TileBuffer::boxed(box, bg) : TileBuffer::uninitialized();
        if (boxed)
            gather(box.offset(x0, y0), t->boxRow(box.y), box.w);
        else
            gather(RectI(x0, y0, size, size), t->p, size);
        made[size_t(k)] = std::move(t);
    });
    auto copy = std::make_shared<Tiles>(bg);
    for (size_t k = 0; k < keys.size(); ++k)
        if (made[k]) copy->store(keys[k].tx, keys[k].ty, std::move(made[k]));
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
        for (size_t i = 0; i < size_t(chunkSide * chunkSide); ++i) {
            const TilePtr* a = mine ? &mine->slots[i] : nullptr;
            const TilePtr* b = theirs ? &theirs->slots[i] : nullptr;
            bool hasA = a && *a, hasB = b && *b;
            if (!hasA && !hasB) continue;
            if (hasA && hasB && *a == *b) continue;
            f(int64_t(ck.tx) * chunkSide + int64_t(i & chunkLow), int64_t(ck.ty) * chunkSide + int64_t(i >> chunkShift));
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
    const TileView source = o.read(key.tx, key.ty);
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

std::vector<TileEntry> Tiles::allNotIn(const Tiles& o) const {
    std::vector<TileEntry> out;
    if (chunks == o.chunks) return out;
    for (const auto& [ck, chunk] : *chunks) {
        auto it = o.chunks->find(ck);
        const Chunk* theirs = it == o.chunks->end() ? nullptr : it->second.get();
        if (theirs == chunk.get()) continue;
        for (size_t i = 0; i < chunk->slots.size(); ++i) {
            const TilePtr& t = chunk->slots[i];
            if (!t || (theirs && theirs->slots[i] == t)) continue;
            out.push_back(
                {int64_t(ck.tx) * chunkSide + int64_t(i & chunkLow), int64_t(ck.ty) * chunkSide + int64_t(i >> chunkShift), t});
        }
    }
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
