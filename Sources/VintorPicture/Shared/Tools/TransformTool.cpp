/*
 * Holds the geometry of a running transform and turns pointer drags, arrow keys and option buttons
 * into changes of it. Free mode works on a centre, two signed half sizes and an angle; distort and
 * perspective work on four corners, the warp on sixteen grid points. A press records what it
 * grabbed and copies the geometry, and each move computes the new shape from that copy, so
 * rounding does not build up along a drag. Changes set `changed` and call `queue` for a render,
 * and applying or cancelling then ends the session. Mode switches carry the shape over from box to
 * corners to grid.
 */
#include "VintorPicture/Shared/Tools/TransformTool.hpp"
#include "VintorPicture/Shared/Tools/ToolOptions.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/Merge.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Warp.hpp"

#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// The tool table's rows of the tools of this file.
const ToolRegistration transformToolRows{
    {Tools::transform, "Free Transform", "arrow.up.left.and.arrow.down.right", "",
     "Drag a corner to scale (Shift: any shape; Ctrl: distort), outside the frame to turn (Shift: steps of 15\u00b0), inside to move.  Return: apply  \u00b7  Esc: cancel",
     noSlot, 0, makeTool<TransformTool>},
};

constexpr double xformPi = std::numbers::pi;
// How near a press must come to a handle, in view points.
constexpr double xformHandleReach = 10;
constexpr double xformCornerReach = 11;
constexpr double xformMeshReach = 9;
// Theme.blue at 0.47 for the warp's control net.
constexpr uint32_t xformNetColour = 0x786F9CF2u;

// The corner points of the warp grid and the two handle points each carries along.
constexpr int64_t xformMeshCorners[4][3] = {{0, 1, 4}, {3, 2, 7}, {12, 8, 13}, {15, 11, 14}};

double xformDistance(ToolPoint a, ToolPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Even-odd crossing test.
bool xformInside(const std::vector<ToolPoint>& polygon, ToolPoint p) {
    // Each edge that crosses the horizontal line through p to the right of p flips the answer. An
    // empty polygon gives false: n - 1 wraps, but the loop does not run.
    bool inside = false;
    const size_t n = polygon.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const ToolPoint& a = polygon[i];
        const ToolPoint& b = polygon[j];
        // The two `>` tests differ only when a.y and b.y differ, so the division is reached with a
        // nonzero divisor. They also count a vertex lying exactly at p.y with one side only, so a
        // corner shared by two edges is not counted twice.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
    }
    return inside;
}

// Takes both the four-corner and the sixteen-point array, keeping their order, which the
// homography and the warp patch depend on.
std::vector<Warp::Point> xformPoints(const auto& points) {
    std::vector<Warp::Point> out;
    out.reserve(points.size());
    for (const ToolPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}

OverlayShape xformHandles(std::vector<ToolPoint> points, double size) {
    OverlayShape handles{OverlayShape::Kind::handles, std::move(points)};
    handles.stroke = 0xFF000000;
    handles.fill = 0xFFFFFFFF;
    handles.width = 1;
    handles.handleSize = size;
    return handles;
}

} // namespace

TransformTool::TransformTool() : TransformTool(toolRow(Tools::transform)) {}
TransformTool::TransformTool(const ToolEntry& row) : Tool(row) {}

std::string TransformTool::currentHint() const {
    switch (mode) {
    case 1: return "Drag any corner anywhere.  Inside: move  \u00b7  Return: apply  \u00b7  Esc: cancel";
    case 2:
        return "Drag a corner: the one beside it moves the other way, for perspective.  Return: apply  \u00b7  Esc: "
               "cancel";
    case 3:
        return "Drag the points of the grid to bend the picture; corners bring their handles along.  Return: apply  "
               "\u00b7  Esc: cancel";
    default:
        return "Drag a corner to scale (Shift: any shape; Ctrl: distort), outside the frame to turn (Shift: steps of "
               "15\u00b0), inside to move.  Return: apply  \u00b7  Esc: cancel";
    }
}

