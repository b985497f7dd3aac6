/*
 * Keeps a small overview, a zoom slider and a percent label in step with the canvas. Requests for
 * a fresh overview end in takeOverview, which wraps the display cache's pixels, and then in
 * viewChanged, which reads the canvas's zoom back into the controls and repaints. Input goes the
 * other way: the slider sets the canvas's zoom, and a press or drag becomes a pan through shown
 * and centredPan. The host and canvas pointers can be null, so the methods that use them test them
 * first.
 */
#include "VintorPicture/Panels/NavigatorPage.hpp"

#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/Display.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

// Where the knob sits for a value of the base-2 logarithm of the zoom.
double navigatorPosition(double value) {
    // The scale runs from about -6.64 (1%) to 5 (3200%), so 100%, whose logarithm is 0, sits at
    // 6.64 / 11.64, about 0.57 of the way along.
    const double low = NavigatorTab::minimumLog();
    return (value - low) / (NavigatorTab::maximumLog - low);
}

} // namespace

NavigatorTab::NavigatorTab(QWidget* parent) : QWidget(parent) {
    zoom = new TrackingSlider(this);
    zoom->setAttribute(Qt::WA_MacSmallSize);
    zoom->setToolTip("Zoom");
    zoom->setPosition(navigatorPosition(0));
    zoom->moved = [this](double) { zoomMoved(zoomValue()); };
    percent = Theme::label("100%", 11, Theme::text());
    percent->setParent(this);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setMouseTracking(false);
    placeControls();
}

double NavigatorTab::minimumLog() { return std::log2(0.01); }

// The inverse of navigatorPosition. Without the snap below, 100% could hardly be hit, as 0 need
// not fall on one of the slider's steps.
double NavigatorTab::zoomValue() const {
    const double low = minimumLog();
    const double value = low + zoom->position() * (maximumLog - low);
    // The knob moves in steps; the one nearest 100% means exactly 100%.
    const double step = (maximumLog - low) / TrackingSlider::steps;
    return std::abs(value) < step / 2 ? 0.0 : value;
}

void NavigatorTab::refresh() {
    takeOverview();
    viewChanged();
}

void NavigatorTab::refreshSoon() {
    if (queued) return;
    queued = true;
    // Tied to the page: a closed window's page is not kept for it.
    QTimer::singleShot(soonMilliseconds, this, [this] {
        // Cleared before the host test, so that a run that finds no host does not block later
        // requests.
        queued = false;
        if (!host) return;
        takeOverview();
        viewChanged();
    });
}

void NavigatorTab::takeOverview() {
    // Each early return leaves the previous image in place, so the page goes on drawing the last
    // overview it got.
    if (!host || !canvas || !canvas->display) return;
    DisplayImagePtr overview = canvas->display->overview();
    if (!overview || overview->w < 1 || overview->h < 1) return;
    // The cache's own premultiplied pixels, wrapped without a copy: tiles the cache
    // composes later (on this thread) show at the next redraw, so a page shown
    // before the first tiles are composed does not stay blank.
    overviewPixels = overview;
    // QImage does not own this memory; overviewPixels has to hold the same overview for as long as
    // image is drawn. Rows are w * 4 bytes with no padding.
    image = QImage(reinterpret_cast<const uchar*>(overview->px), int(overview->w), int(overview->h),
                   qsizetype(overview->w) * 4, QImage::Format_ARGB32_Premultiplied);
    ++overviews;
}

QString NavigatorTab::percentText(double z) {
    const double p = z * 100;
    if (p >= 10) return QString::fromStdString(decimal(toInt(std::round(p)))) + "%";
    return QString::fromStdString(fixedDecimals(p, 1)) + "%";
}

void NavigatorTab::viewChanged() {
    if (!host || !canvas) return;
    const double z = canvas->zoom();
    // The floor of 0.01 keeps the logarithm finite and stops the knob at its left end for smaller
    // zooms.
    zoom->setPosition(navigatorPosition(std::log2(std::max(z, 0.01))));
    percent->setText(percentText(z));
    update();
}

void NavigatorTab::zoomMoved(double value) {
    if (!host || !canvas) return;
    canvas->setZoom(std::exp2(value), std::optional<QPointF>());
    // Reads the zoom back from the canvas, so the knob and the text show what the canvas holds and
    // not what was asked for.
    viewChanged();
}

QRectF NavigatorTab::thumbnailArea() const {
    const double W = width(), H = height();
    // Leaves 32 points at the bottom for the slider row that placeControls sets.
    return QRectF(10, 2, W - 20, std::max(H - 34, 10.0));
}

QRectF NavigatorTab::shown() const {
    if (!host) return {};
    const Document& d = host->doc();
    const double w = double(d.width()), h = double(d.height());
    const QRectF A = thumbnailArea();
    // The smaller ratio fits the whole picture: 4000 x 3000 in an area of 200 x 166 gives k = 0.05
    // and a frame of 200 x 150, with 8 points free above and below.
    const double k = std::min(A.width() / w, A.height() / h);
    const QSizeF size(w * k, h * k);
    return QRectF(A.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QPointF NavigatorTab::centredPan(const QRectF& frame, double pictureWidth, QPointF p, QPointF m, double z,
                                 double backing) {
    // Here k is picture pixels per page point. A 4000 pixel picture in a 200 point frame has k =
    // 20, so a click 50 points in means pixel 1000; at zoom 0.5 and backing 2 that lies 250 points
    // from the picture's origin, and a canvas centre of 400 gives a pan of 150.
    const double k = pictureWidth / frame.width();
    const QPointF d((p.x() - frame.left()) * k, (p.y() - frame.top()) * k);
    return {m.x() - d.x() * z / backing, m.y() - d.y() * z / backing};
}

void NavigatorTab::centre(QPointF p) {
    if (!host || !canvas) return;
    const QRectF frame = shown();
    // centredPan divides by this width; the negated test turns away NaN as well as zero.
    if (!(frame.width() > 0)) return;
    CanvasView& view = *canvas;
    // The canvas's own backing scale: its window's, 2 before it has one.
    const double backing = view.viewState().backingScale();
    const QPointF m = QRectF(view.rect()).center();
    view.setPan(centredPan(frame, double(host->doc().width()), p, m, view.zoom(), backing));
    update();
}

void NavigatorTab::paintEvent(QPaintEvent*) {
    if (!host || !canvas) return;
    const QRectF frame = shown();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QBrush checker(Theme::checkerboard());
    // Anchors the pattern to the frame's corner, so the squares move with the frame when the page
    // is resized.
    checker.setTransform(QTransform::fromTranslate(frame.left(), frame.top()));
    painter.fillRect(frame, checker);
    if (image && !image->isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(frame, *image);
    }
    painter.setPen(QPen(Theme::line(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(-0.5, -0.5, 0.5, 0.5));

    const double k = frame.width() / double(host->doc().width());
    const RectI v = canvas->visibleDocRect();
    const QRectF seen(frame.left() + double(v.x) * k, frame.top() + double(v.y) * k, double(v.w) * k, double(v.h) * k);
    painter.setPen(QPen(QColor::fromRgbF(0.93f, 0.27f, 0.27f), 1.5));
    // Half the 1.5 point pen is taken off each side, so the red stroke stays inside the part it
    // marks.
    painter.drawRect(seen.adjusted(0.75, 0.75, -0.75, -0.75));
}

void NavigatorTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

void NavigatorTab::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    centre(event->position());
}

void NavigatorTab::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
    centre(event->position());
}

void NavigatorTab::placeControls() {
    const int W = width(), H = height();
    // The slider ends at W - 66 and the text starts at W - 62, which leaves 4 points between them.
    zoom->setGeometry(10, H - 26, std::max(W - 76, 0), 20);
    percent->setGeometry(W - 62, H - 25, 54, 16);
}

} // namespace vintor
