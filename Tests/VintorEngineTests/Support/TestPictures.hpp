#pragma once

// Pictures the tests of several areas share.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <random>

namespace vintor::testpictures {

// A quarter fully transparent (with stray colour bits), a quarter opaque, the rest partial.
inline Bitmap32 randomPicture(int64_t w, int64_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> word(0, 0xFFFFFFFFu);
    std::uniform_int_distribution<int> kind(0, 3);
    Bitmap32 b(w, h);
    for (int64_t i = 0; i < b.count(); ++i) {
        const uint32_t colour = word(rng) & 0x00FFFFFFu;
        switch (kind(rng)) {
        case 0: b.px[i] = colour; break;
        case 1: b.px[i] = colour | 0xFF000000u; break;
        default: b.px[i] = colour | (word(rng) % 254 + 1) << 24; break;
        }
    }
    return b;
}

} // namespace vintor::testpictures
