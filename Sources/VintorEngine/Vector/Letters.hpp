#pragma once

// Letter-by-letter text: tracking, kerning off, caps, baseline shift, indents,
// paragraph spacing, justification and vertical columns, which the plain
// layout cannot do. Every character is shaped alone and placed by our own line
// breaking; the layout is cached process-wide by every setting that shapes it.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Render.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vintor::Vector {

// One placed character.
struct Letter {
    // One grapheme cluster, already in capitals when caps apply.
    std::u16string ch;
    // Left end of the letter, document x.
    double x = 0;
    // UTF-16 index of the character in the text (after CR LF became LF).
    int64_t at = 0;
    // The text size, or 0.7 of it for a small capital.
    double size = 0;
    // From the line's y; the baseline is y + dy + ascent * size / text size.
    double dy = 0;
};

// A row of horizontal text, or a column of vertical text.
struct SpacedLine {
    std::vector<Letter> chars;
    // The row's top; for a column, the text's top.
    double y = 0;
    // Where the row begins; for a column, its centre x.
    double start = 0;
    // UTF-16 index where the row ends: the character it was broken at, or the paragraph's end.
    int64_t end = 0;
};

// The typographic width of a string set alone at a size in the layout's face.
// Safe to call from several threads: its cache has a lock of its own.
using LetterWidth = std::function<double(std::u16string_view, double)>;

struct SpacedText {
    std::vector<SpacedLine> lines;
    // The text's box before its pose.
    RectD box;
    // The tracking in pixels.
    double advance = 0;
    Face face;
    // Of the face at the text size.
    double ascent = 0;
    LetterWidth width;
};

// A grapheme cluster with the UTF-16 index of its first unit.
struct Element {
    std::u16string ch;
    int64_t at = 0;
};

// The characters of s with their indices counted from start.
std::vector<Element> elements(std::u16string_view s, int64_t start);
// Every setting that shapes the letter layout, as one string.
std::string layoutKey(const TextSpec& spec);
// The layout computed afresh.
std::shared_ptr<const SpacedText> spacedNow(const TextSpec& spec);
// The layout from the cache when it holds the key; a new one is stored (the
// cache is emptied first when it holds more than 200 layouts).
std::shared_ptr<const SpacedText> spaced(const TextSpec& spec);
// How many layouts the cache holds now.
size_t spacedCacheSize();

// Replaces the layer's pixels with the letter-by-letter drawing of its text.
void renderSpaced(TextLayer& layer);
// Paints every letter on its own, with decorations per line (per letter for
// vertical text), in the text's colour.
void drawSpaced(cairo_t* cr, const SpacedText& T, const TextSpec& spec);
// Whether renderSpaced may paint a surface's lines one call each where their ink
// keeps apart (on unless a test compares it with one call for all).
void setLinesApartForTesting(bool apart);

} // namespace vintor::Vector
