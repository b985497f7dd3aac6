// The C library's allocation functions, counted while a heap measurement runs:
// defined in the test program, they stand in for the library's own for the
// whole process (its own callers and every other library's included) and hand
// the work to the library's real ones.

#include "HeapUse.hpp"

#include "VintorEngine/Core/Tiles.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>

namespace vintor::heapuse::detail {
namespace {

std::atomic<bool> counting{false};
// Bytes of blocks handed out less those given back since the measurement began.
std::atomic<int64_t> grown{0};
std::atomic<int64_t> tilesAtStart{0};
std::atomic<int64_t> highest{0};

int64_t tilesInUse() { return TileBuffer::bytesHeld() - TileBuffer::bytesSpare(); }

void note(int64_t heap) {
    const int64_t now = heap + tilesInUse() - tilesAtStart.load(std::memory_order_relaxed);
    int64_t seen = highest.load(std::memory_order_relaxed);
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

} // namespace

void begin() {
    grown.store(0);
    highest.store(0);
    tilesAtStart.store(tilesInUse());
    counting.store(true);
}

int64_t end() {
    note(grown.load());
    counting.store(false);
    return heapIsMeasurable ? highest.load() : 0;
}

} // namespace vintor::heapuse::detail

#if !VINTOR_SANITIZER_OWNS_MEMORY

namespace vintor::heapuse::detail {
namespace {

// The heap changed by delta bytes.
void changed(int64_t delta) {
    if (delta == 0 || !counting.load(std::memory_order_relaxed)) return;
    note(grown.fetch_add(delta, std::memory_order_relaxed) + delta);
}

void handedOut(void* p) {
    if (p && counting.load(std::memory_order_relaxed)) changed(int64_t(malloc_usable_size(p)));
}

void givenBack(void* p) {
    if (p && counting.load(std::memory_order_relaxed)) changed(-int64_t(malloc_usable_size(p)));
}

} // namespace
} // namespace vintor::heapuse::detail

extern "C" {

void* __libc_malloc(size_t) noexcept;
void __libc_free(void*) noexcept;
void* __libc_calloc(size_t, size_t) noexcept;
void* __libc_realloc(void*, size_t) noexcept;
void* __libc_memalign(size_t, size_t) noexcept;
void* __libc_valloc(size_t) noexcept;
void* __libc_pvalloc(size_t) noexcept;

using vintor::heapuse::detail::changed;
using vintor::heapuse::detail::givenBack;
using vintor::heapuse::detail::handedOut;

void* malloc(size_t n) noexcept {
    void* p = __libc_malloc(n);
    handedOut(p);
    return p;
}

void free(void* p) noexcept {
    givenBack(p);
    __libc_free(p);
}

void* calloc(size_t count, size_t n) noexcept {
    void* p = __libc_calloc(count, n);
    handedOut(p);
    return p;
}

void* realloc(void* old, size_t n) noexcept {
    const auto before = int64_t(old ? malloc_usable_size(old) : 0);
    void* p = __libc_realloc(old, n);
    if (p == old) {
        changed(int64_t(p ? malloc_usable_size(p) : 0) - before);
    } else if (p) {
        // A moved block's new home is taken before the old one goes.
        handedOut(p);
        changed(-before);
    } else if (n == 0) {
        // The library frees the block for a size of 0.
        changed(-before);
    }
    return p;
}

void* reallocarray(void* old, size_t count, size_t n) noexcept {
    size_t bytes;
    if (__builtin_mul_overflow(count, n, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(old, bytes);
}

void* memalign(size_t alignment, size_t n) noexcept {
    void* p = __libc_memalign(alignment, n);
    handedOut(p);
    return p;
}

void* aligned_alloc(size_t alignment, size_t n) noexcept { return memalign(alignment, n); }

int posix_memalign(void** out, size_t alignment, size_t n) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0) return EINVAL;
    void* p = __libc_memalign(alignment, n);
    if (!p) return ENOMEM;
    handedOut(p);
    *out = p;
    return 0;
}

void* valloc(size_t n) noexcept {
    void* p = __libc_valloc(n);
    handedOut(p);
    return p;
}

void* pvalloc(size_t n) noexcept {
    void* p = __libc_pvalloc(n);
    handedOut(p);
    return p;
}

} // extern "C"

#endif
