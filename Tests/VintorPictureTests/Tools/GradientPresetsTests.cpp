/*
 * Pins what GradientPresets offers: the fixed list of presets, the small picture drawn for a
 * gradient, and the list a user saves. Preset tests hand a maker a foreground and a background and
 * compare the stops it returns; swatch tests check pixels against a checkerboard of 5-pixel cells.
 * In the store tests gradients travel through save() into text under storeKey and come back
 * through user(), while damagedKey holds a copy of text that could not be read. Those tests work
 * on the standard UserDefaults, so they set or remove the keys themselves where a check depends on
 * it.
 */
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"

#include "TestHosts.hpp"

#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace vintor {
namespace {

using Stops = std::vector<GradientStop>;

TEST(GradientPresets, NinePresetsInOrderWithTheirStops) {
    // Colours the fixed presets must ignore.
    const uint32_t fore = 0x12345678, back = 0x9ABCDEF0;
    // The order counts as much as the stops, since tests below pick presets by index 0, 1 and 3.
    // Colours hold alpha in the top byte, then red, green and blue, so the clear end of the second
    // preset is 0x12345678 with its top byte zeroed: 0x00345678.
    const std::vector<std::pair<std::string, Stops>> expected = {
        {"Foreground to Background", {{0, fore}, {1, back}}},
        {"Foreground to Transparent", {{0, fore}, {1, 0x00345678}}},
        {"Black to White", {{0, 0xFF000000}, {1, 0xFFFFFFFF}}},
        {"Sunset", {{0, 0xFF2B1055}, {0.45, 0xFFD53369}, {0.8, 0xFFFF9A3C}, {1, 0xFFFFE29A}}},
        {"Ocean", {{0, 0xFF0B1F4B}, {0.5, 0xFF1B6CA8}, {1, 0xFF7FE0D4}}},
        {"Forest", {{0, 0xFF0B3D2E}, {0.6, 0xFF3FA66B}, {1, 0xFFE4F0A8}}},
        {"Dusk", {{0, 0xFF6F9CF2}, {1, 0xFF5CC78F}}},
        {"Chrome", {{0, 0xFF2A2D34}, {0.35, 0xFFE9EDF2}, {0.5, 0xFF7C8591}, {0.65, 0xFFF7F9FB}, {1, 0xFF4A505B}}},
        {"Rainbow",
         {{0, 0xFFFF2D2D}, {0.17, 0xFFFF9D00}, {0.33, 0xFFFFF200}, {0.5, 0xFF2ECC40}, {0.67, 0xFF00B5FF},
          {0.83, 0xFF4B4BFF}, {1, 0xFFB44BFF}}},
    };
    const auto& presets = GradientPresets::builtIn();
    // Ends the test on a mismatch, because the loop indexes presets by the length of expected.
    ASSERT_EQ(presets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(presets[i].name, expected[i].first);
        std::shared_ptr<Gradient> g = presets[i].make(fore, back);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->stops, expected[i].second);
    }
    // The same address twice means one list is handed out by reference rather than rebuilt for the
    // caller.
    EXPECT_EQ(&GradientPresets::builtIn(), &presets);
}

TEST(GradientPresets, ColourPresetsFollowTheColoursGiven) {
    const auto& presets = GradientPresets::builtIn();
    // The clear end takes its red, green and blue from the foreground; the white background plays
    // no part.
    EXPECT_EQ(presets[1].make(0xFF3366CC, 0xFFFFFFFF)->stops, (Stops{{0, 0xFF3366CC}, {1, 0x003366CC}}));
    // The background's own alpha, 0x80, must come through unchanged.
    EXPECT_EQ(presets[0].make(0xFF3366CC, 0x80FF0000)->stops, (Stops{{0, 0xFF3366CC}, {1, 0x80FF0000}}));
    EXPECT_EQ(presets[0].make(0xFF000000, 0xFF00FF00)->stops, (Stops{{0, 0xFF000000}, {1, 0xFF00FF00}}));
}

TEST(GradientPresets, EveryCallMakesANewGradient) {
    for (const auto& preset : GradientPresets::builtIn()) {
        std::shared_ptr<Gradient> first = preset.make(0xFF000000, 0xFFFFFFFF);
        // Copied before the clear below. A maker that handed out one shared gradient would then
        // return the emptied list the second time.
        const Stops original = first->stops;
        first->stops.clear();
        std::shared_ptr<Gradient> second = preset.make(0xFF000000, 0xFFFFFFFF);
        // Both pointers are still held here, so equal addresses could not come from reused memory.
        EXPECT_NE(first, second) << preset.name;
        EXPECT_EQ(second->stops, original) << preset.name;
    }
}

} // namespace
} // namespace vintor

