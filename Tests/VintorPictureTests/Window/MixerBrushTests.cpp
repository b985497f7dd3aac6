// The Mixer Brush on a real window, driven by made mouse and key events
// through the canvas: wet and refill from Wet, Load and Mix, pick-up, the
// paint carried with Clean off, Alt-click cleaning, the digit keys setting
// Wet, "Custom", refusals and one step per stroke.

#include "AppTestSupport.hpp"
#include "VintorEngine/Brush/Brush.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

constexpr uint32_t mixerRed = 0xFFFF0000u;
constexpr uint32_t mixerBlue = 0xFF0000FFu;
constexpr uint32_t mixerGreen = 0xFF00FF00u;

int mixerR(uint32_t p) { return int((p >> 16) & 0xFF); }
int mixerG(uint32_t p) { return int((p >> 8) & 0xFF); }

PointerInfo mixerAt(double x, double y) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = {x, y};
    return p;
}

// A 240 x 100 picture whose one layer is red on its left half (x < 120) and
// clear on its right; blue in front of white.
class MixerBrushWindow : public ::testing::Test {
protected:
    void TearDown() override { closeAllPictures(); }

    void open() {
        auto doc = std::make_shared<Document>(240, 100);
        auto layer = std::make_shared<RasterLayer>();
        layer->id = doc->newId();
        layer->pixels->fill(RectI(0, 0, 120, 100), mixerRed);
        doc->layers = {layer};
        doc->active = layer;
        doc->history().reset("New");
        held = doc;
        c = openInWindow(std::make_unique<PictureDocument>(doc))->pictureController();
        tool = std::dynamic_pointer_cast<MixerBrushTool>(c->toolByField(Tools::mixerBrush));
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
        c->setForeColour(mixerBlue);
        c->setBackColour(0xFFFFFFFFu);
        tool->brush.hardness = 1;
        tool->brush.size = 12;
        tool->brush.smoothing = 0;
    }

    // A drag through the canvas from one picture point to another.
    void drag(QPointF from, QPointF to, uint64_t flags = 0) { SelfTest::drag(*c, from, to, 1, 20, flags); }
    void click(QPointF at, uint64_t flags = 0) { SelfTest::click(*c, at, flags); }

    uint32_t px(int64_t x, int64_t y) const {
        return std::static_pointer_cast<RasterLayer>(held->active)->pixels->get(x, y);
    }
    int64_t steps() const { return held->history().position(); }
    std::string message() const { return c->statusBar->message().toStdString(); }
    std::string popupShown() const {
        const auto items = ToolOptions::items(tool, c->handle());
        for (const OptionItem& item : *items)
            if (item.id == "mixer.preset") {
                const auto& popup = std::get<OptionItem::Popup>(item.kind);
                return popup.labels.at(size_t(popup.get()));
            }
        return "(none)";
    }

    std::shared_ptr<Document> held;
    PictureWindowController* c = nullptr;
    std::shared_ptr<MixerBrushTool> tool;
};

} // namespace

TEST_F(MixerBrushWindow, WetAndRefillComeFromTheAmountsBeforeEachStroke) {
    struct Case {
        const char* what;
        double wet, load, mix;
        double brushWet, brushRefill;
    };
    const Case cases[] = {
        {"Wet 50 Mix 50", 50, 50, 50, 0.4, 0.5},
        {"Mix 0 picks up nothing", 100, 30, 0, 0, 0.3},
        {"Very Wet", 100, 50, 50, 0.8, 0.5},
        {"Heavy mix is held at 1", 100, 100, 100, 1, 1},
        {"Load 0 still refills", 10, 0, 50, 0.08, 0},
    };
    open();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tool->wet = k.wet;
        tool->load = k.load;
        tool->mix = k.mix;
        tool->down(mixerAt(30.3, 40.3));
        ASSERT_NE(tool->currentStroke(), nullptr);
        EXPECT_NEAR(tool->currentStroke()->brush->wet, k.brushWet, 1e-12);
        EXPECT_NEAR(tool->currentStroke()->brush->refill, k.brushRefill, 1e-12);
        EXPECT_EQ(tool->currentStroke()->kind, StrokeKind::paint);
        tool->up(mixerAt(30.3, 40.3));
    }
}

