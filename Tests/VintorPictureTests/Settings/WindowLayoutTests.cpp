/*
 * Checks the arithmetic of the picture window without opening one. Most of the layout tests start
 * from fullWindow, change a few fields of the input, pass it to WindowLayout::compute and compare
 * the returned frames with numbers worked out by hand. The remaining tests cover the status text,
 * the about lines and the placing of a new window beside the last one. The tests share no state,
 * so they can run in any order.
 */
#include "VintorPicture/Shared/Settings/WindowLayout.hpp"

#include "CommaLocale.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace vintor;

namespace {

// Everything shown, two toolbox columns, rulers on, no timeline, the
// inspector on its navigator tab.
LayoutInput fullWindow(double width, double height) {
    LayoutInput in;
    in.width = width;
    in.height = height;
    // The height is ignored, so the toolbox stays 70 wide at whatever window height a test picks.
    // A test about the toolbox replaces this callback.
    in.columnsForHeight = [](double) -> int64_t { return 2; };
    // The tab matters to the heights below: tab 0 lets the inspector shrink in a short column,
    // while tab 2 gives it 212 or nothing.
    in.inspectorTab = 2;
    return in;
}

// Compares one frame and its hidden flag. The checks do not stop the test, so one wrong view still
// lets the others report, and the trace names the view because a failure is reported from inside
// this helper.
void expectFrame(const Frame& f, double x, double y, double w, double h, bool hidden, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_DOUBLE_EQ(f.x, x);
    EXPECT_DOUBLE_EQ(f.y, y);
    EXPECT_DOUBLE_EQ(f.w, w);
    EXPECT_DOUBLE_EQ(f.h, h);
    EXPECT_EQ(f.hidden, hidden);
}

} // namespace

// The base numbers for the other tests. Between a 40 high options bar and a 24 high status bar,
// 856 leaves 792. The canvas is 1400 - 70 - 18 - 270 = 1042 wide and 792 - 18 = 774 high, and the
// layers get 792 - 212 = 580 from y = 40 + 212 = 252.
TEST(WindowLayoutFrames, FullWindowPlacesEveryView) {
    const LayoutResult r = WindowLayout::compute(fullWindow(1400, 856));
    expectFrame(r.optionsBar, 0, 0, 1400, 40, false, "options bar");
    expectFrame(r.statusBar, 0, 832, 1400, 24, false, "status bar");
    expectFrame(r.toolbox, 0, 40, 70, 792, false, "toolbox");
    expectFrame(r.inspector, 1130, 40, 270, 212, false, "inspector");
    EXPECT_TRUE(r.properties.hidden);
    expectFrame(r.layers, 1130, 252, 270, 580, false, "layers");
    expectFrame(r.rulerCorner, 70, 40, 18, 18, false, "ruler corner");
    expectFrame(r.topRuler, 88, 40, 1042, 18, false, "top ruler");
    expectFrame(r.leftRuler, 70, 58, 18, 774, false, "left ruler");
    expectFrame(r.canvas, 88, 58, 1042, 774, false, "canvas");
    EXPECT_TRUE(r.timeline.hidden);
}

// The callback must be asked once per compute, with the height between the bars. One column is 40
// wide instead of 70, and the 30 saved goes to the canvas: 1400 - 40 - 18 - 270 = 1072.
TEST(WindowLayoutFrames, ToolboxWidthFollowsItsColumnsForTheHeightBetweenTheBars) {
    std::vector<double> asked;
    LayoutInput in = fullWindow(1400, 856);
    in.columnsForHeight = [&asked](double h) -> int64_t {
        asked.push_back(h);
        return 1;
    };
    const LayoutResult r = WindowLayout::compute(in);
    // Has to stop the test on failure, since the next line reads the first element.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked[0], 792);
    expectFrame(r.toolbox, 0, 40, 40, 792, false, "one column");
    expectFrame(r.canvas, 58, 58, 1072, 774, false, "canvas beside a narrow toolbox");

    in.showOptions = false;
    // Empties the record so that the second compute is counted alone. Without the options bar the
    // height asked about is 856 - 24 = 832.
    asked.clear();
    WindowLayout::compute(in);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_DOUBLE_EQ(asked[0], 832);
}

