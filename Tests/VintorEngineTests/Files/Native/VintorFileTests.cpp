/*
 * Exercises the native picture format from both ends. Some tests build a Document in memory, save
 * it and compare the zip's entries, its document.json text or the reloaded document. Others
 * hand-write document.json and tile entries, load them and check which values are kept, clamped,
 * left out with a note in lostOnOpening, or refused with a ZipError. The fixture gives each test
 * its own folder, and small helpers pack zips, pick out one layer's record and build raw tile
 * planes. Several tests change process-wide state (the file extension, the app name, the pretended
 * physical memory, the file size limit), so that state has to be put back before the next test
 * runs.
 */
#include "TestPictures.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/MemoryBudget.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorPlatform/Memory.hpp"
#include "VintorPlatform/SafeFile.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Tests that need files on disk derive from this fixture. zipWith and open feed hand-written
// records to the reader, saved runs the writer, and entryText and layerText look at what the
// writer produced without going through the reader.
class VintorFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep apart test binaries that run at the same
        // time, as well as the tests within one run.
        dir = fs::temp_directory_path() /
              ("vintorfile-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids come round again, so a folder of the same name may survive from a run that
        // was killed before TearDown. Its files would otherwise mix with this test's.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The pretended memory size belongs to the process, not to the fixture. It is reset after
        // each test here, because a figure as small as the 1 used below would make later loads
        // fail as too big.
        platform::setPhysicalMemoryForTesting(0);
        fs::remove_all(dir);
    }

    fs::path dir;

    // A zip holding document.json with text and the given other entries.
    fs::path zipWith(const std::string& json, std::vector<ZipSource> entries = {}, const char* name = "in.vcpic") {
        // The record is put ahead of the caller's entries, so callers list just the extra ones.
        // The true asks for deflate; entries packed this way show up with zip method 8.
        entries.insert(entries.begin(), ZipSource("document.json", true, std::vector<uint8_t>(json.begin(), json.end())));
        // With the default name, each call in a test writes the same in.vcpic. A path kept from an
        // earlier call therefore leads to the newest zip, not to the one it was returned for.
        fs::path p = dir / name;
        ZipWriter::write(entries, p);
        return p;
    }
    std::shared_ptr<Document> open(const std::string& json, std::vector<ZipSource> entries = {}) {
        return VintorFile::load(zipWith(json, std::move(entries)));
    }
    fs::path saved(const Document& doc, const char* name = "out.vcpic") {
        fs::path p = dir / name;
        VintorFile::save(doc, p);
        return p;
    }
    static std::string entryText(const fs::path& p, const std::string& name) {
        ZipReader zip(p);
        // The second argument caps how many unpacked bytes are accepted, here 1 GiB, far above
        // what these tests write.
        auto bytes = zip.data(name, 1 << 30);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
    }
    // Layer record number index of the written (unsorted) text, without line breaks and indents.
    static std::string layerText(const fs::path& p, size_t index);
    // The load's error message, or "" when it opened.
    std::string failure(const std::string& json, std::vector<ZipSource> entries = {}) {
        // Only a ZipError becomes a message. Any other exception leaves this helper and fails the
        // test, so a load that stops with the wrong type of error is not mistaken for an expected
        // refusal.
        try {
            open(json, std::move(entries));
            return "";
        } catch (const ZipError& e) {
            return e.what();
        }
    }
};

// The JSON text without the writer's line breaks and indents.
std::string compact(const std::string& text) {
    std::string out;
    // Blanks inside a string are data and must stay, so the loop tracks whether it is between
    // quotes. For example {"a b": 1} becomes {"a b":1}.
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            out += c;
            // A backslash takes the next character with it. Without this, the quote in \" would
            // end the string early and blanks would be stripped from the wrong parts of the text.
            if (c == '\\') out += text[++i];
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
            out += c;
        } else if (c != ' ' && c != '\n') {
            // Just the space and the newline are dropped outside strings. A tab or another
            // character passes through and would show up in the comparisons.
            out += c;
        }
    }
    return out;
}

// Works on the text rather than on parsed JSON, because the tests also check the order in which
// keys are written, and parsing would lose it.
std::string VintorFileTest::layerText(const fs::path& p, size_t index) {
    // Split the top-level layer array by brace depth.
    std::string text = compact(entryText(p, "document.json"));
    size_t at = text.find("\"layers\":[");
    if (at == std::string::npos) return "";
    // The marker "layers":[ is 10 characters long, so the scan starts just inside the array, where
    // depth 0 means "between records".
    at += 10;
    std::vector<std::string> records;
    int depth = 0;
    bool inString = false;
    size_t start = 0;
    for (size_t i = at; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Braces and quotes inside a string must not count towards the depth, so an escaped
            // character is skipped whole.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            // An opening bracket met at depth 0 begins a record. Those met deeper, such as a
            // group's children or a blendIf array, merely raise the depth and stay part of the
            // same record.
            if (depth++ == 0) start = i;
        } else if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the layer array itself. For
            // [{"id":1},{"id":2}] the depth runs 0, 1, 0, 1, 0 and the last ] ends the scan with
            // two records.
            if (depth == 0) break;
            if (--depth == 0) records.push_back(text.substr(start, i + 1 - start));
        }
    }
    // An index past the end gives an empty string. Checks that look for a piece of text then fail,
    // but a check that a piece is absent would pass, so the index has to be right there.
    return index < records.size() ? records[index] : "";
}

// A tile entry's bytes: count, background, then (column, row, pixels) records.
std::vector<uint8_t> tileEntry(int32_t count, uint32_t background,
                               const std::vector<std::pair<int32_t, int32_t>>& tiles, uint32_t colour = 0xFF102030) {
    // The count is passed apart from the list of tiles so that tests can write headers that
    // disagree with the records that follow, such as a count of -1 with no tiles.
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &count, 4);
    std::memcpy(out.data() + 4, &background, 4);
    for (auto [c, r] : tiles) {
        size_t at = out.size();
        // One record is 8 bytes of column and row plus 256 x 256 pixels of 4 bytes, 262,144 in
        // all. That makes the 262,152 bytes per tile used in the size checks below.
        out.resize(at + 8 + 262144);
        std::memcpy(out.data() + at, &c, 4);
        std::memcpy(out.data() + at + 4, &r, 4);
        // Each of the 65,536 pixels gets the same colour, so any pixel of the tile can stand for
        // the whole in a check.
        for (size_t i = 0; i < 65536; ++i) std::memcpy(out.data() + at + 8 + 4 * i, &colour, 4);
    }
    return out;
}

// The id also names the layer's plane in the file, px/<id>.bin. Callers set it themselves instead
// of taking it from the document, so they must pick a different one for each layer of a picture.
std::shared_ptr<RasterLayer> rasterWith(int64_t id, uint32_t colour, RectI area) {
    auto layer = std::make_shared<RasterLayer>();
    layer->id = id;
    layer->name = "Layer " + std::to_string(id);
    layer->pixels->fill(area, colour);
    return layer;
}

} // namespace

// File identity

TEST(VintorFileIdentity, ExtensionsAndTypes) {
    // Extensions are matched without regard to case, but otherwise as bare text. A leading dot or
    // a trailing blank makes the name foreign, as the loop below shows.
    EXPECT_TRUE(VintorFile::isOwn("VCPIC"));
    EXPECT_TRUE(VintorFile::isOwn("vinpic"));
    for (const char* other : {".vcpic", "vcpic ", "psd", ""}) EXPECT_FALSE(VintorFile::isOwn(other)) << other;

    // fileExtension is shared by the whole process. The old value is put back at the end of this
    // test; EXPECT checks do not leave the function when they fail, so that line is still reached.
    std::string before = VintorFile::fileExtension;
    VintorFile::fileExtension = "vinpic";
    EXPECT_EQ(VintorFile::fileType(), VintorFile::vinpicType);
    // The two questions differ: with vinpic set, the vcpic type is not its own, yet the extension
    // vcpic still is. With vcpic set, both types are its own.
    EXPECT_FALSE(VintorFile::isOwnType(VintorFile::vcpicType));
    EXPECT_TRUE(VintorFile::isOwn("vcpic"));
    // The setting is not folded to lower case as the argument of isOwn is. "VCPIC" is not equal to
    // "vcpic", so it selects the other type.
    VintorFile::fileExtension = "VCPIC"; // compared exactly
    EXPECT_EQ(VintorFile::fileType(), VintorFile::vinpicType);
    VintorFile::fileExtension = "vcpic";
    EXPECT_EQ(VintorFile::fileType(), VintorFile::vcpicType);
    EXPECT_EQ(VintorFile::ownTypes(), (std::vector<std::string>{VintorFile::vcpicType, VintorFile::vinpicType}));
    EXPECT_TRUE(VintorFile::isOwnType(VintorFile::vinpicType));
    EXPECT_FALSE(VintorFile::isOwnType("public.data"));
    VintorFile::fileExtension = before;
}

TEST(VintorFileBudget, BoundsHoldThePictureAndItsMargin) {
    // Limits are in tiles, not pixels. The last column of a 1,000 pixel wide picture is 999 / 256
    // = 3, and a margin of 64 tiles on both sides gives -64 to 67.
    VintorFile::Budget b(1000, 1000);
    EXPECT_EQ(b.minX, -64);
    EXPECT_EQ(b.maxX, 67);
    EXPECT_EQ(b.maxY, 67);
}

// Tile entries

TEST_F(VintorFileTest, TileEntriesAreWrittenInRowOrderAndReadBack) {
    // A plane can hold no tiles and still have a meaning through its background. It is written as
    // a count of 0 followed by the colour, 8 bytes in all.
    Tiles empty(0xFFFFFFFF);
    Tiles plane(0);
    // The tiles are created out of order on purpose, so the order found in the file must come from
    // the writer. Pixel x = 259 lies in column 1, and x = -1 in column -1, not 0.
    plane.set(256 + 3, 0, 0xFF0000FF);  // column 1, row 0
    plane.set(5, 256 + 1, 0x80FF0000);  // column 0, row 1
    plane.set(-1, -1, 0x11223344);      // column -1, row -1
    plane.set(0, 0, 0xFF00FF00);        // column 0, row 0
    fs::path p = dir / "t.zip";
    ZipWriter::write({VintorFile::tilesSource("e.bin", empty), VintorFile::tilesSource("p.bin", plane)}, p);

    ZipReader zip(p);
    auto bytes = zip.data("e.bin", 100);
    EXPECT_EQ(*bytes, (std::vector<uint8_t>{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    auto whole = zip.data("p.bin", 1 << 30);
    // Four touched tiles make four whole records after the 8 byte header, although just one pixel
    // was set in each.
    ASSERT_EQ(whole->size(), 8 + 4 * 262152u);
    std::vector<std::pair<int32_t, int32_t>> order;
    for (size_t k = 0; k < 4; ++k) {
        int32_t c, r;
        // Record k starts at 8 + 262,152 x k with its column, and its row follows 4 bytes later,
        // hence the 12 in the next copy.
        std::memcpy(&c, whole->data() + 8 + 262152 * k, 4);
        std::memcpy(&r, whole->data() + 12 + 262152 * k, 4);
        order.emplace_back(c, r);
    }
    // Rows come first and columns within a row: row -1, then columns 0 and 1 of row 0, then row 1.
    // A fixed order keeps equal planes equal as bytes.
    EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{-1, -1}, {0, 0}, {1, 0}, {0, 1}}));
    // Pixels little-endian: blue, green, red, alpha.
    size_t first = 16 + 262152 * 2 + 4 * 3;
    // The record at index 2 is column 1, row 0. The 16 skips the file header and the record's own
    // column and row, 8 bytes each, and 4 x 3 reaches the pixel at x = 259, the fourth of that
    // tile.
    EXPECT_EQ(std::vector<uint8_t>(whole->begin() + first, whole->begin() + first + 4),
              (std::vector<uint8_t>{0xFF, 0, 0, 0xFF}));

    // The colour passed here is used when the entry does not exist. This one exists, so its stored
    // background 0 wins over 0x12345678.
    auto back = VintorFile::readTiles(zip, "p.bin", 0x12345678, nullptr);
    EXPECT_EQ(back->count(), 4);
    EXPECT_EQ(back->get(259, 0), 0xFF0000FFu);
    EXPECT_EQ(back->get(5, 257), 0x80FF0000u);
    EXPECT_EQ(back->get(-1, -1), 0x11223344u);
    EXPECT_EQ(back->background(), 0u);
    auto blank = VintorFile::readTiles(zip, "e.bin", 0, nullptr);
    EXPECT_EQ(blank->count(), 0);
    EXPECT_EQ(blank->get(7, 7), 0xFFFFFFFFu);

    VintorFile::Budget budget(10, 10);
    // An absent entry is not an error: it gives an empty plane with the fallback background. Its
    // name still lands in the budget's read set, as an entry that was asked for.
    auto missing = VintorFile::readTiles(zip, "none.bin", 0xFF000000, &budget);
    EXPECT_EQ(missing->background(), 0xFF000000u);
    EXPECT_TRUE(budget.read.count("none.bin"));
}

