// The healing engine's parallel loop, random streams and pixel conversions.

#include "VintorEngine/Retouch/HealEngine.hpp"
#include "VintorPlatform/Processors.hpp"

#include "VectorState.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace vintor {

TEST(HealPar, ACancelledTokenRunsNothingAndEmptyOrShortLoopsRunInOrderHere) {
    CancelToken stopped;
    stopped.cancel();
    int calls = 0;
    EXPECT_THROW(Heal::par(100, stopped, 1, [&](int64_t) { ++calls; }), CancelledError);
    EXPECT_EQ(calls, 0);
    Heal::par(0, CancelToken(), 1, [&](int64_t) { ++calls; });
    EXPECT_EQ(calls, 0);

    // Fewer indices than minChunk: all of them, in order, on this thread.
    std::vector<int64_t> seen;
    const auto here = std::this_thread::get_id();
    Heal::par(10, CancelToken(), 11, [&](int64_t i) {
        EXPECT_EQ(std::this_thread::get_id(), here);
        seen.push_back(i);
    });
    EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(HealPar, ChunksFollowTheCountAndTheMinimumAndEveryIndexRunsOnce) {
    const int64_t cores = Heal::healCores();
    EXPECT_EQ(Heal::detail::parChunks(0, 1), 0);
    EXPECT_EQ(Heal::detail::parChunks(5, 8), 1);
    EXPECT_EQ(Heal::detail::parChunks(3, 1), std::min<int64_t>(3, 6 * cores));
    EXPECT_EQ(Heal::detail::parChunks(100000, 1), 6 * cores);
    EXPECT_EQ(Heal::detail::parChunks(40, 10), std::min<int64_t>(4, 6 * cores));
    std::vector<std::atomic<int>> hits(5000);
    Heal::par(5000, CancelToken(), 1, [&](int64_t i) { hits[size_t(i)]++; });
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);

    // Cancelling inside the loop: the loop throws once it has ended.
    CancelToken token;
    EXPECT_THROW(Heal::par(5000, token, 1, [&](int64_t i) { if (i == 0) token.cancel(); }), CancelledError);
}

// Waves of items: each once, and each only after the items of the step before
// that it reads: the same place, and the neighbour before it in an even step and
// after it in an odd one. Some items are slow, so that a wrong order shows.
TEST(HealWaves, EachItemRunsOnceAfterTheItemsItReadsOnOneThreadOrMany) {
    for (int threads : {1, 8})
        for (int64_t steps : {1, 2, 3})
            for (int64_t count : {1, 2, 7, 40}) {
                tbb::task_arena arena(threads);
                std::vector<std::atomic<int>> runs(size_t(steps * count));
                std::atomic<int> early{0};
                arena.execute([&] {
                    Heal::parWaves(steps, count, CancelToken(), [&](int64_t s, int64_t k) {
                        auto done = [&](int64_t step, int64_t j) {
                            return j < 0 || j >= count || runs[size_t(step * count + j)].load() == 1;
                        };
                        if (s > 0 && !(done(s - 1, k) && done(s - 1, s % 2 == 0 ? k - 1 : k + 1))) early++;
                        if (k % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
                        runs[size_t(s * count + k)]++;
                    });
                });
                EXPECT_EQ(early.load(), 0) << threads << " " << steps << " " << count;
                for (const auto& r : runs) EXPECT_EQ(r.load(), 1) << threads << " " << steps << " " << count;
            }
    CancelToken stopped;
    stopped.cancel();
    int calls = 0;
    EXPECT_THROW(Heal::parWaves(2, 5, stopped, [&](int64_t, int64_t) { ++calls; }), CancelledError);
    EXPECT_EQ(calls, 0);
}

// Work beside the caller: each item once, done when need returns, on one
// thread of the pool or several; an item's error comes out of need.
TEST(HealBeside, EachItemRunsOnceAndIsDoneWhenNeededOnOneThreadOrMany) {
    for (int threads : {1, 4}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            std::vector<std::atomic<int>> runs(6);
            {
                Heal::Beside beside(6, [&](int64_t i) {
                    // Slow items, so that the pool and the caller meet on some of them.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    runs[size_t(i)]++;
                });
                for (int64_t i = 0; i < 6; ++i) {
                    beside.need(i);
                    EXPECT_EQ(runs[size_t(i)].load(), 1) << threads << " " << i;
                }
            }
            for (const auto& r : runs) EXPECT_EQ(r.load(), 1) << threads;
        });
    }
}

