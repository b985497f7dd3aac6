#include "VintorPicture/Shared/View/ViewMaths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vintor {
namespace {

constexpr double notNumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// A 1048 x 824-point view on a 2x display showing a picture of w x h.
ViewState sampleView(int64_t w, int64_t h, double boundsW = 1048, double boundsH = 824) {
    ViewState v;
    v.boundsWidth = boundsW;
    v.boundsHeight = boundsH;
    v.pictureWidth = w;
    v.pictureHeight = h;
    return v;
}

// The turned picture's bounding box on screen.
ViewRect turnedBox(const ViewState& v) {
    const ViewRect r = v.canvasRect();
    const ViewPoint corners[] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}};
    double minX = infinity, minY = infinity, maxX = -infinity, maxY = -infinity;
    for (ViewPoint c : corners) {
        const ViewPoint p = v.toDisplay(c);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

TEST(ViewMaths, MapsRoundTripAndTurnClockwise) {
    struct Case {
        double zoom, backing, angle;
        ViewPoint pan;
    };
    const Case cases[] = {{1, 2, 0, {0, 0}}, {0.37, 1, 33.3, {-120.5, 48}}, {64, 2, -90, {3, -7000}},
                          {0.01, 3, 179.99, {512, 512}}};
    const ViewPoint points[] = {{0, 0}, {123.25, -7.5}, {-4000, 9000.125}, {1e6, 1e-3}};
    for (const Case& c : cases) {
        ViewState v = sampleView(800, 600);
        v.zoom = c.zoom, v.backing = c.backing, v.angle = c.angle, v.pan = c.pan;
        for (ViewPoint p : points) {
            const ViewPoint doc = v.toDoc(v.toView(p));
            EXPECT_NEAR(doc.x, p.x, 1e-9 * (1 + std::fabs(p.x))) << c.zoom;
            EXPECT_NEAR(doc.y, p.y, 1e-9 * (1 + std::fabs(p.y))) << c.zoom;
            const ViewPoint back = v.fromDisplay(v.toDisplay(p));
            EXPECT_NEAR(back.x, p.x, 1e-6) << c.angle;
            EXPECT_NEAR(back.y, p.y, 1e-6) << c.angle;
        }
        const ViewPoint centre = v.fromDisplay(v.centre());
        EXPECT_NEAR(centre.x, 524, 1e-9);
        EXPECT_NEAR(centre.y, 412, 1e-9);
    }

    // Zoom counts device pixels: at zoom 3 on a 2x display a pixel is 1.5 points.
    ViewState v = sampleView(800, 600);
    v.zoom = 3;
    v.pan = {10, 20};
    EXPECT_EQ(v.toView(ViewPoint{4, 2}), (ViewPoint{16, 23}));
    EXPECT_EQ(v.toView(RectI(2, 4, 10, 20)), (ViewRect{13, 26, 15, 30}));
    EXPECT_EQ(v.canvasRect(), (ViewRect{10, 20, 1200, 900}));

    // Positive angles turn clockwise in the flipped space: right of the
    // centre goes below it.
    v.angle = 90;
    const ViewPoint shown = v.toDisplay({524 + 10, 412});
    EXPECT_NEAR(shown.x, 524, 1e-9);
    EXPECT_NEAR(shown.y, 422, 1e-9);
    v.angle = 0;
    EXPECT_EQ(v.fromDisplay({5, 6}), (ViewPoint{5, 6}));
}

TEST(ViewMaths, SnapAndBackingFallBack) {
    ViewState v;
    EXPECT_EQ(v.snap(0.25), 0.5);
    EXPECT_EQ(v.snap(-0.25), -0.5);
    EXPECT_EQ(v.snap(0.2), 0);
    v.backing = 0;
    EXPECT_EQ(v.backingScale(), 2);
    v.backing = notNumber;
    EXPECT_EQ(v.backingScale(), 2);
    v.backing = 1;
    EXPECT_EQ(v.snap(0.5), 1);
}

TEST(ViewMaths, FitsThePicture) {
    struct Case {
        int64_t w, h;
        double angle, zoom;
    };
    const Case cases[] = {
        {4000, 3000, 0, 0.5}, // min(2000 / 4000, 1552 / 3000)
        {100, 100, 0, 8},     // 15.52 is never reached: 8 at most
        {300, 300, 0, 5},     // floor(5.17): no fractional magnification
        {400, 3000, 90, 2000.0 / 3000}, // turned: the height lies across
        {400, 3000, -90, 2000.0 / 3000},
        {100000, 10, 0, 0.02}, // 2000 / 100000
        {10000000, 10, 0, 0.01},
    };
    for (const Case& c : cases) {
        ViewState v = sampleView(c.w, c.h);
        v.angle = c.angle;
        v.fit = false;
        v.zoom = 3;
        EXPECT_TRUE(v.fitToView());
        EXPECT_TRUE(v.fit);
        EXPECT_NEAR(v.zoom, c.zoom, 1e-9) << c.w << " x " << c.h << " at " << c.angle;
        // Centred, to the device pixel.
        const ViewRect r = v.canvasRect();
        EXPECT_NEAR(r.x + r.w / 2, 524, 0.5);
        EXPECT_NEAR(r.y + r.h / 2, 412, 0.5);
        EXPECT_EQ(v.pan.x * 2, std::round(v.pan.x * 2));
    }

    // Too small a view, or no picture: fit mode waits for a real size.
    ViewState small = sampleView(400, 300, 10, 500);
    small.fit = false;
    EXPECT_FALSE(small.fitToView());
    EXPECT_TRUE(small.fit);
    EXPECT_EQ(small.zoom, 1);
    ViewState none = sampleView(0, 0);
    EXPECT_FALSE(none.fitToView());
    EXPECT_TRUE(none.fit);
}

TEST(ViewMaths, SizeChangesRefitOnlyInFitMode) {
    ViewState v = sampleView(4000, 3000);
    v.fitToView();
    v.setBounds(2048, 1624); // 4000 / 4000, 3152 / 3000
    EXPECT_EQ(v.zoom, 1);
    v.setBacking(1);
    EXPECT_EQ(v.zoom, 0.5);
    v.setZoom(2);
    v.setBounds(1048, 824);
    EXPECT_EQ(v.zoom, 2);
    EXPECT_FALSE(v.fit);
    v.setBacking(2);
    EXPECT_EQ(v.zoom, 2); // a zoomed view keeps its number
}

TEST(ViewMaths, APictureOfANewSizeKeepsTheZoomWhileItFits) {
    struct Case {
        const char* what;
        int64_t w, h;
        double angle, kept, zoom;
        bool fit;
    };
    // The view holds 2000 x 1552 device pixels inside its margin.
    const Case cases[] = {
        {"shrunk: not magnified to the new fit", 400, 300, 0, 1, 1, false},
        {"grown, still inside", 2000, 1552, 0, 0.9, 0.9, false},
        {"the view's very size: the kept zoom is the fit", 2000, 1552, 0, 1, 1, true},
        {"the kept zoom is the fit", 400, 300, 0, 5, 5, true},
        {"grown past the view: fitted", 4000, 3000, 0, 1, 0.5, true},
        {"one pixel too wide at the kept zoom", 2001, 300, 0, 1, 2000.0 / 2001, true},
        {"turned: the height lies across", 300, 2100, 90, 1, 2000.0 / 2100, true},
        {"turned, inside", 300, 1900, 90, 0.75, 0.75, false},
        {"a zoom that is not a number", 400, 300, 0, notNumber, 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewState v = sampleView(c.w, c.h);
        v.angle = c.angle;
        v.zoom = 2;
        v.pan = {-3000, 77};
        EXPECT_TRUE(v.keepZoomOrFit(c.kept));
        EXPECT_NEAR(v.zoom, c.zoom, 1e-9);
        EXPECT_EQ(v.fit, c.fit);
        // Centred, to the device pixel.
        const ViewRect r = v.canvasRect();
        EXPECT_NEAR(r.x + r.w / 2, 524, 0.5);
        EXPECT_NEAR(r.y + r.h / 2, 412, 0.5);
        EXPECT_EQ(v.pan.x * 2, std::round(v.pan.x * 2));
    }
    // Without a picture or room it waits in fit mode, as fitToView does.
    ViewState none = sampleView(0, 0);
    none.fit = false;
    EXPECT_FALSE(none.keepZoomOrFit(1));
    EXPECT_TRUE(none.fit);
}

TEST(ViewMaths, ZoomsAboutAnAnchorWithinLimits) {
    ViewState v = sampleView(4000, 3000);
    v.fitToView();
    struct Case {
        double asked, zoom;
    };
    for (const Case& c : {Case{100, 64}, Case{0.001, 0.01}, Case{64, 64}, Case{0.01, 0.01}, Case{1.5, 1.5}}) {
        ViewState z = v;
        EXPECT_TRUE(z.setZoom(c.asked));
        EXPECT_EQ(z.zoom, c.zoom);
        EXPECT_FALSE(z.fit);
    }

    // The document point under the anchor stays under it, to a device pixel.
    const ViewPoint anchors[] = {{300, 200}, {17.3, 801.9}, {524, 412}};
    for (double zoom : {0.25, 1.0, 3.0, 7.7}) {
        for (ViewPoint anchor : anchors) {
            ViewState z = v;
            const ViewPoint before = z.toDoc(anchor);
            ASSERT_TRUE(z.setZoom(zoom, anchor));
            const ViewPoint after = z.toView(before);
            EXPECT_NEAR(after.x, anchor.x, 0.5) << zoom;
            EXPECT_NEAR(after.y, anchor.y, 0.5) << zoom;
        }
    }

    // Values that are not numbers change nothing.
    for (double bad : {notNumber, infinity, -infinity}) {
        ViewState z = v;
        EXPECT_FALSE(z.setZoom(bad));
        EXPECT_EQ(z.zoom, v.zoom);
        EXPECT_TRUE(z.fit);
    }
    ViewState z = v;
    EXPECT_FALSE(z.setZoom(2, ViewPoint{notNumber, 3}));
    EXPECT_EQ(z.zoom, v.zoom);
    EXPECT_FALSE(z.setPan({infinity, 0}));
    EXPECT_EQ(z.pan, v.pan);
    EXPECT_TRUE(z.fit);
}

TEST(ViewMaths, ClampKeepsSixtyFourPointsInView) {
    // A 1000-point-wide picture: 500 pixels at zoom 4 on a 2x display.
    ViewState v = sampleView(500, 400);
    v.zoom = 4;
    struct Case {
        ViewPoint asked, kept;
    };
    const Case cases[] = {
        {{-100000, -100000}, {64 - 1000, 64 - 800}}, // far edges 64 points in from the left and top
        {{100000, 100000}, {1048 - 64, 824 - 64}},   // near edges 64 points from the right and bottom
        {{-20, 30}, {-20, 30}},
    };
    for (const Case& c : cases) {
        ViewState p = v;
        EXPECT_TRUE(p.setPan(c.asked));
        EXPECT_EQ(p.pan, c.kept);
        EXPECT_FALSE(p.fit);
    }

    // A view under 128 points keeps the left and top edges within 64 points.
    ViewState narrow = sampleView(500, 400, 100, 100);
    narrow.zoom = 4;
    narrow.setPan({1000, 1000});
    EXPECT_EQ(narrow.pan, (ViewPoint{64, 64}));

    // Turned, the picture's bounding box on screen is kept in view.
    for (double angle : {30.0, 90.0, -135.0, 180.0}) {
        for (ViewPoint far : {ViewPoint{-1e5, -1e5}, ViewPoint{1e5, 1e5}, ViewPoint{-1e5, 1e5}}) {
            ViewState t = v;
            t.angle = angle;
            t.pan = far;
            t.clampPan();
            const ViewRect r = turnedBox(t);
            EXPECT_GE(r.x + r.w, 64 - 1e-6) << angle;
            EXPECT_LE(r.x, 1048 - 64 + 1e-6) << angle;
            EXPECT_GE(r.y + r.h, 64 - 1e-6) << angle;
            EXPECT_LE(r.y, 824 - 64 + 1e-6) << angle;
        }
    }

    // Without a picture the pan stays as it is.
    ViewState none = sampleView(0, 0);
    none.pan = {-1e5, 1e5};
    none.clampPan();
    EXPECT_EQ(none.pan, (ViewPoint{-1e5, 1e5}));
}

TEST(ViewMaths, RotateToKeepsHundredthsWithinTheHalfTurn) {
    struct Case {
        double asked, stored;
    };
    const Case cases[] = {
        {-180, 180},           {540, 180},         {-190, 170},   {370, 10},
        {359.9999999999, 0},   {12.346, 12.35},    {359.99, -0.01}, {-359.99, 0.01},
        {-179.996, 180},       {180.004, 180},     {179.994, 179.99}, {-179.994, -179.99},
        {-0.004, 0},           {90, 90},           {-90, -90},    {3600000000000090.0, 90},
        {-540.001, 180},       {719.99, -0.01},
    };
    for (const Case& c : cases) {
        ViewState v = sampleView(800, 600);
        v.angle = 45;
        EXPECT_TRUE(v.rotateTo(c.asked)) << c.asked;
        EXPECT_EQ(v.angle, c.stored) << c.asked;
        if (c.stored == 0) {
            EXPECT_FALSE(std::signbit(v.angle)) << c.asked;
        }
    }

    // Whatever is asked, the angle lies in (-180, 180] in whole hundredths.
    for (double a = -725; a < 725; a += 0.0017) {
        const double r = *ViewMaths::normalisedAngle(a);
        ASSERT_GT(r, -180) << a;
        ASSERT_LE(r, 180) << a;
        ASSERT_EQ(std::round(r * 100) / 100, r) << a;
    }

    // Values that are not numbers are ignored; the same angle tells nobody.
    ViewState v = sampleView(800, 600);
    v.angle = 30;
    for (double bad : {notNumber, infinity, -infinity}) {
        EXPECT_FALSE(v.rotateTo(bad));
        EXPECT_EQ(v.angle, 30);
    }
    EXPECT_FALSE(v.rotateTo(390));
    EXPECT_FALSE(v.rotateTo(30.001));
    EXPECT_TRUE(v.rotateTo(30.006));
    EXPECT_EQ(v.angle, 30.01);
}

TEST(ViewMaths, RotateToKeepsThePanUnlessTheClampMoves) {
    ViewState v = sampleView(4000, 3000);
    v.fitToView();
    const ViewPoint pan = v.pan;
    EXPECT_TRUE(v.rotateTo(37));
    EXPECT_EQ(v.pan, pan);
    EXPECT_TRUE(v.fit);

    ViewState edge = sampleView(500, 400);
    edge.zoom = 4;
    edge.setPan({-1e5, 300});
    ASSERT_EQ(edge.pan.x, 64 - 1000);
    EXPECT_TRUE(edge.rotateTo(90));
    const ViewRect r = turnedBox(edge);
    EXPECT_GE(r.x + r.w, 64 - 1e-6);
    EXPECT_GE(r.y + r.h, 64 - 1e-6);
}

TEST(ViewMaths, ZoomStopsStepBothWays) {
    const auto& stops = ViewMaths::stops;
    ASSERT_EQ(stops.size(), 25u);
    EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end()));
    EXPECT_EQ(stops.front(), ViewMaths::minZoom);
    EXPECT_EQ(stops.back(), ViewMaths::maxZoom);

    // From the bottom up and from the top down, one stop at a time.
    double zoom = ViewMaths::minZoom;
    for (size_t i = 1; i < stops.size(); ++i) EXPECT_EQ(zoom = ViewMaths::stopAbove(zoom), stops[i]);
    EXPECT_EQ(ViewMaths::stopAbove(zoom), 64);
    for (size_t i = stops.size() - 1; i-- > 0;) EXPECT_EQ(zoom = ViewMaths::stopBelow(zoom), stops[i]);
    EXPECT_EQ(ViewMaths::stopBelow(zoom), 0.01);

    struct Case {
        double zoom, up, down;
    };
    const Case cases[] = {
        {1.0005, 2, 0.6667}, // within the factor of a stop: stepped past it
        {0.9995, 2, 0.6667},
        {1.5, 2, 1},
        {0.07, 0.0833, 0.0667},
        {100, 64, 64},
        {0.001, 0.01, 0.01},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ViewMaths::stopAbove(c.zoom), c.up) << c.zoom;
        EXPECT_EQ(ViewMaths::stopBelow(c.zoom), c.down) << c.zoom;
    }
}

