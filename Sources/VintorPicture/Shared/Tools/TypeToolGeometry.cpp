// The type tool's geometry: the typing frame, hit tests, selection rectangles,
// the caret nearest a point, the path a new text follows, moving between lines,
// the box as typed, words and names.

#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include "VintorEngine/Vector/Geometry.hpp"
#include "VintorEngine/Vector/Shapes.hpp"
#include "VintorEngine/Vector/Warp.hpp"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vintor {

namespace {

// Rounded caret y values within this count as one line.
constexpr double typeSameLine = 0.000001;

// How far around a text a press still counts as the text's.
double typeReach(double size) { return std::isfinite(size) && size >= 1 ? 0.2 * size : 0.2; }

// Adds the margin on both sides of each axis, so the size grows by twice dx and dy: {10, 10, 20,
// 20} grown by 4 and 2 becomes {6, 8, 28, 24}.
RectD typeGrown(RectD r, double dx, double dy) { return {r.x - dx, r.y - dy, r.w + 2 * dx, r.h + 2 * dy}; }

// The edges count as inside, so a box without width is still hit exactly on its line.
bool typeInside(const RectD& r, ToolPoint p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }

// Half of a surrogate pair cannot be classified by itself, so any surrogate counts as part of a
// word. That keeps word() from cutting an emoji in two, and counting marks keeps accents with
// their letters.
bool typeWordUnit(char16_t unit) {
    const QChar c(unit);
    return c.isSurrogate() || c.isLetterOrNumber() || c.isMark();
}

} // namespace

// Inverts the pose x' = a*x + c*y + tx, y' = b*x + d*y + ty by its determinant. The carets and the
// typed box are laid out before the pose, so a document point must come through here before it is
// compared with them.
ToolPoint TypeTool::toLocal(const TextSpec& spec, ToolPoint p) {
    const auto t = Vector::pose(spec);
    if (!t) return p;
    const double det = t->a * t->d - t->b * t->c;
    // A pose that flattens the text to a line or a point has no inverse. The point then comes back
    // unchanged instead of as infinities or NaN.
    if (std::abs(det) < 1e-12 || !std::isfinite(det)) return p;
    const double dx = p.x - t->tx, dy = p.y - t->ty;
    return {(t->d * dx - t->c * dy) / det, (-t->b * dx + t->a * dy) / det};
}

// Without a pose the point passes through unchanged, as in toLocal, so the two stay each other's
// reverse.
ToolPoint TypeTool::fromLocal(const TextSpec& spec, ToolPoint p) {
    const auto t = Vector::pose(spec);
    if (!t) return p;
    const PathPoint q = t->apply(p.x, p.y);
    return {q.x, q.y};
}

std::vector<ToolPoint> TypeTool::typingFrame(const TextSpec& spec, double scale) {
    // Dividing the margins by the scale keeps them the same size on screen: at scale 2 they are 2
    // and 1 document units. The floor of 0.01 prevents a division by zero and limits them to 400
    // and 200.
    const double s = std::max(scale, 0.01);
    TextSpec flat = spec;
    flat.onPath = std::nullopt;
    const RectD b = typeGrown(Vector::textBox(flat), 4 / s, 2 / s);
    return {{b.x, b.y}, {b.x + b.w, b.y}, {b.x + b.w, b.y + b.h}, {b.x, b.y + b.h}};
}

bool TypeTool::hits(const TextSpec& spec, ToolPoint p) {
    // A path needs at least two points, so four numbers; anything shorter falls through to the box
    // tests.
    if (spec.onPath && spec.onPath->size() > 3) return Vector::nearPathText(spec, {p.x, p.y});
    const auto styles = static_cast<int64_t>(Vector::warpStyles.size());
    // Style 0 is no warp, and the upper bound keeps the number within the style list. An
    // out-of-range style, an empty text or a warp without area is tested by its plain box below.
    if (spec.warp >= 1 && spec.warp <= styles - 1 && !spec.text.empty()) {
        const RectD b = Vector::warped(spec).box();
        if (!b.isNull() && b.w > 0 && b.h > 0) {
            // The warped outline's box is compared with p as it stands, without toLocal, and is
            // widened by a fifth of the letter size: 10 units for size 50.
            const double g = typeReach(spec.size);
            return typeInside(typeGrown(b, g, g), p);
        }
    }
    return typeInside(Vector::textBox(spec), toLocal(spec, p));
}

