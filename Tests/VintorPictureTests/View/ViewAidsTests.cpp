#include "VintorPicture/Shared/View/ViewAids.hpp"

#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace vintor {
namespace {

constexpr double noNumber = std::numeric_limits<double>::quiet_NaN();

// A 1000 x 800 picture on a 2x display at the given zoom.
Snapping sampleSnapping(double zoom, std::span<const Guide> guides = {}) {
    Snapping s;
    s.view.zoom = zoom;
    s.view.pictureWidth = 1000;
    s.view.pictureHeight = 800;
    s.view.boundsWidth = 1048;
    s.view.boundsHeight = 824;
    s.guides = guides;
    return s;
}

TEST(ViewAids, SnapsWithinSevenPoints) {
    struct Case {
        double zoom, v;
        bool vertical;
        std::optional<double> snapped;
    };
    const Case cases[] = {
        {1, 14, true, 0},           // 7 points are 14 pixels at zoom 1 on a 2x display
        {1, 14.01, true, std::nullopt},
        {1, 986, true, 1000},       // the far edge
        {1, 507, true, 500},        // the centre
        {1, 395, false, 400},       // the centre of the height
        {1, 507, false, std::nullopt},
        {4, 3.5, true, 0},          // 3.5 pixels at zoom 4
        {4, 3.51, true, std::nullopt},
        {1, -10, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sampleSnapping(c.zoom).snapValue(c.v, c.vertical, true), c.snapped) << c.v << " at " << c.zoom;
    }
}

TEST(ViewAids, LaterOfEquallyNearTargetsWins) {
    const std::vector<Guide> guides = {{true, 110}, {false, 300}, {true, 510}};
    Snapping s = sampleSnapping(1, guides);
    s.settings.grid = true;
    s.settings.gridStep = 50;
    // Halfway between a guide and a grid line: the grid line.
    EXPECT_EQ(s.snapValue(105, true, true), 100);
    // Nearer wins over later.
    EXPECT_EQ(s.snapValue(108, true, true), 110);
    // The grid line at 500 comes after the centre and the guide at 510.
    EXPECT_EQ(s.snapValue(505, true, true), 500);
    s.settings.grid = false;
    // Halfway between the centre and a guide: the guide.
    EXPECT_EQ(s.snapValue(505, true, true), 510);
    // Guides of the other orientation never attract.
    EXPECT_EQ(s.snapValue(300, true, true), std::nullopt);
    EXPECT_EQ(s.snapValue(303, false, true), 300);
    // Nor do guides when they are hidden or not asked for.
    EXPECT_EQ(s.snapValue(108, true, false), std::nullopt);
    s.settings.guides = false;
    EXPECT_EQ(s.snapValue(108, true, true), std::nullopt);
    // The grid only while it is on.
    EXPECT_EQ(s.snapValue(148, true, true), std::nullopt);
    s.settings.grid = true;
    EXPECT_EQ(s.snapValue(148, true, true), 150);
    // Snapping off, a view with no picture, or no number: nothing.
    s.settings.snap = false;
    EXPECT_EQ(s.snapValue(1, true, true), std::nullopt);
    s.settings.snap = true;
    EXPECT_EQ(s.snapValue(noNumber, true, true), std::nullopt);
    s.view.pictureWidth = 0;
    EXPECT_EQ(s.snapValue(1, true, true), std::nullopt);
}

TEST(ViewAids, GridSnapsToTheSettingsStepWhereTheDrawnGridIsCoarser) {
    // Zoom 0.05 on a 2x display: 0.025 points a pixel.
    Snapping s = sampleSnapping(0.05);
    s.view.pictureWidth = 100000;
    s.settings.grid = true;
    s.settings.gridStep = 50;
    EXPECT_EQ(drawnGridStep(50, 0.025), 400);
    EXPECT_EQ(s.snapValue(1234, true, true), 1250);

    struct Case {
        double step, scale, drawn;
    };
    for (const Case& c : {Case{50, 1, 50}, Case{50, 0.1, 100}, Case{1, 0.5, 16}, Case{0, 8, 1}, Case{50, 0, 50},
                          Case{50, noNumber, 50}})
        EXPECT_EQ(drawnGridStep(c.step, c.scale), c.drawn) << c.step << " at " << c.scale;

    EXPECT_TRUE(strongGridLine(200, 50));
    EXPECT_TRUE(strongGridLine(-400, 50));
    EXPECT_FALSE(strongGridLine(150, 50));
}

TEST(ViewAids, SnapShiftTakesTheSmallestMove) {
    Snapping s = sampleSnapping(1);
    const double edges[] = {497, 10, 990}; // 3 to the centre, 10 to the left edge, 10 to the right
    EXPECT_EQ(s.snapShift(edges, true), 3);
    const double tie[] = {-5, 1005}; // equal: the first stays
    EXPECT_EQ(s.snapShift(tie, true), 5);
    const double none[] = {200, 300};
    EXPECT_EQ(s.snapShift(none, true), 0);
}

TEST(ViewAids, GridStepIsAtLeastOne) {
    struct Case {
        double stored, step;
    };
    for (const Case& c : {Case{50, 50}, Case{25.5, 25.5}, Case{1, 1}, Case{0.5, 1}, Case{0, 1}, Case{-3, 1},
                          Case{noNumber, 50}, Case{std::numeric_limits<double>::infinity(), 50}})
        EXPECT_EQ(gridStep(c.stored), c.step) << c.stored;
}

// Settings in self-check mode's memory, put back afterwards.
class ViewSwitchesTest : public testing::Test {
protected:
    void SetUp() override {
        saved = SelfCheck::arguments();
        SelfCheck::setArguments({"vintorcraft-picture", "--shot", "/tmp/shots"});
        UserDefaults::keepInMemory(true);
        UserDefaults::resetStandardForTesting();
    }
    void TearDown() override {
        UserDefaults::resetStandardForTesting();
        UserDefaults::keepInMemory(false);
        SelfCheck::setArguments(saved);
    }
    std::vector<std::string> saved;
};

TEST_F(ViewSwitchesTest, FlipWritesTheOtherStateAndSaysIt) {
    struct Case {
        const ViewSwitch& which;
        const char* key;
        const char* turnedOff;
        const char* turnedOn;
    };
    const Case cases[] = {
        {ViewSwitches::rulers, "view.rulers", "Rulers off.", "Rulers on."},
        {ViewSwitches::guides, "view.guides", "Guides off.", "Guides on."},
        {ViewSwitches::snap, "view.snap", "Snapping off.", "Snapping on."},
    };
    // These three start on.
    for (const Case& c : cases) {
        EXPECT_TRUE(c.which.on());
        EXPECT_EQ(c.which.flip(), c.turnedOff);
        EXPECT_EQ(Prefs::get(c.key, -1), 0);
        EXPECT_EQ(c.which.flip(), c.turnedOn);
        EXPECT_EQ(Prefs::get(c.key, -1), 1);
    }
    // The grid starts off; half counts as on.
    EXPECT_FALSE(ViewSwitches::grid.on());
    EXPECT_EQ(ViewSwitches::grid.flip(), "Grid on.");
    Prefs::set("view.grid", 0.5);
    EXPECT_TRUE(ViewSwitches::grid.on());
    EXPECT_EQ(ViewSwitches::grid.flip(), "Grid off.");
    EXPECT_EQ(Prefs::get("view.grid", -1), 0);
    Prefs::set("view.grid", 0.49);
    EXPECT_FALSE(ViewSwitches::grid.on());

    EXPECT_EQ(lockGuidesMessage(true), "Guides locked.");
    EXPECT_EQ(lockGuidesMessage(false), "Guides unlocked.");
}

TEST_F(ViewSwitchesTest, SettingsAreReadTogether) {
    const ViewAidSettings defaults = ViewAidSettings::current();
    EXPECT_TRUE(defaults.guides);
    EXPECT_FALSE(defaults.grid);
    EXPECT_TRUE(defaults.snap);
    EXPECT_EQ(defaults.gridStep, 50);
    Prefs::set("view.grid", 1);
    Prefs::set("view.snap", 0);
    Prefs::set("grid.step", 0.25);
    const ViewAidSettings read = ViewAidSettings::current();
    EXPECT_TRUE(read.grid);
    EXPECT_FALSE(read.snap);
    EXPECT_EQ(read.gridStep, 1);
}

TEST(ViewAids, GuideUnderThePointerLastMadeWins) {
    ViewState v;
    v.zoom = 2; // one point per pixel
    v.pan = {10, 20};
    const std::vector<Guide> guides = {{true, 100}, {true, 102}, {false, 50}};
    EXPECT_EQ(guideAt(v, guides, {114, 500}, true), 1);     // both within 4 points: the later
    EXPECT_EQ(guideAt(v, guides, {106, 500}, true), 0);     // exactly 4 points
    EXPECT_EQ(guideAt(v, guides, {105.99, 500}, true), -1);
    EXPECT_EQ(guideAt(v, guides, {500, 72}, true), 2);      // horizontal: by y
    EXPECT_EQ(guideAt(v, guides, {111, 500}, false), -1);   // hidden
    EXPECT_EQ(guideAt(v, {}, {111, 500}, true), -1);
}

TEST(ViewAids, GuideStepsAndTheirTitles) {
    // Typed positions are clamped into the picture.
    struct Add {
        bool vertical;
        double at, kept;
    };
    for (const Add& a : {Add{true, 5000, 1200}, Add{false, 5000, 900}, Add{true, -3, 0}, Add{false, 12.5, 12.5}}) {
        std::vector<Guide> guides;
        const std::optional<GuideStep> step = addGuide(guides, a.vertical, a.at, 1200, 900);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->title, "New Guide");
        EXPECT_TRUE(step->showGuides);
        EXPECT_EQ(guides, (std::vector<Guide>{{a.vertical, a.kept}}));
    }
    std::vector<Guide> untouched;
    EXPECT_FALSE(addGuide(untouched, true, noNumber, 1200, 900));
    EXPECT_TRUE(untouched.empty());

