/*
 * Turns the typed texts of a new picture into checked numbers, and a chosen preset into texts for
 * those fields. check is the gate: it parses the three texts, tests their ranges and then the
 * pixel count, and gives either Numbers or a Problem to show. Both parsers and pictureName go
 * through trimmed first, so stray white space around an entry does no harm. A parser answers none
 * for unusable text, and check reports that the same way as a number out of range.
 */
#include "VintorPicture/Shared/Files/NewPicture.hpp"

#include "VintorBase/UTF8.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/Text.hpp"

#include <charconv>
#include <cmath>

namespace vintor::NewPicture {

// presetTexts takes an index into this table, so the order here must match the order in which the
// names are offered.
const std::array<Preset, 11> presets = {{
    {"Custom", 0, 0, 0},
    {"Full HD  \u00B7  1920 \u00D7 1080", 1920, 1080, 72},
    {"4K  \u00B7  3840 \u00D7 2160", 3840, 2160, 72},
    {"Square  \u00B7  1080 \u00D7 1080", 1080, 1080, 72},
    {"Story  \u00B7  1080 \u00D7 1920", 1080, 1920, 72},
    {"Square, large  \u00B7  2048 \u00D7 2048", 2048, 2048, 72},
    {"A4 at 300 dpi  \u00B7  2480 \u00D7 3508", 2480, 3508, 300},
    {"Letter at 300 dpi  \u00B7  2550 \u00D7 3300", 2550, 3300, 300},
    {"Photo 6 \u00D7 4 in at 300 dpi  \u00B7  1800 \u00D7 1200", 1800, 1200, 300},
    {"Photo 10 \u00D7 8 in at 300 dpi  \u00B7  3000 \u00D7 2400", 3000, 2400, 300},
    {"Icon  \u00B7  512 \u00D7 512", 512, 512, 72},
}};

const std::array<const char*, 4> backgrounds = {"White", "Transparent", "Background colour", "Black"};

const char* const checkMessage = "Please check the numbers.";
const char* const rangeInformative =
    "Width and height must be whole numbers from 1 to 30,000, and the resolution from 1 to 4,800.";
const char* const tooBigInformative = "That picture would be too big. Keep width times height under 400 million pixels.";

std::optional<std::array<std::string, 3>> presetTexts(int64_t index) {
    if (index < 0) index = 0;
    if (index >= int64_t(presets.size())) return std::nullopt;
    const Preset& p = presets[size_t(index)];
    // Catches "Custom", whose zero sizes must not be put into the fields.
    if (p.width < 1) return std::nullopt;
    return std::array<std::string, 3>{decimal(p.width), decimal(p.height), decimal(toInt(p.dpi))};
}

namespace {

bool isSpace(uint32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of a well-formed sequence starting at s[i], with its length;
// a stray byte reads as itself, which is never a space above 0x7F.
std::pair<uint32_t, size_t> codePointAt(std::string_view s, size_t i) {
    const auto b = uint8_t(s[i]);
    if (b < 0x80) return {b, 1};
    const int n = utf8Sequence(s, i);
    // A malformed sequence counts as U+FFFD, which is not a space, so trimming keeps it. The
    // negated result is how many bytes to step over.
    if (n <= 0) return {0xFFFD, size_t(-n)};
    // The mask strips the length bits of the lead byte, and each further byte adds six bits. For
    // C2 A0: 0x02 shifted by six is 0x80, and 0x20 added gives 0xA0, the no-break space.
    uint32_t c = b & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (uint8_t(s[i + size_t(k)]) & 0x3F);
    return {c, size_t(n)};
}

} // namespace

std::string trimmed(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, n] = codePointAt(text, begin);
        if (!isSpace(c)) break;
        begin += n;
    }
    // Walk forward to find the end of the last non-space character.
    size_t end = begin;
    // UTF-8 is read from the front so that a multi-byte space is never cut. Inner spaces stay
    // because end moves on at the next non-space: "  a b " has begin 2 and end 5, giving "a b".
    // Text of spaces alone leaves end at begin, giving "".
    for (size_t i = begin; i < text.size();) {
        const auto [c, n] = codePointAt(text, i);
        i += n;
        if (!isSpace(c)) end = i;
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<int64_t> parseWhole(std::string_view text) {
    const std::string t = trimmed(text);
    // A view into t, so t must live as long as digits is used.
    std::string_view digits = t;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // Reached by empty text and by a lone sign.
    if (digits.empty()) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    uint64_t magnitude = 0;
    const auto done = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    // Too many digits for 64 bits is as unusable as a letter.
    if (done.ec != std::errc() || magnitude > uint64_t(INT64_MAX)) return std::nullopt;
    return negative ? -int64_t(magnitude) : int64_t(magnitude);
}

std::optional<double> parseDecimal(std::string_view text) {
    const std::string t = trimmed(text);
    std::string_view body = t;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // Digits or a point must come first: no second sign, no "inf", no "nan".
    if (body.empty() || !((body.front() >= '0' && body.front() <= '9') || body.front() == '.')) return std::nullopt;
    double value = 0;
    const auto done = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so the end has to be compared as
    // well: "72dpi" and "72,5" are refused, while "72.5" and "7.2e1" are read.
    if (done.ec != std::errc() || done.ptr != body.data() + body.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

std::variant<Numbers, Problem> check(std::string_view widthText, std::string_view heightText,
                                     std::string_view dpiText) {
    const auto w = parseWhole(widthText);
    const auto h = parseWhole(heightText);
    const auto d = parseDecimal(dpiText);
    const auto inSide = [](const std::optional<int64_t>& v) { return v && *v >= 1 && *v <= maxSide; };
    // Missing values are tested before they are dereferenced, here and in inSide. This must also
    // come before the product below, which relies on both sides being present and in range.
    if (!inSide(w) || !inSide(h) || !d || !(*d >= 1 && *d <= maxDpi))
        return Problem{checkMessage, rangeInformative};
    // Both sides are at most 30,000, so the product cannot overflow.
    if (*w * *h > maxPixels) return Problem{checkMessage, tooBigInformative};
    return Numbers{*w, *h, *d};
}

std::string pictureName(std::string_view fieldText, const std::string& proposed) {
    std::string name = trimmed(fieldText);
    // The proposed name is given back as it came, without trimming.
    return name.empty() ? proposed : name;
}

} // namespace vintor::NewPicture
