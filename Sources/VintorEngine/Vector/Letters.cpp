#include "VintorEngine/Vector/Letters.hpp"

#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Render.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <atomic>
#include <cairo.h>
#include <charconv>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace vintor::Vector {

namespace Shaping = platform::Shaping;

namespace {

// Sizes that differ by less than this are the text size itself.
constexpr double sameLetterSize = 0.000000001;
// Indents, paragraph spacing and baseline shift are kept within this.
constexpr double letterSpacingLimit = 100000;
// Small capitals are set at this part of the text size.
constexpr double smallCapScale = 0.7;
// More layouts than this and the next new one empties the cache.
constexpr size_t spacedCacheLimit = 200;

double limitedLetterSpacing(double v) {
    return std::isfinite(v) ? std::clamp(v, -letterSpacingLimit, letterSpacingLimit) : 0;
}

double letterTextSize(const TextSpec& spec) { return std::isfinite(spec.size) ? std::max(spec.size, 1.0) : 1.0; }

// Widths of strings set alone, measured once per layout. Threads that render
// the same settings share one layout, so the cache has its own lock; shaping
// runs outside it, so this lock is never held with another.
class LetterWidthCache {
public:
    explicit LetterWidthCache(Face face) : face(std::move(face)) {}

    double operator()(std::u16string_view s, double size) {
        std::pair<double, std::u16string> key{size, std::u16string(s)};
        {
            std::lock_guard hold(lock);
            auto found = widths.find(key);
            if (found != widths.end()) return found->second;
        }
        double w = Shaping::shape(s, 0, s.size(), face.font, size, false).width;
        std::lock_guard hold(lock);
        widths.emplace(std::move(key), w);
        return w;
    }

private:
    Face face;
    std::mutex lock;
    std::map<std::pair<double, std::u16string>, double> widths;
};

// A character as drawn, with its size.
struct CasedLetter {
    std::u16string ch;
    double size;
};

struct LetterSetup {
    const TextSpec& spec;
    Face face;
    double S = 1;
    double trk = 0;
    double ascent = 0;
    double lineHeight = 0;
    double iL = 0, iR = 0, iF = 0, sB = 0, sA = 0, shift = 0;
    double x0 = 0, y0 = 0, box = 0;
    LetterWidth wd;

    explicit LetterSetup(const TextSpec& spec) : spec(spec) {
        face = Vector::face(spec);
        S = letterTextSize(spec);
        face.size = S;
        trk = std::isfinite(spec.tracking) ? spec.tracking / 1000 * S : 0;
        double lead = std::max(finiteOr(spec.leading, 1), 0.1);
        platform::FontMetrics m = face.font ? face.font->metrics() : platform::FontMetrics{};
        ascent = m.ascent * S;
        lineHeight = (m.ascent + m.descent + m.lineGap) * S * lead;
        iL = limitedLetterSpacing(spec.indentLeft);
        iR = limitedLetterSpacing(spec.indentRight);
        iF = limitedLetterSpacing(spec.indentFirst);
        sB = limitedLetterSpacing(spec.spaceBefore);
        sA = limitedLetterSpacing(spec.spaceAfter);
        shift = limitedLetterSpacing(spec.baselineShift);
        x0 = finiteOr(spec.x, 0);
        y0 = finiteOr(spec.y, 0);
        box = finiteOr(spec.boxWidth, 0);
        auto cache = std::make_shared<LetterWidthCache>(face);
        wd = [cache](std::u16string_view s, double size) { return (*cache)(s, size); };
    }

    CasedLetter caps(const std::u16string& ch) const {
        if (spec.caps == 1) return {Shaping::upperCase(ch).text, S};
        if (spec.caps == 2) {
            std::u16string upper = Shaping::upperCase(ch).text;
            if (upper != ch) return {std::move(upper), smallCapScale * S};
        }
        return {ch, S};
    }

    // The advance of ch before next: with kerning, the pair's width less the
    // next letter's, so the font's kerning between them counts.
    double adv(const std::u16string& ch, const std::u16string* next) const {
        CasedLetter c = caps(ch);
        if (next && spec.kerning != 1) {
            CasedLetter n = caps(*next);
            if (std::abs(c.size - n.size) <= sameLetterSize) return wd(c.ch + n.ch, c.size) - wd(n.ch, n.size);
        }
        return wd(c.ch, c.size);
    }

    double rowWidth(const std::vector<Element>& row) const {
        double w = 0;
        for (size_t i = 0; i < row.size(); ++i)
            w += adv(row[i].ch, i + 1 < row.size() ? &row[i + 1].ch : nullptr) + (i + 1 < row.size() ? trk : 0);
        return w;
    }
};

bool isSpaceLetter(const std::u16string& ch) { return ch == u" "; }

// The text with CR LF made single line feeds, split at line feeds, keeping every piece.
std::vector<std::u16string> letterParagraphs(const std::string& text) {
    std::u16string t = Shaping::utf16(text);
    std::vector<std::u16string> out(1);
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') continue;
        if (t[i] == u'\n') out.emplace_back();
        else out.back().push_back(t[i]);
    }
    return out;
}

struct LetterRow {
    std::vector<Element> chars;
    int64_t end = 0;
    size_t paragraph = 0;
    bool first = false;
    bool last = false;
};

// Greedy filling of one paragraph's rows: a row breaks at its last space once
// it is too wide (the space belongs to neither row), else between letters.
void fillRows(std::vector<LetterRow>& rows, const LetterSetup& set, std::vector<Element> els, int64_t end, size_t k,
              double firstAvail, double avail) {
    std::vector<Element> cur;
    std::optional<size_t> lastSpace;
    bool first = true;
    // The row's width kept as letters are added: the last letter's advance
    // changes once it has a successor.
    double width = 0;
    for (Element& e : els) {
        if (!cur.empty()) width += set.adv(cur.back().ch, &e.ch) - set.adv(cur.back().ch, nullptr) + set.trk;
        width += set.adv(e.ch, nullptr);
        cur.push_back(std::move(e));
        if (isSpaceLetter(cur.back().ch)) lastSpace = cur.size() - 1;
        if (width > (first ? firstAvail : avail) && cur.size() >= 2) {
            bool atSpace = lastSpace.has_value();
            size_t cut = atSpace ? *lastSpace : cur.size() - 1;
            LetterRow row;
            row.chars.assign(cur.begin(), cur.begin() + std::ptrdiff_t(cut));
            row.end = cur[cut].at;
            row.paragraph = k;
            row.first = first;
            rows.push_back(std::move(row));
            cur.erase(cur.begin(), cur.begin() + std::ptrdiff_t(atSpace ? cut + 1 : cut));
            lastSpace.reset();
            for (size_t i = cur.size(); i-- > 0;)
                if (isSpaceLetter(cur[i].ch)) {
                    lastSpace = i;
                    break;
                }
            first = false;
            width = set.rowWidth(cur);
        }
    }
    rows.push_back({std::move(cur), end, k, first, true});
}

void layOutRows(SpacedText& T, const LetterSetup& set) {
    double S = set.S, x0 = set.x0;
    double wrap = std::max(set.box, S);
    std::vector<std::u16string> pieces = letterParagraphs(set.spec.text);
    double avail = std::max(wrap - set.iL - set.iR, S);
    double firstAvail = std::max(wrap - set.iL - set.iR - set.iF, S);
    bool boxed = set.box > 0;

    std::vector<LetterRow> rows;
    int64_t pos = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        std::vector<Element> els = elements(pieces[k], pos);
        int64_t end = pos + int64_t(pieces[k].size());
        pos = end + 1;
        if (!boxed || els.empty()) rows.push_back({std::move(els), end, k, true, true});
        else fillRows(rows, set, std::move(els), end, k, firstAvail, avail);
    }

    std::vector<double> widths(rows.size());
    double maxW = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        widths[r] = set.rowWidth(rows[r].chars);
        maxW = std::max(maxW, widths[r] + (rows[r].first ? set.iF : 0) + set.iL + set.iR);
    }
    int64_t align = set.spec.align;
    double W = wrap;
    if (!boxed) {
        W = maxW;
        if (align > 2) align = 0;
        if (align == 1) x0 -= maxW / 2;
        if (align == 2) x0 -= maxW;
    }

    double V = set.y0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const LetterRow& row = rows[r];
        double rowY = row.first && row.paragraph > 0 ? V + set.sB : V;
        double w = widths[r];
        double ind = row.first ? set.iF : 0;
        double room = W - ind - set.iL - set.iR;
        size_t spaces = size_t(std::count_if(row.chars.begin(), row.chars.end(),
                                             [](const Element& e) { return isSpaceLetter(e.ch); }));
        double L = align == 1 ? (room - w) / 2 : align == 2 ? room - w : 0;
        double extra = 0;
        bool spread = boxed && ((align == 3 && !row.last) || align == 4);
        if (spread && spaces > 0 && room > w) extra = (room - w) / double(spaces);

        SpacedLine line;
        line.y = rowY;
        line.start = x0 + set.iL + ind + L;
        line.end = row.end;
        double pen = line.start;
        for (size_t i = 0; i < row.chars.size(); ++i) {
            const Element& e = row.chars[i];
            const std::u16string* next = i + 1 < row.chars.size() ? &row.chars[i + 1].ch : nullptr;
            CasedLetter c = set.caps(e.ch);
            // A small capital keeps the common baseline.
            double dy = (S - c.size) * set.ascent / S - set.shift;
            line.chars.push_back({std::move(c.ch), pen, e.at, c.size, dy});
            pen += set.adv(e.ch, next) + set.trk + (isSpaceLetter(e.ch) ? extra : 0);
        }
        T.lines.push_back(std::move(line));
        V = rowY + set.lineHeight + (row.last ? set.sA : 0);
    }
    T.box = {x0, set.y0 - std::max(set.shift, 0.0), std::max(W, 1.0),
             std::max(V - set.y0, 1.2 * S) + std::abs(set.shift)};
}

// Columns run from right to left, letters from top to bottom, each centred on
// its column; no kerning, indents, spacing, alignment or wrapping.
void layOutColumns(SpacedText& T, const LetterSetup& set) {
    double S = set.S;
    std::vector<std::u16string> pieces = letterParagraphs(set.spec.text);
    double step = S + set.trk;
    double half = set.lineHeight / 2;
    double cx0 = set.box > 0 ? set.x0 + set.box - half : set.x0;
    int64_t pos = 0;
    double longest = 0;
    for (size_t j = 0; j < pieces.size(); ++j) {
        double cx = cx0 - double(j) * set.lineHeight;
        std::vector<Element> els = elements(pieces[j], pos);
        SpacedLine line;
        line.y = set.y0;
        line.start = cx;
        for (size_t i = 0; i < els.size(); ++i) {
            CasedLetter c = set.caps(els[i].ch);
            double w = set.wd(c.ch, c.size);
            line.chars.push_back({std::move(c.ch), cx - w / 2, els[i].at, c.size, double(i) * step - set.shift});
        }
        line.end = pos + int64_t(pieces[j].size());
        pos = line.end + 1;
        longest = std::max(longest, double(els.size()) * step);
        T.lines.push_back(std::move(line));
    }
    double n = double(pieces.size());
    double right = set.box > 0 ? set.x0 + set.box : set.x0 + half;
    double left = set.box > 0 ? std::min(set.x0 + set.box - n * set.lineHeight, set.x0) : right - n * set.lineHeight;
    T.box = {left, set.y0 - std::max(set.shift, 0.0), std::max(right - left, 1.0),
             std::max(S, longest) + std::abs(set.shift)};
}

template <typename Number> void appendKeyNumber(std::string& out, Number v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}

