// The Patch and the Content-Aware Move tools through a real window's canvas:
// the outline, the drag of the selection, the jobs under the busy sheet, the
// pixels written and the undo steps they make.
#include "ToolWindow.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Retouch/Heal.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Shared/Tools/PatchTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A fine opaque texture that differs from pixel to pixel: every blend and fill
// over it gives pixels of its own.
uint32_t texture(int64_t x, int64_t y) {
    // The value depends on x and y alone, so the same picture can be made again and compared. The
    // products are cut to 32 bits on purpose.
    uint32_t v = uint32_t(x * 73856093u) ^ uint32_t(y * 19349663u);
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    v ^= v >> 15;
    // Each channel takes five bits of its own, which gives red 90 to 121, green 110 to 141 and
    // blue 70 to 101. The narrow ranges matter: no texture pixel can pass for the red of the
    // square used further down.
    const uint32_t r = 90 + (v & 31u), g = 110 + ((v >> 5) & 31u), b = 70 + ((v >> 10) & 31u);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The shift is 16 for red, 8 for green and 0 for blue.
int channel(uint32_t px, int shift) { return int((px >> shift) & 0xFFu); }

// Compares contents and not pointers, because after an undo the selection need not be the same
// object. The sizes are compared first, so the byte comparison covers the same number of bytes on
// both sides.
bool coversAlike(const Selection& a, const Selection& b) {
    return a.w == b.w && a.h == b.h && std::memcmp(a.a, b.a, size_t(a.count())) == 0;
}

// Sends mouse events to the canvas of a real window. A release may start a job under a busy sheet,
// and the pixels are final only after BusySheet::waitForAll().
class PatchToolsWindow : public ToolWindowTest {
protected:
    // A test that stops early may leave a job running. It has to end before the base class takes
    // the window down.
    void TearDown() override {
        BusySheet::waitForAll();
        ToolWindowTest::TearDown();
    }

    // A w x h picture of one layer (its pixels from colour) shown at 1:1 with the tool of the field in use.
    void open(ToolId field, int64_t w, int64_t h, const std::function<uint32_t(int64_t, int64_t)>& colour) {
        openLayers({paintedLayer(w, h, colour)}, w, h);
        // At zoom 1 a distance in the picture is the same on the canvas.
        c->canvas->setZoom(1);
        tool = c->toolByField(field);
        // An ASSERT in a helper leaves only the helper. The test goes on, but the failure is
        // recorded.
        ASSERT_TRUE(tool);
        c->selectTool(tool.get());
    }

    // Takes a point of the picture and turns it into canvas and screen positions, so the tests can
    // be written in picture coordinates.
    void mouse(QEvent::Type type, ToolPoint at) {
        const ToolPoint v = c->toView(at);
        const QPointF local(v.x, v.y);
        // Follows Qt's convention: the held buttons no longer include the one just released, and a
        // move names no button of its own although the left one is still down.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, local, c->canvas->mapToGlobal(local), button, held, Qt::NoModifier);
        // Presses a second apart never count as one double click.
        clock += 1000;
        event.setTimestamp(clock);
        // sendEvent() delivers at once, so the tool has handled the event when this returns and
        // the tests can check it on the next line.
        QCoreApplication::sendEvent(c->canvas, &event);
    }
    void press(ToolPoint at) { mouse(QEvent::MouseButtonPress, at); }
    void drag(ToolPoint at) { mouse(QEvent::MouseMove, at); }
    void release(ToolPoint at) { mouse(QEvent::MouseButtonRelease, at); }
    // Pressed, moved half way, moved on and let go: the job, if any, left running.
    void dragOut(ToolPoint from, ToolPoint to) {
        // The stop half way makes it a real drag with more than one move. Nothing here waits, so a
        // test can still look at the running job.
        press(from);
        drag({(from.x + to.x) / 2, (from.y + to.y) / 2});
        drag(to);
        release(to);
    }
    // A freehand outline through the corners, with points along its sides.
    void lasso(const std::vector<ToolPoint>& corners) {
        press(corners.front());
        // i runs up to the number of corners and the remainder leads back to the first, which
        // closes the outline. Four corners give four sides of four points each, 16 moves.
        for (size_t i = 1; i <= corners.size(); ++i) {
            const ToolPoint a = corners[i - 1], b = corners[i % corners.size()];
            for (int k = 1; k <= 4; ++k) drag({a.x + (b.x - a.x) * k / 4, a.y + (b.y - a.y) * k / 4});
        }
        release(corners.front());
    }

    void selectRect(RectI r) {
        // Goes through the window like a selection made by a user. Tests that count steps read
        // steps() after this call.
        c->setSelection(Select::rect(held->width(), held->height(), r), "Rectangular Marquee");
        ASSERT_TRUE(held->selection);
    }

    std::shared_ptr<Bitmap32> pixels(const RectI& r) { return activePixels().readRect(r); }
    // Row by row, so pixel (x, y) is at y * width + x.
    std::vector<uint32_t> all() { return pixels(held->canvas())->pixels(); }
    std::string undoTitle() const { return held->history().undoTitle(); }
    // No selection gives an empty rectangle, so a comparison fails cleanly instead of reading
    // null.
    RectI bounds() const { return held->selection ? held->selection->bounds() : RectI(); }

    ToolPtr tool;
    // In milliseconds, moved on by mouse() before each event.
    unsigned long clock = 100000;
};

// The buffers of a plane's tiles, by tile column and row.
std::map<std::pair<int64_t, int64_t>, const TileBuffer*> tileBuffers(const Tiles& t) {
    // Only the addresses are noted and nothing is read through them. A tile with the same address
    // before and after was not replaced.
    std::map<std::pair<int64_t, int64_t>, const TileBuffer*> found;
    for (const TileEntry& e : t.all()) found[{e.tx, e.ty}] = e.px.get();
    return found;
}

} // namespace