// Modes

void TransformTool::setMode(int64_t m) {
    // An unknown mode, the present mode, an idle tool and a lost host are ignored without a
    // message. A vanished layer is accepted only when the selection outline alone is transformed.
    if (m < 0 || m > 3) return;
    auto h = host.lock();
    if (m == mode || !active || !h) return;
    LayerPtr target = layer.lock();
    if (!target && !selectionOnly) return;

    // A quad or grid cannot in general be written back as centre, half sizes and angle, so free
    // mode is refused, as is leaving the warp. Rebuilding the options makes the mode choice show
    // the mode still in force.
    if (m == 0 || (mode == 3 && m != 3)) {
        h->toast(m == 0 ? "Apply first (Return), then start Free Transform again to scale or turn freely."
                        : "Apply the warp first (Return), then start Free Transform again to distort it.",
                 false);
        h->rebuildOptions();
        return;
    }

    // Text and shapes cannot be distorted as such, nor a smart object warped:
    // they become pixels showing what the user sees now.
    bool becamePixels = false;
    // Text and shapes are converted for each of the three other modes, a smart object only for the
    // warp. A selection-only transform has no target and skips this.
    if (target && (text0 || shape0 || (m == 3 && smart0))) {
        const bool wasSmart = smart0.has_value();
        // The full render must come before rasterizing, because the pixels are taken from what the
        // layer holds at that moment.
        render(false);
        Document& d = h->document();
        std::shared_ptr<RasterLayer> raster = DocOps::rasterize(d, target);
        if (!raster) return;
        layer = raster;
        text0.reset();
        shape0.reset();
        smart0.reset();
        // From here the converted pixels are the untouched copy: `box` and `source` are read anew,
        // and `rest` starts empty because all of the layer's pixels are now in `source`.
        box = raster->pixels->bounds();
        if (box.isEmpty()) return;
        source = raster->pixels->readRect(box);
        rest = std::make_shared<Tiles>(0u);
        // The mask and depth copies follow the new box too, or they would be
        // drawn over it shifted: they are taken from what the layer shows now.
        if (maskSource && raster->mask) {
            maskSource = raster->mask->readRect(box);
            maskRest = raster->mask->snapshot();
            Ops::clear(*maskRest, box, nullptr, maskRest->background());
        }
        // The depth copy follows the same rule as the mask. If the converted layer has no depth
        // plane, both copies are dropped so that a later render does not use one measured for the
        // old box.
        if (depthSource && raster->depth) {
            depthSource = raster->depth->readRect(box);
            depthRest = raster->depth->snapshot();
            Ops::clear(*depthRest, box, nullptr, depthRest->background());
        } else if (depthSource) {
            depthSource.reset();
            depthRest.reset();
        }
        // Scale and turn are already in the new pixels, so the box goes back to unit scale and no
        // turn; keeping the old values would apply them twice. A box at (10, 20) of 100 x 40 gives
        // centre (60, 40) and half sizes 50 and 20.
        cx = double(box.x) + double(box.w) / 2;
        cy = double(box.y) + double(box.h) / 2;
        hw = double(box.w) / 2;
        hh = double(box.h) / 2;
        angle = 0;
        becamePixels = true;
        h->reloadLayers();
        h->toast(wasSmart ? "The smart object became pixels so it can be warped."
                          : "The text or shape became pixels so it can be bent.",
                 false);
    }

    // The new pixels already show the old quad: a smart object distorted and
    // then warped starts its grid on their box, or it would be distorted twice.
    if (mode == 0 || becamePixels) quad = {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)};
    // The sixteen points are spread evenly between the quad's top and bottom edges. Evenly spaced
    // Bezier points describe a flat patch, so nothing bends until one is moved. On a quad from (0,
    // 0) to (90, 60), point 5 (row 1, column 1) lands at (30, 20).
    if (m == 3) {
        for (int64_t i = 0; i < 4; ++i) {
            for (int64_t j = 0; j < 4; ++j) {
                const double s = double(j) / 3, t = double(i) / 3;
                const ToolPoint top{quad[0].x + (quad[1].x - quad[0].x) * s, quad[0].y + (quad[1].y - quad[0].y) * s};
                const ToolPoint bottom{quad[3].x + (quad[2].x - quad[3].x) * s,
                                       quad[3].y + (quad[2].y - quad[3].y) * s};
                mesh[size_t(4 * i + j)] = {top.x + (bottom.x - top.x) * t, top.y + (bottom.y - top.y) * t};
            }
        }
    }
    // The mode changes only now because the quad above is chosen by the old one. Marking the
    // transform changed means that even a bare mode switch is committed on apply.
    mode = m;
    changed = true;
    queue();
    h->rebuildOptions();
    h->showHint(currentHint());
}

