// Hue, saturation and value conversions, and the swatches kept in the
// settings store.

#include "VintorPicture/Shared/Commands/ColourMaths.hpp"

#include "TestHosts.hpp"
#include "VintorEngine/Core/JSON.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace vintor {
namespace {

// Checks the conversions between packed colours, alpha in the top byte, and hue, saturation and
// value as fractions of 1, by tables and by a round trip. It then checks the user's swatches, a
// JSON list under one settings key. Some tests write raw JSON and read it through Swatches, others
// write through Swatches and inspect the JSON, so reading and writing are tested apart. The
// fixture switches between normal and self-check mode, which keep separate swatches, and clears
// both afterwards.
constexpr double swatchNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double swatchInf = std::numeric_limits<double>::infinity();

TEST(ColourMaths, RgbFromHueSaturationValue) {
    struct Case {
        double h, s, v;
        uint32_t colour;
    };
    // Six times the hue gives the sixth of the circle and the place within it. For 1/12 that is
    // 0.5, halfway from red to yellow, so green is 127.5 and rounds to 0x80. For 0.75 it is 4.5,
    // halfway from blue to magenta, so red is 0x80. A saturation that is not a number counts as
    // full.
    const Case cases[] = {
        {0, 1, 1, 0xFFFF0000},
        {1, 1, 1, 0xFFFF0000},
        {1.0 / 3, 1, 1, 0xFF00FF00},
        {2.0 / 3, 1, 1, 0xFF0000FF},
        {0.5, 0, 0.5, 0xFF808080}, // 127.5 rounds up
        {-0.25, 1, 1, 0xFF8000FF}, // wraps to 0.75: violet, 270 degrees
        {0.75, 1, 1, 0xFF8000FF},
        {7.25, 1, 1, 0xFF80FF00}, // wraps to 0.25, halfway between yellow and green
        {1.0 / 12, 1, 1, 0xFFFF8000},
        {1.0 / 6, 1, 1, 0xFFFFFF00},
        {0.5, 1, 1, 0xFF00FFFF},
        {5.0 / 6, 1, 1, 0xFFFF00FF},
        {11.0 / 12, 1, 1, 0xFFFF0080},
        {0.3, 0.5, 0, 0xFF000000},
        {0, 2, 1, 0xFFFF0000}, // out-of-range channels are clamped
        {0, 0, 2, 0xFFFFFFFF},
        {0, 1, -1, 0xFF000000},
        {swatchNaN, 0, 1, 0xFFFFFFFF}, // a hue that is not finite counts as red
        {swatchInf, 1, 1, 0xFFFF0000},
        {-swatchInf, 0.5, 1, 0xFFFF8080},
        {0, swatchNaN, 1, 0xFFFF0000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rgb(c.h, c.s, c.v), c.colour) << c.h << ", " << c.s << ", " << c.v;
}

TEST(ColourMaths, HsvFromColour) {
    struct Case {
        uint32_t colour;
        double h, s, v;
    };
    // For 0x804020 the largest channel is 128 and the spread 128 - 32 = 96, so the saturation is
    // 96 / 128 = 0.75 and the hue (64 - 32) / 96 / 6 = 1/18. In 0xFF0080 blue exceeds green under
    // a red maximum, which makes the hue negative, so 1 is added.
    const Case cases[] = {
        {0xFF0000FF, 2.0 / 3, 1, 1},
        {0xFF000000, 0, 0, 0},
        {0x00FFFFFF, 0, 0, 1}, // alpha ignored
        {0xFF808080, 0, 0, 128.0 / 255},
        {0xFFFF00FF, 5.0 / 6, 1, 1}, // red wins a tie with blue
        {0xFFFFFF00, 1.0 / 6, 1, 1}, // red wins a tie with green
        {0xFF00FFFF, 0.5, 1, 1},     // green wins a tie with blue
        {0xFFFF0080, 1 - 128.0 / 255 / 6, 1, 1},
        {0x40804020, 1.0 / 18, 0.75, 128.0 / 255},
    };
    for (const Case& c : cases) {
        const HSV got = hsv(c.colour);
        EXPECT_NEAR(got.h, c.h, 1e-12) << std::hex << c.colour;
        EXPECT_NEAR(got.s, c.s, 1e-12) << std::hex << c.colour;
        EXPECT_NEAR(got.v, c.v, 1e-12) << std::hex << c.colour;
        EXPECT_GE(got.h, 0.0);
        // Hue 1 is the same red as 0, so a wrapped hue must stay below 1.
        EXPECT_LT(got.h, 1.0);
    }
}

TEST(ColourMaths, OpaqueColoursSurviveTheRoundTrip) {
    // The steps 15, 17 and 5 all divide 255, so each channel includes both 0 and 255, while only
    // 18 x 16 x 52 = 14976 colours are tried.
    for (uint32_t r = 0; r < 256; r += 15)
        for (uint32_t g = 0; g < 256; g += 17)
            for (uint32_t b = 0; b < 256; b += 5) {
                // Made opaque because hsv drops the alpha and rgb gives back full alpha, so a
                // translucent colour could not return unchanged.
                const uint32_t c = 0xFF000000u | r << 16 | g << 8 | b;
                const HSV x = hsv(c);
                ASSERT_EQ(rgb(x.h, x.s, x.v), c) << std::hex << c;
            }
    for (uint32_t c : Swatches::builtIn()) {
        const HSV x = hsv(c);
        EXPECT_EQ(rgb(x.h, x.s, x.v), c) << std::hex << c;
    }
}

TEST(ColourMaths, BuiltInSwatches) {
    const std::vector<uint32_t>& row = Swatches::builtIn();
    ASSERT_EQ(row.size(), 30u);
    EXPECT_EQ(row[0], 0xFF000000u);
    EXPECT_EQ(row[5], 0xFFFFFFFFu);
    EXPECT_EQ(row[6], 0xFFE5484Du);
    EXPECT_EQ(row[13], 0xFF80FF00u);
    EXPECT_EQ(row[29], 0xFF9B6BF2u);
    for (uint32_t c : row) EXPECT_EQ(c >> 24, 0xFFu);
    // The same list object is returned on each call, not a fresh copy.
    EXPECT_EQ(&Swatches::builtIn(), &row);
}

// Every test here starts outside self-check mode with no stored swatches,
// and leaves both stores and the mode as it found them.
class SwatchStore : public testing::Test {
protected:
    void SetUp() override {
        // The mode is set before the key is removed, because the mode decides which store is used.
        selfCheck(false);
        UserDefaults::standard().remove(Swatches::storeKey);
    }
    void TearDown() override {
        // The self-check side is emptied first, while that mode is on. The user's side comes last,
        // after the mode and the saved arguments are back, so neither store carries swatches into
        // the next test.
        selfCheck(true);
        Swatches::setMine({});
        UserDefaults::standard().remove(Swatches::storeKey);
        selfCheck(false);
        SelfCheck::setArguments(savedArguments);
        UserDefaults::standard().remove(Swatches::storeKey);
    }
    static void selfCheck(bool on) { AppTests::UserStoreSandbox::selfCheck(on); }
    // What the user's own file holds under the swatches' key.
    static std::string userText() {
        // Opens the settings file anew instead of asking the shared object, so it sees what is
        // really on disk. The text is copied out before this local object goes, as the pointer to
        // the value belongs to it.
        const UserDefaults user(UserDefaults::standardFile());
        const JSON* stored = user.object(Swatches::storeKey);
        return stored ? stored->text() : std::string();
    }
    // Goes round Swatches, so a test can store lists that Swatches itself would never write.
    static void store(JSON value) { UserDefaults::standard().set(Swatches::storeKey, std::move(value)); }
    static JSON::Array swatchNumbers(std::initializer_list<int64_t> numbers) {
        JSON::Array out;
        for (int64_t n : numbers) out.push_back(JSON::integer(n));
        return out;
    }
    static std::vector<uint32_t> swatchRun(uint32_t first, size_t count) {
        std::vector<uint32_t> out;
        // Successive colours differ by one in the low bits, which makes a lost or moved entry easy
        // to tell.
        for (size_t i = 0; i < count; ++i) out.push_back(0xFF000000u | (first + uint32_t(i)));
        return out;
    }

    // Filled when the fixture is constructed, before SetUp switches the mode, so it holds the
    // arguments as they were.
    std::vector<std::string> savedArguments = SelfCheck::arguments();
};

TEST_F(SwatchStore, ReadingToleratesDamagedEntries) {
    struct Case {
        std::string why;
        std::optional<JSON> stored;
        std::vector<uint32_t> colours;
    };
    JSON::Array fifty;
    for (int i = 0; i < 50; ++i) fifty.push_back(JSON::integer(i));
    // Only the low 32 bits of a number are used, then made opaque: 0x123456789 becomes 0x23456789
    // and reads as 0xFF456789. One unusable entry empties the whole result, so a 1 followed by 2.5
    // gives nothing, not just the 1.
    const Case cases[] = {
        {"absent", std::nullopt, {}},
        {"a string", JSON::string("FF0000"), {}},
        {"a number", JSON::integer(0xFF0000), {}},
        {"a dictionary", JSON::object({{"0", JSON::integer(1)}}), {}},
        {"an empty list", JSON::array({}), {}},
        {"alpha 0 reads as opaque", JSON::array(swatchNumbers({0x00123456})), {0xFF123456}},
        {"order kept", JSON::array(swatchNumbers({3, 2, 1})), {0xFF000003, 0xFF000002, 0xFF000001}},
        {"low 32 bits", JSON::array(swatchNumbers({0x123456789, -1})), {0xFF456789, 0xFFFFFFFF}},
        {"a whole real", JSON::array({JSON::real(4.0)}), {0xFF000004}},
        {"a fraction spoils the list", JSON::array({JSON::integer(1), JSON::real(2.5)}), {}},
        {"a string spoils the list", JSON::array({JSON::integer(1), JSON::string("2")}), {}},
        {"a boolean spoils the list", JSON::array({JSON::boolean(true)}), {}},
        {"a nested list spoils it", JSON::array({JSON::array(swatchNumbers({1}))}), {}},
        {"a null spoils it", JSON::array({JSON::null()}), {}},
        {"a huge real spoils it", JSON::array({JSON::real(1e300)}), {}},
        {"not a number spoils it", JSON::array({JSON::real(swatchNaN)}), {}},
        {"infinity spoils it", JSON::array({JSON::real(swatchInf)}), {}},
        {"not cut to 40 when read", JSON::array(fifty), swatchRun(0, 50)},
    };
    for (const Case& c : cases) {
        if (c.stored) store(*c.stored);
        else UserDefaults::standard().remove(Swatches::storeKey);
        EXPECT_EQ(Swatches::mine(), c.colours) << c.why;
    }
}

TEST_F(SwatchStore, WritingKeepsTheFirstFortyAsWholeNumbers) {
    Swatches::setMine(swatchRun(0x00AA00, 45));
    const JSON::Array* stored = UserDefaults::standard().array(Swatches::storeKey);
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->size(), 40u);
    EXPECT_EQ((*stored)[0], JSON::integer(0xFF00AA00));
    // The fortieth colour is 0xAA00 + 39 = 0xAA27; the last five are dropped. Numbers are stored
    // with their alpha as positive integers, which need more than 32 signed bits.
    EXPECT_EQ(stored->back(), JSON::integer(0xFF00AA27));
    EXPECT_EQ(Swatches::mine(), swatchRun(0x00AA00, 40));

    // Nothing is cached: a change to the store shows at the next read.
    store(JSON::array(swatchNumbers({7})));
    EXPECT_EQ(Swatches::mine(), std::vector<uint32_t>{0xFF000007});
}

TEST_F(SwatchStore, AddingMovesToTheEndAndKeepsFortyAtMost) {
    Swatches::add(0x80112233); // made opaque
    Swatches::add(0xFF445566);
    Swatches::add(0x00778899);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF112233, 0xFF445566, 0xFF778899}));
    EXPECT_EQ((*UserDefaults::standard().array(Swatches::storeKey))[0], JSON::integer(0xFF112233));

    // Present already, at any alpha: moved to the end, every copy removed.
    store(JSON::array(swatchNumbers({0xFF112233, 0xFF445566, 0x00112233, 0xFF778899})));
    // Colours are compared without their alpha, so both the first and the third entry match and
    // are removed before the new one goes to the end.
    Swatches::add(0x10112233);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFF445566, 0xFF778899, 0xFF112233}));

    // A full list takes no new colour but still moves one it holds.
    const std::vector<uint32_t> full = swatchRun(0x000100, 40);
    Swatches::setMine(full);
    Swatches::add(0xFFABCDEF);
    EXPECT_EQ(Swatches::mine(), full);
    // The old entry is taken out before the length matters, so the list stays at 40 and only the
    // order changes.
    Swatches::add(full[0]);
    std::vector<uint32_t> moved(full.begin() + 1, full.end());
    moved.push_back(full[0]);
    EXPECT_EQ(Swatches::mine(), moved);
}

