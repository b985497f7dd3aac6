#include "VintorEngine/Core/Allocation.hpp"

#include "VintorEngine/Core/HeapTuning.hpp"
#include "VintorPlatform/Memory.hpp"

#include <cstdlib>
#include <new>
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

void* allocateZeroed(int64_t count, size_t elementSize) {
    tuneHeap();
    size_t n = count < 1 ? 1 : size_t(count);
    size_t bytes;
    if (__builtin_mul_overflow(n, elementSize, &bytes)) throw std::bad_alloc();
    // calloc hands out fresh zero pages for large blocks without touching them.
    void* p = std::calloc(1, bytes);
    if (!p) throw std::bad_alloc();
    // Page faults dominate the first pass over a fresh large plane.
    platform::adviseHugePages(p, bytes);
    return p;
}

void* allocateUnfilled(int64_t count, size_t elementSize) {
    tuneHeap();
    size_t n = count < 1 ? 1 : size_t(count);
    size_t bytes;
    if (__builtin_mul_overflow(n, elementSize, &bytes)) throw std::bad_alloc();
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    platform::adviseHugePages(p, bytes);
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
