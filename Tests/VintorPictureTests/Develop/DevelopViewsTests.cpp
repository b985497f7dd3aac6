// The develop views drawn: the preview's backdrop, checkerboard, mode tags,
// divider and detail patch, probed in grabbed pixels at the screen's scale;
// the pointer events it hands its owner; the histogram, the curve and the
// gradient strip.

#include "VintorPicture/Controls/DevelopViews.hpp"
#include "VintorPicture/Controls/Theme.hpp"

#include <QApplication>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vintor::AppTests {

namespace {

// An owner with a fixed scene that notes what it is told.
struct SceneOwner : QObject, DevelopView::Owner {
    DevelopView::Scene shown;
    int downs = 0, lastClicks = 0, drags = 0, wheels = 0, resizes = 0, ends = 0;
    double pinch = 0;
    bool pan = false;
    DevelopView::Scene scene() const override { return shown; }
    void mouseDown(QPointF, int clicks) override {
        ++downs;
        lastClicks = clicks;
        pan = clicks != 2;
    }
    void dragged(QPointF) override { ++drags; }
    void scrolled(const QWheelEvent&, QPointF) override { ++wheels; }
    void pinched(double magnification, QPointF) override { pinch = magnification; }
    bool panning() const override { return pan; }
    void panEnded() override {
        pan = false;
        ++ends;
    }
    void resized() override { ++resizes; }
};

QImage developViewsSolid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The view's pixels and the scale they were grabbed at.
struct Grab {
    QImage image;
    double scale = 1;
    QRgb at(double x, double y) const {
        return image.pixel(int(std::floor(x * scale)), int(std::floor(y * scale))) | 0xFF000000u;
    }
};

Grab developViewsGrab(QWidget& w) {
    const QPixmap pixmap = w.grab();
    return {pixmap.toImage(), pixmap.devicePixelRatio()};
}

// A 400 x 300 preview filled by a mid-grey picture.
DevelopView::Scene developViewsScene(int mode) {
    DevelopView::Scene s;
    s.frame = QRectF(0, 0, 400, 300);
    s.base = developViewsSolid(40, 30, qRgb(128, 128, 128));
    s.sourceWidth = 400;
    s.z = 1;
    s.proxyScale = 0.1;
    s.backing = 1;
    s.mode = mode;
    return s;
}

bool developViewsDark(QRgb c) { return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80; }
bool developViewsGrey(QRgb c) { return qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128; }

} // namespace

TEST(DevelopViews, TheTagsAndDividerOfTheThreeModes) {
    struct Case {
        int mode;
        bool before, after, divider;
    };
    const Case cases[] = {{0, false, true, false}, {1, true, true, true}, {2, true, false, false}};
    for (const Case& c : cases) {
        SceneOwner owner;
        owner.shown = developViewsScene(c.mode);
        DevelopView view;
        view.resize(400, 300);
        view.setOwner(&owner, &owner);
        const Grab g = developViewsGrab(view);
        // Inside each tag's padding, left of its text and right of it.
        EXPECT_EQ(developViewsDark(g.at(12, 12)), c.before) << "mode " << c.mode;
        EXPECT_EQ(developViewsDark(g.at(388, 12)), c.after) << "mode " << c.mode;
        // Under the tags the picture shows.
        EXPECT_TRUE(developViewsGrey(g.at(12, 60))) << "mode " << c.mode;
        EXPECT_TRUE(developViewsGrey(g.at(388, 60))) << "mode " << c.mode;
        // The divider: one white-ish point down the picture's middle, at x = 200.
        const QRgb middle = g.at(200.25, 150);
        EXPECT_EQ(qRed(middle) > 220, c.divider) << "mode " << c.mode << " red " << qRed(middle);
        EXPECT_TRUE(developViewsGrey(g.at(199.5, 150))) << "mode " << c.mode;
        EXPECT_TRUE(developViewsGrey(g.at(201.25, 150))) << "mode " << c.mode;
    }
}

