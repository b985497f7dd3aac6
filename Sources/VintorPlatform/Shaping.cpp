#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <mutex>
#include <raqm.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <utility>

namespace vintor::platform::Shaping {

namespace {

// The shaper loads glyphs into the FreeType faces, which are not thread-safe:
// every shaping call runs under this lock, the last in the lock order.
std::mutex& shapingLock() {
    static std::mutex lock;
    return lock;
}

// ICU counts in 32-bit lengths; longer texts are handled as their first part.
int32_t icuLength(size_t n) { return n > size_t(INT32_MAX) ? INT32_MAX : int32_t(n); }

std::vector<size_t> breaks(std::u16string_view text, UBreakIteratorType type) {
    std::vector<size_t> out;
    if (text.empty()) return out;
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = icuLength(text.size());
    UBreakIterator* it = ubrk_open(type, "", reinterpret_cast<const UChar*>(text.data()), n, &status);
    if (U_FAILURE(status) || !it) {
        out.push_back(text.size());
        return out;
    }
    for (int32_t p = ubrk_next(it); p != UBRK_DONE; p = ubrk_next(it))
        if (p > 0) out.push_back(size_t(p));
    ubrk_close(it);
    if (out.empty() || out.back() != text.size()) out.push_back(text.size());
    return out;
}

// Characters that never need a glyph of their own (joiners, selectors, controls).
bool needsNoGlyph(char32_t c) {
    return u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           u_charType(UChar32(c)) == U_CONTROL_CHAR;
}

FontRef faceFor(const std::vector<char32_t>& cluster, const FontRef& font) {
    auto coversAll = [&](const auto& f) {
        for (char32_t c : cluster)
            if (!needsNoGlyph(c) && !f.covers(c)) return false;
        return true;
    };
    if (coversAll(*font)) return font;
    for (const FallbackFace& f : font->fallbacks())
        if (coversAll(f))
            if (FontRef loaded = f.font()) return loaded;
    return font;
}

} // namespace

std::u16string utf16(std::string_view text) {
    std::u16string out;
    if (text.empty()) return out;
    int32_t n = icuLength(text.size());
    out.resize(size_t(n));
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    int32_t substitutions = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), n, &length, text.data(), n, 0xFFFD, &substitutions,
                         &status);
    if (U_FAILURE(status)) return {};
    out.resize(size_t(std::clamp(length, 0, n)));
    return out;
}

std::string utf8(std::u16string_view text) {
    std::string out;
    if (text.empty()) return out;
    int32_t n = icuLength(text.size());
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    int32_t substitutions = 0;
    u_strToUTF8WithSub(nullptr, 0, &length, reinterpret_cast<const UChar*>(text.data()), n, 0xFFFD, &substitutions,
                       &status);
    if (length <= 0) return out;
    out.resize(size_t(length));
    status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), length, &length, reinterpret_cast<const UChar*>(text.data()), n, 0xFFFD,
                       &substitutions, &status);
    if (U_FAILURE(status)) return {};
    return out;
}

bool rightToLeft(std::u16string_view text) {
    if (text.empty()) return false;
    return ubidi_getBaseDirection(reinterpret_cast<const UChar*>(text.data()), icuLength(text.size())) == UBIDI_RTL;
}

bool anyRightToLeft(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        UChar32 c = text[i];
        if (U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(text[i], text[i + 1]);
            ++i;
        }
        switch (u_charDirection(c)) {
        case U_RIGHT_TO_LEFT:
        case U_RIGHT_TO_LEFT_ARABIC:
        case U_RIGHT_TO_LEFT_EMBEDDING:
        case U_RIGHT_TO_LEFT_OVERRIDE:
        case U_RIGHT_TO_LEFT_ISOLATE:
        case U_ARABIC_NUMBER: return true;
        default: break;
        }
    }
    return false;
}

