// The Histogram page's self-check against a real window: all three checks
// pass, the window picture is written and nothing is left open; under a
// comma-decimal locale its numbers and the desktop's Histogram tab line read
// as they do in C.

#include "../Support/ScriptReport.hpp"
#include "CommaLocale.hpp"
#include "ReleaseHome.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"

#include <algorithm>
#include <filesystem>

namespace vintor {
namespace {

class HistogramCheckRun : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
};

TEST_F(HistogramCheckRun, CountsThePictureTheLayerAndFollowsAChange) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::histogram144")(driver);
    ASSERT_GE(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);
    for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    EXPECT_NE(SelfTest::lines[2].find("(ends 30000 and 30000, mean 127.50"), std::string::npos) << SelfTest::lines[2];
    EXPECT_NE(SelfTest::lines[3].find("layer: 200 pixels, 200 at 128"), std::string::npos) << SelfTest::lines[3];
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "18l histogram.png"));
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

// The C library's locale follows the environment's once Qt starts, as it
// does for a --shot run: the report's numbers must not.
TEST_F(HistogramCheckRun, TheNumbersAndTheTabsWordsKeepAPointUnderACommaLocale) {
    testlocale::CommaLocale comma;
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale here";
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::histogram144")(driver);
    ASSERT_GE(SelfTest::lines.size(), 3u);
    EXPECT_NE(SelfTest::lines[2].find(", mean 127.50, std 127.50,"), std::string::npos) << SelfTest::lines[2];

    SelfTest::lines.clear();
    // The version line reads the build's version as the application sets it up.
    PictureRelease::bundleVersion = "2.03";
    ReleaseApp::configure("Vintorcraft Picture", "2.03", "com.vintorcraft.picture", "", folder.path().toStdString(),
                          false);
    SelfTest::areaOf("SelfTest::desktopSide200")(driver);
    AppTests::unconfigureRelease();
    PictureRelease::bundleVersion.clear();
    const auto tab = std::ranges::find_if(SelfTest::lines, [](const std::string& line) {
        return line.find("the Histogram tab shows the shared counts") != std::string::npos;
    });
    ASSERT_NE(tab, SelfTest::lines.end());
    EXPECT_EQ(tab->rfind("ok    ", 0), 0u) << *tab;
}

} // namespace
} // namespace vintor
