/*
 * Builds a shape's path in document pixels from its settings and paints it into the layer.
 * shapeOutline is the source of the geometry: it cleans the numbers into a ShapeBox, builds the
 * upright path for the kind and applies mirror and turn last. outline, fillRule, outlineData and
 * renderShape all call it and keep nothing between calls. renderShape then measures the area the
 * ink can reach, hands rasterize a step that fills and strokes, and stores the trimmed tiles.
 */
#include "VintorEngine/Vector/Shapes.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>

namespace vintor::Vector {

namespace {

// Kappa of a quarter circle drawn as one cubic.
constexpr double quarterArc = 0.5522847498307936;
// The stroke of every shape: butt caps, miter joins, this miter limit.
constexpr double shapeMiterLimit = 10;

// Maps NaN and both infinities to 0, so one bad setting cannot spread into every coordinate
// computed from the box.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0; }

// The shape's box with non-finite numbers as 0 and, but for a line, negative
// sizes turned positive by moving the origin.
struct ShapeBox {
    double x = 0, y = 0, w = 0, h = 0;

    explicit ShapeBox(const ShapeSpec& spec)
        : x(finiteOrZero(spec.x)), y(finiteOrZero(spec.y)), w(finiteOrZero(spec.w)), h(finiteOrZero(spec.h)) {
        // A line's size is a direction, so its signs must survive: w = -4, h = 3 runs down to the
        // left, and made positive it would run down to the right.
        if (spec.kind == ShapeKind::line) return;
        // The origin moves while w is still negative: x = 10, w = -4 becomes x = 6, w = 4, the
        // same stretch of pixels.
        if (w < 0) x += w, w = -w;
        if (h < 0) y += h, h = -h;
    }
    PathPoint centre() const { return {x + w / 2, y + h / 2}; }
};

// Moving the control points along with the end points is enough, since an affine map of a Bézier
// curve is the curve of the mapped points.
void transformPath(PlatformPath& path, const Affine& t) {
    for (PlatformPath::Element& e : path.elements) {
        switch (e.op) {
        case PlatformPath::Op::close: break;
        case PlatformPath::Op::move:
        case PlatformPath::Op::line: e.p1 = t.apply(e.p1.x, e.p1.y); break;
        case PlatformPath::Op::quad:
            e.p1 = t.apply(e.p1.x, e.p1.y);
            e.p2 = t.apply(e.p2.x, e.p2.y);
            break;
        case PlatformPath::Op::curve:
            e.p1 = t.apply(e.p1.x, e.p1.y);
            e.p2 = t.apply(e.p2.x, e.p2.y);
            e.p3 = t.apply(e.p3.x, e.p3.y);
            break;
        }
    }
}

void addRoundedRectangle(PlatformPath& path, const ShapeBox& b, double r) {
    const double k = r * (1 - quarterArc);
    const double right = b.x + b.w, bottom = b.y + b.h;
    path.moveTo({b.x + r, b.y});
    path.lineTo({right - r, b.y});
    path.curveTo({right - k, b.y}, {right, b.y + k}, {right, b.y + r});
    path.lineTo({right, bottom - r});
    path.curveTo({right, bottom - k}, {right - k, bottom}, {right - r, bottom});
    path.lineTo({b.x + r, bottom});
    path.curveTo({b.x + k, bottom}, {b.x, bottom - k}, {b.x, bottom - r});
    path.lineTo({b.x, b.y + r});
    path.curveTo({b.x, b.y + k}, {b.x + k, b.y}, {b.x + r, b.y});
    path.closeSubpath();
}

// Four quarter arcs from the rightmost point, clockwise on screen; kx and ky are scaled
// separately, so an uneven box gives a true stretch of the circle.
void addEllipse(PlatformPath& path, const ShapeBox& b) {
    const PathPoint c = b.centre();
    const double rx = b.w / 2, ry = b.h / 2, kx = rx * quarterArc, ky = ry * quarterArc;
    path.moveTo({c.x + rx, c.y});
    path.curveTo({c.x + rx, c.y + ky}, {c.x + kx, c.y + ry}, {c.x, c.y + ry});
    path.curveTo({c.x - kx, c.y + ry}, {c.x - rx, c.y + ky}, {c.x - rx, c.y});
    path.curveTo({c.x - rx, c.y - ky}, {c.x - kx, c.y - ry}, {c.x, c.y - ry});
    path.curveTo({c.x + kx, c.y - ry}, {c.x + rx, c.y - ky}, {c.x + rx, c.y});
    path.closeSubpath();
}

// Runs from the notch at 28% of the height over the right lobe to the bottom tip, and back up the
// left side as its mirror image. The outer control points lie 2% of the width beyond the box, so
// the lobes bulge slightly past its sides.
void addHeart(PlatformPath& path, const ShapeBox& b) {
    const double x = b.x, y = b.y, w = b.w, h = b.h, cx = b.centre().x;
    path.moveTo({cx, y + 0.28 * h});
    path.curveTo({cx + 0.08 * w, y - 0.02 * h}, {x + 1.02 * w, y - 0.02 * h}, {x + w, y + 0.33 * h});
    path.curveTo({x + 0.98 * w, y + 0.62 * h}, {cx + 0.18 * w, y + 0.8 * h}, {cx, y + h});
    path.curveTo({cx - 0.18 * w, y + 0.8 * h}, {x + 0.02 * w, y + 0.62 * h}, {x, y + 0.33 * h});
    path.curveTo({x - 0.02 * w, y - 0.02 * h}, {cx - 0.08 * w, y - 0.02 * h}, {cx, y + 0.28 * h});
    path.closeSubpath();
}

// Corners on the ellipse inscribed in the box, the first at the top middle,
// the next ones clockwise on screen; every odd one at the given fraction of the radius.
std::vector<PathPoint> ring(const ShapeBox& b, int64_t count, double oddScale) {
    const PathPoint c = b.centre();
    std::vector<PathPoint> points;
    points.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        // The quarter turn back puts corner 0 at the top, as y grows downwards: a count of 4 gives
        // -90, 0, 90 and 180 degrees, that is top, right, bottom and left.
        const double a = 2 * std::numbers::pi * double(i) / double(count) - std::numbers::pi / 2;
        const double q = i % 2 == 0 ? 1 : oddScale;
        points.push_back({c.x + q * b.w / 2 * std::cos(a), c.y + q * b.h / 2 * std::sin(a)});
    }
    return points;
}

// A path shape: its own path data, stretched to fill the box unless the stored
// size is exactly 0 by 0.
Outline pathShape(const ShapeSpec& spec, const ShapeBox& b) {
    std::optional<Outline> read = parsePathData(spec.pathData ? std::string_view(*spec.pathData) : std::string_view());
    if (!read) return {};
    // Tests the stored sizes, not those of b: a NaN size, which b holds as 0, does not count as 0
    // here. With only one side 0 the path is still stretched, and so flattened in that direction.
    if (spec.w == 0 && spec.h == 0) return std::move(*read);
    const RectD bounds = read->path.box();
    if (bounds.isNull() || !std::isfinite(bounds.x) || !std::isfinite(bounds.y)) return std::move(*read);
    // A path without extent in one direction, such as a vertical line, gives nothing to divide by;
    // it keeps its scale there and is only moved.
    const double sx = bounds.w > 0.01 ? b.w / bounds.w : 1;
    const double sy = bounds.h > 0.01 ? b.h / bounds.h : 1;
    // The offset brings the path's own corner onto the box's: bounds from 20 to 30 into a box from
    // 100 to 150 give sx = 5 and offset 0, so 20 lands on 100 and 30 on 150.
    transformPath(read->path, {sx, 0, 0, sy, b.x - bounds.x * sx, b.y - bounds.y * sy});
    return std::move(*read);
}

// Used both for measuring in strokeArea and for painting in renderShape; the two must agree, or
// the ink could reach past the measured area and be cut.
void setShapeStroke(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, shapeMiterLimit);
}

