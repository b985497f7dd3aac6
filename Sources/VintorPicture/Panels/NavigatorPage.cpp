#include "VintorPicture/Panels/NavigatorPage.hpp"

#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QLabel>
#include <cmath>

namespace vintor {

NavigatorTab::NavigatorTab(QWidget* parent) : QWidget(parent) {}
double NavigatorTab::minimumLog() { return std::log2(0.01); }
void NavigatorTab::refresh() {}
void NavigatorTab::refreshSoon() {}
void NavigatorTab::viewChanged() {}
QRectF NavigatorTab::shown() const { return {}; }
QRectF NavigatorTab::thumbnailArea() const { return {}; }
void NavigatorTab::centre(QPointF) {}
void NavigatorTab::zoomMoved(double) {}
double NavigatorTab::zoomValue() const { return 0; }
QString NavigatorTab::percentText(double) { return {}; }
void NavigatorTab::paintEvent(QPaintEvent*) {}
void NavigatorTab::resizeEvent(QResizeEvent*) {}
void NavigatorTab::mousePressEvent(QMouseEvent*) {}
void NavigatorTab::mouseMoveEvent(QMouseEvent*) {}
void NavigatorTab::takeOverview() {}
void NavigatorTab::placeControls() {}

} // namespace vintor