TEST_F(VintorFileTest, StagesSeeTheRecordBeforeThePlanesAndStopALoad) {
    auto doc = std::make_shared<Document>(600, 300, 200);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc->newId();
    layer->pixels->writeRect(0, 0, testpictures::randomPicture(600, 300, 3));
    doc->add(std::static_pointer_cast<Layer>(layer));
    const fs::path p = saved(*doc);
    const auto plain = VintorFile::load(p);

    // The record's stage comes once, with the final size, before any pixel is read.
    struct Seen {
        int calls = 0;
        int64_t w = 0, h = 0;
        double dpi = 0;
        // Starts at -1 and is set to -1 again when there are no layers, so the 0 expected below
        // can only mean a layer whose plane holds no tiles yet.
        int64_t tiles = -1;
        int64_t previewW = 0;
    } seen;
    VintorFile::Stages stages;
    // The callback runs after document.json has been turned into a Document and before the tile
    // planes are read. Size, dpi and the layer list are usable here, pixels are not.
    stages.recordRead = [&seen](const ZipReader& zip, const Document& read) {
        ++seen.calls;
        seen.w = read.width();
        seen.h = read.height();
        seen.dpi = read.dpi;
        seen.tiles = read.layers.empty() ? -1 : as<RasterLayer>(read.layers[0].get())->pixels->count();
        // The preview can be taken from the same open zip while the load is under way, which lets
        // a caller show something before the planes arrive.
        if (auto preview = VintorFile::readPreview(zip)) seen.previewW = preview->w;
    };
    const auto staged = VintorFile::load(p, MemoryBudget::allowanceFor(platform::physicalMemory()), stages);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.w, 600);
    EXPECT_EQ(seen.h, 300);
    EXPECT_EQ(seen.dpi, 200);
    EXPECT_EQ(seen.tiles, 0);
    // The preview's longer side is held to 512, so the 600 pixel wide picture comes out 512 wide.
    EXPECT_EQ(seen.previewW, 512);
    ASSERT_EQ(staged->layers.size(), plain->layers.size());
    // Compares over the whole canvas, so a plane left half read by the staged load would show.
    const auto a = as<RasterLayer>(staged->layers[0].get())->pixels->readRect(staged->canvas());
    const auto b = as<RasterLayer>(plain->layers[0].get())->pixels->readRect(plain->canvas());
    EXPECT_TRUE(std::equal(a->px, a->px + a->count(), b->px)) << "the same pixels as a plain load";

    // Cancelled at the record's stage, the planes are never read.
    stages.cancel = std::make_shared<CancelToken>();
    // The lambda holds its own reference to the token. Cancelling from inside the callback puts
    // the request exactly between the record and the planes, with no timing involved.
    stages.recordRead = [cancel = stages.cancel](const ZipReader&, const Document&) { cancel->cancel(); };
    // Cancelling surfaces as CancelledError rather than ZipError, so callers can tell a stopped
    // load from a damaged file.
    EXPECT_THROW(VintorFile::load(p, MemoryBudget::allowanceFor(platform::physicalMemory()), stages),
                 CancelledError);
}

TEST_F(VintorFileTest, TileEntryErrors) {
    auto raw = [](std::vector<uint8_t> bytes) { return ZipSource("x.bin", true, std::move(bytes)); };
    // The header promises two tiles, but the second record ends one byte early. A tile that cannot
    // be filled whole makes the entry damaged; it is not padded.
    auto tooShort = tileEntry(2, 0, {{0, 0}, {1, 0}});
    tooShort.pop_back();
    // Holds two records for the same tile, then 5 bytes that belong to no record. Both are
    // tolerated: the count says how much is read, and a repeated position still yields a single
    // tile.
    auto surplus = tileEntry(2, 0, {{0, 0}, {0, 0}}, 0xFFABCDEF);
    surplus.insert(surplus.end(), 5, 7);
    fs::path p = dir / "t.zip";
    // Besides the short entry, neg.bin states a count of -1, and h.bin has 3 bytes where the
    // header alone needs 8. The last has its own wording, because not even a count could be read
    // from it.
    ZipWriter::write({raw(tooShort), ZipSource("neg.bin", false, tileEntry(-1, 0, {})),
                      ZipSource("s.bin", true, surplus), ZipSource("h.bin", false, std::vector<uint8_t>{1, 0, 0})},
                     p);
    ZipReader zip(p);
    auto message = [&](const char* name) {
        try {
            VintorFile::readTiles(zip, name, 0, nullptr);
            return std::string();
        } catch (const ZipError& e) {
            return std::string(e.what());
        }
    };
    EXPECT_EQ(message("x.bin"), "Part of this picture is damaged in the file, so it cannot be opened (x.bin).");
    EXPECT_EQ(message("neg.bin"), "Part of this picture is damaged in the file, so it cannot be opened (neg.bin).");
    EXPECT_EQ(message("h.bin"), "h.bin is cut short.");
    EXPECT_EQ(message("s.bin"), "");
    // Reading again gives one tile for the two records, so the plane's count follows distinct
    // positions and not the number in the header.
    auto plane = VintorFile::readTiles(zip, "s.bin", 0, nullptr);
    EXPECT_EQ(plane->count(), 1); // the later record of a pair wins
    EXPECT_EQ(plane->get(0, 0), 0xFFABCDEFu);
}

TEST_F(VintorFileTest, TileBoundsAndAllowance) {
    platform::setPhysicalMemoryForTesting(1); // 256 tiles
    // 1,000 x 1,000: columns and rows -64 ... 67 are kept.
    auto edge = tileEntry(4, 0, {{-64, 0}, {67, 0}, {-65, 0}, {0, 68}});
    auto doc = open(R"({"width": 1000, "height": 1000, "layers": [{"type": "raster", "id": 1}]})",
                    {ZipSource("px/1.bin", true, edge)});
    auto layer = std::dynamic_pointer_cast<RasterLayer>(doc->layers[0]);
    // Four records go in and two stay. Column -65 and row 68 are each one step outside the range
    // -64 to 67 and are dropped without ending the load.
    EXPECT_EQ(layer->pixels->count(), 2);
    EXPECT_TRUE(layer->pixels->read(-64, 0));
    EXPECT_TRUE(layer->pixels->read(67, 0));
    EXPECT_TRUE(doc->lostOnOpening.has_value()); // dropped tiles mark the file as read in part

    std::vector<std::pair<int32_t, int32_t>> many;
    // Makes 257 distinct tiles, one above the 256 that this memory size allows. The last is column
    // 0, row 16, just below the 16 rows of a 4,096 pixel picture but within the margin, so the
    // refusal comes from the allowance and not from the bounds.
    for (int i = 0; i < 257; ++i) many.emplace_back(i % 16, i / 16);
    EXPECT_EQ(failure(R"({"width": 4096, "height": 4096, "layers": [{"type": "raster", "id": 1}]})",
                      {ZipSource("px/1.bin", true, tileEntry(257, 0, many))}),
              "This picture is too big for the memory this computer has free.");
}

// Loading errors

