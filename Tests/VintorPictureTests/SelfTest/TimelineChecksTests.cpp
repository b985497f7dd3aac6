// The Timeline and Save for Web check areas run against a real window: every
// check passes, and what they change while they run (the Timeline setting, the
// Save for Web settings, where Save for Web writes, their folder, the Tween
// count, the numbers a prompt replays) is put back.

#include "ReleaseHome.hpp"
#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Actions/ActionNumbers.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Timeline/Timeline.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorRelease/Release.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
// Declared by hand so the order test at the end can compare addresses; the tests themselves reach
// the areas by name through areaOf.
void timeline202(CheckDriver& driver);
void saveForWeb202(CheckDriver& driver);
} // namespace vintor::SharedChecks
namespace vintor::SelfTest {
void timeline150(CheckDriver& driver);
void desktopSide202(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

// Each test first sets values of its own, runs one area, has expectPassed judge the report, and
// then looks for those same values again. The Timeline setting is removed at the end so it does
// not carry over into another test.
class TimelineAreas : public AppTests::ScriptReportTest {
protected:
    // The report's lines after the section title, each of them a check.
    void expectPassed(const std::string& title, int64_t checks) {
        // The blank line and the title come on top of the checks, so 6 checks need 8 lines. A
        // failed assertion here leaves only this helper; the calling test goes on with its own
        // expectations.
        ASSERT_EQ(SelfTest::lines.size(), size_t(checks) + 2);
        EXPECT_EQ(SelfTest::lines[1], "== " + title);
        for (size_t i = 2; i < SelfTest::lines.size(); ++i)
            EXPECT_EQ(SelfTest::lines[i].rfind("ok    ", 0), 0u) << SelfTest::lines[i];
        EXPECT_EQ(SelfTest::checks, checks);
        EXPECT_EQ(SelfTest::failures, 0);
        // An area also has to close its windows, whatever its lines say.
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    }

    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(TimelineAreas, TheTimelineChecksPassAndPutTheSettingBack) {
    // The area runs with the setting removed; "off" must come back after it.
    Timeline::setSetting(std::string("off"));
    SelfTest::areaOf("SharedChecks::timeline202")(driver);
    expectPassed("Shared code: the Timeline (the same checks on every edition)", 6);
    // Compared as an optional, so a setting left removed fails just as a wrong value does.
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("off"));
    Timeline::setSetting(std::nullopt);
}

TEST_F(TimelineAreas, TheSaveForWebChecksPassAndLeaveNothingChanged) {
    // The values are colours, dither and transparency, then a fourth that is not compared
    // afterwards. The desktop test uses 64 with the two flags the other way round, so one fixed
    // set of values left behind could not satisfy both.
    SaveForWeb::remember({32, false, true, 0});
    Timeline::setSetting(std::string("on"));
    SelfTest::areaOf("SharedChecks::saveForWeb202")(driver);
    expectPassed("Shared code: Save for Web and animated GIFs (the same checks on every edition)", 3);

    const SaveForWeb::Settings after = SaveForWeb::remembered();
    EXPECT_EQ(after.colours, 32);
    EXPECT_FALSE(after.dither);
    EXPECT_TRUE(after.transparency);
    // Has to be empty again, or a later save would still go where the script sent it.
    EXPECT_FALSE(SaveForWeb::saveTo);
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("on"));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path().toStdString()) / "web202"));
    Timeline::setSetting(std::nullopt);
}

TEST_F(TimelineAreas, TheTimelineAndGifChecksPassAndLeaveTheirFiles) {
    Timeline::setSetting(std::string("off"));
    SelfTest::areaOf("SelfTest::timeline150")(driver);
    expectPassed("The Timeline and animated GIFs (Vintorcraft Picture 1.47)", 17);
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("off"));
    // Unlike the Save for Web area, which must remove its folder, this one is expected to leave
    // its files in the report folder.
    const std::filesystem::path report(folder.path().toStdString());
    for (const char* name : {"bounce.gif", "bounce.vinpic", "18p timeline.png", "18q save for web.png",
                             "18r tween.png"})
        EXPECT_TRUE(std::filesystem::exists(report / name)) << name;
    Timeline::setSetting(std::nullopt);
}

TEST_F(TimelineAreas, TheDesktopChecksPassAndPutEverythingBack) {
    SaveForWeb::remember({64, true, false, 0});
    Timeline::setSetting(std::string("off"));
    // 7 differs from the fallback 5 given when it is read back below, so a count that was removed
    // instead of restored shows up as 5.
    Prefs::set("tween.frames", 7);
    NumberDialog::replay = std::nullopt;
    // The version line reads the build's version as the application sets it up.
    PictureRelease::bundleVersion = "2.03";
    // The release is set up with the same 2.03 as the bundle version above, because the version
    // check compares what the update check reads with what the app reads.
    ReleaseApp::configure("Vintorcraft Picture", "2.03", "com.vintorcraft.picture", "", folder.path().toStdString(),
                          false);
    SelfTest::areaOf("SelfTest::desktopSide202")(driver);
    // Undone straight after the run, before anything is judged, so that the release set up here
    // lasts no longer than the area needs it.
    AppTests::unconfigureRelease();
    PictureRelease::bundleVersion.clear();

    expectPassed("The Timeline and Save for Web on this desktop over the shared code (2.02)", 6);
    // The first check quotes the version set above, so this text has to change along with the two
    // places that set it.
    EXPECT_EQ(SelfTest::lines[2], "ok    the version 2.03 is read as after 2.01, by the update check as by the app");

    const SaveForWeb::Settings after = SaveForWeb::remembered();
    EXPECT_EQ(after.colours, 64);
    EXPECT_TRUE(after.dither);
    EXPECT_FALSE(after.transparency);
    EXPECT_FALSE(SaveForWeb::saveTo);
    EXPECT_EQ(Timeline::setting(), std::optional<std::string>("off"));
    EXPECT_EQ(Prefs::get("tween.frames", 5), 7);
    EXPECT_FALSE(NumberDialog::replay);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.path().toStdString()) / "web202mac"));
    Timeline::setSetting(std::nullopt);
}

TEST(TimelineAreasOrder, EachRunsInItsPosition) {
    const struct {
        int number;
        const char* entry;
        SelfTest::Area area;
    } rows[] = {{51, "SelfTest::timeline150", SelfTest::timeline150},
                {140, "SharedChecks::timeline202", SharedChecks::timeline202},
                {141, "SharedChecks::saveForWeb202", SharedChecks::saveForWeb202},
                {142, "SelfTest::desktopSide202", SelfTest::desktopSide202}};
    // Looks through the whole order without stopping, so if a number occurred twice the last
    // position would be the one compared.
    for (const auto& row : rows) {
        const SelfTest::Position* found = nullptr;
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == row.number) found = &p;
        ASSERT_NE(found, nullptr) << row.number;
        EXPECT_EQ(found->entry, row.entry);
        // The entry's name alone would not show that the position runs this function, so the
        // address is compared too.
        EXPECT_EQ(found->area, row.area);
        // None of these four areas may list anything in needs.
        EXPECT_TRUE(found->needs.empty());
    }
}

} // namespace
} // namespace vintor
