#include "VintorPicture/Canvas/CanvasView.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Shared/FrameTool.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <map>

namespace vintor {

bool CanvasView::hideAnts = false;

namespace {

// The marching ants step every quarter second by 2 points of an 8-point dash period.
constexpr int antsInterval = 250;
constexpr double antsStep = 2;
constexpr double antsPeriod = 8;

QColor pixelColour(uint32_t p) { return QColor(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24)); }

QPointF qpoint(ViewPoint p) { return {p.x, p.y}; }
ViewPoint viewPoint(const QPointF& p) { return {p.x(), p.y()}; }
QRectF qrect(const ViewRect& r) { return {r.x, r.y, r.w, r.h}; }

// Premultiplies a straight 0xAARRGGBB pixel.
uint32_t premultiplied(uint32_t p) {
    const uint32_t a = p >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | channel((p >> 16) & 255) << 16 | channel((p >> 8) & 255) << 8 | channel(p & 255);
}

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
    view.backing = devicePixelRatioF();
    idle.setSingleShot(true);
    idle.setInterval(50);
    QObject::connect(&idle, &QTimer::timeout, this, [this] {
        if (!display) return;
        // The cache waits while a gesture holds the picture.
        if (pressTool && pressTool->busy()) {
            scheduleIdle();
            return;
        }
        if (display->update(RectI::empty(), display->level(view.zoom), 12)) scheduleIdle();
    });
    antsTimer.setInterval(antsInterval);
    QObject::connect(&antsTimer, &QTimer::timeout, this, [this] { antsTick(); });
}

CanvasView::~CanvasView() = default;

Document* CanvasView::document() const { return host ? &host->doc() : shownDocument; }

void CanvasView::setDocument(Document* doc) {
    shownDocument = doc;
    newDisplay();
}

void CanvasView::syncView() const {
    view.boundsWidth = width();
    view.boundsHeight = height();
    const Document* doc = document();
    view.pictureWidth = doc ? doc->width() : 0;
    view.pictureHeight = doc ? doc->height() : 0;
}

void CanvasView::syncBacking() {
    syncView();
    const double b = devicePixelRatioF() > 0 ? devicePixelRatioF() : 2;
    if (b == view.backing) return;
    // A zoomed view keeps its zoom number; a fitted one fits afresh.
    view.setBacking(b);
    if (view.fit) fitToView();
}

const ViewState& CanvasView::viewState() const {
    syncView();
    return view;
}

// MARK: Coordinates

QRectF CanvasView::toView(const RectI& r) const { return qrect(viewState().toView(r)); }

QPointF CanvasView::toView(const QPointF& p) const { return qpoint(viewState().toView(viewPoint(p))); }

QPointF CanvasView::toDocument(const QPointF& p) const { return qpoint(viewState().toDoc(viewPoint(p))); }

QPointF CanvasView::fromDisplay(const QPointF& p) const { return qpoint(viewState().fromDisplay(viewPoint(p))); }

QPointF CanvasView::toDisplay(const QPointF& p) const { return qpoint(viewState().toDisplay(viewPoint(p))); }

QRectF CanvasView::canvasRect() const { return document() ? qrect(viewState().canvasRect()) : QRectF(); }

RectI CanvasView::visibleDocRect() const { return document() ? viewState().visibleDocRect() : RectI(); }

std::optional<double> CanvasView::snapValue(double value, bool vertical, bool guides) const {
    const Document* doc = document();
    if (!doc) return std::nullopt;
    const Snapping snapping{viewState(), doc->guides, ViewAidSettings::current()};
    return snapping.snapValue(value, vertical, guides);
}

// MARK: Zoom, pan and rotation

void CanvasView::setZoom(double zoom, std::optional<QPointF> anchor) {
    syncView();
    std::optional<ViewPoint> at;
    if (anchor) at = viewPoint(*anchor);
    if (view.setZoom(zoom, at)) viewChanged(Change::zoom);
}

void CanvasView::setPan(const QPointF& pan) {
    syncView();
    if (view.setPan(viewPoint(pan))) viewChanged(Change::pan);
}

void CanvasView::fitToView() {
    syncView();
    // Without a usable size fit mode waits for the next size change.
    if (view.fitToView()) viewChanged(Change::fit);
}

void CanvasView::rotateTo(double degrees) {
    syncView();
    if (view.rotateTo(degrees)) viewChanged(Change::rotate);
}

