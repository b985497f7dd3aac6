// Fill and stroke paints: solid colours and linear and radial gradients.
// Gradients are evaluated here, pixel by pixel in device space, so their
// ramp (straight interpolation, spread, periods) is exactly ours and not the
// graphics library's.

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Files/Svg/SvgColours.hpp"
#include "VintorEngine/Files/Svg/SvgRenderer.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace vintor::SvgReader {

namespace {

// Entry k of the table holds the colour at t = k / 4095, so both ends, 0 and 1, fall exactly on an
// entry.
constexpr int rampSize = 4096;
// Bytes of one band of a gradient's pixels.
constexpr int64_t bandBytes = int64_t(4) << 20;

// None also when the matrix can be inverted in principle but the division overflowed to infinity
// or NaN; drawGradient then paints nothing instead of stepping through meaningless positions.
std::optional<Vector::Affine> inverse(const Vector::Affine& t) {
    if (!invertible(t)) return std::nullopt;
    Vector::Affine i = t.inverse();
    if (!std::isfinite(i.a) || !std::isfinite(i.b) || !std::isfinite(i.c) || !std::isfinite(i.d) ||
        !std::isfinite(i.tx) || !std::isfinite(i.ty))
        return std::nullopt;
    return i;
}

// One pixel of Cairo's ARGB32. The channels are multiplied by alpha before rounding, so with r, g
// and b within 0 to 1 no colour byte exceeds the alpha byte. Half-opaque red (1, 0, 0, 0.5) gives
// 0x80800000, as 127.5 rounds to 128.
uint32_t premultiplied(double r, double g, double b, double a) {
    auto byte = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return byte(a) << 24 | byte(r * a) << 16 | byte(g * a) << 8 | byte(b * a);
}

// The solid colour of a paint, straight, with its opacity.
void setColour(cairo_t* cr, uint32_t argb, double opacity) {
    // Cairo takes straight components here and premultiplies them itself, so the colour's own
    // alpha and the opacity are multiplied into the last argument only.
    cairo_set_source_rgba(cr, double((argb >> 16) & 255) / 255, double((argb >> 8) & 255) / 255,
                          double(argb & 255) / 255, double(argb >> 24) / 255 * std::clamp(opacity, 0.0, 1.0));
}

} // namespace

// Brings any t into 0 to 1: spread 2 repeats, 1 reflects, anything else holds the end colours.
// Reflecting -1.25 takes 1.25, which lies past 1 and folds back to 0.75; repeating -0.25 gives
// 0.75, and a whole number gives 0.
double spreadT(double t, int spread) {
    if (spread == 2) return t - std::floor(t);
    if (spread == 1) {
        double a = std::abs(t);
        t = a - 2 * std::trunc(a / 2);
        return t > 1 ? 2 - t : t;
    }
    return std::clamp(t, 0.0, 1.0);
}

// Needs at least one stop, and offsets that never fall, which gradient() sees to. Where two stops
// share an offset the colour jumps there: with red and blue both at 0.5, t = 0.5 is still red and
// anything just above it starts from blue.
std::array<double, 4> rampAt(const std::vector<std::array<double, 5>>& stops, double t) {
    auto colourOf = [](const std::array<double, 5>& s) { return std::array<double, 4>{s[1], s[2], s[3], s[4]}; };
    if (t <= stops.front()[0]) return colourOf(stops.front());
    for (size_t k = 0; k + 1 < stops.size(); ++k) {
        const auto& a = stops[k];
        const auto& b = stops[k + 1];
        if (t <= b[0]) {
            double f = b[0] > a[0] ? (t - a[0]) / (b[0] - a[0]) : 1;
            return {a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f, a[3] + (b[3] - a[3]) * f,
                    a[4] + (b[4] - a[4]) * f};
        }
    }
    return colourOf(stops.back());
}

