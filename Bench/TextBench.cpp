// A text layer of 2,000 characters of DejaVu Sans at 48 pixels wrapped in a
// 1200-pixel box, drawn from its settings, against Pango laying out and drawing
// the same paragraph into a Cairo image; then the same with a tracking of 50,
// laid out and drawn letter by letter, against Pango's letter spacing; and the
// paragraph bent by an Arc, against Pango's outline bent the same way.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include "BenchText.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace vintor;

// The paragraph, tuned by tune, drawn again and again; fonts are listed and loaded,
// and a letter layout cached by its settings, on the first drawing, as when a text
// is redrawn. peer is the peer program with its arguments.
void drawParagraph(benchmark::State& state, const std::function<void(TextSpec&)>& tune, const std::string& peer) {
    auto layer = std::make_shared<TextLayer>();
    TextSpec& spec = *layer->text;
    spec.text = bench::textParagraph();
    spec.font = "DejaVu Sans";
    spec.size = bench::textSize;
    spec.boxWidth = bench::textBoxWidth;
    tune(spec);
    Vector::render(*layer);
    for (auto _ : state) {
        Vector::render(*layer);
        benchmark::DoNotOptimize(layer->pixels);
    }
    state.SetLabel("peer=" + peer);
}

const std::string paragraphArgs = std::to_string(bench::textBoxWidth) + " " + std::to_string(bench::textSize);
const std::string pangoText = "peer_pango_text " + paragraphArgs;

void text(benchmark::State& state) {
    drawParagraph(state, [](TextSpec&) {}, pangoText);
}
BENCHMARK(text)->Unit(benchmark::kMillisecond)->UseRealTime();

void text_tracking(benchmark::State& state) {
    drawParagraph(
        state, [](TextSpec& spec) { spec.tracking = bench::textTracking; },
        pangoText + " " + std::to_string(bench::textTracking));
}
BENCHMARK(text_tracking)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same paragraph bent by an Arc of 50 %: outlines flattened, every point
// moved, then filled; the peer bends Pango's outline the same way.
void text_arc(benchmark::State& state) {
    drawParagraph(
        state,
        [](TextSpec& spec) {
            spec.warp = 1;
            spec.warpBend = bench::textBend;
        },
        "peer_pango_arc " + paragraphArgs + " " + std::to_string(bench::textBend));
}
BENCHMARK(text_arc)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
