/*
 * Runs the name prompt from start to end without a user. A function stored in UIAnswers receives
 * the prompt's form, may type into its field and presses OK or Cancel, and TextDialog::run then
 * returns the name or nothing. The function must be in place before run is called, and it stays
 * set until TearDown clears it.
 */
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <vector>

using namespace vintor;

namespace {

// Answers the prompt without showing it: types text (unless none) and
// presses OK or Cancel.
class TextDialogTest : public ::testing::Test {
protected:
    // The stored function outlives the test and may refer to the fixture or to a test's locals, so
    // it must be gone before the next test.
    void TearDown() override { UIAnswers::prepared<TextDialog::Prepare>() = nullptr; }

    std::optional<QString> answer(const QString& value, std::optional<QString> typed, bool ok) {
        UIAnswers::prepared<TextDialog::Prepare>() = [typed, ok, this](TextDialog::Form& form) {
            // Read before anything is typed, so it holds the text the prompt proposed, still
            // untrimmed.
            shown = form.field->text();
            if (typed) form.field->setText(*typed);
            ok ? form.ok() : form.cancel();
        };
        return TextDialog::run("Save Path", "Name", value);
    }

    QString shown;
};

} // namespace

TEST_F(TextDialogTest, OkGivesTheTrimmedNameOrNone) {
    struct Case {
        QString value;
        std::optional<QString> typed;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Path 1", std::nullopt, QString("Path 1")},
        {"Path 1", QString("  Outline\t"), QString("Outline")},
        {"\t Path 2 ", std::nullopt, QString("Path 2")},
        {"Path 1", QString(""), std::nullopt},
        {"Path 1", QString(" \t  "), std::nullopt},
        // Only spaces and tabs are trimmed.
        {"Path 1", QString("A\n"), QString("A\n")},
    };
    // The proposed name is trimmed too: with nothing typed, a value of tab, Path 2 and spaces
    // comes back as Path 2. A name with nothing left after trimming gives none, the same as
    // Cancel.
    for (const Case& c : cases) {
        const auto name = answer(c.value, c.typed, true);
        EXPECT_EQ(shown, c.value) << "the field holds the proposed name";
        EXPECT_EQ(name, c.expected) << c.value.toStdString() << " / " << c.typed.value_or("-").toStdString();
    }
}

TEST_F(TextDialogTest, CancelGivesNoneEvenWithText) {
    EXPECT_EQ(answer("Path 1", std::nullopt, false), std::nullopt);
    EXPECT_EQ(answer("Path 1", QString("Outline"), false), std::nullopt);
}

TEST_F(TextDialogTest, ThePromptsShowTheNameLabelOkAndCancel) {
    std::vector<QString> texts, buttons;
    QSize field;
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        // Showing the dialog lays it out, and only then does the field have its final size.
        form.dialog->show();
        for (const QLabel* label : form.dialog->findChildren<QLabel*>()) texts.push_back(label->text());
        for (const QPushButton* button : form.dialog->findChildren<QPushButton*>()) buttons.push_back(button->text());
        field = form.field->size();
        form.dialog->hide();
        form.cancel();
    };
    TextDialog::run("Save Path", "Name", "Path 1");
    EXPECT_EQ(texts, (std::vector<QString>{"Save Path", "Name"}));
    EXPECT_EQ(buttons, (std::vector<QString>{"OK", "Cancel"}));
    EXPECT_EQ(field, QSize(280, 24));
}