// On tab 0 without an editor the inspector gets the column height less 390, up to 212: 561 gives
// 171, 600 gives 210 and 602 reaches 212, while 520 hides it. With an editor of 100 it never drops
// below 132 in these cases and grows again from 652 on, so 653 gives 133 and 700 gives 180. Tabs 2
// and 4 have no middle way: hidden at 560, a full 212 at 561.
TEST(WindowLayoutFrames, InspectorHeightByColumnHeightTabAndAdjustmentEditor) {
    struct Case {
        double available; // the height between the bars
        int64_t tab;
        bool adjustment;
        double editor;
        double inspector; // 0: hidden
    };
    const Case cases[] = {
        {560, 2, false, 0, 0},     {561, 2, false, 0, 212},   {561, 4, false, 0, 212},
        {600, 0, false, 0, 210},   {700, 0, false, 0, 212},   {520, 0, false, 0, 0},
        {561, 0, false, 0, 171},   {602, 0, false, 0, 212},   {600, 0, true, 100, 132},
        {652, 0, true, 100, 132},  {653, 0, true, 100, 133},  {700, 0, true, 100, 180},
        {800, 0, true, 100, 212},  {600, 0, true, -44, 210}, // an editor of no height does not count
        {600, 2, true, 100, 212},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "A " << c.available << " tab " << c.tab << " editor " << c.editor);
        // The two bars take 40 + 24 = 64, so adding it makes the column exactly as high as the
        // case says.
        LayoutInput in = fullWindow(1400, c.available + 64);
        in.inspectorTab = c.tab;
        in.propertiesShowsAdjustment = c.adjustment;
        in.propertiesEditorHeight = c.editor;
        const LayoutResult r = WindowLayout::compute(in);
        EXPECT_DOUBLE_EQ(r.inspector.h, c.inspector);
        // Height and flag must agree: a panel squeezed to nothing has to be reported hidden as
        // well.
        EXPECT_EQ(r.inspector.hidden, c.inspector <= 0);
        EXPECT_DOUBLE_EQ(r.inspector.y, 40);
        // The layers panel takes what the two above leave.
        EXPECT_DOUBLE_EQ(r.layers.y, 40 + c.inspector + r.properties.h);
        // Together with the check of y, this proves that the three panels fill the column with no
        // gap or overlap, whichever of them are hidden.
        EXPECT_DOUBLE_EQ(r.layers.h, c.available - c.inspector - r.properties.h);
    }
}

// The layers must start right under the options bar at y = 40 and take the whole 792, with no gap
// left where the inspector was.
TEST(WindowLayoutFrames, InspectorSwitchedOffGivesItsHeightToTheLayers) {
    LayoutInput in = fullWindow(1400, 856);
    in.showInspector = false;
    const LayoutResult r = WindowLayout::compute(in);
    EXPECT_TRUE(r.inspector.hidden);
    expectFrame(r.layers, 1130, 40, 270, 792, false, "layers");
}

