#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Canvas/TurnedDraw.hpp"
#include "VintorPicture/Canvas/TypingView.hpp"

#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Shared/Artboards.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>

#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <QPainterPath>
#include <QPixmap>
#include <QRegion>
#include <QTabletEvent>
#include <QTransform>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace vintor {

bool CanvasView::hideAnts = false;

namespace {

// The marching ants step every quarter second by 2 points of an 8-point dash period.
constexpr int antsInterval = 250;
constexpr double antsStep = 2;
constexpr double antsPeriod = 8;

QPointF qpoint(ViewPoint p) { return {p.x, p.y}; }
ViewPoint viewPoint(const QPointF& p) { return {p.x(), p.y()}; }
QRectF qrect(const ViewRect& r) { return {r.x, r.y, r.w, r.h}; }

// Premultiplies a straight 0xAARRGGBB pixel.
uint32_t premultiplied(uint32_t p) {
    const uint32_t a = p >> 24;
    auto channel = [a](uint32_t c) { return (c * a + 127) / 255; };
    return a << 24 | channel((p >> 16) & 255) << 16 | channel((p >> 8) & 255) << 8 | channel(p & 255);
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

// Phase images of the ants are kept while each fits in this many bytes: a 3840 x 2160
// view at one device pixel per point, 128 MiB for all four phases.
constexpr qsizetype antsImageBudget = qsizetype(32) << 20;

// Traces the edges between inside and outside cells over the grid rectangle g: row
// boundaries from g's top to its bottom inclusive, then column boundaries; each maximal
// run of edge cells whose own cell has the same state becomes one segment. inside(x, y)
// is asked also for the cells just above and left of g. Columns are walked row by row
// (keeping each column's open run) so the grid is read in memory order.
template <class Inside, class Emit>
void traceEdges(const RectI& g, Inside&& inside, Emit&& emit) {
    for (int64_t y = g.y; y <= g.bottom(); ++y) {
        int64_t start = 0;
        bool open = false, state = false;
        for (int64_t x = g.x; x <= g.right(); ++x) {
            bool here = false, now = false;
            if (x < g.right()) {
                now = inside(x, y);
                here = now != inside(x, y - 1);
            }
            if (open && (!here || now != state)) {
                emit(start, y, x, y);
                open = false;
            }
            if (here && !open) {
                start = x;
                state = now;
                open = true;
            }
        }
    }
    const size_t columns = size_t(g.w + 1);
    std::vector<int64_t> start(columns, 0);
    std::vector<int8_t> run(columns, -1); // -1 no run, else the state of the run
    for (int64_t y = g.y; y <= g.bottom(); ++y) {
        bool left = y < g.bottom() && inside(g.x - 1, y);
        for (int64_t x = g.x; x <= g.right(); ++x) {
            const size_t i = size_t(x - g.x);
            bool here = false, now = false;
            if (y < g.bottom()) {
                now = inside(x, y);
                here = now != left;
                left = now;
            }
            if (run[i] >= 0 && (!here || now != bool(run[i]))) {
                emit(x, start[i], x, y);
                run[i] = -1;
            }
            if (here && run[i] < 0) {
                start[i] = y;
                run[i] = int8_t(now);
            }
        }
    }
}

void strokeAnts(QPainter& painter, const std::vector<QLineF>& lines, double phase) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLines(lines.data(), int(lines.size()));
    QPen dashed(Qt::black, 1);
    dashed.setDashPattern({4, 4});
    dashed.setDashOffset(phase);
    painter.setPen(dashed);
    painter.drawLines(lines.data(), int(lines.size()));
}

// The image a painter writes into straight, where pixels may be laid in it by hand: `part` is
// where (device pixels) the points of `screen` show through the painter's clip, `toDevice` maps
// points to its pixels. Null where the device, its format, its scale (other than `dpr`), the
// painter's mode or the clip is any other kind.
QImage* paintedImage(QPainter& painter, const QRect& screen, double dpr, QRect& part, QTransform& toDevice) {
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* image = static_cast<QImage*>(device);
    const QImage::Format format = image->format();
    // Detached, so its bits are the ones the painter writes.
    if ((format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32) || !image->isDetached() ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1.0)
        return nullptr;
    painter.save();
    painter.resetTransform();
    toDevice = painter.deviceTransform();
    const bool clipped = painter.hasClipping();
    const QRegion clip = clipped ? painter.clipRegion() : QRegion();
    painter.restore();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != dpr || toDevice.m22() != dpr) return nullptr;
    // Whole device pixels only, so the part is exactly what Qt would fill.
    auto whole = [&](const QRect& r, QRect& out) {
        const QRectF d = toDevice.mapRect(QRectF(r));
        for (const double v : {d.left(), d.top(), d.right(), d.bottom()})
            if (v != std::round(v)) return false;
        out = d.toRect();
        return true;
    };
    if (!whole(screen, part) || (clipped && clip.rectCount() > 1)) return nullptr;
    if (clipped) {
        QRect inside;
        if (!whole(clip.boundingRect(), inside)) return nullptr;
        part &= inside;
    }
    const QRegion system = engine->systemClip();
    if (system.rectCount() > 1) return nullptr;
    if (!system.isEmpty()) part &= system.boundingRect();
    part &= image->rect();
    return image;
}

