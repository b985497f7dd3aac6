/*
 * Draws document coordinates along the edges of a canvas and turns a drag out of a ruler into a
 * new guide. Painting takes a view, either given or read from the window's canvas, works out
 * ticks, labels and the pointer's line as plain data, then draws that data. A drag runs through
 * press, move and release around one optional guide, whose presence also marks that a drag is
 * under way. Document access, previews and commits go through hooks, fetched anew at each step of
 * the drag. Points pass between three spaces: the ruler's own, the canvas as seen on screen, and
 * the unturned view.
 */
#include "VintorPicture/Canvas/Rulers.hpp"

// The engine's headers name a member "slots", which Qt's headers turn into a
// keyword macro: they come first.
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace vintor {

namespace {

// Ticks reach this share of the ruler's thickness in from the canvas side.
constexpr double bigTickShare = 0.55;
constexpr double minorTickShare = 0.22;
constexpr double labelPoints = 9;
// Slopes closer to nothing than this give no marks.
constexpr double flatSlope = 1e-9;

// The canvas's own guide-drag behaviour, for a ruler the window placed
// without hooks.
RulerGuideHooks windowHooks(PictureWindowModel* w, QPointer<CanvasView> canvas) {
    // The snap hook stays unset, so mouseMoveEvent snaps through the view aids. The canvas is held
    // by a QPointer and tested at each call, as it may be destroyed first; the window is a plain
    // pointer and must outlive the hooks.
    RulerGuideHooks h;
    h.document = [w] { return &w->doc(); };
    h.preview = [canvas](const std::optional<Guide>& guide) {
        if (!canvas) return;
        // The canvas draws the guide being dragged (and hides the brush outline meanwhile).
        canvas->guidePreview = guide;
        canvas->update();
    };
    h.pointerMoved = [canvas](ViewPoint p) {
        if (!canvas) return;
        canvas->movePointer(QPointF(p.x, p.y));
        // The read-outs follow the dragged guide.
        const QPointF d = canvas->toDocument(QPointF(p.x, p.y));
        canvas->showPointer(ToolPoint{d.x(), d.y()});
    };
    h.commit = [w, canvas](const std::string& title) {
        if (canvas) canvas->update();
        w->commit(title);
    };
    h.refused = [w](const std::string& why) { w->toast(why, false); };
    return h;
}

} // namespace

RulerView::RulerView(bool vertical, QWidget* parent) : QWidget(parent), vertical(vertical) {
    setFocusPolicy(Qt::NoFocus);
    setToolTip("Drag onto the picture to make a guide");
}

// Once a view has been given, the ruler stays with given views: nothing here clears givenView, so
// each later change has to be handed over by another call.
void RulerView::update(const ViewState& view, std::optional<ViewPoint> mouse) {
    givenView = view;
    givenMouse = mouse;
    QWidget::update();
}

std::optional<ViewState> RulerView::currentView() const {
    if (givenView) return givenView;
    if (!host || !windowCanvas) return std::nullopt;
    return windowCanvas->viewState();
}

std::optional<ViewPoint> RulerView::currentMouse() const {
    // The test is on the view, not the pointer: an empty givenMouse means the pointer is away and
    // must not fall back to the window canvas's pointer.
    if (givenView) return givenMouse;
    if (!host || !windowCanvas) return std::nullopt;
    const std::optional<QPointF> at = windowCanvas->mouse();
    if (!at) return std::nullopt;
    return ViewPoint{at->x(), at->y()};
}

QWidget* RulerView::canvasWidget() const {
    if (canvas) return canvas;
    return host ? windowCanvas.data() : nullptr;
}

double RulerView::canvasOffset() const {
    const QWidget* c = canvasWidget();
    if (!c) return 0;
    // Goes through global coordinates, so the two widgets need not share a parent. A canvas
    // starting 20 points right of the top ruler's left end gives 20.
    const QPointF origin = mapFromGlobal(c->mapToGlobal(QPointF(0, 0)));
    return vertical ? origin.y() : origin.x();
}

ViewPoint RulerView::canvasPoint(const QPointF& rulerPoint, const ViewState& view) const {
    QPointF p;
    if (const QWidget* c = canvasWidget())
        p = c->mapFromGlobal(mapToGlobal(rulerPoint));
    else // The canvas is taken to start where the ruler ends.
        p = vertical ? QPointF(rulerPoint.x() - width(), rulerPoint.y())
                     : QPointF(rulerPoint.x(), rulerPoint.y() - height());
    // Events arrive as seen on screen; guides are placed in unturned space.
    return view.fromDisplay({p.x(), p.y()});
}

RulerGuideHooks RulerView::activeHooks() const {
    // The document hook alone decides: with a host set, a ruler whose own hooks lack it gets the
    // window's whole set, and its other hooks are ignored.
    if (hooks.document || !host) return hooks;
    return windowHooks(host, windowCanvas);
}

std::optional<RulerDrawing> RulerView::drawing() {
    const std::optional<ViewState> view = currentView();
    if (!view) return std::nullopt;
    RulerDrawing d;
    const double thickness = vertical ? width() : height();
    const double length = vertical ? height() : width();
    d.edge = thickness;
    // A ruler 20 points thick has big ticks from 9 to 20 and minor ones from 15.6 to 20.
    d.bigTickFrom = thickness - bigTickShare * thickness;
    d.minorTickFrom = thickness - minorTickShare * thickness;
    const double scale = view->scale();
    // Written as a negation so that a NaN scale also ends here, with the tick extents set but no
    // marks, labels or pointer line.
    if (!(scale > 0)) return d;

    const double offset = canvasOffset();
    const RulerAxis axis = view->rulerAxis(vertical);
    countsY = axis.countsY;
    d.countsY = axis.countsY;
    if (!(std::fabs(axis.slope) > flatSlope)) return d;

    d.marks = RulerMarks::marks(scale, axis.start, axis.slope, offset, length);
    // Labels sit just beside their tick: for a mark at 100 the top ruler's text starts at (103,
    // 1), the left ruler's at (2, 98), from where it runs upward.
    for (const RulerMark& mark : d.marks) {
        if (!mark.number) continue;
        const QPointF origin = vertical ? QPointF(2, mark.at - 2) : QPointF(mark.at + 3, 1);
        d.labels.push_back({origin, QString::fromStdString(*mark.number)});
    }
    if (const auto mouse = currentMouse()) {
        // The pointer is kept in unturned view points, so it is turned to its place on screen
        // before the canvas's offset is added.
        const ViewPoint seen = view->toDisplay(*mouse);
        d.pointerAt = offset + (vertical ? seen.y : seen.x);
    }
    return d;
}

void RulerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::panel());
    if (vertical)
        p.fillRect(QRectF(width() - 1, 0, 1, height()), Theme::line());
    else
        p.fillRect(QRectF(0, height() - 1, width(), 1), Theme::line());

    const std::optional<RulerDrawing> d = drawing();
    if (!d) return;
    const double thickness = d->edge;

    QPainterPath ticks;
    for (const RulerMark& mark : d->marks) {
        const double from = mark.big ? d->bigTickFrom : d->minorTickFrom;
        if (vertical) {
            ticks.moveTo(from, mark.at);
            ticks.lineTo(d->edge, mark.at);
        } else {
            ticks.moveTo(mark.at, from);
            ticks.lineTo(mark.at, d->edge);
        }
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.strokePath(ticks, QPen(Theme::dim(), 1));

    QFont font = QApplication::font();
    font.setPointSizeF(labelPoints);
    font.setWeight(QFont::Normal);
    p.setFont(font);
    p.setPen(Theme::dim());
    // Room enough for any label; the ruler's clip cuts what lies beyond it.
    const QSizeF room(200, 40);
    for (const RulerLabel& label : d->labels) {
        // Saved and restored around each label, or the shifts and quarter turns would add up from
        // one to the next.
        p.save();
        p.translate(label.origin);
        // The left ruler's labels read upward.
        if (vertical) p.rotate(-90);
        p.drawText(QRectF(QPointF(0, 0), room), Qt::AlignLeft | Qt::AlignTop, label.text);
        p.restore();
    }

    if (d->pointerAt) {
        const double at = *d->pointerAt;
        // Without antialiasing the pointer's line stays crisp at a fractional position instead of
        // spreading over two pixels.
        p.setRenderHint(QPainter::Antialiasing, false);
        if (vertical)
            p.fillRect(QRectF(0, at, thickness, 1), Theme::blue());
        else
            p.fillRect(QRectF(at, 0, 1, thickness), Theme::blue());
    }
}