struct SpacedCache {
    std::mutex lock;
    std::unordered_map<std::string, std::shared_ptr<const SpacedText>> layouts;
};

SpacedCache& spacedCache() {
    static SpacedCache cache;
    return cache;
}

} // namespace

std::vector<Element> elements(std::u16string_view s, int64_t start) {
    std::vector<Element> out;
    size_t begin = 0;
    for (size_t end : Shaping::graphemeEnds(s)) {
        out.push_back({std::u16string(s.substr(begin, end - begin)), start + int64_t(begin)});
        begin = end;
    }
    return out;
}

std::string layoutKey(const TextSpec& spec) {
    // The text and font come first with their lengths, so no text can pose as
    // another text followed by settings.
    std::string key;
    for (const std::string* s : {&spec.text, &spec.font}) {
        appendKeyNumber(key, s->size());
        key += ':';
        key += *s;
        key += '\x01';
    }
    for (double v : {spec.size, spec.leading, spec.tracking, spec.boxWidth, spec.baselineShift, spec.indentLeft,
                     spec.indentRight, spec.indentFirst, spec.spaceBefore, spec.spaceAfter, spec.x, spec.y}) {
        appendKeyNumber(key, v);
        key += '\x01';
    }
    for (int64_t v : {int64_t(spec.bold), int64_t(spec.italic), spec.caps, spec.kerning, spec.align,
                      int64_t(spec.vertical)}) {
        appendKeyNumber(key, v);
        key += '\x01';
    }
    return key;
}

std::shared_ptr<const SpacedText> spacedNow(const TextSpec& spec) {
    LetterSetup set(spec);
    auto T = std::make_shared<SpacedText>();
    if (spec.vertical) layOutColumns(*T, set);
    else layOutRows(*T, set);
    T->advance = set.trk;
    T->face = set.face;
    T->ascent = set.ascent;
    T->width = set.wd;
    return T;
}

std::shared_ptr<const SpacedText> spaced(const TextSpec& spec) {
    std::string key = layoutKey(spec);
    SpacedCache& cache = spacedCache();
    {
        std::lock_guard hold(cache.lock);
        auto found = cache.layouts.find(key);
        if (found != cache.layouts.end()) return found->second;
    }
    // Computed without the lock: two threads may both make a new key's layout.
    std::shared_ptr<const SpacedText> T = spacedNow(spec);
    std::lock_guard hold(cache.lock);
    if (cache.layouts.size() > spacedCacheLimit) cache.layouts.clear();
    cache.layouts.insert_or_assign(std::move(key), T);
    return T;
}

size_t spacedCacheSize() {
    SpacedCache& cache = spacedCache();
    std::lock_guard hold(cache.lock);
    return cache.layouts.size();
}

