/*
 * Draws the current geometry into the document, starting each time from the copies taken when the
 * transform began, so repeated renders do not pile up resampling loss. queue gathers the changes
 * of one event loop turn into a single render. render checks the pixel budget, lets a draft go to
 * the canvas preview if it can, and otherwise updates the selection, or the layer's mask, content
 * and frame. Bitmaps are moved by transformed, while text and shapes get new parameters from
 * textNow and shapeNow. A render over budget leaves its reason in renderFailure, which apply and
 * finish read before they commit.
 */
#include "VintorPicture/Shared/Tools/TransformTool.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Edit/DocOps.hpp"
#include "VintorEngine/Model/Vector.hpp"
#include "VintorEngine/Pixels/Apply.hpp"
#include "VintorEngine/Pixels/Warp.hpp"
#include "VintorEngine/Render/SmartObjects.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace vintor {

namespace {

constexpr double xrenderDegrees = 180 / std::numbers::pi;

// Mirrors and quarter turns without resampling.
std::shared_ptr<Bitmap32> xrenderExact(const std::shared_ptr<Bitmap32>& b, const TransformTool::Exact& e) {
    // Mirrors come before turns, and the order matters: a left-right mirror then a quarter turn
    // equals the turn followed by a top-bottom mirror. With nothing to do the caller's own bitmap
    // comes back, so the result must not be written to.
    std::shared_ptr<Bitmap32> out = b;
    if (e.flipX) out = Ops::flipH(*out);
    if (e.flipY) out = Ops::flipV(*out);
    for (int64_t q = 0; q < e.quarters; ++q) out = Ops::rotate90(*out);
    return out;
}

void xrenderApply(Tiles& plane, const Ops::Transformed& t) {
    Ops::apply(plane, t.x, t.y, *t.bitmap, nullptr, 255, BlendMode::normal, false, false);
}

// The pixels a result covering these extents would take; a huge count for
// extents that are not finite.
double xrenderArea(double minX, double minY, double maxX, double maxY) {
    // One test of the sum serves for all four, as an infinity or NaN in any of them makes the sum
    // infinite or NaN.
    if (!std::isfinite(minX + minY + maxX + maxY)) return std::numeric_limits<double>::infinity();
    // Counts whole pixels touched: an extent from -0.5 to 10.2 takes 11 - (-1) = 12 columns.
    return (std::ceil(maxX) - std::floor(minX)) * (std::ceil(maxY) - std::floor(minY));
}

// Three of the corners on one line (two at one point included), within a
// tolerance relative to the lengths involved.
bool xrenderDegenerate(const std::array<ToolPoint, 4>& q) {
    for (size_t skip = 0; skip < 4; ++skip) {
        std::array<ToolPoint, 3> t;
        size_t n = 0;
        for (size_t k = 0; k < 4; ++k)
            if (k != skip) t[n++] = q[k];
        const double ax = t[1].x - t[0].x, ay = t[1].y - t[0].y, bx = t[2].x - t[0].x, by = t[2].y - t[0].y;
        const double cross = ax * by - ay * bx;
        // The cross product is twice the triangle's area. For (0,0), (5,0), (10,0) it is 5·0 -
        // 0·10 = 0, so the quad is refused. The comparison is negated so that NaN, and three
        // corners at one point (0 > 0), also count as degenerate.
        if (!(std::fabs(cross) > 1e-9 * (ax * ax + ay * ay + bx * bx + by * by))) return true;
    }
    return false;
}

} // namespace

// Scheduling

