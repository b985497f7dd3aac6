#include "VintorRelease/Release.hpp"
#include "VintorBase/UTF8.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/Transfer.hpp"
#include "VintorRelease/UpdateError.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {

namespace {

// Reports are near 128 KiB at most; anything far bigger is not one of ours.
constexpr std::int64_t crashSendMaxReportBytes = 1 << 20;
constexpr long crashSendRequestSeconds = 15;

std::mutex crashSendErrorLock;
std::optional<std::string> crashSendLastError;

void crashSendSetError(std::optional<std::string> why) {
    const std::lock_guard hold(crashSendErrorLock);
    crashSendLastError = std::move(why);
}

bool crashSendEndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string_view crashSendFileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The report as it is shown and sent: the file's bytes, when they are UTF-8.
std::optional<std::string> crashSendRead(const std::string& path) {
    auto bytes = ReleaseFiles::read(path, crashSendMaxReportBytes);
    if (!bytes || validUTF8(*bytes) != *bytes) return std::nullopt;
    return bytes;
}

// A report there that cannot be read as text (damaged, not UTF-8, too
// large) can never be shown, so it is never asked about or sent: it is
// deleted, and the log says so. True when it was such a report.
bool crashSendDropUnreadable(const std::string& path) {
    if (crashSendRead(path)) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;
    if (::unlink(path.c_str()) == 0)
        ReleaseApp::log("A crash report that could not be read was deleted unsent: " +
                        std::string(crashSendFileName(path)));
    return true;
}

void crashSendCurlInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The answer's body is not read.
size_t crashSendDiscard(char*, size_t size, size_t count, void*) { return size * count; }

struct CrashSendClock {
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
};

// libcurl calls this at least once a second, also while nothing arrives.
int crashSendTick(void* me, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& clock = *static_cast<CrashSendClock*>(me);
    if (std::chrono::steady_clock::now() < clock.deadline) return 0;
    clock.timedOut = true;
    return 1;
}

} // namespace

namespace CrashReports {

Pending pending() {
    finishSignalNotes();
    const std::string crashFolder = folder();
    DIR* dir = ::opendir(crashFolder.c_str());
    if (!dir) return {};
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // ".json" alone is a hidden name without an extension.
        if (name.size() <= 5 || name[0] == '.' || !crashSendEndsWith(name, ".json")) continue;
        struct stat st {};
        if (::lstat(ReleaseFiles::join(crashFolder, name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    // The names begin with the time stamp: newest first.
    std::stable_sort(names.begin(), names.end(), std::greater<>());
    for (std::size_t i = keepAtMost; i < names.size(); ++i) ::unlink(ReleaseFiles::join(crashFolder, names[i]).c_str());
    if (names.size() > std::size_t(keepAtMost)) names.resize(keepAtMost);
    Pending lists;
    for (const std::string& name : names) {
        const std::string path = ReleaseFiles::join(crashFolder, name);
        if (crashSendDropUnreadable(path)) continue;
        (crashSendEndsWith(name, ".send.json") ? lists.approved : lists.ask).push_back(path);
    }
    return lists;
}

std::string endpoint() {
    // In test mode an empty value stands: it is refused rather than reaching the real server.
    if (auto test = ReleaseApp::testEnv("VINTOR_TEST_CRASH_URL")) return *test;
    return ReleaseApp::crashURL();
}

bool send(const std::string& report, int waitSeconds) {
    crashSendSetError(std::nullopt);
    const std::string address = endpoint();
    if (!Updates::allowedURL(address)) {
        crashSendSetError("not a secure address: " + address);
        return false;
    }
    crashSendCurlInit();
    CURL* handle = curl_easy_init();
    if (!handle) {
        crashSendSetError(std::string(curl_easy_strerror(CURLE_FAILED_INIT)));
        return false;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
    // No waiting for a "100 Continue" the receiver may never send.
    if (headers) headers = curl_slist_append(headers, "Expect:");
    const std::string agent = Transfer::userAgent();
    char message[CURL_ERROR_SIZE] = {};
    waitSeconds = std::max(1, waitSeconds);
    CrashSendClock clock {std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds)};
    // A handle of its own for each report: no cookies, connections or
    // credentials outlive the upload, and a redirect is an answer, not followed.
    curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, ReleaseApp::testMode() ? "http,https" : "https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(report.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, report.data());
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
    // The request's own time-out: 15 s to connect, or 15 s without a byte.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, crashSendRequestSeconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, crashSendRequestSeconds);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &crashSendDiscard);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &crashSendTick);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &clock);
    const CURLcode code = curl_easy_perform(handle);
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(handle);
    curl_slist_free_all(headers);

    std::string why;
    if (clock.timedOut) why = "no answer in " + std::to_string(waitSeconds) + " seconds";
    else if (code != CURLE_OK) why = message[0] ? std::string(message) : std::string(curl_easy_strerror(code));
    else if (status < 200 || status > 299) why = "answered " + std::to_string(status);
    crashSendSetError(why);
    return why.empty();
}

std::vector<std::string> sendAll(const std::vector<std::string>& reports) {
    std::vector<std::string> failed;
    for (const std::string& path : reports) {
        const auto text = crashSendRead(path);
        if (!text) {
            crashSendDropUnreadable(path);
            continue;
        }
        if (send(*text)) ::unlink(path.c_str());
        else failed.push_back(path);
    }
    return failed;
}

void approve(const std::string& report) {
    const std::string_view name = crashSendFileName(report);
    if (crashSendEndsWith(name, ".send.json")) return;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return;
    const std::string stem = report.substr(0, report.size() - (name.size() - dot));
    ::rename(report.c_str(), (stem + ".send.json").c_str());
}

std::optional<std::string> lastSendError() {
    const std::lock_guard hold(crashSendErrorLock);
    return crashSendLastError;
}

std::optional<std::string> readReport(const std::string& path) { return crashSendRead(path); }

} // namespace CrashReports

} // namespace vintor
