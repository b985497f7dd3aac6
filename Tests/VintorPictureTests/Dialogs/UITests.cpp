/*
 * Puts questions through UI::confirm, choose and tell in two ways. With a number queued in
 * UIAnswers the question is answered from the queue and its text is recorded in asked; with the
 * queue empty a real message box opens and an AlertHand works it. The hand has to be armed before
 * the question is put, because the call does not return until the box has closed. The queue and
 * the record are shared by the whole program, so the fixture empties both before and after each
 * test.
 */
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Dialogs/UI.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vintor;

namespace {

class UIQuestions : public testing::Test {
protected:
    void SetUp() override {
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override { SetUp(); }
};

// Once the alert is up, acts on it as a person would: clicks the button
// with that title, or presses the key when the title is empty. Records
// what the alert showed.
struct AlertHand {
    QString button;
    int key = 0;
    // Appended to and never cleared, so a hand serves one alert only.
    QStringList titles;
    QString text, informative;

    // The zero timer fires from the event loop that the modal box runs. Its context is qApp and
    // not the hand, so the hand must stay alive until its alert has closed.
    void arm() {
        QTimer::singleShot(0, qApp, [this] { act(); });
    }
    void act() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box may not be up yet when the timer fires, so the hand tries again on the next turn
        // of the loop.
        if (!box) {
            arm();
            return;
        }
        text = box->text();
        informative = box->informativeText();
        for (QAbstractButton* b : box->buttons()) titles << b->text();
        // A key takes precedence over the button title and is sent to the box itself, so the box
        // has to find the button that belongs to it.
        if (key) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(box, &press);
            return;
        }
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) b->click();
    }
};

} // namespace

TEST_F(UIQuestions, PreparedConfirmAnswersYesOnlyForOne) {
    // Only an exact 1 is a yes; 2 and -1 are not taken as true.
    UIAnswers::queued = {0, 1, 2, -1};
    EXPECT_FALSE(UI::confirm("Delete the layer?", "", "Delete"));
    EXPECT_TRUE(UI::confirm("Flatten?", "", "Flatten"));
    EXPECT_FALSE(UI::confirm("Third?", ""));
    EXPECT_FALSE(UI::confirm("Fourth?", ""));
    EXPECT_EQ(UIAnswers::asked, (std::vector<std::string>{"Delete the layer?", "Flatten?", "Third?", "Fourth?"}));
    EXPECT_TRUE(UIAnswers::queued.empty());
}

TEST_F(UIQuestions, PreparedChoiceIsTheButtonsPlaceWithinTheButtons) {
    const std::vector<std::string> buttons{"Save", "Don't Save", "Cancel"};
    // Pairs of queued answer and expected place. With three buttons the answer is held within 0 to
    // 2, so 5 gives 2 and -3 gives 0, and no answer can index past the buttons.
    const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {5, 2}, {-3, 0}, {INT64_MAX, 2}};
    for (const auto& [answer, place] : cases) {
        UIAnswers::queued = {answer};
        EXPECT_EQ(UI::choose("Save?", "", buttons), place) << answer;
    }
    EXPECT_EQ(UIAnswers::asked.size(), std::size(cases));
}

TEST_F(UIQuestions, PreparedTellRunsTheContinuationOnce) {
    // The 7 is used up although tell has no choice to make, and its value does not matter.
    UIAnswers::queued = {7, 1};
    int runs = 0;
    UI::tell("Saved a copy.", "The original stays open.", [&runs] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"Saved a copy."});
    // One answer per question, first in first out.
    EXPECT_EQ(UIAnswers::queued, std::deque<int64_t>{1});
}

TEST_F(UIQuestions, EscapeIsCancelOrElseTheLastButton) {
    EXPECT_EQ(UI::escapePlace({"Save", "Don't Save", "Cancel"}), 2);
    // Cancel is found by its title wherever it stands; only without one does the last button
    // count. An empty list gives 0 and not -1.
    EXPECT_EQ(UI::escapePlace({"Cancel", "Replace"}), 0);
    EXPECT_EQ(UI::escapePlace({"Keep", "Discard"}), 1);
    EXPECT_EQ(UI::escapePlace({"OK"}), 0);
    EXPECT_EQ(UI::escapePlace({}), 0);
}

TEST_F(UIQuestions, WithNoAnswerTheAlertIsShownAndNothingIsRecorded) {
    AlertHand hand;
    hand.button = "Don't Save";
    hand.arm();
    EXPECT_EQ(UI::choose("Save the changes?", "They will be lost.", {"Save", "Don't Save", "Cancel"}), 1);
    EXPECT_EQ(hand.text, "Save the changes?");
    EXPECT_EQ(hand.informative, "They will be lost.");
    EXPECT_EQ(hand.titles.size(), 3);
    EXPECT_TRUE(hand.titles.contains("Cancel"));
    EXPECT_TRUE(UIAnswers::asked.empty());
}

TEST_F(UIQuestions, AlertKeysReturnForTheFirstButtonEscapeForCancel) {
    struct Case {
        int key;
        int64_t place;
    };
    // Cancel stands in the middle of the three buttons, so Escape giving 1 shows that it goes by
    // the title and not by the last place.
    const Case cases[] = {{Qt::Key_Return, 0}, {Qt::Key_Escape, 1}};
    for (const Case& c : cases) {
        AlertHand hand;
        hand.key = c.key;
        hand.arm();
        EXPECT_EQ(UI::choose("Replace the file?", "", {"Replace", "Cancel", "Keep Both"}), c.place) << c.key;
    }
    AlertHand yes;
    yes.key = Qt::Key_Return;
    yes.arm();
    EXPECT_TRUE(UI::confirm("Delete?", "", "Delete"));
    AlertHand no;
    no.key = Qt::Key_Escape;
    no.arm();
    EXPECT_FALSE(UI::confirm("Delete?", "", "Delete"));
    EXPECT_TRUE(UIAnswers::asked.empty());
}

TEST_F(UIQuestions, ShownTellRunsTheContinuationAfterOK) {
    AlertHand hand;
    hand.button = "OK";
    hand.arm();
    bool ran = false;
    UI::tell("Done.", "", [&ran] { ran = true; });
    // The continuation has already run when tell returns, so it may safely use the caller's
    // locals.
    EXPECT_TRUE(ran);
    EXPECT_EQ(hand.titles, QStringList{"OK"});
}