TEST(HealBeside, AnItemsErrorComesOutOfNeedAndAnEarlyStopLeavesTheRestUndone) {
    for (int threads : {1, 4}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            std::atomic<int> ran{0};
            {
                Heal::Beside beside(40, [&](int64_t i) {
                    if (i == 1) throw std::runtime_error("item 1");
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ran++;
                });
                beside.need(0);
                EXPECT_THROW(beside.need(1), std::runtime_error) << threads;
            }
            // The caller stopped after item 1: the destructor waits for what is
            // under way and leaves the rest, which the pool may not have reached.
            const int after = ran.load();
            EXPECT_GE(after, 1);
            EXPECT_LE(after, 39);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(ran.load(), after) << threads;
        });
    }
}

TEST(HealTogether, EveryPieceRunsOnceAndTheEarliestGivenErrorComesOutOfWait) {
    for (int threads : {1, 4}) {
        tbb::task_arena arena(threads);
        arena.execute([&] {
            std::vector<std::atomic<int>> runs(20);
            Heal::Together together;
            for (int i = 0; i < 20; ++i)
                together.run([&runs, i] {
                    // Piece 3 fails last, piece 7 at once: the error of 3 is the one said.
                    if (i == 3) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        throw std::runtime_error("piece 3");
                    }
                    if (i == 7) throw std::logic_error("piece 7");
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    runs[size_t(i)]++;
                });
            try {
                together.wait();
                ADD_FAILURE() << "no error came out of wait";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "piece 3") << threads;
            }
            // The failures stopped nothing else.
            for (int i = 0; i < 20; ++i) EXPECT_EQ(runs[size_t(i)].load(), i == 3 || i == 7 ? 0 : 1) << i;
            // Waiting again says the same and runs nothing twice.
            EXPECT_THROW(together.wait(), std::runtime_error);
            EXPECT_EQ(runs[0].load(), 1);
        });
    }
}

TEST(HealBound, TheCallerRunsOnTheLastProcessorHelpersOnOthersAndAfterItAsBefore) {
    const std::vector<int> allowed = platform::allowedProcessors();
    if (allowed.size() < 2 || Heal::healCores() != int64_t(allowed.size()))
        GTEST_SKIP() << "needs two processors or more, all of them the healing's";
    // On a thread of its own, outside every pool, as a healing job's is.
    std::thread job([&] {
        const auto caller = std::this_thread::get_id();
        std::vector<int> during;
        std::mutex lock;
        std::map<std::thread::id, std::vector<int>> helpers;
        Heal::runBound([&] {
            during = platform::allowedProcessors();
            tbb::parallel_for(0, 256, [&](int) {
                if (std::this_thread::get_id() == caller) return;
                const std::vector<int> mine = platform::allowedProcessors();
                const std::lock_guard<std::mutex> hold(lock);
                helpers[std::this_thread::get_id()] = mine;
            });
        });
        EXPECT_EQ(during, std::vector<int>{allowed.back()});
        EXPECT_EQ(platform::allowedProcessors(), allowed);
        // Whichever helpers took part: each on one processor, none on the caller's.
        for (const auto& [id, mine] : helpers) {
            ASSERT_EQ(mine.size(), size_t(1));
            EXPECT_NE(mine.front(), allowed.back());
        }
        // Inside a pool of the caller's the work stays there, unbound.
        tbb::task_arena single(1);
        single.execute([&] { Heal::runBound([&] { during = platform::allowedProcessors(); }); });
        EXPECT_EQ(during, allowed);
        // A run while another goes on (here, inside it) runs as it is: on that one's processor.
        Heal::runBound([&] {
            std::vector<int> inner;
            Heal::runBound([&] { inner = platform::allowedProcessors(); });
            EXPECT_EQ(inner, std::vector<int>{allowed.back()});
        });
    });
    job.join();
}

