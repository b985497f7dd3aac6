// The Quick Selection brush on a real window: its strokes and steps, the
// preview, the kept study of the picture, the size keys and its refusals.

#include "TestHosts.hpp"
#include "ToolWindow.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Segment/QuickSelect.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/SmartTools.hpp"
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <new>
#include <string>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Sets the document and view positions to the same values, as if the canvas stood at 1:1 with no
// scrolling. The tests here hand these pointers straight to the tool, so no canvas mapping comes
// between.
PointerInfo qsAt(double x, double y, bool option = false, bool shift = false) {
    PointerInfo p;
    p.doc = {x, y};
    p.view = {x, y};
    p.option = option;
    p.shift = shift;
    return p;
}

// A yellow square (x 60..139, y 40..109) on blue, 200 x 150.
uint32_t qsSquareColour(int64_t x, int64_t y) {
    // The ranges are half open: x 139 is yellow and x 140 is blue. Probes such as (100, 75)
    // therefore lie on the square, and (10, 10) and (180, 135) on the ground. The top byte 0xFF
    // makes both colours opaque.
    return x >= 60 && x < 140 && y >= 40 && y < 110 ? 0xFFE0C020u : 0xFF3060A0u;
}

// Records the pointer the tool asks for while it studies the picture.
class QuickCursorHost : public TestToolHost {
public:
    using TestToolHost::TestToolHost;
    // Keeps the calls in order, so a test can check both how often the pointer changed and that it
    // was put back.
    void showForbiddenCursor(bool shown) override { cursors.push_back(shown); }
    std::vector<bool> cursors;
};

// Selects the tool in a real window but calls its pointer methods directly. The picture has two
// flat colours with a hard border, so where a stroke should stop is known beforehand.
class QuickSelectWindow : public ToolWindowTest {
protected:
    void SetUp() override {
        openLayers({paintedLayer(200, 150, qsSquareColour)}, 200, 150);
        tool = toolOf<QuickSelectTool>(Tools::quickSelect);
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
    }

    // A press, a drag through the points and a release.
    void paint(std::vector<ToolPoint> points, bool option = false, bool shift = false) {
        // Needs at least one point, since the first and last are read without a check. With a
        // single point the loop is skipped and the stroke is a press and a release on the same
        // spot.
        tool->down(qsAt(points[0].x, points[0].y, option, shift));
        for (size_t i = 1; i < points.size(); ++i) tool->move(qsAt(points[i].x, points[i].y, option, shift), true);
        tool->up(qsAt(points.back().x, points.back().y, option, shift));
    }

    // A missing selection reads as 0, just like an unselected pixel. Tests for which the
    // difference matters look at held->selection itself.
    uint8_t selected(int64_t x, int64_t y) const { return held->selection ? held->selection->at(x, y) : 0; }

    std::shared_ptr<QuickSelectTool> tool;
};

} // namespace

TEST_F(QuickSelectWindow, BracketKeysResizeTheBrush) {
    struct Case {
        double from;
        const char* key;
        double to;
    };
    // The steps differ by direction: 30 goes down by 4 but up by 6. At 2 and 1000 the size stays
    // put, 999 stops at 1000 rather than passing it, and 3 stays 3. The key counts as handled even
    // where the size does not change.
    for (const Case& k : {Case{30, "[", 26}, Case{30, "]", 36}, Case{2, "[", 2}, Case{1000, "]", 1000},
                          Case{3, "[", 3}, Case{999, "]", 1000}}) {
        SCOPED_TRACE(testing::Message() << k.from << " " << k.key);
        tool->size = k.from;
        ToolKey key;
        key.text = k.key;
        EXPECT_TRUE(tool->keyDown(key));
        EXPECT_EQ(tool->size, k.to);
        EXPECT_EQ(tool->cursorDiameter(), k.to);
    }
    tool->size = 30;
    // This local hides the fixture's document of the same name for the rest of the test.
    ToolKey held;
    held.text = "]";
    // With Ctrl or Alt down the bracket must be left for others, so keyDown returns false and the
    // size stays 30.
    held.command = true;
    EXPECT_FALSE(tool->keyDown(held));
    held.command = false;
    held.option = true;
    EXPECT_FALSE(tool->keyDown(held));
    ToolKey other;
    other.text = "a";
    EXPECT_FALSE(tool->keyDown(other));
    EXPECT_EQ(tool->size, 30);
}

