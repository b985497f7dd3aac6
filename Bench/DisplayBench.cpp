// The screen cache opening a large picture: the overview (what the navigator and a
// zoomed-out canvas show) and the first view at 100 %.

#include "BenchPatterns.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace vintor;

// Both dimensions bound the layer offsets in picture(), which assume a canvas at least 12000 wide
// and 7000 high.
constexpr int64_t width = 12000, height = 8000;

// A layer of hashed texture over r, with a soft alpha edge band so blending has work.
std::shared_ptr<RasterLayer> texturedLayer(const RectI& r, uint32_t seed, bool opaque) {
    auto layer = std::make_shared<RasterLayer>();
    // Shifting by 8 divides by the 256-pixel tile side. The last tile comes from bottom() - 1, so
    // a rectangle ending on a tile edge doesn't touch the next row: for 8000 rows, 7999 >> 8 gives
    // 31.
    for (int64_t ty = r.y >> 8; ty <= (r.bottom() - 1) >> 8; ++ty)
        for (int64_t tx = r.x >> 8; tx <= (r.right() - 1) >> 8; ++tx) {
            TileBuffer& t = layer->pixels->write(tx, ty);
            for (int64_t j = 0; j < 256; ++j)
                for (int64_t i = 0; i < 256; ++i) {
                    int64_t x = tx * 256 + i, y = ty * 256 + j;
                    // Hashing canvas coordinates rather than i and j keeps the texture from
                    // repeating in each tile, and the seed makes layers differ.
                    uint32_t h = bench::hashXY(uint32_t(x) ^ seed, uint32_t(y));
                    uint32_t a = opaque ? 255u : 160u + (h >> 25);
                    // Whole tiles are written, so pixels of an edge tile that lie outside r are
                    // set to zero.
                    t.p[j * 256 + i] = r.contains(x, y) ? (a << 24 | (h & 0x00FFFFFFu)) : 0u;
                }
        }
    return layer;
}

std::unique_ptr<Document> picture() {
    auto doc = std::make_unique<Document>(width, height);
    doc->layers.push_back(texturedLayer(RectI(0, 0, width, height), 1, true));
    for (uint32_t i = 1; i < 10; ++i) {
        // The remainders keep each 3000 x 2000 layer on the canvas: layer 9 starts at 9900 % 9000
        // = 900 across and 6570 % 5000 = 1570 down.
        int64_t x = int64_t(i) * 1100 % 9000, y = int64_t(i) * 730 % 5000;
        auto layer = texturedLayer(RectI(x, y, 3000, 2000), i * 7919u, false);
        layer->opacity = 0.85;
        if (i == 3 || i == 7) {
            auto fx = std::make_shared<LayerEffects>();
            fx->dropShadow = std::make_shared<ShadowFx>();
            fx->stroke = std::make_shared<StrokeFx>();
            fx->touch();
            layer->effects = fx;
        }
        doc->layers.push_back(layer);
    }
    return doc;
}

// Opening starts without effect caches.
void dropCaches(Document& doc) {
    for (const auto& l : doc.layers)
        if (auto r = std::dynamic_pointer_cast<RasterLayer>(l)) {
            // The cache is cleared only while holding the layer's own fxLock.
            std::lock_guard<std::mutex> lock(r->fxLock);
            r->fxCache = nullptr;
        }
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each pass opens the picture twice, with a fresh Display and dropped effect caches, so the second
// opening can't reuse the first one's work. The benchmark's own time is the sum of both.
void display_open_12000x8000(benchmark::State& state) {
    std::unique_ptr<Document> doc = picture();
    double overview = 0, firstView = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dropCaches(*doc);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        auto d = std::make_unique<Display>(*doc);
        d->update(doc->canvas(), d->topLevel(), 0);
        benchmark::DoNotOptimize(d->overview().get());
        overview = seconds(start);
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();

        state.PauseTiming();
        dropCaches(*doc);
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        d = std::make_unique<Display>(*doc);
        // This view crosses layers 3 to 6; layer 3, spanning 3300 to 6300 across and 2190 to 4190
        // down, brings its shadow and stroke into the measurement.
        d->update(RectI(5000, 3500, 1920, 1080), 0, 0);
        benchmark::DoNotOptimize(d->images(RectI(5000, 3500, 1920, 1080), 0).data());
        firstView = seconds(start);
        state.PauseTiming();
        d.reset();
        state.ResumeTiming();
    }
    // The counters keep the last pass's values, which is enough with a single iteration.
    state.counters["overview_s"] = overview;
    state.counters["first_view_s"] = firstView;
}
BENCHMARK(display_open_12000x8000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
