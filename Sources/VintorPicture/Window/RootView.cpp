// The engine's headers name a member "slots", which Qt's headers turn into a
// keyword macro: they come first.
#include "VintorEngine/Core/Tiles.hpp"

#include "VintorPicture/Window/RootView.hpp"

#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/CommitKeyStack.hpp"
#include "VintorPicture/Panels/Inspector.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Panels/Panels.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"
#include "VintorPicture/Panels/PropertiesPanel.hpp"
#include "VintorPicture/Canvas/Rulers.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Panels/Timeline.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"
#include "VintorPicture/Shared/Tools/TypeTool.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace vintor {

namespace {

int pixel(double v) { return int(std::clamp(std::round(v), -1e7, 1e7)); }

// Edges are rounded rather than sizes, so neighbouring views still meet when
// a height has a fraction.
void place(QWidget* view, const Frame& frame) {
    if (!view) return;
    const int x0 = pixel(frame.x);
    const int y0 = pixel(frame.y);
    const int w = std::max(0, pixel(frame.x + frame.w) - x0);
    const int h = std::max(0, pixel(frame.y + frame.h) - y0);
    view->setGeometry(x0, y0, w, h);
    view->setVisible(!frame.hidden);
}


} // namespace

RootView::RootView(QWidget* parent) : QWidget(parent) {
    // Every view of the window is drawn in the dark chrome; lists, fields and
    // buttons the style draws take its fills and text.
    setPalette(Theme::chromePalette());
    // Keys go to the focused view first; the window's own keys are looked at
    // before that, as the application sees them.
    qApp->installEventFilter(this);
}

bool RootView::performKeyEquivalent(const QKeyEvent& event) {
    if (!host) return false;
    return CommitKeyStack::commitKey(event, host->typeTool.get());
}

bool RootView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window()) return false;
    auto& key = static_cast<QKeyEvent&>(*event);
    const bool returnKey = key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
    // Every key begins with its override, so a press left over never outlives its key.
    if (type == QEvent::ShortcutOverride) {
        swallowReturn = false;
    } else if (swallowReturn) {
        swallowReturn = false;
        if (returnKey) return true;
    }
    if (!performKeyEquivalent(key)) return false;
    // The press that follows an accepted override must not reach the view as a plain Return.
    swallowReturn = type == QEvent::ShortcutOverride;
    event->accept();
    return true;
}

void RootView::layout() {
    layoutPending = false;
    PictureWindowController* h = host;
    if (!h) return;

    LayoutInput in;
    in.width = width();
    in.height = height();
    in.showLayers = showLayers;
    in.showOptions = showOptions;
    in.showInspector = showInspector;
    ToolboxView* toolbox = h->toolbox;
    in.columnsForHeight = [toolbox](double height) { return toolbox ? toolbox->columns(height) : 1; };
    if (h->inspector) in.inspectorTab = h->inspector->shown();
    if (h->propertiesPanel) {
        in.propertiesShowsAdjustment = h->propertiesPanel->showsAdjustment();
        in.propertiesEditorHeight = h->propertiesPanel->editorHeight();
    }
    in.rulers = Prefs::get("view.rulers", 1) >= 0.5;
    if (h->timeline) {
        in.timelineShown = h->timeline->shown;
        in.timelineWanted = h->timeline->wantedHeight;
    }
    const LayoutResult r = WindowLayout::compute(in);

    if (h->optionsBar)
        Theme::tint(h->optionsBar->panels, showLayers ? QApplication::palette().color(QPalette::Highlight) : Theme::text());
    place(h->optionsBar, r.optionsBar);
    place(h->statusBar, r.statusBar);
    place(h->toolbox, r.toolbox);
    place(h->inspector, r.inspector);
    place(h->propertiesPanel, r.properties);
    place(h->layersPanel, r.layers);
    place(h->rulerCorner, r.rulerCorner);
    place(h->topRuler, r.topRuler);
    place(h->leftRuler, r.leftRuler);
    place(h->canvas, r.canvas);
    place(h->timeline, r.timeline);
}

void RootView::setNeedsLayout() {
    // Many changes in one turn of the event loop lay out once.
    if (layoutPending) return;
    layoutPending = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
}

void RootView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Theme::bg());
}

void RootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout();
}

bool RootView::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) layout();
    return QWidget::event(event);
}

} // namespace vintor
