// Every value a slider field shows can be set: arrow keys and the wheel step
// by one unit of the shown number, typed numbers are taken (clamped, or put
// back when unreadable), and Shift slows a drag tenfold.

#include "VintorEngine/Adjust/Adjustments.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Controls/ParamViews.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vintor;

namespace {

// Sends one key press and no release. sendEvent delivers it at once, so whatever the widget does
// about it is done when this returns and the checks can follow directly.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
}

// The amount is in eighths of a degree, Qt's unit for the wheel, where 120 is one notch and a
// positive number turns away from the user. The pixel delta is left null, so only the angle can
// move the value.
void turnWheel(QWidget* target, int eighths) {
    const QPointF at(4, 4);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// Replaces the whole text, so nothing of the old number is left to mix with the typed one. The key
// then ends the edit: Return or Enter takes the text, Escape drops it.
void typeInto(ValueField* field, const QString& text, int key = Qt::Key_Return) {
    field->setText(text);
    pressKey(field, key);
}

// These formats also set the size of a step, since one step is one unit of the printed number: 1
// for whole numbers and pixels, 0.01 for per cent (0.46 prints as 46%) and 0.1 for tenths.
QString wholeText(double v) { return QString::number(std::llround(v)); }
QString pixelText(double v) { return QString::number(std::llround(v)) + " px"; }
QString percentText(double v) { return QString::number(std::llround(v * 100)) + "%"; }
QString tenthsText(double v) { return QString::number(v, 'f', 1); }

// The setup of a slider field together with the value it starts from. The format is a plain
// function pointer, so the tests can call the same function the field was given and compare the
// texts.
struct Range {
    const char* name;
    double min, max;
    bool log;
    QString (*format)(double);
    double start;
};

const Range hundred{"0-100", 0, 100, false, wholeText, 50};
// The start lies ten units below the maximum, so the walk in the first test runs into the top:
// from 4994 a Shift step of ten would give 5004, and the field must end at 5000.
const Range brush{"1-5000 log", 1, 5000, true, pixelText, 4990};
const Range percent{"per cent of 0-1", 0, 1, false, percentText, 0.46};
const Range tenths{"tenths 0-10", 0, 10, false, tenthsText, 2};

// The field with its changes and releases counted.
struct Field {
    // The callbacks are set in the body, when the counters below already exist, and building the
    // field itself is not counted. They hold this, so a Field must stay where it was made and not
    // be copied or moved.
    explicit Field(const Range& r) : field(r.name, r.start, r.min, r.max, r.log, 80, -1, r.format) {
        field.changed = [this](double v) { changes.push_back(v); };
        field.slider->released = [this] { ++releases; };
    }
    SliderField field;
    std::vector<double> changes;
    int releases = 0;
};

} // namespace

