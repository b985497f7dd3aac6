/*
 * Builds the program's small Qt controls and turns clicks, drags, typing and wheel turns into
 * callbacks, while setters such as setPosition, setSelected and setColour call none. SliderField
 * joins a slider and a number box: it holds the value, converts between slider position, value and
 * shown number, and reports through changed and the slider's released. Click actions of the made
 * controls sit in a PopupHandler child that lives and dies with its control. A callback may delete
 * the control that runs it, so several places copy the function or keep a QPointer first, and hand
 * the keyboard back before the call.
 */
#include "VintorPicture/Controls/Controls.hpp"

#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorEngine/Pixels/Blend.hpp"
#include "VintorPicture/Controls/Theme.hpp"
#include "VintorPicture/Shared/Commands/NumberEntry.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace vintor {

// The row is returned without a parent and belongs to whoever puts it in a layout. The stretch
// takes the spare width, so the control is not pulled wide.
QWidget* labelledRow(const QString& title, QWidget* control, int labelWidth) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    QLabel* label = Theme::label(title, 12, Theme::text());
    label->setFixedWidth(labelWidth);
    line->addWidget(label);
    line->addWidget(control);
    line->addStretch(1);
    return row;
}

// Qt reads a single & in a button's text as the mark of a shortcut letter. "Cut & Paste" becomes
// "Cut && Paste" and shows one &.
QString buttonTitle(const QString& title) {
    QString plain = title;
    return plain.replace('&', "&&");
}

// PopupHandler

PopupHandler::PopupHandler(std::function<void()> f) : f(std::move(f)) { setObjectName(key); }

void PopupHandler::fire() {
    if (f) f();
}

// A control has at most one handler, since of finds it by name. Connections to the old handler end
// with it, so a caller has to connect to the one returned here. Deleting null on the first attach
// does nothing.
PopupHandler* PopupHandler::attach(QObject* control, std::function<void()> f) {
    // The old handler goes at once, so its captures are released with it.
    delete of(control);
    auto* handler = new PopupHandler(std::move(f));
    handler->setParent(control);
    return handler;
}

// Direct children only, so a handler on a control nested inside is not taken for this control's
// own.
PopupHandler* PopupHandler::of(const QObject* control) {
    return control ? control->findChild<PopupHandler*>(key, Qt::FindDirectChildrenOnly) : nullptr;
}

// TrackingSlider

namespace {

// One notch of a mouse wheel in Qt's eighths of a degree.
constexpr int wheelNotch = 120;

// The units an arrow or page key steps by; 0 for other keys.
int unitsOfKey(const QKeyEvent& event) {
    // Shift speeds up the arrows alone. The page keys step by 10 with or without it.
    const int fast = event.modifiers() & Qt::ShiftModifier ? 10 : 1;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Right: return fast;
    case Qt::Key_Down:
    case Qt::Key_Left: return -fast;
    case Qt::Key_PageUp: return 10;
    case Qt::Key_PageDown: return -10;
    default: return 0;
    }
}

// Whole notches of a wheel turn, keeping the rest for the next turn; the
// larger axis counts, as some systems turn a Shift-wheel sideways.
int wheelNotches(const QWheelEvent& event, int& rest) {
    const QPoint delta = event.angleDelta();
    int turn = std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : delta.x();
    // Undoes the system's reversed scrolling, so turning the wheel the same way changes the value
    // the same way.
    if (event.inverted()) turn = -turn;
    rest += turn;
    // A fine wheel sending 50 three times gives 0, 0 and then 1 notch with 30 left over. Division
    // rounds towards zero, so turning back behaves alike: -150 gives -1 and leaves -30.
    const int notches = rest / wheelNotch;
    rest -= notches * wheelNotch;
    return notches;
}

} // namespace

TrackingSlider::TrackingSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setRange(0, steps);
    // A click on the slider leaves the keyboard where it was. asDialogRow changes this for
    // dialogs.
    setFocusPolicy(Qt::NoFocus);
    setTracking(true);
    connect(this, &QSlider::valueChanged, this, [this](int) {
        // Only the user's moves are actions; setPosition blocks signals.
        if (moved) moved(position());
    });
}

double TrackingSlider::position() const { return double(value()) / steps; }