// The areas

TEST(PatchAreas, ThePieceGrowsByTwoAndTheOffsetKeepsItInside) {
    // 30 x 10 at (10,20) grown by 2 on each side is 34 x 14 at (8,18).
    const SelectionPtr s = Select::rect(100, 80, RectI(10, 20, 30, 10));
    const RectI piece = PatchAreas::piece(*s, 100, 80);
    EXPECT_EQ(piece, RectI(8, 18, 34, 14));
    // The piece ends at 8 + 34 = 42, so it can go at most 100 - 42 = 58 to the right, and with its
    // top at 18 at most 18 up. The wanted 500 and -500 become those limits.
    EXPECT_EQ(PatchAreas::limit(piece, 500, -500, 100, 80), (std::pair<int64_t, int64_t>{100 - 42, -18}));
    EXPECT_EQ(PatchAreas::limit(piece, -3, 4, 100, 80), (std::pair<int64_t, int64_t>{-3, 4}));
    // An empty piece has nowhere to go, so its offset is 0 whatever was asked for.
    EXPECT_EQ(PatchAreas::limit(RectI(), 7, 9, 100, 80), (std::pair<int64_t, int64_t>{0, 0}));
    // At the picture's edge the piece is cut off there.
    const SelectionPtr edge = Select::rect(100, 80, RectI(0, 70, 5, 10));
    // There is no room at the left and at the bottom: the width grows only to the right, 5 + 2 =
    // 7, and the height only upwards, 10 + 2 = 12 from row 68.
    EXPECT_EQ(PatchAreas::piece(*edge, 100, 80), RectI(0, 68, 7, 12));
    const Selection none(100, 80);
    EXPECT_TRUE(PatchAreas::piece(none, 100, 80).isEmpty());
}

TEST(PatchAreas, TheContextHasAMarginOfItsLargerSideAtLeast32AndTheFillStaysInIt) {
    // The piece is 14 x 10 at (98,98). Its larger side, 14, is below 32, so the margin is 32 and
    // the context is 78 x 74 at (66,66).
    const SelectionPtr small = Select::rect(300, 200, RectI(100, 100, 10, 6));
    const RectI piece = PatchAreas::piece(*small, 300, 200);
    const RectI context = PatchAreas::context(piece, 300, 200);
    EXPECT_EQ(context, piece.inflate(32));
    // The fill's area is the selection's bounds grown by 3, one more than the piece: 10 x 6 at
    // (100,100) becomes 16 x 12 at (97,97).
    EXPECT_EQ(PatchAreas::filled(*small, context), RectI(97, 97, 16, 12));
    // The piece is 84 x 10 at (98,148), so the margin is 84. That would reach down to row 242 and
    // is cut at 200, which leaves 252 x 136 at (14,64).
    const SelectionPtr wide = Select::rect(300, 200, RectI(100, 150, 80, 6));
    const RectI widePiece = PatchAreas::piece(*wide, 300, 200);
    EXPECT_EQ(PatchAreas::context(widePiece, 300, 200),
              widePiece.inflate(widePiece.w).intersect(RectI(0, 0, 300, 200)));
    EXPECT_TRUE(PatchAreas::context(RectI(), 300, 200).isEmpty());
}

