// The develop window's live preview: a 6000 x 4000 camera-raw file of a
// photo-like scene (made by makeDng) in the window offscreen, its Exposure
// slider moved 40 times. Each frame shown while the slider moves (the proxy's
// draft) is timed from its wait running out to the preview taken and shown;
// then, at 100 %, each move's draft, the proxy once the slider rests, and the
// detail frame of the part in view, each from its wait running out to its
// picture taken. The benchmark's time is the moving frames' 95th percentile
// (also p95_ms and draft_ms); proxy_ms is the rested proxy frames', detail_p95_ms
// the detail frames'. No other program does this work, so there is no peer: the
// targets are absolute (on two cores, a moving frame under 20 ms, a detail under
// 250 ms).

#include "BenchApp.hpp"
#include "BenchRaw.hpp"
#include "PenStroke.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/RawFiles.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"
#include "VintorPicture/Dialogs/DevelopWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QPointer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vintor;

const fs::path developFolder = "/tmp/vintor-bench-raw";
const fs::path developFile = developFolder / "develop.dng";
constexpr int64_t developWidth = 6000, developHeight = 4000;
constexpr int developMoves = 40;

// Writes the file once; an error's words, or nothing.
const std::string& developMadeFile() {
    static const std::string error = [] {
        return bench::writePhotoRaw(developFile, developWidth, developHeight)
                   ? std::string()
                   : std::string("the raw file could not be written");
    }();
    return error;
}

