#include "VintorEngine/Files/PsdText.hpp"

#include "VintorEngine/Vector/Fonts.hpp"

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

} // namespace

bool sameText(const TextSpec& a, const TextSpec& b) { return settings(a) == settings(b); }

bool fontInstalled(const std::string& font) { return !Vector::fontChoice(font).isSubstitute; }

std::string missingFont(const std::string& font) {
    return font + " isn't on this computer, so " + Vector::systemFontName +
           " stands in for it while you edit this text.";
}

} // namespace vintor::PsdText
