/*
 * Both functions ignore their arguments and report that nothing was made or packed.
 */
#include "VintorRelease/Release.hpp"

namespace vintor::ReleaseChecks {

std::optional<std::string> testApp(const std::string&, const std::string&) { return std::nullopt; }
bool pack(const std::string&, const std::string&, bool) { return false; }

} // namespace vintor::ReleaseChecks
