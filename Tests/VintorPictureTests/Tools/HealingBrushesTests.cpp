// The Spot Healing Brush and the Healing Brush through a real window: synthetic
// pointer events on the canvas, the healing job under the busy sheet, one step.
#include "ToolWindow.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Window/RootView.hpp"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPointer>
#include <QRegion>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// Both sides stay below 256, so hbUnique can hold a whole coordinate in one byte.
constexpr int64_t hbW = 160;
constexpr int64_t hbH = 120;

// A photo-like ground: a smooth ramp with a fine grain of a fixed hash.
uint32_t hbGround(int64_t x, int64_t y) {
    // The value depends on the coordinates alone, so a test can call the function again for the
    // expected pixel. The casts to 32 bits wrap by design.
    const uint32_t hash = uint32_t(x * 73856093) ^ uint32_t(y * 19349663);
    // The remainder is 0 to 16, so the grain runs from -8 to 8 and is added equally to red, green
    // and blue.
    const int grain = int((hash >> 7) % 17) - 8;
    // Inside the picture the clamp does not bite: red, the widest ramp, runs from 90 + 0 - 8 = 82
    // to 90 + 53 + 8 = 151.
    const auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return 0xFF000000u | c(90 + int(x / 3) + grain) << 16 | c(120 + int(y / 3) + grain) << 8 | c(150 + grain);
}

// The ground with a dark dot of radius 3 round (80, 60).
uint32_t hbSpotted(int64_t x, int64_t y) {
    const int64_t dx = x - 80, dy = y - 60;
    // The edge counts as inside: (83, 60) gives 9 and is dark, (83, 61) gives 10 and is ground.
    return dx * dx + dy * dy <= 9 ? 0xFF101010u : hbGround(x, y);
}

// Every pixel its own: red is x, green y, blue a mix; opaque.
uint32_t hbUnique(int64_t x, int64_t y) {
    // For example (20, 30) gives red 20, green 30 and blue (140 + 390) & 255 = 18, so a copied
    // pixel tells where it came from.
    return 0xFF000000u | uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8 | uint32_t((x * 7 + y * 13) & 255);
}

// A heal on a layer that locks transparency: every alpha as it was, clear
// pixels untouched, and some colour changed.
void hbExpectAlphaKept(const Bitmap32& original, const Bitmap32& healed) {
    // Guards against a heal that does nothing, which would pass the alpha checks.
    bool changed = false;
    for (int64_t i = 0; i < healed.count(); ++i) {
        // A failed ASSERT leaves just this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(Px::a(healed.px[i]), Px::a(original.px[i])) << i;
        if (Px::a(original.px[i]) == 0) {
            // Compares the whole word, so even the colour hidden under an alpha of zero must stay.
            ASSERT_EQ(healed.px[i], original.px[i]) << i;
        }
        changed = changed || healed.px[i] != original.px[i];
    }
    EXPECT_TRUE(changed);
}

// Sum of the differences in red, green and blue, 0 to 765, with alpha left out. The casts to int
// keep a smaller minus a larger value from wrapping. The dot's 0x101010 against the grainless
// ground at (80, 60), which is 116, 140, 150, gives 100 + 124 + 134 = 358, far from the limit of
// 60 used below.
int hbDistance(uint32_t a, uint32_t b) {
    return std::abs(int(Px::r(a)) - int(Px::r(b))) + std::abs(int(Px::g(a)) - int(Px::g(b))) +
           std::abs(int(Px::b(a)) - int(Px::b(b)));
}

// The part of a bitmap inside rect (which lies inside it).
std::shared_ptr<Bitmap32> hbCrop(const Bitmap32& b, const RectI& rect) {
    auto out = std::make_shared<Bitmap32>(rect.w, rect.h);
    for (int64_t y = 0; y < rect.h; ++y)
        for (int64_t x = 0; x < rect.w; ++x) (*out)(x, y) = b(rect.x + x, rect.y + y);
    return out;
}

// One byte per pixel, row by row: the form in which Heal takes its hole.
std::vector<uint8_t> hbAlpha(const Bitmap32& b) {
    std::vector<uint8_t> out(size_t(b.count()));
    for (int64_t i = 0; i < b.count(); ++i) out[size_t(i)] = uint8_t(Px::a(b.px[i]));
    return out;
}

