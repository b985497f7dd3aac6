#pragma once

// Vector paths: figures of cubic Bezier nodes with handles, their flat number
// form (kept by the document and the undo states), the path text, polylines,
// bounds, selections and a renderer-neutral drawing path.

#include "VintorEngine/Model/Selection.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vintor {

struct PathPoint {
    double x = 0;
    double y = 0;
    constexpr bool operator==(const PathPoint&) const = default;
};

// A rectangle of doubles. The null rectangle (nothing at all) has an infinite
// origin and zero size, as the drawing libraries define it.
struct RectD {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    static RectD null();
    bool isNull() const;
    constexpr bool operator==(const RectD&) const = default;
};

// The flat form: one list per figure, the closed flag then seven numbers per node
// (anchor x, y, in-handle x, y, out-handle x, y, smooth flag); flags are 1 or 0
// and read as set when at least 0.5.
using PathData = std::vector<std::vector<double>>;

// Nodes have reference semantics and are shared until cloned.
class PathNode {
public:
    PathNode() = default;
    // Anchor and both handles at p.
    explicit PathNode(PathPoint p) : p(p), handleIn(p), handleOut(p) {}
    PathNode(PathPoint p, PathPoint handleIn, PathPoint handleOut, bool smooth)
        : p(p), handleIn(handleIn), handleOut(handleOut), smooth(smooth) {}

    PathPoint p;
    // Control point towards the previous node.
    PathPoint handleIn;
    // Control point towards the next node.
    PathPoint handleOut;
    bool smooth = false;

    std::shared_ptr<PathNode> clone() const;
    // Moves the anchor and both handles.
    void offset(double dx, double dy);
};

using PathNodePtr = std::shared_ptr<PathNode>;

class PathFigure {
public:
    PathFigure() = default;
    PathFigure(std::vector<PathNodePtr> nodes, bool closed) : nodes(std::move(nodes)), closed(closed) {}

    std::vector<PathNodePtr> nodes;
    // Whether a last segment runs from the last node back to the first.
    bool closed = false;

    // Clones the nodes too.
    std::shared_ptr<PathFigure> clone() const;
};

using PathFigurePtr = std::shared_ptr<PathFigure>;

// One flattened figure.
struct Polyline {
    std::vector<std::pair<double, double>> points;
    bool closed = false;
};

// What a renderer replays to draw a path: moves, lines, quadratic and cubic
// curves, and closes.
struct PlatformPath {
    enum class Op : uint8_t { move, curve, close, line, quad };
    struct Element {
        Op op = Op::move;
        // move and line: p1 is the point; curve: p1 and p2 are the controls, p3
        // the end; quad: p1 is the control, p2 the end.
        PathPoint p1, p2, p3;
        constexpr bool operator==(const Element&) const = default;
    };
    std::vector<Element> elements;

    void moveTo(PathPoint p) { elements.push_back({Op::move, p, {}, {}}); }
    void lineTo(PathPoint p) { elements.push_back({Op::line, p, {}, {}}); }
    void quadTo(PathPoint c, PathPoint end) { elements.push_back({Op::quad, c, end, {}}); }
    void curveTo(PathPoint c1, PathPoint c2, PathPoint end) { elements.push_back({Op::curve, c1, c2, end}); }
    void closeSubpath() { elements.push_back({Op::close, {}, {}, {}}); }

    // The smallest rectangle holding every point the path passes through (moves
    // included, control points only where the curve reaches them); RectD::null()
    // for a path without points, NaN throughout when any point is NaN.
    RectD box() const;
};

class VectorPath {
public:
    VectorPath() = default;
    explicit VectorPath(std::vector<PathFigurePtr> figures) : figures(std::move(figures)) {}

    std::vector<PathFigurePtr> figures;

    // A deep copy sharing nothing with this path.
    std::shared_ptr<VectorPath> clone() const;
    // True when no figure has two or more nodes.
    bool isEmpty() const;

    PathData save() const;
    // Reads whole nodes only; lists too short for one node add no figure.
    static std::shared_ptr<VectorPath> load(const PathData& data);

    // "M x,y C x,y x,y x,y ... Z" per figure, blank-separated.
    std::string toData() const;
    // One coordinate of the path text: rounded to thousandths (exact halves away
    // from zero), trailing zeros dropped, "-0" kept, NaN/Infinity/-Infinity spelt out.
    static std::string number(double x);

    // Tolerance below 0.25 counts as 0.25; every segment takes 1 to 4000 steps.
    std::vector<Polyline> flatten(double tolerance) const;
    // Bounds of the curve flattened at tolerance 2 (handles do not count);
    // RectD::null() without any point.
    RectD bounds() const;
    // Every polyline of three points or more filled with the non-zero rule into a
    // w x h selection; null when nothing lands on the canvas.
    SelectionPtr toSelection(int64_t w, int64_t h, bool antialias) const;
    PlatformPath cgPath() const;
};

using VectorPathPtr = std::shared_ptr<VectorPath>;

// A saved path of the document. Data compare number by number, so a NaN never
// equals anything.
struct NamedPath {
    std::string name;
    PathData data;
    bool operator==(const NamedPath&) const = default;
};

} // namespace vintor
