// A colour-lookup adjustment (the 17-point "Warm" look) over a 6000 x 4000
// picture in 256 x 256 tiles, as the compositor applies an adjustment layer,
// against ImageMagick's -hald-clut with a 16-point table of the same look.

#include "VintorEngine/Pixels/Lut3D.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t width = 6000;
constexpr int64_t height = 4000;
constexpr int64_t tileSide = 256;
constexpr int64_t tileArea = tileSide * tileSide;

// The picture as whole tile buffers, edge tiles padded with transparent pixels.
std::vector<std::vector<uint32_t>> makeTiles() {
    const int64_t across = (width + tileSide - 1) / tileSide, down = (height + tileSide - 1) / tileSide;
    std::vector<std::vector<uint32_t>> tiles;
    std::vector<uint32_t> row(tileSide);
    for (int64_t ty = 0; ty < down; ++ty)
        for (int64_t tx = 0; tx < across; ++tx) {
            std::vector<uint32_t> tile(tileArea, 0);
            const int64_t w = std::min(tileSide, width - tx * tileSide);
            const int64_t h = std::min(tileSide, height - ty * tileSide);
            for (int64_t y = 0; y < h; ++y) {
                bench::rgbaLayerRow(tx * tileSide, w, ty * tileSide + y, 0, row.data());
                for (int64_t x = 0; x < w; ++x) tile[size_t(y * tileSide + x)] = row[size_t(x)] | 0xFF000000u;
            }
            tiles.push_back(std::move(tile));
        }
    return tiles;
}

void adjust_lookup(benchmark::State& state) {
    const auto source = makeTiles();
    auto work = source;
    // The pixel function the colour-lookup kind compiles to.
    const std::function<void(uint32_t*, int64_t)> fn = [table = Lut3D::look(0)](uint32_t* px, int64_t count) {
        table->apply(px, count);
    };
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < work.size(); ++i) std::memcpy(work[i].data(), source[i].data(), tileArea * 4);
        state.ResumeTiming();
        tbb::parallel_for(tbb::blocked_range<size_t>(0, work.size(), 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) fn(work[i].data(), tileArea);
        });
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(width * height), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_hald_clut 6000 4000");
}
BENCHMARK(adjust_lookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