// The whole points lying at least two points inside one of the rectangles (document pixels,
// a few at most, else none) as `toView` (of scale `scale`) maps them, within `bounds`: rows of them.
QRegion turnedInside(const QRegion& rects, const QTransform& toView, double scale, const QRect& bounds) {
    QRegion inside;
    if (rects.rectCount() > 8 || !(scale > 0) || bounds.isEmpty()) return inside;
    const double margin = 2 / scale;
    for (const QRect& r : rects) {
        const QRectF in = QRectF(r).adjusted(margin, margin, -margin, -margin);
        if (in.isEmpty()) continue;
        const std::array<QPointF, 4> quad = {toView.map(in.topLeft()), toView.map(in.topRight()),
                                             toView.map(in.bottomRight()), toView.map(in.bottomLeft())};
        // Where the line at height y crosses the quad, which is convex.
        auto reach = [&](double y, double& lo, double& hi) {
            lo = INFINITY, hi = -INFINITY;
            for (size_t i = 0; i < 4; ++i) {
                const QPointF a = quad[i], b = quad[(i + 1) % 4];
                if (y < std::min(a.y(), b.y()) || y > std::max(a.y(), b.y())) continue;
                const double x = a.y() == b.y() ? a.x() : a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y());
                const double other = a.y() == b.y() ? b.x() : x;
                lo = std::min({lo, x, other}), hi = std::max({hi, x, other});
            }
        };
        double top = INFINITY, bottom = -INFINITY;
        for (const QPointF& c : quad) top = std::min(top, c.y()), bottom = std::max(bottom, c.y());
        const int y0 = int(std::clamp(std::floor(top), double(bounds.top()), double(bounds.bottom() + 1)));
        const int y1 = int(std::clamp(std::ceil(bottom), double(bounds.top()), double(bounds.bottom() + 1)));
        const double left = bounds.left(), right = double(bounds.right() + 1);
        // A row of points lies inside where both its edges' lines do, the quad being convex.
        std::vector<QRect> rows;
        for (int y = y0; y < y1; ++y) {
            double lo0, hi0, lo1, hi1;
            reach(y, lo0, hi0);
            reach(y + 1, lo1, hi1);
            const int x0 = int(std::clamp(std::ceil(std::max(lo0, lo1)), left, right));
            const int x1 = int(std::clamp(std::floor(std::min(hi0, hi1)), left, right));
            if (x1 <= x0) continue;
            if (!rows.empty() && rows.back().left() == x0 && rows.back().right() + 1 == x1 && rows.back().bottom() + 1 == y)
                rows.back().setBottom(y);
            else
                rows.emplace_back(x0, y, x1 - x0, 1);
        }
        QRegion one;
        one.setRects(rows.data(), int(rows.size()));
        inside += one;
    }
    return inside;
}

// Whether every line is axis-aligned with its ends on whole points.
bool onWholePoints(const std::vector<QLineF>& lines) {
    return std::all_of(lines.begin(), lines.end(), [](const QLineF& l) {
        return (l.x1() == l.x2() || l.y1() == l.y2()) && l.x1() == std::floor(l.x1()) &&
               l.y1() == std::floor(l.y1()) && l.x2() == std::floor(l.x2()) && l.y2() == std::floor(l.y2()) &&
               std::abs(l.x1()) < 1e9 && std::abs(l.y1()) < 1e9 && std::abs(l.x2()) < 1e9 && std::abs(l.y2()) < 1e9;
    });
}

} // namespace

// Sets the ants' pixels directly, as strokeAnts draws axis-aligned lines on whole
// pixels of an untransformed image: both ends included, the dash restarting at each
// line's start, black dashes over every white line.
void CanvasView::rasterAnts(QImage& image, const std::vector<QLineF>& lines, int phase) {
    constexpr uint32_t white = 0xFFFFFFFFu, black = 0xFF000000u;
    const int64_t w = image.width(), h = image.height();
    const int64_t stride = image.bytesPerLine() / 4;
    auto* px = reinterpret_cast<uint32_t*>(image.bits());
    auto put = [&](int64_t x, int64_t y, int64_t d) {
        uint32_t& p = px[y * stride + x];
        if (((d + phase) & 7) < 4)
            p = black;
        else if (p != black)
            p = white;
    };
    for (const QLineF& l : lines) {
        const int64_t x0 = int64_t(l.x1()), y0 = int64_t(l.y1()), x1 = int64_t(l.x2()), y1 = int64_t(l.y2());
        if (y0 == y1) {
            if (y0 < 0 || y0 >= h) continue;
            for (int64_t x = std::max<int64_t>(x0, 0); x <= std::min(x1, w - 1); ++x) put(x, y0, x - x0);
        } else {
            if (x0 < 0 || x0 >= w) continue;
            for (int64_t y = std::max<int64_t>(y0, 0); y <= std::min(y1, h - 1); ++y) put(x0, y, y - y0);
        }
    }
}

CanvasView::CanvasView(QWidget* parent) : QWidget(parent) {
    // Strong focus, mouse and pen tracking come with the input.
    input = new CanvasInput(this, *this);
    setAttribute(Qt::WA_OpaquePaintEvent);
    view.backing = devicePixelRatioF();
    idle.setSingleShot(true);
    idle.setInterval(50);
    QObject::connect(&idle, &QTimer::timeout, this, [this] {
        if (!display) return;
        // The cache waits while a gesture holds the picture.
        if (Tool* pressed = pressTool(); pressed && pressed->busy()) {
            scheduleIdle();
            return;
        }
        const int64_t level = display->level(view.zoom);
        if (display->roughTiles(level) > 0) {
            // The full level replaces a sketch slice by slice, so input keeps its turn between them.
            const Document* doc = document();
            const RectI seen = doc ? visibleDocRect().intersect(doc->canvas()) : RectI();
            std::vector<std::pair<int64_t, int64_t>> sketched;
            if (!seen.isEmpty())
                for (int64_t ty = seen.y >> 8; ty <= (seen.bottom() - 1) >> 8; ++ty)
                    for (int64_t tx = seen.x >> 8; tx <= (seen.right() - 1) >> 8; ++tx)
                        if (display->isRough(level, tx, ty)) sketched.emplace_back(tx, ty);
            const auto start = std::chrono::steady_clock::now();
            do {
                display->update(seen, level, 4);
            } while (display->roughTiles(level) > 0 && std::chrono::steady_clock::now() - start < sketchSlice);
            // Only what the slice replaced is drawn again.
            RectI replaced;
            for (const auto& [tx, ty] : sketched)
                if (!display->isRough(level, tx, ty)) replaced = replaced.unionWith(RectI(tx * 256, ty * 256, 256, 256));
            updateDocumentArea(replaced);
            scheduleIdle();
            return;
        }
        if (display->update(RectI::empty(), level, 12)) scheduleIdle();
    });
    antsTimer.setInterval(antsInterval);
    QObject::connect(&antsTimer, &QTimer::timeout, this, [this] { antsTick(); });
}

