#include "VintorRelease/Checks/ReleaseChecks.hpp"

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unistd.h>

namespace vintor::ReleaseChecks {

namespace {

std::string crashChildHome() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
}

// Larger than any user-dirs.dirs; a bigger file is not one.
constexpr std::int64_t crashChildUserDirsMaxBytes = 64 * 1024;

// The value of a user-dirs.dirs line: a quoted "$HOME/..." or absolute path,
// backslash escapes undone; none for anything else, or for the home itself
// (which the desktop means as "no such folder").
std::optional<std::string> crashChildUserDir(std::string_view value, const std::string& home) {
    if (value.size() < 2 || value.front() != '"') return std::nullopt;
    std::string path;
    bool closed = false;
    for (std::size_t i = 1; i < value.size(); ++i) {
        char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            path += value[++i];
        } else if (c == '"') {
            closed = true;
            break;
        } else {
            path += c;
        }
    }
    if (!closed) return std::nullopt;
    if (path.starts_with("$HOME")) {
        std::string rest = path.substr(5);
        if (!rest.empty() && rest.front() != '/') return std::nullopt;
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        if (rest.empty()) return std::nullopt;
        return ReleaseFiles::join(home, rest);
    }
    if (!path.starts_with("/") || path.find_first_not_of('/') == std::string::npos) return std::nullopt;
    return path;
}

[[noreturn]] void crashBySignal() {
    // A write through a null-based pointer; the volatile address keeps the
    // compiler from proving anything about it.
    volatile std::uintptr_t address = 16;
    *reinterpret_cast<volatile std::uint64_t*>(address) = 42;
    ::raise(SIGSEGV);
    ::_exit(5);
}

} // namespace

std::string picturesFolder() {
    const std::string home = crashChildHome();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    const std::string configHome = config && *config == '/' ? config : ReleaseFiles::join(home, ".config");
    if (auto text = ReleaseFiles::read(ReleaseFiles::join(configHome, "user-dirs.dirs"), crashChildUserDirsMaxBytes)) {
        std::optional<std::string> found;
        std::string_view rest = *text;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
            constexpr std::string_view key = "XDG_PICTURES_DIR=";
            // The last line that names it counts, as the shell reading the file would have it.
            if (line.starts_with(key)) found = crashChildUserDir(line.substr(key.size()), home);
        }
        if (found) return *found;
    }
    return ReleaseFiles::join(home, "Pictures");
}

void crashTest(const std::vector<std::string>& args, const std::string& name, const std::string& bundleID,
               const std::string& feedURL, const std::string& version) {
    auto flag = std::find(args.begin(), args.end(), "--crashreport-test");
    if (flag == args.end() || flag + 1 == args.end()) return;
    const std::string folder = *(flag + 1);
    ReleaseFiles::makeFolders(folder);
    ReleaseApp::configure(name, version, bundleID, feedURL, folder, true);
    CrashReports::install(true);

    // A real-looking user path, so a report shows what it says about the user's files.
    const std::string picture = ReleaseFiles::join(picturesFolder(), "Holiday/Beach day.png");
    const bool bySignal = std::find(args.begin(), args.end(), "--signal") != args.end();
    std::thread([bySignal, picture] {
        if (bySignal) crashBySignal();
        throw std::logic_error("Test crash while reading " + picture);
    }).detach();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    ::_exit(4);
}

} // namespace vintor::ReleaseChecks
