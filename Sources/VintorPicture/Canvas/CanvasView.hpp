#pragma once

// The picture view: draws the document through the display cache at the
// current zoom and turns pointer events into tool calls.

#include "VintorEngine/Core/Core.hpp"
#include "VintorEngine/Render/Display.hpp"

#include <QPointF>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class QPainter;

namespace vintor {

class PictureWindowController;
class Tool;
struct PointerInfo;
struct ToolOverlay;

class CanvasView : public QWidget {
    Q_OBJECT
public:
    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    PictureWindowController* host = nullptr;
    std::unique_ptr<Display> display;
    // Fit the picture when a display is made.
    bool fit = true;
    // The tool holding the mouse.
    Tool* pressTool = nullptr;
    bool eraserTip = false;
    // Last pointer position in view points.
    std::optional<QPointF> mouse;
    // Shared by all windows: selection edges hidden.
    static bool hideAnts;

    double zoom() const { return zoomValue; }
    // Zoom from 0.01 to 64 about the view's centre.
    void setZoom(double zoom);
    void newDisplay();
    void fitToView();
    void selectionChanged();
    void updateScrollers();
    // A document rectangle in view points.
    QRectF toView(const RectI& rect) const;
    QPointF toDocument(const QPointF& viewPoint) const;
    QPointF toView(const QPointF& docPoint) const;
    // The view point where document (0, 0) is drawn.
    QPointF pan() const { return origin; }
    // The document shown when there is no window controller (tests, previews).
    void setDocument(Document* document);
    void setNeedsDisplay(const QRectF& rect);
    void movePointer(const QPointF& viewPoint);
    // Shows the cursor of the tool in use.
    void refreshCursor();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Document* document() const;
    // Device pixels per point.
    double backing() const;
    // View points per document pixel.
    double scale() const { return zoomValue / backing(); }
    double snap(double v) const;
    QRectF canvasRect() const;
    RectI visibleDocRect() const;
    void setPan(const QPointF& pan);
    void zoomAbout(double zoom, const QPointF& anchor);
    void clampPan();
    void viewChanged(bool info);
    void scheduleIdle();
    // The window's tool, or the eraser in the brush's place while the pen's eraser end is in use.
    Tool* toolInUse() const;
    void drawOverlay(QPainter& painter, const ToolOverlay& overlay) const;
    PointerInfo pointerInfo(const QMouseEvent* event, int64_t clicks) const;
    void press(QMouseEvent* event, int64_t clicks);

    double zoomValue = 1;
    // The view point where document (0, 0) is drawn.
    QPointF origin;
    Document* shownDocument = nullptr;
    QTimer idle;
};

} // namespace vintor
