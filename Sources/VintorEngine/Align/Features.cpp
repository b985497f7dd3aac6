#include "VintorEngine/Align/Align.hpp"

#include "VintorEngine/Core/Parallel.hpp"
#include "VintorEngine/Core/WideCode.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <unordered_map>

#include <immintrin.h>

namespace vintor::Align {

// Named so the batches of the unity build cannot mix these up with the other stages' helpers.
namespace featureSteps {
namespace {

constexpr float noData = std::numeric_limits<float>::quiet_NaN();

bool planeFits(const std::vector<float>& plane, int64_t w, int64_t h) {
    return w > 0 && h > 0 && int64_t(plane.size()) == w * h;
}

// Adds count values to their running sums and counts; a hole adds 0 and counts nothing.
// A sum that starts at +0 never becomes -0, so adding 0 leaves it as skipping would.
[[gnu::always_inline]] inline void boxAdd(const float* values, double* sums, double* counts, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const bool hole = std::isnan(values[i]);
        sums[i] += hole ? 0.0 : double(values[i]);
        counts[i] += hole ? 0.0 : 1.0;
    }
}

// The means of the sums into out, holes where nothing counted; sums and counts start again.
[[gnu::always_inline]] inline void boxMeans(double* sums, double* counts, float* out, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        out[i] = counts[i] > 0 ? float(sums[i] / counts[i]) : noData;
        sums[i] = 0;
        counts[i] = 0;
    }
}

// One pass of the box mean along rows or columns, edges clamped. Every window is summed in
// order from its first sample, in double; neighbouring positions go side by side, as many
// as the instruction set takes at once (the sums are the same either way).
[[gnu::always_inline]] inline std::vector<float> boxPassBody(const std::vector<float>& in, int64_t w, int64_t h,
                                                             int64_t radius, bool alongRows) {
    std::vector<float> out(in.size());
    const int64_t width = alongRows ? w + 2 * radius : w;
    std::vector<double> sums(size_t(w), 0.0), counts(size_t(w), 0.0);
    if (alongRows) {
        // Each row with its edge samples repeated outward, so windows need no clamping.
        std::vector<float> padded(static_cast<size_t>(width));
        for (int64_t y = 0; y < h; ++y) {
            const float* src = in.data() + y * w;
            for (int64_t x = 0; x < width; ++x) padded[size_t(x)] = src[std::clamp<int64_t>(x - radius, 0, w - 1)];
            for (int64_t k = 0; k <= 2 * radius; ++k) boxAdd(padded.data() + k, sums.data(), counts.data(), w);
            boxMeans(sums.data(), counts.data(), out.data() + y * w, w);
        }
    } else {
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t k = y - radius; k <= y + radius; ++k)
                boxAdd(in.data() + std::clamp<int64_t>(k, 0, h - 1) * w, sums.data(), counts.data(), w);
            boxMeans(sums.data(), counts.data(), out.data() + y * w, w);
        }
    }
    return out;
}

std::vector<float> boxPassPlain(const std::vector<float>& in, int64_t w, int64_t h, int64_t radius, bool alongRows) {
    return boxPassBody(in, w, h, radius, alongRows);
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

void distanceRowPlain(const Feature& p, const Feature* to, size_t count, float* out) {
    for (size_t j = 0; j < count; ++j) out[j] = squaredDistance(p.d, to[j].d);
}

} // namespace
} // namespace featureSteps
} // namespace vintor::Align

VINTOR_AVX2_BEGIN

