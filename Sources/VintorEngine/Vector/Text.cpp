/*
 * Lays out text settings as positioned lines and works out the box that text takes up. layout
 * splits the text into paragraphs, joins them with single newlines, shapes or breaks each by its
 * offsets in the joined text, then aligns the lines and sets their baselines. textBox uses that
 * layout, or the path's points or the per-letter layout when the settings call for them; perLetter
 * makes the latter choice. Offsets count UTF-16 units and advances are held one per unit, so a
 * width is a sum over a range.
 */
#include "VintorEngine/Vector/Text.hpp"

#include "VintorEngine/Vector/Letters.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor::Vector {

namespace Shaping = platform::Shaping;

namespace {

// Where [start, end) ends once its trailing white space is left off.
struct WhiteSpaceEnds {
    std::vector<size_t> trimmed; // trimmed[e] for e in 0...n, relative to the paragraph
    // The floor at start keeps a range of nothing but white space at length 0 instead of a
    // negative one.
    size_t end(size_t start, size_t e) const { return std::max(trimmed[e], start); }
};

// Each entry follows from the one before, so a single pass serves every later lookup: "ab  c"
// gives 0, 1, 2, 2, 2, 5.
WhiteSpaceEnds whiteSpaceEnds(std::u16string_view paragraph) {
    WhiteSpaceEnds w;
    w.trimmed.resize(paragraph.size() + 1, 0);
    for (size_t e = 1; e <= paragraph.size(); ++e)
        w.trimmed[e] = Shaping::isWhiteSpace(paragraph, e - 1) ? w.trimmed[e - 1] : e;
    return w;
}

TextLine lineOf(Shaping::Line shapedLine, std::u16string_view text) {
    TextLine line;
    size_t trimmedEnd = shapedLine.end;
    while (trimmedEnd > shapedLine.begin && Shaping::isWhiteSpace(text, trimmedEnd - 1)) --trimmedEnd;
    double trailing = 0;
    for (size_t i = trimmedEnd; i < shapedLine.end; ++i) trailing += shapedLine.advances[i - shapedLine.begin];
    line.fullWidth = shapedLine.width;
    line.width = std::max(shapedLine.width - trailing, 0.0);
    // Moved last, because everything above still reads shapedLine.
    line.line = std::move(shapedLine);
    return line;
}

// The lines of one paragraph, text[begin, end), broken to fit wrap: at the last
// line-break opportunity that fits (trailing spaces may hang past the edge),
// else at the last grapheme cluster that fits, and never less than one cluster.
void breakParagraph(std::vector<TextLine>& out, std::u16string_view text, size_t begin, size_t end, const Face& face,
                    bool rtl, double wrap) {
    std::u16string_view paragraph = text.substr(begin, end - begin);
    Shaping::Line whole = Shaping::shape(text, begin, end, face.font, face.size, rtl);
    std::vector<double> prefix(paragraph.size() + 1, 0.0);
    // prefix[i] is the width before unit i, so [a, b) measures prefix[b] - prefix[a]: advances 10,
    // 10, 5 give 0, 10, 20, 25.
    for (size_t i = 0; i < paragraph.size(); ++i) prefix[i + 1] = prefix[i] + whole.advances[i];
    WhiteSpaceEnds ws = whiteSpaceEnds(paragraph);
    std::vector<size_t> breaks = Shaping::lineBreaks(paragraph);
    std::vector<size_t> clusters = Shaping::graphemeEnds(paragraph);
    bool mixed = rtl || Shaping::anyRightToLeft(paragraph);
    // The small tolerance keeps rounding in the sums from breaking a line that is exactly as wide
    // as wrap.
    auto fits = [&](size_t start, size_t e) { return prefix[ws.end(start, e)] - prefix[start] <= wrap + 1e-9; };
    // Needs stops in ascending order and gives up at the first that does not fit. 0 means none,
    // which is unambiguous as a real stop lies after start.
    auto lastFitting = [&](const std::vector<size_t>& stops, size_t start) -> size_t {
        size_t best = 0;
        for (auto it = std::upper_bound(stops.begin(), stops.end(), start); it != stops.end() && fits(start, *it); ++it)
            best = *it;
        return best;
    };
    std::vector<size_t> stops;
    // At 10 per unit and wrap 35, "aa bb" with breaks at 3 and 5 stops at 3, since "aa" measures
    // 20 and the whole 50; the next line then runs from 3 to 5.
    for (size_t start = 0; start < paragraph.size();) {
        size_t stop = lastFitting(breaks, start);
        if (stop == 0) stop = lastFitting(clusters, start);
        if (stop == 0) {
            auto first = std::upper_bound(clusters.begin(), clusters.end(), start);
            // Taking a cluster that is too wide keeps start moving; without it the loop would not
            // end.
            stop = first != clusters.end() ? *first : paragraph.size();
        }
        // Stops found within the paragraph become offsets in the whole text, as split and shape
        // are given.
        stops.push_back(begin + stop);
        start = stop;
    }
    // Left-to-right lines keep the paragraph's shaping; mixed ones are shaped
    // again, so each line is ordered on its own.
    if (!mixed) {
        for (Shaping::Line& line : Shaping::split(whole, stops)) out.push_back(lineOf(std::move(line), text));
        return;
    }
    size_t start = begin;
    for (size_t stop : stops) {
        out.push_back(lineOf(Shaping::shape(text, start, stop, face.font, face.size, rtl), text));
        start = stop;
    }
}

} // namespace

