#pragma once

// The canvas's input rules without the widget: what a key does once the tool
// has declined it, how the wheel zooms and pans, how presses are counted into
// double clicks, and which end of the pen is in use. The canvas's input
// component asks these and carries the answers out.

#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vintor::CanvasKeys {

// A key press as the canvas's own key table reads it.
struct KeyPress {
    enum class Code { other, deleteKey, forwardDelete, escape, space };
    Code code = Code::other;
    // The characters the key types (Shift applied, nothing else), lower-cased
    // by keyText; empty for a key that types nothing.
    std::string text;
    bool shift = false;
    bool option = false;
    // Ctrl.
    bool command = false;
    // Meta.
    bool control = false;
};

// The characters of a key as the table compares them: lower case, and empty
// when they hold a control character (what Ctrl, Escape or Delete type).
std::string keyText(const std::string& typed);

// What the window is doing, as far as the key table asks.
struct KeyContext {
    // The window's tool is the pen, curvature pen, path selection or direct selection tool.
    bool pathTool = false;
    // The window's tool is a paint tool.
    bool paintTool = false;
    bool hasSelection = false;
    bool toolBusy = false;
    // Space is already held (a key repeat).
    bool spaceHeld = false;
    // Whether some tool has this key; none answers no.
    std::function<bool(const std::string&)> isToolKey;
};

// What the canvas does with a key its tool declined, in the table's order.
enum class KeyAction {
    passOn,         // the platform's default handling
    swallow,        // taken, nothing happens
    clear,          // Delete: the window's Clear
    finishTool,     // Escape with a busy tool or no selection
    deselect,       // Escape with a selection and an idle tool: one "Deselect" step
    brushOpacity,   // a digit with a paint tool
    spaceDown,      // Space pressed: the temporary hand
    brushSmaller,   // [
    brushLarger,    // ]
    brushSofter,    // {
    brushHarder,    // }
    swapColours,    // x
    quickMask,      // q
    defaultColours, // d
    selectTool,     // a tool's key
};

struct KeyDecision {
    KeyAction action = KeyAction::passOn;
    // For brushOpacity: the digit over ten, with 0 giving 1.
    double opacity = 1;
    // For selectTool: the key, and whether to step to the next tool of it (Shift).
    std::string toolKey;
    bool next = false;

    bool operator==(const KeyDecision&) const = default;
};

// The canvas's key table, after the tool's own keyDown declined the key.
KeyDecision decide(const KeyPress& key, const KeyContext& context);

// The undo step Escape's deselection records.
inline constexpr const char* deselectTitle = "Deselect";

// One turn of the wheel or one trackpad scroll.
struct WheelInput {
    double dx = 0;
    double dy = 0;
    // Points from a trackpad; otherwise lines of a wheel.
    bool precise = false;
    // Ctrl or Alt held: zoom instead of pan.
    bool zoom = false;
    bool shift = false;
};

struct WheelResult {
    // Multiply the zoom by this about the pointer; none: pan instead.
    std::optional<double> zoomFactor;
    // Added to the pan offset, in unturned view points.
    ViewPoint panBy;
};

// Zoom per unit of vertical scrolling: trackpad points, and wheel lines.
inline constexpr double preciseZoomRate = 0.01;
inline constexpr double lineZoomRate = 0.18;
// View points a wheel line pans.
inline constexpr double lineStep = 16;

// What one scroll does to a view turned by angle degrees.
WheelResult wheel(const WheelInput& input, double angle);

// Counts presses into double and triple clicks: a press within the interval
// of the one before and near it counts one more, any other starts at 1.
class ClickCounter {
public:
    ClickCounter(int64_t intervalMs, double distance) : interval(intervalMs), reach(distance) {}
    // The click count of a press at a time in milliseconds and a point.
    int64_t press(int64_t timeMs, ViewPoint at);
    void reset() { last.reset(); }

private:
    struct Last {
        int64_t time;
        ViewPoint at;
        int64_t count;
    };
    int64_t interval;
    double reach;
    std::optional<Last> last;
};

// Which end of the pen touches the tablet: set when the eraser comes near,
// cleared by every proximity event that is not the eraser entering, and kept
// in step by each pen event's own pointer type.
class EraserTracker {
public:
    // A proximity event; true when the end in use changed.
    bool proximity(bool entering, bool eraser);
    // A pen event of this pointer type; true when the end in use changed.
    bool penEvent(bool eraser);
    bool eraserTip() const { return tip; }

private:
    bool tip = false;
};

} // namespace vintor::CanvasKeys
