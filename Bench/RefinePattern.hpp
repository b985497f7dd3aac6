#pragma once

// The rough selection the edge-refinement benchmark and its peer share.

#include "BenchPatterns.hpp"

#include <cstdint>
#include <vector>

namespace vintor::bench {

// An ellipse over the middle of the picture whose edge runs in and out by up to about 6 %
// in 32-pixel blocks, as a quick drag of a selection tool leaves it: 255 inside, 0 outside.
inline std::vector<uint8_t> roughSelection(int64_t w, int64_t h) {
    std::vector<uint8_t> m(static_cast<std::size_t>(w * h));
    const int64_t cx = w / 2, cy = h / 2, rx = w * 3 / 10, ry = h * 3 / 10;
    const int64_t full = (rx * ry) * (rx * ry);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t dx = x - cx, dy = y - cy;
            const int64_t q = dx * dx * ry * ry + dy * dy * rx * rx;
            const int64_t scale = 88 + int64_t(hashXY(uint32_t(x / 32), uint32_t(y / 32)) % 25u);
            m[static_cast<std::size_t>(y * w + x)] = q * 100 < full * scale ? 255 : 0;
        }
    return m;
}

} // namespace vintor::bench
