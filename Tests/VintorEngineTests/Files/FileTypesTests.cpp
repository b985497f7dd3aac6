/*
 * Holds the table of file types against what the encoders, the decoder and the file lists really
 * do. One test walks the records, writes a small picture with each flat writer and reads it back,
 * comparing colour, transparency, metadata and the effect of quality with the record's flags. The
 * others rebuild each list from the records' places and compare it with what the program offers.
 * HEIC depends on the machine, so its expectations follow what the codec reports.
 */
#include "ImageSamples.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vintor;
using namespace testfiles;

namespace {

using FileTypes::FileType;
using FileTypes::List;
using FileTypes::Writer;

// The two colours are 141 apart in red (0x33 against 0xC0), far more than the largest tolerance of
// 24. A pixel that should be matte can't pass for paint.
constexpr uint32_t matte = 0xFF336699;
constexpr uint32_t paint = 0xFFC08040;
const char* const takenKey = "Exif.Photo.DateTimeOriginal";

// The left half clear, the right half one opaque colour.
Bitmap32 halfClear() {
    // The edge at x = 8 falls between two 8-pixel JPEG blocks, and the pixels compared later, (1,
    // 1) and (14, 14), lie well away from it. Lossy blur at the edge does not reach the check.
    Bitmap32 b(16, 16);
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 0; x < 16; ++x) b(x, y) = x < 8 ? 0u : paint;
    return b;
}

// The largest difference in a single channel, alpha included, not a sum. A pixel of the right
// colour but the wrong opacity is therefore far off too.
int distance(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16, 24}) most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
    return most;
}

// A record of a JPEG whose metadata names the date it was taken, claimed for kind.
std::shared_ptr<PictureSource> photoSource(const std::string& kind) {
    // The sample is made and decoded on the first call only.
    static const Bytes photo = withApp1(makeJpeg(blocks(8, 4)), exifPhoto(1, "2021:03:04 05:06:07", 8, 4));
    static const std::shared_ptr<PictureSource> read =
        ImageFiles::describe(ImageFiles::decode(photo, "photo.jpg"), photo.data(), photo.size());
    // A copy for each caller, so that setting kind leaves the shared record alone.
    auto source = std::make_shared<PictureSource>(*read);
    source->kind = kind;
    return source;
}

bool heifFamily(const std::string& type) { return type == FileTypes::heic || type == FileTypes::heif; }

// The records a list offers by their places, for writing lists only what is written now.
std::vector<std::string> byPlace(List list) {
    // A place of 0 means the list does not offer the type; larger places come later. The open
    // panel also takes types without a writer, as it only reads.
    std::vector<const FileType*> picked;
    for (const FileType& type : FileTypes::all())
        if (type.place(list) > 0 && (list == List::openPanel || type.writable())) picked.push_back(&type);
    // std::sort leaves the order of equal places open, so two types in one list need different
    // places for a stable result.
    std::sort(picked.begin(), picked.end(), [list](auto* a, auto* b) { return a->place(list) < b->place(list); });
    std::vector<std::string> out;
    for (const FileType* type : picked) out.push_back(type->identifier);
    return out;
}

} // namespace

TEST(FileTypes, EveryRecordSaysWhatItsWriterAndReaderDo) {
    // Without metadata in the source, the checks on whether a type carries it would compare
    // nothing.
    ASSERT_TRUE(photoSource("")->metadata);
    const Bitmap32 picture = halfClear();
    int written = 0;
    for (const FileType& type : FileTypes::all()) {
        SCOPED_TRACE(type.identifier);
        const std::string& id = type.identifier;
        // Types with a writer of another kind, such as Photoshop, count as unwritable here,
        // because encodeWith serves only the flat encoder and GIF.
        const bool flatWriter = type.writer == Writer::flatEncoder || type.writer == Writer::gifWriter;
        if (!flatWriter || (heifFamily(id) && !ImageCodecs::canEncodeHeic())) {
            // The flat encoder refuses what it has no writer for, in the sentence it always used.
            try {
                ImageFiles::encodeWith(picture, id, 72, 90, matte, nullptr);
                ADD_FAILURE() << "written without a writer";
            } catch (const ImageFileError& e) {
                EXPECT_EQ(e.kind, ImageFileError::Case::cannotWrite);
                EXPECT_EQ(std::string(e.what()), "This computer cannot write " + type.description + " files.");
            }
            // The refusal is all there is to check for such a type; it does not count as written.
            continue;
        }
        ++written;
        EXPECT_TRUE(type.readable) << "written but not read back";
        // The source claims the very type being written and brings the date along, so a missing
        // date in the file is the writer's doing.
        const Bytes file = ImageFiles::encode(picture, id, 72, 90, matte, photoSource(id));
        DecodedPicture back = ImageFiles::decode(file, "back");
        // HEVC-coded HEIF files carry the HEIC brand.
        EXPECT_EQ(back.kind, heifFamily(id) ? std::string(FileTypes::heic) : id);
        ASSERT_EQ(back.bitmap->w, 16);
        ASSERT_EQ(back.bitmap->h, 16);
        const uint32_t clear = (*back.bitmap)(1, 1), opaque = (*back.bitmap)(14, 14);
        // Types with a quality setting are lossy and may stray by 24 in a channel. The others have
        // to return the exact colour.
        const int tolerance = type.hasQuality ? 24 : 0;
        EXPECT_LE(distance(opaque, paint), tolerance);
        if (type.flattened) {
            EXPECT_LE(distance(clear, matte), tolerance) << std::hex << clear;
        } else {
            // Only the alpha counts where transparency is kept, since the colour under a clear
            // pixel shows nowhere.
            EXPECT_EQ(clear >> 24, 0u) << std::hex << clear;
        }
        // Metadata is looked for twice: in the bytes just written, and in the record that describe
        // makes when such a file is opened. Both answers must match the flag.
        const bool carried = ImageMetadata::valueIn(file.data(), file.size(), takenKey).has_value();
        EXPECT_EQ(carried, type.carriesMetadata);
        const bool kept = ImageFiles::describe(back, file.data(), file.size())->metadata != nullptr;
        EXPECT_EQ(kept, type.carriesMetadata);
        // Quality changes the bytes exactly where the record has one.
        const Bytes low = ImageFiles::encodeWith(picture, id, 72, 5, matte, nullptr);
        const Bytes high = ImageFiles::encodeWith(picture, id, 72, 95, matte, nullptr);
        EXPECT_EQ(low != high, type.hasQuality);
    }
    // A floor, not an exact number, because HEIC drops out on machines that cannot encode it. It
    // also catches a loop that skipped nearly everything.
    EXPECT_GE(written, 5);
}

