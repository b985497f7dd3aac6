// The hand, zoom and rotate view tools over a view of their own host.
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/ViewTools.hpp"

#include <QApplication>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace vintor;

namespace {

// A host whose canvas is a bare view: 800 x 600 points on a 2x display.
class ViewHost : public ToolHost {
public:
    // The view starts upright, and tests set zoom and angle on it before they make a tool.
    ViewHost() {
        view.backing = 2;
        view.pictureWidth = 4000;
        view.pictureHeight = 3000;
        view.setBounds(800, 600);
    }
    ViewState view;
    Document doc{4000, 3000};
    int cursorRefreshes = 0;

    Document& document() override { return doc; }
    uint32_t foreground() const override { return 0xFF000000; }
    uint32_t background() const override { return 0xFFFFFFFF; }
    // Only counted, so a test can show that moving the view records no undo step.
    void commit(const std::string&) override { ++commits; }
    void redrawCanvas() override {}
    void toast(const std::string&, bool) override {}
    void pickColour(ToolPoint, bool) override {}
    const ViewState* canvasView() const override { return &view; }
    // Pan, zoom and turn go straight to the view state, so a test reads the effect of a tool from
    // view rather than from recorded calls.
    void setCanvasPan(ToolPoint pan) override { view.setPan({pan.x, pan.y}); }
    void setCanvasZoom(double zoom, ToolPoint anchor) override { view.setZoom(zoom, ViewPoint{anchor.x, anchor.y}); }
    void rotateCanvas(double degrees) override { view.rotateTo(degrees); }
    void refreshCanvasCursor() override { ++cursorRefreshes; }
    int commits = 0;
};

template <class T>
std::shared_ptr<T> toolFor(ViewHost& host, ToolId field) {
    // The id must be a registered one, since the result of the lookup is dereferenced unchecked.
    auto tool = std::make_shared<T>(*findTool(field));
    // The tool gets a handle and not the host itself, which lets it notice when the host has been
    // destroyed.
    tool->host = host.handle();
    return tool;
}

// A pointer event at a point as seen on screen.
PointerInfo at(const ViewHost& host, double x, double y, bool option = false, bool shift = false, int64_t clicks = 1) {
    PointerInfo info;
    const ViewPoint v = host.view.fromDisplay({x, y});
    // A screen point is first freed of the view's turn and then mapped into the document. Both use
    // the view as it is at this moment, so an event must be built just before it is sent and not
    // ahead of a zoom or turn.
    info.view = {v.x, v.y};
    const ViewPoint d = host.view.toDoc(v);
    info.doc = {d.x, d.y};
    info.option = option;
    info.shift = shift;
    info.clicks = clicks;
    return info;
}

} // namespace

TEST(ZoomTool, ClicksStepThroughTheStopsAndStopAtTheEnds) {
    struct Case {
        double zoom;
        bool option;
        double after;
    };
    // A click goes to the next stop up, or down with Alt, and 64 and 0.01 are the ends. A zoom
    // between stops goes to the neighbouring one: 2.5 with Alt becomes 2, not half of 2.5.
    const Case cases[] = {{1, false, 2}, {1, true, 0.6667}, {64, false, 64}, {0.01, true, 0.01}, {0.5, false, 0.6667},
                          {2.5, true, 2}};
    for (const Case& c : cases) {
        ViewHost host;
        host.view.setZoom(c.zoom);
        auto zoom = toolFor<ZoomTool>(host, Tools::zoom);
        // Press and release at one point with no move between them make a click.
        zoom->down(at(host, 300, 200, c.option));
        zoom->up(at(host, 300, 200, c.option));
        EXPECT_DOUBLE_EQ(host.view.zoom, c.after) << c.zoom << (c.option ? " Alt" : "");
    }
}

TEST(ZoomTool, DragsZoomByTheScreenDistanceAndLeaveNoStep) {
    struct Case {
        double angle;
        double dx;
        double after;
    };
    // 120 points double the zoom; short moves are still a click.
    const Case cases[] = {{0, 240, 4}, {0, -120, 0.5}, {0, 3, 2}, {90, 240, 4}, {-37.5, 120, 2}};
    // The zoom is multiplied by 2 to the power of distance / 120: 240 points give 4 and -120 give
    // 0.5. Three points count as a click, which steps from 1 to 2. The turned cases give the same
    // results because the distance is taken on screen.
    for (const Case& c : cases) {
        ViewHost host;
        host.view.setZoom(1);
        host.view.rotateTo(c.angle);
        auto zoom = toolFor<ZoomTool>(host, Tools::zoom);
        zoom->down(at(host, 300, 300));
        // The halfway move already changes the zoom, so the second must be reckoned from the
        // press; applying its full factor on top would give 8 instead of 4 for 240 points.
        zoom->move(at(host, 300 + c.dx / 2, 300), true);
        zoom->move(at(host, 300 + c.dx, 300), true);
        zoom->up(at(host, 300 + c.dx, 300));
        EXPECT_NEAR(host.view.zoom, c.after, 1e-9) << c.angle << " " << c.dx;
        // Cleared at release, so that the next press can be a click again.
        EXPECT_FALSE(zoom->dragged);
    }
}

