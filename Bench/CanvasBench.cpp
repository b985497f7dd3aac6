// The canvas as the user sees it, on Qt's offscreen screen unless a display is set: a
// 1920 x 1080 canvas with the engine on two threads. Each benchmark reports the 95th
// percentile of its frame (or sample-to-screen) times as p95_ms, and that time as its own.
// No other program does this work, so there is no peer: the targets are absolute.
//   canvas_pan         panning an 8000 x 6000 picture of ten layers (two blend modes, an
//                      adjustment layer) at zoom 0.3333 and 1 with a warm cache
//   canvas_turn        turning the same view in 1 degree steps
//   canvas_first_frame the first frame after a change to the whole picture
//   pen_to_screen      a 300-pixel brush at 100 % on a 6000 x 4000 layer under five layers,
//                      pen samples at 500 Hz, from each sample to the repainted canvas
//   ants_tick          one marching-ants tick of a noisy 4000 x 3000 selection

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"

#include "BenchApp.hpp"
#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vintor;
using Clock = std::chrono::steady_clock;

constexpr int canvasWidth = 1920, canvasHeight = 1080;

double seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

double percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(q * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// Reports the 95th percentile as the benchmark's time and as p95_ms.
void report(benchmark::State& state, const std::vector<double>& times) {
    const double p95 = percentile(times, 0.95);
    state.SetIterationTime(p95);
    state.counters["p95_ms"] = p95 * 1e3;
    state.counters["max_ms"] = percentile(times, 1.0) * 1e3;
    state.counters["frames"] = double(times.size());
}

// A raster layer holding layer pattern k over the rectangle r, written a strip at a time.
std::shared_ptr<RasterLayer> patternLayer(const RectI& r, uint32_t k) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = "Layer " + std::to_string(k + 1);
    for (int64_t y0 = r.y; y0 < r.bottom(); y0 += Tiles::size) {
        const int64_t rows = std::min<int64_t>(Tiles::size, r.bottom() - y0);
        Bitmap32 strip(r.w, rows);
        parallelFor(rows, 8, [&](int64_t i) { bench::rgbaLayerRow(r.x, r.w, y0 + i, k, strip.row(i)); });
        layer->pixels->writeRect(r.x, y0, strip);
    }
    return layer;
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

// A shown 1920 x 1080 canvas over a document, with the engine limited to two threads.
struct Bench {
    tbb::global_control threads{tbb::global_control::max_allowed_parallelism, 2};
    std::unique_ptr<CanvasView> canvas;

    explicit Bench(Document& doc) {
        bench::application();
        canvas = std::make_unique<CanvasView>();
        canvas->resize(canvasWidth, canvasHeight);
        canvas->setDocument(&doc);
        canvas->show();
        QApplication::processEvents();
    }

    // Paints the whole canvas now and gives the time it took.
    double frame() {
        const auto start = Clock::now();
        canvas->repaint();
        return seconds(start, Clock::now());
    }
};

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
    Bench b(*doc);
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
                times.push_back(seconds(start, Clock::now()));
            }
        }
        report(state, times);
    }
}

void canvasTurn(benchmark::State& state) {
    auto doc = tenLayers();
    Bench b(*doc);
    b.canvas->setZoom(0.3333);
    for (auto _ : state) {
        std::vector<double> times;
        for (int pass = 0; pass < 2; ++pass) {
            for (int degrees = 0; degrees <= 90; ++degrees) {
                const auto start = Clock::now();
                b.canvas->rotateTo(degrees);
                b.canvas->repaint();
                if (pass == 1) times.push_back(seconds(start, Clock::now()));
            }
        }
        b.canvas->rotateTo(0);
        report(state, times);
    }
}

void canvasFirstFrame(benchmark::State& state) {
    auto doc = tenLayers();
    Bench b(*doc);
    b.canvas->fitToView();
    b.frame();
    for (auto _ : state) {
        std::vector<double> times;
        for (int k = 0; k < 5; ++k) {
            const auto start = Clock::now();
            b.canvas->display->invalidateAll();
            b.canvas->repaint();
            times.push_back(seconds(start, Clock::now()));
        }
        report(state, times);
    }
}

// The window's part of painting: the document's changes reach the cache and the canvas.
class BenchHost final : public ToolHost {
public:
    BenchHost(Document& doc, CanvasView& canvas) : doc(doc), canvas(canvas) {}
    Document& document() override { return doc; }
    uint32_t foreground() const override { return 0xFF2060C0u; }
    uint32_t background() const override { return 0xFFFFFFFFu; }
    void commit(const std::string&) override {}
    void redrawCanvas() override { canvas.update(); }
    void toast(const std::string&, bool) override {}
    void pickColour(ToolPoint, bool) override {}

private:
    Document& doc;
    CanvasView& canvas;
};

void penToScreen(benchmark::State& state) {
    constexpr int64_t w = 6000, h = 4000;
    Document doc(w, h);
    auto painted = patternLayer(RectI(0, 0, w, h), 11);
    doc.add(std::static_pointer_cast<Layer>(painted));
    for (uint32_t k = 0; k < 5; ++k) doc.add(std::static_pointer_cast<Layer>(patternLayer(RectI(0, 0, w, h), k)));
    doc.active = painted;
    Bench b(doc);
    b.canvas->setZoom(1);
    const QPointF middle = b.canvas->toView(QPointF(w / 2.0, h / 2.0));
    b.canvas->setPan(b.canvas->pan() + QPointF(canvasWidth / 2.0, canvasHeight / 2.0) - middle);
    doc.onInvalidated.push_back([&b](const RectI& r) {
        b.canvas->display->invalidate(r);
        b.canvas->setNeedsDisplay(b.canvas->toView(r).adjusted(-2, -2, 2, 2));
    });
    b.frame();
    auto host = std::make_shared<BenchHost>(doc, *b.canvas);
    PaintTool brush(false);
    brush.host = host->handle();
    brush.brush.size = 300;
    brush.brush.hardness = 0;
    brush.brush.spacing = 0.1;

    // 400 samples 2 ms apart (0.8 s), 3 document pixels apart along a gentle curve.
    constexpr int samples = 400;
    const auto interval = std::chrono::microseconds(2000);
    auto at = [&](int i) {
        PointerInfo p;
        p.doc = {w / 2.0 - 600 + 3.0 * i, h / 2.0 + 200 * std::sin(i / 60.0)};
        const QPointF v = b.canvas->toView(QPointF(p.doc.x, p.doc.y));
        p.view = {v.x(), v.y()};
        p.pressure = 0.6 + 0.4 * std::sin(i / 25.0);
        return p;
    };
    for (auto _ : state) {
        std::vector<double> latencies;
        const auto start = Clock::now();
        for (int i = 0; i < samples; ++i) {
            const auto due = start + i * interval;
            // A sample is not handled before it arrives; a late one waits in line.
            std::this_thread::sleep_until(due);
            if (i == 0) brush.down(at(i));
            else brush.move(at(i), true);
            QApplication::processEvents();
            latencies.push_back(seconds(due, Clock::now()));
        }
        brush.up(at(samples - 1));
        QApplication::processEvents();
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
    Bench b(doc);
    b.canvas->selectionChanged();
    b.frame();
    for (auto _ : state) {
        std::vector<double> times;
        for (int k = 0; k < 40; ++k) {
            const auto start = Clock::now();
            b.canvas->antsTick();
            QApplication::processEvents();
            times.push_back(seconds(start, Clock::now()));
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
