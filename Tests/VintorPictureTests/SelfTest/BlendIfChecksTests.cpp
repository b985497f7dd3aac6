// The Blend If sliders' shared check: its report, line by line, and its place
// in the run.

#include "ScriptReport.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
// Runs the Blend If area with the real driver and compares its report in full, then looks for the
// same function in the run order. The report is compared twice, once as the lines held in memory
// and once as read back from the file, so both must agree to the letter.
void blendIf(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class BlendIfChecksRun : public AppTests::ScriptReportTest {};

TEST_F(BlendIfChecksRun, ThreeChecksPassAndSayWhatTheyHeld) {
    QtCheckDriver driver;
    SelfTest::areaOf("SharedChecks::blendIf")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Shared code: Blend If's sliders (the same checks on every edition)",
        "ok    Blend If's values across a bar 340 points wide (8 points in from each side), the numbers and the two "
        "whole sliders shown ([true, true])",
        "ok    a press 13 points (times touchReach) from a slider takes it, one 15 away none; with Alt a whole slider "
        "splits, the half on the press's side taken ([true, true, true, true], reach 1.0)",
        "ok    split sliders: each half moved alone, the numbers \"10 / 60\" and \"150 / 200\" and four half marks; "
        "black kept below white; the whole slider moved again; on a tie the slider that can move that way ([true, "
        "true, true, true, true, true, true])"};
    // The measured values in brackets are part of the comparison, so a changed wording or result
    // fails here even when the check itself still passes.
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(reportFile(), expected);
    // Five lines are expected, but the blank one and the title are not checks.
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);
}

TEST(BlendIfChecksOrder, TheScriptRunsInItsPosition) {
    const SelfTest::Position* at = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 120) at = &p;
    // The pointer is used below, so a run order without this number has to end the test.
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->entry, "SharedChecks::blendIf");
    EXPECT_EQ(at->area, SharedChecks::blendIf);
    EXPECT_EQ(at->runBy, 0);
}

} // namespace
} // namespace vintor