CanvasView::~CanvasView() {
    // The input calls back into this canvas; it goes first.
    delete input;
    input = nullptr;
    // A typing view belongs to its tool, which deletes it; it outlives the canvas inert.
    for (TypingView* typing : findChildren<TypingView*>(Qt::FindDirectChildrenOnly)) {
        typing->hide();
        typing->setParent(nullptr);
    }
}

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

// Coordinates

QRectF CanvasView::toView(const RectI& r) const { return qrect(viewState().toView(r)); }

void CanvasView::updateDocumentArea(const RectI& area) {
    if (area.isEmpty() || !document()) return;
    // Two points more for smoothed edges.
    setNeedsDisplay(toView(area).adjusted(-2, -2, 2, 2));
}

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

// Zoom, pan and rotation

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

void CanvasView::keepZoomOrFit(double kept) {
    syncView();
    if (view.keepZoomOrFit(kept)) viewChanged(Change::fit);
}

void CanvasView::rotateTo(double degrees) {
    syncView();
    if (view.rotateTo(degrees)) viewChanged(Change::rotate);
}

void CanvasView::setPan(ViewPoint pan) { setPan(qpoint(pan)); }

void CanvasView::setZoom(double zoom, std::optional<ViewPoint> anchor) {
    std::optional<QPointF> at;
    if (anchor) at = qpoint(*anchor);
    setZoom(zoom, at);
}

void CanvasView::viewChanged(Change change) {
    update();
    if (Tool* tool = toolInUse()) tool->viewChanged();
    if (host && host->canvasHost) host->canvasHost->canvasViewChanged(change == Change::zoom || change == Change::fit);
    updateRulers();
    updateScrollers();
    if (change == Change::rotate) refreshCursor();
}

void CanvasView::updateRulers() const {
    if (!host || !ViewSwitches::rulers.on()) return;
    host->redrawRulers();
}

void CanvasView::updateScrollers() {
    // Bars belong to a canvas in a window.
    if (!host) return;
    if (!bars) {
        ScrollerCanvas calls;
        calls.view = [this]() -> std::optional<ViewState> {
            if (!host) return std::nullopt;
            return viewState();
        };
        calls.setPan = [this](ViewPoint pan) { setPan(pan); };
        bars = new CanvasScrollers(this, std::move(calls));
    }
    bars->update();
}

// Display cache

void CanvasView::newDisplay() {
    Document* doc = document();
    chunkImages.clear();
    if (!doc) {
        display.reset();
        return;
    }
    display = std::make_unique<Display>(*doc);
    display->viewColours = host ? host->viewColours : 7;
    // Asked at every composition: an alpha channel shown by itself replaces the picture.
    display->showAlpha = [weak = QPointer<PictureWindowModel>(host)]() -> std::shared_ptr<Tiles> {
        return weak ? weak->alphaAlone() : nullptr;
    };
    if (view.fit) fitToView();
    update();
}

void CanvasView::scheduleIdle() {
    if (!display || !display->hasDirty()) return;
    // A sketch in view is replaced as soon as the events let; the rest waits for a pause.
    const int interval = display->roughTiles(display->level(view.zoom)) > 0 ? 0 : 50;
    if (idle.isActive() && idle.interval() <= interval) return;
    idle.start(interval);
}

// Selection

SelectionPtr CanvasView::shownSelection() const {
    if (previewSelection) return previewSelection;
    const Document* doc = document();
    return doc ? doc->selection : nullptr;
}

void CanvasView::selectionChanged() {
    dropAnts();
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
    std::vector<QLineF> columns;
    traceEdges(
        b, [&](int64_t x, int64_t y) { return selection.at(x, y) >= 128; },
        [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            if (x0 == x1) {
                columns.emplace_back(double(x0), double(y0), double(x1), double(y1));
                return;
            }
            path.moveTo(double(x0), double(y0));
            path.lineTo(double(x1), double(y1));
        });
    // Column runs come out row by row; the path lists them column by column.
    std::stable_sort(columns.begin(), columns.end(), [](const QLineF& a, const QLineF& c) { return a.x1() < c.x1(); });
    for (const QLineF& l : columns) {
        path.moveTo(l.p1());
        path.lineTo(l.p2());
    }
    return path;
}

