#pragma once

// Filling holes in a picture from what surrounds them. This is the least
// filler that works: each hole pixel takes the mean of its known neighbours,
// ring by ring inward from the hole's edge, so a hole comes out as a smooth
// continuation of its border. Its cost is a fixed number of passes over the
// picture, whatever the hole's shape.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vintor {

// A fill that could not be made; the message is the sentence the user reads.
class HealError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Heal {

// A copy of picture whose hole pixels (255 in hole, one byte per pixel, row-major)
// are made from the rest, or only from the pixels marked 255 in sample when one is
// given. The same inputs always give the same pixels; seed is kept for fills that
// sample at random. progress gets fractions 0-1. Throws CancelledError when
// cancelled, and HealError when the masks do not fit the picture or leave nothing
// to fill from.
std::shared_ptr<Bitmap32> fill(const Bitmap32& picture, const std::vector<uint8_t>& hole,
                               const std::vector<uint8_t>* sample, int64_t seed, const CancelToken& cancel,
                               const std::function<void(double)>& progress);

} // namespace Heal

} // namespace vintor