// Hit tests

int64_t TransformTool::hit(ToolPoint p) const {
    // Handles are compared in view points, so their reach stays the same on screen at every zoom.
    // The first handle within reach wins, in index order, even if a later one is nearer.
    auto h = host.lock();
    auto toView = [&](ToolPoint d) { return h ? h->toView(d) : d; };
    for (size_t k = 0; k < signs.size(); ++k) {
        if (xformDistance(toView(corner(signs[k].x, signs[k].y)), p) < xformHandleReach) return int64_t(k);
    }
    const ToolPoint d = h ? h->toDoc(p) : p;
    // Turning the offset back by the angle gives box coordinates, where the inside test is two
    // plain comparisons. With a quarter turn, a point 10 below the centre becomes lx = 10, ly = 0.
    // The absolute values are needed because a mirrored box has negative half sizes.
    const double dx = d.x - cx, dy = d.y - cy;
    const double lx = std::cos(angle) * dx + std::sin(angle) * dy;
    const double ly = std::cos(angle) * dy - std::sin(angle) * dx;
    return std::fabs(lx) <= std::fabs(hw) && std::fabs(ly) <= std::fabs(hh) ? 8 : 9;
}

int64_t TransformTool::hitShape(ToolPoint p) const {
    auto h = host.lock();
    auto toView = [&](ToolPoint d) { return h ? h->toView(d) : d; };
    const bool warp = mode == 3;
    std::vector<ToolPoint> points = warp ? std::vector<ToolPoint>(mesh.begin(), mesh.end())
                                         : std::vector<ToolPoint>(quad.begin(), quad.end());
    const double reach = warp ? xformMeshReach : xformCornerReach;
    // Unlike the free-mode test, the nearest point wins, which matters when corners or grid points
    // have been dragged close together. At equal distance the lower index is kept.
    int64_t best = -1;
    double nearest = reach;
    for (size_t k = 0; k < points.size(); ++k) {
        const double d = xformDistance(toView(points[k]), p);
        if (d < nearest) {
            nearest = d;
            best = int64_t(k);
        }
    }
    if (best >= 0) return best;
    // The grid's corners are listed in ring order, top-left, top-right, bottom-right, bottom-left;
    // index order would make the outline cross itself. The warp's inside is this straight-sided
    // quad, not its curved edge.
    const std::vector<ToolPoint> outline =
        warp ? std::vector<ToolPoint>{mesh[0], mesh[3], mesh[15], mesh[12]} : points;
    return xformInside(outline, h ? h->toDoc(p) : p) ? 100 : -1;
}

// Geometry

ToolPoint TransformTool::corner(double sx, double sy) const {
    // Scales the box point, turns it, then adds the centre. With centre (100, 50), half sizes 20
    // and 10 and a quarter turn, corner(1, -1) gives (110, 70): the top right has moved to the
    // bottom right, clockwise because y grows downwards.
    return {cx + std::cos(angle) * sx * hw - std::sin(angle) * sy * hh,
            cy + std::sin(angle) * sx * hw + std::cos(angle) * sy * hh};
}

