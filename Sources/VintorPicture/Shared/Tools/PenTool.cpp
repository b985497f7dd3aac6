/*
 * Draws and edits the document's work path with two tools that keep their state in opposite ways.
 * The Pen works on its own copy: down picks what the press does and records the node, move changes
 * the copy, and up stores it and commits one step. That copy and the figure in progress live on
 * from press to press while a figure is being drawn. The Curvature Pen keeps just the index of its
 * figure: down reloads the path, changes it, works out the handles again, stores and commits at
 * once. The option buttons reload the Pen's path and run a path command on it.
 */
#include "VintorPicture/Shared/Tools/PenTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorPicture/Shared/Tools/PathCommands.hpp"
#include "VintorPicture/Shared/Tools/PathOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration penToolRows{
    {Tools::pen, "Pen", "pencil.tip.crop.circle", "P",
     "Click to start a path.  Ctrl-drag: move points and handles  \u00b7  Alt-click a point: corner or curve  \u00b7  then Selection, Fill, Stroke or Shape",
     ToolSlots::pen, 0, makeTool<PenTool>},
    {Tools::curvaturePen, "Curvature Pen", "scribble.variable", "P",
     "Click to start a path that curves through the points you click.", ToolSlots::pen, 1, makeTool<CurvaturePenTool>},
};

PathPoint penPoint(ToolPoint p) { return {p.x, p.y}; }

double penLength(double x, double y) { return std::hypot(x, y); }

// A handle drag shorter than this leaves the point a corner.
constexpr double penRetractBelow = 1.5;

bool penDeleteKey(const ToolKey& key) {
    return key.code == ToolKey::Code::backspace || key.code == ToolKey::Code::forwardDelete;
}

bool penFinishKey(const ToolKey& key) {
    return key.code == ToolKey::Code::returnKey || key.code == ToolKey::Code::enter ||
           key.code == ToolKey::Code::escape;
}

} // namespace

// Pen

const char* const PenTool::drawingHint = "Click for a corner, drag for a curve; click the first point to close.  "
                                         "Return or Esc: finish  \u00b7  Delete: take back the last point";

PenTool::PenTool() : PenTool(toolRow(Tools::pen)) {}
PenTool::PenTool(const ToolEntry& row) : Tool(row) {}

std::string PenTool::currentHint() const { return drawing ? drawingHint : hint; }

void PenTool::showHint() const {
    if (auto h = host.lock()) h->showHint(currentHint());
}

void PenTool::redraw() const {
    if (auto h = host.lock()) h->redrawCanvas();
}

void PenTool::activate() {
    load();
    redraw();
}

// Replaces the whole path, so the pointers into the old one must go with it. The figure in
// progress is recognised by pointer identity, and a pointer kept from before would match no figure
// of the new path.
void PenTool::load() {
    path = loadPath();
    drawing = nullptr;
    node = nullptr;
    drag = Drag::none;
    action.clear();
}

void PenTool::store() {
    if (Document* d = doc()) PathOverlay::store(*d, path);
}

std::optional<PenTool::Hit> PenTool::hitTest(ToolPoint view) const {
    auto h = host.lock();
    if (!h) return std::nullopt;
    // Handles of every node come first, so a handle over an anchor wins.
    for (const PathFigurePtr& figure : path.figures)
        for (size_t k = 0; k < figure->nodes.size(); ++k) {
            const PathNode& n = *figure->nodes[k];
            // A handle lying on its own anchor counts as absent and is skipped, otherwise a corner
            // point could never be hit as a node. The outgoing handle is tested first and so wins
            // where both are in reach. Distances are in view points, which keeps the reach the
            // same at any zoom.
            if (n.handleOut != n.p && PathOverlay::viewDistance(*h, n.handleOut, view) < PathOverlay::handleReach)
                return Hit{figure, int64_t(k), Part::handleOut};
            if (n.handleIn != n.p && PathOverlay::viewDistance(*h, n.handleIn, view) < PathOverlay::handleReach)
                return Hit{figure, int64_t(k), Part::handleIn};
        }
    for (const PathFigurePtr& figure : path.figures)
        for (size_t k = 0; k < figure->nodes.size(); ++k)
            if (PathOverlay::viewDistance(*h, figure->nodes[k]->p, view) < PathOverlay::anchorReach)
                return Hit{figure, int64_t(k), Part::node};
    return std::nullopt;
}

