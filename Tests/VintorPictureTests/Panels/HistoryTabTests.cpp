// The History tab: its rows (snapshots, separator, steps) and the row of the state shown,
// steps dimmed after the one shown, jumps by clicking rows and jumps refused while busy,
// renaming a snapshot by double-clicking it, and the footer buttons' commands.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/Panels/HistoryTab.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Snapshots/HistoryPanelData.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/SnapshotCommands.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include "AppTestSupport.hpp"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

using Kind = HistoryRow::Kind;

// A history of `steps` states standing at `position`, with `snapshots` snapshots and the
// snapshot `shown` (or -1) on view.
struct HistoryShape {
    // The first two are counts and the last two zero-based indices; a position of -1 leaves the
    // history where the commits put it, and a shown of -1 puts no snapshot on view.
    int64_t snapshots, steps, position, shown;
};

// Brings a new document's history to the wanted shape. The snapshots are taken while the last step
// is current, and the move to `position` comes before a snapshot is shown, because jumping to a
// step takes the snapshot off view again.
void shape(Document& doc, const HistoryShape& s) {
    History& history = doc.history();
    if (s.steps > 0) history.reset("Open");
    // The reset has already recorded step 0, so the count starts at 1: five steps are "Open" and
    // then "Step 1" to "Step 4".
    for (int64_t i = 1; i < s.steps; ++i) history.commit("Step " + std::to_string(i));
    for (int64_t i = 0; i < s.snapshots; ++i) history.takeSnapshot("Snap " + std::to_string(i));
    if (s.position >= 0) history.go(s.position);
    if (s.shown >= 0) history.showSnapshot(s.shown);
}

// Writes one letter for a row, so a whole list compares as one string: two snapshots and three
// steps give "SS-sss".
std::string kinds(const std::vector<HistoryRow>& rows) {
    std::string out;
    for (const HistoryRow& row : rows)
        out += row.kind == Kind::snapshot ? 'S' : row.kind == Kind::step ? 's' : '-';
    return out;
}

TEST(HistoryPanelRows, SnapshotsThenOneSeparatorThenStepsAndTheShownRow) {
    struct Case {
        HistoryShape history;
        const char* kinds;
        // A step sits behind the snapshots and the separator, so position 3 behind two snapshots
        // is row 2 + 1 + 3 = 6. Without snapshots the row equals the position, and an empty
        // history has no shown row, hence -1.
        int64_t shownRow;
    };
    const Case cases[] = {
        {{0, 0, -1, -1}, "", -1},          // nothing recorded yet
        {{0, 3, 2, -1}, "sss", 2},         // no snapshots: no separator, the first row is step 0
        {{2, 5, 4, -1}, "SS-sssss", 7},    // 2 + 1 + 4
        {{2, 5, 3, -1}, "SS-sssss", 6},    // after an undo
        {{2, 5, 4, 1}, "SS-sssss", 1},     // a snapshot shown is its own row
        {{1, 1, 0, -1}, "S-s", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kinds);
        Document doc(8, 8);
        shape(doc, k.history);
        const std::vector<HistoryRow> rows = HistoryPanelData::rows(doc.history());
        EXPECT_EQ(kinds(rows), k.kinds);
        EXPECT_EQ(HistoryPanelData::shownRow(doc.history()), k.shownRow);
        // Indices count from 0 within each kind.
        int64_t snap = 0, step = 0;
        for (const HistoryRow& row : rows) {
            if (row.kind == Kind::snapshot) {
                // EXPECT_EQ evaluates its arguments once, so the counter moves by exactly one for
                // a row of its kind.
                EXPECT_EQ(row, HistoryRow::snapshot(snap++));
            } else if (row.kind == Kind::step) {
                EXPECT_EQ(row, HistoryRow::step(step++));
            }
        }
    }
}

// Records which command a button ran.
struct CommandLog : HistoryCommands {
    std::vector<std::string> calls;
    void newDocumentFromState() override { calls.push_back("document"); }
    // The camera button passes Alt on as `ask`, so the flag is written into the log to tell the
    // two calls apart.
    void newSnapshot(bool ask) override { calls.push_back(ask ? "snapshot asking" : "snapshot"); }
    void deleteHistoryItem() override { calls.push_back("delete"); }
};