// Dragging a guide out

void RulerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const RulerGuideHooks h = activeHooks();
    const std::optional<ViewState> view = currentView();
    if (!view || !h.document || !h.document()) return;
    // The new guide runs across the document axis the ruler counts.
    countsY = view->rulerAxis(vertical).countsY;
    // No position until the first move: nothing is drawn yet.
    preview = Guide{countsY, std::numeric_limits<double>::quiet_NaN()};
    if (h.preview) h.preview(preview);
}

void RulerView::mouseMoveEvent(QMouseEvent* event) {
    if (!preview) return;
    const RulerGuideHooks h = activeHooks();
    const std::optional<ViewState> view = currentView();
    Document* doc = h.document ? h.document() : nullptr;
    if (!view || !doc) return;
    const ViewPoint point = canvasPoint(event->position(), *view);
    const ViewPoint d = view->toDoc(point);
    // Both coordinates are worked out first because in a turned view each may depend on both of
    // the point's. A ruler counting y makes a vertical guide, which keeps an x.
    const double v = preview->vertical ? d.x : d.y;
    // Guides never snap to other guides.
    const std::optional<double> snapped =
        h.snap ? h.snap(v, preview->vertical)
               : Snapping{*view, doc->guides, ViewAidSettings::current()}.snapValue(v, preview->vertical, false);
    preview->at = draggedGuidePosition(v, snapped);
    setCursor(preview->vertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
    if (h.pointerMoved) h.pointerMoved(point);
    if (h.preview) h.preview(preview);
    QWidget::update();
}

void RulerView::mouseReleaseEvent(QMouseEvent* event) {
    if (!preview || event->button() != Qt::LeftButton) return;
    // Copied and cleared before anything can return early, so neither the ruler nor the canvas is
    // left showing a drag that has ended.
    const Guide guide = *preview;
    preview.reset();
    unsetCursor();
    const RulerGuideHooks h = activeHooks();
    if (h.preview) h.preview(std::nullopt);
    const std::optional<ViewState> view = currentView();
    Document* doc = h.document ? h.document() : nullptr;
    if (!view || !doc) return;
    // Over the canvas as seen on screen.
    const ViewPoint seen = view->toDisplay(canvasPoint(event->position(), *view));
    // The far edges are excluded: in a view 800 points wide, x = 799.5 is inside and 800 is not. A
    // press released without a move still has a NaN position, and the limit check below is skipped
    // for it.
    const bool inside =
        seen.x >= 0 && seen.y >= 0 && seen.x < view->boundsWidth && seen.y < view->boundsHeight;
    // A file keeps so many guides: past them the guide is not made.
    if (inside && std::isfinite(guide.at))
        if (const auto refused =
                VintorFile::refusal(std::string(GuideSteps::newGuide), *doc, VintorFile::Added{.guides = 1})) {
            if (h.refused) h.refused(*refused);
            return;
        }
    // The index -1 stands for no existing guide, as this one is new. The list is handed over
    // before the commit, which receives only a title.
    const std::optional<GuideStep> step = releaseGuide(doc->guides, -1, guide, inside);
    if (!step) return;
    // Written only when guides are switched off, so the setting is left alone otherwise.
    if (step->showGuides && !ViewSwitches::guides.on()) Prefs::set(ViewSwitches::guides.key, 1);
    if (h.commit) h.commit(step->title);
}

RulerCorner::RulerCorner(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

void RulerCorner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Theme::panel());
    // These two lines run along the right and bottom edges, the sides on which the left and top
    // rulers draw theirs.
    p.fillRect(width() - 1, 0, 1, height(), Theme::line());
    p.fillRect(0, height() - 1, width(), 1, Theme::line());
}

} // namespace vintor
