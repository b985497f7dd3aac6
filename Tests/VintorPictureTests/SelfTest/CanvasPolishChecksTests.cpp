// The canvas extras and the polish checks of 1.10 against real windows: each
// area's exact report, the pictures it leaves in the report folder, its
// pictures closed again, and their places in the run.

#include "ScriptReport.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"

#include <QComboBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
void canvasExtras(CheckDriver& driver);
void polish110(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

namespace fs = std::filesystem;

class CanvasPolishScript : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    fs::path out() const { return SelfTest::out; }
};

TEST_F(CanvasPolishScript, CanvasExtrasPassAndCloseTheirPicture) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::canvasExtras")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Scroll bars and right-click (1.09)",
        "ok    no scroll bars while the whole picture shows",
        "ok    zoomed in, scroll bars show how much is out of view",
        "ok    the bar moves the picture from one end to the other",
        "ok    and down",
        "ok    Fit on Screen hides them again",
        "ok    right-click on the picture lists the commands for it (12 with a selection)",
        "ok    right-click with the brush shows its size, hardness and opacity",
        "ok    Layer Style shows which style's settings are open",
    };
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(fs::exists(out() / "27 scroll bars.png"));
    EXPECT_TRUE(fs::exists(out() / "28 brush popover.png"));
    EXPECT_TRUE(windowsClosed());
}

TEST_F(CanvasPolishScript, Polish110PassesButForTheTabsThisDesktopLacks) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::polish110")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Blending Options, tabs, opening (1.10)",
        "ok    with no style on, Layer Style opens on Blending Options",
        "ok    its blend mode changes the layer while the dialog is open",
        "ok    Cancel puts the blend mode back",
        "ok    OK keeps it, as one step (Blending Options), and the Layers panel shows it",
        // No window tab groups here: the second picture has a window of its own.
        "FAIL  a second picture opens as a tab beside the first (0 tabs, beside another picture's window)",
        "ok    a slow file shows an Opening notice",
        "ok    and it goes when the file is open",
    };
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::failures, 1);
    for (const char* name : {"29 blending options.png", "30 tabs.png", "31 opening.png"})
        EXPECT_TRUE(fs::exists(out() / name)) << name;
    EXPECT_TRUE(windowsClosed());
}

TEST(CanvasPolishPopUps, TheWalkFindsTheBlendModeFirstAndNoneWithoutADialog) {
    EXPECT_TRUE(SelfTest::controls2(nullptr).empty());
    auto layer = std::make_shared<RasterLayer>();
    StyleDialog dialog(layer, [] {});
    dialog.showPage(StyleSession::blendingPage, false);
    const std::vector<QComboBox*> popups = SelfTest::controls2(&dialog);
    ASSERT_FALSE(popups.empty());
    // Every pop-up under the settings, and nothing else.
    EXPECT_EQ(popups.size(), size_t(dialog.settings->findChildren<QComboBox*>().size()));
    // The first carries the blend modes by number, and choosing one changes the layer.
    QComboBox* first = popups.front();
    ASSERT_TRUE(selectTag(first, int(BlendMode::screen)));
    Q_EMIT first->activated(first->currentIndex());
    EXPECT_EQ(layer->blend, BlendMode::screen);
    dialog.cancel();
    EXPECT_EQ(layer->blend, BlendMode::normal);
}

TEST(CanvasPolishOrder, BothAreasRunInTheirPositions) {
    const SelfTest::Position* extras = nullptr;
    const SelfTest::Position* polish = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder()) {
        if (p.number == 10) extras = &p;
        if (p.number == 11) polish = &p;
    }
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(extras->entry, "SelfTest::canvasExtras");
    EXPECT_EQ(extras->area, SelfTest::canvasExtras);
    ASSERT_NE(polish, nullptr);
    EXPECT_EQ(polish->entry, "SelfTest::polish110");
    EXPECT_EQ(polish->area, SelfTest::polish110);
}

} // namespace
} // namespace vintor
