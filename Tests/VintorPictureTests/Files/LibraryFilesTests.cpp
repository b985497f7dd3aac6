// The Library folder: looks sorted as a file browser shows them, the overlay
// list read strictly, the Place from Library grouping, and the Library the
// build draws.

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Shared/Files/LibraryFiles.hpp"

#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// Missing parent folders are made first, so a nested name such as "sub/c.png" needs no setup of
// its own. Opening the stream cuts an existing file to nothing, so a second write replaces the
// text, and the temporary stream closes the file before the next statement runs.
void libraryWrite(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::vector<std::string> libraryNames(const std::vector<LibraryFiles::Entry>& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.name);
    return names;
}

// Each test gets its own temporary folder, removed with the fixture. The Library folder inside it
// exists only once something has been written there.
class LibraryFolder : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes below an invalid
    // path.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    fs::path root() const { return fs::path(dir.path().toStdString()) / "Library"; }
    fs::path overlaysFolder() const { return root() / "Overlays"; }
    // overlays.json with the given text, and a picture file for each name given.
    void overlayList(const std::string& json, const std::vector<std::string>& pictures) {
        // The list is replaced on each call, but pictures from earlier calls stay on disk, which
        // matters to tests that call this in a loop.
        libraryWrite(overlaysFolder() / "overlays.json", json);
        // One letter is not a picture that could be decoded. It is enough here because listing an
        // overlay needs the file to exist, not to be readable as an image.
        for (const auto& p : pictures) libraryWrite(overlaysFolder() / p, "x");
    }
    QTemporaryDir dir;
};

TEST_F(LibraryFolder, LooksSortAsAFileBrowserShowsThem) {
    // Written out of order, with an upper-case extension that must still match and a ".cube.bak"
    // file that must not.
    for (const char* name : {"Look 10.cube", "look 2.CUBE", "Look 1.cube", "Amber.cube", "Notes.txt", "Look 2.cube.bak"})
        libraryWrite(root() / "Looks" / name, "x");
    const auto looks = LibraryFiles::files(root(), "Looks", "cube");
    // Plain text order would put "Look 10" before "look 2". The expected order ignores case and
    // compares the digits as numbers, 2 before 10, and the names have lost their extension.
    EXPECT_EQ(libraryNames(looks), (std::vector<std::string>{"Amber", "Look 1", "look 2", "Look 10"}));
    EXPECT_EQ(looks[3].url, root() / "Looks" / "Look 10.cube");
    EXPECT_TRUE(LibraryFiles::files(root(), "Missing", "cube").empty());
}

TEST_F(LibraryFolder, OverlaysKeepFileOrderAndReadTheFiveBlendWordsExactly) {
    // B's capitalised "Screen" is not one of the words and D has no blend at all; both are kept
    // and come out as normal rather than being dropped.
    overlayList(R"([{"name": "A", "file": "a.png", "blend": "screen"},
                    {"name": "B", "file": "b.png", "blend": "Screen"},
                    {"name": "C", "file": "sub/c.png", "blend": "softlight"},
                    {"name": "D", "file": "d.png"},
                    {"name": "E", "file": "e.png", "blend": "multiply"},
                    {"name": "F", "file": "f.png", "blend": "overlay"},
                    {"name": "G", "file": "g.png", "blend": "normal"}])",
                {"a.png", "b.png", "sub/c.png", "d.png", "e.png", "f.png", "g.png"});
    const auto list = LibraryFiles::overlays(root());
    // Fatal, because the loop indexes the seven expected modes by the list's own length.
    ASSERT_EQ(list.size(), 7u);
    const BlendMode expected[] = {BlendMode::screen,   BlendMode::normal,  BlendMode::softLight, BlendMode::normal,
                                  BlendMode::multiply, BlendMode::overlay, BlendMode::normal};
    for (size_t i = 0; i < list.size(); ++i) {
        // Index 2 gives "C", so this checks the order of the file as well as the names.
        EXPECT_EQ(list[i].name, std::string(1, char('A' + i)));
        EXPECT_EQ(list[i].blend, expected[i]) << list[i].name;
    }
    EXPECT_EQ(list[2].url, overlaysFolder() / "sub" / "c.png");
}