TEST_F(VintorFileTest, LoadMessages) {
    // An empty message means the picture must open. The last two sizes sit either side of 2^30 =
    // 1,073,741,824 pixels: 300,000 x 3,580 = 1,074,000,000 is refused, while 300,000 x 3,579 =
    // 1,073,700,000 opens. A side may be 300,000 at most and must be a whole number, not text.
    const struct {
        std::string json;
        std::string message;
    } cases[] = {
        {"[1]", "The picture's description (document.json) cannot be read."},
        {"{\"width\": 10", "The picture's description (document.json) cannot be read."},
        {R"({"height": 10})", "The picture's size is missing or impossible."},
        {R"({"width": 0, "height": 10})", "The picture's size is missing or impossible."},
        {R"({"width": 300001, "height": 1})", "The picture's size is missing or impossible."},
        {R"({"width": 12.5, "height": 10})", "The picture's size is missing or impossible."},
        {R"({"width": "10", "height": 10})", "The picture's size is missing or impossible."},
        {R"({"width": 300000, "height": 3580})", "This picture is too big for the memory this computer has free."},
        {R"({"width": 300000, "height": 3579})", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(failure(c.json), c.message) << c.json;

    // A sound zip without document.json is reported as notZip too, the same kind as a file that is
    // no zip at all, since neither is a picture of this format.
    fs::path noDoc = dir / "nodoc.zip";
    ZipWriter::write({ZipSource("a.txt", false, std::vector<uint8_t>{1})}, noDoc);
    // The message contains the app's name, which is shared by the process, so the old one is kept
    // and put back after the check.
    std::string before = VintorFile::appName;
    VintorFile::appName = "Vintorcraft Picture";
    try {
        VintorFile::load(noDoc);
        ADD_FAILURE();
    } catch (const ZipError& e) {
        EXPECT_STREQ(e.what(), "This is not a Vintorcraft Picture file.");
        EXPECT_EQ(e.kind, ZipError::Case::notZip);
    }
    VintorFile::appName = before;
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the load below opens the file.
    std::ofstream(dir / "plain.vcpic") << "not a zip at all, just some words";
    EXPECT_THROW(VintorFile::load(dir / "plain.vcpic"), ZipError);
}

TEST_F(VintorFileTest, AnEntryErrorEndsTheLoad) {
    // A damaged plane ends the whole load with the entry's name, unlike an unusable value in the
    // record, which is left out with a note. Here the mask of layer 3 loses its last 10 bytes.
    auto bad = tileEntry(1, 0, {{0, 0}});
    bad.resize(bad.size() - 10);
    EXPECT_EQ(failure(R"({"width": 10, "height": 10, "layers": [{"type": "raster", "id": 3, "mask": true}]})",
                      {ZipSource("mask/3.bin", true, bad)}),
              "Part of this picture is damaged in the file, so it cannot be opened (mask/3.bin).");
}

// The document record

TEST_F(VintorFileTest, MinimalRecordOpensEmpty) {
    // Width and height are all a record must have. The rest falls back: 72 dpi, no layers and so
    // no active one, and no note, because absent keys are no damage.
    auto doc = open(R"({"width": 30, "height": 20})");
    EXPECT_EQ(doc->width(), 30);
    EXPECT_EQ(doc->height(), 20);
    EXPECT_EQ(doc->dpi, 72);
    EXPECT_TRUE(doc->layers.empty());
    EXPECT_FALSE(doc->active);
    EXPECT_FALSE(doc->lostOnOpening);
    EXPECT_TRUE(doc->keptEntries.empty());
}

// A picture cut short, or one whose description is more than a load reads, is
// refused with a sentence about the picture, not about the parts of its file.
TEST_F(VintorFileTest, ACutOrOversizedPictureIsRefusedInTheUsersWords) {
    Document doc(600, 400, 72);
    auto layer = rasterWith(1, 0xFF336699, {0, 0, 600, 400});
    // Gives neighbouring pixels different colours so that deflate cannot shrink the plane much. A
    // flat fill would pack into far less than the 300,000 bytes needed below.
    for (int64_t y = 0; y < 400; ++y)
        for (int64_t x = 0; x < 600; ++x) layer->pixels->set(x, y, 0xFF000000u | uint32_t(x * 7919 + y * 104729));
    doc.layers.push_back(layer);
    fs::path whole = saved(doc);
    // Guards the test itself: resize_file lengthens a shorter file instead of cutting it, and then
    // nothing would be cut off.
    ASSERT_GT(fs::file_size(whole), 300'000u);
    fs::path cut = dir / "cut.vcpic";
    fs::copy_file(whole, cut);
    // A zip keeps its directory of entries at the end, so cutting the tail loses it. The file is
    // then refused as a whole, not entry by entry.
    fs::resize_file(cut, 300'000);
    try {
        VintorFile::load(cut);
        ADD_FAILURE() << "opened";
    } catch (const ZipError& e) {
        EXPECT_EQ(e.kind, ZipError::Case::notZip);
        EXPECT_STREQ(e.what(), "This file is cut short or damaged, so it cannot be opened.");
    }
    VintorFile::Stages stages;
    // Lowers the limit on document.json to 1 MiB, so a record padded with 2 MiB of text is enough
    // to pass it. The message quotes the limit in force, not a fixed figure.
    stages.limits.descriptionBytes = 1 << 20;
    fs::path big = zipWith(R"({"width": 1, "height": 1, "pad": ")" + std::string(2 << 20, 'x') + R"("})");
    try {
        // Passes a 1 GiB allowance, so memory is not the reason for the refusal; the limit on the
        // description is.
        VintorFile::load(big, int64_t(1) << 30, stages);
        ADD_FAILURE() << "opened";
    } catch (const ZipError& e) {
        EXPECT_STREQ(e.what(), "The picture's description (document.json) is larger than this version can open (at "
                               "most 1 MiB).");
    }
}

// A folder at the name a save writes beside its target stays, and the save says it is in the way.
TEST_F(VintorFileTest, AFolderInTheWayOfTheSaveIsNamed) {
    Document doc(4, 4, 72);
    const fs::path target = dir / "pic.vcpic";
    VintorFile::save(doc, target);
    const auto before = fs::file_size(target);
    // A save writes to its target's name with .saving added and moves that into place afterwards.
    // A folder of that name blocks the write and, unlike a leftover file, is not cleared away, as
    // it may hold the user's files.
    fs::create_directory(dir / "pic.vcpic.saving");
    // Changes the document after the first save, so a second save that got through would be
    // visible as a guide in the reloaded file.
    doc.guides.push_back({true, 2});
    // Both the native save and the plain image writer must give the same sentence, each with its
    // own file name in it.
    for (const auto& attempt : std::vector<std::pair<std::string, std::function<void()>>>{
             {"pic.vcpic", [&] { VintorFile::save(doc, target); }},
             {"pic.png", [&] {
                  fs::create_directory(dir / "pic.png.saving");
                  ImageFiles::writeFile(dir / "pic.png", std::vector<uint8_t>{1, 2, 3});
              }}}) {
        try {
            attempt.second();
            ADD_FAILURE() << "saved";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot write " + attempt.first + ": a folder named " + attempt.first +
                                                 ".saving is in the way. Move or rename it, then save again.");
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "pic.vcpic.saving"));
    EXPECT_EQ(fs::file_size(target), before);
    // The old file still opens and has no guides, so the refused save left its contents alone and
    // not just its size.
    EXPECT_TRUE(VintorFile::load(target)->guides.empty());
}

// Whatever the file holds that the reader cannot use opens left out with a note
// naming it, so a plain Save never writes over it; a key that is absent is no damage.
TEST_F(VintorFileTest, ARecordThatCannotBeReadIsLeftOutWithANote) {
    const std::string group = R"({"type": "group", "id": 1})";
    // Ends in a comma and a blank so that an animation key can follow directly. The animation
    // cases need a layer in the picture for their looks to refer to.
    const std::string layer = R"("layers": [)" + group + "], ";
    // Each row adds root keys to a 4 x 4 picture and says what must remain. Layers, guides,
    // channels and paths that cannot be read are dropped and counted. Frames keep their place: of
    // {"delay": 0.1}, 3 and {"looks": 5}, three frames stay and two open empty, so later frames do
    // not move forward. An animation without frames is simply none, with no note.
    const struct {
        std::string keys;
        std::string note; // "" for none
        size_t layers;
        int64_t frames; // -1: no animation
    } cases[] = {
        {"", "", 0, -1},
        {R"("layers": [], "path": null, "paths": null, "guides": [], "channels": [], "smart": [], "meta": {})", "", 0, -1},
        {layer + R"("animation": {})", "", 1, -1},
        {layer + R"("animation": {"frames": []})", "", 1, -1},
        {R"("layers": [)" + group + ", 5, " + group + "]", "1 layer could not be read and was left out.", 2, -1},
        {R"("layers": [{"type": "group", "id": 1, "children": [)" + group + R"(, "x", null]}])",
         "2 layers could not be read and were left out.", 1, -1},
        {R"("layers": [{"type": "group", "id": 1, "children": 7}])",
         "The layers inside a group could not be read and were left out.", 1, -1},
        {R"("layers": null)", "The picture's layers could not be read and were left out.", 0, -1},
        {R"("layers": {"a": 1})", "The picture's layers could not be read and were left out.", 0, -1},
        {layer + R"("animation": 0)", "The animation could not be read and was left out.", 1, -1},
        {layer + R"("animation": {"frames": {"a": 1}})", "The animation could not be read and was left out.", 1, -1},
        {layer + R"("animation": {"frames": 65536})", "The animation could not be read and was left out.", 1, -1},
        {layer + R"("animation": {"frames": [{"delay": 0.1}, 3, {"looks": 5}]})",
         "2 frames of the animation could not be read and open empty.", 1, 3},
        {layer + R"("animation": {"frames": [{"looks": [[1, 1, 1, 0, 0], [1, 2]]}]})",
         "How layers look in some frames of the animation could not be read (1 look); they were left out.", 1, 1},
        {layer + R"("animation": {"applied": 4, "frames": [{}]})",
         "Where the animation had moved some layers could not be read and was left out.", 1, 1},
        {R"("guides": 3)", "The guides could not be read and were left out.", 0, -1},
        {R"("guides": [{"at": 1}, 2])", "1 guide could not be read and was left out.", 0, -1},
        {R"("channels": {})", "The alpha channels could not be read and were left out.", 0, -1},
        {R"("channels": [{"file": "x"}])", "1 alpha channel could not be read and was left out.", 0, -1},
        {R"("paths": 5)", "The saved paths could not be read and were left out.", 0, -1},
        {R"("paths": [{"name": "a"}])", "1 saved path could not be read and was left out.", 0, -1},
        {R"("path": 5)", "The work path could not be read and was left out.", 0, -1},
        {R"("path": [[1, "x"]])", "Parts of paths that could not be read were left out.", 0, -1},
        {R"("smart": 1)", "The pictures embedded in smart objects could not be read and were left out.", 0, -1},
        {R"("smart": [{"id": ""}])", "1 picture embedded in a smart object could not be read and was left out.", 0, -1},
        {R"("smart": [{"id": "s", "file": 0}])", "Parts of this picture are missing from the file (smart/0.data).", 0, -1},
        {R"("meta": {"a": 1})",
         "Some of the picture's information (its title, author and such) could not be read and was left out.", 0, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        std::string keys = c.keys.empty() ? "" : ", " + c.keys;
        if (keys.ends_with(", ")) keys.resize(keys.size() - 2);
        auto doc = open(R"({"width": 4, "height": 4)" + keys + "}");
        if (c.note.empty()) {
            // The text after << is evaluated only if the check fails, which is when there is a
            // note to dereference.
            EXPECT_FALSE(doc->lostOnOpening) << *doc->lostOnOpening;
        } else {
            ASSERT_TRUE(doc->lostOnOpening);
            // Searches for the sentence instead of comparing the whole note, which may carry more
            // than one sentence.
            EXPECT_NE(doc->lostOnOpening->find(c.note), std::string::npos) << *doc->lostOnOpening;
        }
        EXPECT_EQ(doc->layers.size(), c.layers);
        // No animation is written as -1 because 0 would read as an animation that has no frames.
        EXPECT_EQ(doc->animation ? int64_t(doc->animation->frames.size()) : -1, c.frames);
    }
}

// An animation past what a load keeps is left out with a note naming what it holds.
TEST_F(VintorFileTest, AnAnimationPastTheLooksKeptSaysWhatItHolds) {
    VintorFile::Stages stages;
    // Lowered to 4 so that a handful of looks passes it. The two cases below reach the limit by
    // different routes: looks stored in the file, and looks the frames would take up once opened.
    stages.limits.looks = 4;
    auto opened = [&](const std::string& animation) {
        return VintorFile::load(zipWith(R"({"width": 4, "height": 4, "layers": [{"type": "group", "id": 1}],
            "animation": )" + animation + "}"), int64_t(1) << 30, stages);
    };
    // A single frame with five looks is counted as stored, 5 against 4, even though the picture
    // has just one layer for them to apply to.
    auto doc = opened(R"({"frames": [{"looks": [[1, 1, 1, 0, 0], [2, 1, 1, 0, 0], [3, 1, 1, 0, 0], [4, 1, 1, 0, 0],
        [5, 1, 1, 0, 0]]}]})");
    EXPECT_FALSE(doc->animation);
    EXPECT_EQ(doc->lostOnOpening.value_or(""),
              "The animation was left out: its 1 frame stores 5 layer looks, more than the 4 this version keeps.");
    // These frames store nothing, but a look is counted for each frame and layer: 5 frames x 1
    // layer = 5, again above 4. A small file could otherwise ask for a huge table.
    doc = opened(R"({"frames": [{}, {}, {}, {}, {}]})");
    EXPECT_FALSE(doc->animation);
    EXPECT_EQ(doc->lostOnOpening.value_or(""), "The animation was left out: its 5 frames of 1 layer would take more "
                                               "than the 4 layer looks this version keeps.");
}

TEST_F(VintorFileTest, RootValuesAreCheckedAndClamped) {
    // Numbers out of range move to the nearest limit, 1 or 10,000, while values that are not
    // numbers give the default of 72. Text is not converted, even if it holds digits.
    const struct {
        const char* dpi;
        double expected;
    } dpis[] = {{"0.5", 1}, {"25000", 10000}, {"\"300\"", 72}, {"true", 72}, {"150", 150}};
    for (const auto& c : dpis)
        EXPECT_EQ(open(std::string(R"({"width": 1, "height": 1, "dpi": )") + c.dpi + "}")->dpi, c.expected) << c.dpi;

    // Of the five guides written out here, two are usable: 400,000, which is clamped to 300,000,
    // and -5.5, whose absent "v" reads as false. The others lack a numeric position. With the
    // 1,000 added below the list has 1,005 items.
    std::string guides = R"({"width": 1, "height": 1, "guides": [{"v": true, "at": 400000}, {"at": true}, {"v": 1},
        {"at": -5.5}, 7)";
    for (int i = 0; i < 1000; ++i) guides += R"(, {"at": 1})";
    guides += "]}";
    auto doc = open(guides);
    ASSERT_EQ(doc->guides.size(), 997u); // three of the first 1,000 are unusable, 1,001st on are left
    EXPECT_EQ(doc->guides[0], (Guide{true, 300000}));
    EXPECT_EQ(doc->guides[1], (Guide{false, -5.5}));
    EXPECT_TRUE(doc->lostOnOpening);

    doc = open(R"({"width": 1, "height": 1, "meta": {"b": "2", "a": "1", "n": 3}, "format": 99, "app": 7})");
    // Text values of meta are kept and the number under "n" is dropped, without losing the rest of
    // the map.
    EXPECT_EQ(doc->meta, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));
    // "format" and "app" are keys the writer produces itself, so odd values in them are not
    // carried along as unknown keys; a save would otherwise write them twice.
    EXPECT_TRUE(doc->keptJSON.empty());
}

