// Playing a recorded action of 20 steps (adjustments, filters, Image Size down and up,
// menu commands) strictly on a 6000 x 4000 photo-like picture in a picture window. Beside
// it, on a fresh copy of the same picture in a window of its own, the same 20 operations
// are run directly, as the player calls them: "direct". "overhead" is the player's time
// over that, so what playing costs beyond the work itself. No peer program.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorEngine/Filters/Filters.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BusySheet.hpp"
#include "VintorPicture/Shared/Actions/ActionPlayer.hpp"
#include "VintorPicture/Window/AdjustCommands.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Window/FilterCommands.hpp"
#include "VintorPicture/Window/ImageCommands.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include "BenchWindow.hpp"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vintor;

constexpr int64_t playWidth = 6000, playHeight = 4000;

using Curves = std::vector<std::vector<double>>;

// One step as the recorder writes it, and the operation the player runs for it.
struct PlayRow {
    ActionStepPtr step;
    std::function<void(PictureWindowController&)> direct;
};

JSON playNumbers(const std::vector<double>& values) {
    JSON::Array list;
    for (double v : values) list.push_back(JSON::real(v));
    return JSON::array(std::move(list));
}

ActionStepPtr playStep(const std::string& kind, const std::string& title, JSON::Object params,
                       const std::string& command = {}) {
    return ActionStep::make(kind, title, command,
                            params.empty() ? std::nullopt : std::optional<JSON>(JSON::object(std::move(params))));
}

// Values of the kind's defaults with some changed, by index.
std::vector<double> adjusted(const std::string& kind, std::vector<std::pair<size_t, double>> changes) {
    std::vector<double> v = Adjustments::defaultValues(kind);
    for (const auto& [at, value] : changes) v.at(at) = value;
    return v;
}

PlayRow adjustRow(const std::string& kind, const std::string& title, std::vector<double> v,
                  std::optional<Curves> curves = std::nullopt) {
    JSON::Array lists;
    if (curves)
        for (const auto& points : *curves) lists.push_back(playNumbers(points));
    JSON::Object params = curves ? JSON::Object{{"kind", JSON::string(kind)},
                                                {"v", playNumbers(v)},
                                                {"curves", JSON::array(std::move(lists))}}
                                 : JSON::Object{{"kind", JSON::string(kind)}, {"v", playNumbers(v)}};
    return {playStep("adjust", title, std::move(params)), [kind, title, v, curves](PictureWindowController& c) {
                auto adjustment = std::make_shared<Adjustment>(kind);
                adjustment->v = v;
                if (curves) adjustment->curves = *curves;
                adjustment->changed();
                AdjustMenu::runAdjustment(c, adjustment, title, RunMode::played);
            }};
}

PlayRow filterRow(const std::string& id, std::vector<double> v) {
    const FilterKindPtr kind = Filters::get(id);
    return {playStep("filter", kind->title, {{"id", JSON::string(id)}, {"v", playNumbers(v)}}),
            [kind, v](PictureWindowController& c) { FilterMenu::runFilter(c, kind, RunMode::played, v); }};
}

PlayRow imageSizeRow(int64_t w, int64_t h) {
    return {playStep("imagesize", "Image Size",
                     {{"w", JSON::integer(w)},
                      {"h", JSON::integer(h)},
                      {"q", JSON::string("Bicubic")},
                      {"dpi", JSON::real(72)},
                      {"keep", JSON::boolean(true)}}),
            [w, h](PictureWindowController& c) { ImageMenu::resizeImage(c, w, h, Resampling::bicubic); }};
}

// A menu step by its command path; directly, the command its item names, run as the item
// would run it, and the job it starts waited for as the player waits.
PlayRow menuRow(const std::string& title, const std::string& path, CommandId id, const std::string& represented = {}) {
    const CommandInfo info{std::string(id.action), 0, represented};
    return {playStep("menu", title, {}, path), [info](PictureWindowController& c) {
                Commands::registry().find(info.action)->run(CommandCall{&c, info});
                bench::waitFor([] { return BusySheet::running == 0; });
            }};
}