void CanvasView::viewChanged(Change change) {
    update();
    if (host && (change == Change::zoom || change == Change::fit)) host->updateInfo();
    if (Tool* tool = toolInUse()) tool->viewChanged();
    if (host) {
        if (host->inspector && host->inspector->shown() == 2) host->inspector->refreshNavigatorSoon();
        if (ViewSwitches::rulers.on()) {
            if (host->topRuler) host->topRuler->update();
            if (host->leftRuler) host->leftRuler->update();
        }
    }
    updateScrollers();
    if (change == Change::rotate) refreshCursor();
}

// The scroll bars arrive with their own work; the wheel pans meanwhile.
void CanvasView::updateScrollers() {}

// MARK: Display cache

void CanvasView::newDisplay() {
    Document* doc = document();
    chunkImages.clear();
    if (!doc) {
        display.reset();
        return;
    }
    display = std::make_unique<Display>(*doc);
    display->viewColours = host ? host->viewColours : 7;
    if (view.fit) fitToView();
    update();
}

void CanvasView::scheduleIdle() {
    if (idle.isActive() || !display || !display->hasDirty()) return;
    idle.start();
}

// MARK: Selection

SelectionPtr CanvasView::shownSelection() const {
    if (previewSelection) return previewSelection;
    const Document* doc = document();
    return doc ? doc->selection : nullptr;
}

void CanvasView::selectionChanged() {
    antsBuilt = false;
    antsFor.reset();
    antsPath = QPainterPath();
    if (!shownSelection())
        antsTimer.stop();
    else if (!antsTimer.isActive())
        antsTimer.start();
    update();
}

void CanvasView::antsTick() {
    antsPhase = std::fmod(antsPhase + antsStep, antsPeriod);
    const SelectionPtr selection = shownSelection();
    if (!selection) return;
    const RectI bounds = selection->bounds();
    // Only the selection's own area moves.
    if (!bounds.isEmpty()) setNeedsDisplay(toView(bounds).adjusted(-3, -3, 3, 3));
}

QPainterPath CanvasView::outline(const Selection& selection) {
    QPainterPath path;
    const RectI b = selection.bounds();
    if (b.isEmpty()) return path;
    auto inside = [&](int64_t x, int64_t y) { return selection.at(x, y) >= 128; };
    auto segment = [&](double x0, double y0, double x1, double y1) {
        path.moveTo(x0, y0);
        path.lineTo(x1, y1);
    };
    // An edge cell lies where a pixel and its neighbour across the line differ;
    // runs of edge cells with the same inner state make one segment.
    for (int64_t y = b.y; y <= b.y + b.h; ++y) {
        std::optional<int64_t> start;
        bool state = false;
        for (int64_t x = b.x; x <= b.x + b.w; ++x) {
            const bool here = x < b.x + b.w && inside(x, y) != inside(x, y - 1);
            const bool now = here && inside(x, y);
            if (start && (!here || now != state)) {
                segment(double(*start), double(y), double(x), double(y));
                start.reset();
            }
            if (here && !start) {
                start = x;
                state = now;
            }
        }
    }
    for (int64_t x = b.x; x <= b.x + b.w; ++x) {
        std::optional<int64_t> start;
        bool state = false;
        for (int64_t y = b.y; y <= b.y + b.h; ++y) {
            const bool here = y < b.y + b.h && inside(x, y) != inside(x - 1, y);
            const bool now = here && inside(x, y);
            if (start && (!here || now != state)) {
                segment(double(x), double(*start), double(x), double(y));
                start.reset();
            }
            if (here && !start) {
                start = y;
                state = now;
            }
        }
    }
    return path;
}

// MARK: Redraw requests

QRect CanvasView::displayRect(const QRectF& rect) const {
    const ViewState& v = viewState();
    if (v.angle == 0) return rect.toAlignedRect();
    const ViewPoint corners[] = {{rect.left(), rect.top()}, {rect.right(), rect.top()},
                                 {rect.left(), rect.bottom()}, {rect.right(), rect.bottom()}};
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (ViewPoint corner : corners) {
        const ViewPoint p = v.toDisplay(corner);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY)).adjusted(-1, -1, 1, 1).toAlignedRect();
}

void CanvasView::setNeedsDisplay(const QRectF& rect) { update(displayRect(rect)); }

// MARK: Drawing

uint32_t CanvasView::quickMaskColour(uint8_t mask) {
    const uint32_t alpha = 127 - mask / 2;
    return alpha << 24 | 232u << 16 | 30u << 8 | 30u;
}