Colour colour(uint32_t c) {
    return {double((c >> 16) & 255) / 255, double((c >> 8) & 255) / 255, double(c & 255) / 255,
            double(c >> 24) / 255};
}

// Gives at least one entry, even for empty text.
std::vector<std::u16string> paragraphs(std::u16string_view text) {
    std::vector<std::u16string> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        // Skips to the second half of the pair while c still holds the first, so the two make one
        // break.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029 || c == 0x0085 || c == 0x000B || c == 0x000C)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    // A final break ends its paragraph without opening another: "a\n" gives one entry, "a\n\n"
    // gives "a" and an empty one.
    if (out.size() >= 2 && out.back().empty()) out.pop_back();
    return out;
}

// Offsets run down from the baseline while the font's metrics run up, hence the minus signs: an
// underline position of -0.1 at size 20 gives underTop 2, below the baseline.
Decorations decorations(const Face& face) {
    Decorations d;
    if (!face.font) return d;
    const platform::FontMetrics& m = face.font->metrics();
    double k = face.size;
    double thick = std::max(m.underlineThickness * k, 0.5);
    d.underTop = -m.underlinePosition * k;
    d.underThick = thick;
    if (m.hasStrikeout && m.strikeoutSize > 0) {
        d.strikeTop = -(m.strikeoutPosition * k);
        d.strikeThick = std::max(m.strikeoutSize * k, 0.5);
    } else {
        // A bar centred at half the x-height.
        d.strikeTop = -(0.5 * thick + 0.5 * m.xHeight * k);
        d.strikeThick = thick;
    }
    return d;
}

TextLayout layout(const TextSpec& spec) {
    TextLayout L;
    // An empty text is laid out as one space, so it still has a line with a height and a baseline.
    std::u16string t = Shaping::utf16(spec.text.empty() ? std::string_view(" ") : std::string_view(spec.text));
    Face face = Vector::face(spec);
    double s = finiteOr(spec.size, 1);
    double box = finiteOr(spec.boxWidth, 0);

    double ascent = 0.8 * face.size, natural = face.size;
    if (face.font) {
        const platform::FontMetrics& m = face.font->metrics();
        ascent = m.ascent * face.size;
        natural = (m.ascent + m.descent + m.lineGap) * face.size;
    }
    // Keeps the division for the baseline below from dividing by 0.
    natural = std::max(natural, 0.000001);
    double lead = finiteOr(spec.leading, 1);
    L.lineHeight = natural;
    L.baseline = ascent;
    if (std::abs(lead - 1) > 0.001) {
        L.lineHeight = std::max(lead * natural, 1.0);
        // The ascent grows with the line: a natural height of 24 with ascent 18 and leading 1.5
        // gives 36 and 27.
        L.baseline = ascent * L.lineHeight / natural;
    }
    // 0 stands for no wrapping. A box narrower than the text size is widened to it: size 20 with a
    // box of 5 wraps at 20.
    double wrap = box > 0 ? std::max(box, s) : 0;

    std::vector<std::u16string> pieces = paragraphs(t);
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) L.text.push_back(u'\n');
        L.text += pieces[i];
    }
    size_t begin = 0;
    for (const std::u16string& p : pieces) {
        size_t end = begin + p.size();
        bool rtl = Shaping::rightToLeft(p);
        // An empty paragraph is shaped here because it must still take up a line, and the breaking
        // loop finds no stop in it.
        if (wrap <= 0 || p.empty())
            L.lines.push_back(lineOf(Shaping::shape(L.text, begin, end, face.font, face.size, rtl), L.text));
        else
            breakParagraph(L.lines, L.text, begin, end, face, rtl, wrap);
        // Steps over the one newline put between paragraphs above, whatever break the source text
        // had.
        begin = end + 1;
    }

    double x0 = finiteOr(spec.x, 0), y0 = finiteOr(spec.y, 0);
    double W = wrap;
    if (wrap <= 0) {
        double widest = 0;
        for (const TextLine& line : L.lines) widest = std::max(widest, line.fullWidth);
        // Without wrapping, x is an anchor: a widest line of 80.2 gives B = 82, so centred text
        // starts 41 left of x and right-aligned text 82 left of it.
        double B = std::ceil(widest) + 1;
        W = std::max(B, 1.0);
        if (spec.align == 1) x0 -= B / 2;
        if (spec.align == 2) x0 -= B;
    }
    for (size_t i = 0; i < L.lines.size(); ++i) {
        TextLine& line = L.lines[i];
        // Uses the width without trailing spaces, so spaces left at a break do not push the
        // visible text off its alignment.
        double dx = spec.align == 2 ? W - line.width : spec.align == 1 ? (W - line.width) / 2 : 0;
        line.x = x0 + dx;
        line.baseline = y0 + L.baseline + double(i) * L.lineHeight;
    }
    L.origin = {x0, y0};
    L.width = W;
    L.height = double(L.lines.size()) * L.lineHeight;
    L.font = face;
    L.syntheticBold = face.synthBold;
    L.syntheticItalic = face.synthItalic;
    L.decorations = decorations(face);
    return L;
}

