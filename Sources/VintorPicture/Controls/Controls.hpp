#pragma once

// The small controls most panels and dialogs are built from: a slider row with
// its value text, a segmented choice, a check box and a text button. Each takes
// a closure instead of a signal connection, so a caller builds a control and its
// behaviour in one expression.

#include "VintorPicture/Shared/Commands/CommandIds.hpp"

#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSlider>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QWheelEvent;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace vintor {

class Bitmap32;

// Shows a popup window below the anchor, centred under it and kept on its
// screen; without an anchor, centred on its parent's window.
void showPopupUnder(QWidget& popup, QWidget* anchor);

// Calls a closure when its control acts. A handler is a child of its control,
// so it lives exactly as long as the control does; a control keeps at most one.
class PopupHandler : public QObject {
    Q_OBJECT
public:
    explicit PopupHandler(std::function<void()> f);
    std::function<void()> f;
    // The control's action; calls f.
    void fire();

    // The object name under which a control keeps its handler.
    static constexpr const char* key = "vintor.popupHandler";
    // Makes a handler for control, replacing the one it had. Never calls f.
    static PopupHandler* attach(QObject* control, std::function<void()> f);
    // The control's handler, if any.
    static PopupHandler* of(const QObject* control);
};

// A slider over positions 0...1 that also says when the user lets go of the
// knob (so a drag can become one undo step) and when it is double-clicked.
// Shift held while dragging moves the knob at a tenth of the pointer's speed.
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
    // Called with the units to step by for an arrow key or a notch of the
    // wheel (1 or -1, ten times that with Shift or for Page Up and Page
    // Down), so the holder steps its value by one unit of what it shows
    // rather than by one position. Unset, the slider moves by its positions.
    std::function<void(int units)> step;

    // Pixels the knob travels from one end to the other.
    double travel() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    bool pressed = false;
    // Once Shift is pressed in a drag the drag is ours: the knob moves from
    // where it stood when Shift last changed, by the pointer's way since
    // then, slowed tenfold while Shift is held.
    bool ownDrag = false;
    bool fine = false;
    double anchorX = 0;
    // Where the pointer was at the last press or move.
    double lastX = 0;
    int anchorPosition = 0;
    // Wheel turn not yet a whole notch (a trackpad's small deltas).
    int wheelRest = 0;
};

// The number field beside a slider, drawn as a framed box with the number
// at its right, the same in every row. It shows the value's text; a click
// lets the user type: Return hands the text to entered, Escape puts the
// shown text back, and leaving the field with an edited text counts as
// Return. Up and Down (and the wheel) step by one unit, ten with Shift.
// Return and Escape give the keyboard back to the view that had it.
class ValueField : public QLineEdit {
    Q_OBJECT
public:
    explicit ValueField(QWidget* parent = nullptr);
    // Shows the value's text; Escape and an unreadable entry come back to it.
    void showText(const QString& text);
    QString shownText() const { return shown; }

    std::function<void(const QString& typed)> entered;
    std::function<void(int units)> step;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void giveKeysBack();
    QString shown;
    // The view that had the keyboard before this field took it.
    QPointer<QWidget> returnTo;
    bool handing = false;
    int wheelRest = 0;
};

// How a field's text stands for its value, read from the field's format:
// the number shown is offset + scale * value ("46%" for 0.46), it moves in
// steps of its last shown decimal, and a unit word may follow it.
struct ShownNumber {
    double scale = 1;
    double offset = 0;
    double step = 1;
    QString suffix;

    static ShownNumber of(const std::function<QString(double)>& format, double min, double max);
    // The number a text shows: "46%" gives 46; none for text without one.
    static std::optional<double> leading(const QString& text);
    // A typed number, with or without the suffix; none for anything else.
    std::optional<double> read(const QString& typed) const;
    double value(double number) const { return (number - offset) / scale; }
};

// Titles of the compact mode's drop button.
inline constexpr const char* dropTitle = "\u25BE";
inline constexpr const char* dropTip = "Show the slider";

// A labelled row: name, slider, and the value as a field that takes typing.
// The slider's position maps to min...max on a linear or logarithmic scale.
// Every value the field can show is reachable: arrow keys and the wheel step
// by one unit of the shown number, and a typed number is taken as it is.
// A step or a typed number is a finished gesture: changed, then the slider's
// released, as a drag would end.
class SliderField : public QWidget {
    Q_OBJECT
public:
    // labelWidth below 0 keeps the label's natural width. Shows value; never
    // calls changed.
    SliderField(const QString& label, double value, double min, double max, bool log, int width, int labelWidth,
                std::function<QString(double)> format, QWidget* parent = nullptr);

    QLabel* label = nullptr;
    TrackingSlider* slider = nullptr;
    ValueField* value = nullptr;
    std::function<QString(double)> format;
    // Called with each value the user moves the slider to.
    std::function<void(double)> changed;
    std::function<double(double)> toValue;
    std::function<double(double)> fromValue;
    // How the field's text reads; from format, min and max.
    const ShownNumber shown;
    const double min;
    const double max;

    // The value as last set or moved to, within min...max. The slider's
    // positions cannot name every value of a wide or logarithmic range, so
    // the field keeps the value itself.
    double current() const { return held; }
    // Shows a value changed by other means, without calling changed. Callable
    // by name, for holders that keep the field as a plain QObject.
    Q_INVOKABLE void show(double v);
    // The slider's action.
    void moved();
    // Steps the shown number by units of its own step, held within
    // min...max, as a finished gesture.
    void stepBy(int units);
    // The field's action: a number (with or without the unit word) is
    // rounded to the shown step, held within min...max and taken as a
    // finished gesture; anything else puts the shown value back.
    void typed(const QString& text);

