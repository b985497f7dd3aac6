// The artboard check script run against real windows: the report it writes
// when the feature works, what it writes when the export writes nothing or no
// window opens, and what it leaves behind.

#include "ScriptReport.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/ArtboardChecks.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vintor {
namespace {

namespace fs = std::filesystem;

const std::string boardsSectionTitle = "== Shared code: artboards (the same checks on every edition)";
// Ends at an open bracket because the results are added by each test, which lets the same text
// serve both an ok line and a FAIL line.
const std::string boardsFirstText =
    "New Artboard asks the next free name and the canvas's size (see-through over layers); Artboard from Layers puts "
    "the square in a board round it, one step, undone; New Artboard places boards side by side, the canvas growing, "
    "one step, undone (";
const std::string boardsSecondText =
    "a board's size must be whole numbers from 1 to 30,000; Artboards to Files writes each board alone at its own "
    "size, two of one name numbered; the words a board is drawn with (";

// Returns an empty handle and never passes the picture on, so no window is made for it.
class NoWindowBoardsDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

// Counts the call and writes nothing, which lets a test tell an export that did nothing from one
// that was never asked for.
class NoBoardExportDriver : public QtCheckDriver {
public:
    void exportArtboards(const CheckWindow&, const fs::path&) override { ++exports; }
    int exports = 0;
};

using ArtboardsScript = AppTests::ExportScriptTest;

TEST_F(ArtboardsScript, PassesOnTheRealFeatureAndLeavesNothingBehind) {
    QtCheckDriver driver;
    SelfTest::areaOf("SharedChecks::artboards201")(driver);
    // The report opens with an empty line and the section title. Two boards share the name Phone,
    // so one file is numbered, and "Phone (2).png" is listed before "Phone.png", as a space sorts
    // before a full stop.
    const std::vector<std::string> expected = {
        "", boardsSectionTitle, "ok    " + boardsFirstText + "[true, true, true, true, true, true, true])",
        "ok    " + boardsSecondText +
            "[true, true, true], [\"Shared checks_Phone (2).png\", \"Shared checks_Phone.png\"])"};
    EXPECT_EQ(SelfTest::lines, expected);
    // The file on disk must hold the same lines as the list in memory.
    EXPECT_EQ(reportFile(), expected);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_FALSE(fs::exists(SelfTest::out / "artboards201"));
    // The script exports during its run, yet the last folder must still be the fixture's own
    // afterwards.
    EXPECT_EQ(LayerExport::lastFolder(), folder.path().toStdString());
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(ArtboardsScript, AnExportThatWritesNothingFailsTheSecondCheckOnly) {
    NoBoardExportDriver driver;
    SelfTest::areaOf("SharedChecks::artboards201")(driver);
    EXPECT_EQ(driver.exports, 1);
    // Fatal, since the lines below index up to 3.
    ASSERT_EQ(SelfTest::lines.size(), 4u);
    EXPECT_EQ(SelfTest::lines[2].substr(0, 6), "ok    ");
    // Only the middle result turns false and the list of files is empty; the board size and
    // wording results do not need the export. One false result is enough to fail the whole line.
    EXPECT_EQ(SelfTest::lines[3], "FAIL  " + boardsSecondText + "[true, false, true], [])");
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST_F(ArtboardsScript, AWindowThatDoesNotOpenGivesOneFailure) {
    NoWindowBoardsDriver driver;
    SelfTest::areaOf("SharedChecks::artboards201")(driver);
    // The script stops at the missing window, so the two board checks leave no lines and the count
    // is one failure, not three.
    EXPECT_EQ(SelfTest::lines,
              (std::vector<std::string>{"", boardsSectionTitle, "FAIL  a picture for artboards opens"}));
    EXPECT_EQ(SelfTest::failures, 1);
    // The last folder must be the fixture's on this early way out too.
    EXPECT_EQ(LayerExport::lastFolder(), folder.path().toStdString());
}

} // namespace
} // namespace vintor
