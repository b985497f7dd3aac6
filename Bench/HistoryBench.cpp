// Committing one undo step after a one-tile edit in a large layered picture, then
// undoing and redoing it. A step must cost what changed, not what the picture holds.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

namespace {

using namespace vintor;

constexpr int64_t width = 12000;
constexpr int64_t height = 8000;
constexpr int layerCount = 10;
// Commits before the measured one, so the history is in its steady state.
constexpr int warmUp = 3;

// Every tile of every layer is present: the whole canvas is filled with an opaque colour
// of the layer's own, so whole tiles are the shared solid tile of that colour and the tiles
// of the right and bottom edges are buffers of their own (1504 tiles a layer).
std::unique_ptr<Document> makePicture() {
    auto doc = std::make_unique<Document>(width, height);
    for (int i = 0; i < layerCount; ++i) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Layer " + std::to_string(i + 1);
        layer->pixels->fill(doc->canvas(), 0xFF000000u | (bench::hashXY(uint32_t(i), 7) & 0x00FFFFFFu));
        doc->add(layer);
    }
    return doc;
}

// One brush dab's worth of change: one tile of the middle layer rewritten through write().
void editOneTile(Document& doc, uint32_t seed) {
    auto& layer = dynamic_cast<RasterLayer&>(*doc.layers[layerCount / 2]);
    TileBuffer& tile = layer.pixels->write(20, 15);
    uint32_t colour = 0xFF000000u | (bench::hashXY(seed, 11) & 0x00FFFFFFu);
    std::fill(tile.p, tile.p + TileBuffer::area, colour);
}

int64_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
}

double secondsOf(auto&& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void commitAfterOneTileEdit(benchmark::State& state) {
    auto doc = makePicture();
    History& history = doc->history();
    // A budget far above what the steps hold, so the memory accounting runs as in the
    // application but never trims.
    history.memoryLimit = int64_t(64) << 30;
    history.reset("Open");
    for (int i = 0; i < warmUp; ++i) {
        editOneTile(*doc, uint32_t(i));
        history.commit("Brush");
    }

    int64_t heapBefore = heapInUse();
    int64_t estimateBefore = history.estimate();
    editOneTile(*doc, 1000);
    for (auto _ : state) history.commit("Brush");
    int64_t heapAfter = heapInUse();
    int64_t estimateAfter = history.estimate();

    double undoSeconds = secondsOf([&] { benchmark::DoNotOptimize(history.undo()); });
    double redoSeconds = secondsOf([&] { benchmark::DoNotOptimize(history.redo()); });

    state.counters["bytes_per_step"] = double(estimateAfter - estimateBefore);
    // What the allocator handed out for the edit and the commit together.
    state.counters["heap_bytes_per_step"] = double(heapAfter - heapBefore);
    state.counters["undo_s"] = undoSeconds;
    state.counters["redo_s"] = redoSeconds;
    state.counters["tiles"] = double(layerCount * ((width + 255) / 256) * ((height + 255) / 256));
}

const bool registered = [] {
    benchmark::RegisterBenchmark("history_commit_one_tile/12000x8000x10", commitAfterOneTileEdit)
        ->Unit(benchmark::kSecond)
        ->UseRealTime()
        ->Iterations(1);
    return true;
}();

} // namespace
