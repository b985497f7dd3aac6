// Editing a layer style live: a picture window with a 4000 x 3000 layer
// carrying Drop Shadow and Stroke, the Layer Style dialog open on Drop Shadow,
// and its Size row stepped up and down, each step timed from the row's change
// to the repainted canvas. Reports the 95th percentile of 30 steps as its
// time and as p95_ms, and as full_ms the full render that replaces the
// draft at the end. No other program edits a style live here, so
// there is no peer: the target is absolute.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/StyleDialog.hpp"
#include "VintorPicture/Shared/StyleSession.hpp"
#include "VintorPicture/Window/StyleCommands.hpp"

#include "BenchWindow.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <vector>

namespace {

using namespace vintor;
using namespace vintor::bench;

constexpr int64_t liveW = 4000;
constexpr int64_t liveH = 3000;

// A photo-like picture inset by 300 pixels, so the shadow and the stroke
// have transparent room around it.
std::shared_ptr<RasterLayer> styledLayer() {
    auto layer = std::make_shared<RasterLayer>();
    const int64_t w = liveW - 600, h = liveH - 600;
    layer->pixels->writeRect(300, 300, Bitmap32(w, h, photoPicture(w, h, 1)));
    layer->effects = std::make_shared<LayerEffects>();
    layer->effects->dropShadow = std::make_shared<ShadowFx>();
    layer->effects->stroke = std::make_shared<StrokeFx>();
    layer->effects->touch();
    return layer;
}

void styleLiveEdit(benchmark::State& state) {
    auto doc = std::make_shared<Document>(liveW, liveH);
    auto paper = std::make_shared<RasterLayer>();
    paper->pixels->fill(RectI(0, 0, liveW, liveH), 0xFFFFFFFFu);
    doc->add(std::static_pointer_cast<Layer>(paper));
    auto layer = styledLayer();
    doc->add(std::static_pointer_cast<Layer>(layer));
    doc->active = layer;
    doc->history().reset("New");

    PictureWindowController& c = window(doc);
    c.canvas->repaint();
    StyleMenu::openLayerStyle(c, 0);
    StyleDialog* dialog = c.styleDialog.data();
    ParamRow* size = nullptr;
    if (dialog)
        for (ParamRow* row : dialog->settings->findChildren<ParamRow*>())
            if (row->spec.name == "Size") size = row;
    if (!size) {
        state.SkipWithError("the Layer Style dialog shows no Size row for Drop Shadow");
        return;
    }
    c.canvas->repaint();

    // Up ten pixels and back, so every step draws a size not drawn just before.
    const auto step = [&](int i) {
        size->stepBy((i / 10) % 2 ? -1 : 1);
        c.canvas->repaint();
    };
    for (int i = 0; i < 4; ++i) step(i);
    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 30; ++i) {
            const auto start = CanvasClock::now();
            step(i);
            times.push_back(secondsBetween(start, CanvasClock::now()));
        }
        const double p95 = percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = percentile(times, 1.0) * 1e3;
    }
    state.counters["edits"] = double(times.size());
    // OK puts the full render of the last size in place of the draft at once,
    // as the pause after the last step does: timed as its own figure.
    if (c.styleDialog) {
        const auto start = CanvasClock::now();
        c.styleDialog->ok();
        c.canvas->repaint();
        state.counters["full_ms"] = secondsBetween(start, CanvasClock::now()) * 1e3;
    }
    closeWindow(c);
}

BENCHMARK(styleLiveEdit)->Name("style_live_edit")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
