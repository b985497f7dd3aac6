/*
 * Exercises a mask with one byte per pixel: how its size is settled, how the box around its
 * nonzero bytes is found and what reads outside it return. The tests write straight into the array
 * `a`, row by row at y * width + x, and then ask bounds() and isEmpty(). In these tests the writes
 * to a mask come before its first bounds() call. The last test lets many threads make that first
 * call together on one shared mask.
 */
#include "VintorEngine/Pixels/SelectionMask.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <new>
#include <thread>
#include <utility>
#include <vector>

using namespace vintor;

namespace {

std::vector<uint8_t> bytesOf(const Selection& s) { return std::vector<uint8_t>(s.a, s.a + s.count()); }

} // namespace

TEST(SelectionMask, NegativeSizesBecomeZero) {
    struct Case { int64_t w, h, wantW, wantH; };
    // Only the negative side is raised to zero: -5 x 10 keeps its height of 10, yet has no bytes.
    const Case cases[] = {{-5, 10, 0, 10}, {10, -3, 10, 0}, {-1, -1, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        Selection s(c.w, c.h);
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(s.w, c.wantW);
        EXPECT_EQ(s.h, c.wantH);
        EXPECT_EQ(s.count(), 0);
        EXPECT_EQ(s.bounds(), RectI(0, 0, 0, 0));
        EXPECT_TRUE(s.isEmpty());
        EXPECT_EQ(s.at(0, 0), 0);
        EXPECT_NE(s.a, nullptr);
    }
}

TEST(SelectionMask, SizesWhoseProductOverflowsAreRefused) {
    // 2^40 x 2^40 is 2^80, which wraps to 0 in 64 bits and would pass for an empty mask if the
    // product were not checked.
    EXPECT_THROW(Selection(std::numeric_limits<int64_t>::max(), 2), std::bad_alloc);
    EXPECT_THROW(Selection(int64_t(1) << 40, int64_t(1) << 40), std::bad_alloc);
}

TEST(SelectionMask, BoundsHoldEveryNonZeroByte) {
    struct Case {
        std::vector<std::pair<int64_t, int64_t>> points;
        RectI want;
    };
    // RectI takes x, y, width and height. Points (37, 12) and (5, 80) span columns 5 to 37 and
    // rows 12 to 80, so 33 x 69.
    const Case cases[] = {
        {{{37, 12}}, RectI(37, 12, 1, 1)},
        {{{37, 12}, {5, 80}}, RectI(5, 12, 33, 69)},
        {{}, RectI(0, 0, 0, 0)},
        {{{0, 0}}, RectI(0, 0, 1, 1)},
        {{{99, 99}}, RectI(99, 99, 1, 1)},
        // Bytes on both sides of eight-byte words, and two in one row.
        {{{7, 3}, {8, 3}, {63, 50}}, RectI(7, 3, 57, 48)},
        {{{15, 40}, {16, 40}, {98, 40}}, RectI(15, 40, 84, 1)},
    };
    for (const Case& c : cases) {
        auto s = std::make_shared<Selection>(100, 100);
        for (auto [x, y] : c.points) s->a[y * 100 + x] = 1;
        EXPECT_EQ(s->bounds(), c.want) << c.want.description();
        EXPECT_EQ(s->isEmpty(), c.points.empty());
    }
}

TEST(SelectionMask, AtGivesZeroOutside) {
    const std::vector<uint8_t> bytes(35, 200);
    auto s = std::make_shared<Selection>(7, 5, bytes.data());
    EXPECT_EQ(s->at(0, 0), 200);
    EXPECT_EQ(s->at(6, 4), 200);
    // The extreme coordinates would overflow y * width + x if the index were formed before the
    // range check.
    const std::pair<int64_t, int64_t> outside[] = {
        {-1, 0}, {7, 0}, {0, 5}, {0, -1}, {std::numeric_limits<int64_t>::min(), 0}, {0, std::numeric_limits<int64_t>::max()}};
    for (auto [x, y] : outside) EXPECT_EQ(s->at(x, y), 0) << x << ", " << y;
}

TEST(SelectionMask, CopyingTakesTheBytes) {
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    Selection s(3, 2, bytes.data());
    EXPECT_EQ(bytesOf(s), bytes);
    EXPECT_EQ(s.at(2, 1), 6);
    bytes[0] = 99;
    EXPECT_EQ(s.at(0, 0), 1);
}

TEST(SelectionMask, LowBytesAreNotEmpty) {
    auto s = std::make_shared<Selection>(10, 10);
    // Values under half strength still count: (4, 3) and (2, 6) give columns 2 to 4 and rows 3 to
    // 6, so 3 x 4.
    s->a[3 * 10 + 4] = 127;
    s->a[6 * 10 + 2] = 1;
    EXPECT_FALSE(s->isEmpty());
    EXPECT_EQ(s->bounds(), RectI(2, 3, 3, 4));
}

TEST(SelectionMask, ConcurrentFirstBoundsAgree) {
    constexpr int threads = 12;
    for (int round = 0; round < 20; ++round) {
        auto s = std::make_shared<Selection>(512, 512);
        s->a[100 * 512 + 30] = 9;
        s->a[400 * 512 + 300] = 200;
        // A starting gate: the threads spin until the last one has arrived, so that their first
        // bounds() calls overlap.
        std::atomic<int> ready{0};
        std::vector<RectI> got(threads);
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&, i] {
                ready.fetch_add(1);
                while (ready.load() < threads) std::this_thread::yield();
                // Each thread writes its own slot, so the vector needs no lock; it is read only
                // after the joins.
                got[size_t(i)] = s->bounds();
            });
        }
        for (auto& t : pool) t.join();
        for (const RectI& r : got) EXPECT_EQ(r, RectI(30, 100, 271, 301));
    }
}
