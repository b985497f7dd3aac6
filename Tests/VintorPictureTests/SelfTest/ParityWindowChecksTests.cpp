// The parity sweep on a picture window: every line passes on the program as
// built and says what it measured; the toolbox's line fails on a slot out of
// place and lists every slot; the expected slots split as written; without
// a window the sweep says so once and stops.

#include "../Support/ScriptReport.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Canvas/CanvasView.hpp"
#include "VintorPicture/Panels/Toolbox.hpp"
#include "VintorPicture/SelfTest/ParityChecks.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Tools/Tools.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vintor {
namespace {

// The tests here enter the sweep at three depths: the whole area by its name, the window part by a
// direct call, and the toolbox line alone on a view without a window. The direct calls write no
// heading, so those tests can expect exactly one line.
class ParityWindowRun : public AppTests::ScriptReportTest {
protected:
    // rfind with position 0 can match only at the very start, so this is a prefix test that does
    // not search the rest of the line.
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }
    // The lines from the toolbox's on; none when it is missing.
    static std::vector<std::string> windowLines() {
        // Whatever the area wrote before the toolbox's line is left out. The marker carries
        // neither "ok" nor "FAIL", so a failed toolbox line is still found and then shows up as a
        // difference in the comparison.
        for (size_t i = 0; i < SelfTest::lines.size(); ++i)
            if (SelfTest::lines[i].find("the toolbox: " + VintorFile::appName + "'s 21 buttons") != std::string::npos)
                return std::vector<std::string>(SelfTest::lines.begin() + std::ptrdiff_t(i), SelfTest::lines.end());
        return {};
    }
};

TEST_F(ParityWindowRun, EveryLinePassesOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::parity180")(driver);
    // The program's name is put into the expected lines from the same constant the search in
    // windowLines() uses, so a change of name needs no change here.
    const std::string app = VintorFile::appName;
    // These are whole lines, measured values included, in the order the sweep writes them. A
    // changed column count, zoom or step name fails the test even when the sweep itself still says
    // ok.
    const std::vector<std::string> leads = {
        "ok    the toolbox: " + app + "'s 21 buttons, in its order, each with its tools and their letters (21 slots)",
        "ok    a right-click on a toolbox slot lists its tools, as " + app +
            "'s (Brush, Pencil, Color Replacement, Mixer Brush)",
        "ok    the toolbox: two even columns in a short window (" + app +
            "'s BalanceToolRail), everything in sight; one when it fits, with a little space above the sections "
            "(short: 70 wide, 2 columns, 11 in the first, in sight true; tall: 1 column(s) for 1, space above the "
            "Eyedropper 8)",
        "ok    View > 200%; Edit > Transform > Distort, Perspective and Warp begin Free Transform in that mode; Last "
        "Filter is named by the filter, as " + app + "'s (zoom 2.0, modes 1 2 3, back to the tool true, \"Gaussian "
        "Blur\")",
        "ok    View > Show Selection Edges (" + app + "'s Ctrl+H, Ctrl+H here) hides the selection's outline and "
        "shows it again; the selection stays (ticked true, unticked true, drawn without it true, kept true)",
        "ok    Layer > Rename Layer (F2): " + app + "'s dialog renames the active layer, one step (asked \"Rename "
        "Layer\", now \"Renamed\", step Rename Layer)",
        "ok    the Layers panel's right-click menu, as " + app + "'s: the row's layer made active, then " + app +
            "'s 14 commands, each working (14 items, active true, Duplicate Layer true)",
        "ok    the Zoom tool's options as " + app + "'s: zoom in, Fit Screen, 100%; the Hand tool's: Fit Screen, "
        "100% (Zoom: Zoom, Zoom in, Fit Screen, 100%; Hand: Hand, Fit Screen, 100%)",
        "ok    the Move tool's Transform\u2026 begins Free Transform, whose bar has " + app +
            "'s Flip Horizontal, Flip Vertical and Turn 90\u00b0 while scaling freely; Cancel puts it back (began "
            "true, flipped and turned true, gone in Distort true, put back true)",
        "ok    the bar chooses Dodge, Burn or Sponge and Blur, Sharpen or Smudge, as " + app +
            "'s one tool of each (the brush going along); Smooth edges as " + app +
            " has it (Burn true, Sharpen true, rectangle without it true, ellipse with it true, the Wand's before "
            "Tolerance true)",
        "ok    an options bar too wide even folded slides between arrows at the ends that have more, and by a "
        "scroll, as " + app + "'s (it was cut at the right) (too wide true, arrow at the right only true, slid by "
        "the arrow true, by a scroll true, back true)",
    };
    const std::vector<std::string> said = windowLines();
    // At least as many, not exactly as many: lines after these eleven are allowed and not
    // compared. An empty result, when the toolbox's line was not found, also stops here before the
    // loop indexes it.
    ASSERT_GE(said.size(), leads.size());
    for (size_t i = 0; i < leads.size(); ++i) EXPECT_EQ(said[i], leads[i]);
    // This covers the lines the loop does not compare as well, those before the toolbox's and
    // those after the eleventh.
    EXPECT_EQ(SelfTest::failures, 0);
    for (const char* picture : {"80a toolbox in two columns", "80b rename layer", "80c options bar slid"})
        EXPECT_TRUE(std::filesystem::exists(SelfTest::out / (std::string(picture) + ".png"))) << picture;
    // The flag belongs to the CanvasView class and not to one canvas, so if it stayed set it would
    // hide the outline in later windows of the same process too.
    EXPECT_FALSE(CanvasView::hideAnts) << "the selection edges are shown again";
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty()) << "the picture is closed";
}

