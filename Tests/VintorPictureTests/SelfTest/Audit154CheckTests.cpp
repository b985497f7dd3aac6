// The third audit's majors 39 to 45: the area passes on the program as built,
// driving the real Batch window; without a picture window its last check
// fails; either way the user's actions and the actions file's place come back.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Dialogs/BatchSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Actions/ActionLibrary.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
namespace {

// Runs the area registered as SelfTest::audit154 with a real driver and with one that shows no
// window, then judges the report lines, the counters and the shared state left behind. SetUp swaps
// the process-wide action library and actions file path for known ones, so a test can tell whether
// the area put them back. Each test runs the area first, reads the static SelfTest results next
// and ends with expectPutBack. TearDown returns the earlier sets and path, because both outlive
// the fixture.
class Audit154Run : public AppTests::ScriptReportTest {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        // The batch's windows come with the document controller, as when the program starts.
        PictureDocumentController::shared();
        keptSets = ActionLibrary::shared().sets();
        keptPath = ActionStore::testPath;
        mine = std::make_shared<ActionSet>();
        mine->name = "Mine";
        mine->actions.push_back(std::make_shared<PictureAction>());
        ActionLibrary::shared().sets() = {mine};
        ActionLibrary::shared().choose(mine->actions[0]);
        ActionStore::testPath = std::filesystem::path(store.folder.path().toStdString()) / "mine.json";
    }
    void TearDown() override {
        ActionLibrary::shared().sets() = keptSets;
        ActionLibrary::shared().choose(std::monostate{});
        ActionStore::testPath = keptPath;
        AppTests::ScriptReportTest::TearDown();
    }
    // The user's tree, chosen row and file place as they were before the area ran.
    void expectPutBack() const {
        const std::vector<ActionSetPtr>& sets = ActionLibrary::shared().sets();
        // The size is asserted first because sets[0] on an empty list would be undefined.
        ASSERT_EQ(sets.size(), 1u);
        // Compares pointers, so an equal copy of the set does not pass: the very object made in
        // SetUp has to be back.
        EXPECT_EQ(sets[0], mine);
        // The choice must hold an action again, not the empty std::monostate that TearDown sets.
        EXPECT_TRUE(std::holds_alternative<PictureActionPtr>(ActionLibrary::shared().chosen()));
        EXPECT_EQ(ActionStore::testPath, std::filesystem::path(store.folder.path().toStdString()) / "mine.json");
        EXPECT_FALSE(Batch::dialog);
    }
    // Searching backwards from position 0 can only match at the very start, so a prefix found
    // later in the line gives npos and false.
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

    AppTests::UserStoreSandbox store;
    std::vector<ActionSetPtr> keptSets;
    std::optional<std::filesystem::path> keptPath;
    ActionSetPtr mine;
};

TEST_F(Audit154Run, SixChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit154")(driver);
    // Nine lines are two leading ones, six checks at indexes 2 to 7 and a closing note at 8. The
    // indexes below rest on this count, so a mismatch ends the test here.
    ASSERT_EQ(SelfTest::lines.size(), 9u);
    EXPECT_EQ(SelfTest::lines[1], "== Third audit: majors 39-45, Batch and Actions (" + VintorFile::appName + " 1.53)");
    for (size_t i = 2; i < 8; ++i) EXPECT_TRUE(starts(SelfTest::lines[i], "ok    ")) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::lines[2], "ok    major 39: choosing another Set in the Batch window fills the Action list "
                                  "again, the first chosen (shown true, lists found true, now Three, Four, Five, "
                                  "chosen Three)");
    EXPECT_EQ(SelfTest::lines[3], "ok    majors 40 and 41: a batch into its own source folder works; with "
                                  "subfolders, a destination inside the source is left out of it, and made by the "
                                  "batch (same folder 2 done, 0 failed; with subfolders 4 done, 0 failed)");
    // Inverting takes each colour byte from FF and leaves alpha alone: 33 becomes CC, 66 becomes
    // 99 and 99 becomes 66.
    EXPECT_EQ(SelfTest::lines[7], "ok    major 44: a recorded Color Lookup with a loaded table plays it back (the "
                                  "colour inverted), not nothing (FF336699 became FFCC9966)");
    // The note starts with six spaces instead of ok or FAIL and is not counted, which is why nine
    // lines go with six checks.
    EXPECT_TRUE(starts(SelfTest::lines[8], "      major 45 ")) << SelfTest::lines[8];
    EXPECT_EQ(SelfTest::checks, 6);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(SelfTest::out / "audit3-batch" / "out" / "p1 out.png"));
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    expectPutBack();
}

class NoTallWindow : public QtCheckDriver {
public:
    // Returns an empty CheckWindow, the sign that no picture opened; everything else still comes
    // from QtCheckDriver.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit154Run, WithoutAPictureWindowTheStepsAreOneFailedLine) {
    NoTallWindow none;
    SelfTest::areaOf("SelfTest::audit154")(none);
    ASSERT_EQ(SelfTest::lines.size(), 6u);
    EXPECT_EQ(SelfTest::lines[5], "FAIL  a picture to play the steps on opens");
    EXPECT_EQ(SelfTest::checks, 4);
    EXPECT_EQ(SelfTest::failures, 1);
    expectPutBack();
}

} // namespace
} // namespace vintor
