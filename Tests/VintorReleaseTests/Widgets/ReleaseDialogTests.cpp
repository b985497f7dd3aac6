/*
 * Drives ReleaseDialog with real Qt windows and events, then the ReleaseApp calls that hold work
 * back until no dialog is in the way or hand it to the main thread. A dialog is made from a title,
 * a heading, its buttons in index order and a width; show returns at once, while runModal blocks
 * until the dialog closes. Tests that need to act during a modal run therefore queue a timer
 * first. The list of shown dialogs, the answer hook and the retry delay are shared by all tests,
 * so the fixture resets them. Deletion happens a turn after closing, which is why some checks call
 * settle first.
 */
#include "VintorRelease/Release.hpp"
#include "VintorRelease/Widgets/FreeTime.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vintor {
namespace {

using Buttons = std::vector<std::string>;

class ReleaseDialogTest : public testing::Test {
protected:
    void SetUp() override { ReleaseDialog::testAnswer = nullptr; }

    void TearDown() override {
        // A copy, because closing a dialog takes it out of the shared list and would upset a loop
        // over the list itself.
        const auto left = ReleaseDialog::shown();
        for (const auto& dialog : left) dialog->close();
        ReleaseDialog::testAnswer = nullptr;
        ReleaseApp::setRetryDelayForTests(0);
        // Comes last so that windows closed above are really deleted before the next test begins.
        settle();
    }

    // Runs the posted calls, including deferred deletions.
    static void settle() {
        // processEvents does not reliably deliver deferred deletions, so they are sent by hand in
        // between. The second round handles what those deletions posted in turn.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // A document window the user works in, active.
    static std::unique_ptr<QWidget> mainWindow() {
        auto main = std::make_unique<QWidget>();
        main->setGeometry(100, 100, 640, 480);
        main->show();
        main->activateWindow();
        // A function that returns a value cannot use the ASSERT macros, so a window that never
        // becomes active is recorded as a failure and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        return main;
    }

    // runModal with act run inside its loop; a dialog act leaves open is
    // closed so that a fault fails the test instead of hanging it.
    static int runModalWith(const std::shared_ptr<ReleaseDialog>& dialog, std::function<void()> act,
                            bool* actClosed = nullptr) {
        // Queued before runModal, which blocks; the timer then fires inside the modal loop.
        QTimer::singleShot(0, qApp, [dialog, act, actClosed] {
            act();
            // Noted before the forced close, after which nobody could tell whether act itself had
            // closed the dialog.
            if (actClosed) *actClosed = dialog->closed();
            if (!dialog->closed()) dialog->close();
        });
        return dialog->runModal();
    }
};

TEST_F(ReleaseDialogTest, TestAnswerAnswersByHeadingWithoutAWindow) {
    // Widgets still waiting for deletion would vanish between the two counts and spoil the
    // comparison.
    settle();
    const auto before = QApplication::topLevelWidgets().size();
    ReleaseDialog::testAnswer = [](const std::string& heading) { return heading == "Question" ? 1 : 0; };
    EXPECT_EQ(ReleaseDialog::ask("Question", "Some words.", {"OK", "Cancel"}), 1);
    EXPECT_EQ(ReleaseDialog::ask("Other", "", {"OK", "Cancel"}), 0);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);

    auto dialog = ReleaseDialog::make("Title", "Question", {"OK", "Cancel"}, 400);
    EXPECT_EQ(dialog->runModal(), 1);
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_TRUE(ReleaseDialog::shown().empty());
    // The answer came from the hook and not from a press, so the dialog has no result of its own
    // and stays usable.
    EXPECT_EQ(dialog->result(), -1);

