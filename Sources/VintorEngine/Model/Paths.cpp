#include "VintorEngine/Model/Paths.hpp"

#include "VintorEngine/Pixels/Raster.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace vintor {

// Rectangles

RectD RectD::null() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {inf, inf, 0, 0};
}

bool RectD::isNull() const { return std::isinf(x) && x > 0 && std::isinf(y) && y > 0; }

// Nodes and figures

std::shared_ptr<PathNode> PathNode::clone() const { return std::make_shared<PathNode>(p, handleIn, handleOut, smooth); }

void PathNode::offset(double dx, double dy) {
    p.x += dx;
    p.y += dy;
    handleIn.x += dx;
    handleIn.y += dy;
    handleOut.x += dx;
    handleOut.y += dy;
}

std::shared_ptr<PathFigure> PathFigure::clone() const {
    std::vector<PathNodePtr> copies;
    copies.reserve(nodes.size());
    for (const PathNodePtr& n : nodes) copies.push_back(n->clone());
    return std::make_shared<PathFigure>(std::move(copies), closed);
}

// Segments

namespace {

struct Segment {
    PathPoint p0, p1, p2, p3;
};

// An open figure of n nodes has n - 1 segments, a closed one n (the last returns
// to node 0, so a closed single node has one segment onto itself).
size_t segmentCount(const PathFigure& f) {
    const size_t n = f.nodes.size();
    if (n == 0) return 0;
    return f.closed ? n : n - 1;
}

Segment segment(const PathFigure& f, size_t k) {
    const PathNode& a = *f.nodes[k];
    const PathNode& b = *f.nodes[(k + 1) % f.nodes.size()];
    return {a.p, a.handleOut, b.handleIn, b.p};
}

constexpr int64_t maxSteps = 4000;

int64_t stepCount(const Segment& s, double tolerance) {
    const double length = std::hypot(s.p1.x - s.p0.x, s.p1.y - s.p0.y) + std::hypot(s.p2.x - s.p1.x, s.p2.y - s.p1.y) +
                          std::hypot(s.p3.x - s.p2.x, s.p3.y - s.p2.y);
    const double steps = std::ceil(length / tolerance);
    if (std::isnan(steps)) return 1;
    if (steps >= double(maxSteps)) return maxSteps;
    return steps < 1 ? 1 : int64_t(steps);
}

// Calls emit(x, y) with every point of the figure's polyline before a closed
// figure drops its repeated start.
template <class Emit>
void walkFigure(const PathFigure& f, double tolerance, Emit&& emit) {
    const PathPoint start = f.nodes[0]->p;
    emit(start.x, start.y);
    const size_t segments = segmentCount(f);
    for (size_t k = 0; k < segments; ++k) {
        const Segment s = segment(f, k);
        const int64_t steps = stepCount(s, tolerance);
        for (int64_t i = 1; i <= steps; ++i) {
            const double u = double(i) / double(steps);
            const double mu = 1 - u;
            const double a = mu * mu * mu;
            const double b = 3 * mu * mu * u;
            const double c = 3 * mu * u * u;
            const double d = u * u * u;
            emit(a * s.p0.x + b * s.p1.x + c * s.p2.x + d * s.p3.x, a * s.p0.y + b * s.p1.y + c * s.p2.y + d * s.p3.y);
        }
    }
}

// A NaN tolerance would flatten every segment in one step; it counts as the finest instead.
double usableTolerance(double tolerance) { return tolerance >= 0.25 ? tolerance : 0.25; }

} // namespace

// Paths

std::shared_ptr<VectorPath> VectorPath::clone() const {
    std::vector<PathFigurePtr> copies;
    copies.reserve(figures.size());
    for (const PathFigurePtr& f : figures) copies.push_back(f->clone());
    return std::make_shared<VectorPath>(std::move(copies));
}

bool VectorPath::isEmpty() const {
    for (const PathFigurePtr& f : figures)
        if (f->nodes.size() >= 2) return false;
    return true;
}

PathData VectorPath::save() const {
    PathData data;
    data.reserve(figures.size());
    for (const PathFigurePtr& f : figures) {
        std::vector<double> list;
        list.reserve(1 + 7 * f->nodes.size());
        list.push_back(f->closed ? 1.0 : 0.0);
        for (const PathNodePtr& n : f->nodes) {
            list.insert(list.end(), {n->p.x, n->p.y, n->handleIn.x, n->handleIn.y, n->handleOut.x, n->handleOut.y,
                                     n->smooth ? 1.0 : 0.0});
        }
        data.push_back(std::move(list));
    }
    return data;
}

