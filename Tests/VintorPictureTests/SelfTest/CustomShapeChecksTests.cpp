// The custom shape checks against real windows: the shared script's and the
// release area's exact reports, what they leave behind (no window, no own
// shape, the library on the user's folder again), their failures when the
// window, the shape or the drag is not what they expect, their places in
// the run, and the judgements at their edges.

#include "ScriptReport.hpp"
#include "VintorEngine/Vector/CustomShapes.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/CustomShapesCheck.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/CustomShapeChecks.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Shared/Tools/ShapeTool.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// Runs the two custom shape areas, found by name through SelfTest::areaOf, and compares the lines
// they leave in SelfTest::lines with the expected reports. Drivers derived from QtCheckDriver
// replace single steps, either to note the state as the window closes or to make a step go wrong,
// so the failing reports are pinned as well. The areas work through shared state, namely
// ShapeLibrary::testFolder, the UIAnswers lists and the report counters, which the fixture clears
// around each test. The last tests look up the areas' positions and call the judging functions
// directly at their limits.
void customShapes139(CheckDriver& driver);
} // namespace vintor::SelfTest
namespace vintor::SharedChecks {
// Declared here so that the order test can compare this function with the one stored in its
// position.
void customShapes(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

namespace fs = std::filesystem;

const std::string shapeCheckTitle =
    "== Shared code: custom shapes and Define Custom Shape (the same checks on every edition)";
// This text and the two after it end at an open bracket. Each test adds the measured part it
// expects, so passing and failing reports share one wording.
const std::string shapeCheckDefined =
    "Define Custom Shape with no path keeps nothing; with the work path a triangle, it keeps it as a shape of one's "
    "own (the name trimmed), chosen for the Shape tool (";
const std::string shapeCheckDrawn = "the Shape tool draws the shape kept, stretched over the box dragged, as a shape layer "
                              "named after it, one step (";
const std::string shapeCheckDeleted = "one's own shape deleted from the picker: asked first, Cancel keeps it; Delete takes "
                                "it and the first shape is chosen again (";

// Notes, as the window closes, its tool in use, its foreground colour and
// its Shape tool; every window starts with its own foreground colour.
class ShapeClosingDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        CheckWindow window = QtCheckDriver::show(std::move(picture));
        // A known colour set before the area starts lets the test tell at closing whether the area
        // put back the colour it found.
        if (auto host = window.lock()) host->setForeground(startColour);
        return window;
    }
    // The state is read before the base class closes the window, because the host may be gone
    // afterwards.
    void close(const CheckWindow& window) override {
        if (auto host = window.lock()) {
            Tool* now = host->currentTool();
            toolAtClose = now ? now->name : std::string("(none)");
            foreground = host->foreground();
            // Holding the shared pointer keeps the tool alive after its window, so the test can
            // still read its shape and style once the area has returned.
            shape = toolOf<ShapeTool>(*host, Tools::shape);
            // The area lets the folder go before it returns, so its value has to be copied while
            // the window is still there.
            folderAtClose = ShapeLibrary::testFolder;
        }
        QtCheckDriver::close(window);
    }
    uint32_t startColour = 0xFF336699u;
    // Starts at a value other than startColour, so a close that never ran cannot pass for a colour
    // put back.
    uint32_t foreground = 0;
    std::string toolAtClose;
    std::shared_ptr<ShapeTool> shape;
    std::optional<fs::path> folderAtClose;
};