std::vector<QLineF> CanvasView::viewOutline(const Selection& selection, const ViewState& v) {
    std::vector<QLineF> lines;
    const RectI b = selection.bounds();
    const double s = v.scale();
    if (b.isEmpty() || !(s > 0)) return lines;
    // The unturned area that can show on screen.
    double minX = 0, minY = 0, maxX = v.boundsWidth, maxY = v.boundsHeight;
    if (v.angle != 0) {
        minX = minY = INFINITY;
        maxX = maxY = -INFINITY;
        for (const ViewPoint corner : {ViewPoint{0, 0}, ViewPoint{v.boundsWidth, 0}, ViewPoint{0, v.boundsHeight},
                                       ViewPoint{v.boundsWidth, v.boundsHeight}}) {
            const ViewPoint p = v.fromDisplay(corner);
            minX = std::min(minX, p.x);
            minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
        }
    }
    if (s >= 1) {
        // Every pixel edge is at least a point long: follow the pixels.
        const ViewPoint a = v.toDoc({minX, minY}), c = v.toDoc({maxX, maxY});
        const int64_t x0 = floorInt(a.x) - 1, y0 = floorInt(a.y) - 1;
        const RectI r = RectI(x0, y0, ceilInt(c.x) + 1 - x0, ceilInt(c.y) + 1 - y0).intersect(b);
        if (r.isEmpty()) return lines;
        traceEdges(
            r, [&](int64_t x, int64_t y) { return selection.at(x, y) >= 128; },
            [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
                lines.emplace_back(v.pan.x + double(x0) * s, v.pan.y + double(y0) * s, v.pan.x + double(x1) * s,
                                   v.pan.y + double(y1) * s);
            });
        return lines;
    }
    // Zoomed out: one sample per view point, at the point's centre, over the part of
    // the selection's bounds that can show; a cell of margin keeps the grid's own
    // border off screen.
    const ViewRect sel = v.toView(b);
    const int64_t i0 = floorInt(std::max(minX, sel.x)) - 1, j0 = floorInt(std::max(minY, sel.y)) - 1;
    const int64_t i1 = ceilInt(std::min(maxX, sel.x + sel.w)) + 1, j1 = ceilInt(std::min(maxY, sel.y + sel.h)) + 1;
    if (i0 >= i1 || j0 >= j1) return lines;
    const RectI grid(i0, j0, i1 - i0, j1 - j0);
    // Cells outside the grid count as outside: the mask has an empty border.
    const int64_t stride = grid.w + 2;
    std::vector<uint8_t> mask(size_t(stride * (grid.h + 2)), 0);
    std::vector<int64_t> column(size_t(grid.w));
    for (int64_t i = 0; i < grid.w; ++i) column[size_t(i)] = floorInt((double(i0 + i) + 0.5 - v.pan.x) / s);
    for (int64_t j = 0; j < grid.h; ++j) {
        const int64_t y = floorInt((double(j0 + j) + 0.5 - v.pan.y) / s);
        if (y < 0 || y >= selection.h) continue;
        const uint8_t* row = selection.a + y * selection.w;
        uint8_t* out = mask.data() + (j + 1) * stride + 1;
        for (int64_t i = 0; i < grid.w; ++i) {
            const int64_t x = column[size_t(i)];
            out[i] = x >= 0 && x < selection.w && row[x] >= 128;
        }
    }
    traceEdges(
        grid, [&](int64_t x, int64_t y) { return mask[size_t((y - j0 + 1) * stride + (x - i0 + 1))] != 0; },
        [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
            lines.emplace_back(double(x0), double(y0), double(x1), double(y1));
        });
    return lines;
}

// Redraw requests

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

// Drawing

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
        entry.opaque.reset();
        ++imagesMade;
    }
    entry.used = true;
    return entry.image;
}

bool CanvasView::chunkOpaque(const DisplayImage& piece) {
    chunkImage(piece);
    ChunkImage& entry = chunkImages[piece.image.get()];
    if (!entry.opaque) {
        const DisplayBitmap& bitmap = *piece.image;
        bool opaque = true;
        // The whole image, so the answer holds for any part of it drawn.
        for (int64_t y = 0; opaque && y < bitmap.h; ++y) {
            const uint32_t* row = bitmap.row(y);
            uint32_t all = 0xFF000000u;
            for (int64_t x = 0; x < bitmap.w; ++x) all &= row[x];
            opaque = (all >> 24) == 255;
        }
        entry.opaque = opaque;
    }
    return *entry.opaque;
}

