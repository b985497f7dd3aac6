#pragma once

// What the Timeline strip shows and offers, as data, so every front end draws
// the same cards, buttons, menus and texts. Main thread only, but for the
// inside of drawThumbs.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Animation.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

class DocState;
class TimelinePlayer;

namespace Timeline {

enum class Command { first, previous, play, next, tween, newFrame, deleteFrame, makeFromLayers, reverse, deleteAnimation };

struct Button {
    // The icon's name among the editor's symbol icons.
    std::string symbol;
    std::string tip;
    Command command = Command::first;
    bool operator==(const Button&) const = default;
};

struct MenuEntry {
    std::string title;
    bool enabled = true;
    Command command = Command::newFrame;
    bool operator==(const MenuEntry&) const = default;
};

struct Card {
    int64_t index = 0;
    std::string delay;
    bool chosen = false;
    // "Frame N: click to show it".
    std::string tip() const;
    bool operator==(const Card&) const = default;
};

struct Delay {
    std::string name;
    double seconds = 0;
};

// "No delay" … "10.0 sec".
const std::vector<Delay>& delays();
// "Tween With", "Frames to Add", "Parameters".
const std::vector<std::string>& tweenLabels();

// The stored "timeline" text ("on", "off"), none when absent. Setting none
// removes the key.
std::optional<std::string> setting();
void setSetting(const std::optional<std::string>& value);

bool shown(const Document* doc);
std::string frameLabel(const Animation& anim);
// The two button rows.
std::vector<std::vector<Button>> buttons(bool playing);
// The small pictures' size in pixels: the picture fitted into 72 x 54.
std::pair<int64_t, int64_t> thumbSize(const Document& doc);
std::vector<Card> cards(const Animation& anim);
std::string delayText(double seconds);
// Eight entries; none is a separator line.
std::vector<std::optional<MenuEntry>> menu(int64_t frames);
std::vector<std::pair<std::string, Animation::TweenWith>> tweenChoices(const Animation& anim);

struct ThumbJob {
    int64_t index = 0;
    // Called on the main thread, only while the token is not cancelled.
    std::function<void(std::shared_ptr<Bitmap32>)> put;
};

// Draws the frames' small pictures of width x height off the main thread
// from a snapshot taken now; returns at once. Stops at the first job after
// cancel is set. wanted, when set, is asked on the drawing thread with a
// job's index just before it is drawn; false passes the job over (its card
// has left the view meanwhile). done, when set, is called on the main thread
// after the last put, unless the token was cancelled by then. gentle (while
// the picture plays) draws them on one thread of the lowest priority, so the
// frames being shown keep every processor they need.
void drawThumbs(const Animation& anim, const Document& doc, int64_t width, int64_t height, std::vector<ThumbJob> jobs,
                std::shared_ptr<CancelToken> cancel, std::function<bool(int64_t index)> wanted = {},
                std::function<void()> done = {}, bool gentle = false);

} // namespace Timeline

// How the frame commands reach the strip of their window.
class TimelineStrip {
public:
    virtual ~TimelineStrip() = default;
    virtual TimelinePlayer& player() = 0;
    // Schedules a rebuild.
    virtual void dirty() = 0;
    // The chosen card, the frame label and the scroll place, without a rebuild.
    virtual void markCurrent() = 0;
    // The history step `replaced` gave way to `replacement` only to record the
    // frame shown, which changes no frame's picture.
    virtual void frameRecorded(const std::shared_ptr<const DocState>& /*replaced*/,
                               const std::shared_ptr<const DocState>& /*replacement*/) {}
};

} // namespace vintor
