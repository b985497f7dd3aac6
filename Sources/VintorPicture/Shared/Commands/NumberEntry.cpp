/*
 * Turns numbers into prompt text and typed text back into numbers, without regard to the locale.
 * Typed input goes through trimming, parsing and a range check, and a failure at any step gives
 * none, whereas a played-back number is clamped into the range.
 */
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vintor::NumberEntry {

std::string format(double value) {
    // to_chars with six digits of general form is "%g" without the locale.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<double> typedNumber(std::string_view text) {
    // A copy, because the commas are replaced in place: "2,5" reads as 2.5, while "1,234.5"
    // becomes "1.234.5" and is refused.
    std::string digits(trimmed(text));
    std::replace(digits.begin(), digits.end(), ',', '.');
    // from_chars takes no leading '+', which a person may well type.
    std::string_view number = digits;
    if (number.size() > 1 && number.front() == '+' && number[1] != '-' && number[1] != '+') number.remove_prefix(1);
    if (number.empty()) return std::nullopt;

    double value = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // Parsing stops at the first character that does not fit, so the end check is what refuses
    // "12px".
    if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
    // "inf" and "nan" read as numbers but are never an answer.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<double> read(std::string_view text, double min, double max) {
    const std::optional<double> value = typedNumber(text);
    if (!value || !(*value >= min && *value <= max)) return std::nullopt;
    return value;
}

std::string rangeText(double min, double max) {
    return "Enter a number from " + format(min) + " to " + format(max) + ".";
}

std::optional<double> played(double value, double min, double max) {
    if (!std::isfinite(value)) return std::nullopt;
    // With 0.3 to 250, a recorded 300 plays as 250, where read would refuse it.
    return value < min ? min : value > max ? max : value;
}

} // namespace vintor::NumberEntry
