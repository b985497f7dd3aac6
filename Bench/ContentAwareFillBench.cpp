// Content-Aware Fill of a 600 x 400 hole in the middle of a 6000 x 4000 brick
// wall, the whole picture and mask given to each side, against OpenCV's inpaint
// (Telea, radius 3). The lines carry mae (ours) and peer_mae: the mean absolute
// error per colour channel inside the hole against the wall that was cut out.
//
// content_aware_fill/gmic does the same work against G'MIC's patch-based inpaint
// (patch size 7), which is timed once (under a minute here, on the whole
// picture); it has no target.
//
// content_aware_fill_photo fills the 30 % box of a 1920 x 1080 photo-like scene
// (soft sky, foliage, a wall's edge) against the same G'MIC inpaint, the same
// mask to both sides. Besides the time its line carries edge (the mean squared
// brightness step across the box's edge; the runner divides it by the peer's as
// seam=) and shift (the mean brightness difference, in levels, between the
// fill's band and the ring round it).

#include "VintorEngine/Retouch/Heal.hpp"

#include "BrickWall.hpp"
#include "FillScene.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t fillBenchWidth = 6000, fillBenchHeight = 4000;

struct FillBenchInput {
    std::vector<uint32_t> wall = bench::brickWall(fillBenchWidth, fillBenchHeight, 1);
    Bitmap32 picture{fillBenchWidth, fillBenchHeight, wall};
    bench::BrickHole hole = bench::brickHole(fillBenchWidth, fillBenchHeight);
    std::vector<uint8_t> mask = bench::brickHoleMask(fillBenchWidth, fillBenchHeight, hole);
};

const FillBenchInput& fillBenchInput() {
    static const FillBenchInput made;
    return made;
}

void fillBenchRun(benchmark::State& state, const char* peer) {
    const FillBenchInput& in = fillBenchInput();
    const CancelToken cancel;
    std::shared_ptr<Bitmap32> out;
    try {
        for (auto _ : state) {
            out = Heal::fill(in.picture, in.mask, nullptr, 1, cancel, {});
            benchmark::DoNotOptimize(out->px);
            benchmark::ClobberMemory();
        }
    } catch (const HealError& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["mae"] = bench::brickHoleError(in.wall, fillBenchWidth, in.hole, [&](size_t i, int c) {
        return int32_t(out->px[i] >> (8 * c) & 0xFF);
    });
    std::string label = std::string("peer=") + peer;
    for (const int64_t n : {fillBenchWidth, fillBenchHeight}) label.append(" ").append(std::to_string(n));
    state.SetLabel(label);
}

void content_aware_fill(benchmark::State& state) { fillBenchRun(state, "peer_opencv_inpaint"); }
BENCHMARK(content_aware_fill)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void content_aware_fill_gmic(benchmark::State& state) { fillBenchRun(state, "peer_gmic_inpaint"); }
BENCHMARK(content_aware_fill_gmic)->Name("content_aware_fill/gmic")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

constexpr int64_t photoBenchWidth = 1920, photoBenchHeight = 1080;
constexpr int photoBenchPercent = 30;

void content_aware_fill_photo(benchmark::State& state) {
    const int64_t w = photoBenchWidth, h = photoBenchHeight;
    const Bitmap32 picture(w, h, bench::fillScene(w, h, 1));
    const bench::FillBox box = bench::fillSceneBox(w, h, photoBenchPercent);
    const std::vector<uint8_t> mask = bench::fillSceneMask(w, h, box);
    const CancelToken cancel;
    std::shared_ptr<Bitmap32> out;
    try {
        for (auto _ : state) {
            out = Heal::fill(picture, mask, nullptr, 1, cancel, {});
            benchmark::DoNotOptimize(out->px);
            benchmark::ClobberMemory();
        }
    } catch (const HealError& e) {
        state.SkipWithError(e.what());
        return;
    }
    const bench::FillSeams seams =
        bench::fillSeams(box, bench::fillSeamDepth, [&](int64_t x, int64_t y) { return bench::fillBrightness(out->px[y * w + x]); });
    state.counters["edge"] = seams.seam;
    state.counters["shift"] = seams.shift;
    state.SetLabel("peer=peer_gmic_inpaint " + std::to_string(w) + " " + std::to_string(h) + " photo " +
                   std::to_string(photoBenchPercent));
}
BENCHMARK(content_aware_fill_photo)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
