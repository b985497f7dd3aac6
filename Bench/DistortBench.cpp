// Twirl at 360 degrees and Wave at its defaults (wavelength 120, amplitude 20,
// sine) on a 4000 x 3000 photo-like picture, whole kernel runs from bitmap to
// bitmap, against ImageMagick's -swirl 360 and -wave 20x120.

#include "VintorEngine/Filters/DistortKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t distortWidth = 4000, distortHeight = 3000;

template <class Run>
void distortTime(benchmark::State& state, const char* peer, Run&& run) {
    bench::timeFilterRuns(state, distortWidth * distortHeight, run);
    state.SetLabel(std::string("peer=") + peer + " " + std::to_string(distortWidth) + " " +
                   std::to_string(distortHeight));
}

void filter_twirl(benchmark::State& state) {
    const Bitmap32& photo = bench::cachedPhoto(distortWidth, distortHeight);
    FilterContext context = bench::plainFilterContext();
    distortTime(state, "peer_magick_swirl", [&] { return Filters::twirl(photo, 360, context); });
}
BENCHMARK(filter_twirl)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_wave(benchmark::State& state) {
    const Bitmap32& photo = bench::cachedPhoto(distortWidth, distortHeight);
    FilterContext context = bench::plainFilterContext();
    distortTime(state, "peer_magick_wave", [&] { return Filters::wave(photo, 120, 20, 0, context); });
}
BENCHMARK(filter_wave)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
