/*
 * Turns pointer samples into pixels on a tiled image. Each sample passed to to() extends the path,
 * which is walked at brush spacing; place() applies jitter, scatter and mirrors at each spacing
 * point, and dab() rasterises the result tile by tile. Pixels are composited in one of two ways:
 * the coverage path gathers coverage per pixel and recomputes from the snapshot taken before the
 * stroke, while the build path lays each dab on what is there now. The random state, leftover
 * spacing, falloff table and coverage carry over between calls, so samples must arrive in stroke
 * order, with finish() last.
 */
#include "VintorEngine/Brush/Brush.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vintor {

namespace {

// Clamps with NaN going to lo, so settings read from anywhere never reach the pixel loops as NaN.
double clampTo(double v, double lo, double hi) { return v > lo ? (v < hi ? v : hi) : lo; }
float clampTo(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// A grid the lookups can index safely: a power-of-two side with every cell present.
bool usable(const BrushGrain& g) {
    // The power of two lets n - 1 serve as a wrapping mask. The limit on n is tested before the
    // size, so n * n is at most 2^32 and cannot overflow.
    return g.n >= 1 && g.n <= (int64_t(1) << 16) && (g.n & (g.n - 1)) == 0 && int64_t(g.a.size()) >= g.n * g.n;
}

struct Cell {
    int64_t c0;
    int64_t c1;
    float f;
};

// The two neighbouring cells of grid coordinate g (wrapping by mask) and the blend between them.
Cell cellOf(double g, int64_t mask) {
    const double down = std::floor(g);
    const int64_t c = toInt(down);
    const double f = g - down;
    // The mask wraps negative cells too: g = -0.25 with mask 7 gives cells 7 and 0 with f = 0.75.
    // A g that is not finite fails the range test and gets a blend of 0.
    return {c & mask, (c + 1) & mask, f >= 0.0 && f < 1.0 ? float(f) : 0.0f};
}

// Reads without bounds checks, so the indices must come from cellOf with this grid's own mask, and
// the grid must have passed usable().
float bilinear(const BrushGrain& g, int64_t c0, int64_t c1, float fx, int64_t r0, int64_t r1, float fy) {
    const float* a = g.a.data();
    const float top = a[r0 * g.n + c0] * (1.0f - fx) + a[r0 * g.n + c1] * fx;
    const float bottom = a[r1 * g.n + c0] * (1.0f - fx) + a[r1 * g.n + c1] * fx;
    return top * (1.0f - fy) + bottom * fy;
}

// Dither 0...1 of a pixel for one dab, so build-up keeps fractions without banding.
float dither(int64_t x, int64_t y, int64_t dab) {
    // A hash of position and dab number, so the same pixel of the same dab gets the same value.
    // The result stops at 65535/65536: adding it before truncation lifts 5.25 to 6 about a quarter
    // of the time but leaves 5.0 at 5.
    uint32_t h = (uint32_t(uint64_t(x)) * 0x9E3779B1u) ^ (uint32_t(uint64_t(y)) * 0x85EBCA77u) ^
                 (uint32_t(uint64_t(dab)) * 0xC2B2AE3Du);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return float((h ^ (h >> 12)) & 0xFFFFu) / 65536.0f;
}

// Multiply radians by this to get degrees, and divide degrees by it to get radians.
constexpr double degrees = 180.0 / std::numbers::pi;

enum class Shape { circle, ellipse, image };
enum class Rule { paint, erase, retouch, keep };

// Lays colour f at alpha h (1...255) onto b.
inline uint32_t overRule(uint32_t f, int h, uint32_t b) {
    const int ab = Px::a(b);
    if (ab == 255) {
        const int k = 255 - h;
        return Px::pack(255, Px::div255(Px::r(f) * h + Px::r(b) * k), Px::div255(Px::g(f) * h + Px::g(b) * k),
                        Px::div255(Px::b(f) * h + Px::b(b) * k));
    }
    if (ab == 0) return (f & 0x00FFFFFFu) | uint32_t(h) << 24;
    // Both colours are weighted by their share of the resulting alpha. With h = 128 over an alpha
    // of 128, j is about 64 and out about 192, so f supplies two thirds of the colour. h is at
    // least 1, so the division by out is never by zero.
    const int j = Px::div255((255 - h) * ab);
    const int out = h + j, half = out / 2;
    return Px::pack(out, (Px::r(f) * h + Px::r(b) * j + half) / out, (Px::g(f) * h + Px::g(b) * j + half) / out,
                    (Px::b(f) * h + Px::b(b) * j + half) / out);
}

} // namespace

// Grain

BrushGrain::BrushGrain(std::string name, int64_t n, std::vector<float> a)
    : name(std::move(name)), n(n), a(std::move(a)) {}

float BrushGrain::at(double x, double y, double scale) const {
    // A damaged grid modulates nothing rather than read outside itself.
    if (!usable(*this)) return 1.0f;
    const double s = scale > 0.05 ? scale : 0.05;
    // The half-cell offset puts grid values at cell centres. At scale 2, x = 3 gives 1.5 - 0.5 =
    // 1, exactly cell 1 with no blending.
    const Cell cx = cellOf(x / s - 0.5, n - 1), cy = cellOf(y / s - 0.5, n - 1);
    return bilinear(*this, cx.c0, cx.c1, cx.f, cy.c0, cy.c1, cy.f);
}

// Paint arithmetic

namespace Paint {

uint32_t over(uint32_t f, int h, uint32_t b) {
    if (h <= 0) return b;
    // overRule expects 1 to 255, so zero and negative alphas return b untouched and larger ones
    // are capped.
    return overRule(f, h > 255 ? 255 : h, b);
}

// A rounded weighted average of the colour channels: 200 at weight 1 with 100 at weight 3 gives
// (200 + 300 + 2) / 4 = 125. The result has alpha 0, so the caller must add the alpha it wants.
uint32_t mix(uint32_t a, int64_t wa, uint32_t b, int64_t wb) {
    const int64_t total = wa + wb;
    if (total <= 0) return 0;
    const int64_t half = total / 2;
    auto channel = [&](int ca, int cb) { return int((int64_t(ca) * wa + int64_t(cb) * wb + half) / total); };
    return Px::pack(0, channel(Px::r(a), Px::r(b)), channel(Px::g(a), Px::g(b)), channel(Px::b(a), Px::b(b)));
}

} // namespace Paint

// Stroke set-up

Stroke::Stroke(std::shared_ptr<Tiles> target_, const BrushSettings& brush_, StrokeKind kind_, uint32_t colour_,
               SelectionPtr selection_, bool lockAlpha_)
    : target(target_ ? std::move(target_) : std::make_shared<Tiles>(0u)), before(target->snapshot()),
      brush(brush_.clone()), kind(kind_), colour(colour_ | 0xFF000000u), selection(std::move(selection_)),
      lockAlpha(lockAlpha_), load(colour), dabColour(colour) {
    const BrushSettings& b = *brush;
    bool shaded = b.tip && b.tip->shaded();
    for (const BrushTipPtr& t : b.tips) shaded = shaded || (t && t->shaded());
    if (kind == StrokeKind::paint || kind == StrokeKind::erase) {
        const bool wetOrRefill = b.wet > 0 || b.refill >= 0;
        // An explicit build-up setting wins for both paint and erase. Otherwise paint builds when
        // it is wet, refills or has a shaded tip, since shades are read only on the build path. An
        // eraser without the setting stays on the coverage path.
        if (b.buildUp) build = true;
        else if (kind == StrokeKind::erase) build = false;
        else build = wetOrRefill || shaded;
        // Set only for paint whose colour varies from dab to dab while it stays on the coverage
        // path. Those strokes need a colour remembered per pixel next to the coverage, which dab()
        // keeps in sheet.
        dynamic = kind == StrokeKind::paint && !b.buildUp && !wetOrRefill && !shaded &&
                  (b.colourJitter > 0 || b.foreBackJitter > 0 || b.hueJitter > 0 || b.saturationJitter > 0 ||
                   b.brightnessJitter > 0);
    }
    // True exactly when the background's alpha byte is 255.
    grey = target->background() > 0xFEFFFFFFu;
}

void Stroke::carry(uint32_t c) {
    load = c | 0xFF000000u;
    dabColour = load;
}

// A xorshift step on the stroke's own state, so the same starting state repeats the same sequence.
// Adding, dropping or reordering a draw changes the later ones. Both 0 and 1 can be returned.
double Stroke::draw() {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return double(rng & 0xFFFFFFu) / 16777215.0;
}

double Stroke::diameterAt(double pressure) const {
    const BrushSettings& b = *brush;
    const double floor = clampTo(b.minSize, 0.0, 1.0);
    // minSize is the share of the size left at zero pressure. Size 40, minSize 0.25 and pressure
    // 0.5 give 40 * (0.75 * 0.5 + 0.25) = 25.
    const double d = b.pressureSize ? b.size * ((1 - floor) * pressure + floor) : b.size;
    return d > maxDiameter ? maxDiameter : d;
}

double Stroke::sizeAt(double pressure) const {
    const double d = diameterAt(pressure);
    return d > 0.6 ? d : 0.6;
}

// Tabulates the falloff by squared distance from the centre, so the pixel loops need no square
// root. Distances are in radii, and lutMax is where the soft edge reaches zero: for radius 10 it
// is 1.05, and the value at distance 1 is 0.5. Lookups use indices up to 1024.
void Stroke::buildLut(double radius) {
    if (!(radius >= 0.005)) radius = 0.005;
    lutRadius = radius;
    lutMax = 0.5 / radius + 1;
    const double h = clampTo(brush->hardness, 0.0, 1.0);
    for (size_t i = 0; i < lut.size(); ++i) {
        const double d = std::sqrt(lutMax * lutMax * double(i) / 1024);
        const double edge = clampTo((1 - d) * radius + 0.5, 0.0, 1.0);
        double value = edge;
        // Between the hard core and the rim a smoothstep falls from 1 to 0: hardness 0.5 at
        // distance 0.75 gives 0.5. Taking the smaller of this and the edge keeps the rim
        // antialiased. Hardness near 1 skips the step, which would divide by almost nothing.
        if (h < 0.999 && d > h) {
            double s = clampTo(1 - (d - h) / (1 - h), 0.0, 1.0);
            s = s * s * (3 - 2 * s);
            value = std::min(edge, s);
        }
        lut[i] = float(value);
    }
}

// Walking the samples

RectI Stroke::track(const RectI& r) {
    changed = changed.unionWith(r);
    return r;
}

// Extends the stroke to a new sample and returns the area its dabs may have touched. A position
// that is not finite is ignored without changing any state, and a pressure that is not finite
// counts as full pressure.
RectI Stroke::to(double x, double y, double pressure) {
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    const double p = std::isfinite(pressure) ? clampTo(pressure, 0.0, 1.0) : 1.0;
    if (!started) {
        x = clampTo(x, -coordinateLimit, coordinateLimit);
        y = clampTo(y, -coordinateLimit, coordinateLimit);
        started = true;
        lastX = originX = x;
        lastY = originY = y;
        lastP = p;
        carryDistance = 0;
        const BrushSettings& b = *brush;
        // A tip that follows the stroke has no direction yet.
        if (b.followStroke && (b.tip || !b.tips.empty()) && kind != StrokeKind::smudge) return {};
        return track(place(x, y, p));
    }
    // A point beyond the safe range moves back along the segment, so the direction stays.
    double f = 1;
    // Example: from lastX = 0 to twice the limit gives f = 0.5, so y also goes only half its way.
    // The last point lies within the limit, so the divisor is not zero. An f of 0 or less leaves
    // the point where it was.
    if (std::abs(x) > coordinateLimit) f = std::min(f, (std::copysign(coordinateLimit, x) - lastX) / (x - lastX));
    if (std::abs(y) > coordinateLimit) f = std::min(f, (std::copysign(coordinateLimit, y) - lastY) / (y - lastY));
    if (f < 1) {
        x = f > 0 ? lastX + (x - lastX) * f : lastX;
        y = f > 0 ? lastY + (y - lastY) * f : lastY;
    }
    const double dx = x - lastX, dy = y - lastY, D = std::sqrt(dx * dx + dy * dy);
    // A repeated point places nothing and keeps the direction, leftover spacing and last pressure,
    // and it avoids dividing by a zero length below.
    if (!(D > 0)) return {};
    dir = std::atan2(dy, dx);

    double lo = 0, hi = 0;
    // The infinite values form an empty range. The loop then leaves on its first pass, with the
    // spacing carried on and no dab placed.
    if (!walkRange(dx / D, dy / D, D, lo, hi)) {
        lo = std::numeric_limits<double>::infinity();
        hi = -lo;
    }
    const BrushSettings& b = *brush;
    const double spacing = kind == StrokeKind::smudge ? std::min(b.spacing, 0.05) : b.spacing;
    RectI all;
    double r = carryDistance;
    for (;;) {
        // Pressure is interpolated along the segment, so dab size and spacing change gradually
        // between samples. The half-pixel minimum step, which also replaces NaN, makes the loop
        // advance each time.
        const double t = lastP + (p - lastP) * std::min(r / D, 1.0);
        const double w = diameterAt(t);
        double step = w >= 0.6 ? spacing * w : spacing * 0.6;
        if (!(step >= 0.5)) step = 0.5;
        if (r > D) break;
        if (r > hi) {
            // Nothing further along can reach the plane: keep only the spacing.
            r = D + (step - std::fmod(D - r, step));
            break;
        }
        if (lo - r >= step) {
            // Jumps over whole steps before the reachable part, keeping the phase of the spacing.
            // With lo = 57, r = 0 and step 10 it lands on 50, then works out the step again from
            // the pressure there.
            r += std::floor((lo - r) / step) * step;
            continue;
        }
        all = all.unionWith(place(lastX + dx * r / D, lastY + dy * r / D, t));
        r += step;
    }
    // The overshoot is where the next segment's first dab belongs. Steps of 10 over a length of 25
    // end at r = 30, so 5 carries over and spacing runs evenly through corners.
    carryDistance = r - D;
    lastX = x;
    lastY = y;
    lastP = p;
    return track(all);
}

// Finds the span of distances along the segment from which a dab, or a mirrored copy, could touch
// the drawable area near the stroke's first point. ux and uy must be a unit vector, so that lo and
// hi are lengths comparable with r in to(). Returns false when nothing can be reached.
bool Stroke::walkRange(double ux, double uy, double length, double& lo, double& hi) const {
    const RectI extent = Tiles::extent();
    const double left = std::max(originX - strokeReach, double(extent.x));
    const double right = std::min(originX + strokeReach, double(extent.right()));
    const double top = std::max(originY - strokeReach, double(extent.y));
    const double bottom = std::min(originY + strokeReach, double(extent.bottom()));
    if (!(left <= right && top <= bottom)) return false;
    // The farthest a dab's pixels lie from its spacing point: its reach plus its scatter.
    const double reach = 1.42 * maxDiameter / 2 + 2, scatter = 1.5 * maxDiameter;
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    // Cuts the segment against the area widened by margin, one axis at a time, and grows lo and hi
    // to include what survives. Running it for each mirror yields one range covering them all,
    // which may include gaps between them.
    auto clip = [&](double px, double py, double vx, double vy, double margin) {
        double a = 0, b = length;
        const double lows[2] = {left - margin, top - margin}, highs[2] = {right + margin, bottom + margin};
        const double ps[2] = {px, py}, vs[2] = {vx, vy};
        for (int k = 0; k < 2; ++k) {
            if (!std::isfinite(ps[k]) || !std::isfinite(vs[k])) return;
            // Movement parallel to an edge never crosses it: the line is either outside for its
            // whole length or not limited by this axis.
            if (vs[k] == 0) {
                if (ps[k] < lows[k] || ps[k] > highs[k]) return;
                continue;
            }
            double t1 = (lows[k] - ps[k]) / vs[k], t2 = (highs[k] - ps[k]) / vs[k];
            if (t1 > t2) std::swap(t1, t2);
            a = std::max(a, t1);
            b = std::min(b, t2);
        }
        if (a <= b) {
            lo = std::min(lo, a);
            hi = std::max(hi, b);
        }
    };
    clip(lastX, lastY, ux, uy, reach + scatter);
    if (mirrors)
        for (const Mirror& m : *mirrors) {
            // The largest sum along a row bounds how far the mirror can stretch the scatter on one
            // axis. Only scatter is multiplied by it, because place() sends scattered positions
            // through the mirror but leaves the dab size unscaled. The scatter factor of 1.5
            // matches the one in place(), so the two must change together.
            const double norm = std::max(std::abs(m[0]) + std::abs(m[1]), std::abs(m[2]) + std::abs(m[3]));
            clip(m[0] * lastX + m[1] * lastY + m[4], m[2] * lastX + m[3] * lastY + m[5], m[0] * ux + m[1] * uy,
                 m[2] * ux + m[3] * uy, reach + norm * scatter);
        }
    return lo <= hi;
}

// Covers a stroke that has placed no dab, such as a single click with a tip that follows the
// stroke and was waiting for a direction. If a dab was placed it does nothing.
RectI Stroke::finish() {
    if (!started || dabCount != 0 || kind == StrokeKind::smudge) return {};
    return track(place(lastX, lastY, lastP));
}

// Placing dabs

RectI Stroke::place(double x, double y, double p) {
    const BrushSettings& b = *brush;
    // The angle is in degrees and adds the brush's own angle, the direction of travel and the
    // tilt. A NaN tilt angle means there is none.
    double A = b.angle + (b.followStroke ? dir * degrees : 0);
    if (!std::isnan(tiltAngle)) A += tiltAngle;

    auto mapped = [](const Mirror& m, double px, double py) {
        return std::pair{m[0] * px + m[1] * py + m[4], m[2] * px + m[3] * py + m[5]};
    };
    // Sends the angle's direction vector through the mirror's linear part, without its
    // translation. A left-right flip turns 30 degrees into 150.
    auto mappedAngle = [](const Mirror& m, double angle) {
        const double c = std::cos(angle / degrees), s = std::sin(angle / degrees);
        return std::atan2(m[2] * c + m[3] * s, m[0] * c + m[1] * s) * degrees;
    };

    if (kind == StrokeKind::backgroundErase || kind == StrokeKind::colorReplace) {
        if (sampleContinuously || !started2) {
            // The colour comes from the snapshot, so the stroke's own changes cannot alter what it
            // matches. It is taken once, or at each spacing point when sampling continuously.
            // Colour replacement passes over a transparent sample: it keeps the previous colour,
            // or tries again at the next point.
            const uint32_t c = before->get(floorInt(x), floorInt(y));
            if (kind == StrokeKind::backgroundErase || Px::a(c) >= 1) {
                eraseColour = c;
                started2 = true;
            }
        }
    } else if (kind == StrokeKind::smudge) {
        // Copy 0 is the stroke itself and mirrors count from 1. Returning here means smudging uses
        // no jitter, scatter or tip choice, and does not raise dabCount.
        RectI all = smudgeDab(x, y, p, 0, A);
        if (mirrors)
            for (size_t k = 0; k < mirrors->size(); ++k) {
                const Mirror& m = (*mirrors)[k];
                const auto [mx, my] = mapped(m, x, y);
                all = all.unionWith(smudgeDab(mx, my, p, int64_t(k) + 1, mappedAngle(m, A)));
            }
        return all;
    }

    const double m = diameterAt(p), mm = m > 0.6 ? m : 0.6;
    const double area = std::max(mm * mm, 1.0);
    // Scattered dabs are limited by their combined area as well as by the setting and 16: at
    // diameter 1000 at most 4 are placed, at 2000 just one.
    int64_t count = std::min({b.scatterCount, toInt(4'000'000 / area), int64_t(16)});
    if (count < 2) count = 1;

    RectI all;
    for (int64_t k = 0; k < count; ++k) {
        double sf = tiltSize > 0 ? tiltSize : 1;
        // Random numbers are drawn only for effects that are switched on, so turning one on shifts
        // the values the later ones get. Full size jitter scales the dab to between 0.1 and 1 of
        // its size.
        if (b.sizeJitter > 0) sf *= 1 - 0.9 * std::min(b.sizeJitter, 1.0) * draw();
        double a = A;
        if (b.angleJitter > 0) a = A + (2 * draw() - 1) * 180 * clampTo(b.angleJitter, 0.0, 1.0);
        double of = 1;
        if (b.opacityJitter > 0) of = 1 - draw() * std::min(b.opacityJitter, 1.0);
        double ox = x, oy = y;
        if (b.scatter > 0) {
            const double S = mm * std::min(b.scatter, 1.0) * 1.5;
            if (b.scatterBothAxes) {
                const double u1 = draw(), u2 = draw();
                ox = x + S * (2 * u1 - 1);
                oy = y + S * (2 * u2 - 1);
            } else {
                const double s = S * (2 * draw() - 1);
                // Scatter on one axis goes at right angles to the direction of travel, so the dab
                // moves sideways off the path and not along it.
                ox = x - s * std::sin(dir);
                oy = y + s * std::cos(dir);
            }
        }
        // The colour and tip are chosen once per scattered dab, before the mirror loop, so
        // mirrored copies match the original.
        if (kind == StrokeKind::paint && (build || dynamic)) dabColour = nextColour(ox, oy, mm * sf);
        if (!b.tips.empty()) {
            const size_t n = b.tips.size();
            // draw() can return exactly 1, which would give index n, so the result is capped at n
            // - 1.
            dabTip = b.tips[std::min(n - 1, size_t(double(n) * draw()))];
        } else {
            dabTip = b.tip;
        }
        ++dabCount;
        all = all.unionWith(dab(ox, oy, p, sf, a, of));
        if (mirrors)
            for (const Mirror& mirror : *mirrors) {
                const auto [mx, my] = mapped(mirror, ox, oy);
                all = all.unionWith(dab(mx, my, p, sf, mappedAngle(mirror, a), of));
            }
    }
    return all;
}

// One dab

RectI Stroke::dab(double x, double y, double pressure, double sizeFactor, double angle, double opacityFactor) {
    if (!std::isfinite(x) || !std::isfinite(y)) return {};
    const BrushSettings& b = *brush;

    // Set-up.
    const double D = clampTo(sizeAt(pressure) * sizeFactor, 0.01, maxDiameter);
    double cx = x, cy = y;
    // Without antialiasing the centre snaps so that the dab covers whole pixels evenly. At x = 7.2
    // a diameter of 3 centres on 7.5 and covers columns 6 to 8, while a diameter of 4 centres on 7
    // and covers 5 to 8.
    if (b.aliased) {
        const int64_t k = roundInt(D);
        if (k < 1 || k % 2 != 0) {
            cx = std::floor(x) + 0.5;
            cy = std::floor(y) + 0.5;
        } else {
            cx = std::nearbyint(x);
            cy = std::nearbyint(y);
        }
    }
    const double r = D / 2;
    // The table is rebuilt only when the radius has moved by more than 0.01. Comparing the radius
    // is enough, because the hardness comes from the settings cloned for this stroke.
    if (std::abs(r - lutRadius) > 0.01) buildLut(r);
    const float strength =
        float(clampTo(b.flow, 0.01, 1.0) * (b.pressureOpacity ? pressure : 1.0) * opacityFactor);
    const float O = float(clampTo(b.opacity, 0.0, 1.0));
    const double R = clampTo(b.roundness, 0.05, 1.0);
    const double sinA = std::sin(angle / degrees), cosA = std::cos(angle / degrees);

    const BrushTip* tip = dabTip ? dabTip.get() : b.tip.get();
    const BrushTip::Level* level = nullptr;
    const BrushTip::Level* shades = nullptr;
    Shape shape;
    double reach;
    if (tip) {
        shape = Shape::image;
        level = &tip->level(D);
        if (kind == StrokeKind::paint && tip->shaded()) shades = tip->shadeLevel(D);
        // Just above the square root of 2, so the corners of a square tip stay inside the box at
        // any angle.
        reach = 1.42;
    } else {
        shape = R > 0.995 ? Shape::circle : Shape::ellipse;
        reach = lutMax;
    }

    const double U = reach * r + 1;
    RectI box = RectI::ltrb(floorInt(cx - U), floorInt(cy - U), ceilInt(cx + U) + 1, ceilInt(cy + U) + 1);
    // The row code reads the selection without a bounds check of its own, so the box has to be cut
    // to the selection's bounds before any row is drawn.
    if (selection) box = box.intersect(selection->bounds());
    box = box.intersect(Tiles::extent());
    if (box.isEmpty()) return {};

    const bool paintOrErase = kind == StrokeKind::paint || kind == StrokeKind::erase;
    // Grain applies only to paint and erase. Checking the grids here, once per dab, lets the pixel
    // loop call bilinear directly.
    const BrushGrain* texture = paintOrErase && b.grain && usable(*b.grain) ? b.grain.get() : nullptr;
    const BrushGrain* dual = paintOrErase && b.dual && usable(*b.dual) ? b.dual.get() : nullptr;
    const float depth = float(clampTo(b.grainDepth, 0.0, 1.0));
    const double gs = b.grainScale > 0.05 ? b.grainScale : 0.05;
    const bool modulated = texture || dual || selection;

    // Per-column values of the box, shared by every row.
    const size_t w = size_t(box.w);
    columnX.resize(w);
    columnX2.resize(w);
    for (size_t k = 0; k < w; ++k) {
        const double dx = (double(box.x + int64_t(k)) + 0.5 - cx) / r;
        columnX[k] = dx;
        columnX2[k] = dx * dx;
    }
    if (texture) {
        textureColumns.resize(w);
        for (size_t k = 0; k < w; ++k) {
            // Grain columns come from image coordinates and not from the dab's centre, so the
            // texture stays still while dabs pass over it.
            const Cell c = cellOf(double(box.x + int64_t(k)) / gs - 0.5, texture->n - 1);
            textureColumns[k] = {c.c0, c.c1, c.f};
        }
    }
    if (dual) {
        dualColumns.resize(w);
        for (size_t k = 0; k < w; ++k) {
            const Cell c = cellOf(double(box.x + int64_t(k)) - 0.5, dual->n - 1);
            dualColumns[k] = {c.c0, c.c1, c.f};
        }
    }

    const Rule rule = kind == StrokeKind::paint   ? Rule::paint
                      : kind == StrokeKind::erase ? Rule::erase
                      : kind == StrokeKind::smudge ? Rule::keep
                                                   : Rule::retouch;
    // What every pixel of one dab shares.
    struct DabConstants {
        double cosA, sinA, R, D, gs;
        const double* xs;  // by column: the distance from the centre in radii
        const double* x2s; // and its square
        const float* table;
        const GrainStep* textures;
        const GrainStep* duals;
        const BrushTip::Level* level;
        const BrushTip::Level* shades;
        const BrushGrain* texture;
        const BrushGrain* dual;
        int64_t boxX, number;
        float strength, O, lutSpan, depth;
        uint32_t colour, dabColour, beforeBackground, targetBackground;
        BlendMode mode;
        Rule rule;
        bool aliased, modulated, blended, dynamic;
    };
    // xs and x2s are offset by box.x and take absolute columns, while textures and duals start at
    // the box's left edge and are indexed by j - boxX. The values are gathered after the column
    // buffers are resized, since resizing may move their storage.
    const DabConstants constants{
        .cosA = cosA,
        .sinA = sinA,
        .R = R,
        .D = D,
        .gs = gs,
        .xs = columnX.data() - box.x,
        .x2s = columnX2.data() - box.x,
        .table = lut.data(),
        .textures = textureColumns.data(),
        .duals = dualColumns.data(),
        .level = level,
        .shades = shades,
        .texture = texture,
        .dual = dual,
        .boxX = box.x,
        .number = dabCount,
        .strength = strength,
        .O = O,
        .lutSpan = float(lutMax * lutMax),
        .depth = depth,
        .colour = colour,
        .dabColour = dabColour,
        .beforeBackground = before->background(),
        .targetBackground = target->background(),
        .mode = b.mode,
        .rule = rule,
        .aliased = b.aliased,
        .modulated = modulated,
        .blended = b.mode != BlendMode::normal || lockAlpha,
        .dynamic = dynamic,
    };

    // One tile's buffers, looked up once per dab; the target's and the coverage's made only
    // when a pixel needs them, so dabs over unchanged pixels un-share and allocate nothing.
    struct TileWork {
        // old is the tile before the stroke and existing the live tile as it was read. Once out is
        // set, current pixels have to be read from out, since un-sharing may have put them in a
        // new buffer.
        int64_t tx, ty;
        TileView old;
        TileView existing;
        TileBuffer* out;
        float* cover;
        uint32_t* sheet;
    };

    // The coverage path's pixel from the pixel before the stroke, the paint colour and A.
    auto coverPixel = [this](const DabConstants& k, int64_t j, int64_t i, uint32_t was, uint32_t f, float A) {
        const int a = Px::clamp(A * 255.0f);
        switch (k.rule) {
        case Rule::paint:
            if (k.blended) return Blend::pixel(was, f, a, k.mode, lockAlpha);
            {
                // Paint colours are opaque, so h is a itself.
                const int h = Px::a(f) == 255 ? a : Px::div255(Px::a(f) * a);
                return h == 0 ? was : overRule(f, h, was);
            }
        case Rule::erase: {
            // Erasing scales the alpha from before the stroke and keeps the colour. A pixel that
            // reaches alpha 0 is cleared completely, leaving no hidden colour behind.
            const int alpha = Px::div255(Px::a(was) * (255 - a));
            return alpha == 0 ? 0u : (uint32_t(alpha) << 24 | (was & 0x00FFFFFFu));
        }
        case Rule::retouch:
            return retouchPixel(j, i, was, a, A, k.D);
        case Rule::keep:
            break;
        }
        return was;
    };
    // The tile is made writable (and un-shared) only when a pixel really changes.
    auto put = [this](TileWork& t, const DabConstants& k, size_t at, uint32_t v) {
        if (!t.out) {
            // Only the first change to a tile needs this comparison. Once the tile is writable,
            // later values are stored directly.
            if ((t.existing ? t.existing->p[at] : k.targetBackground) == v) return;
            t.out = &target->write(t.tx, t.ty);
        }
        t.out->p[at] = v;
    };
    auto coverTile = [this](TileWork& t) {
        if (!t.cover) {
            // Coverage stays in the stroke's map after the dab ends, which is how later dabs over
            // the same tile see what has built up.
            auto& slot = coverage[TileKey(t.tx, t.ty)];
            if (!slot) slot = std::make_unique<FloatTile>();
            t.cover = slot->v;
        }
        return t.cover;
    };

#if defined(__SSE2__)
    // Four pixels at a time for the plain round dab on the coverage path: footprint and coverage
    // in vector lanes, with exactly the single-precision steps of one pixel at a time. Returns the
    // column where the rest of the row goes on.
    auto fourAtATime = [&](TileWork& t, const DabConstants& k, int64_t i, double dy2, int64_t j, int64_t j1) {
        const __m128d rowTerm = _mm_set1_pd(dy2);
        const __m128 scale = _mm_set1_ps(1024.0f), span = _mm_set1_ps(k.lutSpan), limit = _mm_set1_ps(1025.0f);
        const __m128 strength = _mm_set1_ps(k.strength), least = _mm_set1_ps(0.0005f), visible = _mm_set1_ps(0.0004f);
        const __m128 one = _mm_set1_ps(1.0f), opacity = _mm_set1_ps(k.O), full = _mm_set1_ps(255.0f);
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128i colourBits = _mm_set1_epi32(int(k.colour & 0x00FFFFFFu)), zero = _mm_setzero_si128();
        const __m128i background = _mm_set1_epi32(int(k.targetBackground));
        // Paint over a transparent pixel is the colour at alpha a (nothing at 0).
        const bool fresh = !t.old && k.beforeBackground == 0 && k.rule == Rule::paint && !k.blended;
        const size_t rowAt = size_t((i & Tiles::low) << Tiles::shift);
        alignas(16) int index[4];
        alignas(16) float alphas[4];
        // Takes whole groups of four only. The row is already cut to one tile, so the four
        // neighbours lie in consecutive memory.
        for (; j + 4 <= j1; j += 4) {
            const __m128d q01 = _mm_add_pd(_mm_loadu_pd(k.x2s + j), rowTerm);
            const __m128d q23 = _mm_add_pd(_mm_loadu_pd(k.x2s + j + 2), rowTerm);
            const __m128 at = _mm_div_ps(_mm_mul_ps(_mm_movelh_ps(_mm_cvtpd_ps(q01), _mm_cvtpd_ps(q23)), scale), span);
            const __m128 inside = _mm_cmplt_ps(at, limit);
            if (_mm_movemask_ps(inside) == 0) continue;
            // Lanes beyond the table, or NaN, are masked to index 0, so the four lookups stay in
            // range. The same mask clears their coverage below.
            _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_cvttps_epi32(_mm_and_ps(at, inside)));
            const __m128 falloff =
                _mm_setr_ps(k.table[index[0]], k.table[index[1]], k.table[index[2]], k.table[index[3]]);
            const __m128 c = _mm_and_ps(_mm_mul_ps(falloff, strength), inside);
            const __m128 covered = _mm_cmpgt_ps(c, least);
            if (_mm_movemask_ps(covered) == 0) continue;
            const size_t first = rowAt + size_t(j & Tiles::low);
            float* cover = coverTile(t) + first;
            const __m128 K = _mm_loadu_ps(cover);
            const __m128 L = _mm_add_ps(K, _mm_mul_ps(c, _mm_sub_ps(one, K)));
            // "Not less than" repeats the scalar loop's skip test exactly, even for NaN. Both
            // loops must agree, or a seam would show where one takes over from the other.
            const __m128 changed = _mm_and_ps(covered, _mm_cmpnlt_ps(_mm_sub_ps(L, K), visible));
            const int lanes = _mm_movemask_ps(changed);
            if (lanes == 0) continue;
            // The store writes four lanes at once, so those that did not change must get their old
            // coverage back.
            _mm_storeu_ps(cover, _mm_or_ps(_mm_and_ps(changed, L), _mm_andnot_ps(changed, K)));
            const __m128 A = _mm_mul_ps(L, opacity);
            if (fresh) {
                const __m128i a = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(A, full), half));
                // A lane whose alpha rounds to 0 becomes fully zero and not the colour with alpha
                // 0, matching what coverPixel returns over a transparent pixel.
                const __m128i v = _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), _mm_or_si128(colourBits, _mm_slli_epi32(a, 24)));
                const __m128i current =
                    t.out ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.out->p + first))
                    : t.existing ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.existing->p + first))
                                 : background;
                const __m128i keep = _mm_castps_si128(changed);
                const __m128i merged = _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, current));
                if (!t.out) {
                    // All sixteen bytes equal means the four pixels already hold these values, so
                    // the tile is left as it is and not made writable.
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(merged, current)) == 0xFFFF) continue;
                    t.out = &target->write(t.tx, t.ty);
                }
                _mm_storeu_si128(reinterpret_cast<__m128i*>(t.out->p + first), merged);
            } else {
                _mm_store_ps(alphas, A);
                for (int lane = 0; lane < 4; ++lane)
                    if (lanes & (1 << lane)) {
                        const size_t here = first + size_t(lane);
                        put(t, k, here,
                            coverPixel(k, j + lane, i, t.old ? t.old->p[here] : k.beforeBackground, k.colour,
                                       alphas[lane]));
                    }
            }
        }
        return j;
    };
