#include "VintorEngine/Align/Align.hpp"
#include "VintorEngine/Align/Placement.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor::Align {

// Named so the batches of the unity build cannot mix these up with the other stages' helpers.
namespace correlationSteps {
namespace {

constexpr float noData = std::numeric_limits<float>::quiet_NaN();
// The whole search runs on planes at most this long a side; each finer plane
// only looks around the shift the coarser one found.
constexpr int64_t searchSide = 96;
// Shifts this close to a peak are its own slopes, and where a finer plane looks.
constexpr int64_t nearby = 2;
// The peak must beat the best shift away from it by this much.
constexpr double standsOut = 1.5;
constexpr double leastPeak = 0.2;
// What remains of the aligned overlap once each side's mean is taken off, in
// its standard deviations: unrelated pictures leave about 1.4, a true shift about 0.
constexpr double mostResidual = 0.7;
// Full-size overlaps are sampled on a grid of at most about this many points,
// fewer when many shifts are tried there, but never fewer than the least.
constexpr double mostSamples = 250'000;
constexpr double leastSamples = 20'000;
constexpr double fullBudget = 40'000'000;

struct Plane {
    std::vector<float> g;
    int64_t w = 0;
    int64_t h = 0;
};

// Each value the mean of the usable ones of a 2 x 2 block.
Plane halved(const Plane& p) {
    Plane out{{}, p.w / 2, p.h / 2};
    out.g.assign(size_t(out.w * out.h), noData);
    for (int64_t y = 0; y < out.h; ++y)
        for (int64_t x = 0; x < out.w; ++x) {
            double sum = 0;
            int n = 0;
            for (int64_t dy = 0; dy < 2; ++dy)
                for (int64_t dx = 0; dx < 2; ++dx) {
                    const float v = p.g[size_t((2 * y + dy) * p.w + 2 * x + dx)];
                    if (std::isnan(v)) continue;
                    sum += v;
                    ++n;
                }
            if (n > 0) out.g[size_t(y * out.w + x)] = float(sum / n);
        }
    return out;
}

// Sums over the pairs of values both sides have.
struct Sums {
    double n = 0, a = 0, b = 0, aa = 0, bb = 0, ab = 0;
    void add(double va, double vb) {
        n += 1, a += va, b += vb, aa += va * va, bb += vb * vb, ab += va * vb;
    }
    double varianceA() const { return aa - a * a / n; }
    double varianceB() const { return bb - b * b / n; }
    // None with too few pairs or a side without detail.
    std::optional<double> correlation(double leastPairs) const {
        if (n < leastPairs) return std::nullopt;
        const double va = varianceA(), vb = varianceB();
        // Flat to within a hundredth of a grey level.
        if (!(va > 1e-4 * n && vb > 1e-4 * n)) return std::nullopt;
        return (ab - a * b / n) / std::sqrt(va * vb);
    }
    // The overlap's difference with each side's mean taken off, over the mean standard deviation.
    double residual() const {
        const double va = varianceA() / n, vb = varianceB() / n;
        const double diff = std::max(0.0, va + vb - 2 * (ab / n - (a / n) * (b / n)));
        return std::sqrt(diff) / ((std::sqrt(va) + std::sqrt(vb)) / 2);
    }
};

int64_t overlapOf(int64_t lengthA, int64_t lengthB, int64_t shift) {
    return std::max<int64_t>(0, std::min(lengthA, lengthB + shift) - std::max<int64_t>(0, shift));
}

// b's value at (x, y) paired with a's at (x + dx, y + dy).
Sums sums(const Plane& a, const Plane& b, int64_t dx, int64_t dy) {
    Sums s;
    const int64_t x0 = std::max<int64_t>(0, dx), x1 = std::min(a.w, b.w + dx);
    const int64_t y0 = std::max<int64_t>(0, dy), y1 = std::min(a.h, b.h + dy);
    for (int64_t y = y0; y < y1; ++y) {
        const float* ra = a.g.data() + y * a.w;
        const float* rb = b.g.data() + (y - dy) * b.w;
        for (int64_t x = x0; x < x1; ++x) {
            const float va = ra[x], vb = rb[x - dx];
            if (std::isnan(va) || std::isnan(vb)) continue;
            s.add(va, vb);
        }
    }
    return s;
}

double leastPairs(const Plane& a, const Plane& b) {
    return std::max(16.0, leastOverlap * double(std::min(a.w * a.h, b.w * b.h)));
}

struct Peak {
    int64_t dx = 0;
    int64_t dy = 0;
    double c = -2;
};

// Every shift that overlaps enough; the peak when it stands out from every shift not next to it.
std::optional<Peak> search(const Plane& a, const Plane& b) {
    const double least = leastPairs(a, b);
    const int64_t left = -(b.w - 1), top = -(b.h - 1);
    const int64_t columns = a.w + b.w - 1, rows = a.h + b.h - 1;
    if (columns <= 0 || rows <= 0) return std::nullopt;
    std::vector<double> scores(size_t(columns * rows), -2);
    parallelFor(rows, 1, [&](int64_t row) {
        const int64_t dy = top + row;
        for (int64_t column = 0; column < columns; ++column) {
            const int64_t dx = left + column;
            if (double(overlapOf(a.w, b.w, dx) * overlapOf(a.h, b.h, dy)) < least) continue;
            if (const auto c = sums(a, b, dx, dy).correlation(least)) scores[size_t(row * columns + column)] = *c;
        }
    });
    Peak best;
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t column = 0; column < columns; ++column) {
            const double c = scores[size_t(row * columns + column)];
            if (c > best.c) best = {left + column, top + row, c};
        }
    if (!(best.c >= leastPeak)) return std::nullopt;
    double second = 0;
    for (int64_t row = 0; row < rows; ++row)
        for (int64_t column = 0; column < columns; ++column) {
            if (std::abs(left + column - best.dx) <= nearby && std::abs(top + row - best.dy) <= nearby) continue;
            second = std::max(second, scores[size_t(row * columns + column)]);
        }
    if (!(best.c >= standsOut * second)) return std::nullopt;
    return best;
}

// The best shift within `radius` of (cx, cy); the earliest among equals.
std::optional<Peak> around(const Plane& a, const Plane& b, int64_t cx, int64_t cy, int64_t radius) {
    const double least = leastPairs(a, b);
    std::optional<Peak> best;
    for (int64_t dy = cy - radius; dy <= cy + radius; ++dy)
        for (int64_t dx = cx - radius; dx <= cx + radius; ++dx)
            if (const auto c = sums(a, b, dx, dy).correlation(least); c && (!best || *c > best->c))
                best = Peak{dx, dy, *c};
    return best;
}

float lum(uint32_t p) {
    return Px::a(p) >= 250 ? float(0.299 * Px::r(p) + 0.587 * Px::g(p) + 0.114 * Px::b(p)) : noData;
}

// Sums of the pictures themselves on a grid of points of a's overlap with b at (cx, cy).
class FullSize {
public:
    FullSize(const Bitmap32& a, const Bitmap32& b, int64_t cx, int64_t cy, int64_t shifts) : a(a), b(b) {
        x0 = std::max<int64_t>(0, cx), x1 = std::min(a.w, b.w + cx);
        y0 = std::max<int64_t>(0, cy), y1 = std::min(a.h, b.h + cy);
        const double area = double(std::max<int64_t>(0, x1 - x0)) * double(std::max<int64_t>(0, y1 - y0));
        const double samples = std::clamp(fullBudget / double(std::max<int64_t>(1, shifts)), leastSamples, mostSamples);
        step = std::max<int64_t>(1, ceilInt(std::sqrt(area / samples)));
    }
    Sums at(int64_t dx, int64_t dy) const {
        Sums s;
        for (int64_t y = y0; y < y1; y += step) {
            const int64_t by = y - dy;
            if (by < 0 || by >= b.h) continue;
            for (int64_t x = x0; x < x1; x += step) {
                const int64_t bx = x - dx;
                if (bx < 0 || bx >= b.w) continue;
                const float va = lum(a(x, y)), vb = lum(b(bx, by));
                if (std::isnan(va) || std::isnan(vb)) continue;
                s.add(va, vb);
            }
        }
        return s;
    }
    double leastPairs() const {
        return std::max(16.0, leastOverlap * double(std::min(a.w * a.h, b.w * b.h)) / double(step * step));
    }

private:
    const Bitmap32& a;
    const Bitmap32& b;
    int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0, step = 1;
};

Plane planeOf(const Grey& g) { return {g.g, g.w, g.h}; }

} // namespace
} // namespace correlationSteps

