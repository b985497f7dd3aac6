#pragma once

// The canvas benchmarks' shown canvas and the pen stroke of pen_to_screen, shared with
// the benchmarks that run other work while the user paints.

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"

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

namespace vintor::bench {

using CanvasClock = std::chrono::steady_clock;

inline constexpr int canvasWidth = 1920, canvasHeight = 1080;

inline double secondsBetween(CanvasClock::time_point from, CanvasClock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

inline double percentile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(q * double(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// A raster layer holding layer pattern k over the rectangle r, written a strip at a time.
inline std::shared_ptr<RasterLayer> patternLayer(const RectI& r, uint32_t k) {
    auto layer = std::make_shared<RasterLayer>();
    layer->name = "Layer " + std::to_string(k + 1);
    for (int64_t y0 = r.y; y0 < r.bottom(); y0 += Tiles::size) {
        const int64_t rows = std::min<int64_t>(Tiles::size, r.bottom() - y0);
        Bitmap32 strip(r.w, rows);
        parallelFor(rows, 8, [&](int64_t i) { rgbaLayerRow(r.x, r.w, y0 + i, k, strip.row(i)); });
        layer->pixels->writeRect(r.x, y0, strip);
    }
    return layer;
}

// A shown 1920 x 1080 canvas over a document, with the engine limited to two threads.
struct ShownCanvas {
    tbb::global_control threads{tbb::global_control::max_allowed_parallelism, 2};
    std::unique_ptr<CanvasView> canvas;

    explicit ShownCanvas(Document& doc) {
        application();
        canvas = std::make_unique<CanvasView>();
        canvas->resize(canvasWidth, canvasHeight);
        canvas->setDocument(&doc);
        canvas->show();
        QApplication::processEvents();
        // The first frame may be a sketch; its full level follows in idle time, as before any work.
        vintor::Display& display = *canvas->display;
        while (display.roughTiles(display.level(canvas->zoom())) > 0) QApplication::processEvents();
    }

    // Paints the whole canvas now and gives the time it took.
    double frame() {
        const auto start = CanvasClock::now();
        canvas->repaint();
        return secondsBetween(start, CanvasClock::now());
    }
};

// The window's part of painting: the document's changes reach the cache and the canvas.
class StrokeHost final : public ToolHost {
public:
    StrokeHost(Document& doc, CanvasView& canvas) : doc(doc), canvas(canvas) {}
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

// pen_to_screen's stroke: a 300-pixel brush at 100 % on the top layer of a 6000 x 4000
// picture under five more layers, on a shown canvas at zoom 1, its pen samples at 500 Hz.
class PenStroke {
public:
    static constexpr int64_t w = 6000, h = 4000;
    // 400 samples 2 ms apart (0.8 s), 3 document pixels apart along a gentle curve.
    static constexpr int samples = 400;

    PenStroke() : doc(w, h) {
        auto painted = patternLayer(RectI(0, 0, w, h), 11);
        doc.add(std::static_pointer_cast<Layer>(painted));
        for (uint32_t k = 0; k < 5; ++k)
            doc.add(std::static_pointer_cast<Layer>(patternLayer(RectI(0, 0, w, h), k)));
        doc.active = painted;
        shown = std::make_unique<ShownCanvas>(doc);
        CanvasView& canvas = *shown->canvas;
        canvas.setZoom(1);
        const QPointF middle = canvas.toView(QPointF(w / 2.0, h / 2.0));
        canvas.setPan(canvas.pan() + QPointF(canvasWidth / 2.0, canvasHeight / 2.0) - middle);
        doc.onInvalidated.push_back([&canvas](const RectI& r) {
            canvas.display->invalidate(r);
            canvas.setNeedsDisplay(canvas.toView(r).adjusted(-2, -2, 2, 2));
        });
        shown->frame();
        host = std::make_shared<StrokeHost>(doc, canvas);
        brush.host = host->handle();
        brush.brush.size = 300;
        brush.brush.hardness = 0;
        brush.brush.spacing = 0.1;
    }

    // Paints the stroke; gives each sample's time from when it was due to the repainted canvas.
    std::vector<double> run() {
        std::vector<double> latencies;
        const auto interval = std::chrono::microseconds(2000);
        const auto start = CanvasClock::now();
        for (int i = 0; i < samples; ++i) {
            const auto due = start + i * interval;
            // A sample is not handled before it arrives; a late one waits in line.
            std::this_thread::sleep_until(due);
            if (i == 0) brush.down(at(i));
            else brush.move(at(i), true);
            QApplication::processEvents();
            latencies.push_back(secondsBetween(due, CanvasClock::now()));
        }
        brush.up(at(samples - 1));
        QApplication::processEvents();
        return latencies;
    }

private:
    PointerInfo at(int i) const {
        PointerInfo p;
        p.doc = {w / 2.0 - 600 + 3.0 * i, h / 2.0 + 200 * std::sin(i / 60.0)};
        const QPointF v = shown->canvas->toView(QPointF(p.doc.x, p.doc.y));
        p.view = {v.x(), v.y()};
        p.pressure = 0.6 + 0.4 * std::sin(i / 25.0);
        return p;
    }

    Document doc;
    std::unique_ptr<ShownCanvas> shown;
    std::shared_ptr<StrokeHost> host;
    PaintTool brush{false};
};

} // namespace vintor::bench
