// Motion Blur (50 px at 30 degrees) and Radial Blur (Spin, amount 10) on a 4000 x 3000
// photo-like picture, whole kernel runs from bitmap to bitmap, on all the cores this
// process may use and on one thread, against ImageMagick's -motion-blur 0x25+30 and
// -rotational-blur 10 on as many threads.

#include "VintorEngine/Filters/DirectionalBlurKernels.hpp"

#include "BenchPatterns.hpp"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <memory>
#include <optional>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t directionalWidth = 4000, directionalHeight = 3000;

const Bitmap32& directionalPhoto() {
    static const Bitmap32 photo(directionalWidth, directionalHeight,
                                bench::photoPicture(directionalWidth, directionalHeight, 1));
    return photo;
}

// threads 0: as many as the scheduler gives; the peer is told the same cap.
template <class Run>
void directionalTime(benchmark::State& state, const char* peer, int threads, Run&& run) {
    std::optional<tbb::global_control> cap;
    if (threads > 0) cap.emplace(tbb::global_control::max_allowed_parallelism, size_t(threads));
    const Bitmap32& photo = directionalPhoto();
    FilterContext context(CancelToken::none(), 0xFF000000u, 0xFFFFFFFFu, 1, nullptr);
    // One run outside the timing, so both sides meet memory already handed out once.
    benchmark::DoNotOptimize(run(photo, context)->px);
    for (auto _ : state) {
        auto result = run(photo, context);
        benchmark::DoNotOptimize(result->px);
        benchmark::ClobberMemory();
    }
    state.counters["pixels_per_s"] =
        benchmark::Counter(double(photo.count()) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string("peer=") + peer + " " + std::to_string(directionalWidth) + " " +
                   std::to_string(directionalHeight) + " " + std::to_string(threads));
}

auto motionRun = [](const Bitmap32& photo, FilterContext& context) { return Filters::motion(photo, 30, 50, context); };
auto radialRun = [](const Bitmap32& photo, FilterContext& context) {
    return Filters::radial(photo, 10, false, 50, 50, context);
};

void filter_motion(benchmark::State& state) { directionalTime(state, "peer_magick_motion", 0, motionRun); }
BENCHMARK(filter_motion)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_motion_1core(benchmark::State& state) { directionalTime(state, "peer_magick_motion", 1, motionRun); }
BENCHMARK(filter_motion_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_radial(benchmark::State& state) { directionalTime(state, "peer_magick_rotational_blur", 0, radialRun); }
BENCHMARK(filter_radial)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void filter_radial_1core(benchmark::State& state) {
    directionalTime(state, "peer_magick_rotational_blur", 1, radialRun);
}
BENCHMARK(filter_radial_1core)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
