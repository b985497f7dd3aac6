// Layer > Smart Objects > Convert to Smart Object on a 6000 x 4000 opaque photo-like layer
// in a picture window: from the command to its committed step (the layer's pixels kept as
// a PNG source). The peer writes the same pixels as PNG with libvips at the same compression
// and reads them back.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>

namespace {

using namespace vintor;

constexpr int64_t smartWidth = 6000, smartHeight = 4000;

void convert_smart_object(benchmark::State& state) {
    auto doc = bench::photoDocument(smartWidth, smartHeight);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    const auto convert = [&c] { Commands::run(Cmd::convertToSmartObject, c); };
    bench::warmUp(c, 1, convert);

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        convert();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        const auto* smart = as<SmartObjectLayer>(doc->layers.front().get());
        if (doc->history().undoTitle() != "Convert to Smart Object" || !smart || smart->source->data.empty()) {
            state.SkipWithError("the conversion made no step");
            break;
        }
        state.counters["bytes"] = double(smart->source->data.size());
        // Back to the pixel layer, outside the timing, so every run does the same work.
        c.undoStep();
        QApplication::processEvents();
    }
    state.SetLabel("peer=peer_vips_png_roundtrip 6000 4000");
    bench::closeWindow(c);
}
BENCHMARK(convert_smart_object)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
