// The window's path commands and the Paths tab on a real window: new, save,
// show, rename, delete and hide with the write-through of the shown saved
// path; Make Work Path fed by tracers of our own (the cap, the refusals, a
// failure, a stop); the tab's rows, layout, buttons and clicks.
#include "AppTestSupport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/PathsPanelView.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Window/PathsPanel.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Window/PathPanelCommands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Selections made by select() use these same measures, so they match the picture that SetUp opens.
constexpr int64_t pathCmdW = 40;
constexpr int64_t pathCmdH = 30;

// n figures, each a closed square of four corners one pixel apart.
VectorPathPtr pathCmdFigures(int64_t n) {
    auto path = std::make_shared<VectorPath>();
    for (int64_t i = 0; i < n; ++i) {
        // The squares are laid out 40 to a row: figure 85 starts at (5, 2). Division and remainder
        // are taken on whole numbers before the conversion, which keeps the corners on whole
        // coordinates. Large counts run far below the picture, which does not matter where figures
        // are only counted.
        const double x = double(i % 40), y = double(i / 40);
        auto figure = std::make_shared<PathFigure>();
        for (const PathPoint p : {PathPoint{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}})
            figure->nodes.push_back(std::make_shared<PathNode>(p));
        figure->closed = true;
        path->figures.push_back(figure);
    }
    return path;
}

// The same arguments give equal data each time, so tests compare a stored path with a second call
// instead of keeping the first result.
PathData pathCmdSquare(double x, double y, double side) {
    auto path = std::make_shared<VectorPath>();
    auto figure = std::make_shared<PathFigure>();
    for (const PathPoint p : {PathPoint{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}})
        figure->nodes.push_back(std::make_shared<PathNode>(p));
    figure->closed = true;
    path->figures.push_back(figure);
    return path->save();
}

// Runs the window's path commands on a white picture and reads back the document, the history, the
// status message and the tab's rows. Dialogs and alerts are answered through UIAnswers, whose
// state is shared by the whole program, so it is emptied before and after each test.
class PathPanelCommands : public ::testing::Test {
protected:
    void SetUp() override {
        auto picture = whitePicture(pathCmdW, pathCmdH);
        c = openInWindow(std::make_unique<PictureDocument>(picture))->pictureController();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override {
        // Background work is waited for first, while the window and the prepared answers are still
        // there for it to end on.
        BusySheet::waitForAll();
        // Tests install lambdas that capture their local variables by reference. Those locals are
        // gone by now, so the hook must not stay for a later dialog to call.
        UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        closeAllPictures();
    }

    Document& doc() const { return c->doc(); }
    // This is the place in the history, not a total: an undo lowers it. Tests compare it with a
    // value taken shortly before.
    int64_t steps() const { return doc().history().position(); }
    std::string lastTitle() const { return doc().history().undoTitle(); }
    std::string message() const { return c->statusBar->message().toStdString(); }
    // Emptied before a command, so that a message found afterwards is known to come from that
    // command.
    void clearMessage() { c->statusBar->toast("", false); }
    void select(const RectI& r) { c->setSelection(Select::rect(pathCmdW, pathCmdH, r), "Rectangular Marquee"); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const NamedPath& p : doc().paths) out.push_back(p.name);
        return out;
    }
    // Saved paths as the pen would leave them, without a step.
    void addSaved(const std::string& name, const PathData& data) { doc().paths.push_back({name, data}); }
    // An unsaved work path as the pen would leave it.
    void drawWorkPath(const PathData& data) {
        doc().setWorkPath(data);
        c->commit("Pen");
    }
    // Runs Make Work Path with the tracer and lets it end.
    void makeWorkPath(PathMenu::Tracer trace) {
        // The tracer may run on another thread, so its result arrives after this call returns.
        // Waiting here lets callers check the document at once.
        PathMenu::makeWorkPath(*c, PathsPanelData::traceTolerance, std::move(trace));
        // A failed ASSERT returns from this helper only, and needs it to return void; the calling
        // test goes on.
        ASSERT_TRUE(BusySheet::waitForAll());
    }

    PathsView* view() const { return c->layersPanel->pathsView; }
    // The rows on screen: name, " *" when highlighted, " /" when in italics.
    std::vector<std::string> shownRows() const {
        std::vector<std::string> out;
        // A work path in use reads "Work Path * /", being both highlighted and italic. A saved
        // path shown reads "Outline *", and one not shown has the bare name.
        for (PathRowView* r : view()->rows())
            out.push_back(r->name->text().toStdString() + (r->chosen ? " *" : "") + (r->name->font().italic() ? " /" : ""));
        return out;
    }
    void showPathsTab() {
        c->layersPanel->selectTab(3);
        // Pending events and layout run here, so that rows read or clicked next are in place.
        settle();
    }