void CanvasView::drawPicture(QPainter& painter, const QRectF& P, const QRectF& A, const RectI& D,
                             const std::function<void(const QRegion&)>& backdrop) {
    // The checkerboard moves with the picture.
    painter.setBrushOrigin(P.topLeft());
    if (D.isEmpty()) {
        backdropLeftOut = false;
        backdrop(QRegion());
        painter.fillRect(A, QBrush(Theme::checkerboard()));
        return;
    }
    const int64_t level = display->level(view.zoom);
    // Everything visible is brought up to date before it is drawn; the rest waits for idle time.
    // After a change to much of it, the view comes first as a sketch of its own level; only
    // at the levels held whole, since turned frames over sketched chunks measured slower.
    const RectI needed = D.unionWith(visibleDocRect());
    if (level >= display->topLevel()) display->sketch(needed, level, sketchLeast);
    display->update(needed, level, 0);
    const bool turned = view.angle != 0;
    // Hard pixels when magnified upright, smooth when shrunk or turned.
    const bool smooth = turned || view.zoom * std::ldexp(1.0, int(level)) < 2;
    for (auto& entry : chunkImages) entry.second.used = false;
    const std::vector<DisplayImage> pieces = display->images(D, level);
    // The checkerboard only where no opaque chunk covers it: under an opaque picture
    // it would be painted over whole (and through a turn it costs as much as the picture).
    QRegion checkered(A.toAlignedRect());
    // Joined in document pixels first, so chunks meeting at a fractional point leave no
    // sliver between them (turned, the slivers cost more than a millisecond).
    QRegion opaqueCovers;
    for (const DisplayImage& piece : pieces)
        if (chunkOpaque(piece))
            opaqueCovers += QRect(int(piece.covers.x), int(piece.covers.y), int(piece.covers.w), int(piece.covers.h));
    for (const QRect& covers : opaqueCovers) {
        const QRectF r = toView(RectI(covers.x(), covers.y(), covers.width(), covers.height()));
        const QPoint topLeft(int(std::ceil(r.left())), int(std::ceil(r.top())));
        const QPoint end(int(std::floor(r.right())), int(std::floor(r.bottom())));
        if (end.x() > topLeft.x() && end.y() > topLeft.y())
            checkered -= QRect(topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y()));
    }
    const QBrush checkerBrush(Theme::checkerboard());
    auto checker = [&](QPainter& p) {
        for (const QRect& r : checkered) p.fillRect(QRectF(r) & A, checkerBrush);
    };
    struct Draw {
        QRectF target;
        const QImage* image;
        QRectF source;
    };
    std::vector<Draw> draws;
    for (const DisplayImage& piece : pieces)
        draws.push_back({toView(piece.covers), &chunkImage(piece),
                         QRectF(double(piece.source.x), double(piece.source.y), double(piece.source.w),
                                double(piece.source.h))});
    // Chunks lie inside the picture and meet edge to edge: a turned clip or antialiased
    // edges would only cost (each made the turned frame three times slower).
    auto drawAll = [&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        for (const Draw& d : draws) p.drawImage(d.target, *d.image, d.source);
    };
    const QRect screen = painter.worldTransform().mapRect(A).toAlignedRect() & rect();
    const bool large = screen.width() * screen.height() >= 512 * 512;
    const double dpr = devicePixelRatioF();
    std::vector<TurnedPiece> turnedPieces;
    if (turned && large && turnedSampling) {
        for (const DisplayImage& piece : pieces) {
            int shift = 0;
            while (shift < 30 && piece.source.w << shift < piece.covers.w) ++shift;
            const DisplayBitmap& bitmap = *piece.image;
            turnedPieces.push_back({bitmap.px, bitmap.w, piece.source, piece.covers, shift, chunkOpaque(piece)});
        }
    }
    if (!(turned && large)) {
        backdropLeftOut = false;
        backdrop(QRegion());
    }
    if (turned && large) {
        const QTransform world = painter.worldTransform();
        const double s = view.scale();
        const QTransform docToView(s, 0, 0, s, view.pan.x, view.pan.y);
        // Rows of an image's h x w part at bits sampled side by side.
        auto sample = [&](uint32_t* bits, int64_t stride, int w, int h, const QTransform& toDocument, bool clear) {
            // Bands of eight rows, which a steep turn samples down their columns.
            tbb::parallel_for(tbb::blocked_range<int>(0, (h + 7) / 8, 4), [&](const tbb::blocked_range<int>& bands) {
                drawTurned(bits, stride, w, bands.begin() * 8, std::min(h, bands.end() * 8), toDocument, turnedPieces, clear);
            });
        };
        // Qt samples turned images with gathers and 4-bit weights, most of the frame: the
        // engine's own sampler (8-bit weights) lays the pieces straight over what the painter's
        // image holds, or else fills one sheet, kept for the next frame.
        QRect part;
        QTransform toDevice;
        QImage* device = turnedSampling && turnedIntoDevice ? paintedImage(painter, screen, dpr, part, toDevice) : nullptr;
        turnedDrawnIntoDevice = false;
        QTransform toDocument;
        if (device) {
            // Device pixels of the part to document points.
            toDocument = (docToView * world * toDevice * QTransform::fromTranslate(-part.x(), -part.y())).inverted();
            turnedDrawnIntoDevice = part.isEmpty() || canDrawTurned(turnedPieces, toDocument, part.width(), part.height());
        }
        turnedSampled = turnedDrawnIntoDevice;
        const QSize size = screen.size() * dpr;
        if (!turnedDrawnIntoDevice) {
            // Device pixels of the screen's part to document points.
            const QTransform toSheet =
                world * QTransform::fromTranslate(-screen.x(), -screen.y()) * QTransform::fromScale(dpr, dpr);
            toDocument = (docToView * toSheet).inverted();
            turnedSampled = turnedSampling && canDrawTurned(turnedPieces, toDocument, size.width(), size.height());
        }
        // The engine's sampler lays an opaque piece's points over whatever lies under them, so
        // the backdrop (a full screen of points written for nothing) stays out of their inside.
        const QRegion inside = backdropAroundTurned && turnedSampled && dpr == std::floor(dpr)
                                   ? turnedInside(opaqueCovers, docToView * world, s, screen)
                                   : QRegion();
        backdropLeftOut = !inside.isEmpty();
        backdrop(inside);
        checker(painter);
        if (turnedDrawnIntoDevice) {
            if (!part.isEmpty()) {
                const int64_t stride = device->bytesPerLine() / 4;
                sample(reinterpret_cast<uint32_t*>(device->bits()) + int64_t(part.y()) * stride + part.x(), stride,
                       part.width(), part.height(), toDocument, false);
            }
        } else if (turnedSampled) {
            if (turnSheet.size() != size || turnSheet.devicePixelRatio() != dpr) {
                turnSheet = QImage(size, QImage::Format_ARGB32_Premultiplied);
                turnSheet.setDevicePixelRatio(dpr);
            }
            sample(reinterpret_cast<uint32_t*>(turnSheet.bits()), turnSheet.bytesPerLine() / 4, size.width(),
                   size.height(), toDocument, true);
            painter.save();
            painter.resetTransform();
            painter.drawImage(screen.topLeft(), turnSheet);
            painter.restore();
        } else {
            // Sampling turned chunks is the frame's largest cost: two halves of the screen are
            // drawn side by side into images of their own, then laid on the canvas.
            const int half = screen.height() / 2;
            const QRect bands[2] = {QRect(screen.x(), screen.y(), screen.width(), half),
                                    QRect(screen.x(), screen.y() + half, screen.width(), screen.height() - half)};
            QImage images[2];
            auto band = [&](int i) {
                images[i] = QImage(bands[i].size() * dpr, QImage::Format_ARGB32_Premultiplied);
                images[i].setDevicePixelRatio(dpr);
                images[i].fill(Qt::transparent);
                QPainter p(&images[i]);
                p.setTransform(world * QTransform::fromTranslate(-bands[i].x(), -bands[i].y()));
                drawAll(p);
            };
            tbb::parallel_invoke([&] { band(0); }, [&] { band(1); });
            painter.save();
            painter.resetTransform();
            for (int i = 0; i < 2; ++i) painter.drawImage(bands[i].topLeft(), images[i]);
            painter.restore();
        }
    } else if (!turned && smooth && large && stripRows > 0 && dpr == std::floor(dpr)) {
        // Qt hands a large draw to a pool of its own, whose threads the system may keep
        // on one core while another idles, so the same frame took 3 ms or 4.5: strips of
        // rows too few for Qt to hand out are drawn side by side on the engine's threads,
        // then laid over the checkerboard in order (a clear strip mixes as the picture would).
        checker(painter);
        const QTransform world = painter.worldTransform();
        const int rows = std::max(1, int(double(stripRows) / dpr));
        const int count = (screen.height() + rows - 1) / rows;
        strips.resize(size_t(count));
        auto strip = [&](int i) {
            return QRect(screen.x(), screen.y() + i * rows, screen.width(), std::min(rows, screen.height() - i * rows));
        };
        tbb::parallel_for(0, count, [&](int i) {
            const QRect band = strip(i);
            QImage& image = strips[size_t(i)];
            if (image.size() != band.size() * dpr || image.devicePixelRatio() != dpr) {
                image = QImage(band.size() * dpr, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(dpr);
            }
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setTransform(world * QTransform::fromTranslate(-band.x(), -band.y()));
            p.setClipRect(A);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // Only the chunks reaching the strip, with a point's margin for the sampling.
            const QRectF reach = QRectF(band).adjusted(-1, -1, 1, 1);
            for (const Draw& d : draws)
                if (d.target.intersects(reach)) p.drawImage(d.target, *d.image, d.source);
        });
        painter.save();
        painter.resetTransform();
        for (int i = 0; i < count; ++i) painter.drawImage(strip(i).topLeft(), strips[size_t(i)]);
        painter.restore();
    } else {
        checker(painter);
        painter.save();
        if (!turned) painter.setClipRect(A, Qt::IntersectClip);
        drawAll(painter);
        painter.restore();
    }
    // Images of chunks long out of view go; a kept one is checked before use,
    // since the cache may have freed its pixels.
    if (chunkImages.size() > size_t(2 * Display::maxPieces + Display::fullLevels))
        std::erase_if(chunkImages, [](const auto& entry) { return !entry.second.used; });

    // The quick mask shows over any view; otherwise an alpha channel shown over the picture, drawn alike.
    if (const Document* doc = document(); doc && doc->quickMask)
        drawQuickMask(painter, *doc->quickMask, D, A, level);
    else if (const auto overlay = host ? host->alphaOverlay() : nullptr)
        drawQuickMask(painter, *overlay, D, A, level);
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

CanvasView::AntsKey CanvasView::antsKey() const {
    return {shownSelection().get(), view.zoom,   view.pan.x,       view.pan.y,
            view.angle,             view.backing, view.boundsWidth, view.boundsHeight};
}

void CanvasView::dropAnts() {
    antsFor.reset();
    antsMadeFor.reset();
    antsLines = {};
    antsImages = {};
    antsFrames = 0;
    antsRaster = false;
}

std::vector<int> CanvasView::antsPhasesHeld() const {
    std::vector<int> held;
    for (size_t i = 0; i < antsImages.size(); ++i)
        if (!antsImages[i].isNull()) held.push_back(int(i));
    return held;
}

const QImage* CanvasView::antsImage(int phase) {
    QImage& image = antsImages[size_t(phase)];
    if (!image.isNull()) return &image;
    const double b = devicePixelRatioF();
    const QSize pixels(int(std::ceil(view.boundsWidth * b)), int(std::ceil(view.boundsHeight * b)));
    if (pixels.isEmpty() || qsizetype(pixels.width()) * pixels.height() * 4 > antsImageBudget) return nullptr;
    image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return nullptr;
    image.setDevicePixelRatio(b);
    image.fill(Qt::transparent);
    if (antsRaster) {
        rasterAnts(image, antsLines, phase * int(antsStep));
        return &image;
    }
    QPainter painter(&image);
    // Drawn as the screen shows it, so the image goes on screen untransformed.
    if (view.angle != 0) {
        const QPointF c = qpoint(view.centre());
        painter.translate(c);
        painter.rotate(view.angle);
        painter.translate(-c);
    }
    strokeAnts(painter, antsLines, double(phase) * antsStep);
    return &image;
}

void CanvasView::drawSelection(QPainter& painter) {
    if (hideAnts) return;
    const SelectionPtr selection = shownSelection();
    if (!selection) return;
    // One outline per selection object and view: a changed selection is a new object.
    const AntsKey key = antsKey();
    if (antsFor.lock() != selection || antsMadeFor != key) {
        dropAnts();
        antsLines = viewOutline(*selection, view);
        // Upright on a one-to-one screen whole points are whole pixels.
        antsRaster = view.angle == 0 && devicePixelRatioF() == 1 && onWholePoints(antsLines);
        antsFor = selection;
        antsMadeFor = key;
    }
    if (antsLines.empty()) return;
    // Only four phases exist; a still view draws each from its image.
    const double step = antsPhase / antsStep;
    const bool cached = (antsRaster || antsFrames++ > 0) && step == std::floor(step) && step >= 0 && step < double(antsImages.size());
    if (const QImage* image = cached ? antsImage(int(step)) : nullptr) {
        painter.save();
        painter.resetTransform();
        painter.drawImage(QPointF(0, 0), *image);
        painter.restore();
        return;
    }
    painter.save();
    strokeAnts(painter, antsLines, antsPhase);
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

bool CanvasView::outlineHidden() const {
    return input->spaceDown() || input->panning() || input->guideDrag() || guidePreview.has_value();
}

void CanvasView::drawBrushOutline(QPainter& painter) const {
    if (!shownPointer || outlineHidden()) return;
    const Tool* tool = toolInUse();
    const std::optional<double> diameter = tool ? tool->cursorDiameter() : std::nullopt;
    if (!diameter) return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (Prefs::get("cursor.precise", 0) >= 0.5) {
        QPainterPath arms;
        const QPointF m = *shownPointer;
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
            painter.drawEllipse(*shownPointer, r, r);
            painter.setPen(QPen(QColor(255, 255, 255, 230), 0.75));
            painter.drawEllipse(*shownPointer, r, r);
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
    // The picture's whole points are painted over opaquely (by the checkerboard or the
    // picture): upright, the backdrop goes only around them.
    QRegion backdrop(area);
    if (view.angle == 0) {
        const QRectF inside = canvasRect() & QRectF(area);
        const QPoint from(int(std::ceil(inside.left())), int(std::ceil(inside.top())));
        const QPoint to(int(std::floor(inside.right())), int(std::floor(inside.bottom())));
        if (to.x() > from.x() && to.y() > from.y()) backdrop -= QRect(from, QSize(to.x() - from.x(), to.y() - from.y()));
    }
    const QColor backdropColour = colourFromPixel(Prefs::backdrops[size_t(Prefs::backdrop())].colour);
    // Unturned, whatever the painter's transform: the picture lays its points over it later.
    auto fillBackdrop = [&](const QRegion& covered) {
        painter.save();
        painter.resetTransform();
        if (covered.isEmpty()) {
            for (const QRect& r : backdrop) painter.fillRect(r, backdropColour);
        } else {
            // One fill through the rows left: a fill for each of them costs more than it saves.
            painter.setClipRegion(backdrop - covered, Qt::IntersectClip);
            painter.fillRect(backdrop.boundingRect(), backdropColour);
        }
        painter.restore();
    };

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
        const QPointF a = toDocument(A.topLeft()), b = toDocument(A.bottomRight());
        const int64_t x0 = floorInt(a.x()) - 1, y0 = floorInt(a.y()) - 1;
        const int64_t x1 = ceilInt(b.x()), y1 = ceilInt(b.y());
        const RectI D = RectI(x0, y0, x1 - x0 + 1, y1 - y0 + 1).intersect(doc->canvas());
        drawPicture(painter, P, A, D, fillBackdrop);
    } else {
        backdropLeftOut = false;
        fillBackdrop(QRegion());
    }

    painter.setPen(QPen(QColor(0, 0, 0, 128), 1));
    painter.setBrush(Qt::NoBrush);
    // The border smooths the turned picture's edge.
    painter.setRenderHint(QPainter::Antialiasing, view.angle != 0);
    painter.drawRect(P.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setRenderHint(QPainter::Antialiasing, false);

    drawGridAndGuides(painter, drawn);

    // The frame tool draws the frames itself while it is in use.
    Tool* tool = pressTool() ? pressTool() : toolInUse();
    if (!FrameTool::isFrameTool(tool)) {
        ToolOverlay frames;
        FrameTool::frameShapes(*doc, false, frames);
        drawOverlay(painter, frames);
    }
    // Artboards show whatever the tool: each shown board's outline and name.
    for (const auto& board : Artboards::all(*doc))
        if (board->frame->w >= 1 && board->frame->h >= 1 && doc->isShown(*board)) drawArtboard(painter, view, *board);

    drawSelection(painter);

    if (tool) {
        ToolOverlay overlay;
        OverlayView seen(scale());
        if (shownPointer) {
            const QPointF at = toDocument(*shownPointer);
            seen.pointer = ToolPoint{at.x(), at.y()};
        }
        tool->draw(overlay, seen);
        drawOverlay(painter, overlay);
        // A turned typing view cannot turn itself: its letters are drawn here.
        for (const TypingView* typing : findChildren<TypingView*>(Qt::FindDirectChildrenOnly)) {
            if (typing->isHidden() || !typing->turned()) continue;
            painter.save();
            painter.resetTransform();
            typing->paintTurned(painter);
            painter.restore();
        }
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

// Pointer

Tool* CanvasView::toolInUse() const { return input->toolInUse(); }

void CanvasView::drawOverlay(QPainter& painter, const ToolOverlay& overlay) const {
    if (overlay.shapes.empty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const OverlayShape& shape : overlay.shapes) {
        QPolygonF points;
        for (const ToolPoint& p : shape.points) points << toView(QPointF(p.x, p.y));
        QPen pen(colourFromPixel(shape.stroke), shape.width);
        if (shape.dashed) pen.setDashPattern({4, 4});
        if (shape.round) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
        }
        painter.setPen(shape.stroke >> 24 ? pen : QPen(Qt::NoPen));
        painter.setBrush(shape.fill >> 24 ? QBrush(colourFromPixel(shape.fill)) : QBrush(Qt::NoBrush));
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

void CanvasView::refreshCursor() { input->refreshCursor(); }

void CanvasView::movePointer(const QPointF& viewPoint) { movePointer(std::optional<ViewPoint>(vintor::viewPoint(viewPoint))); }

void CanvasView::movePointer(std::optional<ViewPoint> at) {
    if (const auto old = outlineRect(shownPointer)) setNeedsDisplay(*old);
    if (at)
        shownPointer = qpoint(*at);
    else
        shownPointer.reset();
    if (const auto now = outlineRect(shownPointer)) setNeedsDisplay(*now);
    if (Tool* tool = toolInUse(); tool && tool->overlayFollowsPointer()) update();
    // The rulers mark the pointer.
    updateRulers();
}

void CanvasView::showPointer(std::optional<ToolPoint> doc) {
    if (!host) return;
    if (doc)
        host->pointer = std::make_pair(doc->x, doc->y);
    else
        host->pointer.reset();
    if (host->canvasHost) host->canvasHost->canvasPointerMoved();
}

void CanvasView::rightMouseDown(QPointF local, QPointF) {
    menus.rightMouseDown(host, toolInUse(), local, [this] {
        if (shownPointer) movePointer(*shownPointer);
    });
}

// Guides on the canvas

std::optional<bool> CanvasView::guideAt(ViewPoint at) const {
    const Document* doc = document();
    if (!host || !doc || Prefs::lockGuides) return std::nullopt;
    const int64_t i = vintor::guideAt(viewState(), doc->guides, at, ViewSwitches::guides.on());
    if (i < 0) return std::nullopt;
    return doc->guides[size_t(i)].vertical;
}

bool CanvasView::pickUpGuide(ViewPoint at) {
    // Only the move tool itself moves guides, and only while they are not locked.
    if (!host || Prefs::lockGuides || host->tool != host->moveTool.get()) return false;
    const Document& doc = host->doc();
    const int64_t i = vintor::guideAt(viewState(), doc.guides, at, ViewSwitches::guides.on());
    if (i < 0) return false;
    movingGuide = i;
    guidePreview = doc.guides[size_t(i)];
    return true;
}

void CanvasView::moveGuide(ViewPoint at) {
    if (!guidePreview || !host) return;
    movePointer(at);
    const ViewPoint d = viewState().toDoc(at);
    const double v = guidePreview->vertical ? d.x : d.y;
    // Guides never snap to other guides.
    guidePreview->at = draggedGuidePosition(v, snapValue(v, guidePreview->vertical, false));
    setCursor(guidePreview->vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    showPointer(ToolPoint{d.x, d.y});
    update();
    updateRulers();
}

void CanvasView::endGuide(ViewPoint at) {
    if (!guidePreview || !host) return;
    const Guide guide = *guidePreview;
    guidePreview.reset();
    // Inside is judged where the release shows on screen.
    const ViewState& v = viewState();
    const ViewPoint seen = v.toDisplay(at);
    const bool inside = seen.x >= 0 && seen.y >= 0 && seen.x < v.boundsWidth && seen.y < v.boundsHeight;
    const int64_t moving = movingGuide;
    movingGuide = -1;
    if (const std::optional<GuideStep> step = releaseGuide(host->doc().guides, moving, guide, inside)) {
        if (step->showGuides && !ViewSwitches::guides.on()) Prefs::set(ViewSwitches::guides.key, 1);
        host->commit(step->title);
    }
    refreshCursor();
    update();
}

// The window's side

Tool* CanvasView::windowTool() const { return host ? host->tool : nullptr; }

Tool* CanvasView::brushTool() const { return host ? host->brushTool.get() : nullptr; }

Tool* CanvasView::eraserTool() const { return host ? host->eraserTool.get() : nullptr; }

Tool* CanvasView::pointerTool(bool eraserTip) const { return host ? host->currentTool(eraserTip) : nullptr; }

bool CanvasView::hasSelection() const { return host && host->doc().selection != nullptr; }

bool CanvasView::stopPlayback() {
    return host && host->canvasHost && host->canvasHost->stopPlayback();
}

void CanvasView::finishTool() {
    if (host) host->finishTool();
}

void CanvasView::deselect() {
    if (host && host->commandHost) host->commandHost->runCommand(Cmd::deselect);
}

void CanvasView::clearPixels() {
    if (host && host->commandHost) host->commandHost->runCommand(Cmd::clearPixels);
}

void CanvasView::setBrushOpacity(double value) {
    if (host && host->canvasHost) host->canvasHost->setBrushOpacity(value);
}

void CanvasView::changeBrushSize(bool bigger) {
    if (host && host->canvasHost) host->canvasHost->changeBrushSize(bigger);
}

void CanvasView::changeBrushHardness(bool harder) {
    if (host && host->canvasHost) host->canvasHost->changeBrushHardness(harder);
}

void CanvasView::swapColours() {
    if (host) host->swapColours();
}

void CanvasView::toggleQuickMask() {
    if (host && host->commandHost) host->commandHost->runCommand(Cmd::toggleQuickMask);
}

void CanvasView::defaultColours() {
    if (host) host->defaultColours();
}

const std::vector<ToolPtr>& CanvasView::toolboxTools() const {
    static const std::vector<ToolPtr> none;
    return host ? host->tools() : none;
}

Tool* CanvasView::toolForKey(const std::string& key, bool next) { return host ? host->toolForKey(key, next) : nullptr; }

void CanvasView::selectTool(Tool* tool) {
    if (host) host->selectTool(tool);
}

// Events, handed to the input

bool CanvasView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && input->nativeGesture(static_cast<QNativeGestureEvent*>(event)))
        return true;
    return QWidget::event(event);
}

void CanvasView::mousePressEvent(QMouseEvent* event) {
    if (!input->mousePress(event)) QWidget::mousePressEvent(event);
}

void CanvasView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!input->mouseDoubleClick(event)) QWidget::mouseDoubleClickEvent(event);
}

void CanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (!input->mouseMove(event)) QWidget::mouseMoveEvent(event);
}

void CanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (!input->mouseRelease(event)) QWidget::mouseReleaseEvent(event);
}

void CanvasView::tabletEvent(QTabletEvent* event) {
    if (!input->tablet(event)) QWidget::tabletEvent(event);
}

void CanvasView::wheelEvent(QWheelEvent* event) {
    if (!input->wheel(event)) QWidget::wheelEvent(event);
}

void CanvasView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    input->leave();
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (input->keyPress(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void CanvasView::keyReleaseEvent(QKeyEvent* event) {
    if (input->keyRelease(event))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}

} // namespace vintor
