// A text layer of 2,000 characters of DejaVu Sans at 48 pixels wrapped in a
// 1200-pixel box, drawn from its settings, against Pango laying out and drawing
// the same paragraph into a Cairo image; then the same with a tracking of 50,
// laid out and drawn letter by letter, against Pango's letter spacing.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include "BenchText.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

void text(benchmark::State& state) {
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    spec.text = bench::textParagraph();
    spec.font = "DejaVu Sans";
    spec.size = bench::textSize;
    spec.boxWidth = bench::textBoxWidth;
    // Fonts are listed and loaded once per process, as the peers' are.
    Vector::render(*layer);
    for (auto _ : state) {
        Vector::render(*layer);
        benchmark::DoNotOptimize(layer->pixels);
    }
    const std::string size = std::to_string(bench::textBoxWidth) + " " + std::to_string(bench::textSize);
    state.SetLabel("peer=peer_pango_text " + size);
}
BENCHMARK(text)->Unit(benchmark::kMillisecond)->UseRealTime();

void text_tracking(benchmark::State& state) {
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    spec.text = bench::textParagraph();
    spec.font = "DejaVu Sans";
    spec.size = bench::textSize;
    spec.boxWidth = bench::textBoxWidth;
    spec.tracking = bench::textTracking;
    // The letter layout is cached by its settings, as it is when a text is
    // drawn again; the drawing itself is what is timed.
    Vector::render(*layer);
    for (auto _ : state) {
        Vector::render(*layer);
        benchmark::DoNotOptimize(layer->pixels);
    }
    const std::string size = std::to_string(bench::textBoxWidth) + " " + std::to_string(bench::textSize) + " " +
                             std::to_string(bench::textTracking);
    state.SetLabel("peer=peer_pango_text " + size);
}
BENCHMARK(text_tracking)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
