#pragma once

// The arithmetic of the document window: where the root view puts each of
// its views, and the status bar's info text. No widgets here, so the rules
// can be checked without a window.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

// What the layout needs to know of the window and its views.
struct LayoutInput {
    double width = 0;
    double height = 0;
    bool showLayers = true;
    bool showOptions = true;
    bool showInspector = true;
    // The toolbox's column count for a height; unset counts as one column.
    std::function<int64_t(double)> columnsForHeight;
    // The inspector's shown tab; 0 is the colour tab.
    int64_t inspectorTab = 2;
    bool propertiesShowsAdjustment = false;
    double propertiesEditorHeight = 0;
    bool rulers = true;
    bool timelineShown = false;
    double timelineWanted = 0;
};

// A view's place in the root view (y grows downward) and whether it is hidden.
struct Frame {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool hidden = false;
};

struct LayoutResult {
    Frame optionsBar, statusBar, toolbox, inspector, properties, layers, rulerCorner, topRuler, leftRuler, canvas,
        timeline;
};

namespace WindowLayout {

constexpr double panelWidth = 270;
constexpr double optionsHeight = 40;
constexpr double statusHeight = 24;
constexpr double rulerThickness = 18;

// The layers panel: its tabs, filter bar and layer controls above the list,
// its command bar below, and a layer row with the gap under it.
constexpr double layersAboveList = 140;
constexpr double layersBelowList = 32;
constexpr double layerRowPitch = 41;
// The Properties panel never takes the layers panel below this many rows of
// its list; its editor scrolls instead.
constexpr double layerRowsKept = 4;
constexpr double layersKept = layersAboveList + layersBelowList + layerRowsKept * layerRowPitch;

LayoutResult compute(const LayoutInput& input);

// The status bar's info text: the pointer's pixel when it is inside the
// picture, the zoom in percent and the picture's size.
std::string infoText(std::optional<std::pair<double, double>> pointer, double zoom, int64_t width, int64_t height);

} // namespace WindowLayout

namespace WindowPlacement {

// How far right and down a new picture window goes from the last one: about
// a title bar's height, so each window's title stays in sight.
constexpr int cascadeStep = 30;

// A window's frame or a screen's available area in the screen's points, y
// growing downward.
struct Box {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const Box&) const = default;
};

// The frame of a new picture window w x h: centred in the area when no
// picture window is open (last is none), else one step right and down from
// the frame of the last one still open; back at the area's top-left corner
// when that would put any of it outside the area. A frame larger than the
// area starts at the area's top-left corner.
Box cascade(const std::optional<Box>& last, int w, int h, const Box& area, int step = cascadeStep);

} // namespace WindowPlacement

namespace AboutText {

// The product's one-line copyright notice.
extern const char* const copyright;

// The About box as four lines: name, version with build, a blank, copyright.
std::vector<std::string> lines(const std::string& version, const std::string& build);

} // namespace AboutText

} // namespace vintor
