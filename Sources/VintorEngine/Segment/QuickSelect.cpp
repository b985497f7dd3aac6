#include "VintorEngine/Segment/QuickSelect.hpp"


#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>
#include <numeric>

namespace vintor {

namespace {

// Regions the working image is cut into at most; labels of picture pixels are 16 bits.
constexpr int64_t quickMaxRegions = 65535;
constexpr float quickFar = 24.0f;
constexpr int64_t quickMostSteps = 100000;

// A picture pixel as premultiplied (r, g, b, a) in 0-1, the form of the graph's mean colours.
Segment::Vec4 quickColour(uint32_t p) {
    const float a = float(Px::a(p)) * 0.003921569f;
    const float k = a * 0.003921569f;
    return {k * float(Px::r(p)), k * float(Px::g(p)), k * float(Px::b(p)), a};
}

// Segment::distanceSquared, lane by lane in the same order, inlined for the per-region loops.
inline float quickDistance2(const Segment::Vec4& p, const Segment::Vec4& q) {
    float s = 0;
    for (int l = 0; l < 4; ++l) {
        const float d = p[l] - q[l];
        s += d * d;
    }
    return s;
}

float quickDot(const Segment::Vec4& p, const Segment::Vec4& q) {
    float s = 0;
    for (int l = 0; l < 4; ++l) s += p[l] * q[l];
    return s;
}

// The taken masks of picture columns x0 - 1 ... x1 of one row; a column outside the
// picture repeats its neighbour, so it never makes an edge.
void quickTakenRow(const uint16_t* __restrict labels, const uint8_t* __restrict taken, uint8_t* __restrict row,
                   int64_t x0, int64_t x1, int64_t W) {
    const int64_t count = x1 - x0;
    const uint16_t* from = labels + x0;
    for (int64_t i = 0; i < count; ++i) row[i + 1] = taken[from[i]];
    row[0] = x0 > 0 ? taken[labels[x0 - 1]] : row[1];
    row[count + 1] = x1 < W ? taken[labels[x1]] : row[count];
}

// One row of a cut painted into the mask a. up, cur and down are padded taken masks
// (0 or 255), so the test runs without branches.
template <bool subtracting>
void quickPaintRow(uint8_t* __restrict a, const uint8_t* __restrict mixRow, const uint8_t* __restrict up,
                   const uint8_t* __restrict cur, const uint8_t* __restrict down, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        const uint8_t t = cur[i + 1];
        // 255 where a neighbour lies on the other side of the cut.
        const uint8_t edge = uint8_t((cur[i] ^ t) | (cur[i + 2] ^ t) | (up[i + 1] ^ t) | (down[i + 1] ^ t));
        // On the cut its own side's share of the mix, else all or nothing.
        const uint8_t m = uint8_t((edge & (mixRow[i] ^ uint8_t(~t))) | (uint8_t(~edge) & t));
        if constexpr (!subtracting) {
            a[i] = std::max(a[i], m);
        } else {
            const uint32_t q = uint32_t(a[i]) * uint32_t(255 - m);
            a[i] = uint8_t(((q + 128) + ((q + 128) >> 8)) >> 8);
        }
    }
}

// Rows first ... last - 1 of the cut painted over columns x0 ... x1 - 1 of A, which holds
// the old coverage there. Each row's taken mask is looked up once and rolled down.
void quickPaintRows(uint8_t* A, const uint16_t* F, const uint8_t* M, const uint8_t* T, int64_t x0, int64_t x1,
                    int64_t first, int64_t last, int64_t W, int64_t H, bool subtracting) {
    const int64_t cw = x1 - x0;
    if (cw <= 0 || first >= last) return;
    std::vector<uint8_t> buffers(size_t(3 * (cw + 2)));
    uint8_t* up = buffers.data();
    uint8_t* cur = up + cw + 2;
    uint8_t* down = cur + cw + 2;
    quickTakenRow(F + first * W, T, cur, x0, x1, W);
    if (first > 0) quickTakenRow(F + (first - 1) * W, T, up, x0, x1, W);
    else std::memcpy(up, cur, size_t(cw + 2));
    for (int64_t y = first; y < last; ++y) {
        if (y + 1 < H) quickTakenRow(F + (y + 1) * W, T, down, x0, x1, W);
        else std::memcpy(down, cur, size_t(cw + 2));
        if (subtracting) quickPaintRow<true>(A + y * W + x0, M + y * W + x0, up, cur, down, cw);
        else quickPaintRow<false>(A + y * W + x0, M + y * W + x0, up, cur, down, cw);
        uint8_t* spare = up;
        up = cur;
        cur = down;
        down = spare;
    }
}

// Columns x0 ... x1 - 1 of picture row y as the old selection has them: its bytes where
// it reaches, 0 elsewhere and without one.
void quickOldRow(uint8_t* row, const Selection* old, int64_t y, int64_t x0, int64_t x1) {
    int64_t x = x0;
    if (old && y < old->h && x0 < old->w) {
        x = std::min(x1, old->w);
        std::memcpy(row + x0, old->a + y * old->w + x0, size_t(x - x0));
    }
    if (x < x1) std::memset(row + x, 0, size_t(x1 - x));
}

// Dijkstra over the region graph from what the heap holds; dist keeps each region's best so far.
void quickRelax(const Segment::Graph& g, const std::vector<float>& hop, std::vector<float>& dist,
                Segment::Heap& heap) {
    while (auto top = heap.pop()) {
        const auto [v, key] = *top;
        if (key > dist[size_t(v)]) continue;
        for (int64_t e = g.start[size_t(v)]; e < g.start[size_t(v) + 1]; ++e) {
            const int32_t u = g.nbr[size_t(e)];
            const float d = hop[size_t(e)] + key;
            if (d < dist[size_t(u)]) {
                dist[size_t(u)] = d;
                heap.push(u, d);
            }
        }
    }
}

// Colour samples four at a time, lane by lane, for the nearest-sample search.
using QuickLanes = float __attribute__((vector_size(16)));
struct QuickGroup {
    QuickLanes l[4];
};

std::vector<QuickGroup> quickGroups(const std::vector<Segment::Vec4>& samples) {
    std::vector<QuickGroup> out((samples.size() + 3) / 4);
    for (size_t k = 0; k < out.size() * 4; ++k) {
        // The last group is filled up with the first sample, which leaves every minimum alone.
        const Segment::Vec4& s = samples[k < samples.size() ? k : 0];
        for (int c = 0; c < 4; ++c) out[k / 4].l[c][k % 4] = s[c];
    }
    return out;
}

// The smallest quickDistance2 from v to a sample, FLT_MAX without samples: each lane sums
// in quickDistance2's order, so the minimum is the same to the bit.
float quickNearest2(const Segment::Vec4& v, const std::vector<QuickGroup>& groups) {
    QuickLanes best = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    const QuickLanes v0 = {v[0], v[0], v[0], v[0]}, v1 = {v[1], v[1], v[1], v[1]};
    const QuickLanes v2 = {v[2], v[2], v[2], v[2]}, v3 = {v[3], v[3], v[3], v[3]};
    for (const QuickGroup& q : groups) {
        const QuickLanes d0 = v0 - q.l[0], d1 = v1 - q.l[1], d2 = v2 - q.l[2], d3 = v3 - q.l[3];
        QuickLanes sum = d0 * d0;
        sum += d1 * d1;
        sum += d2 * d2;
        sum += d3 * d3;
        best = sum < best ? sum : best;
    }
    return std::min(std::min(best[0], best[1]), std::min(best[2], best[3]));
}

} // namespace

