// The Actions and Batch check areas: their positions in the run, the lines the
// desktop area reads off the Actions panel's rows and off the shared rows,
// and both areas run against real windows.

#include "ActionTrees.hpp"
#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Panels/ActionsView.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <QAbstractButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The areas and the row lines this file finds, as the run order declares them.
namespace vintor::SelfTest {
// These functions are declared by hand, so a name or parameter list changed at the definition
// shows up as a link error here. The two actionRowLine195 overloads read different sources: one
// takes the panel's row widget, the other the shared row data.
void actions120(CheckDriver& driver);
void desktopSide195(CheckDriver& driver);
std::string actionRowLine195(const ActionRowView& row);
std::string actionRowLine195(const ActionRow& row);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

using namespace ActionTrees;

TEST(ActionsBatchOrder, TheAreasRunInTheirPositions) {
    const struct {
        int number;
        std::string_view entry;
        SelfTest::Area area;
    } wanted[] = {{21, "SelfTest::actions120", SelfTest::actions120},
                  {109, "SelfTest::desktopSide195", SelfTest::desktopSide195}};
    // The pointer is used after the inner loop ends, so fullOrder() must hand out positions that
    // outlive that loop. If a number occurred twice, the last match would be the one checked.
    for (const auto& w : wanted) {
        const SelfTest::Position* found = nullptr;
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == w.number) found = &p;
        // Fatal, because the lines below dereference the pointer.
        ASSERT_NE(found, nullptr) << w.number;
        EXPECT_EQ(found->entry, w.entry);
        // Compares the function itself, so a position with the right name but another area's
        // function still fails.
        EXPECT_EQ(found->area, w.area);
        EXPECT_TRUE(found->needs.empty());
    }
}

// The tree, chosen row and recording put back after each test.
class ActionRowLines : public ::testing::Test {
protected:
    // The old path and sets are taken before the path is pointed into the temporary folder,
    // because TearDown puts back exactly what was kept here.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        keptPath = ActionStore::testPath;
        keptSets = center().sets();
        ActionStore::testPath = std::filesystem::path(folder.path().toStdString()) / "actions.json";
    }
    // The recording and the chosen row are cleared while the test's tree is still in place, as
    // recordingInto may point at an action in that tree. These two are reset rather than restored;
    // only the sets and the path return to their kept values.
    void TearDown() override {
        recorder().recordingInto = nullptr;
        center().choose(std::monostate{});
        center().sets() = keptSets;
        ActionStore::testPath = keptPath;
    }
    static ActionLibrary& center() { return ActionLibrary::shared(); }
    static ActionRecorder& recorder() { return ActionRecorder::shared(); }

    // Reads the rows as the view last built them, so a test calls view.refresh() after changing
    // the tree. sharedLines() asks for its rows anew on each call.
    std::vector<std::string> panelLines() const {
        std::vector<std::string> lines;
        for (const ActionRowView* row : view.rows) lines.push_back(SelfTest::actionRowLine195(*row));
        return lines;
    }
    std::vector<std::string> sharedLines() const {
        std::vector<std::string> lines;
        for (const ActionRow& row : center().panelRows()) lines.push_back(SelfTest::actionRowLine195(row));
        return lines;
    }

    QTemporaryDir folder;
    std::optional<std::filesystem::path> keptPath;
    std::vector<ActionSetPtr> keptSets;
    ActionsView view;
};

// The tree covers the cases a line can show: a step with its dialog on, a step switched off, an
// empty action being recorded and an empty set.
TEST_F(ActionRowLines, ThePanelAndTheSharedRowsGiveTheSameLines) {
    const ActionStepPtr blur = step("Gaussian Blur", "filter");
    // The 3.0 in "v" is what appears as "/ 3" in the blur's line.
    blur->params = JSON::object({{"id", JSON::string("gaussian")}, {"v", JSON::array({JSON::real(3.0)})}});
    blur->dialog = true;
    const ActionStepPtr invert = step("Invert");
    invert->on = false;
    const PictureActionPtr shut = action("Shut", {}, false);
    center().sets() = {set("One", {action("Steps", {blur, invert}), shut}), set("Folded", {}, false)};
    // Only the action being recorded into gets the recording mark, so Shut's line has it and
    // Steps' line does not.
    recorder().recordingInto = shut;
    // The view was made with the fixture, before this tree existed, so its rows are built again
    // before they are read.
    view.refresh();

    // The leading number is the depth: 0 for a set, 1 for an action, 2 for a step. Sets and
    // actions have an arrow even when empty, and steps have a tick instead. Invert's line has no
    // dialog part at all, not even "dialog off".
    const std::vector<std::string> expected = {
        "0 One arrow | Rename\u2026, Delete",
        "1 Steps tip 2 steps arrow | Play, Record more, Rename\u2026, Duplicate, Delete",
        "2 Gaussian Blur / 3 tick on dialog on | Play this step, Move Up, Move Down, Delete",
        "2 Invert / Image > Invert tick off | Play this step, Move Up, Move Down, Delete",
        "1 Shut  \u25CF recording tip 0 steps arrow | Play, Record more, Rename\u2026, Duplicate, Delete",
        "0 Folded arrow | Rename\u2026, Delete"};
    // Both lists are held against the same literal text, so a mistake shared by the two readers is
    // caught as well.
    EXPECT_EQ(sharedLines(), expected);
    EXPECT_EQ(panelLines(), expected);
}

