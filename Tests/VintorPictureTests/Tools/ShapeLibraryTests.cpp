// The custom shape library's files: what is listed, in which order, what is
// written and what deleting says.

#include "TempFolder.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// A closed 10 by 10 square that passes the library's outline check, so where a file holding it
// goes unlisted, the cause is the file's name, size or kind.
const std::string shapeLibSquare = "M0 0 H10 V10 H0 Z";

// Points the library's static testFolder at a Shapes folder under the temp folder for the length
// of one test. SetUp only sets the path. The folder appears when put() or the library makes it, so
// a test can start without one. Tests place files with put(), then read the listing back through
// own() or ownNames().
class ShapeLibraryFiles : public testfiles::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        shapes = dir / "Shapes";
        ShapeLibrary::testFolder = shapes;
    }
    void TearDown() override {
        // The override is static and outlives the fixture, so without this reset a later test
        // would still look in this test's folder.
        ShapeLibrary::testFolder.reset();
        TempFolderTest::TearDown();
    }

    // Writes the bytes directly instead of through ShapeLibrary::add, which refuses outlines such
    // as a bare line. The stream is a temporary, closed at the end of its statement, so the file
    // is complete on return.
    void put(const std::string& fileName, const std::string& text) const {
        fs::create_directories(shapes);
        std::ofstream(shapes / fileName, std::ios::binary) << text;
    }

    // The own shapes listed, after the built-in ones.
    static std::vector<ShapeLibrary::Entry> own() {
        std::vector<ShapeLibrary::Entry> all = ShapeLibrary::all();
        const size_t builtIn = CustomShapes::builtIn().size();
        // A fatal ASSERT cannot be used in a function that returns a value. The test runs on after
        // a failure here, so the std::min bounds below keep a short list from being read past its
        // end.
        EXPECT_GE(all.size(), builtIn);
        for (size_t i = 0; i < std::min(builtIn, all.size()); ++i) {
            EXPECT_EQ(all[i].name, CustomShapes::builtIn()[i].name);
            EXPECT_FALSE(all[i].mine);
        }
        return {all.begin() + std::ptrdiff_t(std::min(builtIn, all.size())), all.end()};
    }

    static std::vector<std::string> ownNames() {
        std::vector<std::string> names;
        for (const ShapeLibrary::Entry& e : own()) names.push_back(e.name);
        return names;
    }

    fs::path shapes;
};

TEST_F(ShapeLibraryFiles, WithoutAFolderOnlyTheBuiltInShapes) {
    const std::vector<ShapeLibrary::Entry> all = ShapeLibrary::all();
    // Pins the number of built-in shapes, as own() is empty here: adding or dropping one means
    // changing this number.
    ASSERT_EQ(all.size(), 26u);
    EXPECT_TRUE(own().empty());
    // Listing must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(shapes));
}

TEST_F(ShapeLibraryFiles, ListsOnlyWellFormedShapeFilesUpToTheLimit) {
    // Exactly the limit, the text padded with blank lines: listed, trimmed.
    std::string atLimit = "\n\n" + shapeLibSquare;
    // Two newlines and 17 characters make 19 bytes, so 4194285 more newlines reach the limit of
    // 4194304.
    atLimit += std::string(size_t(ShapeLibrary::maxFileBytes) - atLimit.size(), '\n');
    ASSERT_EQ(atLimit.size(), 4194304u);
    put("limit.shape", atLimit);
    // One byte too many, though that byte is only a space: the limit applies to the raw file,
    // before trimming.
    put("over.shape", atLimit + " ");
    put("capitals.SHAPE", shapeLibSquare);
    put("nosuffix", shapeLibSquare);
    put("line.shape", "M0 0 L100 0");
    put("blank.shape", " \n\t ");
    put("broken.shape", "M0 0 Q");
    // 0xE9 opens a three-byte UTF-8 sequence that is never finished, so the text is refused
    // although the outline before it is whole.
    put("latin1.shape", "M0 0 H10 V10 H0 Z \xE9");
    // 1e999 is beyond the range of a double, so the point has no finite position.
    put("nan.shape", "M0 0 H1e999 V10 Z");
    fs::create_directories(shapes / "folder.shape");

    const std::vector<ShapeLibrary::Entry> listed = own();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (ShapeLibrary::Entry{"limit", shapeLibSquare, true}));
}

