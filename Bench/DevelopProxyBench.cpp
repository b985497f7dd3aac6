// The develop window's proxy render: a 6000 x 4000 camera-raw file of a
// photo-like scene (made by makeDng) reduced to 1600 pixels on its long side as
// the window's session reduces it, developed after a slider move (a) at the raw
// starting settings with Exposure moved, (b) with Exposure alone and (c) at the
// starting settings with Exposure at +3.5, within the slider benchmark's moves,
// where most of the picture is above white before its tone is developed. The window
// renders the proxy each time a slider rests (a draft at half its sides while it
// moves), so a frame has about 33 ms on the two processors a busy laptop spares
// it; run under `taskset -c 0,1`, the render's
// pool is held to the processors the run may use. Beside it, the detail render
// of the part in view at 100 %. No peer.

#include "BenchRaw.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Develop/DevelopSettings.hpp"
#include "VintorEngine/Develop/Estimates.hpp"
#include "VintorEngine/Develop/Render.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPlatform/Processors.hpp"

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vintor;

const fs::path folder = "/tmp/vintor-bench-develop-proxy";
const fs::path rawFile = folder / "photo.dng";
constexpr int64_t width = 6000, height = 4000;

struct Proxy {
    std::optional<DevelopSource> source;
    std::shared_ptr<DevelopImage> image;
    DevelopContext context;
    std::string error;
};

// Writes and decodes the raw file and reduces it, once; the context is the session's for its proxy.
const Proxy& proxy() {
    static const Proxy made = [] {
        Proxy p;
        std::error_code ignored;
        if (!bench::writePhotoRaw(rawFile, width, height)) {
            p.error = "the raw file could not be written";
            return p;
        }
        std::optional<DevelopSource> source = RawFiles::developLinear(rawFile, *CancelToken::none());
        fs::remove(rawFile, ignored);
        if (!source || source->w != width || source->h != height) {
            p.error = "the raw file did not decode";
            return p;
        }
        p.image = source->scaled(RectI(0, 0, width, height), DevelopSession::reduction(width, height));
        p.context.raw = true;
        p.context.baseline = source->baseline;
        p.context.diagonal = source->diagonal();
        p.context.scale = double(p.image->w) / double(width);
        p.context.haze = Develop::hazeOf(*p.image);
        p.source.emplace(std::move(*source));
        return p;
    }();
    return made;
}

void developProxy(benchmark::State& state, bool startSettings, double exposure) {
    const Proxy& p = proxy();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    DevelopSettings settings = startSettings ? *DevelopSettings::start(true) : DevelopSettings();
    settings.exposure = exposure;
    // The render's pool on the processors this run may use, as the window's own would be.
    tbb::task_arena arena(platform::activeProcessorCount());
    std::vector<double> frames;
    for (auto _ : state) {
        std::shared_ptr<Bitmap32> out;
        const auto start = std::chrono::steady_clock::now();
        arena.execute([&] { out = Develop::render(*p.image, settings, p.context); });
        frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        if (!out || out->w != p.image->w || out->h != p.image->h) state.SkipWithError("the render has the wrong size");
        out.reset();
        state.ResumeTiming();
    }
    // The frame time 95 % of this repetition's renders stay within.
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) {
        state.counters["p95"] = frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
        // The least a render took: the steadiest measure on a busy computer.
        state.counters["fastest"] = frames.front();
    }
    state.counters["width"] = double(p.image->w);
    state.counters["height"] = double(p.image->h);
}
// The detail render at 100 %: the part in view of a 1920 x 1200 window, from the full-size source.
void developDetail(benchmark::State& state) {
    const Proxy& p = proxy();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    DevelopSettings settings = *DevelopSettings::start(true);
    settings.exposure = 0.5;
    DevelopContext context = p.context;
    context.scale = 1;
    const RectI view(2000, 1400, 1920, 1200);
    const DevelopSource::View rows = p.source->region(view);
    tbb::task_arena arena(platform::activeProcessorCount());
    for (auto _ : state) {
        std::shared_ptr<Bitmap32> out;
        arena.execute([&] { out = Develop::render(rows, settings, context); });
        state.PauseTiming();
        if (!out || out->w != view.w || out->h != view.h) state.SkipWithError("the render has the wrong size");
        out.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(developDetail)->Name("develop_detail")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_CAPTURE(developProxy, start, true, 0.5)
    ->Name("develop_proxy")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(developProxy, exposure, false, 0.5)
    ->Name("develop_proxy_exposure")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(developProxy, bright, true, 3.5)
    ->Name("develop_proxy_bright")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace
