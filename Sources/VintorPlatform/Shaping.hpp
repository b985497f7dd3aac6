#pragma once

// Text shaping of our own: libraqm splits a line into runs by direction and
// script (text of one script running left to right goes to HarfBuzz at once),
// HarfBuzz shapes each run with the face that covers its characters
// (fallback from fontconfig's sorted list), ICU finds line breaks, grapheme
// clusters and case mappings. Every index is in UTF-16 code units.

#include "VintorPlatform/Fonts.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::platform {

namespace Shaping {

// Glyphs of one face, in visual order; positions in pixels from the line's
// origin on its baseline, y downwards.
struct GlyphRun {
    FontRef font;
    std::vector<uint32_t> glyphs;
    std::vector<double> x;
    std::vector<double> y;
    // The UTF-16 index (in the whole text) of the character each glyph comes from.
    std::vector<size_t> clusters;
    bool rightToLeft = false;
};

// One shaped line.
struct Line {
    std::vector<GlyphRun> runs;
    size_t begin = 0;
    size_t end = 0;
    // Sum of the advances: the typographic width.
    double width = 0;
    // Advance of each code unit of [begin, end): a cluster's advance goes to its first unit.
    std::vector<double> advances;
};

// UTF-8 as UTF-16; malformed sequences become U+FFFD.
std::u16string utf16(std::string_view text);
std::string utf8(std::u16string_view text);

// Whether the text's first strong character is right to left (Hebrew, Arabic ...).
bool rightToLeft(std::u16string_view text);

// Whether any character of the text runs right to left.
bool anyRightToLeft(std::u16string_view text);

// text[begin, end) shaped as one line at size pixels with font and its fallbacks.
// rtl sets the paragraph's direction. Text of one script running left to right
// is shaped by HarfBuzz with each face's font kept, as libraqm would shape it;
// any other through libraqm.
Line shape(std::u16string_view text, size_t begin, size_t end, const FontRef& font, double size, bool rtl);
// The same, every text through libraqm: what the shortcut must match.
Line shapeThroughRaqm(std::u16string_view text, size_t begin, size_t end, const FontRef& font, double size,
                      bool rtl);

// whole cut into lines at ends (ascending, the last one whole.end), each
// moved to start at 0: the lines as shaped alone, for text that runs left to
// right only (its glyphs then come in text order). One pass over the glyphs.
std::vector<Line> split(const Line& whole, const std::vector<size_t>& ends);

// Ascending UTF-16 positions after which a line may break (the text's end included).
std::vector<size_t> lineBreaks(std::u16string_view text);
// Ascending UTF-16 positions of grapheme cluster ends (the text's end included).
std::vector<size_t> graphemeEnds(std::u16string_view text);
// Whether the code unit at i is white space.
bool isWhiteSpace(std::u16string_view text, size_t i);
// Whether the character is a letter or a decimal digit of any script.
bool isLetterOrDigit(char32_t c);
// Whether the character is a combining mark (an accent written after its letter).
bool isMark(char32_t c);

// Full upper-case mapping (ß becomes SS); sources[k] is the index in text of
// the character output unit k came from.
struct Mapped {
    std::u16string text;
    std::vector<size_t> sources;
};
Mapped upperCase(std::u16string_view text);

// A glyph's outline in pixels at a size, from its origin with y downwards:
// unhinted, as the drawing loads it. ops holds one step per element, points two
// numbers per point (move and line one point, conic two, cubic three).
struct GlyphOutline {
    enum class Op : uint8_t { move, line, conic, cubic, close };
    std::vector<Op> ops;
    std::vector<double> points;
};
// Empty for a glyph without an outline (a space, a bitmap face).
GlyphOutline glyphOutline(const FontFile& font, uint32_t glyph, double size);

} // namespace Shaping

} // namespace vintor::platform
