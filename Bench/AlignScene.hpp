#pragma once

// The alignment benchmarks' input, shared by the benchmarks and their peer
// programs: a scene defined at every real point (soft colour fields, boxes
// with sharp corners, grain at two scales), shots of it taken at a position,
// a turn and an exposure, and how far a merged panorama lands from the scene
// once one homography has laid it onto it as well as it can be laid.

#include "BenchPatterns.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vintor::bench {

// The scene

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline double luma(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

// Smooth value noise in -1...1 with a lattice of the given period.
inline double sceneNoise(double x, double y, double period, uint32_t seed) {
    const double u = x / period, v = y / period;
    const double fu = std::floor(u), fv = std::floor(v);
    const auto i = int64_t(fu), j = int64_t(fv);
    double s = u - fu, t = v - fv;
    s = s * s * (3 - 2 * s);
    t = t * t * (3 - 2 * t);
    auto at = [&](int64_t a, int64_t b) {
        return double(hashXY(uint32_t(a) + seed * 7919u, uint32_t(b) + seed * 104729u) >> 8) / double(1 << 23) - 1;
    };
    const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * s;
    const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * s;
    return top + (bottom - top) * t;
}

inline constexpr double sceneCell = 150;

// The scene's colour at a point, 0...255 a channel.
inline Rgb sceneAt(double x, double y) {
    Rgb c{128 + 70 * sceneNoise(x, y, 420, 1), 128 + 70 * sceneNoise(x, y, 380, 2), 128 + 70 * sceneNoise(x, y, 460, 3)};
    // One box a cell, its edges a pixel and a half soft, so shots of it do not alias.
    const double fx = std::floor(x / sceneCell), fy = std::floor(y / sceneCell);
    const uint32_t h = hashXY(uint32_t(int64_t(fx)) + 101u, uint32_t(int64_t(fy)) + 307u);
    // Within 12...144 of the cell, so no box meets the next cell's.
    const double x0 = fx * sceneCell + 12 + double(h % 40), y0 = fy * sceneCell + 12 + double((h >> 6) & 31);
    const double x1 = x0 + 30 + double((h >> 11) & 63), y1 = y0 + 30 + double((h >> 17) & 63);
    const double inside = std::clamp(0.5 + std::min({x - x0, x1 - x, y - y0, y1 - y}) / 1.5, 0.0, 1.0);
    if (inside > 0) {
        const Rgb box{(h >> 23) & 1 ? 230.0 : 30.0, double((h >> 24) & 255), double((h >> 3) & 255)};
        c = {c.r + (box.r - c.r) * inside, c.g + (box.g - c.g) * inside, c.b + (box.b - c.b) * inside};
    }
    const double grain = 16 * sceneNoise(x, y, 7, 4) + 20 * sceneNoise(x, y, 29, 5);
    return {c.r + grain, c.g + grain, c.b + grain};
}

// Shots

struct Shot {
    // The shot's centre in the scene, its turn in degrees and its exposure.
    double cx = 0, cy = 0, degrees = 0, gain = 1;
    int64_t w = 0, h = 0;
};

struct ScenePoint {
    double x = 0, y = 0;
};

// Where a point of the shot's own pixels lies in the scene.
inline ScenePoint shotToScene(const Shot& s, double u, double v) {
    const double a = s.degrees * 3.14159265358979323846 / 180, c = std::cos(a), n = std::sin(a);
    const double du = u - double(s.w) / 2, dv = v - double(s.h) / 2;
    return {s.cx + c * du - n * dv, s.cy + n * du + c * dv};
}

inline ScenePoint sceneToShot(const Shot& s, double x, double y) {
    const double a = s.degrees * 3.14159265358979323846 / 180, c = std::cos(a), n = std::sin(a);
    const double dx = x - s.cx, dy = y - s.cy;
    return {c * dx + n * dy + double(s.w) / 2, -n * dx + c * dy + double(s.h) / 2};
}

inline bool shotSees(const Shot& s, double x, double y) {
    const ScenePoint p = sceneToShot(s, x, y);
    return p.x >= 0 && p.y >= 0 && p.x < double(s.w) && p.y < double(s.h);
}

// Runs body(row) for rows 0 ..< rows on every hardware thread.
inline void rowsInParallel(int64_t rows, const std::function<void(int64_t)>& body) {
    const auto count = int64_t(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (int64_t t = 0; t < count; ++t)
        workers.emplace_back([&, t] {
            for (int64_t r = t; r < rows; r += count) body(r);
        });
    for (std::thread& worker : workers) worker.join();
}

// The shot's opaque pixels, our words (0xAARRGGBB), each the scene at the pixel's centre.
inline std::vector<uint32_t> shotPixels(const Shot& s) {
    std::vector<uint32_t> p(static_cast<std::size_t>(s.w * s.h));
    rowsInParallel(s.h, [&](int64_t v) {
        for (int64_t u = 0; u < s.w; ++u) {
            const ScenePoint q = shotToScene(s, double(u) + 0.5, double(v) + 0.5);
            const Rgb c = sceneAt(q.x, q.y);
            auto level = [&](double x) { return uint32_t(std::clamp(std::lround(x * s.gain), 0L, 255L)); };
            p[static_cast<std::size_t>(v * s.w + u)] = 0xFF000000u | level(c.r) << 16 | level(c.g) << 8 | level(c.b);
        }
    });
    return p;
}

// Five 4000 x 3000 shots along a strip, each sharing about a third with the next,
// a little higher or lower, turned a few degrees and exposed differently.
inline std::vector<Shot> panoramaShots() {
    const double degrees[] = {0, 2.5, -3, 1.5, -2};
    const double gains[] = {1, 0.88, 1.1, 0.94, 1.06};
    const double rise[] = {0, 140, -90, 60, -150};
    std::vector<Shot> shots;
    for (int i = 0; i < 5; ++i) shots.push_back({2200 + 2650.0 * i, 2000 + rise[i], degrees[i], gains[i], 4000, 3000});
    return shots;
}

// Ten 6000 x 4000 shots of much the same view, as a hand-held series: moved by up
// to a few hundred pixels and turned by up to two degrees.
inline std::vector<Shot> stackShots() {
    std::vector<Shot> shots;
    for (uint32_t i = 0; i < 10; ++i) {
        const uint32_t h = hashXY(i, 77);
        const double dx = double(int32_t(h % 601) - 300), dy = double(int32_t(h >> 10 & 511) - 256);
        const double degrees = (double(h >> 20 & 255) - 127.5) / 64;
        shots.push_back({4000 + dx, 3000 + dy, degrees, 1, 6000, 4000});
    }
    return shots;
}

// How far a stack's moves land from the truth: the mean distance, in pixels, of
// the moved layers' corners from where their shots lie over the reference's.
// Layer k holds shot n - 1 - k (the layers come top first); moved(k, u, v) is
// where layer k's point (u, v) was moved to, none for a layer left in place.
inline double stackCornerError(const std::vector<Shot>& shots, size_t reference,
                               const std::function<std::optional<ScenePoint>(size_t, double, double)>& moved) {
    const size_t n = shots.size();
    const Shot& under = shots[n - 1 - reference];
    double far = 0;
    int64_t corners = 0;
    for (size_t k = 0; k < n; ++k) {
        if (k == reference) continue;
        const Shot& shot = shots[n - 1 - k];
        for (const auto& [u, v] : {std::pair{0.0, 0.0}, {double(shot.w), 0.0}, {double(shot.w), double(shot.h)},
                                   {0.0, double(shot.h)}}) {
            const std::optional<ScenePoint> at = moved(k, u, v);
            if (!at) break;
            const ScenePoint s = shotToScene(shot, u, v);
            const ScenePoint truth = sceneToShot(under, s.x, s.y);
            far += std::hypot(at->x - truth.x, at->y - truth.y);
            ++corners;
        }
    }
    return corners > 0 ? far / double(corners) : -1;
}

// Laying a panorama onto the scene

using Homography = std::array<double, 9>;

// Carries a panorama's pixels into the scene when the shot's own top-left corner
// lies at (x, y) of the panorama, unturned.
inline Homography shotFrame(const Shot& s, double x, double y) {
    const ScenePoint o = shotToScene(s, -x, -y), ux = shotToScene(s, 1 - x, -y), uy = shotToScene(s, -x, 1 - y);
    return {ux.x - o.x, uy.x - o.x, o.x, ux.y - o.y, uy.y - o.y, o.y, 0, 0, 1};
}

inline ScenePoint mapPoint(const Homography& m, double x, double y) {
    const double q = m[6] * x + m[7] * y + m[8];
    return {(m[0] * x + m[1] * y + m[2]) / q, (m[3] * x + m[4] * y + m[5]) / q};
}

struct PointPair {
    ScenePoint from, to;
};

// The least-squares homography through the pairs, points first brought near the
// origin so the equations stay well conditioned; none when they are degenerate.
inline std::optional<Homography> fitHomography(const std::vector<PointPair>& pairs) {
    if (pairs.size() < 4) return std::nullopt;
    double fx = 0, fy = 0, tx = 0, ty = 0;
    for (const PointPair& p : pairs) fx += p.from.x, fy += p.from.y, tx += p.to.x, ty += p.to.y;
    const auto n = double(pairs.size());
    fx /= n, fy /= n, tx /= n, ty /= n;
    double fs = 0, ts = 0;
    for (const PointPair& p : pairs)
        fs += std::hypot(p.from.x - fx, p.from.y - fy), ts += std::hypot(p.to.x - tx, p.to.y - ty);
    fs = fs > 0 ? n / fs : 1, ts = ts > 0 ? n / ts : 1;
    std::array<std::array<double, 9>, 8> a{};
    for (const PointPair& p : pairs) {
        const double x = (p.from.x - fx) * fs, y = (p.from.y - fy) * fs;
        const double u = (p.to.x - tx) * ts, v = (p.to.y - ty) * ts;
        const double r1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r2[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        for (size_t r = 0; r < 8; ++r)
            for (size_t c = 0; c < 9; ++c) a[r][c] += r1[r] * r1[c] + r2[r] * r2[c];
    }
    for (size_t c = 0; c < 8; ++c) {
        size_t pivot = c;
        for (size_t r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12) return std::nullopt;
        std::swap(a[c], a[pivot]);
        for (size_t r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            for (size_t k = c; k < 9; ++k) a[r][k] -= f * a[c][k];
        }
    }
    Homography h{};
    for (size_t k = 0; k < 8; ++k) h[k] = a[k][8] / a[k][k];
    h[8] = 1;
    // Undo the two normalisations: to = T^-1 h F from.
    const Homography f{fs, 0, -fs * fx, 0, fs, -fs * fy, 0, 0, 1};
    const Homography t{1 / ts, 0, tx, 0, 1 / ts, ty, 0, 0, 1};
    auto mul = [](const Homography& p, const Homography& q) {
        Homography out{};
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 3; ++c)
                for (size_t k = 0; k < 3; ++k) out[r * 3 + c] += p[r * 3 + k] * q[k * 3 + c];
        return out;
    };
    return mul(t, mul(h, f));
}

// A panorama seen through pixel(x, y, colour): false where it shows nothing.
using PanoramaPixel = std::function<bool(int64_t, int64_t, Rgb&)>;

namespace sceneFit {

constexpr int64_t patch = 16; // half the side of a compared patch
constexpr int64_t gridStep = 160;

// Where the patch of the panorama around (x, y) best meets the scene seen through
// m, searched within radius pixels: the shift, to a tenth of a pixel; none where
// the panorama is not whole there, is flat, or the best match is weak.
inline std::optional<ScenePoint> bestShift(const Homography& m, int64_t x, int64_t y, int64_t radius,
                                           const PanoramaPixel& pixel) {
    const int64_t side = 2 * patch + 1, window = side + 2 * radius;
    std::vector<double> ours(size_t(side * side)), truth(size_t(window * window));
    double mean = 0;
    for (int64_t j = 0; j < side; ++j)
        for (int64_t i = 0; i < side; ++i) {
            Rgb c;
            if (!pixel(x - patch + i, y - patch + j, c)) return std::nullopt;
            ours[size_t(j * side + i)] = luma(c);
            mean += luma(c);
        }
    mean /= double(side * side);
    double spread = 0;
    for (double& v : ours) v -= mean, spread += v * v;
    if (spread < double(side * side) * 25) return std::nullopt;
    for (int64_t j = 0; j < window; ++j)
        for (int64_t i = 0; i < window; ++i) {
            const ScenePoint s = mapPoint(m, double(x - patch - radius + i) + 0.5, double(y - patch - radius + j) + 0.5);
            truth[size_t(j * window + i)] = luma(sceneAt(s.x, s.y));
        }
    const int64_t shifts = 2 * radius + 1;
    std::vector<double> score(size_t(shifts * shifts), -1);
    for (int64_t dy = 0; dy < shifts; ++dy)
        for (int64_t dx = 0; dx < shifts; ++dx) {
            double sum = 0, sq = 0, cross = 0;
            for (int64_t j = 0; j < side; ++j) {
                const double* t = truth.data() + (j + dy) * window + dx;
                const double* o = ours.data() + j * side;
                for (int64_t i = 0; i < side; ++i) sum += t[i], sq += t[i] * t[i], cross += t[i] * o[i];
            }
            const double count = double(side * side);
            const double variance = sq - sum * sum / count;
            if (variance > 0) score[size_t(dy * shifts + dx)] = cross / std::sqrt(variance * spread);
        }
    const auto best = size_t(std::max_element(score.begin(), score.end()) - score.begin());
    const int64_t bx = int64_t(best) % shifts, by = int64_t(best) / shifts;
    if (score[best] < 0.8 || bx == 0 || by == 0 || bx == shifts - 1 || by == shifts - 1) return std::nullopt;
    auto vertex = [](double a, double b, double c) {
        const double d = a - 2 * b + c;
        return d < 0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
    };
    auto s = [&](int64_t i, int64_t j) { return score[size_t(j * shifts + i)]; };
    return ScenePoint{double(bx - radius) + vertex(s(bx - 1, by), s(bx, by), s(bx + 1, by)),
                      double(by - radius) + vertex(s(bx, by - 1), s(bx, by), s(bx, by + 1))};
}

} // namespace sceneFit

// Refines m, which carries the panorama's pixels into the scene, by matching
// patches of the panorama against the scene seen through it and fitting one
// homography to all of them, three times with a narrowing search.
inline Homography layOntoScene(Homography m, int64_t width, int64_t height, const PanoramaPixel& pixel) {
    using namespace sceneFit;
    for (const int64_t radius : {12, 4, 2}) {
        std::vector<std::array<int64_t, 2>> centres;
        for (int64_t y = patch + radius + gridStep / 2; y < height - patch - radius; y += gridStep)
            for (int64_t x = patch + radius + gridStep / 2; x < width - patch - radius; x += gridStep)
                centres.push_back({x, y});
        std::vector<std::optional<PointPair>> found(centres.size());
        rowsInParallel(int64_t(centres.size()), [&](int64_t k) {
            const auto [x, y] = centres[size_t(k)];
            if (const auto d = bestShift(m, x, y, radius, pixel))
                found[size_t(k)] =
                    PointPair{{double(x) + 0.5, double(y) + 0.5}, mapPoint(m, double(x) + 0.5 + d->x, double(y) + 0.5 + d->y)};
        });
        std::vector<PointPair> pairs;
        for (const auto& f : found)
            if (f) pairs.push_back(*f);
        // Twice: fit, then drop the pairs the fit leaves more than a pixel and a half out.
        for (int round = 0; round < 2; ++round) {
            const auto fitted = fitHomography(pairs);
            if (!fitted) return m;
            m = *fitted;
            std::vector<PointPair> kept;
            for (const PointPair& p : pairs) {
                const ScenePoint q = mapPoint(m, p.from.x, p.from.y);
                if (std::hypot(q.x - p.to.x, q.y - p.to.y) <= 1.5) kept.push_back(p);
            }
            pairs = std::move(kept);
        }
    }
    return m;
}

// The mean difference per channel, in levels, between the panorama and the scene
// through m, over every second pixel of every second row where the panorama shows
// something that two or more shots saw.
inline double overlapError(const Homography& m, int64_t width, int64_t height, const std::vector<Shot>& shots,
                           const PanoramaPixel& pixel) {
    std::vector<double> sums(size_t(height), 0);
    std::vector<int64_t> counts(size_t(height), 0);
    rowsInParallel((height + 1) / 2, [&](int64_t r) {
        const int64_t y = 2 * r;
        for (int64_t x = 0; x < width; x += 2) {
            const ScenePoint s = mapPoint(m, double(x) + 0.5, double(y) + 0.5);
            const auto seen = std::count_if(shots.begin(), shots.end(), [&](const Shot& shot) { return shotSees(shot, s.x, s.y); });
            Rgb c;
            if (seen < 2 || !pixel(x, y, c)) continue;
            const Rgb t = sceneAt(s.x, s.y);
            auto level = [](double v) { return std::clamp(std::round(v), 0.0, 255.0); };
            sums[size_t(y)] += std::fabs(c.r - level(t.r)) + std::fabs(c.g - level(t.g)) + std::fabs(c.b - level(t.b));
            ++counts[size_t(y)];
        }
    });
    double sum = 0;
    int64_t count = 0;
    for (int64_t y = 0; y < height; ++y) sum += sums[size_t(y)], count += counts[size_t(y)];
    return count > 0 ? sum / double(3 * count) : -1;
}

} // namespace vintor::bench
