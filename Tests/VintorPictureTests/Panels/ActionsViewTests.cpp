// The Actions panel: its layout numbers and strip of six buttons, the rows it
// draws from the tree (spacers, set titles, ticks, dialog toggles, details),
// the empty note, the Record button's red, clicks, double clicks, row menus,
// and every window's panel following a change.

#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/ActionsView.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/Actions/ActionSteps.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "AppTestSupport.hpp"

#include "ActionTrees.hpp"
#include "PlayedSteps.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::ActionTrees;
using namespace vintor::AppTests;

namespace {

// Opens a real picture window, works its Actions panel through clicks, menus and name prompts, and
// checks what becomes of the shared action tree, the recorder, the status bar and the rows. The
// tree, the chosen item, the recorder, the store's path and the prepared answers are shared by the
// whole process, so the fixture sets them before a test and clears them after it. A typical test
// hands a tree to use(), which makes the panels redraw, and then finds rows by their item. Rows
// are looked up again after a change, because a redraw replaces them.
std::optional<QRgb> rgb(const QColor& colour) { return colour.rgb() | 0xFF000000u; }

TEST(ActionsViewLayout, TheListFillsTheTopAndTheSixButtonsSitAtTheRightOfTheStrip) {
    ActionsView view;
    struct Case {
        int w, h;
        QRect list;
        int buttonsTop;
    };
    // The strip takes 32 pixels off the height and its buttons start 28 above the bottom: at 400
    // the list gets 368 and the buttons start at 372. At 60 the list would get only 28, but it is
    // held at 40, so it reaches past the buttons' top at 32.
    const Case cases[] = {{300, 400, QRect(0, 0, 300, 368), 372}, {300, 60, QRect(0, 0, 300, 40), 32},
                          {200, 100, QRect(0, 0, 200, 68), 72}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        view.resize(k.w, k.h);
        // The view is never shown, and Qt holds back the resize event of a hidden widget, so the
        // layout is asked for directly.
        view.placeViews();
        EXPECT_EQ(view.scroll->geometry(), k.list);
        ASSERT_EQ(view.bar.size(), 6u);
        // Six cells of 30 (a 26 wide button and a gap of 4) make 180, with 10 left at the right.
        // At width 300 the buttons start at 110, 140 and so on to 260.
        for (size_t i = 0; i < view.bar.size(); ++i)
            EXPECT_EQ(view.bar[i]->geometry(), QRect(k.w - 10 - 180 + 30 * int(i), k.buttonsTop, 26, 24)) << i;
    }
}

// Gives each test a 40 by 30 picture in its own window, with the Actions tab in front, one empty
// set in the tree, nothing chosen and nothing recording.
class ActionsPanel : public ::testing::Test {
protected:
    // The window opens after the recorder, the choice and the tree are reset, so the panel's first
    // rows come from the one empty set and not from what an earlier test left.
    void SetUp() override {
        // Must come before anything loads or saves: from here on the actions file is one in the
        // temporary folder, which does not exist until the first save.
        ActionStore::testPath = std::filesystem::path(folder.path().toStdString()) / "actions.json";
        // A load of no file forgets what an earlier test's file left to tell.
        (void)ActionStore::load();
        recorder().stopRecording();
        center().choose(std::monostate{});
        // Assigned without saving or posting, since no panel of this test is open yet to be told.
        center().sets() = {set("My Actions", {})};
        d = openInWindow(std::make_unique<PictureDocument>(whitePicture(40, 30)));
        c = d->pictureController();
        layers = c->layersPanel;
        layers->resize(300, 600);
        layers->selectTab(2);
        panel = layers->actions;
        settle();
    }
    // The store's path is reset last, so a save made by any step before it would still go to the
    // temporary folder.
    void TearDown() override {
        // The prepared answer captures the fixture, which is destroyed after the test. Left in
        // place, it would be called with a dangling pointer at the next prompt.
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        recorder().stopRecording();
        center().choose(std::monostate{});
        closeAllPictures();
        center().sets() = {set("My Actions", {})};
        ActionStore::testPath.reset();
    }

