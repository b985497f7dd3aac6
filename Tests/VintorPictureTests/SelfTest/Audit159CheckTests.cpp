// The third audit's majors 46, 47, 51, 52 and 60 to 62: the area passes on the
// program as built, its shapes in a folder of its own; without a picture
// window Define Custom Shape's checks are one failed line; either way the
// shape library, the name prompt's hook and the prepared answers come back.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Tools/ShapeLibrary.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vintor {
namespace {

// Runs the area registered as SelfTest::audit159 with and without picture windows and compares its
// report lines and counters. SetUp leaves a marker in the queue of prepared answers, and
// expectPutBack looks for that marker after the run, along with an unset shape folder, an empty
// name prompt hook and no open documents. This state is static, so the order is fixed: marker,
// area, comparison, then clearing in TearDown.
class Audit159Run : public AppTests::ScriptReportTest {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        // A single 5 serves as the marker: an area that used up, cleared or added to the queue
        // without restoring it would change the size or the front entry.
        UIAnswers::queued = {5};
    }
    void TearDown() override {
        // Without this the marker would stay queued and could answer a question in a later test.
        UIAnswers::queued.clear();
        AppTests::ScriptReportTest::TearDown();
    }
    // What the area borrows is as it was before it ran.
    static void expectPutBack() {
        EXPECT_FALSE(ShapeLibrary::testFolder);
        EXPECT_FALSE(UIAnswers::prepared<TextDialog::Prepare>());
        // front() needs an entry, so an empty queue has to stop the helper here.
        ASSERT_EQ(UIAnswers::queued.size(), 1u);
        EXPECT_EQ(UIAnswers::queued.front(), 5);
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    }
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

    AppTests::UserStoreSandbox store;
};

TEST_F(Audit159Run, ElevenChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit159")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 13u);
    EXPECT_EQ(SelfTest::lines[1],
              "== Third audit: majors 46, 47, 51, 52, 60, 61, 62 (" + VintorFile::appName + " 1.58)");
    // Covers every line after the two leading ones, indexes 2 to 12, which are the eleven checks;
    // this area ends without an uncounted note.
    for (size_t i = 2; i < SelfTest::lines.size(); ++i)
        EXPECT_TRUE(starts(SelfTest::lines[i], "ok    ")) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::checks, 11);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_EQ(SelfTest::lines[6], "ok    major 52: Photomerge's Browse offers pictures (" + VintorFile::appName +
                                      " and Photoshop files too), not PDF or SVG (offered: " +
                                      VintorFile::fileExtension + ", psd, png, jpg)");
    EXPECT_TRUE(starts(SelfTest::lines[11], "ok    major 61 (a desktop check): Define Custom Shape offers the first "
                                            "name no shape has (\"Shape 1\" taken: Shape 2)"))
        << SelfTest::lines[11];
    // The question is expected for the name in small letters while the saved file is Shape
    // 1.shape, so a name differing only in case counts as taken.
    EXPECT_NE(SelfTest::lines[12].find("(There is already a shape called \u201cshape 1\u201d. Replace it?; kept true)"),
              std::string::npos)
        << SelfTest::lines[12];
    const std::filesystem::path shapes = SelfTest::out / "shapes159";
    EXPECT_TRUE(std::filesystem::is_regular_file(shapes / "Shape 1.shape"));
    EXPECT_TRUE(std::filesystem::is_regular_file(shapes / "Shape 2.shape"));
    expectPutBack();
}

class NoShapesWindow : public QtCheckDriver {
public:
    // The empty window makes the area take its path for a picture that did not open.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit159Run, WithoutAWindowDefineCustomShapeIsOneFailedLine) {
    NoShapesWindow none;
    SelfTest::areaOf("SelfTest::audit159")(none);
    // One line fewer than the full run: the two Define Custom Shape lines at 11 and 12 give way to
    // a single failure at 11, so ten checks are counted instead of eleven.
    ASSERT_EQ(SelfTest::lines.size(), 12u);
    for (size_t i = 2; i < 11; ++i) EXPECT_TRUE(starts(SelfTest::lines[i], "ok    ")) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::lines[11], "FAIL  major 61: a picture for Define Custom Shape opens");
    EXPECT_EQ(SelfTest::checks, 10);
    EXPECT_EQ(SelfTest::failures, 1);
    expectPutBack();
}

} // namespace
} // namespace vintor
