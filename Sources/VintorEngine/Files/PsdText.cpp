#include "VintorEngine/Files/PsdText.hpp"

#include "VintorEngine/Core/Text.hpp"
#include "VintorEngine/Files/Psd/PsdFonts.hpp"
#include "VintorEngine/Vector/Fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace vintor::PsdText {

namespace {

// Every field but x and y, in the order the settings declare them.
auto settings(const TextSpec& t) {
    return std::tie(t.text, t.font, t.size, t.color, t.bold, t.italic, t.underline, t.strike, t.align, t.leading,
                    t.tracking, t.boxWidth, t.angle, t.mirror, t.baselineShift, t.caps, t.kerning, t.indentLeft,
                    t.indentRight, t.indentFirst, t.spaceBefore, t.spaceAfter, t.warp, t.warpBend, t.warpH, t.warpV,
                    t.warpVertical, t.onPath, t.pathStart, t.vertical);
}

// Numbers of the transform beyond this are damage.
constexpr double psdTextTransformLimit = 10'000'000;
// The engine's text size when its data gives none.
constexpr double psdTextDefaultPoints = 12;

} // namespace

// Places the text and sizes it by the transform alone: the text-engine data is
// not read yet.
std::shared_ptr<TextSpec> read(const std::vector<double>& transform, const std::string& text,
                               const std::vector<uint8_t>*, const std::string&, std::vector<std::string>&) {
    if (transform.size() < 6) return nullptr;
    // A damaged number takes its identity value, so the place and size stay finite.
    static constexpr std::array<double, 6> identity = {1, 0, 0, 1, 0, 0};
    std::array<double, 6> t{};
    for (size_t i = 0; i < t.size(); ++i)
        t[i] = std::isfinite(transform[i]) && std::abs(transform[i]) < psdTextTransformLimit ? transform[i]
                                                                                               : identity[i];
    const double axis = std::hypot(t[2], t[3]);
    const double scale = axis >= 0.000001 ? axis : 1;
    auto spec = std::make_shared<TextSpec>();
    spec->text = text;
    spec->size = std::clamp(psdTextDefaultPoints * scale, 1.0, 100'000.0);
    spec->x = t[4];
    spec->y = t[5];
    return spec;
}

bool sameText(const TextSpec& a, const TextSpec& b) { return settings(a) == settings(b); }

// An installed family under any spelling of its key; also a name the renderer
// draws as itself or through a family every copy of the program has (the
// default "Segoe UI" among them), which is never reported missing.
bool fontInstalled(const std::string& font) {
    return PsdFonts::installed().count(PsdFonts::key(font)) > 0 || !Vector::fontChoice(font).isSubstitute;
}

// Names the family the renderer draws instead: the font table's stand-in, else the system font.
std::string missingFont(const std::string& font) {
    const Vector::FontChoice choice = Vector::fontChoice(font);
    const bool standIn = choice.isSubstitute || Vector::standIns().count(asciiLower(font)) > 0;
    const std::string used = standIn && !choice.used.empty() ? choice.used : Vector::systemFontName;
    return font + " isn't on this computer, so " + used + " stands in for it while you edit this text.";
}

std::string utf16BE(const uint8_t* bytes, size_t count) {
    std::string out;
    out.reserve(count);
    const size_t units = count / 2;
    auto unit = [&](size_t i) { return char32_t(bytes[2 * i] << 8 | bytes[2 * i + 1]); };
    for (size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        }
        appendUTF8(out, c);
    }
    return out;
}

std::string trimNul(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

bool sameWords(const TextSpec&, const TextSpec&) { return false; }

std::vector<uint8_t> placed(const Bytes& kept, const TextSpec&, const TextSpec&) { return kept; }

} // namespace vintor::PsdText