std::shared_ptr<VectorPath> VectorPath::load(const PathData& data) {
    auto path = std::make_shared<VectorPath>();
    for (const std::vector<double>& list : data) {
        // The node count follows from the list's own length, so a damaged list can
        // cost no more than its size; a trailing partial node is ignored.
        if (list.size() < 8) continue;
        const size_t count = (list.size() - 1) / 7;
        auto figure = std::make_shared<PathFigure>();
        figure->closed = list[0] >= 0.5;
        figure->nodes.reserve(count);
        for (size_t k = 0; k < count; ++k) {
            const double* v = list.data() + 1 + 7 * k;
            figure->nodes.push_back(
                std::make_shared<PathNode>(PathPoint{v[0], v[1]}, PathPoint{v[2], v[3]}, PathPoint{v[4], v[5]}, v[6] >= 0.5));
        }
        path->figures.push_back(std::move(figure));
    }
    return path;
}

// Path text

namespace {

void appendPoint(std::string& out, PathPoint p) {
    out += VectorPath::number(p.x);
    out += ',';
    out += VectorPath::number(p.y);
}

} // namespace

std::string VectorPath::toData() const {
    std::string out;
    for (const PathFigurePtr& f : figures) {
        if (f->nodes.empty()) continue;
        out += "M ";
        appendPoint(out, f->nodes[0]->p);
        const size_t segments = segmentCount(*f);
        for (size_t k = 0; k < segments; ++k) {
            const Segment s = segment(*f, k);
            out += " C ";
            appendPoint(out, s.p1);
            out += ' ';
            appendPoint(out, s.p2);
            out += ' ';
            appendPoint(out, s.p3);
        }
        if (f->closed) out += " Z";
        out += ' ';
    }
    // Only the figure separator can trail, and nothing leads.
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string VectorPath::number(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";

    // Large enough for the fixed form of the largest double.
    char buf[400];
    char* end = buf;
    const double h = 2000 * x;
    // x lies exactly halfway between two thousandths when 2000x is an odd whole
    // number and the product lost nothing; "%.3f" would round that half to even.
    if (std::fabs(h) < 9e15 && h == std::trunc(h) && std::fma(x, 2000.0, -h) == 0 && int64_t(h) % 2 != 0) {
        const int64_t hi = int64_t(h);
        const int64_t m = ((hi < 0 ? -hi : hi) + 1) / 2;
        if (x < 0) *end++ = '-';
        end = std::to_chars(end, buf + sizeof buf, m / 1000).ptr;
        const int64_t frac = m % 1000;
        *end++ = '.';
        *end++ = char('0' + frac / 100);
        *end++ = char('0' + frac / 10 % 10);
        *end++ = char('0' + frac % 10);
    } else {
        // Correctly rounded from the exact binary value, independent of the locale;
        // a negative value keeps its sign even when it rounds to zero.
        end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 3).ptr;
    }
    while (end > buf && end[-1] == '0') --end;
    if (end > buf && end[-1] == '.') --end;
    return std::string(buf, end);
}

// Polylines, bounds, selection, drawing

std::vector<Polyline> VectorPath::flatten(double tolerance) const {
    const double t = usableTolerance(tolerance);
    std::vector<Polyline> lines;
    for (const PathFigurePtr& f : figures) {
        if (f->nodes.empty()) continue;
        Polyline line;
        size_t total = 1;
        const size_t segments = segmentCount(*f);
        for (size_t k = 0; k < segments; ++k) total += size_t(stepCount(segment(*f, k), t));
        line.points.reserve(total);
        walkFigure(*f, t, [&line](double x, double y) { line.points.emplace_back(x, y); });
        if (f->closed && line.points.size() >= 2) line.points.pop_back();
        line.closed = f->closed;
        lines.push_back(std::move(line));
    }
    return lines;
}

