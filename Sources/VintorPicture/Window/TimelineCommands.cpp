#include "VintorPicture/Window/TimelineCommands.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Animation.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/NumberDialog.hpp"
#include "VintorPicture/Dialogs/TweenDialog.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Shared/Timeline/TimelinePlayer.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/LayerStructure.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vintor::TimelineCommands {

namespace {

// The commands reach the strip only through what every front end offers.
TimelineStrip& strip(PictureWindowController& w) { return *w.timeline; }

void stopPlayback(PictureWindowController& w) {
    if (!strip(w).player().stop()) return;
    strip(w).dirty();
    // The thumbnails waited while frames were played.
    w.layersPanel->reload();
}

// What the frame commands that change the frames or the frame shown do first.
Document& stopAndFinish(PictureWindowController& w) {
    stopPlayback(w);
    w.finishTool();
    return w.doc();
}

int64_t frameCount(const Document& d) { return d.animation ? int64_t(d.animation->frames.size()) : 0; }

// The frame playback shows after the current one, as playStep counts; -1 when it stops there.
int64_t frameAfter(const Animation& anim, const TimelinePlayer& player) {
    const int64_t next = anim.current + 1;
    if (next < int64_t(anim.frames.size())) return next;
    return anim.loops > 0 && player.loops + 1 >= anim.loops ? -1 : 0;
}

// Starts making the frame after the current one ready while this one shows.
void prepareAfter(PictureWindowController& w, Document& d) {
    TimelinePlayer& player = strip(w).player();
    const int64_t after = d.animation ? frameAfter(*d.animation, player) : -1;
    if (after < 0 || !player.playing() || !w.canvas->display || !w.canvas->display->plain()) return;
    player.ahead.start(d, after);
}

// Whether the animation, with its frames kept and those added, stays within the
// looks an animation may keep over the picture's layers; refuses in the status
// bar when not. Frames past the budget are refused before anything is
// multiplied, so no product overflows and a picture without layers gets no
// endless frames either.
bool withinLooks(PictureWindowController& w, const std::string& title, int64_t kept, int64_t added) {
    const int64_t layers = int64_t(Animation::all(w.doc().layers).size());
    if (added <= Animation::lookBudget && kept <= Animation::lookBudget &&
        Animation::withinBudget(kept + added, layers))
        return true;
    w.toast("\u201C" + title +
                "\u201D was not done: an animation keeps at most 5,000,000 layer looks (frames \u00D7 layers), and "
                "this one would keep more.",
            false);
    return false;
}

// Frames made by a command past what Save writes (the description's values and
// bytes) are taken back whole: the animation is as it was before, and the
// status bar says why.
bool keptWithinLimits(PictureWindowController& w, const std::string& title, const AnimationPtr& before) {
    Document& d = w.doc();
    const std::optional<std::string> refused = VintorFile::refusal(title, d);
    if (!refused) return true;
    d.animation = before;
    w.toast(*refused, false);
    return false;
}

} // namespace

void createFrameAnimation(PictureWindowController& w) {
    Document& d = w.doc();
    if (d.animation) return;
    w.finishTool();
    d.animation = Animation::start(d);
    if (Timeline::setting() == "off") Timeline::setSetting("on");
    w.commit("Create Frame Animation");
    strip(w).dirty();
}

void newFrame(PictureWindowController& w) {
    Document& d = stopAndFinish(w);
    if (!d.animation || !LayerTree::roomFor(w, "New Frame", VintorFile::Added{.frames = 1})) return;
    d.animation->duplicate();
    w.commit("New Frame");
}

void deleteFrame(PictureWindowController& w) {
    Document& d = stopAndFinish(w);
    if (!d.animation) return;
    if (!d.animation->remove(d)) {
        w.toast("The last frame cannot be deleted: to take the animation away, use Delete Animation in the panel's "
                "menu.",
                false);
        return;
    }
    w.layersPanel->reload();
    w.commit("Delete Frame");
}

void selectFrame(PictureWindowController& w, int64_t index) {
    Document& d = stopAndFinish(w);
    const int64_t n = frameCount(d);
    if (n < 1) return;
    const int64_t wrapped = ((index % n) + n) % n;
    if (wrapped == d.animation->current) return;
    d.animation->show(d, wrapped);
    w.layersPanel->reload();
    const DocStatePtr replaced = d.history().current();
    d.history().amend();
    strip(w).frameRecorded(replaced, d.history().current());
    strip(w).markCurrent();
}

