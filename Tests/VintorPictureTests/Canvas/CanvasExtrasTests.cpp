// The canvas's scroll bars, its quick menu and the brush popover: the bars'
// geometry and pan moves on a view model of the test's own, the right click
// on real windows.
#include "VintorPicture/Canvas/CanvasExtras.hpp"

#include "AppTestSupport.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorEngine/Model/Selection.hpp"
#include "VintorPicture/Window/Commands.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Dialogs/KeyboardShortcutsWindow.hpp"
#include "VintorPicture/Panels/LayerControls.hpp"
#include "VintorPicture/Panels/LayersPanel.hpp"
#include "VintorPicture/Shared/Commands/CommandDefs.hpp"
#include "VintorPicture/Shared/Commands/DesktopMenus.hpp"
#include "VintorPicture/Shared/Commands/MenuSpec.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Controls/Controls.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>
#include <gtest/gtest.h>

using namespace vintor;
using namespace vintor::AppTests;

namespace {

// A view of bounds w x h showing a picture of pw x ph points (at s = 1) with
// its top-left corner at the pan.
ViewState viewOf(double w, double h, int64_t pw, int64_t ph, double px, double py) {
    // Zoom and backing are both 2, so one picture pixel covers one point and pixel sizes can be
    // read directly as points: a 2000-pixel picture spans 2000 points of the view. The expected
    // numbers in the tests below depend on this ratio.
    ViewState v;
    v.backing = 2;
    v.zoom = 2;
    v.fit = false;
    v.boundsWidth = w;
    v.boundsHeight = h;
    v.pictureWidth = pw;
    v.pictureHeight = ph;
    v.pan = {px, py};
    return v;
}

// Bar width handed to the layout tests, so their frames don't depend on the running style. With
// both bars shown in an 800 x 600 view, the horizontal one sits at y = 589 and is 789 long.
constexpr double bar = 11;

} // namespace

// Geometry

TEST(ScrollerLayout, ShowsPlacesAndSetsTheBarsForEachView) {
    // Expected state of one bar. lo and hi bound the negated pan in points, knob is the knob's
    // share of the track, and value is its place from 0 to 1.
    struct Axis {
        bool shown;
        double lo, hi, knob, value;
    };
    struct Case {
        const char* what;
        ViewState view;
        Axis h, v;
    };
    // Only shown is compared for a hidden bar, so the other four numbers here are fillers that no
    // check reads.
    const Axis hidden{false, 0, 1, 1, 0};
    // The range runs from 60 minus the view's length to the picture's length minus 60, so 60
    // points stay in sight at either end: 60 - 800 = -740 and 2000 - 60 = 1940. The knob's share
    // is view / (range + view) = 800 / (2680 + 800), and its value is (-pan - lo) / range, so pan
    // -100 gives 840 / 2680. A bar depends on where the picture lies as well as on its size: 400
    // points at pan -10 still need one.
    const Case cases[] = {
        {"fitted picture", viewOf(800, 600, 400, 300, 200, 150), hidden, hidden},
        {"2000 wide, at the left edge of the view", viewOf(800, 600, 2000, 500, 0, 50),
         {true, -740, 1940, 800.0 / 3480, 740.0 / 2680}, hidden},
        {"2000 wide, pushed as far right as the canvas allows", viewOf(800, 600, 2000, 500, 736, 50),
         {true, -740, 1940, 800.0 / 3480, 4.0 / 2680}, hidden},
        {"2000 wide, pushed as far left as the canvas allows", viewOf(800, 600, 2000, 500, -1936, 50),
         {true, -740, 1940, 800.0 / 3480, 2676.0 / 2680}, hidden},
        {"small picture hanging off the left", viewOf(800, 600, 400, 300, -10, 150),
         {true, -740, 340, 800.0 / 1880, 750.0 / 1080}, hidden},
        {"small picture hanging off the bottom", viewOf(800, 600, 400, 300, 200, 320), hidden,
         {true, -540, 240, 600.0 / 1380, 220.0 / 780}},
        {"larger both ways", viewOf(800, 600, 2000, 1500, -100, -200),
         {true, -740, 1940, 800.0 / 3480, 840.0 / 2680}, {true, -540, 1440, 600.0 / 2580, 740.0 / 1980}},
        {"half a point over on each side stays hidden", viewOf(800, 600, 801, 601, -0.5, -0.5), hidden, hidden},
        {"a view narrower than 120 keeps 60 points at the start", viewOf(100, 600, 400, 300, -50, 150),
         {true, -60, 340, 100.0 / 500, 110.0 / 400}, hidden},
        {"a knob past the end of the range is pinned", viewOf(800, 600, 2000, 500, -1990, 50),
         {true, -740, 1940, 800.0 / 3480, 1}, hidden},
    };
    for (const Case& c : cases) {
        // Both axes come from one call because each bar's length depends on whether the other is
        // shown.
        const ScrollerLayout layout = ScrollerLayout::of(c.view, bar);
        const std::pair<const Axis*, const ScrollBarLayout*> axes[] = {{&c.h, &layout.h}, {&c.v, &layout.v}};
        for (const auto& [want, got] : axes) {
            EXPECT_EQ(got->shown, want->shown) << c.what;
            // Skips only this axis's numbers. The frames below are checked for hidden bars too, so
            // the layout must place them even when they are not shown.
            if (!want->shown) continue;
            EXPECT_DOUBLE_EQ(got->range.lo, want->lo) << c.what;
            EXPECT_DOUBLE_EQ(got->range.hi, want->hi) << c.what;
            EXPECT_NEAR(got->knob, want->knob, 1e-12) << c.what;
            EXPECT_NEAR(got->value, want->value, 1e-12) << c.what;
        }
        // Along the bottom and right edges; each shortened by the other only while both show.
        const double w = c.view.boundsWidth, h = c.view.boundsHeight;
        EXPECT_EQ(layout.h.frame, (ViewRect{0, h - bar, w - (c.v.shown ? bar : 0), bar})) << c.what;
        EXPECT_EQ(layout.v.frame, (ViewRect{w - bar, 0, bar, h - (c.h.shown ? bar : 0)})) << c.what;
    }
}

