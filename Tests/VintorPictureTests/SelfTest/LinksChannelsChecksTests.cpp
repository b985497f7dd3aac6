// The linked-layers and the channels release checks against real windows:
// every check passes, with the values they measure, and each leaves its
// files and window picture behind and no picture open.

#include "ScriptReport.hpp"
#include "TestHosts.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"
#include "VintorPicture/Dialogs/ChannelDialogs.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/QtCheckDriver.hpp"

#include <gtest/gtest.h>

#include <filesystem>

// The areas this file finds in their positions, as the run order declares them.
namespace vintor::SelfTest {
void channels135(CheckDriver& driver);
void links133(CheckDriver& driver);
} // namespace vintor::SelfTest

namespace vintor {
namespace {

// Both tests take the same path: run the area by its entry name, let expectAllPassed judge every
// line, then compare chosen lines word for word and look for the files. The general pass comes
// first, so a failed check is reported with its own text.
class LinksChannelsRun : public AppTests::ScriptReportTest {
protected:
    AppTests::UserStoreSandbox store;

    // Every line passes or is the section's; the count of checks as given.
    void expectAllPassed(int64_t count) {
        for (const std::string& line : SelfTest::lines) {
            // rfind with position 0 matches only at the start of the line, so these words inside a
            // message do not count. A line that is neither a result, blank nor a heading is
            // reported as stray output.
            const bool judged = line.rfind("ok    ", 0) == 0 || line.rfind("FAIL  ", 0) == 0;
            EXPECT_TRUE(judged || line.empty() || line.rfind("== ", 0) == 0) << line;
            EXPECT_EQ(line.rfind("FAIL", 0), std::string::npos) << line;
        }
        // The count is compared as well as the lines, since a script that stopped early without a
        // failure would otherwise pass.
        EXPECT_EQ(SelfTest::checks, count);
        EXPECT_EQ(SelfTest::failures, 0);
        EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    }
};

TEST_F(LinksChannelsRun, LinkedLayersAndTheFilterPassWithTheirFiles) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::links133")(driver);
    expectAllPassed(11);
    // 11 checks, the blank line and the heading make 13. This has to hold before the lines are
    // read by index, the highest used below being 12.
    ASSERT_EQ(SelfTest::lines.size(), 13u);
    EXPECT_EQ(SelfTest::lines[1], "== Linked layers and the layer filter (Vintorcraft Picture 1.32)");
    // Each pair is a line's index and its full text. These lines carry measured values, such as
    // tops of 70, 70 and 20 where the two linked layers moved together and the third stayed. The
    // lines not listed were still judged by expectAllPassed.
    const std::vector<std::pair<size_t, std::string>> expected = {
        {3, "ok    moving one linked layer moves the layers linked to it, and no other (tops 70, 70, 20, step Move)"},
        {4, "ok    so does a nudge with the arrow keys (lefts 21, 121, 220)"},
        {5, "ok    Layer > Select Linked Layers picks every layer linked to the active one (picked [\"Red\"])"},
        {6, "ok    a Vintorcraft Picture file and a Photoshop file keep which layers are linked (.vinpic red+blue, "
            "green alone; .psd red+blue, green alone)"},
        {10, "ok    by Name: the layers whose name has the letters (any case) (Blue)"},
        {12, "ok    the switch turns the filter off: every layer shows again, and rows can be dragged again (Title, "
             "Green, Blue, Red, Background)"}};
    for (const auto& [at, line] : expected) EXPECT_EQ(SelfTest::lines[at], line);
    // The two documents and the two window pictures are only looked for here; their contents are
    // not opened. What the saved files keep is judged by the script's own line at index 6.
    for (const char* name : {"links.vinpic", "links.psd", "17d linked.png", "17e layer filter.png"})
        EXPECT_TRUE(std::filesystem::exists(SelfTest::out / name)) << name;
}

TEST_F(LinksChannelsRun, ChannelsPassWithTheirFilesAndPutTheDialogsBack) {
    QtCheckDriver driver;
    SelfTest::areaOf("SelfTest::channels135")(driver);
    // 16 checks make 18 lines with the blank one and the heading, so the last index is 17.
    expectAllPassed(16);
    ASSERT_EQ(SelfTest::lines.size(), 18u);
    EXPECT_EQ(SelfTest::lines[1], "== The Channels panel and alpha channels (Vintorcraft Picture 1.34)");
    const std::vector<std::pair<size_t, std::string>> expected = {
        {3, "ok    loading it gives the selection back ((20, 20, 60 x 40))"},
        {10, "ok    painting black with only Red picked takes the red out and leaves green and blue (FF0050D0)"},
        {12, "ok    the Channels panel lists RGB, Red, Green, Blue and the alpha channel; its eye shows it over the "
             "picture (rows 100,0,1,2,10, overlay true)"},
        {13, "ok    alpha channels are kept by a Vintorcraft Picture file and a Photoshop file (with their names) "
             "(Alpha 1 255/0; Alpha 1 255/0)"},
        {14, "ok    the Save Selection and Load Selection dialogs (a second channel, then the first loaded) (Alpha 1, "
             "Alpha 2)"}};
    for (const auto& [at, line] : expected) EXPECT_EQ(SelfTest::lines[at], line);
    // This flag is shared by the whole program, so it has to be false again once the script is
    // done, or the answer would carry over to dialogs opened by later tests.
    EXPECT_FALSE(ChannelDialogs::answerOK);
    for (const char* name : {"channels.vinpic", "channels.psd", "18b channels.png"})
        EXPECT_TRUE(std::filesystem::exists(SelfTest::out / name)) << name;
}

TEST(LinksChannelsOrder, TheAreasRunInTheirPositions) {
    // The return type is written out because one return gives a pointer and the other nullptr,
    // from which the compiler cannot deduce a single type. Each number is asserted to be found
    // before its entry and area are read.
    const auto at = [](int number) -> const SelfTest::Position* {
        for (const SelfTest::Position& p : SelfTest::fullOrder())
            if (p.number == number) return &p;
        return nullptr;
    };
    ASSERT_NE(at(34), nullptr);
    EXPECT_EQ(at(34)->entry, "SelfTest::links133");
    EXPECT_EQ(at(34)->area, SelfTest::links133);
    ASSERT_NE(at(36), nullptr);
    EXPECT_EQ(at(36)->entry, "SelfTest::channels135");
    EXPECT_EQ(at(36)->area, SelfTest::channels135);
}

} // namespace
} // namespace vintor
