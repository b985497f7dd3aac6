// The snapshot checks (shared and the release check) and the colour command
// checks against real windows, and the judgements the colour checks make.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Pixels/Lut3D.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// Declared by hand so that the order test below can compare its address with the one in the run
// order. The parameter list has to match the definition: another one would name a different
// overload and fail at link.
void snapshots134(CheckDriver& driver);
} // namespace vintor::SelfTest
namespace vintor::SharedChecks {
// These two are used by address as well: called directly with a driver that opens no window, and
// compared with their places in the run order.
void colourCommands(CheckDriver& driver);
void snapshots(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// Each test runs a script and then reads the report it left in SelfTest's shared lines, checks and
// failures. The store is declared before the driver, so it is destroyed after it and the driver
// never outlives the sandbox.
class SnapshotColourRuns : public AppTests::ScriptReportTest {
protected:
    // Asked after a script has run: an empty document list means that it closed each window it
    // opened.
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }

    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(SnapshotColourRuns, SharedSnapshotsTakeShowRenameAndDelete) {
    SelfTest::areaOf("SharedChecks::snapshots")(driver);
    // The report opens with an empty line and the section title, so checks start at index 2. Three
    // checks make five lines.
    const std::vector<std::string> expected = {
        "",
        "== Shared code: History snapshots and the History panel's rows (the same checks on every edition)",
        "ok    the first snapshot is the picture as it came, named after it (once); New Snapshot keeps the state shown "
        "as Snapshot 1, the history moves on; the rows as data: the snapshots, a line, the steps, the step shown "
        "marked ([true, true, true, true], 6 rows)",
        "ok    a click on a snapshot's row shows the picture as it was then (every step greyed), the line does "
        "nothing, a step's row goes to that step; New Snapshot by a name given (trimmed); the footer's buttons as "
        "data ([true, true, true, true, true, true])",
        "ok    New Document from the state shown: a picture of its own, named after the snapshot, as it was then; a "
        "snapshot renamed (an empty name or no such snapshot changes nothing); Delete takes the snapshot shown (the "
        "picture back to the step shown), then the step shown ([true, true, true, true])"};
    // The whole report is compared, so an added, missing or reordered line fails here as well as a
    // changed word.
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

class NoWindowDriver : public QtCheckDriver {
public:
    // Hands back an empty window handle and drops the picture, which puts a script on its path for
    // a window that did not open.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(SnapshotColourRuns, WithoutAWindowEachScriptIsOneFailedCheck) {
    NoWindowDriver none;
    struct Case {
        void (*script)(CheckDriver&);
        const char* failed;
    };
    for (Case c : {Case{SharedChecks::snapshots, "FAIL  a picture for snapshots opens"},
                   Case{SharedChecks::colourCommands, "FAIL  a picture for Replace Color opens"}}) {
        // Cleared for each script so that index 2 is its own first check. The failure count is
        // left to add up, which is why it is 2 after both.
        SelfTest::lines.clear();
        c.script(none);
        // Three lines are the blank, the title and one failed check, so the script stopped there
        // instead of going on without a window. The assertion also guards the index below.
        ASSERT_EQ(SelfTest::lines.size(), 3u) << c.failed;
        EXPECT_EQ(SelfTest::lines[2], c.failed);
    }
    EXPECT_EQ(SelfTest::failures, 2);
}

TEST_F(SnapshotColourRuns, ColourCommandsTurnMatchAndLoadATable) {
    SelfTest::areaOf("SharedChecks::colourCommands")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::lines[1],
              "== Shared code: Replace Color, Match Color and Load 3D LUT (the same checks on every edition)");
    // rfind with position 0 matches only at the start of the line. The text stops at the alpha
    // digits FF, so the resulting colour is left open while the alpha and the three answers before
    // it are fixed.
    EXPECT_EQ(SelfTest::lines[2].rfind("ok    Replace Color… opens its sheet, the colour to replace the foreground "
                                       "colour and the other settings as last used; OK turns the square's blue round "
                                       "the hue wheel (Hue 180), one step; the clear parts stay clear ([true, true, "
                                       "true], FF",
                                       0),
              0u)
        << SelfTest::lines[2];
    // Compared by its beginning too, as the colour may move by up to 3 in a channel and its digits
    // are therefore not fixed.
    EXPECT_EQ(SelfTest::lines[3].rfind("ok    Match Color's sources are the pictures open now; its sheet opens; OK "
                                       "with no source keeps the colours (within 3), one step, and it is no Last "
                                       "Filter ([true, true, true], FF",
                                       0),
              0u)
        << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::lines[4], "ok    Load 3D LUT… reads a .cube file and loads it into a Color Lookup, chosen "
                                  "(\"Loaded: swap-200\"); a file that is not a table is refused (2, Loaded: swap-200)");
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
    // The tables are gone again, and the foreground colour is the one the window had.
    EXPECT_FALSE(std::filesystem::exists(SelfTest::out / "swap-200.cube"));
    EXPECT_FALSE(std::filesystem::exists(SelfTest::out / "not-a-table-200.cube"));
}

TEST_F(SnapshotColourRuns, ColourCommandsPutTheForegroundBack) {
    // The script's window starts with the colours a new window has; a window
    // opened afterwards shows the same foreground.
    const CheckWindow before = driver.show(std::make_shared<Document>(20, 20));
    ASSERT_NE(driver.model(before), nullptr);
    // Copied as a number while the window is open, so the value can still be compared once that
    // window and its model are gone.
    const uint32_t kept = driver.model(before)->foreColour;
    // Closed before the script runs, so the script works in its own window and the later one is
    // opened afresh.
    driver.close(before);
    SelfTest::areaOf("SharedChecks::colourCommands")(driver);
    const CheckWindow after = driver.show(std::make_shared<Document>(20, 20));
    ASSERT_NE(driver.model(after), nullptr);
    EXPECT_EQ(driver.model(after)->foreColour, kept);
    driver.close(after);
}

TEST(ColourCommandJudging, MatchKeptAllowsThreeInEachColourOnly) {
    struct Case {
        uint32_t pixel;
        bool kept;
    };
    // Each case is measured against FF3060C0. 3363BD is off by +3, +3 and -3 and is kept, while
    // 34, 5C and C4 are each off by 4 in one colour and are not. The third pixel has alpha 00 and
    // is still kept, so a difference in alpha does not count.
    for (Case c : {Case{0xFF3060C0u, true}, Case{0xFF3363BDu, true}, Case{0x003060C0u, true},
                   Case{0xFF3460C0u, false}, Case{0xFF305CC0u, false}, Case{0xFF3060C4u, false}})
        EXPECT_EQ(SharedChecks::matchKept(c.pixel, 0xFF3060C0u), c.kept) << std::hex << c.pixel;
}

TEST(ColourCommandJudging, LookupLabelNamesTheLoadedTable) {
    Adjustment lookup("colorlookup");
    EXPECT_EQ(SharedChecks::lookupLabel(lookup), "No .cube file loaded");
    // A table of size 2 has 2 x 2 x 2 entries of three values each, hence 24 floats. Only the name
    // matters to the label, so the values can all be the same.
    lookup.lut = std::make_shared<Lut3D>("swap-200", 2, std::vector<float>(24, 0.5f));
    EXPECT_EQ(SharedChecks::lookupLabel(lookup), "Loaded: swap-200");
}

TEST(SnapshotColourOrder, TheScriptsAndTheAreaRunInTheirPositions) {
    // Gives the first position with the number, or null when there is none, so each use below
    // asserts the pointer before reading through it.
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    ASSERT_NE(at(35), nullptr);
    EXPECT_EQ(at(35)->entry, "SelfTest::snapshots134");
    // Name and function are compared separately, since an entry could carry the right name and
    // still run another function.
    EXPECT_EQ(at(35)->area, SelfTest::snapshots134);
    ASSERT_NE(at(119), nullptr);
    EXPECT_EQ(at(119)->entry, "SharedChecks::snapshots");
    EXPECT_EQ(at(119)->area, SharedChecks::snapshots);
    ASSERT_NE(at(126), nullptr);
    EXPECT_EQ(at(126)->entry, "SharedChecks::colourCommands");
    EXPECT_EQ(at(126)->area, SharedChecks::colourCommands);
    // The one position in this test whose runBy is checked as well: it has to hold 124.
    EXPECT_EQ(at(126)->runBy, 124);
}

class SnapshotsReleaseRun : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
};