// Pan -100 means the view starts at 100 in range terms. A page moves 720 of the view's 800 points,
// giving 820 and -620, and a line moves 40, giving 140 and 60. The knob ignores the pan and reads
// its place in the range: -740 + 0.5 * 2680 = 600.
TEST(ScrollerLayout, TheBarsTargetsByThePartHit) {
    const ScrollRange range{-740, 1940};
    struct Case {
        ScrollPart part;
        double knob;
        double target;
    };
    // pan.x = -100 in an 800-point view.
    const Case cases[] = {
        {ScrollPart::pageForward, 0, 820},   {ScrollPart::pageBackward, 0, -620}, {ScrollPart::lineForward, 0, 140},
        {ScrollPart::lineBackward, 0, 60},   {ScrollPart::knob, 0, -740},         {ScrollPart::knob, 1, 1940},
        {ScrollPart::knob, 0.5, 600},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(scrollTarget(c.part, range, 800, -100, c.knob), c.target) << int(c.part) << " " << c.knob;
}

// The bars on a canvas

namespace {

// A canvas stand-in holding a view model the way the canvas does: each pan
// change snaps and clamps, then tells the bars, as every view change does.
class ScrollersTest : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.resize(800, 600);
        view = viewOf(800, 600, 2000, 1500, 0, 0);
        // The pan callback reaches the bars through the scrollers member, which is still null
        // while this constructor runs, so the constructor must not request a pan itself.
        scrollers = new CanvasScrollers(&canvas, ScrollerCanvas{
                                                     [this]() -> std::optional<ViewState> {
                                                         // Returning no view state stands for a canvas
                                                         // without a window controller; the bars must then
                                                         // neither change nor ask for a pan.
                                                         if (!attached) return std::nullopt;
                                                         return view;
                                                     },
                                                     [this](ViewPoint p) {
                                                         // Accumulates over the whole test: a single pan
                                                         // requested while quiet is off leaves this false for
                                                         // good. It has to be read before the update call
                                                         // below, which re-enters the bars from inside their
                                                         // own pan request.
                                                         quietDuringPan = quietDuringPan && scrollers->quiet;
                                                         ++pans;
                                                         // Recorded before setPan clamps it, so a test can
                                                         // tell the limit set by the bars' range from the
                                                         // tighter one set by the canvas.
                                                         requested = p;
                                                         view.setPan(p);
                                                         scrollers->update();
                                                     }});
        scrollers->update();
    }

    // The bar's knob share as Qt draws it.
    static double knobShare(const QScrollBar* b) {
        // Qt sizes the knob as pageStep / (maximum - minimum + pageStep). To get a share of 800 /
        // 3480, the page step must be 800 / 2680 of the bar's range, not 800 / 3480 of it.
        return double(b->pageStep()) / (b->maximum() - b->minimum() + b->pageStep());
    }

    QWidget canvas;
    ViewState view;
    CanvasScrollers* scrollers = nullptr;
    bool attached = true;
    bool quietDuringPan = true;
    int pans = 0;
    // The last pan asked of the canvas, before its clamp.
    ViewPoint requested;
};

} // namespace

