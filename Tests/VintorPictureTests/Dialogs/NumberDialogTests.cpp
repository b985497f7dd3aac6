/*
 * Checks how a command asks for a number, from reading the typed text to the prompt that remembers
 * the last accepted value. Reading, formatting and limiting are tested on their own first. The
 * prompt is then driven by a script: a prepared closure fills the field and presses OK or Cancel
 * at each showing, and a refused text brings a warning and another showing. The recording and
 * replay lists, the count of prompts and the user's stored defaults outlast a call, so the fixture
 * clears the lists around each test and the count is compared with its earlier value.
 */
#include "VintorPicture/Dialogs/NumberDialog.hpp"

#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "CommaLocale.hpp"
#include "TestHosts.hpp"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vintor;

namespace {

// The numbers are the value shown when nothing is stored, then the lowest and highest accepted.
// The last text is the key the accepted value is stored under.
const NumberDialog::Prompt featherPrompt{"Feather Selection", "Feather radius", "pixels", 5, 0.3, 250, "sel.feather"};
const NumberDialog::Prompt expandPrompt{"Expand Selection", "Expand by", "pixels", 5, 1, 500, "sel.expand"};

// Each showing of the prompt takes the next of these: the text to type (none
// leaves the field alone) and whether to press OK. Records what each showing
// held when it opened.
struct NumberHand {
    struct Turn {
        std::optional<QString> type;
        bool ok = true;
    };
    std::vector<Turn> turns;
    std::vector<QString> opened;

    void install() {
        // The closure holds a pointer to this object, so it has to be uninstalled before the
        // object goes. The fixture's TearDown does that.
        UIAnswers::prepared<NumberDialog::Prepare>() = [this](NumberDialog::Form& form) {
            // Recorded before anything is typed, so the list holds what the prompt itself put in
            // the field.
            opened.push_back(form.field->text());
            EXPECT_EQ(NumberDialog::shownField.data(), form.field);
            // With the script used up, the prompt is cancelled. A refused text would otherwise
            // bring the prompt back again and again.
            if (opened.size() > turns.size()) return form.cancel();
            // This showing is already in the list, so its turn is one less than the size: at the
            // first showing the size is 1 and turn 0 is used. A test that sets new turns must
            // clear opened too.
            const Turn& turn = turns[opened.size() - 1];
            if (turn.type) form.field->setText(*turn.type);
            turn.ok ? form.ok() : form.cancel();
        };
    }
};

// Clears the lists both before and after a test, so neither an earlier test nor a failed one
// leaves numbers behind. The installed closure points into the hand member and is removed in
// TearDown.
class NumberDialogTest : public testing::Test {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        NumberDialog::recording.reset();
        NumberDialog::replay.reset();
        hand.install();
    }
    void TearDown() override {
        UIAnswers::prepared<NumberDialog::Prepare>() = nullptr;
        NumberDialog::recording.reset();
        NumberDialog::replay.reset();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }

    AppTests::UserStoreSandbox sandbox;
    NumberHand hand;
};

} // namespace

