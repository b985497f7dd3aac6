// Applying a Perspective-mode Free Transform of a 6000 x 4000 photo-like layer:
// the full-quality (bicubic) render of the final quad and the committed step,
// timed from apply() until it returns. The peer is OpenCV's warpPerspective with
// cubic interpolation through the same matrix onto the same bounds.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Shared/Commands/CommandIds.hpp"
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "TransformApplyBenchQuad.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <string>

namespace {

using namespace vintor;

void transformApply(benchmark::State& state) {
    const int64_t w = bench::transformApplyWidth, h = bench::transformApplyHeight;
    auto doc = bench::photoDocument(w, h);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    TransformTool& tool = *c.transformTool;

    // A transform in Perspective mode holding the quad, its preview drawn.
    const auto ready = [&] {
        Commands::run(Cmd::freeTransform, c);
        QApplication::processEvents();
        if (!tool.active) return false;
        tool.setMode(2);
        for (size_t k = 0; k < 4; ++k)
            tool.quad[k] = {bench::transformApplyQuad[k].first, bench::transformApplyQuad[k].second};
        tool.changed = true;
        tool.queue();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return tool.mode == 2;
    };
    for (auto _ : state) {
        if (!ready()) {
            state.SkipWithError("no perspective transform began");
            break;
        }
        const int64_t before = doc->history().position();
        const auto start = std::chrono::steady_clock::now();
        tool.apply();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        const RectI drawn = as<RasterLayer>(doc->active.get())->pixels->bounds();
        if (tool.active || doc->history().position() != before + 1 || drawn.w < w || drawn.x > -300) {
            state.SkipWithError("the transform was not applied as one step");
            break;
        }
        // Back to the untransformed layer for the next round.
        c.undoStep();
        QApplication::processEvents();
    }
    state.SetLabel("peer=peer_opencv_warp_perspective " + std::to_string(w) + " " + std::to_string(h));
    bench::closeWindow(c);
}

BENCHMARK(transformApply)->Name("transform_apply")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