TEST_F(QuickSelectWindow, TheFirstStrokeReplacesAndTheNextOnesAdd) {
    // Set directly on the document and not through a commit, so the first stroke is still step 1.
    // The corner patch is the marker that tells replacing from adding.
    held->selection = Select::rect(200, 150, {0, 0, 20, 20});
    ASSERT_EQ(tool->mode, 0);
    tool->down(qsAt(80, 60));
    tool->move(qsAt(100, 75), true);
    // While the button is down only the preview shows the stroke.
    ASSERT_TRUE(c->canvas->previewSelection);
    EXPECT_EQ(c->canvas->previewSelection->at(100, 75), 255);
    EXPECT_EQ(selected(100, 75), 0);
    EXPECT_TRUE(tool->busy());
    // The press has already made its study by now, so an override cursor still set here would have
    // been left behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    tool->up(qsAt(100, 75));
    EXPECT_FALSE(tool->busy());
    EXPECT_EQ(c->canvas->previewSelection, nullptr);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Quick Selection");
    EXPECT_EQ(selected(100, 75), 255);
    // This point lies about 21 pixels from the press, the nearest part of the stroke's path. It
    // checks that the selection spreads through the yellow square beyond the path itself.
    EXPECT_EQ(selected(65, 45), 255);
    EXPECT_EQ(selected(10, 10), 0) << "a New stroke replaces the selection";
    EXPECT_EQ(selected(170, 130), 0);
    // The finished stroke moved the mode from 0 to 1. That is why the plain stroke below adds
    // without Shift.
    EXPECT_EQ(tool->mode, 1);

    // The next stroke, on the ground, adds to the square.
    paint({{170, 130}, {190, 140}});
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(selected(100, 75), 255);
    EXPECT_EQ(selected(180, 135), 255);
    EXPECT_EQ(tool->mode, 1);

    // Undo puts the first stroke's selection back.
    ASSERT_TRUE(held->history().undo());
    EXPECT_EQ(selected(100, 75), 255);
    EXPECT_EQ(selected(180, 135), 0);
}

TEST_F(QuickSelectWindow, AltTakesAwayAndShiftAddsInNewMode) {
    held->selection = Select::rect(200, 150, {0, 0, 20, 20});
    // The mode is still 0 here, so without Shift this stroke would drop the corner patch.
    paint({{100, 75}}, false, true);
    EXPECT_EQ(selected(10, 10), 255) << "Shift in New mode adds";
    EXPECT_EQ(selected(100, 75), 255);
    paint({{100, 75}}, true);
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(held->history().undoTitle(), "Quick Selection");
    EXPECT_EQ(selected(100, 75), 0);
    EXPECT_EQ(selected(10, 10), 255);
    // Taking away all that is left leaves no selection, still as one step.
    tool->size = 80;
    // The size is the brush's diameter, so 80 reaches 40 pixels from (10, 10). The far corner of
    // the 20 x 20 patch is about 14 pixels away, and the brush covers the whole patch.
    paint({{10, 10}}, true);
    EXPECT_EQ(steps(), 3);
    // Either form of "nothing selected" passes: no selection object, or one without coverage.
    EXPECT_TRUE(!held->selection || held->selection->isEmpty());
    // With nothing selected, Alt does nothing.
    paint({{100, 75}}, true);
    EXPECT_EQ(steps(), 3);
}

TEST_F(QuickSelectWindow, TheStudyIsKeptUntilThePictureChanges) {
    paint({{100, 75}});
    // Kept for comparison by identity: the same engine means the study was reused, another one
    // that it was made anew.
    const auto first = tool->engine;
    ASSERT_TRUE(first);
    paint({{180, 135}});
    EXPECT_EQ(tool->engine, first) << "an unchanged picture is not studied again";
    EXPECT_EQ(steps(), 2);

    // An edit of the layer's pixels gives the next stroke a new study.
    Bitmap32 patch(10, 10);
    patch.fill(0xFFFF0000u);
    // The patch lies in the corner, far from the stroke at (100, 75). A change anywhere in the
    // picture makes the study out of date, not just one under the brush.
    activePixels().writeRect(5, 5, patch);
    c->commit("Paint");
    paint({{100, 75}});
    ASSERT_TRUE(tool->engine);
    EXPECT_NE(tool->engine, first);
    const auto second = tool->engine;

    // So does leaving the tool and coming back.
    c->selectTool(c->toolByField(Tools::marquee).get());
    // The study goes as soon as the tool is left, before another stroke is made.
    EXPECT_FALSE(tool->engine);
    c->selectTool(tool.get());
    paint({{100, 75}});
    EXPECT_TRUE(tool->engine);
    EXPECT_NE(tool->engine, second);
}

