#include "VintorRelease/Widgets/UpdateWindow.hpp"

#include "VintorRelease/UpdateFeed.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"

namespace vintor::Updates {

bool startDailyCheck() { return false; }
void checkNow() { ReleaseDialog::ask("Couldn't check for updates", "Being built.", {"OK"}); }
std::shared_ptr<ReleaseDialog> show(const UpdateInfo&, bool) { return nullptr; }

} // namespace vintor::Updates
