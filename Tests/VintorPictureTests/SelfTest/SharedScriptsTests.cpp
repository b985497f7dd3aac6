// The shared check scripts run against real windows, and the judgements they
// make: the options summary and a tool's description note, and the thick
// paint check's threshold.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Pixels/Impasto.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Settings/Prefs.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/WorkspaceData.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
// Runs shared check scripts by name through a QtCheckDriver and compares the lines they report,
// word for word where the text is fixed. Other tests hold the scripts to their numbered places in
// the run order, and the last group feeds hand-made values to the judging functions the scripts
// share. Report lines, counters, preferences, queued answers and the paint relief are static
// state. A test that runs a script twice therefore clears the lines in between, and the tests
// check that the scripts put back what they changed.
void fillOpacity(CheckDriver& driver);
void impasto203(CheckDriver& driver);
void layerLinks(CheckDriver& driver);
void newToolOptions(CheckDriver& driver);
void workspaces201(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// The report's lines go to a temporary folder, the user's store to a
// temporary file; both, and the counters, are put back afterwards.
class SharedScriptRuns : public AppTests::ScriptReportTest {
protected:
    // Reads the report back from its file, so that a test can hold it against the lines kept in
    // memory.
    std::vector<std::string> scriptReportFile() const { return reportFile(); }
    static bool scriptWindowsClosed() { return PictureDocumentController::shared().documents().empty(); }

    // Declared before the driver, so it is set up first and put back last: whatever the driver
    // does while being destroyed still meets the temporary store.
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(SharedScriptRuns, ToolOptionsAreDescribedWell) {
    // The script is looked up by its text name and then called with the driver, so a renamed entry
    // breaks the test here.
    SelfTest::areaOf("SharedChecks::newToolOptions")(driver);
    // A report opens with an empty line and a heading, followed here by one line for the script's
    // single check. The bracketed part is what the script read from the program, so a change to a
    // tool's options changes this text.
    const std::vector<std::string> expected = {
        "",
        "== Shared code: the options as data for the Pencil, Color Replacement, the Pattern Stamp, the Mixer Brush, "
        "the Ruler and the Frame tool",
        "ok    the six tools' options as data, each id once: the Mixer Brush's presets, Wet, Load, Mix and Clean; the "
        "Ruler's readout or how to make a line, Straighten Layer, Clear; the Pencil's Auto Erase ([\"Mixer Brush\", "
        "\"(popup)\", \"Size\", \"(popup)\", \"Wet\", \"Load\", \"Mix\", \"Clean\"], [\"Ruler\", \"Drag on the picture "
        "to measure.\", \"Straighten Layer\", \"Clear\"])"};
    // The lines in memory and those in the file must agree, blank first line included.
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(scriptReportFile(), expected);
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(scriptWindowsClosed());
}

TEST_F(SharedScriptRuns, WorkspacesAreKeptUsedResetAndDeleted) {
    // Just under a half hides the rulers; the script puts that back as 0.
    Prefs::set("view.rulers", 0.4);
    SelfTest::areaOf("SharedChecks::workspaces201")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Shared code: workspaces (the same checks on every edition)",
        "ok    workspaces: Photography shows the Histogram; a built-in name is refused; one's own keeps the panels as "
        "they were (in settings, listed, Delete offered), comes back after Essentials, and Reset brings it back after "
        "a change ([true, true, true, true, true, true, true, true, true])",
        "ok    Delete Workspace asks first (Cancel keeps it); Delete takes it and Essentials is used; a built-in one is "
        "not deleted ([true, true, true])"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::failures, 0);
    // The script makes a workspace of its own; nothing of it may remain, and the built-in
    // Essentials must be the one in use.
    EXPECT_TRUE(Workspaces::mine().empty());
    EXPECT_EQ(Workspaces::current(), "Essentials");
    EXPECT_TRUE(UIAnswers::queued.empty());
    // The second argument is the value for a missing key. It is 1 here and 0 in the second run,
    // the opposite of what is expected, so a lost setting cannot pass as a restored one.
    EXPECT_EQ(Prefs::get("view.rulers", 1), 0.0);
    EXPECT_TRUE(scriptWindowsClosed());

    // Exactly a half counts as shown, and comes back as 1.
    SelfTest::lines.clear();
    // The lines were cleared just above because a run adds to them; otherwise the second
    // comparison would meet both reports at once.
    Prefs::set("view.rulers", 0.5);
    SelfTest::areaOf("SharedChecks::workspaces201")(driver);
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(Prefs::get("view.rulers", 0), 1.0);
    // The record of questions asked is static and would outlive this test.
    UIAnswers::asked.clear();
}

TEST_F(SharedScriptRuns, ThickPaintIsLitAndTheLightSwitchComesBack) {
    // Remembers the switch as it was before the test, since the loop below sets it both ways.
    const bool kept = Impasto::current()->show;
    // The pixel count is captured, not spelled out, because it depends on the rendering. The
    // brackets that belong to the text are escaped; the unescaped pair is the capture.
    const std::regex line("ok    a layer with Vintor Paint's thickness shows lit in the picture shown \\(its slopes, "
                          "([0-9]+) pixels\\), its flat top and a layer with no thickness exactly as painted; with "
                          "the light off it is flat");
    // Starts once with the light off and once with it on, so a script that always left it in one
    // state would fail one of the rounds.
    for (bool before : {false, true}) {
        SelfTest::lines.clear();
        // A copy is changed and set as a whole, which leaves the relief's other values as they
        // were.
        Impasto::Relief relief = *Impasto::current();
        relief.show = before;
        Impasto::set(relief);
        SelfTest::areaOf("SharedChecks::impasto203")(driver);
        ASSERT_EQ(SelfTest::lines.size(), 3u) << before;
        EXPECT_EQ(SelfTest::lines[1], "== Shared code: Vintor Paint's thick paint shown (the same checks on every edition)");
        std::smatch found;
        // The match holds iterators into this line, so the report must not be cleared or added to
        // until the count has been read.
        ASSERT_TRUE(std::regex_match(SelfTest::lines[2], found, line)) << SelfTest::lines[2];
        // The same limit as in reliefShown: 60 pixels are too few and 61 are enough.
        EXPECT_GT(std::stoll(found[1].str()), 60);
        EXPECT_EQ(Impasto::current()->show, before);
        EXPECT_TRUE(scriptWindowsClosed());
    }
    EXPECT_EQ(SelfTest::failures, 0);
    Impasto::Relief relief = *Impasto::current();
    relief.show = kept;
    Impasto::set(relief);
}

TEST_F(SharedScriptRuns, LinkedLayersLinkMoveTogetherAndUnlink) {
    SelfTest::areaOf("SharedChecks::layerLinks")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Shared code: linked layers (the same checks on every edition)",
        "ok    Link Layers links the picked layers (one step), the others not; the Move tool moves one and the one "
        "linked to it follows, the others stay; Undo ([true, true, true], tops 20, 20, 20)",
        "ok    Select Linked Layers picks the layers linked to the active one; Unlink Layers takes the link off (one "
        "step, undone); the chain button unlinks linked layers and links unlinked ones; Undo of each ([true, true, "
        "true, true, true, true])"};
    // The whole report must match, including the tops of 20 in the first line, so a layer that
    // ends up elsewhere shows as a changed text.
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::checks, 2);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(scriptWindowsClosed());
}

