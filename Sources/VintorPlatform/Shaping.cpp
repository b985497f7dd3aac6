#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <mutex>
#include <hb-ft.h>
#include <hb.h>
#include <raqm.h>
#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unordered_map>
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

std::vector<size_t> graphemeEnds(std::u16string_view text) {
    // In text of ASCII alone every character is a cluster but a carriage return
    // before a line feed, as ICU's rules say, and a walk with ICU's iterator
    // costs as much as shaping the text.
    if (std::all_of(text.begin(), text.end(), [](char16_t u) { return u < 0x80; })) {
        std::vector<size_t> out;
        out.reserve(text.size());
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] != u'\r' || i + 1 == text.size() || text[i + 1] != u'\n') out.push_back(i + 1);
        return out;
    }
    return breaks(text, UBRK_CHARACTER);
}

bool isWhiteSpace(std::u16string_view text, size_t i) {
    if (i >= text.size()) return false;
    char16_t u = text[i];
    return !U16_IS_SURROGATE(u) && u_isUWhiteSpace(UChar32(u));
}

bool isLetterOrDigit(char32_t c) { return c <= 0x10FFFF && (u_isalpha(UChar32(c)) || u_isdigit(UChar32(c))); }

bool isMark(char32_t c) { return c <= 0x10FFFF && (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0; }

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

namespace {

// One face's part of a text, in code points.
struct FaceRange {
    FontRef font;
    size_t start;
    size_t length;
};

// HarfBuzz's font of a face, made once and kept as long as the face (for the
// life of the process): libraqm makes a new one, reading the face's tables
// again, for every run. Only under the shaping lock.
hb_font_t* harfBuzzFont(const FontFile& font) {
    // Never destroyed, as the fonts it holds are not.
    static auto* fonts = new std::unordered_map<const FontFile*, hb_font_t*>;
    auto [found, added] = fonts->try_emplace(&font, nullptr);
    if (added) {
        found->second = hb_ft_font_create_referenced(font.shapingFace());
        hb_ft_font_set_load_flags(found->second, FT_LOAD_NO_HINTING);
    }
    return found->second;
}

// The script of a text laid out left to right at one level whose first
// character has a script of its own, which every other character has too or
// takes (common and inherited ones): libraqm makes such a text one run per
// face. HB_SCRIPT_INVALID for any other text.
hb_script_t singleScript(const std::vector<uint32_t>& points) {
    if (points.size() > size_t(INT_MAX)) return HB_SCRIPT_INVALID;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_script_t script = HB_SCRIPT_INVALID;
    for (uint32_t c : points) {
        // Types that resolve to the paragraph's left-to-right level; explicit
        // embeddings, isolates and anything right to left go the long way.
        switch (u_charDirection(UChar32(c))) {
        case U_LEFT_TO_RIGHT:
        case U_EUROPEAN_NUMBER:
        case U_EUROPEAN_NUMBER_SEPARATOR:
        case U_EUROPEAN_NUMBER_TERMINATOR:
        case U_COMMON_NUMBER_SEPARATOR:
        case U_OTHER_NEUTRAL:
        case U_WHITE_SPACE_NEUTRAL:
        case U_SEGMENT_SEPARATOR:
        case U_DIR_NON_SPACING_MARK: break;
        default: return HB_SCRIPT_INVALID;
        }
        hb_script_t s = hb_unicode_script(unicode, c);
        bool shared = s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED;
        if (script == HB_SCRIPT_INVALID) {
            if (shared) return HB_SCRIPT_INVALID;
            script = s;
        } else if (s != script && !shared) {
            return HB_SCRIPT_INVALID;
        }
    }
    return script;
}

// The glyphs of such a text, as libraqm gives them: each face's run shaped
// with the whole text as its context, from the beginning to the end of the text.
std::vector<raqm_glyph_t> shapeOneScript(const std::vector<uint32_t>& points, const std::vector<FaceRange>& ranges,
                                         hb_script_t script) {
    std::vector<raqm_glyph_t> out;
    for (const FaceRange& r : ranges) {
        if (r.length == 0) continue;
        hb_buffer_t* buffer = hb_buffer_create();
        hb_buffer_add_utf32(buffer, points.data(), int(points.size()), unsigned(r.start), int(r.length));
        hb_buffer_set_script(buffer, script);
        hb_buffer_set_language(buffer, hb_language_get_default());
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_flags(buffer, hb_buffer_flags_t(HB_BUFFER_FLAG_BOT | HB_BUFFER_FLAG_EOT));
        hb_shape(harfBuzzFont(*r.font), buffer, nullptr, 0);
        unsigned count = hb_buffer_get_length(buffer);
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, nullptr);
        const hb_glyph_position_t* position = hb_buffer_get_glyph_positions(buffer, nullptr);
        for (unsigned i = 0; i < count; ++i)
            out.push_back({info[i].codepoint, position[i].x_advance, position[i].y_advance, position[i].x_offset,
                           position[i].y_offset, info[i].cluster, r.font->shapingFace()});
        hb_buffer_destroy(buffer);
    }
    return out;
}

// Any text through libraqm: runs by direction, script and face.
std::vector<raqm_glyph_t> shapeRuns(const std::vector<uint32_t>& points, const std::vector<FaceRange>& ranges,
                                    bool rtl) {
    std::vector<raqm_glyph_t> out;
    raqm_t* rq = raqm_create();
    if (!rq) return out;
    bool ok = raqm_set_text(rq, points.data(), points.size()) &&
              raqm_set_par_direction(rq, rtl ? RAQM_DIRECTION_RTL : RAQM_DIRECTION_LTR) &&
              raqm_set_freetype_load_flags(rq, FT_LOAD_NO_HINTING);
    for (const FaceRange& r : ranges)
        ok = ok && raqm_set_freetype_face_range(rq, r.font->shapingFace(), r.start, r.length);
    ok = ok && raqm_layout(rq);
    size_t count = 0;
    raqm_glyph_t* glyphs = ok ? raqm_get_glyphs(rq, &count) : nullptr;
    if (glyphs) out.assign(glyphs, glyphs + count);
    raqm_destroy(rq);
    return out;
}

Line shapeLine(std::u16string_view text, size_t begin, size_t end, const FontRef& font, double size, bool rtl,
               bool shortcut) {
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
    std::vector<FaceRange> ranges;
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
    for (const FaceRange& r : ranges)
        if (std::find(distinct.begin(), distinct.end(), r.font) == distinct.end()) distinct.push_back(r.font);

    std::lock_guard hold(shapingLock());
    hb_script_t script = shortcut && !rtl ? singleScript(points) : HB_SCRIPT_INVALID;
    std::vector<raqm_glyph_t> glyphs =
        script != HB_SCRIPT_INVALID ? shapeOneScript(points, ranges, script) : shapeRuns(points, ranges, rtl);
    double pen = 0;
    for (const raqm_glyph_t& glyph : glyphs) {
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
    for (GlyphRun& run : line.runs)
        run.rightToLeft = run.clusters.size() > 1 ? run.clusters.front() > run.clusters.back() : rtl;
    line.width = pen;
    return line;
}

} // namespace

Line shape(std::u16string_view text, size_t begin, size_t end, const FontRef& font, double size, bool rtl) {
    return shapeLine(text, begin, end, font, size, rtl, true);
}

Line shapeThroughRaqm(std::u16string_view text, size_t begin, size_t end, const FontRef& font, double size,
                      bool rtl) {
    return shapeLine(text, begin, end, font, size, rtl, false);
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