TEST_F(ShapeLibraryFiles, PipesAndLinksAreSkippedWithoutWaiting) {
    put("a.shape", shapeLibSquare);
    ASSERT_EQ(::mkfifo((shapes / "pipe.shape").c_str(), 0600), 0);
    fs::create_symlink(shapes / "a.shape", shapes / "link.shape");
    // A faulty reader would wait here for a writer to the pipe.
    EXPECT_EQ(ownNames(), std::vector<std::string>{"a"});
    EXPECT_EQ(ShapeLibrary::createdAt(shapes / "pipe.shape"), std::nullopt);
    // The link's target is a listed regular file, yet the link gets no time: the link itself is
    // judged, not what it leads to.
    EXPECT_EQ(ShapeLibrary::createdAt(shapes / "link.shape"), std::nullopt);
}

TEST_F(ShapeLibraryFiles, OwnShapesListInTheOrderTheyWereMade) {
    // Names against their order; each file made once the clock shows a later time.
    const std::vector<std::string> made = {"zebra", "apple", "mango"};
    std::optional<int64_t> last;
    for (const std::string& name : made) {
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 1000000) << "the clock never moved on";
            put(name + ".shape", shapeLibSquare);
            const std::optional<int64_t> at = ShapeLibrary::createdAt(shapes / (name + ".shape"));
            ASSERT_TRUE(at.has_value());
            // Strictly later, because two files made within one tick of the clock would have no
            // order by time.
            if (!last || *at > *last) {
                last = at;
                break;
            }
            // Removed so that the next attempt makes a new file. Writing over the old one would
            // keep its birth time, and the loop would never see a later one.
            fs::remove(shapes / (name + ".shape"));
        }
    }
    EXPECT_EQ(ownNames(), made);

    // Where the file system keeps birth times, a later change does not move a shape.
    struct statx st {};
    ASSERT_EQ(::statx(AT_FDCWD, (shapes / "zebra.shape").c_str(), 0, STATX_BTIME, &st), 0);
    // The kernel sets this bit only when the file system supplied a birth time; without it the
    // check is skipped.
    if (st.stx_mask & STATX_BTIME) {
        // The access time is left alone and the modification time set an hour past birth. Sorting
        // by modification time would now put zebra last.
        const struct timespec later[2] = {{0, UTIME_OMIT}, {st.stx_btime.tv_sec + 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (shapes / "zebra.shape").c_str(), later, 0), 0);
        EXPECT_EQ(ownNames(), made);
    }
}

TEST_F(ShapeLibraryFiles, AddingWritesTheTextUnderItsSafeName) {
    // The slash becomes an underscore like the colon, so the name stays one file in the folder
    // instead of leading into a subfolder "a".
    EXPECT_EQ(ShapeLibrary::add("a/b:c", shapeLibSquare), std::nullopt);
    EXPECT_EQ(testfiles::readText(shapes / "a_b_c.shape"), shapeLibSquare);
    EXPECT_EQ(ShapeLibrary::add("  \t ", "F1 M0 0 L5 9 L9 0 Z"), std::nullopt);
    EXPECT_EQ(testfiles::readText(shapes / "Shape.shape"), "F1 M0 0 L5 9 L9 0 Z");
    EXPECT_EQ(ownNames(), (std::vector<std::string>{"a_b_c", "Shape"}));

    // The same safe name replaces the file without a question.
    EXPECT_EQ(ShapeLibrary::add("a?b*c", "M0 0 H20 V5 H0 Z"), std::nullopt);
    EXPECT_EQ(testfiles::readText(shapes / "a_b_c.shape"), "M0 0 H20 V5 H0 Z");

    // An outline with no inside writes nothing.
    EXPECT_EQ(ShapeLibrary::add("line", "M0 0 L100 0"), std::optional<std::string>("The outline has no inside."));
    EXPECT_EQ(ShapeLibrary::add("empty", ""), std::optional<std::string>("The outline has no inside."));
    EXPECT_FALSE(fs::exists(shapes / "line.shape"));
    EXPECT_FALSE(fs::exists(shapes / "empty.shape"));
}

