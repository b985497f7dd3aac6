// A text layer of 2,000 characters of DejaVu Sans at 48 pixels wrapped in a
// 1200-pixel box, drawn from its settings, against Pango laying out and drawing
// the same paragraph into a Cairo image; and the paragraph bent by an Arc.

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
