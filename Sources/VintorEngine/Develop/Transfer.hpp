#pragma once

// The sRGB encode and decode every develop step shares: interpolated tables
// rather than powers, exact formulas above white so values there stay ordered.

#include "VintorEngine/Core/Numbers.hpp"

#include <cstdint>

namespace vintor::Develop {

// The exact curves, for any value (a value at or below the knee takes the straight part).
double encodeExact(double v);
double decodeExact(double v);

// The curves above 1 (v above 1, or NaN), as the exact ones rounded to float but without
// their powers: within a unit in the last place of them and as ordered.
float encodeAboveWhite(float v);
float decodeAboveWhite(float v);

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
