#include "VintorRelease/Widgets/CrashQuestion.hpp"

#include "VintorRelease/Widgets/ReleaseDialog.hpp"

namespace vintor::CrashReports {

void askAbout(const std::vector<std::string>&, bool) {}
std::shared_ptr<ReleaseDialog> questionDialog(const std::vector<std::string>&) { return nullptr; }
std::shared_ptr<ReleaseDialog> showReport(const std::string&, bool) { return nullptr; }

} // namespace vintor::CrashReports
