// The Timeline in a picture window, on Qt's offscreen screen unless a display is set.
// timeline_play: a 60-frame 1920 x 1080 animation of ten photo-like layers, each moving
// and fading along its own loop, played at 1/30 s a frame for three loops; each interval
// is the time between two frames shown, from one canvas paint showing a new frame to the
// next, each taken when the paint is done. The benchmark's time is the intervals' 95th
// percentile (also p95_ms, with mean_ms and max_ms); the target is within 2 ms of 33.3 ms
// on two cores. late_frames counts the frames shown more than one frame after their due
// time (frame k due k frames after playback started). work_p95_ms is the window's own work for a frame (shown, layers panel
// reloaded, canvas painted) without the timer, show_p95_ms and paint_p95_ms its parts.
// frames_from_layers: Make Frames From Layers on a 1920 x 1080 picture of 200 photo-like
// layers of 480 x 270, from the command to its committed step (shown_ms: to the canvas
// painted after); under 1 s on two cores. No other program does this work: no peer.

#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Window/TimelineCommands.hpp"

#include "BenchWindow.hpp"
#include "BenchPatterns.hpp"
#include "PenStroke.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t timelineWidth = 1920, timelineHeight = 1080;
constexpr int64_t playFrames = 60, playLayers = 10, playLoops = 3;
constexpr int64_t layerWidth = 1280, layerHeight = 720;
constexpr double playDelay = 1.0 / 30;
constexpr int64_t pileLayers = 200;
constexpr int64_t pileWidth = 480, pileHeight = 270;

// Notes each canvas paint that shows a frame other than the last one noted, when the paint
// is done: the filter has the canvas paint the event itself and takes the time after.
class FrameWatch final : public QObject {
public:
    FrameWatch(CanvasView& canvas, Document& doc) : doc(doc) { canvas.installEventFilter(this); }

    std::vector<bench::CanvasClock::time_point> shown;
    int64_t last = -1;

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() != QEvent::Paint || painting || !doc.animation) return false;
        const int64_t frame = doc.animation->current;
        painting = true;
        QCoreApplication::sendEvent(object, event);
        painting = false;
        if (frame != last) {
            last = frame;
            shown.push_back(bench::CanvasClock::now());
        }
        return true;
    }

private:
    Document& doc;
    bool painting = false;
};

// Layer k of the animation in frame f: along a loop of its own, its opacity rising and
// falling; every layer moves in every frame.
LayerLook playLook(int64_t k, int64_t f) {
    const double turn = 2 * std::numbers::pi * double(f) / double(playFrames) + double(k) * 0.7;
    LayerLook look;
    look.dx = std::lround((160 + 14 * double(k)) * std::cos(turn)) + 60 * (k % 5) - 120;
    look.dy = std::lround((90 + 9 * double(k)) * std::sin(turn)) + 40 * (k / 5) - 20;
    look.opacity = 0.6 + 0.4 * std::cos(turn + double(k));
    return look;
}

// Ten 1280 x 720 photo-like layers spread over the picture, the animation's frames
// recorded in full, frame 1 shown.
std::shared_ptr<Document> playDocument() {
    auto doc = std::make_shared<Document>(timelineWidth, timelineHeight);
    for (int64_t k = 0; k < playLayers; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Photo " + std::to_string(k + 1);
        const int64_t x = (timelineWidth - layerWidth) * (k % 4) / 3, y = (timelineHeight - layerHeight) * (k % 3) / 2;
        layer->pixels->writeRect(x, y, Bitmap32(layerWidth, layerHeight, bench::photoPicture(layerWidth, layerHeight,
                                                                                        uint32_t(k + 1), x, y)));
        doc->add(std::static_pointer_cast<Layer>(layer));
    }
    auto animation = Animation::start(*doc);
    for (int64_t f = 1; f < playFrames; ++f) animation->duplicate();
    for (int64_t f = 0; f < playFrames; ++f) {
        AnimFrame& frame = animation->frames[size_t(f)].edit();
        frame.delay = playDelay;
        for (int64_t k = 0; k < playLayers; ++k) frame.looks[doc->layers[size_t(k)]->id] = playLook(k, f);
    }
    doc->animation = animation;
    animation->show(*doc, 0);
    doc->history().reset("New");
    return doc;
}

// Plays from the first frame with the looping given, until playback stops; the times of
// the frames shown, the first frame's (already shown) left out, and when playback
// started. Empty when it never ended.
std::vector<bench::CanvasClock::time_point> play(PictureWindowController& c, int64_t loops,
                                                 bench::CanvasClock::time_point* started = nullptr) {
    Document& doc = c.doc();
    doc.animation->loops = loops;
    TimelineCommands::selectFrame(c, 0);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    FrameWatch watch(*c.canvas, doc);
    watch.last = doc.animation->current;
    if (started) *started = bench::CanvasClock::now();
    TimelineCommands::playAnimation(c);
    TimelinePlayer& player = c.timeline->player();
    if (!player.playing()) return {};
    if (!bench::waitFor([&player] { return !player.playing(); })) {
        TimelineCommands::playAnimation(c);
        return {};
    }
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return watch.shown;
}