    static ActionLibrary& center() { return ActionLibrary::shared(); }
    static ActionRecorder& recorder() { return ActionRecorder::shared(); }
    // The tree, and every panel drawn from it.
    void use(std::vector<ActionSetPtr> sets) {
        // Changing the vector alone tells nobody. saveAndPost() writes the file and posts the
        // change, and the panel has redrawn when it returns, so tests read the rows straight after
        // use().
        center().sets() = std::move(sets);
        center().saveAndPost();
    }
    // The titles from top to bottom, as drawn: a recording action's title includes its mark, and
    // rows hidden by folding are absent.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (ActionRowView* row : panel->rows) out.push_back(row->title->text().toStdString());
        return out;
    }
    // Null when the item has no row, for instance inside a folded set. Callers use the result
    // unchecked, so the item must be showing.
    ActionRowView* rowOf(const ActionItem& item) const {
        for (ActionRowView* row : panel->rows)
            if (row->item == item) return row;
        return nullptr;
    }
    // The titles offered by name prompts, answered in turn by answers (none cancels).
    void answerPrompts(std::vector<std::optional<QString>> answers) {
        // Counts of prompts start again at each call, so a test that calls this twice sees only
        // the later ones.
        prompts.clear();
        // The lambda owns its answers and uses them up from one prompt to the next, hence mutable.
        // An empty list cancels whatever is asked but still records it, which is how a test shows
        // that no prompt came up.
        UIAnswers::prepared<TextDialog::Prepare>() = [this, answers = std::move(answers)](TextDialog::Form& form) mutable {
            // Read before the answer is typed in, so the text is the name the program proposed.
            prompts.push_back({form.dialog->windowTitle(), form.field->text()});
            const std::optional<QString> answer = answers.empty() ? std::nullopt : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            if (!answer) return form.cancel();
            form.field->setText(*answer);
            form.ok();
        };
    }

    QTemporaryDir folder;
    // These four are borrowed: the document was handed to openInWindow(), and none of them may be
    // used after closeAllPictures().
    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
    LayersPanel* layers = nullptr;
    ActionsView* panel = nullptr;
    // (title, proposed name) of each prompt shown.
    std::vector<std::pair<QString, QString>> prompts;
};

// The order matters to the other tests, which press the buttons by position: 0 stops, 1 records, 2
// plays, 3 makes a set, 4 makes an action, 5 deletes.
TEST_F(ActionsPanel, TheStripHoldsSixSymbolButtonsInTheTextColourWithTheirTips) {
    const char* tips[] = {
        "Stop recording",
        "Record into the chosen action: what you then do from the menus is added to it",
        "Play the chosen action (or from the chosen step on) on this picture",
        "New set of actions",
        "New action (recording starts at once)",
        "Delete what is chosen",
    };
    ASSERT_EQ(panel->bar.size(), 6u);
    EXPECT_EQ(panel->bar[1], panel->recordButton);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(tips[i]);
        EXPECT_EQ(panel->bar[i]->toolTip().toStdString(), tips[i]);
        EXPECT_TRUE(panel->bar[i]->isEnabled()) << "no button is ever disabled";
        EXPECT_FALSE(Theme::symbolPixmap(ActionsView::panelButtons[i].symbol, 13, Qt::white).isNull())
            << "we have the symbol";
        EXPECT_EQ(Theme::symbolColour(*panel->bar[i], 13), rgb(Theme::text()));
        EXPECT_EQ(panel->bar[i]->parentWidget(), panel);
    }
}

TEST_F(ActionsPanel, RecordIsRedWhileRecordingAndStopMakesItTheTextColourAgain) {
    const PictureActionPtr resize = action("Resize", {step("Invert")});
    use({set("Mine", {resize})});
    EXPECT_EQ(Theme::symbolColour(*panel->recordButton, 13), rgb(Theme::text()));
    // use() chose nothing, so this click has no action to record into. It must leave the recorder
    // idle and say why in the status bar.
    panel->recordButton->click();
    EXPECT_EQ(recorder().recordingInto, nullptr) << "nothing chosen: the Record button refuses";
    EXPECT_EQ(c->statusBar->message().toStdString(), "Choose an action to record into, or make a new one with +.");

    center().choose(resize);
    panel->recordButton->click();
    EXPECT_EQ(recorder().recordingInto, resize) << "Record records into the chosen action";
    EXPECT_EQ(Theme::symbolColour(*panel->recordButton, 13), rgb(QColor(229, 72, 77)));
    // The mark is part of the row's title only; once recording stops, the row shows the plain name
    // again.
    EXPECT_EQ(texts()[1], "Resize  \u25CF recording");
    EXPECT_EQ(panel->recordButton->toolTip().toStdString(),
              "Record into the chosen action: what you then do from the menus is added to it");

    panel->bar[0]->click();
    EXPECT_EQ(recorder().recordingInto, nullptr);
    EXPECT_EQ(Theme::symbolColour(*panel->recordButton, 13), rgb(Theme::text()));
    EXPECT_EQ(texts()[1], "Resize");
}

