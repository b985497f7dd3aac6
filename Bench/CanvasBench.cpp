// The canvas as the user sees it, on Qt's offscreen screen unless a display is set: a
// 1920 x 1080 canvas with the engine on two threads. Each benchmark reports the 95th
// percentile of its frame (or sample-to-screen) times as p95_ms, and that time as its own.
// No other program does this work, so there is no peer: the targets are absolute.
//   canvas_pan         panning an 8000 x 6000 picture of ten layers (two blend modes, an
//                      adjustment layer) at zoom 0.3333 and 1 with a warm cache
//   canvas_turn        turning the same view in 1 degree steps
//   canvas_first_frame the first frame after a change to the whole picture (full_ms: until
//                      the full level has replaced it)
//   pen_to_screen      a 300-pixel brush at 100 % on a 6000 x 4000 layer under five layers,
//                      pen samples at 500 Hz, from each sample to the repainted canvas
//   ants_tick          one marching-ants tick of a noisy 4000 x 3000 selection

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"

#include "BenchPatterns.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace vintor;
using namespace vintor::bench;
using Clock = CanvasClock;

// Reports the 95th percentile as the benchmark's time and as p95_ms.
void report(benchmark::State& state, const std::vector<double>& times) {
    const double p95 = percentile(times, 0.95);
    state.SetIterationTime(p95);
    state.counters["p95_ms"] = p95 * 1e3;
    state.counters["max_ms"] = percentile(times, 1.0) * 1e3;
    state.counters["frames"] = double(times.size());
}

// 8000 x 6000: an opaque base, eight layers over parts of it (one in multiply, one in screen)
// and a levels adjustment between them.
std::unique_ptr<Document> tenLayers() {
    constexpr int64_t w = 8000, h = 6000;
    auto doc = std::make_unique<Document>(w, h);
    auto base = std::make_shared<RasterLayer>();
    base->name = "Base";
    base->pixels->fill(RectI(0, 0, w, h), 0xFFD8D2C8u);
    doc->add(std::static_pointer_cast<Layer>(base));
    for (uint32_t k = 0; k < 8; ++k) {
        const RectI r(int64_t(k) * 431 % 3000, int64_t(k) * 277 % 2000, w - 3000, h - 2000);
        auto layer = patternLayer(r, k);
        if (k == 2) layer->blend = BlendMode::multiply;
        if (k == 5) layer->blend = BlendMode::screen;
        doc->add(std::static_pointer_cast<Layer>(layer));
        if (k == 3) {
            auto adjust = std::make_shared<AdjustmentLayer>(std::make_shared<Adjustment>("levels"));
            adjust->name = "Levels";
            doc->add(std::static_pointer_cast<Layer>(adjust));
        }
    }
    return doc;
}

// The pan offsets of a sweep: 90 frames, 24 points apart, across and down the picture.
std::vector<QPointF> sweep(const CanvasView& canvas) {
    const QPointF centre(canvasWidth / 2.0, canvasHeight / 2.0);
    const QPointF middle = canvas.toView(QPointF(4000, 3000));
    const QPointF start = canvas.pan() + (centre - middle) - QPointF(1080, 540);
    std::vector<QPointF> pans;
    for (int i = 0; i < 90; ++i) pans.push_back(start + QPointF(24.0 * i, 12.0 * i));
    return pans;
}

void canvasPan(benchmark::State& state) {
    auto doc = tenLayers();
    ShownCanvas b(*doc);
    for (auto _ : state) {
        std::vector<double> times;
        for (double zoom : {0.3333, 1.0}) {
            b.canvas->setZoom(zoom);
            const std::vector<QPointF> pans = sweep(*b.canvas);
            // The first sweep fills the cache; the second is timed.
            for (const QPointF& p : pans) {
                b.canvas->setPan(p);
                b.frame();
            }
            for (const QPointF& p : pans) {
                const auto start = Clock::now();
                b.canvas->setPan(p);
                b.canvas->repaint();
                times.push_back(secondsBetween(start, Clock::now()));
            }
        }
        report(state, times);
    }
}

void canvasTurn(benchmark::State& state) {
    auto doc = tenLayers();
    ShownCanvas b(*doc);
    b.canvas->setZoom(0.3333);
    for (auto _ : state) {
        std::vector<double> times;
        for (int pass = 0; pass < 2; ++pass) {
            for (int degrees = 0; degrees <= 90; ++degrees) {
                const auto start = Clock::now();
                b.canvas->rotateTo(degrees);
                b.canvas->repaint();
                if (pass == 1) times.push_back(secondsBetween(start, Clock::now()));
            }
        }
        b.canvas->rotateTo(0);
        report(state, times);
    }
}

// The full level follows the first frame in idle time; waits until the canvas shows it.
void showFullLevel(ShownCanvas& b) {
    vintor::Display& display = *b.canvas->display;
    while (display.roughTiles(display.level(b.canvas->zoom())) > 0) QApplication::processEvents();
    QApplication::processEvents();
}

void canvasFirstFrame(benchmark::State& state) {
    auto doc = tenLayers();
    ShownCanvas b(*doc);
    b.canvas->fitToView();
    b.frame();
    showFullLevel(b);
    for (auto _ : state) {
        std::vector<double> times, full;
        for (int k = 0; k < 5; ++k) {
            const auto start = Clock::now();
            b.canvas->display->invalidateAll();
            b.canvas->repaint();
            times.push_back(secondsBetween(start, Clock::now()));
            showFullLevel(b);
            full.push_back(secondsBetween(start, Clock::now()));
        }
        report(state, times);
        // From the change to the full level on the canvas.
        state.counters["full_ms"] = percentile(full, 0.95) * 1e3;
    }
}

void penToScreen(benchmark::State& state) {
    PenStroke stroke;
    for (auto _ : state) {
        const std::vector<double> latencies = stroke.run();
        report(state, latencies);
        // What the last sample waited: a backlog shows as a growing wait.
        state.counters["last_ms"] = latencies.back() * 1e3;
    }
}

void antsTick(benchmark::State& state) {
    constexpr int64_t w = 4000, h = 3000;
    Document doc(w, h);
    auto layer = std::make_shared<RasterLayer>();
    layer->pixels->fill(RectI(0, 0, w, h), 0xFFFFFFFFu);
    doc.add(std::static_pointer_cast<Layer>(layer));
    // Noise: blobs of 1 to 8 pixels scattered over the whole picture.
    auto selection = std::make_shared<Selection>(w, h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t coarse = bench::hashXY(uint32_t(x / 8), uint32_t(y / 8));
            const uint32_t fine = bench::hashXY(uint32_t(x), uint32_t(y));
            selection->a[y * w + x] = (coarse & 3) == 0 || (fine & 15) == 0 ? 255 : 0;
        }
    doc.selection = selection;
    ShownCanvas b(doc);
    b.canvas->selectionChanged();
    b.frame();
    for (auto _ : state) {
        std::vector<double> times;
        for (int k = 0; k < 40; ++k) {
            const auto start = Clock::now();
            b.canvas->antsTick();
            QApplication::processEvents();
            times.push_back(secondsBetween(start, Clock::now()));
        }
        report(state, times);
    }
}

BENCHMARK(canvasPan)->Name("canvas_pan")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(canvasTurn)->Name("canvas_turn")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(canvasFirstFrame)->Name("canvas_first_frame")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(penToScreen)->Name("pen_to_screen")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(antsTick)->Name("ants_tick")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