TEST_F(ScrollersTest, UpdateShowsPlacesAndSetsBothBars) {
    // Asks the scrollers for their real width instead of using the constant above, so the geometry
    // checks hold whatever width the bars have.
    const double sw = scrollers->barWidth();
    view.pan = {-100, 0};
    scrollers->update();
    const ScrollerLayout layout = ScrollerLayout::of(view, sw);
    // Each bar gives up its corner only when the other is shown, so the shortened frames checked
    // below need both.
    ASSERT_TRUE(layout.h.shown && layout.v.shown);
    EXPECT_FALSE(scrollers->h->isHidden());
    EXPECT_FALSE(scrollers->v->isHidden());
    EXPECT_EQ(scrollers->h->geometry(), QRect(0, int(600 - sw), int(800 - sw), int(sw)));
    EXPECT_EQ(scrollers->v->geometry(), QRect(int(800 - sw), 0, int(sw), int(600 - sw)));
    EXPECT_EQ(scrollers->hRange, (ScrollRange{-740, 1940}));
    // The same rule as for the width: 60 - 600 = -540 and 1500 - 60 = 1440.
    EXPECT_EQ(scrollers->vRange, (ScrollRange{-540, 1440}));
    // A QScrollBar stores whole numbers, so shares and values read back from it are rounded to its
    // steps. That is why the tolerance here is wider than the one for the pure layout.
    EXPECT_NEAR(knobShare(scrollers->h), 800.0 / 3480, 1e-6);
    EXPECT_NEAR(CanvasScrollers::knobValue(scrollers->h), 840.0 / 2680, 1e-6);
    EXPECT_NEAR(knobShare(scrollers->v), 600.0 / 2580, 1e-6);

    // Fitted again: both go, the ranges stay for the next action.
    view = viewOf(800, 600, 400, 300, 200, 150);
    scrollers->update();
    EXPECT_TRUE(scrollers->h->isHidden());
    EXPECT_TRUE(scrollers->v->isHidden());
    // A 400-point picture would have a range ending at 340, so still finding 1940 shows that
    // hiding a bar leaves its old range in place.
    EXPECT_EQ(scrollers->hRange, (ScrollRange{-740, 1940}));
}

TEST_F(ScrollersTest, NothingMovesWithoutAWindowController) {
    view.pan = {-100, 0};
    scrollers->update();
    attached = false;
    view.pan = {-300, 0};
    scrollers->update();
    // Had the update gone through, pan -300 would read 1040 / 2680. The old 840 / 2680 proves that
    // update returns early without a view state.
    EXPECT_NEAR(CanvasScrollers::knobValue(scrollers->h), 840.0 / 2680, 1e-6);
    // Covers both ways to a pan, a Qt action on the bar and a direct call to scroll, since either
    // could reach the canvas on its own.
    scrollers->h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    scrollers->scroll(true, 500);
    EXPECT_EQ(pans, 0);
}

