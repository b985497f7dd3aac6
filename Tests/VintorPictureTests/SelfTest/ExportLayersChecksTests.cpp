// The Layers to Files check script run against real windows: the report it
// writes when the feature works, what it writes when a part of it does not,
// what it leaves behind, and its listing and measuring helpers.

#include "ScriptReport.hpp"
#include "VintorPicture/Dialogs/ExportLayersDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"
#include "VintorPicture/Shared/SelfTestShared/ExportLayersChecks.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"

#include "VintorEngine/Files/ImageFiles.hpp"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vintor {
namespace {

namespace fs = std::filesystem;

// A report starts with an empty line and this title, so the verdict lines the tests look at begin
// at index 2. The wording here must match the script's to the letter, since the lines are compared
// as whole strings.
const std::string layersSectionTitle = "== Shared code: Layers to Files (the same checks on every edition)";
// Ends inside an open bracket: the same text serves the passing line, followed by the expected
// listings, and the failing one, followed by "[], [], [])".
const std::string layersFirstText =
    "Layers to Files writes each layer shown, top first, trimmed, as PNG (\"Layer\" for an empty prefix); every "
    "layer, the hidden one too, whole, as JPEG (a name's / as _); TIFF; the folder is kept (";
// One listing for each of the three exports. The number counts down from the top among the layers
// written, so it moves with the hidden layer: Square is 0000 when only shown layers go out, and
// 0001 in the "All" export, where the hidden Red/Top takes 0000 with its slash turned into an
// underscore.
const std::string layersExpectedListings =
    "[\"Layer_0000_Square.png\", \"Layer_0001_Background.png\"], [\"All_0000_Red_Top.jpg\", \"All_0001_Square.jpg\", "
    "\"All_0002_Background.jpg\"], [\"T_0000_Square.tif\", \"T_0001_Background.tif\"])";
// Three flags follow this text. The last one hangs on the driver's layersDialog, as the test with
// NoDialogDriver shows.
const std::string layersSecondText =
    "the dialog starts in the folder used last while it is there, else the picture's own; the name prefix is the "
    "picture's name without its extension (";

// A driver whose windows never open.
class NoWindowDriver : public QtCheckDriver {
public:
    // An empty CheckWindow is how a driver says that nothing opened. The count lets the test see
    // that the script asked once and did not try again.
    CheckWindow show(std::shared_ptr<Document>) override {
        ++shown;
        return {};
    }
    int shown = 0;
};

// A driver over real windows whose exports write nothing.
class NoExportDriver : public QtCheckDriver {
public:
    // Only the export is swallowed; the window and the dialog stay the real ones, so a failure can
    // come from the files alone.
    void exportLayers(const CheckWindow&, const LayerExportChoice&) override { ++exports; }
    int exports = 0;
};

// A driver over real windows whose Layers to Files dialog never comes.
class NoDialogDriver : public QtCheckDriver {
public:
    std::optional<LayersDialogWords> layersDialog(const CheckWindow&) override { return std::nullopt; }
};

using ExportLayersScript = AppTests::ExportScriptTest;

// The counters and the answer hook outlive a single test, so both are noted before the run: the
// counters are compared as differences, and of the hook only whether one is set.
TEST_F(ExportLayersScript, PassesOnTheRealFeatureAndLeavesNothingBehind) {
    QtCheckDriver driver;
    const bool hooked = bool(UIAnswers::prepared<LayerExport::Answer>());
    const int64_t checksBefore = SelfTest::checks, failuresBefore = SelfTest::failures;
    SelfTest::areaOf("SharedChecks::exportLayers201")(driver);

    const std::vector<std::string> expected = {"", layersSectionTitle, "ok    " + layersFirstText + layersExpectedListings,
                                               "ok    " + layersSecondText + "[true, true, true])"};
    EXPECT_EQ(SelfTest::lines, expected);
    EXPECT_EQ(reportFile(), expected);
    EXPECT_EQ(SelfTest::checks - checksBefore, 2);
    EXPECT_EQ(SelfTest::failures - failuresBefore, 0);

    // The script has to clear up after itself: its working folder is gone, the remembered folder
    // is the fixture's, and the picture it opened is closed again.
    EXPECT_FALSE(fs::exists(SelfTest::out / "layers201"));
    EXPECT_EQ(LayerExport::lastFolder(), folder.path().toStdString());
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    EXPECT_EQ(bool(UIAnswers::prepared<LayerExport::Answer>()), hooked);
}

// The script must give up before its first side effect. The remembered folder gets a value of its
// own and the working folder some content beforehand, so that a script which reset the one or
// emptied the other before asking for a window would be caught.
TEST_F(ExportLayersScript, AWindowThatDoesNotOpenGivesOneFailureAndTouchesNothing) {
    NoWindowDriver driver;
    LayerExport::setLastFolder("/kept/as/found");
    fs::create_directories(SelfTest::out / "layers201" / "mine");
    const int64_t failuresBefore = SelfTest::failures;
    SelfTest::areaOf("SharedChecks::exportLayers201")(driver);

    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(SelfTest::lines,
              (std::vector<std::string>{"", layersSectionTitle, "FAIL  a picture for Layers to Files opens"}));
    EXPECT_EQ(SelfTest::failures - failuresBefore, 1);
    EXPECT_EQ(LayerExport::lastFolder(), "/kept/as/found");
    EXPECT_TRUE(fs::exists(SelfTest::out / "layers201" / "mine"));
}

TEST_F(ExportLayersScript, ExportsThatWriteNothingFailTheFirstCheckOnly) {
    NoExportDriver driver;
    SelfTest::areaOf("SharedChecks::exportLayers201")(driver);

    // One call for each listing, even though the earlier ones produced nothing: the script gathers
    // all three listings before it gives its verdict.
    EXPECT_EQ(driver.exports, 3);
    // An ASSERT, because the next lines index into the report and a shorter one would be read past
    // its end.
    ASSERT_EQ(SelfTest::lines.size(), 4u);
    EXPECT_EQ(SelfTest::lines[2], "FAIL  " + layersFirstText + "[], [], [])");
    EXPECT_EQ(SelfTest::lines[3], "ok    " + layersSecondText + "[true, true, true])");
    EXPECT_EQ(LayerExport::lastFolder(), folder.path().toStdString());
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

TEST_F(ExportLayersScript, ADialogThatDoesNotComeFailsTheSecondCheck) {
    NoDialogDriver driver;
    SelfTest::areaOf("SharedChecks::exportLayers201")(driver);

    ASSERT_EQ(SelfTest::lines.size(), 4u);
    EXPECT_EQ(SelfTest::lines[2], "ok    " + layersFirstText + layersExpectedListings);
    // The first two flags need no dialog and stay true, so the failing line tells which part went
    // wrong.
    EXPECT_EQ(SelfTest::lines[3], "FAIL  " + layersSecondText + "[true, true, false])");
}

TEST_F(ExportLayersScript, TheDriverReadsTheDialogAndPutsBackTheHookItFound) {
    QtCheckDriver driver;
    int theirs = 0;
    UIAnswers::prepared<LayerExport::Answer>() = [&theirs](ExportLayersForm&) { return ++theirs > 100; };
    const CheckWindow window = driver.show(std::make_shared<Document>(40, 30));
    ASSERT_FALSE(window.expired());

    const auto words = driver.layersDialog(window);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->labels, (std::vector<std::string>{"Destination", "Name prefix", "File type"}));
    EXPECT_EQ(words->fileTypes, (std::vector<std::string>{"PNG", "JPEG", "TIFF"}));
    // Reading the words must also end the dialog, otherwise the window would still be busy with
    // it.
    EXPECT_FALSE(driver.busy(window));

    // The hook found is back and was not asked meanwhile.
    ASSERT_TRUE(UIAnswers::prepared<LayerExport::Answer>());
    EXPECT_EQ(theirs, 0);
    ExportLayersForm form;
    // Calling the restored hook proves it is the very one set above: the count goes from 0 to 1,
    // and 1 > 100 is false.
    EXPECT_FALSE(UIAnswers::prepared<LayerExport::Answer>()(form));
    EXPECT_EQ(theirs, 1);
    // The hook holds a reference to a local of this test, so it must be taken out before the test
    // returns.
    UIAnswers::prepared<LayerExport::Answer>() = nullptr;

    // A window that has gone: no dialog, not busy, no export.
    driver.close(window);
    EXPECT_FALSE(driver.layersDialog(window));
    EXPECT_FALSE(driver.busy(window));
    driver.exportLayers(window, LayerExportChoice{folder.path().toStdString(), std::nullopt, "X", 0, true, false});
    AppTests::settle();
    EXPECT_TRUE(SharedChecks::LayersToFiles::files(folder.path().toStdString()).empty());
}

TEST(LayersToFilesHelpers, FilesListsSortedNamesWithoutHiddenOnes) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path at = temporary.path().toStdString();
    // Each temporary stream closes at the end of its statement, so the files are complete before
    // the listing. The names test the order by character code, where "A.png" comes before "a.png",
    // and the dot files must drop out.
    for (const char* name : {"b.png", ".DS_Store", "A.png", "a.png", ".hidden"}) std::ofstream(at / name) << "x";
    fs::create_directory(at / "sub");

