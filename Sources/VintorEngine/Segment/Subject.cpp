/*
 * Finds what stands out in a picture without a hint and returns it as a soft selection. subject
 * reduces the picture, gives up early if varied sees too little in it, splits it into superpixels
 * and scores each by saliency. The scores, spread back over the cells, become the prior of a graph
 * cut, whose mask is scaled up and refined against the full picture. saliency works on the region
 * graph alone, in stages that each need the previous one complete: edge weights, geodesic
 * distances, background likelihood, contrast, then smoothing.
 */
#include "VintorEngine/Segment/Subject.hpp"

#include "VintorEngine/Segment/GraphCut.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor::Segment {

namespace {

float salientDistance(const Graph& g, int64_t a, int64_t b) {
    return std::sqrt(distanceSquared(g.lab[size_t(a)], g.lab[size_t(b)]));
}

// Progress p of a stage reported as from + span * p; nothing when there is no listener.
Progress subjectBand(const Progress& progress, double from, double span) {
    // The returned callback holds the caller's progress by reference and must not outlive it. With
    // from 0.2 and span 0.4, a stage at 0.5 reports 0.4.
    if (!progress) return nullptr;
    return [&progress, from, span](double p) { progress(from + span * p); };
}

} // namespace

// Variety

bool varied(const Small& small) {
    const int64_t n = small.w * small.h;
    if (n == 0) return false;
    int64_t visible = 0;
    double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (int64_t i = 0; i < n; ++i) {
        // Mostly transparent cells carry no dependable colour, so they count towards neither the
        // variance nor the visible total.
        if ((*small.rgb)[i][3] < 0.5f) continue;
        ++visible;
        for (size_t l = 0; l < 3; ++l) {
            const double v = (*small.lab)[i][l];
            sum[l] += v;
            squares[l] += v * v;
        }
    }
    // Of 10000 cells, fewer than 100 visible ones are too few. From there up to 9700 the picture
    // passes by its outline, and above that the colours decide. At least 8 visible cells also keep
    // the divisions below sound.
    if (double(visible) < std::max(8.0, 0.01 * double(n))) return false;
    // Some of the picture is clear: the outline alone is worth cutting.
    if (double(visible) < 0.97 * double(n)) return true;
    double variance = 0;
    for (size_t l = 0; l < 3; ++l) {
        const double mean = sum[l] / double(visible);
        variance += squares[l] / double(visible) - mean * mean;
    }
    // The variances of the three lab channels are added. Lightness split evenly between 50 and 54
    // gives exactly 4 and fails; between 49 and 54 it gives 6.25 and passes.
    return variance > 4;
}

// One region per 280 cells, from 8 to 900: 512 x 384 cells give 196608 / 280 = 702. The two
// branches meet at 2240 cells, where the division gives 8 as well.
int64_t subjectRegions(int64_t cells) { return cells < 2240 ? 8 : std::min<int64_t>(cells / 280, 900); }

// Saliency

