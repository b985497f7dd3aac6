#pragma once

// A selection's outline as a path of straight, closed, corner-only figures,
// for Make Work Path.

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Model/Selection.hpp"

#include <utility>
#include <vector>

namespace vintor::PathTrace {

// The outline of the pixels covered 128 or more, thinned to within tolerance
// pixels; null when nothing is selected or nothing survives the thinning.
// Throws CancelledError once cancel is cancelled.
VectorPathPtr trace(const Selection& selection, double tolerance, const CancelToken& cancel);

// The kept points of a closed ring, in their input order; points is not empty.
std::vector<std::pair<double, double>> simplify(const std::vector<std::pair<double, double>>& points,
                                                double tolerance);

} // namespace vintor::PathTrace