TEST(FileTypes, OpeningAgreesWithTheOpenPanelRecords) {
    // The native extension is a setting shared by the whole program, so the test sets the value it
    // relies on first.
    VintorFile::fileExtension = "vcpic";
    const std::vector<std::string> readable = ImageFiles::readableTypes();
    EXPECT_EQ(readable, (std::vector<std::string>{"com.vintorcraft.vcpic", "com.vintorcraft.vinpic", "public.png",
                                                  "public.jpeg", "public.tiff", "com.compuserve.gif",
                                                  "com.microsoft.bmp", "com.microsoft.ico", "org.webmproject.webp",
                                                  "public.heic", "public.heif", "public.avif",
                                                  "com.adobe.photoshop-image", "public.camera-raw-image"}));
    // The panel may list types that cannot be read here. These are dropped before the comparison,
    // which then covers both members and order.
    std::vector<std::string> offeredReadable;
    for (const std::string& id : byPlace(List::openPanel))
        if (FileTypes::byIdentifier(id)->readable) offeredReadable.push_back(id);
    EXPECT_EQ(readable, offeredReadable);
    for (const FileType& type : FileTypes::all())
        for (const std::string& ext : type.extensions) {
            // A type needs both a reader and a place in the panel to open. The upper-case names
            // check that the extension's case does not matter.
            const bool opens = type.readable && type.openPanel > 0;
            EXPECT_EQ(ImageFiles::canOpen("picture." + ext), opens) << ext;
            EXPECT_EQ(ImageFiles::canOpen("PICTURE." + ext), opens) << ext;
        }
}

TEST(FileTypes, EveryListIsTheRecordsOfItsFlagInItsOrder) {
    EXPECT_EQ(ImageFiles::exportTypes(), byPlace(List::exportMenu));
    // The written-out list pins the order itself. Comparing with byPlace alone would still pass if
    // a place in the records were changed by mistake.
    EXPECT_EQ(ImageFiles::exportTypes(), (std::vector<std::string>{"public.png", "public.jpeg", "com.compuserve.gif",
                                                                   "public.tiff", "com.microsoft.bmp", "public.heic"}));
    for (List list : {List::openPanel, List::saveAs, List::exportMenu, List::layerExport})
        EXPECT_EQ(FileTypes::offeredIdentifiers(list), byPlace(list));
    // Every type a writing list offers has its writer; Photoshop has its own.
    const FileType* photoshop = FileTypes::byIdentifier(FileTypes::photoshop);
    ASSERT_TRUE(photoshop);
    EXPECT_EQ(photoshop->writer, Writer::psdWriter);
    EXPECT_GT(photoshop->saveAs, 0);
    for (List list : {List::saveAs, List::exportMenu, List::layerExport})
        for (const FileType* type : FileTypes::offered(list)) {
            // A type offered for writing needs an extension as well, or a saved file could not be
            // named.
            EXPECT_TRUE(type->writable()) << type->identifier;
            EXPECT_FALSE(type->extensions.empty()) << type->identifier;
        }
    // Every offered flat type has a short name for the menus.
    for (List list : {List::exportMenu, List::layerExport})
        for (const FileType* type : FileTypes::offered(list)) EXPECT_FALSE(type->name.empty()) << type->identifier;
}

// Both native kinds go by the program's one name: an old .vinpic is the same
// kind of document, never named after the program's old name.
TEST(FileTypes, BothNativeKindsAreNamedAfterTheProgram) {
    const auto* current = FileTypes::byIdentifier("com.vintorcraft.vcpic");
    const auto* older = FileTypes::byIdentifier("com.vintorcraft.vinpic");
    ASSERT_NE(current, nullptr);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(current->description, "Vintorcraft Picture document");
    EXPECT_EQ(older->description, current->description);
}
