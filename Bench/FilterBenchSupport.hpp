#pragma once

// What the filter kernel benchmarks share: the photo-like picture they work on,
// a plain filter context, a cap on the engine's threads, and the timing loop.

#include "VintorEngine/Filters/Filters.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace vintor::bench {

// The photo-like picture of that size, made on first use and kept for the whole run.
inline const Bitmap32& cachedPhoto(int64_t w, int64_t h) {
    static std::map<std::pair<int64_t, int64_t>, std::unique_ptr<Bitmap32>> made;
    auto& slot = made[{w, h}];
    if (!slot) slot = std::make_unique<Bitmap32>(w, h, photoPicture(w, h, 1));
    return *slot;
}

// Black foreground, white background, seed 1, nobody cancelling.
inline FilterContext plainFilterContext() {
    return FilterContext(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
}

// While it lives, the engine runs on at most that many threads; 0 leaves it free.
class ThreadCap {
public:
    explicit ThreadCap(int64_t threads) {
        if (threads > 0) limit_.emplace(tbb::global_control::max_allowed_parallelism, size_t(threads));
    }

private:
    std::optional<tbb::global_control> limit_;
};

// Times run() (a filter kernel giving a bitmap) and counts pixels_per_s over that many
// pixels a run. One run outside the timing, so both sides meet memory already handed
// out once.
template <class Run>
void timeFilterRuns(benchmark::State& state, int64_t pixels, Run&& run) {
    benchmark::DoNotOptimize(run()->px);
    for (auto _ : state) {
        auto result = run();
        benchmark::DoNotOptimize(result->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace vintor::bench
