// The tone views: the histogram's scale and the curve editor's mouse editing,
// with how often it tells its owner of changes and finished gestures.

#include "VintorPicture/Controls/ToneViews.hpp"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vintor;

namespace {

// 256 x 256 points: a level is 256 / 255 points.
constexpr double curveSide = 256;

// A curve editor with its calls counted. The callbacks hold this, so a fixture must not be copied
// or moved.
struct CurveFixture {
    std::unique_ptr<CurveEditorView> view = std::make_unique<CurveEditorView>();
    int changes = 0;
    int commits = 0;

    // Points are a flat list of x and y in turn, in levels from 0 to 255, so point g sits at 2 * g
    // and 2 * g + 1. By default the curve is the straight line between its two ends.
    explicit CurveFixture(std::vector<double> points = {0, 0, 255, 255}) {
        // The size must match curveSide, or the positions worked out by at would miss the points.
        view->setFixedSize(int(curveSide), int(curveSide));
        view->points = std::move(points);
        view->changed = [this] { ++changes; };
        view->committed = [this] { ++commits; };
    }

    // Delivered at once, so points and counters can be checked right after each call. A release
    // has no button held any more; a press and a drag have the left one.
    void send(QEvent::Type type, QPointF at) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &event);
    }
    void press(QPointF at) { send(QEvent::MouseButtonPress, at); }
    void drag(QPointF at) { send(QEvent::MouseMove, at); }
    void release(QPointF at) { send(QEvent::MouseButtonRelease, at); }

    // Where a point in levels sits on screen.
    static QPointF at(double x, double y) { return {x / 255 * curveSide, (1 - y / 255) * curveSide}; }
};

} // namespace

TEST(CurveEditorView, ClickOnEmptySpaceAddsAPointAndCommitsAtRelease) {
    CurveFixture f;
    f.press({curveSide / 2, curveSide / 2});
    // The middle of the view, 128 of 256 points, is level 127.5 both ways. Levels are kept as
    // fractions and not rounded.
    EXPECT_EQ(f.view->points, (std::vector<double>{0, 0, 127.5, 127.5, 255, 255}));
    EXPECT_EQ(f.view->grabbed, 1);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.commits, 0);
    f.release({curveSide / 2, curveSide / 2});
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.view->grabbed, 1) << "the last touched point stays highlighted";
}

TEST(CurveEditorView, ClickOnAPointGrabsItWithoutAdding) {
    CurveFixture f({0, 0, 100, 150, 255, 255});
    // Six points off both ways is about 8.5 points from the centre, still close enough to grab the
    // point instead of adding a new one.
    f.press(CurveFixture::at(100, 150) + QPointF(6, 6));
    EXPECT_EQ(f.view->points, (std::vector<double>{0, 0, 100, 150, 255, 255}));
    EXPECT_EQ(f.view->grabbed, 1);
    EXPECT_EQ(f.changes, 0);
    f.release(CurveFixture::at(100, 150));
    // A click that moved nothing is still committed at the release, though no change was reported.
    EXPECT_EQ(f.commits, 1);
}

TEST(CurveEditorView, DragStopsTwoLevelsBeforeTheNeighbours) {
    struct Case {
        double x;
        double y;
        double towards;
        double stop;
    };
    // The limit is the neighbour's x less or plus two. The point at 100 lies between 0 and 200 and
    // stops at 2 or 198; the first end stops at 98, before 100, and the last end at 202, after
    // 200. Ten points outside the view is not yet far enough to remove a point.
    for (const Case c : {Case{100, 100, curveSide + 10, 198}, Case{100, 100, -10, 2}, Case{0, 0, curveSide, 98},
                         Case{255, 255, -10, 202}}) {
        CurveFixture f({0, 0, 100, 100, 200, 200, 255, 255});
        f.press(CurveFixture::at(c.x, c.y));
        ASSERT_GE(f.view->grabbed, 0);
        f.drag({c.towards, curveSide / 2});
        const auto g = size_t(f.view->grabbed);
        EXPECT_DOUBLE_EQ(f.view->points[2 * g], c.stop) << "from x " << c.x;
        EXPECT_DOUBLE_EQ(f.view->points[2 * g + 1], 127.5);
        EXPECT_EQ(f.changes, 1);
        f.release({c.towards, curveSide / 2});
        EXPECT_EQ(f.commits, 1);
    }
}

TEST(CurveEditorView, DragFarOutsideRemovesInnerPointsOnly) {
    CurveFixture f({0, 0, 100, 100, 255, 255});
    f.press(CurveFixture::at(100, 100));
    f.drag({100, 10});
    // 25 points above the view removes the point and commits at once, without waiting for the
    // release. The first drag was one change and the removal is the second.
    f.drag({100, -25});
    EXPECT_EQ(f.view->points, (std::vector<double>{0, 0, 255, 255}));
    EXPECT_EQ(f.view->grabbed, -1);
    EXPECT_EQ(f.changes, 2);
    EXPECT_EQ(f.commits, 1);
    f.release({100, -25});
    EXPECT_EQ(f.commits, 1) << "no second commit after a removal";

    for (const QPointF end : {CurveFixture::at(0, 0), CurveFixture::at(255, 255)}) {
        CurveFixture e({0, 0, 100, 100, 255, 255});
        e.press(end);
        for (const QPointF far : {QPointF(-100, -100), QPointF(curveSide + 100, curveSide + 100), QPointF(curveSide / 2, -200)})
            e.drag(far);
        // The ends stay however far they are dragged, so the curve keeps both of them and the
        // gesture remains open.
        EXPECT_EQ(e.view->points.size(), 6u);
        EXPECT_GE(e.view->grabbed, 0);
        EXPECT_EQ(e.commits, 0);
    }
}