TEST_F(VintorFileTest, PathsKeepTheirFilePositions) {
    // Just the first figure is usable: the second holds text, the third a number out of range and
    // the last is no array. Each bad figure is dropped by itself and the path stays.
    std::string figures = "[[0, 1, 2, 3, 4, 5, 6, 0], [1, \"x\"], [1, 1e8], 5]";
    auto doc = open(R"({"width": 1, "height": 1, "path": [], "paths": [{"name": "no figures"},
        {"name": "", "figures": )" + figures + R"(}, {"figures": []}], "activePath": 1})");
    ASSERT_EQ(doc->paths.size(), 2u);
    EXPECT_EQ(doc->paths[0].name, "");
    EXPECT_EQ(doc->paths[0].data, (PathData{{0, 1, 2, 3, 4, 5, 6, 0}}));
    // An unnamed path takes its number from its place among the paths that were kept, so the third
    // record in the file becomes "Path 2".
    EXPECT_EQ(doc->paths[1].name, "Path 2");
    // The stored activePath counts positions in the file. Record 0 has no figures and is dropped,
    // so the stored 1 must become index 0, or the wrong path would open as the active one.
    EXPECT_EQ(doc->activePath, 0);
    EXPECT_EQ(doc->workPath(), doc->paths[0].data);

    doc = open(R"({"width": 1, "height": 1, "paths": [{"name": "x"}, {"figures": []}], "activePath": 0})");
    // When the active path itself was dropped, none is active. Leaving 0 would silently select its
    // neighbour.
    EXPECT_EQ(doc->activePath, -1);

    // Left without its closing brackets so that one text serves both cases. 700,001 numbers in a
    // figure are still read whole; adding one more drops the figure and leaves a note.
    std::string big = "[[";
    for (int i = 0; i < 700'001; ++i) big += i ? ",0" : "0";
    doc = open(R"({"width": 1, "height": 1, "path": )" + big + "]]}");
    ASSERT_TRUE(doc->workPath());
    EXPECT_EQ((*doc->workPath())[0].size(), 700'001u);
    EXPECT_FALSE(doc->lostOnOpening);
    doc = open(R"({"width": 1, "height": 1, "path": )" + big + ",0]]}");
    EXPECT_FALSE(doc->workPath());
    EXPECT_TRUE(doc->lostOnOpening);
}

TEST_F(VintorFileTest, ChannelsAndTheirEntries) {
    // The list mixes a shared entry, two file numbers out of range (1000 and -1) and a name that
    // is not text. With the 60 repeated records it has 65 items.
    std::string list = R"([{"name": "", "file": 0}, {"name": "Mask", "file": 0}, {"file": 1000}, {"file": -1},
        {"name": 5, "file": 1})";
    for (int i = 0; i < 60; ++i) list += R"(, {"file": 2})";
    list += "]";
    auto doc = open(R"({"width": 300, "height": 300, "channels": )" + list + "}",
                    {ZipSource("channel/0.bin", true, tileEntry(1, 0xFF000000, {{1, 1}}, 0xFFFFFFFF))});
    // The limit applies to records looked at, not to channels kept: 53 records less the two with
    // bad numbers leave 51, and the skipped ones are not made up for from further down.
    ASSERT_EQ(doc->channels.size(), 51u); // 53 looked at, two skipped
    EXPECT_EQ(doc->channels[0]->name, "Alpha 1");
    EXPECT_EQ(doc->channels[1]->name, "Mask");
    EXPECT_EQ(doc->channels[2]->name, "Alpha 3");
    // The one tile stored is column 1, row 1, which covers pixels 256 to 511 both ways, so 257,
    // 257 lies inside it.
    EXPECT_EQ(doc->channels[0]->pixels->get(257, 257), 0xFFFFFFFFu);
    EXPECT_EQ(doc->channels[1]->pixels->get(257, 257), 0xFFFFFFFFu); // the same entry, read once
    // No channel/1.bin was packed. The channel still opens, with a plane of opaque black. Its
    // number counts the kept channels, hence "Alpha 3" although it is the fifth record.
    EXPECT_EQ(doc->channels[2]->pixels->get(0, 0), 0xFF000000u);
    EXPECT_TRUE(doc->lostOnOpening); // beyond the 53rd
    // Two channels that name the same entry start out with the same tiles. Painting in one must
    // copy the tile first, or the other channel would change with it.
    doc->channels[1]->pixels->set(257, 257, 0);
    EXPECT_EQ(doc->channels[0]->pixels->get(257, 257), 0xFFFFFFFFu); // shared copy-on-write
}

TEST_F(VintorFileTest, KeptRootKeysAndEntriesComeBack) {
    auto doc = open(R"({"width": 7, "height": 5, "zeta": [1, {"b": 2, "a": 1}], "Width": 9, "alpha": "x"})",
                    {ZipSource("notes/readme.txt", true, std::vector<uint8_t>{'h', 'i'}),
                     ZipSource("px/7.bin", true, tileEntry(0, 0, {})), ZipSource("folder/", false, std::vector<uint8_t>{})});
    // "Width" is kept while loading because it differs from "width" in case. The save drops it, as
    // the text expected below shows: two keys that differ only in case would be ambiguous.
    EXPECT_EQ(doc->keptJSON.size(), 3u);
    EXPECT_EQ(doc->keptEntries.size(), 2u);
    // A name ending in a slash marks a folder in a zip and has no bytes to keep.
    EXPECT_FALSE(doc->keptEntries.count("folder/"));
    fs::path p = saved(*doc);
    // The writer's own keys come first in a fixed order, then the kept ones sorted by name. Keys
    // inside a kept object are sorted too, so {"b": 2, "a": 1} comes back as {"a":1,"b":2}.
    EXPECT_EQ(compact(entryText(p, "document.json")),
              R"({"format":1,"app":")" + VintorFile::appName +
                  R"(","width":7,"height":5,"dpi":72,"active":0,"guides":[],"path":null,"paths":null,)"
                  R"("activePath":-1,"layers":[],"alpha":"x","zeta":[1,{"a":1,"b":2}]})");
    EXPECT_EQ(entryText(p, "notes/readme.txt"), "hi");

    ZipReader zip(p);
    std::vector<std::string> names = zip.order();
    EXPECT_EQ(names, (std::vector<std::string>{"document.json", "preview.png", "notes/readme.txt", "px/7.bin"}));
    // Method 0 is stored and 8 is deflate. A PNG is compressed already, so packing it again would
    // gain next to nothing.
    EXPECT_EQ(zip.entries().at("preview.png").method, 0);
    EXPECT_EQ(zip.entries().at("notes/readme.txt").method, 8);

    // A kept entry named like one the save writes is left out.
    auto layer = rasterWith(7, 0xFF00FF00, {0, 0, 3, 3});
    doc->layers.push_back(layer);
    ZipReader again(saved(*doc, "again.vcpic"));
    auto px = again.data("px/7.bin", 1 << 30);
    // The kept px/7.bin was a bare 8 byte header. Getting one full tile back shows that the
    // layer's own plane took the name; two entries of one name would leave it open which of them a
    // reader uses.
    EXPECT_EQ(px->size(), 8 + 262152u);
    // Saving never changes what is kept.
    EXPECT_EQ(doc->keptEntries.size(), 2u);
}

// Layer records

TEST_F(VintorFileTest, RasterLayerRecordIsWrittenInOrderAndReadBack) {
    Document doc(600, 400, 300);
    auto layer = rasterWith(4, 0xFF336699, {10, 10, 300, 20});
    layer->name = "Sky";
    layer->opacity = 0.5;
    layer->blend = BlendMode::colorBurn;
    layer->lockAlpha = true;
    layer->reference = true;
    layer->fill = 0.999;
    layer->link = 3;
    layer->clip = true;
    layer->maskEnabled = false;
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFF);
    layer->mask->fill({0, 0, 5, 5}, 0xFF000000);
    layer->frame = std::make_shared<FrameSpec>();
    *layer->frame = {1.5, 2, 30, 40, true, true, 0xFF00FF00};
    layer->blendIf = std::make_shared<BlendRanges>();
    // Fills the third group of four in the list of 32 numbers, positions 8 to 11. The other seven
    // groups stay at the neutral 0, 0, 255, 255, which makes a shift in the written order visible.
    layer->blendIf->set(1, false, 10, 20, 200, 250);
    layer->depth = std::make_shared<Tiles>(0);
    layer->depth->set(1, 1, 0x7F000000);
    doc.layers.push_back(layer);
    doc.active = layer;
    fs::path p = saved(doc);

    std::string text = layerText(p, 0);
    std::string blendIf = "[0,0,255,255,0,0,255,255,10,20,200,250,0,0,255,255,0,0,255,255,0,0,255,255,0,0,255,255,0,0,"
                          "255,255]";
    // Compares the whole record as text, since the key order is part of what the writer promises.
    // The frame's colour is written as a plain unsigned number: 0xFF00FF00 is 4278255360. Planes
    // appear just as "mask":true and "depth":true; their names follow from the id.
    EXPECT_EQ(text, R"({"type":"raster","id":4,"name":"Sky","visible":true,"opacity":0.5,"blend":"ColorBurn",)"
                    R"("clip":true,"lockAlpha":true,"lockPixels":false,"lockMove":false,"maskEnabled":false,)"
                    R"("reference":true,"fill":0.999,"blendIf":)" +
                        blendIf +
                        R"(,"link":3,"frame":{"x":1.5,"y":2,"w":30,"h":40,"ellipse":true,"artboard":true,)"
                        R"("back":4278255360},"mask":true,"depth":true})");
    ZipReader zip(p);
    // Planes are written ahead of document.json, and the preview comes last. A layer's own entries
    // go in the order mask, pixels, depth.
    EXPECT_EQ(zip.order(), (std::vector<std::string>{"mask/4.bin", "px/4.bin", "depth/4.bin", "document.json",
                                                     "preview.png"}));

    auto back = VintorFile::load(p);
    EXPECT_EQ(back->dpi, 300);
    auto read = std::dynamic_pointer_cast<RasterLayer>(back->layers.at(0));
    ASSERT_TRUE(read);
    const Layer& readLayer = *read;
    // dynamic_pointer_cast also accepts classes derived from RasterLayer, so the exact type is
    // compared to make sure a plain raster record opens as nothing more special.
    EXPECT_TRUE(typeid(readLayer) == typeid(RasterLayer));
    EXPECT_EQ(back->active, read);
    EXPECT_EQ(read->name, "Sky");
    EXPECT_EQ(read->opacity, 0.5);
    EXPECT_EQ(read->blend, BlendMode::colorBurn);
    EXPECT_TRUE(read->lockAlpha && read->reference && read->clip && !read->maskEnabled);
    EXPECT_EQ(read->fill, 0.999);
    EXPECT_EQ(read->link, 3);
    EXPECT_FALSE(read->frame->artboard); // only groups are artboards
    EXPECT_EQ(read->frame->back, 0xFF00FF00u);
    EXPECT_EQ(read->blendIf->v, layer->blendIf->v);
    // Reads both planes over the whole canvas, so pixels outside the filled area are compared as
    // well as those inside it.
    EXPECT_EQ(read->pixels->readRect({0, 0, 600, 400})->pixels(), layer->pixels->readRect({0, 0, 600, 400})->pixels());
    EXPECT_EQ(read->pixels->get(20, 15), 0xFF336699u);
    EXPECT_EQ(read->mask->get(2, 2), 0xFF000000u);
    EXPECT_EQ(read->mask->get(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(read->depth->get(1, 1), 0x7F000000u);
    EXPECT_FALSE(back->lostOnOpening);
}

TEST_F(VintorFileTest, CommonKeysAreCheckedOnReading) {
    // Each value is judged by itself, and a bad one costs that value and not its layer. Opacity
    // and fill are clamped to 0 to 1. A link of 1,000,000 becomes 0, the same as no link.
    // PassThrough belongs to groups, so on a raster layer it becomes normal.
    auto doc = open(R"({"width": 10, "height": 10, "layers": [
        {"type": "raster", "id": 1, "opacity": 1.5, "blend": "PassThrough", "link": 1000000, "fill": -2,
         "frame": {"x": 0, "y": 0, "w": 0, "h": 5}, "blendIf": [0, 0, 255]},
        {"type": "raster", "id": 2, "opacity": -1, "blend": "screen", "link": 0,
         "frame": {"y": 0, "w": 5, "h": 5, "back": -1},
         "blendIf": [0,0,255,255, 0,0,255,255, 0,0,255,255, 0,0,255,255, 0,0,255,255, 0,0,255,255, 0,0,255,255, 0,0,255,255]},
        {"type": "group", "id": 3, "fill": 0.5, "frame": {"x": 1, "y": 2, "w": 3, "h": 4, "artboard": true, "back": 4294967296}},
        {"type": "raster", "id": 4, "depth": true, "Opacity": 0.2, "extra": {"k": [1]}}]})");
    ASSERT_EQ(doc->layers.size(), 4u);
    const auto& a = *doc->layers[0];
    EXPECT_EQ(a.opacity, 1);
    EXPECT_EQ(a.blend, BlendMode::normal);
    EXPECT_EQ(a.link, 0);
    EXPECT_EQ(a.fill, 0);
    EXPECT_FALSE(a.frame);
    EXPECT_FALSE(a.blendIf);
    const auto& b = *doc->layers[1];
    EXPECT_EQ(b.opacity, 0);
    EXPECT_EQ(b.blend, BlendMode::screen);
    // This frame has no "x" and is dropped, as the zero width one above was. Its blendIf is well
    // formed but neutral throughout, which is stored as having none.
    EXPECT_FALSE(b.frame);
    EXPECT_FALSE(b.blendIf);
    const auto& g = *doc->layers[2];
    // A group without a blend mode defaults to pass through, where a raster layer defaults to
    // normal. The group's stored fill of 0.5 is not used and stays 1.
    EXPECT_EQ(g.blend, BlendMode::passThrough);
    EXPECT_EQ(g.fill, 1);
    ASSERT_TRUE(g.frame);
    EXPECT_TRUE(g.frame->artboard);
    // 4294967296 is 2^32, one more than a 32 bit colour can hold. It reads as 0 instead of
    // wrapping round.
    EXPECT_EQ(g.frame->back, 0u);
    auto d = std::dynamic_pointer_cast<RasterLayer>(doc->layers[3]);
    ASSERT_TRUE(d->depth); // no entry: an empty plane, so the next save writes no depth
    EXPECT_EQ(d->depth->count(), 0);
    // The record names no active layer, so the last in the list becomes active.
    EXPECT_EQ(doc->active, doc->layers[3]);

    // Kept keys come after the writer's own, in key order; one equal to "opacity" but for case is dropped.
    std::string text = layerText(saved(*doc), 3);
    EXPECT_EQ(text.find("depth"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("maskEnabled":true,"extra":{"k":[1]}})"), std::string::npos) << text;
    EXPECT_EQ(text.find("Opacity"), std::string::npos);
}