    // As a member it is built before SetUp opens the window and destroyed after TearDown has
    // closed it.
    UserStoreSandbox sandbox;
    PictureWindowController* c = nullptr;
};

} // namespace

// New, save, show

TEST_F(PathPanelCommands, NewPathNamesItByTheCountKeepsAnUnsavedWorkPathAndShowsItEmpty) {
    struct Case {
        const char* what;
        std::vector<std::string> saved;
        bool drawn;
        std::vector<std::string> names;
    };
    // The number is the count of saved paths, taken after any work path has been kept, plus one.
    // With A and B saved and a path drawn, the kept one makes three, so the new one is "Path 4".
    // In the last case "Work Path" is taken, so the kept one becomes "Work Path 2" and the new one
    // "Path 3".
    const std::vector<Case> cases = {
        {"two saved paths and no work path", {"A", "B"}, false, {"A", "B", "Path 3"}},
        {"an unsaved work path is kept first", {"A", "B"}, true, {"A", "B", "Work Path", "Path 4"}},
        {"a taken name gets the count", {"Work Path"}, true, {"Work Path", "Work Path 2", "Path 3"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        doc().paths.clear();
        doc().setWorkPath(std::nullopt);
        for (const std::string& n : k.saved) addSaved(n, pathCmdSquare(1, 1, 3));
        if (k.drawn) drawWorkPath(pathCmdSquare(5, 5, 9));
        // Taken after the drawing has made its own step. Keeping the work path and adding the new
        // one must together be a single step.
        const int64_t before = steps();
        PathMenu::newPath(*c, std::nullopt);
        EXPECT_EQ(names(), k.names);
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(lastTitle(), "New Path");
        EXPECT_EQ(doc().activePath, int64_t(k.names.size()) - 1);
        // An empty PathData is a work path without figures, which differs from having no work
        // path. The pen can draw into it, and the result goes to the new saved path.
        EXPECT_EQ(doc().workPath(), std::optional<PathData>(PathData{})) << "the shown path is empty";
        if (k.drawn) {
            // The kept path stands just before the new one, so it is second from the end.
            EXPECT_EQ(doc().paths[k.names.size() - 2].data, pathCmdSquare(5, 5, 9));
        }
    }
    // A given name is used as it is.
    PathMenu::newPath(*c, " Spaced ");
    EXPECT_EQ(doc().paths.back().name, " Spaced ");
}

TEST_F(PathPanelCommands, SaveWorkPathTrimsTheNameAndRefusesWithoutAnUnsavedWorkPath) {
    const std::string refusal = "Draw a path first: there is no unsaved work path.";
    // Refusals: no work path, one without a figure of two nodes, a shown saved path.
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        doc().paths.clear();
        if (k == 0) doc().setWorkPath(std::nullopt);
        if (k == 1) doc().setWorkPath(PathData{});
        // A shown saved path is a work path too, but it is already stored, so there is nothing
        // unsaved to save.
        if (k == 2) {
            addSaved("Shown", pathCmdSquare(1, 1, 2));
            doc().showPath(0);
        }
        clearMessage();
        const int64_t before = steps();
        // A name is given, so the refusal does not depend on a dialog being answered.
        PathMenu::saveWorkPath(*c, "Name");
        EXPECT_EQ(message(), refusal);
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(doc().paths.size(), k == 2 ? 1u : 0u);
    }
    doc().paths.clear();
    const PathData drawn = pathCmdSquare(2, 2, 10);
    drawWorkPath(drawn);
    // Each of these is empty once trimmed. The work path is left unsaved, so the real name further
    // down still finds it.
    for (const char* blank : {"", "   ", "\t \t"}) {
        const int64_t before = steps();
        PathMenu::saveWorkPath(*c, std::string(blank));
        EXPECT_EQ(steps(), before) << "a blank name saves nothing";
        EXPECT_TRUE(doc().paths.empty());
    }
    // Spaces and tabs go at both ends.
    PathMenu::saveWorkPath(*c, "  Outline\t");
    EXPECT_EQ(names(), std::vector<std::string>{"Outline"});
    EXPECT_EQ(doc().paths[0].data, drawn);
    EXPECT_EQ(doc().activePath, 0) << "the saved path is the one shown";
    EXPECT_EQ(lastTitle(), "Save Path");
}

TEST_F(PathPanelCommands, SaveWorkPathAsksWithTheNextNameAndSavesOnlyThePathItAskedFor) {
    addSaved("A", pathCmdSquare(0, 0, 2));
    drawWorkPath(pathCmdSquare(3, 3, 6));
    std::string title, offered;
    // This stands in for the user: it is called with the open form, notes what was offered, types
    // a name and confirms. The spaces around the name show that a typed answer is trimmed like a
    // given one.
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        title = form.dialog->windowTitle().toStdString();
        offered = form.field->text().toStdString();
        form.field->setText(" Kept ");
        form.ok();
    };
    PathMenu::saveWorkPath(*c, std::nullopt);
    EXPECT_EQ(title, "Save Path");
    // One path is saved, so the next is number 2. The work path itself is not counted, since it is
    // the one being named.
    EXPECT_EQ(offered, "Path 2");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Kept"}));
    EXPECT_EQ(doc().activePath, 1);

    // Cancelled: nothing.
    doc().setWorkPath(std::nullopt);
    drawWorkPath(pathCmdSquare(4, 4, 6));
    UIAnswers::prepared<TextDialog::Prepare>() = [](TextDialog::Form& form) { form.cancel(); };
    int64_t before = steps();
    PathMenu::saveWorkPath(*c, std::nullopt);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(doc().paths.size(), 2u);

    // The work path changed while the dialog was up: the answer saves nothing.
    UIAnswers::prepared<TextDialog::Prepare>() = [this](TextDialog::Form& form) {
        // Changes the path between the question and the answer. The new data is not committed, so
        // an unchanged step count shows that the late answer recorded nothing.
        doc().setWorkPath(pathCmdSquare(1, 1, 1));
        form.field->setText("Late");
        form.ok();
    };
    before = steps();
    PathMenu::saveWorkPath(*c, std::nullopt);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(doc().paths.size(), 2u);
}

