#include "VintorPicture/Panels/LayersFilterBar.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace vintor {

FilterNameField::FilterNameField(LayersFilterBar* bar) : bar(bar) {}

void FilterNameField::textDidChange() {}

void FilterNameField::keyPressEvent(QKeyEvent* event) { QLineEdit::keyPressEvent(event); }

LayersFilterBar::LayersFilterBar(QWidget* parent) : QWidget(parent) {}

void LayersFilterBar::layoutFilter() {}
void LayersFilterBar::filterControlsBuild() {}
void LayersFilterBar::clearFilter() {}
void LayersFilterBar::apply() {}
QList<QWidget*> LayersFilterBar::criterionControls() const { return {}; }
void LayersFilterBar::resizeEvent(QResizeEvent* event) { QWidget::resizeEvent(event); }
QComboBox* LayersFilterBar::popup(const std::vector<QString>&, int64_t, std::function<void(int64_t)>) { return nullptr; }

} // namespace vintor
