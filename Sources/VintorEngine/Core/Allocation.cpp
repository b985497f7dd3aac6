#include "VintorEngine/Core/Allocation.hpp"

#include "VintorEngine/Core/HeapTuning.hpp"

#include <cstdlib>
#include <new>
#include <sys/mman.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vintor {

namespace detail {

int64_t checkedArea(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) return 0;
    int64_t n;
    if (__builtin_mul_overflow(w, h, &n)) throw std::bad_alloc();
    return n;
}

namespace {

// Page faults dominate the first pass over a fresh large plane; huge pages make them 512 times
// fewer where the system allows it. Only a hint: no value changes.
void adviseHugePages(void* p, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr size_t worthIt = size_t(1) << 24;
    if (bytes < worthIt) return;
    const uintptr_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)p;
    (void)bytes;
#endif
}

} // namespace

void* allocateZeroed(int64_t count, size_t elementSize) {
    tuneHeap();
    size_t n = count < 1 ? 1 : size_t(count);
    size_t bytes;
    if (__builtin_mul_overflow(n, elementSize, &bytes)) throw std::bad_alloc();
    // calloc hands out fresh zero pages for large blocks without touching them.
    void* p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
    adviseHugePages(p, bytes);
    return p;
}

void* allocateUnfilled(int64_t count, size_t elementSize) {
    tuneHeap();
    size_t n = count < 1 ? 1 : size_t(count);
    size_t bytes;
    if (__builtin_mul_overflow(n, elementSize, &bytes)) throw std::bad_alloc();
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    adviseHugePages(p, bytes);
    return p;
}

void tuneHeap() {
#if VINTOR_TILE_BLOCKS && defined(__GLIBC__)
    // Canvas-sized masks and bitmaps (tens of MiB) are made and dropped on every click
    // of a region tool, and an edit copies hundreds of tiles for its undo step. Handed
    // back to the system, every new block faults in and zeroes all its pages again,
    // which costs far more than the work done on them. Kept in the heap, with a bounded
    // amount of free memory held at its top, they are reused.
    static const bool tuned = [] {
        mallopt(M_MMAP_THRESHOLD, 128 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        return true;
    }();
    (void)tuned;
#endif
}

void FreeDeleter::operator()(void* p) const noexcept { std::free(p); }

} // namespace detail

} // namespace vintor
