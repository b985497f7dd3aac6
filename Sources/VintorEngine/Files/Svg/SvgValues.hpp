#pragma once

// The small, forgiving scanners that turn SVG attribute and style text into
// numbers, lengths and transforms. None of them throws: unreadable text gives
// none, 0, an empty list or the identity, so one bad value never stops a
// drawing. Numbers are read in the C locale whatever the program's locale.

#include "VintorEngine/Vector/Geometry.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::SvgReader {

// A number read from text and the index just past its last byte.
struct ScannedNumber {
    double value = 0;
    size_t end = 0;
};

// One number that begins exactly at bytes[start] (an optional sign, digits with
// an optional point, or a point and digits, then an optional exponent); none
// when there is none there or it is not finite. Nothing is skipped.
std::optional<ScannedNumber> number(std::string_view bytes, size_t start);
// Every number in the text, in order; bytes that begin no number are passed over.
std::vector<double> numbers(std::optional<std::string_view> text);
// A length with its unit in pixels; percentages are of `hundredPercent`, em
// and ex of `fontSize`. Absent or number-less text gives 0.
double length(std::optional<std::string_view> text, double hundredPercent, double fontSize);
// The text, trimmed of white space, when it is nothing but a decimal number.
std::optional<double> plain(std::string_view text);
// The transform of a transform list; items that cannot be read are passed over.
Vector::Affine transform(std::string_view text);
// The font-family name, or "Segoe UI" when it looks like a path or is too long
// to be a font's name.
std::string plainFont(std::string_view name);

// Unicode white space and line breaks, as trimming removes them.
bool isWhiteSpace(char32_t c);
// The text without white space at either end.
std::string_view trimmed(std::string_view text);
// The text without double or single quotes at either end.
std::string_view unquoted(std::string_view text);

} // namespace vintor::SvgReader
