// One Spot Healing Brush click with a 60-pixel brush on a 6000 x 4000 photo-like
// layer in a picture window: from the press through the tool, the healing job
// and its completion to the committed step, 30 clicks at different places. The
// benchmark's time is the 95th percentile (also p95_ms). No other program does
// this work, so there is no peer: the target is absolute (under 0.1 s on two cores).

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Tools/HealingTools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>

#include <memory>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t spotWidth = 6000, spotHeight = 4000;
constexpr int spotClicks = 30;

PointerInfo spotPointer(double x, double y) {
    PointerInfo p;
    p.doc = {x, y};
    return p;
}

// The click's place: spread over the picture, away from its edges.
PointerInfo spotPlace(int i) {
    return spotPointer(400.5 + double((i * 1931) % 5200), 300.5 + double((i * 1237) % 3400));
}

// Press, release and wait for the job's step; false when no step came. The
// main thread sleeps until the job's outcome is posted, as the window's event
// loop does, so it takes no processor from the job.
bool spotClick(PictureWindowController& c, Tool& tool, const PointerInfo& at) {
    tool.down(at);
    tool.up(at);
    while (BusySheet::running > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return c.doc().history().undoTitle() == "Spot Healing Brush";
}

void spotHealDab(benchmark::State& state) {
    auto doc = bench::photoDocument(spotWidth, spotHeight);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    ToolPtr tool = c.toolByField(Tools::spotHeal);
    if (auto* paint = tool ? tool->asPaintTool() : nullptr) paint->brush.size = 60;
    c.selectTool(tool.get());
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    bench::warmUp(c, 2, [&] { spotClick(c, *tool, spotPlace(spotClicks)); });

    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < spotClicks; ++i) {
            const auto start = bench::CanvasClock::now();
            const bool stepped = spotClick(c, *tool, spotPlace(i));
            times.push_back(bench::secondsBetween(start, bench::CanvasClock::now()));
            if (!stepped) {
                state.SkipWithError("the click made no step");
                break;
            }
            c.undoStep();
            QApplication::processEvents();
        }
        const double p95 = bench::percentile(times, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = bench::percentile(times, 1.0) * 1e3;
        state.counters["clicks"] = double(times.size());
    }
    bench::closeWindow(c);
}

BENCHMARK(spotHealDab)->Name("spot_heal_dab")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
