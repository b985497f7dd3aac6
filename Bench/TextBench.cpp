// A text layer of 2,000 characters of DejaVu Sans at 48 pixels wrapped in a
// 1200-pixel box, drawn from its settings, against Pango laying out and drawing
// the same paragraph into a Cairo image; then the same with a tracking of 50,
// laid out and drawn letter by letter, against Pango's letter spacing; and the
// paragraph bent by an Arc.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include "BenchText.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

// The paragraph drawn again and again; fonts are listed and loaded, and a letter
// layout cached by its settings, on the first drawing, as when a text is redrawn.
void drawParagraph(benchmark::State& state, double tracking) {
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    spec.text = bench::textParagraph();
    spec.font = "DejaVu Sans";
    spec.size = bench::textSize;
    spec.boxWidth = bench::textBoxWidth;
    spec.tracking = tracking;
    Vector::render(*layer);
    for (auto _ : state) {
        Vector::render(*layer);
        benchmark::DoNotOptimize(layer->pixels);
    }
    std::string args = std::to_string(bench::textBoxWidth) + " " + std::to_string(bench::textSize);
    if (tracking != 0) args += " " + std::to_string(bench::textTracking);
    state.SetLabel("peer=peer_pango_text " + args);
}

void text(benchmark::State& state) { drawParagraph(state, 0); }
BENCHMARK(text)->Unit(benchmark::kMillisecond)->UseRealTime();

void text_tracking(benchmark::State& state) { drawParagraph(state, bench::textTracking); }
BENCHMARK(text_tracking)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same paragraph bent by an Arc of 50 %: outlines flattened, every point
// moved, then filled. No peer draws warped text.
void text_arc(benchmark::State& state) {
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    spec.text = bench::textParagraph();
    spec.font = "DejaVu Sans";
    spec.size = bench::textSize;
    spec.boxWidth = bench::textBoxWidth;
    spec.warp = 1;
    spec.warpBend = 50;
    Vector::render(*layer);
    for (auto _ : state) {
        Vector::render(*layer);
        benchmark::DoNotOptimize(layer->pixels);
    }
}
BENCHMARK(text_arc)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