TEST_F(LibraryFolder, EntriesThatCannotBePlacedAreLeftOut) {
    const struct {
        const char* what;
        const char* entry;
    } skipped[] = {
        {"no name", R"({"file": "a.png"})"},
        {"no file", R"({"name": "A"})"},
        {"missing picture", R"({"name": "A", "file": "gone.png"})"},
        {"parent folder", R"({"name": "A", "file": "../outside.png"})"},
        {"parent inside the path", R"({"name": "A", "file": "sub/../../outside.png"})"},
        {"absolute", R"({"name": "A", "file": "OUTSIDE"})"},
        {"empty file", R"({"name": "A", "file": ""})"},
    };
    // A real picture outside the Overlays folder, which a list must not reach.
    libraryWrite(root() / "outside.png", "x");
    // The absolute path is known only at run time, so the table carries the seven-letter marker
    // OUTSIDE for it. The search minds case, so the entries with "outside.png" are left as they
    // are.
    const std::string absolute = (root() / "outside.png").string();
    for (const auto& c : skipped) {
        std::string entry = c.entry;
        if (const size_t at = entry.find("OUTSIDE"); at != std::string::npos) entry.replace(at, 7, absolute);
        // Writing "sub/x.png" makes the sub folder real, so "sub/../../outside.png" leads to a
        // picture that exists. Without it the entry could be dropped merely because its path is
        // missing.
        overlayList("[" + entry + R"(, {"name": "Kept", "file": "a.png"}])", {"a.png", "sub/x.png"});
        const auto list = LibraryFiles::overlays(root());
        // The good entry after the bad one must survive: a well-formed entry that cannot be placed
        // costs only itself.
        ASSERT_EQ(list.size(), 1u) << c.what;
        EXPECT_EQ(list[0].name, "Kept") << c.what;
    }
}

TEST_F(LibraryFolder, AListThatIsNotArraysOfStringObjectsIsUnusableWhole) {
    // The second and third texts start with an entry that would be good alone, yet nothing of them
    // is kept. A value that is not a string spoils the list even under a key of no other use, such
    // as "extra".
    const char* broken[] = {
        R"([{"name": "A", "file": "a.png", "blend": 3}])",
        R"([{"name": "A", "file": "a.png"}, {"name": "B", "file": "a.png", "extra": true}])",
        R"([{"name": "A", "file": "a.png"}, "B"])",
        R"({"name": "A", "file": "a.png"})",
        R"([{"name": "A", "file": "a.png"})",
        "",
    };
    for (const char* text : broken) {
        overlayList(text, {"a.png"});
        const auto list = LibraryFiles::overlays(root());
        EXPECT_TRUE(list.empty()) << text;
        // An empty list still gives the menu one line, which tells the user so and places nothing.
        const auto menu = LibraryFiles::placeMenuEntries(list);
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_EQ(menu[0].title, "No overlays");
        EXPECT_FALSE(menu[0].places);
    }
    fs::remove(overlaysFolder() / "overlays.json");
    EXPECT_TRUE(LibraryFiles::overlays(root()).empty()) << "no list file";
}

// Flattens the menu into one string, with "---" for a separator, so a whole grouping can be
// compared at once. Needs at least one name: the "No overlays" line has a title but places
// nothing, which would fail the check inside.
std::string libraryMenuText(const std::vector<std::string>& names) {
    std::vector<LibraryFiles::Overlay> list;
    for (const auto& n : names) list.push_back({n, {}, BlendMode::normal});
    std::string text;
    for (const auto& line : LibraryFiles::placeMenuEntries(list)) {
        text += line.title.empty() ? "---" : line.title;
        text += "|";
        EXPECT_EQ(line.places, !line.title.empty());
    }
    return text;
}