// A reference is tried first; if its id is unknown or names no usable gradient, the text after it
// is the fallback, so "url(#a) red" paints red. None means nothing is painted. The opacity stays
// apart from the colour and is multiplied in only when drawing.
std::optional<Brush> Renderer::paint(std::string_view spec, double opacity, std::string_view current,
                                     const RectD& box) {
    if (asciiLower(spec).starts_with("url(")) {
        auto [id, rest] = url(spec);
        if (auto it = ids.find(id); it != ids.end()) {
            if (auto g = gradient(*it->second, box)) {
                Brush brush;
                brush.isGradient = true;
                brush.gradient = std::move(*g);
                brush.opacity = opacity;
                return brush;
            }
        }
        // A fallback that is itself a reference is refused, so the call below takes the plain
        // colour branch and the recursion is one level deep at most.
        if (rest.empty() || asciiLower(rest).starts_with("url(")) return std::nullopt;
        return paint(rest, opacity, current, box);
    }
    auto c = colour(spec, current);
    if (!c) return std::nullopt;
    Brush brush;
    brush.colour = *c;
    brush.opacity = opacity;
    return brush;
}

// Joins the node with the gradients it links to. Each attribute comes from the nearest node of the
// chain that has it, the stops from the nearest node that has any. None for another kind of
// element or when no stops are found; a number that cannot be read throws Bad.
std::optional<Gradient> Renderer::gradient(const Node& node, const RectD& box) {
    if (node.name != "linearGradient" && node.name != "radialGradient") return std::nullopt;
    std::vector<const Node*> chain = {&node};
    // The limit of ten nodes ends links that lead round in a circle. Nodes met twice change
    // nothing, since the first one found wins.
    while (chain.size() < 10) {
        auto id = href(*chain.back());
        if (!id) break;
        auto it = ids.find(*id);
        if (it == ids.end()) break;
        chain.push_back(it->second);
    }

    const Node* withStops = nullptr;
    for (const Node* n : chain) {
        for (const Node* child : n->elements())
            if (child->name == "stop") {
                withStops = n;
                break;
            }
        if (withStops) break;
    }
    if (!withStops) return std::nullopt;
    Gradient g;
    // Keyed by the node that holds the stops, so gradients that inherit them share one list, and
    // through its address one colour table in lutOf. A null entry records stops that could not be
    // read, and fails again without reading them.
    if (auto it = stopsCache.find(withStops); it != stopsCache.end()) {
        if (!it->second) throw Bad{};
        g.stops = it->second;
    } else {
        auto stops = std::make_shared<std::vector<std::array<double, 5>>>();
        double previous = 0;
        for (const Node* stop : withStops->elements()) {
            if (stop->name != "stop") continue;
            const PropertyMap& props = propsOf(*stop);
            double offset = 0;
            if (auto o = props.find("offset"); o != props.end()) {
                std::string_view text = o->second;
                bool percent = !text.empty() && text.back() == '%';
                auto v = plain(percent ? text.substr(0, text.size() - 1) : text);
                if (!v) {
                    // Recorded before throwing, or each later use of the gradient would read the
                    // same broken stops again.
                    stopsCache.emplace(withStops, nullptr);
                    throw Bad{};
                }
                offset = percent ? *v / 100 : *v;
            }
            auto sc = props.find("stop-color");
            // A missing stop-color, "currentColor" and "none" all come out as opaque black here.
            uint32_t c = colour(sc == props.end() ? std::string_view("black") : std::string_view(sc->second), "black")
                             .value_or(0xFF000000u);
            double opacity = 1;
            if (auto so = props.find("stop-opacity"); so != props.end())
                if (auto v = plain(so->second)) opacity = *v;
            // Alpha is cut to whole steps of 1/255: an opaque colour at opacity 0.5 gives 127.5,
            // kept as 127/255.
            double alpha = std::trunc(std::clamp(double(c >> 24) * opacity, 0.0, 255.0)) / 255;
            // An offset below the one before is raised to it, so 0.6 followed by 0.4 becomes 0.6
            // and 0.6. rampAt relies on this order.
            offset = std::max(std::clamp(offset, 0.0, 1.0), previous);
            previous = offset;
            stops->push_back({offset, double((c >> 16) & 255) / 255, double((c >> 8) & 255) / 255,
                              double(c & 255) / 255, alpha});
        }
        stopsCache.emplace(withStops, stops);
        g.stops = std::move(stops);
    }

    auto attr = [&](std::string_view key) -> const std::string* {
        for (const Node* n : chain)
            if (const std::string* v = n->attr(key)) return v;
        return nullptr;
    };
    g.radial = node.name == "radialGradient";
    const std::string* units = attr("gradientUnits");
    g.user = units && *units == "userSpaceOnUse";
    double w = box.isNull() ? 0 : box.w, h = box.isNull() ? 0 : box.h;
    // A percentage is a share of base in user space but a plain fraction in box units: "50%" of a
    // width of 200 is 100 or 0.5. The fallback is returned as it is, so callers pass it already in
    // the right units.
    auto coord = [&](std::string_view key, double fallback, double base) {
        const std::string* text = attr(key);
        if (!text) return fallback;
        std::string_view t = *text;
        if (!t.empty() && t.back() == '%') {
            auto v = plain(t.substr(0, t.size() - 1));
            if (!v) throw Bad{};
            return *v / 100 * (g.user ? base : 1);
        }
        while (!t.empty() && t.back() >= 'a' && t.back() <= 'z') t.remove_suffix(1);
        // Trailing lower-case letters are gone by now, so "12px" reads as 12 without any unit
        // conversion.
        auto v = plain(t);
        if (!v) throw Bad{};
        return *v;
    };
    if (!g.radial) {
        g.p0 = {coord("x1", 0, w), coord("y1", 0, h)};
        g.p1 = {coord("x2", g.user ? w : 1, w), coord("y2", 0, h)};
        g.r = 0.5;
    } else {
        double minX = box.isNull() ? 0 : box.x, minY = box.isNull() ? 0 : box.y;
        double larger = std::max(w, h);
        double cx = coord("cx", g.user ? minX + w / 2 : 0.5, w);
        double cy = coord("cy", g.user ? minY + h / 2 : 0.5, h);
        g.r = coord("r", g.user ? larger / 2 : 0.5, larger);
        // The focal point falls back to the centre. p0 is the focus, where t is 0, and p1 the
        // centre of the outer circle, where t is 1; drawGradient relies on this order.
        g.p0 = {coord("fx", cx, w), coord("fy", cy, h)};
        g.p1 = {cx, cy};
    }
    const std::string* spread = attr("spreadMethod");
    // These numbers are the ones spreadT and drawGradient test; an unknown word counts as 0.
    g.spread = !spread ? 0 : *spread == "reflect" ? 1 : *spread == "repeat" ? 2 : 0;
    if (const std::string* t = attr("gradientTransform")) g.transform = transform(*t);
    return g;
}