QuickSelect::QuickSelect(const Bitmap32& picture) {
    if (picture.w < 1 || picture.h < 1) {
        lab = std::make_shared<SharedBuffer<int32_t>>(0, 0);
        full = std::make_shared<SharedBuffer<uint16_t>>(0, 0);
        mix = std::make_shared<SharedBuffer<uint8_t>>(0, 0);
        g = Segment::Graph::empty();
        return;
    }
    W = picture.w;
    H = picture.h;
    const CancelToken token; // nothing cancels the study
    const auto small = Segment::reduce(picture, 1280, token);
    w = small->w;
    h = small->h;
    kx = small->kx;
    ky = small->ky;
    auto [labels, count] = Segment::slic(*small->lab, w, h, std::max<int64_t>(1, w * h / 48), 12.0f, 6, token,
                                         quickMaxRegions);
    lab = labels;
    n = count;
    g = Segment::buildGraph(*lab, n, *small);
    const Segment::Graph& graph = *g;

    // Picture labels: the nearest working pixels, and where they disagree the one
    // whose mean colour is nearest, a little weighted by distance.
    full = std::make_shared<SharedBuffer<uint16_t>>(W * H, 0);
    {
        const float rx = float(1.0 / kx), ry = float(1.0 / ky);
        std::vector<int32_t> colX0(static_cast<size_t>(W)), colX1(static_cast<size_t>(W));
        std::vector<float> colF(static_cast<size_t>(W));
        for (int64_t x = 0; x < W; ++x) {
            const float sx = std::clamp((float(x) + 0.5f) * rx - 0.5f, 0.0f, float(w - 1));
            const int64_t x0 = int64_t(std::floor(sx));
            colX0[size_t(x)] = int32_t(x0);
            colX1[size_t(x)] = int32_t(std::min(x0 + 1, w - 1));
            colF[size_t(x)] = sx - float(x0);
        }
        const int32_t* L = lab->p;
        uint16_t* out = full->p;
        Segment::par(H, token, 4, [&](int64_t y) {
            const float sy = std::clamp((float(y) + 0.5f) * ry - 0.5f, 0.0f, float(h - 1));
            const int64_t y0 = int64_t(std::floor(sy)), y1 = std::min(y0 + 1, h - 1);
            const float fy = sy - float(y0);
            const int32_t* top = L + y0 * w;
            const int32_t* bottom = L + y1 * w;
            const uint32_t* px = picture.row(y);
            uint16_t* row = out + y * W;
            for (int64_t x = 0; x < W; ++x) {
                const int32_t x0 = colX0[size_t(x)], x1 = colX1[size_t(x)];
                const int32_t cand[4] = {top[x0], top[x1], bottom[x0], bottom[x1]};
                if (cand[0] == cand[1] && cand[0] == cand[2] && cand[0] == cand[3]) {
                    row[x] = uint16_t(cand[0]);
                    continue;
                }
                const float fx = colF[size_t(x)];
                const float d2[4] = {fx * fx + fy * fy, (1 - fx) * (1 - fx) + fy * fy, fx * fx + (1 - fy) * (1 - fy),
                                     (1 - fx) * (1 - fx) + (1 - fy) * (1 - fy)};
                const Segment::Vec4 c = quickColour(px[x]);
                int32_t best = cand[0];
                float bestScore = Segment::distanceSquared(c, graph.rgb[size_t(cand[0])]) + 0.01f * d2[0];
                for (int k = 1; k < 4; ++k) {
                    const float s = Segment::distanceSquared(c, graph.rgb[size_t(cand[k])]) + 0.01f * d2[k];
                    if (s < bestScore) {
                        bestScore = s;
                        best = cand[k];
                    }
                }
                row[x] = uint16_t(best);
            }
        });
    }

    // Edge mix: where a pixel's colour lies between its own region's mean and
    // the first differing neighbour's.
    mix = std::make_shared<SharedBuffer<uint8_t>>(W * H, 0);
    {
        const uint16_t* F = full->p;
        uint8_t* out = mix->p;
        Segment::par(H, token, 4, [&](int64_t y) {
            const uint16_t* row = F + y * W;
            const uint32_t* px = picture.row(y);
            uint8_t* m = out + y * W;
            for (int64_t x = 0; x < W; ++x) {
                const uint16_t t = row[x];
                int32_t u = -1;
                if (x + 1 < W && row[x + 1] != t) u = row[x + 1];
                else if (y + 1 < H && row[x + W] != t) u = row[x + W];
                else if (x > 0 && row[x - 1] != t) u = row[x - 1];
                else if (y > 0 && row[x - W] != t) u = row[x - W];
                if (u < 0) {
                    m[x] = 255;
                    continue;
                }
                const Segment::Vec4& v = graph.rgb[t];
                const Segment::Vec4& mean = graph.rgb[size_t(u)];
                const float D = Segment::distanceSquared(v, mean);
                if (D < 0.0001f) {
                    m[x] = 255;
                    continue;
                }
                const Segment::Vec4 c = quickColour(px[x]);
                const Segment::Vec4 cm{c[0] - mean[0], c[1] - mean[1], c[2] - mean[2], c[3] - mean[3]};
                const Segment::Vec4 vm{v[0] - mean[0], v[1] - mean[1], v[2] - mean[2], v[3] - mean[3]};
                const float p = quickDot(cm, vm) / D * 255.0f;
                m[x] = !(p > 0) ? 0 : p >= 255 ? 255 : uint8_t(std::floor(p + 0.5f));
            }
        });
    }

    // Region boxes in the picture, one working pixel wider on every side.
    fx0.resize(size_t(n));
    fy0.resize(size_t(n));
    fx1.resize(size_t(n));
    fy1.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        const size_t s = size_t(i);
        fx0[s] = std::max<int64_t>(0, int64_t(std::floor(double(graph.x0[s] - 1) * kx)));
        fy0[s] = std::max<int64_t>(0, int64_t(std::floor(double(graph.y0[s] - 1) * ky)));
        fx1[s] = std::min<int64_t>(W, int64_t(std::ceil(double(graph.x1[s] + 1) * kx)));
        fy1[s] = std::min<int64_t>(H, int64_t(std::ceil(double(graph.y1[s] + 1) * ky)));
    }

    // Smoothness weights, scaled by the typical contrast along the borders.
    const size_t entries = graph.nbr.size();
    double S1 = 0, S0 = 0;
    for (size_t e = 0; e < entries; ++e) {
        S1 += double(graph.contrast[e] * graph.contrast[e] * graph.len[e]);
        S0 += double(graph.len[e]);
    }
    float sigma2 = 8.0f;
    if (S0 > 0) {
        const float m = float(S1 / S0);
        if (m >= 4) sigma2 = 2 * m;
    }
    pair.resize(entries);
    for (size_t e = 0; e < entries; ++e)
        pair[e] = std::exp(-(graph.contrast[e] * graph.contrast[e]) / sigma2) * graph.len[e];

    // Step costs: borders below one and a half times the median contrast are nearly free.
    std::vector<float> sorted = graph.contrast;
    std::sort(sorted.begin(), sorted.end());
    float threshold = 1.0f;
    if (!sorted.empty()) {
        const float t = 1.5f * sorted[sorted.size() / 2];
        if (t > 1) threshold = t;
    }
    hop.resize(entries);
    for (size_t e = 0; e < entries; ++e)
        hop[e] = graph.contrast[e] >= threshold ? graph.contrast[e] - threshold + 0.05f : 0.05f;

    auto flow = std::make_shared<Segment::MaxFlow>(n, int64_t(entries) / 2 + 1);
    for (int64_t a = 0; a < n; ++a)
        for (int64_t e = graph.start[size_t(a)]; e < graph.start[size_t(a) + 1]; ++e) {
            const int32_t b = graph.nbr[size_t(e)];
            if (a < b) flow->addEdge(a, b, pair[size_t(e)] * 1.6f, pair[size_t(e)] * 1.6f);
        }
    bareFlow = flow;
}