PathPoint PenTool::constrain(ToolPoint doc, const PointerInfo& info) const {
    // Shift needs a last point to measure from, so the first point of a figure is snapped even
    // with Shift down.
    if (info.shift && drawing && !drawing->nodes.empty()) {
        const PathPoint last = drawing->nodes.back()->p;
        const double dx = doc.x - last.x, dy = doc.y - last.y;
        const double r = penLength(dx, dy);
        const double step = std::numbers::pi / 4;
        // std::round takes halves away from zero.
        const double k = std::round(std::atan2(dy, dx) / step);
        return {last.x + r * std::cos(k * step), last.y + r * std::sin(k * step)};
    }
    return penPoint(snapped(doc));
}

// Records the node as it is at this moment, so callers that reset its handles must do so first.
// The move and handle drags work from these values and the pointer's start. The title is kept
// until up commits it.
void PenTool::startPress(const PathNodePtr& pressed, Part pressedPart, Drag kind, PathPoint at, std::string title) {
    node = pressed;
    part = pressedPart;
    drag = kind;
    from = at;
    p0 = pressed->p;
    in0 = pressed->handleIn;
    out0 = pressed->handleOut;
    action = std::move(title);
}

void PenTool::down(const PointerInfo& info) {
    if (host.expired()) return;
    // A figure in progress lives in the tool's copy, and loading would end it, so the path is
    // loaded just for a press that starts from idle. That also picks up what other tools or an
    // undo changed.
    if (!drawing) load();
    const std::optional<Hit> hit = hitTest(info.view);
    independent = false;
    // Taken without snapping, since a drag of an existing point or handle uses differences from
    // this place.
    const PathPoint at = penPoint(info.doc);

    if (info.command && hit) {
        const PathNodePtr& pressed = hit->figure->nodes[size_t(hit->index)];
        const bool anchor = hit->part == Part::node;
        startPress(pressed, hit->part, anchor ? Drag::move : Drag::handle, at, anchor ? "Move Point" : "Move Handle");
        return;
    }
    if (info.option && hit) {
        const PathNodePtr& pressed = hit->figure->nodes[size_t(hit->index)];
        if (hit->part != Part::node) {
            // Breaks the pair for good: the node stops being smooth, so later drags of either
            // handle leave the other alone too, even without Alt.
            independent = true;
            pressed->smooth = false;
            startPress(pressed, hit->part, Drag::handle, at, "Move Handle");
        } else {
            // A click alone leaves a corner; a drag pulls out new symmetric handles.
            pressed->handleIn = pressed->p;
            pressed->handleOut = pressed->p;
            pressed->smooth = false;
            startPress(pressed, Part::handleOut, Drag::newNode, at, "Convert Point");
            redraw();
        }
        return;
    }

    const bool onAnchor = hit && hit->part == Part::node;
    // Closing takes at least two points, so a click on the single point of a new figure does not
    // close it. The press goes on as a new-node drag on the first point, which lets the user pull
    // out its handles before the release. The figure in progress ends here already, and up still
    // stores and commits through the drag state.
    if (drawing && onAnchor && hit->figure == drawing && hit->index == 0 && drawing->nodes.size() >= 2) {
        drawing->closed = true;
        startPress(drawing->nodes.front(), Part::handleOut, Drag::newNode, at, "Close Path");
        drawing = nullptr;
        return;
    }
    // Without a modifier, an anchor matters here just as an open figure's end. A press on an inner
    // point, on a closed figure or on a handle falls through and adds a point.
    if (!drawing && onAnchor && !hit->figure->closed) {
        PathFigure& figure = *hit->figure;
        const bool first = hit->index == 0;
        const bool last = hit->index == int64_t(figure.nodes.size()) - 1;
        if (first || last) {
            // Continue from the clicked end: a first point becomes the last.
            if (first && figure.nodes.size() >= 2) {
                // New points go on the end of the list, so clicking the first point turns the
                // figure round. Its direction flips, and each node's incoming and outgoing handles
                // must change places or the curve would change shape. No drag is started, so the
                // release stores and commits nothing.
                std::reverse(figure.nodes.begin(), figure.nodes.end());
                for (const PathNodePtr& n : figure.nodes) std::swap(n->handleIn, n->handleOut);
            }
            drawing = hit->figure;
            showHint();
            redraw();
            return;
        }
    }

    const PathPoint q = constrain(info.doc, info);
    if (!drawing) {
        drawing = std::make_shared<PathFigure>();
        path.figures.push_back(drawing);
        showHint();
    }
    auto added = std::make_shared<PathNode>(q);
    drawing->nodes.push_back(added);
    // The constrained place is the start of the press, and the new node is dragged by its outgoing
    // handle. Until the pointer moves far enough the node stays a corner.
    startPress(added, Part::handleOut, Drag::newNode, q, "Add Point");
    redraw();
}

