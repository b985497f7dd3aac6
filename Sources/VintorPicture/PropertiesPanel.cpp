#include "VintorPicture/PropertiesPanel.hpp"

#include "VintorPicture/Theme.hpp"

namespace vintor {

PropertiesPanel::PropertiesPanel(QWidget* parent) : QWidget(parent) {
    Theme::fill(this, Theme::panel());
}

// Adjustment layers get their editor with the adjustments' own work.
void PropertiesPanel::refresh() {}

} // namespace vintor
