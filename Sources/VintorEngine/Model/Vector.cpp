/*
 * Carries the placement of text and shapes through turns and mirrors by pushing their points
 * through a caller's map and adjusting angle and mirror flag to match. Text keeps its flag, while
 * shapes finish in tidy, which absorbs the flag where symmetry allows and squares up boxes. Angles
 * pass through normalisedAngle, so equal orientations compare alike.
 */
#include "VintorEngine/Model/Vector.hpp"

#include <cmath>
#include <tuple>
#include <utility>

namespace vintor::Vector {

double normalisedAngle(double degrees) {
    // fmod keeps the sign and stays within 360 of zero, so one correction is enough: 270 becomes
    // -90, and -180 becomes 180.
    double a = std::fmod(degrees, 360.0);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    if (std::abs(a) < 1e-9) a = 0;
    return a;
}

void movePath(TextSpec& spec, double dx, double dy) {
    if (!spec.onPath || (dx == 0 && dy == 0)) return;
    std::vector<double>& p = *spec.onPath;
    // A trailing unpaired number is left alone.
    for (size_t i = 0; i + 1 < p.size(); i += 2) {
        p[i] += dx;
        p[i + 1] += dy;
    }
}

void mapPath(TextSpec& spec, const PointMap& map) {
    if (!spec.onPath) return;
    std::vector<double>& p = *spec.onPath;
    // The map returns its pair by value, so both old coordinates are read before either is
    // overwritten.
    for (size_t i = 0; i + 1 < p.size(); i += 2) std::tie(p[i], p[i + 1]) = map(p[i], p[i + 1]);
}

namespace {

// The box keeps its size around the mapped centre.
void mapCentre(ShapeSpec& spec, const PointMap& map) {
    auto [cx, cy] = map(spec.x + spec.w / 2, spec.y + spec.h / 2);
    spec.x = cx - spec.w / 2;
    spec.y = cy - spec.h / 2;
}

// A vertical mirror is a horizontal one followed by a half turn.
double mirroredAngle(double angle, bool horizontal) {
    // At 30 degrees a horizontal mirror gives -30 and a vertical one 150.
    return normalisedAngle(horizontal ? -angle : 180 - angle);
}

} // namespace

void turn(TextSpec& spec, const PointMap& map, double degrees) {
    std::tie(spec.x, spec.y) = map(spec.x, spec.y);
    mapPath(spec, map);
    spec.angle = normalisedAngle(spec.angle + degrees);
}

void turn(ShapeSpec& spec, const PointMap& map, double degrees) {
    if (spec.kind == ShapeKind::line) {
        // The mapped ends already hold the turn, so adding degrees to the angle would turn the
        // line twice.
        ends(spec, map);
    } else {
        mapCentre(spec, map);
        spec.angle = normalisedAngle(spec.angle + degrees);
    }
    tidy(spec);
}

void flip(TextSpec& spec, bool horizontal, const PointMap& map) {
    std::tie(spec.x, spec.y) = map(spec.x, spec.y);
    mapPath(spec, map);
    spec.angle = mirroredAngle(spec.angle, horizontal);
    spec.mirror = !spec.mirror;
}

void flip(ShapeSpec& spec, bool horizontal, const PointMap& map) {
    if (spec.kind == ShapeKind::line) {
        // The mapped ends already carry the mirror.
        ends(spec, map);
        spec.angle = normalisedAngle(-spec.angle);
    } else {
        mapCentre(spec, map);
        spec.angle = mirroredAngle(spec.angle, horizontal);
        spec.mirror = !spec.mirror;
    }
    tidy(spec);
}

void ends(ShapeSpec& spec, const PointMap& map) {
    auto [x1, y1] = map(spec.x, spec.y);
    // Both ends are mapped before any field is written, since this one still needs the old x and
    // y.
    auto [x2, y2] = map(spec.x + spec.w, spec.y + spec.h);
    spec.x = x1;
    spec.y = y1;
    spec.w = x2 - x1;
    spec.h = y2 - y1;
}

void tidy(ShapeSpec& spec) {
    if (spec.mirror) {
        switch (spec.kind) {
        case ShapeKind::arrow:
            // Symmetric about its long axis: a half turn draws the same.
            spec.mirror = false;
            spec.angle += 180;
            break;
        case ShapeKind::line:
            // Swaps the ends' x values, using w before its sign changes: x 10, w 30 becomes x 40,
            // w -30.
            spec.x += spec.w;
            spec.w = -spec.w;
            spec.mirror = false;
            break;
        case ShapeKind::path:
            // An arbitrary outline has no symmetry to rely on, so its flag stays set.
            break;
        default:
            // Symmetric about the vertical axis through the centre.
            spec.mirror = false;
            break;
        }
    }
    // Also brings the arrow's added half turn back into range.
    spec.angle = normalisedAngle(spec.angle);

    bool box = spec.kind == ShapeKind::rectangle || spec.kind == ShapeKind::roundedRectangle ||
               spec.kind == ShapeKind::ellipse;
    if (!box) return;
    double turned = std::abs(spec.angle);
    if (std::abs(turned - 180) < 0.000001) {
        spec.angle = 0;
    } else if (std::abs(turned - 90) < 0.000001) {
        // A quarter turn either way equals swapped sides about the same centre: 40 x 20 at (0, 0)
        // becomes 20 x 40 at (10, -10).
        double cx = spec.x + spec.w / 2, cy = spec.y + spec.h / 2;
        spec.x = cx - spec.h / 2;
        spec.y = cy - spec.w / 2;
        std::swap(spec.w, spec.h);
        spec.angle = 0;
    }
}

} // namespace vintor::Vector