void TrackingSlider::setPosition(double position) {
    // Written this way round so that NaN, which fails every comparison, becomes 0 as well.
    if (!(position >= 0)) position = 0;
    if (position > 1) position = 1;
    // QSlider repaints through a virtual call and not a signal, so the handle still moves on the
    // screen.
    QSignalBlocker block(this);
    setValue(int(std::lround(position * steps)));
}

// The pixels the handle can move: a groove of 180 with a handle of 20 gives 160. At least 1,
// because mouseMoveEvent divides by it.
double TrackingSlider::travel() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    return std::max(1, groove.width() - handle.width());
}

void TrackingSlider::mousePressEvent(QMouseEvent* event) {
    pressed = true;
    ownDrag = false;
    // Kept up to date by each move as well, so a drag that turns fine later can start from the
    // last point seen.
    lastX = event->position().x();
    QSlider::mousePressEvent(event);
}

void TrackingSlider::mouseMoveEvent(QMouseEvent* event) {
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const double x = event->position().x();
    // QSlider runs the drag until Shift is first held. After that this method keeps it up to the
    // release, Shift or not, since QSlider would place the handle by the pointer and make it jump.
    if (!pressed || !(event->buttons() & Qt::LeftButton) || (!shift && !ownDrag)) {
        lastX = x;
        QSlider::mouseMoveEvent(event);
        return;
    }
    if (!ownDrag || fine != shift) {
        // The way since the last event is already at the new speed.
        ownDrag = true;
        fine = shift;
        // Each change of speed starts a new anchor at the handle's present place, so the handle
        // goes on from where it is.
        anchorX = lastX;
        anchorPosition = sliderPosition();
        setSliderDown(true);
    }
    lastX = x;
    // With a travel of 160, a pixel moves 1/160 of the range, or 1/1600 with Shift. Counting from
    // the anchor, not from the last event, keeps rounding from adding up.
    const double perPixel = steps / travel() * (fine ? 0.1 : 1.0);
    const double wanted = anchorPosition + (x - anchorX) * perPixel;
    // Tracking is on, so this changes the value at once and moved is called as in an ordinary
    // drag.
    setSliderPosition(int(std::lround(std::clamp(wanted, 0.0, double(steps)))));
    event->accept();
}

void TrackingSlider::mouseDoubleClickEvent(QMouseEvent* event) {
    if (doubleClicked) {
        // Qt sends one more release after the double click. With pressed cleared it does not call
        // released.
        pressed = false;
        doubleClicked();
        event->accept();
        return;
    }
    // Without a handler QWidget's default treats the second click as another press, so a drag can
    // start from it.
    QSlider::mouseDoubleClickEvent(event);
}

void TrackingSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (ownDrag) {
        ownDrag = false;
        setSliderDown(false);
    }
    // pressed is cleared first and released runs last, as nothing of the slider is used after the
    // callback.
    if (pressed) {
        pressed = false;
        if (released) released();
    }
}

void TrackingSlider::keyPressEvent(QKeyEvent* event) {
    // Without a step callback the keys keep QSlider's own meaning.
    const int units = step ? unitsOfKey(*event) : 0;
    if (units == 0) {
        QSlider::keyPressEvent(event);
        return;
    }
    event->accept();
    step(units);
}

void TrackingSlider::wheelEvent(QWheelEvent* event) {
    if (!step) {
        QSlider::wheelEvent(event);
        return;
    }
    event->accept();
    const int notches = wheelNotches(*event, wheelRest);
    // Part of a notch is accepted but steps nothing, and wheelRest carries it to the next event.
    if (notches != 0) step(notches);
}

// ValueField

ValueField::ValueField(QWidget* parent) : QLineEdit(parent) {
    setFocusPolicy(Qt::ClickFocus);
    // Drawn as a number box wherever it stands, so it reads as one before it is clicked.
    setFrame(true);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(Theme::font(11));
    // Remembers which widget had the keyboard before the field, for giveKeysBack. old is null when
    // the focus came from outside the program, and returnTo is then null too.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (now == this && old != this) returnTo = old;
    });
}

void ValueField::showText(const QString& text) {
    // The last text set by the program. focusOutEvent compares against it to see whether the user
    // typed something.
    shown = text;
    setText(text);
    setCursorPosition(0);
}

void ValueField::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        event->accept();
        // entered may rebuild what holds this field; the keyboard goes back
        // first, while the field surely still stands.
        const QString typed = text();
        // A copy, because the field and its entered may be deleted while the function runs.
        auto run = entered;
        giveKeysBack();
        if (run) run(typed);
        return;
    }
    case Qt::Key_Escape:
        event->accept();
        // Putting the old text back drops what was typed, and entered is not called.
        showText(shown);
        giveKeysBack();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (step) {
            event->accept();
            // A half-typed number is dropped for the step from the value.
            setText(shown);
            auto run = step;
            // The text was put back first, so a step that changes nothing, as at the end of the
            // range, leaves the old number standing.
            run(unitsOfKey(*event));
            return;
        }
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}

// Leaving the field with changed text counts as entering it. handing is set while giveKeysBack
// moves the focus, so Return does not run entered a second time.
void ValueField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup (the field's own menu) takes the focus only for a while.
    if (handing || event->reason() == Qt::PopupFocusReason || text() == shown) return;
    if (auto run = entered) run(text());
}

void ValueField::wheelEvent(QWheelEvent* event) {
    if (!step) {
        QLineEdit::wheelEvent(event);
        return;
    }
    event->accept();
    const int notches = wheelNotches(*event, wheelRest);
    if (notches == 0) return;
    // As with the keys, a half-typed number gives way to the value before the step.
    setText(shown);
    auto run = step;
    run(notches);
}

void ValueField::giveKeysBack() {
    handing = true;
    // The earlier widget gets the keyboard only if it is visible in the same window. Otherwise the
    // field just lets go, so it does not keep swallowing keys.
    if (returnTo && returnTo != this && returnTo->window() == window() && returnTo->isVisible())
        returnTo->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
    handing = false;
}

// ShownNumber

std::optional<double> ShownNumber::leading(const QString& text) {
    // Gathers sign, digits and the first point or comma as plain ASCII for typedNumber, so "-12,5
    // px" is read as "-12.5". Reading ends at the first other character, a second point included.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    std::string number;
    // A typographic minus reads as the hyphen.
    if (i < text.size() && (text[i] == u'-' || text[i] == QChar(0x2212))) {
        number += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            number += char(c.unicode());
            digits = true;
        } else if ((c == u'.' || c == u',') && !point) {
            number += '.';
            point = true;
        } else {
            break;
        }
    }
    // A lone sign or point is not a number.
    if (!digits) return std::nullopt;
    return NumberEntry::typedNumber(number);
}

namespace {

// Digits after the point of the number a text begins with.
int shownDecimals(const QString& text) {
    // "0.25 px" gives 2, while "40%" and texts without a number give 0.
    const std::optional<double> number = ShownNumber::leading(text);
    if (!number) return 0;
    qsizetype i = 0;
    while (i < text.size() && !text[i].isDigit()) ++i;
    while (i < text.size() && text[i].isDigit()) ++i;
    if (i >= text.size() || (text[i] != u'.' && text[i] != u',')) return 0;
    int count = 0;
    for (++i; i < text.size() && text[i].isDigit(); ++i) ++count;
    // The cap keeps the step made from this count at 0.000001 or more.
    return std::min(count, 6);
}

// What follows the number: " px" in "40 px", "%" in "40%".
QString suffixOf(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i].isSpace() || text[i] == u'-' || text[i] == QChar(0x2212))) ++i;
    while (i < text.size() && (text[i].isDigit() || text[i] == u'.' || text[i] == u',')) ++i;
    // Trimmed, so "40 px" gives "px", and read can match it with or without the space.
    return text.mid(i).trimmed();
}

} // namespace

// Works out how the shown number follows from the value by formatting both ends of the range. For
// values 0 to 1 shown as "0%" to "100%", scale is 100, offset 0, step 1 and suffix "%".
ShownNumber ShownNumber::of(const std::function<QString(double)>& format, double min, double max) {
    ShownNumber made;
    if (!format) return made;
    const QString low = format(min), high = format(max), middle = format((min + max) / 2);
    const std::optional<double> a = leading(low), b = leading(high);
    // If an end shows no number, the range is empty, or the shown number does not rise with the
    // value, scale and offset keep their defaults.
    if (a && b && max > min) {
        const double scale = (*b - *a) / (max - min);
        if (std::isfinite(scale) && scale > 0) {
            made.scale = scale;
            made.offset = *a - scale * min;
        }
    }
    // The middle is asked too, since the ends may hide decimals: a range shown as "0" to "1" can
    // have "0.5" between them, which makes the step 0.1.
    const int decimals = std::max({shownDecimals(low), shownDecimals(high), shownDecimals(middle)});
    made.step = std::pow(10.0, -decimals);
    made.suffix = suffixOf(high);
    return made;
}

