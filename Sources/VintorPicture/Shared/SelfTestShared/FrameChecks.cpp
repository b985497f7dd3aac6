// The Frame tool in a real window: a drag makes an empty frame layer masked
// to its box in one step that Undo takes back, Shift with the ellipse makes a
// circle, a tiny drag makes nothing, and the options as data.

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckDriver.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/SelfTestShared/CheckHelpers.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"
#include "VintorPicture/Shared/Tools/MoveTool.hpp"

#include <cmath>

namespace vintor::SharedChecks {

namespace {

// The active layer's frame when it is a raster layer with one.
const FrameSpec* activeFrame(const Document& doc) {
    // The returned pointer is borrowed from the layer, so use it before the next undo or drag can
    // replace that layer.
    const auto* raster = as<RasterLayer>(doc.active.get());
    return raster && raster->frame ? raster->frame.get() : nullptr;
}

int64_t frameLayerCount(const Document& doc) { return int64_t(doc.walk(true).size()); }
int64_t frameStepCount(Document& doc) { return int64_t(doc.history().stateList().size()); }

} // namespace

// Compares position and size separately, each with a tolerance of one pixel, inclusive, to allow
// for rounding in the drag.
bool frameNear(const FrameSpec& frame, double x, double y, double w, double h) {
    return std::fabs(frame.x - x) <= 1 && std::fabs(frame.y - y) <= 1 && std::fabs(frame.w - w) <= 1 &&
           std::fabs(frame.h - h) <= 1;
}

// The width limit belongs to the Shift drag in the script below, which spans 100 by 40. The circle
// must take the longer side, so 99 or more passes and a circle 40 wide does not.
bool circleFrame(const FrameSpec& frame) {
    return frame.ellipse && std::fabs(frame.w - frame.h) <= 1 && frame.w >= 99;
}

void frames(CheckDriver& driver) {
    SelfTest::section("Shared code: the Frame tool (the same checks on every edition)");
    const std::optional<ShownSquare> shown = showLayered(driver, "a picture for the Frame tool opens");
    if (!shown) return;
    const CheckWindow& window = shown->window;
    driver.selectTool(window, Tools::frame);
    std::shared_ptr<FrameTool> tool;
    // The window is locked just for this lookup. If it or the tool is missing, tool stays null,
    // and the "made" and "options" results then come out false.
    if (auto host = window.lock()) tool = toolOf<FrameTool>(*host, Tools::frame);
    if (tool) tool->ellipse = false;
    // Looks the picture up again at each use, so a window that has gone reads as null instead of
    // leaving a stale pointer.
    const auto doc = [&]() { return pictureIn(driver, window); };
    const int64_t kept = doc() ? frameLayerCount(*doc()) : -1;

    // From (40, 30) to (140, 100) the box is 100 by 70, with its centre at (90, 65).
    driver.drag(window, {40, 30}, {140, 100}, 0);
    bool made = false;
    if (Document* d = doc()) {
        const FrameSpec* f = activeFrame(*d);
        const Layer* layer = d->active.get();
        // The test of f must stay first: a frame exists only if there is an active layer, which
        // makes the later uses of layer valid. The mask is read once at the box's centre, where it
        // must be white, and once outside at (20, 20), where it must not be.
        made = f && !f->ellipse && frameNear(*f, 40, 30, 100, 70) && layer->name.starts_with("Frame") &&
               layer->mask && layer->mask->get(90, 65) == 0xFFFFFFFFu && layer->mask->get(20, 20) != 0xFFFFFFFFu &&
               d->history().undoTitle() == "Frame" && frameLayerCount(*d) == kept + 1 && tool && !tool->making;
    }

    driver.perform(window, Cmd::undoStep);
    const bool undone = doc() && frameLayerCount(*doc()) == kept;

    if (tool) tool->ellipse = true;
    driver.drag(window, {200, 40}, {300, 80}, KeyCombo::shiftFlag);
    bool circle = false;
    if (Document* d = doc()) {
        const FrameSpec* f = activeFrame(*d);
        circle = f && circleFrame(*f) && d->history().undoTitle() == "Frame";
    }

    driver.perform(window, Cmd::undoStep);
    // Counted after the circle is undone, so the comparison below covers the tiny drag alone.
    const int64_t steps = doc() ? frameStepCount(*doc()) : -1;
    // Half a pixel each way: neither a layer nor a history state may be added.
    driver.drag(window, {60, 60}, {60.5, 60.5}, 0);
    const bool tiny = doc() && frameLayerCount(*doc()) == kept && frameStepCount(*doc()) == steps;

    const std::vector<std::string> expected = {"Frame", "(choice)", "Place a Picture in the Frame\u2026",
                                               tool ? tool->hint : std::string()};
    // Missing options become an empty list, which cannot equal the four expected entries. The tool
    // is tested first, so the empty hint used for a null tool is never compared.
    const bool options =
        tool && optionsSummary(ToolOptions::items(tool, window).value_or(std::vector<OptionItem>{})) == expected;

    SelfTest::check(made && undone && circle && tiny && options,
                    "the Frame tool: a drag makes a frame, an empty layer named Frame whose mask is its shape, one "
                    "step, undone; Shift with the ellipse a circle; a tiny drag none; its options as data (" +
                        SelfTest::list(std::vector<bool>{made, undone, circle, tiny, options}) + ")");

    // Puts the tool back to the rectangle shape and selects Move, so the ellipse setting is not
    // left behind.
    if (tool) tool->ellipse = false;
    driver.selectTool(window, Tools::move);
    driver.close(window);
}

} // namespace vintor::SharedChecks
