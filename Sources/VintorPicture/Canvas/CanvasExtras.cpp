/*
 * Provides the canvas's scroll bars, its right-click menu and its brush popover. The view's pan
 * decides where the bars stand: update turns it into a layout and places them, while a user's
 * action on a bar goes the other way, through scrollTarget and setPan, and ends in another update.
 * On a right click CanvasMenus finishes the current tool, then opens the popover for a paint tool
 * or the menu for anything else. Popover and menu hold tool and window weakly, so their actions do
 * nothing once those are gone.
 */
#include "VintorPicture/Canvas/CanvasExtras.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"
#include "VintorPicture/Shared/Window/WindowHosts.hpp"

#include <QAction>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

namespace vintor {

namespace {

// The bars keep this much of the picture in view at either end of their travel.
constexpr double keptInView = 60;
// The view needs at least twice that for the range to start at 60 - width.
constexpr double narrowView = 60;
// A bar shows only when the picture sticks out by more than this.
constexpr double stickOut = 0.5;
// Paging moves by this share of the view's extent.
constexpr double pageShare = 0.9;
// In view points, whatever the view's size or zoom.
constexpr double lineStep = 40;

// One axis of the layout. The range is in scroll positions, which are the pan with its sign
// turned; knob is the visible share of the track and value the place along it, both from 0 to 1.
struct AxisLayout {
    bool shown = false;
    ScrollRange range;
    double knob = 1;
    double value = 0;
};

// One axis: the view's extent, the picture's extent in points and the pan.
AxisLayout axisLayout(double extent, double picture, double pan) {
    // For an extent of 800, a picture of 1000 and a pan of 0, the range is -740 to 940 and the
    // span 1680, so knob is 800 / 2480, about 0.32, and value 740 / 1680, about 0.44. At position
    // 940 the picture's last 60 points are still in view at the near edge; at -740 its first 60
    // are at the far edge.
    AxisLayout a;
    a.shown = pan < -stickOut || picture + pan > extent + stickOut;
    if (!a.shown) return a;
    a.range = {-std::max(extent - keptInView, narrowView), picture - keptInView};
    // At least 1, since a very small picture in a narrow view could bring the divisor below close
    // to zero.
    const double span = std::max(a.range.hi - a.range.lo, 1.0);
    a.knob = std::min(extent / (extent + span), 1.0);
    // The pan may lie outside the range, for it can be set by other means than the bars; the knob
    // then rests at the end.
    a.value = std::clamp((-pan - a.range.lo) / span, 0.0, 1.0);
    return a;
}

ScrollBarLayout barLayout(const AxisLayout& axis, ViewRect frame) {
    return {axis.shown, frame, axis.range, axis.knob, axis.value};
}

} // namespace

// Scroll bars

ScrollerLayout ScrollerLayout::of(const ViewState& view, double barWidth) {
    // Each axis is judged on the full extent, before any bar takes its strip, so one bar's showing
    // cannot make the other appear. When both show, each frame stops short of the shared corner:
    // with bars of 11 in a view of 800 by 600, the horizontal one is 789 wide and starts at y 589.
    const double w = view.boundsWidth, h = view.boundsHeight, s = view.scale();
    const double pw = double(view.pictureWidth) * s, ph = double(view.pictureHeight) * s;
    const AxisLayout ax = axisLayout(w, pw, view.pan.x);
    const AxisLayout ay = axisLayout(h, ph, view.pan.y);
    const ViewRect hFrame{0, h - barWidth, w - (ay.shown ? barWidth : 0), barWidth};
    const ViewRect vFrame{w - barWidth, 0, barWidth, h - (ax.shown ? barWidth : 0)};
    return {barLayout(ax, hFrame), barLayout(ay, vFrame)};
}

// Returns a scroll position, not a pan, and leaves the clamping to CanvasScrollers::scroll. With a
// pan of -100 and an extent of 800, a page forward gives 720 + 100 = 820 and a line backward -40 +
// 100 = 60. For the knob, 0 to 1 is spread over the range.
double scrollTarget(ScrollPart part, ScrollRange range, double extent, double pan, double knobValue) {
    switch (part) {
    case ScrollPart::pageBackward: return -pageShare * extent - pan;
    case ScrollPart::pageForward: return pageShare * extent - pan;
    case ScrollPart::lineBackward: return -lineStep - pan;
    case ScrollPart::lineForward: return lineStep - pan;
    case ScrollPart::knob: break;
    }
    return range.lo + (range.hi - range.lo) * knobValue;
}

namespace {

QScrollBar* newBar(Qt::Orientation orientation, QWidget* canvas) {
    auto* bar = new QScrollBar(orientation, canvas);
    bar->setGeometry(orientation == Qt::Horizontal ? QRect(0, 0, 100, 11) : QRect(0, 0, 11, 100));
    // The bar's own range is fixed; place fits the changing picture by page step and value alone.
    bar->setRange(0, CanvasScrollers::steps);
    // Clicking a bar must leave the keys with the canvas; the canvas's tool
    // cursor is not the bar's.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setCursor(Qt::ArrowCursor);
    bar->setEnabled(true);
    bar->hide();
    return bar;
}

// Jumps to either end count as knob moves, since the slider's position already holds the end they
// go to. Nothing for other actions, which are then ignored.
std::optional<ScrollPart> partOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return ScrollPart::lineForward;
    case QAbstractSlider::SliderSingleStepSub: return ScrollPart::lineBackward;
    case QAbstractSlider::SliderPageStepAdd: return ScrollPart::pageForward;
    case QAbstractSlider::SliderPageStepSub: return ScrollPart::pageBackward;
    case QAbstractSlider::SliderMove:
    case QAbstractSlider::SliderToMinimum:
    case QAbstractSlider::SliderToMaximum: return ScrollPart::knob;
    default: return std::nullopt;
    }
}

} // namespace

