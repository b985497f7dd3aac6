// Switching tools in a picture window: the time from selectTool to the options bar rebuilt
// and laid out, for every tool of the toolbox and free transform (the type tool with every
// installed font family in its pop-up). Each round visits the tools in table order; the
// benchmark's time is the slowest tool's median and max_ms the slowest switch seen at all.
// No other program does this work, so there is no peer: every switch should fit in a frame.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Panels/OptionsBar.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vintor;
using Clock = std::chrono::steady_clock;

constexpr int rounds = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void toolSwitch(benchmark::State& state) {
    PictureWindowController& c = bench::window(std::make_shared<Document>(1600, 1200));
    c.window->resize(1600, 1000);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();

    std::vector<Tool*> tools;
    for (const ToolEntry& row : toolTable()) tools.push_back(c.toolByField(row.tool()).get());

    for (auto _ : state) {
        std::vector<std::vector<double>> times(tools.size());
        double slowest = 0;
        for (int round = 0; round < rounds; ++round)
            for (size_t i = 0; i < tools.size(); ++i) {
                const auto start = Clock::now();
                c.selectTool(tools[i]);
                QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                c.optionsBar->layOutSlide();
                const double t = std::chrono::duration<double>(Clock::now() - start).count();
                times[i].push_back(t);
                slowest = std::max(slowest, t);
                // Deferred deletes of the old controls and repaints, outside the timed part.
                QApplication::processEvents();
            }
        double worst = 0;
        size_t worstTool = 0;
        for (size_t i = 0; i < tools.size(); ++i) {
            const double m = median(times[i]);
            if (m > worst) worst = m, worstTool = i;
        }
        state.SetIterationTime(worst);
        state.counters["max_ms"] = slowest * 1e3;
        state.counters["slowest_median_ms"] = worst * 1e3;
        state.counters["slowest_tool"] = double(worstTool);
        state.counters["tools"] = double(tools.size());
    }
    bench::closeWindow(c);
}

} // namespace

BENCHMARK(toolSwitch)->Name("tool_switch")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
