// The Channels tab's rows for a 6000 x 4000 picture with four alpha channels:
// the small composite, the colour rows and the sampled alpha thumbnails, built
// on the main thread at every refresh of the tab. The picture is built outside
// the timing.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Commands/ChannelsPanel.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

void channelsRows(benchmark::State& state) {
    constexpr int64_t width = 6000, height = 4000;
    Document doc(width, height);
    auto layer = doc.add(std::make_shared<RasterLayer>());
    // Filled tile by tile so every tile holds pixels of its own.
    for (int64_t y = 0; y < height; y += 256)
        for (int64_t x = 0; x < width; x += 256)
            layer->pixels->fill({x, y, 256, 256}, 0xFF000000u | uint32_t((x / 256 * 37 + y / 256 * 11) & 0xFFFFFF));
    for (int64_t n = 0; n < 4; ++n) {
        auto pixels = std::make_shared<Tiles>(0xFF000000u);
        pixels->fill({n * 500, n * 300, 3000, 2000}, 0xFFFFFFFFu);
        doc.channels.push_back(std::make_shared<AlphaChannel>("Alpha " + std::to_string(n + 1), pixels));
    }
    const ChannelViewState view{7, {1}};
    for (auto _ : state) {
        const auto rows = ChannelsPanel::rows(doc, view);
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != 8) {
            state.SkipWithError("rows missing");
            return;
        }
    }
}

} // namespace

BENCHMARK(channelsRows)->Name("channels_rows")->Unit(benchmark::kMillisecond);
