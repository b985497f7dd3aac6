#pragma once

// Plain text layout: paragraphs shaped and broken into lines, placed by
// alignment, with the font's underline and strike-through metrics. Also the
// predicates that send a text to the other ways of laying it out, and the box
// the type tool frames.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace vintor::Vector {

// Offsets from a baseline, y downwards (negative is above it).
struct Decorations {
    double underTop = 0;
    double underThick = 0;
    double strikeTop = 0;
    double strikeThick = 0;
};

// One laid-out line.
struct TextLine {
    platform::Shaping::Line line;
    // Left end of the line and its baseline, document pixels.
    double x = 0;
    double baseline = 0;
    // Typographic width without trailing white space, at least 0.
    double width = 0;
    // With trailing white space.
    double fullWidth = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    // Top-left of the block after point-text alignment.
    PathPoint origin;
    // The wrap width for box text, the measured width for point text.
    double width = 0;
    double height = 0;
    double lineHeight = 0;
    // From the block's top to the first baseline.
    double baseline = 0;
    // The face the text is set in (synthetic italic is its matrix when drawn).
    Face font;
    bool syntheticBold = false;
    bool syntheticItalic = false;
    Decorations decorations;
    // The text in UTF-16, after line breaks became line feeds; lines index into it.
    std::u16string text;
};

// A setting as read, or its neutral value when it is not finite.
inline double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// Straight-alpha colour components in 0...1.
struct Colour {
    double red = 0, green = 0, blue = 0, alpha = 1;
};
// 0xAARRGGBB as components.
Colour colour(uint32_t argb);

// The text split at line breaks (CR LF, CR, LF, U+2028, U+2029, U+0085, VT, FF);
// a final break adds no empty line.
std::vector<std::u16string> paragraphs(std::u16string_view text);
Decorations decorations(const Face& face);
TextLayout layout(const TextSpec& spec);
// The text's box in document pixels before its pose.
RectD textBox(const TextSpec& spec);

// Scripts that need contextual shaping (Hebrew through Sinhala, presentation forms).
bool shaped(std::u16string_view text);
// Whether the text must be laid out letter by letter (tracking, caps, indents ...).
bool perLetter(const TextSpec& spec);

} // namespace vintor::Vector
