// The type, shape and pen script, the options as data of the Type and Shape
// tools in their other states, and the third audit's minors 150 and 151:
// each passes on the program as built, fails where its window is missing or
// what it judges goes wrong, and runs in its position.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/Audit173Check.hpp"
#include "VintorPicture/SelfTest/OptionsData189Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Commands/Shortcuts.hpp"
#include "VintorPicture/Shared/SelfTestShared/VectorChecks.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// Declared for their addresses: the last test compares these functions with the pointers held in
// the run order, while the script tests look their areas up by name through areaOf.
void audit173(CheckDriver& driver);
void optionsAsData189(CheckDriver& driver);
} // namespace vintor::SelfTest
namespace vintor::SharedChecks {
void vector(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// Scripts report into SelfTest::lines, checks and failures, which live outside the fixture, so a
// test that runs a second script must first clear what it judges again. In these reports index 0
// is the blank line and index 1 the heading, so the first check stands at index 2.
class TypeShapeRun : public AppTests::ScriptReportTest {
protected:
    // Goes by the shared controller's list of documents, so it holds only when the script has
    // closed the pictures it opened, on its failing paths as well.
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
    // line shorter than the prefix gives npos and so false.
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

    AppTests::UserStoreSandbox store;
};

// No window ever comes.
class NoWindow : public QtCheckDriver {
public:
    // Never reaches the base driver, so the script gets an empty handle and has to stop at its own
    // check for a window.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

// Only the first picture gets a window.
class FirstWindowOnly : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        // The count is read before it goes up: call 0 reaches the real driver, call 1 and later
        // get an empty handle. It is never set back, so each script run needs a fresh driver.
        return shown++ == 0 ? QtCheckDriver::show(std::move(picture)) : CheckWindow();
    }
    int shown = 0;
};

// Drags without the Shift key.
class NoShift : public QtCheckDriver {
public:
    void drag(const CheckWindow& window, ToolPoint from, ToolPoint to, uint64_t flags) override {
        // Clears the Shift bit alone; other modifier flags still reach the real drag, so a failure
        // can come only from the lost constraint.
        QtCheckDriver::drag(window, from, to, flags & ~KeyCombo::shiftFlag);
    }
};

// Clicks, but drags nothing.
class ClicksOnly : public QtCheckDriver {
public:
    void drag(const CheckWindow& window, ToolPoint from, ToolPoint to, uint64_t flags) override {
        // A click arrives here as a drag whose ends are equal: (10, 10) to (10, 10) goes through,
        // (10, 10) to (11, 10) is dropped. Tools still react to clicks, but nothing is drawn by
        // dragging.
        if (from.x == to.x && from.y == to.y) QtCheckDriver::drag(window, from, to, flags);
    }
};

TEST_F(TypeShapeRun, TheVectorScriptPassesOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SharedChecks::vector")(driver);
    // The two entries in round brackets, at 3 and 13, only keep the places of lines that carry
    // measured numbers; those lines are matched by pattern and by prefix further down. Taking an
    // entry out would shift every index after it.
    const std::vector<std::string> expected = {
        "",
        "== Shared code: type, shapes, the Pen, Select Subject (the same checks on every edition)",
        "ok    a click with the Type tool starts a new text layer, with its typing box",
        "(typing box widths)",
        "ok    a click away is done: a text layer called Hello, drawn, one step (Text)",
        "ok    a click on the text edits it",
        "ok    Esc while typing puts the text back as it was",
        "ok    a drag with the Shape tool draws a rectangle shape layer in the foreground colour, one step (100 x 70, "
        "Rectangle)",
        "ok    Shift: equal sides (80 x 80)",
        "ok    clicks with the Pen add points to a path",
        "ok    a click on the first point closes it",
        "ok    Make Selection selects inside the path ((40, 210, 100 x 70))",
        "ok    Select Subject works in the background",
        "(the disc's box)",
        "ok    Refine Edge shows its result while its sheet is open, and Cancel leaves the selection as it was (sheet "
        "true, preview true)",
        "ok    Layer › Remove Background hides the ground with a layer mask"};
    // Has to stop the test when it fails, because the loop indexes both lists with the same i.
    ASSERT_EQ(SelfTest::lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i].front() != '(') {
            EXPECT_EQ(SelfTest::lines[i], expected[i]) << i;
        }
    }
    // The two widths are captured instead of being written into the test, since only their
    // relation matters: any pair passes as long as the second is larger.
    const std::regex widths("ok    the words typed go into the box, the caret after them, and the box grows with "
                            "them \\(([0-9]+) to ([0-9]+) points wide\\)");
    std::smatch found;
    ASSERT_TRUE(std::regex_match(SelfTest::lines[3], found, widths)) << SelfTest::lines[3];
    // Compared as numbers, because as text "96" would sort after "104" and a box that had grown
    // would seem to have shrunk.
    EXPECT_LT(std::stoll(found[1].str()), std::stoll(found[2].str()));
    EXPECT_TRUE(starts(SelfTest::lines[13], "ok    Select › Subject finds the disc (")) << SelfTest::lines[13];
    // Sixteen lines less the blank one and the heading.
    EXPECT_EQ(SelfTest::checks, 14);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

