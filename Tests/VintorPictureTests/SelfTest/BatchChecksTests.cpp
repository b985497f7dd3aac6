// The Batch checks against the real run and a real picture in front: every
// line passes and the log keeps each run's entry; without a window the area
// stops after its first line; a picture that is not in front again fails the
// log's line.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Actions/BatchRun.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vintor {
namespace {

// Runs the Batch area with three drivers and compares its report with what is left on disk. The
// real driver must give a report of passes, and the logs in the output folders must hold the
// entries of the runs. A driver that opens no window must stop the area before any batch starts,
// and one that denies being in front must fail a single line. The log is read after the area has
// returned, and a log that does not exist reads as empty text.
class BatchCheckRuns : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        // Matches do not overlap, as the search goes on after the end of each one: "aa" is counted
        // twice in "aaaa". The part must have at least one character, since its length is what
        // moves the search on.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }
    std::string log(const std::string& folder) const {
        // Binary reading leaves the bytes as they are in the file, so the curly quotes in the
        // searched text are compared byte for byte.
        std::ifstream in(SelfTest::out / folder / "Batch log.txt", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    AppTests::UserStoreSandbox store;
};

TEST_F(BatchCheckRuns, EveryLinePassesAndTheLogKeepsEachRun) {
    QtCheckDriver driver;
    SelfTest::areaOf("SharedChecks::batch")(driver);
    // The title is at index 1 and the checks begin at index 2, so eight lines mean the six checks
    // counted below. The ASSERT guards the fixed indexes that follow.
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: Batch (the same checks on every edition)");
    for (size_t i = 2; i < SelfTest::lines.size(); ++i)
        EXPECT_EQ(SelfTest::lines[i].substr(0, 6), "ok    ") << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::lines[2], "ok    Batch opens pictures, " + VintorFile::appName +
                                      " files (.vcpic and .vinpic) and raw files, not notes or PDFs; it saves as "
                                      "JPEG, PNG, TIFF, Photoshop or " +
                                      VintorFile::appName + " (." + VintorFile::fileExtension + ")");
    EXPECT_EQ(SelfTest::lines[3], "ok    Batch plays the action on each picture in the folder and saves it in the "
                                  "other, named by the rule (3 done: p1 done.png, p2 done.png, p3 done.png)");
    EXPECT_EQ(SelfTest::lines[6],
              "ok    Cancel stops the batch after the picture in hand, and the summary says so (1 done, 1 failed)");
    EXPECT_EQ(SelfTest::checks, 6);
    EXPECT_EQ(SelfTest::failures, 0);
    // Three runs into one folder, each failing on bad.png: three entries, none written over.
    EXPECT_EQ(count(log("batch 195 out"), "Batch \u201CInvert and halve\u201D on "), 3u);
    // The summary in the report could say stopped while the log did not, so the log is searched as
    // well.
    EXPECT_EQ(count(log("batch 195 stopped"), ", stopped."), 1u);
    // The run on the empty folder must not leave a log.
    EXPECT_FALSE(std::filesystem::exists(SelfTest::out / "batch 195 empty" / "Batch log.txt"));
    // Neither of these belongs to an object, so one left set would still be there for the next
    // batch in this process.
    EXPECT_FALSE(Batch::afterEach);
    EXPECT_FALSE(Batch::note);
    EXPECT_TRUE(windowsClosed());
}

class NoBatchWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(BatchCheckRuns, WithoutAWindowNoBatchRuns) {
    NoBatchWindowDriver none;
    SelfTest::areaOf("SharedChecks::batch")(none);
    // The second check fails for want of a window and the area returns, so the report ends four
    // lines earlier than in a full run.
    ASSERT_EQ(SelfTest::lines.size(), 4u);
    EXPECT_EQ(SelfTest::lines[2].substr(0, 6), "ok    ") << SelfTest::lines[2];
    EXPECT_EQ(SelfTest::lines[3], "FAIL  a picture to begin on opens");
    EXPECT_EQ(SelfTest::failures, 1);
    // No log in the first output folder shows that no batch was begun, which the report alone
    // would not prove.
    EXPECT_FALSE(std::filesystem::exists(SelfTest::out / "batch 195 out" / "Batch log.txt"));
}

// As if the run left another window in front.
class NotFrontDriver : public QtCheckDriver {
public:
    // Windows still open as usual; only the answer to this question is changed, so the batches
    // themselves run to the end.
    bool isFront(const CheckWindow&) override { return false; }
};

TEST_F(BatchCheckRuns, APictureNotInFrontAgainFailsTheLogLine) {
    NotFrontDriver driver;
    SelfTest::areaOf("SharedChecks::batch")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    // This line joins two conditions, the log and the picture in front. The driver breaks the
    // second, and that is enough to fail the whole line.
    EXPECT_EQ(SelfTest::lines[4], "FAIL  a picture that cannot be opened is written in Batch log.txt and the rest "
                                  "carry on; the picture in front at the start is in front again");
    // One failure in a report of full length shows that the later checks still ran.
    EXPECT_EQ(SelfTest::failures, 1);
    // The failed check must not keep the area from closing its windows.
    EXPECT_TRUE(windowsClosed());
}

} // namespace
} // namespace vintor
