#pragma once

// The strip above the layer table that edits the layers panel's filter: a
// funnel, the criterion popup, the chosen criterion's controls and the switch.
// Every change applies at once and switches the filter on.
//
// For the panel: make one bar, keep it (the filter lives in bar->filter), set
// onChange to the panel's reload and onLeaveField to giving the canvas the
// keyboard; place the bar at (8, 32, W - 16, 24) and hide it outside the
// Layers tab; call layoutFilter() after placing it (a shown bar also lays
// itself out when resized). reload reads
// bar->filter.rows(doc) and bar->filter.inEffect().

#include "VintorPicture/Shared/Commands/LayersFilter.hpp"

#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <functional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QToolButton;

namespace vintor {

class LayersFilterBar;

// The name criterion's field: filters while the user types; Escape empties it,
// and Escape and Return hand the keyboard back to the canvas.
class FilterNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit FilterNameField(LayersFilterBar* bar);
    QPointer<LayersFilterBar> bar;

    void textDidChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class LayersFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit LayersFilterBar(QWidget* parent = nullptr);

    // The filter being edited; it outlives the controls that show it.
    LayersFilter filter;
    // After every change of the filter (the panel reloads its rows).
    std::function<void()> onChange;
    // Escape or Return in the name field (the panel focuses the canvas).
    std::function<void()> onLeaveField;

    QLabel* funnel = nullptr;
    QComboBox* filterByPopup = nullptr;
    // Holds the chosen criterion's controls.
    QWidget* filterControls = nullptr;
    QToolButton* filterSwitch = nullptr;

    // Places the controls for the bar's width.
    void layoutFilter();
    // Replaces the criterion controls with those of filter.by.
    void filterControlsBuild();
    // Kinds and name cleared, by Kind, switched off; effect, mode and
    // attribute kept. Reloads.
    void clearFilter();
    // Switches the filter off, as its switch does, keeping its criterion. Reloads.
    void switchOff();
    // After a control stored its value: switches the filter on, then reloads.
    void apply();
    // The criterion controls now shown, left to right.
    QList<QWidget*> criterionControls() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QHBoxLayout* controlsLayout = nullptr;
    QComboBox* popup(const std::vector<QString>& titles, int64_t chosen, std::function<void(int64_t)> chose);
};

} // namespace vintor
