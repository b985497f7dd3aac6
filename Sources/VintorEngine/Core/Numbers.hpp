#pragma once

// Safe conversions from floating point to integers, and numbers as text
// whatever the locale.

#include <cmath>
#include <cstdint>
#include <string>

namespace vintor {

// Float to integer

// Conversions that cannot fail: NaN gives 0 and magnitudes are capped at 4e15.
constexpr int64_t intLimit = 4'000'000'000'000'000;

inline int64_t toInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= double(intLimit)) return intLimit;
    if (v <= -double(intLimit)) return -intLimit;
    return int64_t(v);
}
inline int64_t floorInt(double v) { return toInt(std::floor(v)); }
inline int64_t ceilInt(double v) { return toInt(std::ceil(v)); }
// Ties go to even (the default rounding mode).
inline int64_t roundInt(double v) { return toInt(std::nearbyint(v)); }

// Number text

// A whole number in decimal, whatever the locale.
std::string decimal(int64_t v);
// v with exactly `decimals` digits after a point (correctly rounded), whatever the locale.
std::string fixedDecimals(double v, int decimals);
// v in the fewest digits that read back exactly, always with a point ("1.0",
// "0.25"): plain for exponents -4 to 15, else as "1.5e+20"; "nan", "inf", "-inf".
std::string shortestDecimal(double v);

} // namespace vintor
