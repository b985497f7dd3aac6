// The Gradient tool driven through its pointer methods on a real window:
// the drawn pixels, the Shift angles, masks, refusals and the one step.

#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/GradientPresets.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// The document and view positions get the same numbers, so the tests place the pointer straight in
// picture pixels without converting through the canvas.
PointerInfo gtAt(double x, double y, bool shift = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = {x, y};
    p.shift = shift;
    return p;
}

// Reads only the lowest byte, which is blue. It stands for the whole grey only where the three
// channels are equal, as in a black to white gradient.
int gtGrey(uint32_t px) { return int(px & 0xFF); }
int gtAlpha(uint32_t px) { return int(px >> 24); }

class GradientToolWindow : public ToolWindowTest {
protected:
    // A window over one empty raster layer, w x h, black on white.
    void open(std::vector<LayerPtr> layers = {}, int64_t w = 256, int64_t h = 16) {
        openLayers(std::move(layers), w, h);
        tool = toolOf<GradientTool>(Tools::gradient);
        // ASSERT_TRUE returns from this helper only, so the calling test still runs on after a
        // failure here.
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
    }

    // Shift is held only from the move onwards, never at the press. The move goes to the midpoint,
    // so the end that gets drawn must come from the release: a drag from 0 to 256 moves to 128 and
    // is let go at 256.
    void drag(ToolPoint from, ToolPoint to, bool shift = false) {
        tool->down(gtAt(from.x, from.y));
        tool->move(gtAt((from.x + to.x) / 2, (from.y + to.y) / 2, shift), true);
        tool->up(gtAt(to.x, to.y, shift));
    }

    Tiles& layerPixels() { return activePixels(); }

    std::shared_ptr<GradientTool> tool;
};

} // namespace

TEST_F(GradientToolWindow, DrawsForegroundToBackgroundAlongTheDragAsOneStep) {
    struct Case {
        const char* name;
        bool reverse;
        int startGrey, endGrey;
    };
    for (const Case& k : {Case{"plain", false, 0, 255}, Case{"reverse", true, 255, 0}}) {
        SCOPED_TRACE(k.name);
        // Each pass gets its own picture, closed at the end of the pass, so one drag must give a
        // step count of exactly 1.
        open();
        tool->reverse = k.reverse;
        drag({0, 8}, {256, 8});
        const Tiles& t = layerPixels();
        // The drag is level, so the first and last rows must show the same ramp. Halfway, 128 /
        // 256 of 255 is 127.5, hence 128; the tolerances leave room for the dither.
        for (int64_t y : {0, 15}) {
            EXPECT_NEAR(gtGrey(t.get(0, y)), k.startGrey, 2);
            EXPECT_NEAR(gtGrey(t.get(255, y)), k.endGrey, 2);
            EXPECT_NEAR(gtGrey(t.get(128, y)), 128, 3);
            EXPECT_EQ(gtAlpha(t.get(128, y)), 255);
        }
        // Dithered: rows differ somewhere in a column, which a plain drawing never does.
        int mixedColumns = 0;
        // A column counts once, at its first pixel that differs from row 0, so the total cannot
        // exceed 256.
        for (int64_t x = 0; x < 256; ++x)
            for (int64_t y = 1; y < 16; ++y)
                if (t.get(x, y) != t.get(x, 0)) {
                    ++mixedColumns;
                    break;
                }
        EXPECT_GT(mixedColumns, 10);
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Gradient");
        EXPECT_FALSE(tool->busy());
        closeAllPictures();
    }
}

TEST_F(GradientToolWindow, UndoTakesTheWholeGradientBack) {
    open();
    drag({0, 0}, {100, 0});
    // Shows that the drag drew here, or the zero after the undo would prove nothing.
    ASSERT_NE(layerPixels().get(10, 4), 0u);
    ASSERT_TRUE(held->history().undo());
    EXPECT_EQ(layerPixels().get(10, 4), 0u);
    // Empty bounds cover the whole layer, not just the probed pixel.
    EXPECT_TRUE(layerPixels().bounds().isEmpty());
}

