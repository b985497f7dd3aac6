#pragma once

// The daily update check, Check for Updates, and the update window that
// carries a new version through download, checking and installation.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vintor {

class ReleaseDialog;
struct UpdateInfo;

namespace Updates {

// Once per launch, outside test mode and for a copy that updates itself:
// tidies the download folder and, when due, fetches the feed delay seconds
// later. Whether a check was scheduled.
constexpr double dailyCheckDelay = 30;
bool startDailyCheck(double delay = dailyCheckDelay);

// Check for Updates: a checking dialog, then the answer or the update window.
// A package manager's copy is told where its updates come from.
void checkNow();

// The update window for an entry; manual leaves out Skip This Version.
std::shared_ptr<ReleaseDialog> show(const UpdateInfo& info, bool manual);

// The release folder the update window installs over, asked at each install:
// the running copy's by default (none after make install). Tests and
// self-checks put a copy of their own here.
extern std::function<std::optional<std::string>()> installTarget;

// Told on the main thread once each Check for Updates has had its answer,
// also when it was cancelled; for tests, which cannot see a silent end.
extern std::function<void()> checkFinished;

} // namespace Updates

} // namespace vintor