void TransformTool::shiftAll(double dx, double dy, bool fromStart) {
    // Drags pass the whole offset since the press and build on the saved copies, while arrow keys
    // add a step to the present positions. Corners and grid move together in every mode, so the
    // two stay aligned.
    for (size_t k = 0; k < quad.size(); ++k) {
        const ToolPoint& base = fromStart ? quad0[k] : quad[k];
        quad[k] = {base.x + dx, base.y + dy};
    }
    for (size_t k = 0; k < mesh.size(); ++k) {
        const ToolPoint& base = fromStart ? mesh0[k] : mesh[k];
        mesh[k] = {base.x + dx, base.y + dy};
    }
}

ToolPoint TransformTool::mapPoint(ToolPoint p) const {
    const double x = double(box.x), y = double(box.y), w = double(box.w), bh = double(box.h);
    if (mode != 0) {
        const std::optional<Matrix4x4> m =
            Warp::homography({{x, y}, {x + w, y}, {x + w, y + bh}, {x, y + bh}}, xformPoints(quad));
        // A quad without a usable homography leaves the point where it was.
        if (!m) return p;
        // Points are row vectors here, so the translation sits in m41 and m42, and the fourth
        // column gives the divisor that produces the perspective.
        const double q = p.x * m->m14 + p.y * m->m24 + m->m44;
        return {(p.x * m->m11 + p.y * m->m21 + m->m41) / q, (p.x * m->m12 + p.y * m->m22 + m->m42) / q};
    }
    const double bx = x + w / 2, by = y + bh / 2;
    // Offsets from the box centre are scaled by the new width over the old. With w = 100 and hw =
    // 100 the factor is 2, so a point 10 right of the centre goes to 20 before the turn. A
    // negative half size mirrors the offset.
    const double a = (p.x - bx) * 2 * hw / w, b = (p.y - by) * 2 * hh / bh;
    return {cx + std::cos(angle) * a - std::sin(angle) * b, cy + std::sin(angle) * a + std::cos(angle) * b};
}

Matrix4x4 TransformTool::matrix() const {
    const double bx = double(box.x) + double(box.w) / 2, by = double(box.y) + double(box.h) / 2;
    Matrix4x4 toCentre = Matrix4x4::identity();
    toCentre.m41 = -bx;
    toCentre.m42 = -by;
    Matrix4x4 scale = Matrix4x4::identity();
    scale.m11 = 2 * hw / double(box.w);
    scale.m22 = 2 * hh / double(box.h);
    Matrix4x4 place = Matrix4x4::identity();
    place.m41 = cx;
    place.m42 = cy;
    // With row vectors the leftmost factor acts first: centre to the origin, scale, turn, then
    // move into place. Scaling after the turn would shear the content when the two scales differ.
    return toCentre * scale * Matrix4x4::rotationZ(angle) * place;
}

std::optional<TransformTool::Exact> TransformTool::exact() const {
    if (mode != 0) return std::nullopt;
    // Absolute half sizes are compared, so a mirrored box at its original size still counts as
    // unit scale.
    if (std::fabs(std::fabs(hw) - double(box.w) / 2) > 1e-9) return std::nullopt;
    if (std::fabs(std::fabs(hh) - double(box.h) / 2) > 1e-9) return std::nullopt;
    const double quarters = angle / (xformPi / 2);
    const double e = std::round(quarters);
    // Written as a negated test so that an angle that is not a number is refused too.
    if (!(std::fabs(quarters - e) <= 1e-9)) return std::nullopt;
    // The mask brings any number of turns into 0 to 3, negative ones included: -90 degrees gives e
    // = -1, which becomes 3 quarters clockwise.
    return Exact{toInt(e) & 3, hw < 0, hh < 0};
}

