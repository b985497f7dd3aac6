// The third audit's minors 136 to 138: the area's place in the run; a file of
// mode 0 shut to the thread while the permissions are obeyed, whoever runs
// the test; the area passing on the program as built; without picture windows
// its window checks failing; either way the actions file's place, its state,
// what the Actions panel tells of it and the Timeline setting come back.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/Audit170Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Actions/ActionsFile.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace vintor::SelfTest {
// Checks the audit170 area from three sides: its entry in the run order, the PermissionsObeyed
// guard, and whole runs with and without picture windows. This declaration lets the order test
// compare the registered function itself and not just its name. For the whole runs, the fixture
// points the actions file at a path where nothing exists and sets the Timeline to a known value.
// After each run expectPutBack verifies both, and TearDown restores what was there before the
// test.
void audit170(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

namespace fs = std::filesystem;

TEST(Audit170Order, TheAreaRunsInItsPosition) {
    // Stays null when no entry has number 71, and the assertion below then stops the test before
    // the pointer is read.
    const SelfTest::Position* found = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 71) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entry, "SelfTest::audit170");
    EXPECT_EQ(found->area, SelfTest::audit170);
    EXPECT_TRUE(found->needs.empty());
}

// Tries a real open instead of reading the mode bits, so the answer includes any privilege that
// lets the thread past them. Zero is a valid descriptor, hence the comparison with >= 0, and an
// opened file is closed at once.
bool audit170Opens(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

TEST(PermissionsObeyed, AFileOfModeZeroIsShutWhileHeldAndAsBeforeAfterwards) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path file = fs::path(folder.path().toStdString()) / "shut";
    // The stream is a temporary, so the text is written and the file closed before the next line
    // takes all permissions away.
    std::ofstream(file) << "kept";
    fs::permissions(file, fs::perms::none);
    // Measured, not assumed: root can normally open a file of mode 0 and an ordinary user cannot,
    // so before may be either value.
    const bool before = audit170Opens(file);
    {
        // The guard works for as long as this object lives; the inner block ends it before the
        // last comparison.
        const SelfTest::PermissionsObeyed obeyed;
        EXPECT_FALSE(audit170Opens(file));
        // Giving the owner read access must open the file again, which shows that the guard makes
        // the bits count and does not simply block every open.
        fs::permissions(file, fs::perms::owner_read);
        EXPECT_TRUE(audit170Opens(file)) << "the permission bits still let the owner read";
        // Back to mode 0, so that the last open meets the same permissions as the first and only
        // the guard's end can make a difference.
        fs::permissions(file, fs::perms::none);
    }
    EXPECT_EQ(audit170Opens(file), before);
}

class Audit170Run : public AppTests::ScriptReportTest {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        // The batch's windows come with the document controller, as when the program starts.
        PictureDocumentController::shared();
        keptPath = ActionStore::testPath;
        keptTimeline = Timeline::setting();
        mine = fs::path(store.folder.path().toStdString()) / "mine.json";
        // Must come before the load below, which would otherwise read the file set earlier.
        // Nothing creates mine.json, so the load finds no file.
        ActionStore::testPath = mine;
        ActionStore::unreadable = false;
        // Loading no file leaves nothing to tell.
        (void)ActionStore::load();
        // A known value to find again: the area may change the setting while it runs, but has to
        // leave it at off.
        Timeline::setSetting("off");
    }
    void TearDown() override {
        ActionStore::testPath = keptPath;
        ActionStore::unreadable = false;
        // The kept setting is optional, so having had no setting at all is restored as well.
        Timeline::setSetting(keptTimeline);
        AppTests::ScriptReportTest::TearDown();
    }
    void expectPutBack() const {
        EXPECT_EQ(ActionStore::testPath, mine);
        EXPECT_FALSE(ActionStore::unreadable);
        EXPECT_EQ(ActionStore::notice(), std::nullopt) << "the Actions panel tells of the check's own files";
        EXPECT_EQ(Timeline::setting(), std::optional<std::string>("off"));
        // The fixture only names this path and never creates the file, so its existence would mean
        // the area wrote there.
        EXPECT_FALSE(fs::exists(mine)) << "the actions file in use is never written";
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    }
    static std::string text(const fs::path& file) {
        // Binary mode and stream buffer iterators keep every byte, spaces and line ends included.
        // A file that cannot be opened gives an empty string, which fails the comparison with the
        // expected text.
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    AppTests::UserStoreSandbox store;
    std::optional<fs::path> keptPath;
    std::optional<std::string> keptTimeline;
    fs::path mine;
};