void PenTool::move(const PointerInfo& info, bool pressed) {
    // Followed with the button up as well, since the rubber band ends here between clicks.
    hover = constrain(info.doc, info);
    if (drawing || drag != Drag::none) redraw();
    if (!pressed || drag == Drag::none || !node) return;
    PathNode& n = *node;
    switch (drag) {
    case Drag::none: break;
    case Drag::newNode: {
        const double dx = info.doc.x - n.p.x, dy = info.doc.y - n.p.y;
        if (penLength(dx, dy) < penRetractBelow) {
            n.handleIn = n.p;
            n.handleOut = n.p;
            n.smooth = false;
        } else {
            // The outgoing handle follows the pointer and the incoming one is its mirror image
            // through the point. With the point at (10, 10) and the pointer at (14, 13), the
            // handles are (14, 13) and (6, 7).
            n.handleOut = penPoint(info.doc);
            n.handleIn = {n.p.x - dx, n.p.y - dy};
            n.smooth = true;
        }
        break;
    }
    case Drag::move: {
        // The shift is taken from the press, not from the previous move, so rounding does not add
        // up and the point keeps its offset from the pointer. Both handles travel along, which
        // leaves the curve's tangents at the point unchanged.
        const double gx = info.doc.x - from.x, gy = info.doc.y - from.y;
        n.p = {p0.x + gx, p0.y + gy};
        n.handleIn = {in0.x + gx, in0.y + gy};
        n.handleOut = {out0.x + gx, out0.y + gy};
        break;
    }
    case Drag::handle: dragHandle(info); break;
    }
}

void PenTool::dragHandle(const PointerInfo& info) {
    PathNode& n = *node;
    const double gx = info.doc.x - from.x, gy = info.doc.y - from.y;
    const bool outward = part == Part::handleOut;
    const PathPoint start = outward ? out0 : in0;
    PathPoint& dragged = outward ? n.handleOut : n.handleIn;
    PathPoint& other = outward ? n.handleIn : n.handleOut;
    dragged = {start.x + gx, start.y + gy};
    if (!n.smooth || independent) return;
    // The partner turns opposite, keeping the length it had at the press.
    const PathPoint otherAtPress = outward ? in0 : out0;
    // Measured on the values recorded at the press: the partner's present position is rewritten by
    // each move and may not serve as the reference.
    const double kept = penLength(otherAtPress.x - p0.x, otherAtPress.y - p0.y);
    const double vx = dragged.x - n.p.x, vy = dragged.y - n.p.y;
    const double v = penLength(vx, vy);
    // With the point at (0, 0), a partner recorded at (-3, -4) has length 5; dragging the handle
    // to (0, 10) puts the partner at (0, -5). Two guards apply: a dragged handle almost on the
    // point has no direction to divide by, and a partner that was retracted stays retracted.
    if (v > 0.01 && kept > 0.01) other = {n.p.x - kept * vx / v, n.p.y - kept * vy / v};
}

void PenTool::up(const PointerInfo&) {
    // A press that just resumed an open figure has no drag and ends here, without a step.
    if (drag == Drag::none) return;
    drag = Drag::none;
    node = nullptr;
    store();
    if (!action.empty())
        if (auto h = host.lock()) h->commit(action);
    action.clear();
    showHint();
    redraw();
}

bool PenTool::keyDown(const ToolKey& key) {
    if (!drawing) return false;
    if (penFinishKey(key)) {
        finishPath();
        return true;
    }
    if (!penDeleteKey(key)) return false;
    // Takes back the last point with its handles. When none is left the figure itself is removed
    // from the path, so no empty figure is stored and the next click starts a new one.
    if (!drawing->nodes.empty()) drawing->nodes.pop_back();
    if (drawing->nodes.empty()) {
        std::erase(path.figures, drawing);
        drawing = nullptr;
    }
    store();
    if (auto h = host.lock()) h->commit("Delete Point");
    showHint();
    redraw();
    return true;
}