TEST_F(PathPanelCommands, ChoosingAPathKeepsAnUnsavedWorkPathAsItsOnlyStep) {
    addSaved("A", pathCmdSquare(0, 0, 2));
    addSaved("B", pathCmdSquare(5, 5, 4));
    // Saved paths were added without a step. Committing them here means the undo further down
    // returns to a state that still has A and B.
    c->commit("Saved");

    // Nothing unsaved: showing alone makes no step.
    int64_t before = steps();
    // Which path is shown can change without entering the history, so looking through the list
    // leaves nothing to undo.
    PathMenu::choosePath(*c, 1);
    EXPECT_EQ(doc().activePath, 1);
    EXPECT_EQ(doc().workPath(), std::optional<PathData>(doc().paths[1].data));
    EXPECT_EQ(steps(), before);

    // An unsaved work path is kept first, as "Save Work Path".
    doc().hidePath();
    drawWorkPath(pathCmdSquare(10, 10, 8));
    before = steps();
    PathMenu::choosePath(*c, 0);
    // The kept path goes to the end of the list. Indexes of the other paths stay the same, so the
    // 0 asked for still means A.
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B", "Work Path"}));
    EXPECT_EQ(doc().paths[2].data, pathCmdSquare(10, 10, 8));
    EXPECT_EQ(doc().activePath, 0);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Save Work Path");
    // One undo takes the kept copy away and brings back the unsaved work path it was made from.
    c->undoStep();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(doc().workPath(), std::optional<PathData>(pathCmdSquare(10, 10, 8)));

    // Out of range: nothing, not even the tool's finish (a delayed step stays pending).
    c->commitSoon("Brush Size");
    for (int64_t index : {-1, 2, 99}) {
        const auto paths = doc().paths;
        PathMenu::choosePath(*c, index);
        EXPECT_EQ(doc().paths, paths);
        EXPECT_EQ(c->pendingStep(), "Brush Size") << index;
    }
    // The delayed step is committed here so that it does not come due later.
    c->flushCommit();
}

