/*
 * Checks the engine's core: pixel words, number conversion, rectangles, bitmaps, the parallel
 * loop, cancellation, tile planes and the memory allowance. The tile tests turn on sharing:
 * snapshots, moves and fills pass buffers between planes, and a plane must copy a shared buffer
 * before writing to it. Several tests touch state that belongs to the whole process, such as the
 * locale, the processor count, the solid-tile cache and the buffer counters. They therefore put it
 * back, compare with an earlier reading or use colours of their own.
 */
#include "VintorEngine/Core/Allocation.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorPlatform/Processors.hpp"

#include "Numbers.hpp"
#include "VectorState.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace vintor;
using testpictures::inf_;
using testpictures::nan_;

namespace {


// Pixels

TEST(PxTest, WorkedValues) {
    struct Case { uint32_t got, want; };
    // Words are alpha, red, green, blue from the top byte down. Half-covering red over
    // half-covering blue gives alpha 128 + 128 x 127 / 255 = 192, of which red supplies 128 / 192
    // = 170 and blue 85, hence 0xC0AA0055. In the first mix the clear white weighs nothing, so the
    // black stays black and only alpha falls.
    const Case cases[] = {
        {Px::over(0xFF0000FF, 0x80FF0000, 255), 0xFF80007F},
        {Px::over(0x800000FF, 0x80FF0000, 255), 0xC0AA0055},
        {Px::over(0x00123456, 0x80FF0000, 128), 0x40FF0000},
        {Px::mix(0xFF000000, 0x00FFFFFF, 128), 0x7F000000},
        {Px::mix(0xFFFF0000, 0xFF0000FF, 128), 0xFF7F0080},
        {Px::premultiply(0x80FF0000), 0x80800000},
        {Px::unpremultiply(0x80800000), 0x80FF0000},
        {Px::rgb(1, 2, 3), 0xFF010203},
        {Px::pack(4, 1, 2, 3), 0x04010203},
        {Px::gray(9), 0xFF090909},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;

    EXPECT_EQ(Px::lum(0xFFFFFFFF), 255);
    // The three weights add up to 255 (77 + 149 + 29), which is the result for white, so a change
    // to one of them needs a matching change in another.
    EXPECT_EQ(Px::lum(0xFFFF0000), 77);
    EXPECT_EQ(Px::lum(0xFF00FF00), 149);
    EXPECT_EQ(Px::lum(0xFF0000FF), 29);
    EXPECT_EQ(Px::lum(0x00FFFFFF), 255); // alpha is ignored
}

TEST(PxTest, Div255MatchesRoundedDivisionOverItsRange) {
    // 65025 is 255 x 255, the largest product of two bytes and the end of the range checked. 127 /
    // 255 rounds to 0 and 128 / 255 to 1. No integer lands exactly on a half, because 255 is odd.
    EXPECT_EQ(Px::div255(65025), 255);
    EXPECT_EQ(Px::div255(127), 0);
    EXPECT_EQ(Px::div255(128), 1);
    for (int x = 0; x <= 65025; ++x) ASSERT_EQ(Px::div255(x), int(std::floor(x / 255.0 + 0.5))) << x;
}

TEST(PxTest, ClampOfRealsAndIntegers) {
    struct Case { double v; int want; };
    // Halves round up, so 127.5 gives 128, and NaN gives 0 instead of an undefined conversion. The
    // same table runs in double and in float.
    const Case cases[] = {{nan_, 0}, {-0.0, 0}, {-1e300, 0}, {254.49, 254}, {254.5, 255},
                          {1e300, 255}, {inf_, 255}, {0.49, 0}, {0.5, 1}, {127.5, 128}};
    for (const Case& c : cases) {
        EXPECT_EQ(Px::clamp(c.v), c.want) << c.v;
        EXPECT_EQ(Px::clamp(float(c.v)), c.want) << c.v;
    }
    EXPECT_EQ(Px::clamp(int64_t(-5)), 0);
    EXPECT_EQ(Px::clamp(int64_t(300)), 255);
    EXPECT_EQ(Px::clamp(int64_t(17)), 17);
    // Single precision rounds in its own precision: 254.49999 is not representable as a float.
    EXPECT_EQ(Px::clamp(254.4999999f), 255);
}

TEST(PxTest, OverAndMixLeaveTransparentInputsAlone) {
    const uint32_t dst = 0x00ABCDEF; // transparent with colour bits
    // With no opacity, or a clear source, the destination comes back word for word, including
    // colour bits under zero alpha. Clearing those bits would change a word that nothing was
    // painted on.
    EXPECT_EQ(Px::over(dst, 0xFF112233, 0), dst);
    EXPECT_EQ(Px::over(dst, 0x00112233, 255), dst);
    EXPECT_EQ(Px::over(0x00000000, 0x80112233, 255), 0x80112233u);
    // Between the ends, mixing two clear colours gives plain 0 and drops their colour bits. At 0
    // and 255 the chosen input is returned unchanged, without going through the weighting.
    for (int t = 1; t <= 254; ++t) ASSERT_EQ(Px::mix(0x00FF0000, 0x0000FF00, t), 0u) << t;
    EXPECT_EQ(Px::mix(0x11223344, 0x55667788, 0), 0x11223344u);
    EXPECT_EQ(Px::mix(0x11223344, 0x55667788, 255), 0x55667788u);
}

// The run premultiplies several words at a time: every alpha with every channel value,
// in each channel, and a tail shorter than a group, must come out as premultiply gives it.
TEST(PxTest, PremultiplyRunMatchesPremultiplyForEveryAlphaAndValue) {
    std::vector<uint32_t> words;
    // Red runs through c, green through 255 - c and blue through 7c modulo 256. Since 7 is odd,
    // blue also takes each of the 256 values once, so each channel meets each alpha with each
    // value.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) words.push_back(a << 24 | c << 16 | (255 - c) << 8 | (c * 7 & 255));
    words.resize(words.size() + 5, 0x80FFFFFFu);
    std::vector<uint32_t> run = words;
    // The 65536 table words are followed by five more, and the run stops two short of the end.
    // That leaves a tail of three, and a last word that would become 0x80808080 if the run went
    // too far.
    Px::premultiplyRun(run.data(), int64_t(run.size()) - 2);
    for (size_t i = 0; i + 2 < words.size(); ++i)
        ASSERT_EQ(run[i], Px::premultiply(words[i])) << std::hex << words[i];
    EXPECT_EQ(run[run.size() - 1], words.back()) << "past the run";
}

// The streamed copy lines its stores up on 16 bytes: every start alignment and
// every length round a group gives the words and leaves those beside the run.
TEST(PxTest, StreamRunCopiesEveryAlignmentAndLength) {
    std::vector<uint32_t> from(80);
    // The odd multiplier makes the 80 words differ from one another, so a word copied from the
    // wrong place shows.
    for (size_t i = 0; i < from.size(); ++i) from[i] = uint32_t(i) * 0x01020305u + 7;
    // Four neighbouring word offsets cover each possible position within 16 bytes, wherever the
    // vector itself starts. The source stays at offset 3, so the two sides are not always aligned
    // alike.
    for (int64_t start = 0; start < 4; ++start)
        for (int64_t n = 0; n <= 13; ++n) {
            std::vector<uint32_t> to(from.size(), 0xDEADBEEFu);
            Px::streamRun(to.data() + start, from.data() + 3, n);
            // Looks at the whole destination, not just the run, so that a store spilling over
            // either end is caught.
            for (int64_t i = 0; i < int64_t(to.size()); ++i) {
                const bool inside = i >= start && i < start + n;
                ASSERT_EQ(to[size_t(i)], inside ? from[size_t(i - start + 3)] : 0xDEADBEEFu)
                    << "start " << start << " length " << n << " at " << i;
            }
        }
}

TEST(PxTest, PremultiplyKeepsOpaqueAndZeroesTransparent) {
    for (uint32_t c : {0xFF000000u, 0xFF123456u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Px::premultiply(c), c);
        EXPECT_EQ(Px::unpremultiply(c), c);
    }
    // Clear words lose their colour bits both ways: with no alpha there is nothing to divide by,
    // and the result is defined as 0.
    for (uint32_t c : {0x00000000u, 0x00FFFFFFu, 0x00123456u}) {
        EXPECT_EQ(Px::premultiply(c), 0u);
        EXPECT_EQ(Px::unpremultiply(c), 0u);
    }
    // Unpremultiplying never exceeds 255 even for colour above alpha.
    EXPECT_EQ(Px::unpremultiply(0x10FFFFFF), 0x10FFFFFFu);
}

// Float to integer

TEST(IntConversionTest, RoundingTable) {
    struct Case { double v; int64_t toI, floorI, ceilI, roundI; };
    // toInt cuts towards zero, and roundInt sends halves to the even neighbour: 2.5 gives 2, 3.5
    // gives 4. NaN gives 0, and values past the limit stop at plus or minus intLimit: 5e15 is cut,
    // while 3999999999999999 still passes exactly.
    const Case cases[] = {
        {0.5, 0, 0, 1, 0},
        {1.5, 1, 1, 2, 2},
        {2.5, 2, 2, 3, 2},
        {3.5, 3, 3, 4, 4},
        {-2.5, -2, -3, -2, -2},
        {-0.5, 0, -1, 0, 0},
        {-1.9, -1, -2, -1, -2},
        {nan_, 0, 0, 0, 0},
        {inf_, intLimit, intLimit, intLimit, intLimit},
        {-inf_, -intLimit, -intLimit, -intLimit, -intLimit},
        {5e15, intLimit, intLimit, intLimit, intLimit},
        {-1e300, -intLimit, -intLimit, -intLimit, -intLimit},
        {3999999999999999.0, 3999999999999999, 3999999999999999, 3999999999999999, 3999999999999999},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toInt(c.v), c.toI) << c.v;
        EXPECT_EQ(floorInt(c.v), c.floorI) << c.v;
        EXPECT_EQ(ceilInt(c.v), c.ceilI) << c.v;
        EXPECT_EQ(roundInt(c.v), c.roundI) << c.v;
    }
}

TEST(ShortestDecimalTest, DoublesAreShortestWithAPointWhateverTheLocale) {
    // A comma-decimal locale must not reach the text.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    // The old locale was copied into a string first, because the text setlocale returns may be
    // overwritten by this call. If the locale is not installed, the call changes nothing and the
    // cases run under the current one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // Plain notation always carries a point and reaches from 0.0001 up to 1e15; outside that the
    // exponent form is used, with at least two exponent digits. The sign of negative zero is kept.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},          {0.25, "0.25"},        {-0.0, "-0.0"},         {0.0, "0.0"},
        {0.1, "0.1"},          {1.0 / 3, "0.3333333333333333"}, {123456.5, "123456.5"},
        {0.0001, "0.0001"},    {0.00001, "1e-05"},     {1.5e-7, "1.5e-07"},    {1e15, "1000000000000000.0"},
        {1e16, "1e+16"},       {2.5e100, "2.5e+100"}, {-42.0, "-42.0"},
        {std::numeric_limits<double>::infinity(), "inf"}, {std::nan(""), "nan"},
    };
    for (const auto& [v, text] : cases) EXPECT_EQ(shortestDecimal(v), text) << text;
    // The locale belongs to the whole process, so it must be put back for the tests that follow. A
    // failed EXPECT does not leave the function, so this line is reached either way.
    std::setlocale(LC_NUMERIC, before.c_str());
}