// What a widget paints, as one region.
class HbPainted : public QObject {
public:
    // Records from here until destruction, so a test creates one just before the step whose
    // painting it wants to see.
    explicit HbPainted(QWidget* widget) : widget(widget) { widget->installEventFilter(this); }
    ~HbPainted() override {
        // The QPointer turns null if the widget is destroyed first, and then there is nothing to
        // detach from.
        if (widget) widget->removeEventFilter(this);
    }
    // Adds up over the paint events and is not cleared; separate phases need separate objects.
    QRegion region;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget && event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // Lets the event go on to the widget, which still has to paint itself.
        return false;
    }

private:
    QPointer<QWidget> widget;
};

// Common ground for both brushes: open() shows a one-layer picture made from a colour function,
// picks the tool and records the pixels, and the tests then compare picture() with that record.
class HealingBrushes : public ToolWindowTest {
protected:
    // May return null when the window has no such tool, so tests assert the result before using
    // it.
    template <class T>
    std::shared_ptr<T> open(ToolId field, const std::function<uint32_t(int64_t, int64_t)>& colour) {
        openLayers({paintedLayer(hbW, hbH, colour)}, hbW, hbH);
        settle();
        c->canvas->setZoom(1);
        auto tool = toolOf<T>(field);
        if (tool) c->selectTool(tool.get());
        // Read before any stroke; spotReference() also heals from this copy, so it must match the
        // layer as the stroke finds it.
        original = activePixels().readRect(RectI(0, 0, hbW, hbH));
        return tool;
    }
    std::shared_ptr<Bitmap32> picture() { return activePixels().readRect(RectI(0, 0, hbW, hbH)); }

    // Presses, drags through the points and lets go; what the spot brush had
    // marked (its plane and touched rectangle) is taken just before the release.
    struct Marked {
        // Shared ownership keeps the marked plane readable after the tool has finished with the
        // stroke.
        std::shared_ptr<Tiles> sheet;
        RectI touched;
    };
    // Needs at least one point. With a single point it is a click: press and release in the same
    // place without a move.
    Marked spotStroke(SpotHealTool& tool, const std::vector<QPointF>& points) {
        mouse(QEvent::MouseButtonPress, points.front());
        for (size_t i = 1; i < points.size(); ++i) mouse(QEvent::MouseMove, points[i]);
        // The marks are missing when the press was refused, and then the rectangle is empty.
        Marked marked{tool.sheet, tool.marks ? tool.marks->touched() : RectI()};
        mouse(QEvent::MouseButtonRelease, points.back());
        return marked;
    }
    // The heal the spot brush's job must give for that marked plane.
    std::shared_ptr<Bitmap32> spotReference(const Marked& marked, double size, RectI& rect) {
        // The margin for a brush of 30 is 3 * 30 + 24 = 114 pixels round the marks, cut off at the
        // picture's edge. The rectangle also goes back to the caller, who needs it to crop the
        // result.
        rect = marked.touched.inflate(int64_t(std::ceil(3 * size)) + 24).intersect(RectI(0, 0, hbW, hbH));
        std::vector<uint8_t> hole = hbAlpha(*marked.sheet->readRect(rect));
        if (held->selection)
            for (int64_t j = 0; j < rect.h; ++j)
                for (int64_t i = 0; i < rect.w; ++i) {
                    // The hole is indexed from the rectangle's corner, the selection in document
                    // coordinates, hence the added rect.x and rect.y.
                    const int v = hole[size_t(j * rect.w + i)] * held->selection->at(rect.x + i, rect.y + j);
                    // Divides by 255 with rounding, using shifts: a full mark of 255 under a
                    // selection of 128 gives v = 32640 and comes out as 128, and 255 under 255
                    // stays 255.
                    hole[size_t(j * rect.w + i)] = uint8_t(((v + 128) + ((v + 128) >> 8)) >> 8);
                }
        // Runs the same engine routine on the original pixels. A match therefore proves that the
        // tool passed the right rectangle, hole and selection; it says nothing about how good the
        // heal looks.
        return Heal::spot(*hbCrop(*original, rect), hole, 1, CancelToken());
    }

