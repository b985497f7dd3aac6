/*
 * Holds the identity, paths and test mode that configure sets, appends entries to the error log,
 * and works out whether a package manager owns the running program. The getters hand out
 * references into one static State that has no lock, so configure has to finish before other
 * threads read it. testEnv gates the overrides on the test mode kept there. fromStore asks the
 * override first, then looks for sandbox marks, and reads dpkg's lists last because that costs the
 * most. The log goes through ReleaseFiles under a lock of its own.
 */
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {

namespace ReleaseApp {

namespace {

// A TMPDIR that is unset, empty or relative gives "/tmp", so the default log path never depends on
// the working directory.
std::string temporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

// The defaults let log work before configure has run: entries then go to the temporary folder.
struct State {
    std::string name, version, bundleID, feedURL;
    std::string dataFolder = temporaryFolder();
    std::string errorLog = ReleaseFiles::join(temporaryFolder(), "errors.log");
    bool testMode = false;
};

// A function-local static is built on first use, so static initialisers elsewhere may call this in
// any order. Only the construction is thread-safe, not later writes to the fields.
State& state() {
    static State s;
    return s;
}

// Guards the override map. testEnv copies a value out while holding it, so a later setTest cannot
// change what a caller already has.
std::mutex overridesLock;
std::map<std::string, std::string>& overrides() {
    static std::map<std::string, std::string> values;
    return values;
}

// Serialises the writers of errors.log; a writer waits at most a second, so
// a crash path can never hang on it.
std::timed_mutex logLock;

// localtime_r fills the caller's struct, so threads share no buffer. tm_year counts from 1900 and
// tm_mon from 0: 125 and 0 come out as "2025-01".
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
    // The caller has checked that size is above logMaxBytes, so the read offset is positive: a
    // size of 1,000,200 reads from byte 500,200 to the end.
    std::string tail(std::size_t(logKeepBytes), '\0');
    std::size_t done = 0;
    while (done < tail.size()) {
        ssize_t n = ::pread(fd, tail.data() + done, tail.size() - done, off_t(size - logKeepBytes + std::int64_t(done)));
        // Giving up here comes before the write, so a failed or early-ending read leaves the log
        // as it was, merely uncut.
        if (n <= 0) return;
        done += std::size_t(n);
    }
    // The cut usually falls inside a line, so the broken first piece is dropped. A tail without a
    // line feed is kept entire.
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
    // The log path is stored, not derived on demand, so it has to be set together with dataFolder.
    s.errorLog = ReleaseFiles::join(dataFolder, "errors.log");
    s.testMode = testMode;
    // This comes after testMode is assigned because testEnv reads it; any earlier and the override
    // would be judged by the previous mode.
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

namespace storecopy {

namespace fs = std::filesystem;

// The bounds of reading dpkg's lists: a few thousand packages list some tens
// of megabytes in all.
constexpr std::size_t maxLists = 50'000;
constexpr std::int64_t maxListBytes = 32 * 1024 * 1024;
constexpr std::int64_t maxAllListBytes = 512 * 1024 * 1024;

// Compares whole path components, not characters: "/snap/app" holds "/snap/app/bin/x" but not
// "/snap/apple/x". A folder also counts as under itself.
bool under(const fs::path& folder, const fs::path& path) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing slash
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

// With /bin, /sbin and /lib* merged into /usr, a package may name the
// program by either path.
std::vector<std::string> namesOf(const std::string& executable) {
    // Normalising is purely textual and touches no disk. "/usr/bin/tool" also yields "/bin/tool",
    // "/lib/tool" also yields "/usr/lib/tool", and "/opt/tool" yields only itself. "lib" is
    // matched without a slash so that "lib64" is covered too.
    std::string path = fs::path(executable).lexically_normal().string();
    std::vector<std::string> names{path};
    auto merged = [](std::string_view rest) {
        return rest.starts_with("bin/") || rest.starts_with("sbin/") || rest.starts_with("lib");
    };
    std::string_view view(path);
    if (view.starts_with("/usr/") && merged(view.substr(5))) names.push_back(std::string(view.substr(4)));
    else if (view.starts_with("/") && merged(view.substr(1))) names.push_back("/usr" + path);
    return names;
}

// A hit counts only if it fills a line: searching for "/usr/bin/tool" passes over
// "/usr/bin/tool-helper" and goes on from the next character. The last line needs no line feed.
bool holdsLine(const std::string& text, const std::string& line) {
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        bool starts = at == 0 || text[at - 1] == '\n';
        std::size_t after = at + line.size();
        if (starts && (after == text.size() || text[after] == '\n')) return true;
    }
    return false;
}

std::string runningProgram() {
    char path[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating zero, so the length comes from n. A result that fills the
    // buffer may have been cut short and is treated as a failure, which callers see as an empty
    // string.
    return n > 0 && std::size_t(n) < sizeof path ? std::string(path, std::size_t(n)) : std::string();
}

} // namespace storecopy

bool sandboxed(const std::string& root, const std::string& executable, const std::optional<std::string>& snap) {
    namespace fs = storecopy::fs;
    struct stat st {};
    // lstat does not follow links, so the mark counts whatever kind of entry it is.
    if (::lstat((fs::path(root) / ".flatpak-info").c_str(), &st) == 0) return true;
    if (!snap || snap->empty() || (*snap)[0] != '/' || executable.empty()) return false;
    std::error_code ec;
    // fromStore passes a program path the kernel has already resolved, so links in the snap folder
    // are resolved too before the two are compared. If that fails, the textual form has to do.
    fs::path folder = fs::weakly_canonical(*snap, ec);
    if (ec) folder = fs::path(*snap).lexically_normal();
    // The root folder would hold every program, so it proves nothing.
    if (folder == folder.root_path()) return false;
    return storecopy::under(folder, fs::path(executable).lexically_normal());
}

bool listedByDpkg(const std::string& root, const std::string& executable) {
    namespace fs = storecopy::fs;
    if (executable.empty() || executable[0] != '/') return false;
    const std::vector<std::string> names = storecopy::namesOf(executable);
    std::error_code ec;
    std::size_t lists = 0;
    std::int64_t read = 0;
    // The error_code forms keep iteration from throwing. A system without this folder sets ec at
    // once, the loop is skipped and the answer is no.
    for (fs::directory_iterator it(fs::path(root) / "var/lib/dpkg/info", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& list = it->path();
        if (list.extension() != ".list") continue;
        if (++lists > storecopy::maxLists) return false;
        std::optional<std::string> text = ReleaseFiles::read(list.string(), storecopy::maxListBytes);
        if (!text) continue;
        // The total is checked before the search, so the list that passes the bound is not
        // searched.
        read += std::int64_t(text->size());
        if (read > storecopy::maxAllListBytes) return false;
        for (const std::string& name : names)
            if (storecopy::holdsLine(*text, name)) return true;
    }
    return false;
}

bool fromStore() {
    // Stays outside the static below so that tests can switch the answer at any time, while the
    // real lookup keeps its first result for the life of the process.
    if (testEnv("VINTOR_TEST_STORE") == std::optional<std::string>("1")) return true;
    static const bool packaged = [] {
        const std::string program = storecopy::runningProgram();
        if (program.empty()) return false;
        const char* snap = std::getenv("SNAP");
        if (sandboxed("/", program, snap ? std::optional<std::string>(snap) : std::nullopt)) return true;
        // dpkg installs its files as root: a program anyone else owns is no
        // package's, and the lists need not be read.
        struct stat st {};
        if (::stat(program.c_str(), &st) != 0 || st.st_uid != 0) return false;
        return listedByDpkg("/", program);
    }();
    return packaged;
}

std::optional<std::string> testEnv(const std::string& variable) {
    if (!testMode()) return std::nullopt;
    std::lock_guard lock(overridesLock);
    // An override wins over the real environment, even when its value is empty.
    if (auto it = overrides().find(variable); it != overrides().end()) return it->second;
    if (const char* value = std::getenv(variable.c_str())) return std::string(value);
    return std::nullopt;
}

// Passing no value removes the override, after which testEnv sees the real environment variable
// again.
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
    // Past the wait the entry is dropped; the caller is not told.
    if (!lock.owns_lock()) return;
    const std::string& path = errorLog();
    auto slash = path.rfind('/');
    // A slash at position 0 means the log sits directly in the root, where there is no folder to
    // make.
    if (slash != std::string::npos && slash > 0) ReleaseFiles::makeFolders(path.substr(0, slash));
    // No following a link planted in place of the log, and no waiting on a
    // pipe planted there: only a regular file is written.
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) return;
    struct stat st {};
    // The type is checked before anything is written. The second fstat measures the file with the
    // new entry in it: 999,990 bytes plus an entry of 60 passes the limit and triggers the cut.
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
