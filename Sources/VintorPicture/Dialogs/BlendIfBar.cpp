// Stand-in until the bar is written: it draws and edits nothing.

#include "VintorPicture/Dialogs/BlendIfBar.hpp"

#include <QVBoxLayout>

namespace vintor {

BlendIfBar::BlendIfBar(QWidget* parent) : QWidget(parent) {}
QSize BlendIfBar::sizeHint() const { return {340, 50}; }
void BlendIfBar::paintEvent(QPaintEvent*) {}
void BlendIfBar::mousePressEvent(QMouseEvent*) {}
void BlendIfBar::mouseMoveEvent(QMouseEvent*) {}
void BlendIfBar::mouseReleaseEvent(QMouseEvent*) {}

BlendIfBars addBlendIfBlock(QVBoxLayout&, const LayerPtr&, std::function<void()>) { return {}; }

} // namespace vintor
