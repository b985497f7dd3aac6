// The Camera Raw checks against a real window and a live develop session,
// their early stop without a window, and the preview brightness they judge by.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Develop/DevelopSession.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

// The area this file finds in its position, as the run order declares it.
namespace vintor::SharedChecks {
// Runs the Camera Raw area, found by name, through a real window and once with a driver that opens
// none, and compares its report line by line. Texts without measured numbers are held in a table
// by their place, and two with fixed numbers are compared in full; the rest need only start with
// "ok". Both runs must leave DevelopSession::current empty, so that no session outlives the area.
// The last test feeds small bitmaps to the brightness function itself.
void develop(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

class DevelopCheckRuns : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
    // Declared after the store, so it is destroyed first, while the sandbox is still in place.
    QtCheckDriver driver;
};

class NoDevelopWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

// The texts that carry no measured number, by their place among the 26.
const std::vector<std::pair<size_t, std::string>>& developFixedTexts() {
    static const std::vector<std::pair<size_t, std::string>> texts = {
        {1, "Basic's twelve settings and the white balance's two in Camera Raw's order; every setting once, the "
            "Color Mixer's eight colours too"},
        {2, "each row says what it shows: Exposure from -5 to 5 in hundredths, Radius from 0.5 to 3, the white "
            "balance's colours under Temperature"},
        {3, "the settings by name and back, as an action keeps them"},
        {4, "the Tone Curve's graph: straight with nothing set, lifted in the lights by Lights"},
        {5, "the histogram counts the pixels that show, channel by channel; its heights are the square roots "
            "against the most"},
        {6, "a raw file's developed picture is a fresh picture of one layer named after its file; its window is "
            "titled Camera Raw – and its name"},
        {9, "Before shows the picture as it was"},
        {10, "Before / After: the picture as it was on the left of its middle, as developed on the right"},
        {11, "keys: P shows the picture before and back, Q steps through before and after, I takes the eyedropper"},
        {13, "a zoom not in the list is shown as itself (137%)"},
        {14, "Ctrl+0 fits the picture in the view again and lets the part at full size go"},
        {16, "White balance As Shot puts Temperature and Tint back"},
        {18, "moving Tint makes the white balance Custom"},
        {19, "a slider's double-click sets it back to its start, which its tip says"},
        {20, "the Color Mixer's Saturation of a colour"},
        {21, "each panel's reset puts its own settings back, and only those (true, true, true, true)"},
        {24, "Undo puts the layer back exactly"},
        {25, "Cancel leaves the layer as it was and adds no step"},
    };
    return texts;
}

TEST_F(DevelopCheckRuns, EveryStepPassesAndTheLayerEndsAsItWasMade) {
    SelfTest::areaOf("SharedChecks::develop")(driver);
    // An empty line, the title and 26 checks. The count is asserted first because the texts are
    // read by index below.
    ASSERT_EQ(SelfTest::lines.size(), 28u);
    EXPECT_EQ(SelfTest::lines[1], "== Shared code: Camera Raw (the same checks on every edition)");
    std::vector<std::string> texts;
    for (size_t i = 2; i < SelfTest::lines.size(); ++i) {
        // "ok" with four spaces is as long as "FAIL" with two, 6 characters, so the text starts at
        // the same column either way.
        EXPECT_EQ(SelfTest::lines[i].substr(0, 6), "ok    ") << SelfTest::lines[i];
        // A failed line is added as well, which keeps the places in step with the table, so one
        // failure does not make the later texts mismatch.
        texts.push_back(SelfTest::lines[i].substr(6));
    }
    for (const auto& [at, text] : developFixedTexts()) EXPECT_EQ(texts[at], text) << at;
    EXPECT_EQ(texts[0], "Camera Raw's panels: Basic (with Auto and Default), then Tone Curve, Detail and Color Mixer "
                        "folded away ([\"Basic 17\", \"Tone Curve 5\", \"Detail 8\", \"Color Mixer 9\"])");
    // The grey goes from 0x50 to 0x6F, so the step is shown to have changed the pixels and not
    // just to have been recorded.
    EXPECT_EQ(texts[23], "OK develops the layer at full size, as one step: Camera Raw Filter (FF505050 to FF6F6F6F)");
    EXPECT_EQ(SelfTest::checks, 26);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_FALSE(DevelopSession::current);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(DevelopCheckRuns, WithoutAWindowTheModelIsCheckedAndOneLineFails) {
    NoDevelopWindowDriver none;
    SelfTest::areaOf("SharedChecks::develop")(none);
    // An empty line, the title and eight checks: seven that need no window and pass, then the one
    // that fails and ends the area.
    ASSERT_EQ(SelfTest::lines.size(), 10u);
    EXPECT_EQ(SelfTest::lines[9], "FAIL  a picture opens in a window");
    EXPECT_EQ(SelfTest::checks, 8);
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_FALSE(DevelopSession::current);
}

TEST(DevelopCheckBrightness, EverySeventhPixelCounts) {
    struct Case {
        const char* name;
        int64_t w, h;
        std::vector<std::pair<size_t, uint32_t>> pixels;
        double mean;
    };
    // Places run along the rows, so 4 x 2 has 0 to 7, of which 0 and 7 are sampled: (255 + 0) / 2
    // = 127.5. White at 1 and 6 is skipped, leaving 0. Full green gives 149, where a plain average
    // of the channels would give 85. A picture without pixels gives 0 rather than a division by
    // zero.
    const Case cases[] = {
        {"no pixels", 0, 0, {}, 0},
        {"all see-through black", 4, 2, {}, 0},
        {"the first and the eighth pixel only", 4, 2, {{0, 0xFFFFFFFFu}, {7, 0xFF000000u}}, 127.5},
        {"pixels between them are skipped", 4, 2, {{1, 0xFFFFFFFFu}, {6, 0xFFFFFFFFu}}, 0},
        {"alpha is not asked", 3, 1, {{0, 0x00808080u}}, 128},
        {"a luminance weighted by colour", 1, 1, {{0, 0xFF00FF00u}}, 149},
    };
    for (const Case& c : cases) {
        Bitmap32 picture(c.w, c.h);
        // Just the listed pixels are set; the others count as black in the means expected above.
        for (const auto& [at, pixel] : c.pixels) picture.px[at] = pixel;
        EXPECT_DOUBLE_EQ(SharedChecks::sampledMeanLuminance(&picture), c.mean) << c.name;
    }
    // No picture at all gives 0 as well, so a caller may pass a preview that is not there.
    EXPECT_EQ(SharedChecks::sampledMeanLuminance(nullptr), 0) << "none";
}

} // namespace
} // namespace vintor