    // Where a document rectangle shows on the canvas, in its widget's pixels.
    static QRect shownOn(CanvasView& canvas, const RectI& r) {
        // The limits start reversed, so the first corner sets all four.
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const QPointF& p : {QPointF(r.x, r.y), QPointF(r.right(), r.y), QPointF(r.x, r.bottom()),
                                 QPointF(r.right(), r.bottom())}) {
            // All four corners are mapped because the view may be turned, and two opposite ones
            // would then give too small a box.
            const QPointF at = canvas.toDisplay(canvas.toView(p));
            left = std::min(left, at.x());
            right = std::max(right, at.x());
            top = std::min(top, at.y());
            bottom = std::max(bottom, at.y());
        }
        // Rounds outwards to whole pixels, then drops what lies beyond the widget, where no paint
        // event could reach.
        return QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect().intersected(canvas.rect());
    }
    // True when nothing of r is left after taking the region away. An empty r also counts as
    // covered.
    static bool covers(const QRegion& region, const QRect& r) { return (QRegion(r) - region).isEmpty(); }

    std::shared_ptr<Bitmap32> original;
};

// Spot Healing Brush

TEST_F(HealingBrushes, SpotClickHealsTheDotAsOneStepAndPaintsNothingWhilePressed) {
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    mouse(QEvent::MouseButtonPress, {80.5, 60.5});
    // Pressed: a trail to see, a marks plane of its own, the picture as it was.
    EXPECT_TRUE(tool->busy());
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(1));
    // Stops the test if there is no shape, since the next lines read the first one.
    ASSERT_EQ(overlay.shapes.size(), 1u);
    // Even a press without a move gives a line with two ends, so there is something to draw.
    EXPECT_EQ(overlay.shapes[0].points.size(), 2u);
    EXPECT_DOUBLE_EQ(overlay.shapes[0].width, 30);
    EXPECT_EQ(overlay.shapes[0].stroke, 0x6E6F9CF2u);
    EXPECT_EQ(picture()->pixels(), original->pixels());
    // Taken by hand before the release, as spotStroke() does, because the checks above need the
    // button still down.
    Marked marked{tool->sheet, tool->marks->touched()};
    mouse(QEvent::MouseButtonRelease, {80.5, 60.5});
    // The tool is finished at the release, but the window stays busy until the job has ended.
    EXPECT_FALSE(tool->busy());
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Spot Healing Brush");

    const auto healed = picture();
    // The dot is gone into the ground round it.
    for (int64_t y = 58; y <= 62; ++y)
        for (int64_t x = 78; x <= 82; ++x) EXPECT_LT(hbDistance((*healed)(x, y), hbGround(x, y)), 60) << x << "," << y;
    // Filled in by spotReference() and used by both comparisons that follow.
    RectI rect;
    const auto want = spotReference(marked, 30, rect);
    EXPECT_EQ(hbCrop(*healed, rect)->pixels(), want->pixels());
    // Outside the working rectangle nothing moved.
    for (int64_t y = 0; y < hbH; ++y)
        for (int64_t x = 0; x < hbW; ++x)
            if (!rect.contains(x, y)) {
                ASSERT_EQ((*healed)(x, y), (*original)(x, y)) << x << "," << y;
            }
}