namespace vintor::Align::featureSteps {
namespace {

// Eight lanes hold one pair's eight running sums, as the plain form keeps them; four
// pairs' sums are then added up together, in the plain form's order.
void distanceRowWide(const Feature& p, const Feature* to, size_t count, float* out) {
    __m256 a[8];
    for (size_t k = 0; k < 8; ++k) a[k] = _mm256_loadu_ps(p.d.data() + 8 * k);
    size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        __m256 s[4];
        for (size_t q = 0; q < 4; ++q) {
            const float* d = to[j + q].d.data();
            __m256 sum = _mm256_setzero_ps();
            for (size_t k = 0; k < 8; ++k) {
                const __m256 diff = _mm256_sub_ps(a[k], _mm256_loadu_ps(d + 8 * k));
                sum = _mm256_add_ps(sum, _mm256_mul_ps(diff, diff));
            }
            s[q] = sum;
        }
        // Lanes 0 + 1 and 2 + 3 (4 + 5 and 6 + 7 in the upper half), then those two, then the halves.
        const __m256 h = _mm256_hadd_ps(_mm256_hadd_ps(s[0], s[1]), _mm256_hadd_ps(s[2], s[3]));
        _mm_storeu_ps(out + j, _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1)));
    }
    for (; j < count; ++j) out[j] = squaredDistance(p.d, to[j].d);
}

std::vector<float> boxPassWide(const std::vector<float>& in, int64_t w, int64_t h, int64_t radius, bool alongRows) {
    return boxPassBody(in, w, h, radius, alongRows);
}

} // namespace
} // namespace vintor::Align::featureSteps

VINTOR_AVX2_END

namespace vintor::Align {

namespace featureSteps {
namespace {

std::atomic<bool> distanceWideOn{true};
std::atomic<bool> blurWideOn{true};

std::vector<float> boxPass(const std::vector<float>& in, int64_t w, int64_t h, int64_t radius, bool alongRows) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && blurWideOn.load(std::memory_order_relaxed) ? boxPassWide(in, w, h, radius, alongRows)
                                                               : boxPassPlain(in, w, h, radius, alongRows);
}

using DistanceRow = void (*)(const Feature& p, const Feature* to, size_t count, float* out);

DistanceRow distanceRow() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && distanceWideOn.load(std::memory_order_relaxed) ? distanceRowWide : distanceRowPlain;
}

} // namespace
} // namespace featureSteps

void setMatchWideForTesting(bool wide) { featureSteps::distanceWideOn.store(wide, std::memory_order_relaxed); }

void setBlurWideForTesting(bool wide) { featureSteps::blurWideOn.store(wide, std::memory_order_relaxed); }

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
    if (a.empty() || b.empty()) return {};
    const size_t na = a.size(), nb = b.size();
    // Both directions read one table: a distance is the same bits either way round.
    std::vector<float> table(na * nb);
    std::vector<int64_t> forward(na, -1);
    const featureSteps::DistanceRow row = featureSteps::distanceRow();
    parallelFor(int64_t(na), 16, [&](int64_t i) {
        float* d = table.data() + size_t(i) * nb;
        row(a[size_t(i)], b.data(), nb, d);
        float first = std::numeric_limits<float>::max();
        float second = first;
        int64_t index = -1;
        for (size_t j = 0; j < nb; ++j) {
            if (d[j] < first) {
                second = first;
                first = d[j];
                index = int64_t(j);
            } else if (d[j] < second) {
                second = d[j];
            }
        }
        // 0.64 on squared distances is 0.8 on the distances.
        forward[size_t(i)] = first < 0.64f * second ? index : -1;
    });
    // Each feature of b's nearest in a, the first of equals, a few columns of the table at a time.
    constexpr int64_t columns = 64;
    std::vector<int64_t> backward(nb, -1);
    parallelFor((int64_t(nb) + columns - 1) / columns, 1, [&](int64_t block) {
        const size_t j0 = size_t(block * columns), j1 = std::min(nb, j0 + size_t(columns));
        std::array<float, columns> nearest;
        nearest.fill(std::numeric_limits<float>::max());
        for (size_t i = 0; i < na; ++i) {
            const float* d = table.data() + i * nb;
            for (size_t j = j0; j < j1; ++j)
                if (d[j] < nearest[j - j0]) nearest[j - j0] = d[j], backward[j] = int64_t(i);
        }
    });
    std::vector<Match> pairs;
    for (size_t i = 0; i < na; ++i) {
        const int64_t j = forward[i];
        if (j >= 0 && backward[size_t(j)] == int64_t(i)) pairs.push_back({int64_t(i), j});
    }
    return pairs;
}

} // namespace vintor::Align
