#pragma once

// The self-check run's report: every line so far, the counters, and the
// primitives every check reports through. The file is rewritten whole after
// each line, so a run that hangs or crashes leaves all it found on disk.
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vintor::SelfTest {

// The folder the report and the window pictures go into.
extern std::filesystem::path out;
// Every line of the report so far.
extern std::vector<std::string> lines;
// The files named after the folder on the command line that exist.
extern std::vector<std::filesystem::path> files;
// Checks judged, and those that failed.
extern int64_t checks;
extern int64_t failures;

// One judged condition: "ok    " or "FAIL  " and the text.
void check(bool ok, const std::string& text);
// A fact that is not judged: six blanks and the text.
void note(const std::string& text);
// An empty line, then "== " and the title.
void section(const std::string& title);
// Writes every line to report.txt in out (a temporary file renamed over it,
// not synced); errors are ignored and the next call tries again.
void flush();

} // namespace vintor::SelfTest