    using SharedChecks::LayersToFiles::files;
    EXPECT_EQ(files(at), (std::vector<std::string>{"A.png", "a.png", "b.png", "sub"}));
    EXPECT_TRUE(files(at / "missing").empty());
    // A file is not a folder to list.
    EXPECT_TRUE(files(at / "a.png").empty());
    EXPECT_TRUE(files(fs::path()).empty());
}

TEST(LayersToFilesHelpers, SizeMeasuresAPictureAndNothingElse) {
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const fs::path at = temporary.path().toStdString();
    Bitmap32 picture(120, 90);
    ImageFiles::save(picture, at / "wide.png", LayerExport::fileTypes()[0].type, 72, 90, 0xFFFFFFFF, nullptr);
    // The right signature with nonsense after it, so a size taken on the strength of the first
    // bytes alone would be caught.
    std::ofstream(at / "broken.png") << "\x89PNG\r\n\x1a\nnot really";
    std::ofstream(at / "empty.png");
    fs::create_directory(at / "folder.png");

    using SharedChecks::LayersToFiles::size;
    // The last case, an empty name, joins to the folder itself, which has no size to measure any
    // more than "folder.png" has.
    const struct {
        const char* name;
        const char* measured;
    } cases[] = {{"wide.png", "120x90"},     {"broken.png", "none"}, {"empty.png", "none"},
                 {"missing.png", "none"},    {"folder.png", "none"}, {"", "none"}};
    for (const auto& c : cases) EXPECT_EQ(size(at, c.name), c.measured) << c.name;
}

} // namespace
} // namespace vintor
