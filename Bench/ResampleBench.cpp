// Resizing and rotating a 24-megapixel picture with partial alpha, each against libvips doing
// the same alpha-weighted work.

#include "BenchPatterns.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>

namespace {

constexpr int64_t width = 6000;
constexpr int64_t height = 4000;

std::unique_ptr<vintor::Bitmap32> picture() {
    return std::make_unique<vintor::Bitmap32>(width, height, vintor::bench::rgbaPattern(width, height));
}

// The result is kept until the loop ends, so freeing it is not timed (the peer frees outside
// its timing too).
void resizeBench(benchmark::State& state, int64_t w, int64_t h, vintor::Resampling method) {
    const auto source = picture();
    std::shared_ptr<vintor::Bitmap32> result;
    for (auto _ : state) {
        result = vintor::Ops::resize(*source, w, h, method);
        benchmark::DoNotOptimize(result->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(w * h), benchmark::Counter::kIsRate);
}

void resize_25pct_lanczos(benchmark::State& state) {
    resizeBench(state, width / 4, height / 4, vintor::Resampling::lanczos);
    state.SetLabel("peer=peer_vips_resize 6000 4000 0.25 lanczos3");
}
BENCHMARK(resize_25pct_lanczos)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void resize_200pct_bicubic(benchmark::State& state) {
    resizeBench(state, width * 2, height * 2, vintor::Resampling::bicubic);
    state.SetLabel("peer=peer_vips_resize 6000 4000 2 cubic");
}
BENCHMARK(resize_200pct_bicubic)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// Turned into the grown bounding box, like vips_rotate.
void rotate_17deg_bicubic(benchmark::State& state) {
    const auto source = picture();
    const vintor::Matrix4x4 m = vintor::Matrix4x4::rotationZ(17 * std::numbers::pi / 180);
    vintor::Ops::Transformed result;
    for (auto _ : state) {
        result = vintor::Ops::transform(*source, m, 0, 0, vintor::Resampling::bicubic);
        benchmark::DoNotOptimize(result.bitmap->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(result.bitmap->count()), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_vips_rotate 6000 4000 17");
}
BENCHMARK(rotate_17deg_bicubic)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
