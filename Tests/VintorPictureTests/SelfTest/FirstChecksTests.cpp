// The first checks of the self-check run against a real window: every check
// passes, the pictures are written and the picture is left open with the two
// layers the closing checks expect.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocument.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"

#include <algorithm>
#include <filesystem>

namespace vintor {
namespace {

class FirstChecksRun : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;
};

TEST_F(FirstChecksRun, PassesAndLeavesThePictureOpenForTheClosingChecks) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::firstChecks")(driver);
    for (const std::string& line : SelfTest::lines) EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
    EXPECT_EQ(SelfTest::checks, 39);
    EXPECT_EQ(SelfTest::failures, 0);

    for (const char* name : {"00 part - options bar", "00 part - toolbox", "00 part - canvas", "00 part - layers panel",
                             "00 part - status bar", "00 new picture", "01 brush stroke", "02 layers"})
        EXPECT_TRUE(std::filesystem::exists(SelfTest::out / (std::string(name) + ".png"))) << name;

    // Red at half opacity over white, with the pixels written as the report writes them.
    const auto half = std::find_if(SelfTest::lines.begin(), SelfTest::lines.end(), [](const std::string& line) {
        return line.find("the picture shows the layer at half opacity") != std::string::npos;
    });
    ASSERT_NE(half, SelfTest::lines.end());
    EXPECT_NE(half->find("; layer pixel FFE5484D, background FFFFFFFF, layers [\"Background\", \"Layer 1\"])"),
              std::string::npos)
        << *half;

    ASSERT_TRUE(SelfTest::firstPicture);
    const Document& d = *SelfTest::firstPicture->doc;
    ASSERT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(d.layers[0]->name, "Background");
    EXPECT_EQ(d.layers[1]->name, "Red lines");
    const auto& open = PictureDocumentController::shared().documents();
    EXPECT_NE(std::find(open.begin(), open.end(), SelfTest::firstPicture.data()), open.end());
}

TEST(UntitledDocument, IsAWhiteFullHdBackgroundWhateverTheType) {
    for (const std::string type : {"public.png", "", "no.such.type"}) {
        auto made = PictureDocumentController::makeUntitledDocument(type);
        ASSERT_TRUE(made && made->doc);
        EXPECT_EQ(made->doc->width(), 1920);
        EXPECT_EQ(made->doc->height(), 1080);
        EXPECT_EQ(made->doc->dpi, 72.0);
        ASSERT_EQ(made->doc->layers.size(), 1u);
        EXPECT_EQ(made->doc->layers[0]->name, "Background");
        auto raster = std::dynamic_pointer_cast<RasterLayer>(made->doc->layers[0]);
        ASSERT_TRUE(raster);
        EXPECT_EQ(raster->pixels->get(1919, 1079), 0xFFFFFFFFu);
    }
    // Never added to the open pictures.
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

} // namespace
} // namespace vintor