const QImage& CanvasView::chunkImage(const DisplayImage& piece) {
    const DisplayBitmap& bitmap = *piece.image;
    ChunkImage& entry = chunkImages[&bitmap];
    if (entry.image.isNull() || entry.version != piece.version ||
        entry.image.constBits() != reinterpret_cast<const uchar*>(bitmap.px) || entry.image.width() != bitmap.w ||
        entry.image.height() != bitmap.h) {
        // The cache's own premultiplied pixels, wrapped without a copy.
        entry.image = QImage(reinterpret_cast<const uchar*>(bitmap.px), int(bitmap.w), int(bitmap.h),
                             qsizetype(bitmap.w) * 4, QImage::Format_ARGB32_Premultiplied);
        entry.version = piece.version;
        ++imagesMade;
    }
    entry.used = true;
    return entry.image;
}

void CanvasView::drawPicture(QPainter& painter, const QRectF& A, const RectI& D) {
    const int64_t level = display->level(view.zoom);
    // Everything visible is brought up to date before it is drawn; the rest waits for idle time.
    display->update(D.unionWith(visibleDocRect()), level, 0);
    const bool turned = view.angle != 0;
    // Hard pixels when magnified upright, smooth when shrunk or turned.
    const bool smooth = turned || view.zoom * std::ldexp(1.0, int(level)) < 2;
    for (auto& entry : chunkImages) entry.second.used = false;
    for (const DisplayImage& piece : display->images(D, level)) {
        const QImage& image = chunkImage(piece);
        const QRectF source(double(piece.source.x), double(piece.source.y), double(piece.source.w),
                            double(piece.source.h));
        painter.save();
        // Chunks lie inside the picture and meet edge to edge: a turned clip or antialiased
        // edges would only cost (each made the turned frame three times slower).
        if (!turned) painter.setClipRect(A, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.drawImage(toView(piece.covers), image, source);
        painter.restore();
    }
    // Images of chunks long out of view go; a kept one is checked before use,
    // since the cache may have freed its pixels.
    if (chunkImages.size() > size_t(2 * Display::maxPieces + Display::fullLevels))
        std::erase_if(chunkImages, [](const auto& entry) { return !entry.second.used; });

    // The quick mask shows over any view; an alpha channel overlay waits for the channel views.
    if (const Document* doc = document(); doc && doc->quickMask) drawQuickMask(painter, *doc->quickMask, D, A, level);
}

void CanvasView::drawQuickMask(QPainter& painter, const Tiles& plane, const RectI& D, const QRectF& A,
                               int64_t level) {
    const Document* doc = document();
    const int64_t step = int64_t(1) << std::clamp<int64_t>(level, 0, 30);
    const int64_t x0 = D.x / step, y0 = D.y / step;
    const int64_t x1 = (std::min(doc->width(), D.right()) + step - 1) / step;
    const int64_t y1 = (std::min(doc->height(), D.bottom()) + step - 1) / step;
    if (x0 >= x1 || y0 >= y1) return;
    // Sampled at the level's resolution: never larger than what the screen shows.
    const std::shared_ptr<Bitmap32> sheet = plane.sampled(x0 * step, y0 * step, x1 - x0, y1 - y0, step);
    quickMaskSheet = {sheet->w, sheet->h};
    QImage image(int(sheet->w), int(sheet->h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    for (int64_t y = 0; y < sheet->h; ++y) {
        const uint32_t* in = sheet->row(y);
        auto* out = reinterpret_cast<uint32_t*>(image.scanLine(int(y)));
        for (int64_t x = 0; x < sheet->w; ++x) out[x] = premultiplied(quickMaskColour(uint8_t(in[x] & 255)));
    }
    const double s = view.scale();
    const QRectF r(view.pan.x + s * double(x0 * step), view.pan.y + s * double(y0 * step), s * double((x1 - x0) * step),
                   s * double((y1 - y0) * step));
    painter.save();
    painter.setClipRect(A, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, double(step) * view.zoom < 2);
    painter.drawImage(r, image);
    painter.restore();
}

void CanvasView::drawGridAndGuides(QPainter& painter, const QRectF& area) const {
    const Document* doc = document();
    if (!doc) return;
    const double b = view.backingScale();
    // On the device-pixel grid, half a device pixel on: a one-pixel line covers one pixel row.
    auto crisp = [b](double v) { return std::round(v * b) / b + 0.5 / b; };
    if (ViewSwitches::grid.on()) {
        const double step = drawnGridStep(gridStep(), view.scale());
        const RectI visible = visibleDocRect();
        const QRectF clip = canvasRect() & area;
        if (!clip.isEmpty()) {
            painter.save();
            auto line = [&](double coordinate) {
                QColor colour(140, 146, 158);
                colour.setAlphaF(strongGridLine(coordinate, step) ? 0.5f : 0.25f);
                QPen pen(colour, 1 / b);
                painter.setPen(pen);
            };
            for (double x = std::floor(double(visible.x) / step) * step; x <= double(visible.right()); x += step) {
                line(x);
                const double vx = crisp(view.toView(ViewPoint{x, 0}).x);
                painter.drawLine(QPointF(vx, clip.top()), QPointF(vx, clip.bottom()));
            }
            for (double y = std::floor(double(visible.y) / step) * step; y <= double(visible.bottom()); y += step) {
                line(y);
                const double vy = crisp(view.toView(ViewPoint{0, y}).y);
                painter.drawLine(QPointF(clip.left(), vy), QPointF(clip.right(), vy));
            }
            painter.restore();
        }
    }
    if (!ViewSwitches::guides.on() && !guidePreview) return;
    const QRectF all = qrect(view.unturned());
    auto drawGuide = [&](const Guide& guide) {
        if (guide.vertical) {
            const double vx = crisp(view.toView(ViewPoint{guide.at, 0}).x);
            painter.drawLine(QPointF(vx, all.top()), QPointF(vx, all.bottom()));
        } else {
            const double vy = crisp(view.toView(ViewPoint{0, guide.at}).y);
            painter.drawLine(QPointF(all.left(), vy), QPointF(all.right(), vy));
        }
    };
    painter.save();
    if (ViewSwitches::guides.on()) {
        painter.setPen(QPen(QColor(46, 200, 255), 1));
        for (size_t i = 0; i < doc->guides.size(); ++i)
            if (!(guidePreview && int64_t(i) == movingGuide)) drawGuide(doc->guides[i]);
    }
    // The dragged guide shows even while guides are hidden.
    if (guidePreview && std::isfinite(guidePreview->at)) {
        painter.setPen(QPen(QColor(143, 227, 255), 1.4));
        drawGuide(*guidePreview);
    }
    painter.restore();
}

void CanvasView::drawSelection(QPainter& painter) {
    if (hideAnts) return;
    const SelectionPtr selection = shownSelection();
    if (!selection) return;
    // One outline per selection object: a changed selection is a new object.
    if (!antsBuilt || antsFor.lock() != selection) {
        antsPath = outline(*selection);
        antsFor = selection;
        antsBuilt = true;
    }
    if (antsPath.isEmpty()) return;
    const double s = view.scale();
    const QPainterPath path = QTransform(s, 0, 0, s, view.pan.x, view.pan.y).map(antsPath);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawPath(path);
    QPen dashed(Qt::black, 1);
    dashed.setDashPattern({4, 4});
    dashed.setDashOffset(antsPhase);
    painter.setPen(dashed);
    painter.drawPath(path);
    painter.restore();
}

std::optional<QRectF> CanvasView::outlineRect(const std::optional<QPointF>& p) const {
    if (!p || !host) return std::nullopt;
    const Tool* tool = toolInUse();
    const std::optional<double> diameter = tool ? tool->cursorDiameter() : std::nullopt;
    if (!diameter) return std::nullopt;
    const double f = std::max(8.0, scale() * *diameter / 2) + 3;
    return QRectF(p->x() - f, p->y() - f, 2 * f, 2 * f);
}

void CanvasView::drawBrushOutline(QPainter& painter) const {
    if (!mouse || guidePreview) return;
    const Tool* tool = toolInUse();
    const std::optional<double> diameter = tool ? tool->cursorDiameter() : std::nullopt;
    if (!diameter) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (Prefs::get("cursor.precise", 0) >= 0.5) {
        QPainterPath arms;
        const QPointF m = *mouse;
        for (const QPointF d : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)}) {
            arms.moveTo(m + 2 * d);
            arms.lineTo(m + 7 * d);
        }
        painter.setPen(QPen(QColor(0, 0, 0, 153), 2.5));
        painter.drawPath(arms);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawPath(arms);
    } else {
        const double r = scale() * *diameter / 2;
        // Smaller than this the pointer's own cursor shows alone.
        if (r >= 2) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(QPen(QColor(0, 0, 0, 140), 1.5));
            painter.drawEllipse(*mouse, r, r);
            painter.setPen(QPen(QColor(255, 255, 255, 230), 0.75));
            painter.drawEllipse(*mouse, r, r);
        }
    }
    painter.restore();
}