// Rectangles

TEST(RectITest, Operations) {
    // A rectangle with a zero or negative side adds nothing to a union, on whichever side it
    // stands; otherwise its corner would stretch the result.
    EXPECT_EQ(RectI(5, 5, 0, 10).unionWith(RectI(1, 2, 3, 4)), RectI(1, 2, 3, 4));
    EXPECT_EQ(RectI(5, 5, 0, 10).unionWith(RectI(1, 2, -3, 4)), RectI(5, 5, 0, 10));
    EXPECT_EQ(RectI(0, 0, 2, 2).unionWith(RectI(5, 6, 1, 1)), RectI(0, 0, 6, 7));
    // The two only share an edge at x = 10, and since the right edge is exclusive the result is
    // empty. The second case keeps x from 5 to 10 and y from 0 to 5.
    EXPECT_EQ(RectI(0, 0, 10, 10).intersect(RectI(10, 0, 5, 5)), RectI::empty());
    EXPECT_EQ(RectI(0, 0, 10, 10).intersect(RectI(5, -5, 10, 10)), RectI(5, 0, 5, 5));
    // An empty rectangle stays as it is instead of growing into a 20 x 25 one out of nothing.
    EXPECT_EQ(RectI(3, 4, 0, 5).inflate(10), RectI(3, 4, 0, 5));
    EXPECT_EQ(RectI(3, 4, 5, 6).inflate(2), RectI(1, 2, 9, 10));
    EXPECT_EQ(RectI(3, 4, 5, 6).inflate(-1), RectI(4, 5, 3, 4));
    EXPECT_EQ(RectI::ltrb(1, 2, 4, 6), RectI(1, 2, 3, 4));
    EXPECT_EQ(RectI(1, 2, 3, 4).offset(-1, 1), RectI(0, 3, 3, 4));

    RectI r(10, 20, 30, 40);
    EXPECT_TRUE(r.contains(10, 20));
    // The last column is 10 + 30 - 1 = 39 and the last row 20 + 40 - 1 = 59; 40 and 60 are already
    // outside.
    EXPECT_TRUE(r.contains(39, 59));
    EXPECT_FALSE(r.contains(40, 20));
    EXPECT_FALSE(r.contains(10, 60));
    EXPECT_EQ(r.area(), 1200);
    EXPECT_EQ(RectI(0, 0, -3, 5).area(), 0);
    EXPECT_TRUE(RectI(0, 0, 1, 0).isEmpty());
    EXPECT_EQ(r.description(), "(10, 20, 30 x 40)");
    EXPECT_EQ(RectI(-1, 0, -2, 3).description(), "(-1, 0, -2 x 3)");
    // Swapping x and y must change the hash, or mirrored positions would collide.
    EXPECT_NE(RectIHash()(RectI(1, 2, 3, 4)), RectIHash()(RectI(2, 1, 3, 4)));
}

// Bitmaps and buffers

TEST(Bitmap32Test, SizesAndCopies) {
    Bitmap32 negative(-3, 4);
    // Each side is clamped to 0 on its own, so the height survives a negative width while the
    // pixel count is 0.
    EXPECT_EQ(negative.w, 0);
    EXPECT_EQ(negative.h, 4);
    EXPECT_EQ(negative.count(), 0);
    EXPECT_TRUE(negative.pixels().empty());
    EXPECT_EQ(negative.px[0], 0u); // the block always holds one word

    // The list is fitted to the size: surplus words are dropped and missing ones become 0.
    Bitmap32 five(2, 2, {1, 2, 3, 4, 5});
    EXPECT_EQ(five.pixels(), (std::vector<uint32_t>{1, 2, 3, 4}));
    Bitmap32 three(2, 2, {1, 2, 3});
    EXPECT_EQ(three.pixels(), (std::vector<uint32_t>{1, 2, 3, 0}));
    EXPECT_EQ(three(1, 0), 2u);
    EXPECT_EQ(three.row(1)[0], 3u);
    // Each coordinate is pulled to the nearest edge separately: (-5, 9) reads (0, 1), which holds
    // 3, and (7, -1) reads (1, 0), which holds 2.
    EXPECT_EQ(three.clamped(-5, 9), 3u);
    EXPECT_EQ(three.clamped(7, -1), 2u);

    auto copy = three.clone();
    copy->fill(9);
    EXPECT_EQ(three(0, 0), 1u);
    EXPECT_EQ(copy->pixels(), (std::vector<uint32_t>(4, 9)));

    // The product 2^80 wraps to 0 in 64 bits, so an unchecked multiplication would ask for an
    // empty block and succeed.
    EXPECT_THROW(Bitmap32(int64_t(1) << 40, int64_t(1) << 40), std::bad_alloc);
}

