#pragma once

// The rulers along the top and down the left of the canvas: document
// coordinates at a spacing that suits the zoom, following the view's
// rotation, the pointer's place, and the place a new guide is dragged from.
//
// A ruler draws from the last view the canvas gave it (update(view, mouse));
// until it has been given one it reads the window's canvas itself.

#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Shared/View/ViewAids.hpp"
#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor {

class CanvasView;
class PictureWindowModel;

// What a ruler asks of the canvas and window while a guide is dragged out of
// it. A ruler with a host and no hooks of its own uses the window's.
struct RulerGuideHooks {
    // The document the new guide goes into; null when there is none.
    std::function<Document*()> document;
    // A document coordinate (an x for a vertical guide) pulled onto a snap
    // target, guides not counted; none when nothing is near. Without it the
    // ruler snaps through the view aids with the current settings.
    std::function<std::optional<double>(double v, bool vertical)> snap;
    // The guide being dragged, for the canvas to draw; none once released.
    std::function<void(const std::optional<Guide>&)> preview;
    // The pointer moved during the drag, in unturned view points.
    std::function<void(ViewPoint view)> pointerMoved;
    // Commits one undo step under the title.
    std::function<void(const std::string&)> commit;
    // Says why no guide was made.
    std::function<void(const std::string&)> refused;
};

// One label as the ruler draws it.
struct RulerLabel {
    // Top ruler: the text's top-left corner. Left ruler: the point the text,
    // reading upward, has its top-left corner at.
    QPointF origin;
    QString text;

    bool operator==(const RulerLabel&) const = default;
};

// Everything a ruler draws for one view, in its own coordinates.
struct RulerDrawing {
    bool countsY = false;
    std::vector<RulerMark> marks;
    std::vector<RulerLabel> labels;
    // Ticks from across..edge at mark positions; the edge is the side next
    // to the canvas.
    double bigTickFrom = 0;
    double minorTickFrom = 0;
    double edge = 0;
    // The pointer's line along the ruler, none when the pointer is away.
    std::optional<double> pointerAt;
};

class RulerView : public QWidget {
    Q_OBJECT
public:
    explicit RulerView(bool vertical, QWidget* parent = nullptr);

    // True for the left ruler.
    const bool vertical;
    PictureWindowModel* host = nullptr;
    // The window's canvas, whose view and pointer the ruler shows; set with host.
    QPointer<CanvasView> windowCanvas;
    // Whether the ruler shows document y values; set at every redraw.
    bool countsY = false;
    // The canvas the ruler lies along; the host's canvas when unset.
    QPointer<QWidget> canvas;
    RulerGuideHooks hooks;

    // Draws this view from now on, with the pointer in unturned view points
    // (none when it is away), and redraws.
    void update(const ViewState& view, std::optional<ViewPoint> mouse);
    using QWidget::update;

    // What the ruler would draw now; nothing to draw without a view.
    std::optional<RulerDrawing> drawing();
    // The view the ruler draws: the one given, else the host's canvas's.
    std::optional<ViewState> currentView() const;
    // The guide being dragged out of this ruler.
    const std::optional<Guide>& dragged() const { return preview; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* canvasWidget() const;
    // The canvas's origin along the ruler, in the ruler's coordinates.
    double canvasOffset() const;
    // A point of the ruler in the canvas's unturned view space.
    ViewPoint canvasPoint(const QPointF& rulerPoint, const ViewState& view) const;
    std::optional<ViewPoint> currentMouse() const;
    RulerGuideHooks activeHooks() const;

    std::optional<ViewState> givenView;
    std::optional<ViewPoint> givenMouse;
    std::optional<Guide> preview;
};

// The square where the rulers meet.
class RulerCorner : public QWidget {
    Q_OBJECT
public:
    explicit RulerCorner(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vintor