ToolPoint TransformTool::unflipped(ToolPoint p) const {
    const double x = double(box.x), y = double(box.y), w = double(box.w), bh = double(box.h);
    const double bx = x + w / 2, by = y + bh / 2;
    // Same map as the free branch of `mapPoint`, but with absolute scale factors, so a flipped box
    // maps as if it had not been flipped.
    const double a = (p.x - bx) * std::fabs(2 * hw / w), b = (p.y - by) * std::fabs(2 * hh / bh);
    return {cx + std::cos(angle) * a - std::sin(angle) * b, cy + std::sin(angle) * a + std::cos(angle) * b};
}

int64_t TransformTool::snap(int64_t length, double centre) {
    const double x = centre - double(length) / 2;
    // Measures how far the start lies from a half pixel, where tiny floating-point errors would
    // tip plain rounding either way. There the length's parity decides: length 5 centred on 20
    // starts at 17.5 and goes up to 18, length 4 centred on 19.5 starts at 17.5 and goes down to
    // 17.
    const double half = x - std::floor(x) - 0.5;
    if (std::fabs(half) > 1e-6) return toInt(std::round(x));
    return length % 2 != 0 ? ceilInt(x) : floorInt(x);
}

// Pointer and keys

void TransformTool::down(const PointerInfo& info) {
    if (!active || !host.lock()) return;
    if (info.clicks >= 2) {
        apply();
        return;
    }
    if (mode == 0) {
        const int64_t g = hit(info.view);
        const bool onCorner = g == 0 || g == 2 || g == 4 || g == 6;
        // Command on a corner switches to distort in the middle of the press. `setMode` can
        // refuse, so the mode is tested again: if still free, the box drag starts; otherwise the
        // press is looked up afresh among the quad's corners below.
        if (info.command && onCorner) setMode(1);
        if (mode == 0) {
            from = info.doc;
            grab = g;
            cx0 = cx;
            cy0 = cy;
            hw0 = hw;
            hh0 = hh;
            angle0 = angle;
            if (grab >= 0) previewBegin();
            return;
        }
    }
    from = info.doc;
    grab = hitShape(info.view);
    // Both shapes are saved whichever was hit, because dragging the inside moves corners and grid
    // together.
    quad0 = quad;
    mesh0 = mesh;
    if (grab >= 0) previewBegin();
}

