// The Layers panel's list for a picture of 100,000 layers: from an empty panel to its list
// filled and first painted, on Qt's offscreen screen unless a display is set. The document is
// built outside the timing. And the panel's reload in a window of 200 layers with nothing
// changed, the main thread's share of every layer command.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayerRows.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"

#include "BenchWindow.hpp"

#include "BenchApp.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace vintor;

void layersList(benchmark::State& state) {
    constexpr int64_t count = 100'000;
    bench::application();
    Document doc(64, 64);
    doc.layers.reserve(size_t(count));
    for (int64_t k = 0; k < count; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Layer " + std::to_string(k + 1);
        layer->id = doc.newId();
        doc.layers.push_back(layer);
    }
    doc.active = doc.layers.back();

    for (auto _ : state) {
        auto panel = std::make_unique<LayersPanel>();
        panel->resize(270, 600);
        const auto start = std::chrono::steady_clock::now();
        panel->layerModel()->setDocument(&doc);
        panel->layerModel()->reload();
        panel->show();
        QApplication::processEvents();
        const QPixmap painted = panel->table->viewport()->grab();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (panel->layerModel()->rowCount() != count) {
            state.SkipWithError("the list lost rows");
            return;
        }
    }
}

void layersReload(benchmark::State& state) {
    auto picture = std::make_shared<Document>(1000, 800);
    for (int k = 0; k < 200; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Layer " + std::to_string(k + 1);
        picture->add(std::static_pointer_cast<Layer>(layer));
    }
    PictureWindowController& c = bench::window(picture);
    LayersPanel& panel = *c.layersPanel;
    panel.selectTab(0);
    panel.reload();
    // The first renders are not the measure: only an unchanged reload is.
    panel.thumbnails->waitForIdle(60'000);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        panel.reload();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (panel.numberOfRows() != 200) {
            state.SkipWithError("the panel lost rows");
            return;
        }
    }
}

BENCHMARK(layersReload)->Name("layers_reload")->Unit(benchmark::kMillisecond)->UseManualTime();

BENCHMARK(layersList)->Name("layers_list_100k")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