// Cairo takes the colour channels unmultiplied here: 0x80FF0000 becomes red 1 at alpha 128/255.
void setShapeColour(cairo_t* cr, uint32_t c) {
    cairo_set_source_rgba(cr, double(c >> 16 & 255) / 255, double(c >> 8 & 255) / 255, double(c & 255) / 255,
                          double(c >> 24) / 255);
}

bool isFinite(const RectD& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

// The bounding box of the path stroked at width; null when it cannot be found.
RectD strokeArea(const PlatformPath& path, const RectD& box, double width) {
    // One pixel is enough: the surface only carries a context, and stroke extents ignore its size
    // and any clip.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    // Measured near the origin, where Cairo's fixed-point coordinates are exact.
    cairo_translate(cr, -box.x, -box.y);
    setShapeStroke(cr, width);
    addPath(cr, path);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The extents include miters, which can reach further than half the width. They come back in
    // user space, so the translation needs no undoing.
    cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    // Cairo keeps the first error in the context, so one check covers all calls above; it must
    // come before the context is destroyed.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (!ok) return RectD::null();
    return {x1, y1, x2 - x1, y2 - y1};
}

} // namespace

// The closing edge comes from closeSubpath, so callers do not repeat the first point at the end.
void poly(PlatformPath& path, const std::vector<PathPoint>& points) {
    if (points.empty()) return;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    path.closeSubpath();
}