class NoShapeWindow : public QtCheckDriver {
public:
    // An empty handle is what the area gets when no window opened: locking it gives no host.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

// Define Custom Shape never runs, so nothing is kept.
class NothingDefined : public QtCheckDriver {
public:
    void defineCustomShape(const CheckWindow&, const std::string&) override {}
};

// The drag ends 30 pixels short on the right, and afterwards the kept
// shape's file is gone before the picker asks about it.
class ShortDragShapeGone : public QtCheckDriver {
public:
    void drag(const CheckWindow& window, ToolPoint from, ToolPoint to, uint64_t flags) override {
        // Only the right edge moves, so a box meant to be 100 x 100 comes out 70 x 100, far
        // outside the 3 pixels that sizeNear is tested with.
        QtCheckDriver::drag(window, from, {to.x - 30, to.y}, flags);
        // The real drag has to come first, since it draws the kept shape. Removing a file that is
        // already gone is no error, so a further drag does no harm.
        if (ShapeLibrary::testFolder) fs::remove(*ShapeLibrary::testFolder / "Triangle 200.shape");
    }
};

class CustomShapeScript : public AppTests::ScriptReportTest {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        // Answers left over from an earlier test would be given to this test's questions.
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }
    void TearDown() override {
        // A test that stops halfway may leave the folder set, and later tests would then keep
        // their shapes in this report folder.
        ShapeLibrary::testFolder.reset();
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
        AppTests::ScriptReportTest::TearDown();
    }
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    fs::path out() const { return SelfTest::out; }
};

TEST_F(CustomShapeScript, ThreeChecksPassAndNothingIsLeft) {
    // A folder from an earlier run is cleared first: left, its triangle would
    // be replaced rather than added, and the first check would count 0 kept.
    fs::create_directories(out() / "shapes200");
    std::ofstream(out() / "shapes200" / "Triangle 200.shape") << "M0 0 H10 V10 H0 Z";
    ShapeClosingDriver driver;
    SelfTest::areaOf("SharedChecks::customShapes")(driver);
    const std::vector<std::string> expected = {
        "",
        shapeCheckTitle,
        "ok    " + shapeCheckDefined + "[true, true], 1 kept)",
        "ok    " + shapeCheckDrawn + "Triangle 200 1, 100 x 100, step Custom Shape)",
        "ok    " + shapeCheckDeleted + "[true, true])"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);

    // The shapes were kept inside the report folder, which is gone again.
    EXPECT_EQ(driver.folderAtClose, out() / "shapes200");
    EXPECT_FALSE(fs::exists(out() / "shapes200"));
    EXPECT_FALSE(ShapeLibrary::testFolder);
    // Nothing may stay queued or recorded, or a later area would start with this one's answers and
    // questions.
    EXPECT_TRUE(UIAnswers::queued.empty());
    EXPECT_TRUE(UIAnswers::asked.empty());
    EXPECT_EQ(driver.toolAtClose, "Move");
    EXPECT_EQ(driver.foreground, driver.startColour);
    ASSERT_TRUE(driver.shape);
    // Deleting one's own shape makes the first built-in one the choice again, and both its name
    // and its outline must match, not just one of them.
    EXPECT_EQ(driver.shape->shapeName, CustomShapes::builtIn().front().name);
    EXPECT_EQ(driver.shape->shapeData, CustomShapes::builtIn().front().data);
    // Drawing a custom shape changes the tool's kind, so this shows that the area set it back to
    // the rectangle.
    EXPECT_EQ(driver.shape->style.kind, ShapeKind::rectangle);
    EXPECT_TRUE(windowsClosed());
}

TEST_F(CustomShapeScript, NoWindowIsOneFailedCheckAndTheFolderIsLetGo) {
    NoShapeWindow driver;
    SelfTest::areaOf("SharedChecks::customShapes")(driver);
    const std::vector<std::string> expected = {"", shapeCheckTitle, "FAIL  a picture for custom shapes opens"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::failures, 1);
    // The early stop must release the folder too; otherwise the library would go on using it after
    // the area has ended.
    EXPECT_FALSE(ShapeLibrary::testFolder);
    EXPECT_FALSE(fs::exists(out() / "shapes200"));
}

TEST_F(CustomShapeScript, NothingKeptFailsEveryCheck) {
    NothingDefined driver;
    SelfTest::areaOf("SharedChecks::customShapes")(driver);
    // The lines are read by index below, so a shorter report has to stop the test here.
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    // The first half still holds, because with no path nothing was to be kept. The second half
    // fails, as the triangle never arrived.
    EXPECT_EQ(SelfTest::lines[2], "FAIL  " + shapeCheckDefined + "[true, false], 0 kept)");
    // The tool still draws its own first kind, a rectangle.
    EXPECT_EQ(SelfTest::lines[3].rfind("FAIL  " + shapeCheckDrawn + "Rectangle 1, ", 0), 0u) << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::lines[4], "FAIL  " + shapeCheckDeleted + "[false, true])");
    EXPECT_EQ(SelfTest::failures, 3);
    EXPECT_TRUE(windowsClosed());
}

