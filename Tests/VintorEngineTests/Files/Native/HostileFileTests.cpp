// Small hand-made native files that claim far more than they hold. Each must be
// refused with its message or open with its note, and the memory the load takes
// must stay under a bound set by the load's allowance, whatever the file claims.

#include "HeapUse.hpp"
#include "TempFolder.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

using heapuse::heapIsMeasurable;
using heapuse::peakGrowthDuring;

// Building hostile files

// An entry whose text is head, then body repeated count times (joined by commas), then tail:
// deflated, a few kilobytes can describe millions of records.
ZipSource repeated(const std::string& name, std::string head, std::string body, int64_t count, std::string tail) {
    // The strings are captured by value because the function runs later, when the zip is written
    // and these parameters are gone.
    return ZipSource(name, true, [=](const ZipSource::Emit& emit) {
        emit(head.data(), int64_t(head.size()));
        std::string run;
        for (int64_t i = 0; i < count; ++i) {
            if (i > 0) run += ',';
            run += body;
            // The text is handed on in pieces of a little over 64 KiB, so a run of millions of
            // records is never held whole. The comma goes in front of every record but the first,
            // so clearing the run between two records loses none.
            if (run.size() > (1 << 16)) {
                emit(run.data(), int64_t(run.size()));
                run.clear();
            }
        }
        // Whatever is left after the last full piece goes out here. It may be empty, as it is when
        // count is 0.
        emit(run.data(), int64_t(run.size()));
        emit(tail.data(), int64_t(tail.size()));
    });
}

ZipSource text(const std::string& name, const std::string& body) {
    return ZipSource(name, true, std::vector<uint8_t>(body.begin(), body.end()));
}

// A tile entry of count tiles in one row, all of colour; written piece by piece.
ZipSource tiles(const std::string& name, int32_t count, uint32_t colour = 0xFF336699) {
    // The layout is a 4-byte count and a 4-byte background, then for each tile an 8-byte key and
    // 65536 pixels of 4 bytes, or 256 KiB. So 40 tiles unpack to about 10 MiB and 200 to about 50
    // MiB.
    return ZipSource(name, true, [=](const ZipSource::Emit& emit) {
        uint32_t background = 0;
        emit(&count, 4);
        emit(&background, 4);
        std::vector<uint32_t> pixels(65536, colour);
        for (int32_t k = 0; k < count; ++k) {
            // The first number of the key wraps at 16 and the second then goes up, so tile 17 has
            // the key (1, 1) and no two tiles share one.
            int32_t key[2] = {k % 16, k / 16};
            emit(key, 8);
            emit(pixels.data(), int64_t(pixels.size() * 4));
        }
    });
}

ZipSource zeros(const std::string& name, int64_t bytes) {
    return ZipSource(name, true, [bytes](const ZipSource::Emit& emit) {
        std::vector<uint8_t> block(1 << 20);
        // The last piece is cut to what remains, so a size that is no multiple of 1 MiB still
        // comes out exact. Zeros deflate to about a thousandth, which keeps even 100 MiB of them
        // small in the file.
        for (int64_t left = bytes; left > 0; left -= int64_t(block.size()))
            emit(block.data(), std::min<int64_t>(left, int64_t(block.size())));
    });
}

// A zip of stored entries laid out by hand; an entry with alias set shares the
// header (and so the bytes) of the entry at that index.
struct RawEntry {
    std::string name;
    std::vector<uint8_t> data;
    // An alias has to be the index of an earlier entry that has bytes of its own, because its
    // offset is looked up while the list is being walked.
    int alias = -1;
};

