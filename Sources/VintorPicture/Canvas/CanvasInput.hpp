#pragma once

// The canvas's pointer, pen, wheel, gesture and key input. The canvas owns one
// CanvasInput and hands it its Qt events; the input turns them into calls on
// the tool in use and on the canvas through CanvasInputHost, and keeps the
// pointer state: pan drags, guide drags, the pressed tool, the space bar and
// the pen's eraser end.

#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/View/CanvasKeys.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <QMouseEvent>
#include <QObject>
#include <QPointF>
#include <optional>

class QEvent;
class QKeyEvent;
class QNativeGestureEvent;
class QTabletEvent;
class QWheelEvent;
class QWidget;

namespace vintor {

// A key as a tool reads it. Ctrl is the Command key, Alt the Option key, Meta the Control key.
ToolKey inputToolKey(const QKeyEvent& event);

// A mouse event made in-process that carries a pen's pressure, which Qt's
// mouse events cannot. The canvas takes its pressure, and counts it as a
// single click, only while its input's useEventPressure is on.
class PressureMouseEvent : public QMouseEvent {
public:
    PressureMouseEvent(Type type, QPointF local, QPointF global, Qt::MouseButton button, Qt::MouseButtons buttons,
                       Qt::KeyboardModifiers modifiers, float pressure)
        : QMouseEvent(type, local, local, global, button, buttons, modifiers), pressure(pressure) {}
    const float pressure;
};

// What the input needs of its canvas and, through it, of the window. The
// window-side calls are made only while hasWindow() is true.
class CanvasInputHost {
public:
    virtual ~CanvasInputHost() = default;

    // The canvas's view now.
    virtual const ViewState& viewState() const = 0;
    // The canvas's view changes, each with its after-change steps.
    virtual void setPan(ViewPoint pan) = 0;
    virtual void setZoom(double zoom, std::optional<ViewPoint> anchor) = 0;
    virtual void fitToView() = 0;
    // The brush outline at the pointer (none hides it), and the pointer's
    // document point to the window's read-outs (none when it left).
    virtual void movePointer(std::optional<ViewPoint> view) = 0;
    virtual void showPointer(std::optional<ToolPoint> doc) = 0;
    // A right click (or a Meta click): the quick menu or the brush popover.
    virtual void rightMouseDown(QPointF local, QPointF global) = 0;

    // Guides: picks one up under a view point (true when it did), moves it,
    // puts it down; the orientation of the guide under a point (true:
    // vertical), none when there is none or guides are locked.
    virtual bool pickUpGuide(ViewPoint) { return false; }
    virtual void moveGuide(ViewPoint) {}
    virtual void endGuide(ViewPoint) {}
    virtual std::optional<bool> guideAt(ViewPoint) const { return std::nullopt; }

    // The window: without a window controller the input only pans and zooms.
    virtual bool hasWindow() const = 0;
    // The window's tool, and its brush and eraser.
    virtual Tool* windowTool() const = 0;
    virtual Tool* brushTool() const = 0;
    virtual Tool* eraserTool() const = 0;
    // The tool a pointer event goes to: the Eraser while the pen's eraser end
    // is down and the Brush is chosen, else the window's tool.
    virtual Tool* pointerTool(bool eraserTip) const {
        Tool* tool = windowTool();
        return eraserTip && tool && tool == brushTool() && eraserTool() ? eraserTool() : tool;
    }
    virtual bool hasSelection() const = 0;
    // Stops the animation player; true when it was playing.
    virtual bool stopPlayback() { return false; }

