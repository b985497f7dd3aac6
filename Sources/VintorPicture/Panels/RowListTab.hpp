#pragma once

// What the tabs made of a scrolling list of rows over a bar of icon buttons
// (Channels, Paths) share.

#include <QString>

#include <functional>
#include <vector>

class QLayout;
class QScrollArea;
class QToolButton;
class QWidget;

namespace vintor::RowListTab {

// A frameless scroll view over rows, as wide as the tab: no horizontal bar, no focus.
QScrollArea* scrollArea(QWidget* parent, QWidget* rows);
// An icon button of the tab's bar.
QToolButton* barButton(QWidget* parent, const QString& symbol, const QString& tip, std::function<void()> action);
// The bar's buttons at top, right-aligned, pitch apart.
void placeBar(const std::vector<QToolButton*>& bar, int width, int top, int pitch);
// Takes every row out of the list; deleted later, as a click on a row may be
// what asked for the refresh.
void clear(QLayout& list);
// A chosen row's rounded band.
void paintChosen(QWidget& row, double radius);

} // namespace vintor::RowListTab
