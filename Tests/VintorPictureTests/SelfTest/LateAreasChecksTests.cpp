// The third audit's minors 131 to 149 and this desktop's workspaces,
// Keyboard Shortcuts, Layers to Files and artboards, and its Photomerge,
// Auto-Align, Auto-Blend, PDF and SVG dialogs: their positions in the run,
// each area passing against real windows and leaving nothing open or
// changed, and without a window each stopping at one failed line.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/App/AppDelegate.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorRelease/Release.hpp"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::SelfTest {
void audit163(CheckDriver& driver);
void desktopSide201(CheckDriver& driver);
void desktopSide203(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

struct LateArea {
    int number;
    std::string_view entry;
    SelfTest::Area area;
    // The lines of a run against real windows, and those written before a
    // picture that does not open (a menu bar's line among them fails then:
    // no picture brings one up).
    int checks;
    int beforeThePicture;
    std::string_view noPicture;
};

const LateArea lateAreas[] = {
    {64, "SelfTest::audit163", SelfTest::audit163, 10, 7, "a picture for the third audit's minors 139-144 opens"},
    {139, "SelfTest::desktopSide201", SelfTest::desktopSide201, 7, 2, "a picture for this desktop's side opens"},
    {146, "SelfTest::desktopSide203", SelfTest::desktopSide203, 8, 2, "a picture for this desktop's side opens"},
};

TEST(LateAreasOrder, TheAreasRunInTheirPositions) {
    for (const LateArea& wanted : lateAreas) {
        const SelfTest::Position* found = nullptr;
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == wanted.number) found = &p;
        ASSERT_NE(found, nullptr) << wanted.number;
        EXPECT_EQ(found->entry, wanted.entry);
        EXPECT_EQ(found->area, wanted.area) << wanted.entry;
        EXPECT_TRUE(found->needs.empty()) << wanted.entry;
    }
}

// The release identity and the shortcut table as the program sets them up
// at launch, put back afterwards.
class LateAreasRun : public AppTests::ScriptReportTest, public ::testing::WithParamInterface<LateArea> {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        keptTable = Shortcuts::table;
        keptVersion = PictureRelease::bundleVersion;
        keptRelease = {ReleaseApp::name(), ReleaseApp::version(), ReleaseApp::bundleID(), ReleaseApp::feedURL(),
                       ReleaseApp::dataFolder()};
        keptTestMode = ReleaseApp::testMode();
        PictureRelease::bundleVersion = VINTOR_VERSION;
        ReleaseApp::configure(PictureRelease::productName, VINTOR_VERSION, PictureRelease::bundleIdentifier,
                              PictureRelease::feedAddress, keptRelease[4], false);
        Shortcuts::collect(AppDelegate::menu());
    }
    void TearDown() override {
        workThreads().waitForDone();
        Shortcuts::table = keptTable;
        PictureRelease::bundleVersion = keptVersion;
        ReleaseApp::configure(keptRelease[0], keptRelease[1], keptRelease[2], keptRelease[3], keptRelease[4],
                              keptTestMode);
        AppTests::ScriptReportTest::TearDown();
    }
    AppTests::UserStoreSandbox store;
    Shortcuts::Table keptTable;
    std::string keptVersion;
    std::vector<std::string> keptRelease;
    bool keptTestMode = false;
};

TEST_P(LateAreasRun, EveryLinePassesAndNothingIsLeftOpenOrChanged) {
    const LateArea& area = GetParam();
    const std::string workspace = Workspaces::current();
    const size_t mine = Workspaces::mine().size();
    const Shortcuts::KeyTable keys = Shortcuts::changed;
    const std::string folder = LayerExport::lastFolder();
    const double rulers = Prefs::get("view.rulers", 1);

    QtCheckDriver driver;
    SelfTest::areaOf(area.entry)(driver);
    for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    EXPECT_EQ(SelfTest::checks, area.checks);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty()) << "the area closes its window";
    EXPECT_EQ(Workspaces::current(), workspace);
    EXPECT_EQ(Workspaces::mine().size(), mine);
    EXPECT_EQ(Shortcuts::changed, keys);
    EXPECT_EQ(LayerExport::lastFolder(), folder);
    EXPECT_EQ(Prefs::get("view.rulers", 1) >= 0.5, rulers >= 0.5);
}

class NoPictureWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_P(LateAreasRun, WithoutAWindowTheAreaStopsAtOneFailedLine) {
    const LateArea& area = GetParam();
    NoPictureWindow none;
    SelfTest::areaOf(area.entry)(none);
    ASSERT_FALSE(SelfTest::lines.empty());
    EXPECT_EQ(SelfTest::lines.back(), "FAIL  " + std::string(area.noPicture));
    EXPECT_EQ(SelfTest::checks, area.beforeThePicture + 1);
}

INSTANTIATE_TEST_SUITE_P(Areas, LateAreasRun, ::testing::ValuesIn(lateAreas),
                         [](const ::testing::TestParamInfo<LateArea>& info) {
                             return "Position" + std::to_string(info.param.number);
                         });

} // namespace
} // namespace vintor