    // As a dialog's number row: the slider and the number box on the Tab
    // chain, the slider stepping by one unit for each arrow key. Elsewhere
    // neither takes the keyboard, which stays with the canvas.
    void asDialogRow();

    // True folds the slider into a small drop button that opens it in a
    // popup; false unfolds it. Setting the state it has changes nothing.
    void setCompact(bool compact);
    bool isCompact() const { return slider->isHidden(); }
    // The drop button's action: a wider slider in a popup under the value.
    void openSlider();
    // The popup slider's action: drives the field like its own slider.
    void wideMoved();

    // Made on first folding.
    QToolButton* drop = nullptr;
    // The popup last opened by the drop button and its slider; empty once
    // the popup has closed.
    QPointer<QFrame> popup;
    QPointer<TrackingSlider> wide;

    // The pure scales, also used by callers that store positions.
    static std::function<double(double)> toValueScale(double min, double max, bool log);
    static std::function<double(double)> fromValueScale(double min, double max, bool log);

private:
    // Takes v as the user's, as a drag that ended there would.
    void take(double v);
    double held = 0;
};

// A segmented choice: one checkable button per title, at most one selected
// (none when made or set with an index that names no segment).
class ChoiceControl : public QWidget {
    Q_OBJECT
public:
    ChoiceControl(const std::vector<QString>& titles, int selected, std::function<void(int)> changed,
                  QWidget* parent = nullptr);
    // -1 when no segment is selected.
    int selected() const;
    // Sends no change; an index out of range selects none.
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

// A labelled row: the title at labelWidth (12 points, the text colour), then
// the control, 6 points apart.
QWidget* labelledRow(const QString& title, QWidget* control, int labelWidth);

// A title shown on a button as written: Qt reads "&" as a shortcut mark.
QString buttonTitle(const QString& title);

ChoiceControl* choice(const std::vector<QString>& titles, int selected, std::function<void(int)> changed);
// The closure gets the new state after the click has toggled it.
QCheckBox* check(const QString& title, bool on, std::function<void(bool)> changed);
// An empty tip shows none.
QPushButton* textButton(const QString& title, const QString& tip, std::function<void()> action);

// A whole-number field: empty below 1, 12 points, 64 wide. changed gets the
// number after every edit and on Return, then enter runs. Return and Escape
// give the keyboard back to the canvas.
class IntBox : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int64_t largest = 300'000;

    IntBox(int64_t value, const QString& tip, QWidget* parent = nullptr);
    // The text, trimmed, as a decimal whole number with an optional sign; 0
    // when it is no such number or lies outside 1...largest.
    int64_t number() const;

    std::function<void(int64_t)> changed;
    std::function<void()> enter;
    QPointer<QWidget> canvas;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void giveKeysBack();
};

// A colour well: shows an opaque colour; a click asks for another, and the
// chosen colour reaches changed with its alpha forced to 255.
class ColourWell : public QPushButton {
    Q_OBJECT
public:
    ColourWell(uint32_t colour, const QString& tip, std::function<void(uint32_t)> changed, int width = 30,
               QWidget* parent = nullptr);
    uint32_t colour() const { return shown; }
    // Sends nothing.
    void setColour(uint32_t colour);
    // The well's action: asks for a colour and passes on the one chosen.
    void choose();

    std::function<void(uint32_t)> changed;
    // A well that keeps the colour's alpha: drawn over a checkerboard, it asks
    // with the alpha channel offered. Otherwise colours are made opaque.
    bool keepsAlpha = false;
    // How a well asks for a colour, without and with the alpha channel
    // offered; an invalid colour means cancelled. Tests prepare their own
    // through UIAnswers; unprepared, the platform's colour dialog asks.
    struct Ask {
        using Hand = std::function<QColor(const QColor& current, QWidget* parent)>;
    };
    struct AskAlpha {
        using Hand = std::function<QColor(const QColor& current, QWidget* parent)>;
    };

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    uint32_t shown = 0xFF000000;
};

// Refills a blend-mode popup: optionally "Pass Through" and a separator, then
// the modes in menu order with separators between groups. Each item's data is
// its tag: the mode's raw value, -1 for a separator.
void fillBlendMenu(QComboBox* popup, bool includePassThrough);
// The tag of the current item (-1 for none or a separator).
int selectedTag(const QComboBox* popup);
// Selects the item with the tag; false, changing nothing, when none has it.
bool selectTag(QComboBox* popup, int tag);
// Adds one plain item per title, repeats included, so item indices match the
// caller's list (a user preset may share a built-in one's name). Null: nothing.
void addAllowingRepeats(QComboBox* popup, const std::vector<QString>& titles);

// The bitmap's pixels as an image of its own (a copy), with its straight alpha
// or, when opaque, with the alpha ignored. A null image when there are no pixels.
QImage imageOf(const Bitmap32& bitmap, bool opaque);

// Keeps the widget's tool tip naming the command's key in effect
// (Shortcuts::tip), worked out each time the tip shows.
void keepCommandTip(QWidget* widget, std::string text, CommandId id, std::string gap = " ");
// The widget property keepCommandTip leaves the tip's text in, without the key.
inline constexpr const char* plainTipProperty = "plainTip";

} // namespace vintor
