#pragma once

// The healing engine: holes filled with texture synthesized from the rest of
// the picture (multiscale patch synthesis), and copied pixels blended into a
// picture so that no seam shows (a Poisson solve). Every entry point works on
// copies: the caller's bitmaps are never changed, also when a call fails or is
// cancelled.

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Core/PixelLanes.hpp"
#include "VintorEngine/Core/RectI.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vintor {

// A call the engine refuses; the message is the sentence the user reads.
class HealError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Heal {

// Four float lanes: blue, green, red, alpha, premultiplied, 0-255 scale.
using F4 = lanes::F4;

// A copy of image whose hole pixels (a non-zero byte, one per pixel, row-major;
// its value is the coverage of the new pixel) are synthesized from the rest, or
// only from the pixels whose sample byte is non-zero when a sample mask is given.
// The same inputs and seed (its low 32 bits) give the same pixels on any number of
// processors. progress gets fractions up to 0.99, then 1 once at the end.
// Throws HealError for short masks or work past the memory allowance, and
// CancelledError when cancelled.
std::shared_ptr<Bitmap32> fill(const Bitmap32& image, const std::vector<uint8_t>& hole,
                               const std::vector<uint8_t>* sample, int64_t seed, const CancelToken& cancel,
                               const std::function<void(double)>& progress);

// The Spot Healing Brush's synthesis: the whole picture may be sampled, and the
// result is finished in the gradient domain so it takes the brightness around it.
std::shared_ptr<Bitmap32> spot(const Bitmap32& image, const std::vector<uint8_t>& hole, int64_t seed,
                               const CancelToken& cancel);

// under with copied pasted where the mask is non-zero (its value the coverage),
// bent smoothly so that it meets under all round the mask's edge. copied must be
// as large as under. Throws HealError or CancelledError.
std::shared_ptr<Bitmap32> blend(const Bitmap32& under, const Bitmap32& copied, const std::vector<uint8_t>& mask,
                                const CancelToken& cancel);

// The tight box of the non-zero bytes of a w x h mask; empty when there are none.
RectI maskBounds(const uint8_t* mask, int64_t w, int64_t h);
// The tight box of the bytes of a w x h plane other than background; empty when there are none.
RectI boundsOfBytesOtherThan(const uint8_t* plane, int64_t w, int64_t h, uint8_t background);

// Fills the pixels of a w x h plane whose weight is below 1 by push-pull
// interpolation of the weighted ones; weights are only read.
void pushPull(int64_t w, int64_t h, F4* values, const float* weights, const CancelToken& cancel);

namespace Poisson {
// Improves x (the starting guess) over the cells whose u is non-zero by cycles
// multigrid V-cycles of n(p) x[p] - sum of x over interior neighbours = b[p].
void solve(int64_t w, int64_t h, const uint8_t* u, const F4* b, F4* x, int cycles, const CancelToken& cancel);
} // namespace Poisson

// Throws HealError("This area is too large for the memory this computer has.")
// when bytes pass the allowance of one call: half of this computer's memory.
void requireMemory(double bytes);

} // namespace Heal

} // namespace vintor
