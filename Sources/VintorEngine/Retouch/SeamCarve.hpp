#pragma once

// Content-aware scaling by seam carving: seams (connected paths of one pixel per
// row) through the least noticeable parts of a picture are removed or doubled,
// so that flat areas absorb the change of size while the content keeps its
// proportions. A protect mask keeps seams away from pixels; a carried mask is cut
// and stretched exactly like the pixels. Runs serially on the calling thread.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Retouch/Heal.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vintor::SeamCarve {

struct Scaled {
    std::shared_ptr<Bitmap32> picture;
    // The carry mask at the new size; none when none went in.
    std::optional<std::vector<uint8_t>> carried;
};

// picture at width x height, each held to 1 ... three times the old size; widths
// change first, then heights. protect and carry hold at least one byte per pixel,
// row-major (a protect byte of 128 or more keeps seams off the pixel). progress
// gets the share of seams done, once per seam, and may be empty. Throws
// CancelledError when cancelled, and HealError for short masks or work past the
// memory allowance.
Scaled scale(const Bitmap32& picture, int64_t width, int64_t height, const std::vector<uint8_t>* protect,
             const std::vector<uint8_t>* carry, const CancelToken& cancel,
             const std::function<void(double)>& progress);

// picture at the target width (at least 1), removing or inserting seams; protect
// and carry (each may be null, else at least one byte per pixel) are replaced by
// their copies at the new size. step is called once per seam and may be empty.
// Returns picture itself, masks untouched, when the width is already the target.
std::shared_ptr<Bitmap32> width(std::shared_ptr<Bitmap32> picture, int64_t target, std::vector<uint8_t>* protect,
                                std::vector<uint8_t>* carry, const CancelToken& cancel,
                                const std::function<void()>& step);

// The seam of least energy through the first width pixels of the height rows of
// pixels (row stride stride), protected where protect (same layout, may be null)
// is 128 or more. Fills seam (one column per row) and the energy and cumulative
// cost planes (stride stride), growing them as needed.
void findSeam(const uint32_t* pixels, const uint8_t* protect, int64_t width, int64_t height, int64_t stride,
              std::vector<int64_t>& seam, std::vector<int64_t>& cost, std::vector<int32_t>& energy);

// out(y, x) = in(x, y): a w x h picture or byte mask to h x w.
std::shared_ptr<Bitmap32> transpose(const Bitmap32& picture);
std::vector<uint8_t> transposeMask(const std::vector<uint8_t>& mask, int64_t width, int64_t height);

} // namespace vintor::SeamCarve