TEST_F(ActionsPanel, WithOnlyTheEmptySetTheNoteShowsUntilNewActionAddsOne) {
    // The set is a row even when empty, so the note appears beside one row rather than in place of
    // the list.
    ASSERT_EQ(panel->rows.size(), 1u);
    EXPECT_EQ(texts(), std::vector<std::string>{"My Actions"});
    ASSERT_TRUE(panel->emptyNote);
    EXPECT_TRUE(panel->emptyNote->text().startsWith("To make an action, press + below, then do what it should do"));
    EXPECT_TRUE(panel->emptyNote->text().endsWith("or on a folder of pictures with File > Automate > Batch."));
    EXPECT_TRUE(panel->emptyNote->wordWrap());

    answerPrompts({QString("  First  ")});
    panel->bar[4]->click();
    ASSERT_EQ(prompts.size(), 1u);
    // The proposed number is the set's count of actions plus one: none gives Action 1, two give
    // Action 3 further down.
    EXPECT_EQ(prompts[0], std::make_pair(QString("New Action"), QString("Action 1")));
    const PictureActionPtr made = center().sets()[0]->actions.at(0);
    EXPECT_EQ(made->name, "First");
    EXPECT_EQ(recorder().recordingInto, made) << "recording starts at once";
    EXPECT_FALSE(panel->emptyNote) << "the note is gone";
    ASSERT_EQ(panel->rows.size(), 2u);
    EXPECT_EQ(panel->rows[1]->indent, 1);
    EXPECT_EQ(texts()[1], "First  \u25CF recording");
    EXPECT_EQ(c->statusBar->message().toStdString(),
              "Recording \u201cFirst\u201d: what you now do from the menus is added to it. Press \u25A0 in the "
              "Actions panel to stop.");

    // New Action in a set of two proposes Action 3; Cancel and a blank name add nothing.
    center().sets()[0]->actions.push_back(action("Second", {}));
    // Two different ways to decline: the first prompt is cancelled, the second is accepted with
    // only spaces, which trim to nothing. Both return null.
    answerPrompts({std::nullopt, QString("   ")});
    EXPECT_EQ(panel->newAction(std::nullopt), nullptr);
    EXPECT_EQ(panel->newAction(std::nullopt), nullptr);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0].second, "Action 3");
    EXPECT_EQ(center().sets()[0]->actions.size(), 2u);
}

TEST_F(ActionsPanel, FiveRowsOfSpacersTitlesTicksDialogTogglesAndDetails) {
    const ActionStepPtr invert = step("Invert"), blur = step("Gaussian Blur", "filter"),
                        levels = step("Levels", "adjust");
    blur->dialog = true;
    levels->on = false;
    const PictureActionPtr three = action("Three", {invert, blur, levels});
    use({set("Mine", {three})});

    ASSERT_EQ(panel->rows.size(), 5u);
    EXPECT_FALSE(panel->emptyNote);
    // Each level of the tree indents by 16: the set is at level 0, the action at 1 and its steps
    // at 2, which gives 32.
    const int spacers[] = {0, 16, 32, 32, 32};
    for (size_t r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        ActionRowView* row = panel->rows[r];
        EXPECT_EQ(row->spacer->width(), spacers[r]);
        EXPECT_EQ(row->title->font().weight() >= QFont::DemiBold, r == 0) << "only the set's title is semibold";
        EXPECT_EQ(row->disclosure != nullptr, r < 2) << "sets and actions fold";
        EXPECT_GE(row->height(), 26);
        const auto ticks = row->findChildren<QCheckBox*>();
        const auto toggles = row->findChildren<QToolButton*>();
        EXPECT_EQ(ticks.size(), r >= 2 ? 1 : 0);
        if (r >= 2) {
            // Row r shows step r - 2, so row 4 is Levels, the one step turned off above.
            EXPECT_EQ(ticks[0]->isChecked(), r != 4);
            EXPECT_EQ(ticks[0]->toolTip(), "Played (ticked) or passed over");
            // Menu steps have no dialog toggle.
            EXPECT_EQ(toggles.size(), r == 2 ? 0 : 1);
        }
    }
    EXPECT_EQ(panel->rows[1]->toolTip(), "3 steps") << "an action's step count shows on hover";
    EXPECT_EQ(panel->rows[0]->toolTip(), "");
    for (size_t r = 0; r < 2; ++r) EXPECT_EQ(panel->rows[r]->detailLabel, nullptr);
    for (size_t r = 2; r < 5; ++r) {
        SCOPED_TRACE(r);
        // The expected text comes from the same function that describes steps, so the test checks
        // where the detail appears and not its wording. A step with no detail must have no label
        // at all.
        const std::string detail = ActionSteps::detail(*three->steps[r - 2]);
        ActionRowView* row = panel->rows[r];
        EXPECT_EQ(row->detailLabel != nullptr, !detail.empty()) << "a step's detail is a second line";
        if (row->detailLabel) {
            EXPECT_EQ(row->detailLabel->text().toStdString(), detail);
        }
        EXPECT_EQ(row->toolTip(), "");
    }
    QToolButton* toggle = panel->rows[3]->findChildren<QToolButton*>().at(0);
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_TRUE(toggle->isChecked()) << "the filter's dialog is on";
    EXPECT_EQ(toggle->toolTip(), "Show this step's dialog when it is played (to change its settings then)");
    EXPECT_FALSE(panel->rows[4]->findChildren<QToolButton*>().at(0)->isChecked());
}

