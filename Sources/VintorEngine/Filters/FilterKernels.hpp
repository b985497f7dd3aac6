#pragma once

// The sharpen and noise kernels behind their filter rows, reachable on their
// own so tests and benchmarks can run them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <cstdint>
#include <memory>

namespace vintor::Filters {

// Sharpen (Sharpen.cpp)

// Per pixel, the sum of the premultiplied planes over its eight neighbours
// (edges repeat). Progress 0-0.8.
std::shared_ptr<Buf<Float4>> around(const Bitmap32& bitmap, FilterContext& context);
// Pushes every visible pixel's colour away from its local mean, held
// premultiplied in mean: new = c + amount (c - mean), unless the strongest
// channel difference stays below a positive threshold. Alpha is kept;
// transparent pixels come back as they were. Progress 0.8-1.
std::shared_ptr<Bitmap32> sharpened(const Bitmap32& bitmap, const Buf<Float4>& mean, float threshold, float amount,
                                    FilterContext& context);
// Unsharp masking with cored differences and the result held near the colour
// range of each pixel's neighbourhood. Amount and noise in percent, radius in
// pixels.
std::shared_ptr<Bitmap32> smartSharpen(const Bitmap32& bitmap, double amount, double radius, double noise,
                                       FilterContext& context);

// Noise (Noise.cpp)

// Per channel, the alpha-weighted lower median over the (2 radius + 1) square;
// reports progress within start-end.
std::shared_ptr<Bitmap32> median(const Bitmap32& bitmap, int64_t radius, FilterContext& context, double start,
                                 double end);
// The 3 x 3 median, except where strong differences cluster (edges).
std::shared_ptr<Bitmap32> despeckle(const Bitmap32& bitmap, FilterContext& context);
// Self-guided smoothing: local means where the local variance is small
// against the tolerance the two sliders set, the pixel where it is large.
std::shared_ptr<Bitmap32> reduceNoise(const Bitmap32& bitmap, double strength, double preserve, FilterContext& context);
// Reduce Noise's box radius and tolerance for its two slider values.
int64_t reduceNoiseRadius(double strength);
float reduceNoiseEps(double strength, double preserve);
// Noise from the hash of the context's seed and the pixel's position, so the
// same inputs always give the same pixels. Amount in percent.
std::shared_ptr<Bitmap32> addNoise(const Bitmap32& bitmap, double amount, bool gaussian, bool monochromatic,
                                   FilterContext& context);

// A float channel value as a byte: NaN and values at or below 0 give 0,
// values from 255 give 255, others round half up.
inline uint8_t kernelByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return uint8_t(v + 0.5f);
}

} // namespace vintor::Filters
