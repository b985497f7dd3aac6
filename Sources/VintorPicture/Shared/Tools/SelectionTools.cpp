/*
 * Turns pointer gestures into selections of the document. In both tools the press fixes the mode,
 * moves only update the tool's own points and what the canvas previews, and the end of the gesture
 * builds a shape with Select and passes it to joinSelection with that mode. The marquee keeps two
 * corners and derives its box from them whenever it is asked; the lasso gathers a list of points.
 * The host is held weakly, so handlers lock it first and leave the document alone when it is gone.
 */
#include "VintorPicture/Shared/Tools/SelectionTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Document.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration selectionToolsRows{
    {Tools::marquee, "Rectangular Marquee", "rectangle.dashed", "M",
     "Drag to select.  Shift: add  \u00b7  Alt: subtract  \u00b7  while dragging, Shift: square, Alt: from the centre  \u00b7  drag inside a selection to move it",
     ToolSlots::marquee, 0, makeTool<MarqueeTool>},
    {Tools::ellipse, "Elliptical Marquee", "circle.dashed", "M",
     "Drag to select.  Shift: add  \u00b7  Alt: subtract  \u00b7  while dragging, Shift: square, Alt: from the centre  \u00b7  drag inside a selection to move it",
     ToolSlots::marquee, 1, makeTool<MarqueeTool>},
    {Tools::lasso, "Lasso", "lasso", "L",
     "Draw round what you want selected and let go.  Shift: add  \u00b7  Alt: subtract", ToolSlots::lasso, 0, makeTool<LassoTool>},
    {Tools::polyLasso, "Polygonal Lasso", "skew", "L",
     "Click from corner to corner; double-click or press Return to close.  Delete: take back the last corner  \u00b7  Esc: start over",
     ToolSlots::lasso, 1, makeTool<LassoTool>},
};

// The window's selection options, or the defaults for a host without them.
SelectOptions selectOptionsOf(ToolHost& host) {
    // Returned as a copy. The mode is taken at the press, but the other options are read again
    // when the shape is built, so a change made in between still counts.
    const SelectOptions* options = host.sharedSelectOptions();
    return options ? *options : SelectOptions{};
}

// The theme's blue, which marks where a click closes the polygon.
constexpr uint32_t closingMarkColour = 0xFF6F9CF2u;

} // namespace

// Marquee

MarqueeTool::MarqueeTool() : MarqueeTool(toolRow(Tools::marquee)) {}
MarqueeTool::MarqueeTool(const ToolEntry& row) : Tool(row), ellipse(row.tool() == Tools::ellipse) {}

ToolPoint MarqueeTool::pixelAt(const PointerInfo& info) const {
    const ToolPoint p = snapped(info.doc);
    return {std::round(p.x), std::round(p.y)};
}

// Letting a key go once unlocks its shaping role until the next press. Shift held from the press
// adds to the selection without squaring the box; released and pressed again, it squares it too.
void MarqueeTool::takeKeys(const PointerInfo& info) {
    shift = info.shift;
    option = info.option;
    if (!shift) constrainOk = true;
    if (!option) centreOk = true;
}

void MarqueeTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    mode = selectOptionsOf(*h).modeFor(info);
    start = now = pixelAt(info);
    shift = info.shift;
    option = info.option;
    constrainOk = !shift;
    centreOk = !option;
    const SelectionPtr& selection = h->document().selection;
    // The hit test uses the raw pointer position, not the snapped one, so snapping cannot move it
    // to another pixel. Pixels selected by less than 128 count as outside, and a press there
    // starts a box.
    moving = mode == SelectMode::new_ && selection &&
             selection->at(floorInt(info.doc.x), floorInt(info.doc.y)) >= 128;
    moveFrom = selection;
    dragging = true;
}

void MarqueeTool::move(const PointerInfo& info, bool) {
    if (!dragging) return;
    auto h = host.lock();
    if (!h) return;
    now = pixelAt(info);
    takeKeys(info);
    if (moving && moveFrom) {
        // Shifts the outline held since the press by the whole distance so far, so steps do not
        // add up: after moves to +3 and then +5 the preview sits at +5, not +8.
        SelectionPtr preview = Select::moved(moveFrom, toInt(now.x - start.x), toInt(now.y - start.y));
        // An empty preview, not none: none would show the document's selection.
        if (!preview) preview = std::make_shared<Selection>(moveFrom->w, moveFrom->h);
        h->setPreviewSelection(std::move(preview));
    }
    h->redrawCanvas();
}

