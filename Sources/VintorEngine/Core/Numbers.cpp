/*
 * Writes numbers as text through std::to_chars, which ignores the locale. The shortest form takes
 * scientific output apart into sign, digits and exponent, places the point itself and puts the
 * sign back last.
 */
#include "VintorEngine/Core/Numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace vintor {

std::string decimal(int64_t v) {
    // The longest value, INT64_MIN, takes 20 characters, so the conversion cannot fail.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string fixedDecimals(double v, int decimals) {
    char buffer[400]; // room for the largest double written out in full
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals);
    // More decimals than the buffer holds give an empty string, not cut-off digits.
    return done.ec == std::errc() ? std::string(buffer, done.ptr) : std::string();
}

std::string shortestDecimal(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // The shortest digits that read back exactly, then laid out in plain
    // form for exponents -4 to 15 and in exponent form outside them.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::scientific).ptr;
    std::string text(buffer, end);
    // Read from the text, so negative zero keeps its sign and ends as "-0.0".
    const bool negative = text[0] == '-';
    if (negative) text.erase(0, 1);
    const size_t e = text.find('e');
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is skipped first.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];

    std::string result;
    if (exponent < -4 || exponent >= 16) {
        result = digits.substr(0, 1);
        if (digits.size() > 1) result += "." + digits.substr(1);
        const int magnitude = std::abs(exponent);
        result += exponent < 0 ? "e-" : "e+";
        if (magnitude < 10) result += '0';
        result += decimal(magnitude);
    } else if (exponent < 0) {
        // 0.00025 has digits 25 and exponent -4, so three zeros go before them.
        result = "0." + std::string(size_t(-exponent - 1), '0') + digits;
    } else {
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() <= whole) {
            // 1500 has digits 15 and exponent 3: whole is 4, and two zeros fill up to "1500.0".
            result = digits + std::string(whole - digits.size(), '0') + ".0";
        } else {
            result = digits.substr(0, whole) + "." + digits.substr(whole);
        }
    }
    return negative ? "-" + result : result;
}

} // namespace vintor
