// The Settings window and the Export As sheet held against their shared data:
// both areas pass on the program as built, in their positions, and end with
// one failing line where their window is missing.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vintor {
namespace {

class SettingsExportRun : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
};

// No window ever comes.
class NoPictureWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(SettingsExportRun, TheSettingsAreaPassesAndPutsTheSettingsBack) {
    Prefs::set("cursor.precise", 1);
    Prefs::set("raw.window", 0);
    Prefs::set("jpeg", 250);
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::settingsAsData191")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_TRUE(SelfTest::lines[1].starts_with("== Settings as data (")) << SelfTest::lines[1];
    for (std::size_t i = 2; i < SelfTest::lines.size(); ++i)
        EXPECT_TRUE(SelfTest::lines[i].starts_with("ok    ")) << SelfTest::lines[i];
    EXPECT_EQ(Prefs::get("cursor.precise", 0), 1);
    EXPECT_EQ(Prefs::get("raw.window", 1), 0);
    // A quality out of range comes back as the nearest one allowed.
    EXPECT_EQ(Prefs::get("jpeg", 92), 100);
    EXPECT_EQ(PreferencesWindow::shown, nullptr);
}

TEST_F(SettingsExportRun, TheExportAreaPassesAndClosesItsPicture) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::exportSheet191")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "ok    the sheet shows the shared job: a height of 150 makes it 200 × 150 at 50%; "
                                  "JPEG shows its quality, PNG none");
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());

    SelfTest::lines.clear();
    NoPictureWindow none;
    SelfTest::areaOf("SelfTest::exportSheet191")(none);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture opens");
}

} // namespace
} // namespace vintor
