/*
 * Spells single values, lists and optionals as text for report lines. The value() overloads and
 * quoted() are the base; joined() and wrapped() put their results inside brackets or
 * "Optional(…)", so an element reads the same in a list as alone. The functions keep no state
 * between calls, and their order does not matter.
 */
#include "VintorPicture/Shared/SelfTestShared/SelfTestValues.hpp"

#include "VintorEngine/Core/Numbers.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace vintor::SelfTest {

namespace {

// Calls describe once per element, in order, and puts the comma before each one but the first, so
// an empty vector gives "[]".
template <class T, class Describe>
std::string joined(const std::vector<T>& values, Describe describe) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ", ";
        text += describe(values[i]);
    }
    return text + "]";
}

// An empty optional is a bare nil, while a string that happens to read nil comes out as
// Optional("nil"), so the two stay apart.
template <class T, class Describe>
std::string wrapped(const std::optional<T>& v, Describe describe) {
    return v ? "Optional(" + describe(*v) + ")" : std::string("nil");
}

// Masks to the low four bits, so a whole byte may be passed: 0x1b gives 'b'.
char hexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

} // namespace

std::string value(bool v) { return v ? "true" : "false"; }

// The longest result, "-9223372036854775808", has 20 characters, so 24 always suffice and the
// error code needs no look.
std::string value(int64_t v) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

std::string value(double v) { return shortestDecimal(v); }

std::string quoted(const std::string& v) {
    std::string text = "\"";
    for (const char c : v) {
        // Where char is signed, a UTF-8 byte from 0x80 up would be negative and pass for a control
        // character; as unsigned it is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        case '\0': text += "\\0"; break;
        default:
            if (u < 0x20 || u == 0x7f) {
                text += "\\u{";
                if (u >= 16) text += hexDigit(u >> 4);
                text += hexDigit(u);
                text += '}';
            } else {
                text += c;
            }
        }
    }
    return text + "\"";
}

std::string list(const std::vector<bool>& values) {
    // value is overloaded, so its bare name cannot be passed as describe; the lambda picks the
    // overload. quoted has one form and is passed directly.
    return joined(values, [](bool v) { return value(v); });
}
// True for an empty list as well, since it only looks for a false.
bool allHold(const std::vector<bool>& results) {
    return std::find(results.begin(), results.end(), false) == results.end();
}
std::string list(const std::vector<double>& values) {
    return joined(values, [](double v) { return value(v); });
}
std::string list(const std::vector<int64_t>& values) {
    return joined(values, [](int64_t v) { return value(v); });
}
std::string list(const std::vector<std::string>& values) { return joined(values, quoted); }

std::string optional(const std::optional<double>& v) {
    return wrapped(v, [](double x) { return value(x); });
}
std::string optional(const std::optional<int64_t>& v) {
    return wrapped(v, [](int64_t x) { return value(x); });
}
std::string optional(const std::optional<bool>& v) {
    return wrapped(v, [](bool x) { return value(x); });
}
std::string optional(const std::optional<std::string>& v) { return wrapped(v, quoted); }

std::string point(double x, double y) { return "(" + value(x) + ", " + value(y) + ")"; }
std::string size(double width, double height) { return point(width, height); }
std::string rect(double x, double y, double width, double height) {
    return "(" + value(x) + ", " + value(y) + ", " + value(width) + ", " + value(height) + ")";
}

std::string hex(uint32_t v) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, v, 16).ptr;
    std::string out(text, end);
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = char(c - 'a' + 'A');
    return out;
}

std::string hexLower(uint32_t v) {
    char text[16];
    const auto end = std::to_chars(text, text + sizeof text, v, 16).ptr;
    return std::string(text, end);
}

// A 32-bit word has one to eight digits, so the subtraction cannot go below zero: 0x1F gives "1F"
// and six zeros before it.
std::string hex8(uint32_t v) {
    const std::string digits = hex(v);
    return std::string(8 - digits.size(), '0') + digits;
}

} // namespace vintor::SelfTest
