#pragma once

// The selection the path-tracing benchmark and its peer share.

#include "BenchPatterns.hpp"

#include <cstdint>
#include <vector>

namespace vintor::bench {

// 100 x 50 blobs, one a cell: each an ellipse of its own size and place with a hole of its
// own, their edges running in and out in 4-pixel blocks as a magic wand leaves them; 255
// inside, a faint rim (below half) around them, 0 elsewhere.
inline std::vector<uint8_t> blobSelection(int64_t w, int64_t h) {
    std::vector<uint8_t> m(static_cast<std::size_t>(w * h));
    const int64_t cellW = w / 100, cellH = h / 50;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t i = x / cellW, j = y / cellH;
            if (i >= 100 || j >= 50) continue;
            const uint32_t seed = hashXY(uint32_t(i), uint32_t(j) + 7919u);
            const int64_t rx = cellW * (25 + int64_t(seed % 14)) / 100;
            const int64_t ry = cellH * (25 + int64_t((seed >> 4) % 14)) / 100;
            const int64_t cx = i * cellW + cellW / 2 + int64_t((seed >> 8) % 13) - 6;
            const int64_t cy = j * cellH + cellH / 2 + int64_t((seed >> 12) % 17) - 8;
            const int64_t hx = rx * (30 + int64_t((seed >> 16) % 21)) / 100;
            const int64_t hy = ry * (30 + int64_t((seed >> 21) % 21)) / 100;
            const int64_t hcx = cx + int64_t((seed >> 26) % 7) - 3, hcy = cy + int64_t((seed >> 29) % 7) - 3;
            const int64_t scale = 88 + int64_t(hashXY(uint32_t(x / 4), uint32_t(y / 4)) % 13u);
            const int64_t dx = x - cx, dy = y - cy;
            const int64_t q = (dx * dx * ry * ry + dy * dy * rx * rx) * 100;
            const int64_t full = rx * rx * ry * ry;
            const int64_t hdx = x - hcx, hdy = y - hcy;
            const bool inHole = (hdx * hdx * hy * hy + hdy * hdy * hx * hx) * 100 < hx * hx * hy * hy * scale;
            uint8_t level = 0;
            if (q < full * scale && !inHole)
                level = 255;
            else if (q < full * (scale + 12) && !inHole)
                level = uint8_t(hashXY(uint32_t(x), uint32_t(y)) % 128u);
            m[static_cast<std::size_t>(y * w + x)] = level;
        }
    return m;
}

} // namespace vintor::bench
