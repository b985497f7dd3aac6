#include "VintorPicture/Controls/ToneViews.hpp"

#include <QMouseEvent>
#include <QPaintEvent>

namespace vintor {

const std::vector<QColor>& channelColours() {
    static const std::vector<QColor> colours = {Qt::white, Qt::red, Qt::green, Qt::blue};
    return colours;
}

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {}
double HistogramView::scale(const std::vector<int64_t>&) { return 1; }
void HistogramView::paintEvent(QPaintEvent*) {}

CurveEditorView::CurveEditorView(QWidget* parent) : QWidget(parent) {}

void CurveEditorView::show(std::vector<double> shown, std::optional<std::vector<int64_t>> counts, QColor colour) {
    points = std::move(shown);
    histogram = std::move(counts);
    stroke = colour;
    grabbed = -1;
    update();
}

void CurveEditorView::paintEvent(QPaintEvent*) {}
void CurveEditorView::mousePressEvent(QMouseEvent*) {}
void CurveEditorView::mouseMoveEvent(QMouseEvent*) {}
void CurveEditorView::mouseReleaseEvent(QMouseEvent*) {}

} // namespace vintor