void TransformTool::move(const PointerInfo& info, bool pressed) {
    if (!pressed || !active || grab < 0 || !host.lock()) return;
    const ToolPoint p = info.doc;
    const double dx = p.x - from.x, dy = p.y - from.y;

    if (mode != 0) {
        if (grab == 100) {
            shiftAll(dx, dy, true);
        } else if (mode == 1 && grab < 4) {
            quad[size_t(grab)] = {quad0[size_t(grab)].x + dx, quad0[size_t(grab)].y + dy};
        } else if (mode == 3 && grab < 16) {
            mesh[size_t(grab)] = {mesh0[size_t(grab)].x + dx, mesh0[size_t(grab)].y + dy};
            // A grid corner takes its two neighbours along the edges with it by the same offset,
            // which keeps the direction of the curves there. Dragging point 0 also moves points 1
            // and 4.
            for (const auto& carried : xformMeshCorners) {
                if (carried[0] != grab) continue;
                for (int64_t k : {carried[1], carried[2]})
                    mesh[size_t(k)] = {mesh0[size_t(k)].x + dx, mesh0[size_t(k)].y + dy};
            }
        } else if (mode == 2 && grab < 4) {
            // Starts from the saved quad each time. The drag may swing from mostly sideways to
            // mostly vertical, and the shift made along the first axis must then disappear.
            quad = quad0;
            const size_t g = size_t(grab);
            if (std::fabs(dx) >= std::fabs(dy)) {
                // Flipping the lowest bit pairs 0 with 1 and 2 with 3, the ends of the top and
                // bottom edges. Dragging corner 0 right by 10 moves corner 1 left by 10, so the
                // top edge narrows by 20.
                const size_t other = g ^ 1;
                quad[g].x = quad0[g].x + dx;
                quad[other].x = quad0[other].x - dx;
            } else {
                // Pairs 0 with 3 and 1 with 2, the ends of the left and right edges.
                const size_t other = 3 - g;
                quad[g].y = quad0[g].y + dy;
                quad[other].y = quad0[other].y - dy;
            }
        } else {
            return;
        }
        changed = true;
        queue();
        return;
    }

    if (grab == 9) {
        // Adds the change in the pointer's bearing round the centre to the angle at the press, so
        // the box does not jump when grabbed.
        angle = std::atan2(p.y - cy0, p.x - cx0) - std::atan2(from.y - cy0, from.x - cx0) + angle0;
        // The resulting angle is rounded, not the amount turned, so the box lands on multiples of
        // 15 degrees even from an odd start: about 23 degrees becomes 30.
        if (info.shift) angle = std::round(angle / (xformPi / 12)) * (xformPi / 12);
    } else if (grab == 8) {
        cx = cx0 + dx;
        cy = cy0 + dy;
        if (info.shift) {
            if (std::fabs(cx - cx0) > std::fabs(cy - cy0))
                cy = cy0;
            else
                cx = cx0;
        }
    } else if (grab >= 0 && grab < 8) {
        const double sx = signs[size_t(grab)].x, sy = signs[size_t(grab)].y;
        const double c = std::cos(angle0), s = std::sin(angle0);
        auto turn = [&](double a, double b) { return ToolPoint{c * a - s * b, s * a + c * b}; };
        ToolPoint anchor{cx0, cy0};
        double divisor = 1;
        // Normally the opposite handle stays fixed and the pointer spans the full size, hence the
        // divisor 2. With Option the centre stays fixed and the pointer gives the half size
        // directly.
        if (!info.option) {
            const ToolPoint r = turn(sx * hw0, sy * hh0);
            anchor = {cx0 - r.x, cy0 - r.y};
            divisor = 2;
        }
        const double vx = p.x - anchor.x, vy = p.y - anchor.y;
        const double lx = c * vx + s * vy;
        const double ly = c * vy - s * vx;
        // Multiplying by the handle's sign makes outward positive on every side, and dragging past
        // the anchor gives a negative size, which mirrors. With hw0 = 50, pulling the right handle
        // out by 20 gives lx = 120 and bx = 60.
        const double bx = lx * sx / divisor, by = ly * sy / divisor;
        // Shift frees the two axes from each other, except for text, which keeps its proportions.
        // An edge handle leaves the other axis at its starting size.
        if (info.shift && !text0) {
            hw = sx == 0 ? hw0 : bx;
            hh = sy == 0 ? hh0 : by;
        } else {
            // The axis with the larger ratio sets the common scale. With half sizes 50 and 20 at
            // the press and bx = 75, by = 22, the ratios are 1.5 and 1.1, so the box becomes 75 by
            // 30.
            const std::optional<double> rx = sx != 0 ? std::optional<double>(bx / hw0) : std::nullopt;
            const std::optional<double> ry = sy != 0 ? std::optional<double>(by / hh0) : std::nullopt;
            double w = 1;
            if (rx && ry)
                w = std::fabs(*rx) > std::fabs(*ry) ? *rx : *ry;
            else if (rx)
                w = *rx;
            else if (ry)
                w = *ry;
            // An edge handle scales both axes but mirrors only its own; the other takes the
            // absolute factor.
            if (sx == 0) {
                hw = hw0 * std::fabs(w);
                hh = hh0 * w;
            } else if (sy == 0) {
                hw = hw0 * w;
                hh = hh0 * std::fabs(w);
            } else {
                // A corner takes one common size factor, but each axis its own sign, so crossing
                // one side of the anchor mirrors that axis alone.
                hw = (*rx < 0 ? -1 : 1) * hw0 * std::fabs(w);
                hh = (*ry < 0 ? -1 : 1) * hh0 * std::fabs(w);
            }
        }
        // Never thinner than one pixel.
        if (std::fabs(hw) < 0.5) hw = hw < 0 ? -0.5 : 0.5;
        if (std::fabs(hh) < 0.5) hh = hh < 0 ? -0.5 : 0.5;
        // Must follow the size limit above: the centre is placed from the final half sizes, which
        // keeps the opposite handle still. In the example with hw = 60, the centre moves by 10,
        // half the pull.
        if (!info.option) {
            const ToolPoint r = turn(sx * hw, sy * hh);
            cx = anchor.x + r.x;
            cy = anchor.y + r.y;
        }
    } else {
        return;
    }
    changed = true;
    queue();
}