std::vector<PlayRow> playRows() {
    const Curves curves = {{0, 0, 64, 52, 192, 208, 255, 255},
                           Adjustments::straightCurve(),
                           {0, 0, 128, 136, 255, 255},
                           Adjustments::straightCurve()};
    return {
        adjustRow("levels", "Levels", adjusted("levels", {{0, 8}, {1, 246}, {2, 1.1}})),
        adjustRow("curves", "Curves", Adjustments::defaultValues("curves"), curves),
        adjustRow("huesat", "Hue/Saturation", {8, 15, -4, 0}),
        filterRow("gaussian", {2.5}),
        filterRow("unsharp", {80, 1.5, 2}),
        imageSizeRow(playWidth / 2, playHeight / 2),
        imageSizeRow(playWidth, playHeight),
        adjustRow("brightness", "Brightness/Contrast", {10, 12}),
        adjustRow("colorbalance", "Color Balance", adjusted("colorbalance", {{0, 10}, {4, -8}, {8, 6}})),
        adjustRow("vibrance", "Vibrance", {25, 5}),
        adjustRow("exposure", "Exposure", {0.25, 0, 1.05}),
        adjustRow("photofilter", "Photo Filter", Adjustments::defaultValues("photofilter")),
        filterRow("box", {3}),
        menuRow("Sharpen", "Filter/Sharpen/Sharpen", Cmd::runFilterMenu, "sharpen"),
        menuRow("Invert", "Image/Adjustments/Invert", Cmd::runAdjustmentMenu, "invert"),
        menuRow("Auto Tone", "Image/Auto Tone", Cmd::autoTone),
        menuRow("180°", "Image/Image Rotation/180°", Cmd::rotate180),
        menuRow("Flip Canvas Horizontal", "Image/Image Rotation/Flip Canvas Horizontal", Cmd::flipCanvasH),
        menuRow("Equalize", "Image/Adjustments/Equalize", Cmd::runFilterMenu, "equalize"),
        adjustRow("channelmixer", "Channel Mixer", adjusted("channelmixer", {{0, 90}, {1, 10}, {5, 95}, {4, 5}})),
    };
}

// The picture, made once; each run gets a copy in a window of its own.
const Bitmap32& playPicture() {
    static const Bitmap32 picture(playWidth, playHeight, bench::photoPicture(playWidth, playHeight, 1));
    return picture;
}

PictureWindowController& freshWindow() {
    auto doc = std::make_shared<Document>(playWidth, playHeight);
    auto layer = doc->add(std::make_shared<RasterLayer>());
    layer->pixels->writeRect(0, 0, playPicture());
    doc->active = layer;
    doc->history().reset("New");
    return bench::window(doc);
}

std::vector<uint32_t> playPixels(PictureWindowController& c) {
    const Document& d = c.doc();
    const auto* layer = as<RasterLayer>(d.layers.front().get());
    return layer ? layer->pixels->readRect(d.canvas())->pixels() : std::vector<uint32_t>();
}

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void action_play_20(benchmark::State& state) {
    const std::vector<PlayRow> rows = playRows();
    auto action = std::make_shared<PictureAction>();
    action->name = "Twenty Steps";
    for (const PlayRow& row : rows) action->steps.push_back(row.step);
    using Way = std::function<void(PictureWindowController&)>;
    const Way play = [&action](PictureWindowController& c) { ActionPlayer::shared().play(action, &c, 0, true); };
    const Way direct = [&rows](PictureWindowController& c) {
        for (const PlayRow& row : rows) {
            c.finishTool();
            row.direct(c);
        }
    };
    // Each way once, untimed: the first runs take the memory of the big steps fresh from
    // the system, and their page faults would be counted against whichever came first.
    static bool warm = false;
    if (!warm) {
        for (const Way& way : {play, direct}) {
            PictureWindowController& c = freshWindow();
            way(c);
            bench::closeWindow(c);
        }
        warm = true;
    }

    static int64_t turn = 0;
    for (auto _ : state) {
        // Each way in a window of its own on a fresh copy, alone, so both have the whole
        // undo memory.
        struct Ended {
            double seconds = 0;
            std::string undoTitle;
            int64_t width = 0, height = 0;
            std::vector<uint32_t> pixels;
        };
        std::string failure;
        const auto runOnce = [&failure](const Way& way) {
            Ended ended;
            PictureWindowController& c = freshWindow();
            try {
                ended.seconds = seconds([&] { way(c); });
            } catch (const std::exception& error) {
                failure = error.what();
            }
            QApplication::processEvents();
            ended.undoTitle = c.doc().history().undoTitle();
            ended.width = c.doc().width();
            ended.height = c.doc().height();
            ended.pixels = playPixels(c);
            bench::closeWindow(c);
            return ended;
        };
        // Twice each way, mirrored (ours, direct, direct, ours, or the other way about), so
        // that a drift of the machine's speed within the run weighs on both alike; each way's
        // time is the mean of its two.
        const bool playFirst = turn++ % 2 == 0;
        std::optional<Ended> ours, theirs;
        double oursTotal = 0, directTotal = 0;
        for (int order = 0; order < 4 && failure.empty(); ++order) {
            const bool playNow = (order == 0 || order == 3) == playFirst;
            Ended ended = runOnce(playNow ? play : direct);
            (playNow ? oursTotal : directTotal) += ended.seconds;
            (playNow ? ours : theirs) = std::move(ended);
        }
        if (failure.empty()) {
            if (ours->undoTitle != theirs->undoTitle)
                failure = "the action ended on another step than the direct run";
            else if (ours->width != playWidth || ours->height != playHeight)
                failure = "the action left the picture at another size";
            else if (ours->pixels != theirs->pixels)
                failure = "the action's pixels differ from the direct run's";
        }
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(oursTotal / 2);
        state.counters["direct"] = directTotal / 2;
        state.counters["overhead"] = oursTotal / directTotal;
    }
}
BENCHMARK(action_play_20)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
