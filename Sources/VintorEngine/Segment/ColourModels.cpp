/*
 * Fits and evaluates a colour mixture for one side of a masked picture. A fit first labels the
 * selected pixels, either by repeated splitting or by the densest current component, then gathers
 * sums per label and turns them into weights, means and inverse covariances. The density function
 * reads those parameters, both for callers and for the next relabelling, so labels must be
 * complete before the parameters are overwritten. Selection by mask, skip and side is the same in
 * every step, which lets two models share one label buffer.
 */
#include "VintorEngine/Segment/ColourModels.hpp"

#include "VintorEngine/Core/Parallel.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Segment {

namespace {

// Count, the three sums and the six product sums of one cluster.
struct GmmSums {
    double s[10] = {};
    void add(const Gmm::Colour& c) {
        const float r = c[0], g = c[1], b = c[2];
        s[0] += 1;
        s[1] += r;
        s[2] += g;
        s[3] += b;
        // Products in single precision, as the fit has always formed them.
        s[4] += double(r * r);
        s[5] += double(r * g);
        s[6] += double(r * b);
        s[7] += double(g * g);
        s[8] += double(g * b);
        s[9] += double(b * b);
    }
    // Mean and covariance (row-major); s[0] must be at least 1.
    void moments(double m[3], double cov[9]) const {
        // Covariance is the mean of the products minus the product of the means. Reds of 10 and 20
        // give sums 30 and 500, so the mean is 15 and the variance 250 - 225 = 25.
        const double count = s[0];
        for (int i = 0; i < 3; ++i) m[i] = s[1 + i] / count;
        const double rr = s[4] / count - m[0] * m[0], rg = s[5] / count - m[0] * m[1];
        const double rb = s[6] / count - m[0] * m[2], gg = s[7] / count - m[1] * m[1];
        const double gb = s[8] / count - m[1] * m[2], bb = s[9] / count - m[2] * m[2];
        const double c[9] = {rr, rg, rb, rg, gg, gb, rb, gb, bb};
        std::copy(c, c + 9, cov);
    }
};

// (2 pi)^(-3/2)
constexpr double gmmGaussNorm = 0.063493635934241;
// Added to the covariance's diagonal so a flat cluster still has a usable inverse.
constexpr double gmmCovarianceFloor = 4;

bool gmmSelected(const SharedBuffer<bool>& mask, const SharedBuffer<bool>& skip, bool side, int64_t i) {
    return !skip[i] && mask[i] == side;
}

// Labels outside 0 to k-1 are passed over, which covers the -1 that relabelling leaves when no
// component wins.
std::vector<GmmSums> gmmClusterSums(const SharedBuffer<Gmm::Colour>& colours, const SharedBuffer<bool>& mask,
                                 const SharedBuffer<bool>& skip, bool side, const SharedBuffer<int32_t>& labels,
                                 int64_t n, int64_t k) {
    std::vector<GmmSums> sums(static_cast<size_t>(k));
    for (int64_t i = 0; i < n; ++i) {
        if (!gmmSelected(mask, skip, side, i)) continue;
        const int32_t l = labels[i];
        if (l >= 0 && l < k) sums[static_cast<size_t>(l)].add(colours[i]);
    }
    return sums;
}

} // namespace

// The parameter hides the member, hence this->k: the vectors must be sized by the clamped value.
// All weights start at 0, so density returns 0 until a fit has run.
Gmm::Gmm(int64_t k)
    : k(std::max<int64_t>(k, 1)), wt(size_t(this->k)), det(size_t(this->k)), mean(size_t(3 * this->k)),
      inv(size_t(9 * this->k)) {}

double Gmm::density(int64_t j, const Colour& c) const {
    // Written as a negation so a NaN weight is refused too. It also keeps the zero determinant of
    // a never fitted component out of the division below.
    if (!(wt[size_t(j)] > 0)) return 0;
    const double* m = &mean[size_t(3 * j)];
    const double* v = &inv[size_t(9 * j)];
    const double d[3] = {double(c[0]) - m[0], double(c[1]) - m[1], double(c[2]) - m[2]};
    double q = 0;
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) q += d[r] * v[r * 3 + col] * d[col];
    // With determinant 64, the factor at the mean is 0.0635 / 8, or about 0.0079 times the weight.
    return wt[size_t(j)] * std::exp(-0.5 * q) / std::sqrt(det[size_t(j)]) * gmmGaussNorm;
}

