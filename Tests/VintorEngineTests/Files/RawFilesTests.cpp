/*
 * Checks how camera-raw files are recognised, decoded, developed, opened as documents and refused.
 * makeDng turns a small bitmap into DNG bytes, the helpers patch single directory entries to make
 * files that claim false things, and the fixture writes them to a temporary folder. Results are
 * read through RawFiles for linear samples, through ImageFiles for a rendered document, and from
 * RawDecoder directly, where its own passes are compared with LibRaw's. The patching helpers rely
 * on the layout makeDng writes: little-endian, with the directory at byte 8.
 */
#include "TempFolder.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPlatform/RawDecoder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t grey = 0xFF8C8C8C;
constexpr uint32_t red = 0xFFFF0000;

// Grey with a red square of side 60 at the top left.
Bitmap32 redSquare(int64_t w = 300, int64_t h = 200) {
    Bitmap32 b(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) b(x, y) = x < 60 && y < 60 ? red : grey;
    return b;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t u16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// The value of the directory entry of tag, or of its value area when it does not fit.
struct Field {
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};
Field field(const std::vector<uint8_t>& b, uint16_t tag) {
    // The directory starts at byte 8 with a 16-bit entry count. Entries of 12 bytes follow from
    // byte 10: tag, type at +2, count at +4, value at +8.
    const uint16_t n = u16At(b, 8);
    for (uint16_t i = 0; i < n; ++i) {
        const size_t at = 10 + 12 * size_t(i);
        // The value is read as 32 bits whatever the type. Two 16-bit values of 2 thus show as
        // 0x00020002, and the bytes 0, 1, 1, 2 as 0x02010100.
        if (u16At(b, at) == tag) return {u16At(b, at + 2), u32At(b, at + 4), u32At(b, at + 8)};
    }
    // A missing tag gives zeros; type 0 tells it from an entry whose value is 0.
    return {};
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// The file with the entry of tag given a new 32-bit value.
std::vector<uint8_t> withField(std::vector<uint8_t> b, uint16_t tag, uint32_t value) {
    // The bytes came in by value, so calls can be nested while the caller's file stays whole. Type
    // and count are kept, and a tag the directory lacks leaves the bytes as they were.
    const uint16_t n = u16At(b, 8);
    for (uint16_t i = 0; i < n; ++i)
        if (u16At(b, 10 + 12 * size_t(i)) == tag) put32(b, 10 + 12 * size_t(i) + 8, value);
    return b;
}

// The file with the entry of tag renamed and given a new count and value.
std::vector<uint8_t> retagged(std::vector<uint8_t> b, uint16_t tag, uint16_t to, uint32_t count, uint32_t value) {
    const uint16_t n = u16At(b, 8);
    for (uint16_t i = 0; i < n; ++i) {
        const size_t at = 10 + 12 * size_t(i);
        if (u16At(b, at) != tag) continue;
        b[at] = uint8_t(to & 255);
        b[at + 1] = uint8_t(to >> 8);
        // Type 4 is TIFF's 32-bit integer. With a count of 1 the value itself sits in the entry;
        // with more, the entry holds the offset of a table.
        b[at + 2] = 4;
        b[at + 3] = 0;
        put32(b, at + 4, count);
        put32(b, at + 8, value);
    }
    return b;
}

struct Rgb {
    int r, g, b;
};
Rgb sampleAt(const RawFiles::LinearSamples& s, int64_t x, int64_t y) {
    const size_t at = size_t((y * s.w + x) * 3);
    return {s.samples[at], s.samples[at + 1], s.samples[at + 2]};
}
bool isRed(Rgb c) { return c.r > 30000 && c.g < 6000 && c.b < 6000; }
bool isGrey(Rgb c) { return c.r > 8000 && c.g > 8000 && c.b > 8000 && std::abs(c.r - c.g) < 3000 && std::abs(c.b - c.g) < 3000; }

class RawFilesTest : public testfiles::TempFolderTest {
protected:
    fs::path dng(const std::string& name, const Bitmap32& picture, int orientation = 1) {
        return file(name, makeDng(picture, orientation));
    }
};

std::string refusal(const fs::path& p, int64_t allowance) {
    RawFiles::Options options;
    options.allowance = allowance;
    try {
        RawFiles::readLinear(p, *CancelToken::none(), options);
    } catch (const ImageFileError& e) {
        return e.what();
    }
    return "<read>";
}

// The plain road refuses in the same words as the linear one, without decoding again.
void expectRefusedOnBothRoads(const fs::path& p, int64_t allowance, const std::string& message) {
    // Passing <read> as the message asserts the opposite: that both roads accept the file.
    EXPECT_EQ(refusal(p, allowance), message);
    ImageFiles::OpenOptions options;
    options.allowance = allowance;
    std::string opened = "<read>";
    try {
        ImageFiles::open(p, options);
    } catch (const ImageFileError& e) {
        opened = e.what();
    }
    EXPECT_EQ(opened, message);
}

} // namespace

TEST(RawFiles, KnowsRawFilesByTheirExtension) {
    EXPECT_EQ(RawFiles::extensions().size(), 26u);
    // Case does not matter, but a dot with something before it does: dng has no extension, and
    // .nef is a name that begins with a dot.
    const struct {
        const char* name;
        bool raw;
    } cases[] = {{"photo.CR3", true}, {"photo.cr3", true}, {"a.dng", true},  {"b.NEF", true}, {"c.3fr", true},
                 {"d.gpr", true},     {"photo.jpg", false}, {"dng", false},   {"noextension", false},
                 {"e.tif", false},    {".nef", false}};
    for (const auto& c : cases) EXPECT_EQ(RawFiles::isRaw(c.name), c.raw) << c.name;
    const FileTypes::FileType* type = FileTypes::forExtension("NEF");
    ASSERT_TRUE(type);
    EXPECT_EQ(type->identifier, FileTypes::cameraRaw);
    EXPECT_EQ(type->description, "Camera raw image");
    EXPECT_TRUE(type->readable);
    EXPECT_EQ(type->writer, FileTypes::Writer::none);
    EXPECT_EQ(type->extensions.size(), 26u);
    // This compares pointers: each raw extension must lead to the one shared entry, not to an
    // equal copy.
    for (const auto& extension : RawFiles::extensions())
        EXPECT_EQ(FileTypes::forExtension(extension), type) << extension;
}

TEST(RawFiles, BandsHoldAboutFourMillionPixels) {
    // 4,000,000 / 6000 gives 666 rows. The result is capped at the height, 200 for 300 x 200, but
    // is at least 16 even for a picture 8 rows high.
    const struct {
        int64_t w, h, rows;
    } cases[] = {{6000, 4000, 666}, {300, 8, 16}, {300, 200, 200}, {5'000'000, 10, 16}, {4'000'000, 40, 16}};
    for (const auto& c : cases) EXPECT_EQ(RawDecoder::bandRows(c.w, c.h), c.rows) << c.w << " x " << c.h;
}

TEST(MakeDng, WritesTheWorkedBytes) {
    const std::vector<uint8_t> b = makeDng(Bitmap32(300, 200), 1);
    // Header and directory take 8 + 2 + 24 * 12 + 4 = 302 bytes, the value area 12 + 12 + 24 + 72
    // + 24 = 144, so the samples start at 446. They add 300 * 200 * 2 = 120,000 bytes.
    ASSERT_EQ(b.size(), 120'446u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{0x49, 0x49, 42, 0, 8, 0, 0, 0}));
    EXPECT_EQ(u16At(b, 8), 24);
    EXPECT_EQ(u32At(b, 10 + 12 * 24), 0u) << "no next directory";
    const struct {
        uint16_t tag, type;
        uint32_t count, value;
    } entries[] = {
        {256, 4, 1, 300},   {257, 4, 1, 200},   {258, 3, 1, 16},     {262, 3, 1, 32803}, {271, 2, 12, 302},
        {272, 2, 12, 314},  {273, 4, 1, 446},   {274, 3, 1, 1},      {279, 4, 1, 120000}, {33421, 3, 2, 0x00020002},
        {33422, 1, 4, 0x02010100}, {50706, 1, 4, 0x00000401}, {50708, 2, 24, 326}, {50717, 4, 1, 65535},
        {50721, 10, 9, 350}, {50728, 5, 3, 422}, {50778, 3, 1, 21},
    };
    for (const auto& e : entries) {
        const Field f = field(b, e.tag);
        EXPECT_EQ(f.type, e.type) << e.tag;
        EXPECT_EQ(f.count, e.count) << e.tag;
        EXPECT_EQ(f.value, e.value) << e.tag;
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[326])), "Vintorcraft Test Camera");
    // The second of nine signed fractions of 8 bytes each: -15372 / 10000, or -1.5372. The cast
    // brings back the sign that u32At drops.
    EXPECT_EQ(int32_t(u32At(b, 350 + 8)), -15372);
    EXPECT_EQ(u32At(b, 350 + 12), 10000u);
    const struct {
        uint32_t colour;
        uint16_t sample;
    } solids[] = {{0xFF8C8C8C, 15735}, {0xFFFFFFFF, 60000}, {0xFF000000, 0}};
    for (const auto& s : solids) {
        Bitmap32 solid(300, 200);
        solid.fill(s.colour);
        const std::vector<uint8_t> file = makeDng(solid, 1);
        // The first two samples, the start of the second row (600 bytes on) and the last sample
        // cover red, green and blue sites. A neutral colour must give them all one value.
        for (size_t at : {size_t(446), size_t(446 + 2), size_t(446 + 600), file.size() - 2})
            EXPECT_EQ(u16At(file, at), s.sample) << std::hex << s.colour << " at " << std::dec << at;
    }
    // Levels 10 and 11 sit on either side of the point where the sRGB curve leaves its straight
    // part: 11 / 255 / 12.92 * 60000 would round to 200, while the curve gives 201.
    const struct {
        int level;
        uint16_t value;
    } levels[] = {{0, 0}, {10, 182}, {11, 201}, {32, 867}, {140, 15735}, {224, 44724}, {255, 60000}};
    for (const auto& l : levels) EXPECT_EQ(dngLevel(l.level), l.value) << l.level;
}