TEST_F(ActionsPanel, TickingAStepAndTurningItsDialogOnChangeTheStepWithoutRedrawing) {
    const ActionStepPtr invert = step("Invert"), blur = step("Gaussian Blur", "filter");
    use({set("Mine", {action("Two", {invert, blur})})});
    // A redraw makes new row widgets, so finding the same pointers at the end shows that none took
    // place.
    const std::vector<ActionRowView*> before = panel->rows;
    int64_t posts = 0;
    QObject listener;
    // The library outlives the test. With the listener as context, Qt drops the connection when
    // the listener is destroyed, before the captured counter could be used after its life.
    QObject::connect(&center(), &ActionLibrary::changed, &listener, [&] { ++posts; });

    // use() has already written this file. Removing it means that a file found below can only come
    // from the tick.
    std::filesystem::remove(*ActionStore::testPath);
    panel->rows[2]->findChildren<QCheckBox*>().at(0)->click();
    EXPECT_FALSE(invert->on);
    {
        // The stream has its own block so that it is closed before the next clicks save the file
        // again.
        std::ifstream in(*ActionStore::testPath, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto file = ActionStore::sets(text);
        ASSERT_TRUE(file && file->size() == 1) << "the file is written at once";
        EXPECT_FALSE(file->at(0)->actions.at(0)->steps.at(0)->on);
    }
    panel->rows[3]->findChildren<QToolButton*>().at(0)->click();
    EXPECT_TRUE(blur->dialog);
    panel->rows[3]->findChildren<QToolButton*>().at(0)->click();
    EXPECT_FALSE(blur->dialog);
    panel->rows[2]->findChildren<QCheckBox*>().at(0)->click();
    EXPECT_TRUE(invert->on);
    EXPECT_EQ(posts, 0) << "nothing is posted";
    EXPECT_EQ(panel->rows, before) << "and nothing redrawn";
}

TEST_F(ActionsPanel, ClickingARowChoosesItAndTheHighlightFollows) {
    const PictureActionPtr two = action("Two", {step("A"), step("B")});
    use({set("Mine", {two})});
    QTest::mouseClick(rowOf(two->steps[1]), Qt::LeftButton);
    EXPECT_TRUE(center().chosen() == ActionItem(two->steps[1]));
    settle();
    for (ActionRowView* row : panel->rows) EXPECT_EQ(row->chosen(), row->item == ActionItem(two->steps[1]));
    // Choosing a step also selects the action that holds it: step B is chosen, and Two is the
    // selected action.
    EXPECT_EQ(center().selectedAction(), two);

    // The fold button folds and the panel follows.
    rowOf(two)->disclosure->click();
    // Folding is kept on the action itself, not on the row, so it survives the redraw that removes
    // the step rows.
    EXPECT_FALSE(two->open);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Mine", "Two"}));
    rowOf(center().sets()[0])->disclosure->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"Mine"});
}

