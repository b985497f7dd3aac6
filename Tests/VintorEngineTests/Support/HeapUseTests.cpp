/*
 * Runs small workloads of known size through the heap measurement and checks that each reported
 * peak falls between a lower and an upper bound. The workloads share blocks and tiles that outlive
 * a single case, so what one leaves held is part of the next one's starting level.
 */
#include "HeapUse.hpp"

#include "VintorEngine/Core/Tiles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;

namespace {

constexpr int64_t MiB = int64_t(1) << 20;

// Keeps the compiler from leaving out a block that nothing reads.
void keep(void* p) { asm volatile("" : : "r"(p) : "memory"); }

void* touched(size_t bytes) {
    void* p = std::malloc(bytes);
    // Writes just the first 64 bytes, so a request must be at least that large.
    std::memset(p, 1, 64);
    keep(p);
    return p;
}

TEST(HeapUse, EveryPeakIsSeenOnWhicheverThreadAndHoweverShort) {
    // Without a measurable heap the peak reads 0, which would fail the lower bounds.
    if (!heapuse::heapIsMeasurable) GTEST_SKIP() << "the sanitizer's heap is not measured";
    // Taken before any measurement, so the last case's release takes growth to about -8 MiB while
    // the peak stays 0.
    void* before = touched(size_t(8 * MiB));
    void* held = nullptr;
    std::vector<TilePtr> tiles;
    struct Case {
        std::string what;
        std::function<void()> work;
        int64_t least, most;
    };
    const std::vector<Case> cases = {
        {"a block taken and given back at once", [] { std::free(touched(size_t(8 * MiB))); }, 8 * MiB, 9 * MiB},
        {"a block still held at the end", [&] { held = touched(size_t(8 * MiB)); }, 8 * MiB, 9 * MiB},
        {"a block another thread takes for the work",
         [] { std::thread([] { std::free(touched(size_t(8 * MiB))); }).join(); }, 8 * MiB, 9 * MiB},
        {"a block grown to four times its size",
         [] {
             void* p = touched(size_t(2 * MiB));
             // Resized in place it peaks near 8 MiB; moved, old and new coexist at 2 + 8 = 10,
             // still under 11.
             p = std::realloc(p, size_t(8 * MiB));
             keep(p);
             std::free(p);
         },
         8 * MiB, 11 * MiB},
        {"tile buffers", [&] { for (int i = 0; i < 32; ++i) tiles.push_back(TileBuffer::uninitialized()); },
         32 * TileBuffer::fullBytes, 33 * TileBuffer::fullBytes},
        {"blocks held before, given back", [&] { std::free(before); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t peak = heapuse::peakGrowthDuring(c.work);
        EXPECT_GE(peak, c.least);
        EXPECT_LE(peak, c.most);
    }
    std::free(held);
}

} // namespace
