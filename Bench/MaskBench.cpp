// Layer > Layer Mask > Apply on one layer of a 6000 x 4000 picture of eight opaque photo-like
// layers, its mask a soft fade over the whole canvas, in a picture window: from the command to
// its committed step. The peer multiplies the same layer's alpha by the same mask with libvips.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "NativeDocument.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace vintor;

void applyMask(benchmark::State& state) {
    const std::shared_ptr<Document> doc(bench::native::makeDocument().release());
    const uint32_t k = bench::native::maskedLayers[0];
    const LayerPtr layer = doc->layers[k];
    doc->active = layer;
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    const int64_t x = 3000, y = 2000;
    const uint32_t before = std::static_pointer_cast<RasterLayer>(layer)->pixels->get(x, y);
    const uint32_t expected = (before & 0x00FFFFFFu) |
                              uint32_t((2 * int(before >> 24) * bench::native::maskLevel(x, y, k) + 255) / 510) << 24;

    bench::warmUp(c, 2, [&] { Commands::run(Cmd::applyMask, c); });
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Commands::run(Cmd::applyMask, c);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        const auto applied = std::static_pointer_cast<RasterLayer>(doc->active);
        if (doc->history().undoTitle() != "Apply Layer Mask" || applied->mask || applied->pixels->get(x, y) != expected) {
            state.SkipWithError("the mask was not applied");
            break;
        }
        // The mask back, outside the timing, so every run does the same work.
        c.undoStep();
        QApplication::processEvents();
    }
    state.counters["pixels_per_s"] = benchmark::Counter(
        double(bench::native::width * bench::native::height) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_vips_apply_mask " + std::to_string(bench::native::width) + " " +
                   std::to_string(bench::native::height) + " " + std::to_string(k));
    bench::closeWindow(c);
}

BENCHMARK(applyMask)->Name("apply_mask")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
