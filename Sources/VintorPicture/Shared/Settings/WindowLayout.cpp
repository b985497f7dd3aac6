/*
 * Works out where the parts of the picture window go, what its status text says, where the next
 * window opens and what the about text reads. The functions keep no state, so equal input gives
 * equal output. compute() takes the option and status bars off the height, the toolbox and the
 * panel column off the width, and shares the rest among rulers, canvas and timeline. Hidden parts
 * still get a rectangle, with the last field set.
 */
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vintor {

namespace WindowLayout {

namespace {

// The inspector's height: only in a tall enough column; the colour tab
// shrinks to make room for an adjustment editor below it.
double inspectorHeight(const LayoutInput& in, double available, bool shrinkForEditor = true) {
    // Written as a negated comparison so that a NaN height also gives 0.
    if (!in.showLayers || !in.showInspector || !(available > 560)) return 0;
    if (in.inspectorTab != 0) return 212;
    const bool editor = shrinkForEditor && in.propertiesShowsAdjustment && in.propertiesEditorHeight + 44 > 0;
    // At 700 high without an editor x is 210, capped to 112, giving 212 like the other tabs. With
    // an editor x is 80, giving 180. At x = 32 both branches give 132, so there is no jump.
    const double x = available + (editor ? -620 : -490);
    return x <= 32 ? 132 : 100 + std::min(x, 112.0);
}

} // namespace

LayoutResult compute(const LayoutInput& in) {
    const double W = in.width;
    const double H = in.height;
    const double P = in.showLayers ? panelWidth : 0;
    const double B = in.showOptions ? optionsHeight : 0;
    const double A = H - B - statusHeight;
    const int64_t columns = in.columnsForHeight ? in.columnsForHeight(A) : 1;
    const double T = columns == 2 ? 70 : 40;

    LayoutResult r;
    r.optionsBar = {0, 0, W, B, !in.showOptions};
    r.statusBar = {0, H - statusHeight, W, statusHeight, false};
    r.toolbox = {0, B, T, A, false};

    const double I = inspectorHeight(in, A);
    r.inspector = {W - P, B, P, I, I <= 0};

    double Q = 0;
    if (in.showLayers) {
        const double wanted = in.propertiesShowsAdjustment ? in.propertiesEditorHeight + 44 : 0;
        // Never below 0: a hidden panel must not pull the layers panel up
        // over the inspector. The layers keep rows enough to work with, and
        // what the colour square gives up for the editor goes to their list.
        const double unshrunk = std::max(I, inspectorHeight(in, A, false));
        Q = std::max(0.0, std::min({0.55 * (A - I), wanted, A - unshrunk - layersKept}));
    }
    r.properties = {W - P, B + I, P, Q, Q <= 0};
    // Takes what the two panels above leave, so the three heights add up to A.
    r.layers = {W - P, B + I + Q, P, A - I - Q, !in.showLayers};

    const double R = in.rulers ? rulerThickness : 0;
    // Leaves the canvas 120 where there is room: with A = 500, no rulers and 450 wanted, the
    // timeline gets 380.
    const double L = in.timelineShown ? std::min(in.timelineWanted, std::max(0.0, A - R - 120)) : 0;
    const double U = std::max(10.0, W - T - P - R);
    const double V = std::max(10.0, A - R - L);

    r.rulerCorner = {T, B, R, R, R == 0};
    r.topRuler = {T + R, B, U, R, R == 0};
    r.leftRuler = {T, B + R, R, V, R == 0};
    r.canvas = {T + R, B + R, U, V, false};
    r.timeline = {T, B + R + V, std::max(10.0, W - T - P), L, !(L > 0)};
    return r;
}

std::string infoText(std::optional<std::pair<double, double>> pointer, double zoom, int64_t width, int64_t height) {
    std::vector<std::string> parts;
    if (pointer) {
        const auto [x, y] = *pointer;
        if (x >= 0 && y >= 0 && x < double(width) && y < double(height))
            parts.push_back(decimal(toInt(x)) + ", " + decimal(toInt(y)));
    }
    const double z = zoom * 100;
    // Chosen before rounding: a zoom of 0.5 shows "50%", 0.0333 shows "3.3%" and 0.0996 shows
    // "10.0%".
    if (z >= 10) {
        parts.push_back(decimal(toInt(std::round(z))) + "%");
    } else {
        // One decimal as "%.1f" would give it, but never with the locale's comma.
        const std::string text = fixedDecimals(z, 1);
        parts.push_back((text.empty() ? std::string("0.0") : text) + "%");
    }
    parts.push_back(decimal(width) + " \u00D7 " + decimal(height) + " px");

    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += "     ";
        joined += parts[i];
    }
    return joined;
}

} // namespace WindowLayout

namespace WindowPlacement {

Box cascade(const std::optional<Box>& last, int w, int h, const Box& area, int step) {
    // Summed in 64 bits, so an area near the int limits cannot overflow.
    const int64_t right = int64_t(area.x) + area.w;
    const int64_t bottom = int64_t(area.y) + area.h;
    if (!last) {
        // A window wider than the area has no spare room and starts at the area's edge.
        const int spareX = std::max(0, int((int64_t(area.w) - w) / 2));
        const int spareY = std::max(0, int((int64_t(area.h) - h) / 2));
        return {area.x + spareX, area.y + spareY, w, h};
    }
    const int64_t x = int64_t(last->x) + step;
    const int64_t y = int64_t(last->y) + step;
    // In an area 1000 wide from 0, a window 600 wide last at 390 with a step of 20 would end at
    // 1010, so the cascade starts again at the corner.
    if (x < area.x || y < area.y || x + w > right || y + h > bottom) return {area.x, area.y, w, h};
    return {int(x), int(y), w, h};
}

} // namespace WindowPlacement

namespace AboutText {

const char* const copyright = "\u00A9 2026 Vintorcraft. All rights reserved.";

std::vector<std::string> lines(const std::string& version, const std::string& build) {
    return {"Vintorcraft Picture", "Version " + version + " (" + build + ")", "", copyright};
}

} // namespace AboutText

} // namespace vintor
