#pragma once

// The inputs of the seamless-blend benchmark, shared with its peer: two different
// photo-like pictures and a disc mask in the middle. Integer arithmetic only.

#include "BenchPatterns.hpp"

#include <cstdint>
#include <vector>

namespace vintor::bench {

// The picture the paste goes into, and the one it comes from.
inline std::vector<uint32_t> blendUnder(int64_t w, int64_t h) { return photoPicture(w, h, 1); }
inline std::vector<uint32_t> blendCopied(int64_t w, int64_t h) { return photoPicture(w, h, 7); }

// 255 inside a disc of the given diameter centred on the picture, 0 elsewhere; its
// bounding box is centred on (w / 2, h / 2) when w, h and the diameter are even.
inline std::vector<uint8_t> blendDisc(int64_t w, int64_t h, int64_t diameter) {
    std::vector<uint8_t> mask(static_cast<std::size_t>(w * h), 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const int64_t dx = 2 * x + 1 - w, dy = 2 * y + 1 - h;
            if (dx * dx + dy * dy <= diameter * diameter) mask[static_cast<std::size_t>(y * w + x)] = 255;
        }
    return mask;
}

} // namespace vintor::bench
