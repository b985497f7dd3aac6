#pragma once

// The canvas's companions: its own pair of scroll bars over its bottom and
// right edges, the quick menu a right click opens, and the brush popover a
// right click opens instead while a paint tool is in use. The canvas keeps its
// own pan offset (there is no scroll area), so the bars only show it and move
// it through the canvas's own pan path. None of this reaches into the canvas
// widget: it is given what it needs as callbacks.

#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <QFrame>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QScrollBar;

namespace vintor {

class PaintTool;
class PictureWindowModel;
class SliderField;
class Tool;

// Scroll bars

// The span of -pan that one bar covers.
struct ScrollRange {
    double lo = 0;
    double hi = 1;
    bool operator==(const ScrollRange&) const = default;
};

// Where one bar stands for a view.
struct ScrollBarLayout {
    bool shown = false;
    ViewRect frame;
    // The rest holds only for a shown bar.
    ScrollRange range;
    // The knob's share of the track, 0...1.
    double knob = 1;
    // The knob's place along the track, 0...1.
    double value = 0;
};

struct ScrollerLayout {
    ScrollBarLayout h;
    ScrollBarLayout v;

    // Both bars for a view, with bars barWidth points thick. A bar shows while
    // the unturned picture sticks out of the view on its axis by more than
    // half a point; the view's rotation is not considered.
    static ScrollerLayout of(const ViewState& view, double barWidth);
};

// The part of a bar the user acted on.
enum class ScrollPart { pageBackward, pageForward, lineBackward, lineForward, knob };

// The value of -pan a bar asks for: a page is 0.9 of the view's extent on the
// axis, a line 40 points, the knob its place within the range. pan is the
// current pan on the axis; knobValue the knob's place 0...1. Not yet clamped.
double scrollTarget(ScrollPart part, ScrollRange range, double extent, double pan, double knobValue);

// What the bars need of their canvas.
struct ScrollerCanvas {
    // The canvas's view now; none while the canvas has no window controller.
    std::function<std::optional<ViewState>()> view;
    // Moves the picture through the canvas's own pan path (snap, clamp,
    // redraw and the rest of a view change).
    std::function<void(ViewPoint)> setPan;
};

// The two bars, children of the canvas and laid over its edges. The canvas
// makes one on first use and calls update() after every view or size change.
class CanvasScrollers : public QObject {
    Q_OBJECT
public:
    // Positions along a bar's track; the knob's share is carried by the page step.
    static constexpr int steps = 1'000'000;

    CanvasScrollers(QWidget* canvas, ScrollerCanvas calls);

    QScrollBar* h = nullptr;
    QScrollBar* v = nullptr;
    // The ranges of the last update(), used by the next bar action.
    ScrollRange hRange;
    ScrollRange vRange;
    // Set while a bar moves the pan; update() does nothing meanwhile.
    bool quiet = false;

    // The bars' thickness in points: the style's scroll bar width.
    double barWidth() const;
    // Shows, hides, places and sets both bars from the canvas's view.
    void update();
    // A bar's action: the part hit decides the target.
    void scrolled(QScrollBar* bar, ScrollPart part);
    // Pans the canvas so that -pan on the axis is to, kept within the bar's range.
    void scroll(bool horizontal, double to);
    // The knob's place along a bar, 0...1.
    static double knobValue(const QScrollBar* bar);

private:
    void place(QScrollBar* bar, const ScrollBarLayout& layout);

    QPointer<QWidget> canvas;
    ScrollerCanvas calls;
};

// Quick menu

// One line of the quick menu; an empty action is a separator.
struct QuickMenuItem {
    std::string title;
    std::string action;
    bool operator==(const QuickMenuItem&) const = default;
};

namespace QuickMenu {

// The items for a picture with a selection or without one; both end with
// Free Transform and Layer Style.
const std::vector<QuickMenuItem>& items(bool hasSelection);

// A fresh menu for one right click, for the window (null: none, which shows
// the items for no selection). Each item carries its action as its data, is
// enabled by the window's own menu validation and runs through the window's
// command path; the menu deletes itself once closed.
QMenu* build(PictureWindowModel* controller, QWidget* parent);

} // namespace QuickMenu

// Brush popover

// Size, hardness and opacity of a paint tool's brush, changed in place as the
// sliders move; no undo step. Closes when the user clicks elsewhere and is
// deleted once closed.
class BrushPopover : public QFrame {
    Q_OBJECT
public:
    // sizeChanged redraws the brush outline at the pointer; may be empty.
    BrushPopover(const std::shared_ptr<PaintTool>& tool, std::function<void()> sizeChanged, QWidget* parent);

    SliderField* size = nullptr;
    SliderField* hardness = nullptr;
    SliderField* opacity = nullptr;

    // Shows the popover below the 2 x 2-point square centred on at, a point of
    // the view's own coordinates, centred under it.
    void showBelow(QWidget* view, QPointF at);

private:
    // Rebuilds the options bar through the tool's host; nothing once it is gone.
    void rebuildOptions() const;

    std::weak_ptr<PaintTool> tool;
    std::function<void()> sizeChanged;
};

// Right click

// What a right click on the canvas opens. The canvas holds one and calls
// rightMouseDown from its right button (and Meta-click).
class CanvasMenus {
public:
    explicit CanvasMenus(QWidget* canvas);

    // Nothing without a window controller. Otherwise finishes any gesture in
    // progress, then shows the brush popover when toolInUse is a paint tool
    // and pops up the quick menu for every other tool. at is the click in the
    // canvas's unturned view points; brushSizeChanged is the popover's.
    void rightMouseDown(PictureWindowModel* controller, Tool* toolInUse, QPointF at,
                        std::function<void()> brushSizeChanged);

    // The popover for a paint tool of the window at a view point; it replaces
    // the previous one. Nothing without a controller.
    void showBrushPopover(PictureWindowModel* controller, const std::shared_ptr<PaintTool>& tool, QPointF at,
                          std::function<void()> brushSizeChanged);

    // The last popover and menu shown, until they close.
    QPointer<BrushPopover> brushPopover;
    QPointer<QMenu> quickMenu;

private:
    QPointer<QWidget> canvas;
};

} // namespace vintor