// Runs the script twice, losing first the opening window and then the one for the disc. Each run
// must end on the line that names the lost window, with one failure and no further checks reported
// against a window that isn't there.
TEST_F(TypeShapeRun, TheVectorScriptEndsAtAMissingWindowWithOneFailedLine) {
    NoWindow none;
    SelfTest::areaOf("SharedChecks::vector")(none);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture opens in a window");
    EXPECT_EQ(SelfTest::failures, 1);

    // Without this the second report would be added to the first one's three lines, and its
    // failure counted as the second. The count of checks is left alone because this test doesn't
    // judge it.
    SelfTest::lines.clear();
    SelfTest::failures = 0;
    FirstWindowOnly first;
    SelfTest::areaOf("SharedChecks::vector")(first);
    // Twelve lines come before the failure, as many as the full run has up to and including Make
    // Selection; the failure then stands where Select Subject would.
    ASSERT_EQ(SelfTest::lines.size(), 13u);
    EXPECT_EQ(SelfTest::lines.back(), "FAIL  a picture of a disc opens in a window");
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_TRUE(windowsClosed());
}

// With Shift the same drag gives 80 x 80, so 80 x 40 is its unconstrained size. The failed line
// must show what was really drawn, and the rest of the script must still pass.
TEST_F(TypeShapeRun, AShapeDrawnWithoutShiftFailsTheEqualSidesLineWithItsSize) {
    NoShift driver;
    SelfTest::areaOf("SharedChecks::vector")(driver);
    // Found by its wording and not by its index, so the search works whether the line begins with
    // "ok" or "FAIL".
    const auto line = std::find_if(SelfTest::lines.begin(), SelfTest::lines.end(),
                                   [](const std::string& l) { return l.find("Shift: equal sides") != std::string::npos; });
    ASSERT_NE(line, SelfTest::lines.end());
    EXPECT_EQ(*line, "FAIL  Shift: equal sides (80 x 40)");
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_TRUE(windowsClosed());
}

// Types nothing.
class NoTyping : public QtCheckDriver {
public:
    // Swallows the text before it reaches the window; clicks and drags still work, so the typing
    // box opens and stays empty.
    void type(const CheckWindow&, const std::string&) override {}
};

TEST_F(TypeShapeRun, TypingThatReachesNoBoxFailsTheTypingLinesAndSkipsTheEdits) {
    NoTyping driver;
    SelfTest::areaOf("SharedChecks::vector")(driver);
    // Two fewer than the full run: the click that edits the text and the Esc that puts it back
    // have no text layer to work on.
    ASSERT_EQ(SelfTest::lines.size(), 14u);
    EXPECT_EQ(SelfTest::lines[2], "ok    a click with the Type tool starts a new text layer, with its typing box");
    // The back reference \1 demands the same number twice, which proves that the box did not grow:
    // "24 to 24" matches, "24 to 30" does not.
    const std::regex same("FAIL  the words typed go into the box, the caret after them, and the box grows with "
                          "them \\(([0-9]+) to \\1 points wide\\)");
    EXPECT_TRUE(std::regex_match(SelfTest::lines[3], same)) << SelfTest::lines[3];
    // The blank new text is taken back: no text layer and no step.
    EXPECT_EQ(SelfTest::lines[4], "FAIL  a click away is done: a text layer called Hello, drawn, one step ()");
    // Index 5 holds the first editing line in a full run; finding the Shape tool there shows that
    // both editing lines were left out and not reported as failures.
    EXPECT_TRUE(starts(SelfTest::lines[5], "ok    a drag with the Shape tool")) << SelfTest::lines[5];
    EXPECT_EQ(SelfTest::failures, 2);
    EXPECT_TRUE(windowsClosed());
}

