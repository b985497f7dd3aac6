#pragma once

// The row functions of the filter table, one entry per family of kernels,
// each in the file where that family's kernels live. The table's run wrapper
// calls them with a bitmap at least 1 x 1, exactly one value per parameter
// (repaired into its range) and the run's context; they return a new bitmap
// of the same size and leave the input as it is.

#include "VintorEngine/Filters/Filters.hpp"

#include <memory>
#include <string_view>
#include <vector>

namespace vintor::Filters {

// Gaussian, Box and Surface Blur and Average (Blur.cpp).
std::shared_ptr<Bitmap32> blurRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                  FilterContext& context);
// Motion, Radial and Lens Blur (DirectionalBlur.cpp).
std::shared_ptr<Bitmap32> directionalBlurRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                             FilterContext& context);
// Sharpen, Sharpen More, Unsharp Mask and Smart Sharpen (Sharpen.cpp).
std::shared_ptr<Bitmap32> sharpenRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                     FilterContext& context);
// Add Noise, Despeckle, Dust & Scratches, Median and Reduce Noise (Noise.cpp).
std::shared_ptr<Bitmap32> noiseRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                   FilterContext& context);
// Mosaic, Crystallize, Pointillize, Color Halftone and Fragment (Pixelate.cpp).
std::shared_ptr<Bitmap32> pixelateRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                      FilterContext& context);
// Lens Correction (LensCorrection.cpp).
std::shared_ptr<Bitmap32> lensCorrectionRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                            FilterContext& context);
// Twirl, Pinch, Spherize, Wave, Ripple, ZigZag and Polar Coordinates
// (Distort.cpp).
std::shared_ptr<Bitmap32> distortRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                     FilterContext& context);
// Emboss, Find Edges, Glowing Edges, Solarize, Oil Paint, Diffuse and Wind
// (Stylize.cpp).
std::shared_ptr<Bitmap32> stylizeRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                     FilterContext& context);
// Clouds, Difference Clouds, Lens Flare and Vignette (Render.cpp).
std::shared_ptr<Bitmap32> renderRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                    FilterContext& context);
// High Pass, Offset, Maximum and Minimum (OtherFilters.cpp).
std::shared_ptr<Bitmap32> otherRow(std::string_view id, const Bitmap32& bitmap, const std::vector<double>& values,
                                   FilterContext& context);

} // namespace vintor::Filters