// Treats unit k as the space between caret k and caret k + 1, and chooses the rectangle by how
// those two carets lie to each other. Pairs that fit no case add nothing, so there can be fewer
// rectangles than selected units.
std::vector<RectD> TypeTool::highlights(const std::vector<Vector::Caret>& carets, TypingRange range, bool vertical,
                                        double size) {
    std::vector<RectD> out;
    const auto n = static_cast<int64_t>(carets.size());
    if (range.location == TypingRange::notFound || range.length <= 0 || n < 2) return out;
    // Caret k + 1 is read below, so k must stop before the last caret. With 5 carets and a range
    // of {3, 10}, end is 4 and only k = 3 is visited.
    const int64_t end = std::min(n - 1, range.location + range.length);
    for (int64_t k = std::max<int64_t>(range.location, 0); k < end; ++k) {
        const Vector::Caret& c = carets[static_cast<size_t>(k)];
        const Vector::Caret& next = carets[static_cast<size_t>(k + 1)];
        if (vertical) {
            // Carets less than half a letter apart across share a column. The step down to the
            // next column fails this test and gets no rectangle.
            if (std::abs(next.x - c.x) < size / 2 && next.y > c.y) out.push_back({c.x, c.y, size, next.y - c.y});
        } else if (std::abs(next.y - c.y) < typeSameLine && next.x > c.x) {
            out.push_back({c.x, c.y, next.x - c.x, c.h});
        } else if (next.y > c.y + typeSameLine) {
            // The line's last position: as wide as the character before it.
            double w = size / 2;
            // On an empty line, or at the very first caret, there is no character before to
            // measure, so half the letter size stays. With the previous caret at x 10 and this one
            // at 18 the width is 8.
            if (k > 0) {
                const Vector::Caret& before = carets[static_cast<size_t>(k - 1)];
                if (std::abs(before.y - c.y) < typeSameLine && before.x < c.x) w = c.x - before.x;
            }
            out.push_back({c.x, c.y, w, c.h});
        }
    }
    return out;
}

int64_t TypeTool::nearestCaret(const std::vector<Vector::Caret>& carets, ToolPoint local, bool vertical, double size) {
    if (carets.empty()) return 0;
    int64_t best = 0;
    if (!vertical) {
        double bestCost = INFINITY;
        for (size_t i = 0; i < carets.size(); ++i) {
            const Vector::Caret& c = carets[i];
            // The distance stays 0 anywhere within the line's height, so on the pointer's own line
            // only the horizontal distance decides.
            double d = 0;
            if (local.y < c.y) d = c.y - local.y;
            else if (local.y > c.y + c.h) d = local.y - (c.y + c.h);
            // The line counts a thousand times more than the place on it.
            const double cost = std::abs(local.x - c.x) + 1000 * d;
            // A caret 200 across on a line that ends 3 units away costs 3200, while one 900 across
            // on the pointer's own line costs 900 and wins. The strict comparison leaves ties with
            // the lower index.
            if (cost < bestCost) {
                bestCost = cost;
                best = static_cast<int64_t>(i);
            }
        }
        return best;
    }
    // A caret's x is the left edge of its column, so half a letter is added to compare the pointer
    // with the column's middle.
    const double g = size / 2;
    double column = carets[0].x;
    double bestColumn = INFINITY;
    for (const Vector::Caret& c : carets) {
        const double d = std::abs(g + c.x - local.x);
        if (d < bestColumn) {
            bestColumn = d;
            column = c.x;
        }
    }
    double bestY = INFINITY;
    for (size_t i = 0; i < carets.size(); ++i) {
        const Vector::Caret& c = carets[i];
        // The column is settled first and only its carets compete on height. The tolerance is at
        // least 1, because with a size of 0 even the chosen column's own carets would be skipped.
        if (std::abs(c.x - column) >= std::max(g, 1.0)) continue;
        const double d = std::abs(c.y - local.y);
        if (d < bestY) {
            bestY = d;
            best = static_cast<int64_t>(i);
        }
    }
    return best;
}

