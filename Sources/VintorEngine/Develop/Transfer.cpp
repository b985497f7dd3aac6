#include "VintorEngine/Develop/Transfer.hpp"

#include <cmath>

namespace vintor::Develop {

double encodeExact(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

double decodeExact(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

namespace detail {

const TablePower<5, 12>& encodeRoot() {
    static const TablePower<5, 12> root;
    return root;
}

const TablePower<12, 5>& decodePower() {
    static const TablePower<12, 5> power;
    return power;
}

// Kept for the life of the process (the callers hold the pointer in a static), never freed.
const float* buildTable(int64_t steps, double (*curve)(double)) {
    auto* t = new float[size_t(steps + 2)];
    for (int64_t i = 0; i < steps + 2; ++i) {
        double v = double(i) / double(steps);
        t[i] = float(curve(v < 1 ? v : 1));
    }
    return t;
}

} // namespace detail

} // namespace vintor::Develop
