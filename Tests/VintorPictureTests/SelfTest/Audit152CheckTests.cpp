// The third audit's critical findings: the area passes on the program as
// built and leaves no picture or recovery copy behind; without the recovery
// picture's window its line fails and the picture is closed all the same;
// the greyscale Photoshop files it writes hold the ramp they say.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/SelfTest/Audit152Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/Files/Recovery.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vintor {
namespace {

namespace fs = std::filesystem;

class Audit152Run : public AppTests::ScriptReportTest {
protected:
    void SetUp() override {
        AppTests::ScriptReportTest::SetUp();
        keptFolder = Recovery::folder();
    }
    void TearDown() override {
        Recovery::useFolder(keptFolder);
        AppTests::ScriptReportTest::TearDown();
    }
    static bool windowsClosed() { return PictureDocumentController::shared().documents().empty(); }
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }
    // The copies and their notes in the folder; the run's hidden lock file
    // stays while the run lives.
    static int64_t copiesIn(const fs::path& folder) {
        std::error_code error;
        int64_t n = 0;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().filename().string().rfind('.', 0) != 0) ++n;
        return n;
    }

    AppTests::UserStoreSandbox store;
    fs::path keptFolder;
};

TEST_F(Audit152Run, FourChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit152")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 6u);
    EXPECT_EQ(SelfTest::lines[1], "== Third audit: critical findings C1-C3 (" + VintorFile::appName + " 1.51)");
    EXPECT_EQ(SelfTest::lines[2],
              "ok    C1: a 16-bit greyscale Photoshop file is not saved over by the first Save (it becomes Save a "
              "Copy, saying why); one saved here in RGB is (16-bit: this is a greyscale picture: it was opened in "
              "RGB colour, and is saved in RGB; This picture has 16 bits a channel: it was converted to 8; plain: "
              "nothing)");
    EXPECT_EQ(SelfTest::lines[3], "ok    C1: an 8-bit greyscale Photoshop file opens in RGB and says so, so its first "
                                  "Save is a copy too (this is a greyscale picture: it was opened in RGB colour, and "
                                  "is saved in RGB)");
    EXPECT_EQ(SelfTest::lines[4], "ok    C2: the recovery copy keeps the alpha channels, the saved paths and the "
                                  "Timeline's frames, not only the layers (1 channels, 1 paths, animation kept)");
    EXPECT_EQ(SelfTest::lines[5], "ok    C3: a Photomerge panorama counts as not saved (closing it asks, and it gets a "
                                  "recovery copy) (made true, modified true, edited true)");
    EXPECT_EQ(SelfTest::checks, 4);
    EXPECT_EQ(SelfTest::failures, 0);
    EXPECT_EQ(fs::file_size(SelfTest::out / "audit3-grey16.psd"), 1640u);
    EXPECT_EQ(fs::file_size(SelfTest::out / "audit3-grey8.psd"), 840u);
    EXPECT_TRUE(fs::is_regular_file(SelfTest::out / "audit3-plain.psd"));
    // The recovery folder stays in the report folder, its copy forgotten.
    EXPECT_EQ(Recovery::folder(), SelfTest::out / "Recovery");
    EXPECT_EQ(copiesIn(SelfTest::out / "Recovery"), 0);
    EXPECT_TRUE(Recovery::copies.empty());
    EXPECT_TRUE(windowsClosed());
}

// Shows the picture as the run does, then loses its handle.
class LostWindow : public QtCheckDriver {
public:
    CheckWindow show(std::shared_ptr<Document> picture) override {
        QtCheckDriver::show(std::move(picture));
        return {};
    }
};

TEST_F(Audit152Run, WithoutTheRecoveryPicturesWindowItsLineFailsAndThePictureStillCloses) {
    LostWindow driver;
    SelfTest::areaOf("SelfTest::audit152")(driver);
    ASSERT_EQ(SelfTest::lines.size(), 6u);
    EXPECT_TRUE(starts(SelfTest::lines[3], "ok    C1:")) << SelfTest::lines[3];
    EXPECT_EQ(SelfTest::lines[4], "FAIL  C2: a picture to make a recovery copy of opens");
    EXPECT_TRUE(starts(SelfTest::lines[5], "ok    C3:")) << SelfTest::lines[5];
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_TRUE(Recovery::copies.empty());
    EXPECT_TRUE(windowsClosed());
}

uint64_t sample16(const std::vector<uint8_t>& bytes, size_t at) { return uint64_t(bytes[at]) << 8 | bytes[at + 1]; }

TEST(Audit152Files, TheGreyscaleFilesHoldTheirHeaderAndTheRampRowByRow) {
    const std::vector<uint8_t> deep = SelfTest::Audit152::greyPsd(40, 20, 16);
    const std::vector<uint8_t> shallow = SelfTest::Audit152::greyPsd(40, 20, 8);
    ASSERT_EQ(deep.size(), 1640u);
    ASSERT_EQ(shallow.size(), 840u);
    const std::vector<uint8_t> header{'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 20, 0, 0, 0, 40,
                                      0, 16, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(deep.begin(), deep.begin() + 40), header);
    EXPECT_EQ(shallow[23], 8);
    // Samples v = x * 65535 / 39; the 8-bit file keeps their high bytes.
    const struct {
        size_t x;
        uint64_t v;
    } ramp[] = {{0, 0}, {1, 1680}, {2, 3360}, {3, 5041}, {38, 63854}, {39, 65535}};
    for (const auto& c : ramp)
        for (size_t row : {size_t(0), size_t(19)}) {
            EXPECT_EQ(sample16(deep, 40 + row * 80 + c.x * 2), c.v) << c.x;
            EXPECT_EQ(shallow[40 + row * 40 + c.x], uint8_t(c.v >> 8)) << c.x;
        }
    // One column divides by 1, not 0: a single black sample a row.
    const std::vector<uint8_t> narrow = SelfTest::Audit152::greyPsd(1, 2, 16);
    ASSERT_EQ(narrow.size(), 44u);
    EXPECT_EQ(sample16(narrow, 40), 0u);
    EXPECT_EQ(sample16(narrow, 42), 0u);
}

} // namespace
} // namespace vintor
