// The shared smart selection script on real windows: what it writes whatever
// the engine finds, the played-back numbers it leaves cleared, and the
// driver's answers for a window that has gone.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

namespace vintor {
namespace {

class SmartSelectScript : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(SmartSelectScript, WritesItsNineChecksAndLeavesNoWindowOrQueueBehind) {
    NumberDialog::replay = std::vector<double>{1, 2, 3};
    SelfTest::areaOf("SharedChecks::smartSelect")(driver);
    EXPECT_FALSE(NumberDialog::replay);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    ASSERT_EQ(SelfTest::lines.size(), 11u);
    EXPECT_EQ(SelfTest::checks, 9);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: Sky, Focus Area, Smooth and Content-Aware Scale (the same checks on "
                                  "every edition)");
    // What holds whatever the engine finds: the menus, the commands built here,
    // the refusal in Quick Mask and the jagged selection's undo.
    EXPECT_EQ(SelfTest::lines[2],
              "ok    the menus as data have Select › Sky, Select › Focus Area…, Select › Modify › Smooth… and Edit › "
              "Content-Aware Scale… (Edit > Content-Aware Scale…; Select > Sky; Select > Focus Area…; Select > "
              "Modify > Smooth…)");
    const std::string answers = SelfTest::lines[3];
    EXPECT_EQ(answers.find("selectSky:,", answers.find("; not: ")), std::string::npos) << answers;
    EXPECT_EQ(answers.find("focusArea:,", answers.find("; not: ")), std::string::npos) << answers;
    EXPECT_EQ(SelfTest::lines[5], "ok    Undo takes the sky's selection away; in Quick Mask, Select › Sky is not tried "
                                  "(Q first) ([true, true])");
    EXPECT_EQ(SelfTest::lines[8], "ok    Undo gives the jagged selection back as it was");
}

TEST_F(SmartSelectScript, TheDriverAnswersOnlyForAWindowThatIsThere) {
    const CheckWindow window = driver.show(std::make_shared<Document>(40, 30));
    ASSERT_FALSE(window.expired());
    EXPECT_TRUE(driver.answers(window, "selectSky:"));
    EXPECT_TRUE(driver.answers(window, "removeBackground:"));
    EXPECT_FALSE(driver.answers(window, "noSuchCommand:"));
    driver.replayNumbers(std::vector<double>{4});
    ASSERT_TRUE(NumberDialog::replay);
    EXPECT_EQ(*NumberDialog::replay, std::vector<double>{4});
    driver.replayNumbers(std::nullopt);
    EXPECT_FALSE(NumberDialog::replay);
    driver.close(window);
    EXPECT_FALSE(driver.answers(window, "selectSky:"));
}

} // namespace
} // namespace vintor