TEST(RotateViewTool, TurnsByTheDragAndShiftStepsFifteenDegrees) {
    struct Case {
        double turn;
        bool shift;
        double angle;
    };
    // With Shift the turn goes to the nearest 15: 22 / 15 is 1.47, giving 15, and 23 / 15 is 1.53,
    // giving 30; the tie at -7.5 goes away from zero. Without Shift it is rounded to hundredths,
    // and 200 wraps to 200 - 360 = -160.
    const Case cases[] = {{22, true, 15}, {23, true, 30}, {-7.5, true, -15}, {33.333, false, 33.33}, {200, false, -160}};
    for (const Case& c : cases) {
        ViewHost host;
        auto rotate = toolFor<RotateViewTool>(host, Tools::rotateView);
        const ViewPoint centre = host.view.centre();
        // A press 200 points right of the centre, dragged round it on screen.
        rotate->down(at(host, centre.x + 200, centre.y));
        EXPECT_TRUE(rotate->busy());
        const double a = c.turn * std::numbers::pi / 180;
        // The pointer moves on a circle of 200 points round the centre. Screen y grows downwards,
        // so a positive turn is clockwise.
        rotate->move(at(host, centre.x + 200 * std::cos(a), centre.y + 200 * std::sin(a), false, c.shift), true);
        // Released far from the last move on purpose: the release must end the turn without
        // changing the angle.
        rotate->up(at(host, 0, 0));
        EXPECT_NEAR(host.view.angle, c.angle, 1e-9) << c.turn;
        EXPECT_FALSE(rotate->busy());
    }
}

TEST(RotateViewTool, EscapeAndDoubleClickSetTheViewUpright) {
    ViewHost host;
    auto rotate = toolFor<RotateViewTool>(host, Tools::rotateView);
    ToolKey escape;
    escape.code = ToolKey::Code::escape;
    EXPECT_FALSE(rotate->keyDown(escape)) << "an upright view passes Escape on";
    host.view.rotateTo(40);
    ToolKey other;
    other.text = "x";
    EXPECT_FALSE(rotate->keyDown(other));
    EXPECT_EQ(host.view.angle, 40);
    EXPECT_TRUE(rotate->keyDown(escape));
    EXPECT_EQ(host.view.angle, 0);
    host.view.rotateTo(-120);
    rotate->down(at(host, 100, 100, false, false, 2));
    EXPECT_EQ(host.view.angle, 0);
    EXPECT_FALSE(rotate->busy()) << "a double-click starts no turn";
}

TEST(HandTool, TheTurnedPictureFollowsThePointerOnScreen) {
    for (double angle : {0.0, 90.0, 30.0}) {
        ViewHost host;
        host.view.setZoom(1);
        host.view.rotateTo(angle);
        auto hand = toolFor<HandTool>(host, Tools::hand);
        EXPECT_EQ(hand->cursor(), ToolCursor::openHand);
        // The document point is worked out before the pan, so it can be looked up again
        // afterwards.
        const PointerInfo start = at(host, 400, 300);
        hand->down(start);
        EXPECT_EQ(hand->cursor(), ToolCursor::closedHand);
        hand->move(at(host, 460, 260), true);
        hand->up(at(host, 460, 260));
        // The document point pressed now shows under the released point.
        const ViewPoint shown = host.view.toDisplay(host.view.toView({start.doc.x, start.doc.y}));
        EXPECT_NEAR(shown.x, 460, 0.5) << angle;
        EXPECT_NEAR(shown.y, 260, 0.5) << angle;
        EXPECT_FALSE(hand->busy());
        // One refresh for the whole press, drag and release.
        EXPECT_EQ(host.cursorRefreshes, 1);
        EXPECT_EQ(host.commits, 0) << "views make no undo steps";
    }
}

TEST(ViewTools, DoNothingOnceTheirWindowIsGone) {
    // Held by a pointer so that the host can be destroyed while its tools live on.
    auto host = std::make_unique<ViewHost>();
    auto zoom = toolFor<ZoomTool>(*host, Tools::zoom);
    auto rotate = toolFor<RotateViewTool>(*host, Tools::rotateView);
    auto hand = toolFor<HandTool>(*host, Tools::hand);
    host.reset();
    // A blank event, since at needs a host to convert points.
    PointerInfo p;
    for (Tool* tool : {static_cast<Tool*>(zoom.get()), static_cast<Tool*>(rotate.get()), static_cast<Tool*>(hand.get())}) {
        tool->down(p);
        tool->move(p, true);
        tool->up(p);
    }
    EXPECT_FALSE(rotate->busy());
}
