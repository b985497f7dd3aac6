/*
 * Turns the text typed into the opacity and line-width fields into usable numbers, so callers get
 * a value in range whatever was typed.
 */
#include "VintorPicture/Shared/Commands/FillStrokeEntry.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace vintor::FillStrokeEntry {

namespace {

// A percentage as typed: an optional sign, digits and at most one decimal
// mark with digits around it; no exponents, no words like "inf".
bool plainDecimal(std::string_view text) {
    // A lone sign, a lone mark or an empty text has no digit and fails; "-5" passes here and
    // opacity() then raises it to 0.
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

using NumberEntry::trimmed;
using NumberEntry::typedNumber;

int opacity(std::string_view text) {
    text = trimmed(text);
    // Trimming again after the cut lets "50 %" become "50"; one sign is cut, so "50%%" fails
    // plainDecimal and reads as 100.
    if (!text.empty() && text.back() == '%') text = trimmed(text.substr(0, text.size() - 1));
    double percent = 100;
    if (plainDecimal(text))
        if (const std::optional<double> typed = typedNumber(text)) percent = *typed;
    if (percent < 1) percent = 0;
    if (percent > 100) percent = 100;
    return Px::clamp(percent * 2.55);
}

double width(std::string_view text) {
    // "abc" gives 3, "0" gives 1 and "900" gives 250.
    const std::optional<double> typed = typedNumber(text);
    const double value = typed ? *typed : 3.0;
    return std::clamp(value, 1.0, 250.0);
}

} // namespace vintor::FillStrokeEntry
