/*
 * Turns a text into one vector path by one of two routes. letters asks perLetter, then walks
 * either the plain layout, whose lines come ready to draw, or the letter-by-letter layout, whose
 * letters are shaped here one at a time. Both routes pass their shaped lines to glyphPath, which
 * fetches each glyph's outline and appends it at its place. Underline and strike-through bars join
 * the same path as closed rectangles.
 */
#include "VintorEngine/Vector/Outlines.hpp"

#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/Text.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace vintor::Vector {

namespace Shaping = platform::Shaping;

namespace {

// The negated tests turn away a NaN width or height as well as zero and negative ones, so an empty
// line adds no bar.
void addOutlineBar(PlatformPath& path, double x, double y, double w, double h) {
    if (!(w > 0) || !(h > 0)) return;
    path.moveTo({x, y});
    path.lineTo({x + w, y});
    path.lineTo({x + w, y + h});
    path.lineTo({x, y + h});
    path.lineTo({x, y});
    path.closeSubpath();
}

// One glyph's outline placed at origin, its lines and curves kept as they are
// (a warp cuts lines by length and curves by their control polygon).
void addGlyphOutline(PlatformPath& path, const Shaping::GlyphOutline& g, double slant, PathPoint origin) {
    // Index into g.points, a flat list of x, y pairs: each call of next uses up one pair, so the
    // ops must be walked in order.
    size_t p = 0;
    auto next = [&] {
        double gx = g.points[p], gy = g.points[p + 1];
        p += 2;
        // y is downwards: points above the baseline lean right.
        return PathPoint{origin.x + gx - slant * gy, origin.y + gy};
    };
    for (Shaping::GlyphOutline::Op op : g.ops) {
        switch (op) {
        case Shaping::GlyphOutline::Op::move: path.moveTo(next()); break;
        case Shaping::GlyphOutline::Op::line: path.lineTo(next()); break;
        case Shaping::GlyphOutline::Op::conic: {
            // The control is read into a variable first because C++ does not fix the order in
            // which call arguments are evaluated.
            PathPoint c = next();
            path.quadTo(c, next());
            break;
        }
        case Shaping::GlyphOutline::Op::cubic: {
            PathPoint c1 = next(), c2 = next();
            path.curveTo(c1, c2, next());
            break;
        }
        case Shaping::GlyphOutline::Op::close: path.closeSubpath(); break;
        }
    }
}

void plainOutline(PlatformPath& path, const TextSpec& spec) {
    TextLayout L = layout(spec);
    const Decorations& d = L.decorations;
    for (const TextLine& line : L.lines) {
        glyphPath(line.line, L.font, line.x, line.baseline, path);
        if (spec.underline) addOutlineBar(path, line.x, line.baseline + d.underTop, line.width, d.underThick);
        if (spec.strike) addOutlineBar(path, line.x, line.baseline + d.strikeTop, line.width, d.strikeThick);
    }
}

void spacedOutline(PlatformPath& path, const TextSpec& spec) {
    std::shared_ptr<const SpacedText> T = spaced(spec);
    double S = std::isfinite(spec.size) ? std::max(spec.size, 1.0) : 1.0;
    double shift = std::isfinite(spec.baselineShift) ? std::clamp(spec.baselineShift, -100000.0, 100000.0) : 0;
    Decorations d = decorations(T->face);
    // A letter that recurs is shaped once. The size is part of the key because small capitals
    // share a text with full-size letters.
    std::map<std::pair<double, std::u16string>, Shaping::Line> shapedLetters;
    for (const SpacedLine& line : T->lines) {
        if (line.chars.empty()) continue;
        for (const Letter& letter : line.chars) {
            // The ascent is scaled to the letter: with ascent 16 at size 20, a small capital of
            // size 14 sits 11.2 below the line's top, plus its dy.
            double baseline = T->ascent / S * letter.size + letter.dy + line.y;
            if (spec.vertical) {
                double w = T->width(letter.ch, letter.size);
                if (spec.underline) addOutlineBar(path, letter.x, baseline + d.underTop, w, d.underThick);
                if (spec.strike) addOutlineBar(path, letter.x, baseline + d.strikeTop, w, d.strikeThick);
            }
            auto key = std::make_pair(letter.size, letter.ch);
            auto found = shapedLetters.find(key);
            if (found == shapedLetters.end())
                found = shapedLetters
                            .emplace(key, Shaping::shape(letter.ch, 0, letter.ch.size(), T->face.font, letter.size,
                                                         false))
                            .first;
            Face face = T->face;
            // glyphPath scales by the face's size, so a copy carries the letter's own; the layout
            // is shared and const.
            face.size = letter.size;
            glyphPath(found->second, face, letter.x, baseline, path);
        }
        if (!spec.vertical) {
            const Letter& first = line.chars.front();
            const Letter& last = line.chars.back();
            // From the first letter's left edge to the last one's right edge, so gaps between
            // letters are covered.
            double span = last.x + T->width(last.ch, last.size) - first.x;
            // Uses the ascent of the full text size, so small capitals do not break the bar into
            // steps.
            double base = T->ascent + line.y - shift;
            if (spec.underline) addOutlineBar(path, first.x, base + d.underTop, span, d.underThick);
            if (spec.strike) addOutlineBar(path, first.x, base + d.strikeTop, span, d.strikeThick);
        }
    }
}

} // namespace

void glyphPath(const Shaping::Line& line, const Face& face, double x, double y, PlatformPath& into) {
    double slant = face.synthItalic ? italicSlant : 0;
    for (const Shaping::GlyphRun& run : line.runs) {
        // A run without a font has no outlines to fetch.
        if (!run.font) continue;
        for (size_t i = 0; i < run.glyphs.size(); ++i) {
            Shaping::GlyphOutline g = Shaping::glyphOutline(*run.font, run.glyphs[i], face.size);
            addGlyphOutline(into, g, slant, {x + run.x[i], y + run.y[i]});
        }
    }
}

PlatformPath letters(const TextSpec& spec) {
    PlatformPath path;
    if (perLetter(spec)) spacedOutline(path, spec);
    else plainOutline(path, spec);
    return path;
}

} // namespace vintor::Vector