TEST_F(SwatchStore, SelfCheckRunsLeaveTheStoreAlone) {
    store(JSON::array(swatchNumbers({0xFF010203})));
    // Kept as text, so the later comparisons do not depend on a pointer into a store that changes
    // mode.
    const std::string fileBefore = UserDefaults::standard().object(Swatches::storeKey)->text();

    selfCheck(true);
    Swatches::setMine({});
    EXPECT_TRUE(Swatches::mine().empty());
    // Self-check mode still makes colours opaque and keeps at most forty; only the place where
    // they are kept differs.
    Swatches::add(0x80A0B0C0);
    Swatches::add(0xFFD0E0F0);
    EXPECT_EQ(Swatches::mine(), (std::vector<uint32_t>{0xFFA0B0C0, 0xFFD0E0F0}));
    EXPECT_EQ(userText(), fileBefore);
    Swatches::setMine(swatchRun(0, 45));
    EXPECT_EQ(Swatches::mine(), swatchRun(0, 40));
    EXPECT_EQ(userText(), fileBefore);

    selfCheck(false);
    ASSERT_NE(UserDefaults::standard().object(Swatches::storeKey), nullptr);
    EXPECT_EQ(UserDefaults::standard().object(Swatches::storeKey)->text(), fileBefore);
    // Back in normal mode the user's colour is read again, and none of the swatches added during
    // the self-check show up.
    EXPECT_EQ(Swatches::mine(), std::vector<uint32_t>{0xFF010203});
}

} // namespace
} // namespace vintor