// Plain text is handled by the typing view itself, and only when that view is turned;
// letter-by-letter text is handled here from its carets. A false answer leaves the press to the
// caller, with the selection untouched.
bool TypeTool::pick(const PointerInfo& info) {
    if (!editing || !editing->text || !typingBox) return false;
    const TextSpec& spec = *editing->text;
    if (!Vector::perLetter(spec)) {
        // A turned view is painted by the canvas, so its presses come here.
        if (std::abs(typingBox->rotation()) <= 0.001) return false;
        selecting = typingBox->pointerDown(info.view, info.shift, info.clicks);
        return selecting;
    }
    const auto carets = Vector::carets(spec);
    if (!carets || carets->empty()) return false;
    const ToolPoint p = toLocal(spec, info.doc);
    const double reach = typeReach(spec.size);
    if (!typeInside(typeGrown(typedBox(spec), reach, reach), p)) return false;
    const std::u16string text = typingBox->text();
    // The carets come from the layer's settings and the text from the view, so the index is held
    // to the length of what the view has.
    const int64_t i =
        std::min(nearestCaret(*carets, p, spec.vertical, spec.size), static_cast<int64_t>(text.size()));
    typingBox->takeKeyboard();
    if (info.clicks > 1 && !info.shift) {
        const auto [start, length] = word(text, i);
        choose(*typingBox, start, start + length);
    } else {
        int64_t anchor = i;
        if (info.shift) {
            // A range does not say which end is fixed. If it still equals the one choose() made,
            // the remembered anchor is used: anchorEnd 7 and caretEnd 3 match {3, 4}, so the
            // anchor is 7. Otherwise the selection was changed elsewhere and its start serves as
            // the anchor.
            const TypingRange sel = typingBox->selection();
            if (sel.location == TypingRange::notFound) anchor = 0;
            else if (sel.location == std::min(anchorEnd, caretEnd) && sel.length == std::abs(caretEnd - anchorEnd))
                anchor = anchorEnd;
            else anchor = sel.location;
        }
        choose(*typingBox, anchor, i);
        selecting = true;
    }
    if (auto h = host.lock()) h->redrawCanvas();
    return true;
}

// Continues a press that pick() accepted: anchorEnd stays where that press put it and only the
// caret end follows the pointer, so the selection can be drawn out in either direction.
void TypeTool::drag(const PointerInfo& info) {
    if (!editing || !editing->text || !typingBox) return;
    const TextSpec& spec = *editing->text;
    if (!Vector::perLetter(spec)) {
        typingBox->pointerDrag(info.view);
        return;
    }
    const auto carets = Vector::carets(spec);
    if (!carets || carets->empty()) return;
    const int64_t i = std::min(nearestCaret(*carets, toLocal(spec, info.doc), spec.vertical, spec.size),
                               static_cast<int64_t>(typingBox->text().size()));
    choose(*typingBox, anchorEnd, i);
    if (auto h = host.lock()) h->redrawCanvas();
}

// Has no reach test, unlike pick(): a point far from the text still gives its nearest caret.
std::optional<int64_t> TypeTool::indexAt(ToolPoint p) const {
    if (!editing || !editing->text) return std::nullopt;
    const TextSpec& spec = *editing->text;
    const auto carets = Vector::carets(spec);
    if (!carets || carets->empty()) return std::nullopt;
    return nearestCaret(*carets, toLocal(spec, p), spec.vertical, spec.size);
}

