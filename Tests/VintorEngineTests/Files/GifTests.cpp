/*
 * Tests the GIF reader, the palette maker, the LZW coder and the writer, then how GIFs turn into
 * documents and back. The reader is fed files put together byte by byte by GifFile, whose image
 * data comes from plainData and Packer, so an error in the writer cannot hide one in the reader.
 * The writer's output is compared with exact bytes where it is short, and otherwise decoded again.
 * Later tests render animated documents and save them, checking that the document and any older
 * file survive.
 */
#include "TempFolder.hpp"
#include "TestPictures.hpp"

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using PixelWords = std::vector<uint32_t>;

// Pixels are 0xAARRGGBB with the alpha in the top byte; a pixel of 0 is fully clear.
constexpr uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu, white = 0xFFFFFFFFu;

uint32_t greyOf(uint32_t v) { return 0xFF000000u | v << 16 | v << 8 | v; }

// Codes packed least significant bit first into sub-blocks, then the terminator.
struct Packer {
    Bytes data;
    uint64_t buffer = 0;
    int bits = 0;
    // New codes go in above the bits still waiting, and full bytes leave from the bottom. Codes 4,
    // 1, 5 at three bits make 4 + (1 << 3) + (5 << 6) = 0x14C, stored as 0x4C, 0x01.
    void code(uint32_t c, int size) {
        buffer |= uint64_t(c) << bits;
        bits += size;
        while (bits >= 8) {
            data.push_back(uint8_t(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    }
    Bytes blocks(int minCodeSize) {
        // The last byte is filled up with zero bits. The waiting bits are not reset, so this is to
        // be called once, after the last code.
        if (bits > 0) data.push_back(uint8_t(buffer));
        Bytes out{uint8_t(minCodeSize)};
        for (size_t at = 0; at < data.size(); at += 255) {
            // A sub-block's length is a single byte, so it holds at most 255 bytes. The zero
            // length written after the loop ends the data.
            size_t n = std::min<size_t>(255, data.size() - at);
            out.push_back(uint8_t(n));
            out.insert(out.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + n));
        }
        out.push_back(0);
        return out;
    }
};

// Image data written without the string table: a clear code before every
// index keeps every code at the starting size, so the reader is tested apart
// from the writer's compression.
Bytes plainData(const Bytes& indices, int m) {
    // With m = 2 the codes are three bits wide, 4 clears and 5 ends. Each value in indices must be
    // below 1 << m, or it would be read as one of those codes.
    Packer p;
    const uint32_t clear = 1u << m;
    for (uint8_t v : indices) {
        p.code(clear, m + 1);
        p.code(v, m + 1);
    }
    p.code(clear + 1, m + 1);
    return p.blocks(m);
}

// A GIF built field by field.
struct GifFile {
    Bytes b;

    // The smallest power of two that holds n entries, but at least one bit, as a GIF colour table
    // has no fewer than two entries. One or two colours give 1, three give 2.
    static int tableBits(size_t n) {
        int bits = 1;
        while ((size_t(1) << bits) < n) ++bits;
        return bits;
    }
    void u16(int64_t v) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t(v >> 8 & 0xFF));
    }
    void colours(const PixelWords& table) {
        // A table's length is always a power of two, so missing entries are filled with black.
        // Three colours make four entries, twelve bytes.
        const size_t entries = size_t(1) << tableBits(table.size());
        for (size_t i = 0; i < entries; ++i) {
            uint32_t c = i < table.size() ? table[i] : 0;
            b.insert(b.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    }

    explicit GifFile(int64_t w, int64_t h, const PixelWords& global = {}, const char* signature = "GIF89a") {
        // Copies exactly six characters, so a signature handed in must have at least that many.
        b.assign(signature, signature + 6);
        u16(w);
        u16(h);
        // The top bit announces a global table and the low three bits hold its size in bits less
        // one: four colours give 0x81. The two zeros that follow are the background index and the
        // pixel shape.
        b.push_back(global.empty() ? 0 : uint8_t(0x80 | (tableBits(global.size()) - 1)));
        b.insert(b.end(), {0, 0});
        if (!global.empty()) colours(global);
    }
    // Applies to the image added next. The disposal sits from bit 2 upwards and bit 0 says whether
    // the transparent index counts: disposal 2 with an index gives 9.
    GifFile& control(int disposal, int hundredths, int transparent = -1) {
        b.insert(b.end(), {0x21, 0xF9, 0x04, uint8_t(disposal << 2 | (transparent >= 0 ? 1 : 0))});
        u16(hundredths);
        b.insert(b.end(), {uint8_t(transparent >= 0 ? transparent : 0), 0});
        return *this;
    }
    // The rectangle and the indices are taken as they come. Tests can place an image partly off
    // the screen, give too few indices or use some that are not in the table.
    GifFile& image(int64_t left, int64_t top, int64_t w, int64_t h, const Bytes& indices, const PixelWords& local = {},
                   bool interlace = false) {
        b.push_back(0x2C);
        u16(left);
        u16(top);
        u16(w);
        u16(h);
        uint8_t packed = interlace ? 0x40 : 0;
        if (!local.empty()) packed |= uint8_t(0x80 | (tableBits(local.size()) - 1));
        b.push_back(packed);
        if (!local.empty()) colours(local);
        uint8_t most = 0;
        for (uint8_t v : indices) most = std::max(most, v);
        // The code size follows the largest index, not the table, so indices past the palette can
        // still be written. A largest index of 50 needs 6 bits; the format's minimum for image
        // data is 2.
        const Bytes data = plainData(indices, std::max(2, tableBits(size_t(most) + 1)));
        b.insert(b.end(), data.begin(), data.end());
        return *this;
    }
    // Each block gets its own length byte and a zero ends the chain. The name's length is written
    // as it is, where a real file has 11 characters.
    GifFile& application(const std::string& name, const std::vector<Bytes>& blocks) {
        b.insert(b.end(), {0x21, 0xFF, uint8_t(name.size())});
        b.insert(b.end(), name.begin(), name.end());
        for (const Bytes& block : blocks) {
            b.push_back(uint8_t(block.size()));
            b.insert(b.end(), block.begin(), block.end());
        }
        b.push_back(0);
        return *this;
    }
    GifFile& comment(const std::string& text) {
        b.insert(b.end(), {0x21, 0xFE, uint8_t(text.size())});
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
        return *this;
    }
    GifFile& trailer() {
        b.push_back(0x3B);
        return *this;
    }
};

// The sentence decode throws, or "" when it reads the bytes.
std::string failure(const Bytes& bytes) {
    // Checks the kind of the error along with its sentence. An exception of any other type passes
    // through and fails the test.
    try {
        Gif::decode(bytes);
    } catch (const ImageFileError& e) {
        EXPECT_EQ(e.kind, ImageFileError::Case::cannotRead);
        return e.what();
    }
    return "";
}

PixelWords pixelsOf(const Gif::Frame& frame) { return frame.pixels->pixels(); }

// Reading

TEST(GifDecode, FramesShowTheScreenAfterEachImageWithDisposalAndTransparency) {
    // Each frame is the whole screen, and the disposal of one image takes effect only before the
    // next is drawn. Every delay is given in hundredths of a second.
    GifFile gif(4, 1, {red, green, blue, white});
    gif.control(0, 10).image(0, 0, 4, 1, {0, 0, 0, 0});
    gif.control(2, 20, 1).image(1, 0, 2, 1, {1, 2}); // index 1 see-through, then its rectangle cleared
    gif.control(3, 0).image(0, 0, 2, 1, {3, 3});     // put back afterwards
    gif.image(3, 0, 1, 1, {1});                      // no control block: index 1 draws again, delay 0
    gif.trailer();

    // After frame 1 its rectangle is cleared, leaving red, 0, 0, red. Frame 2 draws two whites
    // there and is then undone, so frame 3 starts from red, 0, 0, red again and adds green on the
    // right.
    Gif::Decoded d = Gif::decode(gif.b);
    ASSERT_EQ(d.frames.size(), 4u);
    EXPECT_EQ(pixelsOf(d.frames[0]), (PixelWords{red, red, red, red}));
    EXPECT_EQ(pixelsOf(d.frames[1]), (PixelWords{red, red, blue, red}));
    EXPECT_EQ(pixelsOf(d.frames[2]), (PixelWords{white, white, 0, red}));
    EXPECT_EQ(pixelsOf(d.frames[3]), (PixelWords{red, 0, 0, green}));
    EXPECT_DOUBLE_EQ(d.frames[0].delay, 0.1);
    EXPECT_DOUBLE_EQ(d.frames[1].delay, 0.2);
    EXPECT_EQ(d.frames[2].delay, 0);
    EXPECT_EQ(d.frames[3].delay, 0);
    // Without a looping block the animation plays once.
    EXPECT_EQ(d.loops, 1);
}

TEST(GifDecode, InterlacedRowsWithoutAnyTableShowAsGreys) {
    // Stored order goes by passes: every 8th row from 0, every 8th from 4, every 4th from 2, then
    // every 2nd from 1. With five rows the passes give 0, then 4, then 2, then 1 and 3.
    EXPECT_EQ(Gif::interlaced(5), (std::vector<int64_t>{0, 4, 2, 1, 3}));
    EXPECT_EQ(Gif::interlaced(10), (std::vector<int64_t>{0, 8, 4, 2, 6, 1, 3, 5, 7, 9}));
    EXPECT_TRUE(Gif::interlaced(0).empty());

    GifFile gif(1, 5);
    gif.image(0, 0, 1, 5, {10, 20, 30, 40, 50}, {}, true).trailer();
    Gif::Decoded d = Gif::decode(gif.b);
    ASSERT_EQ(d.frames.size(), 1u);
    // The stored values 10, 20, 30, 40, 50 land on rows 0, 4, 2, 1, 3. Read from the top that is
    // 10, 40, 30, 50, 20, each index serving as its own grey level.
    EXPECT_EQ(pixelsOf(d.frames[0]), (PixelWords{greyOf(10), greyOf(40), greyOf(30), greyOf(50), greyOf(20)}));
}

TEST(GifDecode, ImagesAreClippedAndIndicesBeyondThePaletteLeaveTheCanvas) {
    GifFile gif(3, 2, {red, green, blue, white});
    gif.image(0, 0, 3, 2, {0, 0, 0, 0, 0, 0});
    // Local table of two colours: index 2 and 3 are not in it.
    gif.image(1, 0, 3, 3, {0, 2, 9, 3, 1, 9, 1, 1, 1}, {blue, white});
    Gif::Decoded d = Gif::decode(gif.b); // no trailer: the end of the data ends the file
    ASSERT_EQ(d.frames.size(), 2u);
    // The second image starts at x = 1, so its third column and third row fall off the screen. In
    // the upper row index 0 draws blue and index 2 leaves red; in the lower row index 3 leaves red
    // and index 1 draws white.
    EXPECT_EQ(pixelsOf(d.frames[1]), (PixelWords{red, blue, red, red, red, white}));
}

TEST(GifDecode, LoopingBlocks) {
    struct Case {
        std::string name;
        // A valid block is the byte 1 and a little-endian count of repeats after the first play:
        // 0x2C, 0x01 is 300 repeats, hence 301 loops. A count of 0 means forever, which loops also
        // expresses as 0.
        Bytes block;
        int64_t loops;
    } cases[] = {
        {"NETSCAPE2.0", {1, 0, 0}, 0},
        {"NETSCAPE2.0", {1, 2, 0}, 3},
        {"NETSCAPE2.0", {1, 0x2C, 0x01}, 301},
        {"ANIMEXTS1.0", {1, 4, 0}, 5},
        {"NETSCAPE2.0", {2, 4, 0}, 1},
        {"NETSCAPE2.0", {1, 4}, 1},
        {"NETSCAPE2.1", {1, 4, 0}, 1},
        {"XMP DataXMP", {1, 4, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.block[0]));
        GifFile gif(1, 1, {red, blue});
        // Two images are needed, because a file of one picture always reports a single play.
        gif.application(c.name, {c.block}).image(0, 0, 1, 1, {0}).image(0, 0, 1, 1, {1}).trailer();
        EXPECT_EQ(Gif::decode(gif.b).loops, c.loops);
    }
    GifFile one(1, 1, {red, blue});
    // The block asks for endless looping, but with one picture there is nothing to repeat, so
    // loops stays 1.
    one.application("NETSCAPE2.0", {{1, 0, 0}}).image(0, 0, 1, 1, {0}).trailer();
    EXPECT_EQ(Gif::decode(one.b).loops, 1);
}

TEST(GifDecode, DamagedFilesFailWithTheirSentence) {
    const std::string notGif = "This is not a GIF file.", size = "This GIF's size cannot be right.",
                      tooBig = "This animated GIF is too big to open as frames.", cut = "This GIF file is cut short.",
                      damaged = "This GIF file is damaged.", none = "This GIF file holds no picture.";
    // A good file without a trailer, which the cases below damage by adding or cutting bytes. One
    // whole picture has been read by then, and the damage must be reported all the same.
    auto whole = [] {
        GifFile g(2, 1, {red, blue});
        g.image(0, 0, 2, 1, {0, 1});
        return g;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string sentence;
    };
    std::vector<Case> cases;
    {
        Bytes b = GifFile(1, 1).b;
        // One byte short of the 13 that the signature and the screen fields take.
        b.resize(12);
        cases.push_back({"twelve bytes", b, notGif});
    }
    cases.push_back({"lower case", GifFile(1, 1, {}, "gif89a").image(0, 0, 1, 1, {0}).b, notGif});
    // Only the three letters GIF are checked; the version after them may be anything.
    cases.push_back({"any version", GifFile(1, 1, {}, "GIFxyz").image(0, 0, 1, 1, {0}).b, ""});
    cases.push_back({"no width", GifFile(0, 5).image(0, 0, 1, 1, {0}).b, size});
    cases.push_back({"screen too large", GifFile(65'535, 65'535).image(0, 0, 1, 1, {0}).b, size});
    // 400,020,000 pixels are refused for their size, though the screen is a single pixel. The next
    // case, of 300,020,000, passes that check and meets the lower budget for frames instead.
    cases.push_back({"image too large", GifFile(1, 1).image(0, 0, 20'001, 20'000, {0}).b, size});
    // Over the frames' budget with its first image: refused before any canvas is made.
    cases.push_back({"one frame too many pixels", GifFile(20'000, 15'001).image(0, 0, 1, 1, {0}).b, tooBig});
    {
        Bytes b = GifFile(1, 1, {red, blue, green, white}).b;
        // Takes the last byte of the four-entry colour table.
        b.resize(b.size() - 1);
        cases.push_back({"cut colour table", b, cut});
    }
    {
        Bytes b = whole().b;
        // The image separator and three of the nine bytes that should follow it.
        b.insert(b.end(), {0x2C, 0, 0, 0});
        cases.push_back({"cut image fields", b, cut});
    }
    {
        GifFile g = whole();
        g.image(0, 0, 2, 1, {1, 0});
        // Takes the terminator and the last byte of codes.
        g.b.resize(g.b.size() - 2); // inside the last image's data
        cases.push_back({"cut image data", g.b, cut});
    }
    {
        GifFile g = whole();
        g.b.insert(g.b.end(), {0x21, 0xFF, 0x0B, 'N', 'E', 'T'});
        cases.push_back({"cut application name", g.b, cut});
    }
    {
        GifFile g = whole();
        g.b.insert(g.b.end(), {0x21, 0xFF, 0x0B});
        // The name is whole, but its sub-block announces three bytes and brings one.
        g.b.insert(g.b.end(), {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1});
        cases.push_back({"cut application block", g.b, cut});
    }
    {
        GifFile g = whole();
        g.b.insert(g.b.end(), {0x21, 0xF9, 0x04, 0x00});
        cases.push_back({"cut graphic control", g.b, cut});
    }
    cases.push_back({"introducer alone", [&] { auto g = whole(); g.b.push_back(0x21); return g.b; }(), cut});
    cases.push_back({"stray byte", [&] { auto g = whole(); g.b.push_back(0x99); return g.b; }(), damaged});
    // The trailer ends the file at once; the image after it is not looked at.
    cases.push_back({"trailer first", GifFile(2, 1).trailer().image(0, 0, 1, 1, {0}).b, none});
    cases.push_back({"only a comment", GifFile(2, 1).comment("hello").b, none});
    {
        GifFile g = whole();
        g.comment("a comment cut short");
        // Takes the terminator and the comment's last four letters. The pictures do not depend on
        // a comment, so the file still opens, unlike one cut inside an application block.
        g.b.resize(g.b.size() - 5);
        cases.push_back({"cut inside a comment", g.b, ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(c.bytes), c.sentence);
    }
}

TEST(GifDecode, AtMostTwoThousandFrames) {
    GifFile gif(1, 1, {red, blue});
    for (int i = 0; i < 2'000; ++i) gif.image(0, 0, 1, 1, {uint8_t(i & 1)});
    // Kept as a copy, so that the same file can be tried at the limit of 2,000 and then with one
    // image more.
    Bytes two = gif.b;
    EXPECT_EQ(Gif::decode(two).frames.size(), 2'000u);
    gif.image(0, 0, 1, 1, {0});
    EXPECT_EQ(failure(gif.b), "This animated GIF is too big to open as frames.");
    // animatedDocument answers with null where decode throws, which lets a caller fall back to
    // opening the file in another way.
    EXPECT_EQ(Gif::animatedDocument(gif.b.data(), gif.b.size()), nullptr);
}

TEST(GifDecode, KeepingOneFrameCountsTheRestWithoutLimits) {
    GifFile gif(2, 1, {red, blue});
    gif.image(0, 0, 2, 1, {0, 1});
    for (int i = 0; i < 2'500; ++i) gif.image(0, 0, 1, 1, {0}, {blue, red});
    // The last argument is how many frames to keep. The others are only counted, so 2,501 images
    // pass here although keeping them all is refused beyond 2,000.
    Gif::Decoded one = Gif::decode(gif.b.data(), gif.b.size(), 1);
    ASSERT_EQ(one.frames.size(), 1u);
    EXPECT_EQ(one.images, 2'501);
    EXPECT_EQ((*one.frames[0].pixels)(1, 0), blue);
    // Skipped images are still read to their end: a cut one is still damage.
    gif.b.resize(gif.b.size() - 3);
    EXPECT_THROW(Gif::decode(gif.b.data(), gif.b.size(), 1), ImageFileError);
}

TEST(GifUnlzw, DecodesUpToTheCountAndStopsAtDamage) {
    // 3-bit codes, least significant bit first.
    auto pack = [](std::initializer_list<uint32_t> codes) {
        // unlzw takes the bare code bytes, so the sub-block lengths and the starting code size
        // that blocks() would add are left out.
        Packer p;
        for (uint32_t c : codes) p.code(c, 3);
        if (p.bits > 0) p.data.push_back(uint8_t(p.buffer));
        return p.data;
    };
    using ImageCodecs::Damage;
    // With m = 2, code 4 clears, 5 ends and 6 is the first free entry. In 4, 1, 6, 5 the 1 gives
    // one index and 6, not yet known, stands for 1, 1: three indices in all. Asking for five
    // leaves two zeros and counts as damage; asking for two cuts the string and does not.
    struct Case {
        const char* what;
        Bytes data;
        int64_t m, count;
        // The result has exactly count entries whatever happens; those that were not decoded are
        // 0.
        Bytes want;
        // Whether fewer than count came out: the rest is damage.
        Damage damage;
    } cases[] = {
        // Code 6 is the next free code: the previous string and its own first byte.
        {"code not yet in the table, then the end", pack({4, 1, 6, 5}), 2, 5, {1, 1, 1, 0, 0}, Damage::damaged},
        {"code not yet in the table", pack({4, 1, 6, 5}), 2, 3, {1, 1, 1}, Damage::none},
        {"cut at the count", pack({4, 1, 6, 5}), 2, 2, {1, 1}, Damage::none},
        {"code beyond the next free", pack({4, 1, 7, 1}), 2, 3, {1, 0, 0}, Damage::damaged},
        {"clear code first after a clear", pack({4, 6, 1}), 2, 2, {0, 0}, Damage::damaged},
        {"data ends early", pack({4, 3, 4, 2, 4, 1, 4, 3}), 2, 6, {3, 2, 1, 3, 0, 0}, Damage::damaged},
        {"end code early", pack({4, 1, 5, 2}), 2, 3, {1, 0, 0}, Damage::damaged},
        {"minimum code size 0", pack({4, 1, 2}), 0, 3, {0, 0, 0}, Damage::damaged},
        {"minimum code size 12", pack({4, 1, 2}), 12, 3, {0, 0, 0}, Damage::damaged},
        {"nothing asked", pack({4, 1, 2}), 2, 0, {}, Damage::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Gif::unlzw(c.data.data(), c.data.size(), c.m, c.count), c.want);
        Damage damage = Damage::none;
        // The form that reports damage must return the same bytes as the plain one.
        EXPECT_EQ(Gif::unlzw(c.data.data(), c.data.size(), c.m, c.count, damage), c.want);
        EXPECT_EQ(damage, c.damage);
    }
}

// Palettes

Bitmap32 rowOf(const PixelWords& pixels) { return Bitmap32(int64_t(pixels.size()), 1, pixels); }

TEST(GifQuantise, FewColoursAreKeptExactlyInTheOrderTheyAppear) {
    Bitmap32 b(3, 2, {blue, 0x7F00FF00u, blue, 0x80FF0000u, 0x10FFFFFFu, blue});
    // Alpha 127 is see-through at 128, alpha 128 is not; dithering never touches exact colours.
    Gif::Quantised q = Gif::quantise(b, 128, 3, true);
    // The two pixels with alpha 127 and 16 take the see-through index, which is the slot right
    // after the palette: 2 for two colours. The pixel with alpha 128 becomes plain red.
    EXPECT_EQ(q.palette, (PixelWords{blue, red}));
    EXPECT_EQ(q.see, 2);
    EXPECT_EQ(q.index, (Bytes{0, 2, 0, 1, 2, 0}));

    // A threshold of -1 turns transparency off: alpha is ignored, so the same picture now has four
    // colours and no see-through slot.
    Gif::Quantised all = Gif::quantise(b, -1, 4, false);
    EXPECT_EQ(all.palette, (PixelWords{blue, green, red, white}));
    EXPECT_EQ(all.see, -1);
    EXPECT_EQ(all.index, (Bytes{0, 1, 0, 2, 3, 0}));

    Gif::Quantised clear = Gif::quantise(Bitmap32(2, 2), 128, 255, true);
    // With nothing opaque the palette still gets one black entry, so the see-through index is 1
    // and not 0.
    EXPECT_EQ(clear.palette, (PixelWords{0xFF000000u}));
    EXPECT_EQ(clear.see, 1);
    EXPECT_EQ(clear.index, (Bytes{1, 1, 1, 1}));
}

TEST(GifQuantise, AllGreysFitWithOrWithoutASeeThroughSlot) {
    PixelWords greys;
    // From white down to black, so that a palette sorted by brightness would fail against the
    // order of appearance.
    for (uint32_t v = 0; v < 256; ++v) greys.push_back(greyOf(255 - v));
    Gif::Quantised q = Gif::quantise(rowOf(greys), -1, 256, true);
    EXPECT_EQ(q.palette, greys);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(q.index[i], i);

    // The last pixel, black until now, becomes see-through. The 255 greys left and the slot at
    // index 255 fill all 256 values of a byte.
    greys.back() = 0x20000000u;
    Gif::Quantised s = Gif::quantise(rowOf(greys), 128, 255, true);
    EXPECT_EQ(s.palette, PixelWords(greys.begin(), greys.end() - 1));
    EXPECT_EQ(s.see, 255);
    EXPECT_EQ(s.index[255], 255);
    EXPECT_EQ(s.index[254], 254);
}

// PixelWords of each colour, count times, in order.
Bitmap32 counted(const std::vector<std::pair<uint32_t, int>>& colours) {
    PixelWords px;
    for (auto [c, n] : colours) px.insert(px.end(), size_t(n), c);
    return rowOf(px);
}

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | r << 16 | g << 8 | b; }

TEST(GifQuantise, MedianCut) {
    // In the first case half of the 100 pixels is 50, and the first three cells hold only 3, so
    // the cut comes before the last one. The first box then averages 0, 64 and 128 to 64.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, int>> colours;
        int64_t max;
        // Entries are averages weighted by count and rounded to the nearest: 0 and 255 give 128,
        // and 0, 1, 2, 3 give 2. The order is that of the boxes, and there may be fewer entries
        // than max.
        PixelWords palette;
    } cases[] = {
        // Counts 1, 1, 1, 97 along red: the half falls on the last cell, which goes alone.
        {"last cell alone", {{rgb(0, 0, 0), 1}, {rgb(64, 0, 0), 1}, {rgb(128, 0, 0), 1}, {rgb(192, 0, 0), 97}}, 2,
         {rgb(64, 0, 0), rgb(192, 0, 0)}},
        // Equal ranges of red and green: red is cut first.
        {"red before green", {{rgb(0, 0, 0), 1}, {rgb(255, 0, 0), 1}, {rgb(0, 255, 0), 1}, {rgb(255, 255, 0), 1}},
         2, {rgb(0, 128, 0), rgb(255, 128, 0)}},
        // Then two boxes score the same: the earlier one is cut, its upper part appended.
        {"earlier box first", {{rgb(0, 0, 0), 1}, {rgb(255, 0, 0), 1}, {rgb(0, 255, 0), 1}, {rgb(255, 255, 0), 1}},
         3, {rgb(0, 0, 0), rgb(255, 128, 0), rgb(0, 255, 0)}},
        // Two cells at 5 bits are too few for 2 colours: measured again at 6 bits, where
        // 0 (three times) is cut from 4 and 8.
        {"measured again", {{rgb(0, 0, 0), 3}, {rgb(4, 0, 0), 1}, {rgb(8, 0, 0), 1}}, 2,
         {rgb(0, 0, 0), rgb(6, 0, 0)}},
        // Still fewer cells than colours: one colour per cell, its average.
        {"fewer cells than colours",
         {{rgb(0, 0, 0), 1}, {rgb(1, 0, 0), 1}, {rgb(2, 0, 0), 1}, {rgb(3, 0, 0), 1}, {rgb(64, 0, 0), 1},
          {rgb(128, 0, 0), 1}},
         4, {rgb(2, 0, 0), rgb(64, 0, 0), rgb(128, 0, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gif::Quantised q = Gif::quantise(counted(c.colours), -1, c.max, false);
        EXPECT_EQ(q.palette, c.palette);
        EXPECT_EQ(q.see, -1);
    }
}

TEST(GifQuantise, ColoursOfOneCacheKeyShareTheFirstOnesIndex) {
    // Palette (1, 1, 1) and (4, 4, 4); (3, 3, 3) is nearer the second, (0, 0, 0) the
    // first, and both have the same key.
    const uint32_t a = rgb(0, 0, 0), b = rgb(3, 3, 3), c = rgb(4, 4, 4);
    // Zero comes first and picks entry 0, its nearest. (3, 3, 3) shares the key and takes 0 as
    // well, although the second entry is closer. The first entry is (3 x 0 + 3) / 4 = 0.75,
    // rounded to 1.
    Gif::Quantised first = Gif::quantise(rowOf({a, b, a, a, c}), -1, 2, false);
    EXPECT_EQ(first.palette, (PixelWords{rgb(1, 1, 1), c}));
    EXPECT_EQ(first.index, (Bytes{0, 0, 0, 0, 1}));
    // The same pixels in another order have the same counts and so the same palette, but now (3,
    // 3, 3) decides for the key and the zeros follow it to entry 1.
    Gif::Quantised second = Gif::quantise(rowOf({b, a, a, a, c}), -1, 2, false);
    EXPECT_EQ(second.palette, first.palette);
    EXPECT_EQ(second.index, (Bytes{1, 1, 1, 1, 1}));
}

TEST(GifQuantise, DitheringDrawsAFlatGreyInAPatternOfBothColours) {
    // Two rows of four greys above 2,048 black and 2,048 white pixels: the palette is
    // exactly black and white, and the greys go with black into the first box.
    Bitmap32 b(4, 2 + 512 + 512);
    // The eight greys add 1,024 to a box of 2,056 pixels, an average of 0.498 that rounds to 0.
    // That many black pixels are needed to keep the entry exactly black.
    for (int64_t i = 0; i < b.count(); ++i) b.px[i] = i < 8 ? greyOf(128) : i < 8 + 2048 ? greyOf(0) : greyOf(255);
    Gif::Quantised plain = Gif::quantise(b, -1, 2, false);
    ASSERT_EQ(plain.palette, (PixelWords{greyOf(0), greyOf(255)}));
    // Undithered, 128 is 127 away from white and 128 from black, so all eight pixels turn white.
    EXPECT_EQ(Bytes(plain.index.begin(), plain.index.begin() + 8), Bytes(8, 1));

    // Worked by hand in sixteenths: 128 -> white (error -127), 128 - 55 -> black,
    // 128 + 31 -> white, 128 - 42 -> black; the second row starts from what the first
    // passed down, without the parts that fell off either side.
    Gif::Quantised dithered = Gif::quantise(b, -1, 2, true);
    EXPECT_EQ(dithered.palette, plain.palette);
    EXPECT_EQ(Bytes(dithered.index.begin(), dithered.index.begin() + 8), (Bytes{1, 0, 1, 0, 0, 1, 0, 1}));
}

TEST(GifQuantise, ManyColoursGiveAtMostMaxEntriesAndNearestIndices) {
    Bitmap32 b = testpictures::randomPicture(64, 48, 7);
    for (bool dither : {false, true}) {
        // 31 colours leave room for a see-through slot in 32 entries, and the slot's index equals
        // the palette's size.
        Gif::Quantised q = Gif::quantise(b, 128, 31, dither);
        EXPECT_EQ(q.palette.size(), 31u);
        EXPECT_EQ(q.see, 31);
        for (int64_t i = 0; i < b.count(); ++i) {
            // Pixels below the threshold must take the slot in every case, and the dithering must
            // not carry an opaque pixel into it.
            if ((b.px[i] >> 24) < 128) {
                ASSERT_EQ(q.index[size_t(i)], 31);
                continue;
            }
            ASSERT_LT(q.index[size_t(i)], 31);
        }
    }
}

// Writing

TEST(GifLzw, TinyImages) {
    // Clear (4), index 1, end (5), three bits each.
    EXPECT_EQ(Gif::lzw({1}, 2), (Bytes{2, 2, 0x4C, 0x01, 0}));
    // No indices still give the clear and the end code: 4 + (5 << 3) = 0x2C in a single byte.
    EXPECT_EQ(Gif::lzw({}, 2), (Bytes{2, 1, 0x2C, 0}));
}

// Reads the codes back as a reader grows its code size, and counts the clear
// codes after the first; every one must come when the reader's table is full.
int64_t clearsWhenFull(const Bytes& block) {
    const int m = block[0];
    Bytes data;
    size_t at = 1;
    // Joins the sub-blocks up to the zero length, because codes may run across their borders.
    while (block[at] != 0) {
        data.insert(data.end(), block.begin() + std::ptrdiff_t(at + 1),
                    block.begin() + std::ptrdiff_t(at + 1 + block[at]));
        at += 1 + block[at];
    }
    const uint32_t clear = 1u << m;
    // The first free entry comes after the clear and the end code.
    uint32_t next = clear + 2;
    int size = m + 1;
    bool previous = false;
    // Starts at -1 so that the clear code which opens the data is neither counted nor expected to
    // find a full table.
    int64_t clears = -1;
    uint64_t buffer = 0;
    int bits = 0;
    size_t pos = 0;
    for (;;) {
        while (bits < size) {
            // Data that runs out without an end code returns the count reached so far.
            if (pos >= data.size()) return clears;
            buffer |= uint64_t(data[pos++]) << bits;
            bits += 8;
        }
        const uint32_t code = uint32_t(buffer & ((1u << size) - 1));
        buffer >>= size;
        bits -= size;
        if (code == clear) {
            if (clears >= 0) {
                // 4,096 entries are all that 12-bit codes can address. An earlier clear would
                // throw away a table that still had room.
                EXPECT_EQ(next, 4096u);
            }
            ++clears;
            next = clear + 2;
            size = m + 1;
            previous = false;
            continue;
        }
        if (code == clear + 1) return clears;
        // The first code after a clear adds no entry, as there is no string before it to extend.
        // With m = 2 the second and third codes take next from 6 to 8, and at 8 the width grows
        // from three bits to four.
        if (previous && next < 4096) {
            ++next;
            if (next == (1u << size) && size < 12) ++size;
        }
        previous = true;
    }
}

TEST(GifLzw, RoundTripsAndClearsWhenTheTableIsFull) {
    std::mt19937 rng(3);
    for (int m : {2, 5, 8}) {
        SCOPED_TRACE(m);
        // Long enough to fill the table at each code size tried, so that a clear code in the
        // middle must appear.
        Bytes indices(60'000);
        // Runs as well as noise, so strings of all lengths come up.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = i % 1000 < 300 ? uint8_t(i / 1000 % (1u << m)) : uint8_t(rng() % (1u << m));
        const Bytes block = Gif::lzw(indices, m);
        ASSERT_EQ(block[0], m);
        EXPECT_EQ(block.back(), 0);
        // The data is far longer than one sub-block, so the first must be filled to 255 bytes.
        EXPECT_EQ(block[1], 255);
        EXPECT_GE(clearsWhenFull(block), 1);

        Bytes data;
        for (size_t at = 1; block[at] != 0; at += 1 + block[at])
            data.insert(data.end(), block.begin() + std::ptrdiff_t(at + 1),
                        block.begin() + std::ptrdiff_t(at + 1 + block[at]));
        EXPECT_EQ(Gif::unlzw(data.data(), data.size(), m, int64_t(indices.size())), indices);
    }
}

std::shared_ptr<Bitmap32> bitmap(int64_t w, int64_t h, const PixelWords& pixels) {
    return std::make_shared<Bitmap32>(w, h, pixels);
}

std::vector<Gif::Frame> oneFrame(int64_t w, int64_t h, const PixelWords& pixels, double delay = 0) {
    return {Gif::Frame(bitmap(w, h, pixels), delay)};
}

TEST(GifEncode, FileLayoutOfOneFrame) {
    const Bytes file = Gif::encode(oneFrame(2, 1, {red, blue}, 0.5), 0, 256, true, true, white);
    // The codes 4, 0, 1, 5 at three bits make 4 + (1 << 6) + (5 << 9) = 0x0A44, stored low byte
    // first. The control's 0x04 is disposal 1 shifted up by two, and its 50 is the delay in
    // hundredths.
    const Bytes want = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0, 0, 0, // screen, no global table; no looping block
        0x21, 0xF9, 0x04, 0x04, 50, 0, 0, 0,              // leave in place, 0.5 s, no see-through slot
        0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0x80,               // local table of 2 entries
        0xFF, 0, 0, 0, 0, 0xFF,                           // red, blue
        2, 2, 0x44, 0x0A, 0, 0x3B,                        // clear, 0, 1, end at 3 bits
    };
    EXPECT_EQ(file, want);
}

// The offset of the first graphic control block.
size_t firstControl(const Bytes& file) { return file[13] == 0x21 && file[14] == 0xFF ? 13 + 19 : 13; }

TEST(GifEncode, LoopingBlock) {
    struct Case {
        int64_t loops;
        size_t frames;
        int repeat; // -1: no block
    } cases[] = {{1, 2, -1}, {0, 2, 0}, {3, 2, 2}, {65'536, 2, 65'535}, {70'000, 2, 65'535}, {-4, 2, 0}, {0, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        std::vector<Gif::Frame> frames;
        for (size_t i = 0; i < c.frames; ++i) frames.emplace_back(bitmap(1, 1, {red}), 0);
        const Bytes file = Gif::encode(frames, c.loops, 256, false, true, white);
        if (c.repeat < 0) {
            EXPECT_EQ(firstControl(file), 13u);
            continue;
        }
        Bytes want = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1,
                      uint8_t(c.repeat & 0xFF), uint8_t(c.repeat >> 8), 0};
        EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 32), want);
        Gif::Decoded d = Gif::decode(file);
        // Reading adds the first play again, so 70,000 loops come back as 65,536.
        EXPECT_EQ(d.loops, c.repeat == 0 ? 0 : c.repeat + 1);
    }
}

TEST(GifEncode, DelaysInHundredthsHalvesToEven) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // 0.125 s is 12.5 hundredths and goes to the even 12; 0.375 s is 37.5 and goes to 38. Both are
    // exact in binary, so the halves are real. Long delays stop at 65,535, while negative,
    // infinite and undefined ones become 0.
    std::pair<double, int> cases[] = {{0.125, 12}, {0.375, 38}, {0.1, 10}, {1'000, 65'535}, {655.35, 65'535},
                                      {-1, 0},     {0, 0},      {nan, 0},  {inf, 0},        {0.004, 0}};
    for (auto [delay, want] : cases) {
        SCOPED_TRACE(delay);
        const Bytes file = Gif::encode(oneFrame(1, 1, {red}, delay), 1, 256, false, true, white);
        // One frame has no looping block, so the control starts at byte 13 and its delay lies in
        // bytes 17 and 18, low byte first.
        EXPECT_EQ(file[17] | file[18] << 8, want);
    }
}

struct Control {
    uint8_t packed, transparent;
    int bits;
    PixelWords table;
};

// The graphic control and colour table of a one-frame file.
Control controlOf(const Bytes& file) {
    // These offsets hold only for a file without a looping block: the control fills bytes 13 to
    // 20, the image fields 21 to 30, and the colour table starts at 31. The size field is stored
    // less one.
    Control c{file[16], file[19], (file[30] & 7) + 1, {}};
    for (int i = 0; i < 1 << c.bits; ++i) {
        const uint8_t* p = file.data() + 31 + 3 * i;
        c.table.push_back(rgb(p[0], p[1], p[2]));
    }
    return c;
}

TEST(GifEncode, SeeThroughSlotAndColourBudget) {
    PixelWords greys;
    for (uint32_t v = 0; v < 255; ++v) greys.push_back(greyOf(v));
    // Alpha 127 lies just under the threshold, so this pixel needs the slot. With the 255 greys it
    // fills the table of 256 exactly.
    greys.push_back(0x7F123456u);
    {
        SCOPED_TRACE("255 greys and a see-through pixel");
        Control c = controlOf(Gif::encode(oneFrame(16, 16, greys), 1, 256, true, true, white));
        // Disposal 2 with the see-through flag: 2 << 2 | 1. The screen has to be cleared after
        // such a frame, or its pixels would show through the holes of the next.
        EXPECT_EQ(c.packed, 0x09);
        EXPECT_EQ(c.transparent, 255);
        EXPECT_EQ(c.bits, 8);
        EXPECT_EQ(c.table[254], greyOf(254));
        EXPECT_EQ(c.table[255], rgb(0, 0, 0));
    }
    {
        SCOPED_TRACE("fully see-through");
        Control c = controlOf(Gif::encode(oneFrame(2, 2, PixelWords(4, 0x00FFFFFFu)), 1, 256, true, true, white));
        EXPECT_EQ(c.packed, 0x09);
        // One black entry stands in for the missing colours and the slot follows it at 1, so the
        // smallest table of two is enough.
        EXPECT_EQ(c.transparent, 1);
        EXPECT_EQ(c.bits, 1);
        EXPECT_EQ(c.table, (PixelWords{rgb(0, 0, 0), rgb(0, 0, 0)}));
    }
    {
        SCOPED_TRACE("transparency off");
        const Bytes file = Gif::encode(oneFrame(2, 1, {0x80FF0000u, 0x00000000u}), 1, 256, true, false, white);
        Control c = controlOf(file);
        EXPECT_EQ(c.packed, 0x04);
        EXPECT_EQ(c.transparent, 0);
        // With transparency off, pixels are laid over the matte: alpha 128 red on white keeps 127
        // of the green and blue, and the clear pixel turns white.
        EXPECT_EQ(c.table, (PixelWords{rgb(255, 127, 127), white}));
        EXPECT_EQ(pixelsOf(Gif::decode(file).frames[0]), (PixelWords{rgb(255, 127, 127), white}));
    }
    {
        SCOPED_TRACE("half-transparent kept with transparency on");
        const Bytes file = Gif::encode(oneFrame(2, 1, {0x80FF0000u, blue}), 1, 256, true, true, white);
        // Alpha 128 reaches the threshold, so the pixel is written as full red and not mixed with
        // the matte. No pixel needs a slot, hence 0x04.
        EXPECT_EQ(controlOf(file).packed, 0x04);
        EXPECT_EQ(pixelsOf(Gif::decode(file).frames[0]), (PixelWords{red, blue}));
    }
    // Budgets: 1 and 2 give two colours, 1,000 gives 256; with two and a see-through
    // pixel only one colour remains.
    const PixelWords many = [] {
        PixelWords p;
        std::mt19937 rng(5);
        for (int i = 0; i < 300; ++i) p.push_back(0xFF000000u | (rng() & 0xFFFFFFu));
        return p;
    }();
    struct Budget {
        int64_t colours;
        PixelWords pixels;
        // A table of 8 bits must hold more than 128 colours, or a smaller one would have done;
        // that is where the 129 below comes from.
        int bits;
        size_t fewest, most;
    } budgets[] = {{1, many, 1, 2, 2},
                   {2, many, 1, 2, 2},
                   {1'000, many, 8, 129, 256},
                   {2, {red, blue, 0}, 1, 1, 1},
                   {0, {red, blue, 0}, 1, 1, 1}};
    for (const Budget& c : budgets) {
        SCOPED_TRACE(c.colours);
        const Bytes file = Gif::encode(oneFrame(int64_t(c.pixels.size()), 1, c.pixels), 1, c.colours, false, true, white);
        EXPECT_EQ(controlOf(file).bits, c.bits);
        // Only opaque pixels are collected, so the see-through slot does not count as a colour.
        std::set<uint32_t> shown;
        for (uint32_t p : pixelsOf(Gif::decode(file).frames[0]))
            if (p >> 24) shown.insert(p);
        EXPECT_GE(shown.size(), c.fewest);
        EXPECT_LE(shown.size(), c.most);
    }
}

TEST(GifEncode, RefusesWhatAGifCannotHold) {
    auto sentence = [](const std::vector<Gif::Frame>& frames) -> std::string {
        try {
            Gif::encode(frames, 0, 256, true, true, white);
        } catch (const ImageFileError& e) {
            EXPECT_EQ(e.kind, ImageFileError::Case::cannotWrite);
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(sentence({}), "No frames to save.");
    EXPECT_EQ(sentence({Gif::Frame(std::make_shared<Bitmap32>(70'000, 1), 0)}),
              "A GIF can be at most 65,535 pixels wide and high.");
    EXPECT_EQ(sentence({Gif::Frame(std::make_shared<Bitmap32>(10, 10), 0),
                        Gif::Frame(std::make_shared<Bitmap32>(10, 11), 0)}),
              "The frames of a GIF must all be the same size.");
    // Exactly 65,535 is still allowed, as it is the largest number the two-byte size fields can
    // hold.
    EXPECT_EQ(sentence({Gif::Frame(std::make_shared<Bitmap32>(65'535, 1), 0)}), "");
}

TEST(GifEncode, DecodesToExactlyTheChosenPaletteColours) {
    const Bitmap32 noisy = testpictures::randomPicture(97, 61, 11);
    // Both frames are clones, so rewriting the second leaves noisy as it was for the comparison
    // below.
    std::vector<Gif::Frame> frames = {Gif::Frame(noisy.clone(), 0.25), Gif::Frame(noisy.clone(), 0.5)};
    // The second frame has few colours, so it is written exactly.
    for (int64_t i = 0; i < frames[1].pixels->count(); ++i)
        frames[1].pixels->px[i] = (noisy.px[i] >> 24) < 128 ? 0 : rgb(uint32_t(i % 7) * 30, 5, 9);
    const Bytes file = Gif::encode(frames, 0, 200, true, true, white);
    Gif::Decoded d = Gif::decode(file);
    ASSERT_EQ(d.frames.size(), 2u);
    EXPECT_EQ(d.loops, 0);
    EXPECT_DOUBLE_EQ(d.frames[0].delay, 0.25);
    EXPECT_DOUBLE_EQ(d.frames[1].delay, 0.5);

    // Of the 200 colours allowed, the see-through slot takes one, which leaves 199 for the
    // palette. Quantising the same picture again must give just the colours that the decoder
    // shows.
    const Gif::Quantised q = Gif::quantise(noisy, 128, 199, true);
    const PixelWords got = pixelsOf(d.frames[0]);
    for (size_t i = 0; i < got.size(); ++i) {
        const int64_t index = q.index[i];
        ASSERT_EQ(got[i], index == q.see ? 0u : q.palette[size_t(index)] | 0xFF000000u) << i;
    }
    // Its seven colours fit without loss. Its clear pixels were set to 0, the value the decoder
    // gives see-through pixels, so the frames can be compared whole.
    EXPECT_EQ(pixelsOf(d.frames[1]), frames[1].pixels->pixels());
}

// Documents

TEST(GifAnimatedDocument, OneLayerAndOneAnimationFramePerGifFrame) {
    GifFile gif(2, 1, {red, green, blue});
    gif.application("NETSCAPE2.0", {{1, 2, 0}});
    gif.control(0, 10).image(0, 0, 2, 1, {0, 0});
    gif.control(0, 20).image(1, 0, 1, 1, {1});
    gif.control(0, 30).image(0, 0, 1, 1, {2}).trailer();

    // The second and third images cover one pixel each, yet every layer must hold the whole screen
    // as it looked at that moment.
    auto doc = Gif::animatedDocument(gif.b.data(), gif.b.size());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->width(), 2);
    EXPECT_EQ(doc->height(), 1);
    EXPECT_EQ(doc->dpi, 72);
    ASSERT_NE(doc->source, nullptr);
    EXPECT_EQ(doc->source->kind, PictureSource::gifKind);
    EXPECT_EQ(doc->source->metadata, nullptr);
    EXPECT_FALSE(doc->source->hadProfile);
    EXPECT_EQ(doc->source->frames, 1);
    EXPECT_EQ(doc->source->bits, 8);
    EXPECT_FALSE(doc->source->cmyk);
    EXPECT_FALSE(doc->source->loss());

    ASSERT_EQ(doc->layers.size(), 3u);
    const PixelWords want[] = {{red, red}, {red, green}, {blue, green}};
    std::vector<int64_t> ids;
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        auto layer = std::dynamic_pointer_cast<RasterLayer>(doc->layers[k]);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->name, "Layer " + std::to_string(k + 1));
        // Only the first layer is visible, matching current = 0; with all of them shown the
        // topmost would hide the rest.
        EXPECT_EQ(layer->visible, k == 0);
        EXPECT_EQ(layer->pixels->readRect({0, 0, 2, 1})->pixels(), want[k]);
        ids.push_back(layer->id);
    }
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), 3u);
    // A layer added later must not get an id in use, because the frames find their looks by layer
    // id.
    EXPECT_GT(doc->nextId, *std::max_element(ids.begin(), ids.end()));
    EXPECT_EQ(doc->active, doc->layers[0]);

    ASSERT_NE(doc->animation, nullptr);
    const Animation& a = *doc->animation;
    EXPECT_EQ(a.loops, 3);
    EXPECT_EQ(a.current, 0);
    EXPECT_TRUE(a.applied.empty());
    ASSERT_EQ(a.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(a.frames[i]->delay, 0.1 * double(i + 1));
        std::map<int64_t, LayerLook> looks;
        // Frame i shows layer i alone, at full opacity and in its place. The looks name every
        // layer, the hidden ones too.
        for (size_t j = 0; j < 3; ++j) looks[ids[j]] = LayerLook{i == j, 1, 0, 0};
        EXPECT_EQ(a.frames[i]->looks, looks);
    }
}

TEST(GifAnimatedDocument, NoneForOneFrameOrDamage) {
    GifFile one(1, 1, {red});
    one.application("NETSCAPE2.0", {{1, 0, 0}}).image(0, 0, 1, 1, {0}).trailer();
    EXPECT_EQ(Gif::animatedDocument(one.b.data(), one.b.size()), nullptr);
    // The header is complete, but the byte after it starts no known block. The result is null, not
    // an exception, and the same holds for no data at all.
    const Bytes junk = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x77};
    EXPECT_EQ(Gif::animatedDocument(junk.data(), junk.size()), nullptr);
    EXPECT_EQ(Gif::animatedDocument(nullptr, 0), nullptr);
}

// The layer is clear except for one pixel, so a test can tell from a single coordinate where the
// layer was drawn.
std::shared_ptr<RasterLayer> layerWith(Document& doc, const std::string& name, int64_t x, int64_t y, uint32_t c) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = name;
    layer->pixels->set(x, y, c);
    doc.add(layer);
    return layer;
}

TEST(GifAnimationRender, ShowsTheFrameWithoutChangingTheDocument) {
    Document doc(6, 2);
    auto a = layerWith(doc, "a", 1, 1, red);
    auto b = layerWith(doc, "b", 0, 0, blue);
    auto animation = std::make_shared<Animation>();
    // a's content already sits 1 to the right of where it rests.
    animation->applied[a->id] = {1, 0};
    animation->frames.push_back(std::make_shared<AnimFrame>(0.1, std::map<int64_t, LayerLook>{
                                                                     {a->id, {true, 1, 3, 0}},
                                                                     {b->id, {false, 1, 0, 0}},
                                                                 }));
    animation->frames.push_back(std::make_shared<AnimFrame>(0.2, std::map<int64_t, LayerLook>{
                                                                     {a->id, {false, 1, 0, 0}},
                                                                     {b->id, {true, 0.5, 0, 1}},
                                                                 }));
    doc.animation = animation;

    auto first = animation->render(doc.layers, 6, 2, 0);
    ASSERT_EQ(first->w, 6);
    ASSERT_EQ(first->h, 2);
    PixelWords want(12, 0);
    // Row 1 of a 6-wide picture starts at 6. The look asks for 3 and 1 is already applied, so red
    // goes from x = 1 to x = 3.
    want[6 + 3] = red; // moved by 3 - 1
    EXPECT_EQ(first->pixels(), want);

    auto second = animation->render(doc.layers, 6, 2, 1);
    EXPECT_EQ((*second)(0, 0), 0u);
    EXPECT_EQ((*second)(1, 1), 0u);
    // The look moves b down by one and halves its opacity: 255 x 0.5 = 127.5, so either 127 or 128
    // is accepted. The colour itself must not fade.
    const uint32_t half = (*second)(0, 1);
    EXPECT_EQ(half & 0x00FFFFFFu, 0x0000FFu);
    EXPECT_NEAR(double(half >> 24), 127.5, 1);
    // Beyond the last frame: the last frame.
    EXPECT_EQ(animation->render(doc.layers, 6, 2, 9)->pixels(), second->pixels());

    // The document is as it was.
    EXPECT_TRUE(a->visible && b->visible);
    EXPECT_EQ(b->opacity, 1);
    EXPECT_EQ(a->pixels->get(1, 1), red);
    EXPECT_EQ(b->pixels->get(0, 0), blue);
    // The one entry put in above is all there may be; rendering frames must not write offsets of
    // its own.
    EXPECT_EQ(animation->applied.size(), 1u);
    EXPECT_EQ(animation->at(a->id), (Animation::Offset{1, 0}));
}

TEST(GifOf, OneCompositeFrameWithoutAnAnimationAndEveryFrameWithOne) {
    Document doc(3, 1);
    auto a = layerWith(doc, "a", 0, 0, red);
    auto b = layerWith(doc, "b", 1, 0, green);
    {
        // Five loops are asked for, but a single frame has nothing to repeat, so no block is
        // written.
        const Bytes file = Gif::of(doc, 256, true, true, 5);
        EXPECT_EQ(firstControl(file), 13u); // one frame: no looping block
        Gif::Decoded d = Gif::decode(file);
        ASSERT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.frames[0].delay, 0);
        EXPECT_EQ(pixelsOf(d.frames[0]), (PixelWords{red, green, 0}));
    }
    // Layer a is missing from frame 1 and b from frame 0. In frame 2 both show, with b moved one
    // to the right, from x = 1 to x = 2.
    auto animation = std::make_shared<Animation>();
    animation->loops = 4;
    for (int i = 0; i < 3; ++i)
        animation->frames.push_back(std::make_shared<AnimFrame>(
            0.25 * (i + 1), std::map<int64_t, LayerLook>{{a->id, {i != 1, 1, 0, 0}}, {b->id, {i != 0, 1, i == 2, 0}}}));
    doc.animation = animation;
    {
        // With nullopt the loop count comes from the animation, here 4. A number given outright
        // wins over it, as the 0 further down shows.
        Gif::Decoded d = Gif::decode(Gif::of(doc, 256, true, true, std::nullopt));
        EXPECT_EQ(d.loops, 4);
        ASSERT_EQ(d.frames.size(), 3u);
        EXPECT_EQ(pixelsOf(d.frames[0]), (PixelWords{red, 0, 0}));
        EXPECT_EQ(pixelsOf(d.frames[1]), (PixelWords{0, green, 0}));
        EXPECT_EQ(pixelsOf(d.frames[2]), (PixelWords{red, 0, green}));
        for (size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(d.frames[i].delay, 0.25 * double(i + 1));
    }
    EXPECT_EQ(Gif::decode(Gif::of(doc, 256, true, true, 0)).loops, 0);
    // Transparency off puts see-through parts on white.
    EXPECT_EQ(pixelsOf(Gif::decode(Gif::of(doc, 256, true, false, 0)).frames[0]), (PixelWords{red, white, white}));
}

class GifSave : public testfiles::TempFolderTest {
protected:
};

TEST_F(GifSave, WritesTheCompositeOrTheFrames) {
    Document doc(2, 1);
    auto a = layerWith(doc, "a", 0, 0, red);
    auto b = layerWith(doc, "b", 1, 0, 0x40FFFFFFu); // below alpha 128: see-through
    const fs::path target = dir / "saved.gif";
    // Without an animation the visible layers are merged into one frame. Alpha 64 in b is below
    // the threshold, so that pixel is left out and not blended.
    ImageFiles::saveGif(doc, target);
    EXPECT_FALSE(fs::exists(dir / "saved.gif.saving"));
    Gif::Decoded flat = Gif::decode(read(target));
    ASSERT_EQ(flat.frames.size(), 1u);
    EXPECT_EQ(pixelsOf(flat.frames[0]), (PixelWords{red, 0}));

    auto animation = std::make_shared<Animation>();
    animation->loops = 2;
    // This frame holds no looks at all, which must not stop it from being written.
    animation->frames.push_back(std::make_shared<AnimFrame>(0.5));
    animation->frames.push_back(std::make_shared<AnimFrame>(
        1.0, std::map<int64_t, LayerLook>{{a->id, {true, 1, 1, 0}}, {b->id, {false, 1, 0, 0}}}));
    doc.animation = animation;
    // Saves over the file from the first half, so replacing an existing target is covered too.
    ImageFiles::saveGif(doc, target);
    Gif::Decoded moving = Gif::decode(read(target));
    EXPECT_EQ(moving.loops, 2);
    ASSERT_EQ(moving.frames.size(), 2u);
    // Layer a has moved from x = 0 to x = 1 and b is hidden, which leaves the first pixel clear.
    EXPECT_EQ(pixelsOf(moving.frames[1]), (PixelWords{0, red}));
    EXPECT_DOUBLE_EQ(moving.frames[1].delay, 1.0);
}

TEST_F(GifSave, AFailureLeavesTheOldFileAndNoTemporaryOne) {
    const fs::path target = dir / "old.gif";
    // The stream is a temporary and closes at the end of the statement, so the bytes are on file
    // before the save begins.
    std::ofstream(target) << "old";
    // Too wide for a GIF: refused before any file is touched.
    Document wide(70'000, 1);
    EXPECT_THROW(ImageFiles::saveGif(wide, target), ImageFileError);
    EXPECT_EQ(read(target), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(fs::exists(dir / "old.gif.saving"));

    // A folder in the way: the move fails and the temporary file goes.
    const fs::path folder = dir / "folder.gif";
    // The inner folder keeps the target from being empty, and a file cannot take the place of a
    // folder that holds something.
    fs::create_directories(folder / "inside");
    Document doc(2, 2);
    layerWith(doc, "a", 0, 0, red);
    // Any exception will do, as the failure comes from the file system's side. What counts is that
    // the folder stays and the temporary file is removed.
    EXPECT_ANY_THROW(ImageFiles::saveGif(doc, folder));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_FALSE(fs::exists(dir / "folder.gif.saving"));
}

} // namespace