std::optional<std::vector<float>> saliency(const Graph& g, int64_t w, int64_t h, const CancelToken& cancel) {
    const int64_t n = g.n;
    if (n < 3) return std::nullopt;
    const size_t entries = g.nbr.size();
    std::vector<float> geodesic(entries), smoothness(entries);
    for (int64_t v = 0; v < n; ++v)
        for (int64_t e = g.start[size_t(v)]; e < g.start[size_t(v) + 1]; ++e) {
            const float d = salientDistance(g, v, g.nbr[size_t(e)]);
            // Lab steps up to 3 cost nothing, so a path through a slow gradient stays short. At d
            // = 10 the cost is 7 and the smoothness about 0.61 + 0.1; the added 0.1 keeps even
            // very unlike neighbours slightly tied.
            geodesic[size_t(e)] = std::max(0.0f, d - 3.0f);
            smoothness[size_t(e)] = std::exp(-d * d / 200.0f) + 0.1f;
        }

    // Geodesic distances between all regions, one Dijkstra search per source.
    constexpr float far = std::numeric_limits<float>::max();
    // One row per source region, n * n floats in all, so 900 regions take about 3.2 MB. Each
    // parallel search writes only its own row.
    std::vector<float> D(size_t(n * n), far);
    par(n, cancel, 1, [&](int64_t s) {
        float* row = D.data() + s * n;
        row[s] = 0;
        Heap heap;
        heap.push(s, 0);
        while (auto top = heap.pop()) {
            const auto [v, delta] = *top;
            // A region is pushed again whenever a shorter path turns up, and its older entries
            // stay in the heap. An entry longer than the recorded distance is such a leftover.
            if (delta > row[v]) continue;
            for (int64_t e = g.start[size_t(v)]; e < g.start[size_t(v) + 1]; ++e) {
                const int32_t u = g.nbr[size_t(e)];
                const float through = delta + geodesic[size_t(e)];
                if (through < row[u]) {
                    row[u] = through;
                    heap.push(u, through);
                }
            }
        }
    });

    // Border regions: background unless they look nothing like the sides they miss.
    int64_t E[4] = {0, 0, 0, 0};
    for (int64_t j = 0; j < n; ++j)
        for (size_t k = 0; k < 4; ++k) E[k] += g.side[size_t(4 * j) + k];
    std::vector<float> border(size_t(n), 0.0f);
    auto touching = [&](int64_t j) {
        int64_t T = 0;
        for (size_t k = 0; k < 4; ++k) T += g.side[size_t(4 * j) + k];
        return T;
    };
    int64_t H = 0, accepted = 0;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t T = touching(j);
        if (T <= 0) continue;
        H += T;
        int64_t B = 0;
        double I = 0;
        for (size_t k = 0; k < 4; ++k) {
            if (g.side[size_t(4 * j) + k] != 0) continue;
            // Only sides that region j does not touch are compared. I / B becomes its mean
            // likeness to them, weighted by the cells each region has there.
            B += E[k];
            for (int64_t l = 0; l < n; ++l) {
                const int64_t c = g.side[size_t(4 * l) + k];
                if (c == 0) continue;
                const float d = salientDistance(g, j, l);
                I += double(std::exp(-d * d / 288.0f)) * double(c);
            }
        }
        // A region unlike the other sides is probably the subject running off the picture. A
        // uniform lab distance of 24 gives exp(-2) = 0.135 and counts as background, while 30
        // gives about 0.044 and does not. With B at 0 there is nothing to compare, and the region
        // counts.
        if (B == 0 || I / double(B) >= 0.08) {
            border[size_t(j)] = float(T);
            accepted += T;
        }
    }
    if (H == 0) return std::nullopt;
    // If less than a quarter of the border length passes, the test has told little, and every
    // border region counts as background again.
    if (double(accepted) < 0.25 * double(H))
        for (int64_t j = 0; j < n; ++j) border[size_t(j)] = float(touching(j));

    // Mean region area and its square root, used as units so that the scores don't depend on the
    // size of the working image.
    const float A = float(w * h) / float(n), S = std::sqrt(float(w * h) / float(n));
    std::vector<float> bg(static_cast<size_t>(n)), ctr(static_cast<size_t>(n));
    par(n, cancel, 1, [&](int64_t a) {
        const float* row = D.data() + a * n;
        double Lb = 0, Ar = 0;
        for (int64_t i = 0; i < n; ++i) {
            // Regions that no path reached keep the largest float; its square overflows to
            // infinity and the weight becomes 0.
            const float gi = std::exp(-row[i] * row[i] / 200.0f);
            if (border[size_t(i)] > 0) Lb += double(border[size_t(i)] * gi / S);
            Ar += double(gi * float(g.size[size_t(i)]) / A);
        }
        // Border length reached over the root of the area reached: high for background that
        // spreads along the border, low for an enclosed object. A connectivity of 1 makes bg about
        // 0.39, and 2 about 0.86.
        const double connectivity = Lb / std::sqrt(std::max(1e-9, Ar));
        bg[size_t(a)] = float(1 - std::exp(-0.5 * connectivity * connectivity));
    });
    // Contrast counts mainly against regions that are likely background, large and near, so this
    // pass has to wait until bg is filled for all regions.
    par(n, cancel, 1, [&](int64_t s) {
        double sum = 0;
        for (int64_t i = 0; i < n; ++i) {
            if (i == s) continue;
            const float dx = g.cx[size_t(i)] / float(w) - g.cx[size_t(s)] / float(w);
            const float dy = g.cy[size_t(i)] / float(h) - g.cy[size_t(s)] / float(h);
            sum += double(float(g.size[size_t(i)]) / A * bg[size_t(i)] * std::exp(-8.0f * (dx * dx + dy * dy)) *
                          salientDistance(g, s, i));
        }
        ctr[size_t(s)] = float(sum);
    });
    const float M = std::max(0.0f, *std::max_element(ctr.begin(), ctr.end()));
    if (M <= 1e-6f) return std::nullopt;
    for (float& c : ctr) c /= M;

    // Gauss-Seidel sweeps: each region takes the values its neighbours have so far.
    std::vector<float> s = ctr;
    for (int sweep = 0; sweep < 300; ++sweep)
        for (int64_t v = 0; v < n; ++v) {
            // The update is a weighted mean: ctr pulls towards 1, bg towards 0 and each neighbour
            // towards its own value. With ctr and bg both 0.5 and one neighbour at 0 of weight 1,
            // the result is 0.5 / 2 = 0.25. Values are replaced in place, so the sweep can't
            // simply be split over threads.
            float top = ctr[size_t(v)], bottom = bg[size_t(v)] + ctr[size_t(v)];
            for (int64_t e = g.start[size_t(v)]; e < g.start[size_t(v) + 1]; ++e) {
                top += smoothness[size_t(e)] * s[size_t(g.nbr[size_t(e)])];
                bottom += smoothness[size_t(e)];
            }
            s[size_t(v)] = bottom > 0 ? top / bottom : 0.0f;
        }
    const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
    // Both are copied out first because lo and hi point into s, which the loop below rewrites.
    const float low = *lo, range = *hi - *lo;
    if (range < 0.001f) return std::nullopt;
    for (float& v : s) v = (v - low) / range;
    return s;
}

