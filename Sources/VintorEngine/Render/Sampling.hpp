#pragma once

// A layer list seen through one sample per square: the quick picture of a reduced level.
// Level L's pixel (i, j) takes the document pixel at sampleAt(i, L, width), sampleAt(j, L,
// height). Where the compositor works on every pixel alone, the composite of the sampled
// list equals the full composite at the sample points, so a sketch made this way shows the
// picture itself, only without the averaging of the full level.

#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vintor::Sampling {

// The document coordinate that level pixel i samples: the middle of its square, cut to the picture.
constexpr int64_t sampleAt(int64_t i, int64_t level, int64_t size) {
    return std::min((i << level) + ((int64_t(1) << level) >> 1), size - 1);
}

// Whether every pixel of the list's composite depends on the same pixel of its planes alone:
// no layer style, lit thick paint or dissolve anywhere in the tree.
bool pointwise(const std::vector<LayerPtr>& layers, const Impasto::Relief& relief);

// The list for tile (lx, ly) of the level (1 to 8) of a width x height picture: the same
// tree and settings, each plane holding at that tile the samples of its own. Only the
// pixels of `span` (in pixels of the tile) are filled; the planes hold nothing else.
std::vector<LayerPtr> tile(const std::vector<LayerPtr>& layers, int64_t level, int64_t lx, int64_t ly,
                           int64_t width, int64_t height, const RectI& span);

} // namespace vintor::Sampling
