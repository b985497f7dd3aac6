// The Tween dialog through the tests' hands and prepared answers: its rows,
// the number it starts at, what OK hands on and what Cancel keeps.

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/TweenDialog.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

namespace {

const std::vector<std::string> tweenDlgChoices{"Next Frame", "Previous Frame"};

// Drives the real dialog without a person. The queue, the list of questions asked and the prepared
// hand are shared by the whole program, so they are cleared around each test; otherwise an answer
// left over would be taken by the next dialog.
class TweenDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override {
        // The hands capture a test's local variables by reference, so none may stay behind to be
        // called after that test has returned.
        UIAnswers::prepared<TweenDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    // Runs the dialog with the hand given; the choice OK handed on, if any.
    std::optional<TweenChoice> run(double frames, const std::function<void(TweenDialog::Form&)>& hand) {
        UIAnswers::prepared<TweenDialog::Prepare>() = hand;
        std::optional<TweenChoice> given;
        // The result is read as soon as this returns, so a hand has to end the dialog itself with
        // ok() or cancel(). After a cancel the callback is not called and given stays empty.
        TweenDialog::run(nullptr, tweenDlgChoices, frames, [&given](const TweenChoice& choice) { given = choice; });
        return given;
    }
};

TEST_F(TweenDialogTest, ItsRowsAreLabelledAndStartAtTheFirstChoiceWithBothLooksOn) {
    std::vector<std::string> labels, items;
    int selected = -1, popupWidth = 0;
    bool position = false, opacity = false, openWhileAsked = false;
    QString message;
    // What the form shows is copied out while the dialog is open and checked after it has closed.
    // The starting values are ones the form should not show, so a hand that never ran fails the
    // test.
    run(5, [&](TweenDialog::Form& form) {
        for (QLabel* label : form.dialog->findChildren<QLabel*>()) labels.push_back(label->text().toStdString());
        for (int i = 0; i < form.with->count(); ++i) items.push_back(form.with->itemText(i).toStdString());
        selected = form.with->currentIndex();
        popupWidth = form.with->width();
        position = form.position->isChecked() && form.position->text() == "Position";
        opacity = form.opacity->isChecked() && form.opacity->text() == "Opacity";
        openWhileAsked = TweenDialog::open == form.dialog;
        message = form.dialog->windowTitle();
        form.cancel();
    });
    for (const char* label : {"Tween With", "Frames to Add", "Parameters"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    EXPECT_EQ(items, tweenDlgChoices);
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(popupWidth, 160);
    EXPECT_TRUE(position);
    EXPECT_TRUE(opacity);
    EXPECT_TRUE(openWhileAsked) << "the self-check reaches the dialog while it is open";
    EXPECT_EQ(message, "Tween");
    EXPECT_FALSE(TweenDialog::open) << "and no longer once it has closed";
}

TEST_F(TweenDialogTest, TheFramesStartWithin1To100) {
    struct Case {
        double offered;
        double starts;
    };
    // Below 1 starts at 1 and above 100 at 100. NaN compares false with both limits, so a plain
    // clamp could let it through; it has to start at 1.
    const Case cases[] = {{5, 5}, {0, 1}, {-3, 1}, {250, 100}, {100, 100}, {std::nan(""), 1}};
    for (const Case& k : cases) {
        // Out of range on purpose: it stays -1 if the hand is not called.
        double starts = -1;
        run(k.offered, [&starts](TweenDialog::Form& form) {
            starts = form.frames->current();
            form.cancel();
        });
        EXPECT_EQ(starts, k.starts) << k.offered;
    }
}

TEST_F(TweenDialogTest, OkHandsOnTheChoiceWithWholeFramesAndCancelHandsOnNothing) {
    struct Case {
        int with;
        double frames;
        bool position;
        bool opacity;
        int64_t index;
        int64_t given;
    };
    // Halves go away from zero.
    const Case cases[] = {
        {0, 3, true, true, 0, 3},       {1, 2.5, false, true, 1, 3},   {1, 3.49, true, false, 1, 3},
        {0, 99.6, false, false, 0, 100}, {0, 1, true, true, 0, 1},
    };
    for (const Case& k : cases) {
        const std::optional<TweenChoice> given = run(5, [&k](TweenDialog::Form& form) {
            form.with->setCurrentIndex(k.with);
            // Replaces the 5 the dialog was opened with, so the result must come from the field
            // and not from the starting number.
            form.frames->show(k.frames);
            form.position->setChecked(k.position);
            form.opacity->setChecked(k.opacity);
            form.ok();
        });
        ASSERT_TRUE(given) << k.frames;
        EXPECT_EQ(given->index, k.index) << k.frames;
        EXPECT_EQ(given->frames, k.given) << k.frames;
        EXPECT_EQ(given->position, k.position) << k.frames;
        EXPECT_EQ(given->opacity, k.opacity) << k.frames;
    }
    EXPECT_FALSE(run(5, [](TweenDialog::Form& form) {
        form.frames->show(9);
        form.cancel();
    }));
}

// A queued 1 stands for OK and 0 for Cancel, with no hand involved. OK then gives the starting
// state: the first choice, the 7 frames offered and both looks on. The question is recorded under
// the dialog's title.
TEST_F(TweenDialogTest, APreparedAnswerTakesTheDialogAsItOpens) {
    UIAnswers::queued.push_back(1);
    const std::optional<TweenChoice> given = run(7, {});
    ASSERT_TRUE(given);
    EXPECT_EQ(given->index, 0);
    EXPECT_EQ(given->frames, 7);
    EXPECT_TRUE(given->position && given->opacity);
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Tween"});
    // The first run has used up the 1, so this 0 is the next answer in line.
    UIAnswers::queued.push_back(0);
    EXPECT_FALSE(run(7, {}));
}

} // namespace

} // namespace vintor