void CanvasView::paintEvent(QPaintEvent* event) {
    syncBacking();
    QPainter painter(this);
    const QRect area = event->rect() & rect();
    Document* doc = document();
    if (!doc || !display) {
        painter.fillRect(area, Theme::pasteboard());
        return;
    }
    painter.save();
    painter.setClipRect(rect());
    painter.fillRect(area, pixelColour(Prefs::backdrops[size_t(Prefs::backdrop())].colour));

    // Everything but the backdrop turns with the view.
    QRectF drawn = area;
    if (view.angle != 0) {
        const QPointF c = qpoint(view.centre());
        painter.translate(c);
        painter.rotate(view.angle);
        painter.translate(-c);
        drawn = qrect(view.unturned());
    }

    const QRectF P = canvasRect();
    const QRectF A = P & drawn;
    if (!A.isEmpty()) {
        // The checkerboard moves with the picture.
        painter.setBrushOrigin(P.topLeft());
        painter.fillRect(A, QBrush(checker()));

        const QPointF a = toDocument(A.topLeft()), b = toDocument(A.bottomRight());
        const int64_t x0 = floorInt(a.x()) - 1, y0 = floorInt(a.y()) - 1;
        const int64_t x1 = ceilInt(b.x()), y1 = ceilInt(b.y());
        const RectI D = RectI(x0, y0, x1 - x0 + 1, y1 - y0 + 1).intersect(doc->canvas());
        if (!D.isEmpty()) drawPicture(painter, A, D);
    }

    painter.setPen(QPen(QColor(0, 0, 0, 128), 1));
    painter.setBrush(Qt::NoBrush);
    // The border smooths the turned picture's edge.
    painter.setRenderHint(QPainter::Antialiasing, view.angle != 0);
    painter.drawRect(P.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setRenderHint(QPainter::Antialiasing, false);

    drawGridAndGuides(painter, drawn);

    // The frame tool draws the frames itself while it is in use.
    Tool* tool = pressTool ? pressTool : toolInUse();
    if (!FrameTool::isFrameTool(tool)) FrameTool::drawFrames(painter, view, *doc, false);

    drawSelection(painter);

    if (tool) {
        ToolOverlay overlay;
        tool->draw(overlay, OverlayView{scale()});
        drawOverlay(painter, overlay);
    }

    drawBrushOutline(painter);
    scheduleIdle();
    painter.restore();
}

void CanvasView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncBacking();
    if (view.fit) {
        fitToView();
    } else {
        view.clampPan();
        updateScrollers();
    }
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
        case OverlayShape::Kind::shade: {
            // The painter is turned with the view: shade all of unturned space that can show.
            const ViewRect area = view.unturned();
            shadeOutside(painter, QRectF(area.x, area.y, area.w, area.h), points);
            break;
        }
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
    // Tools work in unturned space: the pointer is turned back first.
    const QPointF v = fromDisplay(event->position());
    info.view = {v.x(), v.y()};
    const QPointF d = toDocument(v);
    info.doc = {d.x(), d.y()};
    info.shift = event->modifiers() & Qt::ShiftModifier;
    info.option = event->modifiers() & Qt::AltModifier;
    info.command = event->modifiers() & Qt::ControlModifier;
    info.eraserTip = eraserTip;
    info.clicks = clicks;
    return info;
}

