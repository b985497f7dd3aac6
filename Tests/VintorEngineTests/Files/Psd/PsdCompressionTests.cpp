#include "ProcessorCount.hpp"
#include "PsdBytes.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Psd/PsdCompression.hpp"
#include "VintorEngine/Files/Psd/PsdReader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

using namespace vintor;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes unpackedRow(const Bytes& row, int64_t n) {
    Bytes out(size_t(n), 0);
    Psd::unpackRow(row.data(), int64_t(row.size()), out.data(), n);
    return out;
}

Bytes packed(const Bytes& src) {
    Bytes out(size_t(Psd::packBound(int64_t(src.size()))) + 1, 0xEE);
    out.resize(size_t(Psd::pack(src.data(), int64_t(src.size()), out.data())));
    return out;
}

// A shared buffer holding the bytes (it cannot be copied or moved).
std::unique_ptr<SharedBuffer<uint8_t>> shared(const Bytes& b) {
    auto s = std::make_unique<SharedBuffer<uint8_t>>(int64_t(b.size()), 0);
    std::copy(b.begin(), b.end(), s->begin());
    return s;
}

// A zlib stream of the bytes, with its 2-byte header (78 9C at the default level).
Bytes zlibOf(const Bytes& src) {
    uLongf size = compressBound(uLong(src.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, src.data(), uLong(src.size()), Z_DEFAULT_COMPRESSION), Z_OK);
    out.resize(size);
    return out;
}

// Bytes that compress somewhat but not trivially.
Bytes sample(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(random() % 7 == 0 ? random() : i / 5);
    return b;
}

const char* damaged = "This Photoshop file is damaged and could not be read.";

int64_t inflated(const Bytes& src, Bytes& dst) {
    return Psd::inflate(src.data(), int64_t(src.size()), dst.data(), int64_t(dst.size()));
}

void expectDamaged(const Bytes& src, int64_t capacity) {
    Bytes dst(size_t(capacity) + 1);
    try {
        Psd::inflate(src.data(), int64_t(src.size()), dst.data(), capacity);
        ADD_FAILURE() << "inflate should fail";
    } catch (const PsdFail& e) {
        EXPECT_STREQ(e.what(), damaged);
    }
}

} // namespace

TEST(PsdCompression, PackBitsRows) {
    struct Case {
        const char* what;
        Bytes row;
        int64_t n;
        Bytes want;
    };
    const Case cases[] = {
        {"repeat, literal", {0xFE, 0xAA, 0x02, 0x80, 0x01, 0x02}, 6, {0xAA, 0xAA, 0xAA, 0x80, 0x01, 0x02}},
        {"no-op alone leaves zeros", {0x80}, 3, {0, 0, 0}},
        {"repeat cut at the row's end", {0xFD, 0x07}, 2, {0x07, 0x07}},
        {"literal cut at the data's end", {0x05, 1, 2, 3}, 8, {1, 2, 3, 0, 0, 0, 0, 0}},
        {"literal cut at the row's end", {0x03, 1, 2, 3, 4}, 2, {1, 2}},
        {"repeat header without its byte", {0x01, 9, 9, 0xFF}, 4, {9, 9, 0, 0}},
        {"surplus data ignored", {0x00, 5, 0xFF, 6, 0x00, 7}, 3, {5, 6, 6}},
        {"longest repeat", {0x81, 4}, 130, [] { Bytes b(130, 4); b[128] = b[129] = 0; return b; }()},
        {"empty data", {}, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unpackedRow(c.row, c.n), c.want);
    }
}

TEST(PsdCompression, PackBitsRowNeverWritesPastItsSize) {
    // A guard byte after the row stays as it was, whatever the data asks; the
    // count written stops at the row's size.
    for (const Bytes& row : {Bytes{0x81, 1}, Bytes{0x7F, 1, 2, 3, 4, 5}, Bytes{0xFE, 1, 0xFE, 2, 0xFE, 3}}) {
        Bytes out(5, 0);
        out[4] = 0x5A;
        EXPECT_EQ(Psd::unpackRow(row.data(), int64_t(row.size()), out.data(), 4), 4);
        EXPECT_EQ(out[4], 0x5A);
    }
}

TEST(PsdCompression, UnpackChannelUsesTheRowTable) {
    // Three rows of 4 bytes; the table's first row of this channel is at index 1.
    Bytes data = {0xFD, 0x11, 0x03, 1, 2, 3, 4, 0xFD, 0x22};
    std::vector<int64_t> table = {99, 2, 5, 40};
    auto src = shared(data);
    SharedBuffer<uint8_t> dst(12, 0);
    EXPECT_TRUE(Psd::unpack(*src, table, 1, dst, 4));
    // The last row's length runs past the data: what remains is used.
    EXPECT_EQ(Bytes(dst.begin(), dst.end()), (Bytes{0x11, 0x11, 0x11, 0x11, 1, 2, 3, 4, 0x22, 0x22, 0x22, 0x22}));
}

