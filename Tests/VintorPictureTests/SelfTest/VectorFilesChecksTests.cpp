// The shared PDF and SVG script against real windows, with no window for its
// SVG, and the driver's PDF pages and opened pictures it stands on.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// The driver is a member, so each test starts with a new one; the test without the SVG's window
// brings its own instead.
class VectorFilesRuns : public AppTests::ScriptReportTest {
protected:
    // The fixture's folder, where the tests write their PDF and look for files the script may have
    // left behind.
    fs::path out() const { return folder.path().toStdString(); }
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(VectorFilesRuns, ThreeLinesPassAndTheWindowsAndFilesGo) {
    SelfTest::areaOf("SharedChecks::vectorFiles203")(driver);
    // A blank line, the heading and three checks; the assertion guards the fixed indexes used
    // below.
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: PDF and SVG opened and placed (the same checks on every edition)");
    for (size_t i = 2; i < SelfTest::lines.size(); ++i)
        EXPECT_EQ(SelfTest::lines[i].rfind("ok    ", 0), 0u) << SelfTest::lines[i];
    // The page is 144 x 72 points, and at 144 pixels per inch each point takes two pixels: 144 x
    // 144 / 72 = 288 wide and 72 x 144 / 72 = 144 high.
    EXPECT_NE(SelfTest::lines[2].find("never saved (pages-203-2 288 x 144 at 144)"), std::string::npos)
        << SelfTest::lines[2];
    EXPECT_NE(SelfTest::lines[3].find("([true, true, true])"), std::string::npos) << SelfTest::lines[3];
    EXPECT_NE(SelfTest::lines[4].find("([true, true, true, true])"), std::string::npos) << SelfTest::lines[4];
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    // The script writes its PDF and SVG into the folder and must take both away again.
    EXPECT_FALSE(fs::exists(out() / "pages-203.pdf"));
    EXPECT_FALSE(fs::exists(out() / "halves-203.svg"));
}

class NoOpenedWindow : public QtCheckDriver {
public:
    // Only pictures shown as opened files lose their window; show is not overridden, so ordinary
    // pictures still get theirs.
    CheckWindow showOpened(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(VectorFilesRuns, WithoutTheSvgsWindowItsPlacingIsOneFailedLine) {
    NoOpenedWindow none;
    SelfTest::areaOf("SharedChecks::vectorFiles203")(none);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::lines[2].rfind("ok    ", 0), 0u) << SelfTest::lines[2];
    EXPECT_EQ(SelfTest::lines[3].rfind("FAIL  ", 0), 0u) << SelfTest::lines[3];
    // The SVG did not open; the PDF was still placed in its page's window.
    EXPECT_NE(SelfTest::lines[3].find("([true, false, true])"), std::string::npos) << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::lines[4], "FAIL  a picture to place the SVG in opens");
    // Both failures come from the one lost window: the SVG that did not open, and the picture it
    // was to be placed in.
    EXPECT_EQ(SelfTest::failures, 2);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(VectorFilesRuns, TheDriverOpensPdfPagesInTheOrderAskedEachOnTheScreen) {
    const fs::path pdf = out() / "two.pdf";
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the driver opens it.
    std::ofstream(pdf, std::ios::binary) << SharedChecks::pdf203();
    // Pages are asked for from zero but named from one, so {1, 0} gives two-2 and then two-1. At
    // 72 pixels per inch a point is one pixel, which makes the widths 144 and 200 the pages' own
    // sizes in points.
    const std::vector<CheckWindow> windows = driver.openPdfPages(pdf, {1, 0}, 72);
    ASSERT_EQ(windows.size(), 2u);
    const std::vector<std::string> names = {"two-2", "two-1"};
    const std::vector<int64_t> widths = {144, 200};
    for (size_t i = 0; i < windows.size(); ++i) {
        PictureWindowModel* model = driver.model(windows[i]);
        // Stops at a window without a model, because the lines below read through the pointer.
        ASSERT_NE(model, nullptr) << i;
        EXPECT_EQ(model->doc().name, names[i]);
        EXPECT_EQ(model->doc().width(), widths[i]);
        EXPECT_TRUE(model->doc().history().modified()) << "a page opened is never saved";
        EXPECT_TRUE(SelfTest::onScreen(QtCheckDriver::widgets(windows[i]).window)) << i;
    }
    EXPECT_TRUE(driver.waitForBusySheets(0));
    for (const CheckWindow& window : windows) driver.close(window);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(VectorFilesRuns, TheDriverShowsAPictureAsOpenedOnTheScreen) {
    // A null picture gives an expired handle and opens nothing.
    EXPECT_TRUE(driver.showOpened(nullptr).expired());
    const std::shared_ptr<Document> picture = SharedChecks::layered(60, 40);
    const CheckWindow window = driver.showOpened(picture);
    PictureWindowModel* model = driver.model(window);
    ASSERT_NE(model, nullptr);
    // Compares addresses: the window must hold this very document and not a copy of it.
    EXPECT_EQ(&model->doc(), picture.get());
    ASSERT_NE(QtCheckDriver::document(window), nullptr);
    EXPECT_TRUE(QtCheckDriver::document(window)->edited()) << "shown as an opened file is, counting as edited";
    EXPECT_TRUE(SelfTest::onScreen(QtCheckDriver::widgets(window).window));
    driver.close(window);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

} // namespace
} // namespace vintor
