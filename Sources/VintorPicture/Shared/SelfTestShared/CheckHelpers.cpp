/*
 * Lets check scripts poll a condition while the event loop keeps running, and look up layers,
 * pixels and undo titles in a window that may vanish meanwhile. Both waits turn the loop through
 * the replaceable turnEventLoop; one measures its limit by the clock, the other by counting
 * slices. The lookups build on one another: a window leads to its model, then its document, then a
 * layer found by id, and a missing link gives a null, empty, zero or false result instead of a
 * crash.
 */
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"

#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedFixtures.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Settings/Clocks.hpp"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace vintor::SharedChecks {

namespace {

// A whole slice, not "until the queue is empty": work that a timer starts
// later in the slice must get its turn too.
void turnFor(double seconds) {
    QEventLoop loop;
    // The local loop is the timer's receiver, so the quit call cannot outlive it. Seconds are
    // rounded to whole milliseconds: 0.02 becomes 20.
    QTimer::singleShot(std::chrono::milliseconds(std::lround(seconds * 1000)), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

// A limit every wait can reach.
double boundedLimit(double seconds) { return seconds > 0 ? std::min(seconds, longestWait) : 0; }

} // namespace

std::function<void(double seconds)> turnEventLoop = turnFor;

bool waitUntil(double seconds, const std::function<bool()>& condition) {
    using Clock = std::chrono::steady_clock;
    // The limit is bounded before the cast because an infinite number of seconds would not fit the
    // clock's integer ticks.
    const Clock::time_point deadline =
        clocks().waitsNow() +
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(boundedLimit(seconds)));
    // Asked before the deadline is looked at, so a limit of 0 still asks once and a condition met
    // during the last slice counts.
    while (!(condition && condition())) {
        if (clocks().waitsNow() >= deadline) return false;
        turnEventLoop(0.02);
    }
    return true;
}

bool spinUntil(CheckDriver&, double seconds, const std::function<bool()>& condition) {
    return waitUntil(seconds, condition);
}

bool wait(double seconds, const std::function<bool()>& condition) {
    const double limit = boundedLimit(seconds);
    double waited = 0;
    while (!(condition && condition())) {
        // Rounding in the repeated sum of 0.05 can leave it just short of the limit, which costs
        // one extra slice.
        if (!(limit > waited)) return false;
        turnEventLoop(0.05);
        waited += 0.05;
    }
    return true;
}

std::shared_ptr<Layer> square(const Document& document, int64_t id) {
    for (const auto& entry : document.walk(true))
        if (entry.layer->id == id) return entry.layer;
    return nullptr;
}

std::optional<ShownSquare> showLayered(CheckDriver& driver, const std::string& failedText) {
    const CheckWindow window = driver.show(layered(400, 300));
    PictureWindowModel* shown = driver.model(window);
    if (!shown) {
        SelfTest::check(false, failedText);
        return std::nullopt;
    }
    if (!shown->doc().active) {
        driver.close(window);
        return std::nullopt;
    }
    return ShownSquare{window, shown->doc().active->id};
}

const std::vector<std::string>& menuOrder() {
    static const std::vector<std::string> titles = {VintorFile::appName, "File", "Edit", "Image", "Layer",
                                                    "Select", "Filter", "View", "Window", "Help"};
    return titles;
}

int64_t drawn(const Bitmap32* sheet, int64_t row) {
    if (!sheet || row < 0 || row >= sheet->h) return -1;
    int64_t count = 0;
    // Alpha is the top byte, so a value above 0x00FFFFFF has alpha of at least 1: 0x01000000
    // counts, 0x00FFFFFF does not.
    for (const uint32_t* p = sheet->row(row); p < sheet->row(row) + sheet->w; ++p) count += *p > 0x00FFFFFFu;
    return count;
}

Document* pictureIn(CheckDriver& driver, const std::weak_ptr<ToolHost>& window) {
    PictureWindowModel* m = driver.model(window);
    // The pointer is borrowed from the window's model, so ask again after turning the event loop
    // instead of keeping it.
    return m ? &m->doc() : nullptr;
}

std::string undoTitleIn(CheckDriver& driver, const std::weak_ptr<ToolHost>& window) {
    Document* picture = pictureIn(driver, window);
    return picture ? picture->history().undoTitle() : std::string();
}

uint32_t layerPixel(CheckDriver& driver, const std::weak_ptr<ToolHost>& window, int64_t layerId, int64_t x, int64_t y) {
    PictureWindowModel* m = driver.model(window);
    const auto layer = m ? square(m->doc(), layerId) : nullptr;
    // The kind must be tested before the static cast below. A result of 0 is also what a clear
    // pixel gives, so it does not prove that the layer is gone.
    if (!layer || layer->kind() != LayerKind::raster) return 0;
    return std::static_pointer_cast<RasterLayer>(layer)->pixels->get(x, y);
}

} // namespace vintor::SharedChecks