// Collects the work path and the active, visible shape's outline as polylines, projects the
// pointer onto each segment and keeps the closest one in reach.
std::optional<std::pair<std::vector<double>, double>> TypeTool::pathUnder(const Document& doc,
                                                                          const PointerInfo& info) const {
    std::vector<std::vector<std::pair<double, double>>> lines;
    if (const auto& work = doc.workPath()) {
        for (Polyline line : VectorPath::load(*work)->flatten(2)) {
            // A closed line does not repeat its first point, so that point is appended; otherwise
            // the closing segment could not be hit.
            if (line.closed && line.points.size() >= 2) line.points.push_back(line.points.front());
            lines.push_back(std::move(line.points));
        }
    }
    if (const ShapeLayer* shape = as<ShapeLayer>(doc.active.get()); shape && shape->shape && doc.isShown(*shape)) {
        for (Polyline line : Vector::flatten(Vector::outline(*shape->shape), 0.5)) {
            if (line.closed && !line.points.empty()) line.points.push_back(line.points.front());
            lines.push_back(std::move(line.points));
        }
    }
    const auto h = host.lock();
    // Without a window the scale is that of a 1:1 zoom on a 2x screen.
    const double z = h ? h->viewScale() : 0.5;
    // The limit doubles as the first best distance. Six screen points are 3 document units at a
    // scale of 2, and the lower bound prevents a division by zero.
    double best = 6 / std::max(z, 0.000001);
    std::optional<std::pair<std::vector<double>, double>> found;
    const ToolPoint p = info.doc;
    for (const auto& points : lines) {
        if (points.size() < 2) continue;
        double run = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            const auto [ax, ay] = points[i];
            const auto [bx, by] = points[i + 1];
            const double vx = bx - ax, vy = by - ay;
            const double length = std::hypot(vx, vy);
            double t = 0;
            // Projects the pointer onto the segment and clamps to its ends. From (0, 0) to (10, 0)
            // with the pointer at (4, 3), t is 0.4, the distance 3 and the place along the segment
            // 4. A segment without length keeps t at 0 and is measured as a point.
            if (length >= 0.000000001) t = std::clamp(((p.x - ax) * vx + (p.y - ay) * vy) / (length * length), 0.0, 1.0);
            const double d = std::hypot(ax + t * vx - p.x, ay + t * vy - p.y);
            // Later segments win ties.
            if (d <= best) {
                best = d;
                // The whole line is returned, not just the segment hit, because the distance
                // counts from the line's first point.
                std::vector<double> flat;
                flat.reserve(points.size() * 2);
                for (const auto& [x, y] : points) {
                    flat.push_back(x);
                    flat.push_back(y);
                }
                found = std::make_pair(std::move(flat), run + t * length);
            }
            run += length;
        }
    }
    return found;
}

void TypeTool::alongLines(TypingBox& box, const TextSpec& spec, int64_t move, bool extend) {
    const auto carets = Vector::carets(spec);
    if (!carets || carets->empty()) return;
    const auto n = static_cast<int64_t>(carets->size());
    const TypingRange sel = box.selection();
    // With no selection both ends stay 0, so the move starts from the beginning of the text.
    int64_t anchor = 0, caret = 0;
    if (sel.location == TypingRange::notFound) {
    } else if (sel.length == 0) {
        anchor = caret = sel.location;
    } else if (sel.location == std::min(anchorEnd, caretEnd) && sel.length == std::abs(caretEnd - anchorEnd)) {
        anchor = anchorEnd;
        caret = caretEnd;
    } else {
        // A selection that choose() did not make has no known direction, so its end is taken as
        // the moving one.
        anchor = sel.location;
        caret = sel.location + sel.length;
    }
    const int64_t i = std::clamp<int64_t>(caret, 0, n - 1);
    const double x0 = (*carets)[static_cast<size_t>(i)].x;
    const double y0 = (*carets)[static_cast<size_t>(i)].y;
    int64_t next = i;
    // Indices are scanned upwards over the carets at the same height: on a line holding carets 4
    // to 9, move 2 stops at 4 and move 3 ends at 9.
    if (move == 2 || move == 3) {
        bool first = true;
        for (int64_t k = 0; k < n; ++k) {
            if (std::abs((*carets)[static_cast<size_t>(k)].y - y0) >= typeSameLine) continue;
            if (move == 2 && first) next = k;
            if (move == 3) next = k;
            first = false;
        }
    } else {
        // The distinct caret heights, sorted, serve as the list of lines from top to bottom. Both
        // steps are needed, since unique only merges neighbours.
        std::vector<double> rows;
        for (const Vector::Caret& c : *carets) rows.push_back(c.y);
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end(), [](double a, double b) { return std::abs(a - b) < typeSameLine; }),
                   rows.end());
        int64_t k = 0;
        for (size_t r = 0; r < rows.size(); ++r)
            if (std::abs(rows[r] - y0) < typeSameLine) {
                k = static_cast<int64_t>(r);
                break;
            }
        const int64_t t = move == 0 ? k - 1 : k + 1;
        if (t < 0 || t >= static_cast<int64_t>(rows.size())) {
            // Up from the first line goes to the start of the text, and down from the last line to
            // its end.
            next = move == 0 ? 0 : n - 1;
        } else {
            double bestX = INFINITY;
            for (int64_t c = 0; c < n; ++c) {
                const Vector::Caret& at = (*carets)[static_cast<size_t>(c)];
                if (std::abs(at.y - rows[static_cast<size_t>(t)]) >= typeSameLine) continue;
                if (std::abs(at.x - x0) < bestX) {
                    bestX = std::abs(at.x - x0);
                    next = c;
                }
            }
        }
    }
    choose(box, extend ? anchor : next, next);
    if (auto h = host.lock()) h->redrawCanvas();
}

