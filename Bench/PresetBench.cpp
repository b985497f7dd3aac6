// The brush preset menu's pictures: the thirteen built-ins at 132 x 40, drawn cold
// (an empty cache) and then taken from the cache as the menu does at every rebuild.
// No peer: ours only.

#include "VintorPicture/Panels/BrushPresetPictures.hpp"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace vintor;

// One menu's worth of pictures; false when one could not be made.
bool presetMenuPictures() {
    for (const BrushPresets::Preset& p : BrushPresets::builtIn())
        if (BrushPresets::thumb(p, 132, 40).isNull()) return false;
    return true;
}

void preset_thumbs(benchmark::State& state) {
    for (auto _ : state) {
        BrushPresets::clearThumbs();
        const auto start = std::chrono::steady_clock::now();
        const bool made = presetMenuPictures();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (!made || BrushPresets::thumbCount() != 13) {
            state.SkipWithError("a picture was not made");
            break;
        }
    }
}
BENCHMARK(preset_thumbs)->Unit(benchmark::kMillisecond)->UseManualTime();

void preset_thumbs_cached(benchmark::State& state) {
    BrushPresets::clearThumbs();
    if (!presetMenuPictures()) state.SkipWithError("a picture was not made");
    for (auto _ : state) {
        if (!presetMenuPictures()) {
            state.SkipWithError("a picture was not made");
            break;
        }
    }
    if (BrushPresets::thumbCount() != 13) state.SkipWithError("the cache drew again");
}
BENCHMARK(preset_thumbs_cached)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