TEST_F(ActionsPanel, MoveDownInAStepRowsMenuMovesItAndThePanelFollows) {
    const PictureActionPtr three = action("Three", {step("A"), step("B"), step("C")});
    use({set("Mine", {three})});
    const ActionStepPtr b = three->steps[1];
    // The caller owns the menu that menuFor() returns. Asking for it also chooses the row, so its
    // entries act on that step.
    const std::unique_ptr<QMenu> menu(rowOf(b)->menuFor());
    EXPECT_TRUE(center().chosen() == ActionItem(b)) << "the menu's row is the chosen one";
    std::vector<QString> titles;
    for (QAction* entry : menu->actions()) titles.push_back(entry->text());
    // The exact order is checked first because the entries are then triggered by position; 2 is
    // Move Down.
    EXPECT_EQ(titles, (std::vector<QString>{"Play this step", "Move Up", "Move Down", "Delete"}));
    menu->actions()[2]->trigger();
    EXPECT_EQ(three->steps[2], b);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Mine", "Three", "A", "C", "B"}));

    // The move redrew the panel, so the action's row has to be looked up afresh.
    const std::unique_ptr<QMenu> actionMenu(rowOf(three)->menuFor());
    titles.clear();
    for (QAction* entry : actionMenu->actions()) titles.push_back(entry->text());
    EXPECT_EQ(titles, (std::vector<QString>{"Play", "Record more", "Rename\u2026", "Duplicate", "Delete"}));
    actionMenu->actions()[3]->trigger();
    // Rows 0 to 4 are Mine, Three, A, C and B, which puts the copy at 5.
    EXPECT_EQ(texts()[5], "Three copy") << "the copy comes after the action's steps, closed";
}

TEST_F(ActionsPanel, DoubleClickingAnActionOrASetAsksForItsNameAndAStepOnlyRedraws) {
    const PictureActionPtr resize = action("Resize", {step("Invert")});
    const ActionSetPtr mine = set("Mine", {resize});
    use({mine});

    answerPrompts({std::nullopt, QString("   "), QString("  Renamed  "), QString("Set name")});
    // The three double clicks take a cancel, a blank and a padded name in turn. The row is looked
    // up each time because a rename redraws the panel.
    for (int i = 0; i < 3; ++i) QTest::mouseDClick(rowOf(resize), Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts[0], std::make_pair(QString("Rename Action"), QString("Resize")));
    EXPECT_EQ(prompts[1].second, "Resize") << "Cancel and a blank answer leave the name";
    EXPECT_EQ(resize->name, "Renamed");
    EXPECT_EQ(texts()[1], "Renamed") << "the panel redraws from the change";

    // Takes the fourth answer, left over from the list above.
    QTest::mouseDClick(rowOf(mine), Qt::LeftButton);
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[3], std::make_pair(QString("Rename Set"), QString("Mine")));
    EXPECT_EQ(mine->name, "Set name");

    QTest::mouseDClick(rowOf(resize->steps[0]), Qt::LeftButton);
    EXPECT_EQ(prompts.size(), 4u) << "a step is not renamed";
    EXPECT_TRUE(center().chosen() == ActionItem(resize->steps[0]));
}

TEST_F(ActionsPanel, CtrlDoubleClickingAnActionPlaysItFromItsFirstStepOnThePanelsPicture) {
    const PictureActionPtr resize = action("Resize", {step("Invert"), step("Flip")});
    use({set("Mine", {resize})});
    std::vector<std::pair<PictureActionPtr, int64_t>> played;
    std::vector<PictureWindowModel*> on;
    // While this object lives, played steps are reported to the callback. It turns the step's
    // address into its index, so an entry of (resize, 0) means that play began at the first step.
    const PlayedSteps sent(nullptr, [&](const ActionStep& s, PictureWindowModel& h) {
        for (size_t i = 0; i < resize->steps.size(); ++i)
            if (resize->steps[i].get() == &s) played.emplace_back(resize, int64_t(i));
        on.push_back(&h);
    });
    answerPrompts({});
    QTest::mouseDClick(rowOf(resize), Qt::LeftButton, Qt::ControlModifier);
    // The action has two steps, but only the first has been reported by now, so the single entry
    // tells where play started.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_pair(resize, int64_t(0)));
    EXPECT_EQ(on[0], c);
    EXPECT_TRUE(prompts.empty()) << "no rename";

    // Play in the strip plays from the chosen step.
    center().choose(resize->steps[1]);
    panel->bar[2]->click();
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[1], std::make_pair(resize, int64_t(1)));
}