// Gives the number as shown, not the value; the caller converts it. The suffix may be left out or
// written in other case, so with suffix "px" both "40" and "40 PX" read as 40.
std::optional<double> ShownNumber::read(const QString& typed) const {
    QString text = typed.trimmed();
    if (!suffix.isEmpty() && text.endsWith(suffix, Qt::CaseInsensitive)) text.chop(suffix.size());
    return NumberEntry::typedNumber(text.trimmed().toStdString());
}

// SliderField

std::function<double(double)> SliderField::toValueScale(double min, double max, bool log) {
    // The logarithmic scale needs min above 0. From 1 to 100 the middle of the slider gives 10,
    // not 50.5, so small values get more of the travel.
    if (log) {
        const double a = std::log(min), b = std::log(max);
        // Whole numbers, halves away from zero.
        return [a, b](double t) { return std::round(std::exp(a + t * (b - a))); };
    }
    return [min, max](double t) { return min + t * (max - min); };
}

std::function<double(double)> SliderField::fromValueScale(double min, double max, bool log) {
    if (log) {
        const double a = std::log(min), b = std::log(max);
        return [min, a, b](double v) {
            // Values below min, and NaN, count as min, which keeps the logarithm defined.
            if (!(v >= min)) v = min;
            return (std::log(v) - a) / (b - a);
        };
    }
    // With an empty range v = min divides 0 by 0, and setPosition takes the resulting NaN as 0.
    return [min, max](double v) { return (v - min) / (max - min); };
}

// Members are initialised in the order the class declares them, so format has to be declared
// before shown, which is made from it.
SliderField::SliderField(const QString& text, double v, double low, double high, bool log, int width,
                         int labelWidth, std::function<QString(double)> valueText, QWidget* parent)
    : QWidget(parent), format(std::move(valueText)), shown(ShownNumber::of(format, low, high)), min(low),
      max(std::max(low, high)) {
    toValue = toValueScale(low, high, log);
    fromValue = fromValueScale(low, high, log);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label = Theme::label(text, 11, Theme::dim());
    if (labelWidth >= 0) label->setFixedWidth(labelWidth);
    slider = new TrackingSlider;
    slider->setFixedWidth(width);
    value = new ValueField;
    // As wide as the widest text of the range needs inside the box's frame,
    // never below 42.
    const QFontMetrics metrics(value->font());
    // Both ends are measured, as the lower one can be the wider text, for example through its
    // minus sign.
    int needed = 0;
    if (format)
        for (double end : {min, max}) needed = std::max(needed, metrics.horizontalAdvance(format(end)));
    QStyleOptionFrame frame;
    frame.initFrom(value);
    frame.lineWidth = value->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, value);
    // The line edit's margin of 2 on each side and its cursor.
    const QSize inside(needed + 2 * 2 + 1, metrics.height());
    value->setFixedWidth(
        std::max(42, value->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, inside, value).width()));
    row->addWidget(label);
    row->addWidget(slider);
    row->addWidget(value);
    // These callbacks get copied, by ValueField while it runs one and by openSlider into the
    // popup, so they check that the field still exists.
    QPointer<SliderField> self(this);
    slider->moved = [this](double) { moved(); };
    slider->step = [self](int units) {
        if (self) self->stepBy(units);
    };
    value->step = slider->step;
    value->entered = [self](const QString& typed) {
        if (self) self->typed(typed);
    };
    // show sets the slider and text without calling changed.
    show(v);
}

// Lets Tab reach both parts. Outside dialogs the box takes the keyboard by a click alone and the
// slider not at all.
void SliderField::asDialogRow() {
    slider->setFocusPolicy(Qt::StrongFocus);
    value->setFocusPolicy(Qt::StrongFocus);
}

void SliderField::show(double v) {
    // held stays within the range and is never NaN, so steps and comparisons start from a usable
    // value, while the text shows v as it was given.
    held = std::isnan(v) ? min : std::clamp(v, min, max);
    slider->setPosition(fromValue(v));
    value->showText(format(v));
}

// Runs for every move of a drag and reports changed alone. The end of the drag is reported by the
// slider's released.
void SliderField::moved() {
    held = toValue(slider->position());
    value->showText(format(held));
    if (changed) changed(held);
}

