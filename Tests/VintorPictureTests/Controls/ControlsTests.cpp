/*
 * Exercises the shared controls as their owners and users would, checking both what they show and
 * which callbacks run. Two paths are kept apart throughout: an owner's update changes the display
 * silently, while a user's move, click or pick also runs the stored closure. Slider tests follow a
 * value from a knob position through a scale into the text and the report, including when the
 * slider is folded into a popup. Other tests cover how long closures live, how bitmaps become
 * images, and how tags identify entries of the blend menu. Mouse input is sent straight to the
 * widgets, so no real pointer is needed.
 */
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Numbers.hpp"
#include "VintorPicture/Controls/Controls.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace vintor;

TEST(ControlsTest, ScalesMapPositionsAndValues) {
    // The middle of a logarithmic scale is the geometric mean: 2000 to the power 0.5 is 44.7,
    // which comes back as the whole number 45.
    auto logTo = SliderField::toValueScale(1, 2000, true);
    auto logFrom = SliderField::fromValueScale(1, 2000, true);
    EXPECT_EQ(logTo(0.5), 45);
    EXPECT_EQ(logTo(0), 1);
    EXPECT_EQ(logTo(1), 2000);
    // Zero lies below the range and has no logarithm, and NaN compares with nothing, so both have
    // to end at the left edge instead of passing a useless position on.
    EXPECT_EQ(logFrom(0), 0);
    EXPECT_EQ(logFrom(std::nan("")), 0);
    EXPECT_NEAR(logFrom(2000), 1, 1e-12);

    auto linTo = SliderField::toValueScale(0, 100, false);
    auto linFrom = SliderField::fromValueScale(0, 100, false);
    // The linear scale keeps fractions: 0.255 of 100 stays 25.5, where the logarithmic one
    // rounded.
    EXPECT_DOUBLE_EQ(linTo(0.255), 25.5);
    EXPECT_DOUBLE_EQ(linFrom(25), 0.25);
}

