// Twirl at 360 degrees and Wave at its defaults (wavelength 120, amplitude 20,
// sine) on a 4000 x 3000 photo-like picture, whole kernel runs from bitmap to
// bitmap, against ImageMagick's -swirl 360 and -wave 20x120.

#include "VintorEngine/Filters/DistortKernels.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t distortWidth = 4000, distortHeight = 3000;

const Bitmap32& distortPhoto() {
    static const Bitmap32 photo(distortWidth, distortHeight, bench::photoPicture(distortWidth, distortHeight, 1));
    return photo;
}

// One run outside the timing, so both sides meet memory already handed out once.
template <class Run>
void distortTime(benchmark::State& state, const char* peer, Run&& run) {
    benchmark::DoNotOptimize(run()->px);
    for (auto _ : state) {
        auto result = run();
        benchmark::DoNotOptimize(result->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] = benchmark::Counter(double(distortWidth * distortHeight) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.SetLabel(std::string("peer=") + peer + " " + std::to_string(distortWidth) + " " +
                   std::to_string(distortHeight));
}

void filter_twirl(benchmark::State& state) {
    const Bitmap32& photo = distortPhoto();
    FilterContext context(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    distortTime(state, "peer_magick_swirl", [&] { return Filters::twirl(photo, 360, context); });
}
BENCHMARK(filter_twirl)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_wave(benchmark::State& state) {
    const Bitmap32& photo = distortPhoto();
    FilterContext context(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    distortTime(state, "peer_magick_wave", [&] { return Filters::wave(photo, 120, 20, 0, context); });
}
BENCHMARK(filter_wave)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