TEST_F(ScrollersTest, DraggingTheKnobMovesThePanByItsShareOfTheRange) {
    view.pan = {0, 0};
    scrollers->update();
    const double before = CanvasScrollers::knobValue(scrollers->h);
    // Qt's knob drag sets the slider position; the bar's range is 2680 points.
    scrollers->h->setSliderPosition(CanvasScrollers::steps / 2);
    // Half of the range lies at -740 + 0.5 * 2680 = 600, and the pan is its negative. The value is
    // exact because half the steps is a whole number.
    EXPECT_DOUBLE_EQ(view.pan.x, -600);
    // Within the rounding of the knob to the bar's steps.
    EXPECT_NEAR(-view.pan.x - 0, (0.5 - before) * 2680, 0.01);
    EXPECT_EQ(view.pan.y, 0) << "the other axis keeps its pan";
    EXPECT_TRUE(quietDuringPan) << "the bars ignore the canvas's update while they pan";
    EXPECT_NEAR(CanvasScrollers::knobValue(scrollers->h), 0.5, 1e-6);

    // The vertical bar pans y alone.
    scrollers->v->setSliderPosition(CanvasScrollers::steps / 4);
    // A quarter of the vertical range is -540 + 495 = -45, so the pan is +45 and the picture's top
    // edge sits below the view's top edge.
    EXPECT_DOUBLE_EQ(view.pan.y, -(-540 + 0.25 * 1980));
    EXPECT_DOUBLE_EQ(view.pan.x, -600);
}

