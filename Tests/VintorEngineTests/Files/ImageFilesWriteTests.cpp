/*
 * Encodes small made pictures through ImageFiles, decodes the bytes again and compares pixels,
 * alpha, resolution and metadata with what went in. The tests without a folder work on bytes in
 * memory. Those on the ImageFilesWrite fixture put files in its folder and also look at what a
 * save leaves there: the old bytes, the permissions and any ".saving" file. Lossless types are
 * compared exactly, while lossy ones get a small distance per channel. Which metadata survives
 * depends on the PictureSource that a read returns and that is handed back to the encoder, so
 * those tests read first and encode second.
 */
#include "TempFolder.hpp"
#include "ImageSamples.hpp"

#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPlatform/ImageCodecs.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintor;
using namespace testfiles;
namespace fs = std::filesystem;

namespace {

const std::string pngId = "public.png", jpegId = "public.jpeg", tiffId = "public.tiff", bmpId = "com.microsoft.bmp",
                  gifId = "com.compuserve.gif", heicId = "public.heic";

// Opaque blocks, a half-transparent strip and a clear corner.
Bitmap32 picture(int64_t w, int64_t h) {
    Pixels p = blocks(w, h);
    Bitmap32 b(w, h, p.px);
    // Only the alpha byte is replaced, so the colour under it survives: 0xFF123456 becomes
    // 0x80123456. A writer that drops or multiplies colour under partial alpha therefore shows up
    // in an exact comparison.
    for (int64_t x = 0; x < w; ++x) b(x, 0) = (b(x, 0) & 0x00FFFFFF) | 0x80000000;
    // Set after the strip, so that the corner stays clear even in a picture one row high. The
    // colour bytes are zero too, which lets an exact comparison hold for clear pixels.
    b(0, h - 1) = 0;
    return b;
}

DecodedPicture back(const Bytes& file) { return ImageFiles::decode(file, "back"); }

// The value of a TIFF field of the first directory of a little-endian file.
uint32_t tiffField(const Bytes& b, uint16_t tag) {
    auto u16 = [&b](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
    auto u32 = [&b](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    // Zero is the answer both for a file this cannot read and for a tag that is absent. Callers
    // should therefore expect nonzero values only, or a missing field would look like a match.
    if (b.size() < 8 || b[0] != 'I') return 0;
    size_t ifd = u32(4);
    for (size_t i = 0, n = u16(ifd); i < n; ++i) {
        // A directory is a 2-byte count followed by 12-byte entries, each with its tag at 0, type
        // at 2 and value at 8. With the directory at 8, the second entry starts at 8 + 2 + 12 =
        // 22.
        size_t e = ifd + 2 + 12 * i;
        // Type 3 is a 16-bit number, kept in the first two bytes of the value field, so the other
        // two must not be read as part of it. Other types are read as 32 bits, which for values
        // too long for the field gives their offset.
        if (u16(e) == tag) return u16(e + 2) == 3 ? u16(e + 8) : u32(e + 8);
    }
    return 0;
}

class ImageFilesWrite : public testfiles::TempFolderTest {
protected:
    static Bytes bytesOf(const fs::path& p) { return read(p); }
};

} // namespace

TEST(ImageFilesWriting, QualityIsClampedAndOnlyLossyTypesUseIt) {
    const Bitmap32 b = picture(32, 16);
    // Quality is the one thing that varies between two calls for a type, so a difference in the
    // bytes comes from it. This needs encoders that give the same bytes for the same input.
    auto encoded = [&b](const std::string& type, int64_t q) { return ImageFiles::encodeWith(b, type, 72, q, 0xFFFFFFFF, nullptr); };
    EXPECT_EQ(encoded(jpegId, 0), encoded(jpegId, 1));
    EXPECT_EQ(encoded(jpegId, -40), encoded(jpegId, 1));
    EXPECT_EQ(encoded(jpegId, 250), encoded(jpegId, 100));
    // Without these two checks, an encoder that ignored quality altogether would pass the clamping
    // checks above.
    EXPECT_NE(encoded(jpegId, 92), encoded(jpegId, 100));
    EXPECT_GT(encoded(jpegId, 92).size(), encoded(jpegId, 10).size());
    // 1 and 100 are the ends of the clamped range, so equal bytes there show that quality does not
    // reach these types.
    for (const std::string& type : {pngId, tiffId, bmpId, gifId}) EXPECT_EQ(encoded(type, 1), encoded(type, 100)) << type;
}

TEST(ImageFilesWriting, TypesWithoutAlphaAreFlattenedOntoTheMatte) {
    // Left half clear, right half half-transparent red.
    Bitmap32 b(16, 16);
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 8; x < 16; ++x) b(x, y) = 0x80E02020;
    // A copy taken before any encoding, since flattening could otherwise be done in the caller's
    // own pixels without being noticed.
    const std::vector<uint32_t> before = b.pixels();
    // Alpha 0x80 weighs the picture by 128 and the matte by 127, and the added 127 rounds the
    // division by 255. Red is (224 * 128 + 32 * 127 + 127) / 255 = 128, green 143 and blue 16, so
    // the expected pixel is 0xFF808F10.
    const uint32_t half = 0xFF000000 | uint32_t((0xE0 * 128 + 0x20 * 127 + 127) / 255) << 16 |
                          uint32_t((0x20 * 128 + 0xFF * 127 + 127) / 255) << 8 | uint32_t((0x20 * 128 + 127) / 255);
    for (const std::string& type : {jpegId, bmpId}) {
        SCOPED_TRACE(type);
        // The matte's own alpha does not matter.
        DecodedPicture d = back(ImageFiles::encodeWith(b, type, 72, 100, 0x0020FF00, nullptr));
        ASSERT_EQ(d.bitmap->w, 16);
        for (int64_t i = 0; i < d.bitmap->count(); ++i) EXPECT_EQ(d.bitmap->px[i] >> 24, 255u) << i;
        // Clear becomes the matte; half clear is half matte.
        EXPECT_LE(channelDistance((*d.bitmap)(3, 8), 0xFF20FF00), 4);
        // Both sampled points lie well inside their halves, away from the edge at x = 8, where
        // JPEG may blend the two colours. The distance of 4 leaves room for its loss and for a
        // different rounding of the mix.
        EXPECT_LE(channelDistance((*d.bitmap)(12, 8), half), 4);
    }
    // The caller's bitmap is left as it was.
    EXPECT_EQ(b.pixels(), before);
    // A picture clear everywhere is a plain matte-coloured JPEG.
    Bitmap32 clear(8, 8);
    DecodedPicture d = back(ImageFiles::encodeWith(clear, jpegId, 72, 90, 0xFF3366CC, nullptr));
    for (int64_t i = 0; i < d.bitmap->count(); ++i) EXPECT_LE(channelDistance(d.bitmap->px[i], 0xFF3366CC), 3);
    // Types with alpha keep it.
    for (const std::string& type : {pngId, tiffId, gifId}) {
        // The matte is opaque red here, so a type that was flattened by mistake would give red
        // instead of zero at the clear point.
        DecodedPicture kept = back(ImageFiles::encodeWith(b, type, 72, 90, 0xFFFF0000, nullptr));
        EXPECT_EQ((*kept.bitmap)(3, 8), 0u) << type;
        // A GIF pixel is either transparent or opaque, so half alpha cannot survive there and is
        // not asked for.
        if (type != gifId) {
            EXPECT_EQ((*kept.bitmap)(12, 8) >> 24, 0x80u) << type;
        }
    }
}

TEST(ImageFilesWriting, LosslessTypesComeBackAsWritten) {
    Bitmap32 b = picture(9, 5);
    Bitmap32 opaque(9, 5, blocks(9, 5).px);
    // Red, green and blue all differ in this pixel, so channels written in the wrong order cannot
    // compare equal.
    opaque(3, 3) = 0xFF123456;
    // BMP gets the opaque picture because it is one of the types flattened onto the matte: the
    // strip and the corner of the other one would come back changed.
    EXPECT_EQ(back(ImageFiles::encodeWith(opaque, bmpId, 72, 90, 0xFFFFFFFF, nullptr)).bitmap->pixels(), opaque.pixels());
    EXPECT_EQ(back(ImageFiles::encodeWith(b, pngId, 72, 90, 0xFFFFFFFF, nullptr)).bitmap->pixels(), b.pixels());
    // TIFF holds unassociated alpha; the reader's premultiplied path rounds colour under partial alpha.
    DecodedPicture t = back(ImageFiles::encodeWith(b, tiffId, 72, 90, 0xFFFFFFFF, nullptr));
    for (int64_t i = 0; i < b.count(); ++i) {
        EXPECT_EQ(t.bitmap->px[i] >> 24, b.px[i] >> 24);
        // Colour is compared only where the pixel is opaque. In the half-transparent strip just
        // the alpha has to match.
        if (b.px[i] >> 24 == 255) {
            EXPECT_EQ(t.bitmap->px[i], b.px[i]);
        }
    }
    EXPECT_EQ(t.kind, tiffId);
}

TEST(ImageFilesWriting, EveryFileCarriesTheResolutionBothWays) {
    const Bitmap32 b = picture(8, 8);
    // PNG and BMP keep pixels a metre: 72 dpi comes back as 72.01.
    const std::pair<std::string, double> cases[] = {{pngId, 300},  {jpegId, 300}, {tiffId, 300}, {bmpId, 300},
                                                    {jpegId, 72},  {tiffId, 72},  {tiffId, 150.5}, {pngId, 150.5}};
    for (const auto& [type, dpi] : cases)
        EXPECT_DOUBLE_EQ(back(ImageFiles::encodeWith(b, type, dpi, 90, 0xFFFFFFFF, nullptr)).dpi, dpi) << type << " " << dpi;
    // TIFF is LZW-compressed, with both resolutions per inch.
    Bytes file = ImageFiles::encodeWith(b, tiffId, 300, 90, 0xFFFFFFFF, nullptr);
    // The reader above gives 0 for a missing field, so each of these also proves that the field is
    // there.
    EXPECT_EQ(tiffField(file, 259), 5u);
    EXPECT_EQ(tiffField(file, 296), 2u);
    EXPECT_EQ(tiffField(file, 338), 2u); // unassociated alpha
}

TEST(ImageFilesWriting, HeicIsWrittenWhenThereIsAnEncoder) {
    const Bitmap32 b(32, 32, blocks(32, 32).px);
    // Both kinds of computer test something: without an encoder the refusal and its exact words
    // are checked first, and only then is the rest skipped. The skip leaves the test at once, so
    // nothing below runs there.
    if (!ImageCodecs::canEncodeHeic()) {
        try {
            ImageFiles::encodeWith(b, heicId, 72, 90, 0xFFFFFFFF, nullptr);
            ADD_FAILURE() << "written without an encoder";
        } catch (const ImageFileError& e) {
            EXPECT_STREQ(e.what(), "This computer cannot write HEIC image files.");
        }
        GTEST_SKIP() << "no HEVC encoder here";
    }
    // EXIF keeps a resolution as a ratio of whole numbers, so a half such as 599/2 can come back
    // exactly.
    DecodedPicture d = back(ImageFiles::encodeWith(b, heicId, 299.5, 90, 0xFFFFFFFF, nullptr));
    EXPECT_EQ(d.kind, heicId);
    EXPECT_DOUBLE_EQ(d.dpi, 299.5) << "the resolution travels in an EXIF block";
    ASSERT_EQ(d.bitmap->w, 32);
    ASSERT_EQ(d.bitmap->h, 32);
    // A step of 7 shares no factor with the width of 32, so the samples shift from column to
    // column instead of staying in a few. The wide distance of 24 allows for a lossy codec.
    for (int64_t i = 0; i < b.count(); i += 7) EXPECT_LE(channelDistance(d.bitmap->px[i], b.px[i]), 24) << i;
}

TEST(ImageFilesWriting, ExportTypesAndTypesOfNames) {
    EXPECT_EQ(ImageFiles::exportTypes(), (std::vector<std::string>{pngId, jpegId, gifId, tiffId, bmpId, heicId}));
    EXPECT_EQ(ImageFiles::type("a.JPG"), jpegId);
    EXPECT_EQ(ImageFiles::type("noextension"), std::nullopt);
    EXPECT_EQ(ImageFiles::type("a.xyz"), std::nullopt);
}

TEST_F(ImageFilesWrite, MetadataGoesBackOnlyIntoTheTypeItCameFrom) {
    // The file holds 8 x 4 pixels and an orientation of 6, a quarter turn. Reading turns them
    // upright, so the bitmap is 4 wide and 8 high.
    Bytes photo = withApp1(makeJpeg(blocks(8, 4)), exifPhoto(6, "2021:03:04 05:06:07", 8, 4));
    ImageFiles::ReadPicture read = ImageFiles::read(file("photo.jpg", photo));
    ASSERT_EQ(read.bitmap->w, 4);
    ASSERT_TRUE(read.source->metadata);
    const Bitmap32& b = *read.bitmap;

    Bytes same = ImageFiles::encode(b, jpegId, 72, 90, 0xFFFFFFFF, read.source);
    auto value = [](const Bytes& f, const char* key) { return ImageMetadata::valueIn(f.data(), f.size(), key); };
    EXPECT_EQ(value(same, "Exif.Photo.DateTimeOriginal"), "2021:03:04 05:06:07");
    // The turn is already in the pixels, so the orientation has to be written back as 1 and the
    // two stored dimensions swapped. With the old 6 kept, a viewer would turn the picture again.
    EXPECT_EQ(value(same, "Exif.Image.Orientation"), "1");
    EXPECT_EQ(value(same, "Exif.Photo.PixelXDimension"), "4");
    EXPECT_EQ(value(same, "Exif.Photo.PixelYDimension"), "8");
    // Upright already: not turned a second time.
    DecodedPicture again = back(same);
    EXPECT_EQ(again.bitmap->w, 4);
    EXPECT_EQ(again.bitmap->h, 8);

    for (const std::string& other : {pngId, tiffId}) {
        Bytes f = ImageFiles::encode(b, other, 72, 90, 0xFFFFFFFF, read.source);
        EXPECT_EQ(value(f, "Exif.Photo.DateTimeOriginal"), std::nullopt) << other;
    }
    // Saved back into its own type, a PNG's or a TIFF's metadata comes along too, and the pixels stay whole.
    for (const std::string& kind : {pngId, tiffId}) {
        SCOPED_TRACE(kind);
        // The source is copied before its kind is changed, since the read picture still holds the
        // first one. The metadata stays the same, so the kind alone decides whether it is written.
        auto source = std::make_shared<PictureSource>(*read.source);
        source->kind = kind;
        Bytes f = ImageFiles::encode(b, kind, 72, 90, 0xFFFFFFFF, source);
        EXPECT_EQ(value(f, "Exif.Photo.DateTimeOriginal"), "2021:03:04 05:06:07");
        DecodedPicture d = back(f);
        ASSERT_EQ(d.bitmap->w, 4);
        EXPECT_EQ(d.bitmap->pixels(), b.pixels());
        // A picture from a TIFF saved as PNG carries none.
        Bytes crossed = ImageFiles::encode(b, kind == pngId ? tiffId : pngId, 72, 90, 0xFFFFFFFF, source);
        EXPECT_EQ(value(crossed, "Exif.Photo.DateTimeOriginal"), std::nullopt);
    }
}

TEST_F(ImageFilesWrite, SaveReplacesTheTargetOnlyWithAFinishedFile) {
    const Bitmap32 b = picture(6, 4);
    // The old content is no PNG at all, so decoding the target afterwards proves that it was
    // replaced and not merely left there.
    fs::path target = file("out.png", {'o', 'l', 'd'});
    ImageFiles::save(b, target, pngId, 300, 90, 0xFFFFFFFF, nullptr);
    DecodedPicture d = back(bytesOf(target));
    EXPECT_EQ(d.bitmap->pixels(), b.pixels());
    EXPECT_DOUBLE_EQ(d.dpi, 300);
    EXPECT_FALSE(fs::exists(dir / "out.png.saving"));

    // An encoding error comes before the file is touched; a failed write leaves the old file.
    fs::path kept = file("kept.webp", {'o', 'l', 'd'});
    // The type has no writer, so the error is raised while encoding, before the existing file is
    // opened for writing.
    EXPECT_THROW(ImageFiles::save(b, kept, "org.webmproject.webp", 72, 90, 0xFFFFFFFF, nullptr), ImageFileError);
    EXPECT_EQ(bytesOf(kept), (Bytes{'o', 'l', 'd'}));
    fs::create_directories(dir / "taken.bmp");
    // A directory stands where the file should go, so the encoding succeeds and the replacement
    // fails. The half-way file must be gone after that as well.
    EXPECT_ANY_THROW(ImageFiles::save(b, dir / "taken.bmp", bmpId, 72, 90, 0xFFFFFFFF, nullptr));
    EXPECT_TRUE(fs::is_directory(dir / "taken.bmp"));
    EXPECT_FALSE(fs::exists(dir / "taken.bmp.saving"));
}

TEST_F(ImageFilesWrite, NoWriterReplacesAFileThisUserMayNotWrite) {
    Document doc(6, 4, 72);
    auto layer = std::make_shared<RasterLayer>();
    layer->id = doc.newId();
    layer->pixels->writeRect(0, 0, picture(6, 4));
    doc.layers = {layer};
    doc.active = layer;
    const Bitmap32 flat = picture(6, 4);

    struct Writer {
        std::string name;
        std::string file;
        std::function<void(const fs::path&)> write;
    };
    std::vector<Writer> writers = {
        {"native", "a." + VintorFile::fileExtension, [&](const fs::path& p) { VintorFile::save(doc, p); }},
        {"animated GIF writer", "a.gif", [&](const fs::path& p) { ImageFiles::saveGif(doc, p); }},
    };
    // Every flat type the engine writes here (HEIC only with an encoder).
    for (const FileTypes::FileType* type : FileTypes::offered(FileTypes::List::saveAs)) {
        if (type->writer != FileTypes::Writer::flatEncoder && type->writer != FileTypes::Writer::gifWriter) continue;
        // A trial encoding decides whether this computer can write the type. One that it cannot
        // write is left out of the list, since its error would come before the permission is ever
        // looked at.
        try {
            ImageFiles::encodeWith(flat, type->identifier, 72, 90, 0xFFFFFFFF, nullptr);
        } catch (const ImageFileError&) {
            continue;
        }
        // The identifier is copied into the function, while the picture is held by reference and
        // must outlive the list of writers.
        writers.push_back({type->identifier, "a." + type->extensions.front(), [&flat, id = type->identifier](const fs::path& p) {
                               ImageFiles::save(flat, p, id, 72, 90, 0xFFFFFFFF, nullptr);
                           }});
    }
    ASSERT_GE(writers.size(), 7u) << "native, GIF and at least PNG, JPEG, TIFF, BMP, GIF flat";

    // The zero and the 0xFF byte show up any handling of the old content as text.
    const Bytes old = {'o', 'l', 'd', 0, 0xFF};
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        const fs::path target = file(w.file, old);
        // As the superuser too: a file nobody may write is closed to everyone.
        ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
        // Stays empty when the write succeeds, so a writer that ignores the permission fails the
        // comparison of messages below.
        std::string message;
        try {
            w.write(target);
        } catch (const std::exception& e) {
            message = e.what();
        }
        EXPECT_EQ(message, "Cannot write " + w.file + ": Permission denied.");
        EXPECT_EQ(bytesOf(target), old);
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        // The status of the link itself is asked, so a leftover link is found even when it points
        // at nothing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(target.string() + ".saving")));
        // Two writers can use the same file name, and a read-only file left behind would stand in
        // the way of the next one.
        fs::remove(target);
    }
}