// The bars are children of the canvas, which deletes them. They are heard through actionTriggered,
// which setValue does not raise, so placing a bar cannot start a scroll.
CanvasScrollers::CanvasScrollers(QWidget* canvas, ScrollerCanvas calls)
    : QObject(canvas), canvas(canvas), calls(std::move(calls)) {
    h = newBar(Qt::Horizontal, canvas);
    v = newBar(Qt::Vertical, canvas);
    for (QScrollBar* bar : {h, v}) {
        // The slider has already moved its position when this arrives; the
        // pan decides where it ends up.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            if (const std::optional<ScrollPart> part = partOf(action)) scrolled(bar, *part);
        });
    }
}

double CanvasScrollers::barWidth() const { return h->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, h); }

// Reads the slider's position, not its value: while actionTriggered is being handled the value is
// still the old one.
double CanvasScrollers::knobValue(const QScrollBar* bar) {
    return std::clamp(double(bar->sliderPosition() - bar->minimum()) / steps, 0.0, 1.0);
}

void CanvasScrollers::place(QScrollBar* bar, const ScrollBarLayout& layout) {
    const ViewRect& f = layout.frame;
    // A view narrower than a bar gives a negative length, which is held at 0.
    bar->setGeometry(int(std::lround(f.x)), int(std::lround(f.y)), std::max(0, int(std::lround(f.w))),
                     std::max(0, int(std::lround(f.h))));
    if (!layout.shown) {
        bar->hide();
        return;
    }
    // The knob's share of the track is page / (range + page).
    const double page = layout.knob >= 1 ? double(INT_MAX / 2) : steps * layout.knob / (1 - layout.knob);
    // The value set below follows from the pan, so it is not announced as a change.
    const QSignalBlocker block(bar);
    // A knob of 0.25 makes the page a third of steps, and a third over one and a third is 0.25
    // again. At least 1, and capped so that the rounded number fits an int.
    bar->setPageStep(int(std::clamp(std::round(page), 1.0, double(INT_MAX / 2))));
    bar->setValue(int(std::lround(layout.value * steps)));
    bar->show();
    bar->raise();
}

// Does nothing while scroll is setting the pan, and leaves the bars as they are when there is no
// view.
void CanvasScrollers::update() {
    if (!canvas || quiet || !calls.view) return;
    const std::optional<ViewState> view = calls.view();
    if (!view) return;
    const ScrollerLayout layout = ScrollerLayout::of(*view, barWidth());
    // A hidden bar keeps its last range.
    if (layout.h.shown) hRange = layout.h.range;
    if (layout.v.shown) vRange = layout.v.range;
    place(h, layout.h);
    place(v, layout.v);
}

// Page and line moves start from the pan, so the bar's own page step has no say in how far they
// go; only a knob move uses the slider's position. The update at the end of scroll then puts the
// slider where the pan ended.
void CanvasScrollers::scrolled(QScrollBar* bar, ScrollPart part) {
    if (!canvas || !calls.view) return;
    const std::optional<ViewState> view = calls.view();
    if (!view) return;
    const bool horizontal = bar == h;
    const double extent = horizontal ? view->boundsWidth : view->boundsHeight;
    const double pan = horizontal ? view->pan.x : view->pan.y;
    scroll(horizontal, scrollTarget(part, horizontal ? hRange : vRange, extent, pan, knobValue(bar)));
}

