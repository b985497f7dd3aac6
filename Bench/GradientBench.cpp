// Gradient drawing on a full-size plane, against ImageMagick generating the same gradient.

#include "VintorEngine/Pixels/Gradient.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

constexpr int64_t side = 8000;

// Black at the centre to white at the corners, dithered, into a fresh plane.
void radial_gradient_dither_8000(benchmark::State& state) {
    const vintor::Gradient gradient({{0, 0xFF000000u}, {1, 0xFFFFFFFFu}});
    const double centre = double(side) / 2;
    for (auto _ : state) {
        state.PauseTiming();
        auto plane = std::make_unique<vintor::Tiles>(0);
        state.ResumeTiming();
        vintor::Ops::drawGradient(*plane, vintor::RectI(0, 0, side, side), gradient, vintor::GradientKind::radial,
                                  centre, centre, double(side), double(side), nullptr, 255, vintor::BlendMode::normal,
                                  false, true, false);
        benchmark::DoNotOptimize(plane.get());
        benchmark::ClobberMemory();
        state.PauseTiming();
        plane.reset();
        state.ResumeTiming();
    }
    state.counters["pixels"] = benchmark::Counter(double(side * side), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_magick_radial 8000");
}
BENCHMARK(radial_gradient_dither_8000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
