// The third audit's minors 63 to 74 and 77: the area passes on the program as
// built, leaving its Photoshop files and an empty Recovery folder in the
// report folder; without a picture window it stops after the file checks.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace vintor {
namespace {

class Audit161Run : public AppTests::ScriptReportTest {
protected:
    void TearDown() override {
        EXPECT_TRUE(Recovery::finishWriting(std::chrono::seconds(60)));
        Recovery::useFolder(Recovery::defaultFolder());
        AppTests::ScriptReportTest::TearDown();
    }
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }

    AppTests::UserStoreSandbox store;
};

TEST_F(Audit161Run, TwelveChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit161")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 15u);
    EXPECT_EQ(SelfTest::lines[1], "== Third audit: minors 63-74 and 77, Photoshop files and documents (" +
                                      VintorFile::appName + " 1.60)");
    for (size_t i = 2; i < 14; ++i) EXPECT_TRUE(starts(SelfTest::lines[i], "ok    ")) << SelfTest::lines[i];
    EXPECT_TRUE(starts(SelfTest::lines[14], "      minors 63 and 70 ")) << SelfTest::lines[14];
    EXPECT_EQ(SelfTest::checks, 12);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_EQ(SelfTest::lines[12], "ok    minor 74: a copy Alt-dragged with the Move tool is not linked to its "
                                   "original, which keeps its link (Three copy: link 0; originals 9, 9)");
    EXPECT_TRUE(std::filesystem::is_regular_file(SelfTest::out / "audit3-minors.psd"));
    EXPECT_TRUE(std::filesystem::is_regular_file(SelfTest::out / "audit3-frames.psd"));
    EXPECT_EQ(Recovery::folder(), SelfTest::out / "Recovery");
    // Only this run's own hold on the folder is there: no copy, note or half-written file.
    for (const auto& entry : std::filesystem::directory_iterator(SelfTest::out / "Recovery"))
        EXPECT_EQ(entry.path().extension(), ".lock") << entry.path();
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
}

class NoAnimWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit161Run, WithoutAWindowItStopsAfterTheFileChecks) {
    NoAnimWindow none;
    SelfTest::areaOf("SelfTest::audit161")(none);
    ASSERT_EQ(SelfTest::lines.size(), 10u);
    for (size_t i = 2; i < 9; ++i) EXPECT_TRUE(starts(SelfTest::lines[i], "ok    ")) << SelfTest::lines[i];
    EXPECT_EQ(SelfTest::lines[9], "FAIL  a picture for the third audit's minors 73-77 opens");
    EXPECT_EQ(SelfTest::checks, 8);
    EXPECT_EQ(SelfTest::failures, 1);
}

} // namespace
} // namespace vintor
