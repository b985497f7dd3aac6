// Oil Paint (radius 4, 24 levels) on a 4000 x 3000 photo-like picture, bitmap to
// bitmap, against ImageMagick's -paint 4: once on every core the process may use
// and once held to a single thread on both sides.

#include "VintorEngine/Filters/StylizeKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vintor;

constexpr int64_t paintWidth = 4000, paintHeight = 3000, paintRadius = 4, paintLevels = 24;

// threads 0: as many as the process may run on.
void oilPaintTime(benchmark::State& state, int threads) {
    const bench::ThreadCap cap(threads);
    const Bitmap32& photo = bench::cachedPhoto(paintWidth, paintHeight);
    FilterContext context = bench::plainFilterContext();
    bench::timeFilterRuns(state, photo.count(),
                          [&] { return Filters::oilPaint(photo, paintRadius, paintLevels, context); });
    state.SetLabel("peer=peer_magick_paint " + std::to_string(paintWidth) + " " + std::to_string(paintHeight) + " " +
                   std::to_string(paintRadius) + " " + std::to_string(threads));
}

void filter_oilpaint(benchmark::State& state) { oilPaintTime(state, 0); }
BENCHMARK(filter_oilpaint)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_oilpaint_1core(benchmark::State& state) { oilPaintTime(state, 1); }
BENCHMARK(filter_oilpaint_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