    // The window's commands the canvas's keys run.
    virtual void finishTool() = 0;
    virtual void deselect() = 0;
    virtual void clearPixels() = 0;
    virtual void setBrushOpacity(double value) = 0;
    virtual void changeBrushSize(bool bigger) = 0;
    virtual void changeBrushHardness(bool harder) = 0;
    virtual void swapColours() = 0;
    virtual void toggleQuickMask() = 0;
    virtual void defaultColours() = 0;
    // The toolbox's tools in order, to find the tools of a key.
    virtual const std::vector<ToolPtr>& toolboxTools() const = 0;
    // The tool a key chooses (toolForKey), and choosing it (selectTool).
    virtual Tool* toolForKey(const std::string& key, bool next) = 0;
    virtual void selectTool(Tool* tool) = 0;
};

class CanvasInput : public QObject {
    Q_OBJECT
public:
    // Watches the application for the pen's proximity; the canvas outlives nothing it gives here.
    CanvasInput(QWidget* canvas, CanvasInputHost& host);
    ~CanvasInput() override;

    // The canvas's Qt events. Each returns whether it took the event; an event
    // not taken goes to the canvas's base class (keys up the widget tree).
    bool mousePress(QMouseEvent* event);
    // A double click is a press with its click count.
    bool mouseDoubleClick(QMouseEvent* event);
    bool mouseMove(QMouseEvent* event);
    bool mouseRelease(QMouseEvent* event);
    void leave();
    bool tablet(QTabletEvent* event);
    bool wheel(QWheelEvent* event);
    bool nativeGesture(QNativeGestureEvent* event);
    bool keyPress(QKeyEvent* event);
    bool keyRelease(QKeyEvent* event);

    // The tool the canvas's events go to: the window's, with the eraser in the
    // brush's place while the pen's eraser end is in use. Null without a window.
    Tool* toolInUse() const;
    // The cursor to show now.
    Qt::CursorShape currentCursor() const;
    // Shows currentCursor on the canvas.
    void refreshCursor();

    // Pointer state the canvas reads.
    Tool* pressTool() const { return pressed; }
    // Called when the window finishes its tools: the press is over.
    void clearPressTool() { pressed = nullptr; }
    bool spaceDown() const { return space; }
    bool panning() const { return pan.has_value(); }
    bool guideDrag() const { return guide; }
    bool eraserTip() const { return eraser.eraserTip(); }
    // As if the pen came near with its eraser end (on) or went away (off).
    void setEraserTip(bool on) {
        if (eraser.proximity(on, on)) eraserChanged();
    }
    // The last pointer position over the canvas, in unturned view points.
    std::optional<ViewPoint> mouse() const { return pointer; }
    // Take every pointer event's own pressure, not only a pen's; a
    // PressureMouseEvent's pressure is its own.
    bool useEventPressure = false;

    // Whether the platform's move compression is held off for a press.
    static bool compressionHeldOff();

    // Keeps keyboard focus off the chrome under a window: buttons, tabs,
    // sliders and menus buttons, so Space and tool keys keep reaching the canvas.
    static void keepFocusOffChrome(QWidget* chrome);

protected:
    // The pen's proximity reaches only the application.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pan {
        ViewPoint start;
        ViewPoint pan;
    };
    // One press, drag or release as the canvas sees it, from a mouse or a pen.
    struct Pointer {
        ViewPoint local;
        QPointF global;
        double pressure = 1;
        Qt::KeyboardModifiers modifiers;
        int64_t clicks = 1;
    };

    ViewPoint viewPoint(QPointF local) const;
    PointerInfo info(const Pointer& p) const;
    void press(const Pointer& p);
    void drag(const Pointer& p);
    void release(const Pointer& p);
    void hover(const Pointer& p);
    void startPan(ViewPoint at);
    void endPan();
    void setCompression(bool on);
    void eraserChanged();
    void runKey(const CanvasKeys::KeyDecision& decision);

    QWidget* canvas;
    CanvasInputHost& host;
    std::optional<Pan> pan;
    bool guide = false;
    Tool* pressed = nullptr;
    bool space = false;
    CanvasKeys::EraserTracker eraser;
    CanvasKeys::ClickCounter clicks;
    std::optional<ViewPoint> pointer;
    // A pen press is in progress (its drags and release come as tablet events).
    bool penDown = false;
};

} // namespace vintor
