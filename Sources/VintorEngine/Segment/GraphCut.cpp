/*
 * Cuts an object out of a small picture and tidies object masks. grabCut turns the cells into a
 * graph whose links weaken across colour steps, takes a first mask from the prior through otsu,
 * then alternates between fitting two colour models to the mask and replacing the mask by a
 * minimum cut. The link capacities are built once and restored before each cut, since solving uses
 * them up. clean works on a finished mask and is not called by grabCut.
 */
#include "VintorEngine/Segment/GraphCut.hpp"

#include "VintorEngine/Segment/ColourModels.hpp"
#include "VintorEngine/Segment/MaxFlow.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vintor::Segment {

namespace {

// The header describes progress in fifths, so its wording depends on this count.
constexpr int64_t cutIterations = 5;
constexpr int64_t cutComponents = 5;

float cutDistance2(const Gmm::Colour& p, const Gmm::Colour& q) {
    const float dr = p[0] - q[0], dg = p[1] - q[1], db = p[2] - q[2];
    return dr * dr + dg * dg + db * db;
}

// ln of the model's likelihood of c, floored so an unlikely colour stays finite.
float cutLogLikelihood(const Gmm& model, const Gmm::Colour& c) {
    // A density of 0 gives about -690.8 instead of minus infinity. The floor comes first in
    // std::max so that a NaN sum also yields the floor.
    double sum = 0;
    for (int64_t j = 0; j < model.k; ++j) sum += model.density(j, c);
    return float(std::log(std::max(1e-300, sum)));
}

// The solver polls a shared token; this one borrows the caller's without owning it.
std::shared_ptr<CancelToken> cutBorrowedToken(const CancelToken& cancel) {
    // Shares ownership with an empty pointer, so nothing is deleted when the last copy goes. The
    // caller's token must therefore outlive the solve.
    return std::shared_ptr<CancelToken>(std::shared_ptr<CancelToken>(), const_cast<CancelToken*>(&cancel));
}

} // namespace

// Graph cut