TEST(HistoryPanelRows, ButtonsInOrderWithTheirTipsAndCommands) {
    const auto& buttons = HistoryPanelData::buttons();
    // An assertion rather than an expectation, because the lines below index the list.
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].symbol, "plus.square.on.square");
    EXPECT_EQ(buttons[0].tip, "New document from the state shown");
    EXPECT_EQ(buttons[1].symbol, "camera");
    EXPECT_EQ(buttons[1].tip, "New snapshot of the state shown  (Alt-click: name it)") << "Linux's key word";
    EXPECT_EQ(buttons[2].symbol, "trash");
    EXPECT_EQ(buttons[2].tip, "Delete the snapshot shown, or the step shown and those after it");
    CommandLog log;
    // One round without Alt and one with it make six calls. Only the camera's entry, second in its
    // round, differs between them; the other two commands pay no heed to Alt.
    for (bool alt : {false, true})
        for (const HistoryButton& button : buttons) button.run(log, alt);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"document", "snapshot", "delete", "document", "snapshot asking",
                                                   "delete"}));
}

// The snapshot takes the picture's name, or "Snapshot" when that is empty. A picture that already
// has a snapshot gets no other, and one whose history holds no step gets none.
TEST(FirstSnapshot, AWindowGivesItsPictureOneSnapshotOfItselfOnce) {
    struct Case {
        std::string name;
        bool hasStep;
        std::vector<std::string> already;
        std::vector<std::string> after;
    } cases[] = {
        {"Harbour", true, {}, {"Harbour"}},
        {"", true, {}, {"Snapshot"}},
        {"Harbour", true, {"Kept"}, {"Kept"}},
        {"Harbour", false, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name + (k.hasStep ? "" : " without a step"));
        auto picture = std::make_shared<Document>(16, 16);
        picture->name = k.name;
        picture->add(std::make_shared<RasterLayer>());
        if (k.hasStep) picture->history().reset("New");
        for (const std::string& name : k.already) picture->history().takeSnapshot(name);
        // The document goes over to the window through the unique_ptr, so `d` and `c` are borrowed
        // pointers and must not be used after closeAllPictures.
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(picture));
        PictureWindowController* c = d->pictureController();
        SnapshotMenu::firstSnapshot(*c);
        std::vector<std::string> names;
        for (const auto& snapshot : c->doc().history().snapshots()) names.push_back(snapshot->name);
        EXPECT_EQ(names, k.after);
        // front() needs a snapshot to be there. The comparison holds for "Kept" as well, since it
        // was taken at the same single step.
        if (!k.after.empty()) {
            EXPECT_EQ(c->doc().history().snapshots().front()->state, c->doc().history().current());
        }
        // Closed inside the loop so that the next case does not start with this window still open.
        closeAllPictures();
    }
}

// A window with two snapshots and five steps, its History tab shown.
class HistoryTabWindow : public ::testing::Test {
protected:
    // Builds the rows that the tests address by number: 0 "Picture", 1 "Before", 2 the separator,
    // 3 to 7 the steps "Open" to "Erase". The first snapshot is taken at "Open" and the second at
    // "Erase", yet both are listed ahead of the steps.
    void SetUp() override {
        auto picture = std::make_shared<Document>(32, 32);
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Layer 1";
        picture->add(std::static_pointer_cast<Layer>(layer));
        picture->name = "Picture";
        d = openInWindow(std::make_unique<PictureDocument>(picture));
        c = d->pictureController();
        panel = c->layersPanel;
        // The mouse helpers aim at row centres inside the viewport, so the rows must fit there:
        // seven of 26 and a separator of 9 take 191 in height.
        panel->resize(300, 600);
        History& history = doc().history();
        history.reset("Open");
        history.takeSnapshot("Picture");
        for (const char* title : {"Fill", "Stroke", "Blur", "Erase"}) history.commit(title);
        history.takeSnapshot("Before");
        panel->selectTab(1);
        list = panel->historyList();
        settle();
    }
    void TearDown() override {
        // The prepared answer outlives a test, and one of them captures that test's locals by
        // reference, so it must be cleared before another dialog could call it.
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        closeAllPictures();
    }