// The shown saved path follows the work path; hiding or replacing it leaves it as it was.
TEST_F(PathPanelCommands, TheShownSavedPathTakesEveryNewWorkPathUntilHidden) {
    addSaved("A", pathCmdSquare(0, 0, 2));
    // The new path is shown straight away, at index 1 behind A, so what is drawn next belongs to
    // it.
    PathMenu::newPath(*c, "Drawn");
    ASSERT_EQ(doc().activePath, 1);
    const PathData drawn = pathCmdSquare(3, 3, 7);
    drawWorkPath(drawn);
    EXPECT_EQ(doc().paths[1].data, drawn) << "the pen's work path writes through";

    // Hiding: no step, the saved path keeps its data, no work path.
    const int64_t before = steps();
    // Hiding clears the work path but must not write that through. The saved path has to be let go
    // first, or its data would be cleared with it.
    PathMenu::hidePathFromPanel(*c);
    EXPECT_EQ(doc().activePath, -1);
    EXPECT_FALSE(doc().workPath());
    EXPECT_EQ(doc().paths[1].data, drawn);
    EXPECT_EQ(steps(), before);

    // Hiding an unsaved work path does nothing.
    drawWorkPath(pathCmdSquare(1, 1, 1));
    PathMenu::hidePathFromPanel(*c);
    EXPECT_EQ(doc().workPath(), std::optional<PathData>(pathCmdSquare(1, 1, 1)));

    // Make Work Path while a saved path is shown leaves that one as it was.
    PathMenu::choosePath(*c, 1);
    select(RectI(2, 2, 10, 10));
    makeWorkPath([](const Selection&, double, const CancelToken&) { return pathCmdFigures(2); });
    // The trace becomes an unsaved work path with no saved path attached. If "Drawn" were still
    // the shown one, the trace would be written over it.
    EXPECT_EQ(doc().activePath, -1);
    EXPECT_EQ(doc().paths[1].data, drawn);
    EXPECT_EQ(doc().workPath(), std::optional<PathData>(pathCmdFigures(2)->save()));
}

// Rename, delete

TEST_F(PathPanelCommands, RenameTrimsTheNameAndAsksWithTheOldOne) {
    addSaved("A", pathCmdSquare(0, 0, 2));
    addSaved("B", pathCmdSquare(0, 0, 3));
    PathMenu::renamePath(*c, 1, "\t Arch  ");
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "Arch"}));
    EXPECT_EQ(lastTitle(), "Rename Path");
    int64_t before = steps();
    // No comparison with the old name is made: a valid answer records a step even when it changes
    // nothing.
    PathMenu::renamePath(*c, 1, "Arch");
    EXPECT_EQ(steps(), before + 1) << "the same name is still a step";
    PathMenu::renamePath(*c, 0, "B");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "Arch"})) << "names need not be unique";

    before = steps();
    // Blank names and indexes outside the list are dropped without a step. With two paths the
    // valid indexes are 0 and 1.
    for (const char* blank : {"", "  ", "\t"}) PathMenu::renamePath(*c, 0, std::string(blank));
    for (int64_t index : {-1, 2}) PathMenu::renamePath(*c, index, "X");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "Arch"}));
    EXPECT_EQ(steps(), before);

    std::string title, offered;
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        title = form.dialog->windowTitle().toStdString();
        offered = form.field->text().toStdString();
        form.field->setText("Asked");
        form.ok();
    };
    // Without a name the command asks, offering the current one for editing.
    PathMenu::renamePath(*c, 1, std::nullopt);
    EXPECT_EQ(title, "Rename Path");
    EXPECT_EQ(offered, "Arch");
    EXPECT_EQ(names(), (std::vector<std::string>{"B", "Asked"}));
}

TEST_F(PathPanelCommands, DeleteRemovesTheShownPathElseTheWorkPathElseSaysWhy) {
    addSaved("A", pathCmdSquare(0, 0, 2));
    addSaved("B", pathCmdSquare(4, 4, 2));
    c->commit("Saved");

    // Choosing makes no step, so the single undo below reverts the deletion itself.
    PathMenu::choosePath(*c, 0);
    PathMenu::deletePathFromPanel(*c);
    EXPECT_EQ(names(), std::vector<std::string>{"B"});
    // After the deletion nothing is shown; B does not take over index 0 as the shown path.
    EXPECT_EQ(doc().activePath, -1);
    EXPECT_FALSE(doc().workPath());
    EXPECT_EQ(lastTitle(), "Delete Path");
    c->undoStep();
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));

    doc().hidePath();
    // Saving refuses a work path without figures, but deleting accepts it, since such a path can
    // still be there to remove.
    drawWorkPath(PathData{});
    PathMenu::deletePathFromPanel(*c);
    EXPECT_FALSE(doc().workPath()) << "even a work path without nodes is deleted";
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(lastTitle(), "Delete Path");

    clearMessage();
    const int64_t before = steps();
    // Two saved paths exist, but neither is shown and there is no work path. The command asks for
    // a choice and does not pick one.
    PathMenu::deletePathFromPanel(*c);
    EXPECT_EQ(message(), "Choose a path to delete.");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
}

