#pragma once

// A photo-like scene for content-aware fill and the numbers that say whether a
// fill shows: shared by the fill tests, the benchmark and its peer, so every side
// works on the same bytes and measures them the same way.
//
// The scene: a soft sky with faint clouds over an uneven treeline, foliage below
// (fine leaves in light and dark clumps), and a plain grey wall with a hard
// edge standing in the right fifth. The picture is made with integer arithmetic only.

#include "BenchPatterns.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintor::bench {

namespace fillscene {

// Value noise: levels 0...span on a lattice of cell pixels, blended bilinearly.
inline int32_t valueNoise(int64_t x, int64_t y, int64_t cell, int32_t span, uint32_t salt) {
    const int64_t i = x / cell, j = y / cell;
    const int64_t fx = x % cell, fy = y % cell;
    auto knot = [&](int64_t a, int64_t b) { return int64_t(hashXY(uint32_t(a) ^ salt, uint32_t(b) + salt) % uint32_t(span + 1)); };
    const int64_t top = knot(i, j) * (cell - fx) + knot(i + 1, j) * fx;
    const int64_t bottom = knot(i, j + 1) * (cell - fx) + knot(i + 1, j + 1) * fx;
    return int32_t((top * (cell - fy) + bottom * fy) / (cell * cell));
}

inline uint32_t clampLevel(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

} // namespace fillscene

// The row where the sky meets the trees at column x of a w x h scene.
inline int64_t fillSceneHorizon(int64_t x, int64_t h, uint32_t seed) {
    using fillscene::valueNoise;
    return h * 9 / 20 + valueNoise(x, 0, 97, 48, seed * 31u + 1u) - 24 + valueNoise(x, 0, 13, 10, seed * 31u + 2u) - 5;
}

// The first column of the wall.
inline int64_t fillSceneWall(int64_t w) { return w * 4 / 5; }

// w x h opaque pixels, our words (0xAARRGGBB).
inline std::vector<uint32_t> fillScene(int64_t w, int64_t h, uint32_t seed) {
    using fillscene::clampLevel;
    using fillscene::valueNoise;
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h));
    std::vector<int64_t> horizon(static_cast<std::size_t>(w));
    for (int64_t x = 0; x < w; ++x) horizon[static_cast<std::size_t>(x)] = fillSceneHorizon(x, h, seed);
    const int64_t wall = fillSceneWall(w), wallTop = h * 3 / 10;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t grain = hashXY(uint32_t(x) + seed * 7919u, uint32_t(y) ^ (seed * 104729u));
            const int32_t g2 = int32_t(grain % 5) - 2;
            int32_t r, g, b;
            if (x >= wall && y >= wallTop) {
                // Plain painted wall, a little darker toward its foot, with its own grain.
                const int32_t fade = int32_t(20 * (y - wallTop) / (h - wallTop));
                r = 158 - fade, g = 150 - fade, b = 140 - fade;
                const int32_t n = int32_t(grain >> 8 & 7) - 3;
                r += n, g += n, b += n;
            } else if (y < horizon[static_cast<std::size_t>(x)]) {
                // Sky: light toward the horizon, faint broad clouds, sensor grain.
                const int32_t t = int32_t(256 * y / (h / 2));
                const int32_t cloud = valueNoise(x, y, 160, 18, seed * 13u + 5u) + valueNoise(x, y, 43, 6, seed * 13u + 6u);
                r = 92 + 100 * t / 256 + cloud, g = 146 + 72 * t / 256 + cloud, b = 212 + 30 * t / 256 + cloud / 2;
                r += g2, g += g2, b += g2;
            } else {
                // Foliage: leaves of a few pixels, in clumps of light and shade, darker lower down.
                const int32_t leaf = valueNoise(x, y, 3, 60, seed * 17u + 7u) + valueNoise(x, y, 7, 40, seed * 17u + 8u);
                const int32_t clump = valueNoise(x, y, 29, 50, seed * 17u + 9u);
                const int32_t depth = int32_t(30 * (y - horizon[static_cast<std::size_t>(x)]) / h);
                const int32_t v = leaf + clump - 75 - depth;
                r = 58 + v * 2 / 3, g = 96 + v, b = 40 + v / 2;
                r += g2, g += g2, b += g2;
            }
            p[static_cast<std::size_t>(y * w + x)] = 0xFF000000u | clampLevel(r) << 16 | clampLevel(g) << 8 | clampLevel(b);
        }
    return p;
}

struct FillBox {
    int64_t x, y, w, h;
};

// The box of about percent % of the w x h picture's area, of the picture's shape,
// centred a little left of the middle so that the wall stays clear of it.
inline FillBox fillSceneBox(int64_t w, int64_t h, int percent) {
    const double side = std::sqrt(double(percent) / 100.0);
    const int64_t bw = int64_t(double(w) * side + 0.5), bh = int64_t(double(h) * side + 0.5);
    return {(w * 9 / 20) - bw / 2, (h - bh) / 2, bw, bh};
}

