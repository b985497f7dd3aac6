// Raster plane helpers on full-size planes, each against a well-known library doing the same work.

#include "BenchPatterns.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Pixels/Raster.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr int64_t side = 8000;

// Bytes in, bytes out, like the libvips peer: the conversions to and from floats count as work.
void gaussian_blur_sigma40_8000(benchmark::State& state) {
    const std::vector<uint8_t> pixels = vintor::bench::greyPattern(side, side);
    for (auto _ : state) {
        // The peer allocates its result inside its timing too.
        auto result = std::make_unique_for_overwrite<uint8_t[]>(pixels.size());
        vintor::SharedBuffer<float> plane(side * side, 0.0f);
        float* p = plane.p;
        vintor::parallelFor(side, 8, [&](int64_t y) {
            for (int64_t x = 0; x < side; ++x) p[y * side + x] = float(pixels[size_t(y * side + x)]);
        });
        vintor::Raster::gaussianBlur(p, side, side, 40.0);
        vintor::parallelFor(side, 8, [&](int64_t y) {
            for (int64_t x = 0; x < side; ++x)
                result[size_t(y * side + x)] = uint8_t(vintor::Px::clamp(p[y * side + x]));
        });
        benchmark::DoNotOptimize(result.get());
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(side * side), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_vips_gaussblur 8000 40");
}
BENCHMARK(gaussian_blur_sigma40_8000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// OpenCV returns distances, so the squared distances are followed by a square-root pass.
void distance_transform_8000(benchmark::State& state) {
    const std::vector<uint8_t> mask = vintor::bench::sitePattern(side, side);
    for (auto _ : state) {
        auto squared = vintor::Raster::distance(mask.data(), side, side, true, false);
        float* d = squared->p;
        vintor::parallelFor(side, 8, [&](int64_t y) {
            for (int64_t x = 0; x < side; ++x) d[y * side + x] = std::sqrt(d[y * side + x]);
        });
        benchmark::DoNotOptimize(d);
        benchmark::ClobberMemory();
    }
    state.counters["pixels"] = benchmark::Counter(double(side * side), benchmark::Counter::kIsRate);
    state.SetLabel("peer=peer_opencv_distance 8000");
}
BENCHMARK(distance_transform_8000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
