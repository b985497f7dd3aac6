// The Settings window, the Export As sheet and the Keyboard Shortcuts window
// held against their shared data: the areas pass on the program as built, in
// their positions, and end with one failing line where their window is
// missing; a menu bar item that lost or changed its key fails the menu keys.
// The view and files area reads the default backdrop back from emptied
// settings and leaves the run's own settings as they were.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"
#include "VintorPicture/Window/PreferencesWindow.hpp"

#include <QAction>
#include <QKeySequence>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
namespace {

class SettingsExportRun : public AppTests::ScriptReportTest {
protected:
    bool hasLine(const std::string& line) const {
        return std::find(SelfTest::lines.begin(), SelfTest::lines.end(), line) != SelfTest::lines.end();
    }

    AppTests::UserStoreSandbox store;
};

const std::string keysLine = "the menus' keys as data are the menu bar's, menu by menu (";

// File > Save in each window's menu bar given another key (none: no key) as the window comes up.
class SaveKeyDriver : public QtCheckDriver {
public:
    explicit SaveKeyDriver(QKeySequence key) : key(std::move(key)) {}
    CheckWindow show(std::shared_ptr<Document> picture) override {
        const CheckWindow window = QtCheckDriver::show(std::move(picture));
        QAction* save = SelfTest::menuItem(QtCheckDriver::widgets(window).window, {"File", "Save"});
        found = found || save;
        if (save) save->setShortcut(key);
        return window;
    }
    QKeySequence key;
    bool found = false;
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

TEST_F(SettingsExportRun, TheViewAndFilesAreaReadsTheDefaultBackdropBackThenPutsTheRunsSettingsBack) {
    // As the run has them: the settings in memory.
    const std::vector<std::string> arguments = SelfCheck::arguments();
    SelfCheck::setArguments({"vintorcraft-picture", "--shot"});
    UserDefaults::keepInMemory(true);
    UserDefaults::resetStandardForTesting();
    Prefs::set("view.backdrop", 2);
    Prefs::set("history.steps", 40);
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::viewAndFiles")(driver);
    const std::optional<double> backdrop = UserDefaults::standard().number("view.backdrop");
    const std::optional<double> steps = UserDefaults::standard().number("history.steps");
    UserDefaults::resetStandardForTesting();
    UserDefaults::keepInMemory(false);
    SelfCheck::setArguments(arguments);
    EXPECT_EQ(SelfTest::failures, 0) << testing::PrintToString(SelfTest::lines);
    EXPECT_TRUE(hasLine("ok    (the self-test keeps its settings to itself)"));
    EXPECT_EQ(backdrop, 2);
    EXPECT_EQ(steps, 40);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(SettingsExportRun, TheShortcutsAreaPassesOnTheMenuBarAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::shortcutsAsData191")(driver);
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0) << testing::PrintToString(SelfTest::lines);
    EXPECT_TRUE(std::any_of(SelfTest::lines.begin(), SelfTest::lines.end(),
                            [](const std::string& line) { return line.starts_with("ok    " + keysLine); }));
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(SettingsExportRun, AMenuItemThatLostOrChangedItsKeyFailsTheMenuKeys) {
    struct Case {
        QKeySequence key;
        std::string extra;
    };
    for (const Case& c : {Case{QKeySequence(), ""}, Case{QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F12), "Ctrl+Alt+F12"}}) {
        SCOPED_TRACE(c.extra);
        SelfTest::lines.clear();
        SelfTest::checks = 0;
        SelfTest::failures = 0;
        SaveKeyDriver driver(c.key);
        SelfTest::areaOf("SelfTest::shortcutsAsData191")(driver);
        ASSERT_TRUE(driver.found);
        EXPECT_EQ(SelfTest::checks, 3);
        EXPECT_EQ(SelfTest::failures, 1) << testing::PrintToString(SelfTest::lines);
        EXPECT_TRUE(std::any_of(SelfTest::lines.begin(), SelfTest::lines.end(),
                                [](const std::string& line) { return line.starts_with("FAIL  " + keysLine); }));
        EXPECT_TRUE(hasLine("      as data, not in the menu bar: File | Ctrl+S | Save"));
        EXPECT_EQ(hasLine("      in the menu bar only: File | " + c.extra + " | Save"), !c.extra.empty());
    }
}

} // namespace
} // namespace vintor
