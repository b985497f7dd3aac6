// The self-check mode's own costs. No other program does this work, so there is no peer:
// the targets are absolute.
//   selfcheck_check  one judged check with 2,000 lines already in the report, which is
//                    rewritten whole after every line (target under 1 ms)
//   selfcheck_spin   one idle slice of a wait: an event loop turned for 0.02 s, reported as
//                    its time (target within 2 ms of 0.02 s)
//   selfcheck_run    the editor run with --shot on a fresh folder, as make selfcheck runs it,
//                    reported as the "Took" figure of its report, with the number of
//                    positions of the run order whose check area is present (areas)

#include "VintorPicture/Shared/SelfTestShared/SelfTestReport.hpp"

#include "BenchApp.hpp"

#include <benchmark/benchmark.h>

#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/SelfTest/SelfTestInput.hpp"

#include <QEventLoop>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path selfCheckFolder = "/tmp/vintor-bench-selfcheck";

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void selfCheckCheck(benchmark::State& state) {
    constexpr size_t reportLines = 2000;
    fs::create_directories(selfCheckFolder);
    SelfTest::out = selfCheckFolder;
    SelfTest::lines.clear();
    SelfTest::lines.reserve(reportLines + 1);
    SelfTest::lines.push_back("Vintorcraft Picture 1.0 self-test, 2025-01-02 03:04:05 +0000");
    SelfTest::lines.push_back("Linux Debian GNU/Linux 12, 8 cores, 32 GB");
    // Lines of the length and mix a real report has.
    for (size_t i = SelfTest::lines.size(); i < reportLines; ++i) {
        if (i % 40 == 0)
            SelfTest::lines.push_back("== area " + std::to_string(i / 40));
        else if (i % 7 == 0)
            SelfTest::lines.push_back("      the stroke covers " + std::to_string(i * 37 % 1000) + " pixels of the layer");
        else
            SelfTest::lines.push_back("ok    check " + std::to_string(i) + " keeps the layer's pixels where the tool left them");
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        SelfTest::check(true, "");
        state.SetIterationTime(secondsBetween(start, Clock::now()));
        SelfTest::lines.pop_back();
        --SelfTest::checks;
    }
    SelfTest::lines.clear();
    SelfTest::checks = SelfTest::failures = 0;
    std::error_code ignored;
    fs::remove(selfCheckFolder / "report.txt", ignored);
}

// One slice of the harness's own wait: a condition that never holds, for one slice.
void selfCheckSpin(benchmark::State& state) {
    bench::application();
    constexpr double slice = 0.02;
    double worst = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        SelfTest::wait(slice, [] { return false; });
        const double took = secondsBetween(start, Clock::now());
        state.SetIterationTime(took);
        worst = std::max(worst, std::abs(took - slice));
    }
    state.counters["worst_off_ms"] = worst * 1e3;
}

constexpr int noReport = -2, stopped = -1;

// Runs the editor with --shot into folder, with its own home and XDG folders under it, as
// make selfcheck does; gives its exit status, noReport when it wrote no report in time, or
// stopped when it could not start, was killed or outlived its watchdog.
int runSelfCheck(const fs::path& folder) {
    const fs::path report = folder / "report", scratch = folder / "scratch";
    fs::create_directories(report);
    for (const char* sub : {"home", "config", "data", "cache", "state", "runtime"}) {
        fs::create_directories(scratch / sub);
        fs::permissions(scratch / sub, fs::perms::owner_all);
    }
    const pid_t pid = fork();
    if (pid < 0) return stopped;
    if (pid == 0) {
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "LANGUAGE", "QT_STYLE_OVERRIDE", "QT_SCREEN_SCALE_FACTORS",
                                 "QT_ENABLE_HIGHDPI_SCALING", "QT_FONT_DPI", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            unsetenv(name);
        setenv("HOME", (scratch / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (scratch / "cache").c_str(), 1);
        setenv("XDG_STATE_HOME", (scratch / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        setenv("TZ", "UTC", 1);
        setenv("QT_QPA_PLATFORMTHEME", "", 1);
        setenv("QT_SCALE_FACTOR", "2", 1);
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" VINTOR_SELFCHECK_SCREEN, 1);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, 1);
            dup2(quiet, 2);
        }
        execl(VINTOR_APP_PATH, VINTOR_APP_PATH, "--shot", report.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The first section is written within moments of the start: a run with no report after
    // 30 s has no harness to time. Otherwise its own watchdog ends it after 20 minutes, and
    // this limit only backs that up.
    const auto start = Clock::now();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return stopped;
        const double waited = secondsBetween(start, Clock::now());
        const bool silent = waited > 30 && !fs::exists(report / "report.txt");
        if (silent || waited > 1320) {
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return silent ? noReport : stopped;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : stopped;
}

// The seconds of the report's "Took <s> s." line, or a negative number when it has none.
double tookSeconds(const fs::path& report) {
    std::ifstream file(report);
    std::string line;
    double took = -1;
    while (std::getline(file, line)) {
        constexpr std::string_view prefix = "Took ";
        if (line.rfind(prefix, 0) != 0) continue;
        const char* first = line.data() + prefix.size();
        double seconds = 0;
        if (std::from_chars(first, line.data() + line.size(), seconds).ec == std::errc()) took = seconds;
    }
    return took;
}

void selfCheckRun(benchmark::State& state) {
    const auto& order = SelfTest::fullOrder();
    const auto present = std::count_if(order.begin(), order.end(), [](const SelfTest::Position& position) {
        return position.area != nullptr;
    });
    state.counters["areas"] = double(present);
    state.counters["positions"] = double(order.size());
    for (auto _ : state) {
        std::error_code ignored;
        const fs::path folder = selfCheckFolder / ("run-" + std::to_string(getpid()));
        fs::remove_all(folder, ignored);
        const int status = runSelfCheck(folder);
        const double took = tookSeconds(folder / "report" / "report.txt");
        fs::remove_all(folder, ignored);
        if (status == noReport) {
            state.SkipWithError("the self-check run wrote no report");
            return;
        }
        if (status != 0 && status != 1) {
            const std::string why = status == stopped ? "the self-check run was stopped or killed"
                                                      : "the self-check run ended with status " + std::to_string(status);
            state.SkipWithError(why.c_str());
            return;
        }
        if (took < 0) {
            state.SkipWithError("the self-check report has no Took line");
            return;
        }
        state.SetIterationTime(took);
        state.counters["failed"] = status;
    }
}

BENCHMARK(selfCheckCheck)->Name("selfcheck_check")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);
BENCHMARK(selfCheckSpin)->Name("selfcheck_spin")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(50);
BENCHMARK(selfCheckRun)->Name("selfcheck_run")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
