// The samples of the closing checks against real windows: a run without
// samples judges nothing there; a damaged or cut sample is refused with its
// reason and the next one still runs through every step.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/App/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vintor {
namespace {

namespace fs = std::filesystem;

class ClosingSamples : public AppTests::ScriptReportTest {
protected:
    void TearDown() override {
        SelfTest::files.clear();
        AppTests::ScriptReportTest::TearDown();
    }

    fs::path file(const std::string& name) const { return SelfTest::out / name; }

    bool has(const std::string& line) const {
        return std::find(SelfTest::lines.begin(), SelfTest::lines.end(), line) != SelfTest::lines.end();
    }
    bool hasStart(const std::string& start) const {
        return std::any_of(SelfTest::lines.begin(), SelfTest::lines.end(),
                           [&](const std::string& line) { return line.rfind(start, 0) == 0; });
    }

    AppTests::UserStoreSandbox store;
};

// A small layered picture with a styled layer, as a native file.
fs::path sample(const fs::path& path) {
    Document d(300, 200, 72.0);
    auto background = std::make_shared<RasterLayer>();
    background->id = d.newId();
    background->name = "Background";
    background->pixels->fill(RectI(0, 0, 300, 200), 0xFFFFFFFF);
    auto badge = std::make_shared<RasterLayer>();
    badge->id = d.newId();
    badge->name = "Badge";
    badge->pixels->fill(RectI(80, 60, 120, 70), 0xFF3A7BD5);
    badge->effects = std::make_shared<LayerEffects>();
    badge->effects->dropShadow = std::make_shared<ShadowFx>();
    badge->effects->touch();
    d.layers = {background, badge};
    d.active = badge;
    d.history().reset("New");
    VintorFile::save(d, path);
    return path;
}

TEST_F(ClosingSamples, WithoutFilesTheSectionOnlyNotesIt) {
    SelfTest::samples();
    EXPECT_TRUE(has("      no files given"));
    EXPECT_EQ(SelfTest::checks, 0);
}

TEST_F(ClosingSamples, ADamagedOrCutSampleIsRefusedWithItsReasonAndTheNextOneRuns) {
    const fs::path damaged = file("damaged.vcpic");
    std::ofstream(damaged) << "not a picture at all";
    const fs::path cut = sample(file("cut.vcpic"));
    fs::resize_file(cut, fs::file_size(cut) / 2);
    const fs::path good = sample(file("good.vcpic"));
    // The command line keeps folders too.
    const fs::path folder = file("folder.vcpic");
    fs::create_directory(folder);
    SelfTest::files = {damaged, cut, folder, good};

    SelfTest::samples();

    for (const char* name : {"damaged", "cut", "folder"}) {
        EXPECT_TRUE(hasStart(std::string("      could not open ") + name + ".vcpic: ")) << name;
        EXPECT_TRUE(has(std::string("FAIL  ") + name + " opens")) << name;
        EXPECT_FALSE(hasStart(std::string("FAIL  ") + name + ":")) << name;
    }
    EXPECT_TRUE(has("ok    good opens (300 x 200, 2 layers)"));
    EXPECT_TRUE(has("ok    good matches its own preview.png (largest difference 0/255)"));
    EXPECT_TRUE(has("ok    good: a stroke on a new layer"));
    EXPECT_TRUE(has("ok    good: saved by this computer and reopened, identical"));
    EXPECT_EQ(SelfTest::checks, 7);
    EXPECT_EQ(SelfTest::failures, 3);
    EXPECT_TRUE(fs::exists(file("sample - good.png")));
    EXPECT_TRUE(fs::exists(file("good (saved by this computer)." + VintorFile::fileExtension)));
    // Every sample is closed again.
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(ClosingSamples, ASampleThatIsNoNativeFileOpensButHasNoPreview) {
    const fs::path png = file("plain.png");
    ImageFiles::save(Bitmap32(8, 8), png, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr);
    SelfTest::files = {png};
    SelfTest::samples();
    EXPECT_TRUE(has("ok    plain opens (8 x 8, 1 layers)"));
    EXPECT_TRUE(has("FAIL  plain: its preview.png can be read"));
    EXPECT_TRUE(hasStart("      could not open plain.png: "));
    EXPECT_TRUE(has("ok    plain: a stroke on a new layer"));
    EXPECT_TRUE(has("ok    plain: saved by this computer and reopened, identical"));
}

} // namespace
} // namespace vintor