TEST_F(MixerBrushWindow, DryPaintsTheForegroundAndVeryWetPicksUpTheRed) {
    // Red picked up in the middle of a blue stroke over red: none when dry,
    // more the heavier the mix.
    int lastRed = -1;
    for (int64_t preset : {0, 3, 4}) {
        SCOPED_TRACE(MixerBrushTool::presets()[size_t(preset)].name);
        open();
        tool->usePreset(preset);
        const int64_t before = steps();
        drag({20.3, 50.3}, {100.3, 50.3});
        EXPECT_EQ(steps(), before + 1);
        EXPECT_EQ(SelfTest::validate(*c, "undoStep:"), std::optional<std::string>("Undo Mixer Brush"));
        const uint32_t mid = px(90, 50);
        if (preset == 0) {
            EXPECT_EQ(mid, mixerBlue) << std::hex << mid;
        } else {
            EXPECT_GT(mixerR(mid), 24) << std::hex << mid;
            EXPECT_GT(mixerR(mid), lastRed) << std::hex << mid;
        }
        lastRed = mixerR(mid);
        // The paint left on the brush is what the stroke ended with.
        ASSERT_TRUE(tool->left);
        EXPECT_EQ(*tool->left == mixerBlue, preset == 0) << std::hex << *tool->left;
        closeAllPictures();
    }
}

TEST_F(MixerBrushWindow, CleanOffStartsTheNextStrokeWithThePaintTheLastLeft) {
    struct Case {
        const char* what;
        bool clean;
        bool altClickBetween;
        bool startsWithLeft;
    };
    const Case cases[] = {
        {"clean on", true, false, false},
        {"clean off", false, false, true},
        {"clean off, cleaned by an Alt-click", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        open();
        tool->clean = k.clean;
        tool->usePreset(3);
        // Over the red: the brush loads up with it.
        drag({20.3, 30.3}, {100.3, 30.3});
        ASSERT_TRUE(tool->left);
        const uint32_t left = *tool->left;
        EXPECT_GT(mixerR(left), 24);
        if (k.altClickBetween) {
            const int64_t before = steps();
            const uint32_t under = px(60, 80);
            click({60.3, 80.3}, KeyCombo::optionFlag);
            // A pick, not a stroke: the colour under it, nothing painted, no step.
            EXPECT_EQ(c->foreColour, mixerRed);
            EXPECT_EQ(px(60, 80), under);
            EXPECT_EQ(steps(), before);
            EXPECT_FALSE(tool->left);
        }
        // A dry click on clear pixels shows the colour the stroke starts with.
        c->setForeColour(mixerGreen);
        tool->usePreset(0);
        click({180.3, 60.3});
        const uint32_t start = px(180, 60);
        if (k.startsWithLeft) {
            // The reddish blue left on the brush, refilled a little with green.
            EXPECT_GT(mixerR(start), 20) << std::hex << start;
            EXPECT_GT(int(start & 0xFF), 128) << std::hex << start;
            EXPECT_LT(mixerG(start), 80) << std::hex << start;
        } else {
            EXPECT_EQ(start, mixerGreen) << std::hex << start;
        }
        closeAllPictures();
    }
}

TEST_F(MixerBrushWindow, ClickingWithoutTheLeftPaintStartsWithTheForegroundEvenWithCleanOff) {
    open();
    tool->clean = false;
    tool->usePreset(0);
    ASSERT_FALSE(tool->left);
    click({180.3, 60.3});
    EXPECT_EQ(px(180, 60), mixerBlue);
    ASSERT_TRUE(tool->left);
    EXPECT_EQ(*tool->left, mixerBlue);
}

TEST_F(MixerBrushWindow, PaintLeftFromColoursGoesOntoAMaskAsGrey) {
    open();
    auto layer = held->active;
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    held->editMask = true;
    tool->clean = false;
    tool->usePreset(0);
    tool->left = mixerRed;
    c->setForeColour(0xFF000000u);
    click({60.3, 60.3});
    // The red's grey (77) refilled a little toward black: still a grey.
    const uint32_t m = layer->mask->get(60, 60);
    EXPECT_EQ(m >> 24, 0xFFu) << std::hex << m;
    EXPECT_EQ(mixerR(m), mixerG(m)) << std::hex << m;
    EXPECT_EQ(mixerG(m), int(m & 0xFF)) << std::hex << m;
    EXPECT_GT(mixerR(m), 50) << std::hex << m;
    EXPECT_LE(mixerR(m), Px::lum(mixerRed)) << std::hex << m;
    // The layer's own pixels are left alone.
    EXPECT_EQ(px(60, 60), mixerRed);
}

TEST_F(MixerBrushWindow, TheDigitKeysSetWetAndThePopupFollows) {
    struct Case {
        const char* key;
        double wet;
        const char* shown;
    };
    const Case cases[] = {
        {"5", 50, "Wet"}, {"1", 10, "Moist"}, {"0", 100, "Very Wet"}, {"3", 30, "Custom"},
    };
    open();
    const double opacity = tool->brush.opacity;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.key);
        SelfTest::keyDown(*c, k.key, 9999);
        EXPECT_EQ(tool->wet, k.wet);
        EXPECT_EQ(tool->load, 50);
        EXPECT_EQ(tool->mix, 50);
        EXPECT_EQ(popupShown(), k.shown);
    }
    // The brush's opacity is not what the keys change here.
    EXPECT_EQ(tool->brush.opacity, opacity);
}

