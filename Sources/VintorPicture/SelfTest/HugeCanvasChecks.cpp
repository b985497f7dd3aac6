// The huge canvas: a 16000 x 12000 picture in a real window. The screen cache
// must serve a fitted view from a small overview with no full-size pieces,
// make 1024-pixel pieces only where a full-size view looks, stay bounded while
// the view wanders round the picture, and show a change both in the overview
// and in the piece under the brush. The picture is closed at the end.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Window/PictureWindow.hpp"

#include <QRectF>
#include <algorithm>
#include <chrono>

namespace vintor::SelfTest {

namespace {

constexpr int64_t hugeWidth = 16000;
constexpr int64_t hugeHeight = 12000;
// Red 224 and green 32, clear of the limits of 200 and 60 that the overview check uses.
constexpr uint32_t hugeRed = 0xFFE02020;
constexpr int64_t hugeMiB = 1024 * 1024;

using HugeClock = std::chrono::steady_clock;

double secondsSince(HugeClock::time_point start) {
    return std::chrono::duration<double>(HugeClock::now() - start).count();
}

// The shift binds tighter than the mask, so this is (pixel >> 16) & 0xFF.
int redOf(uint32_t pixel) { return int(pixel >> 16 & 0xFF); }
int greenOf(uint32_t pixel) { return int(pixel >> 8 & 0xFF); }

// Puts picture point (x, y) at the middle of the canvas at its zoom.
void centreOn(CanvasView& canvas, double x, double y) {
    // Zoom divided by the backing scale is canvas points per picture pixel. At zoom 2 and backing
    // scale 2 that is 1, so on a canvas 1000 points wide, x = 8300 needs a pan of 500 - 8300 =
    // -7800.
    const QPointF mid = QRectF(canvas.rect()).center();
    const double s = canvas.zoom() / canvas.viewState().backingScale();
    canvas.setPan(QPointF(mid.x() - s * x, mid.y() - s * y));
}

// Brings the full-size pieces of the view up to date and draws the canvas.
void showView(CanvasView& canvas) {
    // The update comes first, so the pieces are current when repaint draws, which it does before
    // returning.
    canvas.display->update(canvas.visibleDocRect(), 0, 0);
    canvas.repaint();
}

// Any tool at work is finished first, so its step does not mix with these. The box spans x 8000 to
// 8600 and y 6000 to 6400, putting the sampled point (8300, 6200) at its centre. Only the box is
// invalidated, so the rest of the cache stays valid.
void addRedBox(CheckDriver& driver, const CheckWindow& w) {
    PictureWindowModel& c = *driver.model(w);
    c.finishTool();
    Document& d = c.doc();
    auto layer = d.add(SharedChecks::newLayer(d, d.uniqueName("Layer")));
    c.commit("New Layer");
    QtCheckDriver::widgets(w).layersPanel->reload();
    const RectI box(8000, 6000, 600, 400);
    layer->pixels->fill(box, hugeRed);
    d.invalidate(box);
    c.commit("Red box");
}

} // namespace

void hugeCanvas(CheckDriver& driver) {
    section("Huge canvas (1.11)");
    const HugeClock::time_point start = HugeClock::now();

    auto document = std::make_unique<PictureDocument>(SharedChecks::whitePicture(hugeWidth, hugeHeight));
    // Ownership moves to the controller on the next line, so the plain pointer is taken
    // beforehand; it serves until the picture is closed.
    PictureDocument* p = document.get();
    PictureDocumentController::shared().addDocument(std::move(document));
    p->makeWindowControllers();
    p->showWindows();
    waitUntilShown(5, QtCheckDriver::widgets(QtCheckDriver::windowOf(p)).window);
    const CheckWindow window = QtCheckDriver::windowOf(p);
    PictureWindowModel* found = driver.model(window);
    const WindowWidgets v = QtCheckDriver::widgets(window);
    if (!found || !v.canvas || !v.canvas->display) {
        check(false, "a window opens");
        return;
    }
    PictureWindowModel& c = *found;
    CanvasView& canvas = *v.canvas;
    Display& display = *canvas.display;

    // Overview
    const DisplayBitmap& overview = display.fullLevel(0);
    // Level 3 is three halvings: 16000 / 8 = 2000 and 12000 / 8 = 1500.
    check(display.topLevel() == 3 && overview.w == 2000 && overview.h == 1500,
          "a 16000 x 12000 picture is kept on screen as a 2000 x 1500 overview (level " +
              value(display.topLevel()) + ")");
    // The empty rectangle asks for no full-size area, only the level that the fitted zoom uses.
    // Nothing left dirty and a piece count of zero then show that the overview alone serves this
    // view.
    display.update(RectI::empty(), display.level(canvas.zoom()), 1000000);
    check(!display.hasDirty() && display.pieceCount() == 0,
          "fitted, the whole overview is made with no pieces (" + fixedDecimals(secondsSince(start), 1) + " s)");

    addRedBox(driver, window);
    canvas.repaint();
    // Points are given in full-size picture coordinates whatever the level. A missing pixel
    // becomes 0, which fails the red test.
    const uint32_t boxShown = display.pixel(display.topLevel(), 8300, 6200).value_or(0);
    check(redOf(boxShown) > 200 && greenOf(boxShown) < 60,
          "the overview shows a change at once (" + hex(boxShown) + ")");

    // Full size
    canvas.setZoom(2.0, std::optional<QPointF>());
    centreOn(canvas, 8300, 6200);
    showView(canvas);
    // Full-size pieces are not reduced, so the colour must match exactly; a missing pixel compares
    // unequal. The whole picture would take 16 x 12 = 192 pieces, well over the limit.
    check(display.pieceCount() >= 1 && display.pieceCount() < 73 && display.pixel(0, 8300, 6200) == hugeRed,
          "at 100%, 1024 px pieces are made where the view looks (" + value(display.pieceCount()) + " pieces)");
    shot(v.window, "32 huge canvas");

    // The peak is taken after every view, since the cache may have shrunk again by the last one.
    int64_t mostBytes = 0;
    double slowest = 0;
    int64_t x = 0, y = 0;
    for (int view = 0; view < 30; ++view) {
        centreOn(canvas, double(x % hugeWidth), double(y % hugeHeight));
        const HugeClock::time_point shown = HugeClock::now();
        showView(canvas);
        slowest = std::max(slowest, secondsSince(shown));
        mostBytes = std::max(mostBytes, display.bytes());
        // The steps are no divisors of the picture's sides, so the views keep landing in new
        // places: x runs 0, 3797, 7594, 11391, 15188 and then wraps to 2985.
        x += 3797;
        y += 2311;
    }
    // The 732 MB is 16000 x 12000 x 4 bytes in units of 1024 x 1024.
    check(mostBytes < 450 * hugeMiB && display.pieceCount() < 85,
          "wandering round it keeps at most " + value(mostBytes / hugeMiB) +
              " MB for the screen (a full-size picture would be 732 MB); slowest view " +
              fixedDecimals(slowest * 1000, 0) + " ms");

    // Painting
    c.selectTool(c.brushTool.get());
    c.brushTool->brush.size = 40;
    // The last view was centred on (14113, 7019), that is 29 x 3797 modulo 16000 and 29 x 2311
    // modulo 12000, so the stroke falls on white, away from the red box.
    const QPointF under = canvas.toDocument(QRectF(canvas.rect()).center());
    const double px = under.x(), py = under.y();
    drag(window, {px, py}, {px + 200, py}, 1, 24);
    // Halfway along the 200-pixel stroke, on its centre line, where a brush of 40 covers fully.
    const int64_t sx = int64_t(px + 100), sy = int64_t(py);
    const uint32_t painted = display.pixel(0, sx, sy).value_or(0);
    canvas.repaint();
    // Read again after the repaint, to show that drawing the canvas keeps the stroke in the piece.
    const std::optional<uint32_t> again = display.pixel(0, sx, sy);
    check(c.doc().history().undoTitle() == "Brush" && again && redOf(*again) < 60,
          "painting at 100% shows in the piece under the brush (" + hex(painted) + ")");

    canvas.fitToView();
    canvas.repaint();
    // A missing pixel counts as white and so fails. The limit is looser than at full size because
    // the overview averages: at an eighth, the stroke is about 5 pixels wide.
    const uint32_t zoomedOut = display.pixel(display.level(canvas.zoom()), sx, sy).value_or(0xFFFFFFFF);
    check(redOf(zoomedOut) < 200, "and in the overview when zoomed out again (" + hex(zoomedOut) + ")");

    // The window's parts go with the picture, so p, c, canvas and display must not be used after
    // this.
    p->close();
    // The picture's memory goes now, not at the end of the run.
    flushDeletions();
}

} // namespace vintor::SelfTest