// Make Work Path

TEST_F(PathPanelCommands, MakeWorkPathReplacesTheSelectionWithTheTraceAsOneStep) {
    // An unsaved path is in the way on purpose. newPath and choosePath would keep it in the list;
    // a trace replaces it, and undo is the way back to it.
    drawWorkPath(pathCmdSquare(1, 1, 1));
    select(RectI(5, 5, 12, 8));
    // Holding the pointer keeps the selection alive after the command has removed it from the
    // document, so its address stays valid to compare.
    const SelectionPtr selected = doc().selection;
    // Atomic because the tracer may write these from another thread while the test waits.
    std::atomic<double> tolerance{0};
    std::atomic<bool> sameSelection{false};
    const int64_t before = steps();
    makeWorkPath([&](const Selection& s, double t, const CancelToken&) {
        tolerance = t;
        // Addresses are compared, not contents: the tracer is handed the document's own selection
        // and no copy.
        sameSelection = &s == selected.get();
        return pathCmdFigures(1);
    });
    // This is the value of PathsPanelData::traceTolerance, which the helper passes on.
    EXPECT_EQ(tolerance.load(), 1.5);
    EXPECT_TRUE(sameSelection.load());
    EXPECT_EQ(doc().workPath(), std::optional<PathData>(pathCmdFigures(1)->save()));
    EXPECT_FALSE(doc().selection);
    EXPECT_TRUE(doc().paths.empty()) << "the old unsaved work path is replaced, not kept";
    // The command brings the Paths tab forward itself; the test has not chosen it.
    EXPECT_TRUE(c->layersPanel->showingPaths());
    EXPECT_EQ(c->layersPanel->tabs->currentIndex(), 4);
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(lastTitle(), "Make Work Path");
    EXPECT_EQ(shownRows(), std::vector<std::string>{"Work Path * /"});

    // Removing the selection and replacing the work path are one step, so a single undo restores
    // both.
    c->undoStep();
    EXPECT_TRUE(doc().selection);
    EXPECT_EQ(doc().workPath(), std::optional<PathData>(pathCmdSquare(1, 1, 1)));
}

TEST_F(PathPanelCommands, MakeWorkPathHoldsAtMostTheFigureLimitAndSaysSoInTheUsersNumbers) {
    const QLocale before;
    // The limit in the message is written in the default locale's digit grouping. It is set here
    // to get "10,000" on every machine and put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string limit =
        "The selection has very many separate parts: the work path holds the first 10,000 of them.";
    struct Case {
        int64_t traced;
        size_t kept;
        bool told;
    };
    // What a saved file keeps of one path.
    for (const Case& k : {Case{9'999, 9'999, false}, Case{10'000, 10'000, true}, Case{20'003, 10'000, true}}) {
        SCOPED_TRACE(k.traced);
        // Built outside the tracer and kept, so that its figure count can be checked afterwards.
        // The cap has to apply to what the document stores, not to the tracer's object.
        const VectorPathPtr traced = pathCmdFigures(k.traced);
        select(RectI(0, 0, 20, 20));
        clearMessage();
        makeWorkPath([traced](const Selection&, double, const CancelToken&) { return traced; });
        ASSERT_TRUE(doc().workPath());
        // The size of the saved data is its number of figures.
        EXPECT_EQ(doc().workPath()->size(), k.kept);
        EXPECT_EQ(message(), k.told ? limit : "");
        EXPECT_EQ(lastTitle(), "Make Work Path");
        EXPECT_EQ(traced->figures.size(), size_t(k.traced)) << "the tracer's own path is left alone";
    }
    QLocale::setDefault(before);
}

