#pragma once

// Lens Correction's kernel and its quadrilateral test, reachable on their own
// so tests and benchmarks can call them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace vintor::Filters {

// Lens Correction's sliders, each at its neutral value.
struct LensSettings {
    double distortion = 0;       // Remove Distortion: barrel above 0, pincushion below
    double redCyan = 0;          // the three fringes
    double greenMagenta = 0;
    double blueYellow = 0;
    double vignetteAmount = 0;   // lightens the corners above 0
    double vignetteMidpoint = 50;
    double vertical = 0;         // perspective
    double horizontal = 0;
    double angle = 0;            // degrees
    double scale = 100;          // percent
    int64_t edge = 0;            // 0 transparency, 1 edge extension, 2 black, 3 white
};

// One resampling pass that undoes barrel or pincushion distortion, colour
// fringes, vignetting, converging lines, tilt and framing. Neutral settings
// give an exact copy. Throws only on cancellation.
std::shared_ptr<Bitmap32> lensCorrect(const Bitmap32& bitmap, const LensSettings& settings, FilterContext& context);

// Whether the four corners, in order, make a convex quadrilateral with no
// side of length 0 and no corner within about 3 degrees of straight.
bool convex(const std::array<std::pair<double, double>, 4>& quad);

} // namespace vintor::Filters
