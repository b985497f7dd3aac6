#include "VintorEngine/Vector/Warp.hpp"

#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Outlines.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <numbers>

namespace vintor::Vector {

namespace {

// A percentage setting as a factor in -1...1; not finite counts as 0.
double warpFactor(double percent) { return std::clamp(finiteOr(percent, 0) / 100, -1.0, 1.0); }

// B * A for Arc Lower and Arc Upper, limited so that the moved edge comes at
// most 80 % of the way to the other one: on a long line a strong bend would
// otherwise carry it past and turn the middle of the text upside down.
double archLift(double B, double A, double C) { return std::clamp(B * A, -3.2 * C, 3.2 * C); }

struct Displacement {
    double along = 0;
    double across = 0;
};

// The style's move of a point at (a, c) from the box's middle; v is c over
// the half extent C across, t is a over A along limited to -1...1.
//
// Where a style mixes the two axes (Fisheye, Inflate, Twist), the shorter
// axis's offset counts at the longer one's scale (tr, vr). On a square box
// that is the plain ellipse; on a long line it keeps the line's height from
// shearing its letters by the line's length, which bent the end letters'
// strokes back over their neighbours and tore twisted letters apart.
Displacement displacement(int64_t style, double B, double a, double c, double A, double C, double v, double t) {
    constexpr double pi = std::numbers::pi;
    const double L = 1 - t * t;
    const double tr = t * std::min(1.0, A / C), vr = v * std::min(1.0, C / A);
    switch (style) {
    case 1: { // Arc: the centre line follows a circle whose chord is the box's width along
        double theta = 2 * std::atan(std::abs(B) / 2);
        if (theta < 0.000001) return {};
        // A box thicker than long gets the circle of a square one: its inner
        // edge would otherwise pass the circle's centre and turn inside out.
        const double along = std::max(A, C);
        double R = along / std::sin(theta);
        double sigma = B >= 0 ? 1 : -1;
        double phi = theta * (a / along);
        return {(R - sigma * c) * std::sin(phi) - a, sigma * (R - (R - sigma * c) * std::cos(phi)) - c};
    }
    case 2: return {0, -0.25 * archLift(B, A, C) * L * (1 + v)};
    case 3: return {0, -0.25 * archLift(B, A, C) * L * (1 - v)};
    case 4: return {0, -0.7 * B * A * L};
    case 5: return {0, 0.8 * B * C * L * v};
    case 6: return {0, B * C * L * std::max(v, 0.0)};
    case 7: return {0, B * C * L * std::min(v, 0.0)};
    case 8: return {0, 1.2 * B * C * std::sin(-pi * t)};
    case 9: return {0, -B * C * std::sin(pi * t + 0.8 * v)};
    case 10: return {0, 0.8 * B * C * v * std::sin(pi * (1 + t) / 2)};
    case 11: return {0, -0.5 * B * A * t};
    case 12: {
        double ka = 0.5 * B * std::max(0.0, 1 - t * t - vr * vr);
        double kc = 0.5 * B * std::max(0.0, 1 - tr * tr - v * v);
        return {ka * a, kc * c};
    }
    case 13: {
        double ka = 0.5 * B * L * (1 - std::min(vr * vr, 1.0));
        double kc = 0.5 * B * (1 - tr * tr) * (1 - std::min(v * v, 1.0));
        return {ka * a, kc * c};
    }
    case 14: return {0, -0.5 * B * C * L * v};
    case 15: {
        // An angle that depends on the distance in pixels alone keeps every
        // circle about the middle on itself, so nothing folds.
        double r = std::min(std::hypot(a, c) / std::max(A, C), 1.0);
        double phi = 0.5 * pi * B * (1 - r);
        return {a * std::cos(phi) - c * std::sin(phi) - a, a * std::sin(phi) + c * std::cos(phi) - c};
    }
    default: return {};
    }
}

// Pieces of a curve whose control polygon is length long.
int curveSteps(double length, double tolerance) {
    double k = 2 * std::ceil(std::sqrt(length / std::fmax(4 * tolerance, 0.05)));
    if (!(k >= 2)) return 2;
    return int(std::min(k, 100.0));
}

double distance(PathPoint p, PathPoint q) { return std::hypot(q.x - p.x, q.y - p.y); }

} // namespace

PathPoint warpPoint(PathPoint p, const RectD& box, const TextSpec& spec) {
    if (!(box.w > 0) || !(box.h > 0) || !std::isfinite(box.x) || !std::isfinite(box.y)) return p;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return p;
    const bool vertical = spec.warpVertical;
    const double A = (vertical ? box.h : box.w) / 2, C = (vertical ? box.w : box.h) / 2;
    const double midX = box.x + box.w / 2, midY = box.y + box.h / 2;
    const double a = vertical ? p.y - midY : p.x - midX;
    const double c = vertical ? p.x - midX : p.y - midY;
    const double u = a / A, v = c / C, t = std::clamp(u, -1.0, 1.0);
    const double B = warpFactor(spec.warpBend), H = warpFactor(spec.warpH), V = warpFactor(spec.warpV);
    Displacement d = displacement(spec.warp, B, a, c, A, C, v, t);
    const double vc = std::clamp(v, -1.0, 1.0);
    const double da = d.along + 0.5 * V * vc * (a + d.along);
    const double dc = d.across + 0.5 * H * t * (c + d.across);
    return vertical ? PathPoint{p.x + dc, p.y + da} : PathPoint{p.x + da, p.y + dc};
}

std::vector<Polyline> flatten(const PlatformPath& path, double tolerance) {
    std::vector<Polyline> out;
    Polyline figure;
    PathPoint current;
    auto emit = [&](bool closed) {
        if (figure.points.size() > 1) {
            figure.closed = closed;
            out.push_back(std::move(figure));
        }
        figure = {};
    };
    auto append = [&](PathPoint p) { figure.points.emplace_back(p.x, p.y); };
    using Op = PlatformPath::Op;
    for (const PlatformPath::Element& e : path.elements) {
        switch (e.op) {
        case Op::move:
            emit(false);
            append(e.p1);
            current = e.p1;
            break;
        case Op::line:
            append(e.p1);
            current = e.p1;
            break;
        case Op::quad: {
            const PathPoint s = current, c = e.p1, end = e.p2;
            int n = curveSteps(distance(s, c) + distance(c, end), tolerance);
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, m = 1 - t;
                append(i == n ? end
                              : PathPoint{m * m * s.x + 2 * m * t * c.x + t * t * end.x,
                                          m * m * s.y + 2 * m * t * c.y + t * t * end.y});
            }
            current = end;
            break;
        }
        case Op::curve: {
            const PathPoint s = current, c1 = e.p1, c2 = e.p2, end = e.p3;
            int n = curveSteps(distance(s, c1) + distance(c1, c2) + distance(c2, end), tolerance);
            for (int i = 1; i <= n; ++i) {
                double t = double(i) / n, m = 1 - t;
                double k0 = m * m * m, k1 = 3 * m * m * t, k2 = 3 * m * t * t, k3 = t * t * t;
                append(i == n ? end
                              : PathPoint{k0 * s.x + k1 * c1.x + k2 * c2.x + k3 * end.x,
                                          k0 * s.y + k1 * c1.y + k2 * c2.y + k3 * end.y});
            }
            current = end;
            break;
        }
        case Op::close: emit(true); break;
        }
    }
    emit(false);
    return out;
}