TEST(ImageFilesWriting, OneMetadataValueIsSetIntoANewOrACopiedRecord) {
    const auto taken = ImageMetadata::withText(nullptr, "Exif.Photo.DateTimeOriginal", "2026:11:20 10:30:00");
    ASSERT_TRUE(taken);
    const auto titled = ImageMetadata::withText(taken.get(), "Xmp.dc.title", "Harbour");
    ASSERT_TRUE(titled);
    EXPECT_EQ(ImageMetadata::value(*titled, "Exif.Photo.DateTimeOriginal"), "2026:11:20 10:30:00");
    // The second record is built from the first, which must not gain the title: the given record
    // is copied, not changed.
    EXPECT_EQ(ImageMetadata::value(*taken, "Xmp.dc.title"), std::nullopt);
    // A key of no known family gives null instead of a record without the value, so callers have
    // to check the result.
    EXPECT_EQ(ImageMetadata::withText(nullptr, "Maker.Secret", "x"), nullptr);

    const Bytes jpeg = ImageMetadata::writeInto(makeJpeg(blocks(8, 4)), *titled);
    EXPECT_EQ(ImageMetadata::valueIn(jpeg.data(), jpeg.size(), "Exif.Photo.DateTimeOriginal"), "2026:11:20 10:30:00");
}

