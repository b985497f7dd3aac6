// The update self-check run as the self-check mode runs it: every line of a
// whole road passes, the one window picture is taken, and afterwards nothing
// of the run is left (overrides, callbacks, answers, settings file, folder).

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/UpdateInstall.hpp"
#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace vintor {

namespace {

void updateChecksOwnClose(std::function<void(bool)> done) { done(true); }

struct UpdateChecksLine {
    bool passed;
    std::string text;
};

class UpdateChecks : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vintor-update-checks-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        Updates::closeApp = updateChecksOwnClose;
    }
    void TearDown() override {
        Updates::closeApp = nullptr;
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void run(const std::string& feedURL) {
        ReleaseApp::configure("Vintorcraft Picture", "1.51", "com.vintorcraft.picture", feedURL,
                              (dir / "release data").string(), true);
        ReleaseChecks::updates([this](bool passed, const std::string& text) { lines.push_back({passed, text}); },
                               [this](QWidget* window, const std::string& name) {
                                   if (window) shots.push_back(name);
                               },
                               dir.string());
    }
    // What a run must leave behind, whatever it found.
    void expectNothingLeft() {
        EXPECT_FALSE(fs::exists(dir / "release-updates.noindex"));
        for (const char* variable : {"VINTOR_TEST_FEED", "VINTOR_TEST_DOWNLOADS", "VINTOR_TEST_BUNDLE_ID",
                                     "VINTOR_TEST_SIGNER", "VINTOR_TEST_STORE"})
            EXPECT_FALSE(ReleaseApp::testEnv(variable)) << variable;
        using Close = void (*)(std::function<void(bool)>);
        const Close* close = Updates::closeApp.target<Close>();
        EXPECT_TRUE(close && *close == updateChecksOwnClose);
        EXPECT_FALSE(ReleaseDialog::testAnswer);
        EXPECT_EQ(ReleaseSettings::file(), ReleaseFiles::join((dir / "release data").string(), "release.json"));
    }

    fs::path dir;
    std::vector<UpdateChecksLine> lines;
    std::vector<std::string> shots;
};

} // namespace

TEST_F(UpdateChecks, TheWholeRoadPassesAndLeavesNothingBehind) {
    run("https://vintorcraft.com/updates/vintorcraft-picture-linux.json");
    ASSERT_EQ(lines.size(), 18u);
    for (const UpdateChecksLine& line : lines) EXPECT_TRUE(line.passed) << line.text;
    // 1.51 is followed by 2.99.
    EXPECT_EQ(lines[2].text.rfind("updates: 2.99 is newer than this version", 0), 0u) << lines[2].text;
    EXPECT_EQ(shots, std::vector<std::string>{"release update available"});
    expectNothingLeft();
}

TEST_F(UpdateChecks, AFeedAddressThatIsNoURLIsServedAsFeedJson) {
    run("not an address");
    ASSERT_EQ(lines.size(), 18u);
    // The address in use is not the maker's, so only the first line fails.
    EXPECT_FALSE(lines[0].passed);
    EXPECT_NE(lines[0].text.find("/feed.json)"), std::string::npos) << lines[0].text;
    EXPECT_TRUE(lines[1].passed) << lines[1].text;
    expectNothingLeft();
}

} // namespace vintor