// Checks the hole against a slow count made here, pixel by pixel over the whole context, and then
// at single places whose answer can be worked out by hand.
TEST(PatchAreas, TheHoleHoldsEveryPixelWithinTwoOfCoverage64) {
    // A soft edge: coverage falls from 255 by 9 a pixel to the right of x = 40.
    const int64_t w = 120, h = 60;
    auto s = std::make_shared<Selection>(w, h);
    for (int64_t y = 20; y < 40; ++y)
        for (int64_t x = 20; x < w; ++x) s->a[y * w + x] = uint8_t(std::max<int64_t>(0, 255 - std::max<int64_t>(0, x - 40) * 9));
    // A lone faint pixel far from the rest.
    s->a[50 * w + 100] = 63;
    const RectI piece = PatchAreas::piece(*s, w, h);
    const RectI context = PatchAreas::context(piece, w, h);
    const RectI f = PatchAreas::filled(*s, context);
    // The mask covers the context and not the picture, so its index is (y - context.y) * context.w
    // + (x - context.x).
    const std::vector<uint8_t> hole = PatchAreas::hole(*s, f, context, CancelToken());
    ASSERT_EQ(int64_t(hole.size()), context.area());
    int64_t inHole = 0;
    for (int64_t y = context.y; y < context.bottom(); ++y)
        for (int64_t x = context.x; x < context.right(); ++x) {
            // The highest coverage in the 5 x 5 square round the pixel. One pixel of 64 or more
            // anywhere in it is enough to make this pixel part of the hole.
            int most = 0;
            for (int64_t j = -2; j <= 2; ++j)
                for (int64_t i = -2; i <= 2; ++i) most = std::max(most, int(s->at(x + i, y + j)));
            const uint8_t want = f.contains(x, y) && most >= 64 ? 255 : 0;
            ASSERT_EQ(hole[size_t((y - context.y) * context.w + (x - context.x))], want) << x << "," << y;
            inHole += want != 0;
        }
    // Without this, two masks that are both all zero would pass.
    EXPECT_GT(inHole, 0);
    // Coverage reaches 64 last at x = 61 (255 - 21 * 9); the hole reaches 2 further.
    EXPECT_EQ(hole[size_t((30 - context.y) * context.w + (63 - context.x))], 255);
    // At x = 62 the coverage is 255 - 22 * 9 = 57, already below 64, and 61 is three pixels away
    // from here.
    EXPECT_EQ(hole[size_t((30 - context.y) * context.w + (64 - context.x))], 0);
    EXPECT_EQ(hole[size_t((18 - context.y) * context.w + (30 - context.x))], 255) << "two rows above";
    EXPECT_EQ(hole[size_t((17 - context.y) * context.w + (30 - context.x))], 0);
    EXPECT_EQ(hole[size_t((50 - context.y) * context.w + (100 - context.x))], 0) << "coverage 63 alone is no hole";

    // A job that was stopped must throw and not return a half-made mask that the caller might go
    // on to use.
    CancelToken stopped;
    stopped.cancel();
    EXPECT_THROW(PatchAreas::hole(*s, f, context, stopped), CancelledError);
}

// Patch