TEST_F(HealingBrushes, SpotClickRepaintsWhereItsTrailAndItsHealShowTurnedWithTheView) {
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    CanvasView& canvas = *c->canvas;
    canvas.rotateTo(30);
    // Twice the size, the dab where it was.
    canvas.setZoom(2, canvas.toView(QPointF(80.5, 60.5)));
    settle();
    auto shown = [&](const RectI& r) { return shownOn(canvas, r); };
    // The dab is 30 wide round (80.5, 60.5).
    const RectI dab(65, 45, 31, 31);
    // Makes sure the dab is really in sight: 31 pixels at twice the size are at least 62 wide. A
    // rectangle cut off by the canvas would make the cover checks mean little.
    ASSERT_GE(shown(dab).width(), 60);
    {
        // The inner block ends this recording before the one for the release begins.
        HbPainted painted(&canvas);
        mouse(QEvent::MouseButtonPress, {80.5, 60.5});
        // Qt delivers repaints through the event loop, so it has to run before the region is read.
        settle();
        EXPECT_TRUE(covers(painted.region, shown(dab)));
        // Only round the trail: far less than the whole canvas.
        EXPECT_LT(painted.region.boundingRect().width(), canvas.width() / 2);
        EXPECT_LT(painted.region.boundingRect().height(), canvas.height() / 2);
    }
    Marked marked{tool->sheet, tool->marks->touched()};
    HbPainted painted(&canvas);
    mouse(QEvent::MouseButtonRelease, {80.5, 60.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    // The trail's place, now without it, and the healed pixels.
    EXPECT_TRUE(covers(painted.region, shown(dab)));
    EXPECT_TRUE(covers(painted.region, shown(marked.touched)));
    EXPECT_EQ(steps(), 1);
}

TEST_F(HealingBrushes, SpotHealOnLockedTransparencyKeepsEveryAlpha) {
    // Left of x = 80 opaque; to the right a clear band and a half-clear one.
    const auto partly = [](int64_t x, int64_t y) -> uint32_t {
        if (x < 80) return hbSpotted(x, y);
        if (x < 90) return 0;
        // Keeps the ground's colour and sets its alpha to 0x80.
        return (hbGround(x, y) & 0x00FFFFFFu) | 0x80000000u;
    };
    auto tool = open<SpotHealTool>(Tools::spotHeal, partly);
    ASSERT_TRUE(tool);
    held->active->lockAlpha = true;
    // The stroke crosses the opaque part, the clear band and the half-clear part in turn.
    spotStroke(*tool, {{70.5, 60.5}, {80.5, 60.5}, {95.5, 60.5}});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    const auto healed = picture();
    ASSERT_NO_FATAL_FAILURE(hbExpectAlphaKept(*original, *healed));
    // (78, 60) is in the left half of the dot, which the clear band leaves standing, and it must
    // have moved well away from the dot's colour.
    EXPECT_GT(hbDistance((*healed)(78, 60), 0xFF101010u), 60);
}

TEST_F(HealingBrushes, SpotStrokeHalfOutsideASoftSelectionHealsOnlyInside) {
    // A dark scratch from x = 66 to 94.
    const auto scratch = [](int64_t x, int64_t y) {
        return x >= 66 && x <= 94 && y >= 59 && y <= 61 ? 0xFF101010u : hbGround(x, y);
    };
    auto tool = open<SpotHealTool>(Tools::spotHeal, scratch);
    ASSERT_TRUE(tool);
    // Selected left of x = 80, with a soft edge.
    held->selection = Select::feather(Select::rect(hbW, hbH, RectI(0, 0, 80, hbH)), 3);
    ASSERT_TRUE(held->selection);
    const Marked marked = spotStroke(*tool, {{66.5, 60.5}, {80.5, 60.5}, {94.5, 60.5}});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    const auto healed = picture();
    RectI rect;
    // The selection is still set, so the reference scales its hole by it just as the job must.
    const auto want = spotReference(marked, 30, rect);
    EXPECT_EQ(hbCrop(*healed, rect)->pixels(), want->pixels());
    bool partial = false;
    for (int64_t y = 0; y < hbH; ++y)
        for (int64_t x = 0; x < hbW; ++x) {
            const uint8_t s = held->selection->at(x, y);
            if (s == 0) {
                ASSERT_EQ((*healed)(x, y), (*original)(x, y)) << x << "," << y;
            }
            // Looks for a full mark under a partly selected pixel, the one place where a partial
            // hole byte can come from the selection alone.
            partial = partial || (s > 0 && s < 255 && Px::a((*marked.sheet).get(x, y)) == 255);
        }
    // The soft edge runs through the marks, so some hole bytes are partial.
    EXPECT_TRUE(partial);
    // The selected half of the dot is healed.
    EXPECT_LT(hbDistance((*healed)(70, 60), hbGround(70, 60)), 60);
    // Confirms that the feathered edge does not reach this far. (90, 60) lies on the scratch and
    // under the stroke, so it stays dark because of the selection.
    EXPECT_EQ(held->selection->at(90, 60), 0);
    EXPECT_EQ((*healed)(90, 60), 0xFF101010u);
}

TEST_F(HealingBrushes, SpotHealAtThePicturesEdgeUsesThePartInside) {
    const auto corner = [](int64_t x, int64_t y) { return x < 4 && y < 4 ? 0xFF101010u : hbGround(x, y); };
    auto tool = open<SpotHealTool>(Tools::spotHeal, corner);
    ASSERT_TRUE(tool);
    // The brush reaches from -12.5 to 17.5 in both directions, so much of the dab falls outside
    // the picture.
    const Marked marked = spotStroke(*tool, {{2.5, 2.5}});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    RectI rect;
    const auto want = spotReference(marked, 30, rect);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.y, 0);
    // To the right the rectangle ends at its margin, roughly 18 + 114 = 132, which shows that it
    // was not simply widened to the whole picture.
    EXPECT_LT(rect.w, hbW);
    const auto healed = picture();
    EXPECT_EQ(hbCrop(*healed, rect)->pixels(), want->pixels());
    EXPECT_GT(hbDistance((*healed)(1, 1), 0xFF101010u), 60);
}

TEST_F(HealingBrushes, SpotHealRefusesALayerMaskAndPaintsNothing) {
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    held->active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    // Strokes now aim at the mask, which this tool turns down at the press.
    held->editMask = true;
    mouse(QEvent::MouseButtonPress, {80.5, 60.5});
    EXPECT_EQ(message(), "Healing works on a layer's pixels, not on its mask.");
    EXPECT_FALSE(tool->busy());
    EXPECT_TRUE(tool->trail.empty());
    // A release after a refused press must not start a job either.
    mouse(QEvent::MouseButtonRelease, {80.5, 60.5});
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(picture()->pixels(), original->pixels());
    EXPECT_EQ(held->active->mask->get(80, 60), 0xFFFFFFFFu);
}

TEST_F(HealingBrushes, SpotHealStoppedLeavesThePictureBitIdenticalWithoutAStep) {
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    // Kept to show that stopping a heal leaves the message line as it was.
    const std::string before = message();
    spotStroke(*tool, {{60.5, 60.5}, {100.5, 60.5}});
    // Stopped before the job's outcome has reached the main thread.
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    // A stopped job still has to end before the window is free again.
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(picture()->pixels(), original->pixels());
    EXPECT_EQ(message(), before);
}

TEST_F(HealingBrushes, SpotHealStoppedStillTakesItsTrailOffTheCanvas) {
    // The trail stays while the job runs; it goes when the job ends, here stopped.
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    CanvasView& canvas = *c->canvas;
    // Pressed and moved by hand rather than through spotStroke(), so that the trail can be painted
    // before the recording starts.
    mouse(QEvent::MouseButtonPress, {60.5, 60.5});
    mouse(QEvent::MouseMove, {100.5, 60.5});
    // Within the trail: the line from 60.5 to 100.5, the brush (30) wide.
    const RectI trail = RectI::ltrb(47, 47, 114, 74);
    // The rectangle above holds for this brush alone: 15 to each side gives x 45.5 to 115.5 and y
    // 45.5 to 75.5, and it keeps just inside that.
    ASSERT_EQ(tool->brush.size, 30);
    // Uses up the repaints of drawing the trail; otherwise they would be recorded and the check
    // would pass without the trail being removed.
    settle();
    HbPainted painted(&canvas);
    mouse(QEvent::MouseButtonRelease, {100.5, 60.5});
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    settle();
    EXPECT_TRUE(covers(painted.region, shownOn(canvas, trail)));
    EXPECT_EQ(steps(), 0);
}

TEST_F(HealingBrushes, SpotHealOfOneStrokeTwiceGivesEqualPixels) {
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    const std::vector<QPointF> stroke = {{74.5, 58.5}, {80.5, 61.5}, {86.5, 60.5}};
    spotStroke(*tool, stroke);
    ASSERT_TRUE(BusySheet::waitForAll());
    const auto first = picture();
    // Without this, two strokes that changed nothing would count as equal.
    EXPECT_NE(first->pixels(), original->pixels());
    // Puts the pixels back, so the second stroke starts from the same input as the first.
    ASSERT_TRUE(Commands::perform(Cmd::undoStep, c));
    EXPECT_EQ(picture()->pixels(), original->pixels());
    spotStroke(*tool, stroke);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(picture()->pixels(), first->pixels());
    // The second heal takes the place of the undone step, so the count is one and not two.
    EXPECT_EQ(steps(), 1);
}

TEST_F(HealingBrushes, SpotHealJobHoldsUndoDeleteLayerAndTheCanvas) {
    auto tool = open<SpotHealTool>(Tools::spotHeal, hbSpotted);
    ASSERT_TRUE(tool);
    activePixels().set(0, 0, 0xFF000000u);
    // Gives undo a step to take back, so its refusal below comes from the running job and not from
    // an empty history.
    c->commit("Dot");
    spotStroke(*tool, {{60.5, 60.5}, {100.5, 60.5}});
    // The outcome has not reached the main thread yet: the window holds everything,
    // without greying out (and redrawing) the whole window for a job this short.
    EXPECT_TRUE(c->busy);
    EXPECT_TRUE(c->holdsInput());
    EXPECT_TRUE(c->root->isEnabled());
    EXPECT_FALSE(Commands::perform(Cmd::undoStep, c));
    EXPECT_FALSE(Commands::perform(Cmd::deleteLayer, c));
    mouse(QEvent::MouseButtonPress, {20.5, 20.5});
    EXPECT_FALSE(tool->busy());
    mouse(QEvent::MouseButtonRelease, {20.5, 20.5});
    // The press during the job has not started a second one.
    EXPECT_EQ(BusySheet::running, 1);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(held->layers.size(), 1u);
    // The "Dot" step from before and the heal; the refused commands added nothing and removed
    // nothing.
    EXPECT_EQ(steps(), 2);
    EXPECT_EQ(held->history().undoTitle(), "Spot Healing Brush");
    EXPECT_EQ(activePixels().get(0, 0), 0xFF000000u);
    EXPECT_EQ(activePixels().get(20, 20), (*original)(20, 20));
}

// Healing Brush

TEST_F(HealingBrushes, HealFirstRefusesThenAltClickSetsTheSourceAndCommitsNothing) {
    auto tool = open<HealTool>(Tools::heal, hbUnique);
    ASSERT_TRUE(tool);
    // No source has been set yet, so this press may only produce the message.
    mouse(QEvent::MouseButtonPress, {60.5, 40.5});
    mouse(QEvent::MouseButtonRelease, {60.5, 40.5});
    EXPECT_EQ(message(), "Hold Alt and click a clean area to copy from first.");
    EXPECT_EQ(picture()->pixels(), original->pixels());
    mouse(QEvent::MouseButtonPress, {20.5, 30.5}, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, {20.5, 30.5}, Qt::AltModifier);
    EXPECT_EQ(message(), "Copying from here. Now paint over what should be healed.");
    ASSERT_TRUE(tool->source);
    // The source keeps the exact pointer position and is not rounded to a whole pixel.
    EXPECT_DOUBLE_EQ(tool->source->x, 20.5);
    // Setting a source fixes no offset; that happens when the next stroke begins.
    EXPECT_FALSE(tool->haveOffset);
    EXPECT_EQ(steps(), 0);
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(picture()->pixels(), original->pixels());
    // The cross stands on the source while no offset is fixed.
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(1, ToolPoint{100, 100}));
    ASSERT_FALSE(overlay.shapes.empty());
    // The cross starts 7 to the left of its centre: 20.5 - 7 = 13.5. The pointer at (100, 100) has
    // no influence yet.
    EXPECT_DOUBLE_EQ(overlay.shapes[0].points[0].x, 13.5);
    EXPECT_DOUBLE_EQ(overlay.shapes[0].points[0].y, 30.5);
}