// Reports a step or typed number as one finished action: changed, then released, as if a drag had
// begun and ended.
void SliderField::take(double v) {
    held = v;
    slider->setPosition(fromValue(v));
    // An open popup slider follows, so its next move starts from the new value.
    if (wide) wide->setPosition(slider->position());
    value->showText(format(v));
    QPointer<SliderField> self(this);
    if (changed) changed(v);
    // changed may have deleted this field, so self is asked before slider is touched.
    if (self && slider->released) slider->released();
}

void SliderField::stepBy(int units) {
    // Steps start from what the user sees: a held 12.34 shown as "12.3" with step 0.1 goes up to
    // 12.4, not 12.44. If the text has no number, the scale and offset supply one.
    const std::optional<double> number = ShownNumber::leading(format(held));
    const double now = number ? *number : shown.offset + shown.scale * held;
    // From the number as shown, on the grid of its last decimal.
    const double next = std::round(now / shown.step) * shown.step + units * shown.step;
    const double v = std::clamp(shown.value(next), min, max);
    // At the end of the range the clamp gives the same value again, and no action is reported.
    if (v == held) return;
    take(v);
}

void SliderField::typed(const QString& text) {
    const std::optional<double> number = shown.read(text);
    // Text that cannot be read puts the held value back.
    if (!number) {
        value->showText(format(held));
        return;
    }
    // Typed numbers fall on the grid of shown decimals too: with step 0.1, 12.34 becomes 12.3.
    const double v = std::clamp(shown.value(std::round(*number / shown.step) * shown.step), min, max);
    if (v == held) {
        // The value is unchanged, but the typed form, such as "12.30", is put back to the usual
        // one.
        value->showText(format(held));
        return;
    }
    take(v);
}

void SliderField::setCompact(bool compact) {
    // isHidden tells what was asked for, even before the window is shown, where isVisible would be
    // false in any case.
    if (slider->isHidden() == compact) return;
    slider->setHidden(compact);
    // The button is made the first time it is needed and afterwards just hidden or shown.
    if (compact && !drop) {
        drop = new QToolButton;
        drop->setText(QString::fromUtf8(dropTitle));
        drop->setAutoRaise(true);
        drop->setFocusPolicy(Qt::NoFocus);
        drop->setFont(Theme::font(11));
        QPalette palette = drop->palette();
        palette.setColor(QPalette::ButtonText, Theme::dim());
        drop->setPalette(palette);
        drop->setToolTip(dropTip);
        drop->setFixedWidth(14);
        connect(drop, &QToolButton::clicked, this, [this] { openSlider(); });
        layout()->addWidget(drop);
    }
    if (drop) drop->setHidden(!compact);
    // The row's width changed: layouts that hold it measure it afresh.
    layout()->invalidate();
    updateGeometry();
}

