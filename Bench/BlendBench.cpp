// Blending one 256 x 256 tile with each mode, as a compositor tile job does.

#include "VintorEngine/Pixels/Blend.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t tileArea = 65536;
// One tile takes well under a millisecond; many passes per iteration keep the timing stable.
constexpr int passes = 50;

// A layer over a mostly opaque backdrop. Alpha comes in runs of 32 pixels, as shapes and
// their edges do: a quarter of the source runs are clear, half opaque and a quarter
// translucent ramps; one backdrop run in eight is translucent. Colours are noise.
void makeTile(std::vector<uint32_t>& dst, std::vector<uint32_t>& src) {
    dst.resize(size_t(tileArea));
    src.resize(size_t(tileArea));
    for (uint32_t i = 0; i < uint32_t(tileArea); ++i) {
        uint32_t run = bench::hashXY(i / 32, 1), ramp = 255u - (i % 32) * 8u;
        uint32_t srcKind = run & 3u, dstKind = (run >> 8) & 7u;
        uint32_t srcAlpha = srcKind == 0 ? 0u : srcKind == 3 ? ramp : 255u;
        uint32_t dstAlpha = dstKind == 0 ? ramp : 255u;
        src[i] = (bench::hashXY(i, 2) & 0x00FFFFFFu) | srcAlpha << 24;
        dst[i] = (bench::hashXY(i, 3) & 0x00FFFFFFu) | dstAlpha << 24;
    }
}

void compositeTile(benchmark::State& state, BlendMode mode) {
    std::vector<uint32_t> dst, src;
    makeTile(dst, src);
    for (auto _ : state) {
        for (int k = 0; k < passes; ++k)
            Blend::composite(dst.data(), src.data(), nullptr, tileArea, 255, mode, false, 0, 0, 256);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(tileArea) * passes * double(state.iterations()), benchmark::Counter::kIsRate);
}

const bool registered = [] {
    for (BlendMode mode : blendModeAllCases) {
        std::string name = "blend_composite/" + std::string(fileName(mode));
        benchmark::RegisterBenchmark(name.c_str(), compositeTile, mode)
            ->Unit(benchmark::kSecond)
            ->UseRealTime()
            ->Iterations(1);
    }
    return true;
}();

} // namespace
