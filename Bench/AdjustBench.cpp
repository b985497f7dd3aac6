// Adjustments over a 6000 x 4000 picture in 256 x 256 tiles, as the compositor
// applies an adjustment layer: one apply per tile, tiles in parallel.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t width = 6000, height = 4000, tileSide = 256;

// The picture cut into tiles, each a full 256 x 256 buffer as the compositor keeps them;
// the edge tiles hold only their part of the picture.
struct TiledPicture {
    std::vector<std::vector<uint32_t>> tiles;
    int64_t pixels = 0;

    TiledPicture() {
        const std::vector<uint32_t> photo = bench::photoPicture(width, height, 1);
        for (int64_t ty = 0; ty < height; ty += tileSide)
            for (int64_t tx = 0; tx < width; tx += tileSide) {
                std::vector<uint32_t> tile(size_t(tileSide * tileSide), 0);
                for (int64_t y = ty; y < std::min(ty + tileSide, height); ++y)
                    for (int64_t x = tx; x < std::min(tx + tileSide, width); ++x)
                        tile[size_t((y - ty) * tileSide + (x - tx))] = photo[size_t(y * width + x)];
                tiles.push_back(std::move(tile));
            }
        pixels = int64_t(tiles.size()) * tileSide * tileSide;
    }
};

const TiledPicture& picture() {
    static const TiledPicture p;
    return p;
}

// The curve of the curves benchmark and of its peers: an S on the composite and a lift
// of the blue shadows.
std::shared_ptr<Adjustment> curvesAdjustment() {
    auto a = std::make_shared<Adjustment>("curves");
    a->curves = std::vector<std::vector<double>>{
        {0, 0, 64, 40, 128, 128, 192, 215, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 24, 128, 140, 255, 255}};
    return a;
}

// One pass over every tile; a fresh compile each time, as after an edit.
void applyTiles(Adjustment& a, std::vector<std::vector<uint32_t>>& tiles) {
    a.changed();
    parallelFor(int64_t(tiles.size()), 1,
                [&](int64_t i) { a.apply(tiles[size_t(i)].data(), int64_t(tiles[size_t(i)].size())); });
}

void adjustCurves(benchmark::State& state, const char* peer) {
    auto a = curvesAdjustment();
    std::vector<std::vector<uint32_t>> tiles = picture().tiles;
    for (auto _ : state) {
        applyTiles(*a, tiles);
        benchmark::DoNotOptimize(tiles.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(picture().pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string("peer=") + peer + " 6000 4000");
}

// Each kind at its defaults with one setting changed.
std::shared_ptr<Adjustment> changedKind(const AdjustmentKind& kind) {
    if (kind.id == "curves") return curvesAdjustment();
    auto a = std::make_shared<Adjustment>(kind.id);
    if (kind.id == "levels") {
        a->v[2] = 1.4;
        a->v[5 + 3] = 20;
    } else if (!kind.params.empty()) {
        const ParamSpec& p = kind.params.front();
        switch (p.type) {
        case ParamType::check: a->v[0] = 1 - p.defaultValue; break;
        case ParamType::choice: a->v[0] = 1; break;
        case ParamType::color: a->v[0] = 0x3080C0; break;
        default: a->v[0] = p.defaultValue + (p.max - p.defaultValue) / 2; break;
        }
    }
    return a;
}

void adjustKind(benchmark::State& state, const AdjustmentKind* kind) {
    auto a = changedKind(*kind);
    std::vector<std::vector<uint32_t>> tiles = picture().tiles;
    for (auto _ : state) {
        applyTiles(*a, tiles);
        benchmark::DoNotOptimize(tiles.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(double(picture().pixels) * double(state.iterations()) / 1e9,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("adjust_curves", adjustCurves, "peer_vips_maplut")
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    benchmark::RegisterBenchmark("adjust_curves_opencv", adjustCurves, "peer_opencv_lut")
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    for (const AdjustmentKind& kind : Adjustments::all())
        benchmark::RegisterBenchmark(("adjust_kind_" + kind.id).c_str(), adjustKind, &kind)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    return true;
}();

} // namespace
