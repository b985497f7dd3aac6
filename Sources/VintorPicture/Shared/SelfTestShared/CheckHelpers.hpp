#pragma once

// The waits and small lookups the shared check scripts use again and again.
// They compute and never report: a wait that runs out just returns, and the
// script then judges whatever state there is. Main thread only.

#include "VintorEngine/Core/Bitmap.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vintor {
class CheckDriver;
class ToolHost;
class Document;
class Layer;
} // namespace vintor

namespace vintor::SharedChecks {

// Turns the current event loop for the given seconds, so queued main-thread
// work, timers and finished background jobs run. Tests may replace it; the
// waits below turn the loop only through it.
extern std::function<void(double seconds)> turnEventLoop;
// The waits measure their limits by clocks().waits, which tests may set.

// No wait outlasts the run, which its watchdog ends after 1200 s: a longer
// limit (an infinite one too) counts as this, one that is no number or below
// 0 as 0, so every wait ends.
inline constexpr double longestWait = 1200;

// Asks the condition (none never holds), then turns the event loop in 0.02 s
// slices until it holds or the time limit (seconds, by the clock) has passed.
// True when the condition held; the caller judges either way.
bool waitUntil(double seconds, const std::function<bool()>& condition);

// waitUntil for the scripts; the driver plays no part in the wait.
bool spinUntil(CheckDriver& driver, double seconds, const std::function<bool()>& condition);

// The retouch script's wait: like spinUntil in 0.05 s slices, but the time is
// counted by the slices taken, not measured, so a 5 s wait turns the loop at
// most 101 times however long each turn takes.
bool wait(double seconds, const std::function<bool()>& condition);

// The layer with this id anywhere in the tree, collapsed groups included; none
// when no layer has it.
std::shared_ptr<Layer> square(const Document& document, int64_t id);

// Read afresh through the window each time, so a window gone half way reads
// as nothing: its picture (null once gone), the undo title of its picture ("" once gone), and the pixel of
// the raster layer with this id in it (0 once the window or layer has gone).
Document* pictureIn(CheckDriver& driver, const std::weak_ptr<ToolHost>& window);
std::string undoTitleIn(CheckDriver& driver, const std::weak_ptr<ToolHost>& window);
uint32_t layerPixel(CheckDriver& driver, const std::weak_ptr<ToolHost>& window, int64_t layerId, int64_t x, int64_t y);

// The 400 x 300 layered fixture in a window of its own, with its active
// square's id. None when a script cannot go on: a window that does not come
// fails the check of that text; one with no active layer is closed.
struct ShownSquare {
    std::weak_ptr<ToolHost> window;
    int64_t squareId = 0;
};
std::optional<ShownSquare> showLayered(CheckDriver& driver, const std::string& failedText = "a picture opens in a window");

// The main menus' titles in their order, led by the program's own menu, as
// the menu data holds them.
const std::vector<std::string>& menuOrder();

// The pixels of the sheet's row that anything was drawn on (alpha not 0); -1
// when there is no sheet or the row lies outside it.
int64_t drawn(const Bitmap32* sheet, int64_t row);

} // namespace vintor::SharedChecks