TEST_F(ScrollersTest, AMouseDragOnTheKnobPansWithTheKnob) {
    canvas.show();
    view.pan = {0, 0};
    scrollers->update();
    QScrollBar* h = scrollers->h;
    // QScrollBar's own initStyleOption is protected, so the option is filled by hand. It must
    // mirror the bar's current range, position and page step, or the style would report a knob
    // rectangle other than the one the mouse events hit.
    QStyleOptionSlider option;
    option.initFrom(h);
    option.orientation = Qt::Horizontal;
    option.minimum = h->minimum();
    option.maximum = h->maximum();
    option.sliderPosition = h->sliderPosition();
    option.sliderValue = h->value();
    option.pageStep = h->pageStep();
    option.singleStep = h->singleStep();
    const QRect knob = h->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, h);
    const QRect groove = h->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, h);
    // The drag below moves the knob 100 points, so the track needs more free length than that;
    // otherwise the knob would stop early and the expected distance would be wrong.
    ASSERT_GT(groove.width() - knob.width(), 100);
    const QPointF from = knob.center();
    const QPointF to = from + QPointF(100, 0);
    // Follows Qt's convention for mouse events: a move names no button of its own, and the held
    // buttons describe the state after the event, so a release passes none.
    auto send = [h](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, h->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(h, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // 100 points of knob travel over the track's free length, times the range.
    const double expected = 100.0 / (groove.width() - knob.width()) * 2680;
    // Allows an error of one point of knob travel, converted to pan, plus half a point for the
    // rounding of the pan.
    EXPECT_NEAR(-view.pan.x, expected, 2680.0 / (groove.width() - knob.width()) + 0.5);
    EXPECT_GT(pans, 0);
}

TEST_F(ScrollersTest, PagesAndLinesStepFromThePan) {
    view.pan = {-100, 0};
    scrollers->update();
    // The view starts at 100 and a page adds 720, giving 820. Each later action starts from the
    // pan the previous one left, so the four steps cancel out and end at -100 again.
    scrollers->h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_DOUBLE_EQ(view.pan.x, -820);
    scrollers->h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_DOUBLE_EQ(view.pan.x, -860) << "a line moves the picture by 40 points";
    scrollers->h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_DOUBLE_EQ(view.pan.x, -820);
    scrollers->h->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_DOUBLE_EQ(view.pan.x, -100);
    // The bar shows where the pan ended, not where Qt stepped its knob.
    EXPECT_NEAR(CanvasScrollers::knobValue(scrollers->h), 840.0 / 2680, 1e-6);
}

TEST_F(ScrollersTest, TargetsBeyondTheRangeStopAtItAndTheCanvasClampTakesTheRest) {
    view.pan = {-100, 0};
    scrollers->update();
    scrollers->scroll(true, 5000);
    // The range ends at 1940; the canvas keeps 64 points in view, so -1936.
    EXPECT_DOUBLE_EQ(requested.x, -1940);
    // The canvas stops at 64 - 2000 = -1936, 4 points before the bars' own limit of -1940. The
    // requested value and the resulting pan are therefore checked separately.
    EXPECT_DOUBLE_EQ(view.pan.x, -1936);
    scrollers->scroll(true, -5000);
    // -pan stops at -740, then the canvas's clamp pulls it to 736.
    EXPECT_DOUBLE_EQ(requested.x, 740);
    // At the other end the canvas allows 800 - 64 = 736, again 4 points inside the 740 that was
    // requested.
    EXPECT_DOUBLE_EQ(view.pan.x, 736);
    // Dragging to the very end of the track asks for 1940 as well, so it meets the same canvas
    // limit as a scroll past the end.
    scrollers->h->setSliderPosition(CanvasScrollers::steps);
    EXPECT_DOUBLE_EQ(view.pan.x, -1936);
}

// Brush popover

namespace {

// A tool host that counts what the popover triggers: rebuilds for option refreshes and commits for
// undo steps. The remaining callbacks do nothing, because these tests only look at the brush and
// the counters.
class CountingHost : public ToolHost {
public:
    CountingHost() : doc(32, 32) {}
    // retire runs in this class's destructor body, while doc and the counters still exist; in the
    // base destructor those members would already be gone.
    ~CountingHost() override { retire(); }
    Document& document() override { return doc; }
    uint32_t foreground() const override { return 0xFF000000; }
    uint32_t background() const override { return 0xFFFFFFFF; }
    void commit(const std::string& title) override { commits.push_back(title); }
    void redrawCanvas() override {}
    void toast(const std::string&, bool) override {}
    void pickColour(ToolPoint, bool) override {}
    void rebuildOptions() override { ++rebuilds; }

    Document doc;
    std::vector<std::string> commits;
    int rebuilds = 0;
};

// Overrides only the opacity's name, so the test can see that the popover takes that label from
// its tool and has no fixed text for it.
class StrengthTool : public PaintTool {
public:
    StrengthTool() : PaintTool(false) {}
    std::string opacityName() const override { return "Strength"; }
};

// Moves a field's slider as the user would, so its action runs.
void slide(SliderField* field, double position) { field->slider->setValue(int(std::lround(position * TrackingSlider::steps))); }

} // namespace

TEST(BrushPopover, ShowsTheBrushAndChangesItInPlace) {
    auto host = std::make_shared<CountingHost>();
    auto tool = std::make_shared<StrengthTool>();
    tool->host = host->handle();
    tool->brush.size = 40;
    tool->brush.hardness = 0.8;
    // 55.5 percent is chosen because it lies exactly between two whole percentages and so shows
    // which way the label rounds.
    tool->brush.opacity = 0.555;
    int outlines = 0;
    BrushPopover popover(tool, [&] { ++outlines; }, nullptr);

    EXPECT_EQ(popover.size->label->text(), "Size");
    EXPECT_EQ(popover.hardness->label->text(), "Hardness");
    EXPECT_EQ(popover.opacity->label->text(), "Strength") << "the tool names its opacity";
    EXPECT_EQ(popover.size->value->text(), "40 px");
    EXPECT_EQ(popover.hardness->value->text(), "80%");
    EXPECT_EQ(popover.opacity->value->text(), "56%") << "halves round away from zero";

    slide(popover.size, 0.5);
    // On a logarithmic scale with ends at 1 and 2000, the middle is the square root of 2000, about
    // 44.7, which rounds to 45. A linear scale would give about 1000.
    EXPECT_EQ(tool->brush.size, 45) << "the middle of the logarithmic scale";
    EXPECT_EQ(popover.size->value->text(), "45 px");
    EXPECT_EQ(host->rebuilds, 1);
    EXPECT_EQ(outlines, 1) << "the brush outline follows a size change";

    slide(popover.hardness, 0.25);
    EXPECT_DOUBLE_EQ(tool->brush.hardness, 0.25);
    EXPECT_EQ(popover.hardness->value->text(), "25%");
    slide(popover.opacity, 0);
    // The slider's bottom end is raised to one percent, and the label below must show that stored
    // value, not the slider's own 0.
    EXPECT_DOUBLE_EQ(tool->brush.opacity, 0.01) << "opacity never reaches 0";
    EXPECT_EQ(popover.opacity->value->text(), "1%");
    // One rebuild for each of the three slides: size, hardness and opacity.
    EXPECT_EQ(host->rebuilds, 3);
    EXPECT_EQ(outlines, 1) << "only the size redraws the outline";
    EXPECT_TRUE(host->commits.empty()) << "no undo step";
    EXPECT_DOUBLE_EQ(tool->brush.size, 45);
}

TEST(BrushPopover, LetsGoOfAToolOrHostThatIsGone) {
    auto host = std::make_shared<CountingHost>();
    auto tool = std::make_shared<PaintTool>(true);
    tool->host = host->handle();
    BrushPopover popover(tool, {}, nullptr);
    EXPECT_EQ(popover.opacity->label->text(), "Opacity");
    host.reset();
    slide(popover.hardness, 0.5);
    EXPECT_DOUBLE_EQ(tool->brush.hardness, 0.5) << "the brush still changes without its window";
    // The weak pointer has to be taken before the reset. It expires only if the popover holds no
    // shared ownership of the tool.
    std::weak_ptr<PaintTool> gone = tool;
    tool.reset();
    EXPECT_TRUE(gone.expired()) << "the popover does not keep the tool";
    // With the tool gone there is no brush to write to, yet the field must still follow its slider
    // and update its own text.
    slide(popover.size, 1);
    EXPECT_EQ(popover.size->value->text(), "2000 px");
}

// Right click on a window

namespace {

class RightClick : public ::testing::Test {
protected:
    // The menus in a test body are locals and are destroyed before this runs, so they go away
    // while the canvas they were built on still exists.
    void TearDown() override {
        settle();
        closeAllPictures();
    }

    // The picture gets one raster layer so that the paint tools and layer commands have something
    // to act on. The returned reference is good only while the window is open, which TearDown
    // ends.
    static PictureWindowController& newWindow() {
        auto doc = std::make_shared<Document>(64, 48);
        doc->add(std::make_shared<RasterLayer>());
        PictureDocument* d = openInWindow(std::make_unique<PictureDocument>(doc));
        return *d->pictureController();
    }

    // The titles without the keys shown after a tab.
    static std::vector<QuickMenuItem> itemsOf(const QMenu* menu) {
        std::vector<QuickMenuItem> items;
        for (const QAction* a : menu->actions())
            items.push_back({a->isSeparator() ? "" : a->text().section('\t', 0, 0).toStdString(),
                             a->data().toString().toStdString()});
        return items;
    }
};

} // namespace

TEST_F(RightClick, ThePaintToolsOpenThePopoverOnTheirOwnBrush) {
    PictureWindowController& c = newWindow();
    CanvasMenus menus(c.canvas);
    struct Case {
        const char* what;
        std::shared_ptr<PaintTool> inUse;
    };
    // In the second case the brush stays selected while the eraser is passed as the tool in use,
    // so the popover must follow the argument and not the window's selected tool.
    const Case cases[] = {{"brush", c.brushTool}, {"eraser end over the brush", c.eraserTool}};
    for (const Case& k : cases) {
        c.selectTool(c.brushTool.get());
        menus.rightMouseDown(&c, k.inUse.get(), QPointF(100, 80), {});
        ASSERT_TRUE(menus.brushPopover) << k.what;
        EXPECT_TRUE(menus.brushPopover->isVisible()) << k.what;
        EXPECT_FALSE(menus.quickMenu) << k.what;
        const double before = k.inUse->brush.hardness;
        slide(menus.brushPopover->hardness, 0.3);
        EXPECT_DOUBLE_EQ(k.inUse->brush.hardness, 0.3) << k.what;
        PaintTool& other = k.inUse == c.brushTool ? *c.eraserTool : *c.brushTool;
        EXPECT_NE(other.brush.hardness, 0.3) << k.what << ": the other paint tool keeps its brush";
        // Both cases share one window. Without this the brush would keep 0.3 from the first round,
        // and the second round's check on the other tool would fail.
        k.inUse->brush.hardness = before;
        menus.brushPopover->close();
    }
}

TEST_F(RightClick, OtherToolsOpenTheQuickMenuForTheSelectionState) {
    PictureWindowController& c = newWindow();
    CanvasMenus menus(c.canvas);
    c.selectTool(c.moveTool.get());
    for (bool selected : {false, true}) {
        c.doc().selection = selected ? Select::rect(64, 48, RectI(2, 2, 10, 10)) : nullptr;
        menus.rightMouseDown(&c, c.moveTool.get(), QPointF(50, 40), {});
        ASSERT_TRUE(menus.quickMenu) << selected;
        EXPECT_FALSE(menus.brushPopover);
        const std::vector<QuickMenuItem> items = itemsOf(menus.quickMenu);
        EXPECT_EQ(items, QuickMenu::items(selected));
        // Guards the index below: size() is unsigned, so subtracting 2 from a shorter list would
        // wrap to a huge number.
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(items.front().title, selected ? "Deselect" : "Select All");
        EXPECT_EQ(items[items.size() - 2].title, "Free Transform");
        EXPECT_EQ(items.back().title, "Layer Style…");
        // Enabled exactly as the menu bar's validation says; no keys.
        for (const QAction* a : menus.quickMenu->actions()) {
            if (a->isSeparator()) continue;
            const CommandInfo command{a->data().toString().toStdString(), 0, {}};
            EXPECT_EQ(a->isEnabled(), c.validate(command, nullptr)) << a->text().toStdString();
            // The key appears only as text after the tab. A real shortcut on this action could
            // clash with the menu bar's action for the same key, which Qt treats as ambiguous.
            EXPECT_TRUE(a->shortcut().isEmpty());
        }
        // Closes and settles the first menu before the selection changes, so the next round
        // examines a menu built for its own state.
        menus.quickMenu->close();
        settle();
    }
}

TEST_F(RightClick, TheQuickMenusTitlesAndActions) {
    const std::vector<QuickMenuItem> selected = {
        {"Deselect", "deselect:"},
        {"Select Inverse", "selectInverse:"},
        {"Feather…", "featherSelection:"},
        {"Refine Edge…", "refineEdge:"},
        {"", ""},
        {"Layer via Copy", "layerViaCopy:"},
        {"Layer via Cut", "layerViaCut:"},
        {"Transform Selection", "transformSelection:"},
        {"", ""},
        {"Fill…", "fillDialog:"},
        {"Stroke…", "strokeSelection:"},
        {"Content-Aware Fill", "contentAwareFill:"},
        {"", ""},
        {"Free Transform", "freeTransform:"},
        {"Layer Style…", "layerStyle:"},
    };
    const std::vector<QuickMenuItem> unselected = {
        {"Select All", "selectAll:"}, {"Select Subject", "selectSubject:"},
        {"", ""},
        {"New Layer", "newLayer:"},   {"Duplicate Layer", "duplicateLayer:"},
        {"", ""},
        {"Free Transform", "freeTransform:"}, {"Layer Style…", "layerStyle:"},
    };
    EXPECT_EQ(QuickMenu::items(true), selected);
    EXPECT_EQ(QuickMenu::items(false), unselected);
    // Every action is one the menu bar sends, so the quick menu runs the same commands.
    for (bool s : {false, true})
        for (const QuickMenuItem& item : QuickMenu::items(s)) {
            // Separators have no action, so there is no command to look up for them.
            if (item.action.empty()) continue;
            EXPECT_NE(CommandDefs::find(item.action), nullptr) << item.action;
        }

    // Without a window there is no selection and nothing can run.
    QWidget parent;
    QMenu* menu = QuickMenu::build(nullptr, &parent);
    EXPECT_EQ(itemsOf(menu), unselected);
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) continue;
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
    // Deleting a child widget removes it from its parent, so the parent doesn't delete the menu a
    // second time when it leaves scope.
    delete menu;
}