// The table has the opacity baked in, so the same stops at another opacity get a table of their
// own. The address of the stop list serves as the key, which holds as long as stopsCache keeps
// that list.
const std::vector<uint32_t>& Renderer::lutOf(const Gradient& g, double opacity) {
    auto key = std::make_pair(static_cast<const void*>(g.stops.get()), opacity);
    auto it = lutCache.find(key);
    if (it != lutCache.end()) return it->second;
    std::vector<uint32_t> lut(rampSize);
    for (int k = 0; k < rampSize; ++k) {
        auto c = rampAt(*g.stops, double(k) / (rampSize - 1));
        lut[size_t(k)] = premultiplied(c[0], c[1], c[2], c[3] * opacity);
    }
    return lutCache.emplace(key, std::move(lut)).first->second;
}

// addPath must be repeatable: a gradient calls it once to find the extents and once more for each
// band of pixels. For a stroke, the pen has to be set on the context beforehand.
void Renderer::paintPath(const Brush& brush, const RectD& box, const std::function<void()>& addPath, bool stroke,
                         bool evenOdd) {
    if (brush.isGradient) {
        drawGradient(brush.gradient, std::clamp(brush.opacity, 0.0, 1.0), box, addPath, stroke, evenOdd);
        return;
    }
    cairo_new_path(cr);
    addPath();
    setColour(cr, brush.colour, brush.opacity);
    if (stroke) {
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
}

// Finds the device pixels the shape can touch, computes the gradient for them in bands, and draws
// the shape with each band as its source. The shape's own edges, and so its antialiasing, are left
// to Cairo.
void Renderer::drawGradient(const Gradient& g, double opacity, const RectD& box, const std::function<void()>& addPath,
                            bool stroke, bool evenOdd) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    Vector::Affine space;
    if (!g.user) {
        // Box units need a box with an area: the box of a horizontal line has no height, so such a
        // gradient paints nothing there.
        if (box.isNull() || !(box.w > 0) || !(box.h > 0)) return;
        space = {box.w, 0, 0, box.h, box.x, box.y};
    }
    // The gradient's own transform acts first, inside the unit square, and only then is the square
    // stretched over the box.
    if (g.transform) space = g.transform->then(space);
    Vector::Affine toDevice = space.then(cairoAffine(ctm));
    auto fromDevice = inverse(toDevice);
    if (!fromDevice) return;

    auto draw = [&] {
        cairo_new_path(cr);
        addPath();
        if (stroke) {
            cairo_stroke(cr);
        } else {
            cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(cr);
        }
    };

    // The device pixels the paint can reach: the outline's extents within the
    // clip and this band.
    cairo_new_path(cr);
    addPath();
    double x1, y1, x2, y2;
    if (stroke) cairo_stroke_extents(cr, &x1, &y1, &x2, &y2);
    else cairo_fill_extents(cr, &x1, &y1, &x2, &y2);
    cairo_new_path(cr);
    double cx1, cy1, cx2, cy2;
    cairo_clip_extents(cr, &cx1, &cy1, &cx2, &cy2);
    // Cairo gives extents in user space. All four corners are mapped, because under a rotation two
    // opposite ones do not bound the device area.
    auto deviceBox = [&](double ax, double ay, double bx, double by) {
        double xs[4] = {ax, bx, bx, ax}, ys[4] = {ay, ay, by, by};
        std::array<double, 4> r = {1e300, 1e300, -1e300, -1e300};
        for (int k = 0; k < 4; ++k) {
            cairo_user_to_device(cr, &xs[k], &ys[k]);
            r[0] = std::min(r[0], xs[k]), r[1] = std::min(r[1], ys[k]);
            r[2] = std::max(r[2], xs[k]), r[3] = std::max(r[3], ys[k]);
        }
        return r;
    };
    auto a = deviceBox(x1, y1, x2, y2), c = deviceBox(cx1, cy1, cx2, cy2);
    double left = std::max({a[0], c[0], 0.0}), top = std::max({a[1], c[1], 0.0});
    double right = std::min({a[2], c[2], double(bandW)}), bottom = std::min({a[3], c[3], double(bandH)});
    if (!(right > left) || !(bottom > top)) return;
    // Rounded outwards so that partly covered edge pixels get a colour too: 3.2 to 7.5 becomes 3
    // to 8, five pixels wide.
    int64_t ix0 = int64_t(std::floor(left)), iy0 = int64_t(std::floor(top));
    int64_t ix1 = int64_t(std::ceil(right)), iy1 = int64_t(std::ceil(bottom));
    int64_t w = ix1 - ix0;

    // The corners of that area in the gradient's own space.
    std::array<PathPoint, 4> corners = {fromDevice->apply(double(ix0), double(iy0)),
                                        fromDevice->apply(double(ix1), double(iy0)),
                                        fromDevice->apply(double(ix1), double(iy1)),
                                        fromDevice->apply(double(ix0), double(iy1))};
    const PathPoint p0 = g.p0;
    const double dx = g.p1.x - g.p0.x, dy = g.p1.y - g.p0.y;
    const auto& stops = *g.stops;
    double t0 = 0, t1 = 1, q = 1;
    if (!g.radial) {
        double dd = dx * dx + dy * dy;
        // Start and end coincide, so there is no direction and dd cannot be divided by; the whole
        // shape takes the last stop's colour.
        if (dd < 1e-18) {
            const auto& last = stops.back();
            cairo_set_source_rgba(cr, last[1], last[2], last[3], last[4] * opacity);
            draw();
            return;
        }
        // t is linear over the area, so its extremes lie at the corners. They are widened to whole
        // periods, -1.3 to 2.2 becoming -2 to 3, and held within 256 either way.
        if (g.spread != 0) {
            double lo = 1e300, hi = -1e300;
            for (const PathPoint& p : corners) {
                double t = ((p.x - p0.x) * dx + (p.y - p0.y) * dy) / dd;
                lo = std::min(lo, t), hi = std::max(hi, t);
            }
            t0 = std::max(std::floor(lo), -256.0);
            t1 = std::min(std::ceil(hi), 256.0);
            // An area wholly past the limit would leave t1 below t0, which std::clamp does not
            // allow.
            if (t1 <= t0) t1 = t0 + 1;
        }
    } else {
        double n = std::sqrt(dx * dx + dy * dy);
        // The circle at t holds all points within t * (r - n) of the focus, so this many periods
        // reach the farthest corner: r = 10, n = 0 and a corner 35 away give 4 + 1 = 5. With the
        // focus on or outside the circle no number would do, and q stays 1.
        if (g.spread != 0 && n < g.r) {
            double m = 0;
            for (const PathPoint& p : corners) m = std::max(m, std::hypot(p.x - p0.x, p.y - p0.y));
            q = std::min(std::ceil(m / (g.r - n)) + 1, 256.0);
        }
        if (!(g.r > 0)) return;
        t1 = q;
    }
    const std::vector<uint32_t>& lut = lutOf(g, opacity);
    auto colourAt = [&](double t) {
        double s = spreadT(t, g.spread);
        int k = int(s * (rampSize - 1) + 0.5);
        return lut[size_t(std::clamp(k, 0, rampSize - 1))];
    };

    // Device pixel centres to gradient space step linearly along a row.
    const Vector::Affine& inv = *fromDevice;
    const double dd = dx * dx + dy * dy;
    const double Dx = dx * q, Dy = dy * q, R = g.r * q;
    // A point e from the focus lies on circle s when |e - sD| = sR, that is qa * s² - 2b * s + c2
    // = 0 with b = e·D and c2 = e·e. qa is negative while the focus is inside the outer circle.
    const double qa = Dx * Dx + Dy * Dy - R * R;
    // An area 1000 pixels wide gets 1048 rows a band; a very wide one still gets at least one.
    int64_t rows = std::max<int64_t>(1, bandBytes / (w * 4));
    for (int64_t top0 = iy0; top0 < iy1; top0 += rows) {
        int64_t h = std::min(rows, iy1 - top0);
        cairo_surface_t* surface = newSurface(int(w), int(h));
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        for (int64_t y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            // The inverse is applied once a row, at the first pixel's centre; each step to the
            // right then adds its first column.
            PathPoint start = inv.apply(double(ix0) + 0.5, double(top0 + y) + 0.5);
            double ex = start.x - p0.x, ey = start.y - p0.y;
            for (int64_t x = 0; x < w; ++x, ex += inv.a, ey += inv.b) {
                if (!g.radial) {
                    double t = std::clamp((ex * dx + ey * dy) / dd, t0, t1);
                    row[x] = colourAt(t);
                    continue;
                }
                // The largest s with the point on the circle of centre p0 + sD, radius sR.
                double b = ex * Dx + ey * Dy, c2 = ex * ex + ey * ey;
                double s = -1;
                // With the focus on the circle the square term vanishes and the equation is
                // linear. The test is relative to the sizes involved, so it holds at any scale.
                if (std::abs(qa) < 1e-12 * (Dx * Dx + Dy * Dy + R * R)) {
                    if (b != 0) s = c2 / (2 * b);
                } else {
                    double disc = b * b - qa * c2;
                    if (disc >= 0) {
                        double root = std::sqrt(disc);
                        // Which root is larger depends on the sign of qa, so both are compared.
                        s = std::max((b + root) / qa, (b - root) / qa);
                    }
                }
                // No circle with a radius of zero or more passes through the point: it stays
                // transparent. Otherwise s is held at the outermost circle and scaled back to
                // periods for the spread.
                row[x] = s >= 0 ? colourAt(std::min(s, 1.0) * q) : 0;
            }
        }
        cairo_surface_mark_dirty(surface);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
        // A pattern's matrix leads from user space to the surface: through the current transform
        // to the device, then back by the band's corner, so each surface pixel lands on its own
        // device pixel.
        cairo_matrix_t m = ctm;
        m.x0 -= double(ix0);
        m.y0 -= double(top0);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, double(ix0), double(top0), double(w), double(h));
        cairo_clip(cr);
        // The transform must be back before the source is set, as Cairo ties a pattern to the user
        // space of that moment; identity served only the clip on whole device pixels.
        cairo_set_matrix(cr, &ctm);
        cairo_set_source(cr, pattern);
        draw();
        cairo_restore(cr);
        cairo_pattern_destroy(pattern);
        cairo_surface_destroy(surface);
    }
}

} // namespace vintor::SvgReader