TEST(ControlsTest, SliderFieldShowsWithoutCallingAndReportsMoves) {
    int calls = 0;
    double last = -1;
    SliderField field("Size", 50, 0, 100, false, 150, -1, [](double v) { return QString::number(roundInt(v)); });
    field.changed = [&](double v) {
        ++calls;
        last = v;
    };
    EXPECT_EQ(field.value->text(), "50");
    EXPECT_EQ(calls, 0);
    // The owner's way in: the text follows, but changed stays quiet, so an owner can refresh the
    // field from its own callback without a loop.
    field.show(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(field.value->text(), "20");
    // A user's move goes through the slider's own signal.
    field.slider->setValue(TrackingSlider::steps * 3 / 4);
    EXPECT_EQ(calls, 1);
    // Three quarters of the steps is position 0.75, which the range from 0 to 100 turns into 75.
    EXPECT_DOUBLE_EQ(last, 75);
    EXPECT_EQ(field.value->text(), "75");
    // A value beyond the range pins the knob but shows the real value.
    field.show(150);
    EXPECT_DOUBLE_EQ(field.slider->position(), 1);
    EXPECT_EQ(field.value->text(), "150");
}

TEST(ControlsTest, MakersCallTheirClosuresOnlyOnUserActions) {
    std::vector<bool> states;
    std::unique_ptr<QCheckBox> box(check("Trim", true, [&](bool on) { states.push_back(on); }));
    EXPECT_TRUE(states.empty());
    box->click();
    ASSERT_EQ(states.size(), 1u);
    // The box was built checked, so the first click turns it off and the closure receives the new
    // state, not the old one.
    EXPECT_FALSE(states[0]);

    std::vector<int> picked;
    std::unique_ptr<ChoiceControl> segments(choice({"A", "B", "C"}, 2, [&](int i) { picked.push_back(i); }));
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(segments->selected(), 2);
    // choose acts as a user's pick and reports it, while setSelected below moves the selection and
    // leaves the list of picks at one entry.
    segments->choose(0);
    EXPECT_EQ(picked, std::vector<int>{0});
    EXPECT_EQ(segments->selected(), 0);
    segments->setSelected(1);
    EXPECT_EQ(picked.size(), 1u);

    int pressed = 0;
    std::unique_ptr<QPushButton> button(textButton("Browse…", "", [&] { ++pressed; }));
    EXPECT_TRUE(button->toolTip().isEmpty());
    button->click();
    EXPECT_EQ(pressed, 1);
}

TEST(ControlsTest, ImageOfCopiesPixelsWithOrWithoutAlpha) {
    Bitmap32 bitmap(2, 1);
    bitmap(0, 0) = 0x80FF0000;
    bitmap(1, 0) = 0x00000000;
    QImage straight = imageOf(bitmap, false);
    ASSERT_FALSE(straight.isNull());
    EXPECT_EQ(straight.pixel(0, 0), 0x80FF0000u);
    // The opaque form forces alpha to FF and leaves the colour bytes alone: 80FF0000 becomes
    // FFFF0000, and clear black becomes solid black.
    QImage opaque = imageOf(bitmap, true);
    EXPECT_EQ(opaque.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(opaque.pixel(1, 0), 0xFF000000u);
    bitmap(0, 0) = 0;
    EXPECT_EQ(straight.pixel(0, 0), 0x80FF0000u) << "the image owns a copy";
    // An empty bitmap has no pixels to copy and gives a null image, so callers can test for it
    // with isNull.
    EXPECT_TRUE(imageOf(Bitmap32(0, 0), false).isNull());
}

TEST(ControlsTest, FillBlendMenuReplacesItemsInMenuOrder) {
    for (bool passThrough : {false, true}) {
        QComboBox popup;
        popup.addItem("stale", 99);
        fillBlendMenu(&popup, passThrough);
        // 27 modes and 5 separators make 32 entries; Pass Through and the separator after it make
        // 34.
        ASSERT_EQ(popup.count(), passThrough ? 34 : 32);
        EXPECT_EQ(popup.findData(99), -1) << "old items are gone";
        std::vector<int> tags;
        for (int i = 0; i < popup.count(); ++i) tags.push_back(popup.itemData(i).toInt());
        const int first = passThrough ? 2 : 0;
        if (passThrough) {
            EXPECT_EQ(popup.itemText(0), "Pass Through");
            EXPECT_EQ(tags[0], 27);
            // Separators carry the tag -1 explicitly. Without data a separator would read as 0
            // through toInt, which is the tag of Normal.
            EXPECT_EQ(tags[1], -1);
        }
        EXPECT_EQ(popup.itemText(first), "Normal");
        EXPECT_EQ(tags[size_t(first)], 0);
        EXPECT_EQ(popup.itemText(popup.count() - 1), "Luminosity");
        EXPECT_EQ(tags.back(), 26);
        // Modes 0...26 in raw order, with a separator at each group break.
        const std::vector<int> modes(tags.begin() + first, tags.end());
        std::vector<int> expected;
        for (int raw = 0; raw <= 26; ++raw) {
            // The breaks split the 27 modes into groups of 2, 5, 5, 7, 4 and 4.
            if (raw == 2 || raw == 7 || raw == 12 || raw == 19 || raw == 23) expected.push_back(-1);
            expected.push_back(raw);
        }
        EXPECT_EQ(modes, expected);
        // Rows are not raw values: two separators come before this one, so row 12 holds raw mode
        // 10.
        EXPECT_EQ(popup.itemText(first + 12), "Linear Dodge (Add)");

        EXPECT_TRUE(selectTag(&popup, 3));
        EXPECT_EQ(popup.currentText(), "Multiply");
        EXPECT_EQ(selectedTag(&popup), 3);
        EXPECT_FALSE(selectTag(&popup, -1)) << "a separator is never chosen by tag";
        EXPECT_FALSE(selectTag(&popup, 40));
        // Both failed lookups returned false and left Multiply selected.
        EXPECT_EQ(selectedTag(&popup), 3);
    }
}

TEST(ControlsTest, SliderFieldCompactModeFoldsIntoOneDropButton) {
    std::vector<double> values;
    int releases = 0;
    SliderField field("Size", 10, 1, 2000, true, 120, 40, [](double v) { return QString::number(v); });
    field.changed = [&](double v) { values.push_back(v); };
    field.slider->released = [&] { ++releases; };
    // The slider holds whole steps, so the position can differ from the exact logarithm by up to
    // one step.
    EXPECT_NEAR(field.slider->position(), SliderField::fromValueScale(1, 2000, true)(10), 1.0 / TrackingSlider::steps);

    field.setCompact(false);
    EXPECT_EQ(field.drop, nullptr) << "unfolding an unfolded field changes nothing";
    field.setCompact(true);
    ASSERT_NE(field.drop, nullptr);
    QToolButton* drop = field.drop;
    // Folding twice must reuse the button; a second one would show up in the child count below.
    field.setCompact(true);
    EXPECT_EQ(field.drop, drop);
    EXPECT_EQ(field.findChildren<QToolButton*>().size(), 1);
    // The field itself is not shown here, so isVisible would be false for every child. isHidden
    // reads each child's own state.
    EXPECT_TRUE(field.slider->isHidden());
    EXPECT_FALSE(drop->isHidden());
    EXPECT_EQ(drop->toolTip(), "Show the slider");
    EXPECT_EQ(drop->focusPolicy(), Qt::NoFocus);
    field.setCompact(false);
    EXPECT_FALSE(field.slider->isHidden());
    EXPECT_TRUE(drop->isHidden());
    field.setCompact(true);

    // The popup slider drives the field as its own slider does.
    drop->click();
    ASSERT_NE(field.wide, nullptr);
    EXPECT_DOUBLE_EQ(field.wide->position(), field.slider->position());
    field.wide->setValue(TrackingSlider::steps / 2);
    EXPECT_DOUBLE_EQ(field.slider->position(), 0.5);
    // Half way is 45 on this scale. Two sliders moved, yet the owner hears of it once.
    EXPECT_EQ(values, std::vector<double>{45});
    EXPECT_EQ(field.value->text(), "45");
    ASSERT_TRUE(field.wide->released);
    // Letting go of the popup slider has to reach the handler set on the field's own slider, or
    // the owner would miss the end of the drag.
    field.wide->released();
    EXPECT_EQ(releases, 1);
    if (field.popup) field.popup->close();
}

TEST(ControlsTest, HandlersLiveExactlyAsLongAsTheirControls) {
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    int calls = 0;
    auto* button = textButton("Go", "Start", [token, &calls] { ++calls; });
    // From here the closure's copy holds the last strong reference, so the weak pointer tells
    // whether the closure still exists.
    token.reset();
    EXPECT_FALSE(watch.expired()) << "the button keeps its closure";
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(button->toolTip(), "Start");
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    ASSERT_NE(PopupHandler::of(button), nullptr);

    // A second handler replaces the first and frees its captures.
    auto other = std::make_shared<int>(0);
    std::weak_ptr<int> watchOther = other;
    PopupHandler::attach(button, [other, &calls] { calls += 10; });
    other.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(button->findChildren<PopupHandler*>().size(), 1);
    QObject::connect(button, &QPushButton::clicked, PopupHandler::of(button), &PopupHandler::fire);
    button->click();
    // Exactly 10 means one call of the new closure: the old one would have added 1, and a second
    // connection another 10.
    EXPECT_EQ(calls, 10);

    // The button has no parent, so the test deletes it by hand.
    delete button;
    EXPECT_TRUE(watchOther.expired()) << "deleting the control frees its handler";
}

TEST(ControlsTest, ChoiceCanShowNoSegmentAndTakesNoFocus) {
    std::vector<int> picked;
    std::unique_ptr<ChoiceControl> segments(choice({"A", "B"}, -1, [&](int i) { picked.push_back(i); }));
    EXPECT_EQ(segments->selected(), -1);
    segments->setSelected(1);
    EXPECT_EQ(segments->selected(), 1);
    // An index past the last segment clears the selection, just as -1 does.
    segments->setSelected(5);
    EXPECT_EQ(segments->selected(), -1);
    for (int i = 0; i < segments->count(); ++i) {
        EXPECT_FALSE(segments->segment(i)->isChecked());
        EXPECT_EQ(segments->segment(i)->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_TRUE(picked.empty());
    segments->choose(1);
    // Picking the segment that is already chosen is reported again; repeats are not filtered out.
    segments->choose(1);
    EXPECT_EQ(picked, (std::vector<int>{1, 1}));
    EXPECT_EQ(segments->selected(), 1);
}

namespace {

// The events of the window system's double click, in order.
void doubleClick(QWidget* widget) {
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    const QPointF global = widget->mapToGlobal(at);
    // The double click event takes the place of the second press, so a widget sees only one plain
    // press.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // Qt leaves the button that was just let go out of the held buttons, so a release carries
        // none.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, global, Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

} // namespace

TEST(ControlsTest, TrackingSliderDoubleClickSkipsTracking) {
    for (bool withDoubleClick : {true, false}) {
        TrackingSlider slider;
        slider.resize(200, 20);
        slider.setPosition(0.5);
        int releases = 0, doubles = 0;
        slider.released = [&] { ++releases; };
        // Left unset in the second round, where the slider must treat the second press as an
        // ordinary one and end it with released too.
        if (withDoubleClick) slider.doubleClicked = [&] { ++doubles; };
        QTest::mouseClick(&slider, Qt::LeftButton);
        EXPECT_EQ(releases, 1) << "a click ends with released";
        releases = 0;
        doubleClick(&slider);
        EXPECT_EQ(doubles, withDoubleClick ? 1 : 0);
        // The first click tracks; the second only without a handler.
        EXPECT_EQ(releases, withDoubleClick ? 1 : 2);
    }
}

TEST(ControlsTest, TitlesWithAnAmpersandShowItAndMakeNoShortcut) {
    std::unique_ptr<QPushButton> button(textButton("Character & Paragraph", "", [] {}));
    std::unique_ptr<QCheckBox> box(check("Salt & Pepper", false, [](bool) {}));
    std::unique_ptr<ChoiceControl> segments(choice({"A&B", "C"}, 0, [](int) {}));
    // Qt shows "&&" as one "&" and reads a lone "&" as the mark of a key.
    EXPECT_EQ(button->text(), "Character && Paragraph");
    EXPECT_EQ(box->text(), "Salt && Pepper");
    // With a single ampersand Qt would drop the sign from the title and take B as the key.
    EXPECT_EQ(segments->segment(0)->text(), "A&&B");
    EXPECT_TRUE(button->shortcut().isEmpty());
    EXPECT_TRUE(box->shortcut().isEmpty());
}