TEST_F(MixerBrushWindow, FiftyOneShowsCustomAndAPresetAgainWhenTheValuesMeetOne) {
    open();
    struct Case {
        double wet, load, mix;
        std::optional<int64_t> preset;
        const char* shown;
    };
    const Case cases[] = {
        {50, 50, 50, 2, "Wet"},          {51, 50, 50, std::nullopt, "Custom"},
        {0, 50, 0, 0, "Dry"},            {0, 51, 0, std::nullopt, "Custom"},
        {100, 50, 100, 4, "Very Wet, Heavy Mix"},
    };
    for (const Case& k : cases) {
        tool->wet = k.wet;
        tool->load = k.load;
        tool->mix = k.mix;
        EXPECT_EQ(tool->presetNow(), k.preset) << k.shown;
        EXPECT_EQ(popupShown(), k.shown);
    }
}

TEST_F(MixerBrushWindow, ARefusedPlaneOrAClickOffThePictureKeepsTheBrushAndMakesNoStep) {
    open();
    tool->clean = false;
    tool->left = mixerGreen;
    held->active->visible = false;
    const int64_t before = steps();
    drag({20.3, 30.3}, {100.3, 30.3});
    EXPECT_EQ(message(), "This layer is hidden. Show it to paint on it.");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(px(60, 30), mixerRed);
    ASSERT_TRUE(tool->left);
    EXPECT_EQ(*tool->left, mixerGreen);
    // An Alt-click outside the picture picks nothing but still cleans.
    held->active->visible = true;
    tool->up(mixerAt(0, 0));
    tool->special([] {
        PointerInfo p = mixerAt(-50, -50);
        p.option = true;
        return p;
    }());
    EXPECT_EQ(c->foreColour, mixerBlue);
    EXPECT_FALSE(tool->left);
    EXPECT_EQ(steps(), before);
}

TEST_F(MixerBrushWindow, ShiftBReachesItOnTheBrushPlaceAndItPaintsThroughTheCanvas) {
    open();
    c->selectTool(c->moveTool.get());
    SelfTest::keyDown(*c, "b", 11);
    for (int i = 0; i < 4 && c->tool != tool.get(); ++i) SelfTest::keyDown(*c, "B", 11, KeyCombo::shiftFlag);
    ASSERT_EQ(c->tool, tool.get());
    EXPECT_EQ(tool->cursorDiameter(), std::optional<double>(12));
    const int64_t before = steps();
    drag({150.3, 20.3}, {210.3, 80.3});
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(px(180, 50), mixerBlue);
    EXPECT_EQ(px(230, 20), 0u);
}
