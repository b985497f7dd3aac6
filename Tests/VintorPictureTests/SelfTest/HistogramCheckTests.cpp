// The Histogram page's self-check against a real window: all three checks
// pass, the window picture is written and nothing is left open.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"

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

} // namespace
} // namespace vintor
