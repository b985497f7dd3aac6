/*
 * Checks that settings written through Prefs come back with the right fallback, whole-number cut
 * and range, and that UIAnswers hands out prepared answers in order. Values go in through Prefs,
 * or straight into the standard UserDefaults store where a test needs a kind that Prefs does not
 * write, and are read back through the Prefs getters. Dropping the standard store in the middle of
 * a test makes the next read come from the file. Switching self-check mode swaps the store
 * underneath, so the same getters then answer from memory.
 */
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "TestHosts.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// The user's store in a temporary folder, self-check mode off, and the
// process-wide lists empty; all put back afterwards.
class PrefsTest : public testing::Test {
protected:
    void SetUp() override { clearLists(); }
    void TearDown() override { clearLists(); }
    // Both lists are static, so an answer left by one test would be taken by the next.
    static void clearLists() {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    static void selfCheck(bool on) { AppTests::UserStoreSandbox::selfCheck(on); }
    // Asked for anew at each use, since self-check mode and a reset both change which store this
    // is.
    static UserDefaults& user() { return UserDefaults::standard(); }
    // Must match the path the standard store uses inside the sandbox, because the self-check test
    // compares this file's bytes and time.
    fs::path file() const {
        return fs::path(sandbox.folder.path().toStdString()) / "Vintorcraft Picture" / "defaults.json";
    }

    AppTests::UserStoreSandbox sandbox;
};

TEST_F(PrefsTest, AStoredZeroIsNotTheFallback) {
    EXPECT_EQ(Prefs::get("view.snap", 5), 5);
    Prefs::set("view.snap", 0);
    EXPECT_EQ(Prefs::get("view.snap", 5), 0);
    ASSERT_NE(user().object("view.snap"), nullptr);
    // Prefs::set stores even a whole number as a real. The stored 0 is a value of its own, so the
    // fallback 5 is not used.
    EXPECT_EQ(user().object("view.snap")->kind(), JSON::Kind::real);
}

TEST_F(PrefsTest, NumbersAndTextsSurviveARestart) {
    Prefs::set("history.steps", 60);
    Prefs::set("view.zoom", 0.25);
    Prefs::setString("export.folder", "/home/someone/Pictures");
    // Forgets the loaded store, so the reads below can only be answered from the file.
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(Prefs::get("history.steps", 0), 60);
    EXPECT_EQ(Prefs::get("view.zoom", 0), 0.25);
    EXPECT_EQ(Prefs::string("export.folder"), "/home/someone/Pictures");
}

// Written past Prefs to get kinds it would not store itself. A boolean counts as 1 and an integer
// as its number, but the text "80" is not parsed and a list is not searched, so both give the
// fallback 7. A text read of a number gives an empty string, not "3".
TEST_F(PrefsTest, StoredValuesOfOtherKinds) {
    user().set("text", JSON::string("80"));
    user().set("on", JSON::boolean(true));
    user().set("whole", JSON::integer(3));
    user().set("list", JSON::array({JSON::real(1)}));
    EXPECT_EQ(Prefs::get("text", 7), 7);
    EXPECT_EQ(Prefs::get("on", 7), 1);
    EXPECT_EQ(Prefs::get("whole", 7), 3);
    EXPECT_EQ(Prefs::get("list", 7), 7);
    EXPECT_EQ(Prefs::string("absent"), "");
    EXPECT_EQ(Prefs::string("whole"), "");
    EXPECT_EQ(Prefs::string("text"), "80");
}

TEST_F(PrefsTest, SelfCheckModeKeepsEverythingInMemory) {
    Prefs::set("view.snap", 1);
    Prefs::setString("workspace", "mine");
    const std::string before = [&] {
        std::ifstream in(file(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    const auto modified = fs::last_write_time(file());

    selfCheck(true);
    // The mode starts from an empty store, not from a copy: the 1 saved above is not seen and the
    // fallback answers.
    EXPECT_EQ(Prefs::get("view.snap", 5), 5);
    EXPECT_EQ(Prefs::string("workspace"), "");
    Prefs::set("view.snap", 0);
    Prefs::set("jpeg", 40);
    Prefs::setString("workspace", "check");
    EXPECT_EQ(Prefs::get("view.snap", 5), 0);
    EXPECT_EQ(Prefs::jpegQuality(), 40);
    EXPECT_EQ(Prefs::string("workspace"), "check");
    EXPECT_EQ(user().number("view.snap"), 0);
    EXPECT_EQ(user().string("workspace"), "check");

    selfCheck(false);
    EXPECT_EQ(Prefs::get("view.snap", 5), 1);
    EXPECT_EQ(Prefs::string("workspace"), "mine");
    // The 40 was held in memory only, so the default is back.
    EXPECT_EQ(Prefs::jpegQuality(), 92);
    std::ifstream in(file(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    // Equal bytes alone would not show a rewrite with the same contents; the unchanged time does.
    EXPECT_EQ(fs::last_write_time(file()), modified);
}

TEST_F(PrefsTest, JpegQualityStaysFromOneToHundred) {
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is cut, not rounded (92.9 gives 92), and the result is held within 1 to 100,
    // infinities included. NaN has no place in that range and gives the default 92.
    const std::vector<std::pair<double, int64_t>> cases = {
        {0, 1},   {1, 1},      {1.5, 1},    {50.7, 50}, {92.9, 92},       {100, 100},
        {250, 100}, {-7, 1}, {inf, 100}, {-inf, 1}, {std::nan(""), 92},
    };
    EXPECT_EQ(Prefs::jpegQuality(), 92);
    for (const auto& [stored, expected] : cases) {
        Prefs::set("jpeg", stored);
        EXPECT_EQ(Prefs::jpegQuality(), expected) << stored;
    }
    user().set("jpeg", JSON::string("80"));
    EXPECT_EQ(Prefs::jpegQuality(), 92);
    // Infinities and NaN survive the file too.
    Prefs::set("jpeg", -inf);
    UserDefaults::resetStandardForTesting();
    // A value lost on the way through the file would give 92; 1 shows that minus infinity was read
    // back and limited.
    EXPECT_EQ(Prefs::jpegQuality(), 1);
}

TEST_F(PrefsTest, BackdropIsAnIndexIntoTheList) {
    const double inf = std::numeric_limits<double>::infinity();
    // Cut to a whole number and held within 0 to 3, so 1.9 gives 1 and 7 gives 3. Positive
    // infinity differs from the JPEG quality: it gives 0, while the finite 1e300 gives the last
    // place.
    const std::vector<std::pair<double, int64_t>> cases = {
        {-3, 0}, {-0.5, 0}, {0, 0}, {1.9, 1}, {3, 3}, {7, 3}, {1e300, 3}, {inf, 0}, {-inf, 0}, {std::nan(""), 0},
    };
    EXPECT_EQ(Prefs::backdrop(), 0);
    for (const auto& [stored, expected] : cases) {
        Prefs::set("view.backdrop", stored);
        EXPECT_EQ(Prefs::backdrop(), expected) << stored;
    }
    user().set("view.backdrop", JSON::string("2"));
    EXPECT_EQ(Prefs::backdrop(), 0);
}

TEST_F(PrefsTest, BackdropsInOrder) {
    // The setting stores a place in this list, so changing the order would change what a saved
    // number means: 2 is "Mid grey".
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Dark", 0xFF1D2127}, {"Charcoal", 0xFF2A2D33}, {"Mid grey", 0xFF6B6E74}, {"Light grey", 0xFFB9BCC2}};
    ASSERT_EQ(Prefs::backdrops.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Prefs::backdrops[i].name, expected[i].first);
        EXPECT_EQ(Prefs::backdrops[i].colour, expected[i].second) << i;
    }
}

TEST_F(PrefsTest, PreparedAnswersAreTakenFirstInFirstOut) {
    EXPECT_EQ(UIAnswers::take("Delete the layer?"), std::nullopt);
    // A question that finds no prepared answer is not recorded, which is also why "fourth" is
    // missing below.
    EXPECT_TRUE(UIAnswers::asked.empty());

    UIAnswers::queued = {1, 0, 2};
    EXPECT_EQ(UIAnswers::take("first"), 1);
    EXPECT_EQ(UIAnswers::take("second"), 0);
    EXPECT_EQ(UIAnswers::take("third"), 2);
    EXPECT_EQ(UIAnswers::take("fourth"), std::nullopt);
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(UIAnswers::queued.empty());
}

TEST(UIAnswers, AnswersBecomeYesOrAPlace) {
    // Only 1 is a yes; other numbers, 2 and -1 among them, count as no.
    const std::vector<std::pair<int64_t, bool>> confirms = {{1, true}, {0, false}, {2, false}, {-1, false}};
    for (const auto& [answer, yes] : confirms) EXPECT_EQ(UIAnswers::confirmFrom(answer), yes) << answer;

    struct Case {
        int64_t result, buttons, place;
    };
    // The place is the result less 1000, held between the first and last button: 1003 of 3 buttons
    // gives 2, and 999 gives 0. Taking 1000 from the smallest int64 would overflow, so the
    // extremes are tried too. With no buttons the place is still 0, not -1.
    const std::vector<Case> choices = {
        {1000, 3, 0},
        {1001, 3, 1},
        {1002, 3, 2},
        {1003, 3, 2},
        {999, 3, 0},
        {0, 2, 0},
        {std::numeric_limits<int64_t>::min(), 3, 0},
        {std::numeric_limits<int64_t>::max(), 3, 2},
        {1001, 0, 0},
    };
    for (const Case& c : choices)
        EXPECT_EQ(UIAnswers::choiceFromResult(c.result, c.buttons), c.place) << c.result << " of " << c.buttons;
}

} // namespace
} // namespace vintor