TEST_F(GradientToolWindow, ShiftHoldsTheDragLengthOnMultiplesOf45Degrees) {
    open({}, 300, 300);
    struct Case {
        ToolPoint from, to;
        ToolPoint expected;
    };
    // The drag (50, 60) is 78.10 long at about 50.2 degrees, so it turns to 45 degrees and keeps
    // its length: 78.10 / 1.4142 = 55.23 on both axes.
    const double d45 = std::hypot(50.0, 60.0) / std::sqrt(2.0);
    // The other drags fall to 0, 90 and 180 degrees. The last goes 100 left and 5 up, a length of
    // 100.125, so its end lies at x = -0.125, outside the picture: the length is kept rather than
    // clipped.
    const Case cases[] = {
        {{0, 0}, {100, 30}, {std::hypot(100.0, 30.0), 0}},
        {{0, 0}, {50, 60}, {d45, d45}},
        {{100, 100}, {90, 200}, {100, 200.4987562}},
        {{100, 100}, {0, 95}, {100 - std::hypot(100.0, 5.0), 100}},
    };
    for (const Case& k : cases) {
        // No move is sent, so the release alone has to apply the Shift angle. The end stays
        // readable in now after the drag is over.
        tool->down(gtAt(k.from.x, k.from.y));
        tool->up(gtAt(k.to.x, k.to.y, true));
        EXPECT_NEAR(tool->now.x, k.expected.x, 1e-6);
        EXPECT_NEAR(tool->now.y, k.expected.y, 1e-6);
    }
    EXPECT_NEAR(tool->constrained(gtAt(100, 30)).x, 100, 1e-9) << "without Shift the pointer stays";
    EXPECT_NEAR(std::hypot(100.0, 30.0), 104.4, 0.01);
}

TEST_F(GradientToolWindow, OpacityIsRoundedToWholeSteps) {
    // 127.5 rounds to even, 2.55 to 3: the alpha laid on a clear layer.
    struct Case {
        double opacity;
        int alpha;
    };
    for (const Case& k : {Case{1, 255}, Case{0.5, 128}, Case{0.01, 3}}) {
        SCOPED_TRACE(k.opacity);
        open();
        tool->opacity = k.opacity;
        drag({0, 0}, {256, 0});
        // Two distant pixels in different rows must have exactly the same alpha, so neither the
        // ramp nor the dither may show in it.
        EXPECT_EQ(gtAlpha(layerPixels().get(40, 3)), k.alpha);
        EXPECT_EQ(gtAlpha(layerPixels().get(250, 12)), k.alpha);
        closeAllPictures();
    }
}

TEST_F(GradientToolWindow, OnAMaskTheRainbowPaintsGreys) {
    auto layer = std::make_shared<RasterLayer>();
    layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // The lock on the layer's transparency must not keep the mask from being painted.
    layer->lockAlpha = true;
    open({layer});
    held->editMask = true;
    tool->preset = 8;
    drag({0, 8}, {256, 8});
    const Tiles& mask = *layer->mask;
    int lowest = 255, highest = 0;
    for (int64_t x = 0; x < 256; x += 5) {
        const uint32_t px = mask.get(x, 5);
        // Rebuilding the pixel from its lowest byte gives the same value only if it is an opaque
        // grey.
        EXPECT_EQ(px, Px::gray(gtGrey(px))) << x;
        lowest = std::min(lowest, gtGrey(px));
        highest = std::max(highest, gtGrey(px));
    }
    // Red at the start and violet at the end, as greys.
    EXPECT_NEAR(gtGrey(mask.get(0, 5)), Px::lum(0xFFFF2D2D), 2);
    EXPECT_NEAR(gtGrey(mask.get(255, 5)), Px::lum(0xFFB44BFF), 2);
    // With the common Rec. 601 weights the two ends are greys of about 108 and 127, too close for
    // a spread of 60, so the colours between them must have reached the mask too.
    EXPECT_GT(highest - lowest, 60);
    EXPECT_TRUE(layer->pixels->bounds().isEmpty()) << "the layer's own pixels stay as they were";
    EXPECT_EQ(held->history().undoTitle(), "Gradient");
}