// The steps of a case run one after another on the same field, each from where the last one ended.
// The first case goes 50, 51, 50, 51, 52, 50, 60, 50, so a step put in the middle changes what the
// later ones must expect. Keys and wheel are sent to both the slider and its number, as either
// must move the shared value.
TEST(SliderReach, KeysAndTheWheelStepByOneShownUnit) {
    enum class On { slider, field };
    struct Step {
        On on;
        // A key, or 0 for the wheel.
        int key;
        // Used with a key only; a wheel step always turns without modifiers.
        Qt::KeyboardModifiers modifiers;
        // Used when the key is 0. Each 120 is one step, so -240 takes 52 to 50 and 360 takes 4992
        // to 4995.
        int eighths;
        double expected;
    };
    struct Case {
        const Range& range;
        std::vector<Step> steps;
    };
    // Shift with an arrow key goes ten units, and so does Page Down: 50 to 60 for whole numbers,
    // 0.46 to 0.36 for per cent, 2.1 to 1.1 for tenths.
    const Case cases[] = {
        {hundred,
         {{On::slider, Qt::Key_Up, Qt::NoModifier, 0, 51},
          {On::field, Qt::Key_Down, Qt::NoModifier, 0, 50},
          {On::slider, Qt::Key_Right, Qt::NoModifier, 0, 51},
          {On::slider, 0, Qt::NoModifier, 120, 52},
          {On::field, 0, Qt::NoModifier, -240, 50},
          {On::slider, Qt::Key_Up, Qt::ShiftModifier, 0, 60},
          {On::field, Qt::Key_PageDown, Qt::NoModifier, 0, 50}}},
        // Near the top a logarithmic slider's positions are more than one
        // pixel value apart; the keys still reach each one.
        {brush,
         {{On::slider, Qt::Key_Up, Qt::NoModifier, 0, 4991},
          {On::field, Qt::Key_Up, Qt::NoModifier, 0, 4992},
          {On::slider, 0, Qt::NoModifier, 360, 4995},
          {On::field, Qt::Key_Down, Qt::NoModifier, 0, 4994},
          {On::slider, Qt::Key_Up, Qt::ShiftModifier, 0, 5000}}},
        {percent,
         {{On::slider, Qt::Key_Up, Qt::NoModifier, 0, 0.47},
          {On::field, 0, Qt::NoModifier, -120, 0.46},
          {On::field, Qt::Key_Down, Qt::ShiftModifier, 0, 0.36}}},
        {tenths,
         {{On::slider, Qt::Key_Up, Qt::NoModifier, 0, 2.1},
          {On::field, Qt::Key_Up, Qt::NoModifier, 0, 2.2},
          {On::slider, 0, Qt::NoModifier, -120, 2.1},
          {On::field, Qt::Key_Down, Qt::ShiftModifier, 0, 1.1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.name);
        Field f(c.range);
        // Counts the steps made so far. It names the step in a failure and is also the number of
        // changes and releases expected, as each step gives exactly one of both.
        int done = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(done);
            // The cast gives both branches one pointer type; the slider and the number field are
            // different classes.
            QWidget* target = step.on == On::slider ? static_cast<QWidget*>(f.field.slider) : f.field.value;
            if (step.key)
                pressKey(target, step.key, step.modifiers);
            else
                turnWheel(target, step.eighths);
            ++done;
            // Sums such as 0.46 + 0.01 are not exact in binary, so the values are compared within
            // a tiny distance, while the shown texts must match exactly.
            EXPECT_NEAR(f.field.current(), step.expected, 1e-9);
            EXPECT_EQ(f.field.value->text(), c.range.format(step.expected));
            // Stops the test here on a wrong count, because back() on an empty vector is
            // undefined.
            ASSERT_EQ(f.changes.size(), size_t(done));
            EXPECT_NEAR(f.changes.back(), step.expected, 1e-9);
            EXPECT_EQ(f.releases, done) << "each step is a finished gesture";
        }
    }
}

TEST(SliderReach, StepsStopAtTheEndsWithoutReporting) {
    Field top(brush);
    // show sets the value without reporting it; otherwise the list of changes below could not be
    // empty.
    top.field.show(5000);
    pressKey(top.field.slider, Qt::Key_Up);
    turnWheel(top.field.value, 120);
    EXPECT_EQ(top.field.current(), 5000);
    EXPECT_TRUE(top.changes.empty());
    EXPECT_EQ(top.releases, 0);

    Field bottom(hundred);
    bottom.field.show(0);
    pressKey(bottom.field.value, Qt::Key_Down);
    EXPECT_EQ(bottom.field.current(), 0);
    EXPECT_TRUE(bottom.changes.empty());
    // Half a notch (a trackpad) waits for the other half.
    turnWheel(bottom.field.slider, 60);
    // 60 is half of the 120 that make a step, so the value must not move yet.
    EXPECT_TRUE(bottom.changes.empty());
    // The two halves add up to 120 and give one step, from 0 to 1. Dropping the remainder between
    // events would leave slow trackpad turns without effect.
    turnWheel(bottom.field.slider, 60);
    EXPECT_EQ(bottom.changes, std::vector<double>{1});
}

TEST(SliderReach, TypedNumbersAreTakenOnceClampedOrPutBack) {
    struct Case {
        const Range& range;
        const char* typed;
        // Return and Enter take the text; Escape puts the old value back even when the text is a
        // good number.
        int key;
        // -1: the value stays as it was and nothing is reported.
        double expected;
    };
    // A typed number is read in the shown unit and rounded to it. For per cent, 5 means 0.05 with
    // or without the sign, and 12,5% takes the comma as a decimal point, rounds 12.5 to 13 and
    // gives 0.13. Numbers outside the range go to the nearest end, so 250% gives 1. A foreign unit
    // such as cm makes the text unreadable, and typing the value already there reports nothing.
    const Case cases[] = {
        {hundred, "73", Qt::Key_Return, 73},
        {hundred, " 73.6 ", Qt::Key_Enter, 74},
        {hundred, "500", Qt::Key_Return, 100},
        {hundred, "-4", Qt::Key_Return, 0},
        {hundred, "abc", Qt::Key_Return, -1},
        {hundred, "", Qt::Key_Return, -1},
        {hundred, "12", Qt::Key_Escape, -1},
        {hundred, "50", Qt::Key_Return, -1},
        {brush, "4999", Qt::Key_Return, 4999},
        {brush, "4999 px", Qt::Key_Return, 4999},
        {brush, "0", Qt::Key_Return, 1},
        {brush, "12 cm", Qt::Key_Return, -1},
        {percent, "5", Qt::Key_Return, 0.05},
        {percent, "5%", Qt::Key_Return, 0.05},
        {percent, "12,5%", Qt::Key_Return, 0.13},
        {percent, "250%", Qt::Key_Return, 1},
        {tenths, "2.34", Qt::Key_Return, 2.3},
        {tenths, "7,06", Qt::Key_Return, 7.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.range.name) + " <" + c.typed + ">");
        Field f(c.range);
        const QString before = f.field.value->text();
        typeInto(f.field.value, c.typed, c.key);
        // A negative number can mark the unchanged cases because none of the ranges used here goes
        // below 0.
        if (c.expected < 0) {
            EXPECT_EQ(f.field.current(), c.range.start);
            EXPECT_EQ(f.field.value->text(), before);
            EXPECT_TRUE(f.changes.empty());
            EXPECT_EQ(f.releases, 0);
            continue;
        }
        EXPECT_NEAR(f.field.current(), c.expected, 1e-9);
        EXPECT_EQ(f.field.value->text(), c.range.format(c.expected));
        // One typed number is one change and one release, even when it was clamped. The assert
        // also guards the index on the next line.
        ASSERT_EQ(f.changes.size(), 1u);
        EXPECT_NEAR(f.changes[0], c.expected, 1e-9);
        EXPECT_EQ(f.releases, 1);
        // The slider shows it as near as its positions allow.
        EXPECT_NEAR(f.field.slider->position(), f.field.fromValue(c.expected), 1.0 / TrackingSlider::steps);
    }
}