TEST_F(PatchToolsWindow, PatchALassoSelectsAndADragBlendsTheCleanAreaInAsASecondStep) {
    // A flat flaw area on the left, a striped clean area on the right.
    open(Tools::patch, 160, 100, [](int64_t x, int64_t y) {
        // The stripes are two rows high and alternate 0x60 and 0xA0, which average to the 0x80 of
        // the flat side. The flaw area has no steps between rows, so any found there later must
        // come from the clean area.
        if (x < 80) return 0xFF808080u;
        return (y / 2) % 2 ? 0xFFA0A0A0u : 0xFF606060u;
    });
    // Read before the outline is drawn, so the outline counts as step 1 and the patch as step 2.
    const int64_t start = steps();
    lasso({{20.5, 30.5}, {50.5, 30.5}, {50.5, 60.5}, {20.5, 60.5}});
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(steps(), start + 1);
    EXPECT_EQ(undoTitle(), "Patch Selection");
    EXPECT_FALSE(tool->busy());
    const SelectionPtr chosen = held->selection;
    const RectI piece = PatchAreas::piece(*chosen, 160, 100);
    const std::vector<uint32_t> before = all();

    press({35.5, 45.5});
    EXPECT_TRUE(tool->busy());
    drag({70.5, 45.5});
    ASSERT_TRUE(c->canvas->previewSelection);
    // The preview moves with the pointer: 70.5 - 35.5 = 35 to the right.
    EXPECT_EQ(c->canvas->previewSelection->bounds(), chosen->bounds().offset(35, 0));
    drag({95.5, 45.5});
    release({95.5, 45.5});
    EXPECT_FALSE(c->canvas->previewSelection);
    // The release only starts the job. Its sheet has to be there at once, before any event has
    // been handled.
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Patching");
    EXPECT_TRUE(c->busy) << "the window holds still while the job runs";
    // An outline pressed out meanwhile reaches no tool.
    lasso({{100.5, 10.5}, {140.5, 10.5}, {140.5, 40.5}});
    // The outline was sent while the window was busy. The count of two steps below also shows that
    // it made no selection.
    EXPECT_FALSE(tool->busy());
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(undoTitle(), "Patch");
    EXPECT_EQ(held->selection, chosen) << "a patch never moves the selection";

    // The stripes came along: inside the selection neighbouring rows differ as the clean area's do.
    const std::shared_ptr<Bitmap32> after = pixels(held->canvas());
    int striped = 0;
    for (int64_t y = 34; y < 57; ++y) {
        // Looks at the change from one row to the next, so a shift in brightness shared by both
        // rows cancels out. The pixels are grey, so one channel is enough.
        const int step = channel((*after)(35, y + 1), 0) - channel((*after)(35, y), 0);
        // The drag went 95.5 - 35.5 = 60 to the right and not up or down, so column 35 is fed by
        // column 95 of the same rows.
        const int want = channel(before[size_t((y + 1) * 160 + 95)], 0) -
                         channel(before[size_t(y * 160 + 95)], 0);
        EXPECT_NEAR(step, want, 6) << y;
        striped += std::abs(step) > 30;
    }
    // Rows 34 to 56 hold 11 places where the stripe changes, each a jump of 64 in the clean area.
    // More than 8 of them must be seen.
    EXPECT_GT(striped, 8);
    // Nothing outside the piece changed.
    for (int64_t y = 0; y < 100; ++y)
        for (int64_t x = 0; x < 160; ++x)
            if (!piece.contains(x, y)) {
                ASSERT_EQ((*after)(x, y), before[size_t(y * 160 + x)]) << x << "," << y;
            }

    // Two separate steps: the pixels first, then the selection.
    c->undoStep();
    // The first undo takes back the pixels and leaves the selection, the second takes the
    // selection away.
    EXPECT_EQ(all(), before);
    ASSERT_TRUE(held->selection);
    EXPECT_TRUE(coversAlike(*held->selection, *chosen));
    c->undoStep();
    EXPECT_FALSE(held->selection);
}

TEST_F(PatchToolsWindow, PatchOnALayerMaskSaysItWorksOnPixelsAndDoesNotDrag) {
    open(Tools::patch, 120, 80, texture);
    // A mask that is white all over hides nothing, and any stroke on it would show up in the check
    // at the end.
    held->active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    held->editMask = true;
    selectRect(RectI(20, 20, 20, 20));
    const int64_t start = steps();
    const std::vector<uint32_t> before = all();
    // Inside the selection, where a press on the layer itself would start the drag. Here it has to
    // end in a message.
    press({30.5, 30.5});
    EXPECT_EQ(message(), "Patch works on a layer's pixels.");
    EXPECT_FALSE(tool->busy());
    // The rest of the gesture is still sent, as the user's hand would, and must not be taken for a
    // drag either.
    drag({80.5, 30.5});
    release({80.5, 30.5});
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(all(), before);
    EXPECT_EQ(held->active->mask->readRect(RectI(0, 0, 120, 80))->pixels(),
              std::vector<uint32_t>(120 * 80, 0xFFFFFFFFu));
}