    // show still shows while questions answer themselves.
    dialog->show(false);
    EXPECT_TRUE(dialog->window()->isVisible());
}

struct KeyCase {
    const char* name;
    Buttons buttons;
    int key;          // Qt key, or 0 for the close box
    int focusButton;  // the button the key is sent to, or -1 for the window
    int expected;     // runModal's result, or -1 when the key must not close
};

TEST_F(ReleaseDialogTest, ReturnEscapeAndTheCloseBox) {
    // The table holds three rules. Return and Enter press button 0 wherever the focus is. Escape
    // presses a cancel-like button other than button 0: with Install Update, Later and Skip This
    // Version that is index 1, while a lone Close ignores it. The close box gives the last index,
    // so 2 for three buttons, and 0 when there are none.
    const std::vector<KeyCase> cases = {
        {"Return sends", {"Send", "Don't Send"}, Qt::Key_Return, -1, 0},
        {"Escape does not send", {"Send", "Don't Send"}, Qt::Key_Escape, -1, 1},
        {"close box gives the last button", {"Send", "Don't Send"}, 0, -1, 1},
        {"Return on a focused other button still means button 0", {"Send", "Don't Send"}, Qt::Key_Return, 1, 0},
        {"keypad Enter", {"Send", "Don't Send"}, Qt::Key_Enter, -1, 0},
        {"OK first gets Return", {"OK", "Cancel"}, Qt::Key_Return, -1, 0},
        {"OK first does not get Escape", {"OK", "Cancel"}, Qt::Key_Escape, -1, 1},
        {"a lone Close gets Return", {"Close"}, Qt::Key_Return, -1, 0},
        {"a lone Close ignores Escape", {"Close"}, Qt::Key_Escape, -1, -1},
        {"a lone Close: close box gives 0", {"Close"}, 0, -1, 0},
        {"no cancel-like button ignores Escape", {"Install Update", "Skip This Version"}, Qt::Key_Escape, -1, -1},
        {"Later gets Escape", {"Install Update", "Later", "Skip This Version"}, Qt::Key_Escape, -1, 1},
        {"no buttons: close box gives 0", {}, 0, -1, 0},
        {"no buttons: Return does nothing", {}, Qt::Key_Return, -1, -1},
        {"three buttons: close box gives the last", {"A", "B", "C"}, 0, -1, 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = ReleaseDialog::make("Title", "Heading", c.buttons, 420);
        bool shownDuring = false;
        bool actClosed = false;
        const int answer = runModalWith(
            dialog,
            [&] {
                // Read inside the loop, since the window is hidden again by the time runModal
                // returns.
                shownDuring = dialog->window()->isVisible() && ReleaseDialog::shown().size() == 1;
                // Sending the key to a button stands for that button having the focus.
                QWidget* target = c.focusButton >= 0 ? dialog->buttons()[c.focusButton] : dialog->window();
                if (c.key == 0)
                    dialog->window()->close();
                else
                    QTest::keyClick(target, static_cast<Qt::Key>(c.key));
            },
            &actClosed);
        EXPECT_TRUE(shownDuring);
        // Here runModalWith had to close the dialog, so the value runModal returned says nothing
        // about the key. The result stays at -1 because a plain close records no press.
        if (c.expected < 0) {
            EXPECT_FALSE(actClosed);
            EXPECT_EQ(dialog->result(), -1);
        } else {
            EXPECT_TRUE(actClosed);
            EXPECT_EQ(answer, c.expected);
        }
        EXPECT_FALSE(dialog->window()->isVisible());
        EXPECT_TRUE(ReleaseDialog::shown().empty());
    }
}

TEST_F(ReleaseDialogTest, TheButtonRowStandsRightToLeftWithExtrasAtTheLeft) {
    auto two = ReleaseDialog::make("Title", "Heading", {"Send", "Don't Send"}, 480);
    two->show(false);
    QPushButton* send = two->buttons()[0];
    QPushButton* dont = two->buttons()[1];
    EXPECT_TRUE(send->isDefault());
    EXPECT_FALSE(dont->isDefault());
    // The first column of Send lies beyond the last column of the other button, so the two don't
    // overlap.
    EXPECT_GT(send->x(), dont->x() + dont->width() - 1);
    EXPECT_EQ(send->x() + send->width(), 480 - 24);

    auto three = ReleaseDialog::make("Title", "Heading", {"A", "B", "C"}, 480);
    three->show(false);
    QPushButton* a = three->buttons()[0];
    QPushButton* b = three->buttons()[1];
    QPushButton* c = three->buttons()[2];
    // With three buttons the last one moves to the left inset, while button 1 stays 8 to the left
    // of button 0, whose right edge is at 480 - 24 = 456.
    EXPECT_EQ(c->x(), 24);
    EXPECT_EQ(a->x() + a->width(), 480 - 24);
    EXPECT_EQ(b->x() + b->width() + 8, a->x());
    EXPECT_GT(b->x(), c->x() + c->width() + 8);  // the stretch stands between
    // The row sits under the body, 18 above the bottom inset.
    EXPECT_EQ(a->y() + a->height(), three->window()->height() - 18);
}

TEST_F(ReleaseDialogTest, TheHeadingAndBodyKeepTheInsets) {
    auto dialog = ReleaseDialog::make("Title", "A heading long enough to wrap onto a second line in a narrow dialog",
                                      {"OK"}, 300);
    // The 13 is checked below as the pixel size and the 8 as the gap to the heading.
    QLabel* text = dialog->addText("Secondary words.", 13, false, true, 8);
    dialog->show(false);
    auto* heading = dialog->window()->findChildren<QLabel*>().at(0);
    EXPECT_EQ(heading->text().toStdString(), dialog->heading());
    EXPECT_EQ(heading->x(), 24);
    EXPECT_EQ(heading->y(), 20);
    EXPECT_EQ(heading->width(), 300 - 48);
    EXPECT_TRUE(heading->wordWrap());
    // The font's height is that of one line, so a taller label must have wrapped.
    EXPECT_GT(heading->height(), QFontMetrics(heading->font()).height());  // wrapped
    EXPECT_EQ(heading->font().weight(), QFont::DemiBold);
    EXPECT_EQ(heading->font().pixelSize(), 16);
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(text->font().weight(), QFont::Normal);
    EXPECT_EQ(text->y(), heading->y() + heading->height() + 8);
    EXPECT_EQ(text->width(), 300 - 48);
    EXPECT_EQ(text->palette().color(QPalette::WindowText), ReleaseDialog::dim());
    // As plain text, markup in a message is shown as it stands and not interpreted.
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->window()->width(), 300);
    EXPECT_EQ(dialog->window()->palette().color(QPalette::Window), ReleaseDialog::back());
    // The window's height is the content's: nothing cut, nothing spare.
    QPushButton* ok = dialog->buttons()[0];
    EXPECT_GE(ok->y(), text->y() + text->height() + 18);
    EXPECT_EQ(ok->y() + ok->height() + 18, dialog->window()->height());
}

TEST_F(ReleaseDialogTest, OnButtonCanKeepTheDialogOpen) {
    auto dialog = ReleaseDialog::make("Title", "Heading", {"Send", "Don't Send"}, 420);
    int closes = 0;
    std::vector<int> asked;
    bool allow = false;
    // The returned value decides whether the press closes the dialog. The handler holds allow by
    // reference, so changing the variable later changes its answer.
    dialog->onButton = [&](int index) {
        asked.push_back(index);
        return allow;
    };
    dialog->onClose = [&] { ++closes; };
    dialog->show(false);

    dialog->buttons()[0]->click();
    EXPECT_EQ(asked, std::vector<int>{0});
    // A refused press leaves no trace: no result, no onClose, and the dialog remains listed.
    EXPECT_EQ(dialog->result(), -1);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(dialog->closed());
    EXPECT_TRUE(dialog->window()->isVisible());
    EXPECT_EQ(ReleaseDialog::shown().size(), 1u);

    allow = true;
    dialog->buttons()[0]->click();
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(dialog->closed());
    EXPECT_FALSE(dialog->window()->isVisible());
    EXPECT_TRUE(ReleaseDialog::shown().empty());

    // Later presses and closes change nothing.
    dialog->buttons()[1]->click();
    dialog->close();
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(closes, 1);
}

TEST_F(ReleaseDialogTest, ShownListsEachDialogOnceUntilItCloses) {
    auto first = ReleaseDialog::make("Title", "One", {"OK"}, 400);
    auto second = ReleaseDialog::make("Title", "Two", {"OK"}, 400);
    int closes = 0;
    first->onClose = [&] { ++closes; };
    first->show(false);
    // Showing a dialog again must not list it twice; the list keeps the order in which dialogs
    // were first shown.
    first->show(true);
    second->show(false);
    ASSERT_EQ(ReleaseDialog::shown().size(), 2u);
    EXPECT_EQ(ReleaseDialog::shown()[0], first);
    EXPECT_EQ(ReleaseDialog::shown()[1], second);

    first->close();
    first->close();
    EXPECT_EQ(closes, 1);
    ASSERT_EQ(ReleaseDialog::shown().size(), 1u);
    EXPECT_EQ(ReleaseDialog::shown()[0], second);

    // A closed dialog does not come back, and its modal run cannot hang.
    first->show(true);
    EXPECT_FALSE(first->window()->isVisible());
    EXPECT_EQ(ReleaseDialog::shown().size(), 1u);
    // Returns at once instead of waiting for a close that has already happened. With one button, 0
    // is also the last index.
    EXPECT_EQ(first->runModal(), 0);

    second->window()->close();  // the close box
    EXPECT_TRUE(second->closed());
    EXPECT_TRUE(ReleaseDialog::shown().empty());
}

TEST_F(ReleaseDialogTest, HandlersAreLetGoOneTurnAfterClosing) {
    auto dialog = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    // Watches the dialog without owning it. The handlers below form a cycle, the dialog owning
    // closures that own the dialog, which only ends when closing drops them.
    std::weak_ptr<ReleaseDialog> weak = dialog;
    // Handlers and an added button's action that hold their own dialog, as
    // callers' often do.
    dialog->onClose = [dialog] {};
    dialog->onButton = [dialog](int) { return true; };
    dialog->addButton("Show more", 8, [dialog] {});
    dialog->show(false);
    QPointer<QWidget> window = dialog->window();
    dialog->close();
    dialog.reset();
    // The handlers are dropped in a later turn and not inside close, so that a handler is not
    // destroyed while it runs. Until then they keep the dialog alive.
    EXPECT_FALSE(weak.expired());
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(window.isNull());
}

TEST_F(ReleaseDialogTest, ADialogSurvivesBeingLetGoInsideItsOwnHandler) {
    auto dialog = ReleaseDialog::make("Title", "Heading", {"OK", "Cancel"}, 400);
    std::weak_ptr<ReleaseDialog> weak = dialog;
    int closes = 0;
    // Captured by reference, so the reset inside drops the test's own pointer; a captured copy
    // would remain as a second owner.
    dialog->onButton = [&dialog](int) {
        dialog->close();  // closing from inside the press
        dialog.reset();   // and dropping the last owner
        return true;
    };
    dialog->onClose = [&] { ++closes; };
    dialog->show(true);
    QPointer<QWidget> window = weak.lock()->window();
    // Fetched before the click, because the handler empties the test's pointer and nothing can be
    // reached through it afterwards.
    QPushButton* ok = weak.lock()->buttons()[0];
    ok->click();
    // The handler closes the dialog and then returns true, which asks for closing again; onClose
    // must still run only once.
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(ReleaseDialog::shown().empty());
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(window.isNull());
}

TEST_F(ReleaseDialogTest, AModalDialogClosedByItsHandlerReturnsThePressedButton) {
    auto dialog = ReleaseDialog::make("Title", "Heading", {"Install", "Later", "Skip"}, 400);
    dialog->onButton = [&](int index) {
        if (index == 2) dialog->close();
        return true;
    };
    EXPECT_EQ(runModalWith(dialog, [&] { dialog->buttons()[2]->click(); }), 2);
    // A plain close leaves the result at -1, so 2 shows that the press was recorded although the
    // handler closed the dialog first.
    EXPECT_EQ(dialog->result(), 2);
}

TEST_F(ReleaseDialogTest, HeightIsCappedByTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int cap = screen->availableGeometry().height() - 40;
    auto tall = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    auto* block = new QWidget;
    // Taller than the cap by 500 on any screen, so the content alone is sure to exceed it.
    block->setFixedHeight(cap + 500);
    tall->add(block, 8, true);
    EXPECT_EQ(block->width(), 400 - 48);
    tall->fit();
    // The height stops 40 short of the screen's usable height, whatever the content asks for, and
    // the width stays as made.
    EXPECT_EQ(tall->window()->height(), cap);
    EXPECT_EQ(tall->window()->width(), 400);

    auto small = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    EXPECT_LT(small->window()->height(), 200);
    const int before = small->window()->height();
    small->addText("One more line.", 13, false, false, 8);
    small->fit();
    // The growth is the gap of 8 plus the height of the new line, hence more than 8.
    EXPECT_GT(small->window()->height(), before + 8);
}

TEST_F(ReleaseDialogTest, ShowWithoutActivatingLeavesTheKeyWindow) {
    auto main = mainWindow();
    auto quiet = ReleaseDialog::make("Title", "Quiet", {"OK"}, 400);
    quiet->show(false);
    // Activation arrives as later events; without this turn the check below could pass before a
    // stolen focus became visible.
    settle();  // the platform's focus events
    EXPECT_TRUE(quiet->window()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), main.get());