RectD textBox(const TextSpec& spec) {
    double s = finiteOr(spec.size, 1);
    if (spec.onPath && spec.onPath->size() >= 4) {
        const std::vector<double>& p = *spec.onPath;
        // Starts inside out, so the first finite point sets all four edges; if there is none, x0
        // stays above x1 and the box falls back to the origin.
        double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            if (!std::isfinite(p[i]) || !std::isfinite(p[i + 1])) continue;
            x0 = std::min(x0, p[i]);
            x1 = std::max(x1, p[i]);
            y0 = std::min(y0, p[i + 1]);
            y1 = std::max(y1, p[i + 1]);
        }
        if (x0 > x1) x0 = x1 = y0 = y1 = 0;
        double w = std::max(x1 - x0, 1.0), h = std::max(y1 - y0, 1.0);
        // Leaves room around the path for the letters: 12 pixels on each side at size 10.
        return {x0 - 1.2 * s, y0 - 1.2 * s, w + 2.4 * s, h + 2.4 * s};
    }
    RectD box;
    // Asked first, since layout does not apply tracking, indents, paragraph spacing or the other
    // settings perLetter looks for.
    if (perLetter(spec)) {
        box = spaced(spec)->box;
    } else {
        TextLayout L = layout(spec);
        box = {L.origin.x, L.origin.y, L.width, std::max(L.height, 1.2 * s)};
    }
    if (spec.warp > 0) {
        // A bend of 50 alone gives k = 0.5, so a 200 by 40 box gains 50 on the left and right and
        // 30 above and below: 300 by 100.
        double k = std::abs(finiteOr(spec.warpBend, 0)) / 100 +
                   std::max(std::abs(finiteOr(spec.warpH, 0)), std::abs(finiteOr(spec.warpV, 0))) / 200;
        double dx = box.w * k / 2, dy = 1.5 * k * box.h;
        box = {box.x - dx, box.y - dy, box.w + 2 * dx, box.h + 2 * dy};
    }
    return box;
}

// Covers the blocks from Hebrew and Arabic through the Indic scripts, plus the Hebrew and Arabic
// presentation forms. Surrogates fall outside these ranges, so characters above 0xFFFF do not
// count.
bool shaped(std::u16string_view text) {
    return std::any_of(text.begin(), text.end(), [](char16_t u) {
        return (u >= 0x0590 && u <= 0x0DFF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF);
    });
}

bool perLetter(const TextSpec& spec) {
    // Comes before every other test: text in these scripts is kept whole whatever its spacing
    // settings, as its letters may join or reorder.
    if (shaped(Shaping::utf16(spec.text))) return false;
    // Tracking of 0.5 or less either way counts as none, and so does a non-finite one.
    if (std::isfinite(spec.tracking) && std::abs(spec.tracking) > 0.5) return true;
    // A value that is not a number counts as not 0.
    for (double v : {spec.baselineShift, spec.indentLeft, spec.indentRight, spec.indentFirst, spec.spaceBefore,
                     spec.spaceAfter})
        if (!(v == 0)) return true;
    if (spec.caps != 0 || spec.kerning != 0) return true;
    // layout itself handles alignments 0, 1 and 2.
    if (spec.align > 2) return true;
    return spec.vertical;
}

} // namespace vintor::Vector
