#pragma once

// The third audit's critical findings C1 to C3: a greyscale Photoshop file's
// first Save becoming a copy, a recovery copy keeping alpha channels, saved
// paths and frames, and a Photomerge panorama counting as unsaved.

#include <cstdint>
#include <vector>

namespace vintor::SelfTest::Audit152 {

// A greyscale Photoshop file, byte by byte: one channel, raw samples, every
// row the same ramp from 0 at the left to 65,535 at the right (the last
// column's divisor at least 1). 16 bits write each sample high byte first;
// any other number writes one byte, the sample's high byte.
std::vector<uint8_t> greyPsd(int64_t width, int64_t height, int64_t bits);

} // namespace vintor::SelfTest::Audit152