TEST_F(QuickSelectWindow, AFailedCutLeavesTheSelectionAndSaysSo) {
    paint({{100, 75}});
    ASSERT_EQ(steps(), 1);
    // Later compared as a pointer, so the failed strokes must leave the very same object and not
    // an equal copy.
    const SelectionPtr before = held->selection;
    for (bool option : {false, true}) {
        SCOPED_TRACE(option ? "taking away" : "adding");
        // Makes the solver run out of memory at the start of a pass. The hook sits on the kept
        // engine, so it works just as long as the picture is unchanged and no new study replaces
        // that engine.
        tool->engine->beforeSolve = [](Segment::MaxFlow& flow) {
            flow.beforePass = [](int64_t) { throw std::bad_alloc(); };
        };
        // The failure comes during the press, which must end the stroke by itself. The move and
        // release that follow belong to no stroke and must not start or commit one.
        tool->down(qsAt(180, 135, option));
        EXPECT_FALSE(tool->busy());
        EXPECT_EQ(c->canvas->previewSelection, nullptr);
        tool->move(qsAt(190, 140, option), true);
        tool->up(qsAt(190, 140, option));
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->selection, before);
        EXPECT_EQ(message(), "Quick Selection could not finish this stroke; the selection is unchanged.");
    }
    // Still 1 from the first good stroke; the failures did not set it back to New.
    EXPECT_EQ(tool->mode, 1);
    // The kept study works again once the solver does.
    tool->engine->beforeSolve = nullptr;
    paint({{180, 135}});
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(selected(180, 135), 255);
}

TEST_F(QuickSelectWindow, RefusalsAndAnAbandonedStrokeMakeNoStep) {
    // A finished stroke changes nothing.
    tool->down(qsAt(100, 75));
    ASSERT_TRUE(tool->busy());
    tool->finish();
    EXPECT_FALSE(tool->busy());
    EXPECT_EQ(c->canvas->previewSelection, nullptr);
    // The button is still down when finish() ends the stroke, so a release follows. It must find
    // nothing left to commit.
    tool->up(qsAt(100, 75));
    EXPECT_EQ(steps(), 0);
    EXPECT_FALSE(held->selection);

    // Quick Mask on.
    held->quickMask = std::make_shared<Tiles>(0xFF000000u);
    paint({{100, 75}});
    EXPECT_EQ(message(), "Quick Mask is on: press Q to go back to the selection first.");
    EXPECT_EQ(steps(), 0);
    held->quickMask = nullptr;

    // Only the active layer sampled, and it has no pixels.
    auto adjust = std::make_shared<AdjustmentLayer>();
    adjust->id = held->newId();
    held->add(adjust);
    // Adding the layer and making it active are separate steps. With allLayers off the tool would
    // have to sample this layer, which has no pixels to study.
    held->active = adjust;
    tool->allLayers = false;
    paint({{100, 75}});
    EXPECT_EQ(message(), "Choose a layer with pixels, or tick \u201cSample all layers\u201d.");
    EXPECT_EQ(steps(), 0);
    EXPECT_FALSE(held->selection);
}

// Runs on a bare host without a window, which lets the pointer calls be recorded.
TEST(QuickSelectStudy, IsMadeUnderTheForbiddenPointerOncePerPicture) {
    QuickCursorHost h(200, 150);
    auto layer = std::static_pointer_cast<RasterLayer>(h.doc.layers.back());
    // Copies the painted pixels into the layer the host already has. The temporary layer lives to
    // the end of the statement, long enough for the read.
    layer->pixels->writeRect(0, 0, *paintedLayer(200, 150, qsSquareColour)->pixels->readRect({0, 0, 200, 150}));
    h.doc.active = layer;
    auto tool = std::make_shared<QuickSelectTool>();
    tool->host = h.handle();
    tool->down(qsAt(100, 75));
    tool->up(qsAt(100, 75));
    // One true, then one false: the pointer is shown for the study and taken away again within the
    // stroke.
    EXPECT_EQ(h.cursors, (std::vector<bool>{true, false}));
    ASSERT_TRUE(tool->engine);
    EXPECT_EQ(tool->engine->W, 200);
    tool->down(qsAt(120, 90));
    tool->up(qsAt(120, 90));
    EXPECT_EQ(h.cursors.size(), 2u) << "an unchanged picture is not studied again";
    Bitmap32 dot(1, 1);
    dot.fill(0xFF000000u);
    // One changed pixel, far from the stroke and without a commit, is enough to call for a new
    // study.
    layer->pixels->writeRect(0, 0, dot);
    tool->down(qsAt(120, 90));
    tool->up(qsAt(120, 90));
    EXPECT_EQ(h.cursors, (std::vector<bool>{true, false, true, false}));
}
