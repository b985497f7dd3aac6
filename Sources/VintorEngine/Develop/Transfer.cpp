#include "VintorEngine/Develop/Transfer.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace vintor::Develop {

double encodeExact(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

double decodeExact(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

namespace {

// x^(P/Q) for a finite x of 1 or more below 2^128 (any float's range), to within a few
// parts in 10^9, without the library's power: x is 2^e m with m within 1...2, so it is
// 2^(P e / Q) from exact powers of two and a table of Q parts, times m^(P/Q): whole
// powers of m times a table of its fractional power, read between its entries.
template <int P, int Q>
class TablePower {
public:
    TablePower() {
        for (size_t i = 0; i < fraction.size(); ++i)
            fraction[i] = std::pow(1.0 + double(i) / double(steps), double(P % Q) / double(Q));
        for (size_t r = 0; r < twoToPart.size(); ++r) twoToPart[r] = std::pow(2.0, double(P) * double(r) / double(Q));
    }
    double operator()(double x) const {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        const int e = int(bits >> 52) - 1023;
        bits = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52);
        double m;
        std::memcpy(&m, &bits, sizeof m);
        const double t = (m - 1.0) * double(steps);
        const auto i = int32_t(t);
        const double* entry = fraction.data() + i;
        double v = entry[0] + (entry[1] - entry[0]) * (t - double(i));
        for (int n = 0; n < P / Q; ++n) v *= m;
        // 2^(P (e / Q)), exact: e is at most 127, so the exponent stays within a double's.
        const uint64_t whole = uint64_t(1023 + P * (e / Q)) << 52;
        double scale;
        std::memcpy(&scale, &whole, sizeof scale);
        return v * twoToPart[size_t(e % Q)] * scale;
    }
    // The largest relative error, with room to spare: the table's between its entries
    // (the second derivative of m^c is below c (1 - c) there) and a few roundings.
    static constexpr double error = 2e-9 + 1e-14;

private:
    static constexpr int64_t steps = 4096;
    std::array<double, steps + 1> fraction{};
    std::array<double, Q> twoToPart{};
};

// v rounded to float when v is within `error` of it, as the exact value is: where both
// ends of that span round alike, so does everything between; otherwise nothing.
std::optional<float> surelyRounded(double v, double error) {
    const float low = float(v - error), high = float(v + error);
    if (low != high) return std::nullopt;
    return low;
}

// Below this, a float is finite.
constexpr float floatTop = std::numeric_limits<float>::max();

} // namespace

// A few parts in 10^9 of these values lie close to a float's rounding boundary: only they
// need the power.
float encodeAboveWhite(float v) {
    static const TablePower<5, 12> root;
    if (!(v <= floatTop)) return float(encodeExact(double(v)));
    const double e = 1.055 * root(double(v)) - 0.055;
    // 1.055 y - 0.055 above 1 carries at most 1.06 times y's relative error.
    if (const std::optional<float> sure = surelyRounded(e, e * 1.06 * root.error)) return *sure;
    return float(encodeExact(double(v)));
}

float decodeAboveWhite(float v) {
    static const TablePower<12, 5> power;
    if (!(v <= floatTop)) return float(decodeExact(double(v)));
    const double d = power((double(v) + 0.055) / 1.055);
    if (const std::optional<float> sure = surelyRounded(d, d * power.error)) return *sure;
    return float(decodeExact(double(v)));
}

namespace detail {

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
