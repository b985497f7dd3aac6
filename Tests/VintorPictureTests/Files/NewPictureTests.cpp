/*
 * Follows typed width, height and resolution on their way to a new picture: first the plain
 * functions that check numbers, fill in presets and settle the name, then the dialog that joins
 * them to the remembered values. No user is needed for the dialog tests. A prepared hook receives
 * the form at each showing, edits it and calls create or cancel, while queued answers reply to the
 * refusal message. Both must be in place before the dialog is run. Hook, queue and remembered
 * values are shared by the whole program, so the fixture clears them around each test.
 */
#include "VintorPicture/Shared/Files/NewPicture.hpp"
#include "VintorPicture/Shared/Tools/ToolSettings.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include "CommaLocale.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Dialogs/NewDocumentDialog.hpp"

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

// Expected when a single field fails, whatever the reason; the whole text is compared, so a change
// of wording has to be made here too.
const char* const range =
    "Width and height must be whole numbers from 1 to 30,000, and the resolution from 1 to 4,800.";
// Expected when each number is allowed by itself but width times height is too much.
const char* const tooBig = "That picture would be too big. Keep width times height under 400 million pixels.";

} // namespace

TEST(NewPictureCheck, AcceptsAndRefusesTheTypedNumbers) {
    struct Case {
        const char* width;
        const char* height;
        const char* dpi;
        // Accepted numbers, or the informative text of the refusal.
        int64_t w, h;
        double d;
        // Null marks an accepted case, and only then are w, h and d compared; refused cases leave
        // them at zero.
        const char* refusal;
    };
    // White space around a number is dropped, including the no-break space U+00A0 and the wide
    // space U+3000, and one leading plus is taken. Only the resolution may have a fraction.
    // Numbers too long to hold are refused, not wrapped or cut to the limit. The area limit is met
    // exactly by 20000 x 20000 = 400,000,000, while 20000 x 20001 = 400,020,000 is over it.
    const Case cases[] = {
        {" 640 ", "480", "72", 640, 480, 72, nullptr},
        {"+640", "\t480\n", "72", 640, 480, 72, nullptr},
        {"\u00A0640\u3000", "480", " 300 ", 640, 480, 300, nullptr},
        {"640", "480", "72.5", 640, 480, 72.5, nullptr},
        {"1", "1", "1", 1, 1, 1, nullptr},
        {"30000", "1", "4800", 30000, 1, 4800, nullptr},
        {"20000", "20000", "72", 20000, 20000, 72, nullptr},
        {"640.5", "480", "72", 0, 0, 0, range},
        {"640", "480", "0.5", 0, 0, 0, range},
        {"640", "480", "4800.5", 0, 0, 0, range},
        {"30001", "10", "72", 0, 0, 0, range},
        {"0", "10", "72", 0, 0, 0, range},
        {"-640", "480", "72", 0, 0, 0, range},
        {"", "480", "72", 0, 0, 0, range},
        {"640", "   ", "72", 0, 0, 0, range},
        {"640", "480", "", 0, 0, 0, range},
        {"6 40", "480", "72", 0, 0, 0, range},
        {"640px", "480", "72", 0, 0, 0, range},
        {"+-640", "480", "72", 0, 0, 0, range},
        {"99999999999999999999999", "480", "72", 0, 0, 0, range},
        {"640", "480", "72,5", 0, 0, 0, range},
        {"640", "480", "inf", 0, 0, 0, range},
        {"640", "480", "nan", 0, 0, 0, range},
        {"640", "480", "+-72", 0, 0, 0, range},
        {"640", "480", "1e999", 0, 0, 0, range},
        {"20000", "20001", "72", 0, 0, 0, tooBig},
        {"30000", "30000", "72", 0, 0, 0, tooBig},
    };
    for (const Case& c : cases) {
        // The quotes make blank and padded inputs visible in a failure message.
        SCOPED_TRACE(testing::Message() << "'" << c.width << "' '" << c.height << "' '" << c.dpi << "'");
        const auto result = NewPicture::check(c.width, c.height, c.dpi);
        if (!c.refusal) {
            // The result holds either numbers or a problem. Asking for the wrong one gives null,
            // and the fatal check stops before it is followed.
            const auto* numbers = std::get_if<NewPicture::Numbers>(&result);
            ASSERT_NE(numbers, nullptr);
            EXPECT_EQ(numbers->width, c.w);
            EXPECT_EQ(numbers->height, c.h);
            EXPECT_EQ(numbers->dpi, c.d);
        } else {
            const auto* problem = std::get_if<NewPicture::Problem>(&result);
            ASSERT_NE(problem, nullptr);
            EXPECT_EQ(problem->message, "Please check the numbers.");
            EXPECT_EQ(problem->informative, c.refusal);
        }
    }
}

TEST(NewPictureCheck, ResolutionReadsItsPointUnderACommaLocale) {
    // Declared first so that it lives through both checks below. Under such a locale, C number
    // reading would stop at the point and make "72.5" into 72, or take "72,5" as valid.
    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale on this machine";
    const auto result = NewPicture::check("640", "480", "72.5");
    ASSERT_TRUE(std::holds_alternative<NewPicture::Numbers>(result));
    EXPECT_EQ(std::get<NewPicture::Numbers>(result).dpi, 72.5);
    EXPECT_TRUE(std::holds_alternative<NewPicture::Problem>(NewPicture::check("640", "480", "72,5")));
}