void TransformTool::up(const PointerInfo&) {
    // Cleared before queueing, so the render that follows no longer finds a handle held.
    grab = -1;
    queue();
}

bool TransformTool::keyDown(const ToolKey& key) {
    if (!active) return false;
    using Code = ToolKey::Code;
    switch (key.code) {
    case Code::returnKey:
    case Code::enter: apply(); return true;
    case Code::escape: cancel(); return true;
    case Code::backspace:
    // Swallowed while a transform runs, so the key counts as handled and deletes nothing.
    case Code::forwardDelete: return true;
    case Code::left:
    case Code::right:
    case Code::up:
    case Code::down: {
        // Steps are in document pixels, so their length on screen depends on the zoom.
        const double step = key.shift ? 10 : 1;
        const double dx = key.code == Code::left ? -step : key.code == Code::right ? step : 0;
        const double dy = key.code == Code::up ? -step : key.code == Code::down ? step : 0;
        if (mode == 0) {
            cx += dx;
            cy += dy;
        } else {
            shiftAll(dx, dy, false);
        }
        changed = true;
        queue();
        return true;
    }
    default: return false;
    }
}

// Drawing

void TransformTool::draw(ToolOverlay& overlay, const OverlayView& view) const {
    if (!active) return;
    if (mode == 0) {
        drawOutline(overlay, OverlayShape::Kind::polygon, {corner(-1, -1), corner(1, -1), corner(1, 1), corner(-1, 1)});
        std::vector<ToolPoint> handles;
        for (const ToolPoint& s : signs) handles.push_back(corner(s.x, s.y));
        overlay.shapes.push_back(xformHandles(std::move(handles), 8));
        // The centre as an 8-point circle, its box in document pixels.
        const double r = 4 / std::max(view.scale, 1e-6);
        OverlayShape centre;
        centre.kind = OverlayShape::Kind::ellipse;
        centre.points = {{cx - r, cy - r}, {cx + r, cy + r}};
        centre.stroke = 0xFFFFFFFF;
        centre.width = 1.2;
        overlay.shapes.push_back(std::move(centre));
        return;
    }
    if (mode == 1 || mode == 2) {
        drawOutline(overlay, OverlayShape::Kind::polygon, {quad.begin(), quad.end()});
        overlay.shapes.push_back(xformHandles({quad.begin(), quad.end()}, 8));
        return;
    }
    const std::vector<Warp::Point> points = xformPoints(mesh);
    // Draws the curves at 0, 1/3, 2/3 and 1 in both directions, each as 32 straight pieces.
    // Swapping the two parameters gives the crossing set.
    for (int64_t k = 0; k <= 3; ++k) {
        const double u = double(k) / 3;
        std::vector<ToolPoint> across, down;
        for (int64_t i = 0; i <= 32; ++i) {
            const double t = double(i) / 32;
            const Warp::Point a = Warp::patch(points, u, t);
            const Warp::Point b = Warp::patch(points, t, u);
            across.push_back({a.first, a.second});
            down.push_back({b.first, b.second});
        }
        drawOutline(overlay, OverlayShape::Kind::line, std::move(across));
        drawOutline(overlay, OverlayShape::Kind::line, std::move(down));
    }
    for (size_t row = 0; row < 4; ++row) {
        for (size_t column = 0; column < 4; ++column) {
            const ToolPoint& p = mesh[4 * row + column];
            auto segment = [&](const ToolPoint& q) {
                OverlayShape line{OverlayShape::Kind::line, {p, q}};
                line.stroke = xformNetColour;
                overlay.shapes.push_back(std::move(line));
            };
            // Joining each point only to its right and lower neighbours draws every link of the
            // net once, 24 in all.
            if (column < 3) segment(mesh[4 * row + column + 1]);
            if (row < 3) segment(mesh[4 * (row + 1) + column]);
        }
    }
    std::vector<ToolPoint> corners, others;
    for (size_t k = 0; k < mesh.size(); ++k) (k == 0 || k == 3 || k == 12 || k == 15 ? corners : others).push_back(mesh[k]);
    // The corners go in last and larger, so they stay visible where other grid points lie over
    // them.
    overlay.shapes.push_back(xformHandles(std::move(others), 7));
    overlay.shapes.push_back(xformHandles(std::move(corners), 9));
}

