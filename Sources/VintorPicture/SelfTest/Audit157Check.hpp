#pragma once

// The third audit's majors 10, 11, 18 to 21 and 23: Rasterize keeping Fill,
// Blend If and the link; an adjustment clipped to a base with a low Fill;
// Perspective Crop of a strongly converging frame; projective transforms;
// Straighten Layer with a Reveal All mask; Straighten with and without
// Content-Aware on a window; and Make Work Path on a speckled selection.

#include "VintorEngine/Model/Selection.hpp"
#include "VintorEngine/Pixels/Ops.hpp"

#include <cstdint>
#include <memory>

namespace vintor {
class Layer;
class CheckDriver;
class QtCheckDriver;
} // namespace vintor

namespace vintor::SelfTest {

// The same, with the driver that opens the Straighten picture.
void audit157With(CheckDriver& driver);

namespace Audit157 {

// A w x h selection of single scattered specks, about a quarter selected:
// bytes in row order from a 64-bit linear congruential generator started at
// seed, 255 where bits 33 and 34 of the new state are both clear.
std::unique_ptr<Selection> speckles(int64_t w, int64_t h, uint64_t seed);

// The pixels of a transformed result with some alpha whose picture x lies
// below limit.
int64_t drawnLeftOf(const Ops::Transformed& result, int64_t limit);

// The result's pixel at the picture point (x, y); 0 outside it.
uint32_t pixelAt(const Ops::Transformed& result, int64_t x, int64_t y);

// The pixels of the layer's mask within w x h from the origin whose grey is
// under 128; -1 when it has no mask.
int64_t hiddenPixels(const Layer& layer, int64_t w, int64_t h);

} // namespace Audit157

} // namespace vintor::SelfTest
