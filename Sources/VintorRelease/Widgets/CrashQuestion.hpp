#pragma once

// Asking about crash reports at the next start, and showing what is sent.

#include <memory>
#include <string>
#include <vector>

namespace vintor {

class ReleaseDialog;

namespace CrashReports {

// Outside test mode: 2 s after launch, sends the approved reports in the
// background and asks about the others once the application is free.
void askPending();

// Asks once about reports (files); Send uploads them, keeping the ones that
// fail as approved; any other answer deletes them.
void askAbout(const std::vector<std::string>& reports, bool crashedNow);

// The question about reports (not shown).
std::shared_ptr<ReleaseDialog> questionDialog(const std::vector<std::string>& reports);

// The "What's sent" window holding text.
std::shared_ptr<ReleaseDialog> showReport(const std::string& text, bool modal);

} // namespace CrashReports

} // namespace vintor
