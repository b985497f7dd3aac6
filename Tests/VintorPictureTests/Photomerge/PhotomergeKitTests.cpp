// The layouts, blend methods and button words Photomerge and the layer
// alignment commands share, and their settings read back into range.

#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vintor;

namespace {

// The fixture clears exactly these keys. A new setting has to be added here, or its value would
// leak from one test into the next. Two of them hold table indices; the other five are switches,
// which the switch test relies on.
const std::vector<std::string> photomergeKeys = {"photomerge.layout", "photomerge.blend", "photomerge.fill",
                                       "align.projection",  "blend.stack",      "blend.seamless",
                                       "blend.fill"};

// The standard defaults are shared by the whole process, so the keys are removed both before a
// test, to start from unset, and after it, to leave nothing behind.
class PhotomergeSettings : public ::testing::Test {
protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget() {
        for (const std::string& key : photomergeKeys) UserDefaults::standard().remove(key);
    }
    // Stores value, or nothing for none.
    static void store(const std::string& key, std::optional<double> value) {
        // Unset is a state of its own: removing the key lets the reader fall back on its default,
        // which storing 0 would not do.
        if (value) Prefs::set(key, *value);
        else UserDefaults::standard().remove(key);
    }
};

} // namespace

TEST(PhotomergeTables, LayoutsInOrderWithTheirProjectionsAndTips) {
    struct Row {
        std::string title;
        Align::Projection projection;
        std::string tip;
    };
    const std::vector<Row> expected = {
        {"Auto", Align::Projection::auto_, "Perspective, unless that bends a picture too far (then Collage)"},
        {"Perspective", Align::Projection::perspective,
         "One picture in the middle; the others stretched and bent to meet it"},
        {"Collage", Align::Projection::collage, "Moved, turned and scaled, never bent"},
        {"Reposition", Align::Projection::reposition, "Moved only"},
    };
    const auto& layouts = PhotomergeKit::layouts();
    // Stops the test on a different size, as the loop below indexes the table without checking.
    ASSERT_EQ(layouts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(layouts[i].title, expected[i].title);
        EXPECT_EQ(layouts[i].projection, expected[i].projection);
        EXPECT_EQ(layouts[i].tip, expected[i].tip);
        // The index is the projection's own number, which the settings store.
        EXPECT_EQ(int64_t(layouts[i].projection), int64_t(i));
    }
}

TEST(PhotomergeTables, BlendMethodsAndButtonWords) {
    const auto& methods = PhotomergeKit::blendMethods();
    ASSERT_EQ(methods.size(), 2u);
    EXPECT_EQ(methods[0].title, "Panorama");
    EXPECT_EQ(methods[0].tip, "Pictures side by side: seams where they overlap, hidden");
    EXPECT_EQ(methods[1].title, "Stack Images");
    EXPECT_EQ(methods[1].tip, "The same view focused at different depths: each place from the sharpest");

    struct Words {
        // A reference, so the list relies on the functions returning something that outlives it.
        const PhotomergeKit::Titled& got;
        std::string title;
        std::string tip;
    };
    const std::vector<Words> words = {
        {PhotomergeKit::browse(), "Browse…", "Choose the pictures"},
        {PhotomergeKit::addOpen(), "Add Open Files", "The pictures open here that are saved as files"},
        {PhotomergeKit::remove(), "Remove", "Take the chosen files off the list"},
        {PhotomergeKit::needTwo(), "Choose two or more pictures.",
         "Photomerge lines up pictures that overlap: Browse for them, or add the ones open here."},
    };
    for (const Words& w : words) {
        SCOPED_TRACE(w.title);
        EXPECT_EQ(w.got.title, w.title);
        EXPECT_EQ(w.got.tip, w.tip);
    }
}