TEST_F(ImageFilesWrite, APngsTextNoteGoesBackIntoIt) {
    // The "Description" text chunk as other programs write it.
    PngOptions withNote;
    withNote.texts = {{"Description", "A note kept in the PNG"}};
    ImageFiles::ReadPicture read = ImageFiles::read(file("notes.png", makePng(sample(false), withNote)));
    ASSERT_TRUE(read.source);
    ASSERT_TRUE(read.source->metadata) << "the note is metadata to write back";
    const Bitmap32& b = *read.bitmap;
    auto note = [](const Bytes& f) { return ImageMetadata::valueIn(f.data(), f.size(), ImageMetadata::commentKey); };

    const Bytes saved = ImageFiles::encode(b, pngId, 72, 90, 0xFFFFFFFF, read.source);
    EXPECT_EQ(note(saved), "A note kept in the PNG");
    EXPECT_EQ(back(saved).bitmap->pixels(), b.pixels());
    // Saved again from what was saved: kept once more, not doubled.
    ImageFiles::ReadPicture again = ImageFiles::read(file("again.png", saved));
    // Reading the saved file and encoding it again must find one note. A writer that added its
    // note beside the one already there would lengthen the text with each save.
    EXPECT_EQ(note(ImageFiles::encode(*again.bitmap, pngId, 72, 90, 0xFFFFFFFF, again.source)),
              "A note kept in the PNG");
    // A TIFF holds no such note, and a JPEG made from the PNG carries nothing of it.
    auto source = std::make_shared<PictureSource>(*read.source);
    source->kind = tiffId;
    // The kind matches the type being written, so the metadata is not dropped for that reason. The
    // encoder has to cope with a note that has no place in a TIFF, and must not throw.
    EXPECT_NO_THROW(ImageFiles::encode(b, tiffId, 72, 90, 0xFFFFFFFF, source));
    EXPECT_EQ(note(ImageFiles::encode(b, jpegId, 72, 90, 0xFFFFFFFF, read.source)), std::nullopt);
}
