// A colour-lookup adjustment layer (the 17-point "Warm" look) over a 6000 x
// 4000 picture in 256 x 256 tiles, as the compositor applies it, against
// ImageMagick's -hald-clut with a 16-point table of the same look.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t width = 6000;
constexpr int64_t height = 4000;
constexpr int64_t tileSide = 256;
constexpr int64_t tileArea = tileSide * tileSide;

// The picture as whole tile buffers, edge tiles padded with transparent pixels.
std::vector<std::vector<uint32_t>> makeTiles() {
    std::vector<std::vector<uint32_t>> tiles;
    std::vector<uint32_t> row(tileSide);
    for (int64_t ty = 0; ty < height; ty += tileSide)
        for (int64_t tx = 0; tx < width; tx += tileSide) {
            std::vector<uint32_t> tile(tileArea, 0);
            const int64_t w = std::min(tileSide, width - tx), h = std::min(tileSide, height - ty);
            for (int64_t y = 0; y < h; ++y) {
                bench::rgbaLayerRow(tx, w, ty + y, 0, row.data());
                for (int64_t x = 0; x < w; ++x) tile[size_t(y * tileSide + x)] = row[size_t(x)] | 0xFF000000u;
            }
            tiles.push_back(std::move(tile));
        }
    return tiles;
}

void adjust_lookup(benchmark::State& state) {
    Adjustment look("colorlookup");
    look.v[0] = 0; // "Warm"
    const auto source = makeTiles();
    auto work = source;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < work.size(); ++i) std::memcpy(work[i].data(), source[i].data(), tileArea * 4);
        state.ResumeTiming();
        // A fresh compile each time, as after an edit.
        look.changed();
        parallelFor(int64_t(work.size()), 1, [&](int64_t i) { look.apply(work[size_t(i)].data(), tileArea); });
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(width * height), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_hald_clut 6000 4000");
}
BENCHMARK(adjust_lookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
