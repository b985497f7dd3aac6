/*
 * Turns pointer drags, clicks and option controls into pan, zoom and angle changes of the canvas
 * view. The tools read the view state through a weakly held host and request changes from that
 * host, so without one they do nothing to the view. A press records the starting state, and later
 * moves are computed from that record instead of being added up, which keeps rounding from
 * accumulating. The press must therefore come before the moves. The options bar's buttons and
 * angle field act through the same host calls.
 */
#include "VintorPicture/Shared/Tools/ViewTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include <QMetaObject>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration viewToolsRows{
    {Tools::hand, "Hand", "hand.raised", "H",
     "Drag to move the picture.  Hold Space with any tool to do the same  \u00b7  two fingers on a trackpad scroll it",
     ToolSlots::hand, 0, makeTool<HandTool>},
    {Tools::rotateView, "Rotate View", "rotate.right", "R",
     "Drag to turn the view (the picture itself does not change).  Shift: steps of 15\u00b0  \u00b7  Esc or double-click: upright again",
     ToolSlots::hand, 1, makeTool<RotateViewTool>},
    {Tools::zoom, "Zoom", "magnifyingglass", "Z",
     "Click to zoom in, Alt-click to zoom out, or drag right and left.  Pinch on a trackpad, or Ctrl+plus and Ctrl+minus",
     ToolSlots::zoom, 0, makeTool<ZoomTool>},
};

// A zoom drag starts once the pointer has gone this far across the screen.
constexpr double zoomDragStart = 4;
// Points across the screen that double the zoom.
constexpr double pointsPerDoubling = 120;
// Shift turns the view in steps of this many degrees.
constexpr double turnStep = 15;

// An unturned view point where the user sees it on screen.
ToolPoint onScreen(const ViewState& view, ToolPoint p) {
    const ViewPoint t = view.toDisplay({p.x, p.y});
    return {t.x, t.y};
}

} // namespace

// Hand

void HandTool::down(const PointerInfo& info) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    start = info.view;
    // The pan is kept from the press because move() sets it outright: with a pan of (10, 0), a
    // press at (100, 50) and the pointer now at (130, 60), the new pan is (40, 10).
    startPan = view ? ToolPoint{view->pan.x, view->pan.y} : ToolPoint{};
}

void HandTool::move(const PointerInfo& info, bool pressed) {
    const auto h = host.lock();
    // start is empty unless a press is under way, so a move without one cannot shift the picture.
    if (!h || !pressed || !start) return;
    // The picture follows the pointer one to one.
    h->setCanvasPan({startPan.x + info.view.x - start->x, startPan.y + info.view.y - start->y});
}

void HandTool::up(const PointerInfo&) {
    start.reset();
    if (const auto h = host.lock()) h->refreshCanvasCursor();
}

// Zoom

void ZoomTool::down(const PointerInfo& info) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    from = info.view;
    // The zoom at the press is the base for the whole drag; 1 stands in when there is no view.
    zoom0 = view ? view->zoom : 1;
    dragged = false;
}

void ZoomTool::move(const PointerInfo& info, bool pressed) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    if (!view || !pressed) return;
    // Measured across the screen, as the user sees it, whatever the turn.
    const double dx = onScreen(*view, info.view).x - onScreen(*view, from).x;
    // Once a drag has begun it stays one, even if the pointer comes back within 4 points.
    // Returning to the start then restores the first zoom and is not taken for a click on release.
    if (std::fabs(dx) < zoomDragStart && !dragged) return;
    dragged = true;
    // The zoom is exponential, so equal distances give equal ratios: 120 points right doubles the
    // zoom of the press and 120 left halves it. The pressed point is the anchor throughout.
    h->setCanvasZoom(zoom0 * std::exp2(dx / pointsPerDoubling), from);
}

void ZoomTool::up(const PointerInfo& info) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    if (view && !dragged) {
        // A press that never became a drag is a click and moves to the neighbouring zoom stop,
        // anchored where the button went down.
        const double zoom = info.option ? ViewMaths::stopBelow(view->zoom) : ViewMaths::stopAbove(view->zoom);
        h->setCanvasZoom(zoom, from);
    }
    dragged = false;
}

// Rotate view

void RotateViewTool::down(const PointerInfo& info) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    if (!view) return;
    if (info.clicks >= 2) {
        h->rotateCanvas(0);
        return;
    }
    // The start is kept in on-screen points, since the angle about the view's centre is measured
    // as the user sees it.
    from = onScreen(*view, info.view);
    angle0 = view->angle;
    turning = true;
}

