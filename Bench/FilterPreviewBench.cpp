// One live preview of a filter sheet: Gaussian Blur (radius 4) over the saved
// source of a 12-megapixel layer on the thread pool, then written back into
// the layer, from its start to its result in the plane. The budget is 150 ms
// on two cores. No peer program: the figure is ours alone.
//
// Until the blur kernel is registered the case runs a stand-in of the same
// shape (a separable box blur of radius 4 with its rows in parallel) and says
// so in its label.

#include "BenchPatterns.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Adjusting/FilterRunning.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"

#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

using namespace vintor;

namespace {

constexpr int64_t filterPreviewWidth = 4000;
constexpr int64_t filterPreviewHeight = 3000;

struct FilterPreviewPicture {
    Document doc{filterPreviewWidth, filterPreviewHeight};
    std::shared_ptr<RasterLayer> layer = std::make_shared<RasterLayer>();

    FilterPreviewPicture() {
        Bitmap32 b(filterPreviewWidth, filterPreviewHeight,
                   bench::photoPicture(filterPreviewWidth, filterPreviewHeight, 4));
        layer->pixels->writeRect(0, 0, b);
        doc.layers = {layer};
        doc.active = layer;
    }
    static FilterPreviewPicture& shared() {
        static FilterPreviewPicture picture;
        return picture;
    }
};

// One pass of a box of radius r along rows (dx 1) or columns, every channel.
void filterPreviewBox(const Bitmap32& in, Bitmap32& out, int64_t r, bool rows, CancelToken& cancel) {
    const int64_t lines = rows ? in.h : in.w;
    const int64_t n = rows ? in.w : in.h;
    parallelFor(lines, 8, [&](int64_t line) {
        if (cancel.isCancelled()) return;
        const auto at = [&](int64_t i) { return rows ? in(std::clamp<int64_t>(i, 0, n - 1), line)
                                                      : in(line, std::clamp<int64_t>(i, 0, n - 1)); };
        int64_t sum[4] = {0, 0, 0, 0};
        for (int64_t i = -r - 1; i < r; ++i) {
            const uint32_t p = at(i);
            for (int c = 0; c < 4; ++c) sum[c] += (p >> (8 * c)) & 255;
        }
        const int64_t size = 2 * r + 1;
        for (int64_t i = 0; i < n; ++i) {
            const uint32_t add = at(i + r);
            const uint32_t drop = at(i - r - 1);
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c) {
                sum[c] += int64_t((add >> (8 * c)) & 255) - int64_t((drop >> (8 * c)) & 255);
                v |= uint32_t((sum[c] + size / 2) / size) << (8 * c);
            }
            (rows ? out(i, line) : out(line, i)) = v;
        }
    });
    cancel.check();
}

FilterKindPtr filterPreviewStandIn() {
    ParamSpec radius;
    radius.name = "Radius";
    radius.min = 0.1;
    radius.max = 250;
    radius.defaultValue = 4;
    radius.decimals = 1;
    return std::make_shared<const FilterKind>(
        "standin", "Stand-in Blur", "Blur", std::vector<ParamSpec>{radius},
        [](const Bitmap32& in, const std::vector<double>& v, FilterContext& context) {
            const int64_t r = std::max<int64_t>(1, int64_t(v.empty() ? 4 : v[0]));
            Bitmap32 across(in.w, in.h, Bitmap32::Unfilled{});
            filterPreviewBox(in, across, r, true, *context.cancel);
            auto out = std::make_shared<Bitmap32>(in.w, in.h, Bitmap32::Unfilled{});
            filterPreviewBox(across, *out, r, false, *context.cancel);
            return out;
        });
}

// Gaussian Blur when the registry has a working one, else the stand-in.
FilterKindPtr filterPreviewKind(const Bitmap32& probe, bool& standIn) {
    FilterKindPtr gaussian = FilterRunning::find("gaussian");
    standIn = true;
    if (!gaussian) return filterPreviewStandIn();
    try {
        FilterContext context(std::make_shared<CancelToken>(), 0xFF000000, 0xFFFFFFFF, 1, nullptr);
        gaussian->run(probe, {4}, context);
    } catch (const std::exception&) {
        return filterPreviewStandIn();
    }
    standIn = false;
    return gaussian;
}

void filter_preview(benchmark::State& state) {
    FilterPreviewPicture& picture = FilterPreviewPicture::shared();
    const RectI area = FilterRunning::areaFor(picture.doc, *picture.layer->pixels, false);
    PreviewSession session(picture.doc, picture.layer->pixels, nullptr, area);
    bool standIn = false;
    const FilterKindPtr kind = filterPreviewKind(Bitmap32(8, 8), standIn);
    const std::vector<double> values = {4};
    // As the sheet does it: the run on the pool, the result shown on this thread.
    double showSeconds = 0;
    const auto once = [&] {
        std::shared_ptr<Bitmap32> result;
        std::exception_ptr error;
        workThreads().start([&] {
            FilterContext context(std::make_shared<CancelToken>(), 0xFF000000, 0xFFFFFFFF, 1, nullptr);
            result = FilterRunning::runPreview(*kind, *session.source, values, context, error);
        });
        workThreads().waitForDone();
        if (!result) std::rethrow_exception(error);
        const auto from = std::chrono::steady_clock::now();
        session.show(*result);
        showSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    };
    // The sheet's first preview, which touches the memory later ones reuse.
    once();
    showSeconds = 0;
    for (auto _ : state) {
        once();
        benchmark::ClobberMemory();
    }
    session.restore();
    state.SetLabel(standIn ? "stand-in box blur: Gaussian Blur is not registered yet" : "Gaussian Blur");
    // The part of each preview spent writing the result into the plane.
    state.counters["show_ms"] = 1000 * showSeconds / double(state.iterations());
    state.counters["pixels"] = benchmark::Counter(double(area.w * area.h), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(filter_preview)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
