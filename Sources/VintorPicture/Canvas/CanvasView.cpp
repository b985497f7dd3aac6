#include "VintorPicture/Canvas/CanvasView.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

namespace vintor {

bool CanvasView::hideAnts = false;

namespace {

constexpr double minZoom = 0.01;
constexpr double maxZoom = 64;
// Points of the picture kept inside the view when it is pushed aside.
constexpr double keepInView = 64;
// Points of margin on each side of a fitted picture.
constexpr double fitMargin = 24;

QColor pixelColour(uint32_t p) { return QColor(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24)); }

// White with two grey 8-point squares: cells of 8 points whatever the zoom.
const QPixmap& checker() {
    static const QPixmap pattern = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::white);
        QPainter p(&pixmap);
        const QColor grey(207, 210, 216);
        p.fillRect(0, 0, 8, 8, grey);
        p.fillRect(8, 8, 8, 8, grey);
        return pixmap;
    }();
    return pattern;
}

// Covers the area outside a closed outline: the area and the outline filled
// together with the even-odd rule.
void shadeOutside(QPainter& painter, const QRectF& area, const QPolygonF& outline) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(area);
    path.addPolygon(outline);
    path.closeSubpath();
    painter.drawPath(path);
}

// A key event as a tool reads it. Ctrl is the Command key, Alt the Option key, Meta the Control key.
ToolKey toolKey(const QKeyEvent& event) {
    using Code = ToolKey::Code;
    static const std::map<int, Code> codes = {
        {Qt::Key_Return, Code::returnKey}, {Qt::Key_Enter, Code::enter},       {Qt::Key_Escape, Code::escape},
        {Qt::Key_Backspace, Code::backspace}, {Qt::Key_Delete, Code::forwardDelete}, {Qt::Key_Tab, Code::tab},
        {Qt::Key_Space, Code::space},      {Qt::Key_Left, Code::left},         {Qt::Key_Right, Code::right},
        {Qt::Key_Up, Code::up},            {Qt::Key_Down, Code::down}};
    ToolKey key;
    auto code = codes.find(event.key());
    if (code != codes.end()) key.code = code->second;
    key.text = event.text().toStdString();
    const Qt::KeyboardModifiers mods = event.modifiers();
    key.shift = mods & Qt::ShiftModifier;
    key.option = mods & Qt::AltModifier;
    key.command = mods & Qt::ControlModifier;
    key.control = mods & Qt::MetaModifier;
    key.repeat = event.isAutoRepeat();
    return key;
}

} // namespace

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    idle.setSingleShot(true);
    idle.setInterval(50);
    QObject::connect(&idle, &QTimer::timeout, this, [this] {
        if (!display) return;
        // The cache waits while a gesture holds the picture.
        if (pressTool && pressTool->busy()) {
            scheduleIdle();
            return;
        }
        if (display->update(RectI::empty(), display->level(zoomValue), 12)) scheduleIdle();
    });
}

CanvasView::~CanvasView() = default;

Document* CanvasView::document() const { return host ? &host->doc() : shownDocument; }

void CanvasView::setDocument(Document* doc) {
    shownDocument = doc;
    newDisplay();
}

double CanvasView::backing() const {
    const double b = devicePixelRatioF();
    return b > 0 ? b : 2;
}

double CanvasView::snap(double v) const { return std::round(v * backing()) / backing(); }

// MARK: Coordinates

QRectF CanvasView::toView(const RectI& r) const {
    const double s = scale();
    return QRectF(origin.x() + double(r.x) * s, origin.y() + double(r.y) * s, double(r.w) * s, double(r.h) * s);
}

QPointF CanvasView::toView(const QPointF& p) const { return origin + p * scale(); }

QPointF CanvasView::toDocument(const QPointF& p) const { return (p - origin) / scale(); }

QRectF CanvasView::canvasRect() const {
    Document* doc = document();
    return doc ? toView(doc->canvas()) : QRectF();
}