namespace vintor {

TEST(GradientPresets, SwatchShowsTheGradientOverACheckerboard) {
    // Opaque black to clear red: the left end is black, the right end the checkerboard.
    const Gradient g({{0, 0xFF000000}, {1, 0x00FF0000}});
    const Bitmap32 s = GradientPresets::swatch(g, 96, 20);
    ASSERT_EQ(s.w, 96);
    ASSERT_EQ(s.h, 20);
    EXPECT_EQ(s(0, 0), 0xFF000000u);
    // With 5-pixel cells, 95 / 5 = 19, and 19 plus cell row 0 is odd, which gives grey. At y = 5
    // the cell row is 1, the sum 20 is even, and the cell is white.
    EXPECT_EQ(s(95, 0), 0xFFCFD2D8u) << "square 19 of the first row is a grey one";
    EXPECT_EQ(s(95, 5), 0xFFFFFFFFu);
    // The checkerboard is blended in, so the result is opaque even where the gradient itself is
    // clear.
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x) ASSERT_EQ(s(x, y) >> 24, 0xFFu) << x << "," << y;
    // A width of zero is allowed and gives an empty bitmap.
    EXPECT_EQ(GradientPresets::swatch(g, 0, 20).w, 0);
}

TEST(GradientPresets, SwatchOfAnOpaqueGradientHidesTheCheckerboard) {
    // Every row equals the colour table, so no cell shows anywhere.
    const Gradient g({{0, 0xFF102030}, {1, 0xFFF0E0D0}});
    const Bitmap32 s = GradientPresets::swatch(g, 96, 20);
    // One entry for each of the 96 columns. The comparison is exact, so blending an opaque colour
    // over a cell must not lose even one level to rounding.
    const std::vector<uint32_t> table = g.table(96, false);
    for (int64_t y = 0; y < s.h; ++y)
        for (int64_t x = 0; x < s.w; ++x) ASSERT_EQ(s(x, y), table[size_t(x)]) << x << "," << y;
}

TEST(GradientPresets, SwatchOfForegroundToTransparentFadesIntoTheCells) {
    const GradientPtr g = GradientPresets::builtIn()[1].make(0xFF2050A0, 0xFFFFFFFF);
    const Bitmap32 s = GradientPresets::swatch(*g, 96, 20);
    // The first column is fully opaque, so rows 0 and 5 agree although they lie in cells of
    // different colour.
    EXPECT_EQ(s(0, 0), 0xFF2050A0u);
    EXPECT_EQ(s(0, 5), 0xFF2050A0u);
    // The last column (cell 19) is grey in rows 0-4 and white in rows 5-9.
    EXPECT_EQ(s(95, 2), 0xFFCFD2D8u);
    EXPECT_EQ(s(95, 7), 0xFFFFFFFFu);
    // Half way, the two kinds of cell still differ.
    EXPECT_NE(s(50, 2), s(50, 7));
}

} // namespace vintor