class HealingBrushAligned : public HealingBrushes {
protected:
    // Presses at p and gives the pixel the clone dab put there, then lets go and waits.
    uint32_t dab(QPointF p) {
        mouse(QEvent::MouseButtonPress, p);
        // Read while the button is down, because the heal that starts at the release changes the
        // cloned pixel.
        const uint32_t painted = activePixels().get(int64_t(p.x()), int64_t(p.y()));
        mouse(QEvent::MouseButtonRelease, p);
        // The window ignores presses while a job runs, so the next dab has to wait. ASSERT cannot
        // be used in a function that returns a value.
        EXPECT_TRUE(BusySheet::waitForAll());
        return painted;
    }
    std::shared_ptr<HealTool> tool;
    void SetUp() override {
        tool = open<HealTool>(Tools::heal, hbUnique);
        ASSERT_TRUE(tool);
        // Small enough that a healed dab does not reach the places later dabs copy from, which
        // must still show hbUnique.
        tool->brush.size = 9;
        mouse(QEvent::MouseButtonPress, {20.5, 30.5}, Qt::AltModifier);
        mouse(QEvent::MouseButtonRelease, {20.5, 30.5}, Qt::AltModifier);
    }
};

TEST_F(HealingBrushAligned, OnKeepsTheOffsetFromStrokeToStroke) {
    // The first stroke fixes the offset: (60.5, 40.5) minus (20.5, 30.5) is (40, 10).
    EXPECT_EQ(dab({60.5, 40.5}), hbUnique(20, 30));
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Healing Brush");
    // The same offset: (100, 80) copies from (60, 70).
    EXPECT_EQ(dab({100.5, 80.5}), hbUnique(60, 70));
    EXPECT_EQ(steps(), 2);
    // The cross follows the pointer at the offset.
    ToolOverlay overlay;
    tool->draw(overlay, OverlayView(1, ToolPoint{50, 50}));
    ASSERT_FALSE(overlay.shapes.empty());
    EXPECT_DOUBLE_EQ(overlay.shapes[0].points[0].x, 50 - 40 - 7);
    EXPECT_DOUBLE_EQ(overlay.shapes[0].points[0].y, 50 - 10);
}

