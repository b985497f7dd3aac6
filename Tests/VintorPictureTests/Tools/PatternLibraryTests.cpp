// The pattern library: the drawn library, the user's patterns and lookups.
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"

#include "TestHosts.hpp"

#include "VintorBase/Base64.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vintor {
namespace {

// Every pixel gets the same colour, so the tests tell these pictures apart by size and not by
// content.
std::vector<uint8_t> patternPng(int64_t w, int64_t h, uint32_t colour = 0xFF336699) {
    Bitmap32 bitmap(w, h);
    std::fill(bitmap.px, bitmap.px + bitmap.count(), colour);
    return ImageFiles::encodeWith(bitmap, ImageFiles::pngType, 72, 100, 0xFFFFFFFF, nullptr);
}

// Binary data is kept as Base64 text inside an object under "$data". The wrapper matters:
// DamagedEntriesAreSkippedButKept stores the same Base64 as a bare string and expects that entry
// to be passed over.
JSON storedData(const std::vector<uint8_t>& bytes) {
    return JSON::object({{"$data", JSON::string(base64(bytes))}});
}

JSON storedPattern(const std::string& name, const std::vector<uint8_t>& png) {
    return JSON::object({{"name", JSON::string(name)}, {"png", storedData(png)}});
}

// Keeps the list's order, so one comparison against expected names checks order, count and
// duplicates together.
std::vector<std::string> patternNames(const std::vector<PatternLibrary::Pattern>& list) {
    std::vector<std::string> names;
    for (const PatternLibrary::Pattern& p : list) names.push_back(p.name);
    return names;
}

// GoogleTest builds a new fixture for each test, so the sandbox is set up before every body and
// torn down after it. store() asks for the standard instance on each call instead of keeping a
// reference, because tests here reset it or switch its mode midway.
class PatternLibraryTest : public testing::Test {
protected:
    static UserDefaults& store() { return UserDefaults::standard(); }
    AppTests::UserStoreSandbox sandbox;
};

// The files are written out of order, and the result must follow plain character order, where "A"
// comes before "a" and "a" before "b".
TEST_F(PatternLibraryTest, FolderReadsPngFilesInFileNameOrder) {
    QTemporaryDir dir;
    std::filesystem::path folder = dir.path().toStdString();
    auto write = [&](const std::string& file, const std::vector<uint8_t>& bytes) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the folder is read.
        std::ofstream(folder / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
    };
    // Widths tell the files apart.
    write("b.png", patternPng(3, 1));
    write("A.PNG", patternPng(1, 1));
    write("a.png", patternPng(2, 1));
    // The bytes are a valid PNG, so its absence from the list shows that the extension decides.
    // A.PNG shows that the extension's case does not matter.
    write("c.jpg", patternPng(4, 1));
    // Begins like a PNG but cannot be decoded. One such file must drop out without costing the
    // rest of the list.
    write("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
    std::filesystem::create_directory(folder / "folder.png");

    std::vector<PatternLibrary::Pattern> list = PatternLibrary::read(folder);
    ASSERT_EQ(patternNames(list), (std::vector<std::string>{"A", "a", "b"}));
    // The widths 1, 2 and 3 belong to A, a and b, so position plus one proves that each name kept
    // its own picture.
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].pattern->w, int64_t(i + 1));
    EXPECT_TRUE(PatternLibrary::read(folder / "missing").empty());
}

TEST_F(PatternLibraryTest, LibraryHoldsTheDrawnPatterns) {
    std::optional<std::filesystem::path> resources = PatternLibrary::resourceFolder();
    ASSERT_TRUE(resources.has_value());
    EXPECT_TRUE(std::filesystem::exists(*resources / "Library" / "Patterns" / "Canvas.png"));

    std::vector<PatternLibrary::Pattern> list = PatternLibrary::library();
    // A lower bound, so drawing more patterns does not break the test.
    EXPECT_GE(list.size(), 16u);
    std::vector<std::string> names = patternNames(list);
    EXPECT_NE(std::find(names.begin(), names.end(), "Canvas"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Wood Grain"), names.end());
    for (const PatternLibrary::Pattern& p : list) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.pattern->w, 512);
        EXPECT_EQ(p.pattern->h, 512);
        // A pattern, not a flat fill.
        std::set<uint32_t> colours(p.pattern->px, p.pattern->px + p.pattern->count());
        EXPECT_GT(colours.size(), 1u);
    }
}

