#pragma once

// How much heap a piece of work takes at its peak, for tests that bound memory.

#include "VintorEngine/Core/Tiles.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include "Sanitizers.hpp"

#include <functional>
#include <malloc.h>
#include <thread>

namespace vintor::heapuse {

// The sanitizers keep their own heap, which mallinfo does not see.
constexpr bool heapIsMeasurable = !sanitizers::ownMemory;

// Bytes the C library's heap hands out now (mapped blocks included, spare tile buffers not), plus the tile
// buffers, which come from blocks of their own.
inline int64_t heapInUse() {
    struct mallinfo2 info = ::mallinfo2();
    return int64_t(info.uordblks + info.hblkhd) + TileBuffer::bytesHeld() - TileBuffer::bytesSpare();
}

// The highest heap use seen while work runs, sampled from another thread.
// Sampling can only miss short peaks; what a hostile file multiplies stays held.
inline int64_t peakGrowthDuring(const std::function<void()>& work) {
    int64_t base = heapInUse();
    std::atomic<bool> done{false};
    std::atomic<int64_t> peak{base};
    std::thread sampler([&] {
        while (!done.load()) {
            int64_t now = heapInUse();
            if (now > peak.load()) peak.store(now);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    work();
    int64_t now = heapInUse();
    if (now > peak.load()) peak.store(now);
    done.store(true);
    sampler.join();
    return peak.load() - base;
}

} // namespace vintor::heapuse
