#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vintor {

namespace {

// Points of the picture kept inside the view when it is pushed aside.
constexpr double keepInView = 64;
// Points of margin on each side of a fitted picture.
constexpr double fitMargin = 24;
// Bounds this small or smaller give no zoom: fitting waits for a real size.
constexpr double smallestFitBounds = 10;
// A fitted picture is never magnified beyond this.
constexpr double largestFitZoom = 8;

double viewRadians(double degrees) { return degrees * std::numbers::pi / 180; }

// p turned by degrees about c, in the flipped view space.
ViewPoint turned(ViewPoint p, ViewPoint c, double degrees) {
    const double a = viewRadians(degrees), cs = std::cos(a), sn = std::sin(a);
    const double dx = p.x - c.x, dy = p.y - c.y;
    return {c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs};
}

bool finitePoint(ViewPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

} // namespace

namespace ViewMaths {

const std::array<double, 25> stops = {0.01, 0.02, 0.03, 0.05, 0.0667, 0.0833, 0.125, 0.1667, 0.25,
                                      0.3333, 0.5, 0.6667, 1, 2, 3, 4, 5, 6, 8, 12, 16, 24, 32, 48, 64};

double stopAbove(double zoom) {
    for (double stop : stops)
        if (stop > zoom * stopFactor) return stop;
    return maxZoom;
}

double stopBelow(double zoom) {
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (*it < zoom / stopFactor) return *it;
    return minZoom;
}

std::optional<double> normalisedAngle(double degrees) {
    if (!std::isfinite(degrees)) return std::nullopt;
    // Rounding first and bringing into range after: the other order lets
    // -179.996 round to -180, outside the range. The first remainder only
    // keeps huge angles from overflowing when scaled by 100; it changes no
    // hundredth since 360 is a whole number of them.
    double r = std::remainder(degrees, 360);
    r = std::round(r * 100) / 100;
    r = std::remainder(r, 360);
    if (std::fabs(r) < 1e-9 || std::fabs(std::fabs(r) - 360) < 1e-9) r = 0;
    if (r <= -180) r = 180;
    // No hundredth lies within rounding error of another, so this only
    // cleans the noise the remainder leaves (359.99 gives -0.01, not
    // -0.0100000000000193).
    return std::round(r * 100) / 100 + 0.0;
}

} // namespace ViewMaths

// Maps

double ViewState::backingScale() const { return std::isfinite(backing) && backing > 0 ? backing : 2; }

ViewPoint ViewState::toView(ViewPoint d) const {
    const double s = scale();
    return {pan.x + d.x * s, pan.y + d.y * s};
}

ViewRect ViewState::toView(const RectI& r) const {
    const double s = scale();
    return {pan.x + double(r.x) * s, pan.y + double(r.y) * s, double(r.w) * s, double(r.h) * s};
}

ViewPoint ViewState::toDoc(ViewPoint v) const {
    const double s = scale();
    return {(v.x - pan.x) / s, (v.y - pan.y) / s};
}

ViewPoint ViewState::toDisplay(ViewPoint p) const { return angle == 0 ? p : turned(p, centre(), angle); }

ViewPoint ViewState::fromDisplay(ViewPoint p) const { return angle == 0 ? p : turned(p, centre(), -angle); }

ViewRect ViewState::canvasRect() const {
    const double s = scale();
    return {pan.x, pan.y, double(pictureWidth) * s, double(pictureHeight) * s};
}

ViewRect ViewState::unturned() const {
    if (angle == 0) return {0, 0, boundsWidth, boundsHeight};
    const double d = std::hypot(boundsWidth, boundsHeight);
    return {-d, -d, boundsWidth + 2 * d, boundsHeight + 2 * d};
}

RectI ViewState::visibleDocRect() const {
    const RectI whole(0, 0, pictureWidth, pictureHeight);
    const ViewPoint corners[] = {
        {0, 0}, {boundsWidth, 0}, {0, boundsHeight}, {boundsWidth, boundsHeight}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (ViewPoint corner : corners) {
        const ViewPoint d = toDoc(fromDisplay(corner));
        minX = std::min(minX, d.x);
        minY = std::min(minY, d.y);
        maxX = std::max(maxX, d.x);
        maxY = std::max(maxY, d.y);
    }
    const RectI seen = RectI::ltrb(floorInt(minX), floorInt(minY), ceilInt(maxX), ceilInt(maxY)).intersect(whole);
    return seen.isEmpty() ? whole : seen;
}

double ViewState::snap(double v) const {
    const double b = backingScale();
    return std::round(v * b) / b;
}

RulerAxis ViewState::rulerAxis(bool vertical) const {
    const double length = std::max(vertical ? boundsHeight : boundsWidth, 1.0);
    const ViewPoint far = vertical ? ViewPoint{0, length} : ViewPoint{length, 0};
    const ViewPoint d0 = toDoc(fromDisplay({0, 0})), d1 = toDoc(fromDisplay(far));
    const double dx = (d1.x - d0.x) / length, dy = (d1.y - d0.y) / length;
    // Turned, a ruler counts the document axis that changes most along it.
    const bool countsY = angle == 0 ? vertical : std::fabs(dy) > std::fabs(dx);
    return countsY ? RulerAxis{true, d0.y, dy} : RulerAxis{false, d0.x, dx};
}

// Changes

bool ViewState::setPan(ViewPoint p) {
    if (!finitePoint(p)) return false;
    pan = {snap(p.x), snap(p.y)};
    fit = false;
    clampPan();
    return true;
}

bool ViewState::setZoom(double z, std::optional<ViewPoint> anchor) {
    if (!std::isfinite(z) || (anchor && !finitePoint(*anchor))) return false;
    const ViewPoint p = anchor.value_or(centre());
    const ViewPoint d = toDoc(p);
    zoom = std::clamp(z, ViewMaths::minZoom, ViewMaths::maxZoom);
    fit = false;
    const double s = scale();
    pan = {snap(p.x - d.x * s), snap(p.y - d.y * s)};
    clampPan();
    return true;
}

namespace {

// The largest zoom at which the turned picture fits the bounds inside the margin.
double fittingZoom(const ViewState& v) {
    const double b = v.backingScale(), W = double(v.pictureWidth), H = double(v.pictureHeight);
    const double a = viewRadians(v.angle), cs = std::fabs(std::cos(a)), sn = std::fabs(std::sin(a));
    // The bounding box of the turned picture.
    const double rotW = W * cs + H * sn, rotH = W * sn + H * cs;
    return std::min((v.boundsWidth - 2 * fitMargin) * b / rotW, (v.boundsHeight - 2 * fitMargin) * b / rotH);
}

} // namespace

bool ViewState::fitToView() {
    fit = true;
    const double w = boundsWidth, h = boundsHeight;
    if (!hasPicture() || !(w > smallestFitBounds) || !(h > smallestFitBounds)) return false;
    const double z = fittingZoom(*this);
    // Never magnified by a fraction, nor beyond 8.
    zoom = z > 1 ? std::min(largestFitZoom, std::floor(z)) : std::max(z, ViewMaths::minZoom);
    centrePicture();
    return true;
}

void ViewState::centrePicture() {
    const double s = scale();
    // The unturned picture centred, so the turned one is centred too.
    pan = {snap((boundsWidth - double(pictureWidth) * s) / 2), snap((boundsHeight - double(pictureHeight) * s) / 2)};
}

bool ViewState::keepZoomOrFit(double kept) {
    const double w = boundsWidth, h = boundsHeight;
    if (!hasPicture() || !(w > smallestFitBounds) || !(h > smallestFitBounds)) return fitToView();
    if (!std::isfinite(kept) || kept > fittingZoom(*this)) return fitToView();
    fitToView();
    if (zoom == kept) return true;
    zoom = std::clamp(kept, ViewMaths::minZoom, ViewMaths::maxZoom);
    fit = false;
    centrePicture();
    return true;
}

bool ViewState::rotateTo(double degrees) {
    const std::optional<double> r = ViewMaths::normalisedAngle(degrees);
    if (!r || *r == angle) return false;
    angle = *r;
    clampPan();
    return true;
}

void ViewState::setBounds(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return;
    boundsWidth = width;
    boundsHeight = height;
    if (fit)
        fitToView();
    else
        clampPan();
}

void ViewState::setBacking(double scale) {
    if (!std::isfinite(scale) || !(scale > 0)) return;
    backing = scale;
    if (fit) fitToView();
}

void ViewState::clampPan() {
    if (!hasPicture()) return;
    const double w = boundsWidth, h = boundsHeight;
    if (angle == 0) {
        const ViewRect r = canvasRect();
        pan.x = std::min(std::max(w - keepInView, keepInView), std::max(pan.x, keepInView - r.w));
        pan.y = std::min(std::max(h - keepInView, keepInView), std::max(pan.y, keepInView - r.h));
        return;
    }
    const ViewRect r = canvasRect();
    const ViewPoint corners[] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (ViewPoint corner : corners) {
        const ViewPoint p = toDisplay(corner);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    auto correction = [](double lo, double hi, double extent) {
        if (hi < keepInView) return keepInView - hi;
        if (lo > extent - keepInView) return (extent - keepInView) - lo;
        return 0.0;
    };
    const double dx = correction(minX, maxX, w), dy = correction(minY, maxY, h);
    if (dx == 0 && dy == 0) return;
    // The correction is wanted on screen; pan lives in unturned space.
    const ViewPoint back = turned({dx, dy}, {0, 0}, -angle);
    pan.x += back.x;
    pan.y += back.y;
}

} // namespace vintor