TEST(SliderReach, ShiftDragsTheKnobATenthAsFar) {
    TrackingSlider slider;
    slider.resize(300, 22);
    slider.show();
    // Slider positions for each pixel of the knob's way. The expected drags below are multiples of
    // this, so they hold for whatever travel the style leaves at this width.
    const double perPixel = TrackingSlider::steps / slider.travel();
    int releases = 0;
    slider.released = [&] { ++releases; };
    const QPointF middle(slider.width() / 2.0, slider.height() / 2.0);
    // Builds the events as Qt does: a move names no button of its own but has the left one held,
    // and a release names the left button with none held any more.
    const auto send = [&](QEvent::Type type, double dx, Qt::KeyboardModifiers modifiers) {
        const QPointF at = middle + QPointF(dx, 0);
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, slider.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          held, modifiers);
        QApplication::sendEvent(&slider, &event);
    };
    // The knob, in the middle, is under the press.
    const auto drag = [&](const std::vector<std::pair<double, Qt::KeyboardModifiers>>& moves) {
        // Puts the knob back in the middle, so each drag starts alike and has the same room on
        // both sides.
        slider.setPosition(0.5);
        send(QEvent::MouseButtonPress, 0, Qt::NoModifier);
        // The press may set the knob under the pointer; the drag counts from there.
        const int start = slider.value();
        // The offsets are measured from the middle and not from the previous move, so moves of 20
        // and 40 end 40 pixels away, not 60.
        for (const auto& [dx, modifiers] : moves) send(QEvent::MouseMove, dx, modifiers);
        // Released where the last move ended, so that letting go adds no way of its own.
        send(QEvent::MouseButtonRelease, moves.back().first, Qt::NoModifier);
        return slider.value() - start;
    };

    const int plain = drag({{20, Qt::NoModifier}, {40, Qt::NoModifier}});
    // Within a pixel: Qt may set the knob under the press first.
    EXPECT_NEAR(plain, 40 * perPixel, perPixel);
    // The pointer goes 40 pixels and the knob 4. The slack of two positions leaves room for
    // rounding to whole positions.
    const int fine = drag({{20, Qt::ShiftModifier}, {40, Qt::ShiftModifier}});
    EXPECT_NEAR(fine, 4 * perPixel, 2) << "a tenth of the pointer's way";
    const int back = drag({{-40, Qt::ShiftModifier}});
    EXPECT_NEAR(back, -4 * perPixel, 2);
    // Letting go of Shift mid-drag goes on from where the knob is, without a jump.
    const int mixed = drag({{40, Qt::ShiftModifier}, {60, Qt::NoModifier}});
    EXPECT_NEAR(mixed, 4 * perPixel + 20 * perPixel, 3);
    // One release for each of the four drags; setting the position between them must not count as
    // a gesture.
    EXPECT_EQ(releases, 4);
    EXPECT_FALSE(slider.isSliderDown());
}

