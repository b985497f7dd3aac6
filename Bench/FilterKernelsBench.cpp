// The Median filter (radius 5 and 20) on a 4000 x 3000 photo-like picture and Unsharp
// Mask (100 %, 2 px, threshold 0) on a 6000 x 4000 one, whole kernel runs from bitmap
// to bitmap, against libvips, ImageMagick and OpenCV doing the same work.

#include "VintorEngine/Filters/FilterKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace vintor;

// Runs the engine's median and unsharp kernels only; no peer is called here. Cases of one filter
// with equal settings do identical work and differ just in the peer name that ends up in the
// label. Each helper takes the cached photo, builds the context and parameters once, and passes a
// closure to timeFilterRuns, which does the warm-up run, the timing and the rate.
constexpr int64_t medianWidth = 4000, medianHeight = 3000;
constexpr int64_t unsharpWidth = 6000, unsharpHeight = 4000;

void medianTime(benchmark::State& state, const char* peer) {
    // The radius comes from the registered Arg, so a case without one must not call this helper.
    const int64_t radius = state.range(0);
    const Bitmap32& photo = bench::cachedPhoto(medianWidth, medianHeight);
    FilterContext context = bench::plainFilterContext();
    // With Iterations(1) the kernel runs twice, once untimed and once timed, and both runs share
    // this context.
    bench::timeFilterRuns(state, photo.count(), [&] { return Filters::median(photo, radius, context, 0.0, 1.0); });
    // Radius 5 with the vips peer gives "peer=peer_vips_median 4000 3000 5".
    state.SetLabel(std::string("peer=") + peer + " " + std::to_string(medianWidth) + " " +
                   std::to_string(medianHeight) + " " + std::to_string(radius));
}

void filter_median(benchmark::State& state) { medianTime(state, "peer_vips_median"); }
BENCHMARK(filter_median)->Arg(5)->Arg(20)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_median_magick(benchmark::State& state) { medianTime(state, "peer_magick_median"); }
BENCHMARK(filter_median_magick)->Arg(5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_median_opencv(benchmark::State& state) { medianTime(state, "peer_opencv_median"); }
BENCHMARK(filter_median_opencv)->Arg(5)->Arg(20)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void unsharpTime(benchmark::State& state, const char* peer) {
    const Bitmap32& photo = bench::cachedPhoto(unsharpWidth, unsharpHeight);
    FilterContext context = bench::plainFilterContext();
    const FilterKindPtr unsharp = Filters::get("unsharp");
    // The values pair with unsharp->params by position: 100 percent, 2 px, threshold 0.
    const std::vector<double> values = {100, 2, 0};
    const FilterParams params(unsharp->params, values);
    bench::timeFilterRuns(state, photo.count(), [&] { return unsharp->kernel(photo, params, context); });
    state.SetLabel(std::string("peer=") + peer + " " + std::to_string(unsharpWidth) + " " +
                   std::to_string(unsharpHeight));
}

void filter_unsharp(benchmark::State& state) { unsharpTime(state, "peer_magick_unsharp"); }
// No Arg here: unsharpTime has its settings fixed and never reads state.range.
BENCHMARK(filter_unsharp)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_unsharp_opencv(benchmark::State& state) { unsharpTime(state, "peer_opencv_unsharp"); }
BENCHMARK(filter_unsharp_opencv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// OpenCV in floats: the setting of that peer that gives the same pixels as ours.
void filter_unsharp_opencv_float(benchmark::State& state) { unsharpTime(state, "peer_opencv_unsharp_float"); }
BENCHMARK(filter_unsharp_opencv_float)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
