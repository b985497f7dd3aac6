// Image > Mode > Grayscale of a 6000 x 4000 picture of eight opaque colour layers, up to
// its committed step, against libvips recombining the same eight layers with the
// luminance weights.

#include "VintorEngine/Edit/Grayscale.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using namespace vintor;

constexpr int64_t width = 6000;
constexpr int64_t height = 4000;
constexpr int layerCount = 8;

// Layer k of the bench stack, made opaque.
std::unique_ptr<Document> makePicture() {
    auto doc = std::make_unique<Document>(width, height);
    Bitmap32 rows(width, height);
    for (int k = 0; k < layerCount; ++k) {
        for (int64_t y = 0; y < height; ++y) {
            uint32_t* row = rows.row(y);
            bench::rgbaLayerRow(0, width, y, uint32_t(k), row);
            for (int64_t x = 0; x < width; ++x) row[x] |= 0xFF000000u;
        }
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Layer " + std::to_string(k + 1);
        layer->pixels->writeRect(0, 0, rows);
        doc->add(layer);
    }
    doc->history().reset("New");
    return doc;
}

// One fresh picture per run: the timed loop runs once, so every run converts colour.
void grayscale(benchmark::State& state) {
    auto doc = makePicture();
    for (auto _ : state) {
        DocOps::toGrayscale(*doc);
        doc->history().commit("Grayscale");
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(width * height * layerCount), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_vips_recomb 6000 4000");
}
BENCHMARK(grayscale)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