    const std::vector<Guide> start = {{true, 10}, {false, 20}};
    struct Release {
        int64_t moving;
        Guide preview;
        bool inside;
        std::optional<std::string> title;
        std::vector<Guide> after;
    };
    const Release releases[] = {
        {0, {true, 40}, true, "Move Guide", {{true, 40}, {false, 20}}},
        {1, {false, 25}, false, "Delete Guide", {{true, 10}}},
        {1, {false, noNumber}, true, "Delete Guide", {{true, 10}}}, // no position: not over the canvas
        {-1, {false, 30}, true, "New Guide", {{true, 10}, {false, 20}, {false, 30}}},
        {-1, {false, 30}, false, std::nullopt, start},
        {-1, {true, noNumber}, true, std::nullopt, start},
        {2, {true, 5}, true, std::nullopt, start}, // no such guide
        {-7, {true, 5}, true, std::nullopt, start},
    };
    for (const Release& r : releases) {
        std::vector<Guide> guides = start;
        const std::optional<GuideStep> step = releaseGuide(guides, r.moving, r.preview, r.inside);
        EXPECT_EQ(step ? std::optional<std::string>(step->title) : std::nullopt, r.title) << r.moving;
        if (step) {
            EXPECT_EQ(step->showGuides, r.moving == -1);
        }
        ASSERT_EQ(guides.size(), r.after.size()) << r.moving;
        for (size_t i = 0; i < guides.size(); ++i) EXPECT_EQ(guides[i], r.after[i]) << r.moving;
    }

