#pragma once

// The content-aware fill benchmarks' input, shared by the benchmark and its peer
// programs: a brick wall (48 x 24 pixel bricks in running bond with mortar
// joints, each brick its own shade, seeded grain, a light gradient), a hole cut
// out of its middle, and how far a fill lands from the wall that was there.

#include "BenchPatterns.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vintor::bench {

constexpr int64_t brickW = 48, brickH = 24, mortar = 4;

// w x h opaque pixels, our words (0xAARRGGBB).
inline std::vector<uint32_t> brickWall(int64_t w, int64_t h, uint32_t seed) {
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y) {
        const int64_t course = y / brickH;
        const int64_t shift = (course & 1) ? brickW / 2 : 0;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t bx = (x + shift) / brickW;
            const bool joint = y % brickH < mortar || (x + shift) % brickW < mortar;
            const uint32_t brick = hashXY(uint32_t(bx) * 7u + seed, uint32_t(course) * 13u + 3u);
            int32_t r, g, b;
            if (joint) {
                r = 178, g = 172, b = 160;
            } else {
                // Reds and browns, each brick a little different.
                const int32_t shade = int32_t(brick % 41) - 20;
                r = 150 + shade + int32_t(brick >> 8 & 15);
                g = 70 + shade / 2 + int32_t(brick >> 12 & 7);
                b = 50 + shade / 3;
            }
            // The light falls off toward the lower right, by up to 24 levels.
            const int32_t light = int32_t(24 - 24 * (x + y) / (w + h));
            const int32_t grain = int32_t(hashXY(uint32_t(x) + seed * 7919u, uint32_t(y)) % 17) - 8;
            auto clamp = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            p[static_cast<std::size_t>(y * w + x)] =
                0xFF000000u | clamp(r + light + grain) << 16 | clamp(g + light + grain) << 8 | clamp(b + light + grain);
        }
    }
    return p;
}

struct BrickHole {
    int64_t x, y, w, h;
};

// The hole: 600 x 400 pixels in the middle of the picture.
inline BrickHole brickHole(int64_t w, int64_t h) {
    const int64_t hw = 600 < w ? 600 : w, hh = 400 < h ? 400 : h;
    return {(w - hw) / 2, (h - hh) / 2, hw, hh};
}

// One byte per pixel, 255 inside the hole.
inline std::vector<uint8_t> brickHoleMask(int64_t w, int64_t h, const BrickHole& hole) {
    std::vector<uint8_t> m(static_cast<std::size_t>(w * h), 0);
    for (int64_t y = hole.y; y < hole.y + hole.h; ++y)
        for (int64_t x = hole.x; x < hole.x + hole.w; ++x) m[static_cast<std::size_t>(y * w + x)] = 255;
    return m;
}

// The mean absolute difference per colour channel inside the hole between a fill
// and the wall (both w pixels wide); channelOf(i, c) gives channel c (0 blue, 1
// green, 2 red) of pixel i of the fill.
template <class Channel>
double brickHoleError(const std::vector<uint32_t>& wall, int64_t w, const BrickHole& hole, Channel&& channelOf) {
    int64_t sum = 0;
    for (int64_t y = hole.y; y < hole.y + hole.h; ++y)
        for (int64_t x = hole.x; x < hole.x + hole.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * w + x);
            for (int c = 0; c < 3; ++c) sum += std::abs(int32_t(wall[i] >> (8 * c) & 0xFF) - int32_t(channelOf(i, c)));
        }
    return double(sum) / double(3 * hole.w * hole.h);
}

} // namespace vintor::bench