// A single point was already stored by the release that placed it, so removing it takes a store
// and a step of its own. A figure of two or more points is stored as it stands and needs neither.
void PenTool::finishPath() {
    if (drawing && drawing->nodes.size() == 1) {
        std::erase(path.figures, drawing);
        store();
        if (auto h = host.lock()) h->commit("Delete Point");
    }
    drawing = nullptr;
    showHint();
    redraw();
}

// Just drops the state of the press and the figure. Unlike finishPath it stores nothing, commits
// nothing and leaves a figure of one point in the path.
void PenTool::finish() {
    drawing = nullptr;
    drag = Drag::none;
    node = nullptr;
    action.clear();
}

void PenTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    // Idle, the overlay follows the document (after an undo or another tool's
    // edit); the next press loads the same path before it tests anything.
    const bool idle = drag == Drag::none && !drawing;
    const VectorPath loaded = idle ? loadPath() : VectorPath();
    const VectorPath& shown = idle ? loaded : path;
    if (shown.isEmpty()) return;
    PathOverlay::drawOutlines(overlay, view, shown);
    // The rubber band is a figure of two temporary nodes. It leaves the last point along that
    // point's outgoing handle, so it previews the curve a plain click would add, and it is left
    // out during a drag.
    if (drawing && !drawing->nodes.empty() && drag == Drag::none && view.pointer) {
        const PathNode& last = *drawing->nodes.back();
        const PathFigurePtr band = std::make_shared<PathFigure>(
            std::vector<PathNodePtr>{std::make_shared<PathNode>(last.p, last.p, last.handleOut, false),
                                     std::make_shared<PathNode>(hover, hover, hover, false)},
            false);
        PathOverlay::drawOutlines(overlay, view, VectorPath({band}));
    }
    for (const PathFigurePtr& figure : shown.figures)
        for (const PathNodePtr& n : figure->nodes) {
            PathOverlay::drawHandle(overlay, view, n->p, n->handleIn);
            PathOverlay::drawHandle(overlay, view, n->p, n->handleOut);
            const bool last = figure == drawing && n == figure->nodes.back();
            PathOverlay::drawAnchor(overlay, n->p, last ? PathOverlay::chosenFill : PathOverlay::plainFill);
        }
}

// Each first ends the figure in progress, so the command sees the path as stored.
void PenTool::makeSelection() { runPathCommand(PathCommands::makeSelection); }
void PenTool::fillPath() { runPathCommand(PathCommands::fillPath); }
void PenTool::strokePath() { runPathCommand(PathCommands::strokePath); }
void PenTool::makeShape() { runPathCommand(PathCommands::makeShape); }
void PenTool::deletePath() { runPathCommand(PathCommands::deletePath); }

// Loading first ends any press and figure in progress. The command gets the tool's own path by
// reference, so what it changes there is what the redraw starts from.
void PenTool::runPathCommand(void (*command)(ToolHost&, VectorPath&)) {
    auto h = host.lock();
    if (!h) return;
    load();
    command(*h, path);
    redraw();
}

// Curvature pen

const char* const CurvaturePenTool::drawingHint =
    "Click for the next point (Alt: a corner); click the first point to close.  Return or Esc: finish";

CurvaturePenTool::CurvaturePenTool() : CurvaturePenTool(toolRow(Tools::curvaturePen)) {}
CurvaturePenTool::CurvaturePenTool(const ToolEntry& row) : Tool(row) {}

std::string CurvaturePenTool::currentHint() const { return drawing ? drawingHint : hint; }

void CurvaturePenTool::activate() {
    drawing.reset();
    if (auto h = host.lock()) h->redrawCanvas();
}

void CurvaturePenTool::smooth(PathFigure& figure) {
    const size_t n = figure.nodes.size();
    for (size_t k = 0; k < n; ++k) {
        PathNode& at = *figure.nodes[k];
        // Two points make a straight line, so handles need at least three. In a closed figure each
        // point has two neighbours, in an open one the first and last do not.
        const bool interior = n > 2 && (figure.closed || (k > 0 && k + 1 < n));
        if (!at.smooth || !interior) {
            at.handleIn = at.p;
            at.handleOut = at.p;
            continue;
        }
        // Adding n before subtracting keeps the unsigned index from wrapping below zero; in a
        // closed figure point 0 gets the last point as its neighbour.
        const PathPoint a = figure.nodes[(k + n - 1) % n]->p;
        const PathPoint b = figure.nodes[(k + 1) % n]->p;
        // This is the Bezier form of a uniform Catmull-Rom curve. For a point at (30, 20) between
        // neighbours at (0, 0) and (60, 0), tx is 10 and ty is 0, so the handles are (20, 20) and
        // (40, 20).
        const double tx = (b.x - a.x) / 6, ty = (b.y - a.y) / 6;
        at.handleIn = {at.p.x - tx, at.p.y - ty};
        at.handleOut = {at.p.x + tx, at.p.y + ty};
    }
}

void CurvaturePenTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    Document& d = h->document();
    VectorPath path = loadPath();
    const PathPoint q = penPoint(snapped(info.doc));
    // The path was just loaded afresh and may have fewer figures than when the index was taken,
    // after an undo for example. An index out of range ends the figure, and this click starts a
    // new one.
    if (drawing && (*drawing < 0 || *drawing >= int64_t(path.figures.size()))) drawing.reset();

    if (drawing) {
        PathFigure& figure = *path.figures[size_t(*drawing)];
        const bool nearFirst = !figure.nodes.empty() &&
                               PathOverlay::viewDistance(*h, figure.nodes.front()->p, info.view) < PathOverlay::anchorReach;
        if (figure.nodes.size() > 2 && nearFirst) {
            figure.closed = true;
            smooth(figure);
            drawing.reset();
            PathOverlay::store(d, path);
            h->commit("Close Path");
            h->showHint(currentHint());
            h->redrawCanvas();
            return;
        }
        const bool nearLast = !figure.nodes.empty() &&
                              PathOverlay::viewDistance(*h, figure.nodes.back()->p, info.view) < PathOverlay::anchorReach;
        // The first click of a double-click has already added its point, so the second turns that
        // point from smooth to corner, or back if Alt made it a corner, and adds nothing.
        if (info.clicks > 1 && nearLast) {
            figure.nodes.back()->smooth = !figure.nodes.back()->smooth;
            smooth(figure);
            PathOverlay::store(d, path);
            h->commit("Convert Point");
            h->redrawCanvas();
            return;
        }
    }

    if (!drawing) {
        path.figures.push_back(std::make_shared<PathFigure>());
        drawing = int64_t(path.figures.size()) - 1;
    }
    PathFigure& figure = *path.figures[size_t(*drawing)];
    figure.nodes.push_back(std::make_shared<PathNode>(q, q, q, !info.option));
    // The whole figure is worked out again, since the point that was last until now has become an
    // inner one and gains handles.
    smooth(figure);
    d.setWorkPath(path.save());
    h->commit("Curvature Pen");
    h->showHint(currentHint());
    h->redrawCanvas();
}

// Forgetting the index is enough to finish, because each click has stored and committed its own
// result.
bool CurvaturePenTool::keyDown(const ToolKey& key) {
    if (!drawing || !penFinishKey(key)) return false;
    drawing.reset();
    if (auto h = host.lock()) {
        h->showHint(currentHint());
        h->redrawCanvas();
    }
    return true;
}

void CurvaturePenTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    const VectorPath path = loadPath();
    PathOverlay::draw(overlay, view, &path, drawing, std::nullopt, true);
}

// The options bar's items

namespace ToolOptions {

namespace {

void addPenItems(std::vector<OptionItem>& list, const std::shared_ptr<PenTool>& tool) {
    list.push_back(item("pen.into", "Make the path into", OptionItem::Label{}));
    using Op = void (PenTool::*)();
    const std::tuple<const char*, const char*, Op> buttons[] = {
        {"pen.selection", "Selection", &PenTool::makeSelection}, {"pen.fill", "Fill", &PenTool::fillPath},
        {"pen.stroke", "Stroke", &PenTool::strokePath},          {"pen.shape", "Shape", &PenTool::makeShape},
        {"pen.delete", "Delete Path", &PenTool::deletePath},
    };
    // The closures outlive this function and its table, so each copies its member pointer. They
    // share ownership of the tool, which therefore lives as long as the buttons do.
    for (const auto& [id, title, op] : buttons)
        list.push_back(item(id, title, OptionItem::Button{[tool, op = op] { ((*tool).*op)(); }}));
    list.push_back(item("pen.note", "Stroke uses the Brush's settings.", OptionItem::Label{}));
}

} // namespace

} // namespace ToolOptions

std::optional<std::vector<OptionItem>> PenTool::options(const std::weak_ptr<ToolHost>&) {
    std::vector<OptionItem> list;
    ToolOptions::addPenItems(list, ToolOptions::held(*this));
    return list;
}

std::optional<std::vector<OptionItem>> CurvaturePenTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

} // namespace vintor
