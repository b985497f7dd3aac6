// A Gradient tool release on a 6000 x 4000 photo-like layer in a picture window,
// linear and radial: from the pointer's release to the committed step.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Shared/Tools/GradientTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace {

using namespace vintor;

// Drives the tool's down, move and up directly, without Qt mouse events, and times up alone. All
// iterations of a case share one window and document, so each release has to be undone before the
// next. The same helper serves both gradient kinds.
constexpr int64_t toolWidth = 6000, toolHeight = 4000;

PointerInfo toolPointer(double x, double y) {
    PointerInfo p;
    p.doc = {x, y};
    return p;
}

void gradientRelease(benchmark::State& state, GradientKind kind) {
    auto doc = bench::photoDocument(toolWidth, toolHeight);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    auto tool = std::dynamic_pointer_cast<GradientTool>(c.toolByField(Tools::gradient));
    c.selectTool(tool.get());
    tool->kind = kind;
    tool->preset = 3; // Sunset: four stops
    tool->opacity = 0.8;
    // Lets events queued by opening the window and choosing the tool run now, not during the first
    // drag.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    for (auto _ : state) {
        // The drag spans 3465.75 by 2113.25 pixels, about 4059 long, and is the same in each
        // iteration.
        tool->down(toolPointer(1234.5, 987.25));
        tool->move(toolPointer(3000, 2000), true);
        const auto start = std::chrono::steady_clock::now();
        tool->up(toolPointer(4700.25, 3100.5));
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // A release that committed nothing would look very fast, so the undo title must prove the
        // step exists. The break still reaches closeWindow.
        if (doc->history().undoTitle() != "Gradient") {
            state.SkipWithError("the gradient made no step");
            break;
        }
        // Back to the photo, outside the timing, so every release does the same work.
        c.undoStep();
        QApplication::processEvents();
    }
    // The rate divides by the manual times: five releases cover 120 million pixels, so 0.1 s each
    // would give 240 million per second.
    state.counters["pixels_per_s"] = benchmark::Counter(double(toolWidth * toolHeight) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    bench::closeWindow(c);
}

void gradientToolLinear(benchmark::State& state) { gradientRelease(state, GradientKind::linear); }
void gradientToolRadial(benchmark::State& state) { gradientRelease(state, GradientKind::radial); }

BENCHMARK(gradientToolLinear)->Name("gradient_tool/linear")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(gradientToolRadial)->Name("gradient_tool/radial")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
