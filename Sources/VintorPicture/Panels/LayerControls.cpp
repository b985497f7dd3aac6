#include "VintorPicture/Panels/LayerControls.hpp"

#include "VintorPicture/Window/PictureWindowController.hpp"

namespace vintor {

LayerControls::LayerControls(QWidget* parent) : QWidget(parent) { commandBar = new QWidget(parent); }

void LayerControls::connect(PictureWindowController* controller) { host = controller; }

void LayerControls::showActive() {}

void LayerControls::setTabShown(bool shown) {
    setVisible(shown);
    commandBar->setVisible(shown);
}

void LayerControls::blendChanged() {}

bool LayerControls::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

} // namespace vintor
