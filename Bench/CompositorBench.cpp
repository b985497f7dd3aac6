// Compositing a stack of eight full-size layers in eight blend modes, one of them masked.

#include "VintorEngine/Render/Compositor.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t width = 6000, height = 4000;
// Bottom first; the peer uses the same order.
constexpr std::array<BlendMode, 8> modes = {BlendMode::normal,  BlendMode::multiply,   BlendMode::screen,
                                            BlendMode::overlay, BlendMode::softLight,  BlendMode::difference,
                                            BlendMode::darken,  BlendMode::lighten};
// The layer that carries a mask (overlay), as in the peer.
constexpr size_t maskedLayer = 3;

// Index k picks both the pattern and the blend mode, so reordering the modes also changes which
// pixels each mode blends.
std::vector<LayerPtr> makeLayers() {
    std::vector<LayerPtr> layers;
    for (size_t k = 0; k < modes.size(); ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->pixels->writeRect(0, 0, Bitmap32(width, height, bench::rgbaLayerPattern(width, height, uint32_t(k))));
        layer->blend = modes[k];
        layer->opacity = 0.7;
        if (k == maskedLayer) {
            const std::vector<uint8_t> grey = bench::greyPattern(width, height);
            std::vector<uint32_t> words(grey.size());
            // Tiles hold 32-bit pixels, so each grey byte is widened to a pixel word before the
            // mask can be written.
            for (size_t i = 0; i < grey.size(); ++i) words[i] = Px::gray(grey[i]);
            // White is only the fill behind the mask; the write below covers the full 6000 x 4000.
            layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
            layer->mask->writeRect(0, 0, Bitmap32(width, height, words));
        }
        layers.push_back(layer);
    }
    return layers;
}

void composite8Layers(benchmark::State& state) {
    // Built before the loop, so making patterns and writing tiles stays out of the timing.
    const std::vector<LayerPtr> layers = makeLayers();
    for (auto _ : state) {
        auto out = Compositor::render(layers, RectI(0, 0, width, height));
        benchmark::DoNotOptimize(out->px);
        benchmark::ClobberMemory();
    }
    // Counts output pixels, not layer pixels: one render is 24,000,000, so 2 seconds gives 12
    // million per second.
    state.counters["pixels_per_s"] = benchmark::Counter(double(width * height) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    // The size is literal text here and must change together with width and height.
    state.SetLabel("peer=peer_vips_composite 6000 4000");
}

// Wall time, because the main thread's CPU time would miss work done on other threads.
BENCHMARK(composite8Layers)->Name("composite_8_layers_6000x4000")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