TEST(DevelopViews, TheDividerFollowsZoomPanAndScale) {
    DevelopView::Scene s = developViewsScene(1);
    s.sourceWidth = 1001;
    s.z = 0.5;
    s.backing = 2;
    s.ox = 10.2;
    // 1001 x 0.5 x 0.5 / 2 + 10.2 = 135.325 -> 135.
    EXPECT_EQ(DevelopView::dividerX(s), 135);
    s.ox = 10.3;
    s.sourceWidth = 1000;
    s.z = 1;
    s.backing = 1;
    // 500 + 10.3, and a half rounds away from zero.
    EXPECT_EQ(DevelopView::dividerX(s), 510);
    s.ox = 0.5;
    EXPECT_EQ(DevelopView::dividerX(s), 501);
}

TEST(DevelopViews, ANarrowPreviewPutsTheRightTagAtTen) {
    SceneOwner owner;
    owner.shown = developViewsScene(0);
    owner.shown.frame = QRectF(0, 0, 60, 300);
    DevelopView view;
    view.resize(60, 300);
    view.setOwner(&owner, &owner);
    const Grab g = developViewsGrab(view);
    // "After" alone, yet it starts at x = 10 where the left tag would.
    EXPECT_TRUE(developViewsDark(g.at(12, 12)));
    EXPECT_TRUE(developViewsGrey(g.at(5, 12)));
}

TEST(DevelopViews, ASmallPictureShowsTheBackdropRoundItsCheckerboard) {
    SceneOwner owner;
    owner.shown = developViewsScene(0);
    owner.shown.frame = QRectF(100, 100, 64, 64);
    owner.shown.base = QImage(); // no preview yet: the checkerboard shows
    DevelopView view;
    view.resize(400, 300);
    view.setOwner(&owner, &owner);
    const Grab g = developViewsGrab(view);
    const QRgb backdrop = Theme::pasteboard().rgb() | 0xFF000000u;
    EXPECT_EQ(g.at(50, 150), backdrop);
    EXPECT_EQ(g.at(300, 250), backdrop);
    // The checkerboard's white and grey cells, 8 points each, from the picture's corner.
    const QRgb first = g.at(101, 101), second = g.at(109, 101);
    EXPECT_NE(first, second);
    EXPECT_NE(first, backdrop);
    EXPECT_EQ(g.at(101, 109), second);
    EXPECT_EQ(g.at(109, 109), first);

    // Without an owner only the backdrop.
    DevelopView alone;
    alone.resize(200, 100);
    const Grab empty = developViewsGrab(alone);
    EXPECT_EQ(empty.at(100, 50), backdrop);
    EXPECT_EQ(empty.at(12, 12), backdrop);
}

TEST(DevelopViews, TheDetailPatchIsCrispFromTwoTimesUp) {
    for (double z : {2.0, 1.5}) {
        SceneOwner owner;
        owner.shown = developViewsScene(0);
        QImage patch(2, 1, QImage::Format_ARGB32_Premultiplied);
        patch.setPixel(0, 0, qRgb(0, 0, 0));
        patch.setPixel(1, 0, qRgb(255, 255, 255));
        owner.shown.detail = patch;
        owner.shown.detailFrame = QRectF(100, 100, 40, 20);
        owner.shown.z = z;
        DevelopView view;
        view.resize(400, 300);
        view.setOwner(&owner, &owner);
        const Grab g = developViewsGrab(view);
        const QRgb left = g.at(119, 110), right = g.at(121, 110);
        if (z >= 2) {
            EXPECT_EQ(left, qRgb(0, 0, 0));
            EXPECT_EQ(right, qRgb(255, 255, 255));
        } else {
            EXPECT_GT(qRed(left), 40) << "smoothed across the pixels' edge";
            EXPECT_LT(qRed(right), 215) << "smoothed across the pixels' edge";
        }
    }
}

