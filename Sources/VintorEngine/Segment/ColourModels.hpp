#pragma once

// Gaussian mixtures of colours with full 3 x 3 covariances, fitted by hard
// assignment and started by splitting the widest cluster along its main axis.

#include "VintorEngine/Core/Allocation.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace vintor::Segment {

class Gmm final {
public:
    using Colour = std::array<float, 3>;  // straight colour, 0-255

    explicit Gmm(int64_t k);

    // Fits the model to the pixels i with skip[i] false and mask[i] == side.
    // labels is shared with the other side's model: only this side's entries
    // are read and written. Returns false, the model untouched, when there are
    // no such pixels. Without initialise, labels come from the current
    // parameters; a model with no component of positive weight is started
    // afresh instead, since it could label nothing.
    bool fit(const SharedBuffer<Colour>& colours, const SharedBuffer<bool>& mask, const SharedBuffer<bool>& skip,
             bool side, SharedBuffer<int32_t>& labels, bool initialise);

    // wt_j * N(c; mean_j, cov_j); 0 for a component that takes no part.
    double density(int64_t j, const Colour& c) const;

    int64_t k;
    std::vector<double> wt;    // 0: the component takes no part
    std::vector<double> det;   // of the regularised covariance
    std::vector<double> mean;  // 3 per component
    std::vector<double> inv;   // 9 per component, row-major

private:
    void split(const SharedBuffer<Colour>& colours, const SharedBuffer<bool>& mask, const SharedBuffer<bool>& skip,
               bool side, SharedBuffer<int32_t>& labels, int64_t n);
};

} // namespace vintor::Segment
