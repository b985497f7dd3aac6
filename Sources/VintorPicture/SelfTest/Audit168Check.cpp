// The third audit's minors 65, 66, 71 and 76 on documents and files only:
// alpha channels written and read a band of rows at a time, the channel
// names a Photoshop file gets with transparency, the page a PDF smart object
// is drawn from, a 140-size look table kept in the native file, and the Load
// 3D LUT reader's line handling. "channels-168.psd" and "lut-168.vinpic" stay
// in the report folder.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Files/Open/SmartDecode.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorPicture/SelfTest/PdfSvg151Check.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/ActionError.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace vintor::SelfTest {

namespace {

namespace fs = std::filesystem;

// Whether the first holds the second as a run of bytes; never for an empty second.
bool has(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& run) {
    // A plain search finds an empty run at the very start and would report success, so it is
    // turned away first.
    if (run.empty() || bytes.size() < run.size()) return false;
    return std::search(bytes.begin(), bytes.end(), run.begin(), run.end()) != bytes.end();
}

std::vector<uint8_t> bytesOf168(const fs::path& file) {
    // Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty list, in
    // which no run is found.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void text168(const fs::path& file, const std::string& text) {
    // The stream lives for this one statement, so the file is written and closed before the caller
    // reads it.
    std::ofstream(file, std::ios::binary) << text;
}

// A grey ramp shifted one step every three rows, k further along.
std::shared_ptr<AlphaChannel> bands168(const std::string& name, int64_t k) {
    Bitmap32 ramp(300, 700);
    // Multiplying by 0x010101 copies the grey into red, green and blue. At x 77 with k 40, rows
    // 10, 300 and 600 give 120, 217 and 61, so a band read back in the wrong place shows as a
    // wrong grey.
    for (int64_t y = 0; y < 700; ++y)
        for (int64_t x = 0; x < 300; ++x) ramp(x, y) = 0xFF000000u | uint32_t((y / 3 + x + k) % 256) * 0x010101u;
    auto plane = std::make_shared<Tiles>(0xFF000000u);
    plane->writeRect(0, 0, ramp);
    return std::make_shared<AlphaChannel>(name, plane);
}

// 300 x 700: the top half of "Layer 1" red, channels "One" and "Two".
std::shared_ptr<Document> channels168() {
    auto doc = SharedChecks::newDocument(300, 700, "Channels");
    auto layer = SharedChecks::newLayer(*doc, "Layer 1");
    // The lower half is left empty, which gives the saved file the transparency the channel name
    // check depends on.
    layer->pixels->fill(RectI(0, 0, 300, 350), 0xFFE02020);
    doc->layers = {layer};
    doc->active = layer;
    doc->channels = {bands168("One", 0), bands168("Two", 40)};
    return doc;
}

// Minors 65 and 66.
void channelChecks168() {
    const auto saved = channels168();
    const fs::path file = out / "channels-168.psd";
    std::shared_ptr<Document> read;
    std::string detail;
    try {
        Psd::save(*saved, file);
        read = Psd::load(file);
    } catch (...) {
        detail = friendly(std::current_exception());
        read.reset();
    }
    bool bands = false;
    if (read) {
        detail = std::to_string(read->channels.size()) + " channels";
        // The count is settled first, because the loop reads the second channel and stops at the
        // first failure. The three rows lie far apart so that they fall in different parts of the
        // plane.
        bands = read->channels.size() == 2;
        for (const int64_t row : {10, 300, 600})
            bands = bands && read->channels[1]->pixels->get(77, row) == saved->channels[1]->pixels->get(77, row);
    }
    check(bands, "minor 65: alpha channels are written and read a band of rows at a time, and come back whole (" +
                     detail + ")");

    // Channel names are stored as a length byte followed by the letters, one straight after the
    // other: 12 and "Transparency", then 3 and "One", 17 bytes in all. Finding them as one run
    // proves the order too.
    std::vector<uint8_t> run = {12};
    for (const char ch : std::string("Transparency")) run.push_back(uint8_t(ch));
    run.push_back(3);
    for (const char ch : std::string("One")) run.push_back(uint8_t(ch));
    std::vector<std::string> names;
    if (read)
        for (const auto& channel : read->channels) names.push_back(channel->name);
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    // Both sides are needed: the file must hold the extra name for other programs, and reading it
    // back must drop that name and return the two channels alone.
    check(has(bytesOf168(file), run) && names == std::vector<std::string>{"One", "Two"},
          "minor 66: with transparency the channel names start with \"Transparency\"; read back as named (" + joined +
              ")");
}

// Minor 71.
void pdfPage168() {
    SmartSource source;
    source.fileName = "pages.pdf";
    source.fileType = "PDF ";
    const std::string pdf = testPdf151();
    source.data.assign(pdf.begin(), pdf.end());
    source.width = 144;
    source.height = 72;
    source.page = 2;
    std::shared_ptr<Bitmap32> drawn;
    try {
        drawn = SmartObjects::decode(source);
    } catch (...) {
        drawn.reset();
    }
    // A drawing that is missing or too small gives 0, which has no blue and so fails the check.
    const uint32_t pixel = drawn && drawn->w > 10 && drawn->h > 36 ? (*drawn)(10, 36) : 0;
    // The page asked for is told by its blue: over 200 in blue and, by the masked comparison,
    // under 60 in red. White paper fails on its red, so an empty page is not taken for the right
    // one.
    check(drawn && drawn->w == 144 && (pixel & 0xFF) > 200 && (pixel & 0x00FC0000u) < 0x003C0000u,
          "minor 71: a PDF smart object is drawn from the page it names (always the first before) (" + hex8(pixel) +
              ")");
}

// Minor 76: a 140-size table in the native file.
void bigTable168() {
    const auto big =
        Lut3D::from("Big", 140, [](double r, double g, double b) { return std::array<double, 3>{g, b, r}; });
    auto doc = SharedChecks::newDocument(40, 30, "Lut");
    auto background = SharedChecks::newLayer(*doc, "Background");
    background->pixels->fill(RectI(0, 0, 40, 30), 0xFF4080C0);
    auto lookup = std::make_shared<Adjustment>("colorlookup");
    LutFiles::loadLut(*lookup, big);
    auto adjustment = std::make_shared<AdjustmentLayer>(lookup);
    adjustment->id = doc->newId();
    adjustment->name = "Color Lookup 1";
    doc->layers = {background, adjustment};
    doc->active = adjustment;

    const fs::path file = out / "lut-168.vinpic";
    std::shared_ptr<Document> read;
    std::optional<std::string> error;
    try {
        VintorFile::save(*doc, file);
        read = VintorFile::load(file);
    } catch (...) {
        error = friendly(std::current_exception());
        read.reset();
    }
    std::shared_ptr<const Lut3D> table;
    if (read)
        for (const LayerPtr& layer : read->layers)
            if (layer->kind() == LayerKind::adjustment) {
                table = layer->as<AdjustmentLayer>()->adjust->lut;
                break;
            }
    bool entry = false;
    // Has its own catch, so a file that was never written counts as lacking the table and the
    // message still gets the first error.
    try {
        const ZipReader zip(file);
        entry = std::ranges::any_of(zip.order(), [](const std::string& name) { return name.starts_with("lut/"); });
    } catch (...) {
        entry = false;
    }
    // Sizes are tested before the one sample is read. The sample must match exactly, so the table
    // has to be stored without loss.
    check(table && table->n == 140 && entry && table->data.size() > 3001 && big->data.size() > 3001 &&
              table->data[3001] == big->data[3001],
          "minor 76: a 140-size .cube table is kept in a " + VintorFile::appName +
              " file and comes back (from size 136 it was lost) (" +
              error.value_or("size " + std::to_string(table ? table->n : 0) + ", in a part of its own " +
                             value(entry)) +
              ")");
}

// Minor 76: a .cube file read a line at a time.
void cubeLines168() {
    const auto swap =
        Lut3D::from("Swap", 9, [](double r, double g, double b) { return std::array<double, 3>{b, g, r}; });
    const std::string cube = swap->toCube();
    std::string windows;
    for (const char ch : cube) windows += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    // The mark goes in front of the first line, where a reader that kept it would not recognise
    // the first word.
    windows = "\xEF\xBB\xBF" + windows;
    // No line end after the last line.
    while (windows.ends_with("\n")) windows.resize(windows.size() - (windows.ends_with("\r\n") ? 2 : 1));
    const fs::path lines = out / "lines-168.cube", notTable = out / "not-a-table-168.cube";
    text168(lines, windows);
    const auto fromFile = LutFiles::readCube(lines);
    const auto fromText = Lut3D::parseCube(cube, "Swap");
    // Size 2 calls for eight rows of three numbers, and this has a single row of two.
    text168(notTable, "LUT_3D_SIZE 2\n0 0\n");
    const auto refused = LutFiles::readCube(notTable);
    // Used for the message alone and also true when both readings fail; the check itself asks for
    // both tables.
    const bool same = (!fromFile && !fromText) || (fromFile && fromText && fromFile->data == fromText->data);
    // The table from the file must carry the file's name without its ending, and its numbers must
    // equal those parsed from the plain text exactly.
    check(fromFile && fromFile->n == 9 && fromText && fromFile->data == fromText->data &&
              fromFile->name == "lines-168" && !refused,
          "minor 76 (a desktop check): Load 3D LUT\u2026 reads a .cube file a line at a time (Windows line ends, a "
          "UTF-8 mark, no end to the last line) as the whole text reads, and refuses one that is not a table (size " +
              std::to_string(fromFile ? fromFile->n : 0) + ", same " + value(same) + ")");
    std::error_code ignored;
    fs::remove(lines, ignored);
    fs::remove(notTable, ignored);
}

} // namespace

// The driver goes unused because no window is needed. Each check builds its own document and
// writes its own files, so none depends on another having run.
void audit168(CheckDriver&) {
    section("Third audit: minors 65, 66, 71, 76, channels, PDF pages and look tables (" + VintorFile::appName +
            " 1.67)");
    channelChecks168();
    pdfPage168();
    bigTable168();
    cubeLines168();
    note("minor 76's loading of a .cube near 256 in size (some 400 MB) and the 1 GB limit need a file that size; not "
         "checked here");
}

} // namespace vintor::SelfTest