void RotateViewTool::move(const PointerInfo& info, bool pressed) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    if (!view || !pressed || !turning) return;
    const ToolPoint p = onScreen(*view, info.view);
    const ViewPoint c = view->centre();
    // The turn is the difference of two directions from the centre and is not wrapped: going from
    // 170 to -170 degrees gives -340, which is the same direction as 20.
    const double turn = std::atan2(p.y - c.y, p.x - c.x) - std::atan2(from.y - c.y, from.x - c.x);
    // In the hundredths the view keeps, so a half step is not lost to rounding noise.
    double angle = std::round((angle0 + turn * 180 / std::numbers::pi) * 100) / 100;
    // Shift rounds the resulting angle, not the amount turned, so the view lands on multiples of
    // 15: a start of 7 and a turn of 20 make 27, which becomes 30.
    if (info.shift) angle = std::round(angle / turnStep) * turnStep;
    h->rotateCanvas(angle);
}

void RotateViewTool::viewChanged() {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    // The field is reached by the method name "show" with a double, looked up at run time, so
    // renaming it in the control would not be caught when compiling. Before the bar has made the
    // field, or after it is gone, there is nothing to update.
    if (!view || !angleField) return;
    // In place: a rebuild would drop a drag on the field itself.
    QMetaObject::invokeMethod(angleField.data(), "show", Q_ARG(double, view->angle));
}

void RotateViewTool::barControlMade(const std::string& itemId, QObject* control) {
    // The id must match the slider's in addRotateViewItems, or viewChanged() has no field to
    // update.
    if (itemId == "rotateview.angle") angleField = control;
}

bool RotateViewTool::keyDown(const ToolKey& key) {
    const auto h = host.lock();
    const ViewState* view = h ? h->canvasView() : nullptr;
    // Escape sets a turned view upright; an upright view passes it on.
    if (!view || key.code != ToolKey::Code::escape || view->angle == 0) return false;
    h->rotateCanvas(0);
    return true;
}

// The options bar's items

namespace ToolOptions {

namespace {

// The callbacks hold the host weakly and lock it at each call, so a bar that outlives its host
// shows 0 and its controls do nothing.
void addRotateViewItems(std::vector<OptionItem>& list, const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("rotateview.angle", "Rotation angle",
                        OptionItem::Slider{-180, 180, false, degrees,
                                           [host] {
                                               auto h = host.lock();
                                               const ViewState* view = h ? h->canvasView() : nullptr;
                                               return view ? view->angle : 0.0;
                                           },
                                           [host](double v) {
                                               if (auto h = host.lock()) h->rotateCanvas(static_cast<double>(wholeValue(v)));
                                           }},
                        140));
    list.push_back(item("rotateview.reset", "Reset View", OptionItem::Button{[host] {
                            if (auto h = host.lock()) h->rotateCanvas(0);
                        }},
                        90, "Upright again (Esc)"));
}

// A zoom without an anchor keeps the middle of the view in place.
void zoomAtCentre(ToolHost& h, double zoom) {
    const ViewState* view = h.canvasView();
    if (!view) return;
    const ViewPoint c = view->centre();
    h.setCanvasZoom(zoom, ToolPoint{c.x, c.y});
}

// The fit and actual-size ids start with the tool's own id, which keeps the Hand and Zoom bars'
// items apart. Only the Zoom tool asks for the zoom-in icon.
void addZoomItems(std::vector<OptionItem>& list, const Tool& tool, bool zoomIn, const std::weak_ptr<ToolHost>& host) {
    if (zoomIn)
        list.push_back(keyedTip(item("zoom.in", "Zoom in", OptionItem::Icon{"plus.magnifyingglass", [host] {
                                         if (auto h = host.lock())
                                             if (const ViewState* view = h->canvasView())
                                                 zoomAtCentre(*h, ViewMaths::stopAbove(view->zoom));
                                     }}),
                                Cmd::zoomIn));
    list.push_back(keyedTip(
        item(tool.id + ".fit", "Fit Screen", OptionItem::Button{runner(host, Cmd::zoomToFit)}, 90, "Fit on Screen"),
        Cmd::zoomToFit));
    list.push_back(keyedTip(item(tool.id + ".actual", "100%", OptionItem::Button{[host] {
                                     if (auto h = host.lock()) zoomAtCentre(*h, 1);
                                 }},
                                 90, "100%"),
                            Cmd::zoomActual));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> ZoomTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addZoomItems(list, *this, true, host);
    return ToolOptions::hinted(std::move(list), *this);
}

std::optional<std::vector<OptionItem>> HandTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addZoomItems(list, *this, false, host);
    return ToolOptions::hinted(std::move(list), *this);
}

// These items are returned as they are, without the hinted() step the other two tools' lists go
// through.
std::optional<std::vector<OptionItem>> RotateViewTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addRotateViewItems(list, host);
    return list;
}

} // namespace vintor
