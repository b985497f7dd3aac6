// The Red Eye tool and the Ruler driven through their pointer methods on a
// real window: the red score and repair, the ruler's readout, ends, Shift
// angles, turn, Straighten Layer and the line going when the canvas changes.

#include "ToolWindow.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorPicture/Panels/StatusBar.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <numbers>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

uint32_t reRgb(int r, int g, int b, int a = 255) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A window over one raster layer filled with grey, w x h.
class RedEyeRulerWindow : public ToolWindowTest {
protected:
    void open(int64_t w = 200, int64_t h = 100, std::vector<LayerPtr> layers = {}) {
        if (layers.empty()) {
            auto layer = std::make_shared<RasterLayer>();
            Bitmap32 grey(w, h);
            for (int64_t i = 0; i < grey.count(); ++i) grey.px[i] = reRgb(128, 128, 128);
            layer->pixels->writeRect(0, 0, grey);
            layers.push_back(layer);
        }
        openLayers(std::move(layers), w, h);
        redEye = toolOf<RedEyeTool>(Tools::redEye);
        ruler = toolOf<RulerTool>(Tools::ruler);
        ASSERT_TRUE(redEye && ruler);
    }

    PointerInfo at(double x, double y, bool shift = false) const {
        PointerInfo p;
        p.doc = {x, y};
        p.view = c->toView(p.doc);
        p.shift = shift;
        return p;
    }

    void paint(int64_t x0, int64_t y0, int64_t w, int64_t h, uint32_t colour) {
        for (int64_t y = y0; y < y0 + h; ++y)
            for (int64_t x = x0; x < x0 + w; ++x) pixels().write(x >> 8, y >> 8).p[(y & 255) * 256 + (x & 255)] = colour;
    }

    void drag(ToolPoint from, ToolPoint to, bool shift = false) {
        ruler->down(at(from.x, from.y));
        ruler->move(at((from.x + to.x) / 2, (from.y + to.y) / 2, shift), true);
        ruler->move(at(to.x, to.y, shift), true);
        ruler->up(at(to.x, to.y, shift));
    }

    Tiles& pixels() { return activePixels(); }
    std::vector<std::string> values() const {
        std::vector<std::string> out;
        for (const auto& row : ruler->readout()) out.push_back(row.value);
        return out;
    }

    std::shared_ptr<RedEyeTool> redEye;
    std::shared_ptr<RulerTool> ruler;
};

} // namespace

// Red Eye

TEST(RedEyeScore, RedBeyondTheOtherChannels) {
    struct Case {
        uint32_t pixel;
        float score;
    };
    for (const Case& k : {Case{reRgb(255, 0, 0), 1.0f}, Case{reRgb(49, 0, 0), 0.0f}, Case{reRgb(49, 49, 49), 0.0f},
                          Case{reRgb(50, 0, 0), 35.0f / 60}, Case{reRgb(200, 200, 200), 0.0f},
                          Case{reRgb(150, 50, 80), float((150 - 1.15 * 80 - 15) / 60)}}) {
        SCOPED_TRACE(k.pixel);
        EXPECT_NEAR(RedEyeTool::redEyeScore(k.pixel), k.score, 1e-6);
    }
}

TEST_F(RedEyeRulerWindow, RedPupilTurnsBlackKeepingAlphaAsOneStep) {
    open(64, 64);
    paint(28, 28, 6, 6, reRgb(255, 0, 0));
    pixels().write(0, 0).p[30 * 256 + 30] = reRgb(255, 0, 0, 128);
    // A weak red next to the pupil: score (50 - 15) / 60, pulled that far to black.
    pixels().write(0, 0).p[30 * 256 + 34] = reRgb(50, 0, 0);
    c->selectTool(redEye.get());
    redEye->down(at(30.5, 30.5));
    EXPECT_EQ(pixels().get(28, 28), reRgb(0, 0, 0));
    EXPECT_EQ(pixels().get(33, 33), reRgb(0, 0, 0));
    EXPECT_EQ(pixels().get(30, 30), reRgb(0, 0, 0, 128));
    EXPECT_EQ(pixels().get(34, 30), reRgb(21, 0, 0));
    EXPECT_EQ(pixels().get(27, 28), reRgb(128, 128, 128));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Red Eye");
}

