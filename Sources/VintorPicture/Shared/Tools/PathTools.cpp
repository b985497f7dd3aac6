/*
 * Chooses whole figures or single nodes of the document's work path, and moves or deletes them. A
 * press loads the work path into the tool's own copy, a drag changes that copy and stores it back
 * at each step, and the release commits one undo step after a move. A choice is an index, which
 * means something only for the path it was made on, so it is kept with that path's data and stops
 * counting when the document's differs. Drawing loads the document's path anew instead of using
 * the tool's copy.
 */
#include "VintorPicture/Shared/Tools/PathTools.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include <cmath>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration pathToolsRows{
    {Tools::pathSelect, "Path Selection", "cursorarrow", "A",
     "Click a path to choose it, drag to move it.  Delete: take it out", ToolSlots::pathSelect, 0, makeTool<PathSelectTool>},
    {Tools::directSelect, "Direct Selection", "cursorarrow.rays", "A",
     "Drag an anchor point, or a handle of the chosen point, to reshape a path.", ToolSlots::pathSelect, 1, makeTool<DirectSelectTool>},
};

bool isPathDeleteKey(const ToolKey& key) {
    return key.code == ToolKey::Code::backspace || key.code == ToolKey::Code::forwardDelete;
}

std::optional<PathData> pathToolWorkPath(const Tool& tool) {
    const Document* d = tool.doc();
    return d ? d->workPath() : std::nullopt;
}

// A choice counts while the work path is still the one it was made on.
bool pathChoiceCounts(const Tool& tool, const std::optional<PathData>& chosenIn) {
    // Compares the whole path data by value. Two empty values are equal too, so an index still
    // needs its own range check.
    return pathToolWorkPath(tool) == chosenIn;
}

PathNodePtr pathNodeAt(const VectorPath& path, std::optional<PathNodeRef> choice) {
    // The sizes are cast to signed and negatives are refused, so a stale index ends in null rather
    // than outside the arrays.
    if (!choice || choice->figure < 0 || choice->figure >= int64_t(path.figures.size())) return nullptr;
    const std::vector<PathNodePtr>& nodes = path.figures[size_t(choice->figure)]->nodes;
    if (choice->node < 0 || choice->node >= int64_t(nodes.size())) return nullptr;
    return nodes[size_t(choice->node)];
}

// Turns the partner of a dragged handle of a smooth node opposite it, keeping
// the partner's current length.
void turnPartnerHandle(const PathNode& n, PathPoint dragged, PathPoint& partner) {
    // With the node at (0,0), the dragged handle at (3,4) and a partner 10 long, v is 5 and the
    // partner lands on (-6,-8).
    const double vx = dragged.x - n.p.x, vy = dragged.y - n.p.y;
    const double v = std::hypot(vx, vy);
    // A handle dragged onto its node has no direction, so the partner stays where it is.
    if (v <= 1e-9) return;
    // A retracted partner has length 0 and so stays on the node.
    const double length = std::hypot(partner.x - n.p.x, partner.y - n.p.y);
    partner = {n.p.x - length * vx / v, n.p.y - length * vy / v};
}

} // namespace

// Path Selection

PathSelectTool::PathSelectTool() : PathSelectTool(toolRow(Tools::pathSelect)) {}
PathSelectTool::PathSelectTool(const ToolEntry& row) : Tool(row) {}

void PathSelectTool::choose(std::optional<int64_t> figure) {
    chosen = figure;
    chosenIn = pathToolWorkPath(*this);
}

std::optional<int64_t> PathSelectTool::stillChosen() const {
    return pathChoiceCounts(*this, chosenIn) ? chosen : std::nullopt;
}

void PathSelectTool::activate() { choose(std::nullopt); }

void PathSelectTool::writeBack() {
    Document* d = doc();
    if (!d) return;
    PathOverlay::store(*d, path);
    // Read back after the store: without this the tool's own write would make its choice stop
    // counting.
    chosenIn = d->workPath();
}

