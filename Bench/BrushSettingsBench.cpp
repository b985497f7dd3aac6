// One redraw of the Brush Settings sheet's preview in a picture window, with
// the "Foliage" (argument 0) and "Stars" (argument 1) presets on the brush:
// the sample stroke painted and shown. No other program does this work, so
// there is no peer.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/BrushSettingsSheet.hpp"
#include "VintorPicture/Shared/Tools/Presets.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>

namespace {

using namespace vintor;

void brushPreview(benchmark::State& state) {
    const std::string name = state.range(0) == 0 ? "Foliage" : "Stars";
    const BrushPresets::Preset* preset = nullptr;
    for (const BrushPresets::Preset& p : BrushPresets::builtIn())
        if (p.name == name) preset = &p;
    if (!preset) {
        state.SkipWithError("no such preset");
        return;
    }

    auto doc = std::make_shared<Document>(800, 600);
    doc->history().reset("New");
    PictureWindowController& c = bench::window(doc);
    BrushPresets::apply(*preset, c.brushTool->brush);
    Commands::run(c, "brushSettings:", 0);
    BrushSettingsSheet* sheet = c.brushSettingsSheet;
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (!sheet) {
        state.SkipWithError("the sheet did not open");
        return;
    }

    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sheet->showPreview();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetLabel(name);
    sheet->cancelClicked();
    bench::closeWindow(c);
}

BENCHMARK(brushPreview)->Name("brush_preview")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
