#pragma once

// The dark theme's colours and its makers of labels and containers.

#include <QColor>
#include <QString>
#include <QStringList>
#include <string>

class QLabel;
class QTabBar;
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
// Paints the view's background in the colour.
void fill(QWidget* view, const QColor& colour);
// Colours the view's text and button titles.
void tint(QWidget* view, const QColor& colour);
// The tab bar over a side panel: the tabs share the column's width.
QTabBar* panelTabs(const QStringList& titles, QWidget* parent);
// Forces the dark look on the whole application.
void applyDark();

} // namespace vintor::Theme

namespace vintor {
// Model text as a label's text.
inline QString qtext(const std::string& s) { return QString::fromStdString(s); }
// Wraps a view in the theme's dark container, used as a window's content.
QWidget* darkContainer(QWidget* content);
// Makes the dark container of content the whole of the window.
void setDarkContent(QWidget* window, QWidget* content);
} // namespace vintor