TEST(MakeDng, OddWidthsKeepTheMosaicPhase) {
    Bitmap32 b(3, 2);
    b.fill(0xFFFF8000);
    const std::vector<uint8_t> file = makeDng(b, 1);
    const size_t strip = field(file, 273).value;
    ASSERT_EQ(file.size(), strip + 12);
    const uint16_t r = dngLevel(255), g = dngLevel(128), bl = dngLevel(0);
    // Row 0 alternates red and green, row 1 green and blue, by the column's parity. With 3 columns
    // row 0 ends on red, and row 1 must start afresh on green; no padding evens out the row.
    const uint16_t expected[] = {r, g, r, g, bl, g};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(u16At(file, strip + 2 * i), expected[i]) << i;
}

TEST_F(RawFilesTest, DecodesTheMosaicUprightWithItsColours) {
    const fs::path p = dng("square.dng", redSquare());
    auto samples = RawFiles::decodeLinear(p, *CancelToken::none());
    ASSERT_TRUE(samples);
    EXPECT_EQ(samples->w, 300);
    EXPECT_EQ(samples->h, 200);
    ASSERT_EQ(samples->samples.size(), size_t(300 * 200 * 3));
    EXPECT_TRUE(isRed(sampleAt(*samples, 20, 20)));
    const Rgb g = sampleAt(*samples, 200, 150);
    EXPECT_TRUE(isGrey(g)) << g.r << " " << g.g << " " << g.b;
    // Linear: the grey stays near its stored 15735 of 60000, far below an sRGB-encoded 0x8C.
    EXPECT_LT(g.g, 30000);
    EXPECT_FALSE(isRed(sampleAt(*samples, 280, 180)));
}