TEST(NewPicturePresets, NamesMatchTheirNumbersAndFillTheFields) {
    ASSERT_EQ(NewPicture::presets.size(), 11u);
    EXPECT_STREQ(NewPicture::presets[0].name, "Custom");
    EXPECT_STREQ(NewPicture::presets[1].name, "Full HD  \u00B7  1920 \u00D7 1080");
    // Starts at 1 because "Custom" has no size in its name to compare.
    for (size_t i = 1; i < NewPicture::presets.size(); ++i) {
        const auto& p = NewPicture::presets[i];
        SCOPED_TRACE(p.name);
        const std::string name = p.name;
        // Rebuilds the end of the name from the preset's numbers, for example 1920 and 1080 for
        // Full HD, so a number changed without its label is caught.
        const std::string size = "  \u00B7  " + decimal(p.width) + " \u00D7 " + decimal(p.height);
        // If the name were shorter, the unsigned subtraction below would wrap round and substr
        // would throw.
        ASSERT_GE(name.size(), size.size());
        EXPECT_EQ(name.substr(name.size() - size.size()), size);
        EXPECT_EQ(p.dpi, name.find("300 dpi") != std::string::npos ? 300 : 72);
    }
    // The texts come in the order of the fields: width, height, resolution.
    const auto a4 = NewPicture::presetTexts(6);
    ASSERT_TRUE(a4);
    EXPECT_EQ(*a4, (std::array<std::string, 3>{"2480", "3508", "300"}));
    EXPECT_FALSE(NewPicture::presetTexts(0));
    EXPECT_FALSE(NewPicture::presetTexts(-1)); // counts as "Custom"
    // With 11 presets the last index is 10, so 11 is the first one past the end and gives nothing.
    EXPECT_FALSE(NewPicture::presetTexts(11));
    EXPECT_TRUE(NewPicture::presetTexts(10));
}

TEST(NewPictureName, BlankFieldGivesTheProposedName) {
    EXPECT_EQ(NewPicture::pictureName("", "Untitled-3"), "Untitled-3");
    EXPECT_EQ(NewPicture::pictureName("  \t ", "Untitled-3"), "Untitled-3");
    // Only the ends are trimmed; the spaces between the words stay.
    EXPECT_EQ(NewPicture::pictureName("  Harbour at dusk ", "Untitled-3"), "Harbour at dusk");
    // The spaces at both ends take several bytes each in UTF-8 and must go as whole characters,
    // without harming the accented letter beside the last one.
    EXPECT_EQ(NewPicture::pictureName("\u2003Caf\u00E9\u00A0", "x"), "Caf\u00E9");
}

namespace {

// Both the clearing and the nothing-stored check go through this list. A further key the dialog
// came to remember would have to be added, or it would carry over from test to test unnoticed.
const char* const rememberedKeys[] = {"new.w", "new.h", "new.dpi", "new.back"};

// Each test starts with nothing remembered, no prepared answers and no hook.
class NewDocumentDialogTest : public testing::Test {
protected:
    // Clearing beforehand keeps earlier leftovers out of the form's first values.
    void SetUp() override { clean(); }
    // The hooks hold references to local variables of the test, so none may stay in place once the
    // test has ended.
    void TearDown() override { clean(); }
    static void clean() {
        {
            UserDefaults::Batch once(UserDefaults::standard());
            for (const char* key : rememberedKeys) UserDefaults::standard().remove(key);
        }
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    // Looks at the stored keys themselves, so default values filled in on loading cannot be
    // mistaken for remembered ones.
    static bool nothingStored() {
        for (const char* key : rememberedKeys)
            if (UserDefaults::standard().object(key)) return false;
        return true;
    }
};

} // namespace

TEST_F(NewDocumentDialogTest, PresetFillsTheNumbersAndCreateRemembersThem) {
    int calls = 0;
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&calls](NewDocumentDialog::Form& form) {
        ++calls;
        // With nothing remembered the form opens with Full HD numbers and the first background.
        EXPECT_EQ(form.width->text(), "1920");
        EXPECT_EQ(form.height->text(), "1080");
        EXPECT_EQ(form.dpi->text(), "72");
        EXPECT_EQ(form.name->text(), "Untitled-4");
        EXPECT_EQ(form.back->currentIndex(), 0);
        // Choosing a preset has to fill the fields at once, since the next lines read them before
        // the hook returns.
        form.preset->setCurrentIndex(6);
        EXPECT_EQ(form.width->text(), "2480");
        EXPECT_EQ(form.height->text(), "3508");
        EXPECT_EQ(form.dpi->text(), "300");
        form.preset->setCurrentIndex(0); // "Custom" leaves the numbers
        form.back->setCurrentIndex(1);
        form.name->setText("  Poster ");
        form.create();
    };
    const auto spec = NewDocumentDialog::run("Untitled-4");
    // Valid numbers end the dialog at its first showing, so the hook runs once.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->width, 2480);
    EXPECT_EQ(spec->height, 3508);
    EXPECT_EQ(spec->dpi, 300);
    EXPECT_EQ(spec->back, 1);
    EXPECT_EQ(spec->name, "Poster");
    EXPECT_TRUE(UIAnswers::asked.empty());