TEST_F(SharedScriptRuns, DriverSetsAndReadsTheSidePanelsTabs) {
    // The handle does not keep the window alive: it can expire, which the end of this test relies
    // on.
    const CheckWindow window = driver.show(std::make_shared<Document>(60, 40));
    ASSERT_FALSE(window.expired());
    // The layers panel's segments hold Layers, Channels, History, Actions, Paths.
    const int64_t kinds[] = {0, 4, 1, 2, 3};
    // Counts down so that the loop ends on segment 0, which is the state the missing segment below
    // must leave alone.
    for (int64_t segment = 4; segment >= 0; --segment) {
        driver.selectLayersSegment(window, segment);
        EXPECT_EQ(driver.layersTabKind(window), std::optional<int64_t>(kinds[segment])) << segment;
        // Reads the panel's own state as well as the control's, since one could change without the
        // other.
        EXPECT_EQ(driver.tabs(window)->lower, kinds[segment]) << "the panel follows segment " << segment;
    }
    // A segment the control lacks changes nothing.
    driver.selectLayersSegment(window, 7);
    EXPECT_EQ(driver.layersTabKind(window), std::optional<int64_t>(0));
    // The upper tabs are read back by the same number that was set, with no table in between.
    for (int64_t tab : {4, 1, 0}) {
        driver.showInspectorTab(window, tab);
        EXPECT_EQ(driver.tabs(window)->top, tab);
    }
    driver.markForLayout(window);
    driver.close(window);
    // A window that has gone shows no tab and takes none.
    EXPECT_EQ(driver.layersTabKind(window), std::nullopt);
    // These last calls have no expectation of their own: they must simply return when given a
    // handle whose window is closed.
    driver.selectLayersSegment(window, 2);
    driver.showInspectorTab(window, 2);
    driver.markForLayout(window);
}