// A separator goes where the first word changes from one overlay to the next, except from Light to
// Sun.
TEST(LibraryMenu, OverlaysAreGroupedByFirstWordWithSunJoiningLightBeforeIt) {
    EXPECT_EQ(libraryMenuText({"Light Leak Warm", "Light Leak Cool", "Sun Flare", "Film Grain Fine"}),
              "Light Leak Warm|Light Leak Cool|Sun Flare|---|Film Grain Fine|");
    // The exception works one way only: Light after Sun starts a new group.
    EXPECT_EQ(libraryMenuText({"Sun Flare", "Light Leak"}), "Sun Flare|---|Light Leak|");
    // Groups are runs of neighbours. The last "Dust" is not moved back to the first group, and the
    // repeated name is kept.
    EXPECT_EQ(libraryMenuText({"Dust", "Dust Heavy", "Bokeh", "Dust"}), "Dust|Dust Heavy|---|Bokeh|---|Dust|");
}

// The Library the build draws, as the program run from the build tree finds it.
TEST(LibraryBuilt, HasMoreThanThirteenOverlaysAndTheGoldenHourLook) {
    const auto folder = LibraryFiles::root();
    ASSERT_TRUE(folder);
    const auto list = LibraryFiles::overlays();
    EXPECT_GT(list.size(), 13u);
    // Gives an iterator into the list, so each use is first checked against the end before it is
    // followed.
    const auto named = [&list](const std::string& name) {
        return std::find_if(list.begin(), list.end(), [&](const auto& o) { return o.name == name; });
    };
    ASSERT_NE(named("Light Leak Warm"), list.end());
    EXPECT_EQ(named("Light Leak Warm")->blend, BlendMode::screen);
    ASSERT_NE(named("Film Grain Fine"), list.end());
    EXPECT_EQ(named("Film Grain Fine")->blend, BlendMode::overlay);
    for (const auto& o : list) {
        // Being listed shows only that the file is there, so each picture is decoded as well.
        const DecodedPicture picture = ImageFiles::decode(o.url);
        ASSERT_TRUE(picture.bitmap) << o.name;
        EXPECT_EQ(picture.bitmap->w, 1200) << o.name;
        EXPECT_EQ(picture.bitmap->h, 800) << o.name;
    }

    const auto looks = LibraryFiles::files("Looks", "cube");
    const auto golden = std::find_if(looks.begin(), looks.end(), [](const auto& e) { return e.name == "Golden Hour"; });
    ASSERT_NE(golden, looks.end());
    std::ifstream in(golden->url);
    std::stringstream text;
    text << in.rdbuf();
    const auto lut = Lut3D::parseCube(text.str(), "Golden Hour");
    ASSERT_TRUE(lut);
    // A warm look: the grid's middle grey comes out redder than it is blue.
    ASSERT_EQ(lut->n % 2, 1);
    // With an odd size the middle is an exact grid point: for n = 3, mid is 1, halfway between 0
    // and 2.
    const int64_t mid = lut->n / 2;
    // Three floats per grid point. For n = 3 this is 3 * (1 + 3 * (1 + 3 * 1)) = 39, the start of
    // point 13 of 0 to 26. All three axes use the same index, so their order does not matter here.
    const size_t at = size_t(3 * (mid + lut->n * (mid + lut->n * mid)));
    // Blue must lie more than 10 steps of 255 below red: red 0.55 is 140.25, so blue 0.50 (127.5 +
    // 10) passes and 0.52 (132.6 + 10) does not.
    EXPECT_LT(lut->data[at + 2] * 255 + 10, lut->data[at] * 255);
}

// Every look the build draws is a table the program reads, and no two are
// the same grade under different names.
TEST(LibraryBuilt, HasAtLeastFortyEightDistinctReadableLooks) {
    const auto looks = LibraryFiles::files("Looks", "cube");
    EXPECT_GE(looks.size(), 48u);
    std::vector<std::vector<float>> tables;
    for (const auto& look : looks) {
        const auto lut = Lut3D::parseCubeFile(look.url, look.name);
        ASSERT_TRUE(lut) << look.name;
        // Compares whole tables, value for value, with those of the earlier looks. It must come
        // before the push below, or each table would find itself.
        EXPECT_EQ(std::count(tables.begin(), tables.end(), lut->data), 0) << look.name;
        tables.push_back(lut->data);
    }
}

} // namespace
} // namespace vintor