TEST(SharedBufferTest, FillsAndCopies) {
    SharedBuffer<float> zeros(-4, 1.0f);
    EXPECT_EQ(zeros.count, 0);
    SharedBuffer<float> ones(5, 1.5f);
    // Copying duplicates the contents: a change to the copy does not reach the source.
    SharedBuffer<float> copy(ones);
    copy[2] = 7.0f;
    EXPECT_EQ(ones[2], 1.5f);
    EXPECT_EQ(copy[2], 7.0f);
    SharedBuffer<uint8_t> bytes(3, 0);
    EXPECT_EQ(bytes[0] + bytes[1] + bytes[2], 0);
    // A type with its own constructor, so the elements have to be built properly rather than
    // filled as raw bytes.
    SharedBuffer<std::string> texts(2, std::string("kept"));
    EXPECT_EQ(texts[1], "kept");
}

// Cancellation and the parallel loop

class ParallelForTest : public ::testing::Test {
protected:
    // Runs after each test of the fixture, even one that an ASSERT cut short, so a pretended
    // processor count does not leak into later tests.
    void TearDown() override { platform::setActiveProcessorCountForTesting(0); }

};

TEST_F(ParallelForTest, ChunkBoundsFollowTheCountAndProcessors) {
    using Bounds = std::vector<std::pair<int64_t, int64_t>>;
    platform::setActiveProcessorCountForTesting(2);
    // Two processors give up to eight chunks, four each. Chunk k starts at k x 10 / 8 rounded
    // down, so the starts are 0, 1, 2, 3, 5, 6, 7 and 8, and the chunks meet without gap or
    // overlap.
    EXPECT_EQ(parallelChunkBounds(10, 1), (Bounds{{0, 1}, {1, 2}, {2, 3}, {3, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 10}}));
    EXPECT_EQ(parallelChunkBounds(10, 10), (Bounds{{0, 10}}));
    // A smallest chunk of 0 counts as 1, and no work gives no chunks at all.
    EXPECT_EQ(parallelChunkBounds(10, 0), parallelChunkBounds(10, 1));
    EXPECT_EQ(parallelChunkBounds(0, 1), Bounds{});
    EXPECT_EQ(parallelChunkBounds(-3, 1), Bounds{});

    platform::setActiveProcessorCountForTesting(8);
    auto b = parallelChunkBounds(1000, 64);
    // Eight processors would allow 32 chunks, but 1000 / 64 leaves room for only 15 of at least
    // 64. Spreading 1000 over 15 gives sizes of 66 and 67. With a smallest chunk of 1 the limit of
    // 32 applies.
    ASSERT_EQ(b.size(), 15u);
    for (auto [lo, hi] : b) EXPECT_TRUE(hi - lo == 66 || hi - lo == 67);
    EXPECT_EQ(parallelChunkBounds(1000, 1).size(), 32u);
    EXPECT_EQ(parallelChunkBounds(1, 1), (Bounds{{0, 1}}));

    platform::setActiveProcessorCountForTesting(1);
    EXPECT_EQ(parallelChunkBounds(1000, 1), (Bounds{{0, 1000}}));
}

TEST_F(ParallelForTest, EveryIndexRunsOnce) {
    for (int cores : {1, 2, 8}) {
        platform::setActiveProcessorCountForTesting(cores);
        for (int64_t count : {0, 1, 7, 1000}) {
            std::vector<std::atomic<int>> hits(size_t(std::max<int64_t>(count, 1)));
            // Bodies may run on several threads at once, so the counters are atomic; a plain
            // increment could lose a hit and hide a repeated index.
            parallelFor(count, 1, [&](int64_t i) { hits[size_t(i)]++; });
            for (int64_t i = 0; i < count; ++i) ASSERT_EQ(hits[size_t(i)].load(), 1) << cores << " " << count;
        }
    }
}

TEST_F(ParallelForTest, SerialPathsStayOnTheCallingThreadInOrder) {
    auto serialRun = [](int64_t count, int64_t minChunk) {
        std::vector<int64_t> order;
        bool sameThread = true;
        auto caller = std::this_thread::get_id();
        parallelFor(count, minChunk, [&](int64_t i) {
            sameThread = sameThread && std::this_thread::get_id() == caller;
            order.push_back(i); // safe only because the loop is serial
        });
        EXPECT_TRUE(sameThread);
        return order;
    };
    // Three ways lead to a single chunk: one index, a smallest chunk as large as the count, and
    // one processor. The loop then runs in the caller, and code may rely on that for order.
    platform::setActiveProcessorCountForTesting(8);
    EXPECT_EQ(serialRun(1, 0), (std::vector<int64_t>{0}));
    EXPECT_EQ(serialRun(5, 5), (std::vector<int64_t>{0, 1, 2, 3, 4}));
    platform::setActiveProcessorCountForTesting(1);
    EXPECT_EQ(serialRun(4, 1), (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST(CancelTokenTest, CheckThrowsOnlyOnceCancelled) {
    CancelToken token;
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.check());
    token.cancel();
    // A second cancel is harmless, and the token stays cancelled.
    token.cancel();
    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.check(), CancelledError);
    EXPECT_NO_THROW(CancelToken::none()->check());
    // none gives out one shared token, so cancelling it would reach everyone who holds it.
    EXPECT_EQ(CancelToken::none(), CancelToken::none());
}

// Tile planes

// Tiles for reading come from shared blocks: buffers taken and given back on many threads
// at once never overlap, keep their alignment, and are all accounted for.
TEST(TileBufferTest, BuffersFromManyThreadsNeverOverlapAndAreAccountedFor) {
    // A baseline, since buffers may already be held when this test starts; the counts below are
    // differences from it.
    const int64_t before = TileBuffer::bytesHeld();
    constexpr int threads = 4, perThread = 150;
    std::vector<std::vector<TilePtr>> kept(threads);
    // The top bit keeps a stamp from being 0, the thread number sits above bit 16 and the index
    // below it, so a tile overwritten by another thread shows whose words landed in it.
    auto stamp = [](int t, int i) { return uint32_t(t) << 16 | uint32_t(i) | 0x80000000u; };
    // Each thread works only on its own list in kept, which was sized before the threads started,
    // so the lists need no lock.
    auto run = [&](int t) {
        for (int round = 0; round < 3; ++round) {
            // Every other buffer goes back, so blocks are left partly used and then refilled.
            for (int i = 0; i < perThread; ++i) {
                TilePtr tile = TileBuffer::forReading();
                std::fill(tile->p, tile->p + TileBuffer::area, stamp(t, i));
                kept[size_t(t)].push_back(std::move(tile));
            }
            // Walks backwards, because erasing an element moves those after it and would upset the
            // indices still to come. Odd and even places take turns by round.
            for (size_t i = kept[size_t(t)].size(); i-- > 0;)
                if (i % 2 == size_t(round % 2)) kept[size_t(t)].erase(kept[size_t(t)].begin() + ptrdiff_t(i));
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) workers.emplace_back(run, t);
    for (auto& w : workers) w.join();
    std::set<const TileBuffer*> seen;
    int64_t count = 0;
    for (int t = 0; t < threads; ++t)
        for (const TilePtr& tile : kept[size_t(t)]) {
            ++count;
            // The tiles are all alive at this point, so an address seen twice would mean one
            // buffer handed to two owners.
            EXPECT_TRUE(seen.insert(tile.get()).second);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(tile->p) % 64, 0u);
            // Each buffer still holds the one stamp it was filled with.
            const uint32_t first = tile->p[0];
            EXPECT_EQ(first >> 16, uint32_t(t) | 0x8000u);
            EXPECT_TRUE(tile->all(first));
        }
    // Buffers on the heap are the heap's to count.
    const int64_t each = TileBuffer::outsideHeap() ? TileBuffer::fullBytes : 0;
    EXPECT_EQ(TileBuffer::bytesHeld() - before, count * each);
    // With the last owners gone the counter must return exactly to the baseline, which holds only
    // while nothing else in the process takes or drops such tiles.
    kept.clear();
    EXPECT_EQ(TileBuffer::bytesHeld(), before);
}

// Released heap buffers are reused: never while anyone still holds them, never beyond the
// limit, and their old contents never show through a filled, copied or written tile.
TEST(TileBufferTest, SpareBuffersAreReusedOnlyOnceReleasedAndNeverShowOldContents) {
    constexpr uint32_t stale = 0xDEADBEEFu;
    // Leave spares with stale contents behind.
    {
        // The list keeps the eight buffers alive together, so they are distinct, and leaving the
        // block releases them with the stale word still in them.
        std::vector<TilePtr> dropped;
        for (int i = 0; i < 8; ++i) {
            dropped.push_back(TileBuffer::uninitialized());
            std::fill(dropped.back()->p, dropped.back()->p + TileBuffer::area, stale);
        }
    }
    // Held buffers (through another owner too) are never handed out again.
    TilePtr held = TileBuffer::uninitialized();
    TilePtr alsoHeld = held;
    std::set<const TileBuffer*> live{held.get()};
    std::vector<TilePtr> taken;
    for (int i = 0; i < 16; ++i) {
        taken.push_back(TileBuffer::uninitialized());
        EXPECT_TRUE(live.insert(taken.back().get()).second);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(taken.back()->p) % 64, 0u);
    }
    // Drops one of two owners. The buffer is still held through alsoHeld, so it must not come back
    // from the calls below.
    held.reset();
    for (int i = 0; i < 4; ++i) {
        taken.push_back(TileBuffer::uninitialized());
        EXPECT_NE(taken.back().get(), alsoHeld.get());
        EXPECT_TRUE(live.insert(taken.back().get()).second);
    }
    // Releases the twenty buffers at once, so the tiles made below are likely to reuse old memory.
    taken.clear();

    // Every way of making a tile with contents writes all of it.
    TilePtr source = TileBuffer::uninitialized();
    // The odd multiplier gives each place a different word, so a copy that shifts or skips part of
    // the tile fails the comparison.
    for (int64_t i = 0; i < TileBuffer::area; ++i) source->p[i] = uint32_t(i) * 2654435761u;
    TilePtr filled = TileBuffer::filled(0x11223344u);
    EXPECT_TRUE(filled->all(0x11223344u));
    TilePtr copied = TileBuffer::copyOf(*source);
    EXPECT_EQ(std::memcmp(copied->p, source->p, size_t(TileBuffer::fullBytes)), 0);
    {
        std::vector<TilePtr> dropped(8);
        for (TilePtr& t : dropped) {
            t = TileBuffer::uninitialized();
            std::fill(t->p, t->p + TileBuffer::area, stale);
        }
    }
    // Both ways of getting a writable tile are tried on places that hold nothing yet: write for
    // one tile, writeMany for two. Each must lay down the background over whatever the reused
    // buffer held.
    Tiles plane(0xFF000000u);
    plane.write(0, 0);
    const std::vector<TileBuffer*> many = plane.writeMany({TileKey(1, 0), TileKey(2, 0)});
    ASSERT_EQ(many.size(), 2u);
    for (int64_t tx = 0; tx < 3; ++tx) {
        ASSERT_TRUE(plane.read(tx, 0)) << tx;
        EXPECT_TRUE(plane.stored(tx, 0)->all(0xFF000000u)) << tx;
    }
}

