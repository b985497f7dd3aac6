#pragma once

// The rows of the filter table, added family by family, each in the file
// where that family's kernels live: a row names its parameters and holds the
// kernel that reads them by those names (Filters::make).

#include "VintorEngine/Filters/Filters.hpp"

#include <vector>

namespace vintor::Filters {

// Each adds its rows to the end of table, in menu order.

// The Blur submenu: Gaussian, Box, Motion, Radial, Surface and Lens Blur and
// Average (Blur.cpp; the directional kernels are DirectionalBlur.cpp's).
void addBlurRows(std::vector<FilterKindPtr>& table);
// Sharpen, Sharpen More, Unsharp Mask and Smart Sharpen (Sharpen.cpp).
void addSharpenRows(std::vector<FilterKindPtr>& table);
// Add Noise, Despeckle, Dust & Scratches, Median and Reduce Noise (Noise.cpp).
void addNoiseRows(std::vector<FilterKindPtr>& table);
// Mosaic, Crystallize, Pointillize, Color Halftone and Fragment (Pixelate.cpp).
void addPixelateRows(std::vector<FilterKindPtr>& table);
// Lens Correction, in no submenu (LensCorrection.cpp).
void addLensCorrectionRow(std::vector<FilterKindPtr>& table);
// Twirl, Pinch, Spherize, Wave, Ripple, ZigZag and Polar Coordinates
// (Distort.cpp).
void addDistortRows(std::vector<FilterKindPtr>& table);
// Emboss, Find Edges, Glowing Edges, Solarize, Oil Paint, Diffuse and Wind
// (Stylize.cpp).
void addStylizeRows(std::vector<FilterKindPtr>& table);
// Clouds, Difference Clouds, Lens Flare and Vignette (Render.cpp).
void addRenderRows(std::vector<FilterKindPtr>& table);
// High Pass, Offset, Maximum and Minimum (OtherFilters.cpp).
void addOtherRows(std::vector<FilterKindPtr>& table);

} // namespace vintor::Filters