    // Width, height and resolution are remembered as text, the background as a number. They are
    // loaded afresh here to show that create really stored them.
    const NewPictureMemory memory = ToolSettings::loadNewPicture(UserDefaults::standard());
    EXPECT_EQ(memory.width, "2480");
    EXPECT_EQ(memory.height, "3508");
    EXPECT_EQ(memory.dpi, "300");
    EXPECT_EQ(memory.back, 1);
}

TEST_F(NewDocumentDialogTest, FractionalResolutionComesBackAsTyped) {
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [](NewDocumentDialog::Form& form) {
        form.dpi->setText("72.5");
        // A name of spaces alone counts as blank, so the proposed name is used.
        form.name->setText("   ");
        form.create();
    };
    const auto spec = NewDocumentDialog::run("Untitled-1");
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->dpi, 72.5);
    EXPECT_EQ(spec->name, "Untitled-1");

    QString shown;
    // Replaces the first hook. This run only reads what the form opens with, then cancels, so the
    // value seen must come from the first run.
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&shown](NewDocumentDialog::Form& form) {
        shown = form.dpi->text();
        form.cancel();
    };
    EXPECT_FALSE(NewDocumentDialog::run("Untitled-2"));
    EXPECT_EQ(shown, "72.5");
}

TEST_F(NewDocumentDialogTest, StoredBackgroundIsBroughtIntoTheChoices) {
    // Pairs of stored value and selected choice: 7 is brought down to the last index, 3, and -1 up
    // to 0, while 2 is in range and stays.
    const std::pair<int64_t, int> cases[] = {{7, 3}, {-1, 0}, {2, 2}};
    for (const auto& [stored, selected] : cases) {
        // Written straight into storage, because the form itself offers no way to choose such a
        // value.
        UserDefaults::standard().set("new.back", JSON::integer(stored));
        // Neither a valid index nor the -1 a combo box gives for no selection, so a hook that
        // never ran shows up as a failure.
        int shown = -2;
        UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&shown](NewDocumentDialog::Form& form) {
            shown = form.back->currentIndex();
            form.cancel();
        };
        EXPECT_FALSE(NewDocumentDialog::run("Untitled-1"));
        EXPECT_EQ(shown, selected) << stored;
    }
}

TEST_F(NewDocumentDialogTest, CancelAfterAFailedCheckGivesNoneAndStoresNothing) {
    std::vector<QString> widths;
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&widths](NewDocumentDialog::Form& form) {
        widths.push_back(form.width->text());
        // The same hook serves both showings and tells them apart by the count so far: a fraction
        // first, which is refused, then cancel.
        if (widths.size() == 1) {
            form.width->setText("640.5");
            form.create();
        } else {
            form.cancel();
        }
    };
    // One answer for the one refusal message this run brings up.
    UIAnswers::queued = {0};
    EXPECT_FALSE(NewDocumentDialog::run("Untitled-1"));
    // The second showing keeps what was typed.
    EXPECT_EQ(widths, (std::vector<QString>{"1920", "640.5"}));
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Please check the numbers."});
    // Neither the refused create nor the cancel after it may leave anything behind.
    EXPECT_TRUE(nothingStored());
}

TEST_F(NewDocumentDialogTest, TooBigComesBackUntilTheNumbersFit) {
    int calls = 0;
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [&calls](NewDocumentDialog::Form& form) {
        ++calls;
        if (calls == 1) {
            form.width->setText("20000");
            // One row too many: each side is in range, but the product passes 400 million.
            form.height->setText("20001");
        } else {
            // The refused height is still in the field, so the user corrects it rather than typing
            // all again.
            EXPECT_EQ(form.height->text(), "20001");
            form.height->setText("20000");
        }
        form.create();
    };
    UIAnswers::queued = {0};
    const auto spec = NewDocumentDialog::run("Untitled-1");
    EXPECT_EQ(calls, 2);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->width, 20000);
    EXPECT_EQ(spec->height, 20000);
    // Two showings but one message: the second create passes the check.
    EXPECT_EQ(UIAnswers::asked.size(), 1u);
    // What is remembered is the accepted height, not the refused one.
    EXPECT_EQ(ToolSettings::loadNewPicture(UserDefaults::standard()).height, "20000");
}

TEST_F(NewDocumentDialogTest, CancelStoresNothing) {
    UIAnswers::prepared<NewDocumentDialog::Prepare>() = [](NewDocumentDialog::Form& form) {
        // A valid width that differs from the default, so only the cancel can keep it from being
        // remembered.
        form.width->setText("800");
        form.cancel();
    };
    EXPECT_FALSE(NewDocumentDialog::run("Untitled-1"));
    EXPECT_TRUE(nothingStored());
}