TEST_F(ShapeLibraryFiles, AddingWhereNoFolderCanBeMadeSaysWhy) {
    // A regular file stands where a parent folder is needed, so making the folder fails whatever
    // rights the test runs with.
    std::ofstream(dir / "plain") << "x";
    ShapeLibrary::testFolder = dir / "plain" / "Shapes";
    const std::optional<std::string> failed = ShapeLibrary::add("kept", shapeLibSquare);
    ASSERT_TRUE(failed.has_value());
    // rfind with position 0 tests for a prefix; the reason after it is left open.
    EXPECT_EQ(failed->rfind("Cannot write Shapes: ", 0), 0u) << *failed;
}

TEST_F(ShapeLibraryFiles, DeletingReportsOnlyAFileThatStays) {
    put("gone soon.shape", shapeLibSquare);
    EXPECT_EQ(ShapeLibrary::remove("gone soon"), std::nullopt);
    EXPECT_FALSE(fs::exists(shapes / "gone soon.shape"));
    // Already gone is as good as deleted.
    EXPECT_EQ(ShapeLibrary::remove("gone soon"), std::nullopt);
    // The name leads to something that cannot be unlinked.
    fs::create_directories(shapes / "stuck.shape" / "inside");
    // The folder "stuck.shape" is not empty, so neither unlink nor rmdir can take it away.
    const std::optional<std::string> failed = ShapeLibrary::remove("stuck");
    ASSERT_TRUE(failed.has_value());
    EXPECT_FALSE(failed->empty());
    EXPECT_TRUE(fs::exists(shapes / "stuck.shape"));
}

TEST(ShapeLibraryNames, SafeNamesAndValidity) {
    // Eight forbidden characters give eight underscores, one for one. Spaces and tabs are trimmed
    // from the ends, but line breaks stay, even there.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"a/b:c", "a_b_c"},           {"\\?%*|\"<>", "________"}, {"  Star \t", "Star"},
        {" ", "Shape"},               {"", "Shape"},                {"line\nbreak", "line\nbreak"},
        {"\nkept\n", "\nkept\n"},     {"Étoile", "Étoile"},
    };
    for (const auto& [name, safe] : names) EXPECT_EQ(ShapeLibrary::safe(name), safe) << name;

    EXPECT_TRUE(ShapeLibrary::valid(shapeLibSquare));
    // Together with the next line this brackets the smallest width: 0.02 has an inside, 0.01 does
    // not.
    EXPECT_TRUE(ShapeLibrary::valid("M0 0 L0.02 0 L0 0.02 Z"));
    EXPECT_FALSE(ShapeLibrary::valid("M0 0 L0.01 0 L0 0.02 Z"));
    EXPECT_FALSE(ShapeLibrary::valid("M5 5"));
    EXPECT_FALSE(ShapeLibrary::valid("M0 0 V50"));
    EXPECT_FALSE(ShapeLibrary::valid(""));
    for (const CustomShapes::Shape& s : CustomShapes::builtIn()) EXPECT_TRUE(ShapeLibrary::valid(s.data)) << s.name;

    EXPECT_EQ(ShapeLibrary::fileData("\r\n  M0 0 H10 V10 H0 Z \n"), std::optional<std::string>(shapeLibSquare));
    // 0xC3 needs a second byte in UTF-8, so the whole text is refused rather than cut short.
    EXPECT_EQ(ShapeLibrary::fileData("M0 0 H10 V10 H0 Z \xC3"), std::nullopt);

    EXPECT_EQ(ShapeLibrary::offeredName({}), "Shape 1");
    // The lowest free number is offered and lower-case entries count as taken: 1 and 2 are used,
    // so 3. With only 2 used, the gap at 1 is filled.
    EXPECT_EQ(ShapeLibrary::offeredName({"shape 1", "shape 2", "arrow"}), "Shape 3");
    EXPECT_EQ(ShapeLibrary::offeredName({"shape 2"}), "Shape 1");
}

} // namespace
} // namespace vintor
