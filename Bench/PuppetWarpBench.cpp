// Puppet Warp's interactive preview: 20 pins on a 2000 x 1500 photo-like layer
// in a picture window (a 1200 x 900 preview), one of them dragged in 60 steps
// through the session, each step timed from the drag to the new preview being
// shown. The benchmark's time is the 95th percentile (also p95_ms). No other
// program does this work, so there is no peer: the target is absolute (under
// 33 ms on two cores, a preview for every frame at 30 a second).

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/Adjusting/WarpTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t puppetWidth = 2000, puppetHeight = 1500;
constexpr int puppetSteps = 60;

// A 5 x 4 grid of pins over the preview, away from its edges, none moved yet.
void puppetPins(PuppetWarpSession& s) {
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            const WarpSession::Point p{double(s.pw) * (0.1 + 0.2 * i), double(s.ph) * (0.125 + 0.25 * j)};
            s.from.push_back(p);
            s.to.push_back(p);
        }
}

// Where the dragged pin is at step i: a loop of 80 pixels round its place.
WarpSession::Point puppetPlace(const WarpSession::Point& home, int i) {
    const double t = double(i) / puppetSteps * 6.283185307179586;
    return {home.first + 80 * std::sin(t), home.second + 60 * (1 - std::cos(t))};
}

void puppetPreview(benchmark::State& state) {
    auto doc = bench::photoDocument(puppetWidth, puppetHeight);
    PictureWindowController& c = bench::window(doc);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const std::optional<PixelTarget> target = c.pixelTarget("warp");
    std::shared_ptr<PuppetWarpSession> session = target ? PuppetWarpSession::make(c, target->tiles) : nullptr;
    if (!session || session->pw != 1200 || session->ph != 900) {
        state.SkipWithError("no 1200 x 900 preview");
        return;
    }
    puppetPins(*session);
    // The pin in the middle of the second row, held as a press holds it.
    const WarpSession::Point home = session->to[7];
    session->press(home, false, [](WarpSession::Point p) { return p; });
    int shown = 0;
    bench::CanvasClock::time_point shownAt;
    session->onShown = [&shown, &shownAt] {
        shownAt = bench::CanvasClock::now();
        ++shown;
    };
    // Untimed steps first, so the memory has been handed out once.
    for (int i = 0; i < 3; ++i) session->drag(puppetPlace(home, puppetSteps - i));

    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 1; i <= puppetSteps; ++i) {
            const int before = shown;
            const auto start = bench::CanvasClock::now();
            session->drag(puppetPlace(home, i));
            if (shown != before + 1) {
                state.SkipWithError("the drag showed no new preview");
                break;
            }
            times.push_back(bench::secondsBetween(start, shownAt));
        }
        const double p95 = bench::percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = bench::percentile(times, 1.0) * 1e3;
        state.counters["steps"] = double(times.size());
        benchmark::DoNotOptimize(session->preview->px);
    }
    session->cancel();
    bench::closeWindow(c);
}

BENCHMARK(puppetPreview)->Name("puppet_preview")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