int64_t tweenFrames(PictureWindowController& w, Animation::TweenWith with, int64_t count, bool position,
                    bool opacity) {
    Document& d = w.doc();
    if (!d.animation) return 0;
    stopPlayback(w);
    if (count > 0 && !LayerTree::roomFor(w, "Tween", VintorFile::Added{.frames = count})) return 0;
    // The tweened frames differ from the current one, so the text they take is known once they are made.
    const AnimationPtr before = d.animation->share();
    const int64_t added = d.animation->tween(with, count, position, opacity);
    if (added > 0 && !keptWithinLimits(w, "Tween", before)) return 0;
    if (added > 0) w.commit("Tween");
    return added;
}

void setFrameDelay(PictureWindowController& w, int64_t index, double seconds) {
    Document& d = w.doc();
    if (index < 0 || index >= frameCount(d)) return;
    // A delay that is no number has no place in 0...655; it changes nothing.
    if (std::isnan(seconds)) return;
    d.animation->frames[size_t(index)].edit().delay = std::clamp(seconds, 0.0, 655.0);
    w.commit("Change Frame Delay");
}

void setLoops(PictureWindowController& w, int64_t loops) {
    Document& d = w.doc();
    // Compared once held in range, so asking again for what is kept is no step.
    const int64_t kept = std::clamp<int64_t>(loops, 0, 65535);
    if (!d.animation || kept == d.animation->loops) return;
    d.animation->loops = kept;
    w.commit("Change Looping");
}

void playAnimation(PictureWindowController& w) {
    TimelinePlayer& player = strip(w).player();
    if (player.playing()) {
        stopPlayback(w);
        return;
    }
    Document& d = w.doc();
    const int64_t n = frameCount(d);
    if (n < 2) return;
    w.finishTool();
    player.doc = w.sharedDoc();
    player.loops = 0;
    const int64_t at = std::clamp<int64_t>(d.animation->current, 0, n - 1);
    player.schedule(d.animation->frames[size_t(at)]->delay);
    prepareAfter(w, d);
    strip(w).dirty();
}

void playStep(PictureWindowController& w) {
    TimelinePlayer& player = strip(w).player();
    const std::shared_ptr<Document> played = player.doc.lock();
    // Stopping forgets the document, so a step after a stop ends here too.
    if (!played || played.get() != &w.doc() || frameCount(*played) < 2) {
        stopPlayback(w);
        return;
    }
    Animation& anim = *played->animation;
    int64_t next = anim.current + 1;
    if (next >= int64_t(anim.frames.size())) {
        ++player.loops;
        if (anim.loops > 0 && player.loops >= anim.loops) {
            stopPlayback(w);
            return;
        }
        next = 0;
    }
    // The frame made ready while the last one showed is a swap of layers and picture,
    // painted at once; without one (or when the picture changed meanwhile) it is shown
    // as any frame is.
    std::optional<FrameAhead::Ready> ready = player.ahead.take(next);
    const bool swapped = ready && anim.showPrepared(*played, *ready->frame);
    if (swapped && w.canvas->display && w.canvas->display->adopt(*ready->picture))
        player.ahead.reuse(*ready->picture);
    ready.reset();
    if (!swapped) anim.show(*played, next);
    player.schedule(anim.frames[size_t(anim.current)]->delay);
    // The picture first, alone on the processors, then the worker starts on the next
    // frame; the panels' own repainting waits for the event loop.
    if (swapped) w.canvas->repaint();
    prepareAfter(w, *played);
    w.layersPanel->showLooks();
    strip(w).markCurrent();
}

void reverseFrames(PictureWindowController& w) {
    Document& d = w.doc();
    if (frameCount(d) < 2) return;
    stopPlayback(w);
    d.animation->reverse(d);
    w.layersPanel->reload();
    w.commit("Reverse Frames");
}

