/*
 * Turns an animation's frame list and current index into the texts, cards, button rows and menu
 * entries of the strip, and draws small frame pictures in the background. The data builders keep
 * no state between calls; what persists is the on/off setting in the user defaults. Indices count
 * from zero in the data and from one in the texts. Drawing goes from a snapshot to a pool thread
 * and back to the main thread's event queue, with one cancel token watched on both sides.
 */
#include "VintorPicture/Shared/Timeline/Timeline.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Ops.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPlatform/Processors.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <tbb/task_arena.h>

namespace vintor::Timeline {

namespace {

const std::string settingKey = "timeline";

// The lowest priority there is: such a thread runs on what the others leave.
constexpr int gentleNice = 19;

// One thread of its own for the gentle drawing, so lowering it lowers no one else.
QThreadPool& gentleThreads() {
    // The pool is created at first use and not deleted, so no static destructor waits for its
    // thread when the program exits.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        // One thread also means that gentle calls run one after another in a queue.
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

} // namespace

std::string Card::tip() const { return "Frame " + decimal(index + 1) + ": click to show it"; }

const std::vector<Delay>& delays() {
    static const std::vector<Delay> list = {
        {"No delay", 0},     {"0.1 sec", 0.1}, {"0.2 sec", 0.2}, {"0.5 sec", 0.5},
        {"1.0 sec", 1.0},    {"2.0 sec", 2.0}, {"5.0 sec", 5.0}, {"10.0 sec", 10.0},
    };
    return list;
}

const std::vector<std::string>& tweenLabels() {
    static const std::vector<std::string> labels = {"Tween With", "Frames to Add", "Parameters"};
    return labels;
}

// The raw stored text, so a value other than "on" or "off" is passed on as it is.
std::optional<std::string> setting() { return UserDefaults::standard().string(settingKey); }

void setSetting(const std::optional<std::string>& value) {
    if (value)
        UserDefaults::standard().set(settingKey, JSON::string(*value));
    else
        UserDefaults::standard().remove(settingKey);
}

// A stored "on" or "off" wins over the document. With any other value or none, the strip follows
// the document: shown if it has an animation, hidden if it has none or doc is null.
bool shown(const Document* doc) {
    const std::optional<std::string> stored = setting();
    if (stored == "on") return true;
    if (stored == "off") return false;
    return doc && doc->animation;
}

std::string frameLabel(const Animation& anim) {
    return "Frame " + decimal(anim.current + 1) + " of " + decimal(int64_t(anim.frames.size()));
}

// Both faces of the play button carry Command::play, so the receiver has to tell starting from
// stopping by itself.
std::vector<std::vector<Button>> buttons(bool playing) {
    return {
        {
            {"backward.end.fill", "Select first frame", Command::first},
            {"backward.frame.fill", "Select previous frame", Command::previous},
            playing ? Button{"stop.fill", "Stop animation", Command::play}
                    : Button{"play.fill", "Play animation", Command::play},
            {"forward.frame.fill", "Select next frame", Command::next},
        },
        {
            {"square.stack.3d.down.right", "Tween animation frames\u2026", Command::tween},
            {"plus.square.on.square", "Duplicates selected frame", Command::newFrame},
            {"trash", "Deletes selected frame", Command::deleteFrame},
        },
    };
}

std::pair<int64_t, int64_t> thumbSize(const Document& doc) {
    const double w = double(doc.width());
    const double h = double(doc.height());
    // Guards the divisions below: an empty document gets a 1 x 1 picture.
    if (!(w > 0) || !(h > 0)) return {1, 1};
    // The smaller ratio makes both sides fit, and small pictures are enlarged too: 800 x 100 gives
    // min(0.09, 0.54) and so 72 x 9, while 36 x 27 gives 2 and so 72 x 54. A very flat 7200 x 20
    // would come to a height of 0.2, which the lower bound raises to 1.
    const double s = std::min(72 / w, 54 / h);
    // std::round takes halves away from zero.
    return {std::max<int64_t>(1, toInt(std::round(w * s))), std::max<int64_t>(1, toInt(std::round(h * s)))};
}

std::vector<Card> cards(const Animation& anim) {
    std::vector<Card> list;
    list.reserve(anim.frames.size());
    for (size_t i = 0; i < anim.frames.size(); ++i) {
        // A null frame still gets a card, reading "No delay", so a card's place in the list equals
        // its frame's index.
        const AnimFramePtr& frame = anim.frames[i];
        list.push_back(Card{int64_t(i), delayText(frame ? frame->delay : 0), int64_t(i) == anim.current});
    }
    return list;
}

std::string delayText(double seconds) {
    // A delay that is not a number plays as none, so it reads as none.
    if (!(seconds > 0)) return "No delay";
    // Two decimals with one trailing zero dropped leave at least one decimal: 0.5 reads "0.5 sec",
    // 0.25 reads "0.25 sec" and 1 reads "1.0 sec". From ten seconds on, the decimals go: 12 reads
    // "12 sec".
    if (seconds < 10) {
        std::string text = fixedDecimals(seconds, 2);
        if (!text.empty() && text.back() == '0') text.pop_back();
        return text + " sec";
    }
    return fixedDecimals(seconds, 0) + " sec";
}

std::vector<std::optional<MenuEntry>> menu(int64_t frames) {
    // Deleting a frame, tweening and reversing need a second frame; the other entries stay enabled
    // with one.
    const bool several = frames > 1;
    return {
        MenuEntry{"New Frame", true, Command::newFrame},
        MenuEntry{"Delete Frame", several, Command::deleteFrame},
        MenuEntry{"Tween\u2026", several, Command::tween},
        std::nullopt,
        MenuEntry{"Make Frames From Layers", true, Command::makeFromLayers},
        MenuEntry{"Reverse Frames", several, Command::reverse},
        std::nullopt,
        MenuEntry{"Delete Animation", true, Command::deleteAnimation},
    };
}

// The ends of the list offer the wrap-around instead of the missing neighbour. Of three frames,
// the first offers next and last, the middle one next and previous, the last one previous and
// first.
std::vector<std::pair<std::string, Animation::TweenWith>> tweenChoices(const Animation& anim) {
    const int64_t c = anim.current;
    const int64_t n = int64_t(anim.frames.size());
    std::vector<std::pair<std::string, Animation::TweenWith>> choices;
    if (c < n - 1) choices.emplace_back("Next Frame", Animation::TweenWith::next);
    if (c > 0) choices.emplace_back("Previous Frame", Animation::TweenWith::previous);
    if (c == n - 1) choices.emplace_back("First Frame", Animation::TweenWith::first);
    if (c == 0) choices.emplace_back("Last Frame", Animation::TweenWith::last);
    return choices;
}

void drawThumbs(const Animation& anim, const Document& doc, int64_t width, int64_t height, std::vector<ThumbJob> jobs,
                std::shared_ptr<CancelToken> cancel, std::function<bool(int64_t index)> wanted,
                std::function<void()> done, bool gentle) {
    // With no jobs nothing is queued, and done is not called either.
    if (jobs.empty()) return;
    // With a token of its own the queued work can test it without a null check; such a call cannot
    // be cancelled from outside.
    if (!cancel) cancel = std::make_shared<CancelToken>();
    // The queued work sees only this snapshot; clones share their pixel tiles.
    std::shared_ptr<const Animation> frames = anim.clone();
    // Cloned on the calling thread, before anything is queued, so later edits to the document's
    // layers do not meet the drawing.
    std::vector<LayerPtr> layers;
    layers.reserve(doc.layers.size());
    for (const LayerPtr& layer : doc.layers)
        if (layer) layers.push_back(layer->clone());
    const int64_t docWidth = doc.width();
    const int64_t docHeight = doc.height();
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    // The closure owns all it needs and holds no reference to anim or doc, which may be gone by
    // the time it runs.
    auto draw = [frames = std::move(frames), layers = std::move(layers), docWidth, docHeight, width, height,
                 jobs = std::move(jobs), cancel = std::move(cancel), wanted = std::move(wanted),
                 done = std::move(done)] {
        for (const ThumbJob& job : jobs) {
            // Leaving here also skips done.
            if (cancel->isCancelled()) return;
            if (wanted && !wanted(job.index)) continue;
            std::shared_ptr<Bitmap32> picture;
            try {
                picture = frames->renderSmall(layers, docWidth, docHeight, job.index, width, height);
                // Every picture handed to put has exactly the size asked for, whatever size the
                // renderer returned.
                if (picture && (picture->w != width || picture->h != height))
                    picture = Ops::resize(*picture, width, height, Resampling::bilinear);
            } catch (...) {
                // A frame that cannot be drawn keeps its card without a picture.
                picture.reset();
            }
            if (!picture || !job.put) continue;
            // The token is tested again on the main thread, since it may be cancelled while the
            // call waits in the event queue.
            QMetaObject::invokeMethod(
                qApp,
                [put = job.put, picture = std::move(picture), cancel] {
                    if (!cancel->isCancelled()) put(picture);
                },
                Qt::QueuedConnection);
        }
        // Queued after the puts, so it arrives after them.
        if (done)
            QMetaObject::invokeMethod(
                qApp,
                [done, cancel] {
                    if (!cancel->isCancelled()) done();
                },
                Qt::QueuedConnection);
    };
    if (!gentle) {
        workThreads().start(std::move(draw));
        return;
    }
    gentleThreads().start([draw = std::move(draw)] {
        // Done at the start of each run, because the pool may have ended an idle thread and
        // started a new one at ordinary priority.
        platform::lowerThreadPriority(gentleNice);
        // The drawing's parallel loops stay on this thread rather than on the shared
        // workers, which run at the ordinary priority.
        tbb::task_arena one(1);
        // execute returns once the drawing has ended, so the arena outlives the work inside it.
        one.execute(draw);
    });
}

} // namespace vintor::Timeline