TEST(ViewMaths, VisibleDocumentRectangle) {
    ViewState v = sampleView(4000, 3000);
    v.zoom = 2; // one point per pixel
    v.pan = {-100.5, -50};
    EXPECT_EQ(v.visibleDocRect(), RectI(100, 50, 1049, 824));

    // A view showing nothing of the picture gives the whole picture.
    v.pan = {5000, 5000};
    EXPECT_EQ(v.visibleDocRect(), RectI(0, 0, 4000, 3000));

    // Turned by 90 degrees the view's width counts down the picture.
    v.pan = {-1000.25, -1000.25};
    v.angle = 90;
    const RectI r = v.visibleDocRect();
    EXPECT_EQ(r.w, 825);
    EXPECT_EQ(r.h, 1049);

    const double d = std::hypot(1048.0, 824.0);
    EXPECT_EQ(v.unturned(), (ViewRect{-d, -d, 1048 + 2 * d, 824 + 2 * d}));
    v.angle = 0;
    EXPECT_EQ(v.unturned(), (ViewRect{0, 0, 1048, 824}));
}

TEST(ViewMaths, RulerAxesFollowTheTurn) {
    ViewState v = sampleView(800, 600);
    v.zoom = 4; // two points per pixel
    v.pan = {100, -40};
    const RulerAxis top = v.rulerAxis(false), left = v.rulerAxis(true);
    EXPECT_FALSE(top.countsY);
    EXPECT_EQ(top.start, -50);
    EXPECT_EQ(top.slope, 0.5);
    EXPECT_TRUE(left.countsY);
    EXPECT_EQ(left.start, 20);
    EXPECT_EQ(left.slope, 0.5);

    // Turned a quarter, the top ruler counts y (upwards along it) and the
    // left one x.
    v.angle = 90;
    const RulerAxis turnedTop = v.rulerAxis(false), turnedLeft = v.rulerAxis(true);
    EXPECT_TRUE(turnedTop.countsY);
    EXPECT_NEAR(turnedTop.slope, -0.5, 1e-12);
    EXPECT_FALSE(turnedLeft.countsY);
    EXPECT_NEAR(turnedLeft.slope, 0.5, 1e-12);
}

} // namespace
} // namespace vintor
