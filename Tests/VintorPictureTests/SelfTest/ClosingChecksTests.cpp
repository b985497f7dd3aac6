// The samples of the closing checks against real windows: a run without
// samples judges nothing there; a damaged or cut sample is refused with its
// reason and the next one still runs through every step.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Core/RectI.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorEngine/Files/Native/Zip.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/History.hpp"
#include "VintorEngine/Model/LayerStyle.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SamplePreview.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// Runs the sample section of the closing checks over files each test writes into the report
// folder, and judges it by the report it leaves. A test puts its paths in SelfTest::files, calls
// SelfTest::samples(), then looks for report lines with has() and hasStart() and, in most cases,
// compares the counters. The file list, the lines and the counters are shared state outside the
// fixture, so the list has to be set before the call and emptied after the test. The samples range
// from intact and damaged native files to a plain PNG.
class ClosingSamples : public AppTests::ScriptReportTest {
protected:
    // The list outlives the fixture. Paths left in it would be run by a later test, and
    // WithoutFilesTheSectionOnlyNotesIt needs it empty.
    void TearDown() override {
        SelfTest::files.clear();
        AppTests::ScriptReportTest::TearDown();
    }

    fs::path file(const std::string& name) const { return SelfTest::out / name; }

    bool has(const std::string& line) const {
        return std::find(SelfTest::lines.begin(), SelfTest::lines.end(), line) != SelfTest::lines.end();
    }
    // rfind with position 0 can match only at the very start, so this is a prefix test. It serves
    // lines that end in a reason whose wording the tests do not fix.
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
    // The shadow is what gives SamplePreview::styledPixels something to mark; without it the
    // old-style test would stop at its check that styled is above 0.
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
    // The note carries neither "ok" nor "FAIL" and does not count as a check.
    EXPECT_EQ(SelfTest::checks, 0);
}

