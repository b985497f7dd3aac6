// The path checks (shared and the release check) against real windows, and
// the readings they judge the Paths panel and the work path by.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// This and the declaration below serve the order test, which compares function addresses; the runs
// themselves find their area by name through areaOf(). The signatures must match the definitions
// or the test program does not link.
void paths129(CheckDriver& driver);
} // namespace vintor::SelfTest
namespace vintor::SharedChecks {
void paths(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// A figure through the points, open.
PathData pathsCheckData(const std::vector<PathPoint>& points) {
    std::vector<PathNodePtr> nodes;
    for (PathPoint p : points) nodes.push_back(std::make_shared<PathNode>(p));
    // The false leaves the figure open, so its last point is not joined back to the first.
    return VectorPath({std::make_shared<PathFigure>(nodes, false)}).save();
}

// Both path scripts run through this fixture, and each test has its own store and driver. Tests
// that need a window to misbehave make their own driver and leave this one unused.
class PathsCheckRuns : public AppTests::ScriptReportTest {
protected:
    // Asks the shared controller, not the driver, so a picture left open by any route makes it
    // false.
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }

    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(PathsCheckRuns, SharedPathsPassEveryCheckAndCloseTheWindow) {
    SelfTest::areaOf("SharedChecks::paths")(driver);
    // A blank line, the heading and eight checks. The assertion guards the fixed indexes used
    // below.
    ASSERT_EQ(SelfTest::lines.size(), 10u);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: the Curvature Pen, Path and Direct Selection, the Paths panel (the "
                                  "same checks on every edition)");
    EXPECT_EQ(SelfTest::lines[2],
              "ok    the window has the Curvature Pen, Path Selection and Direct Selection, their options as data "
              "(the name and the hint); a picture with no path has no rows in the Paths panel ([\"curvaturepen\", "
              "\"pathselect\", \"directselect\"], true)");
    // The points went through the canvas's mapping: their last digits follow the view.
    EXPECT_EQ(SelfTest::lines[3].rfind("ok    the Curvature Pen: three clicks make a path curving through the middle "
                                       "one (its handles a sixth of the way along its neighbours, the ends' none), a "
                                       "step each; Return finishes it; Undo takes the last point back ([true, true, "
                                       "true, true, true], [(100.0, 200",
                                       0),
              0u)
        << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::lines[4], "ok    Path Selection: a press 9 screen points (times touchReach) off the path takes "
                                  "nothing, one 4 off takes it and a drag moves it whole, as one step; Delete takes it "
                                  "out; Undo of each ([true, true, true, true], reach 1.0)");
    EXPECT_EQ(SelfTest::lines[5].rfind("ok    Direct Selection: a press 9 screen points (times touchReach) off an "
                                       "anchor point takes nothing, one 5 off takes it and a drag moves that point "
                                       "alone, as one step; Undo ([true, true], [(130.0, ",
                                       0),
              0u)
        << SelfTest::lines[5];
    EXPECT_EQ(SelfTest::lines[6], "ok    the Paths panel as data: the work path's row; the work path saved by name (one "
                                  "step, undone), renamed (trimmed; one step, undone) ([\"(work) Work Path *\"], "
                                  "[true, true, true, true], [\"Arch *\"])");
    // The match ends at the opening bracket, so the values written after it are left free.
    EXPECT_EQ(SelfTest::lines[7].rfind("ok    the Paths panel's buttons as data: Fill, Stroke, Load as a Selection, "
                                       "Make Work Path, New Path, Delete (",
                                       0),
              0u)
        << SelfTest::lines[7];
    EXPECT_EQ(SelfTest::lines[8], "ok    the buttons: Load as a Selection selects inside the path, Fill fills it with "
                                  "the foreground colour, Stroke draws along it with the Brush, each one step, each "
                                  "undone ([true, true, true, true, true, true], ff208040)");
    EXPECT_EQ(SelfTest::lines[9].rfind("ok    a new path; a row clicked shows its path (no step); Make Work Path makes "
                                       "the selection's outline the work path (its rectangle, 4 points; one step, "
                                       "undone); Delete takes the work path, then a saved one, out (undone); hiding "
                                       "keeps it (no step); New Path adds one (undone) ([true, true, true, true, true, "
                                       "true, true, true, true], (",
                                       0),
              0u)
        << SelfTest::lines[9];
    // The line's middle holds values that are not compared, so its end is checked apart. 21 is the
    // length of the expected ending and has to change with it.
    EXPECT_EQ(SelfTest::lines[9].substr(SelfTest::lines[9].size() - 21), ", [\"Arch\", \"Second\"])");
    EXPECT_EQ(SelfTest::checks, 8);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

// A canvas that takes no presses, drags or keys: nothing is drawn.
class DeadCanvasDriver : public QtCheckDriver {
public:
    // Drags and named keys are swallowed, while show() and close() stay those of the real driver:
    // the window opens and closes as usual but the tools get nothing to work with.
    void drag(const CheckWindow&, ToolPoint, ToolPoint, uint64_t) override {}
    void press(const CheckWindow&, const std::string&, int64_t, uint64_t) override {}
};

TEST_F(PathsCheckRuns, SharedPathsFailWhenTheToolsDrawNothing) {
    DeadCanvasDriver dead;
    SelfTest::areaOf("SharedChecks::paths")(dead);
    // The same ten lines as in the passing run: a failed check does not end the script, so each
    // later check still reports.
    ASSERT_EQ(SelfTest::lines.size(), 10u);
    // The tools as data and the buttons need no path; everything else does.
    EXPECT_EQ(SelfTest::lines[2].rfind("ok    ", 0), 0u) << SelfTest::lines[2];
    EXPECT_EQ(SelfTest::lines[7].rfind("ok    ", 0), 0u) << SelfTest::lines[7];
    // These six, with the two passing lines above, make up the eight checks and agree with the
    // failure count below.
    for (size_t i : {3u, 4u, 5u, 6u, 8u, 9u})
        EXPECT_EQ(SelfTest::lines[i].rfind("FAIL  ", 0), 0u) << SelfTest::lines[i];
    // All five of the Curvature Pen's conditions are false and its list of points is empty, which
    // shows that nothing was drawn rather than drawn wrongly.
    EXPECT_NE(SelfTest::lines[3].find("[false, false, false, false, false], [])"), std::string::npos)
        << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::failures, 6);
    // The script has to close its window after failed checks too, or the picture would still be
    // open for the tests that follow.
    EXPECT_TRUE(windowsClosed());
}

class PathsNoWindowDriver : public QtCheckDriver {
public:
    // An empty handle stands for a window that did not come.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(PathsCheckRuns, SharedPathsWithoutAWindowIsOneFailedCheck) {
    PathsNoWindowDriver none;
    SelfTest::areaOf("SharedChecks::paths")(none);
    // The blank line and the heading are written before the window is asked for, so they appear
    // even here; the third line is the one failed check, and nothing follows it.
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture for the path tools opens");
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST_F(PathsCheckRuns, ReleasePathsPassWriteTheirPictureAndFileAndClose) {
    SelfTest::areaOf("SelfTest::paths129")(driver);
    // Only the first five lines are fixed throughout. The handles in the fourth are written in
    // full precision, so they depend on the exact arithmetic: 166.67 and 233.33 lie equally far to
    // either side of x = 200.
    const std::vector<std::string> expected = {
        "",
        "== Curvature Pen, Path and Direct Selection, the Paths panel (Vintorcraft Picture 1.28)",
        "ok    the keys: Shift-P goes from the Pen to the Curvature Pen; A picks Path Selection, Shift-A Direct "
        "Selection (Curvature Pen, Path Selection, Direct Selection)",
        "ok    Curvature Pen: points clicked are joined by a smooth curve through them (a point's handles along its "
        "neighbours); a click on the first closes it (3 points, middle handles (166.66666666666666, 100.0) / "
        "(233.33333333333334, 100.0), closed true)",
        "ok    Path Selection drags a whole path; Direct Selection drags one anchor point, the rest staying (moved "
        "true, reshaped true, step Move Anchor Point)"};
    // Eight lines: the five compared by the loop and the three looked at one by one after it.
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(SelfTest::lines[i], expected[i]);
    // The selection's rectangle in the middle of this line is not compared; the beginning is
    // checked here and the list of rows at the end just below.
    EXPECT_EQ(SelfTest::lines[5].rfind("ok    the Paths panel: a work path saved by name, a new path, choosing one, "
                                       "Make Work Path from a selection (its rectangle, 4 points) (paths 2, second "
                                       "true, chosen true, from the selection (",
                                       0),
              0u)
        << SelfTest::lines[5];
    EXPECT_NE(SelfTest::lines[5].find("rows Work Path, Outline, Second)"), std::string::npos) << SelfTest::lines[5];
    // The measured width goes from 204 to 102, so the saved paths are halved along with the
    // picture.
    EXPECT_EQ(SelfTest::lines[6], "ok    saved paths are kept in a Vintorcraft Picture file (with the one chosen), undo "
                                  "knows them, and Image Size takes them along (kept true, undone true, scaled true: "
                                  "204 to 102)");
    EXPECT_EQ(SelfTest::lines[7], "ok    the Paths panel's Delete takes the chosen path out; a click on the list's "
                                  "empty part hides it, keeping it (deleted true, hidden true)");
    // The six lines after the blank one and the heading.
    EXPECT_EQ(SelfTest::checks, 6);
    EXPECT_EQ(SelfTest::failures, 0);
    // The script leaves a picture and a saved document in the output folder; their presence is
    // checked here, not their content.
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "16a paths.png"));
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "paths.vinpic"));
    EXPECT_TRUE(windowsClosed());
}

