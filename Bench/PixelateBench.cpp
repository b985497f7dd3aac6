// Mosaic with cells of 8 on a 4000 x 3000 photo-like picture, from the bitmap to
// the new bitmap, against ImageMagick scaling the picture down by 8 and back up
// (-scale 12.5% -scale 800%), which gives the same cells. Once on as many threads
// as the process may run on, once on a single thread (the peer too).

#include "VintorEngine/Filters/PixelateKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t mosaicWidth = 4000, mosaicHeight = 3000, mosaicCell = 8;

// threads: the most the engine may use, 0 for no limit; the peer gets the same cap.
void mosaicTime(benchmark::State& state, int threads) {
    const bench::ThreadCap cap(threads);
    const Bitmap32& photo = bench::cachedPhoto(mosaicWidth, mosaicHeight);
    FilterContext context = bench::plainFilterContext();
    bench::timeFilterRuns(state, photo.count(), [&] { return Filters::mosaic(photo, mosaicCell, context); });
    state.SetLabel("peer=peer_magick_mosaic " + std::to_string(mosaicWidth) + " " + std::to_string(mosaicHeight) +
                   " " + std::to_string(mosaicCell) + " " + std::to_string(threads));
}

void filter_mosaic(benchmark::State& state) { mosaicTime(state, 0); }
BENCHMARK(filter_mosaic)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

void filter_mosaic_1core(benchmark::State& state) { mosaicTime(state, 1); }
BENCHMARK(filter_mosaic_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

} // namespace
