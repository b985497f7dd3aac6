// One Paint Bucket click (contiguous) and one Magic Eraser click (not contiguous) on a
// 6000 x 4000 photo-like layer in a picture window, tolerance 32: from the click to the
// committed step. The peers do the same with OpenCV: a fixed-range 4-connected
// floodFill and a masked fill, and inRange and a masked clear.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t bucketWidth = 6000, bucketHeight = 4000;
constexpr int64_t bucketX = 3001, bucketY = 2003;
constexpr uint32_t bucketColour = 0xFFD04020u;

PointerInfo bucketPointer(double x, double y) {
    PointerInfo p;
    p.doc = {x, y};
    return p;
}

// Clicks the tool once per iteration, undoing outside the timing.
void bucketClick(benchmark::State& state, ToolId field, const std::string& title,
                 const std::string& peer) {
    auto doc = bench::photoDocument(bucketWidth, bucketHeight);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    c.setForeColour(bucketColour);
    ToolPtr tool = c.toolByField(field);
    if (auto bucket = std::dynamic_pointer_cast<BucketTool>(tool)) {
        bucket->tolerance = 32;
        bucket->contiguous = true;
    }
    if (auto eraser = std::dynamic_pointer_cast<MagicEraserTool>(tool)) {
        eraser->tolerance = 32;
        eraser->contiguous = false;
    }
    c.selectTool(tool.get());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const PointerInfo at = bucketPointer(double(bucketX) + 0.5, double(bucketY) + 0.5);
    bench::warmUp(c, 2, [&] {
        tool->down(at);
        tool->up(at);
    });

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tool->down(at);
        tool->up(at);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (doc->history().undoTitle() != title) {
            state.SkipWithError("the click made no step");
            break;
        }
        c.undoStep();
        QApplication::processEvents();
    }
    state.counters["pixels_per_s"] = benchmark::Counter(double(bucketWidth * bucketHeight) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.SetLabel("peer=" + peer + " 6000 4000 " + std::to_string(bucketX) + " " + std::to_string(bucketY) + " 32");
    bench::closeWindow(c);
}

void paintBucket(benchmark::State& state) { bucketClick(state, Tools::bucket, "Paint Bucket", "peer_opencv_floodfill"); }
void magicEraser(benchmark::State& state) { bucketClick(state, Tools::magicEraser, "Magic Eraser", "peer_opencv_inrange"); }

BENCHMARK(paintBucket)->Name("paint_bucket")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(magicEraser)->Name("magic_eraser")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
