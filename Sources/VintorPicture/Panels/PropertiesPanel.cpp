#include "VintorPicture/Panels/PropertiesPanel.hpp"

#include "VintorPicture/Controls/Theme.hpp"

namespace vintor {

PropertiesPanel::PropertiesPanel(QWidget* parent) : QWidget(parent) {
    Theme::fill(this, Theme::panel());
}

// Adjustment layers get their editor with the adjustments' own work.
void PropertiesPanel::refresh() {}

} // namespace vintor
