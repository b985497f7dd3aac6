#pragma once

// How much heap a piece of work takes at its peak, for tests that bound memory.

#include "Sanitizers.hpp"

#include <cstdint>
#include <functional>

namespace vintor::heapuse {

// The sanitizers keep their own heap, which the counting allocation functions
// of HeapUse.cpp do not see.
constexpr bool heapIsMeasurable = !sanitizers::ownMemory;

namespace detail {
void begin();
int64_t end();
} // namespace detail

// The most the heap (the C library's blocks, and the tile buffers, which come
// from blocks of their own, spare ones left out) held above what it held when
// work began, at any moment while it ran, on any thread. Every allocation and
// release is counted as it happens, so no peak is missed however busy the
// computer is. 0 where the heap is not measurable; one measurement at a time.
inline int64_t peakGrowthDuring(const std::function<void()>& work) {
    struct Ended {
        bool done = false;
        ~Ended() {
            if (!done) detail::end();
        }
    } ended;
    detail::begin();
    work();
    ended.done = true;
    return detail::end();
}

} // namespace vintor::heapuse