std::optional<Shift> correlatedShift(const Found& into, const Found& moved) {
    namespace steps = correlationSteps;
    if (!into.picture || !moved.picture || into.plane.g.empty() || moved.plane.g.empty()) return std::nullopt;
    const Bitmap32& a = *into.picture;
    const Bitmap32& b = *moved.picture;
    // Both planes at one scale: the one reduced less is found again at the other's.
    const auto again = [](const Bitmap32& p, double scale) {
        return grey(p, std::max<int64_t>(1, roundInt(double(std::max(p.w, p.h)) * scale)));
    };
    const double sa = into.plane.scale, sb = moved.plane.scale;
    const Grey ga = sa > sb * (1 + 1e-9) ? again(a, sb) : into.plane;
    const Grey gb = sb > sa * (1 + 1e-9) ? again(b, sa) : moved.plane;
    const double scale = std::min(ga.scale, gb.scale);
    if (!(scale > 0)) return std::nullopt;

    std::vector<std::pair<steps::Plane, steps::Plane>> levels{{steps::planeOf(ga), steps::planeOf(gb)}};
    for (;;) {
        const auto& [pa, pb] = levels.back();
        if (std::max({pa.w, pa.h, pb.w, pb.h}) <= steps::searchSide || std::min({pa.w, pa.h, pb.w, pb.h}) < 2) break;
        levels.push_back({steps::halved(pa), steps::halved(pb)});
    }
    auto peak = steps::search(levels.back().first, levels.back().second);
    for (size_t k = levels.size() - 1; peak && k-- > 0;)
        peak = steps::around(levels[k].first, levels[k].second, 2 * peak->dx, 2 * peak->dy, steps::nearby);
    if (!peak) return std::nullopt;

    // On the pictures themselves, within a plane pixel and one more of the plane's shift.
    const int64_t cx = roundInt(double(peak->dx) / scale), cy = roundInt(double(peak->dy) / scale);
    const int64_t radius = ceilInt(1 / scale) + 1;
    const steps::FullSize full(a, b, cx, cy, (2 * radius + 1) * (2 * radius + 1));
    const double least = full.leastPairs();
    std::optional<steps::Peak> best;
    steps::Sums kept;
    for (int64_t dy = cy - radius; dy <= cy + radius; ++dy)
        for (int64_t dx = cx - radius; dx <= cx + radius; ++dx) {
            const steps::Sums s = full.at(dx, dy);
            const auto c = s.correlation(least);
            if (c && (!best || *c > best->c)) best = steps::Peak{dx, dy, *c}, kept = s;
        }
    if (!best || !(kept.residual() <= steps::mostResidual)) return std::nullopt;
    return Shift{best->dx, best->dy};
}

} // namespace vintor::Align
