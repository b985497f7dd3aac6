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
// fail as approved; any other answer deletes them. The upload runs on this
// thread when crashedNow or a test answer is set, else in the background.
void askAbout(const std::vector<std::string>& reports, bool crashedNow);

// The question about reports (not shown). Its "Show what's sent" shows every
// one of them, since the answer covers them all.
std::shared_ptr<ReleaseDialog> questionDialog(const std::vector<std::string>& reports);

// What the reports' uploads carry: each readable report's text exactly, one
// after another with a blank line between; an unreadable one is not sent.
std::string whatIsSent(const std::vector<std::string>& reports);

// The "What's sent" window holding text, the texts of count reports.
std::shared_ptr<ReleaseDialog> showReport(const std::string& text, bool modal, int count = 1);

} // namespace CrashReports

} // namespace vintor
