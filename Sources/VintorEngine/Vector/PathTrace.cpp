#include "VintorEngine/Vector/PathTrace.hpp"

namespace vintor::PathTrace {

// Stand-in until the tracer lands: nothing is traced.
VectorPathPtr trace(const Selection&, double, const CancelToken& cancel) {
    cancel.check();
    return nullptr;
}

std::vector<std::pair<double, double>> simplify(const std::vector<std::pair<double, double>>& points, double) {
    return points;
}

} // namespace vintor::PathTrace
