// The final audit's fixture files: each read back as the check relies on,
// pixels, pages, depth, orientation and the details it saves.

#include "VintorPicture/Shared/SelfTestShared/AuditFiles.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPlatform/ImageMetadata.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Writes small generated pictures to a temporary folder, reads them back and compares what the
// file stores with what the editor makes of it. The fixture's helper does the writing and returns
// the path; the tests then take the raw bytes through AuditFiles for stored size, depth,
// orientation and texts, or through ImageFiles for decoded pixels, losses and error messages. Each
// test has a fixture object of its own, so its folder is new and is removed with it.
class AuditFilesTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    fs::path written(const std::string& name, const AuditFiles::Bytes& bytes) {
        const fs::path file = fs::path(dir.path().toStdString()) / name;
        // An EXPECT is used because an ASSERT cannot stand in a function that returns a value.
        // After a failed write the path is still returned and the test goes on.
        EXPECT_TRUE(AuditFiles::write(file, bytes)) << name;
        return file;
    }
};

// The largest difference of a colour channel between two pixels.
int channelGap(uint32_t a, uint32_t b) {
    int most = 0;
    // All four bytes are compared, alpha included. For 0xFF102030 and 0xFF122C30 the gaps from the
    // lowest byte up are 0, 12, 2 and 0, so the result is 12. The casts to int come before the
    // subtraction, which would wrap round if it were unsigned.
    for (int shift = 0; shift < 32; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

} // namespace

TEST_F(AuditFilesTest, TheBrokenFileIsToldInTheEditorsOwnWords) {
    const fs::path file = written("Broken.png", AuditFiles::broken());
    // Shows that the file is there and has content, so the error below is about what it holds and
    // not about a file that was not found.
    EXPECT_EQ(fs::file_size(file), 5u);
    std::vector<std::string> warnings;
    try {
        // The call has to throw. If it returns, the next line records the failure.
        ImageFiles::open(file, warnings);
        ADD_FAILURE() << "five bytes opened as a picture";
    } catch (const std::exception& error) {
        // The message names the file alone, without the temporary folder it was opened from.
        EXPECT_STREQ(error.what(), "Broken.png cannot be read as a picture.");
    }
}

TEST_F(AuditFilesTest, TheCameraJpegLiesOnItsSideWithItsDetails) {
    const AuditFiles::Bytes bytes = AuditFiles::read(written("Camera.jpg", AuditFiles::cameraJpeg()));
    const AuditFiles::Details stored = AuditFiles::details(bytes);
    ASSERT_TRUE(stored.readable);
    // Size and orientation are those stored in the file, before any turning. Orientation 6 means a
    // quarter turn for display, which is why the decoded picture below has the two sides
    // exchanged.
    EXPECT_EQ(stored.width, 300);
    EXPECT_EQ(stored.height, 200);
    EXPECT_EQ(stored.orientation, 6);
    EXPECT_EQ(AuditFiles::text(bytes, AuditFiles::dateTakenKey), "2026:11:20 10:30:00");
    EXPECT_EQ(AuditFiles::text(bytes, AuditFiles::makeKey), "Vintor Camera");
    // Opened upright: 200 wide, 300 high, in the camera colour.
    const DecodedPicture upright = ImageFiles::decode(bytes, "Camera.jpg");
    ASSERT_TRUE(upright.bitmap);
    EXPECT_EQ(upright.bitmap->w, 200);
    EXPECT_EQ(upright.bitmap->h, 300);
    // JPEG does not keep colours exactly, so the pixel at the middle of the 200 x 300 picture may
    // differ by up to 3 in a channel.
    EXPECT_LE(channelGap((*upright.bitmap)(100, 150), AuditFiles::cameraColour), 3);
}

TEST_F(AuditFilesTest, TheFlatFixturesCarryTheirDetailsAndPicture) {
    struct Row {
        const char* name;
        AuditFiles::Bytes bytes;
        const char* key;
        const char* expected;
    };
    const Row rows[] = {
        {"Scan.tif", AuditFiles::scanTiff(), AuditFiles::artistKey, "Vintor Scanner"},
        {"Notes.png", AuditFiles::notesPng(), ImageMetadata::commentKey, "A note kept in the PNG"},
    };
    for (const Row& row : rows) {
        // Puts the file's name into each failure message, as both rows go through the same lines.
        SCOPED_TRACE(row.name);
        const AuditFiles::Bytes bytes = AuditFiles::read(written(row.name, row.bytes));
        // The bytes must survive the disk unchanged before anything read from them is judged; a
        // difference ends the test.
        ASSERT_EQ(bytes, row.bytes);
        EXPECT_EQ(AuditFiles::text(bytes, row.key), row.expected);
        const AuditFiles::Details stored = AuditFiles::details(bytes);
        EXPECT_EQ(stored.images, 1);
        EXPECT_EQ(stored.width, 300);
        EXPECT_EQ(stored.height, 200);
        EXPECT_EQ(stored.bits, 8);
        // Lossless: every pixel is the camera colour.
        const DecodedPicture picture = ImageFiles::decode(bytes, row.name);
        ASSERT_TRUE(picture.bitmap);
        EXPECT_EQ(picture.bitmap->pixels(), AuditFiles::cameraPicture().pixels());
    }
}

TEST_F(AuditFilesTest, TheOriginalsTheEditorCannotWriteBackWholeSaySo) {
    const fs::path pages = written("Pages.tif", AuditFiles::pagesTiff());
    const AuditFiles::Details twoPages = AuditFiles::details(AuditFiles::read(pages));
    EXPECT_EQ(twoPages.images, 2);
    EXPECT_EQ(twoPages.width, 300);
    const ImageFiles::ReadPicture pagesRead = ImageFiles::read(pages);
    // The loss is asked of the source, so a picture read without one must end the test before it
    // is used.
    ASSERT_TRUE(pagesRead.source);
    EXPECT_EQ(pagesRead.source->loss(), "the original has 2 pages and one page is kept here");

    const fs::path deep = written("Deep.png", AuditFiles::deepPng());
    const AuditFiles::Details deepStored = AuditFiles::details(AuditFiles::read(deep));
    EXPECT_EQ(deepStored.bits, 16);
    EXPECT_EQ(deepStored.width, 40);
    EXPECT_EQ(deepStored.height, 30);
    const ImageFiles::ReadPicture deepRead = ImageFiles::read(deep);
    ASSERT_TRUE(deepRead.source);
    EXPECT_EQ(deepRead.source->loss(), "the original has 16 bits a colour and pictures are edited at 8 here");
    // Red 0.2, green 0.4, blue 0.6 at 8 bits.
    ASSERT_TRUE(deepRead.bitmap);
    // At 8 bits 0.2 x 255 is 51 (33), 0.4 x 255 is 102 (66) and 0.6 x 255 is 153 (99). The pixel
    // at 39, 29 is the last of the 40 x 30 picture, so the rows were read to the end.
    EXPECT_EQ((*deepRead.bitmap)(39, 29), 0xFF336699u);
}

TEST_F(AuditFilesTest, NothingToWriteOrReadGivesNothing) {
    const fs::path file = fs::path(dir.path().toStdString()) / "none.png";
    // Writing no bytes is reported as a failure and leaves no empty file behind. The read two
    // lines down is therefore of a path that does not exist.
    EXPECT_FALSE(AuditFiles::write(file, {}));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(AuditFiles::read(file).empty());
    EXPECT_FALSE(AuditFiles::details({}).readable);
    // Bytes that are no picture are told by the readable flag, just as an empty input is.
    EXPECT_FALSE(AuditFiles::details(AuditFiles::broken()).readable);
    // No value at all is expected, which is not the same as a text that is present but empty.
    EXPECT_EQ(AuditFiles::text({}, AuditFiles::makeKey), std::nullopt);
}