TEST_F(ActionsPanel, NewSetAsksWithTheProposalAndCancelGivesTheFirstSet) {
    const ActionSetPtr first = center().sets()[0];
    answerPrompts({QString(" Kept "), std::nullopt, QString("  ")});
    panel->bar[3]->click();
    ASSERT_EQ(prompts.size(), 1u);
    // Proposed as the count of sets plus one: one set exists, so Set 2.
    EXPECT_EQ(prompts[0], std::make_pair(QString("New Set"), QString("Set 2")));
    ASSERT_EQ(center().sets().size(), 2u);
    EXPECT_EQ(center().sets()[1]->name, "Kept");
    EXPECT_EQ(texts(), (std::vector<std::string>{"My Actions", "Kept"}));
    EXPECT_EQ(layers->tab, 2) << "the window shows its Actions tab";

    // Declining never gives null: the caller gets the first set back. These two calls use up the
    // cancel and the blank answer, while the next one passes a blank name itself and asks nothing,
    // so the prompts total three.
    EXPECT_EQ(panel->newSet(std::nullopt), first);
    EXPECT_EQ(panel->newSet(std::nullopt), first);
    EXPECT_EQ(panel->newSet(std::string("  ")), first);
    EXPECT_EQ(center().sets().size(), 2u);
    const ActionSetPtr named = panel->newSet(std::string("\tNamed "));
    EXPECT_EQ(named->name, "Named");
    EXPECT_EQ(prompts.size(), 3u) << "a given name is not asked for";
}

TEST_F(ActionsPanel, DeleteRefusesInTheStatusBarWithNothingChosenAndAsksForAnActionWithSteps) {
    const PictureActionPtr resize = action("Resize", {step("Invert"), step("Flip")});
    use({set("Mine", {resize})});
    panel->bar[5]->click();
    EXPECT_EQ(c->statusBar->message().toStdString(), "Choose a set, an action or a step to delete.");

    center().choose(resize);
    // The queued number picks the button of the question: 0 is Cancel, 1 deletes.
    UIAnswers::queued = {0};
    panel->bar[5]->click();
    EXPECT_EQ(UIAnswers::asked.back(), "Delete the action \u201cResize\u201d?");
    // The set, the action and its two steps make four rows.
    EXPECT_EQ(texts().size(), 4u) << "Cancel keeps it";
    UIAnswers::queued = {1};
    panel->bar[5]->click();
    EXPECT_EQ(texts(), std::vector<std::string>{"Mine"});
    EXPECT_TRUE(panel->emptyNote);
}

TEST_F(ActionsPanel, EveryWindowsPanelRedrawsOnAChange) {
    PictureDocument* other = openInWindow(std::make_unique<PictureDocument>(whitePicture(20, 20)));
    ActionsView* second = other->pictureController()->layersPanel->actions;
    const PictureActionPtr resize = action("Resize", {});
    use({set("Mine", {resize})});
    EXPECT_EQ(second->rows.size(), 2u);
    // Renaming posts the change by itself, with no use() needed, and both windows must hear it.
    center().rename(resize, "Everywhere");
    for (ActionsView* view : {panel, second}) {
        ASSERT_EQ(view->rows.size(), 2u);
        EXPECT_EQ(view->rows[1]->title->text(), "Everywhere");
    }
}

TEST_F(ActionsPanel, ShowingTheActionsPanelSelectsItsSegment) {
    layers->selectTab(0);
    ASSERT_FALSE(panel->isVisibleTo(layers));
    c->showActionsPanel();
    // The tab bar's index and the panel's own tab number differ here, 3 against 2, so both are
    // checked.
    EXPECT_EQ(layers->tabs->currentIndex(), 3);
    EXPECT_EQ(layers->tab, 2);
    // Asked relative to the layers panel, so the answer does not depend on the window being on
    // screen.
    EXPECT_TRUE(panel->isVisibleTo(layers));
}