namespace {

// Letters shaped alone, kept for the life of the process by face, size and
// letter (faces live as long), so a redrawing shapes none again. Its lock is
// taken alone; shaping runs outside it. A caller keeps its own share of the
// line: another thread may empty the cache or add the same letter meanwhile.
class ShapedLetters {
public:
    std::shared_ptr<const Shaping::Line> operator()(const platform::FontRef& font, double size,
                                                    const std::u16string& ch) {
        Key key{font.get(), size, ch};
        {
            std::lock_guard hold(lock);
            auto found = lines.find(key);
            if (found != lines.end()) return found->second;
        }
        auto line = std::make_shared<const Shaping::Line>(Shaping::shape(ch, 0, ch.size(), font, size, false));
        std::lock_guard hold(lock);
        if (lines.size() >= limit) lines.clear();
        return lines.try_emplace(std::move(key), std::move(line)).first->second;
    }

private:
    using Key = std::tuple<const platform::FontFile*, double, std::u16string>;
    // More letters than this and the next new one empties the cache.
    static constexpr size_t limit = 20000;
    std::mutex lock;
    std::map<Key, std::shared_ptr<const Shaping::Line>> lines;
};

ShapedLetters& shapedLetters() {
    static ShapedLetters letters;
    return letters;
}

std::atomic<bool> linesApartOn{true};

// One face and size of a letter-by-letter text: its glyphs placed, the ranges of
// them each line gives, and those lines' ink boxes when they are known.
struct SpacedBatch {
    Shaping::GlyphRun run;
    std::vector<std::pair<size_t, size_t>> lines;
    std::vector<RectD> inks;
    // The line whose range is the last one.
    const SpacedLine* open = nullptr;
};

// What a letter-by-letter text paints: its bars, then its glyphs batched by face
// and size (glyphs and bars of one opaque colour come out the same in any order).
struct SpacedPaint {
    std::vector<RectD> bars;
    std::map<std::pair<const platform::FontFile*, double>, SpacedBatch> batches;
};

// Beyond a line's ink box a glyph's antialiased edge may still reach this far.
constexpr double inkMargin = 2;

// Each batch's lines' ink boxes, in the text's own (unposed) coordinates. Fonts of
// pictures are left unmeasured: Cairo mixes coloured glyphs through a mask of
// colours, which a call without them would not use.
void measureLines(SpacedPaint& P, const Face& textFace) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    setGreyText(cr);
    for (auto& [fontAndSize, batch] : P.batches) {
        Face face = textFace;
        face.size = fontAndSize.second;
        if (!batch.run.font->hasOutlines() || !setGlyphFace(cr, *batch.run.font, face)) continue;
        std::vector<cairo_glyph_t> glyphs(batch.run.glyphs.size());
        for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = {batch.run.glyphs[i], batch.run.x[i], batch.run.y[i]};
        for (const auto& [begin, end] : batch.lines) {
            cairo_text_extents_t e;
            cairo_glyph_extents(cr, glyphs.data() + begin, int(end - begin), &e);
            // The bearings are from the first glyph's place.
            batch.inks.push_back({glyphs[begin].x + e.x_bearing - inkMargin, glyphs[begin].y + e.y_bearing - inkMargin,
                                  e.width + 2 * inkMargin, e.height + 2 * inkMargin});
        }
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) batch.inks.clear();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

SpacedPaint spacedPaint(const SpacedText& T, const TextSpec& spec, bool measured) {
    SpacedPaint P;
    double S = letterTextSize(spec);
    double shift = limitedLetterSpacing(spec.baselineShift);
    Decorations d = decorations(T.face);
    auto bar = [&](double x, double y, double w, double h) {
        if (w > 0 && h > 0) P.bars.push_back({x, y, w, h});
    };
    for (const SpacedLine& line : T.lines) {
        if (line.chars.empty()) continue;
        for (const Letter& letter : line.chars) {
            double baseline = T.ascent / S * letter.size + letter.dy + line.y;
            const std::shared_ptr<const Shaping::Line> shaped = shapedLetters()(T.face.font, letter.size, letter.ch);
            for (const auto& run : shaped->runs) {
                SpacedBatch& batch = P.batches[{run.font.get(), letter.size}];
                batch.run.font = run.font;
                if (batch.open != &line) {
                    batch.open = &line;
                    batch.lines.emplace_back(batch.run.glyphs.size(), batch.run.glyphs.size());
                }
                for (size_t i = 0; i < run.glyphs.size(); ++i) {
                    batch.run.glyphs.push_back(run.glyphs[i]);
                    batch.run.x.push_back(letter.x + run.x[i]);
                    batch.run.y.push_back(baseline + run.y[i]);
                }
                batch.lines.back().second = batch.run.glyphs.size();
            }
            if (spec.vertical) {
                double w = T.width(letter.ch, letter.size);
                if (spec.underline) bar(letter.x, baseline + d.underTop, w, d.underThick);
                if (spec.strike) bar(letter.x, baseline + d.strikeTop, w, d.strikeThick);
            }
        }
        if (!spec.vertical) {
            const Letter& first = line.chars.front();
            const Letter& last = line.chars.back();
            double span = last.x + T.width(last.ch, last.size) - first.x;
            double base = T.ascent + line.y - shift;
            if (spec.underline) bar(first.x, base + d.underTop, span, d.underThick);
            if (spec.strike) bar(first.x, base + d.strikeTop, span, d.strikeThick);
        }
    }
    if (measured) measureLines(P, T.face);
    return P;
}

bool meets(const RectD& a, const RectD& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Paints a batch's glyphs that can reach the surface. Cairo gathers the glyphs of
// one call into a mask as large as their extent wherever any two might overlap, and
// composites that under a lock of its own; lines whose ink boxes keep apart are
// given one call each, which paints every pixel as the one call would (none is
// reached by two of them), and lines outside the surface are left out.
void paintBatch(cairo_t* cr, const SpacedBatch& batch, const Face& face) {
    if (batch.inks.size() != batch.lines.size()) {
        drawRun(cr, batch.run, face, 0, 0);
        return;
    }
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const RectD surface{x1, y1, x2 - x1, y2 - y1};
    // More lines than this on one surface are not compared pair by pair.
    constexpr size_t compared = 64;
    std::vector<size_t> near;
    for (size_t i = 0; i < batch.lines.size(); ++i)
        if (meets(batch.inks[i], surface)) near.push_back(i);
    bool apart = near.size() <= compared;
    for (size_t i = 0; apart && i < near.size(); ++i)
        for (size_t j = i + 1; apart && j < near.size(); ++j)
            apart = !meets(batch.inks[near[i]], batch.inks[near[j]]);
    if (!apart) {
        drawRun(cr, batch.run, face, 0, 0);
        return;
    }
    for (size_t i : near) {
        const auto& [begin, end] = batch.lines[i];
        drawRun(cr, batch.run, face, 0, 0, begin, end);
    }
}

void paintSpaced(cairo_t* cr, const SpacedPaint& P, const SpacedText& T, const TextSpec& spec) {
    uint32_t a = spec.color >> 24;
    if (a == 0) return;
    Colour c = colour(spec.color | 0xFF000000u);
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
    if (a < 255) cairo_push_group(cr);
    for (const RectD& r : P.bars) {
        cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_fill(cr);
    }
    for (const auto& [fontAndSize, batch] : P.batches) {
        Face face = T.face;
        face.size = fontAndSize.second;
        paintBatch(cr, batch, face);
    }
    if (a < 255) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, double(a) / 255);
    }
}

} // namespace