#endif

    // The new pixels of row i, columns [j0, j1), of one tile, for one shape and compositing path.
    auto row = [&]<Shape shape, bool buildPath>(TileWork& t, int64_t i, double dy, int64_t j0, int64_t j1) {
        // A local copy: stores into the tiles could otherwise alias these and force reloads per pixel.
        const DabConstants k = constants;
        const double dy2 = dy * dy;
        const size_t rowAt = size_t((i & Tiles::low) << Tiles::shift);
        Cell textureRow{}, dualRow{};
        if (k.texture) textureRow = cellOf(double(i) / k.gs - 0.5, k.texture->n - 1);
        if (k.dual) dualRow = cellOf(double(i) - 0.5, k.dual->n - 1);
        const uint8_t* selected = selection ? selection->a + i * selection->w : nullptr;
#if defined(__SSE2__)
        // This only moves j0 forward. The scalar loop below then finishes the last columns, at
        // most three, or the whole row when the conditions are not met.
        if constexpr (shape == Shape::circle && !buildPath)
            if (!k.aliased && !k.modulated && !k.dynamic) j0 = fourAtATime(t, k, i, dy2, j0, j1);
#endif
        for (int64_t j = j0; j < j1; ++j) {
            // Footprint.
            float c = 0, shadeValue = 0.5f;
            if constexpr (shape == Shape::image) {
                // Turns the pixel back by the dab's angle and stretches the short axis by 1 / R,
                // so the tip can be sampled as an upright square from -1 to 1.
                const double u = k.xs[j] * k.cosA + dy * k.sinA, v = (dy * k.cosA - k.xs[j] * k.sinA) / k.R;
                if (!(std::abs(u) < 1 && std::abs(v) < 1)) continue;
                const float raw = BrushTip::sample(*k.level, float(u), float(v));
                c = (k.aliased ? (raw >= 0.5f ? 1.0f : 0.0f) : raw) * k.strength;
                if (k.shades && raw > 0.001f) shadeValue = BrushTip::sample(*k.shades, float(u), float(v)) / raw;
            } else {
                double q;
                if constexpr (shape == Shape::circle) {
                    q = k.x2s[j] + dy2;
                } else {
                    const double u = k.xs[j] * k.cosA + dy * k.sinA, v = (dy * k.cosA - k.xs[j] * k.sinA) / k.R;
                    q = u * u + v * v;
                }
                // Reverses the scaling in buildLut. For radius 10, q = 1 gives 1024 / 1.1025,
                // about 928.8, so entry 928 is read, with a value near 0.5. The test below keeps
                // the index at 1024 or less and also rejects NaN.
                const float at = float(q) * 1024.0f / k.lutSpan;
                if (!(at < 1025.0f)) continue;
                c = k.aliased ? (q <= 1 ? k.strength : 0.0f) : k.table[int(at)] * k.strength;
            }
            if (!(c > 0.0005f)) continue;

            // Modulation.
            float m = 1.0f;
            if (k.modulated) {
                const size_t col = size_t(j - k.boxX);
                if (k.texture) {
                    const GrainStep& g = k.textures[col];
                    const float v = bilinear(*k.texture, g.c0, g.c1, g.f, textureRow.c0, textureRow.c1, textureRow.f);
                    // Depth fades the texture towards no effect: a grain value of 0.4 at depth 0.5
                    // multiplies by 0.7, and depth 0 leaves 1.
                    m *= 1.0f - (1.0f - v) * k.depth;
                }
                if (k.dual) {
                    const GrainStep& g = k.duals[col];
                    m *= bilinear(*k.dual, g.c0, g.c1, g.f, dualRow.c0, dualRow.c1, dualRow.f);
                }
                if (selected) m *= float(selected[j]) / 255.0f;
                m = clampTo(m, 0.0f, 1.0f);
            }

            const size_t at = rowAt + size_t(j & Tiles::low);
            uint32_t v;
            if constexpr (buildPath) {
                const float S = k.modulated ? c * k.O * m : c * k.O;
                if (S <= 0.0005f) continue;
                const uint32_t d = t.out ? t.out->p[at] : t.existing ? t.existing->p[at] : k.targetBackground;
                const float n = dither(j, i, k.number);
                if (k.rule == Rule::erase) {
                    // The dither is added before truncation, so a weak eraser still lowers the
                    // alpha on some pixels at each dab instead of being rounded away everywhere.
                    const int alpha = int((1.0f - S) * float(Px::a(d)) + n);
                    v = alpha <= 0 ? 0u : (uint32_t(std::min(alpha, 255)) << 24 | (d & 0x00FFFFFFu));
                } else {
                    const uint32_t paint = k.shades ? BrushTip::shade(k.dabColour, shadeValue) : k.dabColour;
                    if (k.blended) {
                        v = Blend::pixel(d, paint, std::min(int(S * 255.0f + n), 255), k.mode, lockAlpha);
                    } else {
                        // Existing colour counts by its alpha and by what this dab leaves
                        // uncovered. Over a transparent pixel wd is 0, so the result is the pure
                        // paint colour. Over an opaque one at S = 0.25 the weights are 0.75 and
                        // 0.25.
                        const float wd = (1.0f - S) * float(Px::a(d)) / 255.0f;
                        const float total = S + wd;
                        if (total <= 0) {
                            v = 0;
                        } else {
                            auto channel = [&](int dc, int kc) {
                                return std::min(int((float(dc) * wd + float(kc) * S) / total + n), 255);
                            };
                            v = Px::pack(std::min(int(total * 255.0f + n), 255), channel(Px::r(d), Px::r(paint)),
                                         channel(Px::g(d), Px::g(paint)), channel(Px::b(d), Px::b(paint)));
                        }
                    }
                }
            } else {
                coverTile(t);
                const float K = t.cover[at];
                // Coverage moves towards 1 without passing it: two dabs of 0.5 give 0.5, then
                // 0.75. Opacity is multiplied in afterwards, so at 0.4 the stroke reaches 0.2,
                // then 0.3, and cannot exceed 0.4 however often it crosses itself.
                const float L = K + c * (1.0f - K);
                if (L - K < 0.0004f) continue;
                t.cover[at] = L;
                uint32_t f = k.colour;
                if (k.dynamic) {
                    if (!t.sheet) {
                        auto& slot = sheet[TileKey(t.tx, t.ty)];
                        if (!slot) slot = std::make_unique<ColourTile>();
                        t.sheet = slot->v;
                    }
                    uint32_t& s = t.sheet[at];
                    if (K <= 0) {
                        s = k.dabColour;
                    } else {
                        // The new dab's colour counts by its share of the total coverage. Going
                        // from 0.5 to 0.75 adds a third, so wt is 85 of 255. The alpha is put back
                        // afterwards because Paint::mix returns 0 there.
                        const int wt = int((L - K) / L * 255.0f + 0.5f);
                        if (wt >= 255) s = k.dabColour;
                        else if (wt > 0)
                            s = Paint::mix(s, int64_t(Px::a(s)) * (255 - wt), k.dabColour,
                                           int64_t(wt) * Px::a(k.dabColour)) |
                                0xFF000000u;
                    }
                    f = s;
                }
                // Grain and selection scale the result and are not stored in the coverage.
                // Overlapping dabs therefore cannot fill in the texture or push paint past a
                // partly selected edge.
                const float A = k.modulated ? L * k.O * m : L * k.O;
                v = coverPixel(k, j, i, t.old ? t.old->p[at] : k.beforeBackground, f, A);
            }
            put(t, k, at, v);
        }
    };
    // Rows of a round dab reach only as far as the table does; a hair more, so rounding never cuts a pixel.
    const double reach2 = lutMax * lutMax * (1025.0 / 1024.0) * (1 + 1e-6);
    // The right shift rounds down for negative coordinates too, so column -1 belongs to tile -1.
    // The last tile comes from right() - 1 because the box's right edge is exclusive.
    const int64_t tx0 = box.x >> Tiles::shift, tx1 = (box.right() - 1) >> Tiles::shift;
    const int64_t ty0 = box.y >> Tiles::shift, ty1 = (box.bottom() - 1) >> Tiles::shift;
    for (int64_t ty = ty0; ty <= ty1; ++ty)
        for (int64_t tx = tx0; tx <= tx1; ++tx) {
            const RectI part = box.intersect({tx * Tiles::size, ty * Tiles::size, Tiles::size, Tiles::size});
            TileWork t{tx, ty, beforeTile(tx, ty), target->read(tx, ty), nullptr, nullptr, nullptr};
            for (int64_t i = part.y; i < part.bottom(); ++i) {
                const double dy = (double(i) + 0.5 - cy) / r;
                int64_t j0 = part.x, j1 = part.right();
                if (shape == Shape::circle) {
                    // Half the width of the circle at this row. A negative value means the row
                    // misses the dab. The columns are widened by a pixel or so each way for
                    // rounding, and the distance test per pixel makes the final decision.
                    const double room = reach2 - dy * dy;
                    if (!(room >= 0)) continue;
                    const double half = std::sqrt(room) * r;
                    j0 = std::max(j0, floorInt(cx - 0.5 - half) - 1);
                    j1 = std::min(j1, ceilInt(cx - 0.5 + half) + 2);
                    if (j0 >= j1) continue;
                }
                switch (shape) {
                case Shape::circle:
                    // Shape and compositing path are template arguments, so these choices are made
                    // once per row and not for each pixel.
                    build ? row.template operator()<Shape::circle, true>(t, i, dy, j0, j1)
                          : row.template operator()<Shape::circle, false>(t, i, dy, j0, j1);
                    break;
                case Shape::ellipse:
                    build ? row.template operator()<Shape::ellipse, true>(t, i, dy, j0, j1)
                          : row.template operator()<Shape::ellipse, false>(t, i, dy, j0, j1);
                    break;
                case Shape::image:
                    build ? row.template operator()<Shape::image, true>(t, i, dy, j0, j1)
                          : row.template operator()<Shape::image, false>(t, i, dy, j0, j1);
                    break;
                }
            }
        }
    // The whole clipped box is returned even if few of its pixels changed, so callers get an outer
    // bound of the dab.
    return box;
}

} // namespace vintor
