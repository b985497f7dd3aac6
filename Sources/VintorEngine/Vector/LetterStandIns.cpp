/*
 * Turns text into vector outlines and, separately, into placed letters. For outlines, a finished
 * layout is walked line by line: Cairo traces each font run's glyphs, the traced path is copied
 * into a PlatformPath, and underline and strike bars join it as rectangles. For placed letters,
 * the text is cut into graphemes, each is measured alone, and the summed widths and tracking give
 * its place in a row or column. The two ways share no state, but a letter layout hands out its
 * width function together with the widths already measured.
 */
#include "VintorEngine/Vector/LetterStandIns.hpp"

#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <map>

namespace vintor::Vector {

namespace Shaping = platform::Shaping;

namespace {

void appendCairoPath(const cairo_path_t* path, PlatformPath& into) {
    // An element is one header followed by its points, and header.length counts both, so a curve
    // takes 4 entries and a close 1. The points therefore start at d[1].
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* d = &path->data[i];
        switch (d->header.type) {
        case CAIRO_PATH_MOVE_TO: into.moveTo({d[1].point.x, d[1].point.y}); break;
        case CAIRO_PATH_LINE_TO: into.lineTo({d[1].point.x, d[1].point.y}); break;
        case CAIRO_PATH_CURVE_TO:
            into.curveTo({d[1].point.x, d[1].point.y}, {d[2].point.x, d[2].point.y}, {d[3].point.x, d[3].point.y});
            break;
        case CAIRO_PATH_CLOSE_PATH: into.closeSubpath(); break;
        }
    }
}

void addRect(PlatformPath& path, double x, double y, double w, double h) {
    // Written as negated comparisons so that a NaN width or height is turned away along with zero
    // and negative ones.
    if (!(w > 0) || !(h > 0)) return;
    path.moveTo({x, y});
    path.lineTo({x + w, y});
    path.lineTo({x + w, y + h});
    path.lineTo({x, y + h});
    path.closeSubpath();
}

} // namespace