TEST(CurveEditorView, ClicksOnTheEdgesGiveTheEndLevels) {
    CurveFixture bottom;
    bottom.press({curveSide / 2, curveSide});
    // Index 3 is the height of the new point, which went in between the two ends.
    EXPECT_EQ(bottom.view->points[3], 0);
    CurveFixture right;
    right.press({curveSide, curveSide / 2});
    EXPECT_EQ(right.view->points, (std::vector<double>{0, 0, 255, 255, 255, 127.5}))
        << "after the end with the same x";
    EXPECT_EQ(right.view->grabbed, 2);
    CurveFixture beyond;
    // About 7 points from the corner, so the end is grabbed although the press lies outside the
    // view.
    beyond.press({curveSide + 5, -5});
    EXPECT_EQ(beyond.view->grabbed, 1) << "within reach of the top-right end";
    // The last end is at half height here, out of reach of the corner, so a new point is made and
    // its levels are held to 255 and 0.
    CurveFixture corner({0, 0, 255, 128});
    corner.press({curveSide + 5, curveSide + 5});
    const auto g = size_t(corner.view->grabbed);
    EXPECT_EQ(corner.view->points[2 * g], 255);
    EXPECT_EQ(corner.view->points[2 * g + 1], 0);
}

// Neighbours closer than 4 levels: the point stays between them and stays grabbed.
TEST(CurveEditorView, DragBetweenCloseNeighboursNeverPassesOne) {
    // The neighbours are at 100 and 101.5, so two levels of distance from each would ask for at
    // least 102 and at most 99.5, which cannot both hold. The point must still end strictly
    // between them.
    for (const double towards : {curveSide + 20, -20.0, curveSide / 2}) {
        CurveFixture f({0, 0, 100, 0, 101, 128, 101.5, 255, 255, 255});
        f.press(CurveFixture::at(101, 128));
        ASSERT_EQ(f.view->grabbed, 2);
        f.drag({towards, curveSide / 2});
        const auto& p = f.view->points;
        EXPECT_GT(p[4], 100);
        EXPECT_LT(p[4], 101.5);
        for (size_t i = 2; i < p.size(); i += 2) EXPECT_LE(p[i - 2], p[i]) << "pairs stay in order";
        EXPECT_EQ(f.view->grabbed, 2);
        f.release({towards, curveSide / 2});
        EXPECT_EQ(f.commits, 1);
    }
    // An end beside a close neighbour stays at its edge.
    CurveFixture last({0, 0, 254, 128, 255, 255});
    last.press(CurveFixture::at(255, 255));
    last.drag({curveSide + 20, 0});
    // Two levels after the neighbour at 254 would be 256, beyond the last level, so the end has to
    // stay at 255.
    EXPECT_EQ(last.view->points[4], 255);
}

TEST(CurveEditorView, ShowLetsGoAndCallsNothing) {
    CurveFixture f;
    f.press({curveSide / 2, curveSide / 2});
    // Called in the middle of a gesture: the new curve replaces the points, and the old grab must
    // go, as its index belonged to the earlier list. The one change counted is from the press.
    f.view->show({0, 255, 255, 0}, std::vector<int64_t>(256, 1), Qt::red);
    EXPECT_EQ(f.view->grabbed, -1);
    EXPECT_EQ(f.view->points, (std::vector<double>{0, 255, 255, 0}));
    EXPECT_EQ(f.changes, 1);
    f.drag({10, 10});
    EXPECT_EQ(f.changes, 1) << "nothing grabbed, nothing moves";
}

TEST(HistogramView, ScaleIgnoresTheSixTallestSpikes) {
    // The scale is 1.15 times the level it picks, and that level is never below 1, so an empty
    // histogram does not lead to a division by zero.
    EXPECT_DOUBLE_EQ(HistogramView::scale(std::vector<int64_t>(256, 0)), 1.15);
    EXPECT_DOUBLE_EQ(HistogramView::scale(std::vector<int64_t>(256, 1)), 1.15);
    std::vector<int64_t> spike(256, 100);
    spike[40] = 1'000'000;
    const double s = HistogramView::scale(spike);
    // The single spike is among the ignored ones and the level is 100, so the other bars reach 100
    // / 115, about 0.87 of the height, instead of vanishing beside it.
    EXPECT_DOUBLE_EQ(s, 115);
    EXPECT_NEAR(100 / s, 0.87, 0.01);
    std::vector<int64_t> seven(256, 0);
    // Seven bars from 10 to 70. Leaving out the six tallest, 20 to 70, leaves 10 to set the scale.
    for (int i = 0; i < 7; ++i) seven[size_t(i)] = 10 * (i + 1);
    EXPECT_DOUBLE_EQ(HistogramView::scale(seven), 1.15 * 10);
}

TEST(HistogramView, DrawsAnySizeOfHistogram) {
    HistogramView view;
    view.resize(100, 50);
    for (const auto& h : {std::optional<std::vector<int64_t>>(), std::optional(std::vector<int64_t>(256, 3)),
                          std::optional(std::vector<int64_t>(5, 3))}) {
        view.histogram = h;
        // grab runs the painting right away, with no histogram, with the usual 256 bars and with
        // just 5. The test is mainly that drawing gets through each of them.
        const QImage shot = view.grab().toImage();
        EXPECT_EQ(shot.width(), 100);
    }
    EXPECT_EQ(channelColours().size(), 4u);
    EXPECT_EQ(channelColours()[1], QColor::fromRgbF(1, 107 / 255.0, 107 / 255.0, 1));
}
