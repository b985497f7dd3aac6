#include "VintorEngine/Core/Core.hpp"
#include "VintorPicture/Controls/Controls.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

using namespace vintor;

TEST(ControlsTest, ScalesMapPositionsAndValues) {
    auto logTo = SliderField::toValueScale(1, 2000, true);
    auto logFrom = SliderField::fromValueScale(1, 2000, true);
    EXPECT_EQ(logTo(0.5), 45);
    EXPECT_EQ(logTo(0), 1);
    EXPECT_EQ(logTo(1), 2000);
    EXPECT_EQ(logFrom(0), 0);
    EXPECT_EQ(logFrom(std::nan("")), 0);
    EXPECT_NEAR(logFrom(2000), 1, 1e-12);

    auto linTo = SliderField::toValueScale(0, 100, false);
    auto linFrom = SliderField::fromValueScale(0, 100, false);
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
    field.show(20);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(field.value->text(), "20");
    // A user's move goes through the slider's own signal.
    field.slider->setValue(TrackingSlider::steps * 3 / 4);
    EXPECT_EQ(calls, 1);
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
    EXPECT_FALSE(states[0]);

    std::vector<int> picked;
    std::unique_ptr<ChoiceControl> segments(choice({"A", "B", "C"}, 2, [&](int i) { picked.push_back(i); }));
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(segments->selected(), 2);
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
    QImage opaque = imageOf(bitmap, true);
    EXPECT_EQ(opaque.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(opaque.pixel(1, 0), 0xFF000000u);
    bitmap(0, 0) = 0;
    EXPECT_EQ(straight.pixel(0, 0), 0x80FF0000u) << "the image owns a copy";
    EXPECT_TRUE(imageOf(Bitmap32(0, 0), false).isNull());
}
