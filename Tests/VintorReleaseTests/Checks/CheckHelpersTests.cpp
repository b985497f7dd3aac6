// The release self-checks' helpers: waiting with the event loop turning, a
// folder made afresh, JSON objects from text and child processes.

#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/types.h>

namespace vintor {

namespace fs = std::filesystem;

TEST(CheckHelpers, WaitLooksBeforeTurningTheLoop) {
    // A condition that holds, or a limit of 0, is looked at once and no
    // queued work runs meanwhile.
    for (const bool holds : {true, false}) {
        bool timerRan = false;
        QTimer::singleShot(0, [&] { timerRan = true; });
        int looks = 0;
        ReleaseChecks::wait(holds ? 30 : 0, [&] {
            ++looks;
            return holds;
        });
        EXPECT_EQ(looks, 1) << holds;
        EXPECT_FALSE(timerRan) << holds;
        ReleaseChecks::wait(5, [&] { return timerRan; });
        EXPECT_TRUE(timerRan);
    }
}

TEST(CheckHelpers, WaitTurnsTheLoopUntilTheConditionHolds) {
    bool done = false;
    int timersRun = 0;
    QTimer::singleShot(0, [&] { ++timersRun; });
    QTimer::singleShot(60, [&] {
        ++timersRun;
        done = true;
    });
    int looks = 0;
    ReleaseChecks::wait(30, [&] {
        ++looks;
        return done;
    });
    EXPECT_TRUE(done);
    EXPECT_EQ(timersRun, 2);
    EXPECT_GT(looks, 1);

    // A condition that never holds ends with the limit, the loop turned meanwhile.
    bool later = false;
    QTimer::singleShot(0, [&] { later = true; });
    ReleaseChecks::wait(0.1, [] { return false; });
    EXPECT_TRUE(later);
}

TEST(CheckHelpers, FreshEmptiesOrMakesTheFolder) {
    QTemporaryDir dir;
    const fs::path kept = fs::path(dir.path().toStdString()) / "work";
    fs::create_directories(kept / "inner");
    std::ofstream(kept / "inner" / "a.json") << "{}";
    ReleaseChecks::fresh(kept.string());
    EXPECT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(fs::is_empty(kept));

    const fs::path made = fs::path(dir.path().toStdString()) / "new" / "nested";
    ReleaseChecks::fresh(made.string());
    EXPECT_TRUE(fs::is_directory(made));
}

TEST(CheckHelpers, JsonGivesOnlyObjects) {
    struct Case {
        std::string text;
        bool object;
        std::size_t size;
    };
    const Case cases[] = {
        {"{}", true, 0},
        {R"({"a": 1, "b": [true]})", true, 2},
        {"", false, 0},
        {"[1, 2]", false, 0},
        {"\"text\"", false, 0},
        {"42", false, 0},
        {"null", false, 0},
        {"{\"a\": ", false, 0},
        {"{} {}", false, 0},
        {std::string(100'000, '[') + std::string(100'000, ']'), false, 0},
        {"{\"a\":" + std::string(300, '[') + std::string(300, ']') + "}", false, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = ReleaseChecks::json(c.text);
        ASSERT_EQ(parsed.has_value(), c.object) << c.text.substr(0, 40);
        if (parsed) {
            EXPECT_EQ(parsed->size(), c.size) << c.text;
        }
    }
}

TEST(CheckHelpers, ChildGivesTheExitStatus) {
    ::setenv("VINTOR_HELPER_STATUS", "9", 1);
    struct Case {
        std::string script;
        std::optional<int> status;
    };
    const Case cases[] = {
        {"exit 70", 70},
        {"exit $VINTOR_HELPER_STATUS", 9},  // the parent's environment
        {"kill -SEGV $$", 128 + SIGSEGV},
        // Output and errors go to the null device.
        {R"sh([ "$(readlink /proc/$$/fd/1)" = /dev/null ] && [ "$(readlink /proc/$$/fd/2)" = /dev/null ] && exit 3
             exit 4)sh",
         3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReleaseChecks::runChild("/bin/sh", {"-c", c.script}, 30), c.status) << c.script;
    }
    ::unsetenv("VINTOR_HELPER_STATUS");
    EXPECT_EQ(ReleaseChecks::runChild("/nonexistent/program", {}, 30), std::nullopt);
}

// Run only as a child of the test below: this test program is the child's own executable.
TEST(CheckHelpersChild, DISABLED_EndsWithStatus70) { std::_Exit(70); }

TEST(CheckHelpers, ChildRunsThisProgramAgain) {
    EXPECT_EQ(ReleaseChecks::child({"--gtest_filter=CheckHelpersChild.DISABLED_EndsWithStatus70",
                                    "--gtest_also_run_disabled_tests"},
                                   60),
              70);
}

TEST(CheckHelpers, ChildPastItsLimitIsEndedAndGivesNone) {
    EXPECT_EQ(ReleaseChecks::runChild("/bin/sleep", {"30"}, 0), std::nullopt);

    // The child is asked to end and then reaped: its process id goes.
    QTemporaryDir dir;
    const std::string pidFile = dir.path().toStdString() + "/pid";
    EXPECT_EQ(ReleaseChecks::runChild("/bin/sh", {"-c", "echo $$ > '" + pidFile + "'; exec sleep 30"}, 2),
              std::nullopt);
    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    ReleaseChecks::wait(10, [pid] { return ::kill(pid, 0) != 0; });
    EXPECT_NE(::kill(pid, 0), 0);
}

} // namespace vintor
