#pragma once

// The transform apply benchmark's picture size and perspective quad, shared
// with its peer: the top edge drawn in to two thirds of its width and lowered,
// the bottom corners pushed out, as a keystone correction would leave it.

#include <array>
#include <cstdint>
#include <utility>

namespace vintor::bench {

constexpr int64_t transformApplyWidth = 6000, transformApplyHeight = 4000;

// Top-left, top-right, bottom-right, bottom-left, in document pixels.
constexpr std::array<std::pair<double, double>, 4> transformApplyQuad = {
    {{1000.5, 300.25}, {5000.25, 300.5}, {6300.75, 4100.5}, {-300.5, 4100.25}}};

} // namespace vintor::bench
