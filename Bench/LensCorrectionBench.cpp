// Lens Correction with Remove Distortion 50 (and Edge Extension) on a
// 4000 x 3000 photo-like picture, whole kernel runs from bitmap to bitmap, on
// one core and on all the process may use, against ImageMagick's Barrel
// distortion with the same radial term and bilinear sampling.

#include "VintorEngine/Filters/LensCorrectionKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t lensWidth = 4000, lensHeight = 3000;

// Arg: the most threads to use, 0 for all.
void filter_lenscorrection(benchmark::State& state) {
    const int64_t cap = state.range(0);
    const bench::ThreadCap threads(cap);
    const Bitmap32& photo = bench::cachedPhoto(lensWidth, lensHeight);
    FilterContext context = bench::plainFilterContext();
    Filters::LensSettings settings;
    settings.distortion = 50;
    settings.edge = 1;
    bench::timeFilterRuns(state, photo.count(), [&] { return Filters::lensCorrect(photo, settings, context); });
    state.SetLabel("peer=peer_magick_barrel " + std::to_string(lensWidth) + " " + std::to_string(lensHeight) + " " +
                   std::to_string(cap));
}
BENCHMARK(filter_lenscorrection)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