TEST_F(RawFilesTest, DevelopsFromTheDecodedSamplesWithABaseline) {
    const fs::path p = dng("source.dng", redSquare());
    const std::optional<DevelopSource> source = RawFiles::developLinear(p, *CancelToken::none());
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isRaw());
    EXPECT_EQ(source->w, 300);
    EXPECT_EQ(source->h, 200);
    const std::optional<RawFiles::LinearSamples> samples = RawFiles::decodeLinear(p, *CancelToken::none());
    ASSERT_TRUE(samples);
    ASSERT_TRUE(source->lin());
    EXPECT_EQ(*source->lin(), samples->samples) << "the samples are the source's, as decoded";
    CancelToken cancelled;
    cancelled.cancel();
    EXPECT_FALSE(RawFiles::developLinear(p, cancelled));

    // Developed with a raw file's starting settings the grey stays neutral and the square red.
    DevelopContext context;
    context.raw = true;
    context.baseline = source->baseline;
    context.diagonal = source->diagonal();
    const auto developed =
        Develop::render(source->region(RectI(0, 0, source->w, source->h)), *DevelopSettings::start(true), context);
    ASSERT_TRUE(developed);
    // These locals hide the constants of the same names: they are developed pixels, not the
    // colours put in.
    const uint32_t grey = (*developed)(200, 150), red = (*developed)(20, 20);
    EXPECT_LE(std::abs(int(Px::r(grey)) - int(Px::g(grey))), 3) << std::hex << grey;
    EXPECT_LE(std::abs(int(Px::b(grey)) - int(Px::g(grey))), 3) << std::hex << grey;
    EXPECT_GT(int(Px::g(grey)), 40) << std::hex << grey;
    EXPECT_GT(int(Px::r(red)), int(Px::g(red)) + 100) << std::hex << red;
}