TEST(HealStreams, SeedMixTakesItsArgumentsModulo2To32) {
    EXPECT_EQ(Heal::seedMix((uint64_t(1) << 32) + 5, 20973, 3), Heal::seedMix(5, 20973, 3));
    EXPECT_EQ(Heal::seedMix(uint64_t(int64_t(-1)), 7, 7), Heal::seedMix(0xFFFFFFFFu, 7, 7));
    EXPECT_NE(Heal::seedMix(1, 2827, 0), Heal::seedMix(1, 2827, 1));
    // H by hand for one value: x = 1.
    uint32_t x = 1;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    EXPECT_EQ(Heal::mixBits(1), x);
    const uint32_t s = 9, a = 4, b = 2;
    EXPECT_EQ(Heal::seedMix(s, a, b),
              Heal::mixBits((a * 0x85EBCA77u + 0xC1CF3FC3u) ^ (s * 0x9E3779B1u) ^ (b * 0xC2B2AE3Du + 0x4823032Du)));
}

TEST(HealPixels, StraightPixelsFromPremultipliedLanes) {
    using Heal::F4;
    struct Case {
        F4 lanes;
        uint32_t pixel;
    } cases[] = {
        {F4{10, 20, 30, 0.3f}, 0x00000000u},       // below half a unit of alpha
        {F4{300, 20, -5, 400}, 0xFF0014FFu},       // over-opaque: clamped, not divided
        {F4{255, 0, 128, 255}, 0xFF8000FFu},
        {F4{50, 50, 100, 127.5f}, 0x80C86464u},    // alpha rounds half up; colours scaled by 255 / a
        {F4{200, 0, 0, 100}, 0x640000FFu},         // colour above alpha is clamped to it
    };
    for (const auto& c : cases) EXPECT_EQ(Heal::straightPixel(c.lanes), c.pixel) << std::hex << c.pixel;
    for (uint32_t p : {0x00FFFFFFu, 0xFF102030u, 0x80FF0000u, 0x01010101u}) {
        const F4 v = Heal::premultipliedLanes(p);
        EXPECT_EQ(Heal::straightPixel(v), (p >> 24) == 0 ? 0u : p) << std::hex << p;
    }
}

} // namespace vintor

#ifdef VINTOR_SEES_VECTOR_STATE
namespace vintor {

// The healing loop's chunks and the work beside it start clean, whatever the calling thread ran.
TEST(HealPar, WorkStartsWithTheUpperVectorHalvesUnused) {
    if (!vectorState::dirtiedUpperHalves()) GTEST_SKIP() << "this processor does not show the vector state in use";
    std::atomic<int> dirty{0};
    for (int64_t minChunk : {int64_t(1), int64_t(1000)}) {
        vectorState::dirtyUpperHalves();
        Heal::par(64, CancelToken(), minChunk, [&](int64_t) {
            if (vectorState::upperHalvesInUse()) ++dirty;
        });
        EXPECT_EQ(dirty.load(), 0) << "chunks of " << minChunk;
    }
    vectorState::dirtyUpperHalves();
    {
        Heal::Beside beside(4, [&](int64_t) {
            if (vectorState::upperHalvesInUse()) ++dirty;
        });
        for (int64_t i = 0; i < 4; ++i) beside.need(i);
    }
    EXPECT_EQ(dirty.load(), 0) << "work beside";
    vectorState::dirtyUpperHalves();
    {
        Heal::Together together;
        for (int i = 0; i < 4; ++i)
            together.run([&] {
                if (vectorState::upperHalvesInUse()) ++dirty;
            });
        together.wait();
    }
    EXPECT_EQ(dirty.load(), 0) << "work together";
}

} // namespace vintor
#endif
