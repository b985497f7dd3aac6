/*
 * Reads SVG text in two stages: number finds by hand where a number ends, then decimal converts
 * exactly that span through from_chars. numbers, length and transform build on number, while plain
 * checks the characters itself and goes straight to decimal. Bytes are compared directly where
 * only ASCII matters, and text is stepped through by scalarAt where Unicode white space or a count
 * of characters matters. The functions share no mutable state, so they may be called in any order.
 */
#include "VintorEngine/Files/Svg/SvgValues.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorBase/UTF8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace vintor::SvgReader {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The scalar at text[i] and its length in bytes; an ill-formed run is one U+FFFD.
char32_t scalarAt(std::string_view text, size_t i, size_t& length) {
    const auto lead = uint8_t(text[i]);
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    // A negative result carries the length of the ill-formed run, so a caller stepping by length
    // passes over the whole run at once.
    const int n = utf8Sequence(text, i);
    if (n < 0) {
        length = size_t(-n);
        return 0xFFFD;
    }
    length = size_t(n);
    // The shift leaves only the payload bits of the lead byte. For the bytes C3 A9, n is 2, the
    // mask is 0x1F and c starts as 3; adding the six bits 0x29 gives U+00E9.
    char32_t c = lead & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) c = c << 6 | (uint8_t(text[i + size_t(k)]) & 0x3F);
    return c;
}

// Whether an out-of-range decimal text is too large (rather than too small) for a
// double: its first significant digit stands above the units.
bool tooLarge(std::string_view text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int64_t place = 0; // decimal exponent of the first significant digit, plus one
    bool significant = false;
    for (; i < text.size() && isDigit(text[i]); ++i)
        if (significant || text[i] != '0') {
            significant = true;
            ++place;
        }
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            if (!significant) {
                if (text[i] != '0') significant = true;
                else --place;
            }
    // All digits are zero, so the value is zero whatever the exponent says.
    if (!significant) return false;
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        // Saturated: an exponent of any length is only compared with the place.
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negative) exponent = -exponent;
    }
    // Comparing with 0 is enough because the caller passes only text already found out of range,
    // far from 1 on either side. "123e400" has place 3 and gives 403, too large; "0.001e-400" has
    // place -2 and gives -402, too small.
    return place + exponent > 0;
}

// The whole text as a decimal number in the C locale, as strtod would read it
// there; none when it is not all one number or is not finite.
std::optional<double> wholeDecimal(std::string_view text) {
    // strtod takes one leading '+', from_chars none.
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
        // from_chars accepts a minus itself, so without this test "+-5" would be read as -5.
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) return std::nullopt;
    }
    const char* first = digits.data();
    const char* last = first + digits.size();
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // On an out-of-range value from_chars still reports the end of the number it matched, so this
    // test for trailing text holds before the error is looked at.
    if (end != last || digits.empty()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // strtod gives a signed zero for a value too small and infinity for one too large.
        if (tooLarge(digits)) return std::nullopt;
        return digits.front() == '-' ? -0.0 : 0.0;
    }
    // from_chars also accepts "inf" and "nan" without an error, so finiteness needs its own test.
    if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The decimal conversion, retried once with "0" appended, so that "1e" reads as
// 1 and "-" and "." as 0.
std::optional<double> decimal(std::string_view text) {
    if (auto value = wholeDecimal(text)) return value;
    std::string padded(text);
    padded += '0';
    return wholeDecimal(padded);
}

// Transform lists

