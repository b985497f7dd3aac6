#pragma once

// The small controls most panels and dialogs are built from: a slider row with
// its value text, a segmented choice, a check box and a text button. Each takes
// a closure instead of a signal connection, so a caller builds a control and its
// behaviour in one expression.

#include <QImage>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPushButton;

namespace vintor {

class Bitmap32;

// A slider over positions 0...1 that also says when the user lets go of the
// knob (so a drag can become one undo step) and when it is double-clicked.
class TrackingSlider : public QSlider {
    Q_OBJECT
public:
    // Integer steps of the position 0...1.
    static constexpr int steps = 10000;
    explicit TrackingSlider(QWidget* parent = nullptr);

    double position() const;
    // Pinned to 0...1; sends no action.
    void setPosition(double position);

    std::function<void()> released;
    std::function<void()> doubleClicked;
    // Called with the new position while the user moves the knob.
    std::function<void(double)> moved;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed = false;
};

// A labelled row: name, slider, and the value as text. The slider's position
// maps to min...max on a linear or logarithmic scale.
class SliderField : public QWidget {
    Q_OBJECT
public:
    // labelWidth below 0 keeps the label's natural width. Shows value; never
    // calls changed.
    SliderField(const QString& label, double value, double min, double max, bool log, int width, int labelWidth,
                std::function<QString(double)> format, QWidget* parent = nullptr);

    QLabel* label = nullptr;
    TrackingSlider* slider = nullptr;
    QLabel* value = nullptr;
    std::function<QString(double)> format;
    // Called with each value the user moves the slider to.
    std::function<void(double)> changed;
    std::function<double(double)> toValue;
    std::function<double(double)> fromValue;

    // The value the slider's position stands for.
    double current() const { return toValue(slider->position()); }
    // Shows a value changed by other means, without calling changed.
    void show(double v);
    // The slider's action.
    void moved();

    // The pure scales, also used by callers that store positions.
    static std::function<double(double)> toValueScale(double min, double max, bool log);
    static std::function<double(double)> fromValueScale(double min, double max, bool log);
};

// A segmented choice: one checkable button per title, exactly one selected.
class ChoiceControl : public QWidget {
    Q_OBJECT
public:
    ChoiceControl(const std::vector<QString>& titles, int selected, std::function<void(int)> changed,
                  QWidget* parent = nullptr);
    int selected() const;
    // Sends no change.
    void setSelected(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return int(buttons.size()); }
    // As if the user clicked segment index.
    void choose(int index);

    std::function<void(int)> changed;

private:
    QButtonGroup* group = nullptr;
    std::vector<QAbstractButton*> buttons;
};

ChoiceControl* choice(const std::vector<QString>& titles, int selected, std::function<void(int)> changed);
// The closure gets the new state after the click has toggled it.
QCheckBox* check(const QString& title, bool on, std::function<void(bool)> changed);
// An empty tip shows none.
QPushButton* textButton(const QString& title, const QString& tip, std::function<void()> action);

// The bitmap's pixels as an image of its own (a copy), with its straight alpha
// or, when opaque, with the alpha ignored. A null image when there are no pixels.
QImage imageOf(const Bitmap32& bitmap, bool opaque);

} // namespace vintor
