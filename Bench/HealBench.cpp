// The healing engine's seamless blend: two different 2000 x 2000 photo-like pictures
// and a 1600-pixel disc in the middle, against OpenCV's seamlessClone (normal clone)
// pasting the same disc at the same place, on every core and on one.

#include "VintorEngine/Retouch/Heal.hpp"

#include "FilterBenchSupport.hpp"
#include "HealBenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vintor;

constexpr int64_t blendWidth = 2000, blendHeight = 2000, blendDiameter = 1600;

// cores 0: every core the process may run on; otherwise that many, on both sides.
void blendTime(benchmark::State& state, int cores) {
    const bench::ThreadCap cap(cores);
    const Bitmap32 under(blendWidth, blendHeight, bench::blendUnder(blendWidth, blendHeight));
    const Bitmap32 copied(blendWidth, blendHeight, bench::blendCopied(blendWidth, blendHeight));
    const std::vector<uint8_t> mask = bench::blendDisc(blendWidth, blendHeight, blendDiameter);
    bench::timeFilterRuns(state, under.count(),
                          [&] { return Heal::blend(under, copied, mask, *CancelToken::none()); });
    state.SetLabel("peer=peer_opencv_seamless_clone " + std::to_string(blendWidth) + " " +
                   std::to_string(blendHeight) + " " + std::to_string(blendDiameter) + " " + std::to_string(cores));
}

void poisson_blend(benchmark::State& state) { blendTime(state, 0); }
BENCHMARK(poisson_blend)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void poisson_blend_1core(benchmark::State& state) { blendTime(state, 1); }
BENCHMARK(poisson_blend_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
