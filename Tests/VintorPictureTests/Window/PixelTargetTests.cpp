// Which plane a pixel command may change, and the message when none.
#include "AppTestSupport.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Opens a small picture in a real window and asks pixelTarget() which plane a command may change.
// The answer is either a target naming tiles, a layer and whether they are a grey plane, or
// nothing, in which case the reason stands in the status bar. The tests steer it only through the
// document's state: the active layer, quickMask, editChannel, editMask and the layer's own locks
// and mask. Pictures stay registered as open until closeAllPictures(), so references to a window
// or its document must not outlive that call.
class PixelTargetRule : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    static PictureWindowController& pixelTargetWindow() {
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(std::make_shared<Document>(32, 24)));
        return *d->pictureController();
    }
};

// The layer is built by a function, so a case makes its layer only when its turn comes and adds it
// to a document of its own.
struct RefusalCase {
    const char* kind;
    std::function<LayerPtr()> make;
    std::string message;
};

} // namespace

TEST_F(PixelTargetRule, RefusesLayersWithoutEditablePixels) {
    const std::string smart = "This is a smart object. To paint on it or change its pixels, turn it into pixels first: "
                              "Layer > Rasterize. Moving, scaling and its mask work as it is.";
    const std::string vector = "Text and shape layers cannot be changed this way yet: Rasterize them first (Layer menu).";
    const std::vector<RefusalCase> cases = {
        {"text", [] { return std::make_shared<TextLayer>(); }, vector},
        {"shape", [] { return std::make_shared<ShapeLayer>(); }, vector},
        {"smart", [] { return std::make_shared<SmartObjectLayer>(); }, smart},
        {"locked",
         [] {
             auto layer = std::make_shared<RasterLayer>();
             layer->lockPixels = true;
             return layer;
         },
         "This layer's pixels are locked."},
        {"group", [] { return std::make_shared<GroupLayer>(); }, "Choose a layer with pixels to fill."},
        {"adjustment", [] { return std::make_shared<AdjustmentLayer>(); }, "Choose a layer with pixels to fill."},
        {"artboard",
         [] {
             // An artboard is a group whose frame has the artboard flag. Without the frame the
             // same group gets the general "layer with pixels" message.
             auto group = std::make_shared<GroupLayer>();
             group->frame = std::make_shared<FrameSpec>();
             group->frame->artboard = true;
             return group;
         },
         "This is an artboard. Choose a layer inside the artboard to work on."},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new window per case keeps the previous refusal out of the status bar; a stale message
        // could otherwise pass for the new one, as several cases share their text.
        PictureWindowController& w = pixelTargetWindow();
        w.doc().add(c.make());
        EXPECT_FALSE(w.pixelTarget("fill"));
        EXPECT_EQ(w.statusBar->message().toStdString(), c.message);
        closeAllPictures();
    }
}

TEST_F(PixelTargetRule, NoActiveLayerNamesTheVerb) {
    PictureWindowController& w = pixelTargetWindow();
    w.doc().active = nullptr;
    EXPECT_FALSE(w.pixelTarget("stroke"));
    EXPECT_EQ(w.statusBar->message().toStdString(), "Choose a layer to stroke.");
}

TEST_F(PixelTargetRule, GreyPlanesComeFirst) {
    PictureWindowController& w = pixelTargetWindow();
    Document& d = w.doc();
    auto text = d.add(std::make_shared<TextLayer>());
    // The quick mask is painted even over a layer that refuses, and with no layer the placeholder stands in.
    d.quickMask = std::make_shared<Tiles>(0xFF000000u);
    auto quick = w.pixelTarget("fill");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->tiles, d.quickMask);
    EXPECT_EQ(quick->layer, text);
    EXPECT_TRUE(quick->onMask);
    // The active layer stays null from here to the end of the test, so the channel below is also
    // reached without a layer.
    d.active = nullptr;
    quick = w.pixelTarget("fill");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->layer, PictureWindowController::quickMaskLayer());
    // The quick mask has to go before the channel is tried, or it could still be the plane that
    // answers.
    d.quickMask.reset();

    d.channels.push_back(std::make_shared<AlphaChannel>("Alpha 1", std::make_shared<Tiles>(0xFF000000u)));
    d.editChannel = 0;
    auto channel = w.pixelTarget("fill");
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->tiles, d.channels[0]->pixels);
    EXPECT_TRUE(channel->onMask);
    d.editChannel = 3; // out of range: not a channel
    // With channel 3 of a list of one, the search falls through to the layers. None is active, so
    // the message is the one for a missing layer.
    EXPECT_FALSE(w.pixelTarget("fill"));
    EXPECT_EQ(w.statusBar->message().toStdString(), "Choose a layer to fill.");
}

TEST_F(PixelTargetRule, MaskEditingNeedsAMask) {
    PictureWindowController& w = pixelTargetWindow();
    Document& d = w.doc();
    auto layer = d.add(std::make_shared<RasterLayer>());
    layer->lockAlpha = true; // locked transparency is no refusal
    layer->visible = false;  // nor is a hidden layer
    // Editing the mask is only a wish: while the layer has no mask, the target is still its
    // pixels. Adding a mask below moves the target without touching this flag.
    d.editMask = true;
    auto plain = w.pixelTarget("fill");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->tiles, layer->pixels);
    EXPECT_FALSE(plain->onMask);
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    auto mask = w.pixelTarget("fill");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->tiles, layer->mask);
    EXPECT_TRUE(mask->onMask);
}

TEST(MaskColour, IsOpaqueGreyOfTheLuminance) {
    // The alpha of the input is ignored: clear white still gives opaque white.
    EXPECT_EQ(maskColour(0x00FFFFFFu), 0xFFFFFFFFu);
    EXPECT_EQ(maskColour(0xFF000000u), 0xFF000000u);
    EXPECT_EQ(maskColour(0x80FF0000u), 0xFF4D4D4Du); // (77 * 255 + 128) >> 8 = 77
}
