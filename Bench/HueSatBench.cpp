// Colour adjustments applied as the compositor applies them: one 256 x 256 tile at
// a time, tiles in parallel.

#include "BenchPatterns.hpp"

#include "VintorEngine/Adjust/AdjustPixels.hpp"
#include "VintorEngine/Adjust/Adjustments.hpp"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vintor;

namespace {

constexpr int64_t width = 6000;
constexpr int64_t height = 4000;
constexpr int64_t tile = 256;

// The picture cut into tiles of 256 x 256 pixels; edge tiles hold fewer columns or rows.
struct AdjustTiles {
    int64_t columns = (width + tile - 1) / tile;
    int64_t rows = (height + tile - 1) / tile;
    std::vector<std::vector<uint32_t>> source, work;

    AdjustTiles() {
        std::vector<uint32_t> picture = bench::rgbaPattern(width, height);
        for (uint32_t& p : picture) p |= 0xFF000000u;
        for (int64_t ty = 0; ty < rows; ++ty)
            for (int64_t tx = 0; tx < columns; ++tx) {
                std::vector<uint32_t> t(size_t(tile * tile), 0);
                for (int64_t y = 0; y < tile && ty * tile + y < height; ++y)
                    for (int64_t x = 0; x < tile && tx * tile + x < width; ++x)
                        t[size_t(y * tile + x)] = picture[size_t((ty * tile + y) * width + tx * tile + x)];
                source.push_back(t);
                work.push_back(std::move(t));
            }
    }

    // Each tile's pixels inside the picture, from the source tile, through the adjustment.
    void run(const PixelFunction& apply) {
        tbb::parallel_for(int64_t(0), int64_t(source.size()), [&](int64_t i) {
            const int64_t tx = i % columns, ty = i / columns;
            const int64_t w = std::min(tile, width - tx * tile), h = std::min(tile, height - ty * tile);
            uint32_t* out = work[size_t(i)].data();
            std::memcpy(out, source[size_t(i)].data(), size_t(tile * tile) * sizeof(uint32_t));
            if (w == tile) apply(out, w * h);
            else
                for (int64_t y = 0; y < h; ++y) apply(out + y * tile, w);
        });
    }
};

// Hue/Saturation at saturation +20 and hue +28.8°: ImageMagick's -modulate 100,120,116.
void adjust_huesat(benchmark::State& state) {
    AdjustTiles tiles;
    Adjustment a("huesat");
    a.v = {28.8, 20, 0, 0};
    // Through the adjustment, as the compositor does; its compiled function
    // directly while no kind of that id is registered.
    PixelFunction apply = [&a](uint32_t* p, int64_t n) { a.apply(p, n); };
    if (!Adjustments::has("huesat")) apply = AdjustPixels::compile(a);
    for (auto _ : state) {
        tiles.run(apply);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(width * height), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_modulate 6000 4000");
}

} // namespace

BENCHMARK(adjust_huesat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
