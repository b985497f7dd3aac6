/*
 * Turns mouse positions on a Blend If bar into slider moves and slider levels into positions and
 * texts. A drag runs from press, which picks a handle, through v, which reads the level under the
 * pointer, to put, which stores it within its neighbours' limits. position is the inverse of v,
 * and both use blendIfRamp, so drawing and hit testing agree. A slider counts as whole exactly
 * when its two halves are equal; no separate flag is kept.
 */
#include "VintorPicture/Shared/BlendIf.hpp"

#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

constexpr double blendIfPad = 8;
// How far from a slider a press may land and still grab it.
constexpr double blendIfReach = 14;

// Never below 1, so v does not divide by zero on a bar narrower than its padding.
double blendIfRamp(double width) { return std::max(width - 2 * blendIfPad, 1.0); }

std::string blendIfText(int a, int b) {
    return a == b ? std::to_string(a) : std::to_string(a) + " / " + std::to_string(b);
}

} // namespace

std::string BlendIfSliders::leftText() const { return blendIfText(b0, b1); }
std::string BlendIfSliders::rightText() const { return blendIfText(w0, w1); }

std::vector<BlendIfSliders::Mark> BlendIfSliders::marks() const {
    std::vector<Mark> out;
    if (b0 == b1) {
        out.push_back({b0, true, 0});
    } else {
        out.push_back({b0, true, 1});
        out.push_back({b1, true, 2});
    }
    if (w0 == w1) {
        out.push_back({w0, false, 0});
    } else {
        out.push_back({w0, false, 1});
        out.push_back({w1, false, 2});
    }
    return out;
}

std::optional<int> BlendIfSliders::press(double x, double width, bool split) const {
    struct Candidate {
        int handle;
        double at;
    };
    std::vector<Candidate> candidates;
    if (b0 == b1) {
        candidates.push_back({0, position(b0, width)});
    } else {
        candidates.push_back({1, position(b0, width)});
        candidates.push_back({2, position(b1, width)});
    }
    if (w0 == w1) {
        candidates.push_back({3, position(w0, width)});
    } else {
        candidates.push_back({4, position(w0, width)});
        candidates.push_back({5, position(w1, width)});
    }
    // Sliders within half a pixel of the smallest distance count as equally near, which covers
    // those lying on each other and two at equal distances on either side of x.
    double m = std::abs(candidates.front().at - x);
    for (const Candidate& c : candidates) m = std::min(m, std::abs(c.at - x));
    std::vector<Candidate> near;
    for (const Candidate& c : candidates)
        if (std::abs(std::abs(c.at - x) - m) < 0.5) near.push_back(c);

    // Candidates are in handle order, so the first near one is the lowest.
    Candidate taken = near.front();
    if (near.size() > 1) {
        const double d = near.front().at;
        // At the right end only the lowest handle can still move left, and at the left end only
        // the highest can move right. In between, the side of the press decides: right of the
        // sliders takes the highest, left the lowest.
        const double rightEnd = blendIfPad + blendIfRamp(width) - 1;
        // Sliders lying on each other: take the one that can move from here.
        if (d >= rightEnd) {
            taken = near.front();
        } else if (x >= d || d <= blendIfPad + 1) {
            taken = near.back();
        } else {
            taken = near.front();
        }
    }
    const double d = taken.at;
    if (std::abs(d - x) > blendIfReach) return std::nullopt;
    if (!split) return taken.handle;
    // With split, a whole slider gives up the half on the side of the press, which is how it comes
    // apart.
    if (taken.handle == 0) return x < d ? 1 : 2;
    if (taken.handle == 3) return x < d ? 4 : 5;
    return taken.handle;
}

// Each half stops at its neighbours instead of pushing them. With levels 10 / 60 and 200 / 255,
// moving handle 2 to 230 stops at 200, and moving handle 4 to 30 stops at 60. The range 0-255 is
// not enforced here; v already delivers it.
void BlendIfSliders::put(int handle, int value) {
    switch (handle) {
    case 0: b0 = b1 = std::min(value, w0); break;
    case 1: b0 = std::min(value, b1); break;
    case 2: b1 = std::min(std::max(value, b0), w0); break;
    case 3: w0 = w1 = std::max(value, b1); break;
    case 4: w0 = std::min(std::max(value, b1), w1); break;
    case 5: w1 = std::max(value, w0); break;
    default: break;
    }
}

int BlendIfSliders::v(double x, double width) {
    const double level = (x - blendIfPad) / blendIfRamp(width) * 255;
    // A NaN fails the comparison and gives 0, as converting it to int would be undefined.
    if (!std::isfinite(level)) return level > 0 ? 255 : 0;
    return int(std::clamp(std::round(std::clamp(level, -1.0, 256.0)), 0.0, 255.0));
}

double BlendIfSliders::position(int v, double width) { return v / 255.0 * blendIfRamp(width) + blendIfPad; }

} // namespace vintor
