// The crash road's self-check run against this test program: its crash-test
// children are this program started again (its main becomes the child), the
// receiver is a local test server, and the question is answered by script.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vintor {

namespace {

struct Line {
    bool passed;
    std::string text;
};

} // namespace

TEST(CrashChecks, EveryLinePassesOnTheRoadAsBuilt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    // The children report the version their main gives them.
    ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://127.0.0.1/feed.json",
                          folder + "/release data", true);
    std::vector<Line> lines;
    std::vector<std::string> shots;
    ReleaseChecks::crashes([&lines](bool passed, const std::string& text) { lines.push_back({passed, text}); },
                           [&shots](QWidget* window, const std::string& name) {
                               if (window && window->isVisible()) shots.push_back(name);
                           },
                           folder);
    ReleaseApp::configure("", "", "", "", "/tmp", false);

    ASSERT_EQ(lines.size(), 12u);
    for (const Line& line : lines) EXPECT_TRUE(line.passed) << line.text;
    EXPECT_EQ(shots, (std::vector<std::string>{"release crash question", "release crash what is sent"}));
    // The check takes back what it set.
    EXPECT_FALSE(ReleaseDialog::testAnswer);
    EXPECT_FALSE(ReleaseApp::testEnv("VINTOR_TEST_CRASH_URL"));
    // Every report was sent or deleted, the copies it made included.
    const std::filesystem::path reports = folder + "/release-crashes/child/Crash reports";
    ASSERT_TRUE(std::filesystem::is_directory(reports));
    EXPECT_TRUE(std::filesystem::is_empty(reports));
}

} // namespace vintor
