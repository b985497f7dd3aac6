#pragma once

// The displacement field both sides of the Liquify benchmark warp by: smooth
// waves of up to 6 preview pixels over every cell, so no pixel is copied as unmoved.

#include <cmath>
#include <cstdint>
#include <vector>

namespace vintor::bench {

inline void liquifyWaves(int64_t fw, int64_t fh, std::vector<float>& dx, std::vector<float>& dy) {
    dx.assign(size_t(fw * fh), 0.0f);
    dy.assign(size_t(fw * fh), 0.0f);
    for (int64_t j = 0; j < fh; ++j)
        for (int64_t i = 0; i < fw; ++i) {
            const size_t c = size_t(j * fw + i);
            dx[c] = float(4 * std::sin(double(j) * 0.021) + 2 * std::cos(double(i) * 0.013) + 0.25);
            dy[c] = float(3 * std::cos(double(i) * 0.017) - 2.5 * std::sin(double(j) * 0.011) + 0.25);
        }
}

} // namespace vintor::bench
