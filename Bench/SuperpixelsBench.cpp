// Superpixels of a 24-megapixel photo-like picture: the reduction to its 1280-pixel working
// image and SLIC at about 48 cells a region, 6 passes, compactness 12, against OpenCV's
// SLIC (region size 7, ruler 12, 6 iterations) after its own area reduction and L*a*b* conversion,
// and scikit-image's SLIC on our working image; the ratio is against the faster.

#include "BenchPatterns.hpp"
#include "VintorEngine/Segment/Segment.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>

namespace {

using namespace vintor;

constexpr int64_t photoWidth = 6000, photoHeight = 4000;

void superpixels(benchmark::State& state) {
    const Bitmap32 photo(photoWidth, photoHeight, bench::photoPicture(photoWidth, photoHeight, 1));
    CancelToken cancel;
    int64_t regions = 0;
    for (auto _ : state) {
        auto small = Segment::reduce(photo, 1280, cancel);
        auto [labels, count] = Segment::slic(*small->lab, small->w, small->h, small->w * small->h / 48, 12, 6, cancel,
                                             std::numeric_limits<int64_t>::max());
        regions = count;
        benchmark::DoNotOptimize(labels->p);
        benchmark::ClobberMemory();
    }
    state.counters["regions"] = double(regions);
    state.counters["pixels"] = benchmark::Counter(double(photoWidth * photoHeight), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_opencv_slic 6000 4000;peer_skimage_slic 6000 4000");
}
BENCHMARK(superpixels)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