Outline shapeOutline(const ShapeSpec& spec) {
    const ShapeBox b(spec);
    const PathPoint c = b.centre();
    Outline out;
    out.rule = FillRule::winding;
    PlatformPath& path = out.path;
    switch (spec.kind) {
    case ShapeKind::rectangle: poly(path, {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}}); break;
    case ShapeKind::roundedRectangle: {
        // A 100 by 40 box with radius 50 gets r = 20, half circles at both ends; a negative or
        // non-finite radius gives 0 and plain corners.
        const double r = std::max(0.0, std::min(finiteOrZero(spec.radius), std::min(b.w, b.h) / 2));
        if (r > 0)
            addRoundedRectangle(path, b, r);
        else
            poly(path, {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}});
        break;
    }
    case ShapeKind::ellipse: addEllipse(path, b); break;
    case ShapeKind::line:
        path.moveTo({b.x, b.y});
        path.lineTo({b.x + b.w, b.y + b.h});
        break;
    case ShapeKind::polygon: poly(path, ring(b, std::clamp<int64_t>(spec.sides, 3, 100), 1)); break;
    case ShapeKind::star: {
        // NaN would pass through std::clamp unchanged, so it is caught first.
        const double f = std::isfinite(spec.inset) ? std::clamp(spec.inset, 0.05, 0.95) : 0.5;
        // Tips and notches alternate, so the ring has twice as many corners: 5 sides with inset
        // 0.5 give 10, every second one at half the radius.
        poly(path, ring(b, 2 * std::clamp<int64_t>(spec.sides, 3, 100), f));
        break;
    }
    case ShapeKind::triangle: poly(path, {{c.x, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}}); break;
    case ShapeKind::arrow: {
        // For a 100 by 40 box the head is min(45, 36) = 36 long, starts at 64 and the shaft is 2 ×
        // 8.8 = 17.6 thick. The 45% limit leaves a short arrow some shaft.
        const double head = std::min(0.45 * b.w, 0.9 * b.h), t = 0.22 * b.h, hx = b.x + b.w - head;
        poly(path, {{b.x, c.y - t},
                    {hx, c.y - t},
                    {hx, b.y},
                    {b.x + b.w, c.y},
                    {hx, b.y + b.h},
                    {hx, c.y + t},
                    {b.x, c.y + t}});
        break;
    }
    case ShapeKind::heart: addHeart(path, b); break;
    // Replaces the whole outline, so the rule read from the path data takes the place of winding.
    case ShapeKind::path: out = pathShape(spec, b); break;
    }
    // Posed about the centre of the box as drawn (sides made finite and positive).
    ShapeSpec drawn = spec;
    drawn.x = b.x, drawn.y = b.y, drawn.w = b.w, drawn.h = b.h;
    // When pose gives no value the path stays as built.
    if (const std::optional<Affine> posed = pose(drawn)) transformPath(out.path, *posed);
    return out;
}

PlatformPath outline(const ShapeSpec& spec) { return shapeOutline(spec).path; }

FillRule fillRule(const ShapeSpec& spec) { return shapeOutline(spec).rule; }

// Mirror and turn are already in these coordinates, so a shape made from this text must not be
// posed with them again.
std::string outlineData(const ShapeSpec& spec) {
    const Outline o = shapeOutline(spec);
    return pathData(o.path, o.rule);
}

void renderShape(ShapeLayer& layer) {
    auto empty = std::make_shared<Tiles>(0u);
    if (!layer.shape) {
        layer.pixels = empty;
        return;
    }
    const ShapeSpec& spec = *layer.shape;
    const Outline o = shapeOutline(spec);
    const bool isLine = spec.kind == ShapeKind::line;
    const bool stroked = isLine || spec.hasStroke;
    const uint32_t strokeColour = isLine && !spec.hasStroke ? spec.fill : spec.stroke;
    // NaN, infinity and anything thinner than half a pixel all become 0.5.
    const double width = std::isfinite(spec.strokeWidth) && spec.strokeWidth > 0.5 ? spec.strokeWidth : 0.5;
    const bool fills = spec.hasFill && !isLine && (spec.fill >> 24) > 0;
    const bool strokes = stroked && (strokeColour >> 24) > 0;
    const RectD box = o.path.box();
    // Nothing to paint, or a path Cairo cannot take: a transparent layer.
    if (!(fills || strokes) || box.isNull() || !isFinite(box)) {
        layer.pixels = empty;
        return;
    }
    // Ink lies on both sides of the path, so a stroke needs more room than the path's box: a
    // horizontal line has a box of height 0 and gets its height from the stroke alone.
    const RectD area = stroked ? strokeArea(o.path, box, width) : box;
    // Called from several threads at once: it only reads the captured values and sets all drawing
    // state on its own cr.
    std::shared_ptr<Tiles> tiles = rasterize(area, [&](cairo_t* cr) {
        if (fills) {
            setShapeColour(cr, spec.fill);
            cairo_set_fill_rule(cr, o.rule == FillRule::winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            addPath(cr, o.path);
            cairo_fill(cr);
        }
        if (strokes) {
            setShapeColour(cr, strokeColour);
            setShapeStroke(cr, width);
            // cairo_fill has cleared the current path, so it is added again. Stroking last leaves
            // the inner half of the stroke on top of the fill.
            addPath(cr, o.path);
            cairo_stroke(cr);
        }
    });
    tiles->trim();
    layer.pixels = tiles;
}

} // namespace vintor::Vector