std::shared_ptr<SharedBuffer<bool>> grabCut(const Small& small, const SharedBuffer<float>& prior,
                                            const CancelToken& cancel, const Progress& progress) {
    const int64_t w = small.w, h = small.h, n = w * h;
    const Vec4* rgb = small.rgb->p;
    SharedBuffer<Gmm::Colour> colours(n, Gmm::Colour{});
    SharedBuffer<bool> transparent(n, false);
    auto mask = std::make_shared<SharedBuffer<bool>>(n, false);
    SharedBuffer<int32_t> labels(n, 0);
    SharedBuffer<float> foreCost(n, 0.0f), backCost(n, 0.0f);

    for (int64_t i = 0; i < n; ++i) {
        const float a = rgb[i][3];
        transparent[i] = a < 0.5f;
        // Dividing by alpha undoes premultiplication: 0.25 at alpha 0.5 becomes 127.5. Cells with
        // alpha between 0 and 0.5 count as transparent yet still get a colour, because the links
        // to them use it; at alpha 0 the colour stays black.
        if (a > 0) colours[i] = {rgb[i][0] * 255.0f / a, rgb[i][1] * 255.0f / a, rgb[i][2] * 255.0f / a};
    }

    // Contrast: the mean squared colour step between 4-neighbours sets how fast edges weaken.
    double sum = 0;
    int64_t pairs = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            // Looking only right and down counts each pair once.
            if (x + 1 < w) {
                sum += cutDistance2(colours[i], colours[i + 1]);
                ++pairs;
            }
            if (y + 1 < h) {
                sum += cutDistance2(colours[i], colours[i + w]);
                ++pairs;
            }
        }
    // One over twice the mean squared step. A mean of 200 gives 0.0025, so a link across an
    // average step keeps exp(-0.5), about 0.61 of its scale. In a picture of one colour beta is 0
    // and each link keeps its full scale.
    const float beta = pairs > 0 && sum > 0 ? float(double(pairs) / (2 * sum)) : 0.0f;

    // A cell adds at most four links (right, down and two diagonals), so 4 * n edges never make
    // the arc array grow.
    MaxFlow flow(n, 4 * n);
    auto link = [&](int64_t i, int64_t j, float scale) {
        const float c = scale * std::exp(-beta * cutDistance2(colours[i], colours[j]));
        flow.addEdge(i, j, c, c);
    };
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = y * w + x;
            if (x + 1 < w) link(i, i + 1, 50.0f);
            if (y + 1 < h) link(i, i + w, 50.0f);
            // Diagonal neighbours lie farther apart by the square root of 2, hence 50 / 1.41421.
            if (y + 1 < h && x + 1 < w) link(i, i + w + 1, 35.355339f);
            if (y + 1 < h && x > 0) link(i, i + w - 1, 35.355339f);
        }
        if (y % 32 == 0) cancel.check();
    }
    // Every iteration starts again from the bare graph.
    std::vector<float> bare(size_t(flow.arcs));
    for (int64_t e = 0; e < flow.arcs; ++e) bare[size_t(e)] = flow.arc[size_t(e)].cap;
    flow.saved = std::move(bare);
    flow.savedCount = flow.arcs;

    if (n == 0) return nullptr;
    // Transparent cells take no part in the threshold and can't enter the first mask, whatever
    // their prior.
    const float threshold = otsu(prior, transparent, n);
    int64_t fore = 0;
    for (int64_t i = 0; i < n; ++i) {
        (*mask)[i] = !transparent[i] && prior[i] >= threshold;
        fore += (*mask)[i] ? 1 : 0;
    }
    if (fore == 0) return nullptr;

    Gmm foreModel(cutComponents), backModel(cutComponents);
    const auto token = cutBorrowedToken(cancel);
    for (int64_t t = 0; t < cutIterations; ++t) {
        cancel.check();
        // The first round splits afresh; later rounds relabel from the previous round's
        // parameters. A side without cells can't be modelled, so the mask is returned as it
        // stands, for instance when the first mask covers every cell.
        if (!foreModel.fit(colours, *mask, transparent, true, labels, t == 0)) return mask;
        if (!backModel.fit(colours, *mask, transparent, false, labels, t == 0)) return mask;

        const int64_t restored = std::min(flow.arcs, flow.savedCount);
        for (int64_t e = 0; e < restored; ++e) flow.arc[size_t(e)].cap = (*flow.saved)[size_t(e)];
        // Solving leaves leftovers in tr, and the transparent cells below subtract from it, so it
        // has to start from 0.
        for (auto& node : flow.nodes) node.tr = 0;

        cancel.check();
        par(h, cancel, 8, [&](int64_t y) {
            for (int64_t i = y * w; i < (y + 1) * w; ++i) {
                if (transparent[i]) continue;
                // Squeezes the prior into 0.04 to 0.96 so neither logarithm is infinite. A prior
                // of 1 adds about 0.06 to the foreground cost and 4.83 to the background cost.
                const float p = 0.92f * prior[i] + 0.04f;
                foreCost[i] = -1.5f * std::log(p) - cutLogLikelihood(foreModel, colours[i]);
                backCost[i] = -1.5f * std::log(1.0f - p) - cutLogLikelihood(backModel, colours[i]);
            }
        });
        for (int64_t i = 0; i < n; ++i) {
            // A positive tr ties a cell to the source, the object side. Only the difference of the
            // two costs affects the cut. The eight links of a cell carry at most about 341
            // together, so 1e9 holds transparent cells in the background.
            if (transparent[i]) flow.nodes[size_t(i)].tr -= 1e9f;
            else flow.nodes[size_t(i)].tr = backCost[i] - foreCost[i];
        }

        flow.solve(token);

        int64_t changed = 0;
        fore = 0;
        for (int64_t i = 0; i < n; ++i) {
            const bool inside = flow.sourceSide(i);
            changed += inside != (*mask)[i] ? 1 : 0;
            fore += inside ? 1 : 0;
            (*mask)[i] = inside;
        }
        if (progress) progress(double(t + 1) / double(cutIterations));
        if (fore == 0) return nullptr;
        // Integer division: 10000 cells stop once fewer than 5 changed, while below 2000 cells the
        // limit is 0 and the rounds run to the end.
        if (changed < n / 2000) return mask;
    }
    return mask;
}

// Tries each boundary between 64 bins and keeps the one with the largest product of both counts
// and the squared gap between their means. Equal peaks in bins 20 and 50 score the same for every
// boundary from 21 to 50; the strict comparison keeps the first, giving 21 / 64, or about 0.33.
float otsu(const SharedBuffer<float>& prior, const SharedBuffer<bool>& transparent, int64_t n) {
    std::array<int64_t, 64> histogram{};
    int64_t total = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (transparent[i]) continue;
        const float v = prior[i] * 64.0f;
        // NaN fails the first test and lands in bin 0.
        histogram[size_t(!(v >= 0.0f) ? 0 : v >= 63.0f ? 63 : int(v))] += 1;
        ++total;
    }
    if (total == 0) return 0.5f;
    double all = 0;
    for (size_t b = 0; b < 64; ++b) all += double(b) * double(histogram[b]);
    // Stays at 32, a threshold of 0.5, when all cells share one bin and no boundary has cells on
    // both sides.
    int64_t best = 32, w0 = 0;
    double bestScore = -1, m0 = 0;
    for (int64_t t = 1; t < 64; ++t) {
        w0 += histogram[size_t(t - 1)];
        m0 += double(t - 1) * double(histogram[size_t(t - 1)]);
        const int64_t w1 = total - w0;
        if (w0 == 0 || w1 == 0) continue;
        const double gap = m0 / double(w0) - (all - m0) / double(w1);
        const double score = double(w0) * double(w1) * gap * gap;
        if (score > bestScore) {
            bestScore = score;
            best = t;
        }
    }
    return std::clamp(float(best) / 64.0f, 0.2f, 0.7f);
}

