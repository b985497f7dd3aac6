#pragma once

// Moves the alignment tests build and compare.

#include "VintorEngine/Align/Align.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::testalign {

// A similarity: turned by `degrees`, scaled by `scale`, then shifted.
inline Align::Move similarity(double degrees, double scale, double tx, double ty) {
    const double c = scale * std::cos(degrees * M_PI / 180), s = scale * std::sin(degrees * M_PI / 180);
    return {c, -s, tx, s, c, ty, 0, 0, 1};
}

// How far apart the two moves take the corners of a w x h picture, at most.
inline double cornerGap(const Align::Move& a, const Align::Move& b, double w, double h) {
    double gap = 0;
    for (const Align::Point& p : {Align::Point{0, 0}, Align::Point{w, 0}, Align::Point{w, h}, Align::Point{0, h}}) {
        const Align::Point pa = Align::apply(a, p), pb = Align::apply(b, p);
        gap = std::max(gap, std::hypot(pa.x - pb.x, pa.y - pb.y));
    }
    return gap;
}

} // namespace vintor::testalign
