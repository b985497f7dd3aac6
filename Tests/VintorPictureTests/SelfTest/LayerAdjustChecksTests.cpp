// The Layer menu and the Image > Adjustments checks against real windows, and
// the histogram count they judge.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Adjusting/PreviewSession.hpp"
#include "VintorPicture/Shared/Commands/ColourMaths.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"

#include <gtest/gtest.h>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
void adjustments(CheckDriver& driver);
void layers(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// Each test hands a script to the driver and then reads what the script left in SelfTest::lines
// and SelfTest::failures. Those are shared by all the scripts, so a test must judge them before
// another script adds to them.
class LayerAdjustRuns : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    // Every line after the section's heading passes.
    static void allPassed(size_t checks) {
        // The two lines on top of the checks are the one at index 0 and the heading at index 1, so
        // 17 checks make 19 lines and the loop below starts at 2. ASSERT_EQ leaves the function it
        // stands in, which gtest allows only where that function returns void.
        ASSERT_EQ(SelfTest::lines.size(), checks + 2);
        for (size_t i = 2; i < SelfTest::lines.size(); ++i)
            EXPECT_EQ(SelfTest::lines[i].rfind("ok    ", 0), 0u) << SelfTest::lines[i];
        EXPECT_EQ(SelfTest::failures, 0);
    }

    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(LayerAdjustRuns, LayerMenuChecksPassAndPutTheSwatchesBack) {
    // One known colour is set before the script runs. Comparing with it afterwards shows a list
    // that was emptied, or that kept the script's own colours, as well as one that was never put
    // back.
    Swatches::setMine({0xFF010203u});
    SelfTest::areaOf("SharedChecks::layers")(driver);
    allPassed(17);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: the Layer menu, masks, clipping, locks, colours, swatches and "
                                  "presets (the same checks on every edition)");
    // Line indexes run two ahead of the checks: the first check is at 2, the seventh at 8 and the
    // twelfth at 13. A check added to the script moves every later index here and the count above.
    EXPECT_EQ(SelfTest::lines[2], "ok    Layer › Layer Mask › Reveal All adds a mask (Add Layer Mask)");
    EXPECT_EQ(SelfTest::lines[8], "ok    Merge Down keeps what shows (ff884070)");
    EXPECT_EQ(SelfTest::lines[13], "ok    Align Left Edges (to the canvas): x 0 (0)");
    EXPECT_EQ(Swatches::mine(), std::vector<uint32_t>{0xFF010203u});
    EXPECT_TRUE(windowsClosed());
}

TEST_F(LayerAdjustRuns, AdjustmentChecksPassAndLeaveNoSheet) {
    SelfTest::areaOf("SharedChecks::adjustments")(driver);
    allPassed(8);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: Image › Adjustments, Auto Tone and adjustment layers (the same "
                                  "checks on every edition)");
    EXPECT_EQ(SelfTest::lines[2], "ok    Image › Adjustments › Invert at once (ffcf9f3f)");
    EXPECT_EQ(SelfTest::lines[4], "ok    Cancel leaves the layer as it was");
    EXPECT_TRUE(windowsClosed());
}

class LayerAdjustNoWindow : public QtCheckDriver {
public:
    // An empty CheckWindow is how the script learns that no picture opened; nothing is passed on
    // to the real driver.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(LayerAdjustRuns, WithoutAWindowEachScriptIsOneFailedCheck) {
    LayerAdjustNoWindow none;
    for (void (*script)(CheckDriver&) : {SharedChecks::layers, SharedChecks::adjustments}) {
        // The lines are cleared for each script so that index 2 is that script's own first check.
        // The failure count is left to add up, which is why it is 2 after the loop.
        SelfTest::lines.clear();
        script(none);
        ASSERT_EQ(SelfTest::lines.size(), 3u);
        EXPECT_EQ(SelfTest::lines[2], "FAIL  a picture opens in a window");
    }
    EXPECT_EQ(SelfTest::failures, 2);
}

TEST(HistogramOf, CountsOnlyPixelsThatShow) {
    // Alpha 1 still shows; only alpha 0 is left out, whatever its colour.
    const Bitmap32 sample(3, 2, {0xFF000000u, 0x01FFFFFFu, 0x00FFFFFFu, 0x80808080u, 0x00000000u, 0xFF000000u});
    // Of the six pixels, the two with alpha 0 are left out. The others go to the bin of their
    // Px::lum, each as one whole count however faint it is.
    const std::vector<int64_t> counts = Histogram::of(sample, 0);
    ASSERT_EQ(counts.size(), 256u);
    int64_t total = 0;
    for (int64_t count : counts) total += count;
    // These are the two opaque black pixels. 0x00000000 has the same colour and would make it 3 if
    // alpha were not looked at.
    EXPECT_EQ(counts[0], 2);
    EXPECT_EQ(counts[255], 1);
    // The bin is worked out with Px::lum itself, so this line holds whatever value that gives for
    // the half-transparent grey.
    EXPECT_EQ(counts[size_t(Px::lum(0x80808080u))], 1);
    // 2 + 1 + 1 makes 4, so no pixel was counted in a bin other than the three above.
    EXPECT_EQ(total, 4);
}

} // namespace
} // namespace vintor
