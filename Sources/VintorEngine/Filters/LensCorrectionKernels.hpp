#pragma once

// Lens Correction's kernel and its quadrilateral test, reachable on their own
// so tests and benchmarks can call them with chosen arguments.

#include "VintorEngine/Filters/FiltersCore.hpp"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace vintor::Filters {

// One resampling pass that undoes barrel or pincushion distortion, colour
// fringes, vignetting, converging lines, tilt and framing. values are the
// eleven slider values in the table's order (missing ones count as their
// defaults). Neutral values give an exact copy. Throws only on cancellation.
std::shared_ptr<Bitmap32> lensCorrect(const Bitmap32& bitmap, const std::vector<double>& values,
                                      FilterContext& context);

// Whether the four corners, in order, make a convex quadrilateral with no
// side of length 0 and no corner within about 3 degrees of straight.
bool convex(const std::array<std::pair<double, double>, 4>& quad);

} // namespace vintor::Filters