TEST(TileBufferTest, SpareBuffersStayWithinTheLimit) {
    {
        std::vector<TilePtr> dropped;
        // Holds 64 buffers more than the limit at once, so releasing them offers more spares than
        // may be kept.
        for (int64_t i = 0; i < TileBuffer::spareLimit() + 64; ++i) dropped.push_back(TileBuffer::uninitialized());
    }
    EXPECT_LE(TileBuffer::bytesSpare(), TileBuffer::spareLimit() * TileBuffer::fullBytes);
    // The limit can be 0, in which case nothing is kept and there is no reuse to check.
    if (TileBuffer::spareLimit() > 0) {
        EXPECT_GT(TileBuffer::bytesSpare(), 0);
        // Taking one back lowers the count of spares.
        const int64_t before = TileBuffer::bytesSpare();
        // Held in a variable, because a temporary would go straight back to the spares before the
        // count is read.
        TilePtr again = TileBuffer::uninitialized();
        EXPECT_EQ(TileBuffer::bytesSpare(), before - TileBuffer::fullBytes);
    }
}

// writeMany gives each tile writable, copying shared ones (in parallel) so a snapshot
// keeps its pixels, filling missing ones with the background, reusing owned ones in place.
TEST(TilesTest, WriteManyCopiesSharedTilesAndFillsMissingOnes) {
    Tiles plane(0xFF102030u);
    plane.set(5, 5, 0xFF0000FFu);
    plane.set(300, 5, 0xFF00FF00u);
    // Taken while the plane still owns the tile. The snapshot then shares it, so the write that
    // follows has to move the plane to a new buffer.
    TileBuffer* ownedBefore = &plane.write(1, 0);
    auto snap = plane.snapshot();
    plane.set(260, 7, 0xFF00FF00u); // (1, 0) is owned again after this
    TileBuffer* owned = &plane.write(1, 0);
    // The addresses are sure to differ after a copy, because the snapshot keeps the first buffer
    // alive and its memory cannot be reused.
    EXPECT_NE(owned, ownedBefore);
    const int64_t version = plane.version();
    // The answers come in the order of the keys, one per case: (0, 0) is shared and gets copied,
    // (1, 0) is owned and stays in place, (0, 1) is missing and is filled. The last lies past the
    // reach and gives null, so callers must check each pointer.
    const std::vector<TileBuffer*> out =
        plane.writeMany({TileKey(0, 0), TileKey(1, 0), TileKey(0, 1), TileKey(Tiles::maxTile + 1, 0)});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_NE(plane.version(), version);
    EXPECT_EQ(out[1], owned);
    EXPECT_EQ(out[3], nullptr);
    ASSERT_NE(out[0], nullptr);
    ASSERT_NE(out[2], nullptr);
    EXPECT_NE(out[0], snap->stored(0, 0));
    EXPECT_EQ(out[0]->p[5 * 256 + 5], 0xFF0000FFu);
    EXPECT_TRUE(out[2]->all(0xFF102030u));
    // The key out of reach adds no tile.
    EXPECT_EQ(plane.count(), 3);
    // Writing through the returned pointers changes the plane directly, while the snapshot still
    // reads its old pixel and, for the tile it never had, its background.
    out[0]->p[5 * 256 + 5] = 0xFFFFFFFFu;
    out[2]->p[0] = 0xFFFFFFFFu;
    EXPECT_EQ(plane.get(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(plane.get(0, 256), 0xFFFFFFFFu);
    EXPECT_EQ(snap->get(5, 5), 0xFF0000FFu);
    EXPECT_EQ(snap->get(0, 256), 0xFF102030u);
    EXPECT_EQ(snap->count(), 2);
    // Written once, the tiles are the plane's own: the next write keeps them.
    EXPECT_EQ(&plane.write(0, 0), out[0]);
}

TEST(TilesTest, CoordinatesAndBackground) {
    Tiles t(0xFF102030);
    EXPECT_EQ(t.get(5, 5), 0xFF102030u);
    EXPECT_EQ(t.count(), 0);
    t.set(-1, -1, 7);
    ASSERT_NE(t.stored(-1, -1), nullptr);
    // Tile numbers round down, not towards zero, so pixel (-1, -1) belongs to tile (-1, -1) at its
    // last place, 255 x 256 + 255 = 65535. Pixel -256 is the first column of the same tile column.
    EXPECT_EQ(t.read(-1, -1)->p[65535], 7u);
    t.set(-256, 0, 9);
    EXPECT_EQ(t.read(-1, 0)->p[0], 9u);
    EXPECT_EQ(t.get(-256, 0), 9u);
    EXPECT_EQ(t.get(-255, 0), 0xFF102030u); // the rest of a new tile is the background
    // Each tile holds only the pixel set in it.
    EXPECT_EQ(t.bytes(), 2 * 4);
}

TEST(TilesTest, WriteReusesOwnedBufferButAlwaysTakesAVersion) {
    Tiles t(0);
    int64_t v0 = t.version();
    TileBuffer* first = &t.write(0, 0);
    int64_t v1 = t.version();
    TileBuffer* second = &t.write(0, 0);
    EXPECT_EQ(first, second);
    // The pixels change through the returned reference, where the plane cannot see it, so each
    // call has to count as a change even when the buffer stays the same.
    EXPECT_GT(v1, v0);
    EXPECT_GT(t.version(), v1);
}

TEST(TilesTest, SnapshotIsolatesBothWays) {
    Tiles source(0);
    source.set(10, 10, 0xFF000001);
    auto snap = source.snapshot();
    // The contents are equal but the versions are not, so a version identifies one plane's state,
    // and comparing contents is the job of sameAs.
    EXPECT_NE(snap->version(), source.version());
    EXPECT_TRUE(source.sameAs(*snap));
    EXPECT_EQ(source.differenceFrom(*snap), RectI::empty());

    source.set(10, 10, 0xFF000002);
    EXPECT_EQ(snap->get(10, 10), 0xFF000001u);
    // Differences are reported in whole tiles: one changed pixel gives the full 256 x 256 square.
    EXPECT_EQ(source.differenceFrom(*snap), RectI(0, 0, 256, 256));

    snap->set(300, 10, 0xFF000003);
    EXPECT_EQ(source.get(300, 10), 0u);
    EXPECT_EQ(snap->get(10, 10), 0xFF000001u);
    snap->set(10, 10, 0xFF000004);
    EXPECT_EQ(source.get(10, 10), 0xFF000002u);
    // By now tile (0, 0) differs in its pixel and tile (1, 0) exists only in the snapshot; the two
    // together span 512 x 256.
    EXPECT_EQ(source.differenceFrom(*snap), RectI(0, 0, 512, 256));
}

TEST(TilesTest, TileListChangesAfterASnapshotStayOnOneSide) {
    struct Change { const char* name; void (*apply)(Tiles&); };
    // Each entry alters the set of tiles or the background, not just pixels. A snapshot that still
    // shared the tile list would see the change too.
    const Change changes[] = {
        {"remove", [](Tiles& t) { t.remove(0, 0); }},
        {"clear", [](Tiles& t) { t.clear(); }},
        {"whole fill", [](Tiles& t) { t.fill(RectI(0, 0, 256, 256), 0xFF00FF00); }},
        {"background fill", [](Tiles& t) { t.fill(RectI(0, 0, 256, 256), 0); }},
        {"put", [](Tiles& t) { t.put(0, 0, TileBuffer::filled(0xFF0000FF)); }},
        {"new tile", [](Tiles& t) { t.set(1000, 1000, 0xFF000001); }},
        {"trim", [](Tiles& t) { t.set(5, 5, 0); t.trim(); }},
        {"background", [](Tiles& t) { t.setBackground(0xFFFFFFFF); }},
    };
    for (const Change& change : changes) {
        // Run both ways, since the original and the copy must each be free to change without
        // disturbing the other.
        for (bool changeSource : {true, false}) {
            Tiles source(0);
            source.set(5, 5, 0xFF000001);
            auto snap = source.snapshot();
            Tiles& changed = changeSource ? source : *snap;
            Tiles& other = changeSource ? *snap : source;
            change.apply(changed);
            EXPECT_EQ(other.count(), 1) << change.name;
            EXPECT_EQ(other.get(5, 5), 0xFF000001u) << change.name;
            EXPECT_EQ(other.get(1000, 1000), 0u) << change.name;
        }
    }
}

TEST(TilesTest, TilesAcrossChunkBoundariesKeepTheirPlaces) {
    // Places on both sides of multiples of 8 and 16, negative ones included, and a far corner, so
    // an error in splitting a tile number into chunk and position moves or merges tiles.
    const std::vector<std::pair<int64_t, int64_t>> keys = {
        {-17, 0}, {-16, 0}, {-9, 0}, {-8, 0}, {-1, -1}, {0, 0}, {7, 7}, {8, 7}, {7, 8}, {15, 15}, {16, 15}, {15, 16}, {100, -33}, {Tiles::maxTile, Tiles::minTile}};
    Tiles t(0);
    // Values start at 1, because 0 is the background and could not be told from a missing tile.
    for (size_t i = 0; i < keys.size(); ++i) t.set(keys[i].first * 256 + 3, keys[i].second * 256 + 4, uint32_t(i + 1));
    ASSERT_EQ(t.count(), int64_t(keys.size()));
    auto listed = t.allSorted();
    std::vector<std::pair<int64_t, int64_t>> seen;
    for (const TileEntry& e : listed) {
        seen.emplace_back(e.tx, e.ty);
        // The listing shares the plane's own buffers instead of copying them.
        EXPECT_EQ(e.px.get(), t.stored(e.tx, e.ty));
    }
    auto sortedKeys = keys;
    // Rows come first, then columns, which is the order allSorted promises.
    std::sort(sortedKeys.begin(), sortedKeys.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    EXPECT_EQ(seen, sortedKeys);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(t.get(keys[i].first * 256 + 3, keys[i].second * 256 + 4), uint32_t(i + 1));

    auto snap = t.snapshot();
    t.set(16 * 256, 15 * 256, 99); // one tile of one chunk
    EXPECT_EQ(t.differenceFrom(*snap), RectI(16 * 256, 15 * 256, 256, 256));
    EXPECT_FALSE(t.sameAs(*snap));
    t.remove(-17, 0);
    t.remove(-16, 0); // empties a chunk
    EXPECT_EQ(snap->count(), int64_t(keys.size()));
    EXPECT_EQ(t.count(), int64_t(keys.size()) - 2);
    // The difference is one rectangle round the three changed places: columns -17 to 16 are 34
    // tiles, rows 0 to 15 are 16. Tiles between them that did not change are inside it as well.
    EXPECT_EQ(snap->differenceFrom(t), RectI(-17 * 256, 0, 34 * 256, 16 * 256));
    EXPECT_EQ(t.get(-17 * 256 + 3, 4), 0u);
    EXPECT_EQ(snap->get(-17 * 256 + 3, 4), 1u);
}

TEST(TilesTest, PutMakesTheNextWriteCopy) {
    auto shared = TileBuffer::filled(0xFF00FF00);
    Tiles t(0);
    t.put(2, 3, shared);
    // put takes the buffer itself without copying, so someone else may still hold it. The plane
    // must therefore treat the tile as shared: pixel (512, 768) lies in tile (2, 3), and setting
    // it moves the plane to a copy.
    EXPECT_EQ(t.stored(2, 3), shared.get());
    t.set(512, 768, 1);
    EXPECT_EQ(shared->p[0], 0xFF00FF00u);
    EXPECT_NE(t.stored(2, 3), shared.get());
    int64_t v = t.version();
    t.remove(9, 9); // nothing there, still a change
    EXPECT_GT(t.version(), v);
}

TEST(TilesTest, VersionsAreUniqueAcrossThreads) {
    constexpr int threads = 8, perThread = 2000;
    std::vector<std::vector<int64_t>> seen(threads);
    std::vector<std::thread> pool;
    for (int k = 0; k < threads; ++k) {
        pool.emplace_back([k, &seen] {
            Tiles t(0);
            for (int i = 0; i < perThread; ++i) {
                // Alternates pixel and background changes, so both kinds draw their versions at
                // the same time on eight threads.
                if (i % 2) t.set(i, 0, 1);
                else t.setBackground(uint32_t(i));
                seen[size_t(k)].push_back(t.version());
            }
        });
    }
    for (auto& th : pool) th.join();
    std::set<int64_t> all;
    for (auto& s : seen) {
        // Sorted still allows equal neighbours; the size of the set below rules those out, within
        // one plane and between planes.
        EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
        all.insert(s.begin(), s.end());
    }
    EXPECT_EQ(all.size(), size_t(threads * perThread));
}

TEST(TilesTest, BackgroundChangeTakesAVersion) {
    Tiles t(0);
    int64_t v = t.version();
    // No tile changes here, yet places without a tile now read differently, so anything cached by
    // version has to be refreshed.
    t.setBackground(0xFFFFFFFF);
    EXPECT_GT(t.version(), v);
    EXPECT_EQ(t.get(1, 1), 0xFFFFFFFFu);
}

TEST(TilesTest, FillSharesSolidTilesAndDropsBackground) {
    Tiles a(0), b(0);
    a.fill(RectI(0, 0, 512, 256), 0xFF112233);
    b.fill(RectI(0, 0, 256, 256), 0xFF112233);
    EXPECT_EQ(a.count(), 2);
    // Covering a whole tile stores one common buffer per colour, even across planes, so a solid
    // area costs no memory per tile.
    EXPECT_EQ(a.stored(0, 0), b.stored(0, 0));
    EXPECT_EQ(a.stored(0, 0), TileBuffer::solid(0xFF112233).get());

    // Writing into a solid tile copies it first.
    a.set(0, 0, 5);
    EXPECT_EQ(b.get(0, 0), 0xFF112233u);

    // A whole tile of the background colour is the same as no tile, so the fill removes it instead
    // of storing it.
    a.fill(RectI(0, 0, 256, 256), 0);
    EXPECT_EQ(a.stored(0, 0), nullptr);

    int64_t v = a.version();
    a.fill(RectI(600, 10, 20, 20), 0); // part of an absent tile with the background
    EXPECT_EQ(a.count(), 1);
    EXPECT_EQ(a.version(), v);
    // An empty rectangle touches nothing, so the version stays too.
    a.fill(RectI(0, 0, 0, 5), 7);
    EXPECT_EQ(a.version(), v);

    a.fill(RectI(250, 250, 10, 10), 0xFF0000FF); // partial fill across four tiles
    EXPECT_EQ(a.get(250, 250), 0xFF0000FFu);
    EXPECT_EQ(a.get(259, 259), 0xFF0000FFu);
    EXPECT_EQ(a.get(260, 259), 0u);
    // The square from 250 to 259 crosses 256 both ways and meets four tiles. One of them, (1, 0),
    // was still stored, so three are new.
    EXPECT_EQ(a.count(), 4);
}

TEST(TilesTest, SolidCacheHoldsSixtyFourColours) {
    // Colours nobody else in this process uses.
    std::vector<TilePtr> firstPass, secondPass;
    for (uint32_t c = 0; c < 80; ++c) firstPass.push_back(TileBuffer::solid(0x7E000000u + c));
    // The first list keeps its 80 tiles alive, so the cache cannot give their places away. Colours
    // that found no place get a new buffer on each call and do not match between the passes.
    for (uint32_t c = 0; c < 80; ++c) secondPass.push_back(TileBuffer::solid(0x7E000000u + c));
    int sharedCount = 0;
    for (size_t i = 0; i < firstPass.size(); ++i) sharedCount += firstPass[i] == secondPass[i];
    // At most 64 rather than exactly, because other tests in the process may have taken some
    // places.
    EXPECT_LE(sharedCount, 64);
    EXPECT_GE(sharedCount, 1);
    EXPECT_NE(firstPass.back(), secondPass.back());
    EXPECT_TRUE(firstPass.back()->all(0x7E000000u + 79));
}

TEST(TilesTest, SolidCacheMakesRoomForNewColoursOnceOldOnesAreDropped) {
    // A long session passes through far more than sixty-four colours.
    for (uint32_t c = 0; c < 200; ++c) TileBuffer::solid(0x7D000000u + c);
    // Both results live until the comparison ends. If the dropped colours still filled the cache,
    // this one would find no place and the two calls would give different buffers.
    EXPECT_EQ(TileBuffer::solid(0x7C123456u), TileBuffer::solid(0x7C123456u));
}

TEST(TilesTest, WriteRectSkipsBackgroundOnlyTiles) {
    // 300 pixels wide, so the write meets two tiles. Clear words equal the clear background and
    // store nothing, while on white the same words are content and both tiles are kept.
    Bitmap32 zeros(300, 10);
    Tiles clear(0);
    clear.writeRect(0, 0, zeros);
    EXPECT_EQ(clear.count(), 0);

    Tiles white(0xFFFFFFFF);
    white.writeRect(0, 0, zeros);
    EXPECT_EQ(white.count(), 2);
    EXPECT_EQ(white.get(299, 9), 0u);
    EXPECT_EQ(white.get(299, 10), 0xFFFFFFFFu);

    Bitmap32 pattern(3, 2, {1, 2, 3, 4, 5, 6});
    Tiles t(0);
    // Three columns from 254 and two rows from -1 cross a tile edge on each axis, so the six words
    // are spread over four tiles and must come back in their places.
    t.writeRect(254, -1, pattern);
    auto back = t.readRect(RectI(254, -1, 3, 2));
    EXPECT_EQ(back->pixels(), pattern.pixels());
    auto wider = t.readRect(RectI(253, -1, 5, 1));
    EXPECT_EQ(wider->pixels(), (std::vector<uint32_t>{0, 1, 2, 3, 0}));

    auto onWhite = white.readRect(RectI(-2, 0, 3, 1));
    EXPECT_EQ(onWhite->pixels(), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 0}));
}

TEST(TilesTest, ReadRectGivesTheBackgroundWhereNothingIsStoredWhateverTheHeapHeld) {
    // Exactly tile (1, 0). Both read areas begin to the left of it, so each result mixes stored
    // pixels with places that the read has to fill with the background itself.
    const RectI stored(256, 0, 256, 256);
    for (const uint32_t background : {0u, 0xFFFFFFFFu})
        // A small read, and one large enough to copy its tiles side by side.
        for (const RectI area : {RectI(200, 10, 120, 90), RectI(100, 0, 400, 300)}) {
            Tiles t(background);
            t.fill(stored, 0xFF336699u);
            {
                // Memory of the very size the result takes, left dirty for it to reuse.
                std::vector<uint32_t> dirty(size_t(area.w * area.h), 0xDEADBEEFu);
                // An empty instruction that claims to read memory, so the compiler cannot drop the
                // vector and its fill as unused.
                asm volatile("" : : "r"(dirty.data()) : "memory");
            }
            const auto out = t.readRect(area);
            for (int64_t y = 0; y < area.h; ++y)
                for (int64_t x = 0; x < area.w; ++x)
                    ASSERT_EQ((*out)(x, y), stored.contains(area.x + x, area.y + y) ? 0xFF336699u : background)
                        << x << "," << y;
        }
}

TEST(TilesTest, WriteRectOverSharedTilesLeavesTheSnapshotAlone) {
    Tiles t(0);
    t.fill(RectI(0, 0, 512, 256), 0xFF0000FF); // two shared solid tiles
    t.set(300, 5, 0xFF00FF00);
    auto snap = t.snapshot();
    int64_t v = t.version();

    Bitmap32 whole(256, 256);
    whole.fill(0xFF111111);
    t.writeRect(0, 0, whole);          // covers tile (0, 0) whole
    Bitmap32 part(2, 2, {1, 2, 3, 4});
    t.writeRect(299, 4, part);         // part of tile (1, 0)
    EXPECT_GT(t.version(), v);

    EXPECT_EQ(t.get(0, 0), 0xFF111111u);
    EXPECT_EQ(t.get(255, 255), 0xFF111111u);
    EXPECT_EQ(t.get(299, 4), 1u);
    // This pixel was green; it now holds the last word of the 2 x 2 part, whose corner is at (299,
    // 4). The snapshot checked below must still show the green.
    EXPECT_EQ(t.get(300, 5), 4u);
    EXPECT_EQ(t.get(301, 5), 0xFF0000FFu); // the rest of the copied tile is kept
    EXPECT_EQ(t.get(300, 6), 0xFF0000FFu);
    EXPECT_TRUE(TileBuffer::solid(0xFF0000FF)->all(0xFF0000FF));

    EXPECT_EQ(snap->get(0, 0), 0xFF0000FFu);
    EXPECT_EQ(snap->get(300, 5), 0xFF00FF00u);
    EXPECT_EQ(snap->get(299, 4), 0xFF0000FFu);
    EXPECT_EQ(t.differenceFrom(*snap), RectI(0, 0, 512, 256));

    // A second write into the now owned tiles changes them in place.
    const TileBuffer* owned = t.stored(1, 0);
    t.writeRect(260, 0, part);
    EXPECT_EQ(t.stored(1, 0), owned);
    EXPECT_EQ(t.get(261, 1), 4u);
}

TEST(TilesTest, BoundsFollowTheBackground) {
    Tiles clear(0);
    EXPECT_EQ(clear.bounds(), RectI::empty());
    // Over a clear background only alpha counts as content, while over any other, as with white
    // below, a word that differs from the background counts even when it is clear.
    clear.set(5, 5, 0x00FFFFFF); // transparent colour bits are not content
    EXPECT_EQ(clear.bounds(), RectI::empty());
    clear.set(-3, 7, 0x01000000);
    clear.set(300, 2, 0xFF000000);
    // Columns -3 to 300 make 304 and rows 2 to 7 make 6. The pixel set first does not stretch
    // this, but tileBounds goes by stored tiles and ignores their contents.
    EXPECT_EQ(clear.bounds(), RectI(-3, 2, 304, 6));
    EXPECT_EQ(clear.tileBounds(), RectI(-256, 0, 768, 256));

    Tiles white(0xFFFFFFFF);
    white.set(5, 5, 0x00FFFFFF);
    EXPECT_EQ(white.bounds(), RectI(5, 5, 1, 1));
}

TEST(TilesTest, MovedSharesWholeTilesAndCopiesOtherwise) {
    Tiles t(0);
    t.set(1, 2, 0xFF000001);
    t.set(300, 2, 0xFF000002);
    // Both distances are multiples of 256, so tile (0, 0) simply becomes tile (1, -2) and the copy
    // shares its buffer. A move by one pixel shifts words within tiles and needs new buffers.
    auto byTiles = t.moved(256, -512);
    EXPECT_EQ(byTiles->stored(1, -2), t.stored(0, 0));
    EXPECT_EQ(byTiles->stored(2, -2), t.stored(1, 0));
    EXPECT_EQ(byTiles->get(257, -510), 0xFF000001u);

    auto byPixel = t.moved(1, 0);
    EXPECT_EQ(byPixel->get(2, 2), 0xFF000001u);
    EXPECT_EQ(byPixel->get(301, 2), 0xFF000002u);
    EXPECT_EQ(byPixel->get(1, 2), 0u);
    EXPECT_EQ(byPixel->bounds(), RectI(2, 2, 300, 1));

    auto same = t.moved(0, 0);
    EXPECT_TRUE(same->sameAs(t));

    // The source copies before writing after giving its tiles away.
    t.set(1, 2, 0xFF000009);
    EXPECT_EQ(byTiles->get(257, -510), 0xFF000001u);
}

// Moves by pixels build each tile of the copy from the tiles it overlaps: every pixel must
// land where the move puts it, for either sign and across tile edges, from full and boxed
// tiles over either background, and no tile holding only background may be left behind.
TEST(TilesTest, MovedByPixelsPutsEveryPixelInPlace) {
    // Chosen to be small, just short of a tile, more than a tile, and mixed in sign, so that a new
    // tile draws on different numbers of old ones.
    const std::pair<int64_t, int64_t> moves[] = {{1, 0}, {-3, 7}, {255, -255}, {-300, 513}, {129, 1}};
    for (uint32_t bg : {0x00000000u, 0xFFFFFFFFu}) {
        Tiles t(bg);
        Bitmap32 block(400, 300);
        // Sets alpha to 255 and scatters the colour bits, so neighbouring pixels differ and a
        // shift by one place shows.
        for (int64_t i = 0; i < block.count(); ++i) block.px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        t.writeRect(-120, 200, block);
        // Lone pixels keep their tiles boxed; one of the background's own colour adds nothing.
        t.set(700, -40, 0xFF123456u);
        t.set(1030, 515, 0x80ABCDEFu);
        t.set(900, 900, bg);
        // Encloses the written content with a margin, so stray pixels near it are caught as well;
        // the bounds check below covers the rest.
        const RectI area(-400, -400, 1800, 1400);
        for (const auto& [dx, dy] : moves) {
            SCOPED_TRACE(testing::Message() << std::hex << bg << std::dec << " by " << dx << ", " << dy);
            const auto moved = t.moved(dx, dy);
            EXPECT_EQ(moved->background(), bg);
            for (int64_t y = area.y; y < area.bottom(); ++y)
                for (int64_t x = area.x; x < area.right(); ++x)
                    ASSERT_EQ(moved->get(x + dx, y + dy), t.get(x, y)) << "pixel " << x << ", " << y;
            moved->forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) {
                EXPECT_FALSE(buffer->all(bg)) << "a background tile at " << tx << ", " << ty;
            });
            EXPECT_EQ(moved->bounds(), t.bounds().offset(dx, dy));
        }
    }
}