TEST_F(VintorFileTest, IdsAreKeptOrRenumbered) {
    auto doc = open(R"({"width": 10, "height": 10, "active": 5, "layers": [
        {"type": "raster", "id": 5, "name": "first"}, {"type": "raster", "id": 5, "name": "second"},
        {"type": "raster", "id": 0}, {"type": "raster", "id": -3}, {"type": "raster", "id": 10000001},
        {"type": "raster", "id": 2.5}, {"type": "raster", "id": 10000000}]})",
                    {ZipSource("px/5.bin", true, tileEntry(1, 0, {{0, 0}}, 0xFFAA0000))});
    std::vector<int64_t> ids;
    for (const auto& l : doc->layers) ids.push_back(l->id);
    // Usable ids are whole numbers from 1 to 10,000,000, and the first layer to use one keeps it.
    // The others are numbered on from the highest usable id in file order, so the second 5 becomes
    // 10,000,001 and the stored 10,000,001 becomes 10,000,004.
    EXPECT_EQ(ids, (std::vector<int64_t>{5, 10000001, 10000002, 10000003, 10000004, 10000005, 10000000}));
    // Ids compare as stored: the upper of the two layers stored as 5 is met first.
    EXPECT_EQ(doc->active->name, "second");
    // Entries are looked up by the id as stored, not the new one, so both layers stored as 5 find
    // px/5.bin and have its pixels.
    for (int i : {0, 1})
        EXPECT_EQ(std::dynamic_pointer_cast<RasterLayer>(doc->layers[size_t(i)])->pixels->get(3, 3), 0xFFAA0000u);
    // Five layers were renumbered from 10,000,001 to 10,000,005, and the next id handed out must
    // lie above them all.
    EXPECT_EQ(doc->nextId, 10000006);
}

TEST_F(VintorFileTest, KeptLayersKeepTheirKeysAndEntriesThroughRenumbering) {
    auto doc = open(R"({"width": 10, "height": 10, "layers": [
        {"id": 9, "name": "no type", "z": 1, "opacity": 0.5},
        {"type": "raster", "id": 9},
        {"type": "hologram", "id": 9, "mask": true, "beams": [1, 2]}]})",
                    {ZipSource("px/9.bin", true, tileEntry(1, 0, {{0, 0}}, 0xFF0000AA)),
                     ZipSource("depth/9.bin", true, std::vector<uint8_t>{1, 2, 3}),
                     ZipSource("mask/9.bin", true, tileEntry(0, 0xFF000000, {}))});
    // A record whose type is absent or not known is kept as a KeptLayer instead of being dropped.
    // It keeps its place in the list, its own keys and the entries named by its id.
    auto unknown = std::dynamic_pointer_cast<KeptLayer>(doc->layers[0]);
    auto holo = std::dynamic_pointer_cast<KeptLayer>(doc->layers[2]);
    ASSERT_TRUE(unknown && holo);
    EXPECT_EQ(unknown->type, "unknown");
    EXPECT_EQ(holo->type, "hologram");
    EXPECT_EQ(unknown->id, 9);
    // Three layers share the stored id 9, and the first keeps it. The others get new numbers, so
    // the entries they own have to move to new names when saving.
    EXPECT_NE(holo->id, 9);
    EXPECT_EQ(holo->mask->background(), 0xFF000000u);
    EXPECT_TRUE(doc->keptEntries.empty()); // every entry belongs to a layer

    fs::path p = saved(*doc);
    std::string holoId = std::to_string(holo->id);
    ZipReader zip(p);
    // The bytes stored under id 9 are written for both kept layers, once for each id. Losing the
    // link between the new id and the old names would leave the renumbered layer without its depth
    // entry.
    for (const std::string& name : std::vector<std::string>{"px/9.bin", "depth/9.bin", "px/" + holoId + ".bin", "depth/" + holoId + ".bin",
                             "mask/" + holoId + ".bin"})
        EXPECT_TRUE(zip.entries().count(name)) << name;
    EXPECT_EQ(entryText(p, "depth/" + holoId + ".bin"), std::string("\1\2\3"));
    // Common keys such as name and opacity are read and written anew, with defaults filled in. "z"
    // is unknown and goes behind them as it was. The absent type is written as "unknown".
    EXPECT_EQ(layerText(p, 0),
              R"({"type":"unknown","id":9,"name":"no type","visible":true,"opacity":0.5,"blend":"Normal",)"
              R"("clip":false,"lockAlpha":false,"lockPixels":false,"lockMove":false,"maskEnabled":true,"z":1})");
    EXPECT_NE(layerText(p, 2).find(R"("mask":true,"beams":[1,2]})"), std::string::npos);

    auto back = VintorFile::load(p);
    auto holo2 = std::dynamic_pointer_cast<KeptLayer>(back->layers[2]);
    EXPECT_EQ(holo2->id, holo->id);
    EXPECT_EQ(*holo2->entries.at("depth"), (Bytes{1, 2, 3}));
}

TEST_F(VintorFileTest, NestingLimits) {
    // Groups nested so that the deepest group is at level `depth`.
    auto nested = [](int depth, bool leaf) {
        // The top group is level 0 and each turn of the loop adds one level below it, so the last
        // group sits at level depth and a leaf one deeper. Group ids run from 1 to depth + 1, well
        // below the leaf's 1000.
        auto top = std::make_shared<GroupLayer>();
        auto g = top;
        for (int level = 1; level <= depth; ++level) {
            auto child = std::make_shared<GroupLayer>();
            child->id = level + 1;
            g->children.push_back(child);
            g = child;
        }
        top->id = 1;
        if (leaf) {
            auto r = std::make_shared<RasterLayer>();
            r->id = 1000;
            g->children.push_back(r);
        }
        return top;
    };
    Document doc(4, 4);
    doc.layers.push_back(nested(63, true)); // its raster is at level 64
    auto back = VintorFile::load(saved(doc));
    EXPECT_FALSE(back->lostOnOpening);
    EXPECT_TRUE(back->find(1000));

    Document deep(4, 4);
    deep.layers.push_back(nested(64, false)); // an empty group at 64 is fine
    EXPECT_NO_THROW(saved(deep));
    // Puts a raster inside the group at level 64, which makes it 65 deep. The save counts what the
    // reader would count and refuses before it replaces anything, so no file is written that would
    // not open whole.
    deep.layers[0] = nested(64, true);
    fs::path target = dir / "deep.vcpic";
    // Any old content will do here: the point is that a refused save leaves these three bytes as
    // they were.
    std::ofstream(target) << "old";
    try {
        VintorFile::save(deep, target);
        ADD_FAILURE();
    } catch (const ZipError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "The picture was not saved (the file would not open again): layers sit at most 64 groups deep, "
                  "and some of this picture's sit 65 deep. Ungroup some of the groups inside groups, then save "
                  "again.");
    }
    std::ifstream in(target);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(old, "old");
    EXPECT_FALSE(fs::exists(dir / "deep.vcpic.saving"));

    // Reading: a record at level 65 is dropped, and the file counts as read in part.
    auto chain = [](int levels) {
        // Nests the given number of groups around one raster. With 64 the groups take levels 0 to
        // 63 and the raster level 64, the deepest that is read. With 65 the raster is too deep.
        std::string json;
        for (int i = 0; i < levels; ++i) json += R"({"type": "group", "id": )" + std::to_string(i + 1) + R"(, "children": [)";
        json += R"({"type": "raster", "id": 999})";
        for (int i = 0; i < levels; ++i) json += "]}";
        return R"({"width": 4, "height": 4, "layers": [)" + json + "]}";
    };
    auto ok = open(chain(64), {ZipSource("px/999.bin", true, tileEntry(0, 0, {}))}); // the raster at level 64
    EXPECT_TRUE(ok->find(999));
    EXPECT_FALSE(ok->lostOnOpening);
    auto cut = open(chain(65));
    EXPECT_FALSE(cut->find(999));
    // Group 65 sits at level 64 and stays, emptied of its child. Dropping the record costs that
    // layer and a note, not the branch above it.
    EXPECT_TRUE(cut->find(65));
    EXPECT_TRUE(cut->lostOnOpening);
}