std::optional<QuickSelect::Flags> QuickSelect::seeds(const std::vector<Point>& stroke, double radius) const {
    if (n < 1 || w < 1 || h < 1) return std::nullopt;
    double r = std::isfinite(radius) && radius > 0 ? radius / ((kx + ky) / 2) : 0.5;
    r = std::clamp(r, 0.5, 2.0 * double(w + h));

    std::vector<Point> points;
    points.reserve(stroke.size());
    for (const auto& [px, py] : stroke) {
        if (!std::isfinite(px) || !std::isfinite(py)) continue;
        points.emplace_back(std::clamp(px / kx, -4.0 * double(w) - r, 5.0 * double(w) + r),
                            std::clamp(py / ky, -4.0 * double(h) - r, 5.0 * double(h) + r));
    }
    if (points.empty()) return std::nullopt;

    const int32_t* L = lab->p;
    Flags seed(size_t(n), 0);
    std::vector<int64_t> hits(size_t(n), 0);
    std::vector<uint8_t> marked(size_t(w * h), 0);
    const double r2 = r * r;
    auto dab = [&](double x, double y) {
        const int64_t i0 = std::max<int64_t>(0, int64_t(std::floor(x - r)));
        const int64_t i1 = std::min<int64_t>(w - 1, int64_t(std::ceil(x + r)));
        const int64_t j0 = std::max<int64_t>(0, int64_t(std::floor(y - r)));
        const int64_t j1 = std::min<int64_t>(h - 1, int64_t(std::ceil(y + r)));
        for (int64_t j = j0; j <= j1; ++j) {
            const double dy = double(j) + 0.5 - y;
            for (int64_t i = i0; i <= i1; ++i) {
                const int64_t at = j * w + i;
                if (marked[size_t(at)]) continue;
                const double dx = double(i) + 0.5 - x;
                if (dx * dx + dy * dy > r2) continue;
                marked[size_t(at)] = 1;
                ++hits[size_t(L[at])];
            }
        }
        const double fx = std::floor(x), fy = std::floor(y);
        if (fx >= 0 && fx < double(w) && fy >= 0 && fy < double(h)) seed[size_t(L[int64_t(fy) * w + int64_t(fx)])] = 1;
    };
    // Densified on the way, so a long stroke needs no list of its dense points.
    dab(points[0].first, points[0].second);
    const double step = std::max(r / 3, 0.5);
    for (size_t p = 1; p < points.size(); ++p) {
        const auto [ax, ay] = points[p - 1];
        const double dx = points[p].first - ax, dy = points[p].second - ay;
        const int64_t steps = std::min<int64_t>(quickMostSteps, int64_t(std::ceil(std::hypot(dx, dy) / step)));
        for (int64_t k = 1; k <= steps; ++k)
            dab(ax + dx * double(k) / double(steps), ay + dy * double(k) / double(steps));
    }

    bool any = false;
    for (int64_t i = 0; i < n; ++i) {
        if (hits[size_t(i)] * 2 >= g->size[size_t(i)]) seed[size_t(i)] = 1;
        any = any || seed[size_t(i)];
    }
    if (!any) return std::nullopt;
    return seed;
}