TEST_F(SharedScriptRuns, FillOpacityIsSetShownOneStepAndLeavesAGroupAlone) {
    SelfTest::areaOf("SharedChecks::fillOpacity")(driver);
    const std::vector<std::string> expected = {
        "",
        "== Shared code: Fill opacity (the same checks on every edition)",
        "ok    Fill sets the active layer's fill opacity (not its opacity) and the picture shows it; one step \"Fill "
        "Opacity\" once it settles; Undo puts it back ([true, true, true, true, true])",
        "ok    with layers picked, each one's fill is set, one step; on a group nothing changes ([true, true])"};
    EXPECT_EQ(SelfTest::lines, expected);
    // The second check covers two situations in one line, several picked layers and a group, so
    // the report has two results for three situations.
    EXPECT_EQ(SelfTest::checks, 2);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(scriptWindowsClosed());
}

// Stands in for a window that fails to open: show returns an empty handle, and the rest of the
// driver is unchanged.
class FillOpacityNoWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(SharedScriptRuns, FillOpacityWithoutAWindowIsOneFailedCheck) {
    // Used in place of the fixture's own driver, which could open a window.
    FillOpacityNoWindowDriver none;
    SelfTest::areaOf("SharedChecks::fillOpacity")(none);
    const std::vector<std::string> expected = {"", "== Shared code: Fill opacity (the same checks on every edition)",
                                               "FAIL  a picture for Fill opacity opens"};
    // The report ends with the failed line, so the script must stop there and not go on to use a
    // window it does not have.
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST(SharedScriptOrder, FillOpacityRunsInPosition125InsideThePortabilityChecks) {
    // The position is found by its number, not by its index in the list. The pointer is used after
    // the loop, so fullOrder must hand out a list that outlives it.
    const SelfTest::Position* found = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 125) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entry, "SharedChecks::fillOpacity");
    // Compares the function itself, because the name alone could be right while the entry calls
    // another script.
    EXPECT_EQ(found->area, SharedChecks::fillOpacity);
}

TEST(SharedScriptOrder, TheScriptsRunInTheirPositions) {
    struct Case {
        int number;
        const char* entry;
        void (*script)(CheckDriver&);
    };
    // Moving a script in the run order means changing its number here too; Fill opacity has its
    // own test above.
    for (Case c : {Case{118, "SharedChecks::layerLinks", SharedChecks::layerLinks},
                   Case{133, "SharedChecks::newToolOptions", SharedChecks::newToolOptions},
                   Case{135, "SharedChecks::workspaces201", SharedChecks::workspaces201},
                   Case{145, "SharedChecks::impasto203", SharedChecks::impasto203}}) {
        const SelfTest::Position* found = nullptr;
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == c.number) found = &p;
        ASSERT_NE(found, nullptr) << c.number;
        EXPECT_EQ(found->entry, c.entry);
        EXPECT_EQ(found->area, c.script) << c.entry;
    }
}