TEST_F(HealingBrushAligned, OffStartsEveryStrokeAtTheSource) {
    tool->aligned = false;
    EXPECT_EQ(dab({60.5, 40.5}), hbUnique(20, 30));
    // Not aligned, so the offset is worked out anew as (80, 50), and the dab copies from the
    // source again.
    EXPECT_EQ(dab({100.5, 80.5}), hbUnique(20, 30));
    EXPECT_EQ(steps(), 2);
}

TEST_F(HealingBrushAligned, ToggledRestartsTheOffsetAtTheNextStroke) {
    EXPECT_EQ(dab({60.5, 40.5}), hbUnique(20, 30));
    const std::vector<OptionItem> items = tool->extraItems(c->handle());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, "heal.aligned");
    EXPECT_EQ(items[0].title, "Aligned");
    // Gives null if the item is of another kind.
    const auto* check = std::get_if<OptionItem::Check>(&items[0].kind);
    ASSERT_TRUE(check);
    // Off and on again leaves the option as it was, but the setter drops the fixed offset on the
    // way.
    check->set(false);
    check->set(true);
    EXPECT_TRUE(tool->aligned);
    EXPECT_FALSE(tool->haveOffset);
    // The source itself has survived the toggle. This stroke fixes a new offset of (80, 50), so
    // the next dab at (120, 90) copies from (40, 40).
    EXPECT_EQ(dab({100.5, 80.5}), hbUnique(20, 30));
    // And kept again from here on.
    EXPECT_EQ(dab({120.5, 90.5}), hbUnique(40, 40));
}

