#pragma once

// The daily update check, Check for Updates, and the update window.

#include <memory>

namespace vintor {

class ReleaseDialog;
struct UpdateInfo;

namespace Updates {

// Once per launch, outside test mode and for a copy that updates itself:
// tidies the download folder and, when due, fetches the feed 30 s later.
// Whether a check was scheduled.
bool startDailyCheck();

// Check for Updates: a checking dialog, then the answer or the update window.
// A package manager's copy is told where its updates come from.
void checkNow();

// The update window for an entry; manual leaves out Skip This Version.
std::shared_ptr<ReleaseDialog> show(const UpdateInfo& info, bool manual);

} // namespace Updates

} // namespace vintor
