#pragma once

// The self-check run's report: every line so far, the counters, and the
// primitives every check reports through. The file is rewritten whole after
// each line, so a run that hangs or crashes leaves all it found on disk.
// The checks run on the main thread; the one other writer is the run's
// watchdog, which appends its line from its own thread when the main thread
// is stuck, so every change to the lines goes through reportLock().

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// The folder the report and the window pictures go into.
extern std::filesystem::path out;
// Every line of the report so far. Change it only under reportLock(), or
// through the functions below.
extern std::vector<std::string> lines;
// The files named after the folder on the command line that exist.
extern std::vector<std::filesystem::path> files;
// Checks judged, and those that failed.
extern int64_t checks;
extern int64_t failures;

// Guards lines (and the report file) against the watchdog's thread.
std::mutex& reportLock();

// One judged condition: "ok    " or "FAIL  " and the text.
void check(bool ok, const std::string& text);
// A fact that is not judged: six blanks and the text.
void note(const std::string& text);
// An empty line, then "== " and the title.
void section(const std::string& title);
// Adds one line as it stands, without writing the file (the header, the
// timing line and the summary, each written by the flush that follows).
void append(const std::string& line);
// Writes every line to report.txt in out (a temporary file renamed over it,
// not synced); errors are ignored and the next call tries again.
void flush();
// The same, for a caller that already holds reportLock().
void flushLocked();

} // namespace vintor::SelfTest
