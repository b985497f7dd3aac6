/*
 * Defines four helpers that ignore their arguments: two do nothing, and two return an empty
 * optional.
 */
#include "VintorRelease/Widgets/ReleaseCheckHelpers.hpp"

namespace vintor::ReleaseChecks {

void wait(double, const std::function<bool()>&) {}
void fresh(const std::string&) {}
std::optional<nlohmann::json> json(const std::string&) { return std::nullopt; }
std::optional<int> child(const std::vector<std::string>&, double) { return std::nullopt; }

} // namespace vintor::ReleaseChecks
