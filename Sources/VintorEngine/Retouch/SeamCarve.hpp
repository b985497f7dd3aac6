#pragma once

// Scaling a picture to a new size, with an optional mask carried along so it
// still fits the scaled pixels. For now the whole picture is resampled evenly
// (as Image Size does): protected pixels are not yet spared, and carried masks
// are resampled the same way.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vintor {

// A scaling that could not be made; the message is the sentence the user reads.
class SeamCarveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace SeamCarve {

struct Scaled {
    std::shared_ptr<Bitmap32> picture;
    // The carry mask at the new size; none when none went in.
    std::optional<std::vector<uint8_t>> carried;
};

// picture at width x height, each held to 1 ... three times the old size.
// protect and carry are bytes of the picture's size, row-major. progress gets
// fractions 0-1 and may be empty. Throws CancelledError when cancelled, and
// SeamCarveError when a mask does not fit the picture.
Scaled scale(const Bitmap32& picture, int64_t width, int64_t height, const std::vector<uint8_t>* protect,
             const std::vector<uint8_t>* carry, const CancelToken& cancel,
             const std::function<void(double)>& progress);

} // namespace SeamCarve

} // namespace vintor
