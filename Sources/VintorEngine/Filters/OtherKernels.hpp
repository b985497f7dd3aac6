#pragma once

// The kernels of the Other menu (OtherFilters.cpp), reachable on their own so
// tests and benchmarks can run them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Filters {

// What Offset puts where the moved picture leaves a gap.
enum class OffsetEdge { wrapAround, repeatEdgePixels, setToTransparent };

// The picture minus its gaussian blur at sigma = radius, around middle grey.
std::shared_ptr<Bitmap32> highPass(const Bitmap32& bitmap, double radius, FilterContext& context);
// The picture moved dx to the right and dy down.
std::shared_ptr<Bitmap32> offset(const Bitmap32& bitmap, int64_t dx, int64_t dy, OffsetEdge edge,
                                 FilterContext& context);
// Each premultiplied lane's largest (isMax) or smallest value over the
// (2 radius + 1) square, cut at the picture's edges.
std::shared_ptr<Bitmap32> minMax(const Bitmap32& bitmap, int64_t radius, bool isMax, FilterContext& context);

} // namespace vintor::Filters
