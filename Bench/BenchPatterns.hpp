#pragma once

// Deterministic inputs shared by the benchmarks and their peer programs, so both
// sides work on identical bytes. Integer arithmetic only: no locale, no libm.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vintor::bench {

// A well-mixed 32-bit hash of a pixel position.
inline uint32_t hashXY(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// A textured grey picture: a slow diagonal ramp, a fine checker of xor bands and hashed grain.
// Every byte lies in 0...253.
inline std::vector<uint8_t> greyPattern(int64_t w, int64_t h) {
    std::vector<uint8_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t ramp = uint32_t((x / 97 + y / 131) & 127);
            const uint32_t bands = uint32_t((x ^ y) & 63);
            const uint32_t grain = hashXY(uint32_t(x), uint32_t(y)) & 63;
            p[static_cast<std::size_t>(y * w + x)] = uint8_t(ramp + bands + grain);
        }
    return p;
}

// Roughly one site per 2000 pixels, scattered by the hash.
inline bool isSite(int64_t x, int64_t y) { return hashXY(uint32_t(x), uint32_t(y)) % 2000u == 0; }

// 255 at the sites, 0 elsewhere (a selection whose selected pixels are the sites).
inline std::vector<uint8_t> sitePattern(int64_t w, int64_t h) {
    std::vector<uint8_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) p[static_cast<std::size_t>(y * w + x)] = isSite(x, y) ? 255 : 0;
    return p;
}