TEST_F(Audit170Run, FiveChecksAndTheNotePassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit170")(driver);
    // Two leading lines, five checks at indexes 2 to 6 and the uncounted note at 7 make eight.
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    EXPECT_EQ(SelfTest::lines[1], "== Third audit: minors 136, 137, 138 (" + VintorFile::appName + " 1.69)");
    EXPECT_EQ(SelfTest::lines[2], "ok    minor 136: actions.json that cannot be read at start is never written over; "
                                  "a wrong-shaped one opens, made whole (made whole true, unreadable, kept true)");
    EXPECT_EQ(SelfTest::lines[3], "ok    minor 136 (a desktop check): a file that is not an actions file is kept "
                                  "aside as actions.damaged and the app starts with an empty set (My Actions, kept "
                                  "aside true)");
    EXPECT_EQ(SelfTest::lines[4], "ok    minor 137: Batch keeps the suffix to the file's name, says in its log that "
                                  "a PDF was passed over, and shows the picture it began on again (1 done, safe name "
                                  "true, log names the PDF true, back on its picture true)");
    EXPECT_EQ(SelfTest::lines[5], "ok    minor 138: looking at another frame keeps Redo and leaves a saved picture "
                                  "saved; Align moves a layer in the shown frame only (redo kept true, saved true, "
                                  "frame 2 at 90, frame 1 at 10)");
    // The three figures belong together: the change to 0.50 went into frame 2, where it was made,
    // frame 1 kept 1.00, and the shown value is that of frame 1.
    EXPECT_EQ(SelfTest::lines[6], "ok    minor 138 (a desktop check): a change waiting to be recorded is recorded "
                                  "first, in the frame it was made in (step Layer Opacity; frame 2 0.50, frame 1 "
                                  "1.00, shown 1.00)");
    EXPECT_EQ(SelfTest::lines[7], "      minor 137 (the Batch window refusing a suffix with / or :) and 138 (Free "
                                  "Transform in every frame) need the dialog or a hand; not checked here");
    EXPECT_EQ(SelfTest::checks, 5);
    EXPECT_EQ(SelfTest::failures, 0);
    // The text must be unchanged, so the damaged file was kept aside as it was and not rewritten.
    EXPECT_EQ(text(SelfTest::out / "actions-170.damaged"), "not an actions file");
    EXPECT_TRUE(fs::is_regular_file(SelfTest::out / "batch170-out" / "one-a_b_c.png"));
    // The PDF that was passed over must still lie in the source folder after the batch.
    EXPECT_TRUE(fs::is_regular_file(SelfTest::out / "batch170-in" / "two.pdf"));
    expectPutBack();
}

class Audit170NoWindow : public QtCheckDriver {
public:
    // An empty window fails the three checks that need a picture; the two on the actions file do
    // not depend on it.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit170Run, WithoutPictureWindowsTheBatchAndFrameChecksFail) {
    Audit170NoWindow none;
    SelfTest::areaOf("SelfTest::audit170")(none);
    // Seven lines, as the closing note is not written here. All five checks still count, because
    // each one that needs a window reports its own failure.
    ASSERT_EQ(SelfTest::lines.size(), 7u);
    EXPECT_EQ(SelfTest::lines[4], "FAIL  minor 137: a picture to begin the batch on opens");
    EXPECT_EQ(SelfTest::lines[5], "FAIL  minor 138: a picture with frames opens");
    EXPECT_EQ(SelfTest::lines[6], "FAIL  minor 138: a picture with frames opens");
    EXPECT_EQ(SelfTest::checks, 5);
    EXPECT_EQ(SelfTest::failures, 3);
    // The failing path has to restore the same state as the passing one.
    expectPutBack();
}

} // namespace
} // namespace vintor