    auto loud = ReleaseDialog::make("Title", "Loud", {"OK"}, 400);
    loud->show(true);
    EXPECT_TRUE(QTest::qWaitForWindowActive(loud->window()));
}

TEST_F(ReleaseDialogTest, PlacedUnderTheTopOfTheMainWindowOrInTheScreensMiddle) {
    // Placement depends on the active window, so one left from an earlier test has to be gone
    // before the middle of the screen is expected.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeWindow() == nullptr; }));
    auto alone = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    alone->place();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(alone->window()->geometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(alone->window()->geometry().center().y() - area.center().y()), 1);

    auto main = mainWindow();
    auto dialog = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    dialog->show(false);
    const QRect frame = main->frameGeometry();
    const QRect own = dialog->window()->frameGeometry();
    EXPECT_LE(std::abs(own.center().x() - frame.center().x()), 3);  // the frame is not known before showing
    // The dialog's top edge stands 80 below that of the main window's frame.
    EXPECT_EQ(own.y(), frame.y() + 80);
}

TEST_F(ReleaseDialogTest, ReadsTextsAndButtonTitlesInLayoutOrder) {
    auto dialog = ReleaseDialog::make("Title", "Heading", {"A", "B"}, 480);
    dialog->addText("First words.", 13, false, true, 8);
    int shows = 0;
    QPushButton* show = dialog->addButton("Show what's sent", 12, [&] { ++shows; });
    auto* view = new QPlainTextEdit;
    view->setPlainText("report text");
    dialog->add(view, 8, true);
    dialog->textView = view;
    // Button 0 stands at the far right, so A and B are read as B, A. The added button sits in the
    // body above that row and comes first.
    EXPECT_EQ(dialog->allButtonTitles(), (Buttons{"Show what's sent", "B", "A"}));
    EXPECT_EQ(dialog->allTexts(), (Buttons{"Heading", "First words.", "report text"}));

    // The added button runs its action and leaves the dialog open.
    dialog->show(false);
    show->click();
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(dialog->closed());
}

