#pragma once

// Self-check mode: the process was started with "--shot". What is settled as
// the program starts (standing alone instead of handing files to a running
// editor, the release data folder) reads the arguments once; every other place
// asks active() each time, so tests, and the self-check when it asks as a
// person would, switch it with setArguments.

#include <string>
#include <vector>

namespace vintor::SelfCheck {

// The command line the process was started with; main sets it once.
void setArguments(std::vector<std::string> arguments);
const std::vector<std::string>& arguments();

// Whether "--shot" is among the arguments.
bool active();

// The running self-check's report, as product code reaches it to put there
// what it would show a person (an alert's words, a question nobody
// answered). The self-check's library fills it in as it starts; the product
// links none of it.
class Report {
public:
    virtual ~Report() = default;
    // A fact that is not judged, and a failed check.
    virtual void note(const std::string& text) = 0;
    virtual void fail(const std::string& text) = 0;
};
void setReport(Report* report);
// Through the report that was set; nothing without one.
void note(const std::string& text);
void fail(const std::string& text);

} // namespace vintor::SelfCheck