RectI CanvasView::visibleDocRect() const {
    Document* doc = document();
    if (!doc) return {};
    const QPointF a = toDocument(QPointF(0, 0)), b = toDocument(QPointF(width(), height()));
    const int64_t x0 = floorInt(std::min(a.x(), b.x())), y0 = floorInt(std::min(a.y(), b.y()));
    const int64_t x1 = ceilInt(std::max(a.x(), b.x())), y1 = ceilInt(std::max(a.y(), b.y()));
    const RectI seen = RectI::ltrb(x0, y0, x1, y1).intersect(doc->canvas());
    return seen.isEmpty() ? doc->canvas() : seen;
}

// MARK: Zoom and pan

void CanvasView::setZoom(double zoom) { zoomAbout(zoom, QPointF(width() / 2.0, height() / 2.0)); }

void CanvasView::zoomAbout(double zoom, const QPointF& anchor) {
    if (std::isnan(zoom)) return;
    const QPointF d = toDocument(anchor);
    zoomValue = std::clamp(zoom, minZoom, maxZoom);
    fit = false;
    const double s = scale();
    // The document point under the anchor stays under it.
    origin = QPointF(snap(anchor.x() - d.x() * s), snap(anchor.y() - d.y() * s));
    clampPan();
    viewChanged(true);
}

void CanvasView::setPan(const QPointF& pan) {
    origin = QPointF(snap(pan.x()), snap(pan.y()));
    fit = false;
    clampPan();
    viewChanged(false);
}

void CanvasView::fitToView() {
    Document* doc = document();
    const double w = width(), h = height();
    fit = true;
    if (!doc || w <= 10 || h <= 10) return;
    const double b = backing(), W = double(doc->width()), H = double(doc->height());
    const double z = std::min((w - 2 * fitMargin) * b / W, (h - 2 * fitMargin) * b / H);
    // Never magnified by a fraction, nor beyond 8.
    zoomValue = z > 1 ? std::min(8.0, std::floor(z)) : std::max(z, minZoom);
    const double s = scale();
    origin = QPointF(snap((w - W * s) / 2), snap((h - H * s) / 2));
    viewChanged(true);
}

void CanvasView::clampPan() {
    Document* doc = document();
    if (!doc) return;
    const double s = scale(), w = width(), h = height();
    const double x = std::min(std::max(w - keepInView, keepInView), std::max(origin.x(), keepInView - double(doc->width()) * s));
    const double y = std::min(std::max(h - keepInView, keepInView), std::max(origin.y(), keepInView - double(doc->height()) * s));
    origin = QPointF(x, y);
}

void CanvasView::viewChanged(bool info) {
    update();
    if (Tool* tool = toolInUse()) tool->viewChanged();
    if (host) {
        if (info) host->updateInfo();
        if (Prefs::get("view.rulers", 1) >= 0.5) {
            if (host->topRuler) host->topRuler->update();
            if (host->leftRuler) host->leftRuler->update();
        }
    }
    updateScrollers();
}

// The scroll bars arrive with their own work; the wheel pans meanwhile.
void CanvasView::updateScrollers() {}

// MARK: Display cache

void CanvasView::newDisplay() {
    Document* doc = document();
    if (!doc) {
        display.reset();
        return;
    }
    display = std::make_unique<Display>(*doc);
    display->viewColours = host ? host->viewColours : 7;
    if (fit) fitToView();
    update();
}

void CanvasView::scheduleIdle() {
    if (idle.isActive() || !display || !display->hasDirty()) return;
    idle.start();
}

void CanvasView::selectionChanged() { update(); }

void CanvasView::setNeedsDisplay(const QRectF& rect) { update(rect.toAlignedRect()); }

// MARK: Drawing