RectD VectorPath::bounds() const {
    // The extremes of the flattened points, gathered without storing the polylines.
    // The point a closed figure drops repeats its start, so it changes nothing here.
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    bool any = false;
    for (const PathFigurePtr& f : figures) {
        if (f->nodes.empty()) continue;
        walkFigure(*f, 2.0, [&](double x, double y) {
            // A NaN coordinate compares false everywhere and so widens nothing.
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        });
        any = true;
    }
    if (!any || !(minX <= maxX) || !(minY <= maxY)) return RectD::null();
    return {minX, minY, maxX - minX, maxY - minY};
}

SelectionPtr VectorPath::toSelection(int64_t w, int64_t h, bool antialias) const {
    std::vector<Raster::Polygon> polygons;
    for (Polyline& line : flatten(0.75))
        if (line.points.size() >= 3) polygons.push_back(std::move(line.points));
    if (polygons.empty()) return nullptr;
    auto selection = std::make_shared<Selection>(w, h);
    Raster::fillPolygons(selection->w, selection->h, polygons, antialias, selection->a);
    const RectI b = selection->bounds();
    if (b.w > 0 && b.h > 0) return selection;
    return nullptr;
}

PlatformPath VectorPath::cgPath() const {
    PlatformPath path;
    for (const PathFigurePtr& f : figures) {
        if (f->nodes.empty()) continue;
        path.moveTo(f->nodes[0]->p);
        const size_t segments = segmentCount(*f);
        for (size_t k = 0; k < segments; ++k) {
            const Segment s = segment(*f, k);
            path.curveTo(s.p1, s.p2, s.p3);
        }
        if (f->closed) path.closeSubpath();
    }
    return path;
}

namespace {

// Grows [lo, hi] to hold the values of one coordinate of a curve at the
// parameters in (0, 1) where its derivative vanishes.
struct Extent {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    bool nan = false;

    void add(double v) {
        if (std::isnan(v)) nan = true;
        if (v < lo) lo = v;
        if (v > hi) hi = v;
    }
    void addQuad(double a, double c, double b) {
        const double d = a - 2 * c + b;
        if (d == 0) return;
        const double t = (a - c) / d;
        if (t > 0 && t < 1) add((1 - t) * (1 - t) * a + 2 * t * (1 - t) * c + t * t * b);
    }
    void addCubic(double a, double c1, double c2, double b) {
        auto at = [&](double t) {
            const double u = 1 - t;
            return u * u * u * a + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * b;
        };
        // The derivative over 3: qa t^2 + qb t + qc.
        const double qa = -a + 3 * c1 - 3 * c2 + b;
        const double qb = 2 * (a - 2 * c1 + c2);
        const double qc = c1 - a;
        auto inside = [&](double t) {
            if (t > 0 && t < 1) add(at(t));
        };
        if (std::fabs(qa) < 1e-12 * (std::fabs(qb) + std::fabs(qc))) {
            if (qb != 0) inside(-qc / qb);
            return;
        }
        const double disc = qb * qb - 4 * qa * qc;
        if (disc < 0) return;
        const double root = std::sqrt(disc);
        inside((-qb + root) / (2 * qa));
        inside((-qb - root) / (2 * qa));
    }
};

} // namespace

RectD PlatformPath::box() const {
    Extent ex, ey;
    PathPoint current, start;
    bool any = false;
    auto reach = [&](PathPoint p) {
        ex.add(p.x);
        ey.add(p.y);
        any = true;
    };
    for (const Element& e : elements) {
        switch (e.op) {
        case Op::move:
            reach(e.p1);
            current = start = e.p1;
            break;
        case Op::line:
            reach(current);
            reach(e.p1);
            current = e.p1;
            break;
        case Op::quad:
            reach(current);
            reach(e.p2);
            ex.addQuad(current.x, e.p1.x, e.p2.x);
            ey.addQuad(current.y, e.p1.y, e.p2.y);
            current = e.p2;
            break;
        case Op::curve:
            reach(current);
            reach(e.p3);
            ex.addCubic(current.x, e.p1.x, e.p2.x, e.p3.x);
            ey.addCubic(current.y, e.p1.y, e.p2.y, e.p3.y);
            current = e.p3;
            break;
        case Op::close: current = start; break;
        }
    }
    if (ex.nan || ey.nan) {
        constexpr double nan = std::numeric_limits<double>::quiet_NaN();
        return {nan, nan, nan, nan};
    }
    if (!any) return RectD::null();
    return {ex.lo, ey.lo, ex.hi - ex.lo, ey.hi - ey.lo};
}

} // namespace vintor