TEST_F(RawFilesTest, TurnsThePictureByItsOrientation) {
    // Orientation 6 is a quarter turn clockwise: the stored point (20, 20) goes to x = 200 - 1 -
    // 20 = 179 and y = 20, close to the (180, 20) in the table.
    const struct {
        int orientation;
        int64_t w, h;
        // Where the stored top-left square lands.
        int64_t x, y;
    } cases[] = {{1, 300, 200, 20, 20}, {3, 300, 200, 280, 180}, {6, 200, 300, 180, 20}, {8, 200, 300, 20, 280}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const fs::path p = dng("turned" + std::to_string(c.orientation) + ".dng", redSquare(), c.orientation);
        auto samples = RawFiles::decodeLinear(p, *CancelToken::none());
        ASSERT_TRUE(samples);
        EXPECT_EQ(samples->w, c.w);
        EXPECT_EQ(samples->h, c.h);
        EXPECT_TRUE(isRed(sampleAt(*samples, c.x, c.y)));
        // The point opposite through the centre must not be red, which catches a result half a
        // turn off. For orientation 6 that is (19, 279), where orientation 8 would put the square.
        EXPECT_FALSE(isRed(sampleAt(*samples, c.w - 1 - c.x, c.h - 1 - c.y)));
        auto doc = ImageFiles::open(p);
        ASSERT_EQ(doc->width(), c.w);
        ASSERT_EQ(doc->height(), c.h);
    }
}