std::vector<float> QuickSelect::coverage(const SelectionPtr& old) const {
    std::vector<float> out(size_t(n), 0.0f);
    if (!old || n < 1) return out;
    std::vector<int64_t> sums(size_t(n), 0);
    std::vector<int64_t> colX(static_cast<size_t>(w));
    for (int64_t i = 0; i < w; ++i) colX[size_t(i)] = int64_t(std::floor((double(i) + 0.5) * kx));
    const int32_t* L = lab->p;
    for (int64_t j = 0; j < h; ++j) {
        const int64_t y = int64_t(std::floor((double(j) + 0.5) * ky));
        if (y >= old->h) continue;
        const uint8_t* row = old->a + y * old->w;
        for (int64_t i = 0; i < w; ++i) {
            const int64_t x = colX[size_t(i)];
            if (x < old->w) sums[size_t(L[j * w + i])] += row[x];
        }
    }
    for (int64_t i = 0; i < n; ++i)
        out[size_t(i)] =
            float(double(sums[size_t(i)]) / (double(std::max<int64_t>(g->size[size_t(i)], 1)) * 255.0));
    return out;
}

std::vector<float> QuickSelect::geodesic(const Flags& seed) const {
    std::vector<float> dist(size_t(n), FLT_MAX);
    Segment::Heap heap;
    for (int64_t i = 0; i < n; ++i)
        if (seed[size_t(i)]) {
            dist[size_t(i)] = 0;
            heap.push(i, 0);
        }
    quickRelax(*g, hop, dist, heap);
    return dist;
}