// A row steps by its last shown decimal: 0.1 for one decimal, 0.01 for two and 1 for none. Shift
// makes that ten times as much, so with one decimal 2.0 goes down to 1.0. At the maximum of 100 a
// step up changes nothing and calls nothing.
TEST(SliderReach, ParamRowsStepByTheirOwnDecimal) {
    struct Case {
        int64_t decimals;
        double min, max, start;
        int key;
        Qt::KeyboardModifiers modifiers;
        double expected;
        const char* shown;
    };
    const Case cases[] = {
        {1, 0.1, 250, 2.0, Qt::Key_Up, Qt::NoModifier, 2.1, "2.1"},
        {1, 0.1, 250, 2.0, Qt::Key_Down, Qt::ShiftModifier, 1.0, "1.0"},
        {2, 0.1, 4, 1.0, Qt::Key_Down, Qt::NoModifier, 0.99, "0.99"},
        {0, -100, 100, 7, Qt::Key_Up, Qt::NoModifier, 8, "8"},
        {0, -100, 100, 100, Qt::Key_Up, Qt::NoModifier, 100, "100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        ParamRow row(ParamSpec::make("Radius", c.min, c.max, c.start, c.decimals), c.start, 80, 18);
        std::vector<std::string> calls;
        row.changed = [&](double) { calls.push_back("changed"); };
        row.committed = [&] { calls.push_back("committed"); };
        for (QWidget* target : {static_cast<QWidget*>(row.slider), static_cast<QWidget*>(row.field)}) {
            // The value is set directly and then shown, so the slider and the field both start
            // from the same number. The calls are cleared afterwards, which leaves only those of
            // the key press.
            row.value = c.start;
            row.showValue();
            calls.clear();
            pressKey(target, c.key, c.modifiers);
            EXPECT_NEAR(row.value, c.expected, 1e-9);
            EXPECT_EQ(row.field->text().toStdString(), c.shown);
            if (c.expected == c.start) {
                EXPECT_TRUE(calls.empty()) << "at the end nothing moves";
            } else {
                // The order counts as well: the new value is reported before the gesture is
                // declared finished.
                EXPECT_EQ(calls, (std::vector<std::string>{"changed", "committed"}));
            }
        }
    }
    ParamRow row(ParamSpec::make("Radius", 0.1, 250, 2, 1), 2, 80, 18);
    int commits = 0;
    row.committed = [&] { ++commits; };
    // Two notches in a single event take the value from 2.0 to 2.2 but are committed once.
    turnWheel(row.slider, 240);
    EXPECT_NEAR(row.value, 2.2, 1e-9);
    EXPECT_EQ(commits, 1) << "one turn of the wheel, one gesture";
}