TEST_F(RawFilesTest, OpensThroughLibRawNeverAsThePreview) {
    // A NEF is a TIFF file too: it must not reach the TIFF decoder.
    const fs::path p = dng("camera.NEF", redSquare());
    std::vector<std::string> warnings = {"stale"};
    auto doc = ImageFiles::open(p, warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(doc->width(), 300);
    EXPECT_EQ(doc->height(), 200);
    ASSERT_EQ(doc->layers.size(), 1u);
    EXPECT_EQ(doc->layers[0]->name, "Background");
    ASSERT_TRUE(doc->source);
    EXPECT_EQ(doc->source->kind, FileTypes::cameraRaw);
    EXPECT_EQ(doc->name, "camera.NEF");
    auto* layer = dynamic_cast<RasterLayer*>(doc->layers[0].get());
    ASSERT_TRUE(layer);
    const uint32_t square = layer->pixels->get(20, 20), rest = layer->pixels->get(200, 150);
    EXPECT_GT(Px::r(square), 180) << std::hex << square;
    EXPECT_LT(Px::g(square), 80) << std::hex << square;
    // LibRaw's rendering is sRGB-encoded and brightened: the grey is well above its linear value.
    EXPECT_GT(Px::g(rest), 100) << std::hex << rest;
    EXPECT_LT(std::abs(Px::r(rest) - Px::b(rest)), 24) << std::hex << rest;
    EXPECT_EQ(rest >> 24, 0xFFu);
    // The TIFF decoder reads the same bytes as a plain TIFF of another picture, or not at all.
    EXPECT_EQ(ImageFiles::source(p)->kind, FileTypes::cameraRaw);
}

TEST_F(RawFilesTest, ACancelledDecodeKeepsNothing) {
    const fs::path p = dng("long.dng", redSquare());
    // Before anything, and between bands of 50 rows.
    CancelToken early;
    early.cancel();
    EXPECT_FALSE(RawFiles::decodeLinear(p, early));
    // The two entry points report a cancel differently: decodeLinear with an empty result,
    // readLinear by throwing.
    EXPECT_THROW(RawFiles::readLinear(p, early), CancelledError);
    CancelToken token;
    std::vector<double> told;
    RawFiles::Options options;
    // 15,000 pixels make bands of 50 rows at a width of 300, so 200 rows take 4 bands and progress
    // moves by 0.25.
    options.bandPixels = 300 * 50;
    options.progress = [&](double share) {
        told.push_back(share);
        // Cancelling from inside the second report must stop the decode before the third band, so
        // 0.75 is not told.
        if (told.size() == 2) token.cancel();
    };
    EXPECT_FALSE(RawFiles::decodeLinear(p, token, options));
    EXPECT_EQ(told, (std::vector<double>{0.25, 0.5}));
    told.clear();
    CancelToken fresh;
    options.progress = [&](double share) { told.push_back(share); };
    EXPECT_TRUE(RawFiles::decodeLinear(p, fresh, options));
    EXPECT_EQ(told, (std::vector<double>{0.25, 0.5, 0.75, 1}));
}

TEST_F(RawFilesTest, RefusesFromTheHeaderWhatItCannotFinish) {
    const std::vector<uint8_t> whole = makeDng(redSquare(), 1);
    auto sized = [&](uint32_t w, uint32_t h) {
        // Width, height, rows in the strip and its byte count change together, so the strip agrees
        // with the claimed size. The product is 32 bits wide and must stay below 2^32; the largest
        // here, 30000 * 20000 * 2, is 1,200,000,000.
        return withField(withField(withField(withField(whole, 256, w), 257, h), 278, h), 279, w * h * 2);
    };
    const std::vector<uint8_t> half(whole.begin(), whole.begin() + long(whole.size() / 2));
    constexpr int64_t small = 64 << 20;
    // The limit is 400,000,000 pixels: 19801 x 20201 is one more, while 20000 x 20000 is exactly
    // that and gets on to the next check. The cases also fix the order of reasons. claims.dng
    // lacks its data too, yet is told its size. short.nef would need 144 MB of linear samples
    // against 64 MiB allowed, yet is told that the file ends.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int64_t allowance;
        const char* message;
    } cases[] = {
        {"claims.dng", sized(30000, 20000), small,
         "claims.dng cannot be read: the picture is too big (30000 x 20000 pixels)."},
        {"over.dng", sized(19801, 20201), -1, "over.dng cannot be read: the picture is too big (19801 x 20201 pixels)."},
        {"limit.dng", sized(20000, 20000), -1, "limit.dng cannot be read: the file ends before its picture does."},
        {"half.dng", half, small, "half.dng cannot be read: the file ends before its picture does."},
        {"short.nef", sized(6000, 4000), small, "short.nef cannot be read: the file ends before its picture does."},
        {"tight.dng", whole, 1 << 20, "tight.dng cannot be read: it needs more memory than this computer can spare."},
        {"text.cr2", {'n', 'o', 't', ' ', 'r', 'a', 'w'}, small,
         "text.cr2 cannot be read: it is not a camera-raw file of a camera this computer knows."},
        {"fits.dng", whole, small, "<read>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedOnBothRoads(file(c.name, c.bytes), c.allowance, c.message);
    }
}

TEST_F(RawFilesTest, RefusesPictureDataOutsideTheFile) {
    const std::vector<uint8_t> whole = makeDng(redSquare(), 1);
    // 10,000 x 10,000 lossless-JPEG sites in tiles of one, their table of
    // offsets claimed at byte 300: 400 MB of table in a file of 3 MB.
    std::vector<uint8_t> tiles = withField(withField(withField(whole, 256, 10000), 257, 10000), 259, 7);
    // The strip's entries are turned into those of tiles: 278 and 279 become the tile's width and
    // height, 273 the table of offsets.
    tiles = retagged(retagged(retagged(tiles, 278, 322, 1, 1), 279, 323, 1, 1), 273, 324, 100'000'000, 300);
    tiles.resize(tiles.size() + (3 << 20), 0);
    constexpr int64_t small = 64 << 20;
    // past.dng starts ten bytes behind the end. In far.dng the offset plus 120,000 bytes wraps to
    // 119,984 in 32 bits, which lies inside the file of 120,446, so the end has to be worked out
    // in wider arithmetic.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"past.dng", withField(whole, 273, uint32_t(whole.size() + 10))},
        // Offsets from 2 GiB on read as negative: they once opened as the file's header.
        {"half-way.dng", withField(whole, 273, 0x80000000u)},
        {"far.dng", withField(whole, 273, 0xFFFFFFF0u)},
        {"tiles.dng", tiles},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedOnBothRoads(file(c.name, c.bytes), small,
                                 std::string(c.name) + " cannot be read: the file ends before its picture does.");
    }
}

