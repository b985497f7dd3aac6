/*
 * Tests ZipWriter, ZipReader, ZipEntryStream and CRC32 by setting their results against bytes laid
 * out by hand, against zlib and against the zip and unzip commands where these are installed. Data
 * goes two ways: ZipSource lists are written to a file and its bytes or entries are examined, or a
 * Raw list becomes an archive through handZip, is damaged at a known offset with set, and goes to
 * the reader. ZipTest gives each of its tests a fresh directory. Numbers in the tests count on the
 * fixed record lengths of the format: 30 bytes for a local header, 46 for a directory record and
 * 22 for the end record, names and extra fields not included.
 */
#include "VintorEngine/Files/Native/Zip.hpp"

#include "VintorPlatform/Processors.hpp"

#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <zlib.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Appends the low n bytes of v, lowest first, as zip fields are stored: put(b, 0x04034B50, 4) adds
// 50 4B 03 04. n may be at most 8, the width of v.
void put(Bytes& b, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
// Overwrites n bytes in place and does not grow b, so at + n must lie within it. Later offsets
// stay as they were, which lets a test change one field and leave the rest of the archive whole.
void set(Bytes& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// The inverse of put: reads n bytes, at most 8, lowest first. The cast comes before the shift,
// since a byte shifted as an int would lose the upper half of an 8-byte field.
uint64_t get(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint64_t(b[at + i]) << (8 * i);
    return v;
}

// Goes through the CRC32 under test, so it proves nothing by itself; ZipCRC ties it to known
// values and to bitwiseCRC.
uint32_t crcOf(const Bytes& b) {
    CRC32 c;
    c.update(b.data(), b.size());
    return c.value;
}

// The CRC of zip straight from its definition, one bit at a time.
uint32_t bitwiseCRC(const Bytes& b) {
    // The register starts as all ones and is inverted at the end, so no input at all gives
    // ~0xFFFFFFFF = 0.
    uint32_t c = 0xFFFFFFFF;
    for (uint8_t byte : b) {
        c ^= byte;
        // 0u - (c & 1) is all ones when a one bit is about to be shifted out and zero otherwise,
        // so the polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
    }
    return ~c;
}

// Pseudo-random bytes, or text-like bytes that deflate well.
Bytes sample(size_t n, uint32_t seed, bool compressible) {
    Bytes out(n);
    // The xorshift steps below would stay at zero for good if they began there; the + 1 gives seed
    // 0 the state 1. The same arguments give the same bytes on each run.
    uint32_t x = seed * 2654435761u + 1;
    static const char* words[] = {"layer ", "pixel ", "tile ", "mask ", "blend ", "depth "};
    size_t i = 0;
    while (i < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (compressible) {
            const char* w = words[x % 6];
            // The last word is cut where the buffer is full, so the result is exactly n bytes
            // long.
            for (; *w && i < n; ++w) out[i++] = uint8_t(*w);
        } else {
            out[i++] = uint8_t(x >> 7);
        }
    }
    return out;
}

Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A missing path or a folder gives no bytes instead of an exception from file_size, and the
    // comparison in the test then shows the difference.
    Bytes b(fs::is_regular_file(p) ? size_t(fs::file_size(p)) : 0);
    in.read(reinterpret_cast<char*>(b.data()), std::streamsize(b.size()));
    return b;
}

void writeFile(const fs::path& p, const Bytes& b) {
    // What stood at p before is dropped. The stream is flushed and closed when the function
    // returns, so a reader opened next sees all the bytes.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

bool haveCommand(const char* name) {
    // The shell's own lookup: its status is 0 when the name can be run.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// unzip's own test of every entry; true when unzip is not installed.
bool unzipAccepts(const fs::path& zip) {
    if (!haveCommand("unzip")) return true;
    // -t unpacks the entries and compares their CRCs without writing them out. A mere warning also
    // gives a nonzero status and so counts as a refusal.
    return std::system(("unzip -t -qq '" + zip.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// A zip put together by hand, so that each field can be made wrong on purpose.
struct Raw {
    std::string name;
    // The bytes that follow the local header, whatever the size fields claim about them.
    Bytes packed;
    // 0 for stored bytes, 8 for deflated ones.
    uint16_t method = 0;
    uint32_t crc = 0;
    // Goes into the directory record alone. The local header gets packed.size(), so the two can be
    // made to disagree.
    uint32_t compressedSize = 0;
    uint32_t size = 0;
    Bytes extra; // of the directory record
    // When empty, the record points at the entry's real header. A value replaces that offset: 0
    // aims a second record at the first entry, 0xFFFFFFFF is the mark that sends the reader to the
    // Zip64 extra field.
    std::optional<uint32_t> headerOffset;
};

// Stored bytes are their own packed form, so both sizes are the same and the CRC is taken straight
// from them.
Raw stored(const std::string& name, const std::string& text) {
    Raw r;
    r.name = name;
    r.packed = bytesOf(text);
    r.crc = crcOf(r.packed);
    r.compressedSize = r.size = uint32_t(text.size());
    return r;
}

// The offsets are kept so that tests can reach single fields with set: directory + 24 is the
// unpacked size in the first record, end + 10 the total count of entries.
struct HandZip {
    Bytes bytes;
    size_t directory = 0; // offset of the central directory
    size_t end = 0;       // offset of the end record
};

// Directory records are gathered in a buffer of their own while the entries are laid down, since
// the directory follows the last entry. With zip64Tail the counts, size and offset move to a Zip64
// record and the end record holds marks in their place.
HandZip handZip(const std::vector<Raw>& raws, size_t commentLength = 0, bool zip64Tail = false) {
    HandZip z;
    Bytes dir;
    for (const Raw& r : raws) {
        // Taken before the header is appended: this is where the entry begins and what its
        // directory record must point at.
        size_t offset = z.bytes.size();
        Bytes& b = z.bytes;
        // Field offsets within the local header, used by the tests below: method at 8, time at 10,
        // date at 12, CRC at 14, packed size at 18, size at 22, name length at 26, extra length at
        // 28.
        put(b, 0x04034B50, 4), put(b, 20, 2), put(b, 0, 2), put(b, r.method, 2), put(b, 0, 4);
        put(b, r.crc, 4), put(b, r.packed.size(), 4), put(b, r.size, 4), put(b, r.name.size(), 2), put(b, 0, 2);
        b.insert(b.end(), r.name.begin(), r.name.end());
        b.insert(b.end(), r.packed.begin(), r.packed.end());
        // Field offsets within the directory record: method at 10, CRC at 16, packed size at 20,
        // size at 24, name length at 28, extra length at 30, header offset at 42.
        put(dir, 0x02014B50, 4), put(dir, 20, 2), put(dir, 20, 2), put(dir, 0, 2), put(dir, r.method, 2);
        put(dir, 0, 4), put(dir, r.crc, 4), put(dir, r.compressedSize, 4), put(dir, r.size, 4);
        put(dir, r.name.size(), 2), put(dir, r.extra.size(), 2), put(dir, 0, 2), put(dir, 0, 2), put(dir, 0, 2);
        put(dir, 0, 4), put(dir, r.headerOffset.value_or(uint32_t(offset)), 4);
        dir.insert(dir.end(), r.name.begin(), r.name.end());
        dir.insert(dir.end(), r.extra.begin(), r.extra.end());
    }
    z.directory = z.bytes.size();
    z.bytes.insert(z.bytes.end(), dir.begin(), dir.end());
    Bytes& b = z.bytes;
    if (zip64Tail) {
        size_t record = b.size();
        // The record is 56 bytes long, but its length field counts just what comes after it: 56
        // less the 4 of the signature and the 8 of the field itself is 44.
        put(b, 0x06064B50, 4), put(b, 44, 8), put(b, 45, 2), put(b, 45, 2), put(b, 0, 4), put(b, 0, 4);
        put(b, raws.size(), 8), put(b, raws.size(), 8), put(b, dir.size(), 8), put(b, z.directory, 8);
        // The 20-byte locator stands right before the end record and gives the offset of the Zip64
        // record at its byte 8.
        put(b, 0x07064B50, 4), put(b, 0, 4), put(b, record, 8), put(b, 1, 4);
    }
    z.end = b.size();
    put(b, 0x06054B50, 4), put(b, 0, 2), put(b, 0, 2);
    // A field filled with ones means that the real value is in the Zip64 record.
    put(b, zip64Tail ? 0xFFFF : raws.size(), 2), put(b, zip64Tail ? 0xFFFF : raws.size(), 2);
    put(b, zip64Tail ? 0xFFFFFFFF : dir.size(), 4), put(b, zip64Tail ? 0xFFFFFFFF : z.directory, 4);
    put(b, commentLength, 2);
    // The length field has two bytes, so commentLength may be at most 65535.
    b.insert(b.end(), commentLength, 'x');
    return z;
}

// The expected local header and directory record of an entry we write.
Bytes localHeader(const std::string& name, uint16_t method, std::pair<uint16_t, uint16_t> time, uint32_t crc,
                  uint32_t packed, uint32_t size) {
    // Version 20, no flags and no extra field: the form for entries that do without Zip64. time
    // holds the time of day first and the date second, as dosTime returns them.
    Bytes b;
    put(b, 0x04034B50, 4), put(b, 20, 2), put(b, 0, 2), put(b, method, 2), put(b, time.first, 2);
    put(b, time.second, 2), put(b, crc, 4), put(b, packed, 4), put(b, size, 4), put(b, name.size(), 2), put(b, 0, 2);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// Repeats the method, time, CRC and sizes of the local header and adds the offset of that header.
// The zeros stand for flags, extra field, comment, disk and attributes, so a writer that set one
// of them would fail the comparison.
Bytes directoryRecord(const std::string& name, uint16_t method, std::pair<uint16_t, uint16_t> time, uint32_t crc,
                      uint32_t packed, uint32_t size, uint32_t offset) {
    Bytes b;
    put(b, 0x02014B50, 4), put(b, 20, 2), put(b, 20, 2), put(b, 0, 2), put(b, method, 2), put(b, time.first, 2);
    put(b, time.second, 2), put(b, crc, 4), put(b, packed, 4), put(b, size, 4), put(b, name.size(), 2);
    put(b, 0, 2), put(b, 0, 2), put(b, 0, 2), put(b, 0, 2), put(b, 0, 4), put(b, offset, 4);
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

// from + count must not go past the end of b, as the iterators are not checked.
Bytes slice(const Bytes& b, size_t from, size_t count) {
    return Bytes(b.begin() + ptrdiff_t(from), b.begin() + ptrdiff_t(from + count));
}

// A raw deflate stream of data made by zlib at level with strategy, fully flushed every
// flushEvery bytes (0: never): streams of other writers than ours.
Bytes zlibDeflate(const Bytes& data, int level, int strategy, size_t flushEvery) {
    // Zeroed so that zlib finds null allocators and uses its own.
    z_stream z{};
    // Negative window bits ask for raw deflate, without zlib's header and check sum, as zip
    // entries hold it; 15 gives the full 32 KiB window.
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    // deflateBound does not allow for flushes, so each one gets 16 bytes more. For 9,441,281 bytes
    // flushed every 300,007 that is 31 * 16 + 64 = 560 bytes.
    Bytes out(deflateBound(&z, uLong(data.size())) + (flushEvery ? data.size() / flushEvery * 16 + 64 : 64));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    size_t at = 0;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // The last piece is whatever is left. With flushEvery at 0 the first piece is all the
        // data, and the loop runs once with Z_FINISH.
        const size_t piece = std::min(data.size() - at, flushEvery ? flushEvery : data.size() - at);
        // zlib declares its input pointer without const but does not write through it.
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = uInt(piece);
        at += piece;
        // A full flush ends the block on a byte boundary and forgets the window, so nothing after
        // it refers back across it.
        status = deflate(&z, at == data.size() ? Z_FINISH : Z_FULL_FLUSH);
        EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END);
        // The expectation above lets the test go on, so a failing stream must leave the loop here
        // or it would turn for ever.
        if (status != Z_OK && status != Z_STREAM_END) break;
    }
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// What zlib's inflate makes of a raw deflate stream of size bytes: the reference.
Bytes zlibInflate(const Bytes& packed, size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    Bytes out(size);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // The output has room for size bytes and no more, so the end of the stream is reached only if
    // the data fits in them.
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

// A zip of one deflated entry "e" holding packed, said to unpack to data.
fs::path deflatedZip(const fs::path& path, const Bytes& packed, const Bytes& data) {
    Raw r;
    r.name = "e";
    r.method = 8;
    r.packed = packed;
    // CRC and size come from data and not from packed. When a test passes in damaged packed bytes,
    // the directory still promises the original, and the reader has to notice the difference.
    r.crc = crcOf(data);
    r.compressedSize = uint32_t(packed.size());
    r.size = uint32_t(data.size());
    writeFile(path, handZip({r}).bytes);
    return path;
}

// Reads a whole entry through a stream, in pieces of the given sizes in turn.
Bytes streamAll(const ZipReader& zip, const std::string& name, std::vector<size_t> pieces, bool* crcOK = nullptr) {
    std::unique_ptr<ZipEntryStream> s = zip.open(name);
    EXPECT_TRUE(s);
    // EXPECT_TRUE does not stop the function, so a null stream must be turned away before it is
    // used.
    if (!s) return {};
    Bytes out;
    size_t k = 0;
    for (;;) {
        // The sizes go round: {1, 7, 4096} asks for 1, 7, 4096, 1 and so on. pieces must not be
        // empty, nor hold a 0, as a read of nothing looks like the end of the entry.
        size_t want = pieces[k++ % pieces.size()];
        size_t at = out.size();
        out.resize(at + want);
        size_t got = s->read(out.data() + at, want);
        // Gives back the room that the read did not fill. A short read does not end the loop; just
        // a read of 0 does.
        out.resize(at + got);
        if (got == 0) break;
    }
    EXPECT_EQ(s->produced(), out.size());
    // Asked after the last read, because the check sum covers the entire entry. A stream does not
    // throw on damaged data: it stops early, and this answer is how the caller learns of it.
    if (crcOK) *crcOK = s->checkCRC();
    return out;
}

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Shared by all tests in the process, so each one gets a number of its own; the process id
        // in the name keeps test programs running side by side apart.
        static std::atomic<int> counter{0};
        dir = fs::temp_directory_path() /
              ("vintor-zip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Errors go into ec, so cleaning up neither throws nor fails a test that has already
        // passed.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }

    fs::path dir;
};

// Passes only if f throws a ZipError with this kind and exactly this text, since the message is
// what a user gets to see. Exceptions of other types go through and fail the test by themselves.
void expectZipError(const std::function<void()>& f, ZipError::Case kind, const std::string& message) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << message;
    } catch (const ZipError& e) {
        // Cast to int so that the test library can print both values when they differ.
        EXPECT_EQ(int(e.kind), int(kind)) << e.what();
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace

// CRC

TEST(ZipCRC, KnownValuesAndPieces) {
    // The published check value of CRC-32, which fixes the polynomial, the bit order and the final
    // inversion all at once.
    EXPECT_EQ(crcOf(bytesOf("123456789")), 0xCBF43926u);
    EXPECT_EQ(crcOf({}), 0u);
    EXPECT_EQ(crcOf(bytesOf("a")), 0xE8B7BE43u);

    Bytes big = sample(3 << 20, 7, false);
    big.resize(big.size() + 5); // not a multiple of any word size
    uint32_t expected = bitwiseCRC(big);
    EXPECT_EQ(crcOf(big), expected);
    // Fed in uneven pieces, including empty ones, the value is the same and
    // always the CRC of what came so far.
    CRC32 c;
    size_t at = 0, step = 0;
    while (at < big.size()) {
        // Step 0 gives an empty piece, then come 7919 and 15838 bytes. At step 13 the product
        // passes the modulus: 102947 - 100003 = 2944.
        size_t n = std::min(big.size() - at, size_t(step * 7919 % 100003));
        c.update(big.data() + at, n);
        at += n;
        ++step;
        if (step == 3) {
            // After three pieces 0 + 7919 + 15838 = 23757 bytes have gone in, and value must
            // already be their CRC, with no closing call.
            EXPECT_EQ(c.value, bitwiseCRC(slice(big, 0, at)));
        }
    }
    EXPECT_EQ(c.value, expected);
}

// Layout

TEST_F(ZipTest, WritesExactHeadersDirectoryAndEndRecord) {
    Bytes hello = bytesOf("hello");
    Bytes text = sample(5000, 3, true);
    fs::path path = dir / "tiny.zip";
    // The writer stamps the current time itself. Clock readings on both sides of the write allow
    // for one tick of the two-second DOS time in between.
    auto before = ZipWriter::dosTime(std::chrono::system_clock::now());
    ZipWriter::write({ZipSource("a.txt", false, hello), ZipSource("dir/b.json", true, text),
                      ZipSource("empty", false, Bytes{}), ZipSource("empty.z", true, Bytes{})},
                     path);
    auto after = ZipWriter::dosTime(std::chrono::system_clock::now());
    Bytes z = readFile(path);
    ASSERT_GE(z.size(), 30u);

    // Taken from the first header and then demanded of each other header and record, so one
    // archive must carry one stamp.
    std::pair<uint16_t, uint16_t> time{uint16_t(get(z, 10, 2)), uint16_t(get(z, 12, 2))};
    EXPECT_TRUE(time == before || time == after);

    size_t at = 0;
    Bytes a = localHeader("a.txt", 0, time, crcOf(hello), 5, 5);
    ASSERT_EQ(slice(z, at, a.size()), a);
    at += a.size();
    EXPECT_EQ(slice(z, at, 5), hello);
    at += 5;

    size_t bOffset = at;
    // How far the text packs is the encoder's affair, so the length is taken from the file. It is
    // still tested: the next header must begin exactly that far on, and the directory must repeat
    // it.
    uint32_t packed = uint32_t(get(z, at + 18, 4));
    EXPECT_LT(packed, 1000u); // deflated, not stored
    Bytes b = localHeader("dir/b.json", 8, time, crcOf(text), packed, 5000);
    ASSERT_EQ(slice(z, at, b.size()), b);
    at += b.size() + packed;

    size_t emptyOffset = at;
    // Stored and empty: no data follows the header, and the CRC of nothing is 0.
    Bytes e = localHeader("empty", 0, time, 0, 0, 0);
    ASSERT_EQ(slice(z, at, e.size()), e);
    at += e.size();

    // The encoder's end of stream for no input.
    size_t emptyZOffset = at;
    Bytes ez = localHeader("empty.z", 8, time, 0, 2, 0);
    ASSERT_EQ(slice(z, at, ez.size()), ez);
    at += ez.size();
    // Three bits say final block with fixed codes, and seven zero bits are the end-of-block code.
    // These 10 bits fill two bytes, 03 00.
    EXPECT_EQ(slice(z, at, 2), (Bytes{0x03, 0x00}));
    at += 2;

    Bytes dirExpected = directoryRecord("a.txt", 0, time, crcOf(hello), 5, 5, 0);
    Bytes more = directoryRecord("dir/b.json", 8, time, crcOf(text), packed, 5000, uint32_t(bOffset));
    dirExpected.insert(dirExpected.end(), more.begin(), more.end());
    more = directoryRecord("empty", 0, time, 0, 0, 0, uint32_t(emptyOffset));
    dirExpected.insert(dirExpected.end(), more.begin(), more.end());
    more = directoryRecord("empty.z", 8, time, 0, 2, 0, uint32_t(emptyZOffset));
    dirExpected.insert(dirExpected.end(), more.begin(), more.end());
    ASSERT_EQ(slice(z, at, dirExpected.size()), dirExpected);

    Bytes end;
    put(end, 0x06054B50, 4), put(end, 0, 2), put(end, 0, 2), put(end, 4, 2), put(end, 4, 2);
    put(end, dirExpected.size(), 4), put(end, at, 4), put(end, 0, 2);
    // Takes everything up to the end of the file, so bytes after the end record would fail too.
    EXPECT_EQ(slice(z, at + dirExpected.size(), z.size() - at - dirExpected.size()), end);

    ZipReader zip(path);
    EXPECT_EQ(zip.length(), z.size());
    EXPECT_EQ(zip.order(), (std::vector<std::string>{"a.txt", "dir/b.json", "empty", "empty.z"}));
    EXPECT_EQ(*zip.data("a.txt", 100), hello);
    // The limit equals the size of the entry, which shows that a limit is still allowed when it is
    // just reached.
    EXPECT_EQ(*zip.data("dir/b.json", 5000), text);
    for (const char* name : {"empty", "empty.z"}) {
        EXPECT_EQ(*zip.data(name, 0), Bytes{});
        std::unique_ptr<ZipEntryStream> s = zip.open(name);
        uint8_t buf[4];
        // The first read of an empty entry already returns 0, and its CRC must count as right
        // although nothing was read.
        EXPECT_EQ(s->read(buf, 4), 0u);
        EXPECT_TRUE(s->checkCRC());
    }
    // An unknown name gives an empty result and not a ZipError; errors are kept for entries that
    // exist but cannot be read.
    EXPECT_FALSE(zip.data("missing", 100));
    EXPECT_FALSE(zip.open("missing"));
    EXPECT_TRUE(unzipAccepts(path));
}

TEST_F(ZipTest, EmptyListIsTheBareEndRecord) {
    fs::path path = dir / "empty.zip";
    ZipWriter::write({}, path);
    Bytes expected = {0x50, 0x4B, 0x05, 0x06};
    // The other 18 bytes of the end record are zero: no entries, a directory of size 0 at offset
    // 0, no comment.
    expected.resize(22, 0);
    EXPECT_EQ(readFile(path), expected);
    ZipReader zip(path);
    EXPECT_TRUE(zip.entries().empty());
    EXPECT_TRUE(zip.order().empty());
}

TEST(ZipDosTime, LocalCalendarFields) {
    const char* old = std::getenv("TZ");
    // Copied at once, since setenv may replace the memory that getenv pointed to.
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the new zone. dosTime gives local time, so without a fixed zone
    // the expected hours would depend on the machine.
    tzset();
    struct Case {
        int64_t seconds;
        // Time is hour * 2048 + minute * 32 + second / 2, date is (year - 1980) * 512 + month * 32
        // + day. So 2024 is written as 44 and 31 seconds as 15. The year has seven bits: 2200 is
        // held at 127, while its month, day and time are kept.
        uint16_t time, date;
    } cases[] = {
        {1709646451, 13 * 2048 + 47 * 32 + 31 / 2, 44 * 512 + 3 * 32 + 5}, // 2024-03-05 13:47:31
        {0, 0, 0 * 512 + 1 * 32 + 1},                                      // before 1980: year 0
        {7258118400 + 86399, 23 * 2048 + 59 * 32 + 29, 127 * 512 + 1 * 32 + 1}, // 2200-01-01 23:59:59
    };
    for (const Case& c : cases) {
        auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(c.seconds));
        auto [time, date] = ZipWriter::dosTime(moment);
        EXPECT_EQ(time, c.time) << c.seconds;
        EXPECT_EQ(date, c.date) << c.seconds;
    }
    // old serves here just to tell a zone that was set from one that was not; its text comes from
    // the copy.
    if (old) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// Round trips

TEST_F(ZipTest, RoundTripsEntriesOfManySizes) {
    const size_t mib = 1 << 20;
    // 8 MiB and one more: the largest entry unpacked in one call and the smallest streamed.
    std::vector<size_t> sizes = {0, 1, 100, 65535, 65536, mib - 1, mib, mib + 1, 3 * mib + 12345, 8 * mib, 8 * mib + 1};
    std::vector<ZipSource> sources;
    std::vector<std::pair<std::string, Bytes>> expected;
    for (size_t i = 0; i < sizes.size(); ++i) {
        // Mode 0 stores noise, mode 1 deflates noise that will not shrink, mode 2 deflates words
        // that will.
        for (int mode = 0; mode < 3; ++mode) {
            bool deflate = mode != 0;
            Bytes data = sample(sizes[i], uint32_t(i * 3 + mode), mode == 2);
            std::string name = "e" + std::to_string(i) + "/" + std::to_string(mode);
            expected.push_back({name, data});
            // Sizes at even places are handed over as one buffer, those at odd places through an
            // emitting function, so both kinds of source meet small and large entries.
            if (i % 2 == 0) {
                sources.emplace_back(name, deflate, data);
            } else {
                // Uneven pieces, with empty and negative counts in between.
                auto shared = std::make_shared<Bytes>(data);
                // The function runs later, inside ZipWriter::write, when data is long gone. It
                // therefore shares ownership of its own copy.
                sources.emplace_back(name, deflate, [shared](const ZipSource::Emit& emit) {
                    size_t at = 0, k = 0;
                    while (at < shared->size()) {
                        // The piece is empty for k = 0, then 104729 and 209458 bytes; for k = 3 it
                        // is 314187 - 300007 = 14180.
                        size_t n = std::min(shared->size() - at, size_t((k * 104729) % 300007));
                        emit(shared->data() + at, int64_t(n));
                        // Counts of 0 and below must add nothing. Had they any effect, the size
                        // and CRC checked further down would be off.
                        emit(shared->data() + at, k % 2 ? 0 : -5);
                        at += n;
                        ++k;
                    }
                });
            }
        }
    }
    fs::path path = dir / "many.zip";
    ZipWriter::write(sources, path);
    EXPECT_TRUE(unzipAccepts(path));

    ZipReader zip(path);
    ASSERT_EQ(zip.order().size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        const auto& [name, data] = expected[k];
        SCOPED_TRACE(name);
        // order() follows the list given to the writer, not the alphabet: e10 comes last here,
        // though it would sort before e2.
        EXPECT_EQ(zip.order()[k], name);
        const ZipReader::Entry& entry = zip.entries().at(name);
        EXPECT_EQ(entry.size, data.size());
        EXPECT_EQ(entry.crc, crcOf(data));
        // The method follows the request even where deflating noise gains nothing: the writer does
        // not quietly switch to storing.
        EXPECT_EQ(entry.method, sources[k].deflate ? 8 : 0);
        EXPECT_EQ(*zip.data(name, data.size()), data);
        bool crcOK = false;
        EXPECT_EQ(streamAll(zip, name, {1, 7, 4096, 65537, mib}, &crcOK), data);
        EXPECT_TRUE(crcOK);
    }
}

TEST_F(ZipTest, StreamedEntriesUnpackAsZlibUnpacksThem) {
    const size_t mib = 1 << 20;
    // All above 8 MiB, so every entry streams rather than unpacking in one call.
    const Bytes noise = sample(9 * mib + 333, 21, false);
    const Bytes text = sample(9 * mib + 4097, 22, true);
    Bytes repeats;
    const Bytes unit = sample(40000, 23, false);
    while (repeats.size() < 10 * mib) repeats.insert(repeats.end(), unit.begin(), unit.end());
    // Long runs of one word, as tiles of flat colour hold.
    Bytes runs(9 * mib, 0);
    // Each run is 70,001 bytes long and the value steps by 37 from run to run, modulo 256.
    for (size_t i = 0; i < runs.size(); ++i) runs[i] = uint8_t((i / 70001) * 37);
    struct Case {
        const char* name;
        const Bytes& data;
        int level;
        int strategy;
        size_t flushEvery;
    };
    // Each row brings out a different shape of stream: Z_HUFFMAN_ONLY has no matches, Z_FIXED
    // rules out dynamic codes, Z_RLE matches at distance one only, level 0 gives stored blocks,
    // and the flushed row has empty stored blocks in its midst.
    const Case cases[] = {
        {"noise", noise, 6, Z_DEFAULT_STRATEGY, 0},
        {"text, fastest", text, 1, Z_DEFAULT_STRATEGY, 0},
        {"text, smallest, flushed", text, 9, Z_DEFAULT_STRATEGY, 300007},
        {"repeats, fixed codes", repeats, 6, Z_FIXED, 0},
        {"text, codes only", text, 6, Z_HUFFMAN_ONLY, 0},
        {"noise, stored", noise, 0, Z_DEFAULT_STRATEGY, 0},
        {"runs", runs, 6, Z_RLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = zlibDeflate(c.data, c.level, c.strategy, c.flushEvery);
        // If zlib could not read its own stream back, the input of the test would be at fault and
        // not the reader, so the test stops here.
        ASSERT_EQ(zlibInflate(packed, c.data.size()), c.data);
        ZipReader zip(deflatedZip(dir / "z.zip", packed, c.data));
        bool crcOK = false;
        EXPECT_EQ(streamAll(zip, "e", {1, 7, 4096, 65537, mib, 3 * mib}, &crcOK), c.data);
        EXPECT_TRUE(crcOK);
        // The same entry through the call that returns it whole, which must agree with the stream.
        EXPECT_EQ(*zip.data("e", c.data.size()), c.data);
    }
    // And our own writer's streams, whose blocks reach back into the one before.
    ZipWriter::write({ZipSource("e", true, repeats)}, dir / "ours.zip");
    ZipReader ours(dir / "ours.zip");
    bool crcOK = false;
    EXPECT_EQ(streamAll(ours, "e", {262144 + 8, 8}, &crcOK), repeats);
    EXPECT_TRUE(crcOK);
}

TEST_F(ZipTest, DamagedStreamedEntriesReadShort) {
    const Bytes text = sample(9 * (1 << 20) + 11, 24, true);
    const Bytes packed = zlibDeflate(text, 6, Z_DEFAULT_STRATEGY, 0);
    struct Case {
        const char* name;
        // Works on the packed bytes before the archive is built, so the headers around them stay
        // well formed and the directory gives the length of the damaged bytes.
        std::function<void(Bytes&)> damage;
    };
    // 0x07 sets the lowest three bits: the first marks the final block, the other two are type 3,
    // which deflate reserves.
    const Case cases[] = {
        {"a final block of the reserved type", [](Bytes& b) { b[0] = 0x07; }},
        {"cut short", [](Bytes& b) { b.resize(b.size() / 2); }},
        {"a byte changed midway", [](Bytes& b) { b[b.size() / 2] ^= 0x5A; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bad = packed;
        c.damage(bad);
        ZipReader zip(deflatedZip(dir / "bad.zip", bad, text));
        // Starts as true, so the test also fails if the answer is not filled in.
        bool crcOK = true;
        const Bytes got = streamAll(zip, "e", {4096, 262144}, &crcOK);
        EXPECT_FALSE(crcOK);
        // What comes out before the damage shows may be handed over, but not more than the size
        // the directory gives.
        EXPECT_LE(got.size(), text.size());
        // data() has no partial result to offer, so the same damage that shortens a stream is an
        // exception here.
        EXPECT_THROW(zip.data("e", text.size()), ZipError);
    }
}

TEST_F(ZipTest, BlocksOfOneEntryShareTheirWindow) {
    // Noise repeated: a block packed without the window before it pays for
    // the whole noise again, so the entry must beat its blocks packed alone.
    Bytes noise = sample(30000, 11, false);
    const size_t mib = 1 << 20;
    Bytes data;
    while (data.size() < 6 * mib) data.insert(data.end(), noise.begin(), noise.end());
    data.resize(6 * mib);
    std::vector<ZipSource> sources = {ZipSource("whole", true, data)};
    for (size_t i = 0; i < 6; ++i) sources.emplace_back("alone" + std::to_string(i), true, slice(data, i * mib, mib));
    fs::path path = dir / "window.zip";
    ZipWriter::write(sources, path);
    ZipReader zip(path);
    uint64_t alone = 0;
    for (size_t i = 0; i < 6; ++i) alone += zip.entries().at("alone" + std::to_string(i)).compressedSize;
    // Packed alone, each of the six parts pays for its 30,000 bytes of noise once; the whole pays
    // once in total. That should save about 5 * 30,000 bytes, and asking for 5 * 25,000 leaves
    // room for overhead.
    EXPECT_LT(zip.entries().at("whole").compressedSize + 5 * 25000, alone);
    EXPECT_EQ(*zip.data("whole", data.size()), data);
}

TEST_F(ZipTest, SameBytesWhateverTheProcessorCount) {
    std::vector<ZipSource> sources;
    // From 77 bytes up to 4,500,077, with s0 and s3 stored and the others deflated, so small,
    // large, stored and packed entries mix.
    for (int i = 0; i < 6; ++i) sources.emplace_back("s" + std::to_string(i), i % 3 != 0, sample(size_t(i) * 900000 + 77, uint32_t(i), i % 2 == 0));
    std::vector<Bytes> files;
    for (int count : {1, 3, 0}) {
        platform::setActiveProcessorCountForTesting(count);
        fs::path path = dir / ("p" + std::to_string(count) + ".zip");
        if (count == 1) {
            // Also with no worker threads at all: the calling thread packs.
            tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
            ZipWriter::write(sources, path);
        } else {
            ZipWriter::write(sources, path);
        }
        Bytes z = readFile(path);
        ZipReader zip(path);
        // Time and date, four bytes at offset 10 of the local header, may differ from one write to
        // the next. Zeroing them in place leaves the offsets of the other entries valid.
        for (const auto& [name, entry] : zip.entries()) set(z, size_t(entry.headerOffset) + 10, 0, 4);
        // Cuts off the end record of 22 bytes and six directory records of 46 + 2 each, 310 bytes
        // in all.
        files.push_back(slice(z, 0, z.size() - 22 - 6 * (46 + 2))); // the entries, without the dated directory
    }
    // The setting is not tied to this test, so it is put back to 0 for those that come after.
    platform::setActiveProcessorCountForTesting(0);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(files[0], files[2]);
}

TEST_F(ZipTest, TheLevelTradesSizeForSpeedAndReadsBackTheSame) {
    // Random words: the faster levels find fewer of the repeats.
    const Bytes data = sample(3 * (1 << 20) + 5, 4, true);
    uint64_t packed[3] = {};
    const int levels[3] = {1, ZipWriter::defaultLevel, 9};
    for (int k = 0; k < 3; ++k) {
        fs::path path = dir / ("level" + std::to_string(levels[k]) + ".zip");
        ZipWriter::write({ZipSource("words", true, data)}, path, levels[k]);
        ZipReader zip(path);
        packed[k] = zip.entries().at("words").compressedSize;
        EXPECT_EQ(*zip.data("words", data.size()), data);
    }
    // Strict, so the levels must really differ on this data. Noise would not do as a sample, since
    // it has no repeats for a higher level to find.
    EXPECT_GT(packed[0], packed[1]);
    EXPECT_GT(packed[1], packed[2]);
}

TEST_F(ZipTest, StreamsOutliveTheirReaderAndRunSideBySide) {
    Bytes a = sample(2500000, 1, false), b = sample(2500000, 2, true);
    fs::path path = dir / "two.zip";
    ZipWriter::write({ZipSource("a", false, a), ZipSource("b", true, b)}, path);
    std::unique_ptr<ZipEntryStream> sa, sb;
    {
        ZipReader zip(path);
        // zip is destroyed at the end of this block, before the first byte is read, so the streams
        // have to keep the file usable by themselves.
        sa = zip.open("a");
        sb = zip.open("b");
    }
    Bytes ra(a.size()), rb(b.size());
    // Two streams of one archive read at the same time, so they must not share a read position or
    // a buffer.
    std::thread other([&] { EXPECT_TRUE(sb->readExactly(rb.data(), rb.size())); });
    EXPECT_TRUE(sa->readExactly(ra.data(), ra.size()));
    // Waits until rb is complete; comparing it earlier would race with the other thread.
    other.join();
    EXPECT_EQ(ra, a);
    EXPECT_EQ(rb, b);
    EXPECT_TRUE(sa->checkCRC());
    EXPECT_TRUE(sb->checkCRC());
    uint8_t extra;
    // At the end of the entry readExactly answers false, as it cannot deliver even one byte.
    EXPECT_FALSE(sa->readExactly(&extra, 1));
}

TEST_F(ZipTest, ReadsArchivesOfTheZipCommand) {
    if (!haveCommand("zip")) GTEST_SKIP() << "zip is not installed";
    Bytes text = sample(200000, 5, true), noise = sample(70000, 6, false);
    fs::create_directories(dir / "in" / "sub");
    writeFile(dir / "in" / "text.txt", text);
    writeFile(dir / "in" / "sub" / "noise.bin", noise);
    writeFile(dir / "in" / "empty", {});
    struct Case {
        const char* file;
        const char* options;
        // Checked for text.txt alone, because zip may store a file that deflating would not make
        // smaller, such as the noise or the empty one.
        uint16_t textMethod;
    } cases[] = {{"stored.zip", "-0", 0}, {"deflated.zip", "-6", 8}, {"zip64.zip", "-9 -fz", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // -X leaves out extra file attributes and -D entries for folders, so exactly the three
        // named files are listed. -fz forces Zip64 fields even on these small entries.
        std::string cmd = "cd '" + (dir / "in").string() + "' && zip -q -X -D " + c.options + " ../" + c.file +
                          " text.txt sub/noise.bin empty";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        ZipReader zip(dir / c.file);
        EXPECT_EQ(zip.order(), (std::vector<std::string>{"text.txt", "sub/noise.bin", "empty"}));
        EXPECT_EQ(zip.entries().at("text.txt").method, c.textMethod);
        EXPECT_EQ(*zip.data("text.txt", 1 << 20), text);
        EXPECT_EQ(*zip.data("sub/noise.bin", 1 << 20), noise);
        EXPECT_EQ(*zip.data("empty", 1 << 20), Bytes{});
        bool crcOK = false;
        EXPECT_EQ(streamAll(zip, "text.txt", {333}, &crcOK), text);
        EXPECT_TRUE(crcOK);
    }
}

// Damaged files

TEST_F(ZipTest, DamagedDirectoriesAreRefused) {
    using K = ZipError::Case;
    // Entry a takes 30 + 1 + 5 = 36 bytes and b 34, so the directory starts at 70. Its two records
    // of 47 bytes end at 164, and the file is 186 bytes long.
    HandZip base = handZip({stored("a", "hello"), stored("b", "bee")});
    const size_t end = base.end;
    struct Case {
        const char* what;
        std::function<Bytes()> make;
        K kind;
        std::string message;
    };
    const std::string damaged = "The zip's directory is damaged.";
    const std::string outside = "The zip's directory is outside the file.";
    // A file cut anywhere loses its end record: said as the user sees it.
    const std::string cutOrDamaged = "This file is cut short or damaged, so it cannot be opened.";
    // In the end record the total count is at 10, the size of the directory at 12 and its offset
    // at 16. Where the end record is not found the kind is notZip; where it is found but does not
    // fit the rest, corrupt.
    std::vector<Case> cases = {
        {"empty file", [] { return Bytes{}; }, K::notZip, cutOrDamaged},
        {"21 bytes", [&] { return slice(base.bytes, end, 21); }, K::notZip, cutOrDamaged},
        {"no end record", [] { return Bytes(300, 0x50); }, K::notZip, cutOrDamaged},
        {"end record too far from the end",
         [] {
             // A comment can have at most 65535 bytes. The one byte added puts the end record
             // 65,558 bytes before the end of the file, one further than a reader has to look.
             HandZip z = handZip({stored("a", "hello")}, 65535);
             z.bytes.push_back('x');
             return z.bytes;
         },
         K::notZip, cutOrDamaged},
        {"directory after the end", [&] { Bytes b = base.bytes; set(b, end + 16, b.size() + 1, 4); return b; }, K::corrupt, outside},
        {"directory longer than the file", [&] { Bytes b = base.bytes; set(b, end + 12, b.size(), 4); return b; }, K::corrupt, outside},
        {"record signature", [&] { Bytes b = base.bytes; b[base.directory + 1] = 0; return b; }, K::corrupt, damaged},
        {"second record cut off", [&] { Bytes b = base.bytes; set(b, end + 12, get(b, end + 12, 4) - 1, 4); return b; }, K::corrupt, damaged},
        {"name past the directory", [&] { Bytes b = base.bytes; set(b, base.directory + 28, 200, 2); return b; }, K::corrupt, damaged},
        {"more records counted than there are", [&] { Bytes b = base.bytes; set(b, end + 10, 3, 2); return b; }, K::corrupt, damaged},
        {"Zip64 marks but no locator", [&] { Bytes b = base.bytes; set(b, end + 10, 0xFFFF, 2); return b; }, K::corrupt, damaged},
        {"Zip64 marks in a bare end record",
         [&] { Bytes b = slice(base.bytes, end, 22); set(b, 16, 0xFFFFFFFF, 4); set(b, 12, 0, 4); return b; }, K::corrupt, damaged},
    };
    // Entries sharing packed bytes would unpack them once per name.
    cases.push_back({"two records at one header", [] {
        // b keeps a local header and data of its own, but its record points at offset 0, where a
        // begins.
        Raw again = stored("b", "hello");
        again.headerOffset = 0;
        return handZip({stored("a", "hello"), again}).bytes;
    }, K::corrupt, "The zip's directory is damaged (a overlaps another entry)."});
    HandZip z64 = handZip({stored("a", "hello")}, 0, true);
    // Counted back from the end record: 20 bytes for the locator, then 56 for the Zip64 record.
    const size_t locator = z64.end - 20, record = locator - 56;
    cases.push_back({"Zip64 locator signature", [&] { Bytes b = z64.bytes; b[locator] = 0; return b; }, K::corrupt, damaged});
    // A record of 56 bytes that starts 55 before the end would run one byte past it, so this is
    // the nearest offset that must be refused.
    cases.push_back({"Zip64 record beyond the file", [&] { Bytes b = z64.bytes; set(b, locator + 8, b.size() - 55, 8); return b; }, K::corrupt, damaged});
    cases.push_back({"Zip64 record signature", [&] { Bytes b = z64.bytes; b[record + 3] = 0; return b; }, K::corrupt, damaged});
    cases.push_back({"Zip64 directory outside", [&] { Bytes b = z64.bytes; set(b, record + 48, 1ull << 40, 8); return b; }, K::corrupt, outside});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path path = dir / "damaged.zip";
        writeFile(path, c.make());
        // The constructor itself must throw: a damaged directory is found before an entry is asked
        // for.
        expectZipError([&] { ZipReader zip(path); }, c.kind, c.message);
    }

    // The same hand-made files read when left whole.
    writeFile(dir / "z64.zip", z64.bytes);
    EXPECT_EQ(*ZipReader(dir / "z64.zip").data("a", 5), bytesOf("hello"));
    HandZip longComment = handZip({stored("a", "hello")}, 65535);
    writeFile(dir / "comment.zip", longComment.bytes);
    // The longest comment there can be, without the extra byte of the case above, so the end
    // record must still be found.
    EXPECT_EQ(*ZipReader(dir / "comment.zip").data("a", 5), bytesOf("hello"));
    // No records are read when the count is 0, wherever the directory says it is.
    Bytes none = base.bytes;
    set(none, end + 10, 0, 2);
    set(none, end + 12, 3, 4);
    set(none, end + 16, 7, 4);
    writeFile(dir / "none.zip", none);
    EXPECT_TRUE(ZipReader(dir / "none.zip").entries().empty());

    // Packed bytes that run on into the next entry are found when the entry is opened.
    Raw runsOn = stored("a", "hello");
    // a's own 5 bytes plus b's header, name and data make 39. From a's data at 31 they end at 70,
    // right where the directory begins, so the range lies within the file and only a comparison
    // with the other entry can refuse it.
    runsOn.compressedSize = runsOn.size = 5 + 30 + 1 + 3;
    writeFile(dir / "runs-on.zip", handZip({runsOn, stored("b", "bee")}).bytes);
    ZipReader overlapping(dir / "runs-on.zip");
    expectZipError([&] { overlapping.data("a", 100); }, K::corrupt, "a overlaps another entry.");
    // The damage to one entry does not spoil the rest of the archive.
    EXPECT_EQ(*overlapping.data("b", 100), bytesOf("bee"));
}

TEST_F(ZipTest, FilesThatCannotBeReadAreIOErrors) {
    expectZipError([&] { ZipReader zip(dir / "missing.zip"); }, ZipError::Case::io, "Cannot read missing.zip.");
    fs::create_directory(dir / "folder.zip");
    expectZipError([&] { ZipReader zip(dir / "folder.zip"); }, ZipError::Case::io, "folder.zip is a folder, not a file.");
    fs::create_symlink("nowhere.zip", dir / "gone.zip");
    expectZipError([&] { ZipReader zip(dir / "gone.zip"); }, ZipError::Case::io, "gone.zip is a link to a file that is not there.");
    // A link to itself. The messages give the file name without its folder, as they are meant for
    // people.
    fs::create_symlink("loop.zip", dir / "loop.zip");
    expectZipError([&] { ZipReader zip(dir / "loop.zip"); }, ZipError::Case::io,
                   "loop.zip is a link that leads round in a circle, never to a file.");
}

TEST_F(ZipTest, DamagedEntriesAreReportedByName) {
    using K = ZipError::Case;
    // a takes 36 bytes, its record 47 and the end record 22, so the file is 105 bytes long.
    HandZip base = handZip({stored("a", "hello")});
    const size_t record = base.directory;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        // Handed to data() as the largest size allowed; 4 is one less than the five bytes of a.
        uint64_t limit;
        K kind;
        std::string message;
        bool streamFails; // open() reports it too
    };
    // A header at 80 would leave 25 of the 105 bytes, too few for its 30, and 200 packed bytes
    // from 31 run far past the end. Byte 31 is the first of the data, after 30 of header and one
    // of name.
    std::vector<Case> cases = {
        {"header beyond the file", [&](Bytes& b) { set(b, record + 42, 80, 4); }, 100, K::corrupt, "a is outside the file.", true},
        {"no local signature", [&](Bytes& b) { b[2] = 0; }, 100, K::corrupt, "a is damaged.", true},
        {"packed bytes past the end", [&](Bytes& b) { set(b, record + 20, 200, 4); }, 100, K::corrupt, "a is cut short.", true},
        {"local name runs past the end", [&](Bytes& b) { set(b, 26, 0xFFF0, 2); }, 100, K::corrupt, "a is cut short.", true},
        {"too big", [](Bytes&) {}, 4, K::corrupt, "a is too big.", false},
        {"too big before any other check",
         [&](Bytes& b) { set(b, record + 10, 12, 2); b[2] = 0; }, 4, K::corrupt, "a is too big.", false},
        {"method 12", [&](Bytes& b) { set(b, record + 10, 12, 2); }, 100, K::unsupported,
         "a is packed in a way this app cannot read (method 12).", true},
        {"size beyond the stored bytes", [&](Bytes& b) { set(b, record + 24, 6, 4); }, 100, K::corrupt, "a is cut short.", false},
        {"check sum", [&](Bytes& b) { set(b, record + 16, crcOf(bytesOf("hellp")), 4); }, 100, K::corrupt,
         "a is damaged (its check sum is wrong).", false},
        {"changed byte", [&](Bytes& b) { b[31] = 'j'; }, 100, K::corrupt, "a is damaged (its check sum is wrong).", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = base.bytes;
        c.damage(b);
        fs::path path = dir / "entry.zip";
        writeFile(path, b);
        // Must not throw: these faults lie in single entries and show up when the entry is asked
        // for.
        ZipReader zip(path);
        expectZipError([&] { zip.data("a", c.limit); }, c.kind, c.message);
        // A stream reports what can be seen from the headers when it is opened. A wrong size or
        // check sum shows only while or after reading, so open() is not tested for those.
        if (c.streamFails) expectZipError([&] { zip.open("a"); }, c.kind, c.message);
    }
}

TEST_F(ZipTest, DamagedDeflateDataReadsShort) {
    Bytes text = sample(300000, 9, true);
    fs::path path = dir / "d.zip";
    ZipWriter::write({ZipSource("d", true, text)}, path);
    Bytes good = readFile(path);
    // The packed bytes begin after the 30-byte header and the one-letter name.
    const size_t data = 30 + 1;

    Bytes bad = good;
    bad[data] = 0x07; // a final block of the reserved type
    writeFile(path, bad);
    {
        ZipReader zip(path);
        // data() calls a stream that breaks off cut short; its check sum message is kept for data
        // that unpacks to full length.
        expectZipError([&] { zip.data("d", text.size()); }, ZipError::Case::corrupt, "d is cut short.");
        bool crcOK = true;
        EXPECT_EQ(streamAll(zip, "d", {4096}, &crcOK).size(), 0u);
        EXPECT_FALSE(crcOK);
    }

    // Stream ends early: the directory promises more than the data holds.
    bad = good;
    // A copy, since the reader is a temporary that is gone after this statement. The file still
    // has its damaged first byte, but its directory is intact and compressedSize is right.
    ZipReader::Entry entry = ZipReader(dir / "d.zip").entries().at("d");
    // With a single entry, the directory starts right after its packed bytes.
    size_t record = size_t(entry.compressedSize) + data;
    set(bad, record + 24, text.size() + 1, 4);
    writeFile(path, bad);
    expectZipError([&] { ZipReader(path).data("d", 1 << 20); }, ZipError::Case::corrupt, "d is cut short.");

    // Decodes fully, to other bytes.
    bad = good;
    set(bad, record + 16, crcOf(text) ^ 1, 4);
    // The local header still holds the right CRC, so the refusal shows that the value in the
    // directory is compared.
    writeFile(path, bad);
    expectZipError([&] { ZipReader(path).data("d", 1 << 20); }, ZipError::Case::corrupt,
                   "d is damaged (its check sum is wrong).");
}

TEST_F(ZipTest, DirectoryRecordsAreReadAsWritten) {
    // Duplicates: which record is meant cannot be told, so the file is damaged.
    Raw a1 = stored("a", "first"), b = stored("b", "bee"), a2 = stored("a", "second");
    writeFile(dir / "dup.zip", handZip({a1, b, a2}).bytes);
    expectZipError([&] { ZipReader(dir / "dup.zip"); }, ZipError::Case::corrupt,
                   "The zip's directory is damaged (it names a twice).");

    // Builds the extra area of a directory record. declared is given apart from values, so that a
    // field can claim another length than it has.
    auto zip64Field = [](std::vector<uint64_t> values, size_t declared) {
        Bytes e;
        // A block of another kind, 9 bytes in all, which the reader must step over by its length
        // to find the Zip64 block with tag 1.
        put(e, 0x5455, 2), put(e, 5, 2), put(e, 0, 5); // another tag first
        put(e, 1, 2), put(e, declared, 2);
        for (uint64_t v : values) put(e, v, 8);
        return e;
    };
    // All three values in the field, in their order.
    Raw all = stored("all", "zip64");
    all.compressedSize = all.size = 0xFFFFFFFF;
    all.headerOffset = 0xFFFFFFFF;
    // Both sizes come first, then the header offset: three values of 8 bytes make 24.
    all.extra = zip64Field({5, 5, 0}, 24);
    // Only the value that is marked is taken.
    Raw offsetOnly = stored("off", "offset");
    offsetOnly.headerOffset = 0xFFFFFFFF;
    offsetOnly.extra = zip64Field({38}, 8); // after all's 30 + 3 + 5 bytes
    // A field too short for the value leaves the mark.
    Raw shortField = stored("short", "cut");
    shortField.compressedSize = 0xFFFFFFFF;
    shortField.extra = zip64Field({}, 0);
    Bytes tail;
    // A second block with tag 1, just 4 bytes long where a value needs 8. The packed size must
    // stay 0xFFFFFFFF and not become a number put together from these bytes.
    put(tail, 1, 2), put(tail, 4, 2), put(tail, 0xAABBCCDD, 4);
    shortField.extra.insert(shortField.extra.end(), tail.begin(), tail.end());
    // A field that claims more than the area holds ends the walk.
    Raw overrun = stored("overrun", "x");
    overrun.size = 0xFFFFFFFF;
    // Tag 1 with a claimed length of 200, while 8 bytes follow. The size keeps its mark, although
    // those bytes would make a readable value of 1.
    overrun.extra = {1, 0, 200, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // Broken UTF-8 in names becomes U+FFFD per broken sequence.
    Raw badName = stored("n\xFF\xE0\x80\xE2\x82!", "name");

    writeFile(dir / "x.zip", handZip({all, offsetOnly, shortField, overrun, badName}).bytes);
    ZipReader zip(dir / "x.zip");
    const auto& entries = zip.entries();
    EXPECT_EQ(entries.at("all").size, 5u);
    EXPECT_EQ(entries.at("all").compressedSize, 5u);
    EXPECT_EQ(entries.at("all").headerOffset, 0u);
    EXPECT_EQ(*zip.data("all", 10), bytesOf("zip64"));
    EXPECT_EQ(entries.at("off").headerOffset, 38u);
    EXPECT_EQ(*zip.data("off", 10), bytesOf("offset"));
    EXPECT_EQ(entries.at("short").compressedSize, 0xFFFFFFFFu);
    expectZipError([&] { zip.data("short", 10); }, ZipError::Case::corrupt, "short is cut short.");
    EXPECT_EQ(entries.at("overrun").size, 0xFFFFFFFFu);
    expectZipError([&] { zip.data("overrun", 10); }, ZipError::Case::corrupt, "overrun is too big.");
    // Four replacements: FF cannot occur, E0 cannot be followed by 80, so each of the two counts
    // alone, and E2 82 is one sequence that breaks off before its third byte.
    const std::string replaced = "n\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!";
    EXPECT_EQ(zip.order().back(), replaced);
    // The entry is looked up by the repaired name, not by the bytes in the file.
    EXPECT_EQ(*zip.data(replaced, 10), bytesOf("name"));
}

// Zip64

TEST_F(ZipTest, EntryCountDecidesTheZip64Tail) {
    // 65535 is 0xFFFF, the Zip64 mark itself, so 65534 is the highest count that the plain end
    // record can state.
    for (size_t count : {size_t(65534), size_t(65535)}) {
        SCOPED_TRACE(count);
        std::vector<ZipSource> sources;
        sources.reserve(count);
        for (size_t i = 0; i < count; ++i) sources.emplace_back(std::to_string(i), false, Bytes{uint8_t(i), uint8_t(i >> 8)});
        fs::path path = dir / ("n" + std::to_string(count) + ".zip");
        ZipWriter::write(sources, path);
        Bytes z = readFile(path);
        size_t end = z.size() - 22;
        ASSERT_EQ(get(z, end, 4), 0x06054B50u);
        uint64_t dirSize = 0;
        for (size_t i = 0; i < count; ++i) dirSize += 46 + std::to_string(i).size();
        // A local header with its name and two data bytes is 14 bytes shorter than the matching
        // directory record: for the name "0" it is 33 against 47. So the length of all entries,
        // where the directory starts, follows from dirSize.
        uint64_t dirOffset = dirSize - 16 * count; // each local header is 16 bytes shorter, plus 2 data bytes
        dirOffset += 2 * count;
        if (count == 65534) {
            EXPECT_EQ(get(z, end + 10, 2), 65534u);
            EXPECT_EQ(get(z, end + 12, 4), dirSize);
            EXPECT_EQ(get(z, end + 16, 4), dirOffset);
            // The directory reaches right up to the end record, with no Zip64 record put in when
            // it is not needed.
            EXPECT_EQ(dirOffset + dirSize, end);
        } else {
            EXPECT_EQ(get(z, end + 8, 2), 0xFFFFu);
            EXPECT_EQ(get(z, end + 10, 2), 0xFFFFu);
            EXPECT_EQ(get(z, end + 12, 4), 0xFFFFFFFFu);
            EXPECT_EQ(get(z, end + 16, 4), 0xFFFFFFFFu);
            size_t locator = end - 20, record = locator - 56;
            ASSERT_EQ(get(z, locator, 4), 0x07064B50u);
            EXPECT_EQ(get(z, locator + 8, 8), record);
            EXPECT_EQ(get(z, locator + 16, 4), 1u);
            ASSERT_EQ(get(z, record, 4), 0x06064B50u);
            EXPECT_EQ(get(z, record + 4, 8), 44u);
            // Both version fields, made by and needed, are read as one number here; 45 is the
            // version that knows Zip64.
            EXPECT_EQ(get(z, record + 12, 4), 45u | 45u << 16);
            EXPECT_EQ(get(z, record + 24, 8), count);
            EXPECT_EQ(get(z, record + 32, 8), count);
            EXPECT_EQ(get(z, record + 40, 8), dirSize);
            EXPECT_EQ(get(z, record + 48, 8), dirOffset);
            // The Zip64 record follows the directory without a gap.
            EXPECT_EQ(dirOffset + dirSize, record);
        }
        ZipReader zip(path);
        ASSERT_EQ(zip.order().size(), count);
        EXPECT_EQ(zip.order()[count - 1], std::to_string(count - 1));
        // Entry 300 holds the bytes 44 and 1, as 300 = 256 + 44, so a mix-up between names and
        // data would show.
        for (size_t i : {size_t(0), size_t(300), count - 1})
            EXPECT_EQ(*zip.data(std::to_string(i), 2), (Bytes{uint8_t(i), uint8_t(i >> 8)}));
        if (count == 65535) {
            EXPECT_TRUE(unzipAccepts(path));
        }
    }
}

TEST_F(ZipTest, EntryAbove4GiBGetsZip64Fields) {
    // A 1 MiB piece whose content repeats every 4,099 bytes, 4,100 times.
    Bytes piece(1 << 20);
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = uint8_t((i % 4099) * 31 + (i % 4099) / 7);
    // 4,100 MiB are 4,299,161,600 bytes, just above the 4,294,967,295 that a 32-bit field can
    // hold.
    const uint64_t pieces = 4100, size = pieces << 20;
    ASSERT_GT(size, 0xFFFFFFFFull);
    Bytes head = bytesOf("before"), after = bytesOf("after");
    fs::path path = dir / "big.zip";
    ZipWriter::write({ZipSource("head", false, head),
                      ZipSource("big", true,
                                [&](const ZipSource::Emit& emit) {
                                    // The same buffer goes out each time, so the test needs 1 MiB
                                    // for its input and not 4 GiB.
                                    for (uint64_t i = 0; i < pieces; ++i) emit(piece.data(), int64_t(piece.size()));
                                }),
                      ZipSource("after", true, after)},
                     path);

    ZipReader zip(path);
    const ZipReader::Entry& big = zip.entries().at("big");
    EXPECT_EQ(big.size, size);
    // The header, the name "head" and the six bytes of "before" come first: 30 + 4 + 6 = 40.
    const uint64_t local = 30 + 4 + head.size();
    EXPECT_EQ(big.headerOffset, local);
    // The local header carries the real sizes in its Zip64 field.
    Bytes header(50 + 3);
    {
        // Reads just the start of the entry: 30 bytes of header, 3 of name and 20 of extra field.
        std::ifstream in(path, std::ios::binary);
        in.seekg(std::streamoff(local));
        in.read(reinterpret_cast<char*>(header.data()), std::streamsize(header.size()));
    }
    EXPECT_EQ(get(header, 0, 4), 0x04034B50u);
    EXPECT_EQ(get(header, 4, 2), 45u);
    // The CRC is in the header itself, although it is known only once all the data has been seen.
    EXPECT_EQ(get(header, 14, 4), big.crc);
    EXPECT_EQ(get(header, 18, 4), 0xFFFFFFFFu);
    EXPECT_EQ(get(header, 22, 4), 0xFFFFFFFFu);
    // Four bytes for tag and length, then two sizes of eight bytes each. The field starts at 33,
    // after the header and the name "big", and has the unpacked size before the packed one.
    EXPECT_EQ(get(header, 28, 2), 20u);
    EXPECT_EQ(get(header, 33, 2), 1u);
    EXPECT_EQ(get(header, 35, 2), 16u);
    EXPECT_EQ(get(header, 37, 8), size);
    EXPECT_EQ(get(header, 45, 8), big.compressedSize);
    // The following entry sits right after the moved data.
    EXPECT_EQ(zip.entries().at("after").headerOffset, local + 53 + big.compressedSize);
    EXPECT_EQ(*zip.data("after", 10), after);
    EXPECT_EQ(*zip.data("head", 10), head);
    EXPECT_EQ(zip.entries().at("head").method, 0);

    // Every byte comes back, and the CRC the reader computes over them
    // matches the one the writer combined from its blocks.
    std::unique_ptr<ZipEntryStream> s = zip.open("big");
    Bytes got(piece.size());
    // Compared piece by piece, so that the entry is never in memory as a whole.
    for (uint64_t i = 0; i < pieces; ++i) {
        ASSERT_TRUE(s->readExactly(got.data(), got.size())) << i;
        ASSERT_TRUE(got == piece) << i;
    }
    // The entry ends after the last piece; one more byte would mean that the size is wrong.
    EXPECT_EQ(s->read(got.data(), 1), 0u);
    EXPECT_TRUE(s->checkCRC());
}

// Writer failures

TEST_F(ZipTest, FailingSourceLeavesNoFile) {
    fs::path path = dir / "fail.zip";
    // An older file at the target shows that a failed write leaves neither the old contents nor a
    // half-written archive.
    writeFile(path, bytesOf("old"));
    Bytes big = sample(5 << 20, 4, false);
    std::vector<ZipSource> sources = {
        ZipSource("ok", true, big),
        ZipSource("bad", true,
                  [&](const ZipSource::Emit& emit) {
                      emit(big.data(), int64_t(big.size())); // blocks still in flight
                      throw std::runtime_error("first failure");
                  }),
        ZipSource("bad2", false, [](const ZipSource::Emit&) { throw std::runtime_error("second failure"); }),
    };
    try {
        ZipWriter::write(sources, path);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // Two sources fail, and the error of the one earlier in the list must come out, as its own
        // type and not wrapped in a ZipError.
        EXPECT_STREQ(e.what(), "first failure");
    }
    // symlink_status does not follow links, so even a dangling link left at the path would count
    // as something there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST_F(ZipTest, TargetsThatCannotBeWritten) {
    writeFile(dir / "file", bytesOf("x"));
    fs::create_directory(dir / "folder.zip");
    // A folder that does not exist, a plain file used as a folder, and a folder where the file
    // should go.
    std::vector<fs::path> targets = {dir / "missing" / "a.zip", dir / "file" / "a.zip", dir / "folder.zip"};
    // Permission bits do not hold back the superuser, so the locked folder would be writable and
    // the case would fail for no good reason.
    if (::geteuid() != 0) {
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        targets.push_back(dir / "locked" / "a.zip");
    }
    for (const fs::path& target : targets) {
        SCOPED_TRACE(target);
        expectZipError([&] { ZipWriter::write({ZipSource("a", true, bytesOf("a"))}, target); }, ZipError::Case::io,
                       "Cannot write " + target.filename().string() + ".");
    }
    // Cleaning up after the failure must not take away a folder that was there before.
    EXPECT_TRUE(fs::is_directory(dir / "folder.zip"));
    // Only regular files are written, and removed on failure.
    ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
    // Opening a pipe for writing waits until somebody reads from it, so a writer that did just
    // that would hang here.
    expectZipError([&] { ZipWriter::write({ZipSource("a", true, bytesOf("a"))}, dir / "pipe.zip"); }, ZipError::Case::io,
                   "Cannot write pipe.zip.");
    EXPECT_TRUE(fs::is_fifo(dir / "pipe.zip"));
    EXPECT_EQ(readFile(dir / "file"), bytesOf("x"));
}

TEST_F(ZipTest, WriteErrorsRemoveTheFile) {
    // Writes past the size limit fail with EFBIG instead of raising the signal.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // 1 MiB against 3 MiB of noise, which deflate cannot bring below the limit. Only the soft
    // limit is lowered, so the process may raise it again afterwards.
    small.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    fs::path path = dir / "big.zip";
    try {
        ZipWriter::write({ZipSource("noise", true, sample(3 << 20, 1, false))}, path);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), EFBIG);
        // rfind from position 0 tests for the beginning. system_error puts the system's own text
        // after the message, and that differs between platforms.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot write big.zip", 0), 0u) << e.what();
    }
    // Limit and signal handler belong to the process, so they are put back before anything else
    // writes a file. ADD_FAILURE does not leave the function, so this is reached when no error
    // came as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ZipTest, LinkAtTheTargetIsNotFollowed) {
    writeFile(dir / "real", bytesOf("keep me"));
    fs::create_symlink(dir / "real", dir / "link.zip");
    // A writer that followed this link would create the file nowhere; the last line of the test
    // looks for it.
    fs::create_symlink(dir / "nowhere", dir / "dangling.zip");
    for (const char* name : {"link.zip", "dangling.zip"}) {
        expectZipError([&] { ZipWriter::write({ZipSource("a", false, bytesOf("new"))}, dir / name); },
                       ZipError::Case::io, std::string("Cannot write ") + name + ".");
        // The link stays: the refusal must not remove what it did not make.
        EXPECT_TRUE(fs::is_symlink(dir / name));
    }
    EXPECT_EQ(readFile(dir / "real"), bytesOf("keep me"));
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// An entry kept as it is packed is copied byte for byte, with its method, CRC and
// sizes, and reads back whole; asked for its bytes, it gives them unpacked.
TEST_F(ZipTest, APackedEntryIsCopiedAsItIsStored) {
    const Bytes text = sample(300'000, 5, true);
    const Bytes noise = sample(70'000, 6, false);
    fs::path first = dir / "first.zip";
    ZipWriter::write({ZipSource("t", true, text), ZipSource("n", false, noise), ZipSource("z", true, Bytes{})}, first);
    ZipReader in(first);
    std::vector<ZipSource> copies;
    for (const char* name : {"t", "n", "z"}) {
        // The first limit is for the packed size and the second for the unpacked size; the two
        // refusals at the end of the test tell them apart.
        auto packed = in.packed(name, 1 << 30, 1 << 30);
        ASSERT_TRUE(packed);
        // For z, which unpacks to nothing, this is still the two bytes of an empty deflate stream.
        EXPECT_EQ(packed->packed->size(), in.entries().at(name).compressedSize);
        copies.emplace_back(std::string("copy/") + name, packed);
    }
    EXPECT_FALSE(in.packed("missing", 1 << 30, 1 << 30));
    Bytes emitted;
    // write() on a source made from a packed entry emits the unpacked bytes, so other users of a
    // source need not know how it is held.
    copies[0].write([&](const void* p, int64_t n) {
        emitted.insert(emitted.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    });
    EXPECT_EQ(emitted, text);

    fs::path second = dir / "second.zip";
    ZipWriter::write(copies, second);
    ZipReader out(second);
    for (const char* name : {"t", "n", "z"}) {
        SCOPED_TRACE(name);
        const ZipReader::Entry& was = in.entries().at(name);
        const ZipReader::Entry& is = out.entries().at(std::string("copy/") + name);
        EXPECT_EQ(is.method, was.method);
        EXPECT_EQ(is.crc, was.crc);
        EXPECT_EQ(is.size, was.size);
        EXPECT_EQ(is.compressedSize, was.compressedSize);
        EXPECT_EQ(*out.packed(is.name, 1 << 30, 1 << 30)->packed, *in.packed(name, 1 << 30, 1 << 30)->packed);
    }
    EXPECT_EQ(*out.data("copy/t", 1 << 30), text);
    EXPECT_EQ(*out.data("copy/n", 1 << 30), noise);

    // Refused by either size before anything is read.
    expectZipError([&] { in.packed("t", in.entries().at("t").compressedSize - 1, 1 << 30); }, ZipError::Case::corrupt,
                   "t is too big.");
    // The packed size is well within its limit here, so the refusal comes from the unpacked size.
    expectZipError([&] { in.packed("t", 1 << 30, text.size() - 1); }, ZipError::Case::corrupt, "t is too big.");
}

// Packed bytes that do not make exactly what the directory says are never handed
// out to be copied: a copy would carry the damage into every file saved from it.
TEST_F(ZipTest, APackedEntryIsCheckedBeforeItIsHandedOut) {
    const Bytes data = bytesOf("hello, hello, hello world");
    const Bytes packed = zlibDeflate(data, 6, Z_DEFAULT_STRATEGY, 0);
    const Bytes five = slice(data, 0, 5);
    struct Case {
        const char* what;
        Raw raw;
    };
    // CRC, size and bytes are passed in separately, so that a case can make one of them disagree
    // with the others.
    auto deflated = [&](uint32_t crc, uint32_t size, const Bytes& bytes) {
        Raw r;
        r.name = "e";
        r.method = 8;
        r.packed = bytes;
        r.crc = crc;
        r.compressedSize = uint32_t(bytes.size());
        r.size = size;
        return r;
    };
    auto storedRaw = [&](uint32_t crc, uint32_t size, const Bytes& bytes) {
        Raw r = deflated(crc, size, bytes);
        r.method = 0;
        return r;
    };
    // Large enough to be streamed rather than unpacked in one call.
    const Bytes large = sample(9 << 20, 8, true);
    const Bytes largePacked = zlibDeflate(large, 1, Z_DEFAULT_STRATEGY, 0);
    // A thousand bytes less than the stream makes. Taken with its own CRC, it looks right up to
    // the point where the stream goes on.
    const Bytes most = slice(large, 0, large.size() - 1000);
    // Where the data goes on past the size, the CRC given is that of the shorter part. Unpacking
    // size bytes and comparing the CRC would pass, so the surplus itself has to be noticed.
    const std::vector<Case> cases = {
        {"a wrong check sum", deflated(crcOf(data) ^ 1, uint32_t(data.size()), packed)},
        {"a deflated stream that makes more than its size", deflated(crcOf(five), 5, packed)},
        {"a deflated stream cut before its end", deflated(crcOf(data), uint32_t(data.size()), slice(packed, 0, packed.size() - 3))},
        {"a streamed deflated stream that makes more than its size", deflated(crcOf(most), uint32_t(most.size()), largePacked)},
        {"stored bytes beyond its size", storedRaw(crcOf(five), 5, data)},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        fs::path p = dir / ("bad" + std::to_string(i) + ".zip");
        writeFile(p, handZip({cases[i].raw}).bytes);
        ZipReader zip(p);
        try {
            // Both limits are well above the 9 MiB of the largest case. An entry that is too big
            // is also reported as corrupt, so a lower limit would let the test pass for another
            // reason.
            zip.packed("e", 16 << 20, 16 << 20);
            ADD_FAILURE() << "handed out";
        } catch (const ZipError& e) {
            EXPECT_EQ(e.kind, ZipError::Case::corrupt) << e.what();
        }
    }
    fs::path good = dir / "good.zip";
    writeFile(good, handZip({deflated(crcOf(large), uint32_t(large.size()), largePacked)}).bytes);
    // The same large stream with its true size and CRC is handed out, so the refusal above came
    // from the mismatch and not from its length.
    EXPECT_TRUE(ZipReader(good).packed("e", 16 << 20, 16 << 20));
}

// A packed entry whose size needs Zip64 is written with Zip64 fields, as a packed
// one of ours would be.
TEST_F(ZipTest, APackedEntryOfFourGigabytesOrMoreIsWrittenWithZip64) {
    auto entry = std::make_shared<PackedEntry>();
    entry->method = 8;
    entry->crc = 0x12345678;
    // 5 GiB and 7 bytes, with four packed bytes that do not make them. The writer takes size and
    // CRC from the entry without unpacking, so the test needs no large file.
    entry->size = (uint64_t(5) << 30) + 7;
    entry->packed = std::make_shared<const Bytes>(Bytes{1, 2, 3, 4});
    fs::path p = dir / "big.zip";
    ZipWriter::write({ZipSource("small", false, bytesOf("abc")), ZipSource("vast", entry)}, p);
    Bytes z = readFile(p);
    // The header, name and three bytes of "small" come first, so the second local header is at 38.
    const size_t local = 30 + 5 + 3;
    EXPECT_EQ(get(z, local + 4, 2), 45u);
    // Both size fields carry the mark though the packed size is just 4, because the Zip64 field of
    // a local header holds the two sizes together.
    EXPECT_EQ(get(z, local + 18, 4), 0xFFFFFFFFu);
    EXPECT_EQ(get(z, local + 22, 4), 0xFFFFFFFFu);
    ZipReader zip(p);
    const ZipReader::Entry& vast = zip.entries().at("vast");
    EXPECT_EQ(vast.size, entry->size);
    EXPECT_EQ(vast.compressedSize, 4u);
    EXPECT_EQ(vast.crc, entry->crc);
    EXPECT_EQ(vast.method, 8);
    EXPECT_EQ(*zip.data("small", 10), bytesOf("abc"));
}