// Builds an item from what the tests vary: its id, title and kind, which is a plain title unless
// given. The remaining fields are filled by place and are the same for every item, so a new field
// in OptionItem has to be matched here.
OptionItem scriptItem(const std::string& id, const std::string& title, OptionItem::Kind kind = OptionItem::Title{}) {
    return OptionItem{id, title, std::move(kind), {}, std::nullopt, 90};
}

OptionItem::Whole scriptWhole(int64_t value) {
    OptionItem::Whole whole;
    // The value is captured by copy, because the getter is called after this function has
    // returned.
    whole.get = [value] { return value; };
    return whole;
}

TEST(SharedScriptJudging, OptionsSummaryByKind) {
    const std::vector<OptionItem> items = {
        scriptItem("t", "Pencil"),
        scriptItem("c", "Mode", OptionItem::Choice{}),
        scriptItem("s", "Shape", OptionItem::SymbolChoice{}),
        scriptItem("b", "Blend", OptionItem::BlendModeKind{}),
        scriptItem("p", "Sample", OptionItem::Popup{}),
        scriptItem("r", "Brush", OptionItem::BrushPresets{}),
        scriptItem("f", "Font", OptionItem::Font{}),
        scriptItem("k", "Colour", OptionItem::Colour{}),
        scriptItem("w0", "Count", scriptWhole(0)),
        scriptItem("w1", "Count", scriptWhole(1)),
        scriptItem("w12", "Count", scriptWhole(12)),
        scriptItem("wn", "Count", scriptWhole(-3)),
        scriptItem("sl", "Size", OptionItem::Slider{}),
        scriptItem("ch", "Auto Erase", OptionItem::Check{}),
        scriptItem("bu", "Clear", OptionItem::Button{}),
        scriptItem("la", "Drag on the picture to measure.", OptionItem::Label{}),
    };
    // In the order of the items above. Titles, sliders, checks, buttons and labels give their own
    // title, while choices, popups and colours give a fixed word. A whole number gives its value
    // only when above zero: 1 and 12 appear, but 0 and -3 leave an empty text, which still keeps
    // its place in the list.
    const std::vector<std::string> expected = {"Pencil",  "(choice)", "(choice)", "(popup)",   "(popup)", "(popup)",
                                               "(popup)", "(colour)", "",         "1",         "12",      "",
                                               "Size",    "Auto Erase", "Clear",  "Drag on the picture to measure."};
    EXPECT_EQ(SharedChecks::optionsSummary(items), expected);
    EXPECT_TRUE(SharedChecks::optionsSummary({}).empty());
}

TEST(SharedScriptJudging, DescriptionNoteNamesWhatIsWrong) {
    struct Case {
        const char* what;
        // No list at all and an empty list are different inputs, though both end in the same note.
        std::optional<std::vector<OptionItem>> items;
        // No value means that nothing is wrong with the description.
        std::optional<std::string> note;
    };
    // A good description starts with an item titled like the tool and uses no id twice. The note
    // lists ids, not titles, so the repeated pencil.size shows although its two items are titled
    // Size and Hardness.
    const std::vector<Case> cases = {
        {"well described", std::vector<OptionItem>{scriptItem("pencil.title", "Pencil"), scriptItem("pencil.size", "Size")},
         std::nullopt},
        {"no list", std::nullopt, "not described: Pencil"},
        {"an empty list", std::vector<OptionItem>{}, "not described: Pencil"},
        {"first item titled otherwise",
         std::vector<OptionItem>{scriptItem("pencil.title", "Brush"), scriptItem("pencil.size", "Size")},
         "Pencil: [\"pencil.title\", \"pencil.size\"]"},
        {"an id twice",
         std::vector<OptionItem>{scriptItem("pencil.title", "Pencil"), scriptItem("pencil.size", "Size"),
                                 scriptItem("pencil.size", "Hardness")},
         "Pencil: [\"pencil.title\", \"pencil.size\", \"pencil.size\"]"},
    };
    for (const Case& c : cases) EXPECT_EQ(SharedChecks::descriptionNote("Pencil", c.items), c.note) << c.what;

    // The same id on two tools is no fault of either.
    const std::vector<OptionItem> ruler = {scriptItem("shared.clear", "Ruler")};
    const std::vector<OptionItem> frame = {scriptItem("shared.clear", "Frame")};
    EXPECT_EQ(SharedChecks::descriptionNote("Ruler", ruler), std::nullopt);
    EXPECT_EQ(SharedChecks::descriptionNote("Frame", frame), std::nullopt);
}

