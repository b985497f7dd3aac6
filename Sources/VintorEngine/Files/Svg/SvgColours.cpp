/*
 * Turns the text of an SVG colour into a 32-bit value with alpha in the top byte, then red, green
 * and blue. colour is the way in: it settles currentColor and the words for no paint, then picks a
 * reader by the text's first characters, and leaves the rest to the keyword table. An empty result
 * means no paint, whereas a text that cannot be read becomes opaque black. The readers share
 * argumentParts to split what stands between the brackets, and work on views, so the caller's text
 * must outlive the call.
 */
#include "VintorEngine/Files/Svg/SvgColours.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Files/Svg/SvgValues.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace vintor::SvgReader {

namespace {

// Serves both as the answer for an unreadable colour and as the mask that gives a 24-bit value
// full alpha.
constexpr uint32_t opaqueBlack = 0xFF000000;
// Alpha 0 with white channels: a real colour that paints nothing visible, distinct from the empty
// result of "none".
constexpr uint32_t clearWhite = 0x00FFFFFF;

// The extended colour keywords of CSS Color Level 3, as SVG 1.1 lists them.
constexpr std::pair<std::string_view, uint32_t> keywordTable[] = {
    {"aliceblue", 0xF0F8FF},
    {"antiquewhite", 0xFAEBD7},
    {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4},
    {"azure", 0xF0FFFF},
    {"beige", 0xF5F5DC},
    {"bisque", 0xFFE4C4},
    {"black", 0x000000},
    {"blanchedalmond", 0xFFEBCD},
    {"blue", 0x0000FF},
    {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A},
    {"burlywood", 0xDEB887},
    {"cadetblue", 0x5F9EA0},
    {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E},
    {"coral", 0xFF7F50},
    {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC},
    {"crimson", 0xDC143C},
    {"cyan", 0x00FFFF},
    {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B},
    {"darkgoldenrod", 0xB8860B},
    {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400},
    {"darkgrey", 0xA9A9A9},
    {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B},
    {"darkolivegreen", 0x556B2F},
    {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC},
    {"darkred", 0x8B0000},
    {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F},
    {"darkslateblue", 0x483D8B},
    {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F},
    {"darkturquoise", 0x00CED1},
    {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493},
    {"deepskyblue", 0x00BFFF},
    {"dimgray", 0x696969},
    {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF},
    {"firebrick", 0xB22222},
    {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22},
    {"fuchsia", 0xFF00FF},
    {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF},
    {"gold", 0xFFD700},
    {"goldenrod", 0xDAA520},
    {"gray", 0x808080},
    {"green", 0x008000},
    {"greenyellow", 0xADFF2F},
    {"grey", 0x808080},
    {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4},
    {"indianred", 0xCD5C5C},
    {"indigo", 0x4B0082},
    {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C},
    {"lavender", 0xE6E6FA},
    {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00},
    {"lemonchiffon", 0xFFFACD},
    {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080},
    {"lightcyan", 0xE0FFFF},
    {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3},
    {"lightgreen", 0x90EE90},
    {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1},
    {"lightsalmon", 0xFFA07A},
    {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA},
    {"lightslategray", 0x778899},
    {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE},
    {"lightyellow", 0xFFFFE0},
    {"lime", 0x00FF00},
    {"limegreen", 0x32CD32},
    {"linen", 0xFAF0E6},
    {"magenta", 0xFF00FF},
    {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA},
    {"mediumblue", 0x0000CD},
    {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB},
    {"mediumseagreen", 0x3CB371},
    {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A},
    {"mediumturquoise", 0x48D1CC},
    {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970},
    {"mintcream", 0xF5FFFA},
    {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5},
    {"navajowhite", 0xFFDEAD},
    {"navy", 0x000080},
    {"oldlace", 0xFDF5E6},
    {"olive", 0x808000},
    {"olivedrab", 0x6B8E23},
    {"orange", 0xFFA500},
    {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6},
    {"palegoldenrod", 0xEEE8AA},
    {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE},
    {"palevioletred", 0xDB7093},
    {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9},
    {"peru", 0xCD853F},
    {"pink", 0xFFC0CB},
    {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6},
    {"purple", 0x800080},
    {"red", 0xFF0000},
    {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1},
    {"saddlebrown", 0x8B4513},
    {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460},
    {"seagreen", 0x2E8B57},
    {"seashell", 0xFFF5EE},
    {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0},
    {"skyblue", 0x87CEEB},
    {"slateblue", 0x6A5ACD},
    {"slategray", 0x708090},
    {"slategrey", 0x708090},
    {"snow", 0xFFFAFA},
    {"springgreen", 0x00FF7F},
    {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C},
    {"teal", 0x008080},
    {"thistle", 0xD8BFD8},
    {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0},
    {"violet", 0xEE82EE},
    {"wheat", 0xF5DEB3},
    {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5},
    {"yellow", 0xFFFF00},
    {"yellowgreen", 0x9ACD32},
};

// A '#' form: 3 or 4 digits doubled, 8 digits as RRGGBBAA, any other count of
// at most 32 bits made opaque.
uint32_t hexColour(std::string_view digits) {
    // Doubling brings the short forms onto the long ones: "f80" becomes "ff8800", and the four
    // digits "f808" become "ff880088", which the 8-digit case below then handles.
    std::string h;
    if (digits.size() == 3 || digits.size() == 4)
        for (char c : digits) h.append(2, c);
    else
        h = digits;
    uint32_t value = 0;
    const char* first = h.data();
    const char* last = first + h.size();
    // from_chars takes no sign and no "0x", so only hexadecimal digits pass.
    const auto [end, error] = std::from_chars(first, last, value, 16);
    // Rejects an empty text, a stray character anywhere (end stops short of last) and a value past
    // 32 bits, which from_chars reports as an error.
    if (h.empty() || end != last || error != std::errc()) return opaqueBlack;
    // The alpha is written last but belongs in the top byte. Rotating by 8 bits takes 0xFF880088
    // to 0x88FF8800.
    if (h.size() == 8) return std::rotr(value, 8);
    // The mask overwrites the top byte, so the short count "12345" gives 0xFF012345 and a seventh
    // digit is lost: "1234567" gives 0xFF234567.
    return value | opaqueBlack;
}

// The parts of a function's arguments, split at commas, spaces and slashes.
std::vector<std::string_view> argumentParts(std::string_view inside) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is closed like the
    // others.
    for (size_t i = 0; i <= inside.size(); ++i)
        if (i == inside.size() || inside[i] == ',' || inside[i] == ' ' || inside[i] == '/') {
            // Separators in a row make no empty part, so "1, 2 / 3" gives three parts. The parts
            // are views into inside and hold no copy.
            if (i > start) parts.push_back(inside.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// A byte from a value clamped to 0-255 and truncated toward zero.
uint32_t truncatedByte(double v) { return uint32_t(toInt(std::clamp(v, 0.0, 255.0))); }

// A channel of rgb(): a number, or a percentage of 255.
std::optional<double> rgbChannel(std::string_view part) {
    // 50% gives 127.5, which truncatedByte later cuts to 127. Values outside 0-255 are let through
    // here and clamped there.
    if (part.ends_with('%')) {
        const std::optional<double> percent = plain(part.substr(0, part.size() - 1));
        if (!percent) return std::nullopt;
        return *percent * 255 / 100;
    }
    return plain(part);
}

// Reads rgb() and rgba() alike, since a fourth part is taken as alpha whichever name was used.
// Every malformed form ends as opaque black, never as no paint. "rgb(255, 128, 0)" gives
// 0xFFFF8000.
uint32_t rgbColour(std::string_view t) {
    const size_t open = t.find('('), close = t.rfind(')');
    // Also refuses a closing bracket that stands before the opening one, which would make the
    // length below wrap round.
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return opaqueBlack;
    const std::vector<std::string_view> parts = argumentParts(t.substr(open + 1, close - open - 1));
    if (parts.size() < 3) return opaqueBlack;
    uint32_t channels[3];
    for (size_t k = 0; k < 3; ++k) {
        const std::optional<double> v = rgbChannel(parts[k]);
        if (!v) return opaqueBlack;
        channels[k] = truncatedByte(*v);
    }
    uint32_t alpha = 255;
    if (parts.size() > 3) {
        // Only a '%' makes it a percentage: rgba(0,0,0,50) is opaque.
        const std::string_view part = parts[3];
        const bool percent = part.ends_with('%');
        const std::optional<double> a = plain(percent ? part.substr(0, part.size() - 1) : part);
        if (!a) return opaqueBlack;
        // An alpha of 0.5 or 50% gives 127.5 and so the byte 127. A bare 50 gives 12750, which the
        // clamp brings to 255.
        alpha = truncatedByte((percent ? *a / 100 : *a) * 255);
    }
    return alpha << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
}

// An hsl() part: trailing '%', 'd', 'e' and 'g' dropped (so "120deg" and "50%"
// read), then a number, 0 when it is none.
double hslPart(std::string_view part) {
    while (!part.empty() && std::string_view("%deg").find(part.back()) != std::string_view::npos) part.remove_suffix(1);
    // Unlike a bad part of rgb(), which turns the whole colour black, a bad part here counts as 0
    // and the rest is still used.
    return plain(part).value_or(0);
}

// hsl() and hsla() with at least three parts; none with fewer.
std::optional<uint32_t> hslColour(std::string_view inside) {
    const std::vector<std::string_view> parts = argumentParts(inside);
    if (parts.size() < 3) return std::nullopt;
    // fmod keeps the sign of its input, so 360 is added and the remainder taken again: -30 becomes
    // 330, and 480 becomes 120. The result lies from 0 up to but not including 360.
    const double hue = std::fmod(std::fmod(hslPart(parts[0]), 360) + 360, 360);
    // Always divided by 100, as hslPart has dropped the sign, so "50" and "50%" mean the same.
    const double s = std::clamp(hslPart(parts[1]) / 100, 0.0, 1.0);
    const double l = std::clamp(hslPart(parts[2]) / 100, 0.0, 1.0);
    // c is the spread between the strongest and weakest channel, x the middle channel's share, and
    // m the amount added to all three to reach the lightness. For hsl(210, 50%, 40%), c is 0.4, h
    // is 3.5, x is 0.2 and m is 0.2.
    const double c = (1 - std::fabs(2 * l - 1)) * s;
    const double h = hue / 60;
    const double x = c * (1 - std::fabs(std::fmod(h, 2) - 1));
    const double m = l - c / 2;
    double r = 0, g = 0, b = 0;
    // Each sixth of the colour circle gives c to one channel and x to another, leaving the third
    // at 0. In the example h is below 4, so g is 0.2 and b is 0.4; with m added the bytes are 51,
    // 102 and 153, that is 0xFF336699.
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    // Channels are rounded here, while rgb() and both alphas truncate. The clamp catches a result
    // that rounding error pushes just outside the byte.
    const auto byte = [&](double v) { return uint32_t(std::clamp<int64_t>(roundInt((v + m) * 255), 0, 255)); };
    uint32_t alpha = 255;
    if (parts.size() > 3) {
        double a = hslPart(parts[3]);
        // Any alpha above 1 is a percentage here; one written with '%' always
        // is, or "1%" would read as opaque once its sign is dropped.
        if (a > 1 || parts[3].ends_with('%')) a /= 100;
        alpha = truncatedByte(a * 255);
    }
    return alpha << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

} // namespace

// The values are 24-bit with no alpha, so a caller must add it as colour does. The keys are views
// of string literals, which live as long as the program. The map is built once, on first use.
const std::unordered_map<std::string_view, uint32_t>& named() {
    static const std::unordered_map<std::string_view, uint32_t> map(std::begin(keywordTable), std::end(keywordTable));
    return map;
}

std::optional<uint32_t> colour(std::string_view text, std::string_view current) {
    std::string_view t = trimmed(text);
    // Replaced once only: if current is itself "currentColor" it is not followed again and ends as
    // an unknown word, opaque black. An empty current means no paint.
    if (t == "currentColor") t = current;
    if (t == "none" || t.empty()) return std::nullopt;
    if (t == "transparent") return clearWhite;
    if (t.front() == '#') return hexColour(t.substr(1));
    // The lower-case copy only chooses the branch and looks up names; the readers get the text as
    // written. It is a named string because the lookup below takes a view of it.
    const std::string l = asciiLower(t);
    if (l.starts_with("rgb")) return rgbColour(t);
    // An hsl form with broken brackets or fewer than three parts falls through to the keyword
    // lookup, where it matches nothing and becomes opaque black.
    if (l.starts_with("hsl")) {
        const size_t open = t.find('('), close = t.rfind(')');
        if (open != std::string_view::npos && close != std::string_view::npos && close > open)
            if (const std::optional<uint32_t> c = hslColour(t.substr(open + 1, close - open - 1))) return c;
    }
    // Not among the keywords of CSS Color Level 3, so it is answered here and named() does not
    // list it.
    if (l == "rebeccapurple") return 0xFF663399;
    if (l == "transparent") return clearWhite;
    const auto found = named().find(l);
    // "red" gives 0xFFFF0000. An unknown word still gives a colour, so whatever uses it is painted
    // black and does not vanish.
    return found != named().end() ? found->second | opaqueBlack : opaqueBlack;
}

} // namespace vintor::SvgReader