// A key given in the shortcut editor while the window is open shows in the
// layer buttons' tips and in the quick menu the next time they show.
TEST_F(RightClick, AKeyChangedInTheShortcutEditorShowsInTipsAndTheQuickMenu) {
    // The shortcut tables and hooks are static and shared by the whole process, so they are saved
    // here and put back at the end to keep the edited keys out of other tests.
    const Shortcuts::Table savedTable = Shortcuts::table;
    const Shortcuts::KeyTable savedChanged = Shortcuts::changed;
    // Accepting the editor would otherwise go through the real hooks; these empty ones keep the
    // change in memory, away from stored settings and the installed keys.
    const auto savedWrite = std::exchange(Shortcuts::writeSetting, [](const std::string&, const std::string&) {});
    const auto savedPutKeys = std::exchange(Shortcuts::putKeys, [] {});
    // Drops earlier key changes before the table is collected from the menus, so the first
    // expectations see the default keys.
    Shortcuts::changed.clear();
    Shortcuts::collect(DesktopMenus::arrange(MenuSpec::menuBar()));

    PictureWindowController& c = newWindow();
    ASSERT_TRUE(c.layersPanel->controls);
    // The buttons are picked by position in the panel, so reordering them breaks these indexes.
    // The first two tip checks confirm by title that the right ones were found.
    QToolButton* duplicate = c.layersPanel->controls->buttons.at(3);
    QToolButton* bringForward = c.layersPanel->controls->buttons.at(5);
    // Sends a real tool tip event before reading the text, because the key is looked up when the
    // tip is about to show. Hiding it afterwards leaves no tip on screen.
    const auto tipOf = [](QWidget* w) {
        QHelpEvent show(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(w, &show);
        QToolTip::hideText();
        return w->toolTip().toStdString();
    };
    // Layer via Copy and Deselect appear only in the menu for an existing selection; without one,
    // quickText would find neither and return an empty string.
    c.doc().selection = Select::rect(64, 48, RectI(2, 2, 10, 10));
    // Builds a fresh menu for each call, so the text reflects the key table at that moment.
    const auto quickText = [&c](std::string_view action) {
        QWidget parent;
        QMenu* menu = QuickMenu::build(&c, &parent);
        std::string text;
        for (const QAction* a : menu->actions())
            if (a->data().toString().toStdString() == action) text = a->text().toStdString();
        delete menu;
        return text;
    };
    EXPECT_EQ(tipOf(duplicate), "Duplicate Layer (Ctrl+J)");
    EXPECT_EQ(tipOf(bringForward), "Bring Forward (Ctrl+])");
    EXPECT_EQ(quickText("layerViaCopy:"), "Layer via Copy\tCtrl+J");
    EXPECT_EQ(quickText("deselect:"), "Deselect\tCtrl+D");

    KeyboardShortcutsWindow editor;
    // The Duplicate Layer button shows the key of Layer via Copy, so changing this one command
    // must alter both the tip and the quick menu entry.
    editor.press("Layer > Layer via Copy", KeyCombo("k", MenuMods{.ctrl = true, .shift = true}));
    // A lone backspace without modifiers clears the command's key instead of assigning backspace
    // to it.
    editor.press("Layer > Arrange > Bring Forward", KeyCombo("\x08", uint64_t(0)));
    editor.accept();
    EXPECT_EQ(tipOf(duplicate), "Duplicate Layer (Ctrl+Shift+K)");
    EXPECT_EQ(tipOf(bringForward), "Bring Forward") << "a key taken away leaves the tip without one";
    EXPECT_EQ(quickText("layerViaCopy:"), "Layer via Copy\tCtrl+Shift+K");
    // Deselect was not edited, so its unchanged key shows that accepting the editor replaces only
    // the commands that were changed.
    EXPECT_EQ(quickText("deselect:"), "Deselect\tCtrl+D");

    Shortcuts::table = savedTable;
    Shortcuts::changed = savedChanged;
    Shortcuts::writeSetting = savedWrite;
    Shortcuts::putKeys = savedPutKeys;
}

TEST_F(RightClick, FinishesTheGestureInProgressFirstAndNeedsAWindow) {
    PictureWindowController& c = newWindow();
    CanvasMenus menus(c.canvas);
    c.selectTool(c.brushTool.get());
    PointerInfo press;
    press.doc = {10, 10};
    c.brushTool->down(press);
    // Confirms that a stroke is really under way; otherwise the check after the right click would
    // pass without proving anything.
    ASSERT_TRUE(c.brushTool->busy());
    menus.rightMouseDown(&c, c.brushTool.get(), QPointF(20, 20), {});
    EXPECT_FALSE(c.brushTool->busy()) << "the stroke ends before the popover opens";
    EXPECT_TRUE(menus.brushPopover);
    menus.brushPopover->close();
    settle();

    CanvasMenus orphan(c.canvas);
    // Both tools are valid here, and each would open its own popup in a window, so the null
    // controller alone is what keeps the popover and the menu closed.
    orphan.rightMouseDown(nullptr, c.brushTool.get(), QPointF(20, 20), {});
    orphan.rightMouseDown(nullptr, c.moveTool.get(), QPointF(20, 20), {});
    EXPECT_FALSE(orphan.brushPopover);
    EXPECT_FALSE(orphan.quickMenu);
}