void CanvasView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect() & rect();
    Document* doc = document();
    if (!doc || !display) {
        painter.fillRect(area, Theme::pasteboard());
        return;
    }
    painter.fillRect(area, pixelColour(Prefs::backdrops[size_t(Prefs::backdrop())].colour));

    const QRectF P = canvasRect();
    const QRectF A = P & QRectF(area);
    if (!A.isEmpty()) {
        // The checkerboard moves with the picture.
        painter.setBrushOrigin(P.topLeft());
        painter.fillRect(A, QBrush(checker()));

        const QPointF a = toDocument(A.topLeft()), b = toDocument(A.bottomRight());
        const int64_t x0 = floorInt(a.x()) - 1, y0 = floorInt(a.y()) - 1;
        const int64_t x1 = ceilInt(b.x()), y1 = ceilInt(b.y());
        const RectI D = RectI(x0, y0, x1 - x0 + 1, y1 - y0 + 1).intersect(doc->canvas());
        if (!D.isEmpty()) {
            const int64_t level = display->level(zoomValue);
            // Everything visible is brought up to date before it is drawn; the rest waits for idle time.
            display->update(D.unionWith(visibleDocRect()), level, 0);
            painter.save();
            painter.setClipRect(A);
            // Hard pixels when magnified, smooth when shrunk.
            painter.setRenderHint(QPainter::SmoothPixmapTransform, zoomValue * std::ldexp(1.0, int(level)) < 2);
            for (const DisplayImage& piece : display->images(D, level)) {
                const DisplayBitmap& bitmap = *piece.image;
                const QImage image(reinterpret_cast<const uchar*>(bitmap.px), int(bitmap.w), int(bitmap.h),
                                   qsizetype(bitmap.w) * 4, QImage::Format_ARGB32_Premultiplied);
                const QRectF source(double(piece.source.x), double(piece.source.y), double(piece.source.w),
                                    double(piece.source.h));
                painter.drawImage(toView(piece.covers), image, source);
            }
            painter.restore();
        }
    }

    painter.setPen(QPen(QColor(0, 0, 0, 128), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(P.adjusted(-0.5, -0.5, 0.5, 0.5));

    // A plain outline of the selection's bounds until the marching ants arrive.
    if (!hideAnts && doc->selection && !doc->selection->isEmpty()) {
        const QRectF r = toView(doc->selection->bounds());
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(r);
        QPen dashed(Qt::black, 1);
        dashed.setDashPattern({4, 4});
        painter.setPen(dashed);
        painter.drawRect(r);
    }

    Tool* tool = toolInUse();
    if (tool) {
        ToolOverlay overlay;
        tool->draw(overlay, OverlayView{scale()});
        drawOverlay(painter, overlay);
    }

    // The brush outline.
    const std::optional<double> diameter = tool ? tool->cursorDiameter() : std::nullopt;
    if (mouse && diameter && *diameter > 0) {
        const double r = scale() * *diameter / 2;
        if (r >= 2) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor(0, 0, 0, 140), 1.5));
            painter.drawEllipse(*mouse, r, r);
            painter.setPen(QPen(QColor(255, 255, 255, 230), 0.75));
            painter.drawEllipse(*mouse, r, r);
        }
    }
    scheduleIdle();
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (fit)
        fitToView();
    else
        clampPan();
}

// MARK: Pointer

Tool* CanvasView::toolInUse() const {
    if (!host) return nullptr;
    // The pen's eraser end turns the brush into the eraser.
    if (eraserTip && host->tool == host->brushTool.get()) return host->eraserTool.get();
    return host->tool;
}

void CanvasView::drawOverlay(QPainter& painter, const ToolOverlay& overlay) const {
    if (overlay.shapes.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const OverlayShape& shape : overlay.shapes) {
        QPolygonF points;
        for (const ToolPoint& p : shape.points) points << toView(QPointF(p.x, p.y));
        QPen pen(pixelColour(shape.stroke), shape.width);
        if (shape.dashed) pen.setDashPattern({4, 4});
        painter.setPen(shape.stroke >> 24 ? pen : QPen(Qt::NoPen));
        painter.setBrush(shape.fill >> 24 ? QBrush(pixelColour(shape.fill)) : QBrush(Qt::NoBrush));
        switch (shape.kind) {
        case OverlayShape::Kind::line: painter.drawPolyline(points); break;
        case OverlayShape::Kind::polygon: painter.drawPolygon(points); break;
        case OverlayShape::Kind::ellipse:
            if (points.size() >= 2) painter.drawEllipse(QRectF(points[0], points[1]).normalized());
            break;
        case OverlayShape::Kind::handles:
            for (const QPointF& p : points) {
                const double h = shape.handleSize / 2;
                painter.drawRect(QRectF(p.x() - h, p.y() - h, 2 * h, 2 * h));
            }
            break;
        case OverlayShape::Kind::shade: shadeOutside(painter, QRectF(rect()), points); break;
        }
    }
    painter.restore();
}