TEST_F(RedEyeRulerWindow, OnlyTheSeedsAreaInsideTheBoxChanges) {
    open(100, 100);
    // Pupil 10 gives a box of side 11 around the click (r = 5).
    paint(40, 40, 3, 3, reRgb(250, 0, 0));
    paint(45, 40, 2, 3, reRgb(255, 0, 0)); // another area in the box, not touching
    paint(40, 44, 20, 2, reRgb(240, 0, 0)); // a band reaching past the box
    paint(40, 43, 1, 1, reRgb(240, 0, 0));  // joins the band to the seed's area
    redEye->size = 10;
    redEye->darken = 0;
    redEye->down(at(41.5, 41.5));
    // Darken 0: the target red is (G + B) / 2 = 0, the others stay 0.
    EXPECT_EQ(pixels().get(41, 41), reRgb(0, 0, 0));
    EXPECT_EQ(pixels().get(45, 44), reRgb(0, 0, 0));
    EXPECT_EQ(pixels().get(46, 45), reRgb(0, 0, 0));
    EXPECT_EQ(pixels().get(45, 41), reRgb(255, 0, 0)) << "a separate area stays";
    EXPECT_EQ(pixels().get(47, 44), reRgb(240, 0, 0)) << "outside the box stays";
    EXPECT_EQ(steps(), 1);
}

TEST_F(RedEyeRulerWindow, SelectionKeepsExcludedPixelsAndNoRedRefuses) {
    open(64, 64);
    paint(28, 28, 6, 6, reRgb(255, 0, 0));
    auto sel = std::make_shared<Selection>(64, 64);
    for (int64_t y = 0; y < 64; ++y)
        for (int64_t x = 0; x < 31; ++x) sel->a[y * 64 + x] = 255;
    held->selection = sel;
    redEye->down(at(30.5, 30.5));
    EXPECT_EQ(pixels().get(30, 30), reRgb(0, 0, 0));
    EXPECT_EQ(pixels().get(31, 30), reRgb(255, 0, 0));
    EXPECT_EQ(steps(), 1);

    // Grey under the click, and a click whose box misses the canvas: no step.
    redEye->down(at(10.5, 10.5));
    EXPECT_EQ(message(), "No red eye there. Click right on the red pupil.");
    redEye->down(at(-100, -100));
    EXPECT_EQ(steps(), 1);
}

TEST_F(RedEyeRulerWindow, RedEyeRefusesThroughThePixelTargetAndLeavesMasksAlone) {
    open(64, 64);
    paint(28, 28, 6, 6, reRgb(255, 0, 0));
    // A mask being edited: nothing, silently.
    held->active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    held->editMask = true;
    c->selectTool(redEye.get());
    const std::string hint = message();
    redEye->down(at(30.5, 30.5));
    EXPECT_EQ(message(), hint);
    EXPECT_EQ(pixels().get(30, 30), reRgb(255, 0, 0));
    // No layer: the pixel target's refusal with the verb "fix".
    const LayerPtr layer = held->active;
    held->editMask = false;
    held->active = nullptr;
    redEye->down(at(30.5, 30.5));
    EXPECT_EQ(message(), "Choose a layer to fix.");
    EXPECT_EQ(std::static_pointer_cast<RasterLayer>(layer)->pixels->get(30, 30), reRgb(255, 0, 0));
    EXPECT_EQ(steps(), 0);
}

// Ruler

