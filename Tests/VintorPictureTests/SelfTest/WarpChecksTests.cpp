// The warp checks on real windows: the shared script through the sessions
// and the release check through the sheets' hooks, each leaving no picture,
// session, sheet or hook behind.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/WarpSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace vintor {
namespace {

// Each test runs one registered area of checks with `driver`, then judges it by what it left in
// the static counters and lines of SelfTest.
class WarpScripts : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;

    // With position 0, rfind looks at the start of the line only, so this is a prefix test. `from`
    // skips the leading lines that are not check results; the tests pass 2.
    void expectAllPassed(size_t from) const {
        for (size_t i = from; i < SelfTest::lines.size(); ++i)
            EXPECT_EQ(SelfTest::lines[i].rfind("ok    ", 0), 0u) << SelfTest::lines[i];
    }
    static void expectNothingLeft() {
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
        // An expired weak pointer means that no owner of the session remains, so a reference kept
        // somewhere fails here even when the list of documents is empty.
        EXPECT_TRUE(WarpSession::open.expired());
        EXPECT_FALSE(WarpSheet::current);
    }
};

TEST_F(WarpScripts, TheSharedScriptWritesElevenPassingChecks) {
    SelfTest::areaOf("SharedChecks::warp")(driver);
    expectNothingLeft();
    EXPECT_EQ(SelfTest::checks, 11);
    EXPECT_EQ(SelfTest::failures, 0);
    // Two leading lines and 11 checks make 13. It is an ASSERT because the lines below are read by
    // index.
    ASSERT_EQ(SelfTest::lines.size(), 13u);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: Puppet Warp and Perspective Warp (the same checks on every edition)");
    EXPECT_EQ(SelfTest::lines[2], "ok    the menus as data have Edit › Puppet Warp and Edit › Perspective Warp (Edit > "
                                  "Puppet Warp; Edit > Perspective Warp)");
    EXPECT_EQ(SelfTest::lines[8],
              "ok    Edit › Perspective Warp opens a session in Layout with the platform's stage on it, the plane on the "
              "layer's contents (100,100 300,100 300,200 100,200), the preview the copy; Layout | Warp, and Straighten "
              "Verticals, Level Horizontals, Both offered once in Warp");
    expectAllPassed(2);
}

TEST_F(WarpScripts, TheReleaseCheckBendsRaisesAndSquaresThroughTheSheets) {
    SelfTest::areaOf("SelfTest::warps128")(driver);
    expectNothingLeft();
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    // Upright sides share an x (95 and 305) and level edges share a y (105 and 195), so the four
    // corners form a true rectangle.
    EXPECT_EQ(SelfTest::lines[4], "ok    Perspective Warp's Straighten and Level make the plane's sides upright and its "
                                  "edges level (95,105 305,105 305,195 95,195)");
    expectAllPassed(2);
    // Only the presence of the two pictures is checked, not what they show.
    const std::filesystem::path out = folder.path().toStdString();
    EXPECT_TRUE(std::filesystem::exists(out / "15a puppet warp.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "15b perspective warp.png"));
}

} // namespace
} // namespace vintor
