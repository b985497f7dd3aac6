/*
 * Gives the release checks their waiting, work folders, JSON reading and child processes. Waiting
 * never blocks the program for long: wait and runChild both poll in short slices and turn the Qt
 * event loop between polls, so timers, windows and a server in this process go on working. A child
 * started through child or runChild is polled until it ends or its deadline passes. Failures come
 * back as empty values, not as exceptions meant for the caller.
 */
#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"

#include "VintorRelease/ReleaseFiles.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The child gets this process's environment as it is when it starts.
extern char** environ;

namespace vintor::ReleaseChecks {

namespace {

using helperClock = std::chrono::steady_clock;

// Deeper nesting than any report has; the parser recurses per level.
constexpr int helperJsonMaxDepth = 256;

// Turns the event loop for about seconds (timers, posted work and window
// drawing go on); without an application object there is nothing to turn.
void helperTurnLoop(double seconds) {
    const auto span = std::chrono::duration<double>(seconds);
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(span);
        return;
    }
    QEventLoop loop;
    // With loop as the timer's context, the quit cannot reach a loop that is already gone.
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(span), &loop, &QEventLoop::quit);
    loop.exec();
}

helperClock::time_point helperDeadline(double seconds) {
    // Limits far beyond any check are held at a day, so the sum cannot overflow.
    const double held = seconds < 86'400 ? seconds : 86'400;
    return helperClock::now() + std::chrono::duration_cast<helperClock::duration>(std::chrono::duration<double>(held));
}

std::optional<std::string> helperOwnExecutable() {
    std::array<char, 4096> buffer {};
    // readlink writes no terminating zero, so the text is built from the returned length; an error
    // gives -1 and so none.
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::nullopt;
    return std::string(buffer.data(), std::size_t(length));
}

// An exit status as a shell reports it: 128 and the signal for a child a
// signal ended.
int helperStatusOf(int waitStatus) {
    // A child ended by SIGSEGV, signal 11 on Linux, gives 128 + 11 = 139.
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

} // namespace

void wait(double seconds, const std::function<bool()>& condition) {
    // The condition is tested before the time, so one that already holds returns at once, and it
    // is asked at least once even for zero seconds.
    const auto deadline = helperDeadline(seconds);
    while (!condition() && helperClock::now() < deadline) helperTurnLoop(0.02);
}

void fresh(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    ReleaseFiles::makeFolders(folder);
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // Uses the error_code forms throughout: a folder that cannot be opened gives no names, and an
    // error midway ends the list with those found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<nlohmann::json> json(const std::string& text) {
    // Must come before the parse, which is what the depth limit protects.
    if (ReleaseFiles::nestsDeeper(text, helperJsonMaxDepth)) return std::nullopt;
    // The last argument turns exceptions off; broken text comes back as a discarded value instead.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

std::optional<int> child(const std::vector<std::string>& arguments, double seconds) {
    const std::optional<std::string> program = helperOwnExecutable();
    if (!program) return std::nullopt;
    return runChild(*program, arguments, seconds);
}

std::optional<int> runChild(const std::string& program, const std::vector<std::string>& arguments, double seconds) {
    std::vector<std::string> words {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers lead into words, so words must not change from here until the child is
    // started.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
    // If either redirection cannot be set up, nothing is started, but the actions are still
    // destroyed below.
    const bool quiet = posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                       posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0;
    pid_t pid = -1;
    const int spawned = quiet ? posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) : -1;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;

    const auto deadline = helperDeadline(seconds);
    while (true) {
        int status = 0;
        // Asked before the deadline is looked at, so a child that ended during the last slice
        // still gives its status.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return helperStatusOf(status);
        if (ended < 0 && errno != EINTR) return std::nullopt;
        if (helperClock::now() >= deadline) break;
        helperTurnLoop(0.05);
    }
    ::kill(pid, SIGTERM);
    // Nobody waits for it to end, but it is reaped when it does.
    std::thread([pid] {
        int status = 0;
        // Tries again only when a signal interrupted the wait; any other error ends the thread.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return std::nullopt;
}

} // namespace vintor::ReleaseChecks