TEST_F(SnapshotsReleaseRun, NineChecksPassAndTheWindowPictureIsWritten) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::snapshots134")(driver);
    // Goes through the lines before the counts are compared, so a failed check is reported with
    // its own text and not just as a wrong number.
    for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    EXPECT_EQ(SelfTest::checks, 9);
    EXPECT_EQ(SelfTest::failures, 0);
    // Nine checks after the blank line and the title make eleven lines. This has to hold before
    // the fixed indices up to 10 are read.
    ASSERT_EQ(SelfTest::lines.size(), 11u);
    EXPECT_EQ(SelfTest::lines[4], "ok    clicking a snapshot shows the picture as it was then; the steps stay, greyed "
                                  "(FFE5484D, steps 3, rows 6)");
    EXPECT_EQ(SelfTest::lines[6], "ok    a change made from a snapshot starts the steps again from it; Undo goes back "
                                  "to the snapshot (steps Snapshots.png | Fill Green; after undo FFFFFFFF)");
    EXPECT_EQ(SelfTest::lines[10], "ok    Delete with a step shown takes that step (and any after it) away (steps 3 to "
                                   "2, FF30A060)");
    // The script closes its window but leaves this picture in the output folder.
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "18a snapshots.png"));
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

} // namespace
} // namespace vintor
