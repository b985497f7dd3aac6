// The third audit's minors 130 and 132 to 134: Exposure on a bright orange,
// the memory a full-size develop with colour noise reduction holds at its
// peak, the wheel over a develop slider, the Tone Curve following a
// double-click, Warp Text's "Horizontal Distortion" label shown whole, and
// Camera Raw Filter developing a layer past the canvas edge.

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/DevelopViews.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"
#include "VintorPicture/Dialogs/SettingsSheet.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"
#include "VintorPicture/SelfTest/WidgetWaits.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Develop/DevelopDocuments.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QWheelEvent>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

namespace vintor::SelfTest {

namespace {

// The most the process's heap grew while a body ran, sampled on a thread of
// its own every 500 microseconds so that a short peak inside a render is seen.
class Audit169Peak final {
public:
    // Runs the body on the calling thread while the sampler watches, and returns the highest
    // figure seen minus the one at the start. The body must return normally, because only the
    // lines after it tell the sampler to stop.
    static int64_t during(const std::function<void()>& body) {
        auto peak = std::make_shared<Audit169Peak>();
        const int64_t base = inUse();
        // The starting figure goes in first, so the result is zero and not negative when the body
        // frees more than it takes.
        peak->raise(base);
        // Shared with the sampler, which may outlive this call when it is slow to stop.
        std::thread([peak] {
            while (peak->running()) {
                peak->raise(inUse());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            // The sampler signals after its last reading. Its own copy of the shared pointer keeps
            // the lock and the semaphore alive up to here, even if the caller has gone on.
            peak->stopped.release();
        }).detach();
        body();
        // One more reading on this thread counts what is still held when the body ends, which the
        // sampler can miss between two of its turns.
        peak->raise(inUse());
        int64_t top = 0;
        {
            // The flag is cleared and the peak copied under one lock, so a reading that comes in
            // later cannot change the result.
            const std::lock_guard<std::mutex> held(peak->lock);
            peak->on = false;
            top = peak->high;
        }
        (void)peak->stopped.try_acquire_for(std::chrono::seconds(2));
        return top - base;
    }

private:
    // The C library's heap in every arena (mapped blocks included), and the
    // tile buffers, which come from blocks of their own.
    static int64_t inUse() {
        // uordblks counts the arenas' blocks in use and hblkhd the blocks mapped on their own. The
        // C library keeps large mapped blocks out of the first figure, so both are needed to see
        // big bitmaps.
        const struct mallinfo2 info = ::mallinfo2();
        // Spare tile bytes are taken off those held, so buffers that are merely kept do not count
        // as growth.
        return int64_t(info.uordblks + info.hblkhd) + TileBuffer::bytesHeld() - TileBuffer::bytesSpare();
    }

    bool running() {
        const std::lock_guard<std::mutex> held(lock);
        return on;
    }

    // Both the sampler and the measuring thread come here, so the comparison and the store share
    // the lock. The figure can only go up.
    void raise(int64_t bytes) {
        const std::lock_guard<std::mutex> held(lock);
        high = std::max(high, bytes);
    }

    std::mutex lock;
    int64_t high = 0;
    bool on = true;
    // Starts at zero, so waiting for it blocks until the sampler has released it or the time limit
    // runs out.
    std::binary_semaphore stopped{0};
};

std::shared_ptr<Bitmap32> audit169Orange() {
    auto bitmap = std::make_shared<Bitmap32>(8, 8);
    // Red is 255, green 128 and blue 32. Red is at its limit from the start, so only green and
    // blue have room to rise.
    bitmap->fill(0xFFFF8020u);
    return bitmap;
}

// An opaque grain of 2000 x 1500.
std::shared_ptr<Bitmap32> audit169Big() {
    auto bitmap = std::make_shared<Bitmap32>(2000, 1500);
    const int64_t n = bitmap->w * bitmap->h;
    // The product wraps around at 32 bits and the shift keeps its upper 24 bits as the colour, so
    // neighbours differ widely. Pixel 0 is 0xFF000000, pixel 1 is 0xFF9E3779 and pixel 2 is
    // 0xFF3C6EF3.
    for (int64_t i = 0; i < n; ++i)
        bitmap->px[i] = 0xFF000000u | ((uint32_t(i) * 0x9E3779B1u) >> 8);
    return bitmap;
}

std::shared_ptr<Bitmap32> audit169Ramp() {
    auto bitmap = std::make_shared<Bitmap32>(300, 200);
    // Multiplying by 0x010101 copies one grey level into all three channels. At x 200, y 100 the
    // sum 300 wraps to 44, which gives 0xFF2C2C2C.
    for (int64_t y = 0; y < bitmap->h; ++y)
        for (int64_t x = 0; x < bitmap->w; ++x)
            (*bitmap)(x, y) = 0xFF000000u | uint32_t((x + y) % 256) * 0x010101u;
    return bitmap;
}

std::shared_ptr<Document> audit169Warp() {
    auto doc = SharedChecks::newDocument(300, 120, "Warp 2");
    auto text = SharedChecks::newTextLayer(*doc, "Text", "Wave", 40, 20, 20, [](TextSpec& t) { t.font = "Arial"; });
    SharedChecks::finish(*doc, {text}, text);
    return doc;
}

// 200 x 100, its one layer reaching 50 pixels past both side edges.
std::shared_ptr<Document> audit169PastTheEdge() {
    auto doc = SharedChecks::newDocument(200, 100, "Past the edge");
    auto layer = SharedChecks::newLayer(*doc, "Layer 1");
    // The fill runs from x -50 to 250. Its grey of 96 leaves room to become brighter, which the
    // Camera Raw Filter check relies on.
    layer->pixels->fill(RectI(-50, 0, 300, 100), 0xFF606060u);
    SharedChecks::finish(*doc, {layer}, layer);
    return doc;
}

// On a grey one channel speaks for all three: 0xFF606060 gives 96.
uint32_t audit169Green(uint32_t pixel) { return (pixel >> 8) & 0xFF; }

void audit169Exposure() {
    const DevelopSource source(audit169Orange());
    auto settings = std::make_shared<DevelopSettings>();
    settings->exposure = 1.0;
    std::shared_ptr<Bitmap32> out;
    // A render that throws leaves the pointer null. A fresh bitmap then takes its place, so the
    // check still reports a result instead of the run ending here.
    try {
        out = Develop::render(source.region(RectI(0, 0, 8, 8)), *settings, Develop::context(source));
    } catch (const std::exception&) {
    }
    if (!out) out = std::make_shared<Bitmap32>(8, 8);
    // A result too small to hold (4, 4) gives 0, and its red of 0 then fails the check.
    const uint32_t pixel = out->w > 4 && out->h > 4 ? (*out)(4, 4) : 0;
    const uint32_t red = (pixel >> 16) & 0xFF, blue = pixel & 0xFF;
    // Blue starts at 32 and has to reach 101 while red stays at 255. A colour on its way to white
    // must gain in its lowest channel too.
    check(red == 255 && blue >= 101,
          "minor 132: Exposure alone takes a bright orange towards white, as the tone sliders do (each channel was "
          "clipped, so it turned yellow) (" +
              hex8(pixel) + ")");
}

void audit169Memory() {
    const DevelopSource source(audit169Big());
    DevelopContext context = Develop::context(source);
    context.scale = 1.0;
    auto settings = std::make_shared<DevelopSettings>();
    settings->noiseColor = 25;
    // The rendered bitmap is dropped at the end of its statement, so it is still held when the
    // render's peak is sampled. At four bytes a pixel it alone takes 12,000,000 bytes.
    const auto body = [&] {
        try {
            (void)Develop::render(source.region(RectI(0, 0, 2000, 1500)), *settings, context);
        } catch (const std::exception&) {
        }
    };
    // Each run takes its own base, after the source picture is in memory, so the source is not
    // counted. The smaller of the two runs is used, which leaves out memory that only one of them
    // needed.
    const int64_t first = Audit169Peak::during(body);
    const int64_t second = Audit169Peak::during(body);
    // The divisor is 2000 x 1500. A growth of 30,000,000 bytes gives 10.0 and passes, while
    // 42,000,000 gives 14.0 and fails.
    const double perPixel = double(std::min(first, second)) / 3'000'000.0;
    check(perPixel < 14.0,
          "minor 134: a full-size develop with colour noise reduction at 25 needs a few bytes a pixel (about 40 "
          "before) (" +
              fixedDecimals(perPixel, 1) + " bytes a pixel at most in use, the picture out included)");
}

// Works the value out from the handle's place and not from the row's stored value, so the two can
// be compared. In a range of -5 to 5, a position of 0.6 gives 1.
double audit169SliderValue(const ParamRow& row) {
    return ParamRow::rounded(row.spec, row.spec.min + row.slider->position() * (row.spec.max - row.spec.min));
}

bool audit169Straight(const DevelopCurveView* curve) {
    // An empty list would pass all_of, so it is turned away first. Without a curve the caller sees
    // "bent" but never "straight again", and its check fails.
    if (!curve || curve->points.empty()) return false;
    return std::all_of(curve->points.begin(), curve->points.end(),
                       [](const QPointF& p) { return std::abs(p.y() - p.x()) < 0.0001; });
}

// The wheel and the Tone Curve on a develop window that is built but never shown.
void audit169Window() {
    auto* window = new DevelopWindow(DevelopSource(audit169Ramp()), QStringLiteral("Wheel"), nullptr,
                                     [](std::shared_ptr<DevelopSettings>, DevelopContext) {});
    // Becomes null when the window is deleted, so the later steps can tell whether the raw pointer
    // may still be used.
    const QPointer<DevelopWindow> held(window);
    const auto exposure = window->fields.find("Exposure");
    if (exposure == window->fields.end() || !exposure->second || !exposure->second->slider) {
        check(false, "minor 133: a wheel event over the Exposure slider (no slider or no event)");
    } else {
        ParamRow& row = *exposure->second;
        TrackingSlider* slider = row.slider;
        const double before = audit169SliderValue(row);
        // Five lines of a mouse wheel, as the system sends them.
        const QPointF at(slider->width() / 2.0, slider->height() / 2.0);
        // Qt counts 120 for one notch of a wheel, so this is a turn of 600. The event goes
        // straight to the slider and is handled before sendEvent returns.
        QWheelEvent wheel(at, slider->mapToGlobal(at), QPoint(), QPoint(0, 5 * 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
        QApplication::sendEvent(slider, &wheel);
        const double after = audit169SliderValue(row);
        // The handle must not have moved, and the stored value must still agree with it. A change
        // to either one alone also fails.
        check(after == before && after == row.value,
              "minor 133: the wheel over a Camera Raw slider leaves it as it is, so the panel scrolls (the "
              "sliders never take the wheel, here or elsewhere) (" +
                  value(after) + ")");
    }

    // Both start as false, so a window without the CurveLights row fails the check instead of
    // skipping it.
    bool bent = false, straightAgain = false;
    const auto lights = window->fields.find("CurveLights");
    if (lights != window->fields.end() && lights->second) {
        window->session->set("CurveLights", 60);
        bent = !audit169Straight(window->curve);
        // The row's handler is called directly, in place of a real double-click, and only if one
        // is set.
        if (lights->second->doubleClicked) lights->second->doubleClicked();
        // The pointer is tested first because the handler runs outside code. The graph and the
        // setting must both be back, so redrawing one without the other is not enough.
        straightAgain = held && audit169Straight(window->curve) && window->session->s->clone()->curveLights == 0;
    }
    check(bent && straightAgain,
          "minor 133 (a desktop check): the Tone Curve's graph follows a double-click that sets its slider back "
          "(bent " +
              value(bent) + ", straight again " + value(straightAgain) + ")");
    // The window is ended through its session, not deleted here, and only if it still exists.
    if (held) held->session->finish(false);
    flushDeletions();
}

// The natural and the shown width of the label, or none when the sheet has no such label.
struct Audit169Label {
    bool whole = false;
    std::string detail = "not found";
};

// Searches the whole tree of widgets below the root for the exact text. If several labels match,
// the last one decides; with none, the defaults report "not found".
Audit169Label audit169Find(QWidget* root) {
    Audit169Label found;
    if (!root) return found;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (label->text() != QStringLiteral("Horizontal Distortion")) continue;
        // The text's own width and the label's insets: a fixed width makes
        // the label's size hint that width, whatever its text needs.
        const QMargins insets = label->contentsMargins();
        // QLabel's indent is -1 unless it has been set, so a negative one counts as 0 and does not
        // make the text seem narrower.
        const double natural = label->fontMetrics().horizontalAdvance(label->text()) + insets.left() +
                               insets.right() + 2 * label->margin() + std::max(label->indent(), 0);
        const double shown = label->width();
        // Half a pixel is allowed for fractions. Text that needs 118 passes at 118 and fails at
        // 117.
        found.whole = shown + 0.5 >= natural;
        found.detail = value(int64_t(std::lround(natural))) + " in " + value(int64_t(std::lround(shown)));
    }
    return found;
}

void audit169WarpLabel(CheckDriver& driver) {
    const CheckWindow window = driver.show(audit169Warp());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "minor 130: a picture for Warp Text opens");
        if (!window.expired()) driver.close(window);
        return;
    }
    driver.selectTool(window, Tools::type);
    c->toolField<TypeTool>(Tools::type).warpText();
    // The sheet need not be there when warpText returns, so the events run until it is active and
    // then until it is shown; before that its widths mean nothing.
    wait(5, [&] { return QtCheckDriver::activeSheet(window) != nullptr; });
    waitUntilShown(5, QtCheckDriver::activeSheet(window));
    Audit169Label found;
    if (SettingsSheet* sheet = QtCheckDriver::activeSheet(window)) {
        // Carries out a layout that is still pending, so the widths measured next are the final
        // ones.
        if (sheet->layout()) sheet->layout()->activate();
        found = audit169Find(sheet);
        sheet->cancel();
        // The sheet must be gone before the tool changes and the picture closes.
        wait(5, [&] { return QtCheckDriver::activeSheet(window) == nullptr; });
        flushDeletions();
    }
    check(found.whole, "minor 130: Warp Text's \"Horizontal Distortion\" label is shown whole (it was cut short) (" +
                           found.detail + ")");
    driver.selectTool(window, Tools::move);
    // Marked as saved so that closing the picture brings up no save question.
    c->doc().history().markSaved();
    driver.close(window);
}

void audit169PastEdge(CheckDriver& driver) {
    const CheckWindow window = driver.show(audit169PastTheEdge());
    PictureWindowModel* c = driver.model(window);
    if (!c) {
        check(false, "minor 133: a picture for Camera Raw Filter opens");
        if (!window.expired()) driver.close(window);
        return;
    }
    Document& doc = c->doc();
    // Holds on to the layer itself, so the readings before and after come from the same one even
    // if another becomes active.
    const std::shared_ptr<Layer> layer = doc.active;
    const auto pixel = [&layer](int64_t x, int64_t y) -> uint32_t {
        if (!layer || layer->kind() != LayerKind::raster) return 0;
        return layer->as<RasterLayer>()->pixels->get(x, y);
    };
    // x -20 lies off the canvas but on the layer, and x 100 lies on both. Comparing the two shows
    // whether the filter stopped at the canvas edge.
    const uint32_t outsideBefore = pixel(-20, 50), insideBefore = pixel(100, 50);
    QtCheckDriver::run(window, Cmd::cameraRawFilter);
    if (const QPointer<DevelopWindow> sheet = DevelopWindow::current) {
        // The session is shared, so it stays alive for finish even if the window goes during the
        // waits.
        const std::shared_ptr<DevelopSession> session = sheet->session;
        // Exposure is changed only after a first render has been counted. The window is then
        // tested again, as it may have closed meanwhile.
        wait(10, [&] { return session->renders > 0; });
        if (sheet && sheet->fields.count("Exposure")) session->set("Exposure", 1.0);
        // Finishing starts the busy job at once (BusySheet::running counts it) and its end commits the step.
        session->finish(true);
        wait(30, [] { return BusySheet::running == 0; });
        flushDeletions();
    }
    const uint32_t outsideAfter = pixel(-20, 50), insideAfter = pixel(100, 50);
    const std::string step = doc.history().undoTitle();
    // Green has to rise by more than 20 at both points, so from 96 to at least 117. The step's
    // title shows that the result was recorded too.
    check(step == "Camera Raw Filter" && audit169Green(outsideBefore) + 20 < audit169Green(outsideAfter) &&
              audit169Green(insideBefore) + 20 < audit169Green(insideAfter),
          "minor 133 (a desktop check): Camera Raw Filter develops all of the layer, past the canvas edge too, as "
          "the other filters do (outside " +
              hex8(outsideBefore) + " to " + hex8(outsideAfter) + ", inside " + hex8(insideBefore) + " to " +
              hex8(insideAfter) + "; last step " + step + ")");
    // A window that is still open is ended before its picture is closed.
    if (const QPointer<DevelopWindow> left = DevelopWindow::current) {
        left->session->finish(false);
        flushDeletions();
    }
    doc.history().markSaved();
    driver.close(window);
}

} // namespace

// The first three checks build what they need without a picture window; the last two open one
// through the driver and close it again.
void audit169(CheckDriver& driver) {
    section("Third audit: minors 130, 132, 133, 134, Warp Text and Camera Raw (" + VintorFile::appName + " 1.68)");
    audit169Exposure();
    audit169Memory();
    audit169Window();
    audit169WarpLabel(driver);
    audit169PastEdge(driver);
    note("minor 133's zoom box, very thin pictures and detail renders are checked in the 1.17 Camera Raw checks; "
         "its renders cancelled in turn need a hand");
}

} // namespace vintor::SelfTest