// Upsampling

std::shared_ptr<SharedBuffer<uint8_t>> upsample(const SharedBuffer<bool>& mask, int64_t sw, int64_t sh, int64_t W,
                                                int64_t H, const CancelToken& cancel) {
    auto out = std::make_shared<SharedBuffer<uint8_t>>(W * H, uint8_t(0));
    if (W < 1 || H < 1 || sw < 1 || sh < 1) {
        cancel.check();
        return out;
    }
    const float fx = float(sw) / float(W), fy = float(sh) / float(H);
    struct Tap {
        int64_t i0, i1;
        float t;
    };
    auto tap = [](int64_t i, float f, int64_t size) {
        // Pixel centres are matched to cell centres. Scaling 2 cells to 4 pixels puts them at 0,
        // 0.25, 0.75 and 1 after clamping, so a mask of off, on becomes 0, 64, 191, 255. The clamp
        // keeps both taps inside the mask at the edges.
        const float v = std::clamp((float(i) + 0.5f) * f - 0.5f, 0.0f, float(size - 1));
        const auto i0 = int64_t(v);
        return Tap{i0, std::min(i0 + 1, size - 1), v - float(i0)};
    };
    std::vector<Tap> columns(static_cast<size_t>(W));
    for (int64_t x = 0; x < W; ++x) columns[size_t(x)] = tap(x, fx, sw);
    par(H, cancel, 8, [&](int64_t y) {
        const Tap r = tap(y, fy, sh);
        const bool* top = mask.p + r.i0 * sw;
        const bool* bottom = mask.p + r.i1 * sw;
        uint8_t* row = out->p + y * W;
        for (int64_t x = 0; x < W; ++x) {
            const Tap& c = columns[size_t(x)];
            const float m00 = top[c.i0] ? 1.0f : 0.0f, m10 = top[c.i1] ? 1.0f : 0.0f;
            const float m01 = bottom[c.i0] ? 1.0f : 0.0f, m11 = bottom[c.i1] ? 1.0f : 0.0f;
            const float t = ((c.t * m11 + (1 - c.t) * m01) * r.t + (c.t * m10 + (1 - c.t) * m00) * (1 - r.t)) * 255.0f;
            row[x] = t <= 0 ? 0 : t >= 255 ? 255 : uint8_t(int(t + 0.5f));
        }
    });
    return out;
}

// The subject

SelectionPtr subject(const Bitmap32& picture, const CancelToken& cancel, const Progress& progress) {
    cancel.check();
    const int64_t W = picture.w, H = picture.h;
    if (W < 1 || H < 1) return nullptr;
    auto report = [&](double p) {
        if (progress) progress(p);
    };
    report(0);
    const auto small = reduce(picture, 512, cancel);
    const int64_t w = small->w, h = small->h;
    if (w * h <= 15 || !varied(*small)) return nullptr;

    auto [labels, n] = slic(*small->lab, w, h, subjectRegions(w * h), 10, 10, cancel,
                            std::numeric_limits<int64_t>::max());
    const auto graph = buildGraph(*labels, n, *small);
    report(0.1);
    const auto salient = saliency(*graph, w, h, cancel);
    if (!salient) return nullptr;
    report(0.2);

    SharedBuffer<float> prior(w * h, 0.0f);
    // Each label indexes the scores directly, so labels must run from 0 to n - 1. All cells of a
    // superpixel get the same prior.
    for (int64_t i = 0; i < w * h; ++i) prior[i] = (*salient)[size_t((*labels)[i])];
    const auto mask = grabCut(*small, prior, cancel, subjectBand(progress, 0.2, 0.4));
    if (!mask || !clean(*mask, prior, w, h)) return nullptr;
    report(0.6);

    const auto soft = upsample(*mask, w, h, W, H, cancel);
    auto out = std::make_shared<Selection>(W, H);
    // As with the mask itself, the width of the refined band follows the cell size in picture
    // pixels.
    refineCore(picture, soft->p, std::max(small->kx, small->ky) * 1.25 + 2, 0.5, true, cancel,
               subjectBand(progress, 0.6, 0.4), out->a);
    report(1);
    return out->isEmpty() ? nullptr : out;
}

} // namespace vintor::Segment