namespace {

// An 80 x 80 picture (13 KB) made one tile of 80 x 80 whose tables claim
// offsetCount offsets at byte 300, inside the header, and byteCount byte counts
// after the samples (none when 0).
std::vector<uint8_t> claimedTiles(uint32_t offsetCount, uint32_t byteCount) {
    std::vector<uint8_t> b = makeDng(redSquare(80, 80), 1);
    const uint32_t tableAt = uint32_t(b.size());
    b.resize(b.size() + 4, 0);
    // The one true byte count, 12,800, goes into the four bytes added at 13,246.
    put32(b, size_t(tableAt), 80 * 80 * 2);
    b = retagged(retagged(b, 278, 322, 1, 80), 279, 323, 1, 80);
    b = retagged(b, 273, 324, offsetCount, 300);
    // Reusing the entry of 284 keeps the directory's length; a new entry would shift the value
    // area and the samples behind it.
    return byteCount ? retagged(b, 284, 325, byteCount, tableAt) : b;
}

} // namespace

TEST_F(RawFilesTest, TilesAreCountedAsTheFileClaimsThem) {
    // Counted from the picture's size alone, one tile's table fits, and the
    // header's bytes once opened as the picture.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"offsets.dng", claimedTiles(100'000'000, 0)},
        {"counts.dng", claimedTiles(2, 100'000'000)},
        {"both.dng", claimedTiles(0xFFFFFFFFu, 0xFFFFFFFFu)},
    };
    // The offset table of counts.dng fits, 2 * 4 bytes at 300, so its refusal must come from the
    // byte counts. In both.dng a table takes 0xFFFFFFFF * 4 = 17,179,869,180 bytes, which 32 bits
    // would cut to 0xFFFFFFFC.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.bytes.size(), 14'000u);
        expectRefusedOnBothRoads(file(c.name, c.bytes), 64 << 20,
                                 std::string(c.name) + " cannot be read: the file ends before its picture does.");
    }
}

TEST_F(RawFilesTest, ARefusalNamesItsReason) {
    // A picture too large for the reader, and bytes no camera wrote.
    const std::vector<uint8_t> whole = makeDng(redSquare(), 1);
    // 65535 x 65535 is over the pixel limit as well, but the reader's own refusal comes first. Its
    // message has the multiplication sign, where the limit's message has an x.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string reason;
    } cases[] = {
        {"huge.dng", withField(withField(whole, 256, 65535), 257, 65535),
         "its picture (65535 \u00d7 65535 pixels) is larger than this computer's camera-raw reader takes."},
        {"text.dng", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'},
         "it is not a camera-raw file of a camera this computer knows."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedOnBothRoads(file(c.name, c.bytes), 64 << 20, std::string(c.name) + " cannot be read: " + c.reason);
    }
}

namespace {

// Colours of every kind, saturated ones among them (their conversion to sRGB
// falls below 0 and past the top), in blocks so the demosaic has edges.
Bitmap32 mixedColours(int64_t w, int64_t h) {
    Bitmap32 b(w, h);
    // A fixed seed gives the same picture on each run, so a mismatch can be repeated. The
    // arithmetic below wraps at 2^32, as unsigned types do.
    uint32_t state = 12345;
    uint32_t block = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // A new colour starts at each third column and on diagonals seven apart, so runs are
            // one to three pixels long; in row 0 they begin at 0, 3, 6, 7 and 9. Column 0 always
            // qualifies, so no row carries a colour over from the one above.
            if (x % 3 == 0 || (x + y) % 7 == 0) {
                state = state * 1664525u + 1013904223u;
                block = state >> 8;
            }
            b(x, y) = 0xFF000000u | (block & 0xFFFFFFu);
        }
    return b;
}

