/*
 * Settles where release data lives, hands that and the product's identity to the release module,
 * and remembers the terminate handler it installs. configure must run first, after bundleVersion
 * is set, since it passes the version on. keepCrashHandler can then compare the current handler
 * with the remembered one and put it back.
 */
#include "VintorPicture/Shared/App/PictureRelease.hpp"

#include "VintorRelease/Release.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace vintor::PictureRelease {

std::string bundleVersion;
std::terminate_handler handlerAtStart = nullptr;
std::terminate_handler crashHandler = nullptr;
bool restoredAtLaunch = false;

namespace {

std::string configuredFolder;

std::string join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Tries an absolute XDG_DATA_HOME, then HOME, then the user's passwd entry, and last /tmp, so
// there is a folder even without an environment.
std::string ordinaryDataFolder() {
    // A relative XDG_DATA_HOME is invalid and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return join(data, productName);
    std::string home;
    if (const char* value = std::getenv("HOME"); value && *value) home = value;
    else if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) home = entry->pw_dir;
    else home = "/tmp";
    return join(join(home, ".local/share"), productName);
}

} // namespace

// With "--shot out" started in /home/me, the folder becomes "/home/me/out/release data". A bare
// "--shot" turns test mode on but keeps the ordinary folder. The handlers are read after install,
// or they would record the one before it.
void configure(const std::vector<std::string>& args) {
    std::string folder = ordinaryDataFolder();
    auto shot = std::find(args.begin(), args.end(), "--shot");
    bool testMode = shot != args.end();
    // Absolute, as the self-check's own folder is: a crash-test child or a
    // later change of folder must find the same reports.
    if (testMode && shot + 1 != args.end()) {
        std::error_code ec;
        const std::filesystem::path given = std::filesystem::absolute(*(shot + 1), ec);
        folder = join(ec ? *(shot + 1) : given.string(), "release data");
    }
    configuredFolder = folder;
    ReleaseApp::configure(productName, bundleVersion, bundleIdentifier, feedAddress, folder, testMode);
    Updates::saveNote = saveNote;
    CrashReports::install(false);
    handlerAtStart = std::get_terminate();
    crashHandler = std::get_terminate();
}

// Does nothing before configure, while both handlers are null. restoredAtLaunch stays true once a
// handler had to be put back.
void keepCrashHandler() {
    if (!crashHandler || !handlerAtStart) return;
    if (std::get_terminate() == handlerAtStart) return;
    std::set_terminate(crashHandler);
    handlerAtStart = std::get_terminate();
    restoredAtLaunch = true;
}

// Stack lines are joined by line breaks with none after the last; an empty stack leaves just the
// heading line.
std::string exceptionEntry(const std::string& name, const std::string& reason, const std::vector<std::string>& stack) {
    std::string entry = "Caught on the window's thread: " + name + ": " + reason + "\n";
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (i > 0) entry += '\n';
        entry += stack[i];
    }
    return entry;
}

std::string dataFolder() { return configuredFolder.empty() ? ordinaryDataFolder() : configuredFolder; }

std::string supportFolder() { return ordinaryDataFolder(); }

} // namespace vintor::PictureRelease