TEST_F(PatternLibraryTest, ConcurrentCallersShareOneLibrary) {
    std::vector<std::vector<PatternLibrary::Pattern>> seen(8);
    std::vector<std::shared_ptr<const Bitmap32>> found(seen.size());
    {
        // A jthread joins when destroyed, so the end of this block waits for all eight callers
        // before anything is compared. Each thread writes only its own index of vectors already at
        // full size, so no lock is needed.
        std::vector<std::jthread> threads;
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] {
                seen[i] = PatternLibrary::library();
                found[i] = PatternLibrary::find("Wood Grain");
            });
    }
    std::vector<PatternLibrary::Pattern> reference = PatternLibrary::library();
    ASSERT_FALSE(reference.empty());
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].size(), reference.size());
        // Comparing shared pointers compares addresses. Equal pictures decoded twice would fail
        // here; only one shared library passes.
        for (size_t j = 0; j < reference.size(); ++j) EXPECT_EQ(seen[i][j].pattern, reference[j].pattern);
        EXPECT_TRUE(found[i]);
        EXPECT_EQ(found[i], found[0]);
    }
}

TEST_F(PatternLibraryTest, UserPatternsRoundTripAndReplaceByName) {
    Bitmap32 first(3, 2), second(5, 4);
    std::fill(first.px, first.px + first.count(), 0x80FF0000u);
    std::fill(second.px, second.px + second.count(), 0xFF00FF00u);
    EXPECT_TRUE(PatternLibrary::user().empty());
    ASSERT_TRUE(PatternLibrary::add("Mine", first));
    ASSERT_TRUE(PatternLibrary::add("Other", first));
    // Adding under a name already taken drops the old entry and puts the new one last, which is
    // why the expected order below is Other, Mine.
    ASSERT_TRUE(PatternLibrary::add("Mine", second));

    // The list is read after this reset, so the patterns must outlive the store instance they were
    // added through.
    UserDefaults::resetStandardForTesting();
    std::vector<PatternLibrary::Pattern> user = PatternLibrary::user();
    ASSERT_EQ(patternNames(user), (std::vector<std::string>{"Other", "Mine"}));
    EXPECT_EQ(user[0].pattern->w, 3);
    // (2, 1) is the last pixel of the 3 x 2 picture. Its half-transparent value must come back
    // exactly from the stored PNG.
    EXPECT_EQ((*user[0].pattern)(2, 1), 0x80FF0000u); // alpha kept
    EXPECT_EQ(user[1].pattern->w, 5);
    EXPECT_EQ((*user[1].pattern)(4, 3), 0xFF00FF00u);
    // Unchanged store: the very same bitmaps.
    EXPECT_EQ(PatternLibrary::user()[1].pattern, user[1].pattern);

    std::vector<std::string> all = patternNames(PatternLibrary::all());
    ASSERT_GE(all.size(), 2u);
    // The combined list starts with the built-in fills and ends with the user's patterns in their
    // own order.
    EXPECT_EQ(all.front(), Fills::builtIn().front().name);
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()), (std::vector<std::string>{"Other", "Mine"}));
}

TEST_F(PatternLibraryTest, LookupSearchesFillsThenLibraryThenUser) {
    Bitmap32 tiny(2, 2);
    std::fill(tiny.px, tiny.px + tiny.count(), 0xFF000000u);
    // A name used by a fill or by the library is still accepted for a user pattern; the clash is
    // settled by the lookup order alone.
    ASSERT_TRUE(PatternLibrary::add(Fills::builtIn().front().name, tiny));
    ASSERT_TRUE(PatternLibrary::add("Wood Grain", tiny));
    ASSERT_TRUE(PatternLibrary::add("Only Mine", tiny));
    PatternLibrary::user();

    EXPECT_EQ(PatternLibrary::find(Fills::builtIn().front().name), Fills::builtIn().front().pattern);
    std::shared_ptr<const Bitmap32> wood = PatternLibrary::find("Wood Grain");
    ASSERT_TRUE(wood);
    // 512 is the drawn library's size; 2 would mean that the user's pattern had won.
    EXPECT_EQ(wood->w, 512);
    std::shared_ptr<const Bitmap32> mine = PatternLibrary::find("Only Mine");
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->w, 2);
    EXPECT_FALSE(PatternLibrary::find("Nothing Of That Name"));
}