std::vector<Line> split(const Line& whole, const std::vector<size_t>& ends) {
    std::vector<Line> lines;
    lines.reserve(ends.size());
    size_t begin = whole.begin;
    double origin = 0;
    for (size_t end : ends) {
        end = std::clamp(end, begin, whole.end);
        Line line;
        line.begin = begin;
        line.end = end;
        line.advances.assign(whole.advances.begin() + std::ptrdiff_t(begin - whole.begin),
                             whole.advances.begin() + std::ptrdiff_t(end - whole.begin));
        for (double a : line.advances) line.width += a;
        lines.push_back(std::move(line));
        begin = end;
    }
    // Each line's origin: the advances of the text before it.
    std::vector<double> origins(lines.size(), 0.0);
    for (size_t i = 0; i < lines.size(); ++i) {
        origins[i] = origin;
        origin += lines[i].width;
    }
    size_t at = 0;
    for (const GlyphRun& run : whole.runs) {
        for (size_t g = 0; g < run.glyphs.size(); ++g) {
            size_t cluster = run.clusters[g];
            while (at < lines.size() && cluster >= lines[at].end) ++at;
            if (at == lines.size()) break;
            if (cluster < lines[at].begin) continue;
            Line& line = lines[at];
            if (line.runs.empty() || line.runs.back().font != run.font) {
                line.runs.emplace_back();
                line.runs.back().font = run.font;
                line.runs.back().rightToLeft = run.rightToLeft;
            }
            GlyphRun& part = line.runs.back();
            part.glyphs.push_back(run.glyphs[g]);
            part.x.push_back(run.x[g] - origins[at]);
            part.y.push_back(run.y[g]);
            part.clusters.push_back(cluster);
        }
    }
    return lines;
}

std::vector<size_t> lineBreaks(std::u16string_view text) { return breaks(text, UBRK_LINE); }

std::vector<size_t> graphemeEnds(std::u16string_view text) { return breaks(text, UBRK_CHARACTER); }

bool isWhiteSpace(std::u16string_view text, size_t i) {
    if (i >= text.size()) return false;
    char16_t u = text[i];
    return !U16_IS_SURROGATE(u) && u_isUWhiteSpace(UChar32(u));
}

Mapped upperCase(std::u16string_view text) {
    Mapped out;
    out.text.reserve(text.size());
    out.sources.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        size_t len = U16_IS_LEAD(text[i]) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1]) ? 2 : 1;
        i += len;
        UChar mapped[16];
        UErrorCode status = U_ZERO_ERROR;
        int32_t n = u_strToUpper(mapped, 16, reinterpret_cast<const UChar*>(text.data() + start), int32_t(len), "",
                                 &status);
        if (U_FAILURE(status) || n <= 0 || n > 16) {
            out.text.append(text.substr(start, len));
            out.sources.insert(out.sources.end(), len, start);
            continue;
        }
        out.text.append(reinterpret_cast<const char16_t*>(mapped), size_t(n));
        out.sources.insert(out.sources.end(), size_t(n), start);
    }
    return out;
}

