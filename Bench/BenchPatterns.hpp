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

// Layer k of a stack of colour pictures: like rgbaPattern, but each layer has its own grain
// and its alpha blocks shifted, so the layers overlap in every combination of coverage.
inline std::vector<uint32_t> rgbaLayerPattern(int64_t w, int64_t h, uint32_t k) {
    std::vector<uint32_t> p(static_cast<std::size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const uint32_t grain = hashXY(uint32_t(x) + k * 7919u, uint32_t(y) + k * 104729u);
            const uint32_t r = uint32_t((x / (19 + k) + y / 41) & 127) + (grain & 127);
            const uint32_t g = uint32_t((x ^ (y + k * 37)) & 127) + ((grain >> 8) & 127);
            const uint32_t b = uint32_t((x * 3 + y + k * 50) / 37 & 127) + ((grain >> 16) & 127);
            const uint32_t block = uint32_t(((x + k * 53) >> 7) + 3 * ((y + k * 29) >> 7)) % 4;
            const uint32_t a = block == 0 ? 0u : block == 1 ? 255u : 48u + ((grain >> 24) & 127) + uint32_t(x & 63);
            p[static_cast<std::size_t>(y * w + x)] = a << 24 | r << 16 | g << 8 | b;
        }
    return p;
}

} // namespace vintor::bench