void makeFramesFromLayers(PictureWindowController& w) {
    Document& d = stopAndFinish(w);
    // One frame per top-level layer, one when there are none.
    if (!withinLooks(w, "Make Frames From Layers", 0, std::max<int64_t>(1, int64_t(d.layers.size())))) return;
    const AnimationPtr before = d.animation ? d.animation->share() : nullptr;
    if (!d.animation) d.animation = Animation::start(d);
    Animation& anim = *d.animation;
    const int64_t n = int64_t(anim.frames.size());
    const double delay = n > 0 ? anim.frames[size_t(std::clamp<int64_t>(anim.current, 0, n - 1))]->delay : 0;
    anim.fromLayers(d, delay);
    if (!keptWithinLimits(w, "Make Frames From Layers", before)) {
        // Showing the first frame changed the layers: they go back as they were.
        d.history().revert();
        w.layersPanel->reload();
        return;
    }
    w.layersPanel->reload();
    w.commit("Make Frames From Layers");
}

void deleteAnimation(PictureWindowController& w) {
    Document& d = w.doc();
    if (!d.animation) return;
    stopPlayback(w);
    d.animation = nullptr;
    w.commit("Delete Animation");
}

void tweenDialog(PictureWindowController& w) {
    Document& d = w.doc();
    if (!d.animation) return;
    if (frameCount(d) < 2) {
        w.toast("Tween needs two frames: make a new frame and change it first.", false);
        return;
    }
    const auto choices = Timeline::tweenChoices(*d.animation);
    std::vector<std::string> names;
    for (const auto& choice : choices) names.push_back(choice.first);
    const double stored = Prefs::get("tween.frames", 5);
    const double offered = std::isnan(stored) ? 5 : std::clamp(stored, 1.0, 100.0);
    QPointer<PictureWindowController> weak(&w);
    TweenDialog::run(w.window, names, offered, [weak, choices](const TweenChoice& choice) {
        if (!weak || choices.empty()) return;
        const int64_t frames = std::clamp<int64_t>(choice.frames, 1, 100);
        Prefs::set("tween.frames", double(frames));
        const size_t at = size_t(std::clamp<int64_t>(choice.index, 0, int64_t(choices.size()) - 1));
        if (!weak->doc().animation) return;
        tweenFrames(*weak, choices[at].second, frames, choice.position, choice.opacity);
    });
}

void askFrameDelay(PictureWindowController& w, int64_t index, double from) {
    // The prompt always opens at the frame's own delay.
    UserDefaults::standard().remove("timeline.delay");
    QPointer<PictureWindowController> weak(&w);
    const std::optional<double> seconds = NumberDialog::number(
        {"Set Frame Delay", "Set Delay", "sec", std::isfinite(from) ? from : 0, 0, 600, "timeline.delay"}, w.window);
    if (!seconds || !weak) return;
    setFrameDelay(*weak, index, *seconds);
}

void timelineCommand(PictureWindowController& w, Timeline::Command command) {
    const int64_t current = w.doc().animation ? w.doc().animation->current : 0;
    switch (command) {
    case Timeline::Command::first: selectFrame(w, 0); break;
    case Timeline::Command::previous: selectFrame(w, current - 1); break;
    case Timeline::Command::play: playAnimation(w); break;
    case Timeline::Command::next: selectFrame(w, current + 1); break;
    case Timeline::Command::tween: tweenDialog(w); break;
    case Timeline::Command::newFrame: newFrame(w); break;
    case Timeline::Command::deleteFrame: deleteFrame(w); break;
    case Timeline::Command::makeFromLayers: makeFramesFromLayers(w); break;
    case Timeline::Command::reverse: reverseFrames(w); break;
    case Timeline::Command::deleteAnimation: deleteAnimation(w); break;
    }
}

void frameMoved(Document& doc, const Layer& layer, int64_t dx, int64_t dy) {
    if (!doc.animation || (dx == 0 && dy == 0)) return;
    // A group hands the move to every layer inside it.
    eachInTree(layer, [&](const Layer& inside) {
        if (inside.kind() != LayerKind::group) doc.animation->moved(inside, dx, dy);
    });
}

void toggleTimeline(PictureWindowController& w) {
    Timeline::setSetting(std::string(w.timeline->shown ? "off" : "on"));
    // The setting is every window's: each panel follows it at once.
    for (PictureDocument* picture : PictureDocumentController::shared().documents())
        if (PictureWindowController* each = picture->pictureController()) each->timeline->rebuild();
}

} // namespace vintor::TimelineCommands