// What the decoder gives on both of its roads, with its own passes or LibRaw's.
struct BothRoads {
    int64_t w = 0, h = 0;
    std::vector<uint16_t> linear;
    std::vector<uint32_t> rendered;
};
// Uses a new decoder for each road, the first gone before the second opens the file. The checks
// are EXPECT because ASSERT returns without a value and cannot stand in a function that has a
// result.
BothRoads decodeBoth(const fs::path& p, bool libRawLoops) {
    BothRoads out;
    std::string reason;
    {
        RawDecoder decoder;
        decoder.libRawLoops = libRawLoops;
        EXPECT_TRUE(decoder.open(p, reason)) << reason;
        // The decoder passes the size of the upright picture and writes into the memory returned,
        // so the vector must not be resized until decodeLinear is back.
        const auto target = [&](int64_t w, int64_t h) {
            out.w = w;
            out.h = h;
            out.linear.assign(size_t(w * h * 3), 0);
            return out.linear.data();
        };
        EXPECT_EQ(decoder.decodeLinear({}, target, reason), RawDecoder::Outcome::done) << reason;
    }
    RawDecoder decoder;
    decoder.libRawLoops = libRawLoops;
    EXPECT_TRUE(decoder.open(p, reason)) << reason;
    const auto target = [&](int64_t w, int64_t h) {
        out.rendered.assign(size_t(w * h), 0);
        return out.rendered.data();
    };
    EXPECT_EQ(decoder.render({}, target, reason), RawDecoder::Outcome::done) << reason;
    return out;
}

// The file shot under a warm light: each colour has its own white balance.
std::vector<uint8_t> warm(std::vector<uint8_t> b) {
    // Three fractions take 24 bytes and do not fit the entry, so its value is their offset.
    const uint32_t at = field(b, 50728).value;
    // Numerators and denominators in turn: 1/2, 1/1 and 4/5. Balancing divides by them, so against
    // green red is scaled by 2 and blue by 1.25.
    const uint32_t neutral[] = {1, 2, 1, 1, 4, 5};
    for (size_t i = 0; i < 6; ++i) put32(b, at + 4 * i, neutral[i]);
    return b;
}

} // namespace

TEST_F(RawFilesTest, OurPassesGiveLibRawsOwnValues) {
    // Odd sizes leave a remainder after every band and group of four; a black
    // level clips sites below it; turned pictures are copied out by columns; a
    // light that is not neutral scales each colour by its own factor.
    const struct {
        const char* name;
        int64_t w, h;
        int orientation;
        uint32_t black;
    } cases[] = {
        {"plain", 301, 203, 1, 0}, {"black", 301, 203, 1, 9000}, {"small", 23, 22, 1, 0},
        {"half", 258, 97, 3, 0},   {"right", 131, 260, 6, 2000}, {"left", 64, 33, 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> made = withField(makeDng(mixedColours(c.w, c.h), c.orientation), 50714, c.black);
        // Odd heights under a warm light, even ones under a neutral one.
        const fs::path p = file(std::string(c.name) + ".dng", c.h % 2 ? warm(made) : made);
        const BothRoads ours = decodeBoth(p, false), theirs = decodeBoth(p, true);
        // Orientations 5 to 8 swap the sides, so the expected width is the stored height.
        const bool turned = c.orientation >= 5;
        EXPECT_EQ(ours.w, turned ? c.h : c.w);
        EXPECT_EQ(ours.h, turned ? c.w : c.h);
        EXPECT_EQ(ours.w, theirs.w);
        EXPECT_EQ(ours.h, theirs.h);
        // The two must agree in each sample, with no tolerance. EXPECT_TRUE keeps a mismatch from
        // printing the vectors.
        EXPECT_TRUE(ours.linear == theirs.linear);
        EXPECT_TRUE(ours.rendered == theirs.rendered);
        // The picture is not all black, nor all one value.
        EXPECT_GT(*std::max_element(ours.linear.begin(), ours.linear.end()), 20000);
        EXPECT_EQ(*std::min_element(ours.linear.begin(), ours.linear.end()), 0);
    }
}
