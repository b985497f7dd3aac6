// The Blend If block on its own: the bars as drawn, presses, drags and Alt
// splits on a 340-wide bar, the copies of the ranges each drag gives the layer
// (none once open again), and the channel pop-up's values and tints.
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Dialogs/BlendIfBar.hpp"

#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace vintor;

namespace {

// Puts the Blend If block into a bare widget, sends its bars mouse events and reads back the bars'
// sliders as well as the ranges on the layer. A drag goes through the bar to the layer's blendIf,
// and the callback counts each such write in edits, so a test can tell an edit from a mere change
// of what is shown. build() has to run before the bars are used, and a test that wants other
// starting ranges puts them on the layer before that call.
class BlendIfBlock : public ::testing::Test {
protected:
    std::shared_ptr<RasterLayer> layer = std::make_shared<RasterLayer>();
    // Declared after the layer and so destroyed before it: the widgets go first, while the fixture
    // still holds the layer they edit.
    std::unique_ptr<QWidget> host;
    BlendIfBars bars;
    int edits = 0;

    void build() {
        host = std::make_unique<QWidget>();
        auto* stack = new QVBoxLayout(host.get());
        bars = addBlendIfBlock(*stack, layer, [this] { ++edits; });
        ASSERT_TRUE(bars.thisLayer && bars.underlying && bars.channel);
    }