TEST(PathsCheckReadings, RowTextsMarkTheWorkPathAndTheChosenRow) {
    Document doc(100, 80);
    EXPECT_TRUE(SharedChecks::pathRowTexts(doc).empty());
    // Setting the work path also makes it the chosen one, so its row carries the star without a
    // call to showPath().
    doc.setWorkPath(pathsCheckData({{10, 10}, {50, 40}}));
    EXPECT_EQ(SharedChecks::pathRowTexts(doc), std::vector<std::string>{"(work) Work Path *"});
    // Filling the list does not change which path is chosen: the star stays on the work path.
    // "Second" has no figures at all and still gets its row.
    doc.paths = {{"Arch", pathsCheckData({{1, 2}, {3, 4}})}, {"Second", {}}};
    EXPECT_EQ(SharedChecks::pathRowTexts(doc),
              (std::vector<std::string>{"(work) Work Path *", "Arch", "Second"}));
    // The index counts the saved paths from 0, so 1 is "Second". Choosing a saved path also takes
    // the work path's row away, leaving two rows out of three.
    doc.showPath(1);
    EXPECT_EQ(SharedChecks::pathRowTexts(doc), (std::vector<std::string>{"Arch", "Second *"}));
}

TEST(PathsCheckReadings, WorkPathPointsAreTheFirstFiguresAnchors) {
    Document doc(100, 80);
    EXPECT_TRUE(SharedChecks::workPathPoints(doc).empty());
    // A work path with no figures must read the same as no work path, so the reading may not
    // assume that a first figure exists.
    doc.setWorkPath(PathData{});
    EXPECT_TRUE(SharedChecks::workPathPoints(doc).empty());
    PathData two = pathsCheckData({{1, 2}, {3, 4.5}});
    const PathData other = pathsCheckData({{7, 8}, {9, 10}});
    // Adds a second figure, whose points (7, 8) and (9, 10) must not turn up in the result.
    two.push_back(other.front());
    doc.setWorkPath(two);
    const std::vector<PathPoint> points = SharedChecks::workPathPoints(doc);
    EXPECT_EQ(points, (std::vector<PathPoint>{{1, 2}, {3, 4.5}}));
    // Whole numbers are written with a decimal, 1 as 1.0, and this is the form the script's report
    // lines use for points.
    EXPECT_EQ(SharedChecks::pointList(points), "[(1.0, 2.0), (3.0, 4.5)]");
    EXPECT_EQ(SharedChecks::pointList({}), "[]");
}

