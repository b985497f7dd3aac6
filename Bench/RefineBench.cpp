// Edge refinement of a 24-megapixel photo-like picture with a rough selection (radius 12,
// smoothness 0.3), against OpenCV's exact distance transforms of the mask and its inverse
// plus the ximgproc guided filter (radius 2, eps 2e-4) of the mask over the whole frame,
// guided by the picture.

#include "BenchPatterns.hpp"
#include "RefinePattern.hpp"
#include "VintorEngine/Segment/Refine.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace vintor;

constexpr int64_t photoWidth = 6000, photoHeight = 4000;

void refine(benchmark::State& state) {
    const Bitmap32 photo(photoWidth, photoHeight, bench::photoPicture(photoWidth, photoHeight, 1));
    const Selection rough(photoWidth, photoHeight, bench::roughSelection(photoWidth, photoHeight).data());
    CancelToken cancel;
    for (auto _ : state) {
        auto refined = Segment::refine(photo, rough, 12, 0.3, cancel);
        benchmark::DoNotOptimize(refined->a);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(photoWidth * photoHeight), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_opencv_refine 6000 4000");
}
BENCHMARK(refine)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
