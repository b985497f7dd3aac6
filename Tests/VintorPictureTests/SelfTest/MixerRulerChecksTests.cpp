// The Mixer Brush and Ruler check script run against a real window: its exact
// report, what it leaves behind, its report when no window comes, and the
// judgements it makes at their edges.

#include "ScriptReport.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/SelfTestShared/SharedScripts.hpp"
#include "VintorPicture/Shared/Tools/RulerMixer.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <regex>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SharedChecks {
void mixerRuler(CheckDriver& driver);
} // namespace vintor::SharedChecks

namespace vintor {
namespace {

// A driver over real windows that notes, as a window closes, its foreground
// colour, its tool in use and its Mixer Brush.
class MixerRulerClosingDriver : public QtCheckDriver {
public:
    void close(const CheckWindow& window) override {
        if (auto host = window.lock()) {
            foreground = host->foreground();
            Tool* now = host->currentTool();
            toolAtClose = now ? now->name : std::string("(none)");
            mixer = std::dynamic_pointer_cast<MixerBrushTool>(host->toolByField(Tools::mixerBrush));
        }
        ++closed;
        QtCheckDriver::close(window);
    }
    // Every window starts with this foreground colour.
    CheckWindow show(std::shared_ptr<Document> picture) override {
        CheckWindow window = QtCheckDriver::show(std::move(picture));
        if (auto host = window.lock()) host->setForeground(startColour);
        return window;
    }
    uint32_t startColour = 0xFF336699u;
    uint32_t foreground = 0;
    std::string toolAtClose;
    std::shared_ptr<MixerBrushTool> mixer;
    int closed = 0;
};

class MixerRulerNoWindowDriver : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

class MixerRulerScript : public AppTests::ScriptReportTest {
protected:
};

TEST_F(MixerRulerScript, PassesOnTheToolsAsBuiltAndPutsThingsBack) {
    MixerRulerClosingDriver driver;
    SelfTest::areaOf("SharedChecks::mixerRuler")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 5u);
    EXPECT_EQ(SelfTest::lines[0], "");
    EXPECT_EQ(SelfTest::lines[1],
              "== Shared code: the Mixer Brush and the Ruler (the same checks on every edition)");
    const std::regex mixerLine(
        "ok    the Mixer Brush: Dry is plain paint; Very Wet picks up the red under it; with Clean off the next "
        "stroke starts with the colour the last ended with; Clean lets it go; a mix of one's own is no preset "
        "\\(\\[true, true, true, true\\], ([0-9A-F]{8}), ([0-9A-F]{8})\\)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(SelfTest::lines[2], m, mixerLine)) << SelfTest::lines[2];
    // The picked-up red is written as it was read, and the carried paint is
    // neither the white nor the red under it.
    EXPECT_TRUE(SharedChecks::mixerPickedUp(uint32_t(std::stoul(m[1].str(), nullptr, 16)))) << m[1];
    EXPECT_NE(m[2].str(), "FFFFFFFF");
    EXPECT_NE(m[2].str(), "FFE5484D");
    EXPECT_EQ(SelfTest::lines[3],
              "ok    the Ruler measures a line (11.3\u00b0, 102 long; the window's rulerTurn its turn to level; the "
              "readout X, Y, W, H, A, L1); a press within 8 points of an end moves that end, one further off draws "
              "a new line ([true, true, true, true, true])");
    const std::regex levelLine("ok    Straighten Layer turns the layer so the line is level, one step, and the "
                               "line goes; Clear takes it away \\(\\[true, true\\], rows ([0-9]+) and ([0-9]+)\\)");
    ASSERT_TRUE(std::regex_match(SelfTest::lines[3 + 1], m, levelLine)) << SelfTest::lines[4];
    EXPECT_LE(std::abs(std::stoi(m[1].str()) - std::stoi(m[2].str())), 2);
    EXPECT_EQ(SelfTest::checks, 3);
    EXPECT_EQ(SelfTest::failures, 0);

    // The foreground is given back, the Move tool is in use, and the Mixer
    // Brush ends on Wet with Clean on and nothing left on it.
    EXPECT_EQ(driver.closed, 1);
    EXPECT_EQ(driver.foreground, driver.startColour);
    EXPECT_EQ(driver.toolAtClose, "Move");
    ASSERT_TRUE(driver.mixer);
    EXPECT_EQ(driver.mixer->presetNow(), std::optional<int64_t>(2));
    EXPECT_TRUE(driver.mixer->clean);
    EXPECT_EQ(driver.mixer->brush.size, 24);
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(MixerRulerScript, NoWindowIsOneFailedCheck) {
    MixerRulerNoWindowDriver driver;
    SelfTest::areaOf("SharedChecks::mixerRuler")(driver);
    const std::vector<std::string> expected = {
        "", "== Shared code: the Mixer Brush and the Ruler (the same checks on every edition)",
        "FAIL  a picture for the Mixer Brush opens"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 1);
}

TEST(MixerRulerOrder, RunsInPosition129InsideThePortabilityChecks) {
    const SelfTest::Position* found = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 129) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->entry, "SharedChecks::mixerRuler");
    EXPECT_EQ(found->area, SharedChecks::mixerRuler);
}

TEST(MixerRulerJudging, PickedUpRedAtItsEdges) {
    struct Case {
        uint32_t pixel;
        bool picked;
    };
    const Case cases[] = {
        {0xFFF0EAEAu, true},  // green 234, below red
        {0xFFF0EBEAu, false}, // green 235
        {0xFFE5E5E5u, false}, // grey: green not below red
        {0xFFFFFFFFu, false}, // plain white
        {0xFFE5484Du, true},  // the red itself
        {0x00000000u, false}, // nothing read
    };
    for (const Case& c : cases) EXPECT_EQ(SharedChecks::mixerPickedUp(c.pixel), c.picked) << std::hex << c.pixel;
}

TEST(MixerRulerJudging, APresetIsItsThreeAmountsExactly) {
    struct Case {
        double wet, load, mix;
        bool preset;
    };
    const Case cases[] = {
        {0, 50, 0, true},     {10, 50, 50, true},  {50, 50, 50, true},     {100, 50, 50, true},
        {100, 50, 100, true}, {33, 50, 50, false}, {50, 50, 50.001, false}, {0, 51, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedChecks::mixerIsPreset(c.wet, c.load, c.mix), c.preset) << c.wet << " " << c.load << " " << c.mix;
}

TEST(MixerRulerJudging, MeasuredLineWithinItsTolerances) {
    const std::vector<std::string> labels = {"X:", "Y:", "W:", "H:", "A:", "L1:"};
    // A line from (20, 80) of the given angle and length.
    const auto end = [](double degrees, double length) {
        const double r = degrees * std::numbers::pi / 180;
        return ToolPoint{20 + length * std::cos(r), 80 - length * std::sin(r)};
    };
    struct Case {
        const char* what;
        double degrees, length;
        std::optional<double> turn;
        std::vector<std::string> labels;
        std::string angle;
        bool measured;
    };
    const std::vector<Case> cases = {
        {"as drawn", 11.31, 101.98, 11.31, labels, "11.3\u00b0", true},
        {"readout 11.4", 11.31, 101.98, 11.31, labels, "11.4\u00b0", false},
        {"11.40 degrees, readout 11.3", 11.40, 101.98, 11.31, labels, "11.3\u00b0", true},
        {"11.41 degrees", 11.41, 101.98, 11.31, labels, "11.3\u00b0", false},
        {"turn 11.40", 11.31, 101.98, 11.40, labels, "11.3\u00b0", true},
        {"turn 11.42", 11.31, 101.98, 11.42, labels, "11.3\u00b0", false},
        {"no turn", 11.31, 101.98, std::nullopt, labels, "11.3\u00b0", false},
        {"length 102.07", 11.31, 102.07, 11.31, labels, "11.3\u00b0", true},
        {"length 102.09", 11.31, 102.09, 11.31, labels, "11.3\u00b0", false},
        {"a label missing", 11.31, 101.98, 11.31, {"X:", "Y:", "W:", "H:", "A:"}, "11.3\u00b0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedChecks::rulerMeasured(ToolPoint{20, 80}, end(c.degrees, c.length), c.turn, c.labels, c.angle),
                  c.measured)
            << c.what;
    EXPECT_FALSE(SharedChecks::rulerMeasured(std::nullopt, ToolPoint{120, 60}, 11.31, labels, "11.3\u00b0"));
    EXPECT_FALSE(SharedChecks::rulerMeasured(ToolPoint{20, 80}, std::nullopt, 11.31, labels, "11.3\u00b0"));
}

TEST(MixerRulerJudging, RowsLevelWithinTwo) {
    struct Case {
        int64_t r45, r95;
        bool level;
    };
    const Case cases[] = {{50, 52, true}, {50, 53, false}, {52, 50, true}, {53, 50, false},
                          {0, 0, true},   {-1, -1, false}, {-1, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(SharedChecks::rulerRowsLevel(c.r45, c.r95), c.level) << c.r45 << " " << c.r95;
}

TEST(MixerRulerJudging, LineRowIsTheFirstOpaqueEnoughPixelOfTheTopLevelLine) {
    Document doc(16, 12);
    auto line = std::make_shared<RasterLayer>();
    line->name = "Line";
    line->pixels->set(3, 2, 0x80000000u); // alpha 128: not enough
    line->pixels->set(3, 5, 0x81000000u); // alpha 129
    line->pixels->set(3, 7, 0xFF000000u);
    line->pixels->set(4, 11, 0xFFFFFFFFu); // the last row
    line->pixels->set(5, 12, 0xFFFFFFFFu); // below the picture
    auto other = std::make_shared<RasterLayer>();
    other->name = "Other";
    other->pixels->set(6, 1, 0xFF000000u);
    doc.layers = {other, line};
    EXPECT_EQ(SharedChecks::lineRow(doc, 3), 5);
    EXPECT_EQ(SharedChecks::lineRow(doc, 4), 11);
    EXPECT_EQ(SharedChecks::lineRow(doc, 5), -1);
    EXPECT_EQ(SharedChecks::lineRow(doc, 6), -1) << "only the Line layer counts";

    // The first layer named Line decides, and a group of that name is none;
    // a Line inside a group is not looked into.
    auto group = std::make_shared<GroupLayer>();
    group->name = "Line";
    group->children = {line};
    doc.layers = {other, group};
    EXPECT_EQ(SharedChecks::lineRow(doc, 3), -1);
    doc.layers = {group, line};
    EXPECT_EQ(SharedChecks::lineRow(doc, 3), -1);
    doc.layers = {line, group};
    EXPECT_EQ(SharedChecks::lineRow(doc, 3), 5);
}

} // namespace
} // namespace vintor