// The panel asks for its editor plus 44: 100 gives 144 and 200 gives exactly the limit of 244,
// while 275 would need 319 and is cut to 244. An editor of -44 comes to 0 and one of -100 to -56,
// which must be raised to 0 and not push the layers upwards.
TEST(WindowLayoutFrames, PropertiesPanelTakesItsEditorHeightUpToWhatTheLayersSpare) {
    struct Case {
        double editor;
        double inspector;
        double properties;
    };
    // A = 792 on the navigator tab: the inspector is 212; the layers keep
    // 336 of the 580 left (four rows of their list), so 244 at most.
    const Case cases[] = {{100, 212, 144}, {200, 212, 244}, {275, 212, 244}, {600, 212, 244},
                          {-44, 212, 0},   {-100, 212, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        LayoutInput in = fullWindow(1400, 856);
        in.propertiesShowsAdjustment = true;
        in.propertiesEditorHeight = c.editor;
        const LayoutResult r = WindowLayout::compute(in);
        EXPECT_DOUBLE_EQ(r.properties.h, c.properties);
        EXPECT_EQ(r.properties.hidden, c.properties <= 0);
        // Checked for the hidden cases too: a panel of no height still sits directly below the
        // inspector at the column's left edge.
        EXPECT_DOUBLE_EQ(r.properties.y, 40 + c.inspector);
        EXPECT_DOUBLE_EQ(r.properties.x, 1130);
        EXPECT_DOUBLE_EQ(r.layers.y, 40 + c.inspector + c.properties);
        EXPECT_DOUBLE_EQ(r.layers.h, 792 - c.inspector - c.properties);
    }
}

// Sweeps window heights against tabs and editor heights and checks rules instead of exact frames,
// so a jump at some height between the hand-picked cases is caught as well.
TEST(WindowLayoutFrames, TheLayersListKeepsFourRowsWhateverTheEditorWants) {
    // Comes to 336, the figure the worked numbers in these tests rest on. If a part of it changes,
    // those numbers have to be worked out again.
    EXPECT_DOUBLE_EQ(WindowLayout::layersKept, 140 + 32 + 4 * 41);
    // From the smallest window (820 x 520) past the first one (1400 x 880).
    for (double height = 520; height <= 1200; height += 8)
        for (int64_t tab : {0, 2, 4})
            for (double editor : {120.0, 400.0, 2000.0}) {
                SCOPED_TRACE(testing::Message() << height << " tab " << tab << " editor " << editor);
                LayoutInput in = fullWindow(height < 880 ? 820 : 1400, height);
                in.inspectorTab = tab;
                in.propertiesShowsAdjustment = true;
                in.propertiesEditorHeight = editor;
                const LayoutResult r = WindowLayout::compute(in);
                // What the inspector leaves to the properties and layers panels, after the 64
                // taken by the two bars.
                const double column = height - 64 - r.inspector.h;
                EXPECT_GE(r.properties.h, 0);
                // The panel may get less than it asks for but not more: an editor of 120 allows at
                // most 164.
                EXPECT_LE(r.properties.h, editor + 44);
                // A column lower than 336 cannot keep four rows, so there the whole column is the
                // bound and the properties panel must get nothing.
                EXPECT_GE(r.layers.h, std::min(column, WindowLayout::layersKept));
                EXPECT_DOUBLE_EQ(r.layers.y + r.layers.h, height - 24) << "the column is filled";
            }
    // The first window's size on the colour tab: the inspector 212, the
    // editor scrolls in the 268 the layers spare.
    LayoutInput first = fullWindow(1400, 880);
    first.inspectorTab = 0;
    first.propertiesShowsAdjustment = true;
    first.propertiesEditorHeight = 500;
    const LayoutResult r = WindowLayout::compute(first);
    EXPECT_DOUBLE_EQ(r.inspector.h, 212);
    // The column is 880 - 64 = 816 high, and 816 - 212 - 336 = 268. The editor asked for 500 + 44
    // = 544, far more than that.
    EXPECT_DOUBLE_EQ(r.properties.h, 268);
    EXPECT_DOUBLE_EQ(r.layers.h, 336);
}

TEST(WindowLayoutFrames, WhatTheColourSquareGivesUpForAnEditorGoesToTheLayersList) {
    // A short window (A = 636): with an editor open the colour card drops
    // from 212 to 132; the Properties panel keeps what it has beside the
    // tall cards, so the Layers list is 80 higher than on the Info tab.
    LayoutInput in = fullWindow(1200, 700);
    in.propertiesShowsAdjustment = true;
    in.propertiesEditorHeight = 400;
    // Only the tab differs between the two results, so the difference in the layers height comes
    // from the tab alone.
    in.inspectorTab = 0;
    const LayoutResult colour = WindowLayout::compute(in);
    in.inspectorTab = 3;
    const LayoutResult info = WindowLayout::compute(in);
    EXPECT_DOUBLE_EQ(colour.inspector.h, 132);
    EXPECT_DOUBLE_EQ(info.inspector.h, 212);
    // The limit is worked out from the tall inspector even while the short one shows: 636 - 212 -
    // 336 = 88. Using the actual 132 would give 168, and the panel would change height whenever
    // the user switches tabs. The layers get 636 - 132 - 88 = 416 instead.
    EXPECT_DOUBLE_EQ(colour.properties.h, 88);
    EXPECT_DOUBLE_EQ(info.properties.h, 88);
    EXPECT_DOUBLE_EQ(colour.layers.h, 416);
    EXPECT_DOUBLE_EQ(info.layers.h, WindowLayout::layersKept);
}

// Switching the layers off removes the whole right column, although the inspector is still
// switched on and an editor is asking for 200. The canvas becomes 1400 - 70 - 18 = 1312 wide.
TEST(WindowLayoutFrames, HiddenColumnGivesTheCanvasTheWidthAndHidesItsPanels) {
    LayoutInput in = fullWindow(1400, 856);
    in.showLayers = false;
    in.inspectorTab = 0;
    in.propertiesShowsAdjustment = true;
    in.propertiesEditorHeight = 200;
    const LayoutResult r = WindowLayout::compute(in);
    EXPECT_TRUE(r.layers.hidden);
    EXPECT_TRUE(r.inspector.hidden);
    EXPECT_TRUE(r.properties.hidden);
    EXPECT_DOUBLE_EQ(r.inspector.h, 0);
    EXPECT_DOUBLE_EQ(r.properties.h, 0);
    expectFrame(r.canvas, 88, 58, 1312, 774, false, "canvas");
    expectFrame(r.topRuler, 88, 40, 1312, 18, false, "top ruler");
}

// The hidden bar keeps its width but has no height, so the column starts at y = 0 and is 856 - 24
// = 832 high. The layers gain the 40, growing from 580 to 620, and the status bar stays where it
// was.
TEST(WindowLayoutFrames, HiddenOptionsBarMovesEverythingUp) {
    LayoutInput in = fullWindow(1400, 856);
    in.showOptions = false;
    const LayoutResult r = WindowLayout::compute(in);
    expectFrame(r.optionsBar, 0, 0, 1400, 0, true, "options bar");
    expectFrame(r.toolbox, 0, 0, 70, 832, false, "toolbox");
    expectFrame(r.inspector, 1130, 0, 270, 212, false, "inspector");
    expectFrame(r.layers, 1130, 212, 270, 620, false, "layers");
    expectFrame(r.rulerCorner, 70, 0, 18, 18, false, "ruler corner");
    expectFrame(r.canvas, 88, 18, 1042, 814, false, "canvas");
    expectFrame(r.statusBar, 0, 832, 1400, 24, false, "status bar");
}

// Without the 18 wide strips the canvas begins at the toolbox edge and just below the options bar:
// 1400 - 70 - 270 = 1060 wide and the full 792 high.
TEST(WindowLayoutFrames, RulersOffHideTheRulersAndGiveTheirRoomToTheCanvas) {
    LayoutInput in = fullWindow(1400, 856);
    in.rulers = false;
    const LayoutResult r = WindowLayout::compute(in);
    EXPECT_TRUE(r.rulerCorner.hidden);
    EXPECT_TRUE(r.topRuler.hidden);
    EXPECT_TRUE(r.leftRuler.hidden);
    expectFrame(r.canvas, 70, 40, 1060, 792, false, "canvas");
}

// The timeline gives way before the canvas falls below 120. At a height of 300 it gets 98 of the
// 180 wanted and the canvas keeps 120; at 150 only 68 is left in all, so the timeline is hidden
// and the canvas takes the 68.
TEST(WindowLayoutFrames, TimelineTakesItsHeightBelowTheCanvasWithinWhatIsLeft) {
    struct Case {
        double height;
        double wanted;
        double timeline;
    };
    const Case cases[] = {
        {856, 180, 180}, // room enough
        {300, 180, 98},  // 300 - 40 - 24 - 18 - 120
        {150, 180, 0},   // no room at all
        {856, 0, 0},     // shown but wanting nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.wanted);
        LayoutInput in = fullWindow(1400, c.height);
        in.timelineShown = true;
        in.timelineWanted = c.wanted;
        const LayoutResult r = WindowLayout::compute(in);
        // The 82 is both bars and the top ruler, 40 + 24 + 18. At 856 with a timeline of 180 the
        // canvas is 594 high, which puts the timeline at y = 58 + 594 = 652. It starts at x = 70,
        // below the left ruler too, so it is 18 wider than the canvas.
        const double canvasHeight = std::max(10.0, c.height - 82 - c.timeline);
        expectFrame(r.timeline, 70, 58 + canvasHeight, 1060, c.timeline, c.timeline <= 0, "timeline");
        expectFrame(r.canvas, 88, 58, 1042, canvasHeight, false, "canvas");
    }
    // A wanted height alone must not bring the timeline up; it also has to be switched on.
    LayoutInput off = fullWindow(1400, 856);
    off.timelineWanted = 180;
    EXPECT_TRUE(WindowLayout::compute(off).timeline.hidden);
    EXPECT_DOUBLE_EQ(WindowLayout::compute(off).canvas.h, 774);
}

// The plain sums go negative here: 300 - 70 - 18 - 270 = -58 wide and 80 - 82 = -2 high. Both are
// raised to 10, the rulers follow the raised size, and even the hidden timeline gets a width of 10
// and not -40.
TEST(WindowLayoutFrames, TinyWindowKeepsTheCanvasAtLeastTenSquare) {
    const LayoutResult r = WindowLayout::compute(fullWindow(300, 80));
    expectFrame(r.canvas, 88, 58, 10, 10, false, "canvas");
    expectFrame(r.topRuler, 88, 40, 10, 18, false, "top ruler");
    expectFrame(r.leftRuler, 70, 58, 18, 10, false, "left ruler");
    EXPECT_TRUE(r.inspector.hidden);
    EXPECT_TRUE(r.properties.hidden);
    EXPECT_DOUBLE_EQ(r.timeline.w, 10);
}

// An empty callback must be noticed before it is called. The fallback is one column, hence a width
// of 40.
TEST(WindowLayoutFrames, WithoutAColumnCountTheToolboxHasOneColumn) {
    LayoutInput in = fullWindow(1400, 856);
    in.columnsForHeight = nullptr;
    EXPECT_DOUBLE_EQ(WindowLayout::compute(in).toolbox.w, 40);
}

TEST(WindowLayoutInfo, PointerZoomAndSize) {
    using Pointer = std::optional<std::pair<double, double>>;
    // Comparisons with NaN are false, so a test written as "less than 0 or beyond the size" would
    // let this pointer through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Pointer pointer;
        double zoom;
        int64_t width, height;
        const char* text;
    };
    const Case cases[] = {
        {std::pair{12.9, 0.2}, 1, 640, 480, "12, 0     100%     640 \u00D7 480 px"},
        {std::pair{120.7, 45.2}, 2, 640, 480, "120, 45     200%     640 \u00D7 480 px"},
        {std::pair{-1.0, 5.0}, 1, 640, 480, "100%     640 \u00D7 480 px"},
        {std::pair{5.0, -0.5}, 1, 640, 480, "100%     640 \u00D7 480 px"},
        {std::pair{640.0, 5.0}, 1, 640, 480, "100%     640 \u00D7 480 px"},
        {std::pair{639.99, 479.99}, 1, 640, 480, "639, 479     100%     640 \u00D7 480 px"},
        {std::pair{nan, nan}, 1, 640, 480, "100%     640 \u00D7 480 px"},
        {std::nullopt, 1, 640, 480, "100%     640 \u00D7 480 px"},
        {std::nullopt, 0.125, 1, 1, "13%     1 \u00D7 1 px"},
        {std::nullopt, 0.05, 1, 1, "5.0%     1 \u00D7 1 px"},
        {std::nullopt, 0.099, 1, 1, "9.9%     1 \u00D7 1 px"},
        {std::nullopt, 0.1, 1, 1, "10%     1 \u00D7 1 px"},
        {std::nullopt, 0.01, 1, 1, "1.0%     1 \u00D7 1 px"},
        {std::nullopt, 0.3333, 1, 1, "33%     1 \u00D7 1 px"},
        {std::nullopt, 64, 30000, 20000, "6400%     30000 \u00D7 20000 px"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WindowLayout::infoText(c.pointer, c.zoom, c.width, c.height), c.text);
    }
}

