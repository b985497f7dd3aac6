// The third audit's findings 97, 125, 131, 135, 145 and 150, the last parts
// left open: each line passes on the program as built and says what it
// measured; without windows only the checks that need none pass, and the area
// runs in its position.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Actions/ActionRecorder.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vintor::SelfTest {
// Runs one self-test area three ways and judges the lines it leaves in SelfTest::lines. With the
// real Qt driver the area is found by its entry name and its report, counters, exported file and
// restored settings are compared. With a driver that opens no window it is called directly, and
// the checks that depend on one must turn into failures. The last test finds the same function in
// the full run order. Both runs read the report through one helper that cuts away what stands
// before the section's title, and both depend on the fixture waiting for the work threads before
// it is taken down.
void audit176(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

class Audit176Run : public AppTests::ScriptReportTest {
protected:
    void TearDown() override {
        // The wait comes before the base class's teardown, so no job begun by the area is still
        // running when that starts.
        workThreads().waitForDone();
        AppTests::ScriptReportTest::TearDown();
    }
    // Searching backwards from position 0 can match only at the start, so the rest of a long line
    // is not searched.
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    // The lines after the section's title; none when the title is missing.
    static std::vector<std::string> sectionLines() {
        // The whole line must equal this title, application name and number included. A title that
        // differs in one character gives an empty list, which the size assertions in the tests
        // then report.
        const std::string title = "== Third audit: findings 97, 125, 131, 135, 145 and 150, the last parts left open (" +
                                  VintorFile::appName + " 1.75)";
        for (size_t i = 0; i < SelfTest::lines.size(); ++i)
            if (SelfTest::lines[i] == title)
                return std::vector<std::string>(SelfTest::lines.begin() + std::ptrdiff_t(i) + 1, SelfTest::lines.end());
        return {};
    }

    // As a member of the fixture it exists before the test body and is destroyed after TearDown,
    // so it still stands while the work threads finish.
    AppTests::UserStoreSandbox store;
};

TEST_F(Audit176Run, EveryFindingPassesOnTheProgramAsBuilt) {
    // Taken before the area runs, to be compared with the path found afterwards.
    const auto testPath = ActionStore::testPath;
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit176")(driver);
    const std::vector<std::string> said = sectionLines();
    // Each entry is the beginning of a line. Those ending in an open bracket and a word, such as
    // "(edge ", stop before a measured value, which is left free; the others hold the result too.
    const std::vector<std::string> leads = {
        "ok    131: Camera Raw's sharpening gives a cut-out's edge no light rim from the see-through pixels round it "
        "(edge ",
        "ok    145: Auto-Blend's masks cover each picture's own rectangle (a canvas-sized mask was held for each) (2400, "
        "2400)",
        "ok    97: Export Layers to Files trims each file to what shows of its layer, its mask too (to its pixels alone "
        "before) (1 made, 20 x 30)",
        "ok    135: an action stops at a step that changes nothing, and says so (played by hand it passed as done and "
        "went on) (FF808080, said true)",
        "ok    135 (a desktop check): Copy and Copy Merged are recorded into an action, though they change nothing in "
        "the picture (Edit/Copy, Edit/Copy Merged)",
        "      135's Image > Duplicate recorded and the busy cursor while an action plays need a hand; not checked here",
        "ok    150 (a desktop check): in a short window with an adjustment's Properties open, the colour square gives "
        "up height (down to 32) so the Layers list keeps more rows; the other tabs keep their height (Properties "
        "true, Color card ",
        "ok    125 (a desktop check): while vertical type is typed, its frame goes round its columns as drawn (it ran "
        "across, where the hidden typing box lays the text out) (frame ",
        "ok    125 (a desktop check): while typing, Ctrl+Shift+I and U are italic and underline, not Select > Inverse "
        "and Desaturate (by the app's events ",
    };
    // The loop below indexes the report by the number of leads, so a shorter report has to end the
    // test here.
    ASSERT_EQ(said.size(), leads.size());
    for (size_t i = 0; i < leads.size(); ++i) EXPECT_TRUE(starts(said[i], leads[i])) << said[i];
    // The lead for this line stops at the way the keys were sent. Its end is searched for
    // separately, so the text between may vary while the five results may not.
    EXPECT_NE(said[8].find("still typing true, italic true, underline true, selection kept true, picture as it was "
                           "true)"),
              std::string::npos)
        << said[8];
    // Nine lines but eight checks: the line at index 5 begins with spaces in place of ok or FAIL
    // and is not counted.
    EXPECT_EQ(SelfTest::checks, 8);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "export176" / "T_0000_Half.png"));
    EXPECT_EQ(ActionStore::testPath, testPath) << "the actions file is put back";
    EXPECT_FALSE(ActionRecorder::shared().recordingInto) << "recording has stopped";
    EXPECT_TRUE(windowsClosed());
}

class NoWindow176 : public QtCheckDriver {
public:
    // The empty handle is what the area gets for each picture it asks to show; the rest of the
    // driver stays the real one.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit176Run, WithoutWindowsOnlyTheChecksThatNeedNoneRun) {
    NoWindow176 none;
    SelfTest::audit176(none);
    const std::vector<std::string> said = sectionLines();
    // Finding 135 gives three lines with a window and a single failure without, so nine lines
    // become seven.
    ASSERT_EQ(said.size(), 7u);
    EXPECT_TRUE(starts(said[0], "ok    131: "));
    EXPECT_TRUE(starts(said[1], "ok    145: "));
    EXPECT_TRUE(starts(said[2], "ok    97: "));
    EXPECT_EQ(said[3], "FAIL  135: a picture to play an action on opens");
    EXPECT_EQ(said[4], "FAIL  150: a picture for the panels opens");
    // This check passes here too, so it measures the vertical frame without a shown window,
    // although its text calls it a desktop check.
    EXPECT_TRUE(starts(said[5], "ok    125 (a desktop check): while vertical type is typed"));
    EXPECT_EQ(said[6], "FAIL  125: a picture for the Type tool opens");
    // Four passes and three failures. The two checks of finding 135 have become one, which takes
    // the count from eight to seven.
    EXPECT_EQ(SelfTest::checks, 7);
    EXPECT_EQ(SelfTest::failures, 3);
}

TEST(Audit176Order, TheAreaRunsInItsPosition) {
    const SelfTest::Position* found = nullptr;
    // The loop does not stop at a match, so if two positions had this number the later one would
    // be judged.
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 77) found = &p;
    ASSERT_TRUE(found);
    EXPECT_EQ(found->entry, "SelfTest::audit176");
    // The name and the function are compared separately, since a position could carry the right
    // name and still call another area.
    EXPECT_EQ(found->area, SelfTest::audit176);
    EXPECT_TRUE(found->needs.empty());
}

} // namespace
} // namespace vintor