class NoWindowParity : public QtCheckDriver {
public:
    // No window is opened and the handle returned is empty, which is how the sweep learns that it
    // has nothing to work on.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(ParityWindowRun, WithoutAWindowTheSweepSaysSoOnceAndStops) {
    NoWindowParity none;
    // The false result tells the caller that the sweep stopped; the single line below shows that
    // none of the later checks was tried.
    EXPECT_FALSE(SelfTest::parityWindowChecks(none));
    ASSERT_EQ(SelfTest::lines.size(), 1u);
    EXPECT_EQ(SelfTest::lines[0], "FAIL  a picture for the parity checks opens");
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST_F(ParityWindowRun, ASlotOutOfPlaceFailsTheToolboxAndListsEverySlot) {
    std::vector<ToolPtr> tools = makeToolSet().toolbox;
    // The Move tool's slot last: the right letters, a slot in the wrong place.
    std::rotate(tools.begin(), tools.begin() + 1, tools.end());
    ToolboxView toolbox;
    toolbox.setTools(tools);
    SelfTest::Parity::toolboxSlots(&toolbox);
    ASSERT_EQ(SelfTest::lines.size(), 1u);
    const std::string& line = SelfTest::lines[0];
    EXPECT_TRUE(starts(line, "FAIL  the toolbox: ")) << line;
    EXPECT_NE(line.find("(21 slots: marquee ellipse | lasso polylasso | "), std::string::npos) << line;
    // The list ends with the moved slot, and together with the beginning checked above this shows
    // the slots are listed as they stand in the view, not as expected.
    EXPECT_NE(line.find(" | hand rotateview | zoom | move)"), std::string::npos) << line;

    // The report is emptied between the runs so that each size check counts only the line just
    // written.
    SelfTest::lines.clear();
    // The same view takes a second set, so the pass also needs setTools() to replace the rotated
    // slots rather than add to them.
    toolbox.setTools(makeToolSet().toolbox);
    SelfTest::Parity::toolboxSlots(&toolbox);
    ASSERT_EQ(SelfTest::lines.size(), 1u);
    EXPECT_TRUE(starts(SelfTest::lines[0], "ok    the toolbox: ")) << SelfTest::lines[0];

    SelfTest::lines.clear();
    // A missing toolbox is a failed line with 0 slots and an empty list, not a crash.
    SelfTest::Parity::toolboxSlots(nullptr);
    ASSERT_EQ(SelfTest::lines.size(), 1u);
    EXPECT_TRUE(starts(SelfTest::lines[0], "FAIL  the toolbox: ")) << SelfTest::lines[0];
    EXPECT_NE(SelfTest::lines[0].find("(0 slots: )"), std::string::npos) << SelfTest::lines[0];
}

TEST(ParitySlot, SplitsToolsAndLettersAsWritten) {
    struct Case {
        const char* tools;
        const char* letters;
        std::vector<std::string> ids;
        std::vector<std::string> keys;
    };
    // Spaces around and between tool names make no empty ids: " dodge  burn " gives two. A single
    // letter entry, even an empty one, goes to every tool of the slot, so "O" becomes O, O.
    // Several letters are split at each single space and empty pieces are kept: "X  Y" gives X,
    // nothing, Y, three letters for two tools.
    const Case cases[] = {
        {"move", "V", {"move"}, {"V"}},
        {"blur sharpen smudge", "", {"blur", "sharpen", "smudge"}, {"", "", ""}},
        {"hand rotateview", "H R", {"hand", "rotateview"}, {"H", "R"}},
        {" dodge  burn ", "O", {"dodge", "burn"}, {"O", "O"}},
        {"a b", "X  Y", {"a", "b"}, {"X", "", "Y"}},
    };
    for (const Case& c : cases) {
        const SelfTest::Parity::Slot slot = SelfTest::Parity::slot(c.tools, c.letters);
        EXPECT_EQ(slot.ids, c.ids) << c.tools;
        EXPECT_EQ(slot.letters, c.keys) << c.tools << " / " << c.letters;
    }
}

} // namespace
} // namespace vintor