TEST(PsdCompression, UnpackChannelLeavesMissingRowsZero) {
    // The second row reads only its own two bytes, not the third row's;
    // the third starts past the data's end; the table has no fourth row.
    Bytes data = {0x05, 7, 0xFF, 8};
    auto src = shared(data);
    SharedBuffer<uint8_t> dst(8, 0);
    // Every such row is told as read in part.
    EXPECT_FALSE(Psd::unpack(*src, {2, 2, 100}, 0, dst, 2));
    EXPECT_EQ(Bytes(dst.begin(), dst.end()), (Bytes{7, 0, 8, 8, 0, 0, 0, 0}));
    SharedBuffer<uint8_t> first(2, 0);
    EXPECT_FALSE(Psd::unpack(*src, {2}, 0, first, 2));
    SharedBuffer<uint8_t> second(2, 0);
    EXPECT_TRUE(Psd::unpack(*shared(Bytes{0xFF, 8}), {2}, 0, second, 2));
    SharedBuffer<uint8_t> untouched(8, 0);
    EXPECT_FALSE(Psd::unpack(*src, {2, 2}, 0, untouched, 0));
    EXPECT_FALSE(Psd::unpack(*src, {2, 2}, 5, untouched, 2));
    EXPECT_EQ(Bytes(untouched.begin(), untouched.end()), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
    // A negative length counts as an empty row.
    EXPECT_FALSE(Psd::unpack(*src, {-4, 2}, 0, untouched, 2));
    EXPECT_EQ(Bytes(untouched.begin(), untouched.end()), (Bytes{0, 0, 7, 0, 0, 0, 0, 0}));
}

TEST(PsdCompression, LargeChannelsDecodeInParallelAsInSeries) {
    testpictures::Processors processors(4);
    const int64_t rowSize = 1000;
    const int64_t rows = 300;
    Bytes picture = sample(size_t(rowSize * rows), 3);
    Bytes data;
    std::vector<int64_t> table;
    Bytes row(size_t(Psd::packBound(rowSize)));
    for (int64_t r = 0; r < rows; ++r) {
        int64_t n = Psd::pack(picture.data() + r * rowSize, rowSize, row.data());
        table.push_back(n);
        data.insert(data.end(), row.begin(), row.begin() + n);
    }
    auto src = shared(data);
    SharedBuffer<uint8_t> dst(rowSize * rows, 0);
    ASSERT_GE(dst.count, Psd::parallelThreshold);
    Psd::unpack(*src, table, 0, dst, rowSize);
    EXPECT_EQ(Bytes(dst.begin(), dst.end()), picture);
}

TEST(PsdCompression, PackExamplesAndRoundTrips) {
    const struct {
        const char* what;
        Bytes in, out;
    } examples[] = {
        {"130 equal bytes", Bytes(130, 0x42), {0x81, 0x42, 0x01, 0x42, 0x42}},
        {"300 equal bytes: runs of 128, 128 and 44", Bytes(300, 9), {0x81, 9, 0x81, 9, 0xD5, 9}},
        {"a literal", {1, 2, 3}, {0x02, 1, 2, 3}},
        {"one byte", {7}, {0x00, 7}},
        {"a run of three", {5, 5, 5}, {0xFE, 5}},
        {"a literal, then a run", {1, 2, 7, 7, 7}, {0x01, 1, 2, 0xFE, 7}},
        {"pairs of equal bytes stay literals", {0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC},
         {0x05, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC}},
        {"empty", {}, {}},
    };
    for (const auto& e : examples) EXPECT_EQ(packed(e.in), e.out) << e.what;

    const Bytes inputs[] = {sample(1, 1),       sample(127, 2),      sample(128, 3),  sample(129, 4),
                            sample(5000, 5),    Bytes(1000, 0),      Bytes(257, 9),   [] {
                                Bytes b(600);
                                for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 37);
                                return b;
                            }()};
    for (const Bytes& in : inputs) {
        SCOPED_TRACE(in.size());
        Bytes out = packed(in);
        EXPECT_LE(int64_t(out.size()), Psd::packBound(int64_t(in.size())));
        EXPECT_EQ(unpackedRow(out, int64_t(in.size())), in);
    }
}