void putNumber(std::vector<uint8_t>& b, uint64_t value, int bytes) {
    // The lowest byte goes first, as zip fields need: 0x04034B50 is written as 50 4B 03 04.
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> rawZip(const std::vector<RawEntry>& entries) {
    std::vector<uint8_t> out, directory;
    std::vector<uint64_t> offsets;
    for (const auto& e : entries) {
        CRC32 crc;
        crc.update(e.data.data(), e.data.size());
        // An aliased entry writes no header or data of its own. Its directory record takes the
        // offset and the sizes of the entry it names, so two records claim the same bytes.
        uint64_t at = e.alias >= 0 ? offsets[size_t(e.alias)] : out.size();
        const auto& held = e.alias >= 0 ? entries[size_t(e.alias)] : e;
        if (e.alias < 0) {
            // The local header has method 0, stored, so its packed and unpacked sizes are the same
            // number and the data follows the name unchanged.
            putNumber(out, 0x04034B50, 4), putNumber(out, 20, 2), putNumber(out, 0, 2), putNumber(out, 0, 2), putNumber(out, 0, 4);
            putNumber(out, crc.value, 4), putNumber(out, e.data.size(), 4), putNumber(out, e.data.size(), 4);
            putNumber(out, e.name.size(), 2), putNumber(out, 0, 2);
            out.insert(out.end(), e.name.begin(), e.name.end());
            out.insert(out.end(), e.data.begin(), e.data.end());
        }
        offsets.push_back(at);
        // The directory is gathered apart, since it has to follow all the entries and each record
        // needs the offset its entry was given.
        putNumber(directory, 0x02014B50, 4), putNumber(directory, 20, 2), putNumber(directory, 20, 2), putNumber(directory, 0, 2);
        putNumber(directory, 0, 2), putNumber(directory, 0, 4), putNumber(directory, crc.value, 4);
        putNumber(directory, held.data.size(), 4), putNumber(directory, held.data.size(), 4);
        putNumber(directory, e.name.size(), 2), putNumber(directory, 0, 2), putNumber(directory, 0, 2), putNumber(directory, 0, 2);
        putNumber(directory, 0, 2), putNumber(directory, 0, 4), putNumber(directory, at, 4);
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    uint64_t start = out.size();
    out.insert(out.end(), directory.begin(), directory.end());
    // The end record counts directory records, not the entries written. Three names over one tile
    // entry plus the description give a count of 4 for two local headers.
    putNumber(out, 0x06054B50, 4), putNumber(out, 0, 2), putNumber(out, 0, 2), putNumber(out, entries.size(), 2);
    putNumber(out, entries.size(), 2), putNumber(out, directory.size(), 4), putNumber(out, start, 4), putNumber(out, 0, 2);
    return out;
}

std::vector<uint8_t> textBytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> tileBytes(int32_t count) {
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &count, 4);
    for (int32_t k = 0; k < count; ++k) {
        int32_t key[2] = {k, 0};
        out.insert(out.end(), reinterpret_cast<uint8_t*>(key), reinterpret_cast<uint8_t*>(key) + 8);
        // The tile bytes are not compressed in the zip they go into, so the number of tiles is
        // bounded by the 4 MiB the test allows a file. Eight tiles take 2,097,224 bytes.
        out.resize(out.size() + 262144, 0x7F);
    }
    return out;
}

class HostileFileTest : public testfiles::TempFolderTest {};

constexpr int64_t MiB = 1 << 20;
const std::string tooBig = "This picture is too big for the memory this computer has free.";
// A piece of an object without its braces: each case adds them and its own keys around it.
const std::string canvas = R"("width": 4000, "height": 4000)";

TEST_F(HostileFileTest, RefusedOrOpenedWithinTheAllowance) {
    // The sizes in the cases are set against this number. One entry of 10 MiB fits, but charged
    // three times it makes 30 MiB and does not, so sharing decides whether such a picture opens.
    constexpr int64_t allowance = 24 * MiB;
    std::string smart = R"({"id": "s", "file": 0, "name": "a.png"})";
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path&)> make;
        // The refusal's message, or when empty the note the picture opens with ("" for none).
        std::string refused;
        std::string note;
    };
    auto zipped = [](std::vector<ZipSource> entries) {
        // The entries are captured by value because the list given to the outer function ends with
        // that call, long before the case is built.
        return [entries](const fs::path& p) {
            ZipWriter::write(entries, p);
            return p;
        };
    };
    auto raw = [this](std::vector<RawEntry> entries) {
        return [this, entries](const fs::path& p) { return file(p.filename().string(), rawZip(entries)); };
    };
    std::string px1 = R"({"type": "raster", "id": 1})";
    // Two million "{}" records with their commas are about 6 MB of text, well below the allowance.
    // A refusal there has to come from what the text is parsed into, not from its length.
    const std::vector<Case> cases = {
        {"two million empty layer records",
         zipped({repeated("document.json", "{" + canvas + R"(, "layers": [)", "{}", 2'000'000, "]}")}), tooBig, ""},
        {"three million guide numbers",
         zipped({repeated("document.json", "{" + canvas + R"(, "guides": [)", "0", 3'000'000, "]}")}), tooBig, ""},
        {"a work path of two million numbers",
         zipped({repeated("document.json", "{" + canvas + R"(, "path": [[)", "1", 2'000'000, "]]}")}), tooBig, ""},
        {"three records naming one tile entry (read once, shared)",
         zipped({text("document.json", "{" + canvas + R"(, "layers": [)" + px1 + "," + px1 + "," + px1 + "]}"),
                 tiles("px/1.bin", 40)}),
         "", ""},
        {"tiles claimed beyond the allowance", zipped({text("document.json", "{" + canvas + R"(, "layers": [)" + px1 + "]}"),
                                                       tiles("px/1.bin", 200)}),
         tooBig, ""},
        {"three smart records of one entry (shared, charged once)",
         zipped({text("document.json", "{" + canvas + R"(, "smart": [)" + smart + "," + smart + "," + smart + "]}"),
                 zeros("smart/0.data", 10 * MiB)}),
         "", ""},
        {"smart records of one entry described apart (each charged)",
         zipped({text("document.json", "{" + canvas + R"(, "smart": [{"id": "a", "file": 0}, {"id": "b", "file": 0, "w": 1},
                 {"id": "c", "file": 0, "w": 2}]})"),
                 zeros("smart/0.data", 10 * MiB)}),
         tooBig, ""},
        {"an unread entry unpacking to four times the allowance (kept as it is packed)",
         zipped({text("document.json", "{" + canvas + "}"), zeros("extra.bin", 100 * MiB)}), "", ""},
        {"a tile entry the document names is missing",
         zipped({text("document.json", "{" + canvas + R"(, "layers": [)" + px1 + R"(, {"type": "raster", "id": 2}]})"),
                 tiles("px/1.bin", 1)}),
         "", "Parts of this picture are missing from the file (px/2.bin)."},
        {"three directory records over one tile entry",
         raw({{"document.json", textBytes("{" + canvas + R"(, "layers": [{"type": "raster", "id": 1},
              {"type": "raster", "id": 2}, {"type": "raster", "id": 3}]})")},
              {"px/1.bin", tileBytes(8)}, {"px/2.bin", {}, 1}, {"px/3.bin", {}, 1}}),
         "The zip's directory is damaged (px/1.bin overlaps another entry).", ""},
        {"one entry name twice",
         raw({{"document.json", textBytes("{" + canvas + "}")}, {"px/1.bin", tileBytes(1)}, {"px/1.bin", tileBytes(2)}}),
         "The zip's directory is damaged (it names px/1.bin twice).", ""},
    };

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        fs::path p = c.make(dir / ("case" + std::to_string(i) + ".vcpic"));
        ASSERT_LT(fs::file_size(p), uint64_t(4 * MiB)) << "the hostile file itself must be small";
        std::string error;
        // Unset means that the load threw, while an empty text means that the picture opened
        // without a note. That is why it is not a plain string.
        std::optional<std::string> note;
        // Only the load runs inside the measurement. Building the file comes before it and the
        // checks after it, so their memory does not count.
        int64_t growth = peakGrowthDuring([&] {
            try {
                auto doc = VintorFile::load(p, allowance);
                note = doc->lostOnOpening.value_or("");
            } catch (const ZipError& e) {
                error = e.what();
            }
        });
        // An empty refusal expects an empty error, so a case that should open fails here, with the
        // message, when it is refused.
        EXPECT_EQ(error, c.refused);
        if (c.refused.empty()) {
            EXPECT_EQ(note.value_or("(refused)"), c.note);
        }
        if (heapIsMeasurable) {
            // Twice the allowance is 48 MiB. That leaves room for memory the load does not charge
            // exactly, yet it lies below the 50 MiB of the 200 tiles and the 100 MiB of the unread
            // entry.
            EXPECT_LT(growth, 2 * allowance) << "peak heap growth " << growth / MiB << " MiB";
        }
    }
}