TEST_F(RedEyeRulerWindow, RulerReadsTheLineAndItsTurn) {
    struct Case {
        ToolPoint a, b;
        std::vector<std::string> values;
        double turn;
    };
    const double r80 = 80 * std::numbers::pi / 180;
    const ToolPoint steep{60 + 60 * std::cos(r80), 80 - 60 * std::sin(r80)};
    for (const Case& k : {
             Case{{10, 10}, {110, 30}, {"10.0", "10.0", "100.0", "20.0", "-11.3\u00b0", "102.0"}, -11.31},
             Case{{60, 80}, steep, {"60.0", "80.0", "10.4", "-59.1", "80.0\u00b0", "60.0"}, -10},
             Case{{120, 40}, {20, 40}, {"120.0", "40.0", "-100.0", "0.0", "-180.0\u00b0", "100.0"}, 0},
             Case{{20, 40}, {120, 40}, {"20.0", "40.0", "100.0", "0.0", "0.0\u00b0", "100.0"}, 0},
         }) {
        SCOPED_TRACE(k.values[4]);
        open();
        c->selectTool(ruler.get());
        drag(k.a, k.b);
        EXPECT_EQ(values(), k.values);
        ASSERT_TRUE(ruler->turn());
        EXPECT_NEAR(*ruler->turn(), k.turn, 0.01);
        const auto rows = ruler->readout();
        EXPECT_EQ(rows.front().label, "X:");
        EXPECT_EQ(rows.back().label, "L1:");
        EXPECT_EQ(steps(), 0);
    }
}

// The readout keeps its decimal point under a locale that writes a comma.
TEST_F(RedEyeRulerWindow, RulerReadoutIgnoresTheLocale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.utf8")) GTEST_SKIP() << "no German locale here";
    open();
    drag({10.25, 10}, {110, 30});
    const auto got = values();
    std::setlocale(LC_NUMERIC, before.c_str());
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], "10.2") << "as printf rounds 10.25";
    EXPECT_EQ(got[4], "-11.3\u00b0");
    EXPECT_EQ(got[2], "99.8");
}

TEST_F(RedEyeRulerWindow, RulerEndsClicksAndShift) {
    open();
    // A click without a drag leaves no line.
    ruler->down(at(30, 30));
    ruler->up(at(30, 30));
    EXPECT_TRUE(ruler->readout().empty());
    EXPECT_FALSE(ruler->turn());

    drag({20, 20}, {120, 60});
    const double scale = c->viewScale();
    // Within 8 view points of the first end: that end moves.
    ruler->down(at(20 + 5 / scale, 20));
    EXPECT_EQ(ruler->dragging, 0);
    ruler->move(at(30, 25), true);
    ruler->up(at(30, 25));
    EXPECT_EQ(values()[0], "30.0");
    EXPECT_EQ(values()[1], "25.0");
    // Further off: a new line.
    ruler->down(at(30 + 9 / scale, 25));
    EXPECT_EQ(ruler->dragging, 1);
    ruler->up(at(30 + 9 / scale, 25));
    EXPECT_TRUE(ruler->readout().empty());

    // Shift: 100 pixels at 30 degrees goes to 45, still 100 away.
    const double r30 = 30 * std::numbers::pi / 180;
    drag({50, 20}, {50 + 100 * std::cos(r30), 20 + 100 * std::sin(r30)}, true);
    ASSERT_TRUE(ruler->b0);
    EXPECT_NEAR(ruler->b0->x, 50 + 100 / std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(ruler->b0->y, 20 + 100 / std::sqrt(2.0), 1e-9);

    // The overlay: the segment and a cross on each end.
    ToolOverlay overlay;
    ruler->draw(overlay, OverlayView{1});
    ASSERT_FALSE(overlay.shapes.empty());
    EXPECT_EQ(overlay.shapes[0].points.front(), *ruler->a0);
    EXPECT_EQ(overlay.shapes[0].points[1], *ruler->b0);
}

namespace {

// The alpha-weighted centres of the pixels before and after a column (or a row).
std::pair<ToolPoint, ToolPoint> rulerBlobs(const Tiles& t, int64_t w, int64_t h, bool byRows, int64_t split) {
    double sx[2] = {0, 0}, sy[2] = {0, 0}, n[2] = {0, 0};
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const double a = double(t.get(x, y) >> 24);
            const int side = (byRows ? y : x) < split ? 0 : 1;
            sx[side] += a * (x + 0.5), sy[side] += a * (y + 0.5), n[side] += a;
        }
    return {{sx[0] / n[0], sy[0] / n[0]}, {sx[1] / n[1], sy[1] / n[1]}};
}

} // namespace

