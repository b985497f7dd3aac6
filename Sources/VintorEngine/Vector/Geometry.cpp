/*
 * Builds and combines the affine transforms that place texts and shapes. Both pose() overloads
 * pass their pivot to poseAbout(), which works in document coordinates, while placement() starts
 * from the text's own origin; all mirror first and turn second.
 */
#include "VintorEngine/Vector/Geometry.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vintor::Vector {

// Order matters: translation(10, 0).then(scale(2, 2)) takes x = 0 to 20, the reverse order to 10.
Affine Affine::then(const Affine& n) const {
    return {n.a * a + n.c * b,       n.b * a + n.d * b,       n.a * c + n.c * d,
            n.b * c + n.d * d,       n.a * tx + n.c * ty + n.tx, n.b * tx + n.d * ty + n.ty};
}

// The linear part is inverted first because the new translation is the old one sent through it,
// negated: scale 2 with tx 10 gives 0.5 and -5.
Affine Affine::inverse() const {
    const double det = determinant();
    Affine i{d / det, -b / det, -c / det, a / det, 0, 0};
    i.tx = -(i.a * tx + i.c * ty);
    i.ty = -(i.b * tx + i.d * ty);
    return i;
}

Affine Affine::rotation(double degrees) {
    double r = degrees * std::numbers::pi / 180;
    double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0, 0};
}

// All four corners are needed, as a turn or mirror can make any of them the extreme: a 10 by 10
// box turned 45 degrees is about 14.14 wide.
RectD boundsUnder(const RectD& rect, const Affine& t) {
    PathPoint corners[4] = {t.apply(rect.x, rect.y), t.apply(rect.x + rect.w, rect.y),
                            t.apply(rect.x, rect.y + rect.h), t.apply(rect.x + rect.w, rect.y + rect.h)};
    double x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const PathPoint& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {

// NaN and infinite angles count as no turn.
bool turned(double angle) { return std::isfinite(angle) && std::abs(angle) > 0.001; }

std::optional<Affine> poseAbout(double px, double py, bool mirror, double angle) {
    Affine t;
    // x' = 2 px - x: the mirror about the vertical line through the pivot.
    if (mirror) t = {-1, 0, 0, 1, 2 * px, 0};
    // Moves the pivot to the origin, turns there and moves it back, so the pivot stays fixed.
    if (turned(angle))
        t = t.then(Affine::translation(-px, -py)).then(Affine::rotation(angle)).then(Affine::translation(px, py));
    if (t.isIdentity()) return std::nullopt;
    return t;
}

} // namespace

std::optional<Affine> pose(const TextSpec& spec) { return poseAbout(spec.x, spec.y, spec.mirror, spec.angle); }

std::optional<Affine> pose(const ShapeSpec& spec) {
    return poseAbout(spec.x + spec.w / 2, spec.y + spec.h / 2, spec.mirror, spec.angle);
}

Affine placement(const TextSpec& spec) {
    Affine t;
    if (spec.mirror) t = Affine::scale(-1, 1);
    if (turned(spec.angle)) t = t.then(Affine::rotation(spec.angle));
    return t.then(Affine::translation(spec.x, spec.y));
}

// Multiplies in place, so repeated calls compound.
void scaleSpacing(TextSpec& spec, double sx, double sy) {
    spec.indentLeft *= sx;
    spec.indentRight *= sx;
    spec.indentFirst *= sx;
    spec.baselineShift *= sy;
    spec.spaceBefore *= sy;
    spec.spaceAfter *= sy;
}

} // namespace vintor::Vector
