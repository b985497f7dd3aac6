#pragma once

// The stylize kernels behind their filter rows, reachable on their own so
// tests and benchmarks can run them with chosen arguments. Each returns a new
// bitmap of the source's size and throws CancelledError when the context's
// token is set.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Filters {

// Relief: the difference of two samples height pixels apart along the angle
// (degrees), scaled by amount percent, around mid-grey. Progress 0.2-1.
std::shared_ptr<Bitmap32> emboss(const Bitmap32& bitmap, double angle, double height, double amount,
                                 FilterContext& context);
// White where flat, darker by the strength of the 3 x 3 Sobel gradient, per
// channel. Progress 0-1.
std::shared_ptr<Bitmap32> findEdges(const Bitmap32& bitmap, FilterContext& context);
// The gradient of a smoothed copy, bright on black, in the edges' own colours.
// Progress 0-0.5 blurring, 0.5-1 the edge pass.
std::shared_ptr<Bitmap32> glowingEdges(const Bitmap32& bitmap, double width, double brightness, double smoothness,
                                       FilterContext& context);
// Every channel from 128 up mirrored to 255 - c; no progress reports.
std::shared_ptr<Bitmap32> solarize(const Bitmap32& bitmap, FilterContext& context);
// Each pixel the alpha-weighted mean colour of the most heavily covered of
// levels luminance bins in the (2 radius + 1) square around it. Progress 0-1.
std::shared_ptr<Bitmap32> oilPaint(const Bitmap32& bitmap, int64_t radius, int64_t levels, FilterContext& context);
// Each pixel replaced by one at most 2 pixels away, chosen by the hash of the
// context's seed and the position; no progress reports.
std::shared_ptr<Bitmap32> diffuse(const Bitmap32& bitmap, FilterContext& context);
// Streaks up to strength pixels long from luminance steps, running right when
// fromLeft, else left. Progress 0-1.
std::shared_ptr<Bitmap32> wind(const Bitmap32& bitmap, int64_t strength, bool fromLeft, FilterContext& context);

} // namespace vintor::Filters
