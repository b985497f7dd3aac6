// Mosaic with cells of 8 on a 4000 x 3000 photo-like picture, from the bitmap to
// the new bitmap, against ImageMagick scaling the picture down by 8 and back up
// (-scale 12.5% -scale 800%), which gives the same cells. Once on as many threads
// as the process may run on, once on a single thread (the peer too).

#include "VintorEngine/Filters/PixelateKernels.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <tbb/global_control.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t mosaicWidth = 4000, mosaicHeight = 3000, mosaicCell = 8;

const Bitmap32& mosaicPhoto() {
    static const Bitmap32 photo(mosaicWidth, mosaicHeight, bench::photoPicture(mosaicWidth, mosaicHeight, 1));
    return photo;
}

// threads: the most the engine may use, 0 for no limit; the peer gets the same cap.
void mosaicTime(benchmark::State& state, int threads) {
    std::unique_ptr<tbb::global_control> limit;
    if (threads > 0)
        limit = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, size_t(threads));
    const Bitmap32& photo = mosaicPhoto();
    FilterContext context(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    // One run outside the timing, so the result meets memory already handed out once.
    benchmark::DoNotOptimize(Filters::mosaic(photo, mosaicCell, context)->px);
    for (auto _ : state) {
        auto out = Filters::mosaic(photo, mosaicCell, context);
        benchmark::DoNotOptimize(out->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(photo.count()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_mosaic " + std::to_string(mosaicWidth) + " " + std::to_string(mosaicHeight) +
                   " " + std::to_string(mosaicCell) + " " + std::to_string(threads));
}

void filter_mosaic(benchmark::State& state) { mosaicTime(state, 0); }
BENCHMARK(filter_mosaic)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

void filter_mosaic_1core(benchmark::State& state) { mosaicTime(state, 1); }
BENCHMARK(filter_mosaic_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

} // namespace
