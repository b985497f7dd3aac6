// Copy and Paste of a whole 6000 x 4000 opaque photo-like layer through a picture window's
// controller: Copy to the clipboard (no encoding: the picture is only promised) and Paste
// of that copy to its committed step. No other program does this work, so there is no peer.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using namespace vintor;
using Clock = std::chrono::steady_clock;

constexpr int64_t width = 6000, height = 4000;

// Smooth gradients with a little grain, as a photograph has.
std::shared_ptr<Bitmap32> photoLike() {
    auto b = std::make_shared<Bitmap32>(width, height);
    uint32_t seed = 12345;
    for (int64_t y = 0; y < height; ++y) {
        uint32_t* row = b->row(y);
        for (int64_t x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const uint32_t grain = seed >> 29;
            const uint32_t r = uint32_t(x * 255 / width) ^ grain, g = uint32_t(y * 255 / height) ^ grain,
                           bl = uint32_t((x + y) * 255 / (width + height));
            row[x] = 0xFF000000u | r << 16 | g << 8 | bl;
        }
    }
    return b;
}

// One window on a picture holding the layer, made once for both benchmarks.
PictureWindowController& window() {
    static PictureWindowController* controller = [] {
        auto doc = std::make_shared<Document>(width, height);
        auto layer = doc->add(std::make_shared<RasterLayer>());
        layer->name = "Photo";
        layer->pixels->writeRect(0, 0, *photoLike());
        doc->history().commit("Open");
        return &bench::window(doc);
    }();
    return *controller;
}

void copyLayer(benchmark::State& state) {
    PictureWindowController& c = window();
    for (auto _ : state) {
        const auto start = Clock::now();
        Commands::run(Cmd::copy, c);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        QApplication::processEvents();
    }
}

void pasteLayer(benchmark::State& state) {
    PictureWindowController& c = window();
    Commands::run(Cmd::copy, c);
    const LayerPtr photo = c.doc().active;
    for (auto _ : state) {
        const int64_t before = c.doc().history().position();
        const auto start = Clock::now();
        Commands::run(Cmd::paste, c);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(t);
        if (c.doc().history().position() != before + 1 || c.doc().active == photo) {
            state.SkipWithError("Paste made no step");
            return;
        }
        QApplication::processEvents();
        // Back to the one layer, outside the timing.
        c.undoStep();
        QApplication::processEvents();
    }
}

BENCHMARK(copyLayer)->Name("copy_layer")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(pasteLayer)->Name("paste_layer")->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