// The ends are stored after clamping, so they match the range handed to the view; pick() and
// alongLines() depend on that to recognise it later. Anchor 9 and caret 4 in a text of 20 units
// select {4, 5}.
void TypeTool::choose(TypingBox& box, int64_t anchor, int64_t caret) {
    const auto length = static_cast<int64_t>(box.text().size());
    anchorEnd = std::clamp<int64_t>(anchor, 0, length);
    caretEnd = std::clamp<int64_t>(caret, 0, length);
    box.setSelection({std::min(anchorEnd, caretEnd), std::abs(caretEnd - anchorEnd)});
}

RectD TypeTool::typedBox(const TextSpec& spec) {
    // The copy of the settings is only made when there is a warp or a path to remove.
    if (spec.warp == 0 && !spec.onPath) return Vector::textBox(spec);
    TextSpec plain = spec;
    plain.warp = 0;
    plain.onPath = std::nullopt;
    return Vector::textBox(plain);
}

// Grows both ways from the index until a unit that is not part of a word. In "ab cd", index 4
// gives (3, 2), and index 2, just after the b, gives (0, 2). Between two blanks the length is 0.
std::pair<int64_t, int64_t> TypeTool::word(const std::u16string& text, int64_t index) {
    const auto length = static_cast<int64_t>(text.size());
    const int64_t i = std::clamp<int64_t>(index, 0, length);
    int64_t start = i, end = i;
    while (start > 0 && typeWordUnit(text[static_cast<size_t>(start - 1)])) --start;
    while (end < length && typeWordUnit(text[static_cast<size_t>(end)])) ++end;
    return {start, end - start};
}

std::string TypeTool::nameFor(const std::string& text) {
    QString name = QString::fromStdString(text);
    // Line breaks become spaces before the trimming, so blank lines at either end are trimmed too.
    name.replace(QChar('\n'), QChar(' '));
    qsizetype from = 0, to = name.size();
    const auto blank = [](QChar c) { return c == QChar(' ') || c == QChar('\t'); };
    while (from < to && blank(name[from])) ++from;
    while (to > from && blank(name[to - 1])) --to;
    name = name.mid(from, to - from);
    // Count whole characters as seen, so a letter with its marks or an emoji stays whole.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The cut is remembered at the 32nd character but used only when a 33rd follows, so a name of
    // exactly 32 keeps its full text without the ellipsis.
    int count = 0;
    qsizetype cut = -1;
    while (graphemes.toNextBoundary() != -1) {
        if (++count == 32) cut = graphemes.position();
        else if (count > 32) return (name.left(cut) + QChar(0x2026)).toStdString();
    }
    return name.toStdString();
}

} // namespace vintor
