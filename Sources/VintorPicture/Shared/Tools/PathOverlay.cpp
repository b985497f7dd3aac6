/*
 * Turns paths into overlay shapes, tests which figure a pointer touches, and carries paths between
 * a tool's editable copy and the document's work path. Drawing and hit testing flatten one figure
 * at a time, so a result can be tied to the figure index that the tools keep as their choice.
 * Outlines and markers are placed in document pixels, while reach is measured in view points after
 * mapping through the host. Nothing is cached: a draw or a hit test flattens the path again.
 */
#include "VintorPicture/Shared/Tools/PathOverlay.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace vintor {

VectorPath Tool::loadPath() const {
    // No document and no work path both give an empty path, so callers need no separate test.
    const Document* d = doc();
    if (!d || !d->workPath()) return {};
    return std::move(*VectorPath::load(*d->workPath()));
}

namespace PathOverlay {

namespace {

// One figure flattened on its own, so polylines keep the figures' indices
// (flattening a whole path leaves out figures without nodes).
Polyline overlayFigureLine(const PathFigurePtr& figure, double tolerance) {
    std::vector<Polyline> lines = VectorPath({figure}).flatten(tolerance);
    // A figure that flattens to nothing comes back as an empty Polyline; both callers test the
    // point count before using it.
    return lines.empty() ? Polyline{} : std::move(lines.front());
}

ToolPoint overlayPoint(PathPoint p) { return {p.x, p.y}; }

// Projects p onto the line through a and b and clamps the foot to the segment. With a (0,0) and b
// (10,0), p (3,4) gives t 0.3 and distance 4; p (13,4) gives t 1.3, clamped to 1, and distance 5.
double overlaySegmentDistance(ToolPoint p, ToolPoint a, ToolPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Ends that nearly coincide would divide by almost zero, so the segment counts as the point a.
    double t = length2 < 1e-9 ? 0 : ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Even-odd: a ray to the right of the point crosses the outline an odd number of times.
bool overlayInsideEvenOdd(const std::vector<std::pair<double, double>>& points, ToolPoint p) {
    bool inside = false;
    const size_t n = points.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const auto [xi, yi] = points[i];
        const auto [xj, yj] = points[j];
        // The first test holds only when the edge's ends lie on different sides of the ray's
        // height, so yj - yi is not zero in the division.
        if ((yi > p.y) != (yj > p.y) && p.x < (xj - xi) * (p.y - yi) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

} // namespace

void drawOutlines(ToolOverlay& overlay, const OverlayView& view, const VectorPath& path) {
    // Half a view point of error at any zoom; the flattener allows no finer than 0.25.
    const double tolerance = 0.5 / std::max(view.scale, 1e-6);
    for (const PathFigurePtr& figure : path.figures) {
        const Polyline line = overlayFigureLine(figure, tolerance);
        // A figure with a single point has no outline here, but draw still gives it an anchor
        // square.
        if (line.points.size() < 2) continue;
        std::vector<ToolPoint> points;
        points.reserve(line.points.size());
        for (const auto& [x, y] : line.points) points.push_back({x, y});
        drawOutline(overlay, line.closed ? OverlayShape::Kind::polygon : OverlayShape::Kind::line, std::move(points));
    }
}

void drawHandle(ToolOverlay& overlay, const OverlayView& view, PathPoint anchor, PathPoint handle) {
    if (handle == anchor) return;
    OverlayShape line;
    line.kind = OverlayShape::Kind::line;
    line.points = {overlayPoint(anchor), overlayPoint(handle)};
    line.stroke = markerStroke;
    overlay.shapes.push_back(std::move(line));
    // The disc's box in document pixels, so it keeps its size in view points.
    const double r = handleDiameter / 2 / std::max(view.scale, 1e-6);
    OverlayShape disc;
    disc.kind = OverlayShape::Kind::ellipse;
    // Opposite corners of the box: at scale 2 the 6.4 point disc has r = 6.4 / 2 / 2 = 1.6
    // document pixels.
    disc.points = {{handle.x - r, handle.y - r}, {handle.x + r, handle.y + r}};
    disc.stroke = 0;
    disc.fill = plainFill;
    overlay.shapes.push_back(std::move(disc));
}

void drawAnchor(ToolOverlay& overlay, PathPoint anchor, uint32_t fill) {
    OverlayShape square;
    square.kind = OverlayShape::Kind::handles;
    square.points = {overlayPoint(anchor)};
    square.stroke = markerStroke;
    square.fill = fill;
    square.handleSize = anchorSide;
    overlay.shapes.push_back(std::move(square));
}

void draw(ToolOverlay& overlay, const OverlayView& view, const VectorPath* path, std::optional<int64_t> figure,
          std::optional<PathNodeRef> node, bool allHandles) {
    if (!path || path->figures.empty()) return;
    drawOutlines(overlay, view, *path);
    for (size_t f = 0; f < path->figures.size(); ++f) {
        const std::vector<PathNodePtr>& nodes = path->figures[f]->nodes;
        for (size_t n = 0; n < nodes.size(); ++n) {
            const PathNode& at = *nodes[n];
            // An empty node equals no index, so nothing is chosen then.
            const bool chosen = node == PathNodeRef{int64_t(f), int64_t(n)};
            if (allHandles || chosen) {
                drawHandle(overlay, view, at.p, at.handleIn);
                drawHandle(overlay, view, at.p, at.handleOut);
            }
            drawAnchor(overlay, at.p, figure == int64_t(f) || chosen ? chosenFill : plainFill);
        }
    }
}

double viewDistance(const ToolHost& host, PathPoint doc, ToolPoint view) {
    const ToolPoint v = host.toView(overlayPoint(doc));
    return std::hypot(v.x - view.x, v.y - view.y);
}

std::optional<int64_t> figureAt(const VectorPath* path, const ToolHost& host, ToolPoint view, ToolPoint doc) {
    if (!path) return std::nullopt;
    // Runs from the last figure to the first. Outline and inside are both tried before going on,
    // so the inside of a later figure wins over the outline of an earlier one.
    for (size_t f = path->figures.size(); f-- > 0;) {
        const PathFigurePtr& figure = path->figures[f];
        if (figure->nodes.size() < 2) continue;
        const Polyline line = overlayFigureLine(figure, 1);
        const size_t n = line.points.size();
        if (n < 2) continue;
        std::vector<ToolPoint> seen;
        seen.reserve(n);
        for (const auto& [x, y] : line.points) seen.push_back(host.toView({x, y}));
        // A closed figure has one more segment, from its last point back to the first: 4 points
        // make 4 segments closed and 3 open.
        const size_t segments = line.closed ? n : n - 1;
        for (size_t k = 0; k < segments; ++k)
            if (overlaySegmentDistance(view, seen[k], seen[(k + 1) % n]) < outlineReach) return int64_t(f);
        if (line.closed && n > 2 && overlayInsideEvenOdd(line.points, doc)) return int64_t(f);
    }
    return std::nullopt;
}

void store(Document& doc, const VectorPath& path) {
    if (path.isEmpty() && doc.activePath < 0)
        doc.setWorkPath(std::nullopt);
    else
        doc.setWorkPath(path.save());
}

} // namespace PathOverlay

} // namespace vintor
