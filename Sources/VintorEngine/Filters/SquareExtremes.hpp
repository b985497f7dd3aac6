#pragma once

// The largest or smallest premultiplied 16-bit lanes over a square, bitmap to
// bitmap, in tiles small enough that the rows' running extremes are still in
// cache when the columns read them.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Filters {

// Which vector copy of the kernel runs: the widest this processor has, or one
// named (the tests run each where the processor has it).
enum class ExtremeLanes { widest, sse2, avx2 };

// Whether this processor runs that copy.
bool extremeLanesAvailable(ExtremeLanes lanes);

// Each lane of the pixels premultiplied to 16 bits (colour x alpha, 255 x
// alpha) takes its largest (isMax) or smallest value over the (2 radius + 1)
// square cut at the picture's edges; the result comes back as straight
// pixels, alpha 0 as 0x00000000. The same pixels as converting, morph and
// converting back, in one sweep over the picture; progress runs from start to
// end by finished rows of tiles. Throws CancelledError.
std::shared_ptr<Bitmap32> squareExtreme(const Bitmap32& bitmap, int64_t radius, bool isMax, FilterContext& context,
                                        double start, double end, ExtremeLanes lanes = ExtremeLanes::widest);

} // namespace vintor::Filters