TEST(PhotomergeTables, StoredIndicesComeBackWithinTheTable) {
    struct Case {
        double stored;
        int64_t index;
    };
    // Fractions are cut, not rounded: 2.9 gives 2. Finite values are held within 0 to 3, even
    // 1e300, which no 64-bit integer can hold, so the limit must apply before the conversion. NaN
    // and infinity are no index at all and give the first entry, which is why infinity reads 0
    // where 1e300 reads 3.
    const std::vector<Case> cases = {{0, 0},     {1, 1},     {2, 2},    {3, 3},   {7, 3},       {-1, 0},
                                     {-0.5, 0},  {2.9, 2},   {1e300, 3}, {-1e300, 0}, {std::nan(""), 0},
                                     {INFINITY, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(PhotomergeKit::layoutIndex(c.stored), c.index);
    }
    // An index given directly is held in range in the same way: 7 becomes 3, the last layout, and
    // -3 becomes 0.
    EXPECT_EQ(PhotomergeKit::projectionOf(7), Align::Projection::reposition);
    EXPECT_EQ(PhotomergeKit::projectionOf(-3), Align::Projection::auto_);
    EXPECT_EQ(PhotomergeKit::projectionOf(2), Align::Projection::collage);
}

TEST_F(PhotomergeSettings, LayoutAndProjectionReadAsWholeNumbersWithinTheTable) {
    struct Case {
        std::optional<double> stored;
        int64_t read;
    };
    const std::vector<Case> cases = {{std::nullopt, 0}, {7, 3}, {-2, 0}, {1, 1}, {2.7, 2}, {3, 3}};
    for (const Case& c : cases) {
        // The -99 only labels the unset case in a failure message; it is never stored.
        SCOPED_TRACE(c.stored.value_or(-99));
        store("photomerge.layout", c.stored);
        store("align.projection", c.stored);
        EXPECT_EQ(PhotomergeKit::layoutSetting(), c.read);
        EXPECT_EQ(PhotomergeKit::projectionSetting(), c.read);
    }
}

TEST_F(PhotomergeSettings, SwitchesAreOnAboveZeroWithTheirOwnDefaults) {
    // Unset: blending and seamless tones on, the rest off.
    EXPECT_TRUE(PhotomergeKit::blendSetting());
    EXPECT_FALSE(PhotomergeKit::fillSetting());
    AutoBlendChoice fresh = PhotomergeKit::blendChoiceSetting();
    EXPECT_FALSE(fresh.stack);
    EXPECT_TRUE(fresh.seamless);
    EXPECT_FALSE(fresh.fillTransparent);

    struct Case {
        double stored;
        bool on;
    };
    // A stored 0.25 has to read as on, so the value must not be cut to a whole number first. A
    // stored 0 has to read as off even for the switches that are on when unset.
    for (const Case& c : std::vector<Case>{{1, true}, {0.25, true}, {0, false}, {-1, false}}) {
        SCOPED_TRACE(c.stored);
        // The two index settings are passed over, since they are not read as switches.
        for (const std::string& key : photomergeKeys)
            if (key != "photomerge.layout" && key != "align.projection") Prefs::set(key, c.stored);
        EXPECT_EQ(PhotomergeKit::blendSetting(), c.on);
        EXPECT_EQ(PhotomergeKit::fillSetting(), c.on);
        const AutoBlendChoice read = PhotomergeKit::blendChoiceSetting();
        EXPECT_EQ(read.stack, c.on);
        EXPECT_EQ(read.seamless, c.on);
        EXPECT_EQ(read.fillTransparent, c.on);
    }
}

TEST_F(PhotomergeSettings, ChoicesAreKeptAsIndicesAndSwitches) {
    // Layout 9 is held to 3 when it is written, not only when read back. The two switches are the
    // opposite of their defaults, so reading them back cannot succeed on the defaults alone.
    PhotomergeKit::keep(PhotomergeChoice{.files = {}, .layout = 9, .blend = false, .fill = true});
    // The fallback of -1 is a value none of these settings is kept as, so a write that did not
    // happen cannot pass for a stored 0.
    EXPECT_EQ(Prefs::get("photomerge.layout", -1), 3);
    EXPECT_EQ(Prefs::get("photomerge.blend", -1), 0);
    EXPECT_EQ(Prefs::get("photomerge.fill", -1), 1);
    EXPECT_EQ(PhotomergeKit::layoutSetting(), 3);
    EXPECT_FALSE(PhotomergeKit::blendSetting());
    EXPECT_TRUE(PhotomergeKit::fillSetting());

    // -4 is kept as 0. The next call then shows that a later choice replaces the earlier one.
    PhotomergeKit::keepProjection(-4);
    EXPECT_EQ(Prefs::get("align.projection", -1), 0);
    PhotomergeKit::keepProjection(2);
    EXPECT_EQ(PhotomergeKit::projectionSetting(), 2);

    // Again each switch is the opposite of its default: stack and fill are off when unset,
    // seamless is on. The values go under the blend keys, apart from the fill and blend switches
    // of Photomerge itself.
    PhotomergeKit::keep(AutoBlendChoice{.stack = true, .seamless = false, .fillTransparent = true});
    EXPECT_EQ(Prefs::get("blend.stack", -1), 1);
    EXPECT_EQ(Prefs::get("blend.seamless", -1), 0);
    EXPECT_EQ(Prefs::get("blend.fill", -1), 1);
    const AutoBlendChoice read = PhotomergeKit::blendChoiceSetting();
    EXPECT_TRUE(read.stack);
    EXPECT_FALSE(read.seamless);
    EXPECT_TRUE(read.fillTransparent);
}