// Worked example: from (10, 10) to (14, 7) the extent is 4 by -3. Plain, the box is 4 by 3 at (10,
// 7); with Shift it is 4 by 4 at (10, 6); with Shift and Alt it is 8 by 8 at (6, 6).
MarqueeTool::Box MarqueeTool::box() const {
    double ex = now.x - start.x, ey = now.y - start.y;
    // Shift squares the extent; Alt then centres whatever extent there is, so both together give a centred square.
    if (shift && constrainOk) {
        // The longer side wins and each axis keeps its direction. A zero extent counts as
        // positive, so a straight drag down by 5 still gives a 5 by 5 square, to the right.
        const double side = std::max(std::abs(ex), std::abs(ey));
        ex = ex < 0 ? -side : side;
        ey = ey < 0 ? -side : side;
    }
    if (option && centreOk) return {start.x - std::abs(ex), start.y - std::abs(ey), 2 * std::abs(ex), 2 * std::abs(ey)};
    return {std::min(start.x, start.x + ex), std::min(start.y, start.y + ey), std::abs(ex), std::abs(ey)};
}

void MarqueeTool::up(const PointerInfo&) {
    if (!dragging) return;
    // Cleared before the selection is set: that finishes every busy tool, and busy() reads this
    // flag.
    dragging = false;
    auto h = host.lock();
    if (!h) return;
    h->setPreviewSelection(nullptr);
    Document& d = h->document();
    if (moving) {
        // Measured to the last move's position, as the release's own is not read. A drag that
        // returns to its start therefore counts as a click.
        const int64_t dx = toInt(now.x - start.x), dy = toInt(now.y - start.y);
        // A click inside the selection lets it go.
        if (dx != 0 || dy != 0)
            h->setSelection(Select::moved(moveFrom, dx, dy), "Move Selection");
        else
            h->setSelection(nullptr, "Deselect");
    } else {
        const Box b = box();
        // Sides are whole numbers, so this rejects exactly the empty boxes. A purely horizontal
        // drag has height 0 and acts like a click, which in the add or subtract mode changes
        // nothing.
        if (b.w >= 1 && b.h >= 1) {
            const SelectOptions options = selectOptionsOf(*h);
            if (ellipse) {
                joinSelection(*h, options, Select::ellipse(d.width(), d.height(), b.x, b.y, b.w, b.h, options.antialias),
                              mode, "Elliptical Marquee");
            } else {
                const int64_t x = toInt(b.x), y = toInt(b.y);
                // The width is the difference of the converted edges, so the right edge lands
                // where the box ends: x 6 and width 8 give 14 - 6 = 8.
                const RectI r(x, y, toInt(b.x + b.w) - x, toInt(b.y + b.h) - y);
                joinSelection(*h, options, Select::rect(d.width(), d.height(), r), mode, "Rectangular Marquee");
            }
        } else if (mode == SelectMode::new_ && d.selection) {
            // A click, or a box without width or height, lets the selection go.
            h->setSelection(nullptr, "Deselect");
        }
    }
    moveFrom = nullptr;
    h->redrawCanvas();
}

// Without a drag under way there is no preview to take down, so the canvas is left alone.
void MarqueeTool::finish() {
    const bool was = dragging;
    dragging = false;
    moveFrom = nullptr;
    if (!was) return;
    if (auto h = host.lock()) {
        h->setPreviewSelection(nullptr);
        h->redrawCanvas();
    }
}

void MarqueeTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    // While the outline moves the canvas shows the preview's own ants.
    if (!dragging || moving) return;
    const Box b = box();
    const double scale = view.scale > 0 ? view.scale : 1;
    // A box under one screen point either way is not drawn. This also keeps the half-point inset
    // below from crossing the sides over: at exactly one point they meet.
    if (b.w * scale < 1 || b.h * scale < 1) return;
    if (ellipse) {
        drawOutline(overlay, OverlayShape::Kind::ellipse, {{b.x, b.y}, {b.x + b.w, b.y + b.h}});
        return;
    }
    // Half a point inside, so the line lies on the box's own pixels.
    const double in = 0.5 / scale;
    const double l = b.x + in, t = b.y + in, r = b.x + b.w - in, bottom = b.y + b.h - in;
    drawOutline(overlay, OverlayShape::Kind::polygon, {{l, t}, {r, t}, {r, bottom}, {l, bottom}});
}

// Lasso

LassoTool::LassoTool() : LassoTool(toolRow(Tools::lasso)) {}
LassoTool::LassoTool(const ToolEntry& row) : Tool(row), polygonal(row.tool() == Tools::polyLasso) {}

void LassoTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    if (!polygonal) {
        pts = {info.doc};
        mode = selectOptionsOf(*h).modeFor(info);
        drawing = true;
        return;
    }
    if (pts.empty()) mode = selectOptionsOf(*h).modeFor(info);
    // Closing needs three corners already set; before that, even a click on the first corner adds
    // another. In a double-click the first click adds its corner and the second closes without
    // adding one.
    if (pts.size() > 2) {
        // Compared in view points, so the first corner is equally easy to hit at any zoom.
        const ToolPoint first = h->toView(pts.front());
        if (info.clicks > 1 || std::hypot(info.view.x - first.x, info.view.y - first.y) < 8) {
            close();
            return;
        }
    }
    pts.push_back(info.doc);
    hover = info.doc;
    h->redrawCanvas();
}

void LassoTool::move(const PointerInfo& info, bool pressed) {
    hover = info.doc;
    auto h = host.lock();
    if (!polygonal && pressed && drawing && !pts.empty()) {
        // Points closer than 0.75 screen point to the last add nothing to the outline.
        const double zoom = h ? h->viewScale() : 1;
        // At zoom 2 the least step is 0.375 document pixels. The floor of 0.05 prevents a division
        // by zero and caps the step at 15 pixels.
        const double least = 0.75 / std::max(zoom, 0.05);
        const ToolPoint last = pts.back();
        // Sums the two axis distances instead of taking the straight line: at zoom 1 a step of
        // (0.5, 0.5) counts as 1 and is kept.
        if (std::abs(info.doc.x - last.x) + std::abs(info.doc.y - last.y) >= least) pts.push_back(info.doc);
    }
    if (h && (drawing || !pts.empty())) h->redrawCanvas();
}

void LassoTool::up(const PointerInfo&) {
    if (polygonal || !drawing) return;
    // Together with the emptied points this makes busy() false before close() sets the selection.
    drawing = false;
    close();
}

void LassoTool::close() {
    // Emptied first: setting the selection finishes every busy tool.
    std::vector<ToolPoint> outline;
    outline.swap(pts);
    auto h = host.lock();
    if (!h) return;
    Document& d = h->document();
    // Fewer than three points enclose nothing. A polygon closed that early with Return is dropped
    // and the selection stays as it was.
    if (outline.size() > 2) {
        const SelectOptions options = selectOptionsOf(*h);
        std::vector<Select::Point> points;
        points.reserve(outline.size());
        for (const ToolPoint& p : outline) points.emplace_back(p.x, p.y);
        joinSelection(*h, options, Select::polygon(d.width(), d.height(), points, options.antialias), mode,
                      polygonal ? "Polygonal Lasso" : "Lasso");
    } else if (!polygonal && mode == SelectMode::new_ && d.selection) {
        // A click with the lasso lets the selection go.
        h->setSelection(nullptr, "Deselect");
    }
    h->redrawCanvas();
}

bool LassoTool::keyDown(const ToolKey& key) {
    // With no corners collected the key is reported as unused, Esc and Delete included.
    if (!polygonal || pts.empty()) return false;
    using Code = ToolKey::Code;
    switch (key.code) {
    case Code::returnKey:
    case Code::enter: close(); break;
    case Code::backspace:
    // The check above guarantees a corner to remove. Taking back the only one ends the busy state,
    // and the next click chooses the mode afresh.
    case Code::forwardDelete: pts.pop_back(); break;
    // Starting over is no step.
    case Code::escape: pts.clear(); break;
    default: return false;
    }
    if (auto h = host.lock()) h->redrawCanvas();
    return true;
}

// Clearing the flag as well means that a pointer still held down adds no more points and its
// release closes nothing.
void LassoTool::finish() {
    pts.clear();
    drawing = false;
    if (auto h = host.lock()) h->redrawCanvas();
}

void LassoTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    if (pts.empty()) return;
    // Works on a copy, since the pointer's position is only a provisional corner and must not
    // enter the outline.
    std::vector<ToolPoint> path = pts;
    // Between clicks the last side follows the pointer over the canvas.
    if (polygonal) path.push_back(view.pointer.value_or(hover));
    drawOutline(overlay, OverlayShape::Kind::line, std::move(path));
    if (!polygonal) return;
    // An 8-point square on the first corner: a click there closes the outline.
    OverlayShape mark{OverlayShape::Kind::handles, {pts.front()}};
    mark.stroke = closingMarkColour;
    mark.width = 1.5;
    mark.handleSize = 8;
    overlay.shapes.push_back(std::move(mark));
}

// The options bar's items

// The rectangular marquee has no curved edges to smooth.
std::optional<std::vector<OptionItem>> MarqueeTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addSelectItems(list, true, ellipse, host);
    return list;
}

std::optional<std::vector<OptionItem>> LassoTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    // Smoothing is offered for both lassos, as freehand and slanted sides have edges to smooth.
    ToolOptions::addSelectItems(list, true, true, host);
    return list;
}

} // namespace vintor
