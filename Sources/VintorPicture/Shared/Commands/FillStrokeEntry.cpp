#include "VintorPicture/Shared/Commands/FillStrokeEntry.hpp"

#include "VintorEngine/Core/Core.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace vintor::FillStrokeEntry {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The whole text as a real number, with ',' read as '.' and a leading '+'
// allowed; none when anything is left over.
std::optional<double> realOf(std::string_view text) {
    std::string s(text);
    std::replace(s.begin(), s.end(), ',', '.');
    std::string_view digits = s;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A percentage as typed: an optional sign, digits and at most one decimal
// mark with digits around it; no exponents, no words like "inf".
bool plainDecimal(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    bool digit = false, mark = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if ((c == '.' || c == ',') && !mark)
            mark = true;
        else
            return false;
    }
    return digit;
}

} // namespace

int opacity(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.back() == '%') text = trimmed(text.substr(0, text.size() - 1));
    double percent = 100;
    if (plainDecimal(text))
        if (const std::optional<double> typed = realOf(text)) percent = *typed;
    if (percent < 1) percent = 0;
    if (percent > 100) percent = 100;
    return Px::clamp(percent * 2.55);
}

double width(std::string_view text) {
    const std::optional<double> typed = realOf(trimmed(text));
    const double value = typed && std::isfinite(*typed) ? *typed : 3.0;
    return std::clamp(value, 1.0, 250.0);
}

} // namespace vintor::FillStrokeEntry