TEST_F(ClosingSamples, ADamagedOrCutSampleIsRefusedWithItsReasonAndTheNextOneRuns) {
    const fs::path damaged = file("damaged.vcpic");
    std::ofstream(damaged) << "not a picture at all";
    const fs::path cut = sample(file("cut.vcpic"));
    // A zip archive has its directory at the end, so half the file still starts like a picture but
    // can no longer be listed.
    fs::resize_file(cut, fs::file_size(cut) / 2);
    const fs::path good = sample(file("good.vcpic"));
    // The command line keeps folders too.
    const fs::path folder = file("folder.vcpic");
    fs::create_directory(folder);
    // The intact sample comes last, so its lines prove that three refusals in a row do not end the
    // run.
    SelfTest::files = {damaged, cut, folder, good};

    SelfTest::samples();

    for (const char* name : {"damaged", "cut", "folder"}) {
        EXPECT_TRUE(hasStart(std::string("      could not open ") + name + ".vcpic: ")) << name;
        EXPECT_TRUE(has(std::string("FAIL  ") + name + " opens")) << name;
        // A refused sample must not go on to the later steps, whose lines put a colon after the
        // name. The "opens" line has no colon there, so this prefix does not catch it.
        EXPECT_FALSE(hasStart(std::string("FAIL  ") + name + ":")) << name;
    }
    EXPECT_TRUE(has("ok    good opens (300 x 200, 2 layers)"));
    EXPECT_TRUE(has("ok    good matches its own preview.png (largest difference 0/255)"));
    EXPECT_TRUE(has("ok    good: a stroke on a new layer"));
    EXPECT_TRUE(has("ok    good: saved by this computer and reopened, identical"));
    // One failed check for each of the three refused files plus the four passed ones of the good
    // sample: 3 + 4 = 7. The "could not open" lines are notes and add nothing.
    EXPECT_EQ(SelfTest::checks, 7);
    EXPECT_EQ(SelfTest::failures, 3);
    EXPECT_TRUE(fs::exists(file("sample - good.png")));
    EXPECT_TRUE(fs::exists(file("good (saved by this computer)." + VintorFile::fileExtension)));
    // Every sample is closed again.
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(ClosingSamples, AnOldStyledSampleIsComparedOnlyWhereNoStyleDraws) {
    // Saved as before knocking out shadows was recorded, with a preview whose
    // shadow an older renderer drew differently: black wherever a style draws.
    const fs::path path = sample(file("old.vcpic"));
    const std::shared_ptr<Document> loaded = VintorFile::load(path);
    std::vector<ZipSource> sources = VintorFile::sources(*loaded);
    const auto preview = SamplePreview::expected(*loaded);
    const auto marked = SamplePreview::styledPixels(*loaded, preview->w, preview->h);
    // The mask holds one entry per preview pixel. Pixels that are not marked keep their values, so
    // the comparison should still find a difference of 0 there.
    for (int64_t i = 0; i < preview->count(); ++i)
        if (marked[size_t(i)]) preview->px[i] = 0xFF000000;
    for (ZipSource& source : sources) {
        if (source.name == "preview.png") {
            source = ZipSource("preview.png", false,
                               ImageFiles::encodeWith(*preview, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr));
        } else if (source.name == "document.json") {
            std::string text;
            // The entry arrives through a callback, so the text is gathered by appending, which
            // also holds if it comes in several pieces.
            source.write([&](const void* bytes, int64_t count) {
                if (count > 0) text.append(static_cast<const char*>(bytes), size_t(count));
            });
            // Each "KnockOut": true goes with the comma before it.
            const std::string knockOut = "\"KnockOut\":true";
            // Each pass erases the match it found, so searching again from the start ends once
            // none is left. In "a":1,"KnockOut":true the comma is at 5 and the key at 6, so 6 + 15
            // - 5 = 16 characters go: the comma and the 15 of the key and value.
            for (size_t at; (at = text.find(knockOut)) != std::string::npos;) {
                const size_t comma = text.rfind(',', at);
                // Erasing from npos would throw, so a missing comma stops the test here instead.
                ASSERT_NE(comma, std::string::npos);
                text.erase(comma, at + knockOut.size() - comma);
            }
            // The edited text must be recognised as the old kind, or the run below would take the
            // ordinary comparison and test something else.
            ASSERT_TRUE(SamplePreview::styledTheOldWay(text)) << text;
            source = ZipSource("document.json", true, std::vector<uint8_t>(text.begin(), text.end()));
        }
    }
    ZipWriter::write(sources, path);
    SelfTest::files = {path};

    SelfTest::samples();
    const int64_t styled = std::accumulate(marked.begin(), marked.end(), int64_t(0));
    // With no styled pixel the masked comparison would be the same as the full one, and the test
    // would prove nothing.
    ASSERT_GT(styled, 0);
    EXPECT_TRUE(has("ok    old matches its own preview.png where no style draws (saved before " + VintorFile::appName +
                    " 1.09 changed how styles are drawn) (largest difference 0/255, " + std::to_string(styled) +
                    " of " + std::to_string(preview->count()) + " pixels styled)"));
    EXPECT_EQ(SelfTest::failures, 0);
}

TEST_F(ClosingSamples, ASampleThatIsNoNativeFileOpensButHasNoPreview) {
    const fs::path png = file("plain.png");
    ImageFiles::save(Bitmap32(8, 8), png, ImageFiles::pngType, 72, 90, 0xFFFFFFFF, nullptr);
    SelfTest::files = {png};
    SelfTest::samples();
    EXPECT_TRUE(has("ok    plain opens (8 x 8, 1 layers)"));
    EXPECT_TRUE(has("FAIL  plain: its preview.png can be read"));
    // The same file both opens as a picture and is reported as not opening: the second line comes
    // from the preview step, which needs a native file. The remaining steps still run.
    EXPECT_TRUE(hasStart("      could not open plain.png: "));
    EXPECT_TRUE(has("ok    plain: a stroke on a new layer"));
    EXPECT_TRUE(has("ok    plain: saved by this computer and reopened, identical"));
}

} // namespace
} // namespace vintor
