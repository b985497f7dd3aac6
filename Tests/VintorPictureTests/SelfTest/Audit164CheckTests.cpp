// The third audit's minors 84 to 87: the smart-filter preview, Cancel, the
// wide blur, Clouds and Last Filter pass on the program as built, each line
// with what it measured; without a window the area is one failed line.

#include "../Support/ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorEngine/Files/Native/VintorFile.hpp"
#include "VintorPicture/Shared/App/WorkThreads.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/SelfTest/Audit164Check.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"

#include <QThreadPool>

#include <string>
#include <vector>

namespace vintor {
namespace {

// Checks the smart filter and Last Filter part of the audit164 area through its report, once with
// real windows and once with none. The results are found relative to the section title, which
// sectionLine looks up after the area has run, so lines written before the title do not matter.
// TearDown waits for the work threads before the base class cleans up, so that no pool task is
// still running by then.
class Audit164Run : public AppTests::ScriptReportTest {
protected:
    void TearDown() override {
        workThreads().waitForDone();
        AppTests::ScriptReportTest::TearDown();
    }
    static bool starts(const std::string& line, const std::string& prefix) { return line.rfind(prefix, 0) == 0; }
    // The index of the section's line; lines.size() when it is missing.
    static size_t sectionLine() {
        const std::string title =
            "== Third audit: minors 84-87, 89-91, 94, 106, 113, 117 (" + VintorFile::appName + " 1.63)";
        // Needs the whole title to match. The size returned for a missing title is no valid index,
        // so callers compare it with the line count before using it.
        for (size_t i = 0; i < SelfTest::lines.size(); ++i)
            if (SelfTest::lines[i] == title) return i;
        return SelfTest::lines.size();
    }

    AppTests::UserStoreSandbox store;
};

TEST_F(Audit164Run, TheSmartFilterAndLastFilterChecksPassOnTheProgramAsBuilt) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::audit164")(driver);
    const size_t at = sectionLine();
    // Asks for the title and at least five lines after it. A missing title gives at equal to the
    // size, and size + 5 is never below size, so the test stops before any indexing.
    ASSERT_LT(at + 5, SelfTest::lines.size());
    // These are prefixes: an entry ending in an open bracket leaves the measured values after it
    // free, while the others fix their values too.
    const std::vector<std::string> expected = {
        "ok    minors 84, 85: editing a Smart Filter previews the whole object drawn again with it (not the blur over "
        "the old blur, not cut to the selection), and says the selection is not used (preview shown true, as OK "
        "would give true)",
        "ok    minors 84, 85: Cancel leaves the smart object as it was (1 filter(s), radius 6.0)",
        "ok    minor 86: a Smart Filter blur of 40 px spreads past 64 px (it was cut off square) (",
        "ok    minor 86: Smart Filter Clouds stays in the object's rectangle and uses the colours it was made with (",
        "ok    minor 87: Last Filter stays on the last Filter menu item after a one-off adjustment (Match Color) "
        "(average)",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(starts(SelfTest::lines[at + 1 + i], expected[i])) << SelfTest::lines[at + 1 + i];
    // Line at + 4 matches expected[3], the Clouds line; its last measured colour must be opaque
    // red, whatever the figures before it.
    EXPECT_NE(SelfTest::lines[at + 4].find("; FFFF0000)"), std::string::npos) << SelfTest::lines[at + 4];
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty()) << "the later checks close the window";
}

class NoPictureWindow : public QtCheckDriver {
public:
    // Gives the area an empty window in place of the smart object picture.
    CheckWindow show(std::shared_ptr<Document>) override { return {}; }
};

TEST_F(Audit164Run, WithoutAWindowTheAreaIsOneFailedLine) {
    NoPictureWindow none;
    SelfTest::audit164With(none);
    const size_t at = sectionLine();
    // The title must be the second to last line, so exactly one line follows it; a missing title
    // fails too, as at + 2 would then lie past the size.
    ASSERT_EQ(at + 2, SelfTest::lines.size());
    EXPECT_EQ(SelfTest::lines[at + 1], "FAIL  a picture with a smart object opens");
    EXPECT_EQ(SelfTest::checks, 1);
    EXPECT_EQ(SelfTest::failures, 1);
}

} // namespace
} // namespace vintor