TEST_F(ActionsPanel, ADoubleClickOnTheWindowReachesTheRowItBeganOn) {
    // Through the window, as the desktop sends it: press, release, press.
    const PictureActionPtr resize = action("Resize", {step("Invert")});
    use({set("Mine", {resize})});
    c->window->resize(1100, 700);
    // A widget has no window handle until its native window is created, which showing it does.
    c->window->show();
    settle();
    QWindow* w = c->window->windowHandle();
    ASSERT_TRUE(w);
    ActionRowView* row = rowOf(resize);
    // Events sent to the window take window coordinates, so the row's centre is mapped up to it.
    const QPoint at = row->mapTo(c->window, row->rect().center());
    answerPrompts({QString("Renamed")});
    // Sent to the window, not the row, so Qt finds the widget under the pointer for each press. If
    // the first click, which chooses the row, replaced it, the second would land on another widget
    // and no rename would be asked.
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
    settle();
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(resize->name, "Renamed");
    EXPECT_TRUE(center().chosen() == ActionItem(resize));
}

TEST_F(ActionsPanel, CtrlDoubleClickAndARowsPlayThisStepPlayOnThePanelsPicture) {
    // The window side's own player this time.
    ASSERT_TRUE(ActionPlayer::windows);
    auto invert = step("Invert");
    // The menu path that the real player runs; the tests above only watch which step is sent.
    invert->command = "Image/Adjustments/Invert";
    const PictureActionPtr inverting = action("Inverting", {invert});
    use({set("Mine", {inverting})});
    const std::string before = c->doc().history().undoTitle();
    answerPrompts({});
    QTest::mouseDClick(rowOf(inverting), Qt::LeftButton, Qt::ControlModifier);
    settle();
    EXPECT_EQ(c->doc().history().undoTitle(), "Invert");
    EXPECT_TRUE(prompts.empty());
    // A second Invert leaves the same undo title, so only the number of history states can show
    // that it was played again.
    const size_t states = c->doc().history().stateList().size();

    const std::unique_ptr<QMenu> menu(rowOf(invert)->menuFor());
    menu->actions()[0]->trigger();
    settle();
    EXPECT_EQ(c->doc().history().stateList().size(), states + 1) << "Play this step plays it once more";
    // Guards the first check: the title was not Invert before anything was played.
    EXPECT_NE(before, "Invert");
}

} // namespace

TEST_F(ActionsPanel, TheEmptyNoteIsTallEnoughForItsWrappedLinesAtEveryWidth) {
    // Narrower than the note's one-line-per-sentence width, its lines wrap into more height.
    for (int width : {200, 240, 300, 420}) {
        SCOPED_TRACE(width);
        layers->resize(width, 600);
        settle();
        QLabel* note = panel->emptyNote;
        ASSERT_TRUE(note);
        // heightForWidth() is the height the wrapped text needs at the note's present width;
        // anything less would clip it.
        EXPECT_GE(note->height(), note->heightForWidth(note->width())) << "its first and last lines are cut";
        EXPECT_LE(note->geometry().bottom(), panel->listView->height());
        ASSERT_FALSE(panel->rows.empty());
        EXPECT_EQ(panel->rows[0]->y(), 6) << "the rows stay at the top";
        EXPECT_GE(note->y(), panel->rows[0]->geometry().bottom());
    }
}

TEST_F(ActionsPanel, AnActionsFileThatCannotBeSavedIsToldAboveTheRowsOfEveryPanel) {
    EXPECT_FALSE(panel->fileNote) << "all is well";
    // A step whose settings the file cannot hold.
    const ActionStepPtr odd = step("Gaussian Blur", "filter");
    // JSON has no way to write infinity, so the save inside use() fails and leaves a notice for
    // the panel to show.
    odd->params = JSON::object({{"v", JSON::array({JSON::real(std::numeric_limits<double>::infinity())})}});
    use({set("My Actions", {action("Blur", {odd})})});
    settle();
    ASSERT_TRUE(panel->fileNote);
    // The notice must exist before it is read; the assertion on the note above stops the test
    // first if the panel shows none.
    EXPECT_EQ(panel->fileNote->text().toStdString(), *ActionStore::notice());
    EXPECT_TRUE(panel->fileNote->text().startsWith("Your actions can no longer be saved"));
    EXPECT_TRUE(panel->fileNote->isVisibleTo(panel));
    ASSERT_FALSE(panel->rows.empty());
    EXPECT_LT(panel->fileNote->y(), panel->rows[0]->y()) << "above the rows";
    EXPECT_GE(panel->fileNote->height(), panel->fileNote->heightForWidth(panel->fileNote->width()));
    // Saved again, it is gone.
    use({set("My Actions", {})});
    EXPECT_FALSE(panel->fileNote);
}
