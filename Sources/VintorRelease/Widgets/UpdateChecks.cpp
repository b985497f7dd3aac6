/*
 * Reports one fixed failure through the given check, ignoring the other arguments.
 */
#include "VintorRelease/Widgets/ReleaseCheckHelpers.hpp"

namespace vintor::ReleaseChecks {

void updates(const Check& check, const Shot&, const std::string&) { check(false, "updates: being built"); }

} // namespace vintor::ReleaseChecks
