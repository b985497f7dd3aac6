#include "VintorPicture/Canvas/Rulers.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QPaintEvent>
#include <QPainter>
#include <cmath>

namespace vintor {

namespace {

// Labelled ticks at least this many points apart.
constexpr double labelSpacing = 50;

// The step between labelled ticks in document pixels: 1, 2 or 5 times a power of ten.
double majorStep(double scale) {
    for (double decade = 1; decade < 1e9; decade *= 10)
        for (double m : {1.0, 2.0, 5.0})
            if (m * decade * scale >= labelSpacing) return m * decade;
    return 1e9;
}

void rule(QPainter& p, const QRect& r, bool vertical) {
    p.fillRect(r, Theme::panel());
    if (vertical)
        p.fillRect(r.right(), r.top(), 1, r.height(), Theme::line());
    else
        p.fillRect(r.left(), r.bottom(), r.width(), 1, Theme::line());
}

} // namespace

RulerView::RulerView(bool vertical, QWidget* parent) : QWidget(parent), vertical(vertical) {
    setFocusPolicy(Qt::NoFocus);
}

void RulerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    rule(p, rect(), vertical);
    if (!host || !host->canvas) return;
    const CanvasView& canvas = *host->canvas;
    const double backing = canvas.devicePixelRatioF() > 0 ? canvas.devicePixelRatioF() : 2;
    const double s = canvas.zoom() / backing;
    if (!(s > 0)) return;
    const double origin = vertical ? canvas.pan().y() : canvas.pan().x();
    const double length = vertical ? height() : width();
    const double thick = vertical ? width() : height();
    const double step = majorStep(s);
    const double minor = std::fmod(step, 5) == 0 ? step / 5 : step / 2;

    QFont font = p.font();
    font.setPointSizeF(8);
    p.setFont(font);
    const double first = std::floor(-origin / s / minor) * minor;
    const double last = (length - origin) / s;
    for (double d = first; d <= last; d += minor) {
        const double at = std::round(origin + d * s) + 0.5;
        const bool major = std::fmod(std::fabs(d), step) < minor / 2;
        const double tick = major ? thick : thick / 4;
        p.setPen(Theme::dim());
        if (vertical)
            p.drawLine(QPointF(thick - tick, at), QPointF(thick, at));
        else
            p.drawLine(QPointF(at, thick - tick), QPointF(at, thick));
        if (!major) continue;
        const QString label = QString::number(std::llround(d));
        if (vertical) {
            p.save();
            p.translate(2, at + 2);
            p.rotate(90);
            p.drawText(QPointF(0, -2), label);
            p.restore();
        } else {
            p.drawText(QPointF(at + 2, 9), label);
        }
    }

    // Where the pointer is.
    if (host->pointer) {
        const double d = vertical ? host->pointer->second : host->pointer->first;
        const double at = std::round(origin + d * s) + 0.5;
        p.setPen(Theme::blue());
        if (vertical)
            p.drawLine(QPointF(0, at), QPointF(thick, at));
        else
            p.drawLine(QPointF(at, 0), QPointF(at, thick));
    }
}

RulerCorner::RulerCorner(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void RulerCorner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::panel());
    p.fillRect(width() - 1, 0, 1, height(), Theme::line());
    p.fillRect(0, height() - 1, width(), 1, Theme::line());
}

} // namespace vintor
