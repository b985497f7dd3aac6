// The Maximum filter (radius 5, an 11 x 11 square) on a 4000 x 3000 photo-like RGBA
// picture, bitmap to bitmap, against libvips rank and OpenCV dilate doing the same work,
// on every core the process may use and on one.

#include "VintorEngine/Filters/OtherKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vintor;

constexpr int64_t maximumWidth = 4000, maximumHeight = 3000;

// cores 0: every core the process may run on; otherwise that many, on both sides.
void maximumTime(benchmark::State& state, const char* peer, int cores) {
    const bench::ThreadCap cap(cores);
    const int64_t radius = state.range(0);
    const Bitmap32& photo = bench::cachedPhoto(maximumWidth, maximumHeight);
    FilterContext context = bench::plainFilterContext();
    bench::timeFilterRuns(state, photo.count(), [&] { return Filters::minMax(photo, radius, true, context); });
    state.SetLabel(std::string("peer=") + peer + " " + std::to_string(maximumWidth) + " " +
                   std::to_string(maximumHeight) + " " + std::to_string(radius) + " " + std::to_string(cores));
}

void filter_maximum(benchmark::State& state) { maximumTime(state, "peer_vips_rank", 0); }
BENCHMARK(filter_maximum)->Arg(5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_maximum_1core(benchmark::State& state) { maximumTime(state, "peer_vips_rank", 1); }
BENCHMARK(filter_maximum_1core)->Arg(5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_maximum_opencv(benchmark::State& state) { maximumTime(state, "peer_opencv_dilate", 0); }
BENCHMARK(filter_maximum_opencv)->Arg(5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_maximum_opencv_1core(benchmark::State& state) { maximumTime(state, "peer_opencv_dilate", 1); }
BENCHMARK(filter_maximum_opencv_1core)->Arg(5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