TEST_F(VintorFileTest, TextShapeAndEffectsRecordsKeepUnknownKeys) {
    auto doc = open(R"({"width": 10, "height": 10, "layers": [
        {"type": "text", "id": 1, "text": {"Text": "Hi", "Size": 9000, "Glow": 2},
         "photoshop": "AAEC", "photoshopRead": {"Text": "Ho", "zz": true}, "editNotes": [1, "kept"],
         "effects": {"dropshadow": {"Size": 4, "Mood": "calm"}, "Stroke": true, "Wild": 1}},
        {"type": "text", "id": 2, "photoshop": "not base64!", "photoshopRead": {}},
        {"type": "shape", "id": 3, "shape": {"Kind": "ellipse", "W": -500, "Texture": "rough"}}]})");
    auto text = std::dynamic_pointer_cast<TextLayer>(doc->layers[0]);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text->text, "Hi");
    // Size is clamped from 9000 to 5000, while the unknown "Glow" beside it is carried along until
    // the next save.
    EXPECT_EQ(text->text->size, 5000);
    // The block is base64: AAEC stands for the bytes 0, 1, 2.
    EXPECT_EQ(*text->photoshop, (Bytes{0, 1, 2}));
    EXPECT_EQ(text->photoshopRead->text, "Ho");
    // The list holds a number and a text, and just the text is kept.
    EXPECT_EQ(text->editNotes, (std::vector<std::string>{"kept"}));
    // Effect names are matched without regard to case, so "dropshadow" is understood here. The
    // save writes it in its own spelling, which is why the old spelling must be gone from the text
    // below.
    ASSERT_TRUE(text->effects && text->effects->dropShadow);
    EXPECT_EQ(text->effects->dropShadow->size, 4);
    // "Stroke" is true where an object is needed, so there is no stroke. As a known name it is not
    // kept as an unknown key either.
    EXPECT_FALSE(text->effects->stroke);
    auto bad = std::dynamic_pointer_cast<TextLayer>(doc->layers[1]);
    // When the block is not valid base64, the photoshopRead that goes with it is dropped as well,
    // although it is a proper object.
    EXPECT_FALSE(bad->photoshop || bad->photoshopRead);
    auto shape = std::dynamic_pointer_cast<ShapeLayer>(doc->layers[2]);
    EXPECT_EQ(shape->shape->kind, ShapeKind::ellipse);
    EXPECT_EQ(shape->shape->w, -500);

    fs::path p = saved(*doc);
    std::string t = layerText(p, 0);
    // Unknown keys return inside the object they came from, behind the writer's last own key
    // there. The same holds for photoshopRead, the drop shadow and the shape.
    EXPECT_NE(t.find(R"("Vertical":false,"Glow":2})"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("photoshop":"AAEC","photoshopRead":{"Text":"Ho",)"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("Vertical":false,"zz":true})"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("editNotes":["kept"])"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("KnockOut":true,"Mood":"calm"})"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("Wild":1})"), std::string::npos) << t;
    EXPECT_EQ(t.find("dropshadow"), std::string::npos) << t;
    EXPECT_EQ(t.find(R"("Stroke")"), std::string::npos) << t;
    std::string s = layerText(p, 2);
    EXPECT_NE(s.find(R"("Mirror":false,"Texture":"rough"})"), std::string::npos) << s;
}

TEST_F(VintorFileTest, SmartObjectLayersShareTheirSource) {
    Document doc(50, 50);
    auto source = std::make_shared<SmartSource>();
    source->id = "src-1";
    source->fileName = "logo.png";
    source->fileType = "PNGf";
    source->data = {9, 8, 7, 6};
    source->photoshopHead = Bytes{1};
    source->photoshopTail = Bytes{2, 2};
    // Both layers point at one source object. It has to be written once and referred to by its id,
    // or an embedded picture would take space for each layer that shows it.
    for (int64_t id : {1, 2}) {
        auto smart = std::make_shared<SmartObjectLayer>(source);
        smart->id = id;
        smart->corners = {0, 0, 10, 0, 10, 10, 0, 10};
        smart->photoshop.push_back({"SoLd", std::make_shared<const Bytes>(Bytes{1, 2, 3, 4})});
        doc.layers.push_back(smart);
    }
    fs::path p = saved(doc);
    std::string text = compact(entryText(p, "document.json"));
    // "file":0 is the number in smart/0.data, smart/0.head and smart/0.tail. The layer's record
    // carries just the id "src-1", its corners as four x, y pairs, and its own blocks in base64.
    EXPECT_NE(text.find(R"("smart":[{"id":"src-1","name":"logo.png","type":"PNGf","w":0,"h":0,"page":1,"crop":-1,"file":0}]})"),
              std::string::npos) << text;
    EXPECT_NE(layerText(p, 0).find(R"("smart":{"source":"src-1","corners":[0,0,10,0,10,10,0,10],"warped":false,)"
                                   R"("photoshop":[{"key":"SoLd","data":"AQIDBA=="}],"filtersOn":true,"filters":[]}})"),
              std::string::npos);
    EXPECT_EQ(ZipReader(p).order(),
              (std::vector<std::string>{"px/1.bin", "px/2.bin", "smart/0.data", "smart/0.head", "smart/0.tail",
                                        "document.json", "preview.png"}));

    auto back = VintorFile::load(p);
    auto a = std::dynamic_pointer_cast<SmartObjectLayer>(back->layers[0]);
    auto b = std::dynamic_pointer_cast<SmartObjectLayer>(back->layers[1]);
    ASSERT_TRUE(a && b);
    // Compares pointers, not contents: after loading, the two layers share one source again.
    EXPECT_EQ(a->source, b->source);
    EXPECT_EQ(a->source->data, (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(a->source->photoshopTail, (Bytes{2, 2}));
    EXPECT_EQ(*a->photoshop.at(0).data, (Bytes{1, 2, 3, 4}));
    // The source's data, head and tail entries were all claimed while loading. Had they stayed
    // among the kept entries, they would be carried twice.
    EXPECT_TRUE(back->keptEntries.empty());
}

TEST_F(VintorFileTest, UnusableSmartRecordsReadAsRasterLayers) {
    // Source "s" has a page below the lowest and a crop above the highest, which are clamped and
    // not refused. Source "gone" names smart/1.data, which is not in the zip.
    std::string smart = R"("smart": [{"id": "s", "file": 0, "page": 0, "crop": 9}, {"id": "gone", "file": 1}])";
    // Corners are usable if there are exactly eight numbers within range; the rows below try
    // seven, nine, a text and 2e7. A layer with unusable corners or source falls back to its
    // raster pixels.
    auto layer = [](const char* source, const char* corners) {
        return std::string(R"({"type": "raster", "id": 1, "smart": {"source": ")") + source + R"(", "corners": )" +
               corners + R"(, "filters": [{"id": "nosuchfilter", "v": []}]}})";
    };
    const struct {
        std::string record;
        bool smart;
    } cases[] = {
        {layer("s", "[0,0,1,0,1,1,0,1]"), true},
        {layer("gone", "[0,0,1,0,1,1,0,1]"), false},
        {layer("s", "[0,0,1,0,1,1,0]"), false},
        {layer("s", "[0,0,1,0,1,1,0,1,2]"), false},
        {layer("s", "[0,0,1,0,1,1,0,\"x\"]"), false},
        {layer("s", "[0,0,1,0,1,1,0,2e7]"), false},
    };
    for (const auto& c : cases) {
        auto doc = open(R"({"width": 10, "height": 10, )" + smart + R"(, "layers": [)" + c.record + "]}",
                        {ZipSource("smart/0.data", true, std::vector<uint8_t>{1})});
        // The cast gives null for a plain raster layer, so the same line answers both outcomes.
        auto s = std::dynamic_pointer_cast<SmartObjectLayer>(doc->layers[0]);
        EXPECT_EQ(bool(s), c.smart) << c.record;
        if (s) {
            EXPECT_EQ(s->source->page, 1);
            EXPECT_EQ(s->source->crop, 5);
            EXPECT_TRUE(s->filters.empty());
            EXPECT_TRUE(doc->lostOnOpening); // a filter this build cannot run was left out
        } else {
            // Once the layer has opened as a raster, saving writes it as one, without the smart
            // record.
            EXPECT_EQ(layerText(saved(*doc), 0).find("smart"), std::string::npos);
        }
    }
}

TEST_F(VintorFileTest, AdjustmentLayersOfUnknownKindsComeBackUnchanged) {
    auto doc = open(R"({"width": 10, "height": 10, "layers": [
        {"type": "adjust", "id": 4, "adjust": {"kind": "warpdrive", "v": [1, 2], "lut": {"entry": "lut/4.bin"}}}]})",
                    {ZipSource("lut/4.bin", true, std::vector<uint8_t>{5, 5})});
    // An adjust record of an unregistered kind cannot be applied, so it is held as a KeptLayer
    // under its own type. Its table entry goes back under the same name because the layer kept its
    // id, and the reference inside the record still fits.
    auto kept = std::dynamic_pointer_cast<KeptLayer>(doc->layers[0]);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->type, "adjust");
    fs::path p = saved(*doc);
    EXPECT_NE(layerText(p, 0).find(R"("adjust":{"kind":"warpdrive","lut":{"entry":"lut/4.bin"},"v":[1,2]})"),
              std::string::npos);
    EXPECT_EQ(entryText(p, "lut/4.bin"), std::string("\5\5"));
}