TEST_F(HostileFileTest, LimitsAreCheckedBeforeTheMemoryIsTaken) {
    // 250,001 layer records fit no allowance a test can afford; the layer limit
    // is reached inside groups here, where each record is small.
    std::string layers;
    for (int i = 0; i < 3; ++i) layers += (i ? "," : "") + std::string(R"({"type": "group", "id": 1})");
    fs::path p = dir / "ok.vcpic";
    ZipWriter::write({text("document.json", "{" + canvas + R"(, "layers": [)" + layers + "]}")}, p);
    // Three groups open first, which shows that records of this shape are accepted and that the
    // refusal below is due to their number.
    EXPECT_EQ(VintorFile::load(p, 64 * MiB)->layers.size(), 3u);

    ZipWriter::write({repeated("document.json", "{" + canvas + R"(, "layers": [)", R"({"type": "group"})",
                               VintorFile::maxLayers + 1, "]}")},
                     p);
    try {
        // The allowance is 4 GiB for about 4.5 MB of text, so memory should not be what stops this
        // load, and the exact message shows that the layer limit did.
        VintorFile::load(p, int64_t(4) << 30);
        ADD_FAILURE() << "opened";
    } catch (const ZipError& e) {
        EXPECT_EQ(std::string(e.what()), "This picture has more layers than this version can open (at most 250,000).");
    }
}

} // namespace