TEST_F(CustomShapeScript, AShortDragAndAShapeAlreadyGoneFailTheirChecks) {
    ShortDragShapeGone driver;
    SelfTest::areaOf("SharedChecks::customShapes")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::lines[2].rfind("ok", 0), 0u) << SelfTest::lines[2];
    // The box is 30 pixels short: 100 - 30 = 70 wide, still 100 high. The name and the step are
    // right, so the size alone fails the check.
    EXPECT_EQ(SelfTest::lines[3], "FAIL  " + shapeCheckDrawn + "Triangle 200 1, 70 x 100, step Custom Shape)");
    // Cancel cannot have kept a shape that was gone, though Delete then works.
    EXPECT_EQ(SelfTest::lines[4], "FAIL  " + shapeCheckDeleted + "[false, true])");
    // The first check passes because the shape was defined before the drag removed its file; the
    // other two fail.
    EXPECT_EQ(SelfTest::failures, 2);
}

TEST_F(CustomShapeScript, TheReleaseAreaPassesAndPutsTheToolBack) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::customShapes139")(driver);
    // An empty line, the title and six checks.
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    EXPECT_EQ(SelfTest::lines[1], "== Custom shapes (Vintorcraft Picture 1.38)");
    EXPECT_EQ(SelfTest::lines[2],
              "ok    the custom shapes that come with the app all draw (arrows, bubbles, burst, gear, frame ...) (" +
                  std::to_string(CustomShapes::builtIn().size()) + " shapes)");
    EXPECT_EQ(SelfTest::lines[3], "ok    Custom Shape draws the chosen shape stretched over the box dragged, as a "
                                  "shape layer named after it, one step (Check Mark 1, 100 x 80, step Custom Shape)");
    EXPECT_EQ(SelfTest::lines[4], "ok    with Shift a custom shape keeps its own proportions (50 x 50)");
    EXPECT_EQ(SelfTest::lines[5], "ok    the options bar's shape picker shows every shape (" +
                                      std::to_string(CustomShapes::builtIn().size()) + " shown)");
    // The length of the path may vary, but the first digit must be 1 to 9, so a shape kept with an
    // empty path does not match.
    const std::regex kept("ok    Edit > Define Custom Shape keeps the path as a shape of one's own, chosen for the "
                          "Shape tool \\(Long Box, [1-9][0-9]* letters of path\\)");
    EXPECT_TRUE(std::regex_match(SelfTest::lines[6], kept)) << SelfTest::lines[6];
    EXPECT_EQ(SelfTest::lines[7], "ok    and one's own shape can be deleted again");
    EXPECT_EQ(SelfTest::failures, 0);

    EXPECT_TRUE(fs::exists(out() / "18g shape picker.png"));
    EXPECT_FALSE(fs::exists(out() / "shapes" / "Long Box.shape"));
    EXPECT_FALSE(ShapeLibrary::testFolder);
    EXPECT_TRUE(windowsClosed());
}

TEST_F(CustomShapeScript, TheReleaseAreaCountsAnOwnShapeAlreadyThereAndLeavesIt) {
    // An own shape in the area's folder shows in the picker with the rest.
    fs::create_directories(out() / "shapes");
    std::ofstream(out() / "shapes" / "Mine.shape") << "M0 0 H10 V10 H0 Z";
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::customShapes139")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 8u);
    // The area defines its own Long Box only after this line, so the picker shows the built-in
    // shapes and Mine, one more than the built-in count.
    EXPECT_EQ(SelfTest::lines[5], "ok    the options bar's shape picker shows every shape (" +
                                      std::to_string(CustomShapes::builtIn().size() + 1) + " shown)");
    EXPECT_EQ(SelfTest::failures, 0);
    // The release area deletes just the shape it made. Unlike shapes200 in the shared script, this
    // folder is not cleared.
    EXPECT_TRUE(fs::exists(out() / "shapes" / "Mine.shape"));
}