void SliderField::openSlider() {
    // Closing the popup deletes it; a newer popup replaces the stored one.
    auto* frame = new QFrame(this, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFixedSize(200, 36);
    auto* popupSlider = new TrackingSlider(frame);
    popupSlider->setGeometry(10, 8, 180, 20);
    // The place is set before the callbacks are attached.
    popupSlider->setPosition(slider->position());
    // The popup's slider takes copies of the row's callbacks as they are now, so its drags end
    // with the same released as the row's own.
    popupSlider->released = slider->released;
    popupSlider->moved = [this](double) { wideMoved(); };
    popupSlider->step = slider->step;
    if (popup) popup->close();
    popup = frame;
    wide = popupSlider;
    frame->move(value->mapToGlobal(QPoint(0, value->height())));
    frame->show();
}

void SliderField::wideMoved() {
    if (!wide) return;
    // moved reads the row's slider, so that one has to take the popup's place first. setPosition
    // is silent, so changed is called once.
    slider->setPosition(wide->position());
    moved();
}

// Makers

ChoiceControl::ChoiceControl(const std::vector<QString>& titles, int selected, std::function<void(int)> changed,
                             QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(this);
    group->setExclusive(true);
    for (size_t i = 0; i < titles.size(); ++i) {
        auto* button = new QToolButton;
        button->setText(buttonTitle(titles[i]));
        button->setCheckable(true);
        button->setFont(Theme::font(11));
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // The group's ids are the indexes into titles, which lets selected return checkedId
        // directly.
        group->addButton(button, int(i));
        row->addWidget(button);
        buttons.push_back(button);
    }
    setSelected(selected);
    // Set after the first selection, so making the control never calls it.
    this->changed = std::move(changed);
    QPointer<ChoiceControl> weak(this);
    auto* handler = PopupHandler::attach(this, [weak] {
        if (weak && weak->changed) weak->changed(std::max(0, weak->selected()));
    });
    // idClicked comes from clicks, those made by choose included, but not from setChecked, so
    // setSelected stays silent.
    connect(group, &QButtonGroup::idClicked, handler, &PopupHandler::fire);
}

// -1 when no segment is checked.
int ChoiceControl::selected() const { return group->checkedId(); }

void ChoiceControl::setSelected(int index) {
    if (index >= 0 && index < int(buttons.size())) {
        buttons[size_t(index)]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; let go of it to show none.
    group->setExclusive(false);
    for (QAbstractButton* button : buttons) button->setChecked(false);
    // Exclusive again, or later clicks could leave several segments checked at once.
    group->setExclusive(true);
}

QAbstractButton* ChoiceControl::segment(int index) const {
    return index >= 0 && index < int(buttons.size()) ? buttons[size_t(index)] : nullptr;
}

void ChoiceControl::choose(int index) {
    // A click made here acts like the user's, so changed is called. An index without a segment
    // does nothing.
    if (QAbstractButton* button = segment(index)) button->click();
}

ChoiceControl* choice(const std::vector<QString>& titles, int selected, std::function<void(int)> changed) {
    return new ChoiceControl(titles, selected, std::move(changed));
}

QCheckBox* check(const QString& title, bool on, std::function<void(bool)> changed) {
    auto* box = new QCheckBox(buttonTitle(title));
    box->setFont(Theme::font(11));
    // clicked does not fire for setChecked, so the starting state is not reported as a change.
    box->setChecked(on);
    box->setFocusPolicy(Qt::NoFocus);
    QPointer<QCheckBox> weak(box);
    auto* handler = PopupHandler::attach(box, [weak, changed = std::move(changed)] {
        if (changed) changed(weak ? weak->isChecked() : false);
    });
    // The handler is the receiver, so replacing it with attach also ends this connection.
    QObject::connect(box, &QCheckBox::clicked, handler, &PopupHandler::fire);
    return box;
}

QPushButton* textButton(const QString& title, const QString& tip, std::function<void()> action) {
    auto* button = new QPushButton(buttonTitle(title));
    button->setFont(Theme::font(11));
    button->setFocusPolicy(Qt::NoFocus);
    // In a dialog Qt would otherwise let Return press this button.
    button->setAutoDefault(false);
    if (!tip.isEmpty()) button->setToolTip(tip);
    auto* handler = PopupHandler::attach(button, std::move(action));
    QObject::connect(button, &QPushButton::clicked, handler, &PopupHandler::fire);
    return button;
}

// IntBox

IntBox::IntBox(int64_t value, const QString& tip, QWidget* parent) : QLineEdit(parent) {
    setFont(Theme::font(12));
    setFixedWidth(64);
    setToolTip(tip);
    // Sizes start at 1, so for 0 or less the box begins empty.
    if (value >= 1) setText(QString::number(value));
    setFocusPolicy(Qt::ClickFocus);
    // textEdited comes from the user only, so making the box calls nothing.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (changed) changed(number());
    });
}

// Returns 0 for whatever is not a whole number from 1 to largest: "+12" gives 12, while "", "-5",
// "12a" and numbers above largest give 0.
int64_t IntBox::number() const {
    const QString s = text().trimmed();
    qsizetype at = 0;
    if (at < s.size() && (s[at] == u'+' || s[at] == u'-')) ++at;
    if (at == s.size()) return 0;
    int64_t v = 0;
    for (; at < s.size(); ++at) {
        const char16_t ch = s[at].unicode();
        if (ch < u'0' || ch > u'9') return 0;
        // Past the largest size the number is out of range whatever follows.
        v = std::min<int64_t>(v * 10 + (ch - u'0'), largest + 1);
    }
    // s cannot be empty here, as the test before the loop has returned for that.
    if (s[0] == u'-') return 0;
    return v >= 1 && v <= largest ? v : 0;
}

void IntBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // enter may rebuild the bar and so delete this box later; the number
        // is stored and the keyboard goes back first, while the box surely
        // still stands.
        auto run = enter;
        // Text set by the program does not fire textEdited, so the number is reported once more
        // before enter relies on it.
        if (changed) changed(number());
        giveKeysBack();
        event->accept();
        if (run) run();
        return;
    }
    case Qt::Key_Escape:
        // Escape leaves the text as typed. Each edit has already been reported through changed.
        giveKeysBack();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void IntBox::giveKeysBack() {
    if (canvas)
        canvas->setFocus(Qt::OtherFocusReason);
    else
        clearFocus();
}

// ColourWell

namespace {

// Blocks until the dialog closes, and returns an invalid colour when the user cancels.
QColor askInColourDialog(const QColor& current, QWidget* parent, bool alpha) {
    QColorDialog::ColorDialogOptions options = QColorDialog::DontUseNativeDialog;
    if (alpha) options |= QColorDialog::ShowAlphaChannel;
    return QColorDialog::getColor(current, parent, QString(), options);
}

} // namespace

ColourWell::ColourWell(uint32_t colour, const QString& tip, std::function<void(uint32_t)> changed, int width,
                       QWidget* parent)
    : QPushButton(parent), changed(std::move(changed)) {
    setFixedSize(width, 22);
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    if (!tip.isEmpty()) setToolTip(tip);
    setColour(colour);
    QPointer<ColourWell> weak(this);
    // The well is reached through a weak pointer, and choose makes its own check again after the
    // dialog.
    auto* handler = PopupHandler::attach(this, [weak] {
        if (weak) weak->choose();
    });
    connect(this, &QPushButton::clicked, handler, &PopupHandler::fire);
}

// Sets the swatch alone. changed is called from choose, after a colour has been picked.
void ColourWell::setColour(uint32_t colour) {
    shown = colour;
    update();
}

void ColourWell::choose() {
    QPointer<ColourWell> self(this);
    // A function prepared in UIAnswers takes the place of the dialog, with separate entries for
    // picking with and without alpha.
    const auto& prepared = keepsAlpha ? UIAnswers::prepared<AskAlpha>() : UIAnswers::prepared<Ask>();
    const QColor current = colourFromPixel(shown);
    const QColor picked = prepared ? prepared(current, window()) : askInColourDialog(current, window(), keepsAlpha);
    // The dialog runs its own loop: the bar may have dropped the well meanwhile.
    if (!self || !picked.isValid()) return;
    // Without keepsAlpha the colour is made fully opaque: 0x80336699 becomes 0xFF336699.
    const uint32_t colour = keepsAlpha ? pixelFromColour(picked) : pixelFromColour(picked) | 0xFF000000u;
    // The swatch is updated before changed runs, as nothing of the well is used after that call.
    setColour(colour);
    if (changed) changed(colour);
}

void ColourWell::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    QPainter painter(this);
    const QRect swatch = rect().adjusted(4, 4, -4, -4);
    // Cells of 5 points alternate like a chessboard, starting white at the top left. The last ones
    // are cut to the swatch's edge.
    if (keepsAlpha) {
        // A see-through colour shows light cells through it.
        for (int y = 0; y < swatch.height(); y += 5)
            for (int x = 0; x < swatch.width(); x += 5)
                painter.fillRect(QRect(swatch.x() + x, swatch.y() + y, std::min(5, swatch.width() - x),
                                       std::min(5, swatch.height() - y)),
                                 (x / 5 + y / 5) % 2 ? QColor(0xCF, 0xD2, 0xD8) : QColor(Qt::white));
    }
    painter.fillRect(swatch, colourFromPixel(keepsAlpha ? shown : shown | 0xFF000000u));
    painter.setPen(Theme::line());
    // A one-wide outline from drawRect covers a pixel more than the rectangle's width and height,
    // so the rectangle is made one smaller to stay within the swatch.
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void fillBlendMenu(QComboBox* popup, bool includePassThrough) {
    if (!popup) return;
    // Clearing and filling would otherwise fire the popup's change signals and look like choices
    // by the user.
    const QSignalBlocker block(popup);
    popup->clear();
    const auto addSeparator = [popup] {
        popup->insertSeparator(popup->count());
        // A separator counts as an item. Its -1 is what selectedTag gives for no choice, and
        // selectTag turns negative tags away, so no mode can be mixed up with it.
        popup->setItemData(popup->count() - 1, -1);
    };
    const auto addMode = [popup](BlendMode mode) {
        const std::string_view name = title(mode);
        // The length is passed along, since a string_view need not end in a zero byte.
        popup->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())), rawValue(mode));
    };
    if (includePassThrough) {
        addMode(BlendMode::passThrough);
        addSeparator();
    }
    for (const auto& entry : Blend::menu) {
        if (entry)
            addMode(*entry);
        else
            addSeparator();
    }
}