std::vector<float> QuickSelect::reachFrom(const Flags& seed) const {
    Flags lastSeed;
    std::vector<float> dist;
    {
        std::lock_guard<std::mutex> guard(memoLock);
        lastSeed.swap(memo.seed);
        dist.swap(memo.dist);
    }
    bool grows = lastSeed.size() == size_t(n) && dist.size() == size_t(n);
    for (int64_t i = 0; grows && i < n; ++i) grows = !lastSeed[size_t(i)] || seed[size_t(i)];
    if (grows) {
        // A distance from more seeds is the smaller of the old one and one from the new
        // seeds, and a region the new seeds bring no nearer passes nothing on.
        Segment::Heap heap;
        for (int64_t i = 0; i < n; ++i)
            if (seed[size_t(i)] && !lastSeed[size_t(i)]) {
                dist[size_t(i)] = 0;
                heap.push(i, 0);
            }
        quickRelax(*g, hop, dist, heap);
    } else {
        dist = geodesic(seed);
    }
    std::lock_guard<std::mutex> guard(memoLock);
    memo.seed = seed;
    memo.dist = dist;
    return dist;
}

std::vector<float> QuickSelect::coverOf(const SelectionPtr& old) const {
    {
        std::lock_guard<std::mutex> guard(memoLock);
        if (memo.coverOld == old && memo.cover.size() == size_t(n)) return memo.cover;
    }
    std::vector<float> cover = coverage(old);
    std::lock_guard<std::mutex> guard(memoLock);
    memo.coverOld = old;
    memo.cover = cover;
    return cover;
}

