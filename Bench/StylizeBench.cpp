// Oil Paint (radius 4, 24 levels) on a 4000 x 3000 photo-like picture, bitmap to
// bitmap, against ImageMagick's -paint 4: once on every core the process may use
// and once held to a single thread on both sides.

#include "VintorEngine/Filters/StylizeKernels.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t paintWidth = 4000, paintHeight = 3000, paintRadius = 4, paintLevels = 24;

const Bitmap32& paintPhoto() {
    static const Bitmap32 photo(paintWidth, paintHeight, bench::photoPicture(paintWidth, paintHeight, 1));
    return photo;
}

// threads 0: as many as the process may run on.
void oilPaintTime(benchmark::State& state, int threads) {
    std::optional<tbb::global_control> limit;
    if (threads > 0) limit.emplace(tbb::global_control::max_allowed_parallelism, size_t(threads));
    const Bitmap32& photo = paintPhoto();
    FilterContext context(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    auto run = [&] { return Filters::oilPaint(photo, paintRadius, paintLevels, context); };
    // One run outside the timing, so both sides meet memory already handed out once.
    benchmark::DoNotOptimize(run()->px);
    for (auto _ : state) {
        auto result = run();
        benchmark::DoNotOptimize(result->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(photo.count()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_paint " + std::to_string(paintWidth) + " " + std::to_string(paintHeight) + " " +
                   std::to_string(paintRadius) + " " + std::to_string(threads));
}

void filter_oilpaint(benchmark::State& state) { oilPaintTime(state, 0); }
BENCHMARK(filter_oilpaint)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_oilpaint_1core(benchmark::State& state) { oilPaintTime(state, 1); }
BENCHMARK(filter_oilpaint_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
