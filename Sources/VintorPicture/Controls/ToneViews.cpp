/*
 * Draws a tone histogram and an editable tone curve in the theme's colours. Both views get their
 * histogram outline from one helper, which takes its height from HistogramView::scale. The editor
 * works on a flat list of x, y pairs in levels 0 to 255, kept in x order by the mouse handlers,
 * and on the index of the grabbed pair. A press grabs or inserts a pair, moves edit it or drop it,
 * and the release ends the gesture. The optional changed callback follows each such edit;
 * committed follows a removal or the release of a grabbed pair.
 */
#include "VintorPicture/Controls/ToneViews.hpp"

#include "VintorEngine/Adjust/ToneTables.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>

namespace vintor {

const std::vector<QColor>& channelColours() {
    static const std::vector<QColor> colours = {Qt::white, QColor::fromRgbF(1, 107 / 255.0, 107 / 255.0, 1),
                                                Theme::green(), Theme::blue()};
    return colours;
}

namespace {

// The closed silhouette of 256 bins over a w x h area; empty for any other count.
QPainterPath toneSilhouette(const std::vector<int64_t>& counts, double w, double h) {
    QPainterPath path;
    if (counts.size() != 256) return path;
    const double s = HistogramView::scale(counts);
    // Two pixels stay free above the tallest bin.
    const double room = h - 2;
    path.moveTo(0, h);
    for (size_t i = 0; i < 256; ++i) {
        const double bin = std::min(double(counts[i]) / s, 1.0) * room;
        path.lineTo(double(i) * w / 255, h - bin);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

// Leaves the painter with no pen and the pasteboard brush, so callers set their own before drawing
// on.
void toneBackground(QPainter& p, const QRectF& bounds) {
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::pasteboard());
    p.drawRoundedRect(bounds, 6, 6);
}

QColor toneAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {}

// Measures by the seventh largest bin, so that up to six spikes cannot flatten the rest. If that
// bin holds 1000 the scale is 1150: a bin of 1000 fills about 87 percent of the room, and one
// above 1150 is clipped by toneSilhouette. Fewer than seven bins, or a seventh below 2, gives
// 1.15, so the divisor is never zero.
double HistogramView::scale(const std::vector<int64_t>& counts) {
    std::vector<int64_t> sorted = counts;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    const double s = sorted.size() > 6 ? double(sorted[6]) : 0;
    return 1.15 * (s < 2 ? 1 : s);
}

void HistogramView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    toneBackground(p, bounds);
    if (!histogram) return;
    p.fillPath(toneSilhouette(*histogram, bounds.width(), bounds.height()), toneAlpha(fill, 0.55));
}

CurveEditorView::CurveEditorView(QWidget* parent) : QWidget(parent) {}

// Resetting grabbed ends a drag in progress: later moves are ignored until the next press. No
// callback runs from here.
void CurveEditorView::show(std::vector<double> shown, std::optional<std::vector<int64_t>> counts, QColor colour) {
    points = std::move(shown);
    histogram = std::move(counts);
    stroke = colour;
    grabbed = -1;
    update();
}

void CurveEditorView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    toneBackground(p, QRectF(0, 0, w, h));

    p.setPen(QPen(toneAlpha(Qt::white, 0.11), 1));
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(w * i / 4, 0), QPointF(w * i / 4, h));
        p.drawLine(QPointF(0, h * i / 4), QPointF(w, h * i / 4));
    }
    if (histogram)
        p.fillPath(toneSilhouette(*histogram, w, h), QColor::fromRgbF(155 / 255.0, 162 / 255.0, 174 / 255.0, 0.24));

    QPen dashed(toneAlpha(Qt::white, 0.2), 1);
    dashed.setDashPattern({4, 4});
    dashed.setDashOffset(0);
    p.setPen(dashed);
    p.drawLine(QPointF(0, h), QPointF(w, 0));

    // The table the engine applies, so the drawing shows its rounding too.
    const auto table = Adjustments::curveTable(points);
    QPainterPath curve;
    // Level 0 sits on the left and bottom edges and 255 on the right and top, hence the flipped y.
    for (int i = 0; i < 256; ++i) {
        const QPointF at(i * w / 255, (1 - table[size_t(i)] / 255.0) * h);
        if (i == 0) curve.moveTo(at);
        else curve.lineTo(at);
    }
    p.setPen(QPen(stroke, 1.8));
    // Without this the pasteboard brush from toneBackground would fill the open curve and cover
    // the grid and histogram.
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    for (size_t k = 0; k + 1 < points.size(); k += 2) {
        const QPointF c(points[k] / 255 * w, (1 - points[k + 1] / 255) * h);
        p.setPen(QPen(stroke, 1.6));
        p.setBrush(int64_t(k / 2) == grabbed ? stroke : Theme::pasteboard());
        p.drawEllipse(c, 4.5, 4.5);
    }
}