std::vector<Segment::Vec4> QuickSelect::spread(const std::vector<int32_t>& regions, int64_t most) const {
    std::vector<Segment::Vec4> samples;
    if (regions.empty() || most <= 0) return samples;
    size_t current = 0;
    for (size_t p = 1; p < regions.size(); ++p)
        if (g->size[size_t(regions[p])] > g->size[size_t(regions[current])]) current = p;
    std::vector<float> dist(regions.size(), FLT_MAX);
    for (;;) {
        const Segment::Vec4 sample = g->lab[size_t(regions[current])];
        samples.push_back(sample);
        size_t farthest = 0;
        for (size_t p = 0; p < regions.size(); ++p) {
            const float d = std::sqrt(quickDistance2(g->lab[size_t(regions[p])], sample));
            if (d < dist[p]) dist[p] = d;
            if (dist[p] > dist[farthest]) farthest = p;
        }
        if (dist[farthest] < 2.0f || int64_t(samples.size()) >= most) break;
        current = farthest;
    }
    return samples;
}

float QuickSelect::nearest(const Segment::Vec4& v, const std::vector<Segment::Vec4>& samples) {
    float best = FLT_MAX;
    for (const auto& s : samples) best = std::min(best, quickDistance2(v, s));
    return std::sqrt(best);
}

std::optional<QuickSelect::Flags> QuickSelect::grow(const SelectionPtr& old, const std::vector<Point>& stroke,
                                                    double radius, bool subtracting) const {
    const auto seed = seeds(stroke, radius);
    if (!seed) return std::nullopt;
    const Segment::Graph& graph = *g;
    const std::vector<float> cover = coverOf(old);
    const std::vector<float> dist = reachFrom(*seed);

    std::vector<int32_t> seedList, candidates, far;
    int64_t candidateSize = 0, farSize = 0;
    for (int64_t i = 0; i < n; ++i) {
        const size_t s = size_t(i);
        if ((*seed)[s]) {
            seedList.push_back(int32_t(i));
            continue;
        }
        if (subtracting ? cover[s] < 0.5f : cover[s] >= 0.5f) continue;
        candidates.push_back(int32_t(i));
        candidateSize += graph.size[s];
        if (dist[s] >= quickFar) {
            far.push_back(int32_t(i));
            farSize += graph.size[s];
        }
    }
    // Too little lies far from the stroke: the farthest third stands for the background.
    if (!candidates.empty() && farSize < candidateSize / 8) {
        std::vector<int32_t> order = candidates;
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return dist[size_t(a)] > dist[size_t(b)]; });
        order.resize((order.size() + 2) / 3);
        far = std::move(order);
    }
    const std::vector<Segment::Vec4> fore = spread(seedList, 48);
    const std::vector<Segment::Vec4> back = spread(far, 64);
    const std::vector<QuickGroup> foreGroups = quickGroups(fore), backGroups = quickGroups(back);

    // The terminal links of this update, before any flow.
    std::vector<float> links(size_t(n), 0.0f);
    // Regions are independent: each writes only its own entry.
    parallelFor(n, 256, [&](int64_t i) {
        const size_t s = size_t(i);
        if ((*seed)[s]) {
            links[s] = 1000000000.0f;
            return;
        }
        if (subtracting ? cover[s] < 0.05f : cover[s] >= 0.5f) return;
        const Segment::Vec4& v = graph.lab[s];
        const float dF = quickNearest2(v, foreGroups);
        const float dB = back.empty() ? 60.0f : std::sqrt(quickNearest2(v, backGroups));
        const float A = std::clamp((dB + 0.5f) / (std::sqrt(dF) + dB + 1.0f), 0.03f, 0.97f);
        const float b = std::clamp(dist[s] / quickFar, 0.0f, 1.0f);
        const float P = 0.75f - 0.5f * (3.0f - 2.0f * b) * b * b;
        const float weight = 0.5f * float(graph.size[s]);
        const float source = -weight * (std::log(1.0f - A) + std::log(1.0f - P));
        const float sink = -weight * (std::log(A) + std::log(P));
        links[s] = source - sink;
    });

    // A later update of the same stroke starts from the last update's flow: only the
    // terminal links differ, so the flow along the region links is kept and each node's
    // link is charged with what the node sends on through them. The solve then only
    // pushes the difference. That charge is summed from the links, not carried over from
    // the last residual, which loses small flows beside a seed's huge capacity.
    std::shared_ptr<Segment::MaxFlow> flowPtr;
    {
        std::lock_guard<std::mutex> guard(memoLock);
        if (memo.flow && memo.flowOld == old && memo.flowSubtracting == subtracting) {
            flowPtr.swap(memo.flow);
        }
        memo.flow.reset();
    }
    const bool warm = flowPtr != nullptr;
    if (!warm) flowPtr = std::make_shared<Segment::MaxFlow>(*bareFlow);
    Segment::MaxFlow& flow = *flowPtr;
    if (warm) {
        const Segment::MaxFlow& bare = *bareFlow;
        parallelFor(n, 1024, [&](int64_t i) {
            float sent = 0;
            for (int32_t a = flow.nodes[size_t(i)].first; a != -1; a = flow.arc[size_t(a)].next)
                sent += bare.arc[size_t(a)].cap - flow.arc[size_t(a)].cap;
            flow.nodes[size_t(i)].tr = links[size_t(i)] - sent;
        });
    } else {
        for (int64_t i = 0; i < n; ++i) flow.nodes[size_t(i)].tr = links[size_t(i)];
    }
    flow.beforePass = nullptr;
    if (beforeSolve) beforeSolve(flow);
    flow.solve();
    // A half-solved flow is no cut: reading it would take arbitrary regions.
    if (!flow.solved) throw SolveFailed("The selection could not be worked out.");

    // 1 taken, 0 on the source side and not reached yet, 2 never to be taken; the sides are
    // read in parallel, so the walk from the seeds looks at one byte per region.
    Flags taken(size_t(n), 0);
    parallelFor(n, 4096, [&](int64_t i) { taken[size_t(i)] = flow.sourceSide(i) ? 0 : 2; });
    std::vector<int32_t> stack;
    for (int32_t i : seedList) {
        taken[size_t(i)] = 1;
        stack.push_back(i);
    }
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        for (int64_t e = graph.start[size_t(v)]; e < graph.start[size_t(v) + 1]; ++e) {
            const int32_t u = graph.nbr[size_t(e)];
            if (taken[size_t(u)] != 0) continue;
            taken[size_t(u)] = 1;
            stack.push_back(u);
        }
    }
    for (uint8_t& t : taken) t = t == 1 ? 1 : 0;
    {
        std::lock_guard<std::mutex> guard(memoLock);
        memo.flow = std::move(flowPtr);
        memo.flowOld = old;
        memo.flowSubtracting = subtracting;
    }
    return taken;
}