TEST(DevelopViews, PointerEventsGoToTheOwnerWhileItLives) {
    auto owner = std::make_unique<SceneOwner>();
    owner->shown = developViewsScene(0);
    DevelopView view;
    view.resize(400, 300);
    view.setOwner(owner.get(), owner.get());
    view.show();
    QApplication::processEvents();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(owner->downs, 1);
    EXPECT_EQ(owner->lastClicks, 1);
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), view.mapToGlobal(QPointF(60, 50)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(owner->drags, 1);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(owner->ends, 1);
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    // A release that ends no pan does nothing.
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(60, 50));
    EXPECT_EQ(owner->ends, 1);

    QWheelEvent wheel(QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(owner->wheels, 1);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(5, 5),
                              QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)), 0.5, QPointF());
    QApplication::sendEvent(&view, &pinch);
    EXPECT_DOUBLE_EQ(owner->pinch, 0.5);
    const int resizes = owner->resizes;
    view.resize(300, 200);
    QApplication::processEvents();
    EXPECT_GT(owner->resizes, resizes);
    owner->shown.picking = true;
    view.updateCursor();
    EXPECT_EQ(view.cursor().shape(), Qt::CrossCursor);

    // Once the owner is gone nothing reaches it, and the arrow shows.
    owner.reset();
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    view.resize(320, 200);
    QApplication::processEvents();
    view.updateCursor();
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(view.owner(), nullptr);
}

TEST(DevelopViews, TheHistogramDrawsItsChannelsOnlyWithThreeOfThem) {
    DevelopHistogramView h;
    h.resize(300, 104);
    const QRgb backdrop = Theme::pasteboard().rgb() | 0xFF000000u;
    const Grab empty = developViewsGrab(h);
    EXPECT_EQ(empty.at(150, 90), backdrop);
    // Red only, everywhere at the peak height.
    h.hist = {std::vector<int64_t>(256, 100), std::vector<int64_t>(256, 0), std::vector<int64_t>(256, 0)};
    const Grab red = developViewsGrab(h);
    const QRgb c = red.at(150, 90);
    EXPECT_GT(qRed(c), qGreen(c) + 40);
    EXPECT_GT(qRed(c), qBlue(c) + 40);
    h.hist.pop_back();
    const Grab two = developViewsGrab(h);
    EXPECT_EQ(two.at(150, 90), backdrop);
}

TEST(DevelopViews, TheCurveDrawsGridAndDiagonalAndItsPoints) {
    DevelopCurveView curve;
    curve.resize(150, 150);
    const QRgb backdrop = Theme::pasteboard().rgb() | 0xFF000000u;
    // The quarter line at u = 0.25 and the diagonal, without points.
    const double x = 6 + 138 * 0.25;
    const Grab bare = developViewsGrab(curve);
    EXPECT_NE(bare.at(x, 40), backdrop);
    EXPECT_NE(bare.at(75, 75), backdrop);
    EXPECT_EQ(bare.at(20, 140), backdrop) << "nothing drawn below the diagonal's start but the grid";
    // A curve along the top edge of the square.
    curve.points = {QPointF(0, 1), QPointF(1, 1)};
    const Grab top = developViewsGrab(curve);
    const QRgb line = top.at(100, 6);
    EXPECT_GT(qRed(line), qRed(bare.at(100, 6)));
}

TEST(DevelopViews, AGradientStripRunsItsColoursAndTakesNoClicks) {
    GradientBar bar({0xFF4D8DF0u, 0xFFF0C840u});
    bar.resize(200, 3);
    EXPECT_TRUE(bar.testAttribute(Qt::WA_TransparentForMouseEvents));
    const Grab g = developViewsGrab(bar);
    const QRgb left = g.at(3, 1), right = g.at(196, 1);
    EXPECT_GT(qBlue(left), qRed(left));
    EXPECT_GT(qRed(right), qBlue(right));
    // The top byte is never the alpha drawn.
    GradientBar seeThrough({0x004D8DF0u, 0x00F0C840u});
    seeThrough.resize(200, 3);
    const Grab opaque = developViewsGrab(seeThrough);
    EXPECT_EQ(opaque.at(3, 1), left);

    // Over a widget the strip's area still reaches that widget.
    QWidget parent;
    parent.resize(200, 20);
    auto* strip = new GradientBar({0xFF000000u, 0xFFFFFFFFu}, &parent);
    strip->setGeometry(0, 5, 200, 3);
    EXPECT_EQ(parent.childAt(100, 6), nullptr);
}

} // namespace vintor::AppTests