// The options bar's items

namespace ToolOptions {

namespace {

void addTransformItems(std::vector<OptionItem>& list, const std::shared_ptr<TransformTool>& tool,
                       const std::weak_ptr<ToolHost>& host) {
    list.push_back(item("transform.mode", "Free, Distort, Perspective, Warp",
                        OptionItem::Choice{{"Free", "Distort", "Perspective", "Warp"}, [tool] { return tool->mode; },
                                           [tool, host](int64_t i) {
                                               // The options are rebuilt here as well because
                                               // `setMode` can return without doing so, which would
                                               // leave the choice showing a mode that was not
                                               // taken.
                                               if (i < 0 || i > 3) return;
                                               tool->setMode(i);
                                               if (auto h = host.lock()) h->rebuildOptions();
                                           }}));
    // These buttons edit the half sizes and the angle, which shape the result only in free mode.
    if (tool->mode == 0) {
        // Mirrors and turns the running free transform's box.
        const std::tuple<const char*, const char*, const char*, void (*)(TransformTool&)> turns[] = {
            {"transform.fliph", "Flip Horizontal", "Mirror it left to right", [](TransformTool& t) { t.hw = -t.hw; }},
            {"transform.flipv", "Flip Vertical", "Turn it upside down, mirrored", [](TransformTool& t) { t.hh = -t.hh; }},
            {"transform.turn", "Turn 90\u00b0", "A quarter turn clockwise",
             [](TransformTool& t) { t.angle += std::numbers::pi / 2; }},
        };
        for (const auto& [id, title, tip, change] : turns)
            list.push_back(item(id, title, OptionItem::Button{onTool<TransformTool>(tool, [change = change](TransformTool& t) {
                                    // Checked at the press, since the transform may have ended or
                                    // changed mode after the button was made.
                                    if (!t.active || t.mode != 0) return;
                                    change(t);
                                    t.changed = true;
                                    t.queue();
                                })},
                                90, tip));
    }
    // As Escape and Return.
    list.push_back(item("transform.cancel", "Cancel",
                        OptionItem::Button{onTool<TransformTool>(tool, [](TransformTool& t) { t.cancel(); })}));
    list.push_back(item("transform.apply", "Apply",
                        OptionItem::Button{onTool<TransformTool>(tool, [](TransformTool& t) { t.apply(); })}));
}

} // namespace

} // namespace ToolOptions

// The list depends on the mode at the time of the call, which is why a mode switch has to ask the
// host to rebuild it.
std::optional<std::vector<OptionItem>> TransformTool::options(const std::weak_ptr<ToolHost>& host) {
    std::vector<OptionItem> list;
    ToolOptions::addTransformItems(list, ToolOptions::held(*this), host);
    return ToolOptions::hinted(std::move(list), *this);
}

} // namespace vintor