TEST(CustomShapeOrder, BothAreasRunInTheirPositions) {
    const SelfTest::Position* shared = nullptr;
    const SelfTest::Position* release = nullptr;
    // The positions are found by their number, not by their place in the list. A number that is
    // missing leaves the pointer null, which is checked before it is used.
    for (const SelfTest::Position& p : SelfTest::fullOrder()) {
        if (p.number == 127) shared = &p;
        if (p.number == 40) release = &p;
    }
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->entry, "SharedChecks::customShapes");
    EXPECT_EQ(shared->area, SharedChecks::customShapes);
    EXPECT_EQ(shared->runBy, 124);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(release->entry, "SelfTest::customShapes139");
    EXPECT_EQ(release->area, SelfTest::customShapes139);
}

TEST(CustomShapeJudging, TheKeptOutlineWithinLessThanHalfAPixel) {
    struct Case {
        const char* data;
        bool near;
    };
    // The limit itself is outside: 100.49 is 0.49 off and passes, 100.5 is exactly 0.5 off and
    // fails. The triangle runs from 40 to 140 and from 50 to 150, so it is 100 x 100 and passes
    // although it does not start at 0; only the size counts.
    const Case cases[] = {
        {"M0 0 H100 V100 H0 Z", true},          {"M0 0 H100.49 V100 H0 Z", true},
        {"M0 0 H100.5 V100 H0 Z", false},       {"M0 0 H100 V99.51 H0 Z", true},
        {"M0 0 H100 V99.5 H0 Z", false},        {"M40 150 L140 150 L90 50 Z", true},
        {"not a path", false},                  {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedChecks::boxNear(SharedChecks::outlineBox(c.data), 100, 100, 0.5), c.near) << c.data;
    // An outline that cannot be read gives an empty box, which is why it fails the judgement above
    // rather than needing a case of its own.
    const RectD unread = SharedChecks::outlineBox("not a path");
    EXPECT_EQ(unread.w, 0);
    EXPECT_EQ(unread.h, 0);
}

TEST(CustomShapeJudging, TheDrawnBoundsWithinThreePixels) {
    struct Case {
        int64_t w, h;
        bool near;
    };
    // Here the limit itself still passes, unlike for the outline: 103 and 97 are 3 off and near,
    // 104 and 96 are 4 off and not. One side out of range is enough to fail.
    const Case cases[] = {{100, 100, true}, {103, 97, true},  {97, 103, true}, {104, 100, false},
                          {96, 100, false}, {100, 104, false}, {100, 96, false}, {0, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(SharedChecks::sizeNear(c.w, c.h, 100, 100, 3), c.near) << c.w << " x " << c.h;
    // Unequal sides show that each is held against its own target: 103 against 100 and 77 against
    // 80 are 3 off, while 84 against 80 below is 4 off.
    EXPECT_TRUE(SharedChecks::sizeNear(103, 77, 100, 80, 3));
    EXPECT_FALSE(SharedChecks::sizeNear(100, 84, 100, 80, 3));
}

TEST(CustomShapeJudging, InsideTheShapeBlueAndNotRed) {
    struct Case {
        uint32_t pixel;
        bool blue;
    };
    // Pixels are alpha, red, green, blue from the top byte down. Red 0x63 (99) passes and 0x64
    // (100) fails; blue 0x97 (151) passes and 0x96 (150) fails. White has blue enough but fails
    // for its red.
    const Case cases[] = {{0xFF2050D0u, true},  {0xFF6350D0u, true},  {0xFF6450D0u, false},
                          {0xFF205096u, false}, {0xFF205097u, true},  {0xFFFFFFFFu, false}};
    for (const Case& c : cases) EXPECT_EQ(SharedChecks::shapeBlue(c.pixel), c.blue) << std::hex << c.pixel;
}

} // namespace
} // namespace vintor
