// The release checks of the tonal adjustments, of the Pencil, Color
// Replacement and the Pattern Stamp, and of the Ruler and the Mixer Brush,
// each against a real window: every check passes, the window pictures are
// written, nothing stays open and the colours are as they were.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Window/PictureWindowModel.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
void colourAdjust137(CheckDriver& driver);
void moreTools140(CheckDriver& driver);
void rulerMixer141(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

class ReleaseToolColourRun : public AppTests::ScriptReportTest {
protected:
    // The colours a window opened now starts with.
    std::pair<uint32_t, uint32_t> newWindowColours() {
        const CheckWindow window = driver.show(std::make_shared<Document>(20, 20));
        PictureWindowModel* model = driver.model(window);
        const std::pair<uint32_t, uint32_t> colours =
            model ? std::pair{model->foreColour, model->backColour} : std::pair{0u, 0u};
        driver.close(window);
        return colours;
    }

    void expectAllPassed(int checks) {
        for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
        EXPECT_EQ(SelfTest::checks, checks);
        EXPECT_EQ(SelfTest::failures, 0);
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    }

    // The report line that starts with the words; "" when none does.
    static std::string lineStarting(const std::string& words) {
        for (const std::string& line : SelfTest::lines)
            if (line.rfind(words, 0) == 0) return line;
        return {};
    }

    AppTests::UserStoreSandbox store;
    QtCheckDriver driver;
};

TEST_F(ReleaseToolColourRun, TonalAdjustmentsByTheEngineAndThroughTheMenu) {
    const auto colours = newWindowColours();
    SelfTest::areaOf("SelfTest::colourAdjust137")(driver);
    expectAllPassed(7);
    EXPECT_EQ(lineStarting("ok    Equalize"),
              "ok    Equalize spreads a picture's levels over the whole range (a dull 100-150 ramp now 0-255)");
    EXPECT_NE(lineStarting("ok    Replace Color moves").find("blue FF2050D0)"), std::string::npos);
    EXPECT_NE(lineStarting("ok    Image > Adjustments > Equalize").find("(step Equalize)"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "18d replace color.png"));
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "18e match color.png"));
    EXPECT_EQ(newWindowColours(), colours);
}

TEST_F(ReleaseToolColourRun, PencilColourReplacementAndPatternStampByDrags) {
    const auto colours = newWindowColours();
    SelfTest::areaOf("SelfTest::moreTools140")(driver);
    expectAllPassed(6);
    EXPECT_NE(lineStarting("ok    the Pencil draws").find(", 0 in between, step Pencil)"), std::string::npos);
    EXPECT_NE(lineStarting("ok    the Pencil and Color Replacement share")
                  .find("(brush,pencil,colorreplace,mixer / stamp,patternstamp)"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "18h pattern stamp.png"));
    EXPECT_EQ(newWindowColours(), colours);
}

TEST_F(ReleaseToolColourRun, RulerAndMixerBrush) {
    const auto colours = newWindowColours();
    SelfTest::areaOf("SelfTest::rulerMixer141")(driver);
    expectAllPassed(6);
    EXPECT_NE(lineStarting("ok    the Ruler measures").find("(A 11.31, L1 101.98)"), std::string::npos);
    EXPECT_NE(lineStarting("ok    Image Rotation > Arbitrary").find("(11.31)"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(SelfTest::out / "18i ruler.png"));
    EXPECT_EQ(newWindowColours(), colours);
}

TEST(ReleaseToolColourOrder, TheAreasRunInTheirPositions) {
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    ASSERT_NE(at(38), nullptr);
    EXPECT_EQ(at(38)->area, SelfTest::colourAdjust137);
    ASSERT_NE(at(41), nullptr);
    EXPECT_EQ(at(41)->area, SelfTest::moreTools140);
    ASSERT_NE(at(42), nullptr);
    EXPECT_EQ(at(42)->area, SelfTest::rulerMixer141);
}

} // namespace
} // namespace vintor
