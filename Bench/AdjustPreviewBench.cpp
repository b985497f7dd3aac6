// One live preview of an adjustment sheet: the adjustment rendered over the
// saved source of a 12-megapixel layer, mixed by the selection when there is
// one, and written back into the layer. Each slider tick costs one of these on
// the main thread; the budget is 33 ms on two cores. No peer program: the
// figure is ours alone.

#include "BenchPatterns.hpp"

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace vintor;

namespace {

constexpr int64_t previewWidth = 4000;
constexpr int64_t previewHeight = 3000;

// A document of one photo-like layer, made once and kept warm between cases.
struct PreviewPicture {
    Document doc{previewWidth, previewHeight};
    std::shared_ptr<RasterLayer> layer = std::make_shared<RasterLayer>();
    SelectionPtr feathered;

    PreviewPicture() {
        Bitmap32 b(previewWidth, previewHeight, bench::photoPicture(previewWidth, previewHeight, 4));
        layer->pixels->writeRect(0, 0, b);
        doc.layers = {layer};
        doc.active = layer;
        // An ellipse over most of the picture with a wide soft edge.
        feathered = Select::feather(
            Select::ellipse(previewWidth, previewHeight, 300, 200, previewWidth - 600, previewHeight - 400, true), 24);
    }
    static PreviewPicture& shared() {
        static PreviewPicture picture;
        return picture;
    }
};

void adjust_preview(benchmark::State& state) {
    PreviewPicture& picture = PreviewPicture::shared();
    const bool curves = state.range(0) == 0;
    const bool selected = state.range(1) != 0;
    auto adjustment = std::make_shared<Adjustment>(curves ? "curves" : "huesat");
    if (curves) (*adjustment->curves)[0] = {0, 0, 64, 50, 192, 210, 255, 255};
    else adjustment->v = {28.8, 20, 0, 0};
    adjustment->changed();
    picture.doc.selection = selected ? picture.feathered : nullptr;
    const RectI area = PreviewSession::areaFor(picture.doc, *picture.layer->pixels, false);
    PreviewSession session(picture.doc, picture.layer->pixels, picture.doc.selection, area);
    // The sheet's first preview, which touches the memory every later one reuses.
    session.show(*adjustment);
    for (auto _ : state) {
        session.show(*adjustment);
        benchmark::ClobberMemory();
    }
    session.restore();
    state.counters["pixels"] = benchmark::Counter(double(area.w * area.h), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(adjust_preview)
    ->ArgNames({"huesat", "selection"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);