TEST_F(ReleaseDialogTest, CancelLikeTitles) {
    // Titles are compared exactly: a lower-case letter, a curly apostrophe or a trailing space is
    // enough to miss. A button whose title is changed can thus stop answering Escape.
    for (const char* title : {"Cancel", "Close", "Later", "Don't Send", "OK"}) EXPECT_TRUE(ReleaseDialog::cancelLike(title)) << title;
    for (const char* title : {"Send", "cancel", "Don’t Send", "OK ", "Install Update", ""})
        EXPECT_FALSE(ReleaseDialog::cancelLike(title)) << title;
}

TEST_F(ReleaseDialogTest, AskAddsTheMessageUnderTheHeading) {
    std::vector<std::string> texts;
    std::string title;
    // Has to be queued before ask, which blocks. The texts are copied out because ask does not
    // hand its dialog to the caller.
    QTimer::singleShot(0, qApp, [&] {
        ASSERT_EQ(ReleaseDialog::shown().size(), 1u);
        const auto& dialog = ReleaseDialog::shown()[0];
        texts = dialog->allTexts();
        title = dialog->window()->windowTitle().toStdString();
        EXPECT_EQ(dialog->width(), 520);
        EXPECT_EQ(dialog->window()->windowModality(), Qt::ApplicationModal);
        QTest::keyClick(dialog->window(), Qt::Key_Escape);
        if (!dialog->closed()) dialog->close();
    });
    // Escape goes to Cancel, index 1, and not to OK, although OK is cancel-like too, because
    // button 0 is passed over.
    EXPECT_EQ(ReleaseDialog::ask("Couldn't check", "The server did not answer.", {"OK", "Cancel"}), 1);
    EXPECT_EQ(texts, (Buttons{"Couldn't check", "The server did not answer."}));
    EXPECT_EQ(title, ReleaseApp::name());
}

