// Rebuilding a large layer's effects after an edit, as the compositor's prepare step does.

#include "VintorEngine/Render/Effects.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

using namespace vintor;

constexpr int64_t side = 4000;

// An opaque disc filling most of the layer, with a one-pixel soft rim.
std::shared_ptr<Tiles> discLayer() {
    auto pixels = std::make_shared<Tiles>(0u);
    Bitmap32 b(side, side);
    // The radius is 1800 around the centre at 2000, leaving 200 empty pixels on each side for
    // effects that reach outside the disc.
    const double c = double(side) / 2, r = double(side) * 0.45;
    for (int64_t y = 0; y < side; ++y)
        for (int64_t x = 0; x < side; ++x) {
            const double d = std::hypot(double(x) + 0.5 - c, double(y) + 0.5 - c);
            // Coverage falls from 1 to 0 across the rim: a pixel centre 1799.5 from the middle
            // gets 1, one at 1800 gets 0.5 and one at 1800.5 gets 0.
            const double a = std::clamp(r - d + 0.5, 0.0, 1.0);
            if (a > 0) b(x, y) = uint32_t(std::lround(a * 255)) << 24 | 0x3366CCu;
        }
    pixels->writeRect(0, 0, b);
    return pixels;
}

void effects_rebuild_4000(benchmark::State& state) {
    const auto pixels = discLayer();
    LayerEffects style;
    style.dropShadow = std::make_shared<ShadowFx>();
    style.stroke = std::make_shared<StrokeFx>();
    style.bevel = std::make_shared<BevelFx>();
    // Called after all three effects are set, before the first build.
    style.touch();
    for (auto _ : state) {
        const FxResultPtr r = Fx::build(*pixels, style);
        benchmark::DoNotOptimize(r.get());
    }
    // The library multiplies this by the iterations and divides by the time, so it reports pixels
    // per second: a 2 s build gives 8 million.
    state.counters["pixels"] = benchmark::Counter(double(side * side), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(effects_rebuild_4000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
