#include "VintorEngine/Pixels/Puppet.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Puppet {

Point source(const std::vector<Point>& from, const std::vector<Point>& to, double x, double y) {
    const size_t n = std::min(from.size(), to.size());
    if (n == 0) return {x, y};
    if (n == 1) return {from[0].first + (x - to[0].first), from[0].second + (y - to[0].second)};

    // Weights, and the weighted centroids of both pin sets. The weights are kept
    // for the second pass when there are few pins, else worked out again the same
    // way, so a call allocates nothing.
    auto distance2 = [&](size_t k) {
        const double ex = to[k].first - x, ey = to[k].second - y;
        return ex * ex + ey * ey;
    };
    constexpr size_t kept = 64;
    double weights[kept];
    double W = 0, qx = 0, qy = 0, px = 0, py = 0;
    for (size_t k = 0; k < n; ++k) {
        const double d2 = distance2(k);
        // On a pin: exactly where it was stuck in, whatever the others say.
        if (d2 < 1e-12) return from[k];
        const double w = 1 / d2;
        if (k < kept) weights[k] = w;
        W += w;
        qx += w * to[k].first, qy += w * to[k].second;
        px += w * from[k].first, py += w * from[k].second;
    }
    qx /= W, qy /= W, px /= W, py /= W;

    // The best rotation between the centred sets, as an unnormalised cosine and sine.
    double S = 0, C = 0;
    for (size_t k = 0; k < n; ++k) {
        const double qhx = to[k].first - qx, qhy = to[k].second - qy;
        const double phx = from[k].first - px, phy = from[k].second - py;
        const double w = k < kept ? weights[k] : 1 / distance2(k);
        S += w * (qhx * phy - qhy * phx);
        C += w * (qhx * phx + qhy * phy);
    }
    const double fx = x - qx, fy = y - qy;
    const double ox = C * fx - S * fy, oy = S * fx + C * fy;
    const double len = std::sqrt(ox * ox + oy * oy);
    if (len < 1e-12) return {px + fx, py + fy};
    const double f = std::sqrt(fx * fx + fy * fy);
    return {px + f * ox / len, py + f * oy / len};
}

Field field(const std::vector<Point>& from, const std::vector<Point>& to, int64_t w, int64_t h, int64_t step) {
    w = std::max<int64_t>(w, 0), h = std::max<int64_t>(h, 0);
    // The callers never ask for less than a pixel; a smaller step would divide by zero.
    step = std::max<int64_t>(step, 1);
    Field out;
    out.dx.assign(size_t(w * h), 0.0f);
    out.dy.assign(size_t(w * h), 0.0f);
    if (w * h == 0 || from.empty()) return out;
    if (from.size() == to.size() && std::equal(from.begin(), from.end(), to.begin())) return out;

    // The mapping at the nodes only: one pass over the pins per node, never per pixel.
    const int64_t gw = w / step + 2, gh = h / step + 2;
    std::vector<float> gx(size_t(gw * gh)), gy(size_t(gw * gh));
    const double ds = double(step);
    parallelFor(gh, 1, [&](int64_t j) {
        const double py = double(j) * ds + 0.5;
        for (int64_t i = 0; i < gw; ++i) {
            const double px = double(i) * ds + 0.5;
            const Point s = source(from, to, px, py);
            gx[size_t(j * gw + i)] = float(s.first - px);
            gy[size_t(j * gw + i)] = float(s.second - py);
        }
    });

    // The weights across a cell, the same for every cell and row; each row walks
    // its cells in turn rather than dividing for each pixel.
    const float fs = float(step);
    std::vector<float> across(static_cast<size_t>(step));
    for (int64_t r = 0; r < step; ++r) across[size_t(r)] = float(r) / fs;
    parallelFor(h, 8, [&](int64_t y) {
        const int64_t j0 = std::min(y / step, gh - 2);
        const float ty = float(y - j0 * step) / fs;
        const float* ax = gx.data() + j0 * gw;
        const float* ay = gy.data() + j0 * gw;
        float* ox = out.dx.data() + y * w;
        float* oy = out.dy.data() + y * w;
        for (int64_t cell = 0, x = 0; x < w; ++cell) {
            const int64_t i0 = std::min(cell, gw - 2);
            const int64_t end = std::min(w, (cell + 1) * step);
            for (; x < end; ++x) {
                const float tx = across[size_t(x - cell * step)];
                ox[x] = ((1.0f - tx) * ax[i0] + tx * ax[i0 + 1]) * (1.0f - ty) +
                        ((1.0f - tx) * ax[gw + i0] + tx * ax[gw + i0 + 1]) * ty;
                oy[x] = ((1.0f - tx) * ay[i0] + tx * ay[i0 + 1]) * (1.0f - ty) +
                        ((1.0f - tx) * ay[gw + i0] + tx * ay[gw + i0 + 1]) * ty;
            }
        }
    });
    return out;
}

} // namespace vintor::Puppet