TEST_F(HealingBrushes, HealWithASourceOffThePictureReadsTheBackground) {
    auto tool = open<HealTool>(Tools::heal, hbUnique);
    ASSERT_TRUE(tool);
    // Wide enough to reach past the edge: the source is at x = 3.5 and the brush extends 10 to
    // either side.
    tool->brush.size = 20;
    mouse(QEvent::MouseButtonPress, {3.5, 60.5}, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, {3.5, 60.5}, Qt::AltModifier);
    mouse(QEvent::MouseButtonPress, {80.5, 60.5});
    ASSERT_TRUE(tool->currentStroke());
    // The planes, the rectangle and the offset are collected during the stroke, since the release
    // ends it.
    const std::shared_ptr<Tiles> before = tool->before;
    const std::shared_ptr<Tiles> sheet = tool->sheet;
    const RectI touched = tool->currentStroke()->touched();
    const int64_t dx = tool->currentStroke()->sourceDx, dy = tool->currentStroke()->sourceDy;
    mouse(QEvent::MouseButtonRelease, {80.5, 60.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    const RectI rect = touched.inflate(2).intersect(RectI(0, 0, hbW, hbH));
    // A pixel at x is copied from x - dx, so the source rectangle is the target moved back by the
    // offset.
    const RectI from = rect.offset(-dx, -dy);
    // Makes sure the case is the intended one, with part of the source left of the picture.
    ASSERT_LT(from.x, 0);
    const auto copied = before->readRect(from);
    // What lies off the picture is the plane's clear background.
    EXPECT_EQ((*copied)(0, rect.h / 2), 0u);
    // The reference blends the copied pixels into the original ones, not into the layer, which
    // already shows the clone paint.
    const auto want = Heal::blend(*hbCrop(*original, rect), *copied, hbAlpha(*sheet->readRect(rect)), CancelToken());
    EXPECT_EQ(hbCrop(*picture(), rect)->pixels(), want->pixels());
}

TEST_F(HealingBrushes, HealStoppedRevertsTheClonePaint) {
    auto tool = open<HealTool>(Tools::heal, hbUnique);
    ASSERT_TRUE(tool);
    mouse(QEvent::MouseButtonPress, {20.5, 30.5}, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, {20.5, 30.5}, Qt::AltModifier);
    // The message of the Alt-click, which a stopped heal must leave standing.
    const std::string said = message();
    mouse(QEvent::MouseButtonPress, {60.5, 40.5});
    mouse(QEvent::MouseMove, {90.5, 50.5});
    // The clone paint shows while painting.
    EXPECT_EQ(activePixels().get(60, 40), hbUnique(20, 30));
    mouse(QEvent::MouseButtonRelease, {90.5, 50.5});
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), 0);
    // Unlike the spot brush, this one has already painted on the layer, so stopping has to put the
    // old pixels back.
    EXPECT_EQ(picture()->pixels(), original->pixels());
    EXPECT_EQ(message(), said);
}

