#include "VintorEngine/Align/Align.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>

namespace vintor::Align {

// Named so the batches of the unity build cannot mix these up with the other stages' helpers.
namespace featureSteps {
namespace {

constexpr float noData = std::numeric_limits<float>::quiet_NaN();

bool planeFits(const std::vector<float>& plane, int64_t w, int64_t h) {
    return w > 0 && h > 0 && int64_t(plane.size()) == w * h;
}

// One pass of the box mean along rows (step 1) or columns (step w), edges clamped.
std::vector<float> boxPass(const std::vector<float>& in, int64_t w, int64_t h, int64_t radius, bool alongRows) {
    std::vector<float> out(in.size());
    const int64_t length = alongRows ? w : h;
    const int64_t lines = alongRows ? h : w;
    const int64_t step = alongRows ? 1 : w;
    const int64_t lineStep = alongRows ? w : 1;
    for (int64_t line = 0; line < lines; ++line) {
        const float* src = in.data() + line * lineStep;
        float* dst = out.data() + line * lineStep;
        for (int64_t i = 0; i < length; ++i) {
            double sum = 0;
            int64_t n = 0;
            for (int64_t k = i - radius; k <= i + radius; ++k) {
                const float v = src[std::clamp<int64_t>(k, 0, length - 1) * step];
                if (std::isnan(v)) continue;
                sum += v;
                ++n;
            }
            dst[i * step] = n > 0 ? float(sum / double(n)) : noData;
        }
    }
    return out;
}

// Harris response with k = 0.04 at every position; 0 where it cannot be told.
std::vector<float> cornerResponse(const std::vector<float>& b1, int64_t w, int64_t h) {
    const size_t count = size_t(w * h);
    std::vector<float> xx(count, 0.0f), yy(count, 0.0f), xy(count, 0.0f);
    if (w >= 3 && h >= 3) {
        for (int64_t y = 1; y < h - 1; ++y)
            for (int64_t x = 1; x < w - 1; ++x) {
                const auto at = [&](int64_t dx, int64_t dy) { return b1[size_t((y + dy) * w + x + dx)]; };
                const float gx = (2 * at(1, 0) + at(1, -1) + at(1, 1)) - (2 * at(-1, 0) + at(-1, -1) + at(-1, 1));
                const float gy = (2 * at(0, 1) + at(-1, 1) + at(1, 1)) - (2 * at(0, -1) + at(-1, -1) + at(1, -1));
                const size_t i = size_t(y * w + x);
                if (std::isnan(gx) || std::isnan(gy)) {
                    xx[i] = noData;
                    continue;
                }
                xx[i] = gx * gx;
                yy[i] = gy * gy;
                xy[i] = gx * gy;
            }
    }
    const std::vector<float> sxx = blur(xx, w, h, 2), syy = blur(yy, w, h, 2), sxy = blur(xy, w, h, 2);
    std::vector<float> r(count);
    for (size_t i = 0; i < count; ++i) {
        const double det = double(sxx[i]) * syy[i] - double(sxy[i]) * sxy[i];
        const double trace = double(sxx[i]) + syy[i];
        r[i] = std::isnan(det) || std::isnan(trace) ? 0.0f : float(det - 0.04 * trace * trace);
    }
    return r;
}

struct Candidate {
    int64_t x = 0;
    int64_t y = 0;
    float r = 0;
    int64_t order = 0;
};

// Strict maxima of the 7 x 7 window above the threshold, row by row inside a 12-pixel margin.
std::vector<Candidate> localMaxima(const std::vector<float>& r, int64_t w, int64_t h) {
    std::vector<Candidate> found;
    if (w < 25 || h < 25) return found;
    const float strongest = std::max(0.0f, *std::max_element(r.begin(), r.end()));
    const double threshold = 0.005 * strongest;
    for (int64_t y = 12; y <= h - 13; ++y)
        for (int64_t x = 12; x <= w - 13; ++x) {
            const float v = r[size_t(y * w + x)];
            if (!(double(v) > threshold)) continue;
            bool peak = true;
            for (int64_t dy = -3; dy <= 3 && peak; ++dy)
                for (int64_t dx = -3; dx <= 3; ++dx) {
                    if ((dx != 0 || dy != 0) && !(v > r[size_t((y + dy) * w + x + dx)])) {
                        peak = false;
                        break;
                    }
                }
            if (peak) found.push_back({x, y, v, 0});
        }
    return found;
}

// At most cap per cell of an 8 x 8 grid, cells in the order their first candidates came.
std::vector<Candidate> spreadOverCells(const std::vector<Candidate>& candidates, int64_t w, int64_t h,
                                       int64_t cap) {
    std::vector<std::vector<Candidate>> cells;
    std::unordered_map<int64_t, size_t> cellOf;
    for (const Candidate& c : candidates) {
        const int64_t key = (c.x * 8 / w) * 64 + (c.y * 8 / h);
        auto [it, fresh] = cellOf.try_emplace(key, cells.size());
        if (fresh) cells.emplace_back();
        cells[it->second].push_back(c);
    }
    std::vector<Candidate> picks;
    for (auto& cell : cells) {
        std::stable_sort(cell.begin(), cell.end(), [](const Candidate& a, const Candidate& b) { return a.r > b.r; });
        for (size_t i = 0; i < cell.size() && int64_t(i) < cap; ++i) {
            Candidate pick = cell[i];
            pick.order = int64_t(picks.size());
            picks.push_back(pick);
        }
    }
    return picks;
}

// The 8 x 8 pattern of b2 around a pick, normalised; none next to a hole or on a flat patch.
std::optional<std::array<float, 64>> describe(const std::vector<float>& b2, int64_t w, int64_t x, int64_t y) {
    std::array<double, 64> samples{};
    double mean = 0;
    for (int64_t j = 0; j < 8; ++j)
        for (int64_t i = 0; i < 8; ++i) {
            const float v = b2[size_t((y - 8 + 2 * j) * w + (x - 8 + 2 * i))];
            if (std::isnan(v)) return std::nullopt;
            samples[size_t(j * 8 + i)] = v;
            mean += v;
        }
    mean /= 64;
    double squares = 0;
    for (double& s : samples) {
        s -= mean;
        squares += s * s;
    }
    const double sd = std::sqrt(squares / 64);
    if (sd < 2) return std::nullopt;
    std::array<float, 64> d{};
    for (size_t k = 0; k < 64; ++k) d[k] = float(samples[k] / sd);
    return d;
}

float squaredDistance(const std::array<float, 64>& p, const std::array<float, 64>& q) {
    // Eight running sums in a fixed order: the same bits everywhere, and the compiler can vectorise it.
    std::array<float, 8> lanes{};
    for (size_t k = 0; k < 64; k += 8)
        for (size_t l = 0; l < 8; ++l) {
            const float diff = p[k + l] - q[k + l];
            lanes[l] += diff * diff;
        }
    return ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
}

// For every feature of from, its nearest in to, or -1.
std::vector<int64_t> best(const std::vector<Feature>& from, const std::vector<Feature>& to, bool ratioTest) {
    std::vector<int64_t> result(from.size(), -1);
    if (to.empty()) return result;
    parallelFor(int64_t(from.size()), 16, [&](int64_t i) {
        float first = std::numeric_limits<float>::max();
        float second = first;
        int64_t index = -1;
        for (size_t j = 0; j < to.size(); ++j) {
            const float d = squaredDistance(from[size_t(i)].d, to[j].d);
            if (d < first) {
                second = first;
                first = d;
                index = int64_t(j);
            } else if (d < second) {
                second = d;
            }
        }
        // 0.64 on squared distances is 0.8 on the distances.
        if (ratioTest && !(first < 0.64f * second)) index = -1;
        result[size_t(i)] = index;
    });
    return result;
}

} // namespace
} // namespace featureSteps

Grey grey(const Bitmap32& picture, int64_t longestSide) {
    Grey out;
    if (picture.w <= 0 || picture.h <= 0) return out;
    const double s = double(longestSide) / double(std::max(picture.w, picture.h));
    std::shared_ptr<Bitmap32> reduced;
    if (s < 1) {
        const auto side = [&](int64_t length) { return std::max<int64_t>(8, int64_t(std::round(double(length) * s))); };
        reduced = Ops::resize(picture, side(picture.w), side(picture.h), Resampling::bilinear);
    }
    const Bitmap32& source = reduced ? *reduced : picture;
    out.w = source.w;
    out.h = source.h;
    out.scale = double(source.w) / double(picture.w);
    out.g.resize(size_t(source.count()));
    for (int64_t i = 0; i < source.count(); ++i) {
        const uint32_t p = source.px[i];
        out.g[size_t(i)] =
            Px::a(p) >= 250 ? float(0.299 * Px::r(p) + 0.587 * Px::g(p) + 0.114 * Px::b(p)) : featureSteps::noData;
    }
    return out;
}

// A plane that is not w x h values has nothing to give: blur and features return empty.
std::vector<float> blur(const std::vector<float>& plane, int64_t w, int64_t h, int64_t radius) {
    namespace steps = featureSteps;
    if (!steps::planeFits(plane, w, h)) return {};
    radius = std::max<int64_t>(0, radius);
    std::vector<float> out = steps::boxPass(steps::boxPass(plane, w, h, radius, true), w, h, radius, false);
    for (size_t i = 0; i < plane.size(); ++i)
        if (std::isnan(plane[i])) out[i] = steps::noData;
    return out;
}

std::vector<Feature> features(const std::vector<float>& plane, int64_t w, int64_t h, int64_t limit) {
    namespace steps = featureSteps;
    std::vector<Feature> out;
    if (!steps::planeFits(plane, w, h) || limit <= 0) return out;
    const std::vector<float> b1 = blur(plane, w, h, 1);
    const std::vector<float> b2 = blur(plane, w, h, 2);
    const int64_t cap = std::max<int64_t>(4, limit / 64);
    std::vector<steps::Candidate> picks =
        steps::spreadOverCells(steps::localMaxima(steps::cornerResponse(b1, w, h), w, h), w, h, cap);
    std::sort(picks.begin(), picks.end(), [](const steps::Candidate& a, const steps::Candidate& b) {
        return a.r != b.r ? a.r > b.r : a.order < b.order;
    });
    if (int64_t(picks.size()) > limit) picks.resize(size_t(limit));
    for (const steps::Candidate& pick : picks)
        if (auto d = steps::describe(b2, w, pick.x, pick.y)) out.push_back({float(pick.x), float(pick.y), *d});
    return out;
}

std::vector<Match> match(const std::vector<Feature>& a, const std::vector<Feature>& b) {
    const std::vector<int64_t> forward = featureSteps::best(a, b, true);
    const std::vector<int64_t> backward = featureSteps::best(b, a, false);
    std::vector<Match> pairs;
    for (size_t i = 0; i < forward.size(); ++i) {
        const int64_t j = forward[i];
        if (j >= 0 && backward[size_t(j)] == int64_t(i)) pairs.push_back({int64_t(i), j});
    }
    return pairs;
}

} // namespace vintor::Align