QuickSelect::Canvas QuickSelect::begin(const SelectionPtr& old, bool subtracting) const {
    Canvas canvas;
    SelectionPtr lastOld, lastResult;
    bool lastSubtracting = false;
    {
        std::lock_guard<std::mutex> guard(memoLock);
        lastOld.swap(memo.old);
        lastResult.swap(memo.result);
        canvas.lastTaken.swap(memo.taken);
        lastSubtracting = memo.subtracting;
    }
    canvas.out = std::make_shared<Selection>(W, H, Selection::Unfilled{});
    uint8_t* A = canvas.out->a;
    canvas.again = lastResult && lastOld == old && lastSubtracting == subtracting && lastResult->w == W &&
                   lastResult->h == H && canvas.lastTaken.size() == size_t(n);
    const Selection* base = old.get();
    const uint8_t* before = canvas.again ? lastResult->a : nullptr;
    const auto rowChunks = parallelChunkBounds(H, 16);
    parallelFor(int64_t(rowChunks.size()), 1, [&](int64_t c) {
        const auto [first, last] = rowChunks[size_t(c)];
        if (before) std::memcpy(A + first * W, before + first * W, size_t((last - first) * W));
        else
            for (int64_t y = first; y < last; ++y) quickOldRow(A + y * W, base, y, 0, W);
    });
    return canvas;
}