TEST(WindowLayoutInfo, SmallZoomKeepsItsPointUnderACommaLocale) {
    testlocale::CommaLocale comma;
    // Under a locale with a decimal point the checks below would pass without proving anything, so
    // the test is skipped and not counted as passed.
    if (!comma.active) GTEST_SKIP() << "no comma-decimal locale on this machine";
    EXPECT_EQ(WindowLayout::infoText(std::pair{3.5, 4.5}, 0.05, 10, 10), "3, 4     5.0%     10 \u00D7 10 px");
    // The width of 1234 also shows that no grouping mark slips into the size.
    EXPECT_EQ(WindowLayout::infoText(std::nullopt, 0.099, 1234, 5), "9.9%     1234 \u00D7 5 px");
}

TEST(AboutTextLines, NameVersionBlankAndCopyright) {
    const auto lines = AboutText::lines("1.4.2", "317");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Vintorcraft Picture");
    EXPECT_EQ(lines[1], "Version 1.4.2 (317)");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], AboutText::copyright);
    EXPECT_NE(lines[3].find("Vintorcraft"), std::string::npos);
    EXPECT_EQ(AboutText::lines("?", "?")[1], "Version ? (?)");
}

// The first window is centred: x = (1920 - 1400) / 2 = 260 and y = 32 + (1048 - 900) / 2 = 106.
// Later ones go 30 right and down from the last while they fit. From 460, 150 the bottom is 180 +
// 900 = 1080, exactly the area's edge, so it still fits; one point lower goes back to the corner.
// A last window outside the area above or to the left leads there too.
TEST(WindowPlacementCascade, CentredFirstThenOneStepOnAndBackToTheCornerAtTheEdge) {
    using WindowPlacement::Box;
    const Box area{0, 32, 1920, 1048}; // a top bar of 32 points
    struct Case {
        const char* what;
        std::optional<Box> last;
        int w, h;
        Box placed;
    };
    const Case cases[] = {
        {"no picture open: centred", std::nullopt, 1400, 900, {260, 106, 1400, 900}},
        {"one step right and down", Box{260, 106, 1400, 900}, 1400, 900, {290, 136, 1400, 900}},
        {"the last step that fits", Box{460, 150, 1400, 900}, 1400, 900, {490, 180, 1400, 900}},
        {"past the bottom: back to the corner", Box{490, 181, 1400, 900}, 1400, 900, {0, 32, 1400, 900}},
        {"past the right edge: back to the corner", Box{500, 40, 1400, 900}, 1400, 900, {0, 32, 1400, 900}},
        {"from the corner on", Box{0, 32, 1400, 900}, 1400, 900, {30, 62, 1400, 900}},
        {"the last one above the area", Box{100, -200, 1400, 900}, 1400, 900, {0, 32, 1400, 900}},
        {"the last one on a screen to the left", Box{-1900, 40, 1400, 900}, 1400, 900, {0, 32, 1400, 900}},
        {"larger than the area: its corner", std::nullopt, 2000, 1200, {0, 32, 2000, 1200}},
        {"larger than the area, after another", Box{0, 32, 2000, 1200}, 2000, 1200, {0, 32, 2000, 1200}},
    };
    for (const Case& c : cases) {
        const Box got = WindowPlacement::cascade(c.last, c.w, c.h, area);
        EXPECT_EQ(got, c.placed) << c.what << ": " << got.x << ", " << got.y;
    }
    // An area away from the origin, as on a second screen, and another step.
    const Box right{1920, 0, 1280, 1024};
    // Centring must add the area's own origin: 1920 + (1280 - 800) / 2 = 2160. The last argument
    // of the second call replaces the usual step of 30. The extra parentheses keep the macro from
    // splitting the box at its commas.
    EXPECT_EQ(WindowPlacement::cascade(std::nullopt, 800, 600, right), (Box{2160, 212, 800, 600}));
    EXPECT_EQ(WindowPlacement::cascade(Box{2160, 212, 800, 600}, 800, 600, right, 28), (Box{2188, 240, 800, 600}));
}