TEST_F(GradientToolWindow, LockedTransparencyKeepsClearPixelsClear) {
    auto layer = std::make_shared<RasterLayer>();
    // Only columns 0 to 9 start out opaque; the rest of the layer is clear.
    layer->pixels->writeRect(0, 0, [] {
        Bitmap32 b(10, 16);
        std::fill(b.px, b.px + b.w * b.h, 0xFF00FF00u);
        return b;
    }());
    layer->lockAlpha = true;
    open({layer});
    drag({0, 0}, {256, 0});
    EXPECT_EQ(gtAlpha(layerPixels().get(5, 5)), 255);
    EXPECT_LT(gtGrey(layerPixels().get(5, 5)), 20);
    // The whole pixel must stay zero, its colour bytes as well as its alpha.
    EXPECT_EQ(layerPixels().get(100, 5), 0u);
}

TEST_F(GradientToolWindow, PresetPlacesAreClampedToTheBuiltIns) {
    open();
    struct Case {
        int64_t preset;
        size_t drawn;
    };
    const auto& builtIn = GradientPresets::builtIn();
    // Places past the end fall to the last preset, 8, and negative ones to 0; places within the
    // range are used as they are.
    for (const Case& k : {Case{12, 8}, Case{-3, 0}, Case{8, 8}, Case{3, 3}}) {
        tool->preset = k.preset;
        // Foreground and background differ, so swapped colours would show up in the stops.
        EXPECT_EQ(tool->gradient(0xFF112233, 0xFF445566)->stops, builtIn[k.drawn].make(0xFF112233, 0xFF445566)->stops)
            << k.preset;
    }
    // The drawing has to clamp the place as well, not only the gradient() call.
    tool->preset = 12;
    drag({0, 8}, {256, 8});
    EXPECT_NEAR(int((layerPixels().get(0, 3) >> 16) & 0xFF), 0xFF, 2) << "Rainbow starts red";
    EXPECT_NEAR(int(layerPixels().get(0, 3) & 0xFF), 0x2D, 3);
}