// Equal titles become items of their own, so in a popup that starts empty the item indexes match
// those of titles.
void addAllowingRepeats(QComboBox* popup, const std::vector<QString>& titles) {
    if (!popup) return;
    for (const QString& title : titles) popup->addItem(title);
}

int selectedTag(const QComboBox* popup) {
    if (!popup || popup->currentIndex() < 0) return -1;
    bool ok = false;
    const int tag = popup->currentData().toInt(&ok);
    // Items without a number as their data count as no choice.
    return ok ? tag : -1;
}

// If the tag is not found, the selection stays as it was. A change fires the popup's signals
// unless the caller blocks them.
bool selectTag(QComboBox* popup, int tag) {
    if (!popup || tag < 0) return false;
    const int index = popup->findData(tag);
    if (index < 0) return false;
    popup->setCurrentIndex(index);
    return true;
}

// The pixels are copied, so the image stays valid after the bitmap is gone. An empty bitmap or a
// failed allocation gives a null image.
QImage imageOf(const Bitmap32& bitmap, bool opaque) {
    if (!bitmap.px || bitmap.w < 1 || bitmap.h < 1) return {};
    QImage image(int(bitmap.w), int(bitmap.h), opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull()) return {};
    for (int64_t y = 0; y < bitmap.h; ++y)
        std::memcpy(image.scanLine(int(y)), bitmap.px + y * bitmap.w, size_t(bitmap.w) * 4);
    // RGB32 wants the unused byte at 0xFF.
    if (opaque)
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) row[x] |= 0xFF000000u;
        }
    return image;
}

namespace {

// Sets the tip afresh just before it shows, so a key changed in the
// shortcut editor while the window is open is the key it names.
class TipKeeper : public QObject {
public:
    // The widget is the parent, so the keeper goes with it. The body uses this->text because the
    // parameter has been moved from by then.
    TipKeeper(QWidget* widget, std::string text, CommandId id, std::string gap)
        : QObject(widget), text(std::move(text)), id(id), gap(std::move(gap)) {
        // The tip without its key, for whoever reads what the control says.
        widget->setProperty(plainTipProperty, QString::fromStdString(this->text));
        refresh(widget);
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets the event go on to the widget, which then shows the tip just set.
        if (event->type() == QEvent::ToolTip) refresh(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void refresh(QWidget* widget) const {
        widget->setToolTip(QString::fromStdString(Shortcuts::tip(text, id, gap)));
    }

    std::string text;
    CommandId id;
    std::string gap;
};

} // namespace

// The widget owns the keeper, so nothing is returned. Call it once for a widget, as a second call
// adds another keeper that sets the same tip.
void keepCommandTip(QWidget* widget, std::string text, CommandId id, std::string gap) {
    new TipKeeper(widget, std::move(text), id, std::move(gap));
}

// The popup needs its final size beforehand, since its width and height are read here before it is
// shown.
void showPopupUnder(QWidget& popup, QWidget* anchor) {
    QPoint at;
    QScreen* screen = nullptr;
    if (anchor) {
        // Centred below the anchor: one 40 wide with a popup 200 wide starts the popup 80 to the
        // left of the anchor's edge.
        at = anchor->mapToGlobal(QPoint(anchor->width() / 2 - popup.width() / 2, anchor->height()));
        screen = anchor->screen();
    } else if (popup.parentWidget()) {
        const QWidget* window = popup.parentWidget()->window();
        at = window->mapToGlobal(
            QPoint(window->width() / 2 - popup.width() / 2, window->height() / 2 - popup.height() / 2));
        screen = window->screen();
    }
    if (screen) {
        const QRect room = screen->availableGeometry();
        // QRect::right is the last column inside, hence the 1: on a room from 0 to 1919 a popup
        // 200 wide starts at 1720 at most. The inner max keeps the clamp's bounds in order when
        // the popup is wider than the room, and its left edge then stays in view.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popup.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - popup.height())));
    }
    popup.move(at);
    popup.show();
}

} // namespace vintor
