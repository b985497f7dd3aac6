#pragma once

// A small camera-raw file made from a picture: a little-endian DNG of one
// directory holding an uncompressed 16-bit red-green-green-blue mosaic of
// linear samples, with a black level of 0, a colour matrix and an as-shot
// neutral, so that a standard DNG reader takes it for a camera's. The
// self-check, the tests, the fuzz seeds and the benchmarks make their raw
// files with it; no camera's samples are needed.

#include "VintorEngine/Core/Bitmap.hpp"

#include <cstdint>
#include <vector>

namespace vintor {

// The file's bytes for the picture (alpha ignored); orientation is written
// into the Orientation tag as it is (1 is upright). Sizes must fit 32 bits.
std::vector<uint8_t> makeDng(const Bitmap32& picture, int orientation);

// The linear value a DNG made by makeDng stores for an 8-bit sRGB level:
// round(60000 x the level decoded from sRGB).
uint16_t dngLevel(int level);

} // namespace vintor