void glyphPath(const Shaping::Line& line, const Face& face, double x, double baseline, PlatformPath& into) {
    // Cairo only builds the path here. The surface must be unbounded: Cairo
    // leaves out glyphs that lie well outside a bounded one.
    cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
    cairo_t* cr = cairo_create(surface);
    setGreyText(cr);
    double s = face.size;
    for (const Shaping::GlyphRun& run : line.runs) {
        cairo_font_face_t* cface = run.font ? cairoFace(*run.font) : nullptr;
        if (!cface || run.glyphs.empty()) continue;
        cairo_set_font_face(cr, cface);
        cairo_matrix_t m;
        // With y downwards, a point above the baseline has negative y, so the negative shear moves
        // it right and the letters lean forwards.
        cairo_matrix_init(&m, s, 0, face.synthItalic ? -italicSlant * s : 0, s, 0, 0);
        cairo_set_font_matrix(cr, &m);
        std::vector<cairo_glyph_t> glyphs(run.glyphs.size());
        // Glyph places are in user space and the font matrix does not scale them, so they are
        // already full-size distances.
        for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = {run.glyphs[i], x + run.x[i], baseline + run.y[i]};
        // cairo_glyph_path adds to the current path; without a fresh one, the outlines of earlier
        // runs would be copied again.
        cairo_new_path(cr);
        cairo_glyph_path(cr, glyphs.data(), int(std::min<size_t>(glyphs.size(), size_t(INT32_MAX))));
        cairo_path_t* path = cairo_copy_path(cr);
        if (path->status == CAIRO_STATUS_SUCCESS) appendCairoPath(path, into);
        cairo_path_destroy(path);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

PlatformPath letters(const TextSpec& spec) {
    PlatformPath path;
    if (spec.text.empty()) return path;
    TextLayout L = layout(spec);
    const Decorations& d = L.decorations;
    for (const TextLine& line : L.lines) {
        glyphPath(line.line, L.font, line.x, line.baseline, path);
        if (spec.underline) addRect(path, line.x, line.baseline + d.underTop, line.width, d.underThick);
        if (spec.strike) addRect(path, line.x, line.baseline + d.strikeTop, line.width, d.strikeThick);
    }
    return path;
}

SpacedText spaced(const TextSpec& spec) {
    SpacedText T;
    T.face = face(spec);
    double S = std::isfinite(spec.size) ? std::max(spec.size, 1.0) : 1;
    // Tracking is in thousandths of the size: 50 at size 20 adds 1 after each letter.
    double trk = std::isfinite(spec.tracking) ? spec.tracking / 1000 * S : 0;
    double ascent = 0.8 * S, lineHeight = S;
    if (T.face.font) {
        const platform::FontMetrics& m = T.face.font->metrics();
        ascent = m.ascent * T.face.size;
        lineHeight = (m.ascent + m.descent + m.lineGap) * T.face.size;
    }
    double shift = std::clamp(finiteOr(spec.baselineShift, 0), -100000.0, 100000.0);
    double x0 = finiteOr(spec.x, 0), y0 = finiteOr(spec.y, 0);
    T.advance = trk;
    T.ascent = ascent;
    Face face = T.face;
    // Held by shared pointer so that the widths outlive this call and copies of the function fill
    // one map.
    auto widths = std::make_shared<std::map<std::pair<double, std::string>, double>>();
    T.width = [face, widths](const std::string& s, double size) {
        auto key = std::make_pair(size, s);
        auto found = widths->find(key);
        if (found != widths->end()) return found->second;
        std::u16string u = Shaping::utf16(s);
        double w = Shaping::shape(u, 0, u.size(), face.font, size, false).width;
        widths->emplace(key, w);
        return w;
    };

    std::u16string text;
    std::u16string typed = Shaping::utf16(spec.text);
    // Only the CR of a CR LF pair is dropped; a lone CR stays. Letter and line indexes count in
    // this shortened text.
    for (size_t i = 0; i < typed.size(); ++i)
        if (!(typed[i] == u'\r' && i + 1 < typed.size() && typed[i + 1] == u'\n')) text.push_back(typed[i]);

    size_t pos = 0;
    double widest = 0;
    int64_t row = 0;
    // The test is <= so that empty text still gives one empty line and a final line feed opens
    // another, which leaves a place for a caret.
    while (pos <= text.size()) {
        size_t end = std::min(text.find(u'\n', pos), text.size());
        std::u16string_view piece = std::u16string_view(text).substr(pos, end - pos);
        SpacedLine line;
        line.end = int64_t(end);
        double cx = x0 - double(row) * lineHeight;
        line.y = spec.vertical ? y0 : y0 + double(row) * lineHeight;
        line.start = spec.vertical ? cx : x0;
        double pen = x0;
        size_t from = 0;
        int64_t i = 0;
        for (size_t stop : Shaping::graphemeEnds(piece)) {
            std::u16string_view unit = piece.substr(from, stop - from);
            std::string ch = Shaping::utf8(spec.caps == 1 ? Shaping::upperCase(unit).text : std::u16string(unit));
            double w = T.width(ch, S);
            // The index comes from the uncased text, so it holds even where capitals are longer
            // than their source. In "ab\ncd" the d gets 3 + 1 = 4.
            Letter letter{ch, spec.vertical ? cx - w / 2 : pen, int64_t(pos + from), S,
                          spec.vertical ? double(i) * (S + trk) - shift : -shift};
            line.chars.push_back(letter);
            pen += w + trk;
            from = stop;
            ++i;
        }
        // A row drops the tracking after its last letter: three letters of 10 with tracking 2 move
        // the pen 36, but the row is 34 wide. A column keeps it.
        widest = std::max(widest, spec.vertical ? double(i) * (S + trk) : pen - x0 - (i > 0 ? trk : 0));
        T.lines.push_back(std::move(line));
        ++row;
        pos = end + 1;
    }
    double n = double(T.lines.size());
    // The first column is centred on x0, so the box starts half a line height to its right and
    // grows leftwards: x0 100, line height 20 and three columns span 50 to 110. A positive shift
    // raises the letters and so the top; a negative one only extends the bottom.
    if (spec.vertical)
        T.box = {x0 + lineHeight / 2 - n * lineHeight, y0 - std::max(shift, 0.0), std::max(n * lineHeight, 1.0),
                 std::max(S, widest) + std::abs(shift)};
    else
        T.box = {x0, y0 - std::max(shift, 0.0), std::max(widest, 1.0), std::max(n * lineHeight, 1.2 * S) + std::abs(shift)};
    return T;
}

} // namespace vintor::Vector