void CanvasView::refreshCursor() {
    Tool* tool = toolInUse();
    static const std::map<ToolCursor, Qt::CursorShape> shapes = {
        {ToolCursor::arrow, Qt::ArrowCursor},         {ToolCursor::crosshair, Qt::CrossCursor},
        {ToolCursor::openHand, Qt::OpenHandCursor},   {ToolCursor::closedHand, Qt::ClosedHandCursor},
        {ToolCursor::pointingHand, Qt::PointingHandCursor}, {ToolCursor::iBeam, Qt::IBeamCursor}};
    setCursor(shapes.at(tool ? tool->cursor() : ToolCursor::arrow));
}

PointerInfo CanvasView::pointerInfo(const QMouseEvent* event, int64_t clicks) const {
    PointerInfo info;
    info.view = {event->position().x(), event->position().y()};
    const QPointF d = toDocument(event->position());
    info.doc = {d.x(), d.y()};
    info.shift = event->modifiers() & Qt::ShiftModifier;
    info.option = event->modifiers() & Qt::AltModifier;
    info.command = event->modifiers() & Qt::ControlModifier;
    info.eraserTip = eraserTip;
    info.clicks = clicks;
    return info;
}

void CanvasView::movePointer(const QPointF& viewPoint) {
    Tool* tool = toolInUse();
    const double reach = tool ? std::max(8.0, scale() * tool->cursorDiameter().value_or(0) / 2) + 3 : 0;
    auto outline = [&](const QPointF& p) { return QRectF(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach); };
    if (mouse && reach > 0) setNeedsDisplay(outline(*mouse));
    mouse = viewPoint;
    if (reach > 0) setNeedsDisplay(outline(viewPoint));
    if (!host) return;
    const QPointF d = toDocument(viewPoint);
    host->pointer = std::make_pair(d.x(), d.y());
    host->updateInfo();
    // The rulers mark the pointer.
    if (Prefs::get("view.rulers", 1) >= 0.5) {
        if (host->topRuler) host->topRuler->update();
        if (host->leftRuler) host->leftRuler->update();
    }
}

void CanvasView::press(QMouseEvent* event, int64_t clicks) {
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton || !host || !host->tool) return;
    pressTool = host->tool;
    pressTool->down(pointerInfo(event, clicks));
}

void CanvasView::mousePressEvent(QMouseEvent* event) { press(event, 1); }

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) { press(event, 2); }

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    movePointer(event->position());
    if (pressTool && (event->buttons() & Qt::LeftButton)) pressTool->move(pointerInfo(event, 1), true);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressTool) return;
    Tool* tool = pressTool;
    pressTool = nullptr;
    tool->up(pointerInfo(event, 1));
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    Tool* tool = toolInUse();
    if (tool && tool->keyDown(toolKey(*event))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // The brush outline goes with the pointer.
    if (mouse) update();
    mouse.reset();
    if (host) {
        host->pointer.reset();
        host->updateInfo();
    }
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    const QPoint angle = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch zooms by a quarter of a doubling.
        const double notches = angle.y() / 120.0;
        if (notches != 0) zoomAbout(zoomValue * std::exp2(notches / 4), event->position());
    } else {
        QPointF step = pixels.isNull() ? QPointF(angle) / 120.0 * 40.0 : QPointF(pixels);
        if ((event->modifiers() & Qt::ShiftModifier) && step.x() == 0) step = QPointF(step.y(), 0);
        setPan(origin + step);
    }
    event->accept();
}

} // namespace vintor
