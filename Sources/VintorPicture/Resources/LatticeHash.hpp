#pragma once

// The noise both resource generators draw from: a well-mixed 32-bit value for
// each lattice point and seed, the same on every machine, so the pictures they
// make are the same from build to build.

#include <cstdint>

namespace vintor::generated {

inline uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

} // namespace vintor::generated