TEST_F(ActionRowLines, ThePanelsLineIsReadOffItsWidgets) {
    const ActionStepPtr blur = step("Gaussian Blur", "filter");
    blur->params = JSON::object({{"id", JSON::string("gaussian")}, {"v", JSON::array({JSON::real(3.0)})}});
    center().sets() = {set("One", {action("Steps", {blur})})};
    view.refresh();
    // One set, one action and one step make three rows, so index 2 is the step.
    ASSERT_EQ(view.rows.size(), 3u);
    ActionRowView* row = view.rows[2];

    // A tick and a toggle flipped on screen alone: the panel's line follows, the shared one does not.
    for (QAbstractButton* button : row->findChildren<QAbstractButton*>())
        if (button->isCheckable()) button->setChecked(!button->isChecked());
    // The step starts with its tick on and its dialog off, so flipping both buttons gives "tick
    // off" and "dialog on".
    EXPECT_EQ(SelfTest::actionRowLine195(*row),
              "2 Gaussian Blur / 3 tick off dialog on | Play this step, Move Up, Move Down, Delete");
    // The step itself was not changed, so the shared line still has the old states.
    EXPECT_NE(panelLines(), sharedLines());

    // A step row with no spacer width reads as indent 0; a row with a tip shows it.
    row->spacer->setFixedWidth(0);
    row->setToolTip("said");
    // The first 20 characters run up to the space after the 3: the depth fell from 2 to 0 and the
    // title stayed the same.
    EXPECT_EQ(SelfTest::actionRowLine195(*row).substr(0, 20), "0 Gaussian Blur / 3 ");
    // The spaces and the "tick off" in the searched text also pin the tip's place, between the
    // title and the tick.
    EXPECT_NE(SelfTest::actionRowLine195(*row).find(" tip said tick off"), std::string::npos);
}

// Both areas against real windows, beside a picture open before them (as the
// run keeps its first one): every line passes, and only that picture stays open.
class ActionsBatchRun : public AppTests::ScriptReportTest {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        beside = AppTests::openInWindow(std::make_unique<PictureDocument>(AppTests::whitePicture(40, 30)));
    }
    // The size check comes first because front() on an empty list is undefined. Its failure leaves
    // only this helper, and the calling test goes on.
    void expectOnlyTheOneBeside() const {
        const std::vector<PictureDocument*>& open = PictureDocumentController::shared().documents();
        ASSERT_EQ(open.size(), 1u);
        EXPECT_EQ(open.front(), beside);
    }
    // Built with the fixture, so it is in place before SetUp opens the first picture.
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
    // Not owned here: the picture is handed over to openInWindow, and this pointer serves to
    // recognise it later.
    PictureDocument* beside = nullptr;
};

TEST_F(ActionsBatchRun, TheReleaseAreaPassesAndLeavesItsFolders) {
    SelfTest::areaOf("SelfTest::actions120")(driver);
    // rfind with position 0 matches only at the start of the line, so "FAIL" further along in a
    // line's text does not count.
    for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    // An exact count catches an area that stops early, which would leave no FAIL line behind.
    EXPECT_EQ(SelfTest::checks, 11);
    EXPECT_EQ(SelfTest::failures, 0);
    expectOnlyTheOneBeside();
    const std::filesystem::path out = folder.path().toStdString();
    EXPECT_TRUE(std::filesystem::exists(out / "actions.json"));
    EXPECT_TRUE(std::filesystem::exists(out / "batch out" / "p3 done.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "batch out" / "Batch log.txt"));
}

TEST_F(ActionsBatchRun, TheDesktopAreaPasses) {
    SelfTest::areaOf("SelfTest::desktopSide195")(driver);
    for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    EXPECT_EQ(SelfTest::checks, 7);
    EXPECT_EQ(SelfTest::failures, 0);
    expectOnlyTheOneBeside();
}

} // namespace
} // namespace vintor