// A tile of a plane moved by pixels is held as its words call for: boxed exactly around the
// words besides the background when they are few, else full, whatever its sources held
// (full tiles, boxes over the background, a box over another colour).
TEST(TilesTest, MovedByPixelsHoldsEachTileInItsContentBox) {
    Tiles t(0);
    Bitmap32 block(600, 300);
    for (int64_t i = 0; i < block.count(); ++i) block.px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    t.writeRect(10, 20, block);
    t.set(1000, 40, 0xFF123456u);
    // Inside its box this tile is green, but outside it holds a colour that is not the plane's
    // background. Measured against the plane, nearly the whole tile is content, so its box must
    // not simply be carried over.
    TilePtr odd = TileBuffer::boxed(RectI(100, 60, 20, 30), 0x40102030u);
    for (int64_t y = 60; y < 90; ++y)
        for (int64_t x = 100; x < 120; ++x) odd->held(x, y) = y == 70 ? 0u : 0xFF00FF00u;
    // put stores the tile as it stands. The row of zeros inside the box equals the plane's
    // background and checks that such words are not taken for content.
    t.put(2, 2, odd);
    const std::pair<int64_t, int64_t> moves[] = {{1, 0}, {-3, 7}, {200, 130}, {-255, 255}};
    for (const auto& [dx, dy] : moves) {
        SCOPED_TRACE(testing::Message() << "by " << dx << ", " << dy);
        const auto moved = t.moved(dx, dy);
        int64_t boxed = 0, full = 0;
        moved->forEach([&](int64_t tx, int64_t ty, const TilePtr& buffer) {
            std::vector<uint32_t> words(static_cast<size_t>(TileBuffer::area));
            // Writes out the full tile, box and surroundings, so the expected box is worked out
            // from the words alone, whatever form the buffer has.
            buffer->expand(words.data());
            const RectI box = TileBuffer::contentBox(words.data(), 0);
            EXPECT_FALSE(box.isEmpty()) << tx << ", " << ty;
            if (TileBuffer::keepsBoxed(box)) {
                EXPECT_FALSE(buffer->isFull()) << tx << ", " << ty;
                EXPECT_EQ(buffer->box(), box) << tx << ", " << ty;
                ++boxed;
            } else {
                EXPECT_TRUE(buffer->isFull()) << tx << ", " << ty;
                ++full;
            }
        });
        // Both forms must turn up in each move, or one branch above would pass without having
        // checked anything.
        EXPECT_GT(boxed, 0);
        EXPECT_GT(full, 0);
        for (int64_t y = -300; y < 900; y += 3)
            for (int64_t x = -300; x < 1300; ++x) ASSERT_EQ(moved->get(x + dx, y + dy), t.get(x, y)) << x << ", " << y;
    }
}