// The packing rule one byte at a time: three or more equal bytes are a repeat, anything else a
// literal that stops before three equal bytes; both at most 128 long.
Bytes packedBytewise(const Bytes& src) {
    const size_t n = src.size();
    Bytes out;
    size_t j = 0;
    while (j < n) {
        size_t run = 1;
        while (run < 128 && j + run < n && src[j + run] == src[j]) ++run;
        if (run >= 3) {
            out.push_back(uint8_t(257 - run));
            out.push_back(src[j]);
            j += run;
            continue;
        }
        size_t length = run;
        while (j + length < n && length < 128) {
            const size_t p = j + length;
            if (p + 2 < n && src[p] == src[p + 1] && src[p] == src[p + 2]) break;
            ++length;
        }
        out.push_back(uint8_t(length - 1));
        out.insert(out.end(), src.begin() + long(j), src.begin() + long(j + length));
        j += length;
    }
    return out;
}

TEST(PsdCompression, PackWritesTheBytesOfTheBytewiseRule) {
    // Few symbols make triples at every distance from a literal's start, the row's end and
    // the 128-byte cut; many make long literals.
    std::mt19937 random(11);
    for (const unsigned symbols : {2u, 3u, 5u, 256u})
        for (int trial = 0; trial < 400; ++trial) {
            const size_t n = size_t(random() % 300);
            Bytes row(n);
            for (size_t i = 0; i < n; ++i) row[i] = uint8_t(random() % symbols);
            // Now and then a long repeat somewhere.
            if (n > 0 && trial % 3 == 0) {
                const size_t at = random() % n, length = std::min<size_t>(n - at, random() % 200);
                std::fill(row.begin() + long(at), row.begin() + long(at + length), uint8_t(random()));
            }
            SCOPED_TRACE(std::to_string(symbols) + " symbols, " + std::to_string(n) + " bytes");
            EXPECT_EQ(packed(row), packedBytewise(row));
        }
    // A triple in every place of a literal, and right at the row's end; the literal opens
    // with a pair or without.
    for (const bool pair : {false, true})
        for (size_t n : {3u, 17u, 18u, 19u, 33u, 127u, 128u, 129u, 130u, 200u})
            for (size_t at = 0; at + 3 <= n; ++at) {
                Bytes row(n);
                for (size_t i = 0; i < n; ++i) row[i] = uint8_t(i * 7 + 1);
                if (pair) row[1] = row[0];
                row[at + 1] = row[at + 2] = row[at];
                SCOPED_TRACE(std::to_string(n) + " bytes, triple at " + std::to_string(at) + (pair ? ", pair first" : ""));
                EXPECT_EQ(packed(row), packedBytewise(row));
            }
}

TEST(PsdCompression, InflateChecksTheHeaderFirst) {
    Bytes picture = sample(3000, 7);
    Bytes stream = zlibOf(picture);
    ASSERT_EQ(stream[0], 0x78);
    ASSERT_EQ(stream[1], 0x9C);
    Bytes dst(picture.size());
    EXPECT_EQ(inflated(stream, dst), int64_t(picture.size()));
    EXPECT_EQ(dst, picture);

    Bytes notDivisible = stream;
    notDivisible[1] = 0x9D;
    expectDamaged(notDivisible, 3000);
    Bytes notDeflate = stream;
    notDeflate[0] = 0x79;
    notDeflate[1] = 0x9C - 0x9C % 31 + (31 - (0x79 * 256) % 31) % 31;
    ASSERT_EQ((notDeflate[0] * 256 + notDeflate[1]) % 31, 0);
    expectDamaged(notDeflate, 3000);
    Bytes dictionary = {0x78, 0xBB, 0, 0, 0, 0};
    ASSERT_EQ((0x78 * 256 + 0xBB) % 31, 0);
    expectDamaged(dictionary, 10);
    // The header is checked even with no room for output.
    expectDamaged(notDivisible, 0);
}

TEST(PsdCompression, InflateEdgeCounts) {
    Bytes one = {0x78};
    expectDamaged(one, 1);
    Bytes dst(4);
    EXPECT_EQ(Psd::inflate(one.data(), 1, dst.data(), 0), 0);
    EXPECT_EQ(Psd::inflate(one.data(), 0, dst.data(), 4), 0);
    Bytes stream = zlibOf(sample(100, 1));
    EXPECT_EQ(Psd::inflate(stream.data(), int64_t(stream.size()), dst.data(), 0), 0);
    // Less room than the stream holds: stops when the destination is full.
    Bytes picture = sample(5000, 2);
    Bytes small(1000);
    EXPECT_EQ(inflated(zlibOf(picture), small), 1000);
    EXPECT_TRUE(std::equal(small.begin(), small.end(), picture.begin()));
}