// White space as the item pattern's \s knows it.
bool isPatternSpace(char32_t c) {
    // Unlike isWhiteSpace this leaves out U+000B and U+0085, so either of them between an item's
    // name and its '(' keeps the item from being read.
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

enum class Item { matrix, translate, scale, rotate, skewX, skewY };

struct ItemName {
    std::string_view name;
    Item item;
};
// No name here is the start of another, so the search may stop at the first match whatever the
// order.
constexpr std::array<ItemName, 6> itemNames = {{{"matrix", Item::matrix},
                                                {"translate", Item::translate},
                                                {"scale", Item::scale},
                                                {"rotate", Item::rotate},
                                                {"skewX", Item::skewX},
                                                {"skewY", Item::skewY}}};

double radians(double degrees) { return degrees * 3.141592653589793 / 180; }

// The transform of one item, the identity when its numbers do not fit it.
Vector::Affine itemTransform(Item item, const std::vector<double>& v) {
    using Vector::Affine;
    const size_t n = v.size();
    // A count of numbers that fits no case falls through to the identity. matrix and the skews
    // need their exact count, while translate, scale and rotate ignore numbers they have no use
    // for.
    switch (item) {
    case Item::matrix:
        if (n == 6) return {v[0], v[1], v[2], v[3], v[4], v[5]};
        break;
    case Item::translate:
        if (n >= 1) return Affine::translation(v[0], n >= 2 ? v[1] : 0);
        break;
    case Item::scale:
        if (n >= 1) return Affine::scale(v[0], n >= 2 ? v[1] : v[0]);
        break;
    case Item::rotate:
        if (n == 1 || n == 2) return Affine::rotation(v[0]);
        // Moves the centre to the origin, rotates there and moves back, so the centre stays fixed:
        // with "rotate(90 10 0)" the point (10, 0) goes to (0, 0), stays there and returns to (10,
        // 0).
        if (n >= 3)
            return Affine::translation(-v[1], -v[2]).then(Affine::rotation(v[0])).then(Affine::translation(v[1], v[2]));
        break;
    case Item::skewX:
        if (n == 1) return {1, 0, std::tan(radians(v[0])), 1, 0, 0};
        break;
    case Item::skewY:
        if (n == 1) return {1, std::tan(radians(v[0])), 0, 1, 0, 0};
        break;
    }
    return {};
}

} // namespace

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Strips every quote at each end without pairing them, so a mismatched 'Arial" also gives Arial.
// The result is a view into the caller's text and lives no longer than it.
std::string_view unquoted(std::string_view text) {
    const auto quote = [](char c) { return c == '"' || c == '\''; };
    while (!text.empty() && quote(text.front())) text.remove_prefix(1);
    while (!text.empty() && quote(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trimmed(std::string_view text) {
    // start equal to the text's size means nothing but white space so far. The scan runs forward
    // because characters vary in length, and end moves past each visible one, so inner spaces
    // stay. Ill-formed bytes count as U+FFFD and are kept.
    size_t start = text.size(), end = 0, length = 1;
    for (size_t i = 0; i < text.size(); i += length)
        if (!isWhiteSpace(scalarAt(text, i, length))) {
            if (start == text.size()) start = i;
            end = i + length;
        }
    return start < end ? text.substr(start, end - start) : std::string_view();
}

std::optional<ScannedNumber> number(std::string_view bytes, size_t start) {
    const size_t n = bytes.size();
    if (start >= n) return std::nullopt;
    size_t i = start;
    if (bytes[i] == '+' || bytes[i] == '-') ++i;
    const size_t integer = i;
    while (i < n && isDigit(bytes[i])) ++i;
    if (i > integer) {
        if (i < n && bytes[i] == '.')
            for (++i; i < n && isDigit(bytes[i]); ++i) {
            }
    } else {
        // With no digits before it, a point needs one right after it, so "." and ".e5" begin no
        // number.
        if (!(i + 1 < n && bytes[i] == '.' && isDigit(bytes[i + 1]))) return std::nullopt;
        for (++i; i < n && isDigit(bytes[i]); ++i) {
        }
    }
    if (i < n && (bytes[i] == 'e' || bytes[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (bytes[j] == '+' || bytes[j] == '-')) ++j;
        const size_t digits = j;
        while (j < n && isDigit(bytes[j])) ++j;
        // The exponent is taken only when it has digits. In "2em" the scan stops at index 1, which
        // leaves "em" for length to read as the unit.
        if (j > digits) i = j;
    }
    const std::optional<double> value = decimal(bytes.substr(start, i - start));
    if (!value) return std::nullopt;
    return ScannedNumber{*value, i};
}

std::vector<double> numbers(std::optional<std::string_view> text) {
    std::vector<double> out;
    if (!text) return out;
    for (size_t i = 0; i < text->size();) {
        // A number found ends at least one byte further on, so the loop always advances. No
        // separator is needed: "10-5.5.5" gives 10, -5.5 and 0.5.
        if (const auto scanned = number(*text, i)) {
            out.push_back(scanned->value);
            i = scanned->end;
        } else {
            ++i;
        }
    }
    return out;
}

double length(std::optional<std::string_view> text, double hundredPercent, double fontSize) {
    if (!text) return 0;
    const std::string_view t = trimmed(*text);
    std::optional<ScannedNumber> scanned;
    // Text before the first number is skipped byte by byte.
    for (size_t i = 0; i < t.size() && !scanned; ++i) scanned = number(t, i);
    if (!scanned) return 0;
    const double v = scanned->value;
    // Everything after the number counts as the unit. "px", no unit and unknown units all fall to
    // the last return, which gives the number unchanged; "72pt" gives 96, and "50%" of 200 gives
    // 100.
    const std::string unit = asciiLower(trimmed(t.substr(scanned->end)));
    if (unit == "pt") return v * 96 / 72;
    if (unit == "pc") return v * 16;
    if (unit == "mm") return v * 96 / 25.4;
    if (unit == "cm") return v * 96 / 2.54;
    if (unit == "in") return v * 96;
    if (unit == "em") return v * fontSize;
    if (unit == "ex") return v * fontSize * 0.5;
    if (unit == "%") return hundredPercent * (v / 100);
    return v;
}

std::optional<double> plain(std::string_view text) {
    const std::string_view t = trimmed(text);
    // Must come before decimal, which would pad empty text to "0" and return 0.
    if (t.empty()) return std::nullopt;
    // Keeps out units and the words "inf" and "nan"; a wrong arrangement such as "1-2" passes here
    // and is refused by decimal.
    for (char c : t)
        if (!isDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return std::nullopt;
    return decimal(t);
}

Vector::Affine transform(std::string_view text) {
    Vector::Affine result;
    // The next ')' at or after the scan; once there is none, no item can close.
    size_t close = text.find(')');
    size_t i = 0;
    while (i < text.size() && close != std::string_view::npos) {
        const ItemName* found = nullptr;
        for (const ItemName& candidate : itemNames)
            if (text.substr(i).starts_with(candidate.name)) {
                found = &candidate;
                break;
            }
        if (!found) {
            ++i;
            continue;
        }
        size_t j = i + found->name.size(), length = 1;
        while (j < text.size() && isPatternSpace(scalarAt(text, j, length))) j += length;
        if (j >= text.size() || text[j] != '(') {
            // Steps one byte rather than past the name, so an item starting anywhere later is
            // still found.
            ++i;
            continue;
        }
        // Searches again only when the known ')' lies before this '(', so the text is not searched
        // from scratch for each item.
        if (close < j) close = text.find(')', j);
        if (close == std::string_view::npos) break;
        const std::string_view inside = text.substr(j + 1, close - j - 1);
        // The new item is applied before those already read, as SVG nests them. With "translate(10
        // 0) scale(2)" the point (1, 0) is first scaled to (2, 0), then moved to (12, 0).
        result = itemTransform(found->item, numbers(inside)).then(result);
        i = close + 1;
    }
    return result;
}

std::string plainFont(std::string_view name) {
    static constexpr std::string_view fallback = "Segoe UI";
    if (name.find_first_of("/\\:#%") != std::string_view::npos) return std::string(fallback);
    size_t characters = 0, length = 1;
    for (size_t i = 0; i < name.size(); i += length) {
        (void)scalarAt(name, i, length);
        // Counts characters, not bytes, so a name of 64 characters is kept in any script and one
        // of 65 is replaced. An empty name comes back empty.
        if (++characters >= 65) return std::string(fallback);
    }
    return std::string(name);
}

} // namespace vintor::SvgReader
