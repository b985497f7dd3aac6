// Content-Aware Scale of a 2000 x 1500 photo-like picture to 1500 x 1500 (500
// seams taken out), against ImageMagick's -liquid-rescale 75x100%! (liblqr).

#include "VintorEngine/Retouch/SeamCarve.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vintor;

constexpr int64_t seamBenchWidth = 2000, seamBenchHeight = 1500;

void seam_carve(benchmark::State& state) {
    const Bitmap32& photo = bench::cachedPhoto(seamBenchWidth, seamBenchHeight);
    const CancelToken cancel;
    bench::timeFilterRuns(state, seamBenchWidth * seamBenchHeight, [&] {
        return SeamCarve::scale(photo, seamBenchWidth * 3 / 4, seamBenchHeight, nullptr, nullptr, cancel, {}).picture;
    });
    state.SetLabel("peer=peer_magick_liquid_rescale " + std::to_string(seamBenchWidth) + " " +
                   std::to_string(seamBenchHeight));
}
BENCHMARK(seam_carve)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
