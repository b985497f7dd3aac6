#pragma once

// The sRGB encode and decode every develop step shares: interpolated tables
// rather than powers, exact formulas above white so values there stay ordered.

#include "VintorEngine/Core/Numbers.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vintor::Develop {

// The exact curves, for any value (a value at or below the knee takes the straight part).
double encodeExact(double v);
double decodeExact(double v);

namespace detail {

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
    using D2 = double __attribute__((vector_size(16)));
    // The same steps on two lanes, each a finite x of 1 or more, so the same results.
    D2 operator()(D2 x) const {
        using U2 = uint64_t __attribute__((vector_size(16)));
        U2 bits;
        std::memcpy(&bits, &x, sizeof bits);
        const U2 mantissa = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1023) << 52);
        D2 m;
        std::memcpy(&m, &mantissa, sizeof m);
        const D2 t = (m - 1.0) * double(steps);
        D2 low, high, within, part, scale;
        for (int l = 0; l < 2; ++l) {
            const int e = int(bits[l] >> 52) - 1023;
            const auto i = int32_t(t[l]);
            low[l] = fraction[size_t(i)];
            high[l] = fraction[size_t(i) + 1];
            within[l] = t[l] - double(i);
            part[l] = twoToPart[size_t(e % Q)];
            const uint64_t whole = uint64_t(1023 + P * (e / Q)) << 52;
            double s;
            std::memcpy(&s, &whole, sizeof s);
            scale[l] = s;
        }
        D2 v = low + (high - low) * within;
        for (int n = 0; n < P / Q; ++n) v *= m;
        return v * part * scale;
    }
    // The largest relative error, with room to spare: the table's between its entries
    // (the second derivative of m^c is below c (1 - c) there) and a few roundings.
    static constexpr double error = 5e-10 + 1e-14;

private:
    // Fine enough that few values fall within the error of a float's rounding boundary.
    static constexpr int64_t steps = 8192;
    std::array<double, steps + 1> fraction{};
    std::array<double, Q> twoToPart{};
};

const TablePower<5, 12>& encodeRoot();
const TablePower<12, 5>& decodePower();

// Whether v rounds to float as every value within `error` of it does (both ends of that
// span round alike, so everything between does): then out is that float.
inline bool surelyRounded(double v, double error, float& out) {
    const float low = float(v - error), high = float(v + error);
    out = low;
    return low == high;
}

// Below this, a float is finite.
inline constexpr float floatTop = std::numeric_limits<float>::max();

} // namespace detail

// The curves above 1 (v above 1, or NaN): the exact ones rounded to float, without their
// powers but for the few parts in 10^9 of values that lie close to a float's rounding
// boundary. The overloads with the table are for loops over many pixels.
inline float encodeAboveWhite(float v, const detail::TablePower<5, 12>& root) {
    if (!(v <= detail::floatTop)) return float(encodeExact(double(v)));
    const double e = 1.055 * root(double(v)) - 0.055;
    float out;
    // 1.055 y - 0.055 above 1 carries at most 1.06 times y's relative error.
    return detail::surelyRounded(e, e * 1.06 * root.error, out) ? out : float(encodeExact(double(v)));
}
inline float decodeAboveWhite(float v, const detail::TablePower<12, 5>& power) {
    if (!(v <= detail::floatTop)) return float(decodeExact(double(v)));
    const double d = power((double(v) + 0.055) / 1.055);
    float out;
    return detail::surelyRounded(d, d * power.error, out) ? out : float(decodeExact(double(v)));
}
// encodeAboveWhite of four values, each above 1 and at most floatTop, into out: the power
// two lanes at a time.
inline void encodeAboveWhite4(const float* v, const detail::TablePower<5, 12>& root, float* out) {
    using D2 = detail::TablePower<5, 12>::D2;
    for (int half = 0; half < 4; half += 2) {
        const D2 e = 1.055 * root(D2{double(v[half]), double(v[half + 1])}) - 0.055;
        const D2 error = e * 1.06 * root.error;
        const D2 low = e - error, high = e + error;
        for (int i = 0; i < 2; ++i) {
            const float a = float(low[i]), b = float(high[i]);
            out[half + i] = a == b ? a : float(encodeExact(double(v[half + i])));
        }
    }
}
inline float encodeAboveWhite(float v) { return encodeAboveWhite(v, detail::encodeRoot()); }
inline float decodeAboveWhite(float v) { return decodeAboveWhite(v, detail::decodePower()); }

inline constexpr int64_t encSteps = 65536;
inline constexpr int64_t decSteps = 8192;

namespace detail {
// Tables of steps + 2 entries: entry i is the curve at min(i / steps, 1).
const float* buildTable(int64_t steps, double (*curve)(double));
} // namespace detail

// Entry i is the encode of min(i / 65536, 1): 65,538 entries, built once. Inline, so
// the per-pixel callers pay only the once-only guard's check.
inline const float* encLut() {
    static const float* const table = detail::buildTable(encSteps, encodeExact);
    return table;
}
// Entry i is the decode of min(i / 8192, 1): 8,194 entries, built once.
inline const float* decLut() {
    static const float* const table = detail::buildTable(decSteps, decodeExact);
    return table;
}

namespace detail {
// 0 and NaN give 0, 1 gives 1, above 1 the curve above white, else the table between its two entries.
inline float throughTable(float x, const float* table, float steps, float (*above)(float)) {
    if (!(x > 0.0f)) return 0.0f;
    if (x == 1.0f) return 1.0f;
    if (x > 1.0f) return above(x);
    // Below 1, so t is below steps and its integer part fits any integer type.
    const float t = x * steps;
    const auto i = int32_t(t);
    return table[i] + (table[i + 1] - table[i]) * (t - float(i));
}
} // namespace detail

inline float enc(float x) { return detail::throughTable(x, encLut(), float(encSteps), encodeAboveWhite); }
inline float dec(float x) { return detail::throughTable(x, decLut(), float(decSteps), decodeAboveWhite); }

// enc and dec through tables the caller fetched once, for loops over many pixels.
inline float enc(float x, const float* table) {
    return detail::throughTable(x, table, float(encSteps), encodeAboveWhite);
}
inline float dec(float x, const float* table) {
    return detail::throughTable(x, table, float(decSteps), decodeAboveWhite);
}

} // namespace vintor::Develop