void timelinePlay(benchmark::State& state) {
    PictureWindowController& c = bench::window(playDocument());
    // The window's size on a 1440 x 900 desktop, whatever the offscreen screen.
    c.window->resize(1440, 900);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // The window's own work for a frame, without the timer: each frame shown (the layers
    // moved), the layers panel reloaded and the canvas painted at once.
    Document& doc = c.doc();
    std::vector<double> work, shows, paints;
    for (int64_t f = 1; f <= 2 * playFrames; ++f) {
        const auto start = bench::CanvasClock::now();
        doc.animation->show(doc, f % playFrames);
        const auto shown = bench::CanvasClock::now();
        c.layersPanel->reload();
        const auto reloaded = bench::CanvasClock::now();
        c.canvas->repaint();
        const auto painted = bench::CanvasClock::now();
        work.push_back(bench::secondsBetween(start, painted));
        shows.push_back(bench::secondsBetween(start, shown));
        paints.push_back(bench::secondsBetween(reloaded, painted));
    }
    const double workP95 = bench::percentile(work, 0.95);
    const std::string workText = "a frame's work: p95 " + std::to_string(workP95 * 1e3) + " ms, showing p95 " +
                                 std::to_string(bench::percentile(shows, 0.95) * 1e3) + " ms, painting p95 " +
                                 std::to_string(bench::percentile(paints, 0.95) * 1e3) + " ms";
    // One loop untimed, so every layer's memory has been handed out once.
    if (play(c, 1).empty()) {
        const std::string error = "playback did not start or never stopped (" + workText + ")";
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        bench::CanvasClock::time_point started;
        const std::vector<bench::CanvasClock::time_point> shown = play(c, playLoops, &started);
        if (shown.size() < 2) {
            state.SkipWithError("playback showed no frames");
            break;
        }
        std::vector<double> intervals;
        for (size_t i = 1; i < shown.size(); ++i) intervals.push_back(bench::secondsBetween(shown[i - 1], shown[i]));
        const double p95 = bench::percentile(intervals, 0.95);
        state.SetIterationTime(p95);
        state.counters["p95_ms"] = p95 * 1e3;
        state.counters["mean_ms"] = std::accumulate(intervals.begin(), intervals.end(), 0.0) /
                                    double(intervals.size()) * 1e3;
        state.counters["max_ms"] = bench::percentile(intervals, 1.0) * 1e3;
        // Three loops from the first frame show 59 + 60 + 60 frames; fewer means some were never painted.
        state.counters["frames"] = double(shown.size());
        // Frame k is due k delays after playback started; shown more than a delay after that is late.
        int64_t late = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            late += bench::secondsBetween(started, shown[i]) - double(i + 1) * playDelay > playDelay ? 1 : 0;
        state.counters["late_frames"] = double(late);
        state.counters["work_p95_ms"] = workP95 * 1e3;
        state.counters["show_p95_ms"] = bench::percentile(shows, 0.95) * 1e3;
        state.counters["paint_p95_ms"] = bench::percentile(paints, 0.95) * 1e3;
    }
    bench::closeWindow(c);
}

// 200 photo-like layers of 480 x 270 overlapping across the picture.
std::shared_ptr<Document> pileDocument() {
    auto doc = std::make_shared<Document>(timelineWidth, timelineHeight);
    for (int64_t k = 0; k < pileLayers; ++k) {
        auto layer = std::make_shared<RasterLayer>();
        layer->name = "Photo " + std::to_string(k + 1);
        const int64_t x = (k * 97) % (timelineWidth - pileWidth), y = (k * 61) % (timelineHeight - pileHeight);
        layer->pixels->writeRect(x, y, Bitmap32(pileWidth, pileHeight, bench::photoPicture(pileWidth, pileHeight,
                                                                                      uint32_t(k + 1), x, y)));
        doc->add(std::static_pointer_cast<Layer>(layer));
    }
    doc->history().reset("New");
    return doc;
}

void framesFromLayers(benchmark::State& state) {
    auto picture = pileDocument();
    PictureWindowController& c = bench::window(picture);
    Document& doc = c.doc();
    // Untimed once, so the memory has been handed out.
    TimelineCommands::makeFramesFromLayers(c);
    QApplication::processEvents();
    c.undoStep();
    QApplication::processEvents();
    for (auto _ : state) {
        const int64_t before = doc.history().position();
        const auto start = bench::CanvasClock::now();
        TimelineCommands::makeFramesFromLayers(c);
        const auto committed = bench::CanvasClock::now();
        c.canvas->repaint();
        const auto painted = bench::CanvasClock::now();
        state.SetIterationTime(bench::secondsBetween(start, committed));
        state.counters["shown_ms"] = bench::secondsBetween(start, painted) * 1e3;
        if (doc.history().position() != before + 1 || doc.history().undoTitle() != "Make Frames From Layers" ||
            !doc.animation || int64_t(doc.animation->frames.size()) != pileLayers) {
            state.SkipWithError("Make Frames From Layers made no step of 200 frames");
            break;
        }
        // Back to no animation, outside the timing, so every run does the same work.
        QApplication::processEvents();
        c.undoStep();
        QApplication::processEvents();
    }
    bench::closeWindow(c);
}

BENCHMARK(timelinePlay)->Name("timeline_play")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(framesFromLayers)->Name("frames_from_layers")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
