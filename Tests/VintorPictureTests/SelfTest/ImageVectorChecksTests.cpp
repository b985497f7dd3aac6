// The shared Image menu script and the vector and transform area run against
// real windows: their reports when the features work, the Image menu
// script's failures without a window and with an Image Size that does
// nothing, the file the area leaves, and their places in the run.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
// Both areas are declared here for their addresses, which the last test compares with the run
// order; the other tests reach them by name through areaOf.
void vectorAndTransform(CheckDriver& driver);
} // namespace vintor::SelfTest
namespace vintor::SharedChecks {
void images(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// Shared by the passing run and the run without a window, which both expect the heading before any
// result.
const std::string imagesSection =
    "== Shared code: Crop, Free Transform and the Image menu (the same checks on every edition)";

// Holds no driver, unlike a fixture for one kind of run, because the tests here each bring their
// own: the real one or one with a single call replaced.
class ImageVectorRun : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    // Matches a whole line, including its "ok" or "FAIL" prefix and the spacing after it, so a
    // check that changes its outcome no longer matches.
    bool hasLine(const std::string& line) const {
        return std::find(SelfTest::lines.begin(), SelfTest::lines.end(), line) != SelfTest::lines.end();
    }

    AppTests::UserStoreSandbox store;
};

TEST_F(ImageVectorRun, TheImageScriptPassesOnTheRealCommandsAndClosesItsWindow) {
    QtCheckDriver driver;
    SelfTest::areaOf("SharedChecks::images")(driver);
    // A blank line, the heading and 14 results, which is the number of checks expected below. The
    // order matters too, because the vectors are compared as a whole.
    const std::vector<std::string> expected = {
        "",
        imagesSection,
        "ok    Edit › Transform › Flip Horizontal (one step)",
        "ok    Edit › Free Transform starts on the layer",
        "ok    Apply without a change leaves the layer as it was, and the tool before comes back",
        "ok    Image › Image Rotation › 90° Clockwise turns the canvas (300 × 400)",
        "ok    and back",
        "ok    Flip Canvas Horizontal mirrors every layer",
        "ok    Image Size: 200 × 150, the square scaled with it",
        "ok    Undo: the size it was",
        "ok    Canvas Size: 500 × 400 round the middle, the square moved with it",
        "ok    Image › Crop (to the selection): 120 × 90",
        "ok    the Crop tool: a dragged frame",
        "ok    Return crops to it (300 × 200; 300 × 200)",
        "ok    Image › Trim takes away the transparent edges (120 × 90)",
        "ok    Image › Mode › Grayscale: shades of grey"};
    EXPECT_EQ(SelfTest::lines, expected);
    // The report written to disk has to hold the same lines as the one in memory, the leading
    // blank line included.
    EXPECT_EQ(reportFile(), expected);
    EXPECT_EQ(SelfTest::checks, 14);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(windowsClosed());
}

// Hands back a default CheckWindow and never calls the base class, so the script's document gets
// no window from this driver.
class ImagesNoWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

// The script has to give up at its first check: one failure is reported and none of the 14 usual
// results follows, as they would need a window to work on.
TEST_F(ImageVectorRun, TheImageScriptWithoutAWindowIsOneFailure) {
    ImagesNoWindowDriver driver;
    SelfTest::areaOf("SharedChecks::images")(driver);
    const std::vector<std::string> expected = {"", imagesSection, "FAIL  a picture opens in a window"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 1);
}

// Image Size that never changes the picture.
class ImagesNoResizeDriver : public QtCheckDriver {
public:
    // Drops the requested size and only counts the call, so the picture keeps the size it had.
    void resizeImage(const CheckWindow&, int64_t, int64_t, Resampling) override { ++asked; }
    int asked = 0;
};

TEST_F(ImageVectorRun, AnImageSizeThatDoesNothingFailsItsCheck) {
    ImagesNoResizeDriver driver;
    SelfTest::areaOf("SharedChecks::images")(driver);
    // Shows that the script did ask the driver for the resize, once, so the failure below comes
    // from the ignored request and not from a step that was skipped.
    EXPECT_EQ(driver.asked, 1);
    EXPECT_TRUE(hasLine("FAIL  Image Size: 200 × 150, the square scaled with it"));
    // The rotation comes before Image Size in the script and must still pass. Results after the
    // resize are not looked at here, nor is the total of failures.
    EXPECT_TRUE(hasLine("ok    Image › Image Rotation › 90° Clockwise turns the canvas (300 × 400)"));
    // The script has to close its window on the failing path as well.
    EXPECT_TRUE(windowsClosed());
}

TEST_F(ImageVectorRun, TheVectorAndTransformAreaPassesAndKeepsItsFile) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::vectorAndTransform")(driver);
    std::vector<std::string> sections;
    // Only the headings are collected, in order. The results themselves are covered by the totals
    // and the two sample lines below, so adding a check to the area means raising the 36.
    for (const std::string& line : SelfTest::lines)
        if (line.starts_with("== ")) sections.push_back(line);
    const std::vector<std::string> expected = {"== Type (1.05)", "== Shape (1.05)", "== Pen (1.05)",
                                               "== Free Transform (1.05)", "== Layer Style (1.05)"};
    EXPECT_EQ(sections, expected);
    EXPECT_EQ(SelfTest::checks, 36);
    // Prints the whole report on a failure, since the total alone would not tell which check went
    // wrong.
    EXPECT_EQ(SelfTest::failures, 0) << testing::PrintToString(SelfTest::lines);
    // The doubled brackets belong to the text: the detail is itself a bracketed box, set inside
    // the brackets that follow a check's name.
    EXPECT_TRUE(hasLine("ok    Edit > Transform > Rotate 180° ((120, 100, 100 x 100))"));
    EXPECT_TRUE(hasLine("ok    Transform Selection moves only the selection ((30, 10, 40 x 30))"));

    const std::filesystem::path file = SelfTest::out / "vector and styles.vinpic";
    ASSERT_TRUE(std::filesystem::exists(file));
    // Loading the file back shows that it is readable and not merely present; the pointer is
    // tested before the canvas size is read through it.
    const std::shared_ptr<Document> saved = VintorFile::load(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width(), 600);
    EXPECT_EQ(saved->height(), 400);
    EXPECT_TRUE(windowsClosed());
}

TEST(ImageVectorOrder, BothRunInTheirPositions) {
    const SelfTest::Position* vector = nullptr;
    const SelfTest::Position* images = nullptr;
    // One walk finds both positions. There is no early exit, so a repeated number would leave the
    // later entry in the pointer.
    for (const SelfTest::Position& p : SelfTest::fullOrder()) {
        if (p.number == 6) vector = &p;
        if (p.number == 89) images = &p;
    }
    // Both pointers have to be set before they are read below; a missing number ends the test
    // here.
    ASSERT_TRUE(vector && images);
    EXPECT_EQ(vector->area, SelfTest::vectorAndTransform);
    EXPECT_EQ(images->area, SharedChecks::images);
}

} // namespace
} // namespace vintor
