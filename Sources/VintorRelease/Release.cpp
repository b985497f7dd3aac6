#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {

namespace ReleaseApp {

namespace {

std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

struct State {
    std::string name, version, bundleID, feedURL;
    std::string dataFolder = temporaryFolder();
    std::string errorLog = ReleaseFiles::join(temporaryFolder(), "errors.log");
    bool testMode = false;
};

State& state() {
    static State s;
    return s;
}

std::mutex overridesLock;
std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> values;
    return values;
}

// Serialises the writers of errors.log; a writer waits at most a second, so
// a crash path can never hang on it.
std::timed_mutex logLock;

std::string localStamp() {
    std::time_t now = std::time(nullptr);
    std::tm t {};
    localtime_r(&now, &t);
    using ReleaseFiles::digits;
    return digits(t.tm_year + 1900, 4) + "-" + digits(t.tm_mon + 1, 2) + "-" + digits(t.tm_mday, 2) + " " +
           digits(t.tm_hour, 2) + ":" + digits(t.tm_min, 2) + ":" + digits(t.tm_sec, 2);
}

// Keeps the last logKeepBytes, starting after the first line feed in them.
void cutBack(const std::string& path, int fd, std::int64_t size) {
    std::string tail(std::size_t(logKeepBytes), '\0');
    std::size_t done = 0;
    while (done < tail.size()) {
        ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done, off_t(size - logKeepBytes + std::int64_t(done)));
        if (n <= 0) return;
        done += std::size_t(n);
    }
    auto lineFeed = tail.find('\n');
    if (lineFeed != std::string::npos) tail.erase(0, lineFeed + 1);
    ReleaseFiles::writeAtomically(path, tail);
}

} // namespace

void configure(const std::string& name, const std::string& version, const std::string& bundleID,
               const std::string& feedURL, const std::string& dataFolder, bool testMode) {
    State& s = state();
    s.name = name;
    s.version = version;
    s.bundleID = bundleID;
    s.feedURL = feedURL;
    s.dataFolder = dataFolder;
    s.errorLog = ReleaseFiles::join(dataFolder, "errors.log");
    s.testMode = testMode;
    if (auto v = testEnv("VINTOR_TEST_VERSION"); v && !v->empty()) s.version = *v;
}

const std::string& name() { return state().name; }
const std::string& version() { return state().version; }
const std::string& bundleID() { return state().bundleID; }
const std::string& feedURL() { return state().feedURL; }
const std::string& dataFolder() { return state().dataFolder; }
const std::string& errorLog() { return state().errorLog; }
bool testMode() { return state().testMode; }

const std::string& crashURL() {
    static const std::string url = "https://vintorcraft.com/api/crash-report";
    return url;
}

const std::string& contentNoun() {
    static const std::string noun = "pictures";
    return noun;
}

bool fromStore() { return testEnv("VINTOR_TEST_STORE") == std::optional<std::string>("1"); }

std::optional<std::string> testEnv(const std::string& variable) {
    if (!testMode()) return std::nullopt;
    std::lock_guard lock(overridesLock);
    if (auto it = overrides().find(variable); it != overrides().end()) return it->second;
    if (const char* value = std::getenv(variable.c_str())) return std::string(value);
    return std::nullopt;
}

void setTest(const std::string& variable, std::optional<std::string> value) {
    std::lock_guard lock(overridesLock);
    if (value) overrides()[variable] = std::move(*value);
    else overrides().erase(variable);
}

void clearTests() {
    std::lock_guard lock(overridesLock);
    overrides().clear();
}

void log(const std::string& text) {
    std::string entry = localStamp() + "\n" + text + "\n\n";
    std::unique_lock lock(logLock, std::chrono::seconds(1));
    if (!lock.owns_lock()) return;
    const std::string& path = errorLog();
    auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) ReleaseFiles::makeFolders(path.substr(0, slash));
    // No following a link planted in place of the log, and no waiting on a
    // pipe planted there: only a regular file is written.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReleaseFiles::writeAll(fd, entry) && ::fstat(fd, &st) == 0 &&
        st.st_size > logMaxBytes)
        cutBack(path, fd, st.st_size);
    ::close(fd);
}

} // namespace ReleaseApp

namespace Updates {

std::string saveNote;
} // namespace Updates

} // namespace vintor
