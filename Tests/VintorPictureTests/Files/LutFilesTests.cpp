// Reading look-table files for the colour-lookup adjustment: the file's name
// becomes the table's, files of a gigabyte or more are refused unread, and a
// loaded table becomes the adjustment's look.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Shared/Adjusting/LutFiles.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace vintor;

namespace {

namespace fs = std::filesystem;

const std::string lutFilesCube = "LUT_3D_SIZE 2\n"
                                 "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// A sparse file of exactly size bytes that reads as a valid table: the table,
// then comment lines of zero bytes, each well under the reader's longest line.
void lutFilesSparse(const fs::path& file, uintmax_t size) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string head = lutFilesCube + "#";
    ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
    for (uintmax_t at = 512 * 1024; at + 2 < size; at += 512 * 1024)
        ASSERT_EQ(::pwrite(fd, "\n#", 2, off_t(at)), 2);
    ::close(fd);
    fs::resize_file(file, size);
}

} // namespace

TEST(LutFiles, ReadsATableNamedAfterTheFile) {
    QTemporaryDir dir;
    const fs::path file = fs::path(dir.path().toStdString()) / "Night.Blue.cube";
    std::ofstream(file) << lutFilesCube;
    const auto lut = LutFiles::readCube(file);
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->name, "Night.Blue");
    EXPECT_EQ(lut->n, 2);
    // As far as a saved picture keeps a name: its first 200 characters.
    const fs::path longer = fs::path(dir.path().toStdString()) / (std::string(240, 'n') + ".cube");
    std::ofstream(longer) << lutFilesCube;
    const auto named = LutFiles::readCube(longer);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->name, std::string(200, 'n'));
    EXPECT_EQ(LutFiles::readCube(fs::path(dir.path().toStdString()) / "absent.cube"), nullptr);
    EXPECT_EQ(LutFiles::readCube(fs::path(dir.path().toStdString())), nullptr); // a folder
}

TEST(LutFiles, RefusesAGigabyteWithoutReadingIt) {
    QTemporaryDir dir;
    const fs::path small = fs::path(dir.path().toStdString()) / "small.cube";
    const fs::path large = fs::path(dir.path().toStdString()) / "large.cube";
    // The same make of file parses below the limit...
    lutFilesSparse(small, 8u << 20);
    EXPECT_NE(LutFiles::readCube(small), nullptr);
    // ...and is refused at it.
    lutFilesSparse(large, LutFiles::largestFile);
    ASSERT_EQ(fs::file_size(large), uintmax_t(1) << 30);
    EXPECT_EQ(LutFiles::readCube(large), nullptr);
}

TEST(LutFiles, LoadingMakesTheTableTheLoadedLook) {
    const auto lut = Lut3D::parseCube(lutFilesCube, "Mine");
    ASSERT_NE(lut, nullptr);
    Adjustment lookup("colorlookup");
    const uint32_t before = lookup.apply(0xFF336699u);
    LutFiles::loadLut(lookup, lut);
    EXPECT_EQ(lookup.lut, lut);
    EXPECT_EQ(lookup.v[0], double(Lut3D::builtIn().size()));
    // The identity table now stands in for the first built-in look.
    EXPECT_NE(before, 0xFF336699u);
    EXPECT_EQ(lookup.apply(0xFF336699u), 0xFF336699u);

    Adjustment empty("colorlookup");
    empty.v.clear();
    LutFiles::loadLut(empty, lut);
    EXPECT_EQ(empty.v, std::vector<double>{double(Lut3D::builtIn().size())});
}