void TransformTool::queue() {
    if (auto h = host.lock()) h->redrawCanvas();
    if (renderQueued) return;
    // Further calls before the posted render runs stop at the check above, so a burst of mouse
    // moves costs one render, drawn from the newest geometry.
    renderQueued = true;
    // A weak reference, so a waiting call neither keeps the tool alive nor touches one that is
    // gone.
    const std::weak_ptr<TransformTool> weak = weakSelf(*this);
    QCoreApplication* app = QCoreApplication::instance();
    if (weak.expired() || !app) {
        // Nothing to post to: render now.
        renderQueued = false;
        if (active) render(grab >= 0);
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [weak] {
            auto tool = weak.lock();
            if (!tool) return;
            // Cleared before rendering, so a change made during the render can queue another.
            // active is tested again because the transform may have ended while the call waited.
            tool->renderQueued = false;
            if (tool->active) tool->render(tool->grab >= 0);
        },
        Qt::QueuedConnection);
}

// One bitmap

namespace {

// Whether the result of the current geometry stays within the pixel budget.
bool xrenderFits(const TransformTool& t, bool draft) {
    if (t.exact()) return true;
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    auto take = [&](double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y)) {
            // std::min keeps a NaN first argument, so later points cannot undo this mark;
            // xrenderArea then answers infinity and the budget check fails.
            minX = std::numeric_limits<double>::quiet_NaN();
            return;
        }
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    };
    const RectI& b = t.box;
    if (t.mode == 0) {
        const Matrix4x4 m = t.matrix();
        for (const auto& [x, y] : {std::pair<double, double>{double(b.x), double(b.y)},
                                   {double(b.right()), double(b.y)},
                                   {double(b.right()), double(b.bottom())},
                                   {double(b.x), double(b.bottom())}}) {
            const auto [mx, my] = m.map(x, y);
            take(mx, my);
        }
    } else if (t.mode == 3) {
        std::vector<Warp::Point> points;
        for (const ToolPoint& p : t.mesh) points.emplace_back(p.x, p.y);
        // The same step counts as the mesh drawing in transformed, so the extents are measured at
        // the density that will be drawn: 21 × 21 points for a draft, 57 × 57 for the final.
        const int64_t n = draft ? 20 : 56;
        for (int64_t j = 0; j <= n; ++j)
            for (int64_t i = 0; i <= n; ++i) {
                const Warp::Point p = Warp::patch(points, double(i) / double(n), double(j) / double(n));
                take(p.first, p.second);
            }
    } else {
        for (const ToolPoint& p : t.quad) take(p.x, p.y);
    }
    return xrenderArea(minX, minY, maxX, maxY) <= double(TransformTool::maxRenderPixels);
}

} // namespace