TEST_F(GradientToolWindow, AClickOrAShortDragMakesNoStep) {
    open();
    struct Case {
        const char* name;
        ToolPoint to;
        int64_t steps;
    };
    // The limit of one pixel is inclusive: 20 to 20.9 draws nothing, 20 to 21 does. The cases
    // share one window and the step count adds up, so the drawing case has to come last.
    const Case cases[] = {{"click", {20, 5}, 0}, {"0.9 px", {20.9, 5}, 0}, {"1 px", {21, 5}, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tool->down(gtAt(20, 5));
        tool->up(gtAt(k.to.x, k.to.y));
        EXPECT_EQ(steps(), k.steps);
        EXPECT_FALSE(tool->dragging);
    }
}

TEST_F(GradientToolWindow, FinishDropsTheDragWithoutDrawing) {
    open();
    tool->down(gtAt(0, 0));
    tool->move(gtAt(200, 0), true);
    EXPECT_TRUE(tool->busy());
    // The tool is finished while the button is still down. The release that follows belongs to no
    // drag and must not draw.
    c->finishTool();
    EXPECT_FALSE(tool->busy());
    tool->up(gtAt(200, 0));
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(layerPixels().bounds().isEmpty());
}

TEST_F(GradientToolWindow, RefusalsComeFromThePixelTarget) {
    struct Case {
        const char* name;
        // A function rather than a layer, so the layer is made only when its case opens a window.
        std::function<LayerPtr()> make;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"text", [] { return std::make_shared<TextLayer>(); },
         "Text and shape layers cannot be changed this way yet: Rasterize them first (Layer menu)."},
        {"group", [] { return std::make_shared<GroupLayer>(); }, "Choose a layer with pixels to fill."},
        {"locked",
         [] {
             auto layer = std::make_shared<RasterLayer>();
             layer->lockPixels = true;
             return layer;
         },
         "This layer's pixels are locked."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        open({k.make()});
        drag({0, 0}, {100, 0});
        EXPECT_EQ(message(), k.message);
        EXPECT_EQ(steps(), 0);
        closeAllPictures();
    }
    open();
    // The picture still has a raster layer, but none is chosen, which gives a message of its own.
    held->active = nullptr;
    drag({0, 0}, {100, 0});
    EXPECT_EQ(message(), "Choose a layer to fill.");
    EXPECT_EQ(steps(), 0);
}

TEST_F(GradientToolWindow, ASelectionLimitsTheGradient) {
    open();
    // One byte per pixel, row after row, 255 for fully selected. Columns 100 to 149 are covered in
    // all 16 rows, which gives the bounds (100, 0, 50, 16) checked below.
    std::vector<uint8_t> cover(256 * 16, 0);
    for (int64_t y = 0; y < 16; ++y)
        for (int64_t x = 100; x < 150; ++x) cover[size_t(y * 256 + x)] = 255;
    held->selection = std::make_shared<Selection>(256, 16, cover.data());
    drag({0, 0}, {256, 0});
    EXPECT_EQ(layerPixels().get(50, 5), 0u);
    EXPECT_EQ(gtAlpha(layerPixels().get(120, 5)), 255);
    EXPECT_EQ(layerPixels().bounds(), RectI(100, 0, 50, 16));
}

TEST_F(GradientToolWindow, TheDragShowsALineAndTwoWhiteEnds) {
    open({}, 256, 64);
    ToolOverlay idle;
    tool->draw(idle, OverlayView{2});
    EXPECT_TRUE(idle.shapes.empty());
    tool->down(gtAt(10, 20));
    tool->move(gtAt(60, 20), true);
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView{2});
    int lines = 0;
    std::vector<ToolPoint> centres;
    for (const OverlayShape& s : overlay.shapes) {
        if (s.kind == OverlayShape::Kind::line) {
            ++lines;
            EXPECT_EQ(s.points, (std::vector<ToolPoint>{{10, 20}, {60, 20}}));
        } else if (s.kind == OverlayShape::Kind::ellipse) {
            // An ellipse is given by two opposite corners of its box, so its centre is their
            // midpoint.
            ASSERT_EQ(s.points.size(), 2u);
            EXPECT_EQ(s.fill, 0xFFFFFFFFu);
            // 8 view points across at 2 points per pixel.
            EXPECT_DOUBLE_EQ(s.points[1].x - s.points[0].x, 4);
            centres.push_back({(s.points[0].x + s.points[1].x) / 2, (s.points[0].y + s.points[1].y) / 2});
        }
    }
    // The line may be drawn more than once, as long as each copy runs between the same two points.
    EXPECT_GE(lines, 1);
    // Comparing the whole list also fixes the order, start before end, and allows no third handle.
    EXPECT_EQ(centres, (std::vector<ToolPoint>{{10, 20}, {60, 20}}));
    tool->up(gtAt(60, 20));
    ToolOverlay after;
    tool->draw(after, OverlayView{2});
    EXPECT_TRUE(after.shapes.empty());
}

TEST_F(GradientToolWindow, EndsSnapToGuidesExceptAShiftEnd) {
    open({}, 300, 300);
    // True marks a guide at an x position, false one at a y position.
    held->guides = {{true, 77.5}, {true, 177.5}, {false, 41.5}};
    tool->down(gtAt(77.3, 41.3));
    EXPECT_EQ(tool->start, (ToolPoint{77.5, 41.5}));
    // The axes snap separately: x goes from 177.3 to the guide at 177.5, while y has no guide near
    // 91 and stays.
    tool->move(gtAt(177.3, 91), true);
    EXPECT_EQ(tool->now, (ToolPoint{177.5, 91}));
    // Shift ends lie on the 45-degree lines, not on guides.
    tool->up(gtAt(177.3, 41.6, true));
    // The length is measured from the snapped start: 99.8 across and 0.1 down turn to 0 degrees,
    // ending at about 177.30 and not on the guide at 177.5.
    EXPECT_NEAR(tool->now.x, 77.5 + std::hypot(99.8, 0.1), 1e-9);
    EXPECT_DOUBLE_EQ(tool->now.y, 41.5);
}

TEST(GradientToolAlone, WithoutAWindowNoDragStarts) {
    GradientTool tool;
    tool.down(gtAt(0, 0));
    EXPECT_FALSE(tool.busy());
    tool.up(gtAt(100, 0));
    EXPECT_FALSE(tool.busy());
    // The release must not move the end either, since no press was accepted.
    EXPECT_EQ(tool.now, (ToolPoint{0, 0}));
}