TEST_F(VintorFileTest, WholeDocumentRoundTrip) {
    Document doc(700, 500, 240);
    auto bottom = rasterWith(1, 0xFFFF0000, {0, 0, 700, 500});
    auto group = std::make_shared<GroupLayer>();
    group->id = 2;
    group->name = "Group";
    group->expanded = false;
    // The pixel at -250, -250 is checked after loading: layers keep what lies outside the canvas,
    // and a save must not crop it.
    auto inner = rasterWith(3, 0x8000FF00, {-300, -300, 200, 200}); // partly off the canvas
    inner->effects = std::make_shared<LayerEffects>();
    inner->effects->stroke = std::make_shared<StrokeFx>();
    group->children.push_back(inner);
    auto shape = std::make_shared<ShapeLayer>();
    shape->id = 4;
    shape->shape->kind = ShapeKind::star;
    group->children.push_back(shape);
    auto text = std::make_shared<TextLayer>();
    text->id = 5;
    text->text->text = "Hello";
    doc.layers = {bottom, group, text};
    doc.active = inner;
    doc.guides = {{true, 10.5}, {false, 20}};
    // The second path has no figures at all. It must survive as an empty path, unlike a record in
    // which the "figures" key is absent.
    doc.paths = {{"Outline", {{1, 0, 0, 0, 0, 0, 0, 1, 5, 5, 5, 5, 5, 5, 0}}}, {"Empty", {}}};
    doc.showPath(0);
    doc.meta = {{"author", "Ann"}, {"title", "Sea"}};
    doc.channels.push_back(AlphaChannel::of(nullptr, "Alpha 1"));
    doc.channels[0]->pixels->fill({0, 0, 10, 10}, 0xFFFFFFFF);
    // Started after the layers are in place, because the animation is made from the document as it
    // stands. It begins with a single frame, whose looks are compared below.
    doc.animation = Animation::start(doc);
    doc.animation->loops = 3;

    auto back = VintorFile::load(saved(doc));
    EXPECT_EQ(back->width(), 700);
    EXPECT_EQ(back->dpi, 240);
    ASSERT_EQ(back->layers.size(), 3u);
    auto g = std::dynamic_pointer_cast<GroupLayer>(back->layers[1]);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->expanded);
    EXPECT_EQ(g->blend, BlendMode::passThrough);
    ASSERT_EQ(g->children.size(), 2u);
    EXPECT_EQ(back->active, g->children[0]);
    auto in = std::dynamic_pointer_cast<RasterLayer>(g->children[0]);
    EXPECT_EQ(in->pixels->get(-250, -250), 0x8000FF00u);
    EXPECT_TRUE(in->effects->stroke);
    EXPECT_EQ(std::dynamic_pointer_cast<ShapeLayer>(g->children[1])->shape->kind, ShapeKind::star);
    EXPECT_EQ(std::dynamic_pointer_cast<TextLayer>(back->layers[2])->text->text, "Hello");
    EXPECT_EQ(back->guides, doc.guides);
    EXPECT_EQ(back->paths, doc.paths);
    EXPECT_EQ(back->activePath, 0);
    EXPECT_EQ(back->workPath(), doc.workPath());
    EXPECT_EQ(back->meta, doc.meta);
    ASSERT_EQ(back->channels.size(), 1u);
    // The background of the channel's plane is opaque black, so 50, 50, outside the filled square,
    // must read black and not transparent.
    EXPECT_EQ(back->channels[0]->name, "Alpha 1");
    EXPECT_EQ(back->channels[0]->pixels->get(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(back->channels[0]->pixels->get(50, 50), 0xFF000000u);
    ASSERT_TRUE(back->animation);
    EXPECT_EQ(back->animation->loops, 3);
    EXPECT_EQ(back->animation->frames.size(), 1u);
    EXPECT_EQ(back->animation->frames[0]->looks, doc.animation->frames[0]->looks);
    EXPECT_FALSE(back->lostOnOpening);
    // The highest id in use is 5, inside neither an entry name nor a gap, so a new layer gets 6.
    EXPECT_EQ(back->nextId, 6);
    // The composite is the same.
    auto a = doc.flatten();
    // Flattening both documents also covers what the field checks pass over, such as how the
    // effects, the shape and the text are drawn.
    auto b = back->flatten();
    EXPECT_EQ(a->pixels(), b->pixels());
}

// The open benchmark's picture at a reduced size: photo-like layers at part opacity, two
// masked, two in other modes, an adjustment layer among them. Each plane is above 8 MiB, so
// its entry streams through the inflater rather than unpacking in one call.
TEST_F(VintorFileTest, LayeredPhotoPlanesReadBackAsWritten) {
    // A plane of 1,600 x 1,400 pixels touches 7 columns and 6 rows of tiles. Its entry holds 42 x
    // 262,152 + 8 = 11,010,392 bytes, above the 8 MiB (8,388,608) that matter here.
    constexpr int64_t w = 1600, h = 1400;
    Document doc(w, h);
    std::vector<std::shared_ptr<RasterLayer>> photos;
    for (uint32_t k = 0; k < 4; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = int64_t(k) + 1;
        Bitmap32 photo(w, h);
        // A fixed seed for each layer makes the same picture on each run, and the mt19937 sequence
        // is laid down by the C++ standard.
        std::mt19937 rng(k + 5);
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) {
                // Smooth gradients with a little grain, as photographs deflate.
                const uint32_t grain = rng() & 7u;
                // The mask of 255 lets the gradient wrap round. In the last layer, k x 40 adds
                // 120, so the right edge comes to 254 + 120 = 374, which becomes 118 before the
                // grain. Without it the value would spill into the alpha bits.
                const uint32_t r = uint32_t((x * 255 / w + k * 40 + grain) & 255);
                const uint32_t g = uint32_t((y * 255 / h + grain) & 255);
                const uint32_t b = uint32_t(((x + y) * 128 / (w + h) + k * 17 + grain) & 255);
                photo.row(y)[x] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        layer->pixels->writeRect(0, 0, photo);
        // The bottom photo stays opaque. Those above get opacities of about 0.5, 0.6 and 0.7, so
        // each of the four contributes to the composite.
        if (k > 0) layer->opacity = 0.4 + 0.1 * double(k);
        if (k == 1) layer->blend = BlendMode::multiply;
        if (k == 3) layer->blend = BlendMode::screen;
        if (k == 1 || k == 2) {
            layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
            Bitmap32 fade(w, h);
            // Fades from 255 in the top left corner to 255 - 179 - 59 = 17 in the bottom right
            // one, so the value stays within a byte and neighbouring tiles differ.
            for (int64_t y = 0; y < h; ++y)
                for (int64_t x = 0; x < w; ++x) fade.row(y)[x] = Px::gray(int(255 - x * 180 / w - y * 60 / h));
            layer->mask->writeRect(0, 0, fade);
        }
        doc.layers.push_back(layer);
        photos.push_back(layer);
        if (k == 2) {
            auto adjustment = std::make_shared<Adjustment>("brightness");
            // A kind without parameters has an empty list, and writing to its first element would
            // then be undefined.
            if (!adjustment->v.empty()) adjustment->v[0] = 25;
            auto adjust = std::make_shared<AdjustmentLayer>(adjustment);
            // Clear of the photos' ids 1 to 4, since the ids within a document must differ.
            adjust->id = 10;
            doc.layers.push_back(adjust);
        }
    }
    const fs::path file = saved(doc);
    ZipReader zip(file);
    // Makes sure the planes really pass the size at which they are streamed. If the picture were
    // made smaller, this stops the test instead of letting it pass on the other route.
    for (const auto& layer : photos) ASSERT_GT(zip.entries().at("px/" + std::to_string(layer->id) + ".bin").size, uint64_t(8) << 20);

    auto back = VintorFile::load(file);
    ASSERT_EQ(back->layers.size(), doc.layers.size());
    EXPECT_FALSE(back->lostOnOpening);
    for (size_t i = 0; i < doc.layers.size(); ++i) {
        SCOPED_TRACE(i);
        const auto* before = doc.layers[i]->as<RasterLayer>();
        const auto* after = back->layers[i]->as<RasterLayer>();
        // Both sides are null for the adjustment layer and neither for a photo. The ASSERT has to
        // come before the pointers are used below.
        ASSERT_EQ(bool(before), bool(after));
        EXPECT_EQ(back->layers[i]->opacity, doc.layers[i]->opacity);
        EXPECT_EQ(back->layers[i]->blend, doc.layers[i]->blend);
        if (!before) {
            EXPECT_TRUE(back->layers[i]->as<AdjustmentLayer>());
            continue;
        }
        EXPECT_EQ(after->pixels->readRect({0, 0, w, h})->pixels(), before->pixels->readRect({0, 0, w, h})->pixels());
        // Stops here if a mask was lost or invented, as the next lines read through both pointers.
        ASSERT_EQ(bool(after->mask), bool(before->mask));
        if (before->mask) {
            EXPECT_EQ(after->mask->readRect({0, 0, w, h})->pixels(), before->mask->readRect({0, 0, w, h})->pixels());
        }
    }
    EXPECT_EQ(back->flatten()->pixels(), doc.flatten()->pixels());
}

TEST_F(VintorFileTest, PreviewSizes) {
    // The longer side is scaled down to 512 and small pictures are not enlarged. For 4,000 x 1,000
    // the height becomes 1,000 x 512 / 4,000 = 128. For 1 x 5,000 the width would come to about
    // 0.1 and is held at 1.
    const struct {
        int64_t w, h, pw, ph;
    } cases[] = {{4000, 1000, 512, 128}, {800, 600, 512, 384}, {300, 200, 300, 200}, {1, 5000, 1, 512}};
    for (const auto& c : cases) {
        Document doc(c.w, c.h);
        doc.layers.push_back(rasterWith(1, 0xFF2040FF, {0, 0, c.w, c.h}));
        fs::path p = saved(doc);
        ZipReader zip(p);
        auto png = zip.data("preview.png", 1 << 30);
        auto picture = ImageFiles::decode(*png, "preview.png");
        EXPECT_EQ(picture.bitmap->w, c.pw) << c.w << "x" << c.h;
        EXPECT_EQ(picture.bitmap->h, c.ph) << c.w << "x" << c.h;
        // A flat fill must keep its exact colour through the scaling; a sampler that mixed in
        // pixels from beyond the edge would change it.
        EXPECT_EQ((*picture.bitmap)(0, 0), 0xFF2040FFu);
        // 72 dpi is 2,834.65 pixels per metre. Stored as 2,835 it reads back as 72.009, inside the
        // tolerance.
        EXPECT_NEAR(picture.dpi, 72, 0.05); // PNG stores whole pixels per metre
    }
}

// Saving safely

TEST_F(VintorFileTest, AFailedSaveLeavesTheOldFileWhole) {
    Document doc(512, 512);
    auto layer = rasterWith(1, 0, {});
    // Random pixels hardly shrink, so the save is sure to run into the 64 KiB limit set below.
    layer->pixels->writeRect(0, 0, testpictures::randomPicture(512, 512, 7)); // about 1 MiB packed
    doc.layers.push_back(layer);
    fs::path target = dir / "pic.vcpic";
    std::ofstream(target) << "the old file";
    // Opens the file anew at each call, so it sees what is on disk at that moment, including a
    // file that has been replaced.
    auto old = [&] {
        std::ifstream in(target);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };

    // A folder that does not exist.
    try {
        VintorFile::save(doc, dir / "missing" / "pic.vcpic");
        ADD_FAILURE();
    } catch (const ZipError& e) {
        // The message gives the file's name and the system's reason, but not the folder's path.
        EXPECT_STREQ(e.what(), "Cannot write pic.vcpic: No such file or directory.");
    }

    // The disk fills up half way: a file size limit makes every write past it fail.
    ::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with an error the save can handle. The
    // signal's default action would end the whole test process.
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    rlimit small = before;
    // Lowers the soft limit alone. The hard limit stays as it was, so the process can raise the
    // soft one again without special rights.
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool threw = false;
    // The limit covers all files this process writes, so the outcome is just noted here, and the
    // checks wait until the limit has been put back.
    try {
        VintorFile::save(doc, target);
    } catch (const std::exception&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_TRUE(threw);
    EXPECT_EQ(old(), "the old file");
    // The half written temporary file is gone too, so the failed save leaves neither a broken
    // picture nor a stray file.
    EXPECT_FALSE(fs::exists(dir / "pic.vcpic.saving"));

    // A picture the reader would refuse is never written, and a leftover at
    // the temporary name is not touched for it.
    fs::path victim = dir / "victim.txt";
    std::ofstream(victim) << "victim";
    // The link points at a file outside the save's business. Writing through it would destroy
    // victim.txt, which is compared at the end of the test.
    fs::create_symlink(victim, dir / "pic.vcpic.saving");
    // One pixel wider than the 300,000 that a load accepts. The refusal comes before the temporary
    // name is touched, so the link is still there afterwards.
    Document huge(300'001, 1);
    EXPECT_THROW(VintorFile::save(huge, target), ZipError);
    EXPECT_EQ(old(), "the old file");
    EXPECT_TRUE(fs::is_symlink(dir / "pic.vcpic.saving"));

    // A link waiting at the temporary name is not followed: it is cleared
    // away like any leftover. A good save replaces the file and keeps its
    // permissions.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    VintorFile::save(doc, target);
    // The save puts a new file in place of the old one, so the owner-only permissions must be
    // carried over on purpose; a fresh file would get the default ones.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(VintorFile::load(target)->layers.size(), 1u);
    // exists on a path follows links, so a dangling one would look absent. symlink_status asks
    // about the link itself.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "pic.vcpic.saving")));
    std::ifstream v(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(v)), std::istreambuf_iterator<char>()), "victim");
}

TEST_F(VintorFileTest, ASaveClearsALeftoverAndWaitsForAnotherSaveOfTheFile) {
    Document doc(16, 16);
    doc.layers.push_back(rasterWith(1, 0xFF112233, {0, 0, 16, 16}));
    fs::path target = dir / "pic.vcpic";
    // A plain file at the temporary name that no save is holding is a leftover, and is cleared
    // away. The next part shows the other case, a name that is in use.
    std::ofstream(dir / "pic.vcpic.saving") << "left by a killed save";
    VintorFile::save(doc, target);
    EXPECT_EQ(VintorFile::load(target)->layers.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "pic.vcpic.saving"));

    // Stands in for a second save of the same target: from here until commit it holds the
    // temporary file, and another save must wait for it.
    SafeFile other(target);
    other.write("another save", 12);
    // Atomic because the saving thread sets it while this one reads it.
    std::atomic<bool> saved{false};
    std::thread saving([&] {
        VintorFile::save(doc, target);
        saved = true;
    });
    // Gives the other thread time to finish wrongly. A slow machine cannot make the check below
    // fail; at worst the flag is still false because the save had not got that far.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(saved) << "two saves shared the temporary file";
    // Has to come before the join. The thread waits for this commit, so joining first would block
    // for good.
    other.commit();
    saving.join();
    // "another save" is no picture, so a load that works shows that the waiting save went second
    // and replaced it.
    EXPECT_EQ(VintorFile::load(target)->layers.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "pic.vcpic.saving"));
}

// Memory