TEST_F(PathPanelCommands, MakeWorkPathRefusesWithoutASelectionOrATrace) {
    // No selection: the tracer never runs.
    bool traced = false;
    // Called directly, not through the helper, so that the refusal is seen to come at once, with
    // no busy sheet running.
    PathMenu::makeWorkPath(*c, 1.5, [&](const Selection&, double, const CancelToken&) {
        traced = true;
        return pathCmdFigures(1);
    });
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_FALSE(traced);
    EXPECT_EQ(message(), "Select something first: its outline becomes the path.");

    const std::string faint = "The selection is too small or too faint to make a path from.";
    auto oneNode = std::make_shared<VectorPath>();
    // A closed figure of one node has neither length nor area, so it counts as no trace even
    // though the list of figures is not empty.
    oneNode->figures.push_back(std::make_shared<PathFigure>(
        std::vector<PathNodePtr>{std::make_shared<PathNode>(PathPoint{1, 1})}, true));
    const std::vector<std::pair<const char*, VectorPathPtr>> nothing = {
        {"no path", nullptr}, {"no figures", std::make_shared<VectorPath>()}, {"one-node figures", oneNode}};
    // An existing work path shows that a failed trace leaves the old one in place.
    drawWorkPath(pathCmdSquare(2, 2, 2));
    for (const auto& [what, result] : nothing) {
        SCOPED_TRACE(what);
        select(RectI(3, 3, 4, 4));
        clearMessage();
        // Counted after select(), so that choosing the area is not mistaken for a step of the
        // command.
        const int64_t before = steps();
        // The lambda takes its own copy of the pointer under a new name, because a structured
        // binding could not be captured by name before C++20.
        makeWorkPath([found = result](const Selection&, double, const CancelToken&) { return found; });
        EXPECT_EQ(message(), faint);
        EXPECT_EQ(steps(), before);
        EXPECT_TRUE(doc().selection);
        EXPECT_EQ(doc().workPath(), std::optional<PathData>(pathCmdSquare(2, 2, 2)));
    }

    // The editor's own tracer finds nothing in a single pixel.
    select(RectI(7, 7, 1, 1));
    clearMessage();
    // With no tracer given, the command uses its built-in one.
    PathMenu::makeWorkPath(*c, 1.5);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(message(), faint);
}

TEST_F(PathPanelCommands, AFailedTraceIsAnAlertAndAStoppedOneIsSilent) {
    select(RectI(3, 3, 6, 6));
    const int64_t before = steps();
    // The answer for the alert is queued beforehand, so that it does not wait for a click.
    UIAnswers::queued.push_back(0);
    // The return type is spelled out because a body that only throws would otherwise be taken to
    // return void.
    makeWorkPath([](const Selection&, double, const CancelToken&) -> VectorPathPtr {
        throw std::runtime_error("The tracer ran out of memory.");
    });
    EXPECT_EQ(UIAnswers::asked, std::vector<std::string>{"The work path could not be made."});
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(doc().selection);
    EXPECT_FALSE(doc().workPath());

    // Stopped on the busy sheet: nothing at all.
    clearMessage();
    // The loop has no exit of its own: it ends when cancel.check() throws after a stop. Without
    // that call the tracer would run for ever and the wait below would not finish.
    PathMenu::makeWorkPath(*c, 1.5, [](const Selection&, double, const CancelToken& cancel) -> VectorPathPtr {
        while (true) {
            cancel.check();
            QThread::msleep(1);
        }
    });
    // Stopping has to wait until the sheet is up, since until then there may be no current sheet
    // to click.
    ASSERT_TRUE(waitUntil([] { return BusySheet::current && BusySheet::current->title == "Making the work path"; }));
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(message(), "");
    EXPECT_EQ(steps(), before);
    EXPECT_TRUE(doc().selection);
    // The one entry is the alert from the failed trace above; stopping added no second one.
    EXPECT_EQ(UIAnswers::asked.size(), 1u);
}

TEST_F(PathPanelCommands, MakeWorkPathAfterTheWindowClosedDoesNothing) {
    select(RectI(3, 3, 6, 6));
    // Holds the tracer back until the window is gone. It is released only after closing, so the
    // result is certain to arrive with no window to put it in.
    std::atomic<bool> release{false};
    PathMenu::makeWorkPath(*c, 1.5, [&release](const Selection&, double, const CancelToken&) {
        while (!release) QThread::msleep(1);
        return pathCmdFigures(1);
    });
    closeAllPictures();
    release = true;
    // `c` must not be used after the pictures are closed, so the check is just that the work ends
    // normally.
    EXPECT_TRUE(BusySheet::waitForAll());
}

// The Paths tab