void CanvasView::movePointer(const QPointF& viewPoint) {
    if (const auto old = outlineRect(mouse)) setNeedsDisplay(*old);
    mouse = viewPoint;
    if (const auto now = outlineRect(mouse)) setNeedsDisplay(*now);
    if (!host) return;
    const QPointF d = toDocument(viewPoint);
    host->pointer = std::make_pair(d.x(), d.y());
    host->updateInfo();
    // The rulers mark the pointer.
    if (ViewSwitches::rulers.on()) {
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
    movePointer(fromDisplay(event->position()));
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
    const QPoint angleDelta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch zooms by a quarter of a doubling.
        const double notches = angleDelta.y() / 120.0;
        if (notches != 0) setZoom(view.zoom * std::exp2(notches / 4), fromDisplay(event->position()));
    } else {
        QPointF step = pixels.isNull() ? QPointF(angleDelta) / 120.0 * 40.0 : QPointF(pixels);
        if ((event->modifiers() & Qt::ShiftModifier) && step.x() == 0) step = QPointF(step.y(), 0);
        // The picture moves the way the wheel goes on screen, whatever the turn.
        const QPointF c = qpoint(viewState().centre());
        setPan(pan() + fromDisplay(c + step) - fromDisplay(c));
    }
    event->accept();
}

} // namespace vintor