void PathSelectTool::down(const PointerInfo& info) {
    auto h = host.lock();
    if (!h) return;
    // Loaded at each press, since the work path may have changed since the tool last used it.
    path = loadPath();
    // A press that hits no figure clears the choice.
    choose(PathOverlay::figureAt(&path, *h, info.view, info.doc));
    moving = chosen.has_value();
    moved = false;
    from = info.doc;
    h->redrawCanvas();
}

void PathSelectTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed || !moving || !chosen || *chosen < 0 || *chosen >= int64_t(path.figures.size())) return;
    const double dx = info.doc.x - from.x, dy = info.doc.y - from.y;
    // A pointer that has not moved leaves moved false, so a plain click records no undo step.
    if (dx == 0 && dy == 0) return;
    for (const PathNodePtr& n : path.figures[size_t(*chosen)]->nodes) n->offset(dx, dy);
    // Each step applies only the way since the last one: from x 10 to 13 to 15 the offsets are 3
    // and 2, together 5.
    from = info.doc;
    moved = true;
    writeBack();
    if (auto h = host.lock()) h->redrawCanvas();
}

void PathSelectTool::up(const PointerInfo&) {
    if (moving && moved)
        if (auto h = host.lock()) h->commit("Move Path");
    moving = false;
}

bool PathSelectTool::keyDown(const ToolKey& key) {
    if (!isPathDeleteKey(key)) return false;
    // Must come before the range check below, which has to test the index against the current
    // path.
    path = loadPath();
    const std::optional<int64_t> figure = stillChosen();
    if (!figure || *figure < 0 || *figure >= int64_t(path.figures.size())) {
        chosen.reset();
        // The key counts as handled even with nothing to delete.
        return true;
    }
    path.figures.erase(path.figures.begin() + *figure);
    // Erasing shifts the later figures down by one, so the old index would name another figure or
    // none.
    chosen.reset();
    writeBack();
    if (auto h = host.lock()) {
        h->commit("Delete Path");
        h->redrawCanvas();
    }
    return true;
}

void PathSelectTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    const VectorPath shown = loadPath();
    PathOverlay::draw(overlay, view, &shown, stillChosen(), std::nullopt, false);
}

// Direct Selection

DirectSelectTool::DirectSelectTool() : DirectSelectTool(toolRow(Tools::directSelect)) {}
DirectSelectTool::DirectSelectTool(const ToolEntry& row) : Tool(row) {}

void DirectSelectTool::choose(std::optional<PathNodeRef> point) {
    chosen = point;
    chosenIn = pathToolWorkPath(*this);
}

PathNodePtr DirectSelectTool::node(std::optional<PathNodeRef> choice) const { return pathNodeAt(path, choice); }

// The index is looked up in the tool's own copy, but the path data is compared with the
// document's. Load the path before relying on this, as down and keyDown do.
std::optional<PathNodeRef> DirectSelectTool::stillChosen() const {
    return node(chosen) && pathChoiceCounts(*this, chosenIn) ? chosen : std::nullopt;
}

void DirectSelectTool::activate() { choose(std::nullopt); }

void DirectSelectTool::writeBack() {
    Document* d = doc();
    if (!d) return;
    PathOverlay::store(*d, path);
    chosenIn = d->workPath();
}