// Free time

TEST_F(ReleaseDialogTest, WhenFreeRunsAtOnceWhenNothingIsInTheWay) {
    auto main = mainWindow();
    ASSERT_TRUE(ReleaseApp::isFree());
    bool ran = false;
    ReleaseApp::whenFree([&] { ran = true; });
    // No events are processed between the call and this check, so the function ran directly and
    // was not queued.
    EXPECT_TRUE(ran);
}

TEST_F(ReleaseDialogTest, WhenFreeWaitsForAReleaseDialogToClose) {
    auto main = mainWindow();
    ReleaseApp::setRetryDelayForTests(0.01);
    auto dialog = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    dialog->show(false);
    EXPECT_FALSE(ReleaseApp::isFree());
    int runs = 0;
    ReleaseApp::whenFree([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    dialog->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    settle();
    // Checked after a further turn, so that a second run from a leftover retry would be counted.
    EXPECT_EQ(runs, 1);
}

TEST_F(ReleaseDialogTest, WhenFreeWaitsForAModalDialogAndASheet) {
    auto main = mainWindow();
    ReleaseApp::setRetryDelayForTests(0.01);
    int runs = 0;
    int runsWhileModal = 0;
    bool busyInside = false;
    // Starts at -1 so that the check for 0 also fails when the timer never ran.
    int atOnce = -1;
    QDialog modal;
    QTimer::singleShot(0, qApp, [&] {
        busyInside = !ReleaseApp::isFree();
        ReleaseApp::whenFree([&] {
            ++runs;
            // Tells a run that merely came late from one that came while the dialog was still up.
            if (modal.isVisible()) ++runsWhileModal;
        });
        atOnce = runs;
        // Still modal through a few retries.
        QTimer::singleShot(50, &modal, [&] { modal.accept(); });
    });
    modal.exec();
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(atOnce, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(runsWhileModal, 0);

    QDialog sheet(main.get());
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    EXPECT_FALSE(ReleaseApp::isFree());
    sheet.hide();
    // Hiding the sheet need not make the main window active again, so the test does that itself
    // before asking whether the app is free.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    EXPECT_TRUE(ReleaseApp::isFree());
}

TEST_F(ReleaseDialogTest, WhenFreeGivesUpAfterTheLastAttempt) {
    auto main = mainWindow();
    ReleaseApp::setRetryDelayForTests(0.01);
    // Keeps the event loop turning for the given time, so retries that should not happen get their
    // chance to show.
    const auto waitPast = [](int ms) {
        bool past = false;
        QTimer::singleShot(ms, qApp, [&] { past = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return past; }));
    };

    // The last attempt is tested once and then dropped.
    auto first = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    first->show(false);
    int dropped = 0;
    // The second argument is the number of attempts already used up. At the limit the function is
    // tested once, at once, and not queued again.
    ReleaseApp::whenFree([&] { ++dropped; }, ReleaseApp::freeRetries);
    first->close();
    waitPast(40);
    EXPECT_EQ(dropped, 0);

    // One attempt before it gets one retry, two before get two; the way is
    // free between the first retry and the second.
    auto second = ReleaseDialog::make("Title", "Heading", {"OK"}, 400);
    second->show(false);
    int last = 0;
    int kept = 0;
    ReleaseApp::whenFree([&] { ++last; }, ReleaseApp::freeRetries - 1);
    ReleaseApp::whenFree([&] { ++kept; }, ReleaseApp::freeRetries - 2);
    // With retries every 10 ms the first call is tested at about 0 and 10 ms, both times busy, and
    // dropped. The second call has one more try at about 20 ms, after this close at 15 ms, and
    // runs.
    QTimer::singleShot(15, qApp, [&] { second->close(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept > 0; }));
    waitPast(40);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(last, 0);
}

TEST_F(ReleaseDialogTest, OnMainRunsOnTheMainThreadFromAnyThread) {
    // Atomic, because the test must also hold when a function wrongly runs on the worker thread;
    // null means it has not run yet.
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<QThread*> timerOn{nullptr};
    std::thread worker([&] {
        ReleaseApp::onMain([&] { ranOn = QThread::currentThread(); });
        ReleaseApp::after(0.001, [&] { timerOn = QThread::currentThread(); });
    });
    // The main thread is blocked here, so both calls must only queue their work. If either waited
    // for it to finish, the join would never end.
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranOn.load() && timerOn.load(); }));
    EXPECT_EQ(ranOn.load(), qApp->thread());
    EXPECT_EQ(timerOn.load(), qApp->thread());
}

TEST_F(ReleaseDialogTest, OnMainRunsWhileAModalDialogWaits) {
    auto dialog = ReleaseDialog::make("Title", "Heading", {"OK", "Cancel"}, 400);
    bool ranInside = false;
    QTimer::singleShot(0, qApp, [&] {
        std::thread worker([&] {
            ReleaseApp::onMain([&] {
                // Read before the click, which closes the dialog.
                ranInside = !dialog->closed();
                dialog->buttons()[1]->click();
            });
        });
        // Waits only until the call is queued; the modal loop runs it after this timer's function
        // has returned.
        worker.join();
    });
    // Should the call never come, the dialog closes itself and the test fails.
    QTimer::singleShot(10000, dialog->window(), [&] { dialog->close(); });
    EXPECT_EQ(dialog->runModal(), 1);
    EXPECT_TRUE(ranInside);
}

} // namespace
} // namespace vintor
