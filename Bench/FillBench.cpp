// Edit > Fill Foreground through a feathered ellipse on a 6000 x 4000 opaque photo-like
// layer in a picture window: from the command to its committed step. The peer mixes a
// constant colour over the same picture by the same coverage with libvips' ifthenelse
// (blend on); the coverage is written to a file for it outside the timing.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t fillWidth = 6000, fillHeight = 4000;
constexpr uint32_t fillColour = 0xFFD04020u;

void fillFeathered(benchmark::State& state) {
    auto doc = bench::photoDocument(fillWidth, fillHeight);
    const LayerPtr layer = doc->layers.front();
    doc->selection =
        Select::feather(Select::ellipse(fillWidth, fillHeight, 500, 400, 5000, 3200, true), 40);
    doc->history().reset("New");

    // Kept after the run: the peer reads it once the benchmarks are done.
    const std::string maskFile = "/tmp/vintor-bench-fill-mask.raw";
    {
        std::ofstream out(maskFile, std::ios::binary);
        out.write(reinterpret_cast<const char*>(doc->selection->a), std::streamsize(doc->selection->count()));
    }

    PictureWindowController& c = bench::window(doc);
    c.setForeColour(fillColour);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Commands::run(Cmd::fillForeground, c);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (doc->history().undoTitle() != "Fill" || std::static_pointer_cast<RasterLayer>(layer)->pixels->get(3000, 2000) != fillColour) {
            state.SkipWithError("the fill made no step");
            break;
        }
        // Back to the photo, outside the timing, so every fill does the same work.
        c.undoStep();
        QApplication::processEvents();
    }
    state.counters["pixels_per_s"] = benchmark::Counter(double(fillWidth * fillHeight) * double(state.iterations()),
                                                        benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_vips_ifthenelse " + maskFile + " 6000 4000");
    bench::closeWindow(c);
}

BENCHMARK(fillFeathered)->Name("fill_feathered")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