TEST(TilesTest, FarCoordinatesNeverAliasAnotherTile) {
    Tiles t(0);
    const int64_t far = int64_t(1) << 40; // tile column 2^32 would truncate to column 0
    t.set(far, 0, 0xFF0000FF);
    // A write past the reach is dropped and reads there give the background; fill and writeRect
    // below follow the same rule.
    EXPECT_EQ(t.get(0, 0), 0u);
    EXPECT_EQ(t.get(far, 0), 0u);
    EXPECT_EQ(t.count(), 0);

    t.fill(RectI(far, 0, 300, 300), 0xFF00FF00);
    Bitmap32 b(2, 2, {0xFF000001, 0xFF000001, 0xFF000001, 0xFF000001});
    t.writeRect(far, 0, b);
    t.writeRect(-far, -far, b);
    EXPECT_EQ(t.count(), 0);

    // write has to return a reference even out of reach, so it hands out a tile that belongs to no
    // place in the plane; what is written there is lost.
    TileBuffer& scratch = t.write(int64_t(1) << 32, 0);
    scratch.p[0] = 0xFF123456;
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.get(0, 0), 0u);

    t.set(5, 5, 0xFF000001);
    auto pushed = t.moved(int64_t(1) << 32, 0); // a whole-tile move past the reach
    // Tiles moved past the reach are left out of the copy rather than wrapped round to nearby
    // places.
    EXPECT_EQ(pushed->count(), 0);

    // The edge of the reach still holds pixels.
    t.set(Tiles::extent().right() - 1, 0, 0xFF000002);
    EXPECT_EQ(t.get(Tiles::extent().right() - 1, 0), 0xFF000002u);
    t.set(Tiles::extent().x, 0, 0xFF000003);
    EXPECT_EQ(t.get(Tiles::extent().x, 0), 0xFF000003u);
}