// Moves a bitmap that covers box by the current geometry. The mask, depth and selection pictures
// were read from that same box, so they pass through here and stay aligned with the pixels. An
// empty result means there is nothing to draw, and the caller must leave its plane alone.
std::optional<Ops::Transformed> TransformTool::transformed(bool draft, const std::shared_ptr<Bitmap32>& bitmap) const {
    const std::shared_ptr<Bitmap32>& b = bitmap ? bitmap : source;
    if (!b || box.isEmpty()) return std::nullopt;
    if (const std::optional<Exact> e = exact()) {
        std::shared_ptr<Bitmap32> t = xrenderExact(b, *e);
        // Placement has to land on whole pixels: 5 pixels centred on 10 would start at 7.5, so
        // snap chooses the edge.
        return Ops::Transformed{t, snap(t->w, cx), snap(t->h, cy)};
    }
    if (!xrenderFits(*this, draft)) return std::nullopt;
    const Resampling sampling = draft ? Resampling::bilinear : Resampling::bicubic;
    const double x = double(box.x), y = double(box.y), w = double(box.w), h = double(box.h);
    if (mode == 0) return Ops::transform(*b, matrix(), x, y, sampling);
    if (mode == 1 || mode == 2) {
        std::vector<Warp::Point> to;
        for (const ToolPoint& p : quad) to.emplace_back(p.x, p.y);
        // The rectangle's side of the system is always solvable: a quad with
        // three corners on one line or two at one point would give a singular
        // matrix that draws nothing, so it counts as having no homography.
        if (xrenderDegenerate(quad)) return std::nullopt;
        const std::optional<Matrix4x4> m = Warp::homography({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, to);
        if (!m) return std::nullopt;
        return Ops::transform(*b, *m, x, y, sampling);
    }
    std::vector<Warp::Point> points;
    for (const ToolPoint& p : mesh) points.emplace_back(p.x, p.y);
    return Warp::mesh(*b, [&points](double u, double v) { return Warp::patch(points, u, v); }, draft ? 20 : 56);
}

// Text and shapes

std::shared_ptr<TextSpec> TransformTool::textNow() const {
    // Works on a clone of the text as it was at the start, so calls during a drag do not build on
    // each other.
    std::shared_ptr<TextSpec> spec = text0->clone();
    const double bx = double(box.x) + double(box.w) / 2, by = double(box.y) + double(box.h) / 2;
    // A negative half size means the box was pulled through itself. The mirror runs about the
    // centre of the original box: for a box from 100 to 200, x = 120 goes to 300 - 120 = 180.
    if (hw < 0) Vector::flip(*spec, true, [bx](double x, double y) { return PointD{2 * bx - x, y}; });
    if (hh < 0) Vector::flip(*spec, false, [by](double x, double y) { return PointD{x, 2 * by - y}; });
    // A text always scales in proportion, so one factor serves.
    const double k = std::fabs(hw / (double(box.w) / 2));
    // The sign was used up by the flips, so k is a plain size: a box 200 wide with hw = -150 gives
    // 1.5, and size 24 becomes 36. The floor of 1 holds for the size alone; box width and spacing
    // follow k as it is.
    spec->size = std::max(spec->size * k, 1.0);
    spec->boxWidth = spec->boxWidth * k;
    Vector::scaleSpacing(*spec, k, k);
    // The tool's angle is in radians and the spec's in degrees. The spec's own angle is read after
    // the flips, not from text0.
    spec->angle = Vector::normalisedAngle(angle * xrenderDegrees + spec->angle);
    // The flips above already mirrored the spec, so points go through unflipped; mirroring them
    // again would cancel the flip.
    const ToolPoint anchor = unflipped({spec->x, spec->y});
    spec->x = anchor.x;
    spec->y = anchor.y;
    Vector::mapPath(*spec, [this](double x, double y) {
        const ToolPoint p = unflipped({x, y});
        return PointD{p.x, p.y};
    });
    return spec;
}

std::shared_ptr<ShapeSpec> TransformTool::shapeNow() const {
    std::shared_ptr<ShapeSpec> spec = shape0->clone();
    const double bx = double(box.x) + double(box.w) / 2, by = double(box.y) + double(box.h) / 2;
    if (hw < 0) Vector::flip(*spec, true, [bx](double x, double y) { return PointD{2 * bx - x, y}; });
    if (hh < 0) Vector::flip(*spec, false, [by](double x, double y) { return PointD{x, 2 * by - y}; });
    const double kx = std::fabs(hw / (double(box.w) / 2)), ky = std::fabs(hh / (double(box.h) / 2));
    const double a0 = spec->angle;
    // Folds the angle into -90 to 90, since a half turn does not change which way the sides lie.
    // 100 becomes -80, which is 10 from upright, so the factors swap; 30 is 60 away and keeps
    // them.
    const double r = std::remainder(a0, 180.0);
    // Turned nearer upright than level, the shape's own width lies along the document's height.
    const bool upright = std::fabs(std::fabs(r) - 90) < 45;
    const double fw = upright ? ky : kx, fh = upright ? kx : ky;
    // The centre is mapped while w and h still have their old values; the corner is then found
    // from the new size, so the shape grows about its centre.
    const ToolPoint c = unflipped({spec->x + spec->w / 2, spec->y + spec->h / 2});
    spec->w = spec->w * fw;
    spec->h = spec->h * fh;
    spec->x = c.x - spec->w / 2;
    spec->y = c.y - spec->h / 2;
    spec->angle = Vector::normalisedAngle(a0 + angle * xrenderDegrees);
    // Stroke and corner radius have one value for both directions, so they take the mean factor:
    // kx 2 and ky 1 turn a stroke of 4 into 6.
    spec->strokeWidth = shape0->strokeWidth * (kx + ky) / 2;
    spec->radius = shape0->radius * (kx + ky) / 2;
    return spec;
}

// Makes a document-sized selection from a picture's alpha, placed at x, y. Colour is ignored, and
// parts off the canvas are dropped. With no coverage left it returns null, which stands for no
// selection.
SelectionPtr TransformTool::selectionOf(const Document& doc, const Bitmap32& bitmap, int64_t x, int64_t y) {
    auto selection = std::make_shared<Selection>(doc.width(), doc.height());
    // Clips in the bitmap's own columns: with x = -3 and a width of 10, j runs from 3 to 9 and
    // fills document columns 0 to 6. A picture wholly off the canvas gives an empty range.
    const int64_t j0 = std::max<int64_t>(0, -x), j1 = std::min<int64_t>(bitmap.w, doc.width() - x);
    const int64_t i0 = std::max<int64_t>(0, -y), i1 = std::min<int64_t>(bitmap.h, doc.height() - y);
    for (int64_t i = i0; i < i1; ++i) {
        const uint32_t* row = bitmap.row(i);
        uint8_t* out = selection->a + (y + i) * selection->w + x;
        for (int64_t j = j0; j < j1; ++j) out[j] = uint8_t(row[j] >> 24);
    }
    return selection->isEmpty() ? nullptr : selection;
}

// Rendering

void TransformTool::render(bool draft) {
    auto h = host.lock();
    if (!h || !source) return;
    Document& d = h->document();
    // A result past the budget would take gigabytes: the last preview stays,
    // and applying is refused until the geometry is brought back.
    if (!xrenderFits(*this, draft)) {
        // Set before anything in the document is touched. apply then keeps the transform open,
        // while finish goes back to the history's state.
        renderFailure = tooLargeMessage;
        return;
    }
    renderFailure.clear();
    // While a handle is held the canvas alone shows the draft where it can;
    // otherwise, and always before a commit, the document is drawn in full.
    if (draft && previewInView(*h)) return;
    dropPreview();

    if (selectionOnly) {
        const std::optional<Ops::Transformed> t = transformed(draft);
        if (!t) return;
        d.selection = selectionOf(d, *t->bitmap, t->x, t->y);
        d.notifySelection();
        h->redrawCanvas();
        return;
    }

    const LayerPtr target = layer.lock();
    // Text, shape and smart object layers pass this test too: they are raster layers with pixels
    // of their own, which the branches below replace.
    RasterLayer* raster = target ? target->as<RasterLayer>() : nullptr;
    if (!raster) return;
    TextLayer* text = target->as<TextLayer>();
    ShapeLayer* shape = target->as<ShapeLayer>();
    SmartObjectLayer* smart = target->as<SmartObjectLayer>();

    // Runs ahead of the content branches because a mask moves in the same way whatever the layer
    // holds. begin fills maskSource just for a whole layer, so with a selection the mask stays
    // put.
    if (maskSource && maskRest) {
        if (const std::optional<Ops::Transformed> m = transformed(draft, maskSource)) {
            target->mask = maskRest->snapshot();
            xrenderApply(*target->mask, *m);
        }
    }

    const std::optional<Exact> e = exact();
    if (((text && text0) || (shape && shape0)) && e) {
        // Mirrored or turned without being drawn again; the offsets are the
        // rounding the whole-pixel placement made.
        const std::shared_ptr<Bitmap32> t = xrenderExact(source, *e);
        const int64_t x = snap(t->w, cx), y = snap(t->h, cy);
        // How far the snapped edge lies from the true one: 5 pixels centred on 10 start at 7.5, so
        // an edge at 8 gives 0.5. The spec moves by the same amount, or a later redraw from it
        // would shift against these pixels.
        const double ox = double(x) - (cx - double(t->w) / 2), oy = double(y) - (cy - double(t->h) / 2);
        if (text) {
            std::shared_ptr<TextSpec> spec = textNow();
            spec->x += ox;
            spec->y += oy;
            text->text = spec;
        } else {
            std::shared_ptr<ShapeSpec> spec = shapeNow();
            spec->x += ox;
            spec->y += oy;
            shape->shape = spec;
        }
        raster->pixels = std::make_shared<Tiles>(0u);
        raster->pixels->writeRect(x, y, *t);
    } else if (text && text0) {
        // The new spec must be in place first, as Vector::render is given the layer alone.
        text->text = textNow();
        Vector::render(*target);
    } else if (shape && shape0) {
        shape->shape = shapeNow();
        Vector::render(*target);
    } else if (smart && smart0) {
        // Starts from the corners held at the beginning, not the layer's current ones, which
        // earlier renders already moved. They are stored as x, y pairs: corner 3 sits at 6 and 7.
        Corners corners = *smart0;
        for (size_t k = 0; k < 4; ++k) {
            const ToolPoint p = mapPoint({corners[2 * k], corners[2 * k + 1]});
            corners[2 * k] = p.x;
            corners[2 * k + 1] = p.y;
        }
        smart->corners = corners;
        if (draft || !SmartObjects::render(*smart, d.canvas())) {
            // Its first-shown pixels stand in while dragging, or when the source cannot be drawn.
            const std::optional<Ops::Transformed> t = transformed(draft);
            if (!t) return;
            raster->pixels = std::make_shared<Tiles>(0u);
            xrenderApply(*raster->pixels, *t);
        }
    } else if (rest) {
        // For plain pixels the moved part is laid over what stayed behind. A quad without a
        // homography returns here, so the layer keeps the pixels it last had.
        const std::optional<Ops::Transformed> t = transformed(draft);
        if (!t) return;
        raster->pixels = rest->snapshot();
        xrenderApply(*raster->pixels, *t);
        if (depthSource && depthRest) {
            if (const std::optional<Ops::Transformed> dt = transformed(draft, depthSource)) {
                raster->depth = depthRest->snapshot();
                xrenderApply(*raster->depth, *dt);
            }
        }
        // The selection goes along with the pixels it cut out, so the outline still fits them
        // after the move.
        if (selection0 && selSource) {
            if (const std::optional<Ops::Transformed> st = transformed(draft, selSource)) {
                d.selection = selectionOf(d, *st->bitmap, st->x, st->y);
                d.notifySelection();
            }
        }
    }

    if (frame0) {
        const FrameSpec& f = *frame0;
        const ToolPoint ps[4] = {mapPoint({f.x, f.y}), mapPoint({f.x + f.w, f.y}), mapPoint({f.x + f.w, f.y + f.h}),
                                 mapPoint({f.x, f.y + f.h})};
        // A frame is stored as x, y, w and h, so it survives just upright turns. The distance to
        // the nearest quarter is turned back into radians for the test: an angle of 1.5707 misses
        // π/2 by about 0.0001, more than 1e-6, and the frame is dropped.
        const double quarters = angle / (std::numbers::pi / 2);
        if (mode == 0 && std::fabs(quarters - std::round(quarters)) * (std::numbers::pi / 2) <= 1e-6) {
            // A clone, so the frame the undo history holds stays as it was.
            std::shared_ptr<FrameSpec> frame = target->frame ? target->frame->clone() : frame0->clone();
            // The extremes of all four corners are needed, as after a mirror or quarter turn the
            // first corner may no longer be the top left one.
            double minX = ps[0].x, minY = ps[0].y, maxX = ps[0].x, maxY = ps[0].y;
            for (const ToolPoint& p : ps) {
                minX = std::min(minX, p.x);
                minY = std::min(minY, p.y);
                maxX = std::max(maxX, p.x);
                maxY = std::max(maxY, p.y);
            }
            frame->x = minX;
            frame->y = minY;
            frame->w = maxX - minX;
            frame->h = maxY - minY;
            target->frame = frame;
        } else {
            target->frame = nullptr;
        }
    }
    d.invalidateAll();
}

} // namespace vintor