TEST(VectorMeasures, ShapeSizesTruncateAndTheDiscIsNearWithinEight) {
    ShapeLayer shape;
    // Both sides have fractions so that truncating and rounding part ways: 100.9 gives 100 where
    // rounding would give 101, the width refused below.
    shape.shape->w = 100.9;
    shape.shape->h = 70.2;
    EXPECT_EQ(SharedChecks::shapeSize(&shape), "100 x 70");
    EXPECT_TRUE(SharedChecks::shapeSized(&shape, 100, 70));
    EXPECT_FALSE(SharedChecks::shapeSized(&shape, 101, 70));
    EXPECT_EQ(SharedChecks::shapeSize(nullptr), "none");
    // No layer must not pass for an empty one, so even 0 x 0 is refused for null.
    EXPECT_FALSE(SharedChecks::shapeSized(nullptr, 0, 0));

    // The disc's box is x 120 to 360 and y 60 to 300, and each edge may be off by 8 at most. {112,
    // 52, 256, 256} ends at 368 and 308, 8 out on every edge, and passes; {120, 60, 249, 240} ends
    // at 369, 9 out, and fails. {128, 68, 224, 224} passes although its width is 16 short, so
    // edges are judged, not sizes.
    const struct {
        RectI r;
        bool near;
    } cases[] = {
        {{120, 60, 240, 240}, true},  {{112, 52, 256, 256}, true},  {{111, 60, 249, 240}, false},
        {{120, 69, 240, 231}, false}, {{120, 60, 249, 240}, false}, {{120, 60, 240, 249}, false},
        {{128, 68, 224, 224}, true},  {{0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SharedChecks::nearDisc(c.r), c.near) << c.r.description();
}

// All seven states share one check, so the whole report is three lines and can be compared in one
// go.
TEST_F(TypeShapeRun, TheTypeAndShapeOptionsAgreeInSevenStates) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::optionsAsData189")(driver);
    const std::vector<std::string> expected = {
        "",
        "== The options as data (Vintorcraft Picture 1.89): the Type and Shape tools in their other states, against "
        "the options bar",
        "ok    the options as data say what the options bar shows for the Type tool while typing and with a text layer "
        "active, and for the Shape tool's Custom Shape, Rounded Rectangle, Polygon, Star and an active shape layer "
        "(7 states)"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

// The Star state needs a drag to make its shape layer. With drags dropped the check must fail for
// want of that layer, although the options were still compared in every state.
TEST_F(TypeShapeRun, WithoutAStarShapeLayerTheOptionsCheckFailsThoughEveryStateAgrees) {
    ClicksOnly driver;
    SelfTest::optionsAsData189With(driver);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_TRUE(starts(SelfTest::lines[2], "FAIL  the options as data say what the options bar shows"));
    // The count stays at seven, which tells this failure from one where a state was skipped.
    EXPECT_NE(SelfTest::lines[2].find("(7 states)"), std::string::npos);

    SelfTest::lines.clear();
    NoWindow none;
    SelfTest::optionsAsData189With(none);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture opens");
    EXPECT_TRUE(windowsClosed());
}

TEST_F(TypeShapeRun, MinorsOneFiftyAndOneFiftyOnePassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit173")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    EXPECT_EQ(SelfTest::lines[1], "== Third audit: minors 150, 151, the options bar (Vintorcraft Picture 1.72)");
    // Each lead stops before the numbers or names that may differ between runs, as in "small caps
    // 0.", and is matched as a prefix. The last is an indented note and neither "ok" nor "FAIL",
    // which is why six leads go with five checks.
    const std::vector<std::string> leads = {
        "ok    minor 150: when the options bar is wider than the room for it, its sliders fold",
        "ok    minor 150 (a desktop check): a folded slider's arrow opens a slider below its number, and moving it "
        "changes the setting (shown true, Hardness 0.25, \"25%\")",
        "ok    minor 151: G picks the Gradient first, the History Brush has a button of its own, a click with Object "
        "Selection deselects, small capitals are 70% (G Gradient, own button true, deselected true, small caps 0.",
        "ok    minor 151 (a desktop check): the toolbox is in order: Brush, Clone Stamp, History Brush, Eraser, then "
        "the Gradient's button (",
        "ok    minor 151 (a desktop check): the Layers panel's Opacity changes every picked layer, in one step (it "
        "changed the active one only) (picked 0.40, active 0.40, not picked 1.00, step \"Opacity\")",
        "      minor 151's Ctrl-double-click on an action (it plays) and double-click (it renames) need a hand; not "
        "checked here"};
    for (size_t i = 0; i < leads.size(); ++i)
        EXPECT_TRUE(starts(SelfTest::lines[i + 2], leads[i])) << SelfTest::lines[i + 2];
    EXPECT_EQ(SelfTest::checks, 5);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

// Lays the toolbox out back to front once the window is up.
class ReversedToolbox : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        const CheckWindow window = QtCheckDriver::show(std::move(picture));
        // The handle may be empty or the toolbox absent, so both are tested before use. The list
        // is reversed in a local copy and handed to the toolbox alone.
        if (PictureWindowController* c = controller(window); c && c->toolbox) {
            std::vector<ToolPtr> tools = c->tools();
            std::reverse(tools.begin(), tools.end());
            c->toolbox->setTools(tools);
        }
        return window;
    }
};

TEST_F(TypeShapeRun, MinorOneFiftyOneFailsOnAToolboxOutOfOrderOrWithoutAWindow) {
    ReversedToolbox driver;
    SelfTest::audit173With(driver);
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    EXPECT_TRUE(starts(SelfTest::lines[5], "FAIL  minor 151 (a desktop check): the toolbox is in order"))
        << SelfTest::lines[5];
    // The failed line lists the buttons as found: zoom, last in the normal order, now comes first
    // after the bracket.
    EXPECT_NE(SelfTest::lines[5].find("(zoom "), std::string::npos) << SelfTest::lines[5];
    EXPECT_TRUE(windowsClosed());

    SelfTest::lines.clear();
    NoWindow none;
    SelfTest::audit173With(none);
    ASSERT_EQ(SelfTest::lines.size(), 3u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  minor 150: a picture for the options bar opens");
}

TEST(Audit173Measures, TheToolboxOrderNeedsEachInItsPlaceAndNoBucketButton) {
    // Other tools may stand before the five or between them, as move and blur do here. Two
    // swapped, one absent, an empty list or a bucket button beside the gradient each break the
    // order.
    const struct {
        std::vector<std::string> ids;
        bool inOrder;
    } cases[] = {
        {{"move", "brush", "stamp", "historybrush", "eraser", "gradient"}, true},
        {{"brush", "stamp", "historybrush", "eraser", "blur", "gradient"}, true},
        {{"brush", "historybrush", "stamp", "eraser", "gradient"}, false},
        {{"brush", "stamp", "historybrush", "eraser"}, false},
        {{"brush", "stamp", "historybrush", "eraser", "gradient", "bucket"}, false},
        {{"stamp", "historybrush", "eraser", "gradient"}, false},
        {{}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SelfTest::Audit173::toolboxInOrder(c.ids), c.inOrder) << c.ids.size();
}

TEST(TypeShapeOrder, EachAreaRunsInItsPosition) {
    // Looks for the position's own number and not its index in the list; a number that isn't there
    // gives null.
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    // Stops here on a null, since the lines below read through these pointers.
    ASSERT_TRUE(at(74) && at(93) && at(94));
    EXPECT_EQ(at(74)->entry, "SelfTest::audit173");
    // Name and function are compared separately, so a right name tied to the wrong function is
    // caught too.
    EXPECT_EQ(at(74)->area, SelfTest::audit173);
    EXPECT_EQ(at(93)->entry, "SharedChecks::vector");
    EXPECT_EQ(at(93)->area, SharedChecks::vector);
    EXPECT_EQ(at(94)->entry, "SelfTest::optionsAsData189");
    EXPECT_EQ(at(94)->area, SelfTest::optionsAsData189);
}

} // namespace
} // namespace vintor