TEST(TilesTest, TrimDropsOnlyBackgroundTiles) {
    Tiles t(0);
    t.set(1, 1, 0xFF000001);
    int64_t v = t.version();
    t.trim();
    // Nothing was dropped, so trim must not claim a change.
    EXPECT_EQ(t.version(), v);
    // Setting a pixel back to the background leaves its tile stored; only trim looks through the
    // contents and lets it go.
    t.set(1, 1, 0);
    t.set(600, 1, 0xFF000001);
    v = t.version();
    t.trim();
    EXPECT_EQ(t.count(), 1);
    EXPECT_GT(t.version(), v);
}

TEST(TilesTest, KeepChannelsMergesBitsTileByTile) {
    Tiles base(0);
    base.set(0, 0, 0xFF112233);
    auto undo = base.snapshot();
    base.set(0, 0, 0x80445566);
    base.set(300, 0, 0xFF778899); // a tile the other plane lacks

    std::vector<std::pair<int64_t, int64_t>> reported;
    // Bits in the mask stay as they are, the others come from the given plane. Here 0x80445566
    // keeps its red 0x44 and takes alpha, green and blue from 0xFF112233, which gives 0xFF442233.
    base.keepChannels(0x00FF0000, *undo, [&](int64_t tx, int64_t ty) { reported.emplace_back(tx, ty); });
    // Sorted first, so the test does not depend on the order in which tiles are reported.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::pair<int64_t, int64_t>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(base.get(0, 0), 0xFF442233u);
    EXPECT_EQ(base.get(300, 0), 0x00770000u); // o's background supplies the rest

    Tiles copy(0);
    copy.set(0, 0, 0xFFABCDEF);
    auto other = copy.snapshot();
    other->set(0, 0, 0x01020304);
    // A mask of 0 keeps nothing, so the differing tile takes on the other plane's words.
    copy.keepChannels(0, *other, [](int64_t, int64_t) {});
    EXPECT_EQ(copy.get(0, 0), 0x01020304u);

    // Mask all ones keeps the words but still writes (and copies) differing tiles.
    Tiles keep(0);
    auto shared = TileBuffer::filled(0xFF010101);
    keep.put(0, 0, shared);
    Tiles theirs(0);
    theirs.set(0, 0, 1);
    int count = 0;
    keep.keepChannels(0xFFFFFFFF, theirs, [&](int64_t, int64_t) { ++count; });
    EXPECT_EQ(count, 1);
    EXPECT_NE(keep.stored(0, 0), shared.get());
    EXPECT_TRUE(keep.stored(0, 0)->all(0xFF010101));
}