TEST_F(PatternLibraryTest, DamagedEntriesAreSkippedButKept) {
    std::vector<uint8_t> good = patternPng(4, 4);
    // Seven entries that each fail in a different way, then a good one. 2049 pixels a side is
    // refused, while the next test shows that 2048 is accepted.
    JSON::Array stored = {
        JSON::integer(7),
        JSON::object({{"name", JSON::string("Garbage")}, {"png", storedData({1, 2, 3, 4})}}),
        JSON::object({{"name", JSON::integer(3)}, {"png", storedData(good)}}),
        JSON::object({{"name", JSON::string("Plain Text")}, {"png", JSON::string(base64(good))}}),
        JSON::object({{"name", JSON::string("Bad Base64")}, {"png", JSON::object({{"$data", JSON::string("@@")}})}}),
        JSON::object({{"name", JSON::string("No Picture")}}),
        storedPattern("Too Big", patternPng(2049, 2049)),
        storedPattern("Good", good),
    };
    store().set(PatternLibrary::storeKey, JSON::array(stored));
    EXPECT_EQ(patternNames(PatternLibrary::user()), (std::vector<std::string>{"Good"}));

    Bitmap32 more(2, 2);
    // Adding must extend the raw stored array, not write back the filtered list, or entries that
    // cannot be read would be lost. Eight stored entries therefore become nine, the first eight
    // unchanged and in order.
    ASSERT_TRUE(PatternLibrary::add("More", more));
    const JSON::Array* after = store().array(PatternLibrary::storeKey);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->size(), stored.size() + 1);
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), after->begin()));
    EXPECT_EQ(patternNames(PatternLibrary::user()), (std::vector<std::string>{"Good", "More"}));

    // Not an array: no patterns, and adding starts a new array.
    store().set(PatternLibrary::storeKey, JSON::string("damaged"));
    EXPECT_TRUE(PatternLibrary::user().empty());
    ASSERT_TRUE(PatternLibrary::add("Fresh", more));
    EXPECT_EQ(patternNames(PatternLibrary::user()), (std::vector<std::string>{"Fresh"}));
}

TEST_F(PatternLibraryTest, DecodedUserPicturesAreBoundedInTotal) {
    // Each small in the store but large once decoded.
    std::vector<uint8_t> largest = patternPng(2048, 2048);
    JSON::Array stored;
    // The number of 2048 x 2048 pictures, 4,194,304 pixels each, that the total allows. The loop
    // below runs to fit inclusive and so stores one too many, which must be left out.
    int64_t fit = PatternLibrary::maxUserPixels / (2048 * 2048);
    for (int64_t i = 0; i <= fit; ++i) stored.push_back(storedPattern("P" + std::to_string(i), largest));
    JSON value = JSON::array(std::move(stored));
    // Reads the value passed in, so this test does not write to the store. A null pointer stands
    // for nothing stored and gives an empty list.
    std::vector<PatternLibrary::Pattern> user = PatternLibrary::user(&value);
    EXPECT_EQ(int64_t(user.size()), fit);
    EXPECT_TRUE(PatternLibrary::user(nullptr).empty());
}

TEST_F(PatternLibraryTest, SelfCheckModeStoresNothingOfTheUsers) {
    AppTests::UserStoreSandbox::selfCheck(true);
    EXPECT_TRUE(PatternLibrary::add("Shot", Bitmap32(2, 2)));
    EXPECT_TRUE(store().object(PatternLibrary::storeKey)) << "kept in the run's own store";
    AppTests::UserStoreSandbox::selfCheck(false);
    // With the mode off again the key is absent, so the pattern added meanwhile did not reach the
    // user's store.
    EXPECT_FALSE(store().object(PatternLibrary::storeKey));
}

} // namespace
} // namespace vintor