    // Mouse events take whole pixels, so the level is read from a rounded place. The ramp gives
    // 324 pixels to 255 levels, about 1.27 a level, so rounding by half a pixel still gives the
    // level meant: level 60 is at 84.24, pressed at 84, which reads as 59.8 and rounds to 60.
    static QPoint at(double x) { return QPoint(int(std::lround(x)), 40); }
    // Makes one move only, straight to the end, so a drag that holds a handle counts as one edit.
    static void drag(BlendIfBar* bar, double from, double to, Qt::KeyboardModifiers keys = Qt::NoModifier) {
        QTest::mousePress(bar, Qt::LeftButton, keys, at(from));
        QTest::mouseMove(bar, at(to));
        QTest::mouseRelease(bar, Qt::LeftButton, keys, at(to));
    }
    // Renders without the window background, so pixels the bar does not paint stay transparent and
    // a test can ask for alpha 0 there.
    static QImage picture(BlendIfBar* bar) {
        QImage image(bar->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST_F(BlendIfBlock, AnOpenLayerShowsWholeSlidersAtBothEnds) {
    build();
    EXPECT_EQ(bars.thisLayer->size(), QSize(340, 50));
    EXPECT_EQ(bars.thisLayer->points, BlendIfSliders{});
    EXPECT_EQ(bars.underlying->points, BlendIfSliders{});
    EXPECT_EQ(bars.channel->count(), 4);
    EXPECT_EQ(bars.channel->itemText(0), "Gray");
    EXPECT_EQ(bars.channel->itemText(3), "Blue");
    EXPECT_EQ(bars.thisLayer->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(bars.thisLayer->toolTip().contains("Alt-drag"));

    const QImage image = picture(bars.thisLayer);
    // A black triangle on level 0 and a white one on level 255, under the ramp.
    EXPECT_EQ(image.pixel(8, 41), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(332, 41), qRgb(255, 255, 255));
    // The ramp runs from black to white.
    EXPECT_LT(qGray(image.pixel(12, 26)), 20);
    EXPECT_GT(qGray(image.pixel(328, 26)), 235);
    EXPECT_EQ(qAlpha(image.pixel(170, 46)), 0); // nothing below the marks
}

TEST_F(BlendIfBlock, DragsGiveTheLayerANewCopyEachTime) {
    build();
    BlendIfBar* bar = bars.thisLayer;
    QTest::mousePress(bar, Qt::LeftButton, {}, at(21)); // 13 right of the black slider
    EXPECT_EQ(bar->drag, 0);
    QTest::mouseMove(bar, at(170));
    ASSERT_TRUE(layer->blendIf);
    EXPECT_EQ(layer->blendIf->range(0, false), (BlendRanges::Range{128, 128, 255, 255}));
    // Holding the first copy keeps it alive, so the next one cannot take the same address and the
    // comparison of pointers below means something.
    const auto first = layer->blendIf;
    QTest::mouseMove(bar, at(100));
    ASSERT_TRUE(layer->blendIf);
    EXPECT_NE(layer->blendIf, first);
    EXPECT_EQ(first->range(0, false).b0, 128); // the earlier copy is left as it was
    EXPECT_EQ(layer->blendIf->range(0, false).b0, BlendIfSliders::v(100, 340));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, at(100));
    EXPECT_EQ(bar->drag, -1);
    // One edit for each of the two moves; the press and the release add none.
    EXPECT_EQ(edits, 2);

    // A move without a grabbed handle changes nothing.
    QTest::mouseMove(bar, at(300));
    EXPECT_EQ(edits, 2);
}

TEST_F(BlendIfBlock, APressTooFarGrabsNothing) {
    build();
    BlendIfBar* bar = bars.thisLayer;
    // Pixel 23 is 15 from the black slider at 8, out of reach, where 13 was still near enough. The
    // move to 200 then has no handle to carry.
    drag(bar, 8 + 15, 200);
    EXPECT_EQ(bar->points, BlendIfSliders{});
    EXPECT_FALSE(layer->blendIf);
    EXPECT_EQ(edits, 0);
}

TEST_F(BlendIfBlock, AltPressSplitsTheSliderOnThePressSide) {
    build();
    BlendIfBar* bar = bars.thisLayer;
    drag(bar, 8, BlendIfSliders::position(60, 340));
    EXPECT_EQ(bar->points, (BlendIfSliders{60, 60, 255, 255}));
    const double at = BlendIfSliders::position(60, 340);
    // With Alt, a press right of the whole slider takes its right half: b1 goes to 100 while b0
    // stays at 60.
    drag(bar, at + 3, BlendIfSliders::position(100, 340), Qt::AltModifier);
    EXPECT_EQ(bar->points, (BlendIfSliders{60, 100, 255, 255}));
    EXPECT_EQ(bar->points.leftText(), "60 / 100");
    // The mirror case: 3 left of the white slider takes its left half, so w0 goes to 200 and w1
    // stays at 255.
    drag(bar, BlendIfSliders::position(255, 340) - 3, BlendIfSliders::position(200, 340), Qt::AltModifier);
    EXPECT_EQ(bar->points, (BlendIfSliders{60, 100, 200, 255}));
    ASSERT_TRUE(layer->blendIf);
    EXPECT_EQ(layer->blendIf->range(0, false), (BlendRanges::Range{60, 100, 200, 255}));

    // Four half triangles: the black right half reaches right of its level only.
    const QImage image = picture(bar);
    // Level 100 lies at 135.06, so the pixels read are 138 and 131. The other black half is far
    // off at 84 and cannot colour the second one.
    const double x = BlendIfSliders::position(100, 340);
    EXPECT_EQ(image.pixel(int(x) + 3, 42), qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(int(x) - 4, 42)), 0);
}

TEST_F(BlendIfBlock, DraggingBackOpenLeavesNoBlendIf) {
    build();
    BlendIfBar* under = bars.underlying;
    drag(under, 332, BlendIfSliders::position(180, 340));
    ASSERT_TRUE(layer->blendIf);
    EXPECT_EQ(layer->blendIf->range(0, true), (BlendRanges::Range{0, 0, 180, 180}));
    // Position 340 is past the ramp's end at 332 and is held to 255. The ranges are then fully
    // open, and the layer gets a null blendIf instead of an open copy.
    drag(under, BlendIfSliders::position(180, 340), 340);
    EXPECT_FALSE(layer->blendIf);
    EXPECT_EQ(edits, 2);
}

TEST_F(BlendIfBlock, TheChannelPopUpShowsThatChannelAndEditsOnlyIt) {
    layer->blendIf = std::make_shared<BlendRanges>();
    layer->blendIf->set(1, false, 10, 20, 200, 230);
    layer->blendIf->set(1, true, 5, 5, 250, 250);
    layer->blendIf->set(0, false, 30, 30, 255, 255);
    // A second owner of the same ranges, to show later that an edit leaves the object itself
    // alone.
    const auto kept = layer->blendIf;
    build();
    EXPECT_EQ(bars.thisLayer->points, (BlendIfSliders{30, 30, 255, 255}));
    EXPECT_EQ(bars.thisLayer->tint, QColor(Qt::white));

    // Changing the channel reloads both bars and their tint from the layer and writes nothing
    // back: the pointer and the edit count stay the same.
    bars.channel->setCurrentIndex(1);
    EXPECT_EQ(bars.thisLayer->points, (BlendIfSliders{10, 20, 200, 230}));
    EXPECT_EQ(bars.underlying->points, (BlendIfSliders{5, 5, 250, 250}));
    EXPECT_EQ(bars.thisLayer->tint.red(), 255);
    EXPECT_EQ(bars.thisLayer->tint.green(), 40);
    EXPECT_EQ(bars.underlying->tint, bars.thisLayer->tint);
    EXPECT_EQ(layer->blendIf, kept);
    EXPECT_EQ(edits, 0);
    const QImage image = picture(bars.thisLayer);
    EXPECT_GT(qRed(image.pixel(328, 26)), 230);
    EXPECT_LT(qGreen(image.pixel(328, 26)), 60);

    // White slider of the underlying bar, on the red channel only.
    drag(bars.underlying, BlendIfSliders::position(250, 340), BlendIfSliders::position(220, 340));
    ASSERT_TRUE(layer->blendIf);
    EXPECT_NE(layer->blendIf, kept);
    EXPECT_EQ(layer->blendIf->range(1, true), (BlendRanges::Range{5, 5, 220, 220}));
    EXPECT_EQ(layer->blendIf->range(1, false), (BlendRanges::Range{10, 20, 200, 230}));
    EXPECT_EQ(layer->blendIf->range(0, false), (BlendRanges::Range{30, 30, 255, 255}));
    // Channel 2 was never set, so it must still be fully open after the edit to channel 1.
    EXPECT_EQ(layer->blendIf->range(2, true), (BlendRanges::Range{0, 0, 255, 255}));
    EXPECT_EQ(kept->range(1, true), (BlendRanges::Range{5, 5, 250, 250}));

    bars.channel->setCurrentIndex(3);
    EXPECT_EQ(bars.underlying->points, BlendIfSliders{});
    EXPECT_EQ(bars.underlying->tint.blue(), 255);
    EXPECT_EQ(bars.underlying->tint.green(), 110);
}

} // namespace
