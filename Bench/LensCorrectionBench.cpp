// Lens Correction with Remove Distortion 50 (and Edge Extension) on a
// 4000 x 3000 photo-like picture, whole kernel runs from bitmap to bitmap, on
// one core and on all the process may use, against ImageMagick's Barrel
// distortion with the same radial term and bilinear sampling.

#include "VintorEngine/Filters/LensCorrectionKernels.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t lensWidth = 4000, lensHeight = 3000;

const Bitmap32& lensPhoto() {
    static const Bitmap32 photo(lensWidth, lensHeight, bench::photoPicture(lensWidth, lensHeight, 1));
    return photo;
}

// Arg: the most threads to use, 0 for all.
void filter_lenscorrection(benchmark::State& state) {
    const int64_t cap = state.range(0);
    std::optional<tbb::global_control> threads;
    if (cap > 0) threads.emplace(tbb::global_control::max_allowed_parallelism, size_t(cap));
    const Bitmap32& photo = lensPhoto();
    FilterContext context(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    const std::vector<double> values = {50, 0, 0, 0, 0, 50, 0, 0, 0, 100, 1};
    // One run outside the timing, so both sides meet memory already handed out once.
    benchmark::DoNotOptimize(Filters::lensCorrect(photo, values, context)->px);
    for (auto _ : state) {
        auto result = Filters::lensCorrect(photo, values, context);
        benchmark::DoNotOptimize(result->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(photo.count()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_barrel " + std::to_string(lensWidth) + " " + std::to_string(lensHeight) + " " +
                   std::to_string(cap));
}
BENCHMARK(filter_lenscorrection)->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
