/*
 * Paints the develop preview, the histogram, the tone curve and the gradient strips, and turns
 * presses, drags, wheel steps and pinches on the preview into calls on its owner. Each paint of
 * the preview asks the owner for a fresh Scene and stores none of it; nothing here calls update(),
 * so a change in what is shown needs a repaint from outside. The owner is reached through owner(),
 * which gives null once the lifetime object is destroyed. The other views paint from their own
 * data members.
 */
#include "VintorPicture/Controls/DevelopViews.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// Ignores the top byte: 0x80FF4000 gives red 255, green 64, blue 0 at full alpha.
QColor opaque(uint32_t colour) {
    return QColor(int((colour >> 16) & 0xFF), int((colour >> 8) & 0xFF), int(colour & 0xFF));
}

} // namespace

// Preview

DevelopView::DevelopView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    // Qt no longer clears the view before a paint, so paintEvent has to cover the whole rectangle
    // itself; its fills over bounds do that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void DevelopView::setOwner(Owner* owner, QObject* life) {
    owner_ = owner;
    lifetime = life;
    updateCursor();
}

DevelopView::Owner* DevelopView::owner() const { return lifetime ? owner_ : nullptr; }

// Picking wins over a pan. Nothing watches the owner's state, so this has to be called again after
// picking or panning changes.
void DevelopView::updateCursor() {
    Owner* o = owner();
    if (!o) setCursor(Qt::ArrowCursor);
    else if (o->scene().picking) setCursor(Qt::CrossCursor);
    else if (o->panning()) setCursor(Qt::ClosedHandCursor);
    else setCursor(Qt::ArrowCursor);
}

// Half the source width times z is in device pixels; dividing by the backing gives points, and ox
// moves it to the picture's place. With width 4004, z 0.5, backing 2 and ox 10 that is 500.5 + 10
// = 510.5, rounded to 511. A backing of zero or less counts as 1, which avoids dividing by zero.
double DevelopView::dividerX(const Scene& s) {
    const double b = s.backing > 0 ? s.backing : 1;
    // Halves away from zero.
    return double(toInt(std::round(s.sourceWidth * 0.5 * s.z / b + s.ox)));
}

void DevelopView::tag(QPainter& painter, const QString& text, bool right) const {
    const QFont font = Theme::font(12);
    const QFontMetricsF metrics(font);
    const double w = metrics.horizontalAdvance(text) + 16, h = metrics.height() + 7;
    // On a view too narrow for the tag the right one stays at x = 10: width 60 with a 70-point box
    // would otherwise start at -20.
    const double x = right ? std::max(double(width()) - w - 10, 10.0) : 10.0;
    painter.fillRect(QRectF(x, 10, w, h), QColor(0, 0, 0, 153));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x + 8, 13, w - 8, h - 3), Qt::AlignLeft | Qt::AlignTop, text);
}

void DevelopView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    QPainterPath edge;
    // The backdrop fill has to come before the clip, or the corners would stay unpainted. The
    // half-point inset centres the one-point rule so that it lies wholly inside the view.
    if (rounded) {
        edge.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillRect(bounds, Theme::bg());
        painter.setClipPath(edge);
    }
    painter.fillRect(bounds, Theme::pasteboard());
    drawScene(painter);
    if (rounded) {
        // The clip runs along the middle of the rule, so it is lifted first; otherwise the outer
        // half of the line would be cut off.
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Theme::line(), 1));
        painter.drawPath(edge);
    }
}

void DevelopView::drawScene(QPainter& painter) {
    const QRectF bounds = rect();
    Owner* o = owner();
    if (!o) return;
    const Scene s = o->scene();
    const QRectF f = s.frame;
    // See-through parts of the picture show the checkerboard, which moves with it.
    painter.setBrushOrigin(f.topLeft());
    painter.fillRect(f.intersected(bounds), QBrush(Theme::checkerboard()));
    painter.setBrushOrigin(0, 0);
    if (!s.base.isNull()) {
        // A magnified proxy is drawn cheaply; the detail patch takes over soon.
        const double proxy = s.proxyScale > 0 ? s.proxyScale : 1;
        // The ratio is device pixels per proxy pixel: z 1 with a proxy scale of 0.5 gives 2 and
        // drops smoothing, while z 0.6 gives 1.2 and keeps it.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !(s.z / proxy > 1.5));
        painter.drawImage(f, s.base);
    }
    // Drawn after the base so that it covers the proxy. The smoothing hint is set again because
    // the base may have left it either way.
    if (!s.detail.isNull() && s.detailFrame) {
        // From 2x up picture pixels show as crisp squares.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, s.z < 2);
        painter.drawImage(*s.detailFrame, s.detail);
    }
    // Only the line is drawn here; the images are painted whole in each mode, so any before/after
    // split must already be in them.
    if (s.mode == 1) {
        const QRectF divider(dividerX(s), f.top(), 1, f.height());
        painter.fillRect(divider.intersected(bounds), QColor(255, 255, 255, 204));
    }
    if (s.mode == 1 || s.mode == 2) tag(painter, "Before", false);
    if (s.mode == 0 || s.mode == 1) tag(painter, "After", true);
}

