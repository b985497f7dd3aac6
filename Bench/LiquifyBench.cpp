// Liquify: OK's full-size warp (result() of a field over every preview cell) on a
// 6000 x 4000 photo-like picture against OpenCV's remap doing the same bilinear
// warp, and one 300-pixel dab on the 1200-pixel preview, which has no peer.

#include "VintorPicture/Shared/Adjusting/LiquifyField.hpp"

#include "BenchPatterns.hpp"
#include "LiquifyBenchField.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t liquifyWidth = 6000, liquifyHeight = 4000;

std::shared_ptr<const Bitmap32> liquifyPhoto(int64_t w, int64_t h) {
    return std::make_shared<const Bitmap32>(w, h, bench::photoPicture(w, h, 1));
}

void liquify_ok(benchmark::State& state) {
    LiquifyField field(liquifyPhoto(liquifyWidth, liquifyHeight), 300, 50);
    bench::liquifyWaves(field.pw, field.ph, field.dx, field.dy);
    // One run outside the timing, so the memory has been handed out once.
    benchmark::DoNotOptimize(field.result()->px);
    for (auto _ : state) {
        auto out = field.result();
        benchmark::DoNotOptimize(out->px);
        benchmark::ClobberMemory();
    }
    state.SetLabel("peer=peer_opencv_remap " + std::to_string(liquifyWidth) + " " + std::to_string(liquifyHeight) +
                   " " + std::to_string(field.pw));
}
BENCHMARK(liquify_ok)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// One dab of a 300-pixel brush at the middle of a 1200 x 800 preview, with
// Forward Warp dragged 6 pixels (0) and with Pucker (3).
void liquify_dab(benchmark::State& state) {
    LiquifyField field(liquifyPhoto(1200, 800), 300, 50);
    field.tool = int(state.range(0));
    const double vx = field.tool == 0 ? 6 : 0;
    field.brush(600, 400, vx, 0, false);
    for (auto _ : state) {
        field.brush(600, 400, vx, 0, false);
        benchmark::DoNotOptimize(field.view->px);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(liquify_dab)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