// Spaces and tabs at either end are dropped, but a line break is refused. A comma counts as the
// decimal mark and not as a thousands separator, so "0,5" is 0.5 while "1,000.5" is no number.
// Text left over, as in "7 px", refuses the whole entry.
TEST(NumberEntry, ReadsTheWholeTextAsANumberWithinTheRange) {
    const struct {
        const char* text;
        std::optional<double> read;
    } cases[] = {
        {"12.5", 12.5},       {" \t0,5 \t", 0.5}, {"250", 250},        {"0.3", 0.3},    {"1e2", 100},
        {"+7", 7},            {".5", 0.5},        {"250.01", {}},      {"0.29", {}},    {"7 px", {}},
        {"", {}},             {" \t ", {}},       {"nan", {}},         {"inf", {}},     {"0x10", {}},
        {"1,000.5", {}},      {"--5", {}},        {"+-5", {}},         {"+", {}},       {"5\n", {}},
        {"1e999", {}},        {"-1", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberEntry::read(c.text, 0.3, 250), c.read) << c.text;
    // Not a number is refused even where the range is endless.
    const double endless = std::numeric_limits<double>::infinity();
    // Infinity lies within this range, so the range test alone would let it through. It has to be
    // refused for not being finite.
    EXPECT_EQ(NumberEntry::read("inf", -endless, endless), std::nullopt);
    EXPECT_EQ(NumberEntry::read("-3", -endless, endless), -3.0);
}

// Six significant digits, with trailing zeros dropped. 1234567 becomes 1.23457e+06, and the
// exponent form begins below 0.0001. A value shown this way and read back can therefore differ
// from the stored one.
TEST(NumberEntry, FormatsLikePercentG) {
    const std::pair<double, const char*> cases[] = {{5, "5"},          {12.5, "12.5"},       {0.3, "0.3"},
                                                    {250, "250"},      {-0.25, "-0.25"},     {1234567, "1.23457e+06"},
                                                    {0.0001, "0.0001"}, {0.00001, "1e-05"}, {2.0 / 3, "0.666667"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(NumberEntry::format(value), text) << value;
    EXPECT_EQ(NumberEntry::rangeText(0.3, 250), "Enter a number from 0.3 to 250.");

    // The field shows and reads a decimal point whatever the locale.
    testlocale::CommaLocale comma;
    // Skipping leaves the test here, after the checks above have already run.
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale here";
    EXPECT_EQ(NumberEntry::format(12.5), "12.5");
    EXPECT_EQ(NumberEntry::read("12.5", 0, 100), 12.5);
    EXPECT_EQ(NumberEntry::read("12,5", 0, 100), 12.5);
}

// A finite number outside the range moves to the nearer end: 900 becomes 500 and 0 becomes 1.
// Infinity is refused rather than taken to an end.
TEST(NumberEntry, PlayedNumbersAreLimitedAndNonFiniteOnesRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, std::optional<double>> cases[] = {
        {8, 8}, {900, 500}, {0, 1}, {-inf, std::nullopt}, {inf, std::nullopt}, {nan, std::nullopt}};
    for (const auto& [value, taken] : cases) EXPECT_EQ(NumberEntry::played(value, 1, 500), taken) << value;
}

TEST_F(NumberDialogTest, OpensWithTheLastAcceptedValueAndStoresTheNewOne) {
    hand.turns = {{"12.5", true}, {std::nullopt, true}};
    // The count runs on through the whole process, so the tests look at how much it grew.
    const int64_t before = NumberDialog::asked;
    EXPECT_EQ(NumberDialog::number(featherPrompt), 12.5);
    EXPECT_EQ(UserDefaults::standard().number("sel.feather"), 12.5);
    EXPECT_EQ(NumberDialog::number(featherPrompt), 12.5);
    // The first showing has the prompt's own 5 because nothing was stored. The second opens on the
    // 12.5 just accepted, and OK on the untouched field gives that back.
    EXPECT_EQ(hand.opened, (std::vector<QString>{"5", "12.5"}));
    EXPECT_EQ(NumberDialog::asked, before + 2);
    EXPECT_TRUE(NumberDialog::shown.isNull());
}

TEST_F(NumberDialogTest, RefusedTextComesBackAsTypedAfterTheWarning) {
    // Answers the warning, so that no real alert opens and waits.
    UIAnswers::queued = {1};
    hand.turns = {{"250.01", true}, {std::nullopt, false}};
    const int64_t before = NumberDialog::asked;
    EXPECT_EQ(NumberDialog::number(featherPrompt), std::nullopt);
    // Two showings but one call: the count goes up once however often the text is refused.
    EXPECT_EQ(NumberDialog::asked, before + 1);
    EXPECT_EQ(hand.opened, (std::vector<QString>{"5", "250.01"}));
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"Please check the numbers."}));
    EXPECT_EQ(UserDefaults::standard().object("sel.feather"), nullptr);

    // Both ends of the range are accepted, after a refusal too.
    UIAnswers::queued = {1};
    // The script finds its turn from the length of this list, so it starts again at turn 0 only
    // once the list is empty.
    hand.opened.clear();
    hand.turns = {{"0.29", true}, {"0.3", true}};
    EXPECT_EQ(NumberDialog::number(featherPrompt), 0.3);
    hand.opened.clear();
    hand.turns = {{"250", true}};
    EXPECT_EQ(NumberDialog::number(featherPrompt), 250);
}