TEST(PathsCheckReadings, PointsAgreeOnlyWhenCloserThanFiveHundredths) {
    const std::vector<PathPoint> base = {{100, 200}, {200, 100}};
    struct Case {
        std::vector<PathPoint> other;
        bool agree;
    };
    // A point may be 0.049 off and agree, in x or in y; 0.051 is too far. The last two cases have
    // one point too few and one too many, and fail although the points they share are equal.
    for (const Case& c : {Case{{{100.049, 200}, {200, 99.951}}, true}, Case{{{100.051, 200}, {200, 100}}, false},
                          Case{{{100, 200}, {200, 100.06}}, false}, Case{{{100, 200}}, false},
                          Case{{{100, 200}, {200, 100}, {0, 0}}, false}})
        EXPECT_EQ(SharedChecks::pointsAgree(base, c.other), c.agree) << SharedChecks::pointList(c.other);
    // Two empty lists agree, so a caller that needs points must check for them separately.
    EXPECT_TRUE(SharedChecks::pointsAgree({}, {}));
}

TEST(PathsCheckOrder, TheScriptAndTheAreaRunInTheirPositions) {
    // The return type is written out because the two returns, a pointer and nullptr, would not
    // deduce to one type. The result points into the list that fullOrder() gives, so that list has
    // to outlast the call.
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    // Asserted, not expected, because the lines below read through the pointer and a missing
    // position gives null.
    ASSERT_NE(at(30), nullptr);
    EXPECT_EQ(at(30)->entry, "SelfTest::paths129");
    // The name alone could be right with another function behind it, so the address is compared as
    // well.
    EXPECT_EQ(at(30)->area, SelfTest::paths129);
    ASSERT_NE(at(115), nullptr);
    EXPECT_EQ(at(115)->entry, "SharedChecks::paths");
    EXPECT_EQ(at(115)->area, SharedChecks::paths);
}

} // namespace
} // namespace vintor
