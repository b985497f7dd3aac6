// Reads any bytes as SVG attribute text with every value reader: numbers,
// lists, lengths, plain numbers, transform lists, font names and colours. None
// may crash or recurse deeply; numbers are finite, end past their start within
// the text and read the same on their own; the list reader is the walk of the
// number scanner; no paint comes only from "none" or an empty text.

#include "FuzzInput.hpp"

#include "VintorEngine/Files/Svg/SvgColours.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace vintor;
using vintor::fuzz::check;

namespace {

constexpr const char* target = "FuzzSvgValues";

bool numberByte(char c) { return (c >= '0' && c <= '9') || std::strchr("+-.eE", c) != nullptr; }

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool isIdentity(const Vector::Affine& t) { return t.isIdentity(); }

// No paint is allowed only for "none", an empty text, or "currentColor" standing for one.
bool mayBeNoPaint(std::string_view text, std::string_view current) {
    std::string_view t = SvgReader::trimmed(text);
    if (t == "currentColor") t = current;
    return t.empty() || t == "none";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The list reader is the walk of the number scanner.
    std::vector<double> walked;
    for (size_t i = 0; i < text.size();) {
        const auto scanned = SvgReader::number(text, i);
        if (!scanned) {
            ++i;
            continue;
        }
        check(scanned->end > i && scanned->end <= text.size(), target, "a number ends after its start, in the text");
        check(std::isfinite(scanned->value), target, "a number is finite");
        const std::string_view bytes = text.substr(i, scanned->end - i);
        for (char c : bytes) check(numberByte(c), target, "a number holds only number bytes");
        const auto alone = SvgReader::number(bytes, 0);
        check(alone && alone->end == bytes.size() && sameBits(alone->value, scanned->value), target,
              "a number reads the same on its own");
        walked.push_back(scanned->value);
        i = scanned->end;
    }
    check(!SvgReader::number(text, text.size()), target, "no number at the end of the text");
    const std::vector<double> listed = SvgReader::numbers(text);
    check(listed.size() == walked.size(), target, "the list reader finds every number");
    for (size_t k = 0; k < listed.size(); ++k) check(sameBits(listed[k], walked[k]), target, "the list reader's numbers");

    // A length is a finite number times a finite factor: not finite only when
    // the number is vast.
    const std::string_view trimmed = SvgReader::trimmed(text);
    check(trimmed.size() <= text.size(), target, "trimming only shortens");
    double first = 0;
    for (size_t i = 0; i < trimmed.size(); ++i)
        if (const auto scanned = SvgReader::number(trimmed, i)) {
            first = scanned->value;
            break;
        }
    for (const auto& [hundred, font] : {std::pair{100.0, 16.0}, std::pair{0.0, 0.0}, std::pair{-1e6, 1e-3}}) {
        const double pixels = SvgReader::length(text, hundred, font);
        check(!std::isnan(pixels), target, "a length is a number");
        check(std::isfinite(pixels) || std::fabs(first) > 1e300, target, "a length of an ordinary number is finite");
    }

    if (const auto value = SvgReader::plain(text)) {
        check(std::isfinite(*value), target, "a plain number is finite");
        check(listed.size() >= 1 || trimmed.find_first_of("0123456789") == std::string_view::npos, target,
              "a plain number with digits is also listed");
    }

    const Vector::Affine t = SvgReader::transform(text);
    if (text.find(')') == std::string_view::npos || text.find('(') == std::string_view::npos)
        check(isIdentity(t), target, "a list without parentheses is the identity");

    const std::string font = SvgReader::plainFont(text);
    check(font == text || font == "Segoe UI", target, "a font name is kept or replaced");
    if (font == text && text != "Segoe UI")
        check(text.find_first_of("/\\:#%") == std::string_view::npos, target, "a kept font name is no path");

    for (const std::string_view current : {text, std::string_view("blue"), std::string_view("none")}) {
        const auto c = SvgReader::colour(text, current);
        if (!c) check(mayBeNoPaint(text, current), target, "no paint only from none or an empty text");
    }
    return 0;
}
