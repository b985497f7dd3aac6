#pragma once

// The inspector's Navigator page: the whole picture small with a red frame
// round the part the canvas shows; a click or drag centres the canvas on that
// point, and a slider on a base-2 logarithmic scale sets the zoom. Repaints
// ask for a new overview through refreshSoon, which gathers a burst into one
// refresh 0.3 s after its first request.

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;

namespace vintor {

class CanvasView;
class PictureWindowModel;
class TrackingSlider;

class NavigatorTab : public QWidget {
    Q_OBJECT
public:
    explicit NavigatorTab(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    // The canvas the page shows and moves.
    QPointer<CanvasView> canvas;
    TrackingSlider* zoom = nullptr;
    QLabel* percent = nullptr;
    std::optional<QImage> image;
    bool queued = false;

    // The slider's range in log2 of the zoom: 1% to 3200%.
    static double minimumLog();
    static constexpr double maximumLog = 5.0;
    // How long refreshSoon waits after the first request.
    static constexpr int soonMilliseconds = 300;
    // Overviews taken so far (by refresh and the delayed refresh).
    int64_t overviews = 0;

    // Takes the overview now, then viewChanged().
    void refresh();
    // The same 0.3 s after the first of a burst of requests.
    void refreshSoon();
    // Brings the slider, the percent text and the drawing in line with the canvas.
    void viewChanged();
    // The thumbnail's frame in the page; the zero rectangle with no host.
    QRectF shown() const;
    // The thumbnail area for the page's current size.
    QRectF thumbnailArea() const;
    // Centres the canvas on the picture point under p (in page coordinates).
    void centre(QPointF p);
    // The slider moved to value (log2 of the zoom).
    void zoomMoved(double value);
    // The slider's value, log2 of the zoom.
    double zoomValue() const;

    // The percent text for a zoom factor.
    static QString percentText(double zoom);
    // The canvas pan that puts the picture point under p in a thumbnail frame
    // shown (of a picture pictureWidth wide) at the canvas centre m, for a
    // canvas at zoom on a backing scale.
    static QPointF centredPan(const QRectF& shown, double pictureWidth, QPointF p, QPointF m, double zoom,
                              double backing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void takeOverview();
    // Keeps the cache's overview pixels that `image` shows alive.
    std::shared_ptr<const void> overviewPixels;
    void placeControls();
};

} // namespace vintor