SelectionPtr QuickSelect::finish(Canvas canvas, const SelectionPtr& old, const Flags& taken,
                                 bool subtracting) const {
    // Taken as a byte mask (0 or 255), so a row's test runs without branches.
    std::vector<uint8_t> tm(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) tm[size_t(i)] = taken[size_t(i)] ? 0xFF : 0;
    const uint16_t* F = full->p;
    const uint8_t* M = mix->p;
    const uint8_t* T = tm.data();
    SelectionPtr out = std::move(canvas.out);
    uint8_t* A = out->a;
    const Selection* base = old.get();

    if (canvas.again) {
        // The same stroke again: only pixels in or beside a region that changed sides can
        // differ from the last result, and they lie in those regions' boxes.
        const Flags& lastTaken = canvas.lastTaken;
        constexpr int64_t tile = 64;
        const int64_t tw = (W + tile - 1) / tile, th = (H + tile - 1) / tile;
        std::vector<uint8_t> dirty(size_t(tw * th), 0);
        for (int64_t i = 0; i < n; ++i) {
            const size_t s = size_t(i);
            if ((taken[s] != 0) == (lastTaken[s] != 0)) continue;
            const int64_t bx0 = std::max<int64_t>(0, fx0[s] - 1), bx1 = std::min(W, fx1[s] + 1);
            const int64_t by0 = std::max<int64_t>(0, fy0[s] - 1), by1 = std::min(H, fy1[s] + 1);
            if (bx0 >= bx1 || by0 >= by1) continue;
            for (int64_t ty = by0 / tile; ty <= (by1 - 1) / tile; ++ty)
                std::memset(dirty.data() + ty * tw + bx0 / tile, 1, size_t((bx1 - 1) / tile - bx0 / tile + 1));
        }
        // Runs of changed tiles along each band of tile rows, painted afresh from the old selection.
        std::vector<std::array<int64_t, 3>> runs;
        for (int64_t ty = 0; ty < th; ++ty)
            for (int64_t tx = 0; tx < tw;) {
                if (!dirty[size_t(ty * tw + tx)]) {
                    ++tx;
                    continue;
                }
                int64_t end = tx + 1;
                while (end < tw && dirty[size_t(ty * tw + end)]) ++end;
                runs.push_back({ty, tx, end});
                tx = end;
            }
        parallelFor(int64_t(runs.size()), 1, [&](int64_t r) {
            const auto [ty, tx0, tx1] = runs[size_t(r)];
            const int64_t first = ty * tile, last = std::min(H, first + tile);
            const int64_t x0 = tx0 * tile, x1 = std::min(W, tx1 * tile);
            for (int64_t y = first; y < last; ++y) quickOldRow(A + y * W, base, y, x0, x1);
            quickPaintRows(A, F, M, T, x0, x1, first, last, W, H, subtracting);
        });
    } else {
        int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
        for (int64_t i = 0; i < n; ++i)
            if (taken[size_t(i)]) {
                left = std::min(left, fx0[size_t(i)]);
                top = std::min(top, fy0[size_t(i)]);
                right = std::max(right, fx1[size_t(i)]);
                bottom = std::max(bottom, fy1[size_t(i)]);
            }
        if (left < right && top < bottom) {
            const int64_t y0 = std::max<int64_t>(0, top - 1), y1 = std::min(H, bottom + 1);
            const int64_t x0 = std::max<int64_t>(0, left - 1), x1 = std::min(W, right + 1);
            const auto chunks = parallelChunkBounds(y1 - y0, 4);
            parallelFor(int64_t(chunks.size()), 1, [&](int64_t c) {
                const auto [first, last] = chunks[size_t(c)];
                quickPaintRows(A, F, M, T, x0, x1, y0 + first, y0 + last, W, H, subtracting);
            });
        }
    }
    std::lock_guard<std::mutex> guard(memoLock);
    memo.old = old;
    memo.subtracting = subtracting;
    memo.taken = taken;
    memo.result = out;
    return out;
}

SelectionPtr QuickSelect::paint(const SelectionPtr& old, const Flags& taken, bool subtracting) const {
    return finish(begin(old, subtracting), old, taken, subtracting);
}

std::optional<SelectionPtr> QuickSelect::stroked(const SelectionPtr& old, const std::vector<Point>& stroke,
                                                 double radius, bool subtracting) const {
    std::optional<Flags> taken;
    Canvas canvas;
    std::exception_ptr cutFailure, canvasFailure;
    // The cut keeps one core busy; the new result is begun on another meanwhile.
    parallelFor(2, 1, [&](int64_t k) {
        try {
            if (k == 0) taken = grow(old, stroke, radius, subtracting);
            else canvas = begin(old, subtracting);
        } catch (...) {
            (k == 0 ? cutFailure : canvasFailure) = std::current_exception();
        }
    });
    if (cutFailure) std::rethrow_exception(cutFailure);
    if (!taken) return std::nullopt;
    if (canvasFailure) std::rethrow_exception(canvasFailure);
    return finish(std::move(canvas), old, *taken, subtracting);
}

SelectionPtr QuickSelect::add(const SelectionPtr& old, const std::vector<Point>& stroke, double radius) const {
    if (n > 0)
        if (auto out = stroked(old, stroke, radius, false)) return *out;
    return old ? old : std::make_shared<Selection>(W, H);
}

SelectionPtr QuickSelect::subtract(const SelectionPtr& old, const std::vector<Point>& stroke, double radius) const {
    if (!old) return nullptr;
    if (n > 0 && !old->isEmpty()) {
        const auto out = stroked(old, stroke, radius, true);
        if (!out) return old;
        return (*out)->isEmpty() ? nullptr : *out;
    }
    return old->isEmpty() ? nullptr : old;
}

} // namespace vintor
