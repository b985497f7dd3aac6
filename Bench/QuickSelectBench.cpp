// The Quick Selection brush on a 24-megapixel photo-like picture (the superpixels
// benchmark's picture). No other program does this work, so there is no peer: the
// targets are absolute.
//   quickselect_build   studying the picture: the working image, its superpixels and
//                       graph, and the full-size labels and edge mix
//   quickselect_stroke  the 95th percentile of the updates of two strokes of a 100-pixel
//                       brush, each update the whole stroke so far as the tool runs it:
//                       a New stroke, then one that adds to its result; p95_ms as well

#include "BenchPatterns.hpp"
#include "PenStroke.hpp"
#include "VintorEngine/Segment/QuickSelect.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t quickWidth = 6000, quickHeight = 4000;

const Bitmap32& quickPhoto() {
    static const Bitmap32 photo(quickWidth, quickHeight, bench::photoPicture(quickWidth, quickHeight, 1));
    return photo;
}

void quickselect_build(benchmark::State& state) {
    const Bitmap32& photo = quickPhoto();
    int64_t regions = 0;
    for (auto _ : state) {
        QuickSelect engine(photo);
        regions = engine.n;
        benchmark::DoNotOptimize(engine.full->p);
        benchmark::ClobberMemory();
    }
    state.counters["regions"] = double(regions);
}
BENCHMARK(quickselect_build)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void quickselect_stroke(benchmark::State& state) {
    const QuickSelect engine(quickPhoto());
    constexpr double brush = 100;
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        SelectionPtr start;
        // Points a quarter of the brush apart, as the tool keeps them.
        for (const auto& [from, to] : {std::pair<QuickSelect::Point, QuickSelect::Point>{{1500, 1400}, {3300, 2100}},
                                       {{3300, 2700}, {4800, 3300}}}) {
            std::vector<QuickSelect::Point> stroke;
            SelectionPtr result;
            for (int k = 0; k <= 60; ++k) {
                const double t = k / 60.0;
                stroke.emplace_back(from.first + (to.first - from.first) * t, from.second + (to.second - from.second) * t);
                const auto began = bench::CanvasClock::now();
                result = engine.add(start, stroke, brush * 0.5);
                times.push_back(bench::secondsBetween(began, bench::CanvasClock::now()));
                benchmark::DoNotOptimize(result.get());
            }
            start = result;
        }
        const double p95 = bench::percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = bench::percentile(times, 1.0) * 1e3;
        state.counters["updates"] = double(times.size());
    }
}
BENCHMARK(quickselect_stroke)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