// One byte per pixel, 255 inside the box.
inline std::vector<uint8_t> fillSceneMask(int64_t w, int64_t h, const FillBox& box) {
    std::vector<uint8_t> m(static_cast<std::size_t>(w * h), 0);
    for (int64_t y = box.y; y < box.y + box.h; ++y)
        for (int64_t x = box.x; x < box.x + box.w; ++x) m[static_cast<std::size_t>(y * w + x)] = 255;
    return m;
}

// How a fill meets its surround, in brightness levels (the mean of red, green and
// blue). Each number has its reference: the same measure taken on the known
// picture just outside the box, where nothing was filled, so the natural change
// of the scene from one band to the next is what a seamless fill is held to.
struct FillSeams {
    double shift = 0;      // per side of the box, |mean of the fill's band − mean of the ring|, averaged
    double ringShift = 0;  // the same between the ring and the band beyond it
    double seam = 0;       // mean squared step across the box's edge
    double ringSeam = 0;   // mean squared step across the lines of the ring, parallel to the edge
    double texture = 0;    // mean squared step between neighbours inside the fill's band
    double ringTexture = 0; // the same inside the ring
};

// How deep the bands are that the tests and the benchmark measure.
constexpr int64_t fillSeamDepth = 16;

// Whether fillSeams can measure box in a w x h picture: the box lies at least
// 2 x depth pixels inside it.
inline bool fillSeamsFit(int64_t w, int64_t h, const FillBox& box, int64_t depth) {
    return box.w > 1 && box.h > 1 && box.x >= 2 * depth && box.y >= 2 * depth && box.x + box.w + 2 * depth <= w &&
           box.y + box.h + 2 * depth <= h;
}

// The bands are depth pixels deep; brightness(x, y) gives a pixel's brightness.
// The box must fit (fillSeamsFit).
template <class Brightness>
FillSeams fillSeams(const FillBox& box, int64_t depth, Brightness&& brightness) {
    FillSeams s;
    // The four sides, each as an origin on the edge's inner line, the step along it
    // and the step outward.
    struct Side {
        int64_t x0, y0, ax, ay, ox, oy, length;
    };
    const Side sides[4] = {
        {box.x, box.y, 1, 0, 0, -1, box.w},                      // top
        {box.x, box.y + box.h - 1, 1, 0, 0, 1, box.w},           // bottom
        {box.x, box.y, 0, 1, -1, 0, box.h},                      // left
        {box.x + box.w - 1, box.y, 0, 1, 1, 0, box.h},           // right
    };
    double seamSum = 0, ringSeamSum = 0, textureSum = 0, ringTextureSum = 0;
    int64_t seamCount = 0, ringSeamCount = 0, textureCount = 0, ringTextureCount = 0;
    for (const Side& side : sides) {
        // depth k: k = 0 is the fill's outermost line, k = -1 the first known line.
        auto at = [&](int64_t along, int64_t k) {
            return double(brightness(side.x0 + side.ax * along - side.ox * k, side.y0 + side.ay * along - side.oy * k));
        };
        double band = 0, ring = 0, beyond = 0;
        for (int64_t a = 0; a < side.length; ++a) {
            for (int64_t k = 0; k < depth; ++k) {
                band += at(a, k);
                ring += at(a, -1 - k);
                beyond += at(a, -1 - depth - k);
            }
            const double step = at(a, 0) - at(a, -1);
            seamSum += step * step;
            ++seamCount;
            for (int64_t k = 1; k < depth; ++k) {
                const double d = at(a, -k) - at(a, -k - 1);
                ringSeamSum += d * d;
                ++ringSeamCount;
            }
            if (a + 1 < side.length)
                for (int64_t k = 0; k < depth; ++k) {
                    const double inside = at(a + 1, k) - at(a, k), outside = at(a + 1, -1 - k) - at(a, -1 - k);
                    textureSum += inside * inside;
                    ringTextureSum += outside * outside;
                    ++textureCount;
                    ++ringTextureCount;
                }
        }
        const double cells = double(side.length * depth);
        s.shift += std::abs(band - ring) / cells / 4.0;
        s.ringShift += std::abs(ring - beyond) / cells / 4.0;
    }
    s.seam = seamSum / double(seamCount);
    s.ringSeam = ringSeamSum / double(ringSeamCount);
    s.texture = textureSum / double(textureCount);
    s.ringTexture = ringTextureSum / double(ringTextureCount);
    return s;
}

// The brightness of a pixel, our word.
inline double fillBrightness(uint32_t pixel) {
    return double((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3.0;
}

} // namespace vintor::bench
