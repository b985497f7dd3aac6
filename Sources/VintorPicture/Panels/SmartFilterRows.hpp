#pragma once

// The views of the smart-filter lines under a smart object's row: an eye and
// the words per line; double-clicking a filter line edits it, its context
// menu edits or deletes it.
//
// For the rows: LayerCell::showFilters(layer) calls
// SmartFilterRows::fill(filtersBox, layer, panelHost) and shows filtersBox
// only when it returns more than 0; the box sits at (48 + 14 d, 40) and each
// line is stretched to its width (SmartFilterRows::stretch on layout).

#include "VintorEngine/Model/Layers.hpp"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;

namespace vintor {

class PictureWindowModel;

class SmartFilterRow : public QWidget {
    Q_OBJECT
public:
    explicit SmartFilterRow(QWidget* parent = nullptr);

    // Run on a double click; none for the head line.
    std::function<void()> edit;
    // The context menu, in order.
    std::vector<std::pair<std::string, std::function<void()>>> items;
    QPointer<QLabel> words;
    QToolButton* eye = nullptr;

    // The context menu for the items; null when there are none.
    QMenu* menu();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

namespace SmartFilterRows {

// Finds the window controller when a line acts; null: the line does nothing.
using HostFinder = std::function<PictureWindowModel*()>;

// Replaces the box's lines with those of the layer, one 20-point line each
// from the top; gives the number of lines.
int fill(QWidget* box, const LayerPtr& layer, HostFinder host);
// Stretches every line of the box to the box's width.
void stretch(QWidget* box);

} // namespace SmartFilterRows

} // namespace vintor