    Document& doc() { return c->doc(); }
    History& history() { return doc().history(); }
    // Gives -1 when nothing is selected and also when several rows are, so a comparison with a row
    // number proves that it is the single selected one.
    int64_t selectedRow() {
        const auto picked = list->selectionModel()->selectedRows();
        return picked.size() == 1 ? picked.front().row() : -1;
    }
    void click(int64_t row) {
        // visualRect answers in viewport coordinates, which is why the mouse events go to the
        // viewport and not to the list itself.
        const QRect box = list->visualRect(list->model()->index(int(row), 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }
    void doubleClick(int64_t row) {
        const QRect box = list->visualRect(list->model()->index(int(row), 0));
        // A real double click: the first click's press and release, then the second press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }
    // Gathers the flags for the whole list, so that a test also notices a row dimmed by mistake.
    std::vector<bool> dimmedRows() {
        std::vector<bool> out;
        for (int64_t r = 0; r < int64_t(list->rows.size()); ++r) out.push_back(list->dimmed(r));
        return out;
    }

    // Borrowed from the open window and valid from SetUp until TearDown closes it.
    PictureDocument* d = nullptr;
    PictureWindowController* c = nullptr;
    LayersPanel* panel = nullptr;
    HistoryList* list = nullptr;
};

TEST_F(HistoryTabWindow, TwoSnapshotsAndFiveStepsThenAnUndoDimsTheLastStep) {
    ASSERT_EQ(kinds(list->rows), "SS-sssss");
    const char* texts[] = {"Picture", "Before", "", "Open", "Fill", "Stroke", "Blur", "Erase"};
    for (int64_t r = 0; r < 8; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(list->textOf(r), texts[r]);
        EXPECT_EQ(list->model()->index(int(r), 0).data().toString(), texts[r]);
        // The height is asked of the list and then measured in the view, so the two must agree: 9
        // for the separator and 26 for the other rows.
        EXPECT_EQ(list->heightOfRow(r), r == 2 ? 9 : 26);
        EXPECT_EQ(list->visualRect(list->model()->index(int(r), 0)).height(), r == 2 ? 9 : 26);
        EXPECT_EQ(list->selectable(r), r != 2) << "the separator cannot be selected";
    }
    EXPECT_EQ(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
              "Snapshot: click to show the picture as it was then; double-click to rename");
    // The history stands at its last step, position 4, which is row 2 + 1 + 4 = 7; no step follows
    // it, so nothing is dimmed.
    EXPECT_EQ(selectedRow(), 7);
    EXPECT_EQ(dimmedRows(), std::vector<bool>(8, false));

    // Undo moves the position from 4 to 3, so the shown row becomes 6 and row 7, "Erase", is now
    // ahead of the state shown. It stays in the list, dimmed.
    c->undoStep();
    EXPECT_EQ(history().position(), 3);
    EXPECT_EQ(selectedRow(), 6) << "the fourth step is the one shown";
    EXPECT_EQ(dimmedRows(), (std::vector<bool>{false, false, false, false, false, false, false, true}));
    const QModelIndex last = list->model()->index(7, 0), fourth = list->model()->index(6, 0);
    // Dimming reaches the view through the model's roles: an italic font and a more transparent
    // text colour, while the row shown keeps the plain theme colour.
    EXPECT_TRUE(last.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(fourth.data(Qt::FontRole).value<QFont>().italic());
    EXPECT_LT(last.data(Qt::ForegroundRole).value<QColor>().alphaF(), 0.7);
    EXPECT_EQ(fourth.data(Qt::ForegroundRole).value<QColor>(), Theme::text());
}

TEST_F(HistoryTabWindow, ClickingRowsJumpsAndReloadingJumpsNoFurther) {
    // Row 4 less two snapshots and the separator is step 1.
    click(4);
    EXPECT_EQ(history().position(), 1) << "Fill";
    EXPECT_EQ(selectedRow(), 4);

    click(0);
    EXPECT_EQ(history().shownSnapshot(), 0);
    EXPECT_EQ(selectedRow(), 0);
    EXPECT_EQ(dimmedRows(), (std::vector<bool>{false, false, false, true, true, true, true, true}))
        << "every step dims while a snapshot is shown";

    click(2);
    EXPECT_EQ(history().shownSnapshot(), 0) << "the separator does nothing";
    EXPECT_EQ(selectedRow(), 0);

    int changes = 0;
    // The callback refers to a local counter, so it has to be taken off again before the test
    // ends. Popping the last entry removes the right one as long as nothing else is added in
    // between.
    history().onChanged.push_back([&changes] { ++changes; });
    list->reload();
    panel->historyChanged();
    EXPECT_EQ(changes, 0) << "a reload selects the shown row without jumping to it";
    EXPECT_EQ(selectedRow(), 0);
    history().onChanged.pop_back();

    // Choosing a step also ends the showing of the snapshot, so both values change with this
    // click.
    click(7);
    EXPECT_EQ(history().shownSnapshot(), -1);
    EXPECT_EQ(history().position(), 4);
    EXPECT_EQ(selectedRow(), 7);
}

TEST_F(HistoryTabWindow, PressingARowActsAsAClickOnIt) {
    list->pressRow(4);
    EXPECT_EQ(history().position(), 1) << "Fill";
    list->pressRow(0);
    EXPECT_EQ(history().shownSnapshot(), 0);
    EXPECT_EQ(selectedRow(), 0);
    // The separator, a row before the first and a row just past the last, the list being eight
    // rows long.
    for (int64_t row : {2, -1, 8}) {
        list->pressRow(row);
        EXPECT_EQ(history().shownSnapshot(), 0) << "row " << row << " changes nothing";
        EXPECT_EQ(selectedRow(), 0) << row;
    }
    list->pressRow(7);
    EXPECT_EQ(history().shownSnapshot(), -1);
    EXPECT_EQ(history().position(), 4);
    EXPECT_EQ(selectedRow(), 7);
}

TEST_F(HistoryTabWindow, JumpsRefusedWithABeepWhileBusyPutTheSelectionBack) {
    // A gradient being dragged holds the window; a running transform would
    // not, since a jump drops it first.
    GradientTool* gradient = c->gradientTool.get();
    ASSERT_NE(gradient, nullptr);
    // Kept so that the user's tool can be put back after a case that swaps in the gradient.
    Tool* before = c->tool;
    struct Case {
        const char* why;
        bool windowBusy, toolBusy;
        int64_t row;
    };
    // Either kind of busy is tried with a step and with a snapshot, since the two kinds of row
    // jump to different things. None of the rows is 7, so a selection left on the clicked row
    // would show.
    const Case cases[] = {
        {"window busy, a step", true, false, 4},
        {"window busy, a snapshot", true, false, 0},
        {"tool mid-edit, a step", false, true, 5},
        {"tool mid-edit, a snapshot", false, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        c->busy = k.windowBusy;
        if (k.toolBusy) {
            c->tool = gradient;
            gradient->dragging = true;
        }
        // The count is a running total, so the test looks at its growth: exactly one beep for one
        // refused click.
        const int64_t beeps = UI::beepCount();
        click(k.row);
        EXPECT_EQ(UI::beepCount(), beeps + 1);
        EXPECT_EQ(history().position(), 4);
        EXPECT_EQ(history().shownSnapshot(), -1);
        EXPECT_EQ(selectedRow(), 7) << "the selection returns to the state shown";
        // Everything is put back whichever kind of busy was set, so the cases do not depend on
        // their order.
        c->busy = false;
        gradient->dragging = false;
        c->tool = before;
    }
    // Row 5 was refused above while the tool was mid-edit, so this shows that it was the busy
    // state that stopped the jump: 5 - 3 = step 2.
    click(5);
    EXPECT_EQ(history().position(), 2) << "once idle, the same click jumps";
}

TEST_F(HistoryTabWindow, DoubleClickingASnapshotRenamesItAndAStepDoesNothing) {
    std::vector<QString> offered;
    QString answer;
    // Stands in for the user at the dialog: it notes the text offered, then cancels if the answer
    // is empty, or types the answer and accepts.
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        offered.push_back(form.field->text());
        if (answer.isEmpty()) {
            form.cancel();
        } else {
            form.field->setText(answer);
            form.ok();
        }
    };
    doubleClick(5);
    EXPECT_TRUE(offered.empty()) << "a step is not renamed";

    // The white space round the answer must be gone from the stored name.
    answer = "  Kept colours\t";
    doubleClick(1);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered.back(), "Before") << "the field holds the present name";
    EXPECT_EQ(history().snapshots()[1]->name, "Kept colours");
    EXPECT_EQ(list->textOf(1), "Kept colours");

    // The two answers take different ways: the empty one cancels the dialog, while the blanks are
    // accepted and leave nothing once trimmed.
    for (const char* kept : {"", "   "}) {
        answer = kept;
        SnapshotMenu::renameSnapshot(*c, 1, std::nullopt);
        EXPECT_EQ(history().snapshots()[1]->name, "Kept colours") << "cancelled or blank: unchanged";
    }
    // A name passed in is used without asking. The prepared answer is still blanks here, so going
    // through the dialog would have left the old name.
    SnapshotMenu::renameSnapshot(*c, 0, "Given");
    // There are two snapshots, so index 9 names none; the call must neither rename nor add one.
    SnapshotMenu::renameSnapshot(*c, 9, "Nowhere");
    EXPECT_EQ(history().snapshots()[0]->name, "Given");
    EXPECT_EQ(history().snapshots().size(), 2u);
}

TEST_F(HistoryTabWindow, ButtonsSnapshotDeleteAndOpenTheStateShown) {
    ASSERT_EQ(panel->historyButtons.size(), 3u);
    for (QToolButton* button : panel->historyButtons) EXPECT_TRUE(button->isVisibleTo(panel));

    // Camera, without Alt: the first free "Snapshot n".
    history().takeSnapshot("Snapshot 1");
    panel->historyButtons[1]->click();
    ASSERT_EQ(history().snapshots().size(), 4u);
    EXPECT_EQ(history().snapshots()[3]->name, "Snapshot 2");
    EXPECT_EQ(history().snapshots()[3]->state, history().current());
    EXPECT_EQ(history().stateList().size(), 5u) << "the steps are not changed";
    UIAnswers::prepared<TextDialog::Prepare>() = [](TextDialog::Form& form) {
        EXPECT_EQ(form.field->text(), "Snapshot 3");
        form.field->setText(" Named ");
        form.ok();
    };
    SnapshotMenu::newSnapshot(*c, true);
    EXPECT_EQ(history().snapshots().back()->name, "Named");
    EXPECT_EQ(kinds(list->rows), "SSSSS-sssss") << "the list follows";

    // Trash: the snapshot shown, then the step shown with those after it, never the first.
    SnapshotMenu::showSnapshot(*c, 1);
    panel->historyButtons[2]->click();
    EXPECT_EQ(history().snapshots().size(), 4u);
    EXPECT_EQ(history().shownSnapshot(), -1);
    // Step 2 is "Stroke", so it goes together with "Blur" and "Erase". "Open" and "Fill" remain,
    // and "Fill" is the step that undo now names.
    c->goToHistory(2);
    panel->historyButtons[2]->click();
    EXPECT_EQ(history().stateList().size(), 2u);
    EXPECT_EQ(history().undoTitle(), "Fill");
    // At step 0 the command is refused with a message in the status bar, and both steps stay.
    c->goToHistory(0);
    SnapshotMenu::deleteHistoryItem(*c);
    EXPECT_EQ(history().stateList().size(), 2u);
    EXPECT_EQ(c->statusBar->message().toStdString(), "The first step cannot be deleted.");

    // New document: named after the snapshot shown.
    SnapshotMenu::showSnapshot(*c, 0);
    PictureWindowController* made = SnapshotMenu::newDocumentFromState(*c);
    // The checks below read through the pointer, so a null result must end the test here.
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, c);
    EXPECT_EQ(made->doc().name, "Picture");
    EXPECT_EQ(made->doc().width(), 32);
}

} // namespace
