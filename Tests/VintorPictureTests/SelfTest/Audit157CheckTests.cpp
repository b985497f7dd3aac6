// The third audit's majors 10, 11, 18 to 21 and 23: the area passes on the
// program as built, fails where the Straighten window is missing or its hole
// filled, and its measures count what they say; it runs in its position.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/Audit157Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Window/PictureWindowController.hpp"

#include <string>
#include <vector>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
void audit157(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

class Audit157Run : public AppTests::ScriptReportTest {
protected:
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

    AppTests::UserStoreSandbox store;
};

TEST_F(Audit157Run, NineChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit157")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 11u);
    EXPECT_EQ(SelfTest::lines[1], "== Third audit: majors 10, 11, 18, 19, 20, 21, 23 (" + VintorFile::appName + " 1.56)");
    EXPECT_EQ(SelfTest::checks, 9);
    // The last line is timed: only what it found is judged here.
    for (size_t i = 2; i + 1 < SelfTest::lines.size(); ++i)
        EXPECT_TRUE(starts(SelfTest::lines[i], "ok")) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::lines[2], "ok    major 10: Rasterize keeps Fill, Blend If and the link as the layer's settings; "
                                  "its pixels are not faded by them (fill 0.5, link 3, Blend If kept, pixel FF2050D0)");
    EXPECT_NE(SelfTest::lines[4].find("(cropped true, 300 x 300)"), std::string::npos) << SelfTest::lines[4];
    EXPECT_NE(SelfTest::lines[6].find("(0 pixels drawn beyond it; in front FF"), std::string::npos)
        << SelfTest::lines[6];
    EXPECT_NE(SelfTest::lines[8].find("(step Straighten, window alpha 0, corner alpha 255, 160 wide)"),
              std::string::npos)
        << SelfTest::lines[8];
    const std::string& trace = SelfTest::lines[10];
    const std::string lead = "major 23: Make Work Path on a speckled 600 x 400 selection finishes in seconds, with "
                             "at most 20,000 figures (";
    const size_t at = trace.find(lead);
    ASSERT_NE(at, std::string::npos) << trace;
    const int64_t figures = std::stoll(trace.substr(at + lead.size()));
    EXPECT_GT(figures, 0) << trace;
    EXPECT_LE(figures, 20000) << trace;
    EXPECT_TRUE(windowsClosed());
}

class NoStraightenWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit157Run, WithoutAWindowTheStraightenChecksAreOneFailedLine) {
    NoStraightenWindow none;
    SelfTest::audit157With(none);
    ASSERT_EQ(SelfTest::lines.size(), 10u);
    EXPECT_TRUE(starts(SelfTest::lines[7], "ok    major 20:")) << SelfTest::lines[7];
    EXPECT_EQ(SelfTest::lines[8], "FAIL  major 21: a picture to straighten opens");
    EXPECT_TRUE(starts(SelfTest::lines[9], "ok    major 23:") || starts(SelfTest::lines[9], "FAIL  major 23:"));
    EXPECT_EQ(SelfTest::checks, 8);
    EXPECT_GE(SelfTest::failures, 1);
}

// Fills the picture's see-through window once it is up, as a Straighten that
// filled holes inside the picture would leave it.
class FilledHoleWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        const CheckWindow window = QtCheckDriver::show(std::move(picture));
        if (PictureWindowController* c = controller(window))
            if (auto* layer = c->doc().layers.front()->as<RasterLayer>())
                layer->pixels->fill(RectI(70, 50, 20, 20), 0xFF808080);
        return window;
    }
};

TEST_F(Audit157Run, AFilledHoleFailsTheContentAwareLineWithItsAlpha) {
    FilledHoleWindow driver;
    SelfTest::audit157With(driver);
    ASSERT_GE(SelfTest::lines.size(), 10u);
    EXPECT_TRUE(starts(SelfTest::lines[8], "FAIL  major 21: Straighten with Content-Aware")) << SelfTest::lines[8];
    EXPECT_NE(SelfTest::lines[8].find("window alpha 255"), std::string::npos) << SelfTest::lines[8];
    EXPECT_TRUE(starts(SelfTest::lines[9], "ok    major 21: Straighten without Content-Aware")) << SelfTest::lines[9];
    EXPECT_TRUE(windowsClosed());
}

TEST(Audit157Measures, PixelsLeftOfALimitCountOnlyThoseWithAlpha) {
    // A result placed at x = -5: columns 0-4 lie at picture x -5 to -1.
    Ops::Transformed result{std::make_shared<Bitmap32>(10, 2), -5, 3};
    (*result.bitmap)(0, 0) = 0xFF000000;  // x -5
    (*result.bitmap)(2, 1) = 0x01000000;  // x -3, barely there
    (*result.bitmap)(3, 0) = 0xFFFFFFFF;  // x -2, not beyond -2
    (*result.bitmap)(1, 1) = 0x00FFFFFF;  // x -4, no alpha
    EXPECT_EQ(SelfTest::Audit157::drawnLeftOf(result, -2), 2);
    EXPECT_EQ(SelfTest::Audit157::drawnLeftOf(result, 100), 3);
    EXPECT_EQ(SelfTest::Audit157::drawnLeftOf(Ops::Transformed{}, 0), 0);
    // Picture points, not columns: (-5, 3) is the top-left pixel.
    EXPECT_EQ(SelfTest::Audit157::pixelAt(result, -5, 3), 0xFF000000u);
    EXPECT_EQ(SelfTest::Audit157::pixelAt(result, -2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(SelfTest::Audit157::pixelAt(result, 5, 3), 0u);
    EXPECT_EQ(SelfTest::Audit157::pixelAt(result, -5, 5), 0u);
}

TEST(Audit157Measures, HiddenPixelsReadTheMasksGreyAndNoMaskIsMinusOne) {
    RasterLayer layer;
    EXPECT_EQ(SelfTest::Audit157::hiddenPixels(layer, 10, 10), -1);
    layer.mask = std::make_shared<Tiles>(0xFFFFFFFFu);
    layer.mask->fill(RectI(0, 0, 3, 2), 0xFF7F7F7F);
    layer.mask->fill(RectI(5, 5, 2, 2), 0xFF808080);
    layer.mask->fill(RectI(8, 8, 4, 4), 0xFF000000);
    // 6 under 128 inside; the black square only partly inside 10 x 10.
    EXPECT_EQ(SelfTest::Audit157::hiddenPixels(layer, 10, 10), 6 + 4);
}

TEST(Audit157Measures, SpecksAreAQuarterAndDependOnTheSeed) {
    const auto specks = SelfTest::Audit157::speckles(600, 400, 3);
    int64_t on = 0;
    for (int64_t i = 0; i < specks->count(); ++i) {
        ASSERT_TRUE(specks->a[i] == 0 || specks->a[i] == 255);
        on += specks->a[i] != 0;
    }
    EXPECT_NEAR(double(on) / double(specks->count()), 0.25, 0.01);
    // Another seed, another pattern of the same density.
    const auto other = SelfTest::Audit157::speckles(600, 400, 4);
    EXPECT_NE(std::vector<uint8_t>(specks->a, specks->a + specks->count()),
              std::vector<uint8_t>(other->a, other->a + other->count()));
}

TEST(Audit157Order, TheAreaRunsInPosition58) {
    const SelfTest::Position* at = nullptr;
    for (const SelfTest::Position& p : SelfTest::fullOrder())
        if (p.number == 58) at = &p;
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->entry, "SelfTest::audit157");
    EXPECT_EQ(at->area, SelfTest::audit157);
    EXPECT_EQ(at->runBy, 0);
}

} // namespace
} // namespace vintor