TEST_F(HealingBrushes, HealStoppedKeepsADelayedStepMadeBeforeTheStroke) {
    auto tool = open<HealTool>(Tools::heal, hbUnique);
    ASSERT_TRUE(tool);
    mouse(QEvent::MouseButtonPress, {20.5, 30.5}, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, {20.5, 30.5}, Qt::AltModifier);
    // A change still waiting to become its step when the stroke starts.
    held->active->opacity = 0.5;
    // Not a step yet. A revert that went back to the last finished step would lose the opacity
    // along with the paint.
    c->commitSoon("Opacity Change");
    mouse(QEvent::MouseButtonPress, {60.5, 40.5});
    mouse(QEvent::MouseButtonRelease, {60.5, 40.5});
    ASSERT_TRUE(BusySheet::current);
    BusySheet::current->stopClicked();
    ASSERT_TRUE(BusySheet::waitForAll());
    // The revert takes back only the clone paint.
    EXPECT_DOUBLE_EQ(held->active->opacity, 0.5);
    // The waiting change has become its own step, and the stopped heal has added none.
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(held->history().undoTitle(), "Opacity Change");
    EXPECT_EQ(picture()->pixels(), original->pixels());
}

TEST_F(HealingBrushes, HealOnLockedTransparencyKeepsTheAlphaOfBefore) {
    const auto partly = [](int64_t x, int64_t y) -> uint32_t {
        if (x >= 60 && x < 66) return 0;
        return x >= 66 ? (hbUnique(x, y) & 0x00FFFFFFu) | 0x80000000u : hbUnique(x, y);
    };
    auto tool = open<HealTool>(Tools::heal, partly);
    ASSERT_TRUE(tool);
    held->active->lockAlpha = true;
    mouse(QEvent::MouseButtonPress, {20.5, 30.5}, Qt::AltModifier);
    mouse(QEvent::MouseButtonRelease, {20.5, 30.5}, Qt::AltModifier);
    // The offset is (35, 10), so the brush's centre copies from x = 20.5 to 40.5, where the
    // picture is opaque. Without the lock, that paint would fill the clear band from 60 to 65.
    mouse(QEvent::MouseButtonPress, {55.5, 40.5});
    mouse(QEvent::MouseMove, {75.5, 40.5});
    mouse(QEvent::MouseButtonRelease, {75.5, 40.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(steps(), 1);
    const auto healed = picture();
    ASSERT_NO_FATAL_FAILURE(hbExpectAlphaKept(*original, *healed));
}

} // namespace
