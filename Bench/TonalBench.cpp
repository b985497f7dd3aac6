// The tonal operations over a 6000 x 4000 photo-like picture, run whole as the filter runner
// runs them. Equalize is timed against libvips and OpenCV equalising each colour channel
// (their histograms are per channel, ours one for the three together: the same work);
// Shadows/Highlights and HDR Toning have no peer that does their work and report ns per pixel.

#include "BenchPatterns.hpp"
#include "VintorEngine/Adjust/Tonal.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int64_t tonalWidth = 6000, tonalHeight = 4000;

const vintor::Bitmap32& tonalPicture() {
    static const vintor::Bitmap32 picture(tonalWidth, tonalHeight, vintor::bench::photoPicture(tonalWidth, tonalHeight, 1));
    return picture;
}

void tonalTime(benchmark::State& state, const vintor::FilterKindPtr& kind) {
    const vintor::Bitmap32& picture = tonalPicture();
    std::vector<double> values;
    for (const vintor::ParamSpec& p : kind->params) values.push_back(p.defaultValue);
    vintor::FilterContext context(std::make_shared<vintor::CancelToken>(), 0, 0, 0, nullptr);
    // One run outside the timing, so both sides meet memory already handed out once.
    benchmark::DoNotOptimize(kind->run(picture, values, context));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto out = kind->run(picture, values, context);
        benchmark::DoNotOptimize(out->px);
        benchmark::ClobberMemory();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double pixels = double(tonalWidth * tonalHeight);
    state.counters["ns_per_pixel"] = seconds * 1e9 / pixels;
    state.counters["pixels"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
}

void equalize(benchmark::State& state) {
    tonalTime(state, vintor::Tonal::equalize());
    state.SetLabel("peer=peer_vips_hist_equal 6000 4000");
}
BENCHMARK(equalize)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void equalize_opencv(benchmark::State& state) {
    tonalTime(state, vintor::Tonal::equalize());
    state.SetLabel("peer=peer_opencv_equalize 6000 4000");
}
BENCHMARK(equalize_opencv)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void tonal_shadows_highlights(benchmark::State& state) { tonalTime(state, vintor::Tonal::shadowsHighlights()); }
BENCHMARK(tonal_shadows_highlights)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void tonal_hdr(benchmark::State& state) { tonalTime(state, vintor::Tonal::hdrToning()); }
BENCHMARK(tonal_hdr)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