TEST_F(RedEyeRulerWindow, StraightenLayerLevelsTheLineAsOneStep) {
    struct Case {
        ToolPoint a, b;
        bool upright;
    };
    // About -11.3 degrees made level, and about 80 degrees (a turn of about -10) made upright.
    for (const Case& k : {Case{{40.5, 40.5}, {140.5, 60.5}, false}, Case{{80.5, 80.5}, {90.5, 23.5}, true}}) {
        SCOPED_TRACE(k.upright);
        open(200, 100, {std::make_shared<RasterLayer>()});
        // Two 3 x 3 dots centred on the ends.
        for (const ToolPoint& e : {k.a, k.b}) paint(int64_t(e.x) - 1, int64_t(e.y) - 1, 3, 3, reRgb(255, 255, 255));
        drag(k.a, k.b);
        ruler->straightenLayer();
        EXPECT_EQ(steps(), 1);
        EXPECT_EQ(held->history().undoTitle(), "Straighten Layer");
        EXPECT_TRUE(ruler->readout().empty());
        const auto [p, q] = rulerBlobs(pixels(), 200, 100, k.upright, k.upright ? 50 : 90);
        if (k.upright)
            EXPECT_NEAR(p.x, q.x, 0.3);
        else
            EXPECT_NEAR(p.y, q.y, 0.3);
        EXPECT_GT(std::hypot(p.x - q.x, p.y - q.y), 50);
    }
}

TEST_F(RedEyeRulerWindow, StraightenLayerDrawsATextInAGroupAgainFromItsTurnedSettings) {
    auto text = std::make_shared<TextLayer>();
    text->text->text = "Level";
    text->text->size = 30;
    text->text->x = 40, text->text->y = 60;
    Vector::render(*text);
    auto group = std::make_shared<GroupLayer>();
    group->children.push_back(text);
    open(200, 100, {group});
    held->active = group;
    drag({40.5, 40.5}, {140.5, 60.5});
    ruler->straightenLayer();
    ASSERT_EQ(steps(), 1);
    EXPECT_NEAR(std::abs(text->text->angle), 11.31, 0.01);
    EXPECT_TRUE(drawnFromSettings(*text));
}

TEST_F(RedEyeRulerWindow, StraightenLayerRefusals) {
    auto plain = std::make_shared<RasterLayer>();
    auto inner = std::make_shared<RasterLayer>();
    inner->lockMove = true;
    auto group = std::make_shared<GroupLayer>();
    group->children.push_back(inner);
    open(200, 100, {plain, group});
    ruler->straightenLayer();
    EXPECT_EQ(message(), "Draw a line along something that should be level first.");

    drag({10, 10}, {110, 30});
    held->active = group;
    ruler->straightenLayer();
    EXPECT_EQ(message(), "A layer in this group has its position locked.");
    held->active = inner;
    ruler->straightenLayer();
    EXPECT_EQ(message(), "This layer's position is locked.");
    held->active = nullptr;
    ruler->straightenLayer();
    EXPECT_EQ(message(), "Choose a layer to straighten.");
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(values().size(), 6u) << "the line stays after a refusal";
}

// A command that changes the canvas drops the line even when the size stays.
TEST_F(RedEyeRulerWindow, RulerLineGoesWhenTheCanvasChanges) {
    open(200, 100);
    c->selectTool(ruler.get());
    drag({10, 10}, {110, 30});
    ASSERT_TRUE(ruler->turn());
    // A flip of the same size ends as every canvas command does.
    DocOps::flip(*held, true);
    held->notifyResized();
    c->commit("Flip Canvas Horizontal");
    EXPECT_TRUE(ruler->readout().empty());
    EXPECT_FALSE(ruler->turn());
    ruler->straightenLayer();
    EXPECT_EQ(message(), "Draw a line along something that should be level first.");

    // A new size alone, even before anyone is told, hides the line.
    drag({10, 10}, {110, 30});
    ASSERT_TRUE(ruler->turn());
    held->setSize(300, 100);
    EXPECT_TRUE(ruler->readout().empty());
    ToolOverlay overlay;
    ruler->draw(overlay, OverlayView{1});
    EXPECT_TRUE(overlay.shapes.empty());
}