TEST(SharedScriptJudging, ThickPaintNeedsMoreThanSixtyPixelsAndEveryReading) {
    SharedChecks::ReliefMeasures good;
    // Just above the limit, so that the first case below crosses it with a single pixel less.
    good.differing = 61;
    // The same colour as flatEdge further down: a flat top and an edge with the light off must
    // both show the paint as painted. The lit edge must differ from it, so giving it this colour
    // is what makes the unlit case fail.
    good.litTop = 0xFF806040u;
    good.litPlain = 0xFF2050D0u;
    good.litEdge = 0xFF9A7A5Au;
    good.flatEdge = 0xFF806040u;
    good.paintLit = true;
    good.plainLit = false;
    // The unspoilt readings have to pass first, or the failures below would prove nothing.
    EXPECT_TRUE(SharedChecks::reliefShown(good));

    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*spoil)(SharedChecks::ReliefMeasures&);
    };
    const Case cases[] = {
        {"60 pixels", [](SharedChecks::ReliefMeasures& m) { m.differing = 60; }},
        {"a lit flat top", [](SharedChecks::ReliefMeasures& m) { m.litTop = 0xFF907050u; }},
        {"the plain layer lit", [](SharedChecks::ReliefMeasures& m) { m.litPlain = 0xFF3060E0u; }},
        {"an unlit edge", [](SharedChecks::ReliefMeasures& m) { m.litEdge = 0xFF806040u; }},
        {"a flat picture with relief", [](SharedChecks::ReliefMeasures& m) { m.flatEdge = 0xFF9A7A5Au; }},
        {"paint not lit", [](SharedChecks::ReliefMeasures& m) { m.paintLit = false; }},
        {"plain lit", [](SharedChecks::ReliefMeasures& m) { m.plainLit = true; }},
    };
    for (const Case& c : cases) {
        // Works on a new copy each time, so every case fails by its own single fault and not by
        // those left from earlier cases.
        SharedChecks::ReliefMeasures m = good;
        c.spoil(m);
        EXPECT_FALSE(SharedChecks::reliefShown(m)) << c.what;
    }
}

TEST(SharedScriptJudging, DifferingPixelsCountsOverTheSmallerPicture) {
    Bitmap32 a(4, 2), b(4, 2), small(2, 2);
    a.fill(0xFF000000u);
    b.fill(0xFF000000u);
    small.fill(0xFF000000u);
    EXPECT_EQ(SharedChecks::differingPixels(a, b), 0);
    // A pixel counts once however many channels differ: white against black adds 1, just as the
    // green pixel does.
    b(1, 0) = 0xFFFFFFFFu;
    b(3, 1) = 0xFF00FF00u;
    EXPECT_EQ(SharedChecks::differingPixels(a, b), 2);
    // Index by index: the small picture's four pixels meet a's first row.
    small(1, 1) = 0xFF112233u;
    // The pixel (1, 1) of the 2 x 2 picture has index 1 * 2 + 1 = 3, so it meets (3, 0) of the
    // wider one, which is black. Counting stops after four pixels, the size of the smaller
    // picture.
    EXPECT_EQ(SharedChecks::differingPixels(a, small), 1);
    // Swapping the pictures must not change the count or read past the end of the smaller one.
    EXPECT_EQ(SharedChecks::differingPixels(small, a), 1);
}

} // namespace
} // namespace vintor
