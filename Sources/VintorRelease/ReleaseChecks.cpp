#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace vintor::ReleaseChecks {

namespace {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/tmp";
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

void crashTest(const std::vector<std::string>& args, const std::string& name, const std::string& bundleID,
               const std::string& feedURL, const std::string& version) {
    auto flag = std::find(args.begin(), args.end(), "--crashreport-test");
    if (flag == args.end() || flag + 1 == args.end()) return;
    const std::string folder = *(flag + 1);
    ReleaseFiles::makeFolders(folder);
    ReleaseApp::configure(name, version, bundleID, feedURL, folder, true);
    CrashReports::install(true);

    // A real-looking user path, so a report shows what it says about the user's files.
    const std::string picture = ReleaseFiles::join(homeFolder(), "Pictures/Holiday/Beach day.png");
    const bool bySignal = std::find(args.begin(), args.end(), "--signal") != args.end();
    std::thread([bySignal, picture] {
        if (bySignal) crashBySignal();
        throw std::logic_error("Test crash while reading " + picture);
    }).detach();
    std::this_thread::sleep_for(std::chrono::seconds(30));
    ::_exit(4);
}

} // namespace vintor::ReleaseChecks