void renderSpaced(TextLayer& layer) {
    const TextSpec& spec = *layer.text;
    std::shared_ptr<const SpacedText> T = spaced(spec);
    double S = letterTextSize(spec);
    double mx = 0.6 * S + 4, my = 0.4 * S + 4;
    RectD area{T->box.x - mx, T->box.y - my, T->box.w + 2 * mx, T->box.h + 2 * my};
    std::optional<Affine> posed = pose(spec);
    if (posed) area = boundsUnder(area, *posed);
    // Shaped and batched once; each band of the drawing only paints.
    // Its lines are measured for drawing apart where nothing turns the text nor strokes its glyphs.
    const SpacedPaint paint =
        (spec.color >> 24) ? spacedPaint(*T, spec, !posed && !T->face.synthBold && linesApartOn) : SpacedPaint{};
    layer.pixels = rasterize(area, [&](cairo_t* cr) {
        if (posed) {
            cairo_matrix_t m;
            cairo_matrix_init(&m, posed->a, posed->b, posed->c, posed->d, posed->tx, posed->ty);
            cairo_transform(cr, &m);
        }
        paintSpaced(cr, paint, *T, spec);
    });
}

void setLinesApartForTesting(bool apart) { linesApartOn.store(apart, std::memory_order_relaxed); }

void drawSpaced(cairo_t* cr, const SpacedText& T, const TextSpec& spec) {
    if (spec.color >> 24) paintSpaced(cr, spacedPaint(T, spec, false), T, spec);
}

} // namespace vintor::Vector