void CurveEditorView::mousePressEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    const double w = width(), h = height();
    grabbed = -1;
    const int64_t pairs = int64_t(points.size() / 2);
    // The first handle within 11 pixels wins; grabbing it changes no value, so changed stays
    // silent.
    for (int64_t k = 0; k < pairs; ++k) {
        const double dx = points[size_t(2 * k)] / 255 * w - at.x();
        const double dy = (1 - points[size_t(2 * k + 1)] / 255) * h - at.y();
        if (std::hypot(dx, dy) < 11) {
            grabbed = k;
            update();
            return;
        }
    }
    const double x = std::clamp(at.x() / w * 255, 0.0, 255.0);
    const double y = std::clamp((1 - at.y() / h) * 255, 0.0, 255.0);
    std::vector<std::pair<double, double>> list;
    for (int64_t k = 0; k < pairs; ++k) list.emplace_back(points[size_t(2 * k)], points[size_t(2 * k + 1)]);
    list.emplace_back(x, y);
    // The new pair was appended last, so a stable sort puts it after existing pairs with the same
    // x. The 2-level gap is not enforced here, only once the pair is dragged.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    points.clear();
    for (const auto& pair : list) {
        points.push_back(pair.first);
        points.push_back(pair.second);
    }
    // Exact comparison works because sorting only moves the values.
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].first == x && list[k].second == y) {
            grabbed = int64_t(k);
            break;
        }
    if (changed) changed();
    update();
}

void CurveEditorView::mouseMoveEvent(QMouseEvent* event) {
    const int64_t pairs = int64_t(points.size() / 2);
    if (grabbed < 0 || grabbed >= pairs) return;
    const QPointF at = event->position();
    const double w = width(), h = height();
    const int64_t g = grabbed, last = pairs - 1;
    // An inner pair dragged more than 24 pixels outside is deleted; the first and last pairs stay.
    // Clearing grabbed keeps the release from committing a second time.
    if (g != 0 && g != last && (at.x() < -24 || at.x() > w + 24 || at.y() < -24 || at.y() > h + 24)) {
        points.erase(points.begin() + g * 2, points.begin() + g * 2 + 2);
        grabbed = -1;
        if (changed) changed();
        if (committed) committed();
        update();
        return;
    }
    const double left = g > 0 ? points[size_t(2 * g - 2)] : 0;
    const double right = g < last ? points[size_t(2 * g + 2)] : 255;
    // Between neighbours at 100 and 110 the pair may move from 102 to 108; between 100 and 103 the
    // limits cross (102 and 101), so it goes to 101.5.
    const double lo = g > 0 ? left + 2 : 0;
    const double hi = g < last ? right - 2 : 255;
    // Neighbours closer than 4 levels leave no room that keeps 2 from each:
    // the point then stays between them (an end at its edge) rather than
    // passing one, so the pairs stay in order and grabbed keeps naming it.
    const double x = lo <= hi ? std::min(hi, std::max(lo, at.x() / w * 255))
                     : g == 0    ? lo
                     : g == last ? hi
                                 : (left + right) / 2;
    points[size_t(2 * g)] = x;
    points[size_t(2 * g + 1)] = std::clamp((1 - at.y() / h) * 255, 0.0, 255.0);
    if (changed) changed();
    update();
}

void CurveEditorView::mouseReleaseEvent(QMouseEvent*) {
    // grabbed is kept, so the handle stays drawn filled after the release.
    if (grabbed >= 0 && committed) committed();
    update();
}

} // namespace vintor