PlatformPath bend(const std::vector<Polyline>& figures, const RectD& box, const TextSpec& spec) {
    const double size = spec.size;
    // Steps of 1/16 em bend a straight edge smoothly; 0.75 pixel bounds the count on small text.
    const double step = size >= 1 && size / 16 >= 0.75 ? size / 16 : 0.75;
    const std::optional<Affine> posed = pose(spec);
    auto W = [&](PathPoint q) {
        PathPoint w = warpPoint(q, box, spec);
        return posed ? posed->apply(w.x, w.y) : w;
    };
    PlatformPath path;
    auto segment = [&](PathPoint s, PathPoint e) {
        double pieces = std::ceil(distance(s, e) / step);
        int n = pieces >= 0 ? int(std::min(pieces, 400.0)) : 0;
        for (int j = 1; j < n; ++j) {
            double f = double(j) / n;
            path.lineTo(W({s.x + f * (e.x - s.x), s.y + f * (e.y - s.y)}));
        }
        path.lineTo(W(e));
    };
    for (const Polyline& figure : figures) {
        if (figure.points.empty()) continue;
        auto point = [&](size_t i) { return PathPoint{figure.points[i].first, figure.points[i].second}; };
        const PathPoint first = point(0);
        path.moveTo(W(first));
        for (size_t i = 1; i < figure.points.size(); ++i) segment(point(i - 1), point(i));
        if (figure.closed) {
            segment(point(figure.points.size() - 1), first);
            path.closeSubpath();
        }
    }
    return path;
}

PlatformPath warped(const TextSpec& spec) {
    PlatformPath outline = letters(spec);
    RectD box = outline.box();
    if (box.isNull() || !(box.w > 0) || !(box.h > 0)) return {};
    return bend(flatten(outline, 0.2), box, spec);
}

void renderWarped(TextLayer& layer) { renderOutline(layer, warped(*layer.text)); }

void drawPathFill(cairo_t* cr, const PlatformPath& path, uint32_t color, bool syntheticBold, double s) {
    uint32_t a = color >> 24;
    if (a == 0) return;
    Colour c = colour(color | 0xFF000000u);
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
    if (a < 255) cairo_push_group(cr);
    cairo_new_path(cr);
    addPath(cr, path);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    if (syntheticBold) {
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 0.03 * s);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
    if (a < 255) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, double(a) / 255);
    }
}

void renderOutline(TextLayer& layer, const PlatformPath& path) {
    RectD box = path.box();
    if (box.isNull() || !(box.w > 0) || !(box.h > 0) || !layer.text) {
        layer.pixels = std::make_shared<Tiles>(0u);
        return;
    }
    const TextSpec& spec = *layer.text;
    const bool bold = face(spec).synthBold;
    const double s = std::isfinite(spec.size) && spec.size >= 1 ? spec.size : 1;
    const double margin = bold ? 2 + 0.02 * s : 2;
    RectD area{box.x - margin, box.y - margin, box.w + 2 * margin, box.h + 2 * margin};
    auto tiles = rasterize(area, [&](cairo_t* cr) { drawPathFill(cr, path, spec.color, bold, s); });
    tiles->trim();
    layer.pixels = tiles;
}

} // namespace vintor::Vector
