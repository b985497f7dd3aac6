// Reading a PSD type layer: the text engine data of a long layer (2,000
// style runs over 200 paragraphs, a font set of ten fonts, about 1 MB) parsed
// and read to its text settings, font matching included. The font tables
// fill on the first read, which is made before the timing. Reports the 95th
// percentile of 50 reads as its time and as p95_ms. No other program reads
// type layers to these settings, so there is no peer: the target is absolute.

#include "VintorEngine/Files/Psd/PsdText.hpp"

#include "PenStroke.hpp"
#include "PsdEngineDataPattern.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vintor;
using namespace vintor::bench;

void psdTextEngineParse(benchmark::State& state) {
    const PsdEngineDataPattern pattern = psdEngineDataPattern();
    // Twice the engine's sizes, placed 100 pixels in.
    const std::vector<double> transform = {2, 0, 0, 2, 100, 100};
    const std::string name = "Long text";

    std::vector<std::string> notes;
    const std::shared_ptr<TextSpec> first = PsdText::read(transform, pattern.text, &pattern.bytes, name, notes);
    if (!first) {
        state.SkipWithError("the type layer reads to no text settings");
        return;
    }
    if (first->text != pattern.text) {
        state.SkipWithError("the type layer's text does not come out as written");
        return;
    }

    std::vector<double> times;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            notes.clear();
            const auto start = CanvasClock::now();
            std::shared_ptr<TextSpec> spec = PsdText::read(transform, pattern.text, &pattern.bytes, name, notes);
            times.push_back(secondsBetween(start, CanvasClock::now()));
            benchmark::DoNotOptimize(spec);
        }
        const double p95 = percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = percentile(times, 1.0) * 1e3;
    }
    state.counters["reads"] = double(times.size());
    state.counters["bytes"] = double(pattern.bytes.size());
    state.counters["style_runs"] = double(pattern.styleRuns);
    state.counters["notes"] = double(notes.size());
}

BENCHMARK(psdTextEngineParse)
    ->Name("psd_text_engine_parse")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

} // namespace
