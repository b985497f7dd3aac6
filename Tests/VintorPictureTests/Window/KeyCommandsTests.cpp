// The window's commands the canvas's keys run: colours, the selection as a
// titled step, Clear, the quick mask and choosing tools by key.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"

#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Each test opens a fresh 64 by 48 document in a real window, drives it through the window's
// controller, and reads the result from the controller, the document and its history. TearDown
// closes the windows, so no picture carries over into the next test.
class KeyCommands : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    static PictureWindowController& newWindow() {
        // Ownership of the document goes into openInWindow; the test keeps only a plain reference
        // to the controller, good until the pictures are closed.
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(64, 48)));
        return *d->pictureController();
    }
};

} // namespace

TEST_F(KeyCommands, ColoursSwapAndReset) {
    PictureWindowController& c = newWindow();
    // Two different colours, so a swap that copied one over the other would show.
    c.setForeColour(0xFF112233u);
    c.setBackColour(0xFF445566u);
    c.swapColours();
    EXPECT_EQ(c.foreColour, 0xFF445566u);
    EXPECT_EQ(c.backColour, 0xFF112233u);
    c.defaultColours();
    EXPECT_EQ(c.foreColour, 0xFF000000u);
    EXPECT_EQ(c.backColour, 0xFFFFFFFFu);
}

TEST_F(KeyCommands, DeselectIsOneTitledStep) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    c.setSelection(Select::rect(64, 48, RectI(2, 2, 10, 10)), "Rectangular Marquee");
    ASSERT_TRUE(doc.selection);
    // Read after the marquee's step, so the difference below counts the deselect alone.
    const int64_t before = doc.history().position();
    c.setSelection(nullptr, "Deselect");
    EXPECT_FALSE(doc.selection);
    EXPECT_EQ(doc.history().position(), before + 1);
    EXPECT_EQ(doc.history().undoTitle(), "Deselect");
    c.undoStep();
    EXPECT_TRUE(doc.selection);
}

TEST_F(KeyCommands, ClearTakesTheSelectedPixelsOnly) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    auto layer = doc.add(std::make_shared<RasterLayer>());
    // The fill covers the whole canvas, so (20, 20), outside the 8 by 8 selection, proves that the
    // rest stays.
    layer->pixels->fill(RectI(0, 0, 64, 48), 0xFF336699u);
    c.setSelection(Select::rect(64, 48, RectI(0, 0, 8, 8)), "Rectangular Marquee");
    Commands::run(Cmd::clearPixels, c);
    EXPECT_EQ(doc.history().undoTitle(), "Clear");
    // Only the alpha byte is checked; the colour left in a cleared pixel is not fixed here.
    EXPECT_EQ(layer->pixels->get(3, 3) >> 24, 0u);
    EXPECT_EQ(layer->pixels->get(20, 20), 0xFF336699u);
}

TEST_F(KeyCommands, QuickMaskTurnsTheSelectionIntoAMaskAndBack) {
    PictureWindowController& c = newWindow();
    Document& doc = c.doc();
    c.setSelection(Select::rect(64, 48, RectI(4, 4, 6, 6)), "Rectangular Marquee");
    Commands::run(Cmd::toggleQuickMask, c);
    ASSERT_TRUE(doc.quickMask);
    EXPECT_FALSE(doc.selection);
    // Selected pixels become opaque white and the others opaque black: (5, 5) lies in the selected
    // 4 to 9, (20, 20) does not.
    EXPECT_EQ(doc.quickMask->get(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(doc.quickMask->get(20, 20), 0xFF000000u);
    Commands::run(Cmd::toggleQuickMask, c);
    EXPECT_FALSE(doc.quickMask);
    ASSERT_TRUE(doc.selection);
    EXPECT_EQ(doc.selection->bounds(), RectI(4, 4, 6, 6));
}

TEST_F(KeyCommands, ToolKeysChooseAmongTheKeysTools) {
    PictureWindowController& c = newWindow();
    Tool* marquee = c.toolFields.at(std::string(Tools::marquee.field)).get();
    Tool* ellipse = c.toolFields.at(std::string(Tools::ellipse.field)).get();
    EXPECT_EQ(c.toolForKey("m", false), marquee);
    c.selectTool(marquee);
    // With true the key steps on from the active marquee to the next tool sharing it.
    EXPECT_EQ(c.toolForKey("m", true), ellipse);
    c.selectTool(ellipse);
    // Moves off the M tools, so the next answer must come from what the key remembers, not from
    // the active tool. The capital M must give the same answer.
    c.selectTool(c.brushTool.get());
    // Back to the one last used for the key.
    EXPECT_EQ(c.toolForKey("M", false), ellipse);
    EXPECT_EQ(c.toolForKey("b", false), c.brushTool.get());
}