void DevelopView::leftDown(QMouseEvent* event, int clicks) {
    // Ends any typing in a number field, so the develop keys act again.
    setFocus(Qt::MouseFocusReason);
    if (Owner* o = owner()) {
        o->mouseDown(event->position(), clicks);
        // Refreshed after the owner has handled the press, since that call may change whether it
        // is panning or picking.
        updateCursor();
    }
}

void DevelopView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    leftDown(event, 1);
}

// Qt sends a normal press before the double-click event, so the owner gets a call with 1 click and
// then one with 2.
void DevelopView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    leftDown(event, 2);
}

void DevelopView::mouseMoveEvent(QMouseEvent* event) {
    // For a move event button() is always NoButton; the held buttons are in buttons().
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (Owner* o = owner()) o->dragged(event->position());
}

void DevelopView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // A release after a pick or a double-click started no pan and does nothing.
    Owner* o = owner();
    if (!o || !o->panning()) return;
    o->panEnded();
    // Must follow panEnded(), because the cursor is chosen from panning().
    updateCursor();
}

void DevelopView::wheelEvent(QWheelEvent* event) {
    if (Owner* o = owner()) o->scrolled(*event, event->position());
    // Accepted even without an owner, so that the wheel does not go on to scroll a parent widget.
    event->accept();
}

void DevelopView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (Owner* o = owner()) o->resized();
}

bool DevelopView::event(QEvent* event) {
    // QWidget has no handler of its own for native gestures, so the pinch is caught here; other
    // gesture types go on to the base class.
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            if (Owner* o = owner()) o->pinched(gesture->value(), gesture->position());
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

namespace {

// The rounded backdrop the histogram and the curve are drawn on; leaves
// antialiasing on for what follows.
void fillDevelopCard(QPainter& painter, const QRectF& bounds) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath back;
    back.addRoundedRect(bounds, 6, 6);
    painter.fillPath(back, Theme::pasteboard());
}

} // namespace

// Histogram

DevelopHistogramView::DevelopHistogramView(QWidget* parent) : QWidget(parent) {}

void DevelopHistogramView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    fillDevelopCard(painter, bounds);
    const auto heights = DevelopSession::histogramHeights(hist);
    // Without three channels only the empty card is shown; a single channel of the wrong length is
    // skipped and the others still drawn.
    if (heights.size() != 3) return;
    const QRectF r = bounds.adjusted(4, 4, -4, -4);
    for (size_t c = 0; c < 3; ++c) {
        if (heights[c].size() != 256) continue;
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        // Dividing by 255 puts bin 0 on the left edge and bin 255 on the right; a height of 1
        // reaches the top.
        for (int j = 0; j < 256; ++j)
            path.lineTo(r.left() + r.width() * j / 255.0, r.bottom() - r.height() * heights[c][size_t(j)]);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        QColor colour = opaque(DevelopSession::histogramColours[c]);
        colour.setAlphaF(0.6f);
        painter.fillPath(path, colour);
    }
}

// Tone curve

DevelopCurveView::DevelopCurveView(QWidget* parent) : QWidget(parent) {}

void DevelopCurveView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = rect();
    fillDevelopCard(painter, bounds);
    const QRectF r = bounds.adjusted(6, 6, -6, -6);
    // Maps unit coordinates to the view with v pointing up. In a view 112 points square, r starts
    // at 6 and is 100 wide, so (0.25, 0.75) lands at (31, 31).
    const auto at = [&r](double u, double v) { return QPointF(r.left() + r.width() * u, r.bottom() - r.height() * v); };
    QPainterPath grid;
    for (double t : {0.25, 0.5, 0.75}) {
        grid.moveTo(at(t, 0));
        grid.lineTo(at(t, 1));
        grid.moveTo(at(0, t));
        grid.lineTo(at(1, t));
    }
    painter.setPen(QPen(Theme::line(), 0.5));
    painter.drawPath(grid);
    painter.setPen(QPen(Theme::line(), 1));
    painter.drawLine(at(0, 0), at(1, 1));
    if (points.empty()) return;
    QPainterPath curve;
    curve.moveTo(at(points[0].x(), points[0].y()));
    // Straight segments in the order given: the points must be sorted along the curve, and close
    // enough together to look smooth.
    for (size_t i = 1; i < points.size(); ++i) curve.lineTo(at(points[i].x(), points[i].y()));
    painter.setPen(QPen(Theme::text(), 1.5));
    painter.drawPath(curve);
}

// Gradient strip

GradientBar::GradientBar(std::vector<uint32_t> c, QWidget* parent) : QWidget(parent), colours(std::move(c)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void GradientBar::paintEvent(QPaintEvent*) {
    // One colour would make the stop positions below divide by zero. Three colours sit at 0, 0.5
    // and 1.
    if (colours.size() < 2) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF bounds = rect();
    QLinearGradient gradient(bounds.topLeft(), bounds.topRight());
    for (size_t i = 0; i < colours.size(); ++i)
        gradient.setColorAt(double(i) / double(colours.size() - 1), opaque(colours[i]));
    QPainterPath path;
    path.addRoundedRect(bounds, 1.5, 1.5);
    painter.fillPath(path, gradient);
}

} // namespace vintor