    std::vector<Guide> guides = start;
    const std::optional<GuideStep> cleared = clearGuides(guides);
    ASSERT_TRUE(cleared);
    EXPECT_EQ(cleared->title, "Clear Guides");
    EXPECT_TRUE(guides.empty());
    EXPECT_FALSE(clearGuides(guides)); // no guides: no step

    EXPECT_EQ(draggedGuidePosition(12.5, std::nullopt), 13);
    EXPECT_EQ(draggedGuidePosition(-12.5, std::nullopt), -13);
    EXPECT_EQ(draggedGuidePosition(12.2, 0), 0);
}

TEST(ViewAids, RulerSpacingSuitsTheScale) {
    struct Case {
        double scale, major, minor;
    };
    const Case cases[] = {
        {1, 100, 20},         // zoom 2 on a 2x display
        {0.5, 200, 40},
        {0.001, 50000, 10000},
        {0.0001, 50000, 50000}, // minor marks would be 1 point apart
        {100, 1, 1},
        {3, 25, 5},
        {35, 2, 1},
        {7, 10, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RulerMarks::spacing(c.scale), (RulerSpacing{c.major, c.minor})) << c.scale;
}

TEST(ViewAids, RulerMarksCountNegativeToo) {
    // A ruler starting 150 pixels left of the picture at one point a pixel.
    const std::vector<RulerMark> marks = RulerMarks::marks(1, -150, 1, 0, 300);
    ASSERT_EQ(marks.size(), 16u); // -160 to 140 every 20
    EXPECT_EQ(marks.front(), (RulerMark{-9.75, false, std::nullopt}));
    std::vector<std::string> labels;
    for (const RulerMark& m : marks)
        if (m.big) labels.push_back(*m.number);
    EXPECT_EQ(labels, (std::vector<std::string>{"-100", "0", "100"}));
    EXPECT_EQ(marks[3], (RulerMark{50.25, true, "-100"}));

    // Counting backwards along the ruler (a turned view).
    const std::vector<RulerMark> back = RulerMarks::marks(1, 100, -1, 0, 200);
    ASSERT_EQ(back.size(), 11u); // -100 to 100 every 20
    EXPECT_EQ(back.front(), (RulerMark{200.25, true, "-100"}));
    EXPECT_EQ(back.back(), (RulerMark{0.25, true, "100"}));

    // An offset ruler: position p counts start + (p - offset) * slope.
    const std::vector<RulerMark> offset = RulerMarks::marks(1, 0, 1, 18, 40);
    ASSERT_FALSE(offset.empty());
    EXPECT_EQ(offset.front(), (RulerMark{-1.75, false, std::nullopt})); // -20 at position -2
    EXPECT_EQ(offset[1], (RulerMark{18.25, true, "0"}));

    // No slope, no marks; nor for rulers no screen could show.
    EXPECT_TRUE(RulerMarks::marks(1, 0, 0, 0, 300).empty());
    EXPECT_TRUE(RulerMarks::marks(1, 0, 1e-10, 0, 300).empty());
    EXPECT_TRUE(RulerMarks::marks(1, 0, 1, 0, 1e12).empty());
    EXPECT_TRUE(RulerMarks::marks(1, noNumber, 1, 0, 300).empty());
}

TEST(ViewAids, GuideDialogReadsDecimalCommas) {
    EXPECT_EQ(GuideDialog::initialText(801), "400");
    EXPECT_EQ(GuideDialog::initialText(0), "0");

    struct Case {
        const char* text;
        std::optional<double> read;
    };
    const Case cases[] = {
        {"12,5", 12.5},      {"12.5", 12.5},          {"  12,5\t\n", 12.5}, {"100", 100},
        {"-3", -3},          {"+4", 4},               {"1e2", 100},         {"abc", std::nullopt},
        {"", std::nullopt},  {"   ", std::nullopt},   {"12px", std::nullopt}, {"1,2,3", std::nullopt},
        {"inf", std::nullopt}, {"noNumber", std::nullopt}, {"1e999", std::nullopt}, {"+-5", std::nullopt},
        {"+", std::nullopt}, {"1 2", std::nullopt},
    };
    auto check = [&] {
        for (const Case& c : cases) EXPECT_EQ(GuideDialog::readPosition(c.text), c.read) << '"' << c.text << '"';
    };
    check();
    // The same under a locale whose decimal mark is a comma.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    check();
    std::setlocale(LC_ALL, before.c_str());
}

} // namespace
} // namespace vintor
