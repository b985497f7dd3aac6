// Gaussian Blur of a 6000 x 4000 photo-like picture through the table row's kernel, from the
// bitmap to the new bitmap, at sigma 4 (three box passes) and 40, against libvips,
// OpenCV and ImageMagick. Threads: as many as the process may run on.

#include "VintorEngine/Filters/Filters.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t filterWidth = 6000, filterHeight = 4000;

void gaussianTime(benchmark::State& state, const char* peer) {
    const Bitmap32& photo = bench::cachedPhoto(filterWidth, filterHeight);
    const FilterKindPtr gaussian = Filters::get("gaussian");
    const std::vector<double> values = {double(state.range(0))};
    const FilterParams params(gaussian->params, values);
    FilterContext context(CancelToken::none(), 0, 0, 1, nullptr);
    // One run outside the timing, so the planes meet memory already handed out once.
    benchmark::DoNotOptimize(gaussian->kernel(photo, params, context));
    for (auto _ : state) {
        auto out = gaussian->kernel(photo, params, context);
        benchmark::DoNotOptimize(out->px);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string("peer=") + peer + " 6000 4000 " + std::to_string(state.range(0)));
}

void filter_gaussian(benchmark::State& state) { gaussianTime(state, "peer_vips_gaussblur_rgba"); }
BENCHMARK(filter_gaussian)->Arg(4)->Arg(40)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_gaussian_opencv(benchmark::State& state) { gaussianTime(state, "peer_opencv_gaussian_blur"); }
BENCHMARK(filter_gaussian_opencv)->Arg(4)->Arg(40)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_gaussian_magick(benchmark::State& state) { gaussianTime(state, "peer_magick_gaussian_blur"); }
// Its gaussian blur is a full two-dimensional kernel, far too slow at sigma 40 to time.
BENCHMARK(filter_gaussian_magick)->Arg(4)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
