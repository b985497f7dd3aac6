#include "VintorRelease/Release.hpp"

namespace vintor::ReleaseApp {

std::pair<std::int64_t, std::int64_t> ver(const std::optional<std::string>&) { return {0, 0}; }
std::int64_t third(const std::optional<std::string>&) { return 0; }
int compare(const std::optional<std::string>&, const std::optional<std::string>&) { return 0; }

} // namespace vintor::ReleaseApp
