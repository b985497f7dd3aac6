// The Layers panel's thumbnails for a 50-layer 6000 x 4000 picture: every layer and mask
// picture rendered on the panel's worker, timed from the refresh to the last picture stored.
// Meanwhile a 1 ms timer runs on the main thread; the longest gap between its ticks (the
// refresh itself included) is the longest stall a user would feel.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Panels/LayerThumbnails.hpp"

#include "BenchApp.hpp"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using namespace vintor;
using Clock = std::chrono::steady_clock;

constexpr int64_t thumbsWidth = 6000, thumbsHeight = 4000, thumbsLayers = 50;

// A handful of patterned tiles shared by every layer keeps the picture's memory small while
// the compositor still reads every pixel of every tile.
std::vector<TilePtr> patternTiles(int64_t count) {
    std::vector<TilePtr> tiles;
    for (int64_t k = 0; k < count; ++k) {
        TilePtr t = TileBuffer::uninitialized();
        for (int64_t i = 0; i < TileBuffer::area; ++i) {
            const uint32_t x = uint32_t(i & 255), y = uint32_t(i >> 8);
            const uint32_t alpha = 128 + uint32_t((x * 3 + y + uint32_t(k) * 17) % 128);
            t->p[i] = alpha << 24 | ((x + uint32_t(k) * 40) & 255) << 16 | ((y * 2) & 255) << 8 | ((x ^ y) & 255);
        }
        tiles.push_back(t);
    }
    return tiles;
}

std::vector<LayerPtr> thumbsDocumentRows() {
    const std::vector<TilePtr> pixels = patternTiles(12);
    TilePtr grey = TileBuffer::uninitialized();
    for (int64_t i = 0; i < TileBuffer::area; ++i) grey->p[i] = 0xFF000000u | uint32_t(i & 255) * 0x010101u;
    const int64_t cols = (thumbsWidth + 255) / 256, rows = (thumbsHeight + 255) / 256;
    std::vector<LayerPtr> out;
    for (int64_t n = 0; n < thumbsLayers; ++n) {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = n + 1;
        for (int64_t ty = 0; ty < rows; ++ty)
            for (int64_t tx = 0; tx < cols; ++tx) layer->pixels->put(tx, ty, pixels[size_t((tx + ty + n) % 12)]);
        // Every fifth layer carries a mask.
        if (n % 5 == 0) {
            layer->mask = std::make_shared<Tiles>(0xFFFFFFFFu);
            for (int64_t ty = 0; ty < rows; ty += 2)
                for (int64_t tx = 0; tx < cols; ++tx) layer->mask->put(tx, ty, grey);
        }
        out.push_back(layer);
    }
    // Rows are top first.
    std::reverse(out.begin(), out.end());
    return out;
}

// The longest gap between the ticks of a 1 ms timer on the main thread while the loop runs;
// step is called on every tick and ends the loop by returning false.
template <class Step>
double longestGap(Step&& step) {
    QEventLoop loop;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    ticks.setInterval(1);
    Clock::time_point last = Clock::now();
    double gap = 0;
    QObject::connect(&ticks, &QTimer::timeout, &loop, [&] {
        gap = std::max(gap, std::chrono::duration<double, std::milli>(Clock::now() - last).count());
        if (!step()) loop.quit();
        last = Clock::now();
    });
    ticks.start();
    loop.exec();
    return gap;
}

void layersThumbs(benchmark::State& state) {
    bench::application();
    const std::vector<LayerPtr> rows = thumbsDocumentRows();
    double longestStall = 0, refreshCost = 0;
    // What the machine does to the main thread with no thumbnails at all, for comparison on a
    // shared machine.
    const Clock::time_point quietEnd = Clock::now() + std::chrono::milliseconds(300);
    const double quietStall = longestGap([&] { return Clock::now() < quietEnd; });
    for (auto _ : state) {
        LayerThumbnails thumbs;
        Clock::time_point start, end;
        bool queued = false;
        const double stall = longestGap([&] {
            if (!queued) {
                queued = true;
                start = Clock::now();
                thumbs.refresh(thumbsWidth, thumbsHeight, rows);
                refreshCost = std::max(refreshCost, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                return true;
            }
            if (thumbs.pending() > 0) return true;
            end = Clock::now();
            return false;
        });
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        longestStall = std::max(longestStall, stall);
        if (thumbs.thumbs().size() != size_t(thumbsLayers) || thumbs.maskThumbs().size() != size_t(thumbsLayers / 5) ||
            thumbs.thumb(1).size() != QSize(47, 32) || thumbs.maskThumb(1).size() != QSize(64, 43)) {
            state.SkipWithError("thumbnails missing or of the wrong size");
            return;
        }
    }
    state.counters["stall_ms"] = longestStall;
    state.counters["quiet_stall_ms"] = quietStall;
    state.counters["refresh_ms"] = refreshCost;
}

BENCHMARK(layersThumbs)->Name("layers_thumbs")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