TEST_F(NumberDialogTest, TheWarningNamesTheRange) {
    // No prepared answer: the real alert shows, and is read and closed here.
    QString text, informative;
    // The alert blocks in an event loop of its own, so the closure that reads it must be scheduled
    // before the call and runs while the alert is up.
    QTimer::singleShot(0, qApp, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        // Closes the alert. Until it closes, the call below cannot go on to the second turn.
        box->buttons().front()->click();
    });
    hand.turns = {{" 7 px ", true}, {"7", true}};
    EXPECT_EQ(NumberDialog::number(featherPrompt), 7);
    EXPECT_EQ(text, "Please check the numbers.");
    EXPECT_EQ(informative, "Enter a number from 0.3 to 250.");
}

// A stored value is not trimmed to the range when shown. Here 900 is above 250, so OK on the
// untouched field is refused, the same text comes back, and Cancel leaves the stored 900 alone.
TEST_F(NumberDialogTest, AStoredValueOutsideTheRangeIsShownAndMustPass) {
    UserDefaults::standard().set("sel.feather", JSON::real(900));
    UIAnswers::queued = {1};
    hand.turns = {{std::nullopt, true}, {std::nullopt, false}};
    EXPECT_EQ(NumberDialog::number(featherPrompt), std::nullopt);
    EXPECT_EQ(hand.opened, (std::vector<QString>{"900", "900"}));
    EXPECT_EQ(UserDefaults::standard().number("sel.feather"), 900);
}

TEST_F(NumberDialogTest, RecordingCollectsTakenNumbersOnly) {
    // An engaged list turns recording on, even while it is empty.
    NumberDialog::recording.emplace();
    hand.turns = {{"8", true}, {"9", false}};
    EXPECT_EQ(NumberDialog::number(expandPrompt), 8);
    EXPECT_EQ(NumberDialog::number(expandPrompt), std::nullopt);
    EXPECT_EQ(NumberDialog::recording, std::vector<double>{8});
}

TEST_F(NumberDialogTest, PlayedNumbersAreTakenWithoutShowingAnything) {
    const int64_t before = NumberDialog::asked;
    // Played against a range of 1 to 500: 8 passes, 900 becomes 500, the third is refused and 0
    // becomes 1. Each call takes one entry from the front.
    NumberDialog::replay = std::vector<double>{8, 900, std::nan(""), 0};
    // Recording is on as well, to show that played numbers are not recorded a second time.
    NumberDialog::recording.emplace();
    EXPECT_EQ(NumberDialog::number(expandPrompt), 8);
    EXPECT_EQ(NumberDialog::number(expandPrompt), 500);
    // A number that is not finite is used up, and the command does nothing.
    EXPECT_EQ(NumberDialog::number(expandPrompt), std::nullopt);
    EXPECT_EQ(NumberDialog::number(expandPrompt), 1);
    EXPECT_EQ(NumberDialog::asked, before);
    EXPECT_TRUE(hand.opened.empty());
    // The list is still engaged but empty. The prompt below appears all the same, so it is the
    // lack of entries that ends the replay.
    EXPECT_EQ(NumberDialog::replay, std::vector<double>{});
    EXPECT_EQ(NumberDialog::recording, std::vector<double>{});
    EXPECT_EQ(UserDefaults::standard().object("sel.expand"), nullptr);

    // With the list used up, the prompt shows again.
    hand.turns = {{"12", true}};
    EXPECT_EQ(NumberDialog::number(expandPrompt), 12);
    EXPECT_EQ(NumberDialog::asked, before + 1);
}

TEST_F(NumberDialogTest, SelfCheckModeKeepsNothing) {
    AppTests::UserStoreSandbox::selfCheck(true);
    hand.turns = {{"12.5", true}};
    EXPECT_EQ(NumberDialog::number(featherPrompt), 12.5);
    // A second store is read from the file, so this checks what reached the disk and not what the
    // shared store holds in memory.
    EXPECT_EQ(UserDefaults(UserDefaults::standardFile()).object("sel.feather"), nullptr);
    AppTests::UserStoreSandbox::selfCheck(false);
    EXPECT_EQ(UserDefaults::standard().object("sel.feather"), nullptr);
}
