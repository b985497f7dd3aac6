#pragma once

// The develop window's own views: the preview with its full-size detail patch,
// before/after divider and mode tags; the red, green and blue histogram; the
// tone-curve graph; and the thin colour strip under a slider's track. They keep
// nothing of the develop session: the preview asks its owner for what to draw
// and hands it every press, drag, wheel step and pinch; the others are given
// their data.

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QPainter;
class QWheelEvent;

namespace vintor {

class DevelopView : public QWidget {
    Q_OBJECT
public:
    // What the preview draws, read from the session by its owner.
    struct Scene {
        // The picture's rectangle in view points, where the proxy image goes.
        QRectF frame;
        QImage base;
        // The full-size patch of the part in view and its rectangle.
        QImage detail;
        std::optional<QRectF> detailFrame;
        double z = 1;           // device pixels per picture pixel
        double proxyScale = 1;  // proxy width over picture width
        double ox = 0;          // the picture's left edge in view points
        double sourceWidth = 0; // picture pixels
        double backing = 1;     // device pixels per point
        int mode = 0;           // 0 After, 1 Before / After, 2 Before
        bool picking = false;
    };

    // The window the preview belongs to. The view holds it weakly through the
    // object given with it.
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual Scene scene() const = 0;
        virtual void mouseDown(QPointF point, int clicks) = 0;
        virtual void dragged(QPointF point) = 0;
        virtual void scrolled(const QWheelEvent& event, QPointF point) = 0;
        // A pinch by magnification about the point: the zoom times (1 + magnification).
        virtual void pinched(double magnification, QPointF point) = 0;
        // A pan is under way (the owner's drag start is set).
        virtual bool panning() const = 0;
        // The pan ends: the drag start is let go and the part now in view rendered in full.
        virtual void panEnded() = 0;
        // The view's size changed: the picture is placed again and its detail asked for.
        virtual void resized() = 0;
    };

    explicit DevelopView(QWidget* parent = nullptr);

    // Drawn inside corners of 8 points with a one-point rule round it, as the
    // window shows it; the corners show Theme::bg().
    bool rounded = false;

    // lifetime is the owner's object; once it is gone the view has no owner.
    void setOwner(Owner* owner, QObject* lifetime);
    Owner* owner() const;

    // The cursor for the moment: a crosshair while picking, the closed hand
    // during a pan, the arrow otherwise and without an owner.
    void updateCursor();

    // One mode tag, at the top left or the top right.
    void tag(QPainter& painter, const QString& text, bool right) const;
    // The divider's left edge for a scene: the middle of the picture, to the whole point.
    static double dividerX(const Scene& scene);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Everything over the backdrop: checkerboard, picture, detail, divider, tags.
    void drawScene(QPainter& painter);
    // A left press of `clicks` clicks: takes the focus and hands the point to the owner.
    void leftDown(QMouseEvent* event, int clicks);
    Owner* owner_ = nullptr;
    QPointer<QObject> lifetime;
};

// The histogram at the top of the panel column: three channels of 256 counts,
// drawn over each other half see-through.
class DevelopHistogramView : public QWidget {
    Q_OBJECT
public:
    explicit DevelopHistogramView(QWidget* parent = nullptr);
    // Red, green and blue counts; empty at start.
    std::vector<std::vector<int64_t>> hist;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The tone-curve graph of the Tone Curve panel: a grid of quarters, the
// diagonal, and the curve through its points (0...1 on both axes, up is 1).
class DevelopCurveView : public QWidget {
    Q_OBJECT
public:
    explicit DevelopCurveView(QWidget* parent = nullptr);
    std::vector<QPointF> points;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A thin strip of colours (0xAARRGGBB, drawn opaque) under a slider's track.
// It never takes a click: presses and drags reach the slider beneath.
class GradientBar : public QWidget {
    Q_OBJECT
public:
    explicit GradientBar(std::vector<uint32_t> colours, QWidget* parent = nullptr);
    const std::vector<uint32_t> colours;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vintor