// A colour picture with partial alpha, as pixel words 0xAARRGGBB (in memory: blue, green,
// red, alpha). Colour is ramps, bands and grain; alpha comes in 128-pixel blocks that are
// opaque, transparent, or partly transparent with grain, so every kind of pixel is common.
inline std::vector<uint32_t> rgbaPattern(int64_t w, int64_t h) {
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t grain = hashXY(uint32_t(x), uint32_t(y));
            const uint32_t r = uint32_t((x / 23 + y / 41) & 127) + (grain & 63);
            const uint32_t g = uint32_t((x ^ y) & 127) + ((grain >> 8) & 63);
            const uint32_t b = uint32_t((x * 3 + y) / 37 & 127) + ((grain >> 16) & 63);
            const uint32_t block = uint32_t((x >> 7) + 3 * (y >> 7)) % 4;
            const uint32_t a = block == 0 ? 0u : block == 1 ? 255u : 48u + ((grain >> 24) & 127) + uint32_t(x & 63);
            p[static_cast<std::size_t>(y * w + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return p;
}

// Row y, columns x0 ... x0 + w - 1, of layer k of a stack of colour pictures: like
// rgbaPattern, but each layer has its own grain and its alpha blocks shifted, so the layers
// overlap in every combination of coverage.
inline void rgbaLayerRow(int64_t x0, int64_t w, int64_t y, uint32_t k, uint32_t* out) {
    for (int64_t x = x0; x < x0 + w; ++x) {
        const uint32_t grain = hashXY(uint32_t(x) + k * 7919u, uint32_t(y) + k * 104729u);
        const uint32_t r = uint32_t((x / (19 + k) + y / 41) & 127) + (grain & 127);
        const uint32_t g = uint32_t((x ^ (y + k * 37)) & 127) + ((grain >> 8) & 127);
        const uint32_t b = uint32_t((x * 3 + y + k * 50) / 37 & 127) + ((grain >> 16) & 127);
        const uint32_t block = uint32_t(((x + k * 53) >> 7) + 3 * ((y + k * 29) >> 7)) % 4;
        const uint32_t a = block == 0 ? 0u : block == 1 ? 255u : 48u + ((grain >> 24) & 127) + uint32_t(x & 63);
        out[x - x0] = a << 24 | r << 16 | g << 8 | b;
    }
}

// Layer k of such a stack, whole.
inline std::vector<uint32_t> rgbaLayerPattern(int64_t w, int64_t h, uint32_t k) {
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y) rgbaLayerRow(0, w, y, k, p.data() + y * w);
    return p;
}

// An opaque photo-like picture for layer k: per channel, two octaves of value noise (random
// levels on a coarse lattice blended bilinearly, so colour changes in smooth gradients) plus
// grain of a few levels, as a camera's sensor adds. Deflate packs it to about 60 %, as it
// does real photographs; hashed noise alone would not pack and flat colour would vanish.
// Made row by row, so a caller never needs the whole picture at once.
class PhotoPattern {
public:
    PhotoPattern(int64_t w, int64_t h, uint32_t k) : seed(k * 0x632BE5ABu + 17u) {
        for (int o = 0; o < 2; ++o) {
            Octave& oct = octaves[o];
            oct.cols = w / oct.cell + 2;
            oct.rows = h / oct.cell + 2;
            oct.levels.resize(static_cast<std::size_t>(oct.cols * oct.rows * 3));
            for (int64_t j = 0; j < oct.rows; ++j)
                for (int64_t i = 0; i < oct.cols; ++i)
                    for (int64_t c = 0; c < 3; ++c) {
                        const uint32_t v = hashXY(uint32_t(i * 3 + c) ^ (seed + uint32_t(o) * 0x9E37u), uint32_t(j) + seed);
                        oct.levels[static_cast<std::size_t>((j * oct.cols + i) * 3 + c)] = int32_t(v % uint32_t(oct.span + 1));
                    }
        }
    }

    // Pixels x0 ... x0 + count - 1 of row y, as 0xAARRGGBB words, inside the size it was made for.
    void row(int64_t y, int64_t x0, int64_t count, uint32_t* out) const {
        int32_t base[2][3][2] = {}; // per octave and channel: the level at the left and right lattice column
        int64_t lastColumn[2] = {-1, -1};
        for (int64_t n = 0; n < count; ++n) {
            const int64_t x = x0 + n;
            int32_t c3[3] = {24, 24, 24};
            for (int o = 0; o < 2; ++o) {
                const Octave& oct = octaves[o];
                const int64_t i = x / oct.cell, j = y / oct.cell;
                const int32_t fx = int32_t(x % oct.cell), fy = int32_t(y % oct.cell), cell = int32_t(oct.cell);
                if (i != lastColumn[o]) {
                    lastColumn[o] = i;
                    for (int c = 0; c < 3; ++c)
                        for (int s = 0; s < 2; ++s) {
                            const int32_t top = oct.level(i + s, j, c), bottom = oct.level(i + s, j + 1, c);
                            base[o][c][s] = top * (cell - fy) + bottom * fy;
                        }
                }
                for (int c = 0; c < 3; ++c)
                    c3[c] += (base[o][c][0] * (cell - fx) + base[o][c][1] * fx) / (cell * cell);
            }
            const uint32_t grain = hashXY(uint32_t(x) + seed, uint32_t(y) ^ seed);
            const uint32_t r = uint32_t(c3[0]) + (grain & 3), g = uint32_t(c3[1]) + ((grain >> 8) & 3),
                           b = uint32_t(c3[2]) + ((grain >> 16) & 3);
            out[n] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }

private:
    struct Octave {
        Octave(int64_t cell, int32_t span) : cell(cell), span(span) {}
        int64_t cell;
        int32_t span;
        int64_t cols = 0, rows = 0;
        std::vector<int32_t> levels;
        int32_t level(int64_t i, int64_t j, int64_t c) const {
            return levels[static_cast<std::size_t>((j * cols + i) * 3 + c)];
        }
    };
    // Broad shapes, then detail; 24 + 160 + 48 + 3 stays below 256.
    Octave octaves[2] = {Octave(509, 160), Octave(61, 48)};
    uint32_t seed;
};

// A photo-like opaque picture of w x h taken from a larger scene at (left, top): PhotoPattern's
// gradients and grain, a fine texture, and objects with hard edges (in about half of the
// 173-pixel cells, a rectangle whose colour is shifted by its own amount), so a compressor
// meets smooth areas, texture, noise and edges as in a photograph. Moving (left, top) from frame to frame pans the scene.
// sceneW x sceneH must hold the window.
inline std::vector<uint32_t> photoPicture(int64_t w, int64_t h, uint32_t k, int64_t left = 0, int64_t top = 0,
                                          int64_t sceneW = 0, int64_t sceneH = 0) {
    constexpr int64_t cell = 173, texture = 5;
    const PhotoPattern photo(sceneW > 0 ? sceneW : left + w, sceneH > 0 ? sceneH : top + h, k);
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y) {
        uint32_t* out = p.data() + static_cast<std::size_t>(y * w);
        photo.row(top + y, left, w, out);
        const int64_t sy = top + y, j = sy / cell, fy = sy % cell;
        for (int64_t x = 0; x < w; ++x) {
            const int64_t sx = left + x, i = sx / cell, fx = sx % cell;
            const uint32_t hash = hashXY(uint32_t(i) * 31u + k, uint32_t(j) * 17u + 5u);
            const int64_t x0 = (hash >> 1) % 60, x1 = 100 + (hash >> 7) % 70;
            const int64_t y0 = (hash >> 13) % 60, y1 = 100 + (hash >> 19) % 70;
            const bool inside = (hash & 1) != 0 && fx >= x0 && fx < x1 && fy >= y0 && fy < y1;
            // Fine texture (foliage, fabric): value noise on a 5-pixel lattice, 0...15 levels.
            const int64_t ti = sx / texture, tj = sy / texture;
            const int32_t tx = int32_t(sx % texture), ty = int32_t(sy % texture), tt = int32_t(texture);
            auto knot = [&](int64_t a, int64_t b) {
                return int32_t(hashXY(uint32_t(a) + k * 977u, uint32_t(b) ^ 0x5bd1u) & 15);
            };
            const int32_t fine = ((knot(ti, tj) * (tt - tx) + knot(ti + 1, tj) * tx) * (tt - ty) +
                                  (knot(ti, tj + 1) * (tt - tx) + knot(ti + 1, tj + 1) * tx) * ty) /
                                     (tt * tt) - 8;
            const int32_t shift = inside ? int32_t((hash >> 25) % 81) - 40 : 0;
            uint32_t v = out[x], result = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int32_t channel = int32_t(v >> (8 * c) & 0xFF) + (c == 1 ? -shift : shift) + fine;
                result |= uint32_t(channel < 0 ? 0 : channel > 255 ? 255 : channel) << (8 * c);
            }
            out[x] = result;
        }
    }
    return p;
}

// Frame f of count of an animation panning over one photo-like scene, 9 pixels right and 4
// down a frame, so every frame differs from the one before.
inline std::vector<uint32_t> panningFrame(int64_t w, int64_t h, int64_t f, int64_t count) {
    return photoPicture(w, h, 1, f * 9, f * 4, w + 9 * count, h + 4 * count);
}

} // namespace vintor::bench
