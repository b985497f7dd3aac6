// The check of the product's name and its native files: what it reads from
// GIO's answers and how it writes opacities, then the area on the program as
// built, staging its own install, leaving its files in the report folder.

#include "../Support/ReleaseHome.hpp"
#include "../Support/ScriptReport.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/Vintorcraft151Check.hpp"
#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/StartWindow.hpp"
#include "VintorRelease/Release.hpp"

#include <QGuiApplication>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vintor {
namespace {

namespace V = SelfTest::Vintorcraft151;

TEST(Vintorcraft151, ReadsTheContentTypeGioGives) {
    // The type ends before the line break, whether that is \n or \r\n. Output without the
    // attribute, or no output at all, gives an empty type and not an error.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"uri: file:///x/a.vcpic\nattributes:\n  standard::content-type: application/x-vintorcraft-vcpic\n",
         "application/x-vintorcraft-vcpic"},
        {"attributes:\n  standard::content-type: image/png\r\n", "image/png"},
        {"uri: file:///x/a\nattributes:\n", ""},
        {"", ""},
    };
    for (const auto& [output, type] : cases) EXPECT_EQ(V::contentType(output), type) << output;
}

TEST(Vintorcraft151, ReadsTheProgramsGioListsForAType) {
    struct Case {
        std::string output, defaultApp;
        std::vector<std::string> registered;
    };
    // Only the programs under "Registered applications" count: one.desktop is recommended as well
    // but listed once, and three.desktop, only recommended, is left out. A type without a default
    // gives an empty name. The curly quotes are part of the text being parsed.
    const std::vector<Case> cases = {
        {"Default application for \u201ca/b\u201d: one.desktop\nRegistered applications:\n\tone.desktop\n\ttwo.desktop\n"
         "Recommended applications:\n\tone.desktop\n",
         "one.desktop",
         {"one.desktop", "two.desktop"}},
        {"No default applications for \u201ca/b\u201d\nRegistered applications:\n\ttwo.desktop\n"
         "Recommended applications:\n\tthree.desktop\n",
         "",
         {"two.desktop"}},
        {"No default applications for \u201ca/b\u201d\nNo registered applications\nNo recommended applications\n", "", {}},
    };
    for (const Case& c : cases) {
        const V::TypeApps apps = V::typeApps(c.output);
        EXPECT_EQ(apps.defaultApp, c.defaultApp) << c.output;
        EXPECT_EQ(apps.registered, c.registered) << c.output;
    }
}

TEST(Vintorcraft151, WritesOpacitiesAsTheShortestNumberText) {
    // The text is the shortest that reads back as the same double, so 0.1 stays 0.1, while 191/255
    // needs all sixteen digits. Whole values keep their ".0".
    const std::vector<std::pair<double, std::string>> cases = {
        {0.75, "0.75"}, {1.0, "1.0"}, {0.0, "0.0"}, {0.7490196078431373, "0.7490196078431373"}, {0.1, "0.1"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(V::doubleText(value), text) << value;
}

// The program's identity as its start-up gives it, put back afterwards.
class Vintorcraft151Run : public AppTests::ScriptReportTest {
protected:
    // The version and the desktop file name belong to the whole process, so both are kept before
    // they are written over; later tests would otherwise run under this identity. The release data
    // goes below the report folder.
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        keptVersion = PictureRelease::bundleVersion;
        keptDesktopName = QGuiApplication::desktopFileName();
        PictureRelease::bundleVersion = VINTOR_VERSION;
        ReleaseApp::configure(PictureRelease::productName, VINTOR_VERSION, PictureRelease::bundleIdentifier,
                              PictureRelease::feedAddress, (SelfTest::out / "release data").string(), true);
        QGuiApplication::setDesktopFileName(PictureRelease::bundleIdentifier);
    }
    // Undoes the set-up from last to first, with the base fixture at the end. The start window may
    // have been left up by the area and may equally never have been made, hence the test for null.
    void TearDown() override {
        if (StartWindow::shown) StartWindow::shown->hide();
        QGuiApplication::setDesktopFileName(keptDesktopName);
        AppTests::unconfigureRelease();
        PictureRelease::bundleVersion = keptVersion;
        AppTests::ScriptReportTest::TearDown();
    }
    std::string keptVersion;
    QString keptDesktopName;
};

TEST_F(Vintorcraft151Run, SixteenChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::vintorcraft151")(driver);
    // A blank line, the heading and sixteen checks. It must stop the test on a mismatch, as the
    // loop below reads up to index 17 without looking at the size again.
    ASSERT_EQ(SelfTest::lines.size(), 18u);
    EXPECT_EQ(SelfTest::lines[1], "== Vintorcraft Picture 15.1: the name, About, and .vcpic files");
    for (size_t i = 2; i < 18; ++i) EXPECT_EQ(SelfTest::lines[i].rfind("ok    ", 0), 0u) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::checks, 16);
    EXPECT_EQ(SelfTest::failures, 0);
    const std::filesystem::path out = SelfTest::out;
    // These four stay behind on purpose, two native files and two pictures of windows, so that
    // whoever reads the report can look at them. A clean-up in the area that removed them would
    // fail here.
    for (const char* kept : {"Saved 151.vcpic", "Old 151.vinpic", "151 about.png", "151 save old vinpic.png"})
        EXPECT_TRUE(std::filesystem::is_regular_file(out / kept)) << kept;
    // What the area made for itself is gone again: the new copy of the old
    // file, its install stage, the About window and the pictures it opened.
    EXPECT_FALSE(std::filesystem::exists(out / "Old 151.vcpic"));
    EXPECT_FALSE(std::filesystem::exists(out / "install-151.stage"));
    // A null here means that no About window is left up, which could otherwise reach into tests
    // run after this one.
    EXPECT_EQ(AboutBox::shown(), nullptr);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

} // namespace
} // namespace vintor
