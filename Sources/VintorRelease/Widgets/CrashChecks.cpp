/*
 * Calls the given check once, with false and a fixed message.
 */
#include "VintorRelease/Widgets/ReleaseCheckHelpers.hpp"

namespace vintor::ReleaseChecks {

void crashes(const Check& check, const Shot&, const std::string&) { check(false, "crash reports: being built"); }

} // namespace vintor::ReleaseChecks