namespace vintor {
namespace {

// The user's store in a temporary folder with self-check mode off.
class GradientStoreTest : public testing::Test {
protected:
    // Asked for on each use instead of being kept, because one test resets the standard store half
    // way through.
    static UserDefaults& store() { return UserDefaults::standard(); }
    // Writes the bytes directly, past save(), so a test can plant text that save() would not
    // produce.
    static void storeText(const std::string& text) {
        store().setData(GradientPresets::storeKey, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Gives nullopt for a missing key, which keeps it apart from a key that holds empty text.
    static std::optional<std::string> textUnder(const char* key) {
        std::optional<std::vector<uint8_t>> bytes = store().data(key);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    static std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& [name, g] : GradientPresets::user()) out.push_back(name);
        return out;
    }

    // GoogleTest builds a new fixture object for each test, so the sandbox is in place before the
    // body runs and is torn down after it.
    AppTests::UserStoreSandbox sandbox;
};

using GpStops = std::vector<GradientStop>;

// The start keeps its alpha of 0x80; the end clears the alpha byte and leaves red at 0xFF.
TEST(GradientPresets, ForegroundToTransparentOfAHalfOpaqueRed) {
    EXPECT_EQ(GradientPresets::builtIn()[1].make(0x80FF0000, 0xFF000000)->stops,
              (GpStops{{0, 0x80FF0000}, {1, 0x00FF0000}}));
}

TEST_F(GradientStoreTest, SavedGradientsReadBackInOrderAReplacedNameLast) {
    EXPECT_TRUE(GradientPresets::user().empty());
    const Gradient a({{0, 0xFF000000}, {1, 0xFFFFFFFF}});
    // The last stop is clear but still has a colour, which has to survive the trip through the
    // store.
    const Gradient b({{0, 0xFF2B1055}, {0.45, 0xFFD53369}, {1, 0x00FFE29A}});
    EXPECT_EQ(GradientPresets::save("Mine", a), GradientPresets::SaveOutcome::stored);
    EXPECT_EQ(GradientPresets::save("Sunset", b), GradientPresets::SaveOutcome::stored);
    EXPECT_EQ(GradientPresets::save("Other", a), GradientPresets::SaveOutcome::stored);
    EXPECT_EQ(names(), (std::vector<std::string>{"Mine", "Sunset", "Other"}));
    EXPECT_EQ(GradientPresets::builtIn()[3].name, "Sunset") << "the built-in stays";

    // Saving under a used name drops the old entry and appends the new one: Mine, Sunset, Other
    // becomes Sunset, Other, Mine.
    EXPECT_EQ(GradientPresets::save("Mine", b), GradientPresets::SaveOutcome::stored);
    // Names match exactly: "mine" is another gradient.
    EXPECT_EQ(GradientPresets::save("mine", a), GradientPresets::SaveOutcome::stored);
    const auto user = GradientPresets::user();
    ASSERT_EQ(user.size(), 4u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sunset", "Other", "Mine", "mine"}));
    EXPECT_EQ(user[2].second->stops, b.stops);
    EXPECT_EQ(user[0].second->stops, b.stops);
    // Compact text, keys in writing order, colours as plain decimal words.
    EXPECT_EQ(GradientPresets::encode({{"A", {0, 0.45, 1}, {4278190080u, 16777215u, 4294967295u}}}),
              R"([{"name":"A","at":[0,0.45,1],"colours":[4278190080,16777215,4294967295]}])");
    // Each read makes new gradients.
    EXPECT_NE(GradientPresets::user()[0].second, user[0].second);
}

TEST_F(GradientStoreTest, StoredListsOfUnequalLengthPairUpToTheShorter) {
    // The first case has three places and two colours, so the place 1 is dropped. The second shows
    // that the order of the keys does not matter. The third is a valid gradient without stops, not
    // an unreadable entry.
    const std::pair<const char*, GpStops> cases[] = {
        {R"([{"name":"T","at":[0,0.5,1],"colours":[4278190080,4294967295]}])", {{0, 0xFF000000}, {0.5, 0xFFFFFFFF}}},
        {R"([{"colours":[1,2,3],"name":"T","at":[0.25]}])", {{0.25, 1}}},
        {R"([{"name":"T","at":[],"colours":[]}])", {}},
    };
    for (const auto& [text, stops] : cases) {
        storeText(text);
        const auto user = GradientPresets::user();
        ASSERT_EQ(user.size(), 1u) << text;
        EXPECT_EQ(user[0].first, "T");
        EXPECT_EQ(user[0].second->stops, stops) << text;
    }
    // A gradient without stops is stored with two empty lists.
    store().remove(GradientPresets::storeKey);
    // The key was removed first; otherwise the last "T" would stand before "Empty" in the stored
    // text.
    EXPECT_EQ(GradientPresets::save("Empty", Gradient()), GradientPresets::SaveOutcome::stored);
    EXPECT_EQ(textUnder(GradientPresets::storeKey), R"([{"name":"Empty","at":[],"colours":[]}])");
    EXPECT_TRUE(GradientPresets::user()[0].second->stops.empty());
}

TEST_F(GradientStoreTest, HostileValuesReadAsNoneAndAreKeptOnceBeforeASave) {
    std::string many = "[";
    // Counting up to and including the limit gives one entry too many, the smallest list that must
    // be refused.
    for (int64_t i = 0; i <= GradientPresets::maxUserGradients; ++i)
        many += std::string(i ? "," : "") + R"({"name":"n","at":[],"colours":[]})";
    many += "]";
    std::string longStops = R"([{"name":"n","at":[)";
    // One place too many, with no colours at all. Pairing would leave zero stops, so the limit has
    // to be applied to the raw list.
    for (int64_t i = 0; i <= GradientPresets::maxStops; ++i) longStops += (i ? ",0" : "0");
    longStops += R"(],"colours":[]}])";
    // The entries are meant to fail for one reason each; 4294967296, for example, is 2 to the
    // power 32, one more than a colour word can hold.
    const std::pair<const char*, std::string> cases[] = {
        {"no list", "{"},
        {"a missing key", R"([{"name":"n","at":[]}])"},
        {"a name that is a number", R"([{"name":1,"at":[],"colours":[]}])"},
        {"a negative colour", R"([{"name":"n","at":[0],"colours":[-1]}])"},
        {"a colour beyond 32 bits", R"([{"name":"n","at":[0],"colours":[4294967296]}])"},
        {"a colour with a fraction", R"([{"name":"n","at":[0],"colours":[1.5]}])"},
        {"a place that is text", R"([{"name":"n","at":["0"],"colours":[1]}])"},
        {"too many gradients", many},
        {"too many stops", longStops},
        {"nested deeply", std::string(100000, '[') + std::string(100000, ']')},
    };
    for (const auto& [what, text] : cases) {
        // Cleared for each case, so a copy found afterwards could only come from the read below.
        store().remove(GradientPresets::damagedKey);
        storeText(text);
        EXPECT_TRUE(GradientPresets::user().empty()) << what;
        // Reading alone writes nothing.
        EXPECT_FALSE(store().object(GradientPresets::damagedKey)) << what;
        EXPECT_EQ(textUnder(GradientPresets::storeKey), text) << what;
    }

    store().remove(GradientPresets::damagedKey);
    storeText("first damage");
    const Gradient g({{0, 0xFF000000}, {1, 0xFFFFFFFF}});
    // The unreadable text is copied to damagedKey before the new list, holding just "Fresh", takes
    // its place.
    EXPECT_EQ(GradientPresets::save("Fresh", g), GradientPresets::SaveOutcome::stored);
    EXPECT_EQ(textUnder(GradientPresets::damagedKey), "first damage");
    EXPECT_EQ(names(), (std::vector<std::string>{"Fresh"}));
    // A second damaged value does not replace the first copy.
    storeText("second damage");
    EXPECT_EQ(GradientPresets::save("Again", g), GradientPresets::SaveOutcome::stored);
    EXPECT_EQ(textUnder(GradientPresets::damagedKey), "first damage");
    EXPECT_EQ(names(), (std::vector<std::string>{"Again"}));
    // Readable lists are never set aside.
    store().remove(GradientPresets::damagedKey);
    // The store now holds the readable list with "Again", so this save has nothing to set aside.
    EXPECT_EQ(GradientPresets::save("Third", g), GradientPresets::SaveOutcome::stored);
    EXPECT_FALSE(store().object(GradientPresets::damagedKey));
}

TEST_F(GradientStoreTest, ASaveThatStoresNothingSaysSo) {
    const Gradient kept({{0, 0xFF000000}, {1, 0xFFFFFFFF}});
    ASSERT_EQ(GradientPresets::save("Kept", kept), GradientPresets::SaveOutcome::stored);
    const std::optional<std::string> before = textUnder(GradientPresets::storeKey);

    // JSON has no way to write NaN, so the save must fail rather than store text that cannot be
    // read back.
    const Gradient notFinite({{std::numeric_limits<double>::quiet_NaN(), 0xFF000000}, {1, 0xFFFFFFFF}});
    EXPECT_EQ(GradientPresets::save("Broken", notFinite), GradientPresets::SaveOutcome::failed);
    Gradient crowded;
    // One stop over the limit. Stored, it would make the list read as none, as the case of too
    // many stops above shows, and "Kept" would be lost with it.
    for (int64_t i = 0; i <= GradientPresets::maxStops; ++i) crowded.stops.push_back({0.5, 0xFF000000});
    EXPECT_EQ(GradientPresets::save("Crowded", crowded), GradientPresets::SaveOutcome::failed);
    EXPECT_EQ(textUnder(GradientPresets::storeKey), before);

    // Self-check mode leaves the user's store alone: the run keeps its own.
    AppTests::UserStoreSandbox::selfCheck(true);
    EXPECT_EQ(GradientPresets::save("Shot", kept), GradientPresets::SaveOutcome::stored);
    EXPECT_TRUE(store().object(GradientPresets::storeKey)) << "kept in the run's own store";
    // Switched back before the check, so textUnder() looks at the user's store and not at the
    // run's own.
    AppTests::UserStoreSandbox::selfCheck(false);
    EXPECT_EQ(textUnder(GradientPresets::storeKey), before);

    // The settings file cannot be made under a plain file.
    const QString blocker = sandbox.folder.filePath("plain-file");
    QFile file(blocker);
    // Opening for writing creates the file. A folder cannot be made below a plain file whatever
    // the user's rights, which makes the failure dependable.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::setenv("XDG_CONFIG_HOME", blocker.toUtf8().constData(), 1);
    // Comes after the variable is changed, so that the store set up next looks for its folder
    // under the new path.
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(GradientPresets::save("Unwritable", kept), GradientPresets::SaveOutcome::failed);
}

} // namespace
} // namespace vintor
