#include "VintorPicture/PropertiesPanel.hpp"

#include "VintorPicture/Theme.hpp"

namespace vintor {

PropertiesPanel::PropertiesPanel(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Theme::panel());
    setPalette(palette);
}

// Adjustment layers get their editor with the adjustments' own work.
void PropertiesPanel::refresh() {}

} // namespace vintor
