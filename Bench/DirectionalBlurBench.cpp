// Motion Blur (50 px at 30 degrees) and Radial Blur (Spin, amount 10) on a 4000 x 3000
// photo-like picture, whole kernel runs from bitmap to bitmap, on all the cores this
// process may use and on one thread, against ImageMagick's -motion-blur 0x25+30 and
// -rotational-blur 10 on as many threads.

#include "VintorEngine/Filters/DirectionalBlurKernels.hpp"

#include "FilterBenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace vintor;

constexpr int64_t directionalWidth = 4000, directionalHeight = 3000;

// threads 0: as many as the scheduler gives; the peer is told the same cap.
template <class Run>
void directionalTime(benchmark::State& state, const char* peer, int threads, Run&& run) {
    const bench::ThreadCap cap(threads);
    const Bitmap32& photo = bench::cachedPhoto(directionalWidth, directionalHeight);
    FilterContext context = bench::plainFilterContext();
    bench::timeFilterRuns(state, photo.count(), [&] { return run(photo, context); });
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
