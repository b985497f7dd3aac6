#pragma once

// The drawing views of the tone editors: a 256-bin histogram as a filled
// silhouette, and a tone curve edited by its control points over a faint
// histogram. Both have top-down coordinates and no size of their own.

#include "VintorEngine/Adjust/Adjustments.hpp"

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vintor {

// Composite, red, green and blue as the tone views draw them.
const std::vector<QColor>& channelColours();

class HistogramView : public QWidget {
    Q_OBJECT
public:
    explicit HistogramView(QWidget* parent = nullptr);
    // Counts of levels 0-255; none draws only the background.
    std::optional<std::vector<int64_t>> histogram;
    QColor fill = Qt::white;

    // The divisor of a bin's count: 1.15 times the 7th highest count (1 when
    // that is below 2), so the six tallest spikes may be cut at the top.
    static double scale(const std::vector<int64_t>& counts);

protected:
    void paintEvent(QPaintEvent* event) override;
};

class CurveEditorView : public QWidget {
    Q_OBJECT
public:
    explicit CurveEditorView(QWidget* parent = nullptr);
    // Flat x, y pairs in levels 0-255 (x input, y output), ascending x.
    std::vector<double> points = Adjustments::straightCurve();
    std::optional<std::vector<int64_t>> histogram;
    QColor stroke = Qt::white;
    // The pair being dragged (pair index); -1 for none.
    int64_t grabbed = -1;
    std::function<void()> changed;
    std::function<void()> committed;

    // Stores them, lets go of any point and redraws; calls nothing.
    void show(std::vector<double> points, std::optional<std::vector<int64_t>> histogram, QColor stroke);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace vintor