void DirectSelectTool::down(const PointerInfo& info) {
    // Reset before the early return, so that without a host the following move and up do nothing.
    moved = false;
    holding = false;
    auto h = host.lock();
    if (!h) return;
    path = loadPath();
    if (!stillChosen()) chosen.reset();
    // Only the chosen point's handles can be taken.
    if (const PathNodePtr n = node(chosen)) {
        // Handles are tried before anchors, and the incoming one first, so it wins where both are
        // within reach.
        for (const PenTool::Part handle : {PenTool::Part::handleIn, PenTool::Part::handleOut}) {
            const PathPoint at = handle == PenTool::Part::handleIn ? n->handleIn : n->handleOut;
            // A handle lying on its node is passed over, which leaves the press to the anchor.
            if (at != n->p && PathOverlay::viewDistance(*h, at, info.view) < PathOverlay::handleReach) {
                part = handle;
                holding = true;
                from = info.doc;
                h->redrawCanvas();
                return;
            }
        }
    }
    chosen.reset();
    // The loops do not stop at a hit: where several anchors are within reach, the last in path
    // order is chosen, not the nearest.
    for (size_t f = 0; f < path.figures.size(); ++f) {
        const std::vector<PathNodePtr>& nodes = path.figures[f]->nodes;
        for (size_t k = 0; k < nodes.size(); ++k)
            if (PathOverlay::viewDistance(*h, nodes[k]->p, info.view) < PathOverlay::anchorReach)
                choose(PathNodeRef{int64_t(f), int64_t(k)});
    }
    part = PenTool::Part::node;
    holding = chosen.has_value();
    from = info.doc;
    h->redrawCanvas();
}

void DirectSelectTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed || !holding) return;
    const PathNodePtr n = node(chosen);
    if (!n) return;
    const double dx = info.doc.x - from.x, dy = info.doc.y - from.y;
    from = info.doc;
    switch (part) {
    case PenTool::Part::node: n->offset(dx, dy); break;
    case PenTool::Part::handleIn:
        n->handleIn = {n->handleIn.x + dx, n->handleIn.y + dy};
        // Called after the dragged handle has its new place, since the partner's direction is
        // taken from it. Nodes that are not smooth keep the partner as it is.
        if (n->smooth) turnPartnerHandle(*n, n->handleIn, n->handleOut);
        break;
    case PenTool::Part::handleOut:
        n->handleOut = {n->handleOut.x + dx, n->handleOut.y + dy};
        if (n->smooth) turnPartnerHandle(*n, n->handleOut, n->handleIn);
        break;
    }
    moved = true;
    writeBack();
    if (auto h = host.lock()) h->redrawCanvas();
}

void DirectSelectTool::up(const PointerInfo&) {
    if (holding && moved)
        if (auto h = host.lock()) h->commit(part == PenTool::Part::node ? "Move Anchor Point" : "Move Handle");
    holding = false;
}

bool DirectSelectTool::keyDown(const ToolKey& key) {
    if (!isPathDeleteKey(key)) return false;
    path = loadPath();
    const std::optional<PathNodeRef> point = stillChosen();
    if (!point) return true;
    std::vector<PathFigurePtr>& figures = path.figures;
    // Indexed without a check because stillChosen has just found this node in the freshly loaded
    // path.
    std::vector<PathNodePtr>& nodes = figures[size_t(point->figure)]->nodes;
    nodes.erase(nodes.begin() + point->node);
    // Taking the last node takes its figure too, so no figure without nodes is left behind. This
    // comes last, as nodes refers into that figure.
    if (nodes.empty()) figures.erase(figures.begin() + point->figure);
    chosen.reset();
    writeBack();
    if (auto h = host.lock()) {
        h->commit("Delete Anchor Point");
        h->redrawCanvas();
    }
    return true;
}

void DirectSelectTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    const VectorPath shown = loadPath();
    // Looked up in the path just loaded rather than through stillChosen, whose copy may be older
    // than the document.
    const bool counts = pathNodeAt(shown, chosen) && pathChoiceCounts(*this, chosenIn);
    // With allHandles false only the chosen point shows handles, the same ones that down lets the
    // user take.
    PathOverlay::draw(overlay, view, &shown, std::nullopt, counts ? chosen : std::nullopt, false);
}

// The options bar's items

std::optional<std::vector<OptionItem>> PathSelectTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

std::optional<std::vector<OptionItem>> DirectSelectTool::options(const std::weak_ptr<ToolHost>&) {
    return ToolOptions::hinted({}, *this);
}

} // namespace vintor
