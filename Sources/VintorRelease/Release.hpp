#pragma once

// Release support: who the application is, its data folder and error log,
// crash capture and the update entry points. Knows nothing of the engine or
// of Qt; the application configures it once at start-up.

#include "VintorRelease/SystemReport.hpp"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor {

namespace ReleaseApp {

// Stores the identity, the data folder (its "errors.log" becomes the error
// log) and the test mode. In test mode a non-empty "VINTOR_TEST_VERSION"
// replaces the version. Creates no folder; the first write does.
void configure(const std::string& name, const std::string& version, const std::string& bundleID,
               const std::string& feedURL, const std::string& dataFolder, bool testMode);

const std::string& name();
const std::string& version();
const std::string& bundleID();
const std::string& feedURL();
const std::string& dataFolder();  // the temporary folder until configured
const std::string& errorLog();    // "errors.log" in the data folder
bool testMode();
const std::string& crashURL();
const std::string& contentNoun();

// Whether a package manager put this copy here and so keeps it up to date:
// in test mode a "VINTOR_TEST_STORE" of "1" says so; otherwise a Flatpak or
// Snap sandbox, or a program dpkg lists as one of its files (looked up once).
bool fromStore();
// The same questions over a file tree at root, for a program at executable
// as the package names it; snap is the "SNAP" variable. listedByDpkg reads
// root's "var/lib/dpkg/info/*.list", within bounds, and says no past them.
bool sandboxed(const std::string& root, const std::string& executable, const std::optional<std::string>& snap);
bool listedByDpkg(const std::string& root, const std::string& executable);

// The value of an environment variable, or its in-process override, read
// only in test mode; none outside it.
std::optional<std::string> testEnv(const std::string& variable);
void setTest(const std::string& variable, std::optional<std::string> value);
void clearTests();

// Appends one entry: the local time "yyyy-MM-dd HH:mm:ss", a line feed, the
// text, two line feeds. Never fails visibly. Past logMaxBytes the log keeps
// only its last logKeepBytes, starting at a line.
void log(const std::string& text);
constexpr std::int64_t logMaxBytes = 1'000'000;
constexpr std::int64_t logKeepBytes = 500'000;

// Version numbers: spaces and tabs trimmed, split at every "."; a piece that
// is not a plain decimal number reads as 0. ver gives (major, minor), third
// the third number; compare gives -1, 0 or 1 over the first three.
std::pair<std::int64_t, std::int64_t> ver(const std::optional<std::string>& text);
std::int64_t third(const std::optional<std::string>& text);
int compare(const std::optional<std::string>& a, const std::optional<std::string>& b);

} // namespace ReleaseApp

namespace CrashReports {

// The uncaught-exception handler here is std::terminate's handler: it logs
// the exception and saves a report. Fatal signals leave a short note that
// the next start turns into a report. Installs once per process.
void install(bool testChild);

// Whether install ran (and uninstall did not undo it).
bool isInstalled();

// Puts back the terminate handler and signal actions that install found and
// allows another install; for tests, which must leave the process as it was.
void uninstall();

// "Crash reports" in the data folder, or "VINTOR_TEST_CRASH_FOLDER" in test mode.
std::string folder();

// The reports waiting in the folder after signal notes became reports and
// only the newest keepAtMost of both kinds were kept: those to ask about and
// the approved ones (".send.json") to send again unasked; newest first. A
// report that cannot be read as text is deleted (the log says so), never listed.
struct Pending {
    std::vector<std::string> ask;
    std::vector<std::string> approved;
};
Pending pending();

// "closed unexpectedly. Send a crash report to Vintorcraft?", after the name.
inline constexpr const char* question = "closed unexpectedly. Send a crash report to Vintorcraft?";
// Test mode's "VINTOR_TEST_CRASH_URL", else crashURL().
std::string endpoint();
// Posts one report; whether it arrived (a 2xx answer within waitSeconds).
// The reason of a failure goes to lastSendError: "not a secure address: "
// and the endpoint (no request made), "answered " and the status, the
// transfer's error, or "no answer in 20 seconds".
constexpr int sendWaitSeconds = 20;
bool send(const std::string& report, int waitSeconds = sendWaitSeconds);
// Sends each file in order, deleting those that arrived and those that cannot
// be read as text (the log says so); the ones that did not arrive.
std::vector<std::string> sendAll(const std::vector<std::string>& reports);
// Moves a failed report to its approved name ("<stamp>.send.json").
void approve(const std::string& report);
// The reason the last send gave: none while one runs, empty after a success.
std::optional<std::string> lastSendError();
// A report file's text exactly as it is sent; none when it cannot be read
// or is not UTF-8.
std::optional<std::string> readReport(const std::string& path);

constexpr int keepAtMost = 5;

// Report files: "yyyyMMdd-HHmmss-SSS" in UTC.
std::string timeName(std::int64_t unixMilliseconds);

// A report is a JSON object, keys sorted: "app", "cpu", "displays",
// "error" ("message", "stack", "type", or null), "gpu", "log", "os",
// "ramGB", "schema", "store", "time", "version", "where". Everything that
// could name the user, the computer or a file is masked; "type",
// "displays", "app", "version" and "time" are not. Without facts it uses
// those taken at install, or takes them now.
struct ErrorInfo {
    std::string type;
    std::string message;
    std::string stack;
};
std::string build(const ErrorInfo& error, const std::string& where, const std::string& version,
                  std::time_t time, const std::optional<SystemReport::Facts>& facts = std::nullopt);
std::string build(const std::optional<ErrorInfo>& error, const std::string& where, const std::string& version,
                  std::time_t time, const std::optional<SystemReport::Facts>& facts = std::nullopt);

// Limits in grapheme clusters, after masking; a longer text keeps its first
// ones and "…".
constexpr std::size_t maxMessageChars = 2000;
constexpr std::size_t maxStackChars = 16000;
constexpr std::size_t maxLogChars = 24000;
constexpr int maxLogLines = 40;
// A report longer than this in UTF-8 is built again without its log.
constexpr std::size_t maxBytes = 131072;
inline constexpr const char* logLeftOut = "(left out: the report was too big)";

// The masked last maxLogLines lines of the error log; empty without one.
std::string logTail();

// The masking every report text passes through.
std::string mask(std::string_view text);

// The system facts install took; empty before.
const SystemReport::Facts& facts();
// Install comes before the application can list its screens: once
// SystemReport::displayLister is set, this takes the displays into those facts.
void noteDisplays();
// Saves under timeName (then "-2", "-3", ...) with ".json"; the path or empty.
std::string save(const std::string& report, std::int64_t unixMilliseconds);

// Every "*.crash" note in the folder becomes a report and is deleted.
void finishSignalNotes();

} // namespace CrashReports

namespace FatalSignals {
// The handlers run on a stack of their own, set up by install for its thread,
// so a stack overflow there still leaves a note.
constexpr std::size_t alternateStackBytes = 64 * 1024;
std::string name(int signal);     // "SIGSEGV", or "signal " and the number
std::string meaning(int signal);  // "a bad memory access", ...
} // namespace FatalSignals

namespace Updates {

// Added to the message before an update is installed.
extern std::string saveNote;

} // namespace Updates

} // namespace vintor
