#pragma once

// The dark theme's colours and its makers of labels and containers.

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace vintor::Theme {

QColor bg();
QColor panel();
QColor text();
QColor dim();
QColor blue();
// The area round the picture ("Dark" backdrop).
QColor pasteboard();
// One-point rules and separators.
QColor line();
// Messages reported as good.
QColor green();

QLabel* label(const QString& text, double size, const QColor& colour);
// Forces the dark look on the whole application.
void applyDark();

} // namespace vintor::Theme

namespace vintor {
// Wraps a view in the theme's dark container, used as a window's content.
QWidget* darkContainer(QWidget* content);
} // namespace vintor
