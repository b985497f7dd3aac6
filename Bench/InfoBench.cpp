// The Info page's read-out at each pointer move over a 3000 x 2000 picture of 20
// photo-like layers at part opacity with mixed blend modes: the one-pixel composite
// under the pointer and the five lines it rewrites. The pointer walks across the
// picture so no two moves read the same tile.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Panels/InfoPage.hpp"

#include "BenchWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t infoWidth = 3000, infoHeight = 2000, infoLayers = 20;

std::shared_ptr<Document> infoPicture() {
    auto doc = std::make_shared<Document>(infoWidth, infoHeight);
    const BlendMode modes[] = {BlendMode::normal, BlendMode::multiply, BlendMode::darken, BlendMode::normal};
    for (int64_t k = 0; k < infoLayers; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->writeRect(0, 0,
                                 Bitmap32(infoWidth, infoHeight,
                                          bench::photoPicture(infoWidth, infoHeight, uint32_t(k + 1), k * 7, k * 5)));
        layer->opacity = k == 0 ? 1.0 : 0.7;
        layer->blend = modes[k % 4];
        doc->add(std::static_pointer_cast<Layer>(layer));
    }
    return doc;
}

void infoReadout(benchmark::State& state) {
    PictureWindowController& c = bench::window(infoPicture());
    InfoTab tab;
    tab.host = &c;
    tab.resize(240, 150);
    int64_t step = 0;
    double longest = 0, total = 0;
    int64_t moves = 0;
    for (auto _ : state) {
        // Diagonal steps of 263 pixels: a new tile at every move.
        const double x = double((step * 263) % infoWidth) + 0.4, y = double((step * 191) % infoHeight) + 0.6;
        ++step;
        c.pointer = std::make_pair(x, y);
        const auto start = std::chrono::steady_clock::now();
        tab.refresh();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        longest = std::max(longest, seconds);
        total += seconds;
        ++moves;
        if (!tab.under) {
            state.SkipWithError("no colour read on the picture");
            return;
        }
    }
    state.counters["ms"] = moves ? total / double(moves) * 1e3 : 0;
    state.counters["longest_ms"] = longest * 1e3;
}
BENCHMARK(infoReadout)->Name("info_readout")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

} // namespace