TEST(PsdCompression, InflateOfDamagedStreamsGivesWhatItCould) {
    Bytes picture = sample(20000, 4);
    Bytes stream = zlibOf(picture);
    // Cut short: a shorter count, the bytes written correct.
    Bytes cut(stream.begin(), stream.begin() + ptrdiff_t(stream.size() / 2));
    Bytes dst(picture.size());
    int64_t n = inflated(cut, dst);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, int64_t(picture.size()));
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + n, picture.begin()));
    // Only the header: nothing written, no failure.
    EXPECT_EQ(inflated(Bytes{0x78, 0x9C}, dst), 0);
    // A corrupt body before any output is damage; after some output it is a short count.
    expectDamaged({0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF}, 100);
    Bytes corruptLate = stream;
    for (size_t i = stream.size() * 3 / 4; i < stream.size(); ++i) corruptLate[i] = 0xFF;
    n = inflated(corruptLate, dst);
    EXPECT_LT(n, int64_t(picture.size()));
    // An unchecked trailer: a wrong checksum still gives the whole picture.
    Bytes wrongSum = stream;
    wrongSum.back() ^= 0xFF;
    EXPECT_EQ(inflated(wrongSum, dst), int64_t(picture.size()));
    EXPECT_EQ(dst, picture);
}

TEST(PsdCompression, SpanCutsLongRangesIntoPieces) {
    testpictures::Processors processors(4);
    struct Case {
        int64_t count;
        std::set<std::pair<int64_t, int64_t>> want;
    };
    const Case cases[] = {
        {0, {{0, 0}}},
        {10, {{0, 10}}},
        {262'143, {{0, 262'143}}},
        {262'144, {{0, 65'536}, {65'536, 131'072}, {131'072, 196'608}, {196'608, 262'144}}},
        {262'145, {{0, 65'536}, {65'536, 131'072}, {131'072, 196'608}, {196'608, 262'144}, {262'144, 262'145}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::mutex lock;
        std::vector<std::pair<int64_t, int64_t>> calls;
        Psd::span(c.count, [&](int64_t a, int64_t b) {
            std::lock_guard<std::mutex> hold(lock);
            calls.emplace_back(a, b);
        });
        EXPECT_EQ(calls.size(), c.want.size());
        EXPECT_EQ((std::set<std::pair<int64_t, int64_t>>(calls.begin(), calls.end())), c.want);
    }
}

namespace {

// The fuzz target's inputs (see FuzzPsdCompression.cpp): a PackBits channel
// with its row lengths, or a zip stream with the room to inflate it into.
Bytes packBitsSeed(const Bytes& picture, int64_t rowSize) {
    psdtest::PsdBytes seed;
    int64_t rows = int64_t(picture.size()) / rowSize;
    seed.u8(0).u16(uint32_t(rowSize)).u8(uint32_t(rows));
    Bytes data;
    Bytes row(size_t(Psd::packBound(rowSize)));
    for (int64_t r = 0; r < rows; ++r) {
        int64_t n = Psd::pack(picture.data() + r * rowSize, rowSize, row.data());
        seed.u16(uint32_t(n));
        data.insert(data.end(), row.begin(), row.begin() + n);
    }
    return seed.raw(data).b;
}

Bytes zipSeed(const Bytes& picture) {
    psdtest::PsdBytes seed;
    seed.u8(1).u8(uint32_t(picture.size() >> 16)).u16(uint32_t(picture.size() & 0xFFFF));
    return seed.raw(zlibOf(picture)).b;
}

std::vector<std::pair<std::string, Bytes>> fuzzSeeds() {
    Bytes stripes(64 * 40);
    for (size_t i = 0; i < stripes.size(); ++i) stripes[i] = uint8_t((i / 64) % 3 == 0 ? 0xFF : i % 64);
    return {
        {"packbits-sample", packBitsSeed(sample(48 * 20, 11), 48)},
        {"packbits-stripes", packBitsSeed(stripes, 64)},
        {"packbits-wide", packBitsSeed(sample(600 * 4, 12), 600)},
        {"zip-sample", zipSeed(sample(4000, 13))},
        {"zip-stripes", zipSeed(stripes)},
    };
}

} // namespace

TEST(PsdCompression, FuzzSeedsAreTheBuildersBytes) {
    for (const auto& [name, bytes] : fuzzSeeds()) {
        SCOPED_TRACE(name);
        const Bytes stored = psdtest::fuzzSeed("PsdCompression", name, bytes);
        ASSERT_GE(stored.size(), 4u);
        if (bytes[0] % 2 == 0) {
            EXPECT_EQ(stored, bytes);
            continue;
        }
        // Another zlib may pack differently: the stream must inflate to the same picture.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 4, stored.begin()));
        Bytes want(size_t(bytes[1]) << 16 | size_t(bytes[2]) << 8 | bytes[3]);
        Bytes got(want.size());
        Bytes wanted(bytes.begin() + 4, bytes.end());
        Bytes storedStream(stored.begin() + 4, stored.end());
        EXPECT_EQ(inflated(wanted, want), int64_t(want.size()));
        EXPECT_EQ(inflated(storedStream, got), int64_t(got.size()));
        EXPECT_EQ(got, want);
    }
}
