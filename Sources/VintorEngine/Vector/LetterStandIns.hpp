#pragma once

// Stand-ins for the text outlines and the letter-by-letter layout, which are
// built elsewhere: only what warped and path text and the carets ask of them.
// To be replaced by the real outlines and letter layout (same names), after
// which this file pair goes.

#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Paths.hpp"
#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vintor::Vector {

// Appends the glyph outlines of a shaped line with its origin at (x, baseline),
// y downwards, in each run's own font; glyphs without outline add nothing.
void glyphPath(const platform::Shaping::Line& line, const Face& face, double x, double baseline, PlatformPath& into);

// The outline of the whole text with its underline and strike-through bars,
// before its pose. Stand-in: every text takes its plain layout.
PlatformPath letters(const TextSpec& spec);

// One placed character of a letter-by-letter text.
struct Letter {
    std::string ch;
    // Left end of the letter (its line origin).
    double x = 0;
    // UTF-16 index in the text after CR LF became LF.
    int64_t at = 0;
    double size = 0;
    // Offset from the line's y.
    double dy = 0;
};

struct SpacedLine {
    std::vector<Letter> chars;
    double y = 0;
    double start = 0;
    int64_t end = 0;
};

struct SpacedText {
    std::vector<SpacedLine> lines;
    RectD box;
    double advance = 0;
    Face face;
    double ascent = 0;
    // Typographic width of a string set alone at a size.
    std::function<double(const std::string&, double)> width;
};

// Stand-in: point text in rows split at line feeds (or columns for vertical
// text) with tracking, all caps and baseline shift; no wrapping, indents,
// alignment, kerning pairs or small capitals.
SpacedText spaced(const TextSpec& spec);

} // namespace vintor::Vector