TEST_F(VintorFileTest, EmbeddedFilesCountAgainstTheBudget) {
    platform::setPhysicalMemoryForTesting(1); // 256 tiles = 64 MiB
    // Two sources name the same file 0, but just "a" is used by a layer. Both still count as
    // sources of the picture.
    std::string json = R"({"width": 10, "height": 10, "smart": [{"id": "a", "file": 0}, {"id": "b", "file": 0}],
        "layers": [{"type": "raster", "id": 1, "smart": {"source": "a", "corners": [0,0,1,0,1,1,0,1]}}]})";
    auto big = [](int64_t bytes) {
        // Hands out zeros 1 MiB at a time, so the test does not hold the 70 MiB itself; the last
        // piece is cut to what is left.
        return ZipSource("smart/0.data", true, [bytes](const ZipSource::Emit& emit) {
            std::vector<uint8_t> zeros(1 << 20);
            for (int64_t left = bytes; left > 0; left -= int64_t(zeros.size()))
                emit(zeros.data(), std::min<int64_t>(left, int64_t(zeros.size())));
        });
    };
    // Two sources naming one entry read it once: 40 MiB fits.
    EXPECT_EQ(failure(json, {big(40 << 20)}), "");
    // 70 MiB passes the 64 MiB by itself. In the case before, 40 MiB fits if it is charged once,
    // while charging it for each source would make 80 and fail.
    EXPECT_EQ(failure(json, {big(70 << 20)}), "This picture is too big for the memory this computer has free.");
}

// Unread entries are kept as they are packed, charged by their packed size, and
// written back byte for byte: one that unpacks to 300 MiB takes a few hundred KB.
TEST_F(VintorFileTest, UnreadEntriesAreKeptAsTheyArePacked) {
    // Builds an entry from packed bytes with a size and checksum of the test's choosing, so the
    // directory can be made to say things that the bytes do not bear out.
    auto packedAs = [](uint32_t crc, uint64_t size, std::vector<uint8_t> bytes) {
        auto entry = std::make_shared<PackedEntry>();
        entry->method = 8;
        entry->crc = crc;
        entry->size = size;
        entry->packed = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        return entry;
    };
    fs::path p = zipWith(R"({"width": 1, "height": 1})",
                         {ZipSource("huge.bin", true,
                                    [](const ZipSource::Emit& emit) {
                                        // Zeros pack extremely well, which gives an entry whose
                                        // unpacked and packed sizes lie far apart.
                                        std::vector<uint8_t> zeros(1 << 20);
                                        for (int i = 0; i < 300; ++i) emit(zeros.data(), int64_t(zeros.size()));
                                    }),
                          ZipSource("small.bin", true, std::vector<uint8_t>{1})});
    // With 1 GiB pretended, the outcome does not depend on the machine that runs the test.
    platform::setPhysicalMemoryForTesting(uint64_t(1) << 30);
    auto doc = VintorFile::load(p);
    EXPECT_FALSE(doc->lostOnOpening) << *doc->lostOnOpening;
    ASSERT_TRUE(doc->keptEntries.count("huge.bin"));
    ASSERT_TRUE(doc->keptEntries.count("small.bin"));
    const PackedEntry& huge = *doc->keptEntries.at("huge.bin");
    EXPECT_EQ(huge.size, uint64_t(300) << 20);
    EXPECT_LT(huge.packed->size(), size_t(1) << 20);
    fs::path back = saved(*doc);
    EXPECT_LT(fs::file_size(back), uint64_t(2) << 20);
    ZipReader zip(back);
    // Comparing the packed bytes shows that the entry was copied and not unpacked and packed
    // again, which could give other bytes for the same content.
    EXPECT_EQ(*zip.packed("huge.bin", 1 << 30, 1 << 30)->packed, *huge.packed);
    EXPECT_EQ(*zip.data("small.bin", 10), std::vector<uint8_t>{1});

    // What unpacks past what a load checks, or packs past its allowance, is left out.
    p = zipWith(R"({"width": 1, "height": 1})",
                {ZipSource("vast.bin", packedAs(0, (uint64_t(1) << 30) + 1, {1, 2, 3}))});
    // The entry claims one byte more than 1 GiB but holds three bytes that could not unpack to it.
    // The note says "too big" and not "could not be read", so the stated size is looked at before
    // the content.
    EXPECT_EQ(VintorFile::load(p)->lostOnOpening, "Parts of this file were too big to keep (vast.bin).");
    // Random bytes in a stored entry take their full 2 MiB in the file. The same file is therefore
    // refused that entry at an allowance of 1 MiB and keeps it at 4 MiB.
    std::vector<uint8_t> noise(2 << 20);
    std::mt19937 random(7);
    for (auto& b : noise) b = uint8_t(random());
    p = zipWith(R"({"width": 1, "height": 1})", {ZipSource("noise.bin", false, noise)});
    EXPECT_EQ(VintorFile::load(p, 1 << 20)->lostOnOpening, "Parts of this file were too big to keep (noise.bin).");
    EXPECT_TRUE(VintorFile::load(p, 4 << 20)->keptEntries.count("noise.bin"));

    // Packed bytes that do not make what the directory says are never copied into a save.
    auto good = *ZipReader(back).packed("small.bin", 10, 10);
    // Takes the good packed byte stream of small.bin and flips one bit of its checksum, so the
    // checksum alone is wrong. Kept entries are checked on loading even though nothing else reads
    // them.
    p = zipWith(R"({"width": 1, "height": 1})", {ZipSource("bad.bin", packedAs(good.crc ^ 1, 1, *good.packed))});
    doc = VintorFile::load(p);
    EXPECT_EQ(doc->lostOnOpening, "A part of this file could not be read (bad.bin).");
    EXPECT_FALSE(doc->keptEntries.count("bad.bin"));
}

// An entry whose name could point outside the folder it is unpacked in is never
// copied into the files saved from the picture.
TEST_F(VintorFileTest, UnreadEntriesWithNamesOutsideTheFileAreLeftOut) {
    // The name with a zero byte is given its length, as it would otherwise end at the zero.
    // "a\x01" and "b" are separate literals because \x01b would be read as one longer hex number.
    // The names cover parent steps, absolute paths, drive letters, backslashes, empty and dot
    // parts, and control characters.
    const std::string outside[] = {"../../x", "/tmp/x", "C:\\x", "C:x", "a\\b", "a//b", "./a", "a/../b", "a/.",
                                   std::string("a\0b", 3), "a\x01" "b"};
    for (const std::string& name : outside) {
        SCOPED_TRACE(name);
        fs::path p = zipWith(R"({"width": 1, "height": 1})",
                             {ZipSource(name, true, std::vector<uint8_t>{1}), ZipSource("notes/a.txt", true, std::vector<uint8_t>{2})});
        auto doc = VintorFile::load(p);
        EXPECT_EQ(doc->lostOnOpening,
                  "A part of this file whose name could point outside it was left out (" + name + ").");
        EXPECT_FALSE(doc->keptEntries.count(name));
        ZipReader back(saved(*doc));
        EXPECT_FALSE(back.entries().count(name));
        // The ordinary entry beside the bad one is still copied, so one bad name does not cost the
        // others.
        EXPECT_TRUE(back.entries().count("notes/a.txt"));
    }
}

TEST_F(VintorFileTest, AdjustmentLayersOfRegisteredKinds) {
    AdjustmentKind kind;
    kind.id = "filetest";
    kind.title = "File Test";
    // Two parameters, so a list of values fits this kind when it has exactly two numbers. The odd
    // records further down rely on that.
    for (const char* name : {"One", "Two"}) {
        ParamSpec p;
        p.name = name;
        p.max = 100;
        kind.params.push_back(p);
    }
    // Has to happen before an adjustment of this kind is made or loaded. A record of an
    // unregistered kind opens as a KeptLayer, and the casts below would give null.
    Adjustments::add(kind);

    auto adjustment = std::make_shared<Adjustment>("filetest");
    adjustment->v = {12.5, 40};
    adjustment->curves = std::vector<std::vector<double>>{{0, 0, 255, 255}, {0, 10, 255, 245}, {0, 0, 128, 140, 255, 255},
                                                          {0, 0, 255, 255}};
    // A table with 2 steps per axis has 2 x 2 x 2 = 8 entries of 3 values. The values are quarters
    // from 0 to 1, which a float holds exactly, so they can be compared for equality after
    // loading.
    std::vector<float> table(3 * 8);
    for (size_t i = 0; i < table.size(); ++i) table[i] = float(i % 5) / 4.0f;
    adjustment->lut = std::make_shared<const Lut3D>("Warm", 2, table);
    auto layer = std::make_shared<AdjustmentLayer>(adjustment);
    layer->id = 6;
    // Plays the part of unknown keys met in an earlier load. The writer's own "kind" wins over the
    // kept one, and "zz" goes behind the known keys.
    layer->keptIn["adjust"] = *JSON::parse(R"({"kind": "x", "zz": "kept"})");
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFF);
    Document doc(20, 20);
    doc.layers.push_back(layer);
    fs::path p = saved(doc);

    EXPECT_NE(layerText(p, 0).find(R"("adjust":{"kind":"filetest","v":[12.5,40],"curves":[[0,0,255,255],[0,10,255,245],)"
                                   R"([0,0,128,140,255,255],[0,0,255,255]],"lut":{"name":"Warm","entry":"lut/6.bin"},)"
                                   R"("zz":"kept"}})"),
              std::string::npos)
        << layerText(p, 0);
    // An adjustment layer has no pixels of its own, so there is no px entry. Its table goes into
    // lut/6.bin, named by the layer's id like the planes.
    EXPECT_EQ(ZipReader(p).order(), (std::vector<std::string>{"mask/6.bin", "lut/6.bin", "document.json", "preview.png"}));

    auto back = VintorFile::load(p);
    auto read = std::dynamic_pointer_cast<AdjustmentLayer>(back->layers.at(0));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->adjust->v, adjustment->v);
    EXPECT_EQ(read->adjust->curves, adjustment->curves);
    ASSERT_TRUE(read->adjust->lut);
    EXPECT_EQ(read->adjust->lut->name, "Warm");
    EXPECT_EQ(read->adjust->lut->data, table);
    EXPECT_TRUE(back->keptEntries.empty());

    // Unusable values keep the kind's defaults; a table given as text is read.
    auto odd = open(R"({"width": 5, "height": 5, "layers": [{"type": "adjust", "id": 1, "adjust": {"kind": "filetest",
        "v": [1, 2, 3], "curves": [[0, 0, 255, 255], [0, 0, 256, 255], [0, 0, 255, 255], [0, 0, 255, 255]],
        "lut": {"entry": "lut/9.bin", "cube": "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"}}},
        {"type": "adjust", "id": 2, "adjust": {"kind": "filetest", "v": [1, "x"], "curves": [[0, 0, 255]],
         "lut": {"name": "Gone", "entry": "lut/2.bin"}}}]})",
                    {ZipSource("lut/2.bin", true, std::vector<uint8_t>{2, 0, 0, 0})});
    // The first record has three values for two parameters and a curve point at 256, past the end
    // of the 0 to 255 range, so both lists are refused whole. Its lut/9.bin is not in the zip, and
    // the table comes from the text instead.
    auto first = std::dynamic_pointer_cast<AdjustmentLayer>(odd->layers.at(0));
    auto second = std::dynamic_pointer_cast<AdjustmentLayer>(odd->layers.at(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->adjust->v, Adjustment("filetest").v);
    EXPECT_FALSE(first->adjust->curves);
    ASSERT_TRUE(first->adjust->lut);
    // The text gives the table no name, so it gets the general one.
    EXPECT_EQ(first->adjust->lut->name, "Loaded");
    EXPECT_EQ(second->adjust->v, Adjustment("filetest").v);
    EXPECT_FALSE(second->adjust->lut); // the entry is malformed
    EXPECT_TRUE(odd->keptEntries.empty()); // the table entry was read, not kept
    // The table could not be read, so the record no longer refers to an entry. It says null in
    // place of naming one that would not be there.
    EXPECT_NE(layerText(saved(*odd, "odd.vcpic"), 1).find(R"("lut":null)"), std::string::npos);
}
