// Filter > Lens Correction… opens the kind's settings sheet.

#include "ToolWindow.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vintor::AppTests {

namespace {

class LensCorrectionCommandTest : public ToolWindowTest {
protected:
    // The sheet is cancelled and background work awaited before the base class takes the window
    // down, since both may still use it. The first check covers a test that ended before it had a
    // window.
    void TearDown() override {
        if (c && c->activeSheet) c->activeSheet->cancel();
        BusySheet::waitForAll();
        settle();
        ToolWindowTest::TearDown();
    }
};

} // namespace

TEST_F(LensCorrectionCommandTest, OpensTheLensCorrectionSheetAndCancelLeavesThePicture) {
    EXPECT_NE(Commands::registry().find(Cmd::lensCorrection.action), nullptr);
    // Both coordinates go into the colour, and the largest values, 23 * 9 = 207 and 15 * 13 = 195,
    // stay below 255. Each pixel is therefore different, and any shift by the correction would
    // show.
    openLayers({paintedLayer(24, 16, [](int64_t x, int64_t y) { return Px::rgb(int(x * 9), int(y * 13), 40); })}, 24,
               16);
    // A copy of the values, so later changes to the layer cannot reach it.
    const std::vector<uint32_t> before = activePixels().readRect(held->canvas())->pixels();
    const int64_t start = steps();
    ASSERT_TRUE(Commands::perform(c, CommandInfo{"lensCorrection:", 0, {}}));
    ASSERT_TRUE(c->activeSheet);
    EXPECT_EQ(c->activeSheet->title.toStdString(), "Lens Correction");
    ASSERT_TRUE(c->activeFilterPanel);
    EXPECT_EQ(c->activeFilterPanel->values.size(), 11u);
    c->activeSheet->cancel();
    settle();
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(activePixels().readRect(held->canvas())->pixels(), before);
}

} // namespace vintor::AppTests
