// The Layers panel's list for a picture of 100,000 layers: from an empty panel to its list
// filled and first painted, on Qt's offscreen screen unless a display is set. The document is
// built outside the timing.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/LayerListModel.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"

#include "BenchApp.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>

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
        const QPixmap painted = panel->listView()->viewport()->grab();
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(painted.cacheKey());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (panel->layerModel()->rowCount() != count) {
            state.SkipWithError("the list lost rows");
            return;
        }
    }
}

BENCHMARK(layersList)->Name("layers_list_100k")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
