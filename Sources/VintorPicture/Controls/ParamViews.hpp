#pragma once

// One parameter row: a name, a slider, a number field and a unit, editing one
// number of a parameter description. Values from the slider or the field are
// rounded to the description's decimals and held within its range before
// anyone hears of them; the slider reports every move, and a finished
// gesture (a release, a typed number, a key or wheel step) is reported once
// more as committed.

#include "VintorEngine/Adjust/Adjustments.hpp"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vintor {

class TrackingSlider;
class ValueField;

class ParamRow : public QWidget {
    Q_OBJECT
public:
    // Shows value as given (not clamped); sets no callback. 330 x 24 points.
    ParamRow(ParamSpec spec, double value, int labelWidth, int unitWidth, QWidget* parent = nullptr);

    const ParamSpec spec;
    QLabel* name = nullptr;
    TrackingSlider* slider = nullptr;
    ValueField* field = nullptr;
    QLabel* unit = nullptr;
    std::function<void(double)> changed;
    std::function<void()> committed;
    std::function<void()> doubleClicked;
    // The only state of the row.
    double value = 0;

    // Puts value into the slider and the field; calls nothing. (QWidget has
    // its own show.)
    void showValue();
    // The slider's action, on every move.
    void slid();
    // The field's action: a finite number is taken and committed, anything
    // else puts the present value back.
    void typed();
    // Arrow keys and the wheel on the slider or the field: the value moves by
    // units of its last decimal (0.1 for one decimal), within the range, and
    // is committed as a finished gesture.
    void stepBy(int units);

    // The value rounded to the description's decimals (halves away from
    // zero) and held within its range.
    static double rounded(const ParamSpec& spec, double value);
    // The field's text of a value: a whole number below one decimal, else
    // fixed with exactly the decimals; '.' whatever the locale.
    static std::string format(const ParamSpec& spec, double value);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A column of controls for a list of parameter descriptions and their values:
// rows for sliders and angles, check boxes, pop-ups for choices and colour
// wells, under a header wherever the group changes. The panel edits its own
// copy of the values; every control reports through set.
class ParamPanel : public QWidget {
    Q_OBJECT
public:
    // A value missing from values starts at its default. Sets no callback.
    ParamPanel(std::vector<ParamSpec> specs, std::vector<double> values, double width, QWidget* parent = nullptr);

    std::vector<double> values;
    std::function<void()> changed;
    std::function<void()> committed;
    // Keeps the action targets of the pop-ups and wells.
    std::vector<QObject*> handlers;

    // Stores value at index when the index is inside values; calls changed,
    // and committed as well when commit is set.
    void set(int64_t index, double value, bool commit);

    // The widths the rows were built with.
    int nameColumn = 112;
    int unitColumn = 44;
    // One control per description, in order: a ParamRow, a QCheckBox, or the
    // row holding a QComboBox or a ColourWell.
    std::vector<QWidget*> controls;
    // The group headers, top to bottom.
    std::vector<QLabel*> headers;

private:
    QVBoxLayout* column = nullptr;
};

} // namespace vintor