TEST_F(PatchToolsWindow, PatchADragPastTheEdgePatchesFromTheNearestPlaceInside) {
    open(Tools::patch, 120, 80, texture);
    selectRect(RectI(20, 20, 20, 20));
    // The 20 x 20 selection grown by 2 on each side.
    const RectI piece(18, 18, 24, 24);
    const std::shared_ptr<Bitmap32> under = pixels(piece);
    // The piece ends at 18 + 24 = 42, so the farthest place inside a width of 120 is 78 to the
    // right. The 5 is the drag's own 35.5 - 30.5 and needs no limit.
    const std::shared_ptr<Bitmap32> nearest = pixels(piece.offset(120 - 42, 5));
    // The selection's coverage over the piece, row by row in the piece's own coordinates, as the
    // blend takes it.
    std::vector<uint8_t> mask(size_t(piece.area()));
    for (int64_t j = 0; j < piece.h; ++j)
        for (int64_t i = 0; i < piece.w; ++i) mask[size_t(j * piece.w + i)] = held->selection->at(piece.x + i, piece.y + j);
    // The expected pixels are made by the same blend from the place the tool should settle on, so
    // the comparison at the end can be exact.
    const std::shared_ptr<Bitmap32> want = Heal::blend(*under, *nearest, mask, CancelToken());

    press({30.5, 30.5});
    drag({150.5, 33.5});
    // The preview follows the pointer freely.
    ASSERT_TRUE(c->canvas->previewSelection);
    // The pointer is 120 to the right, which puts the selection at 140 to 160 in a picture 120
    // wide.
    EXPECT_TRUE(c->canvas->previewSelection->isEmpty()) << "moved wholly past the edge";
    drag({230.5, 35.5});
    release({230.5, 35.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    auto patch = std::static_pointer_cast<PatchTool>(tool);
    // The drag asked for 200. The limit is applied to the offset that the job uses, not to the
    // preview.
    EXPECT_EQ(patch->dx, 120 - 42);
    EXPECT_EQ(patch->dy, 5);
    EXPECT_EQ(undoTitle(), "Patch");
    EXPECT_EQ(pixels(piece)->pixels(), want->pixels());
}

TEST_F(PatchToolsWindow, PatchReleasedWhereItStartedChangesNothing) {
    open(Tools::patch, 120, 80, texture);
    selectRect(RectI(20, 20, 20, 20));
    const int64_t start = steps();
    const std::vector<uint32_t> before = all();
    press({30.5, 30.5});
    drag({60.5, 50.5});
    // Back to within 0.2 of the start in both directions, which is less than half a pixel and so
    // an offset of 0. The trip in between must not count.
    drag({30.7, 30.3});
    release({30.7, 30.3});
    EXPECT_FALSE(tool->busy());
    // No job may start at all: one that wrote the same pixels would still hold the window and add
    // a step.
    EXPECT_EQ(BusySheet::running, 0);
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(all(), before);
    EXPECT_FALSE(c->canvas->previewSelection);
}

TEST_F(PatchToolsWindow, PatchBelowHalfCoverageStartsANewOutlineInsteadOfADrag) {
    open(Tools::patch, 120, 80, texture);
    // The left half of the square has coverage 127 and the right half 128, the two values on
    // either side of the limit.
    auto soft = std::make_shared<Selection>(120, 80);
    for (int64_t y = 20; y < 40; ++y)
        for (int64_t x = 20; x < 40; ++x) soft->a[y * 120 + x] = x < 30 ? 127 : 128;
    c->setSelection(soft, "Feather");
    auto patch = std::static_pointer_cast<PatchTool>(tool);
    // Column 25 has 127, so this press begins an outline although it lies inside the selection's
    // bounds.
    press({25.5, 30.5});
    EXPECT_TRUE(patch->drawing);
    EXPECT_FALSE(patch->dragging);
    release({25.5, 30.5});
    EXPECT_FALSE(patch->drawing);
    // Compared by pointer: the selection is the same object and was not replaced by an equal one.
    EXPECT_EQ(held->selection, soft) << "an outline of one point makes no selection";
    // Column 35 has 128, which is enough to take hold of the selection.
    press({35.5, 30.5});
    EXPECT_TRUE(patch->dragging);
    EXPECT_FALSE(patch->drawing);
    release({35.5, 30.5});
}

TEST_F(PatchToolsWindow, PatchOnLockedTransparencyKeepsEveryAlpha) {
    // Alpha that differs from pixel to pixel, and a clear hole in the clean area.
    open(Tools::patch, 120, 80, [](int64_t x, int64_t y) {
        // A fully clear square of 4 x 4. The drag below goes 60 to the right, so it is laid over
        // the pixels at (20,28), which must not become clear.
        if (x >= 80 && x < 84 && y >= 28 && y < 32) return 0u;
        // Alpha runs from 128 to 254, so an alpha copied from another pixel would be noticed in
        // most places.
        return (texture(x, y) & 0x00FFFFFFu) | uint32_t(128 + (x * 7 + y * 3) % 127) << 24;
    });
    held->active->lockAlpha = true;
    selectRect(RectI(20, 20, 20, 20));
    const std::vector<uint32_t> before = all();
    dragOut({30.5, 30.5}, {90.5, 30.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(undoTitle(), "Patch");
    const std::vector<uint32_t> after = all();
    bool changed = false;
    for (size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i] >> 24, before[i] >> 24) << i;
        // A patch that did nothing would keep each alpha as well, so at least one colour has to
        // differ.
        changed = changed || after[i] != before[i];
    }
    EXPECT_TRUE(changed);
}

// Content-Aware Move

namespace {

// A red square (30-50) on the texture: the piece to move.
uint32_t squareOnTexture(int64_t x, int64_t y) {
    return x >= 30 && x < 50 && y >= 30 && y < 50 ? 0xFFE02020u : texture(x, y);
}

// The texture's red ends at 121, so none of its pixels counts, while a blended pixel of the square
// may drift somewhat and still does.
bool reddish(uint32_t px) { return channel(px, 16) > 170 && channel(px, 8) < 80 && channel(px, 0) < 80; }

} // namespace

// The tool runs two jobs, the fill of the old place and the blend at the new one, but the user
// gets a single step that also holds the moved selection.
TEST_F(PatchToolsWindow, MoveBlendsThePieceInFillsItsOldPlaceAndTakesTheSelectionAlongAsOneStep) {
    open(Tools::contentMove, 200, 140, squareOnTexture);
    const int64_t start = steps();
    // The outline leaves 5 pixels of texture round the red square, so the blend meets texture at
    // its edge and not red.
    lasso({{25.5, 25.5}, {55.5, 25.5}, {55.5, 55.5}, {25.5, 55.5}});
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(undoTitle(), "Content-Aware Move Selection");
    const SelectionPtr chosen = held->selection;
    const std::vector<uint32_t> before = all();

    press({40.5, 40.5});
    drag({80.5, 50.5});
    drag({120.5, 60.5});
    release({120.5, 60.5});
    ASSERT_TRUE(BusySheet::current);
    EXPECT_EQ(BusySheet::current->title, "Content-Aware Move");
    EXPECT_TRUE(c->busy);
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_FALSE(c->busy);
    // One step for the outline and one for the whole move.
    EXPECT_EQ(steps(), start + 2);
    EXPECT_EQ(undoTitle(), "Content-Aware Move");

    const std::shared_ptr<Bitmap32> after = pixels(held->canvas());
    // The square sits at its new place, and its old place is texture again.
    int movedRed = 0, leftRed = 0;
    for (int64_t y = 30; y < 50; ++y)
        for (int64_t x = 30; x < 50; ++x) {
            // The drag is 120.5 - 40.5 = 80 across and 60.5 - 40.5 = 20 down, so each pixel is
            // looked up at its new place and at its old one.
            movedRed += reddish((*after)(x + 80, y + 20));
            leftRed += reddish((*after)(x, y));
        }
    // The square has 400 pixels. A few may change too much in the blend to count as red, but at
    // the old place none may remain.
    EXPECT_GT(movedRed, 380);
    EXPECT_EQ(leftRed, 0);
    ASSERT_TRUE(held->selection);
    EXPECT_EQ(bounds(), chosen->bounds().offset(80, 20));

    // The same move on the same picture gives the same pixels.
    const std::vector<uint32_t> once = after->pixels();
    c->undoStep();
    EXPECT_EQ(all(), before) << "one Undo takes the piece, the fill and the selection back";
    ASSERT_TRUE(held->selection);
    EXPECT_TRUE(coversAlike(*held->selection, *chosen));
    // The selection is back at its old place after the undo, so the same drag takes hold of it
    // again. Equal pixels show that the fill gives the same result each time.
    dragOut({40.5, 40.5}, {120.5, 60.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(all(), once);
}

TEST_F(PatchToolsWindow, ExtendLeavesTheOldPlaceAsItWas) {
    open(Tools::contentMove, 200, 140, squareOnTexture);
    // Mode 1 is Extend. Mode 0 would also fill the old place.
    std::static_pointer_cast<ContentMoveTool>(tool)->mode = 1;
    selectRect(RectI(25, 25, 30, 30));
    const std::vector<uint32_t> before = all();
    dragOut({40.5, 40.5}, {120.5, 60.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(undoTitle(), "Content-Aware Move");
    const std::shared_ptr<Bitmap32> after = pixels(held->canvas());
    // The selection's bounds grown by 2 and moved by the drag. It is the one area where pixels may
    // change; all others, the old place included, must match exactly.
    const RectI place = RectI(23, 23, 34, 34).offset(80, 20);
    int movedRed = 0;
    for (int64_t y = 0; y < 140; ++y)
        for (int64_t x = 0; x < 200; ++x) {
            if (place.contains(x, y)) {
                movedRed += reddish((*after)(x, y));
            } else {
                ASSERT_EQ((*after)(x, y), before[size_t(y * 200 + x)]) << x << "," << y;
            }
        }
    EXPECT_GT(movedRed, 380);
    // The selection follows the piece in this mode too.
    EXPECT_EQ(bounds(), RectI(25, 25, 30, 30).offset(80, 20));
}

// Unlike the Patch, whose preview may leave the picture, this tool holds the preview at the edge,
// so the user sees where the piece will land.
TEST_F(PatchToolsWindow, MoveStopsAtTheEdgeInThePreviewAndInTheResult) {
    open(Tools::contentMove, 200, 140, squareOnTexture);
    selectRect(RectI(25, 25, 30, 30));
    press({40.5, 40.5});
    drag({300.5, 45.5});
    ASSERT_TRUE(c->canvas->previewSelection);
    // The piece (the bounds and 2 pixels) touches the right edge.
    EXPECT_EQ(c->canvas->previewSelection->bounds(), RectI(200 - 2 - 30, 30, 30, 30));
    drag({-300.5, -300.5});
    // In the corner the piece starts at (0,0) and the selection 2 further in.
    EXPECT_EQ(c->canvas->previewSelection->bounds(), RectI(2, 2, 30, 30));
    drag({400.5, 41.5});
    release({400.5, 41.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(bounds(), RectI(168, 26, 30, 30));
    auto move = std::static_pointer_cast<ContentMoveTool>(tool);
    // 168 - 25 = 143, although the pointer went 360. The tool keeps the limited offset.
    EXPECT_EQ(move->dx, 143);
    EXPECT_EQ(move->dy, 1);
}

TEST_F(PatchToolsWindow, MoveOnAMaskSaysItWorksOnPixels) {
    open(Tools::contentMove, 120, 80, texture);
    held->active->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    held->editMask = true;
    selectRect(RectI(20, 20, 20, 20));
    const int64_t start = steps();
    press({30.5, 30.5});
    EXPECT_EQ(message(), "Content-Aware Move works on a layer's pixels.");
    EXPECT_FALSE(tool->busy());
    // The press was turned down, so this release belongs to no drag and must not start a job.
    release({60.5, 30.5});
    EXPECT_EQ(steps(), start);
    EXPECT_EQ(BusySheet::running, 0);
}

namespace {

// Presses Stop on the first busy sheet after `first` before the program hears
// of anything more from a worker, so that sheet's job cannot have ended yet.
class StopTheNextSheet : public QObject {
public:
    explicit StopTheNextSheet(QPointer<BusySheet> first) : first(std::move(first)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A call sent over from another thread reaches its object as a MetaCall event. The filter
        // sees the application's events before they are handled, and acts on the first such call
        // to the application object itself once a different sheet is up.
        if (!stopped && watched == qApp && event->type() == QEvent::MetaCall && BusySheet::current &&
            BusySheet::current.data() != first.data()) {
            // Set before anything else, so the stop is pressed once even if the calls below cause
            // further events.
            stopped = true;
            // Seen now, before the stop: the fill must be in the picture while the blend runs.
            pixelsWhileBlending = read ? read() : std::vector<uint32_t>{};
            BusySheet::current->stopClicked();
        }
        // The event goes on to its receiver: the filter only picks the moment.
        return false;
    }
    // Becomes null when the first sheet is deleted, so a later sheet that happens to get the same
    // address is still seen as another one.
    QPointer<BusySheet> first;
    bool stopped = false;
    // May be left empty, in which case no pixels are noted.
    std::function<std::vector<uint32_t>()> read;
    std::vector<uint32_t> pixelsWhileBlending;
};

} // namespace

TEST_F(PatchToolsWindow, StopInTheBlendTakesTheFillBackAndAddsNoStep) {
    open(Tools::contentMove, 200, 140, squareOnTexture);
    selectRect(RectI(25, 25, 30, 30));
    const int64_t start = steps();
    const std::vector<uint32_t> before = all();
    const SelectionPtr chosen = held->selection;
    const std::string shown = message();

    dragOut({40.5, 40.5}, {120.5, 60.5});
    ASSERT_TRUE(BusySheet::current);
    // Made after the release, when the current sheet is the one of the fill. The next sheet is
    // then the one of the blend.
    StopTheNextSheet stopper(BusySheet::current);
    stopper.read = [this] { return all(); };
    qApp->installEventFilter(&stopper);
    const bool ended = BusySheet::waitForAll();
    // Taken out before the checks, so a failing ASSERT does not leave the filter at work while the
    // window is taken down.
    qApp->removeEventFilter(&stopper);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(stopper.stopped) << "the blend ran under a sheet of its own";
    // Without a difference here the comparison below would prove nothing, as there would have been
    // no fill to take back.
    EXPECT_NE(stopper.pixelsWhileBlending, before) << "the old place was filled while the blend ran";

    EXPECT_EQ(all(), before);
    EXPECT_EQ(steps(), start);
    // The same object as before: a stopped move must not touch the selection either.
    EXPECT_EQ(held->selection, chosen);
    EXPECT_FALSE(c->busy);
    EXPECT_EQ(message(), shown) << "a stop says nothing";
}

TEST_F(PatchToolsWindow, MoveWritesOnlyTheTilesOfTheFillAndOfTheNewPlace) {
    open(Tools::contentMove, 768, 512, texture);
    // The context reaches into three more tiles than the fill does.
    selectRect(RectI(240, 240, 10, 10));
    const std::map<std::pair<int64_t, int64_t>, const TileBuffer*> before = tileBuffers(activePixels());
    // 768 x 512 is covered by 3 x 2 tiles of 256.
    ASSERT_EQ(before.size(), 6u);
    const std::vector<uint32_t> old = all();
    dragOut({245.5, 245.5}, {545.5, 245.5});
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(undoTitle(), "Content-Aware Move");
    const std::map<std::pair<int64_t, int64_t>, const TileBuffer*> after = tileBuffers(activePixels());
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [key, buffer] : before) {
        // The fill covers 237 to 253 in both directions and stays in tile (0,0). The new place
        // begins at 538, which is in column 2. Tiles that are only read for the context must keep
        // their buffers.
        const bool written = key == std::pair<int64_t, int64_t>{0, 0} || key == std::pair<int64_t, int64_t>{2, 0};
        if (!written) {
            EXPECT_EQ(after.at(key), buffer) << key.first << "," << key.second;
        }
    }
    // And the pixels outside the fill's area and the new place are as they were.
    const RectI f(237, 237, 16, 16), d = RectI(238, 238, 14, 14).offset(300, 0);
    const std::vector<uint32_t> now = all();
    for (int64_t y = 0; y < 512; ++y)
        for (int64_t x = 0; x < 768; ++x)
            if (!f.contains(x, y) && !d.contains(x, y)) {
                ASSERT_EQ(now[size_t(y * 768 + x)], old[size_t(y * 768 + x)]) << x << "," << y;
            }
    // Makes sure that the move took place, since a tool that wrote nothing would pass the checks
    // above.
    EXPECT_NE(now, old);
}

TEST_F(PatchToolsWindow, AMoveWhoseLayerWentAwayWritesNothing) {
    open(Tools::contentMove, 200, 140, squareOnTexture);
    selectRect(RectI(25, 25, 30, 30));
    // Holds the layer itself, so its pixels can still be read after the picture has let go of it.
    const auto layer = std::static_pointer_cast<RasterLayer>(held->active);
    const std::vector<uint32_t> before = layer->pixels->readRect(held->canvas())->pixels();
    const int64_t start = steps();
    dragOut({40.5, 40.5}, {120.5, 60.5});
    // The job has to be under way before the layer is removed. Otherwise the test would cover a
    // different case.
    ASSERT_GT(BusySheet::running, 0);
    // What no user can do while the window holds still: the layer taken away under the job.
    held->layers.clear();
    held->active = nullptr;
    // The job runs to its end and finds its layer gone: it has to give up without writing to the
    // old layer and without adding a step.
    ASSERT_TRUE(BusySheet::waitForAll());
    EXPECT_EQ(layer->pixels->readRect(held->canvas())->pixels(), before);
    EXPECT_EQ(steps(), start);
}
