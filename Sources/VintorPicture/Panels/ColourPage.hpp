#pragma once

// The inspector's colour page: a saturation/value square for the hue being
// edited, a hue strip, a hex field and eight quick colours. It edits the
// window's foreground colour and keeps its own hue and saturation, so greys
// and black do not lose them.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;

namespace vintor {

class CanvasView;
class PictureWindowModel;

class ColourTab : public QWidget {
    Q_OBJECT
public:
    enum class Drag { none, square, hue };

    explicit ColourTab(QWidget* parent = nullptr);

    QPointer<PictureWindowModel> host;
    // The window's canvas, which takes the keyboard back after a typed colour.
    QPointer<CanvasView> canvas;
    double h = 0, s = 0, v = 0;
    QLineEdit* hex = nullptr;
    std::vector<std::pair<QRectF, uint32_t>> chips;
    Drag drag = Drag::none;
    bool setting = false;

    static const std::array<uint32_t, 8> quick;

    // Brings the page in line with the window's foreground colour.
    void showColour();
    // Applies the hex field's text; anything but three or six hex digits is dropped.
    void useHex();

    QRectF square() const;
    QRectF hueStrip() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* hash = nullptr;
    void layoutParts();
    void track(QPointF p);
    void apply();
    bool editingHex() const;
    void showHexOf(uint32_t colour);
};

} // namespace vintor
