#include "VintorRelease/Release.hpp"

namespace vintor::CrashReports {

Pending pending() { return {}; }
std::string endpoint() { return ReleaseApp::crashURL(); }
bool send(const std::string&) { return false; }
std::vector<std::string> sendAll(const std::vector<std::string>& reports) { return reports; }
void approve(const std::string&) {}
std::optional<std::string> lastSendError() { return std::string("Being built."); }

} // namespace vintor::CrashReports
