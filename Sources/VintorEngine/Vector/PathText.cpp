/*
 * Sets text along a polyline and finds where letters and carets stand. onPathLetters measures the
 * path, shapes each grapheme cluster alone, asks placeAt for the point and angle under the middle
 * of its advance, and turns the outline there. renderOnPath joins these outlines for drawing and
 * nearPathText tests a point against their middles, so both follow the same placement. carets is
 * separate: it reads the letter-by-letter layout and gives one caret for each UTF-16 index and one
 * for the end.
 */
#include "VintorEngine/Vector/PathText.hpp"

#include "VintorEngine/Vector/Fonts.hpp"
#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Letters.hpp"
#include "VintorEngine/Vector/Outlines.hpp"
#include "VintorEngine/Vector/Text.hpp"
#include "VintorEngine/Vector/Warp.hpp"
#include "VintorPlatform/Shaping.hpp"

#include <algorithm>
#include <cmath>

namespace vintor::Vector {

namespace Shaping = platform::Shaping;

namespace {

PathPoint applied(const Affine& t, PathPoint p) { return t.apply(p.x, p.y); }

void transform(PlatformPath& path, const Affine& t) {
    for (PlatformPath::Element& e : path.elements) {
        e.p1 = applied(t, e.p1);
        e.p2 = applied(t, e.p2);
        e.p3 = applied(t, e.p3);
    }
}

// The path text with CR LF and LF as blanks, in capitals for all caps.
std::u16string pathTextOf(const TextSpec& spec) {
    std::u16string typed = Shaping::utf16(spec.text), text;
    for (size_t i = 0; i < typed.size(); ++i) {
        // A CR LF pair becomes a single blank; a CR on its own is kept.
        if (typed[i] == u'\r' && i + 1 < typed.size() && typed[i + 1] == u'\n') {
            text.push_back(u' ');
            ++i;
        } else {
            text.push_back(typed[i] == u'\n' ? u' ' : typed[i]);
        }
    }
    return spec.caps == 1 ? Shaping::upperCase(text).text : text;
}

} // namespace

// A distance before the start or past the end gives the nearer end of the path. For (0, 0), (10,
// 0), (10, 10) and d = 15 the lengths are 0, 10, 20, so the place is halfway along the second
// segment: (10, 5), at a quarter turn.
PathPlace placeAt(const std::vector<PathPoint>& points, double d) {
    if (points.size() < 2) return {points.empty() ? PathPoint{} : points[0], 0};
    // Running lengths: the segment ending at point k holds the lengths S[k - 1]...S[k].
    std::vector<double> S(points.size(), 0.0);
    for (size_t i = 1; i < points.size(); ++i)
        S[i] = S[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    size_t k = points.size() - 1;
    for (size_t i = 1; i < points.size(); ++i)
        if (d <= S[i]) {
            k = i;
            break;
        }
    // The lower bound avoids a division by zero where two points coincide.
    double f = std::clamp((d - S[k - 1]) / std::max(S[k] - S[k - 1], 0.000000001), 0.0, 1.0);
    // clamp lets NaN through, so it is caught here.
    if (std::isnan(f)) f = 0;
    const PathPoint p = points[k - 1], q = points[k];
    return {{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}, std::atan2(q.y - p.y, q.x - p.x)};
}

std::vector<PlacedLetter> onPathLetters(const TextSpec& spec) {
    std::vector<PlacedLetter> out;
    // Four numbers are two points, the fewest that make a segment.
    if (!spec.onPath || spec.onPath->size() < 4) return out;
    const std::vector<double>& flat = *spec.onPath;
    std::vector<PathPoint> points;
    for (size_t i = 0; i + 1 < flat.size(); i += 2) points.push_back({flat[i], flat[i + 1]});
    double total = 0;
    for (size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    // The negated test also refuses a NaN length.
    if (!(total > 0) || !std::isfinite(total)) return out;
    const bool closed = points.size() >= 3 && std::abs(points.front().x - points.back().x) < 0.5 &&
                        std::abs(points.front().y - points.back().y) < 0.5;

    Face face = Vector::face(spec);
    const double s = std::isfinite(spec.size) ? std::max(spec.size, 1.0) : 1;
    face.size = s;
    // Tracking is in thousandths of the text size: 50 at size 20 adds 1 pixel.
    const double spacing = finiteOr(spec.tracking, 0) / 1000 * s;
    const double shift = std::clamp(finiteOr(spec.baselineShift, 0), -100000.0, 100000.0);
    const std::u16string text = pathTextOf(spec);

    double start = std::max(finiteOr(spec.pathStart, 0), 0.0);
    // A start beyond one round wraps: 250 on a path of 100 begins at 50.
    if (closed) start = std::fmod(std::fmod(start, total) + total, total);
    double pos = start;
    size_t from = 0;
    for (size_t stop : Shaping::graphemeEnds(text)) {
        std::u16string_view unit = std::u16string_view(text).substr(from, stop - from);
        from = stop;
        Shaping::Line line = Shaping::shape(unit, 0, unit.size(), face.font, s, false);
        const double adv = line.width;
        const double mid = pos + adv / 2;
        // On a closed path the text stops before it would run past its own beginning; on an open
        // one, when a letter's middle passes the end, so the last letter may overhang by up to
        // half its advance.
        if (closed ? pos - start + adv > total : mid > total) break;
        PathPlace place = placeAt(points, closed ? std::fmod(mid, total) : mid);
        const double cs = std::cos(place.angle), sn = std::sin(place.angle);
        const Affine turn{cs, sn, -sn, cs, place.point.x, place.point.y};
        PlacedLetter placed;
        // Drawn with the middle of its advance at the origin, so that turn rotates it about that
        // point and then carries it onto the path.
        glyphPath(line, face, -adv / 2, -shift, placed.letter);
        transform(placed.letter, turn);
        // A point 0.35 of the size above the baseline, turned with the letter; nearPathText
        // measures from it.
        placed.middle = turn.apply(0, -0.35 * s - shift);
        out.push_back(std::move(placed));
        pos += adv + spacing;
    }
    return out;
}

void renderOnPath(TextLayer& layer) {
    PlatformPath joined;
    if (layer.text)
        for (const PlacedLetter& placed : onPathLetters(*layer.text))
            joined.elements.insert(joined.elements.end(), placed.letter.elements.begin(), placed.letter.elements.end());
    renderOutline(layer, joined);
}

bool nearPathText(const TextSpec& spec, PathPoint p) {
    if (!spec.onPath || spec.onPath->size() < 4) return false;
    // At size 20 the reach is 14 pixels; small text keeps at least 4.
    const double r = std::isfinite(spec.size) ? std::max(0.7 * spec.size, 4.0) : 4;
    for (const PlacedLetter& placed : onPathLetters(spec))
        if (std::hypot(p.x - placed.middle.x, p.y - placed.middle.y) <= r) return true;
    return false;
}

std::optional<std::vector<Caret>> carets(const TextSpec& spec) {
    if (!perLetter(spec)) return std::nullopt;
    const std::shared_ptr<const SpacedText> layout = spaced(spec);
    const SpacedText& T = *layout;
    std::u16string typed = Shaping::utf16(spec.text);
    size_t n = typed.size();
    // Counts each CR LF as one unit, to match the indices in the layout: "a", CR LF, "b" gives n =
    // 3 and four carets.
    for (size_t i = 0; i + 1 < typed.size(); ++i)
        if (typed[i] == u'\r' && typed[i + 1] == u'\n') --n;
    double h = T.face.size;
    if (T.face.font) {
        const platform::FontMetrics& m = T.face.font->metrics();
        h = (m.ascent + m.descent + m.lineGap) * T.face.size;
    }
    std::vector<Caret> out(n + 1, Caret{0, 0, h});
    std::vector<bool> set(n + 1, false);
    // The first caret given to an index stays. Letters are entered before line ends, so where a
    // row is broken at a character, the caret stands before that character on the next row.
    auto give = [&](int64_t index, Caret c) {
        if (index < 0 || uint64_t(index) > n || set[size_t(index)]) return;
        out[size_t(index)] = c;
        set[size_t(index)] = true;
    };
    for (const SpacedLine& line : T.lines)
        for (const Letter& letter : line.chars) {
            // Every unit of a cluster gets the cluster's left edge, so no caret falls inside it.
            int64_t units = std::max<int64_t>(int64_t(letter.ch.size()), 1);
            for (int64_t i = letter.at; i < letter.at + units; ++i)
                give(i, {letter.x, line.y + (spec.vertical ? letter.dy : 0), h});
        }
    for (const SpacedLine& line : T.lines) {
        if (line.chars.empty()) {
            give(line.end, {line.start, line.y, h});
            continue;
        }
        const Letter& last = line.chars.back();
        // Horizontally the end caret stands at the last letter's right edge. In a column it goes
        // one more step down, repeating the last distance (dy of 0, 24, 48 gives 72), or by the
        // letter's size when it stands alone.
        if (!spec.vertical)
            give(line.end, {last.x + T.width(last.ch, last.size), line.y, h});
        else if (line.chars.size() == 1)
            give(line.end, {last.x, line.y + last.dy + last.size, h});
        else
            give(line.end, {last.x, line.y + last.dy + (last.dy - line.chars[line.chars.size() - 2].dy), h});
    }
    if (!set[0]) out[0] = {T.box.x, finiteOr(spec.y, 0), h};
    // Runs upwards so that a gap of several indices takes the caret before it throughout.
    for (size_t i = 1; i <= n; ++i)
        if (!set[i]) out[i] = out[i - 1];
    return out;
}

} // namespace vintor::Vector