TEST_F(PathPanelCommands, TheTabShowsTheHintThenItalicWorkPathAndTheShownSavedRow) {
    showPathsTab();
    EXPECT_TRUE(view()->rows().empty());
    // The hint exists only while the list has no rows; with the first row the pointer becomes
    // null.
    ASSERT_TRUE(view()->hint);
    EXPECT_EQ(view()->hint->text().toStdString(), PathsPanelData::hint);
    EXPECT_TRUE(view()->hint->wordWrap());

    drawWorkPath(pathCmdSquare(2, 2, 5));
    EXPECT_EQ(shownRows(), std::vector<std::string>{"Work Path * /"});
    EXPECT_FALSE(view()->hint);

    // Saving turns the work path's row into an ordinary one. The new path then takes the
    // highlight, and as it is empty it adds no italic row of its own.
    PathMenu::saveWorkPath(*c, "Outline");
    PathMenu::newPath(*c, "Second");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Outline", "Second *"})) << "no work path row for an empty shown path";
    PathMenu::hidePathFromPanel(*c);
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Outline", "Second"}));

    // Rows fill the list's width less its margins and are at least 28 points tall.
    c->layersPanel->resize(300, 500);
    settle();
    for (PathRowView* r : view()->rows()) {
        EXPECT_EQ(r->width(), view()->background->width() - 12);
        EXPECT_GE(r->height(), 28);
        EXPECT_FALSE(r->icon->pixmap().isNull());
    }
}

