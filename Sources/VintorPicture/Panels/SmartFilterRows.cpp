#include "VintorPicture/Panels/SmartFilterRows.hpp"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

namespace vintor {

SmartFilterRow::SmartFilterRow(QWidget* parent) : QWidget(parent) {}

QMenu* SmartFilterRow::menu() { return nullptr; }

void SmartFilterRow::mouseDoubleClickEvent(QMouseEvent* event) { QWidget::mouseDoubleClickEvent(event); }

void SmartFilterRow::contextMenuEvent(QContextMenuEvent* event) { QWidget::contextMenuEvent(event); }

namespace SmartFilterRows {

int fill(QWidget*, const LayerPtr&, HostFinder) { return 0; }

void stretch(QWidget*) {}

} // namespace SmartFilterRows

} // namespace vintor