Line shape(std::u16string_view text, size_t begin, size_t end, const FontRef& font, double size, bool rtl) {
    Line line;
    end = std::min(end, text.size());
    begin = std::min(begin, end);
    line.begin = begin;
    line.end = end;
    line.advances.assign(end - begin, 0.0);
    if (!font || begin == end) return line;

    // Code points with the UTF-16 index each starts at.
    std::vector<uint32_t> points;
    std::vector<size_t> at;
    points.reserve(end - begin);
    at.reserve(end - begin);
    for (size_t i = begin; i < end;) {
        char16_t u = text[i];
        if (U16_IS_LEAD(u) && i + 1 < end && U16_IS_TRAIL(text[i + 1])) {
            points.push_back(U16_GET_SUPPLEMENTARY(u, text[i + 1]));
            at.push_back(i);
            i += 2;
        } else {
            points.push_back(U16_IS_SURROGATE(u) ? 0xFFFD : u);
            at.push_back(i);
            i += 1;
        }
    }

    // One face per grapheme cluster: the first of the font and its fallbacks
    // that has every character of it; runs of one face go to the shaper together.
    struct Range {
        FontRef font;
        size_t start;
        size_t length;
    };
    std::vector<Range> ranges;
    std::vector<size_t> ends = graphemeEnds(text.substr(begin, end - begin));
    size_t point = 0;
    std::vector<char32_t> cluster;
    for (size_t clusterEnd : ends) {
        size_t first = point;
        cluster.clear();
        while (point < points.size() && at[point] - begin < clusterEnd) cluster.push_back(points[point++]);
        if (point == first) continue;
        FontRef f = faceFor(cluster, font);
        if (!ranges.empty() && ranges.back().font == f)
            ranges.back().length += point - first;
        else
            ranges.push_back({f, first, point - first});
    }
    if (point < points.size()) {
        if (ranges.empty()) ranges.push_back({font, 0, 0});
        ranges.back().length += points.size() - point;
    }

    // The few faces the ranges use, to find each glyph's font.
    std::vector<FontRef> distinct;
    for (const Range& r : ranges)
        if (std::find(distinct.begin(), distinct.end(), r.font) == distinct.end()) distinct.push_back(r.font);

    std::lock_guard hold(shapingLock());
    raqm_t* rq = raqm_create();
    if (!rq) return line;
    bool ok = raqm_set_text(rq, points.data(), points.size()) &&
              raqm_set_par_direction(rq, rtl ? RAQM_DIRECTION_RTL : RAQM_DIRECTION_LTR) &&
              raqm_set_freetype_load_flags(rq, FT_LOAD_NO_HINTING);
    for (const Range& r : ranges)
        ok = ok && raqm_set_freetype_face_range(rq, r.font->shapingFace(), r.start, r.length);
    ok = ok && raqm_layout(rq);
    size_t count = 0;
    raqm_glyph_t* glyphs = ok ? raqm_get_glyphs(rq, &count) : nullptr;
    double pen = 0;
    for (size_t g = 0; glyphs && g < count; ++g) {
        const raqm_glyph_t& glyph = glyphs[g];
        FontRef f = font;
        for (const FontRef& d : distinct)
            if (d->shapingFace() == glyph.ftface) {
                f = d;
                break;
            }
        double k = size / f->shapingEm() / 64.0;
        if (line.runs.empty() || line.runs.back().font != f) {
            line.runs.emplace_back();
            line.runs.back().font = f;
        }
        GlyphRun& run = line.runs.back();
        size_t cp = std::min<size_t>(glyph.cluster, at.size() - 1);
        run.glyphs.push_back(glyph.index);
        run.x.push_back(pen + glyph.x_offset * k);
        run.y.push_back(-glyph.y_offset * k);
        run.clusters.push_back(at[cp]);
        double advance = glyph.x_advance * k;
        pen += advance;
        line.advances[at[cp] - begin] += advance;
    }
    raqm_destroy(rq);
    for (GlyphRun& run : line.runs)
        run.rightToLeft = run.clusters.size() > 1 ? run.clusters.front() > run.clusters.back() : rtl;
    line.width = pen;
    return line;
}

namespace {

struct OutlineSink {
    GlyphOutline* out;
    // 26.6 units of the face's em-sized outline to pixels.
    double k;
    bool open = false;
    void point(const FT_Vector* v) {
        out->points.push_back(double(v->x) * k);
        out->points.push_back(-double(v->y) * k);
    }
};

int outlineMove(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    if (sink->open) sink->out->ops.push_back(GlyphOutline::Op::close);
    sink->out->ops.push_back(GlyphOutline::Op::move);
    sink->point(to);
    sink->open = true;
    return 0;
}

int outlineLine(const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->out->ops.push_back(GlyphOutline::Op::line);
    sink->point(to);
    return 0;
}

int outlineConic(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->out->ops.push_back(GlyphOutline::Op::conic);
    sink->point(control);
    sink->point(to);
    return 0;
}

int outlineCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* sink = static_cast<OutlineSink*>(user);
    sink->out->ops.push_back(GlyphOutline::Op::cubic);
    sink->point(c1);
    sink->point(c2);
    sink->point(to);
    return 0;
}

} // namespace

GlyphOutline glyphOutline(const FontFile& font, uint32_t glyph, double size) {
    GlyphOutline out;
    // The shaping face is set to one pixel per font unit, so its outlines come
    // in 64ths of a unit; a face without a scalable size has no outline.
    if (!(font.shapingEm() > 0) || !std::isfinite(size)) return out;
    std::lock_guard hold(shapingLock());
    FT_Face face = font.shapingFace();
    if (!face || FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return out;
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
    OutlineSink sink{&out, size / font.shapingEm() / 64.0};
    FT_Outline_Funcs funcs{outlineMove, outlineLine, outlineConic, outlineCubic, 0, 0};
    if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink) != 0) return {};
    if (sink.open) out.ops.push_back(GlyphOutline::Op::close);
    return out;
}

} // namespace vintor::platform::Shaping