TEST_F(PathPanelCommands, TheTabPlacesItsListAndButtonRow) {
    showPathsTab();
    struct Case {
        int w, h, listHeight;
    };
    // The list gets the height less 32 for the button row: 300 gives 268. It is not made lower
    // than 40, which is what a height of 60 gives instead of 28.
    for (const Case& k : {Case{260, 300, 268}, Case{200, 60, 40}}) {
        SCOPED_TRACE(k.h);
        view()->resize(k.w, k.h);
        EXPECT_EQ(view()->scroll->geometry(), QRect(0, 0, k.w, k.listHeight));
        // Six buttons stand 30 apart, 180 in all, and end 10 before the right edge. At a width of
        // 260 the first starts at 260 - 10 - 180 = 70, at 200 it starts at 10. Each is 26 wide,
        // leaving a gap of 4.
        ASSERT_EQ(view()->bar.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(view()->bar[size_t(i)]->geometry(), QRect(k.w - 10 - 180 + 30 * i, k.h - 28, 26, 24)) << i;
    }
    for (size_t i = 0; i < view()->bar.size(); ++i) {
        // The buttons follow the order of PathsPanelData::buttons(), so an entry moved there moves
        // on screen too, and the numbers pressed in the next test change with it.
        EXPECT_EQ(view()->bar[i]->toolTip().toStdString(), PathsPanelData::buttons()[i].tip);
        EXPECT_FALSE(view()->bar[i]->icon().isNull()) << PathsPanelData::buttons()[i].symbol;
        // A click on a button leaves the keyboard focus where it was.
        EXPECT_EQ(view()->bar[i]->focusPolicy(), Qt::NoFocus);
    }
    // A narrow panel still lets the hint wrap at 120 points or more.
    view()->resize(60, 200);
    // Called explicitly so that the hint is laid out for the new width before it is measured.
    view()->refresh();
    settle();
    ASSERT_TRUE(view()->hint);
    EXPECT_GE(view()->hint->width(), 120);
}

TEST_F(PathPanelCommands, TheButtonsRunTheirCommands) {
    showPathsTab();
    // By position, 0 to 2 are the pen's commands, 3 makes a work path, 4 adds a path and 5 deletes
    // one. at() throws on a position outside the bar.
    const auto press = [this](size_t i) {
        view()->bar.at(i)->click();
        settle();
    };
    // Make work path: the refusal without a selection.
    press(3);
    EXPECT_EQ(message(), "Select something first: its outline becomes the path.");
    // New path.
    press(4);
    EXPECT_EQ(shownRows(), std::vector<std::string>{"Path 1 *"});
    EXPECT_EQ(lastTitle(), "New Path");
    // Delete: the shown path, then nothing left to delete.
    press(5);
    EXPECT_TRUE(shownRows().empty());
    EXPECT_EQ(lastTitle(), "Delete Path");
    clearMessage();
    press(5);
    EXPECT_EQ(message(), "Choose a path to delete.");
    // The pen's three settle the tool in use first: a delayed step is committed at once.
    for (size_t i = 0; i < 3; ++i) {
        // No path is left at this point, so the pen's commands find nothing to work on and add no
        // step. "Brush Size" therefore stays the last title once the delayed step is committed.
        c->commitSoon("Brush Size");
        press(i);
        EXPECT_EQ(c->pendingStep(), "") << i;
        EXPECT_EQ(lastTitle(), "Brush Size") << i;
    }
    // Make work path with a selection runs the tracer under the busy sheet.
    select(RectI(2, 2, 1, 1));
    // One pixel is enough to get past the check for a selection, but the built-in tracer finds no
    // path in it. The message thus shows that the button really started a trace.
    press(3);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(message(), "The selection is too small or too faint to make a path from.");
}

TEST_F(PathPanelCommands, ClicksShowRenameSaveAndHide) {
    addSaved("Arch", pathCmdSquare(0, 0, 4));
    addSaved("Second", pathCmdSquare(6, 6, 4));
    drawWorkPath(pathCmdSquare(9, 9, 9));
    showPathsTab();
    ASSERT_EQ(shownRows(), (std::vector<std::string>{"Work Path * /", "Arch", "Second"}));

    std::vector<std::string> asked;
    // Notes which dialog opened and with what text, then cancels, so the double clicks leave no
    // change of their own.
    UIAnswers::prepared<TextDialog::Prepare>() = [&](TextDialog::Form& form) {
        asked.push_back(form.dialog->windowTitle().toStdString() + ": " + form.field->text().toStdString());
        form.cancel();
    };
    // The work path's row: a click does nothing, a double click asks to save it.
    int64_t before = steps();
    QTest::mouseClick(view()->rows()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(doc().activePath, -1);
    // A real double click reaches the row as a plain click first and the double click after it, so
    // both are sent.
    QTest::mouseClick(view()->rows()[0], Qt::LeftButton);
    QTest::mouseDClick(view()->rows()[0], Qt::LeftButton);
    settle();
    // Two paths are saved, so the name offered is number 3.
    EXPECT_EQ(asked, std::vector<std::string>{"Save Path: Path 3"});

    // A saved row: the click shows it, keeping the work path; the double click renames
    // it, though the rows have moved up under the pointer meanwhile (the work path's row went).
    asked.clear();
    // Row 2 is "Second" now. The click keeps the work path at the end of the list and its row at
    // the top goes, so the rows become Arch, Second, Work Path.
    QTest::mouseClick(view()->rows()[2], Qt::LeftButton);
    settle();
    ASSERT_EQ(view()->rows()[2]->name->text(), "Work Path");
    // This lands on the row now at position 2, "Work Path", but the rename has to go to "Second",
    // the path the first click chose. Going by the row under the pointer would rename the wrong
    // one.
    QTest::mouseDClick(view()->rows()[2], Qt::LeftButton);
    settle();
    EXPECT_EQ(doc().activePath, 1);
    EXPECT_EQ(lastTitle(), "Save Work Path");
    // The one step is the keeping of the work path. Showing "Second" and the cancelled rename add
    // none.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(asked, std::vector<std::string>{"Rename Path: Second"});
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Arch", "Second *", "Work Path"}));

    // Empty space below the rows hides the shown path, without a step.
    before = steps();
    // Three pixels above the bottom edge of the list's background is well below three rows, so no
    // row receives the click.
    QTest::mouseClick(view()->background, Qt::LeftButton, {}, QPoint(20, view()->background->height() - 3));
    settle();
    EXPECT_EQ(doc().activePath, -1);
    EXPECT_FALSE(doc().workPath());
    EXPECT_EQ(steps(), before);
    // "Work Path" has no italics here because it is a saved path that merely has that name.
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"Arch", "Second", "Work Path"}));
}

// Uses no fixture, so no window exists and the view has no document behind it. Each entry point a
// user can reach is called once and must return without doing anything.
TEST(PathsViewAlone, WithoutAWindowItListsNothingAndItsButtonsDoNothing) {
    PathsView view;
    view.resize(240, 200);
    view.refresh();
    EXPECT_TRUE(view.rows().empty());
    EXPECT_FALSE(view.hint) << "no hint without a window";
    for (QToolButton* b : view.bar) b->click();
    view.emptyClicked();
    // The handlers are called directly because there are no rows to click. Index 0 stands for a
    // saved path and -1 for the work path, so both kinds are tried.
    view.rowClicked(PathRow{"A", 0, false, {}});
    view.rowDoubleClicked(PathRow{"Work Path", -1, true, {}});
    EXPECT_TRUE(view.rows().empty());
}