// Cleaning

namespace {

// Numbers the cells whose mask value is want in connected components (first cell in
// row-major order first); -1 elsewhere. Gives each component's cells in search order.
std::vector<std::vector<int64_t>> cleanComponents(const SharedBuffer<bool>& mask, bool want, int64_t w, int64_t h,
                                                  bool diagonals) {
    const int64_t n = w * h;
    std::vector<int32_t> label(size_t(n), -1);
    std::vector<std::vector<int64_t>> components;
    for (int64_t start = 0; start < n; ++start) {
        if (mask[start] != want || label[size_t(start)] >= 0) continue;
        const auto id = int32_t(components.size());
        std::vector<int64_t> cells{start};
        label[size_t(start)] = id;
        // The list doubles as the breadth-first queue. It is read by index because push_back may
        // move its storage.
        for (size_t k = 0; k < cells.size(); ++k) {
            const int64_t x = cells[k] % w, y = cells[k] / w;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || (!diagonals && dx != 0 && dy != 0)) continue;
                    const int64_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int64_t j = ny * w + nx;
                    if (mask[j] != want || label[size_t(j)] >= 0) continue;
                    // Marked when queued, not when visited, so a cell with several neighbours in
                    // the component enters only once.
                    label[size_t(j)] = id;
                    cells.push_back(j);
                }
        }
        components.push_back(std::move(cells));
    }
    return components;
}

} // namespace

// Object cells connect across corners but holes do not, so a hole cannot leak out between two
// cells that touch diagonally.
bool clean(SharedBuffer<bool>& mask, const SharedBuffer<float>& prior, int64_t w, int64_t h) {
    const int64_t n = w * h;
    const auto parts = cleanComponents(mask, true, w, h, true);
    if (parts.empty()) return false;
    std::vector<double> mean(parts.size(), 0);
    size_t main = 0;
    double mainScore = -1;
    for (size_t c = 0; c < parts.size(); ++c) {
        double sum = 0;
        for (int64_t i : parts[c]) sum += prior[i];
        mean[c] = sum / double(parts[c].size());
        // Size times mean favours large and likely parts: 100 cells at 0.9 score 90 and beat 120
        // cells at 0.5, which score 60.
        const double score = double(parts[c].size()) * mean[c];
        if (score > mainScore) {
            mainScore = score;
            main = c;
        }
    }
    // In a mask of 10000 cells with a main part of 1000, other parts need max(20, 120) = 120 cells
    // to stay.
    const double leastSize = std::max(0.002 * double(n), 0.12 * double(parts[main].size()));
    const double leastMean = 0.6 * mean[main];
    // The parts hold their own cell indices, so the mask can be wiped and rebuilt from those that
    // stay. A false result further down leaves this rebuilt mask in place.
    std::fill(mask.begin(), mask.end(), false);
    int64_t kept = 0;
    for (size_t c = 0; c < parts.size(); ++c) {
        if (c != main && (double(parts[c].size()) < leastSize || mean[c] < leastMean)) continue;
        for (int64_t i : parts[c]) mask[i] = true;
        kept += int64_t(parts[c].size());
    }
    if (double(kept) < 0.003 * double(n) || double(kept) > 0.97 * double(n)) return false;

    // Pin holes close; anything open to the border stays background.
    for (const auto& hole : cleanComponents(mask, false, w, h, false)) {
        // In 10000 cells, holes of fewer than 15 qualify. Dropped parts are background by now and
        // count as hole cells too.
        if (double(hole.size()) >= 0.0015 * double(n)) continue;
        const bool border = std::any_of(hole.begin(), hole.end(), [&](int64_t i) {
            const int64_t x = i % w, y = i / w;
            return x == 0 || y == 0 || x == w - 1 || y == h - 1;
        });
        if (!border)
            for (int64_t i : hole) mask[i] = true;
    }
    return true;
}

} // namespace vintor::Segment