// Moves one axis to a scroll position and leaves the other alone. With a range of -740 to 940, a
// request for 1000 becomes 940, and so a pan of -940.
void CanvasScrollers::scroll(bool horizontal, double to) {
    if (!canvas || !calls.view || !calls.setPan) return;
    const std::optional<ViewState> view = calls.view();
    if (!view) return;
    const ScrollRange range = horizontal ? hRange : vRange;
    // Clamped first, so no knob place can pan outside the bar's range.
    const double t = std::min(range.hi, std::max(range.lo, to));
    ViewPoint pan = view->pan;
    (horizontal ? pan.x : pan.y) = -t;
    // setPan may lead the canvas to call update; that is held off until the pan is set, and then
    // done once here.
    quiet = true;
    calls.setPan(pan);
    quiet = false;
    // Reads the view afresh, so the knob shows the pan that was really taken.
    update();
}

// Quick menu

namespace QuickMenu {

namespace {

// A command of the quick menu and, where the quick menu names it apart from
// its menu ("Select All" for Select > All), its own words. No command: a separator.
struct QuickEntry {
    CommandId id{};
    std::string_view label{};
};

std::vector<QuickMenuItem> resolved(std::initializer_list<QuickEntry> entries) {
    std::vector<QuickMenuItem> out;
    for (const QuickEntry& e : entries) {
        // An item left empty stands for a separator; build tests for the same empty action.
        if (e.id.action.empty()) {
            out.push_back({});
            continue;
        }
        const std::string_view title = e.label.empty() ? CommandDefs::of(e.id).title : e.label;
        out.push_back({std::string(title), std::string(e.id.action)});
    }
    return out;
}

} // namespace

const std::vector<QuickMenuItem>& items(bool hasSelection) {
    // Both lists are resolved once, on first use, and kept, so the returned reference stays valid.
    static const std::vector<QuickMenuItem> selected = resolved({
        {Cmd::deselect},
        {Cmd::selectInverse, "Select Inverse"},
        {Cmd::featherSelection},
        {Cmd::refineEdge},
        {},
        {Cmd::layerViaCopy},
        {Cmd::layerViaCut},
        {Cmd::transformSelection},
        {},
        {Cmd::fillDialog},
        {Cmd::strokeSelection},
        {Cmd::contentAwareFill},
        {},
        {Cmd::freeTransform},
        {Cmd::layerStyle},
    });
    static const std::vector<QuickMenuItem> unselected = resolved({
        {Cmd::selectAll, "Select All"},
        {Cmd::selectSubject, "Select Subject"},
        {},
        {Cmd::newLayer},
        {Cmd::duplicateLayer},
        {},
        {Cmd::freeTransform},
        {Cmd::layerStyle},
    });
    return hasSelection ? selected : unselected;
}

// Fills the menu for the selection as it is now. Without a controller it gives the list for no
// selection, with every command disabled.
QMenu* build(PictureWindowModel* controller, QWidget* parent) {
    const bool hasSelection = controller && controller->doc().selection != nullptr;
    auto* menu = new QMenu(parent);
    // Built for one click: gone once it has closed and its item has run.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // The window may close while the menu is up; this then turns null and the item does nothing.
    const QPointer<PictureWindowModel> window(controller);
    for (const QuickMenuItem& item : items(hasSelection)) {
        if (item.action.empty()) {
            menu->addSeparator();
            continue;
        }
        // The key in effect shows beside the title (after a tab, as menus show keys)
        // without becoming a shortcut of the menu.
        const std::string key = Shortcuts::shownKey(CommandId{item.action});
        QAction* action = menu->addAction(QString::fromStdString(key.empty() ? item.title : item.title + "\t" + key));
        action->setData(QString::fromStdString(item.action));
        const std::string command = item.action;
        // Asked once, while the menu is built, which is enough for a menu that lives for one
        // opening.
        action->setEnabled(controller && controller->commandHost && controller->commandHost->commandEnabled(CommandId{command}));
        QObject::connect(action, &QAction::triggered, menu, [window, command] {
            if (window && window->commandHost) window->commandHost->performCommand(CommandId{command});
        });
    }
    return menu;
}

} // namespace QuickMenu

// Brush popover

namespace {

constexpr int sliderWidth = 170;
constexpr int labelWidth = 60;

// Takes a fraction: 0.456 shows as "46%".
QString percent(double v) { return QString::number(std::llround(v * 100)) + QStringLiteral("%"); }
QString pixels(double v) { return QString::number(std::llround(v)) + QStringLiteral(" px"); }

} // namespace

