// The Frame tool checks run against a real window (the shared script and the
// release area), and the judgements they make at their edges.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// Declared here so that the order test at the end can compare this function's address with the one
// stored in the run order.
void frames142(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

// Both tests compare the whole report from its first line, so SelfTest::lines and the counters
// have to start empty for each of them.
class FramesRun : public AppTests::ScriptReportTest {
protected:
    // Members are built in this order and destroyed in reverse, so the store is in place before
    // the driver exists and outlasts it.
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(FramesRun, TheFrameToolPassesInARealWindow) {
    SelfTest::areaOf("SharedChecks::frames")(driver);
    // Three entries: a blank line, the heading and one result. The result is a single string,
    // because adjacent literals join; a comma lost between entries would merge them just as
    // silently.
    const std::vector<std::string> expected = {
        "", "== Shared code: the Frame tool (the same checks on every edition)",
        "ok    the Frame tool: a drag makes a frame, an empty layer named Frame whose mask is its shape, one step, "
        "undone; Shift with the ellipse a circle; a tiny drag none; its options as data ([true, true, true, true, "
        "true])"};
    // Stops the test on a different length, since the loop below would otherwise index past the
    // end of a shorter report.
    ASSERT_EQ(SelfTest::lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(SelfTest::lines[i], expected[i]) << i;
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 0);
    // The controller is shared by the whole process, so a document left open here would still be
    // there for later tests.
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(FramesRun, TheReleaseAreaPassesAndLeavesItsFiles) {
    SelfTest::areaOf("SelfTest::frames142")(driver);
    // Eight entries: a blank line, the heading and six results. The measured values in brackets
    // are part of the match, so a change in their format fails the test as surely as a wrong value
    // does.
    const std::vector<std::string> expected = {
        "",
        "== The Frame tool (Vintorcraft Picture 1.41)",
        "ok    the Frame tool draws a frame: an empty layer whose mask is the frame (100 x 80), one step (Frame 1, "
        "100.0 x 80.0, mask 255/0, step Frame)",
        "ok    an elliptical frame, with Shift a circle (50.0 x 50.0)",
        "ok    File > Place Embedded with a frame chosen fills it: the picture covers the frame, cut to it, as a "
        "smart object keeping the frame's name, one step (SmartObjectLayer Frame 1: FF30A060, FF2050D0, outside "
        "FFFFFFFF / FFFFFFFF, step Place Embedded)",
        "ok    moving a filled frame moves its frame too (50.0, 35.0)",
        "ok    a Vintorcraft Picture file keeps frames (filled and empty) (2 frames)",
        "ok    the Frame tool has its own place in the toolbox (K) (frame)"};
    ASSERT_EQ(SelfTest::lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(SelfTest::lines[i], expected[i]) << i;
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());

    // The placed picture and the native file stay; the file reopens with both frames.
    const std::filesystem::path out = folder.path().toStdString();
    EXPECT_TRUE(std::filesystem::exists(out / "frame-picture.png"));
    EXPECT_TRUE(std::filesystem::exists(out / "18j frames.png"));
    // The dot is added here, so fileExtension has to come without one.
    const std::filesystem::path saved = out / ("frames." + VintorFile::fileExtension);
    ASSERT_TRUE(std::filesystem::exists(saved));
    const std::shared_ptr<Document> reopened = ImageFiles::open(saved);
    ASSERT_TRUE(reopened);
    // Exactly three layers, which also makes the indexes 1 and 2 below valid. The filled frame
    // comes back as a smart object at 1, the empty elliptical one at 2.
    ASSERT_EQ(reopened->layers.size(), 3u);
    EXPECT_EQ(reopened->layers[1]->kind(), LayerKind::smartObject);
    // Has to hold before the next line reads through it.
    ASSERT_TRUE(reopened->layers[2]->frame);
    EXPECT_TRUE(reopened->layers[2]->frame->ellipse);
}

TEST(FramesOrder, TheReleaseAreaRunsInItsPosition) {
    const SelfTest::Position* found = nullptr;
    // The loop runs on after a match, so if two positions shared the number the later one would be
    // judged.
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 43) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entry, "SelfTest::frames142");
    EXPECT_EQ(found->area, SelfTest::frames142);
}

// Sets the five values the judgements are tried with; any other field of FrameSpec keeps its
// default.
FrameSpec frameOf(double x, double y, double w, double h, bool ellipse = false) {
    FrameSpec f;
    f.x = x;
    f.y = y;
    f.w = w;
    f.h = h;
    f.ellipse = ellipse;
    return f;
}

// Nearness allows each value to be off by 1 at most: 41, 31, 101 x 71 still matches 40, 30, 100 x
// 70, while an x of 41.5 or a height of 68.9 (1.1 short) does not. A circle has to be an ellipse
// with nearly equal sides: 99 x 100 passes, 98.9 x 98.9 is too small, 100 x 101.5 too uneven, and
// 100 x 100 without the ellipse flag is no circle.
TEST(FrameJudgements, ABoxWithinAPixelAndACircleAtLeast99Wide) {
    struct Case {
        FrameSpec frame;
        bool near;
        bool circle;
    };
    const Case cases[] = {
        {frameOf(40, 30, 100, 70), true, false},
        {frameOf(41, 31, 101, 71), true, false},
        {frameOf(41.5, 30, 100, 70), false, false},
        {frameOf(40, 30, 100, 68.9), false, false},
        {frameOf(240, 40, 99, 100, true), false, true},
        {frameOf(240, 40, 98.9, 98.9, true), false, false},
        {frameOf(240, 40, 100, 101.5, true), false, false},
        {frameOf(240, 40, 100, 100, false), false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.frame.x << ", " << k.frame.y << ", " << k.frame.w << " x " << k.frame.h);
        // Every row goes through both judgements, so the rectangles also show that they are no
        // circles, and the rows at x 240 that they are not near the box.
        EXPECT_EQ(SharedChecks::frameNear(k.frame, 40, 30, 100, 70), k.near);
        EXPECT_EQ(SharedChecks::circleFrame(k.frame), k.circle);
    }
}

} // namespace
} // namespace vintor
