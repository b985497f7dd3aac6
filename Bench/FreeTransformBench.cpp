// Free Transform's live preview: the bottom-right corner of the box round a
// 6000 x 4000 photo-like layer dragged in 60 steps through the window's canvas
// at 30 % zoom. Each step is timed from its move event to the painted frame
// that shows the draft of that step's geometry. The benchmark's time is the
// 95th percentile (also p95_ms; render_p95_ms leaves the painting out). No
// other program does this work in the same way, so there is no peer: the
// target is absolute (under 16 ms on two cores).

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include <cmath>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t xformBenchWidth = 6000, xformBenchHeight = 4000;
constexpr int xformBenchSteps = 60;

// One mouse event at a document point, sent to the canvas as the window gets it.
void xformBenchMouse(PictureWindowController& c, QEvent::Type type, QPointF doc) {
    CanvasView& canvas = *c.canvas;
    const QPointF local = canvas.toDisplay(canvas.toView(doc));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, local, canvas.mapToGlobal(local), button, held, Qt::NoModifier);
    // Presses a second apart never make a double click, which would apply.
    static quint64 clock = 0;
    clock += 1000;
    event.setTimestamp(clock);
    QCoreApplication::sendEvent(&canvas, &event);
}

// Where step i of the drag puts the corner: in towards the opposite one and partly back, wavering.
QPointF xformBenchPlace(int i) {
    const double t = double(i + 1) / xformBenchSteps;
    const double in = 0.3 * std::sin(t * 2.5);
    return {double(xformBenchWidth) * (1 - in), double(xformBenchHeight) * (1 - in) + 40 * std::sin(t * 9)};
}

// Each step's time from the move event to the render's end, before painting.
std::vector<double> xformBenchRenderTimes;

// One drag of the corner; each step's time from the move event to the painted
// frame. False when a step's render did not show its geometry.
bool xformBenchDrag(PictureWindowController& c, std::vector<double>& times) {
    TransformTool& tool = *c.transformTool;
    xformBenchMouse(c, QEvent::MouseButtonPress, {double(xformBenchWidth), double(xformBenchHeight)});
    if (tool.grab != 4) return false;
    bool shown = true;
    for (int i = 0; i < xformBenchSteps; ++i) {
        const QPointF to = xformBenchPlace(i);
        const auto start = bench::CanvasClock::now();
        xformBenchMouse(c, QEvent::MouseMove, to);
        // The render is posted to the event loop; the frame is painted once it ran.
        do QApplication::processEvents();
        while (tool.renderQueued);
        const auto rendered = bench::CanvasClock::now();
        c.canvas->repaint();
        xformBenchRenderTimes.push_back(bench::secondsBetween(start, rendered));
        times.push_back(bench::secondsBetween(start, bench::CanvasClock::now()));
        // The draft shows this step's box: the layer as shown ends at the box's
        // corner, to a pixel of the level the preview is drawn at. A preview is
        // drawn only over the view, so with the corner out of view it only must
        // not reach past it.
        const RectI drawn = tool.shownBounds();
        const ToolPoint corner = tool.corner(1, 1);
        const double reach = 2 + double(int64_t(1) << std::max<int64_t>(tool.preview.level, 0));
        const RectI seen = c.canvas->visibleDocRect();
        const bool inView = tool.preview.level < 0 || (corner.x > double(seen.x) && corner.x < double(seen.right()) &&
                                                       corner.y > double(seen.y) && corner.y < double(seen.bottom()));
        if (inView)
            shown = shown && std::abs(double(drawn.right()) - corner.x) <= reach &&
                    std::abs(double(drawn.bottom()) - corner.y) <= reach;
        else
            shown = shown && (drawn.isEmpty() || (double(drawn.right()) <= corner.x + reach &&
                                                  double(drawn.bottom()) <= corner.y + reach));
        shown = shown && corner.x < double(xformBenchWidth) - 1;
    }
    xformBenchMouse(c, QEvent::MouseButtonRelease, xformBenchPlace(xformBenchSteps - 1));
    QApplication::processEvents();
    return shown;
}

void freeTransformPreview(benchmark::State& state) {
    auto doc = bench::photoDocument(xformBenchWidth, xformBenchHeight);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    c.canvas->setZoom(0.3);
    // The corner's path in the middle of the view.
    const QPointF middle = c.canvas->toView(QPointF(xformBenchWidth - 450.0, xformBenchHeight - 250.0));
    c.canvas->setPan(c.canvas->pan() + QPointF(c.canvas->width() / 2.0, c.canvas->height() / 2.0) - middle);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    const auto start = [&] {
        Commands::run(Cmd::freeTransform, c);
        QApplication::processEvents();
        return c.transformTool->active;
    };
    // A first drag, untimed, takes the memory of the big bitmaps from the system.
    std::vector<double> warm;
    if (!start() || !xformBenchDrag(c, warm)) {
        state.SkipWithError("the drag did not transform the layer");
        return;
    }
    c.transformTool->cancel();
    QApplication::processEvents();

    for (auto _ : state) {
        std::vector<double> times;
        xformBenchRenderTimes.clear();
        if (!start() || !xformBenchDrag(c, times)) {
            state.SkipWithError("the drag did not transform the layer");
            break;
        }
        c.transformTool->cancel();
        QApplication::processEvents();
        const double p95 = bench::percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["median_ms"] = bench::percentile(times, 0.5) * 1e3;
        state.counters["max_ms"] = bench::percentile(times, 1.0) * 1e3;
        state.counters["steps"] = double(times.size());
        state.counters["render_p95_ms"] = bench::percentile(xformBenchRenderTimes, 0.95) * 1e3;
    }
    bench::closeWindow(c);
}

BENCHMARK(freeTransformPreview)
    ->Name("free_transform_preview")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