bool Gmm::fit(const SharedBuffer<Colour>& colours, const SharedBuffer<bool>& mask, const SharedBuffer<bool>& skip,
              bool side, SharedBuffer<int32_t>& labels, bool initialise) {
    // Buffers of unequal length are read only as far as all of them go.
    const int64_t n = std::min({colours.count, mask.count, skip.count, labels.count});
    if (n <= 0) return false;
    int64_t selected = 0;
    for (int64_t i = 0; i < n; ++i) selected += gmmSelected(mask, skip, side, i) ? 1 : 0;
    if (selected == 0) return false;

    const bool anyWeight = std::any_of(wt.begin(), wt.end(), [](double w) { return w > 0; });
    if (initialise || !anyWeight) {
        split(colours, mask, skip, side, labels, n);
    } else {
        // Each call writes only its own label and reads parameters that stay fixed during the
        // loop, so pixels can be handled in any order.
        parallelFor(n, 4096, [&](int64_t i) {
            if (!gmmSelected(mask, skip, side, i)) return;
            int32_t best = -1;
            // Starting below zero lets a density that underflows to 0 still win, so a far-off
            // colour goes to the first weighted component. Only NaN densities leave the label at
            // -1.
            double bestDensity = -1;
            for (int64_t j = 0; j < k; ++j) {
                if (!(wt[size_t(j)] > 0)) continue;
                const double p = density(j, colours[i]);
                if (p > bestDensity) {
                    bestDensity = p;
                    best = static_cast<int32_t>(j);
                }
            }
            labels[i] = best;
        });
    }

    const auto sums = gmmClusterSums(colours, mask, skip, side, labels, n, k);
    for (int64_t j = 0; j < k; ++j) {
        const GmmSums& s = sums[size_t(j)];
        // An emptied component keeps its old mean and inverse but drops out through its zero
        // weight. Relabelling skips it as well, so it stays out until a fit that splits afresh.
        if (s.s[0] < 1) {
            wt[size_t(j)] = 0;
            continue;
        }
        wt[size_t(j)] = s.s[0] / double(selected);
        double* m = &mean[size_t(3 * j)];
        double c[9];
        s.moments(m, c);
        c[0] += gmmCovarianceFloor;
        c[4] += gmmCovarianceFloor;
        c[8] += gmmCovarianceFloor;
        // Cofactors of the first row: they give the determinant here and return as the first
        // column of the adjugate below.
        const double a0 = c[4] * c[8] - c[5] * c[7];
        const double a3 = c[5] * c[6] - c[3] * c[8];
        const double a6 = c[3] * c[7] - c[4] * c[6];
        const double d = c[0] * a0 + c[1] * a3 + c[2] * a6;
        double* v = &inv[size_t(9 * j)];
        if (!(d > 1e-9)) {
            // Also taken by a determinant that is not a number.
            det[size_t(j)] = 64;
            // A quarter on the diagonal with determinant 64 is what a covariance of 4 times the
            // identity gives, the same as a perfectly flat cluster. The weight and mean already
            // computed stay in use.
            std::fill(v, v + 9, 0.0);
            v[0] = v[4] = v[8] = 0.25;
            continue;
        }
        det[size_t(j)] = d;
        const double adj[9] = {a0, c[2] * c[7] - c[1] * c[8], c[1] * c[5] - c[2] * c[4],
                               a3, c[0] * c[8] - c[2] * c[6], c[2] * c[3] - c[0] * c[5],
                               a6, c[1] * c[6] - c[0] * c[7], c[0] * c[4] - c[1] * c[3]};
        for (int e = 0; e < 9; ++e) v[e] = adj[e] / d;
    }
    return true;
}

// Starts with every selected pixel in cluster 0 and adds one cluster per round by cutting the
// widest one in two. It may stop before k clusters exist; fit then finds the remaining ones empty
// and gives them weight 0.
void Gmm::split(const SharedBuffer<Colour>& colours, const SharedBuffer<bool>& mask, const SharedBuffer<bool>& skip,
                bool side, SharedBuffer<int32_t>& labels, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        if (gmmSelected(mask, skip, side, i)) labels[i] = 0;
    for (int64_t c = 1; c < k; ++c) {
        // Summed again each round, because the previous cut moved pixels between labels.
        const auto sums = gmmClusterSums(colours, mask, skip, side, labels, n, c);
        int64_t chosen = -1;
        double bestSpread = -1;
        double chosenMean[3] = {}, chosenAxis[3] = {};
        for (int64_t j = 0; j < c; ++j) {
            const GmmSums& s = sums[size_t(j)];
            if (s.s[0] < 2) continue;
            double m[3], cov[9];
            s.moments(m, cov);
            // Largest eigenvalue by power iteration.
            double v[3] = {1, 1, 1};
            // Once v has unit length, the length of cov * v approaches the largest eigenvalue and
            // v its axis. A diagonal covariance of 100, 0, 0 gives e = 100 and v = (1, 0, 0) after
            // one step.
            double e = 0;
            for (int it = 0; it < 30; ++it) {
                double w[3];
                for (int r = 0; r < 3; ++r) w[r] = cov[r * 3] * v[0] + cov[r * 3 + 1] * v[1] + cov[r * 3 + 2] * v[2];
                e = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
                if (e < 1e-12) break;
                for (int r = 0; r < 3; ++r) v[r] = w[r] / e;
            }
            if (e > bestSpread) {
                bestSpread = e;
                chosen = j;
                std::copy(m, m + 3, chosenMean);
                std::copy(v, v + 3, chosenAxis);
            }
        }
        // Nothing is left to cut when each cluster is a single pixel or practically one colour.
        if (chosen < 0 || bestSpread < 1e-6) return;
        for (int64_t i = 0; i < n; ++i) {
            if (!gmmSelected(mask, skip, side, i) || labels[i] != chosen) continue;
            const Colour& col = colours[i];
            double along = 0;
            for (int r = 0; r < 3; ++r) along += (double(col[r]) - chosenMean[r]) * chosenAxis[r];
            // Pixels beyond the mean along the axis move to the new cluster; those exactly on it
            // stay. With mean red 20 and axis (1, 0, 0), a red of 30 projects to +10 and moves,
            // while 10 projects to -10 and stays.
            if (along > 0) labels[i] = static_cast<int32_t>(c);
        }
    }
}

} // namespace vintor::Segment