BrushPopover::BrushPopover(const std::shared_ptr<PaintTool>& paintTool, std::function<void()> sizeChanged,
                           QWidget* parent)
    : QFrame(parent, Qt::Popup), tool(paintTool), sizeChanged(std::move(sizeChanged)) {
    // Closing the popup, also by a click outside it, deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    const BrushSettings& b = paintTool->brush;
    size = new SliderField(QStringLiteral("Size"), b.size, 1, 2000, true, sliderWidth, labelWidth, pixels);
    hardness = new SliderField(QStringLiteral("Hardness"), b.hardness, 0, 1, false, sliderWidth, labelWidth, percent);
    // Starts at 0.01, so the slider cannot make the brush wholly transparent, while hardness may
    // go down to 0.
    opacity = new SliderField(QString::fromStdString(paintTool->opacityName()), b.opacity, 0.01, 1, false, sliderWidth,
                              labelWidth, percent);
    // The tool is locked anew at each change, since it may have gone while the popover is open.
    // Only a new size also calls sizeChanged.
    size->changed = [this](double value) {
        auto t = tool.lock();
        if (!t) return;
        t->brush.size = value;
        rebuildOptions();
        // Written with this-> because the plain name means the constructor's parameter, which has
        // been moved from.
        if (this->sizeChanged) this->sizeChanged();
    };
    hardness->changed = [this](double value) {
        auto t = tool.lock();
        if (!t) return;
        t->brush.hardness = value;
        rebuildOptions();
    };
    opacity->changed = [this](double value) {
        auto t = tool.lock();
        if (!t) return;
        t->brush.opacity = value;
        rebuildOptions();
    };

    auto* stack = new QWidget;
    auto* rows = new QVBoxLayout(stack);
    rows->setContentsMargins(14, 12, 14, 12);
    rows->setSpacing(8);
    for (SliderField* field : {size, hardness, opacity}) rows->addWidget(field, 0, Qt::AlignLeft);
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(darkContainer(stack));
    adjustSize();
}

// Tool and host are both held weakly; if either is gone, there is nothing to rebuild.
void BrushPopover::rebuildOptions() const {
    if (auto t = tool.lock())
        if (auto host = t->host.lock()) host->rebuildOptions();
}

// The point is in the view's coordinates, or in the screen's when there is no view. The size is
// settled first because the centring uses the width: 200 wide at (300, 50) puts the corner at
// (200, 51).
void BrushPopover::showBelow(QWidget* view, QPointF at) {
    adjustSize();
    // Below the 2 x 2 square round the point, centred under it.
    const QPointF corner(at.x() - width() / 2.0, at.y() + 1);
    move(view ? view->mapToGlobal(corner.toPoint()) : corner.toPoint());
    show();
}

// Right click

CanvasMenus::CanvasMenus(QWidget* canvas) : canvas(canvas) {}

namespace {

// The window's own handle on a paint tool, so the popover can let go of it.
std::shared_ptr<PaintTool> ownedPaintTool(const PictureWindowModel& controller, const Tool* tool) {
    // Finds the shared pointer that owns the raw one, as the popover needs an owner to watch
    // weakly.
    for (const auto& [field, owned] : controller.toolFields)
        if (owned.get() == tool) return toolAs<PaintTool>(owned);
    return nullptr;
}

} // namespace

void CanvasMenus::rightMouseDown(PictureWindowModel* controller, Tool* toolInUse, QPointF at,
                                 std::function<void()> brushSizeChanged) {
    if (!controller || !canvas) return;
    // Comes first, so the selection and the enabled items are read after the tool has finished its
    // work.
    controller->finishTool();
    if (std::shared_ptr<PaintTool> paint = ownedPaintTool(*controller, toolInUse)) {
        showBrushPopover(controller, paint, at, std::move(brushSizeChanged));
        return;
    }
    QMenu* menu = QuickMenu::build(controller, canvas);
    quickMenu = menu;
    // popup returns at once, and the menu deletes itself after closing.
    menu->popup(canvas->mapToGlobal(at.toPoint()));
}

void CanvasMenus::showBrushPopover(PictureWindowModel* controller, const std::shared_ptr<PaintTool>& tool,
                                   QPointF at, std::function<void()> brushSizeChanged) {
    if (!controller || !canvas || !tool) return;
    // At most one popover is open; the old one goes before its handle is replaced.
    if (brushPopover) brushPopover->close();
    brushPopover = new BrushPopover(tool, std::move(brushSizeChanged), canvas);
    brushPopover->showBelow(canvas, at);
}

} // namespace vintor