void developSlider(benchmark::State& state) {
    bench::application();
    if (!developMadeFile().empty()) {
        state.SkipWithError(developMadeFile().c_str());
        return;
    }
    std::optional<DevelopSource> source = RawFiles::developLinear(developFile, *CancelToken::none());
    if (!source || source->w != developWidth || source->h != developHeight) {
        state.SkipWithError("the file did not decode");
        return;
    }
    auto* w = new DevelopWindow(std::move(*source), "Camera Raw – develop.dng", nullptr,
                                [](std::shared_ptr<DevelopSettings>, DevelopContext) {});
    const QPointer<DevelopWindow> window(w);
    // The waits run out when the benchmark says, so each frame's clock starts there.
    DevelopSession& s = *w->session;
    s.debounce.manual = true;
    s.settle.manual = true;
    s.detailWait.manual = true;
    // The window's size on a 1440 x 900 desktop, whatever the offscreen screen.
    const DevelopWindow::Sizes sizes = DevelopWindow::sizeFor(QRectF(0, 0, 1440, 900), std::nullopt, 0);
    w->resize(sizes.content.toSize());
    bench::CanvasClock::time_point shownAt;
    const auto inner = s.shows;
    s.shows = [inner, &shownAt](const DevelopSession::Change& change) {
        if (inner) inner(change);
        if (change.kind == DevelopSession::Change::Kind::preview) shownAt = bench::CanvasClock::now();
    };
    // How long each render itself takes on its worker, to tell it from the rest of a frame.
    // Shared: a completion may still come after the benchmark returns.
    const auto renderTimes = std::make_shared<std::vector<double>>();
    const DevelopSession::Runner pool = s.runner;
    s.runner = [pool, renderTimes](std::function<std::function<void()>()> job) {
        pool([job = std::move(job), renderTimes] {
            const auto start = bench::CanvasClock::now();
            std::function<void()> then = job();
            const double took = bench::secondsBetween(start, bench::CanvasClock::now());
            return std::function<void()>([then = std::move(then), took, renderTimes] {
                renderTimes->push_back(took);
                if (then) then();
            });
        });
    };
    w->present();
    if (!bench::waitFor([&s] { return s.renders >= 1; })) {
        state.SkipWithError("no first preview");
        w->cancel();
        return;
    }
    TrackingSlider* slider = w->fields.at("Exposure")->slider;
    int step = 0;
    // One move of the slider, each to a new value, and the frame it shows (a draft, or the
    // proxy where there is none).
    auto move = [&]() -> std::optional<double> {
        const int span = slider->maximum() - slider->minimum();
        slider->setValue(slider->minimum() + span * (55 + step % 40) / 100 + step / 40);
        ++step;
        if (!s.debounce.pending()) return std::nullopt;
        const int64_t before = s.renders + s.drafts;
        const auto start = bench::CanvasClock::now();
        s.debounce.fire();
        if (!bench::waitFor([&s, before] { return s.renders + s.drafts > before; })) return std::nullopt;
        return bench::secondsBetween(start, shownAt);
    };
    // The proxy once the slider rests after a draft; none when nothing waits for the rest.
    auto rest = [&]() -> std::optional<double> {
        if (!s.settle.pending()) return std::nullopt;
        const int64_t before = s.renders;
        const auto start = bench::CanvasClock::now();
        s.settle.fire();
        if (!bench::waitFor([&s, before] { return s.renders > before; })) return std::nullopt;
        return bench::secondsBetween(start, shownAt);
    };
    // Untimed moves first, so the memory has been handed out once.
    for (int i = 0; i < 3; ++i) move();
    rest();

    for (auto _ : state) {
        std::vector<double> proxies, rested, details;
        renderTimes->clear();
        for (int i = 0; i < developMoves; ++i) {
            const std::optional<double> t = move();
            if (!t) {
                state.SkipWithError("a move showed no new preview");
                break;
            }
            proxies.push_back(*t);
        }
        const std::vector<double> movingRenders = *renderTimes;
        // At 100 %, each move's draft, then the proxy and the detail of the part in view once it rests.
        rest();
        w->zoom(1);
        s.detailWait.fire();
        bench::waitFor([&s] { return s.details >= 1; });
        std::vector<double> restedRenders;
        for (int i = 0; i < developMoves && !proxies.empty(); ++i) {
            if (!move()) {
                state.SkipWithError("a move at 100 % showed no new preview");
                break;
            }
            // With no draft the move's frame was the proxy already.
            if (s.draft) {
                const size_t made = renderTimes->size();
                const std::optional<double> t = rest();
                if (!t) {
                    state.SkipWithError("a rest after a draft showed no proxy");
                    break;
                }
                rested.push_back(*t);
                restedRenders.insert(restedRenders.end(), renderTimes->begin() + std::ptrdiff_t(made),
                                     renderTimes->end());
            }
            if (!s.detailWait.pending()) {
                state.SkipWithError("a move at 100 % asked for no detail");
                break;
            }
            const int64_t before = s.details;
            const auto start = bench::CanvasClock::now();
            s.detailWait.fire();
            if (!bench::waitFor([&s, before] { return s.details > before; })) {
                state.SkipWithError("a detail never came");
                break;
            }
            details.push_back(bench::secondsBetween(start, bench::CanvasClock::now()));
        }
        const double p95 = bench::percentile(proxies, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["max_ms"] = bench::percentile(proxies, 1.0) * 1e3;
        state.counters["draft_ms"] = p95 * 1e3;
        state.counters["proxy_ms"] = bench::percentile(rested.empty() ? proxies : rested, 0.95) * 1e3;
        state.counters["detail_p95_ms"] = bench::percentile(details, 0.95) * 1e3;
        state.counters["detail_max_ms"] = bench::percentile(details, 1.0) * 1e3;
        state.counters["draft_render_p95_ms"] = bench::percentile(movingRenders, 0.95) * 1e3;
        state.counters["proxy_render_p95_ms"] =
            bench::percentile(restedRenders.empty() ? movingRenders : restedRenders, 0.95) * 1e3;
        state.counters["frames"] = double(proxies.size());
        state.counters["detail_frames"] = double(details.size());
        if (s.detailRect) {
            state.counters["detail_px"] = double(s.detailRect->w * s.detailRect->h);
        }
        w->zoom(0);
    }
    if (window) window->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

BENCHMARK(developSlider)->Name("develop_slider")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