TEST(TilesTest, SampledAndListings) {
    Tiles t(0xFF000000);
    // A width of 0 is raised to 1, and the result is left at 0 rather than showing the plane's
    // background.
    auto empty = t.sampled(0, 0, 0, 5, 2);
    EXPECT_EQ(empty->w, 1);
    EXPECT_EQ(empty->h, 5);
    EXPECT_EQ(empty->px[4], 0u);

    t.set(0, 0, 1);
    t.set(512, 0, 2);
    t.set(0, 512, 3);
    // Reads one pixel every 256: columns 0, 256 and 512 in rows 0 and 256. The pixel in row 512 is
    // out of range, and places without a tile give the background.
    auto s = t.sampled(0, 0, 3, 2, 256);
    EXPECT_EQ(s->pixels(), (std::vector<uint32_t>{1, 0xFF000000, 2, 0xFF000000, 0xFF000000, 0xFF000000}));

    auto sorted = t.allSorted();
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(std::make_pair(sorted[0].tx, sorted[0].ty), std::make_pair(int64_t(0), int64_t(0)));
    EXPECT_EQ(std::make_pair(sorted[1].tx, sorted[1].ty), std::make_pair(int64_t(2), int64_t(0)));
    EXPECT_EQ(std::make_pair(sorted[2].tx, sorted[2].ty), std::make_pair(int64_t(0), int64_t(2)));
    EXPECT_EQ(t.buffers().size(), 3u);
    // Removes the tiles only; the background is a property of the plane and stays.
    t.clear();
    EXPECT_EQ(t.count(), 0);
    EXPECT_EQ(t.background(), 0xFF000000u);
}

} // namespace

TEST(MemoryBudget, AllowanceIsHalfOfMemoryInTiles) {
    // A tile takes 256 x 256 x 4 bytes, or 256 KiB, and half of 8 GiB holds 16384 of them. The
    // result never falls below 256, and 0x807FFFF is the last byte count before a 257th tile would
    // fit. At the top it stops at 2^24 tiles.
    EXPECT_EQ(MemoryBudget::tileAllowance(0), 256);
    EXPECT_EQ(MemoryBudget::tileAllowance(0x807FFFF), 256);
    EXPECT_EQ(MemoryBudget::tileAllowance(uint64_t(8) << 30), 16384);
    EXPECT_EQ(MemoryBudget::tileAllowance(UINT64_MAX), 16'777'216);
}

#ifdef VINTOR_SEES_VECTOR_STATE
TEST(UpperVectorHalves, ClearingLeavesThemUnused) {
    // Skips where the state cannot be observed, because the check below would then pass without
    // proving anything.
    if (!vectorState::dirtiedUpperHalves()) GTEST_SKIP() << "this processor does not show the vector state in use";
    platform::clearUpperVectorHalves();
    EXPECT_FALSE(vectorState::upperHalvesInUse());
}

// Work the parallel loop hands out starts clean, whatever the calling thread ran before.
TEST(UpperVectorHalves, ParallelForBodiesStartClean) {
    if (!vectorState::dirtiedUpperHalves()) GTEST_SKIP() << "this processor does not show the vector state in use";
    // With a smallest chunk of 1 the 64 indices may be spread over threads; with 1000 they form
    // one chunk on the calling thread, the very one whose state was just dirtied.
    for (int64_t minChunk : {int64_t(1), int64_t(1000)}) {
        std::atomic<int> dirty{0};
        // Done again in each round, since the loop of the round before may have left the state
        // clean.
        vectorState::dirtyUpperHalves();
        parallelFor(64, minChunk, [&](int64_t) {
            if (vectorState::upperHalvesInUse()) ++dirty;
        });
        EXPECT_EQ(dirty.load(), 0) << "chunks of " << minChunk;
    }
}
#endif
