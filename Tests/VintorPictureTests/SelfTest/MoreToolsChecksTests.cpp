// The Pencil, Color Replacement and Pattern Stamp checks run against a real
// window, and the judgements they make at their edges.

#include "ScriptReport.hpp"
#include "ToolIdPrint.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/PatternLibrary.hpp"
#include "VintorPicture/Shared/Tools/FrameTool.hpp"
#include "VintorPicture/Shared/Tools/MoreTools.hpp"
#include "VintorPicture/Shared/Tools/PaintTool.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace vintor {
namespace {

// The store and the driver are members, and GoogleTest builds a new fixture object for every test,
// so neither carries anything from one test to the next. The report itself is read from SelfTest's
// shared lines, checks and failures.
class MoreToolsRun : public AppTests::ScriptReportTest {
protected:
    // Declared before the driver so that it is built first and destroyed last: the driver lives
    // wholly inside the sandbox's lifetime.
    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(MoreToolsRun, TheThreeToolsPassInARealWindow) {
    SelfTest::areaOf("SharedChecks::moreTools")(driver);
    // The Pattern Stamp line names the library's first pattern, so the expected text takes the
    // name from the library rather than fixing it here. front() needs the library to hold at least
    // one pattern.
    const std::string first = PatternLibrary::all().front().name;
    const std::vector<std::string> expected = {
        "",
        "== Shared code: the Pencil, Color Replacement and the Pattern Stamp (the same checks on every edition)",
        "ok    the Pencil draws hard-edged (every pixel black or white, none between), one step; Auto Erase starting "
        "on the foreground colour draws the background colour; its option as data ([true, true, true], 588 black, "
        "0 between)",
        "ok    Color Replacement paints green over the red it started on, keeping its lightness; the blue (not like "
        "it) stays; one step; its options as data ([true, true], FF30A060)",
        "ok    the Pattern Stamp paints the pattern (\u201C" + first +
            "\u201D) lined up from the canvas corner (Aligned), one step; on a mask the pattern in grey; its options "
            "as data ([true, true, true, true])",
        "ok    the Pencil, Color Replacement and the Mixer Brush share the Brush's place (B), the Pattern Stamp the "
        "Clone Stamp's (S), the Ruler the Eyedropper's (I); the Frame tool is K"};
    // Stops the test on a wrong count, because the loop below would index past the end of a
    // shorter report.
    ASSERT_EQ(SelfTest::lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(SelfTest::lines[i], expected[i]) << i;
    // Only the four judged lines count as checks; the blank line and the heading are in the report
    // but not in this number.
    EXPECT_EQ(SelfTest::checks, 4);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(MoreToolsRun, WindowSetsItsBackgroundOpaqueAndListsItsOwnTools) {
    const CheckWindow window = driver.show(std::make_shared<Document>(40, 30, 72.0));
    auto host = window.lock();
    ASSERT_TRUE(host);
    // The colour is given with alpha 00 and must read back with alpha FF: 0x00123456 becomes
    // 0xFF123456, the other three bytes unchanged.
    host->setBackground(0x00123456u);
    EXPECT_EQ(host->background(), 0xFF123456u);
    const std::vector<ToolPtr> tools = host->toolList();
    for (ToolId field : {Tools::brush, Tools::frame, Tools::ruler, Tools::pencil}) {
        const ToolPtr tool = host->toolByField(field);
        ASSERT_TRUE(tool) << field;
        // The search compares pointers, so the tool found by its field must be the very object in
        // the window's list; a second tool of the same name would not do.
        EXPECT_NE(std::find(tools.begin(), tools.end(), tool), tools.end()) << field;
    }
    // lock() gave this test a strong reference. It is dropped before the close so that the test
    // does not itself keep the window's host alive.
    host.reset();
    driver.close(window);
}

// A 120 x 80 white sheet with the given black pixels and one pixel between
// when asked.
Bitmap32 moreToolsSheet(int64_t black, bool oneBetween) {
    // Black fills the pixels from the start of the sheet, and the grey one is the very last of the
    // 9600. The two stay apart as long as fewer than 9600 black pixels are asked for; the cases
    // use 2000 at most.
    Bitmap32 sheet(120, 80);
    sheet.fill(0xFFFFFFFFu);
    for (int64_t i = 0; i < black; ++i) sheet.px[i] = 0xFF000000u;
    if (oneBetween) sheet(119, 79) = 0xFF808080u;
    return sheet;
}

TEST(MoreToolsJudgements, PencilNeedsEnoughBlackNoneBetweenAndOneStep) {
    struct Case {
        int64_t black;
        bool oneBetween;
        const char* title;
        bool hard;
    };
    // The first two cases fix the limit: 300 black pixels are too few, 301 are enough. The third
    // fails for its single grey pixel and the fourth for its step title alone, since the fifth
    // passes with the same 2000.
    const Case cases[] = {
        {300, false, "Pencil", false}, {301, false, "Pencil", true}, {2000, true, "Pencil", false},
        {2000, false, "Brush", false}, {2000, false, "Pencil", true},
    };
    for (const Case& c : cases) {
        const SharedChecks::PencilCounts counts = SharedChecks::pencilCounts(moreToolsSheet(c.black, c.oneBetween));
        // The counts are checked before the judgement, so a wrong verdict can be told from a wrong
        // count.
        EXPECT_EQ(counts.black, c.black);
        EXPECT_EQ(counts.between, c.oneBetween ? 1 : 0);
        EXPECT_EQ(SharedChecks::pencilHard(counts, c.title), c.hard) << c.black << " " << c.title;
    }
    // A sheet with no raster layer to read holds 0, which is neither colour.
    EXPECT_EQ(SharedChecks::pencilCounts(Bitmap32(1, 1, {0u})).between, 1);
}

TEST(MoreToolsJudgements, ReplacedColourKeepsTheRedsLightnessWithin29) {
    // The red's luminance is 120.
    ASSERT_EQ(Px::lum(0xFFE5484Du), 120);
    struct Case {
        uint32_t started;
        int lum;
        uint32_t beyond;
        const char* title;
        bool right;
    };
    const Case cases[] = {
        {0xFF00FF00u, 149, 0xFF2050D0u, "Color Replacement", true},
        {0xFF00FF08u, 150, 0xFF2050D0u, "Color Replacement", false},
        {0xFF009B00u, 91, 0xFF2050D0u, "Color Replacement", true},
        {0xFF009A00u, 90, 0xFF2050D0u, "Color Replacement", false},
        {0xFF707070u, 112, 0xFF2050D0u, "Color Replacement", false}, // red equal to green
        {0xFF00FF00u, 149, 0xFF2050D1u, "Color Replacement", false}, // the blue touched
        {0xFF00FF00u, 149, 0xFF2050D0u, "Fill", false},
    };
    for (const Case& c : cases) {
        // Checks the table itself, so that a case meant for an edge really has the luminance
        // written beside it.
        EXPECT_EQ(Px::lum(c.started), c.lum);
        EXPECT_EQ(SharedChecks::colourReplaced(c.started, c.beyond, c.title), c.right)
            << std::hex << c.started << " " << c.beyond << " " << c.title;
    }
}

TEST(MoreToolsJudgements, PatternComparesOnlyOpaquePatternPixels) {
    // A 4 x 4 pattern; the sample points (36 + 2k, 88 + k) fall on its
    // pixels (0, 0), (2, 1), (0, 2), (2, 3) and (0, 0).
    Bitmap32 pattern(4, 4);
    // Alpha 0x80 is not opaque, so at first no pixel of the pattern takes part in the comparison.
    pattern.fill(0x80112233u);
    // Repeats the pattern from the canvas corner. The second sample point, (38, 89), reads pixel
    // (38 % 4, 89 % 4) = (2, 1), the one made opaque below.
    const auto tiled = [&](int64_t x, int64_t y) { return pattern(x % 4, y % 4); };
    const auto white = [](int64_t, int64_t) { return 0xFFFFFFFFu; };
    EXPECT_TRUE(SharedChecks::patternPainted(pattern, white)); // nothing opaque to compare
    pattern(2, 1) = 0xFF445566u;
    EXPECT_FALSE(SharedChecks::patternPainted(pattern, white));
    EXPECT_TRUE(SharedChecks::patternPainted(pattern, tiled));
    EXPECT_FALSE(SharedChecks::patternPainted(pattern, [](int64_t, int64_t) { return 0u; }));
    // An opaque pixel off the sample points is never looked at.
    Bitmap32 offPoints(4, 4);
    offPoints.fill(0u);
    // The sample points have even x, so on a pattern 4 wide they never reach column 1.
    offPoints(1, 1) = 0xFF000000u;
    EXPECT_TRUE(SharedChecks::patternPainted(offPoints, white));
}

TEST(MoreToolsJudgements, GreyCopyMustBeAsWideWithGreyPixelsAndTheSameAlpha) {
    Bitmap32 pattern(10, 10);
    // Alpha runs from 0 to 198 and differs in every pixel, so a copy with its alpha shifted or
    // flattened would show. Both i * 2 and i stay within a byte for the 100 pixels.
    for (int64_t i = 0; i < pattern.count(); ++i) pattern.px[i] = Px::pack(int(i * 2), int(i), 200, 10);
    const std::shared_ptr<Bitmap32> grey = PatternLibrary::gray(pattern);
    ASSERT_TRUE(grey);
    EXPECT_TRUE(SharedChecks::grayCopyRight(pattern, *grey));
    // A different width fails without a pixel compared, even a grey one.
    Bitmap32 narrow(5, 20);
    narrow.fill(0xFF404040u);
    EXPECT_FALSE(SharedChecks::grayCopyRight(pattern, narrow));
    const std::shared_ptr<Bitmap32> coloured = grey->clone();
    // Index 49 is the last pixel compared. Its alpha is kept, so only the unequal colour bytes can
    // make the check fail.
    coloured->px[49] = Px::pack(Px::a(coloured->px[49]), 1, 2, 3);
    EXPECT_FALSE(SharedChecks::grayCopyRight(pattern, *coloured));
    // Past the first 50 pixels nothing is compared.
    const std::shared_ptr<Bitmap32> late = grey->clone();
    late->px[50] = 0xFF010203u;
    EXPECT_TRUE(SharedChecks::grayCopyRight(pattern, *late));
    const std::shared_ptr<Bitmap32> alpha = grey->clone();
    // Flips the lowest alpha bit and leaves the colour bytes alone, so the pixel is as grey as
    // before and only its alpha differs from the pattern's.
    alpha->px[0] ^= 0x01000000u;
    EXPECT_FALSE(SharedChecks::grayCopyRight(pattern, *alpha));
}

} // namespace
} // namespace vintor
