#include "VintorRelease/UpdateFeed.hpp"

#include "VintorRelease/Release.hpp"

namespace vintor {

bool UpdateInfo::systemOK() const { return Updates::systemMeets(minGlibc); }
Updates::Installer UpdateInfo::installer() const { return {url, version, size, sha256}; }
Updates::Expected UpdateInfo::expected() const { return {version, size, sha256, signature}; }

namespace Updates {

UpdateInfo parse(std::string_view) { throw UpdateError("Being built."); }
std::shared_ptr<Transfer> fetch(std::function<void(const FetchResult&)> done) {
    if (done) done(UpdateError("Being built."));
    return nullptr;
}
std::optional<std::array<int, 3>> osVersion(std::string_view) { return std::nullopt; }
std::string runningGlibc() { return {}; }
bool systemMeets(const std::string&) { return true; }
bool isNewer(const UpdateInfo&) { return false; }
bool available() { return false; }
bool due(ReleaseSettings::Date) { return false; }
std::optional<UpdateInfo> dailyOffer(const FetchResult&, ReleaseSettings::Date) { return std::nullopt; }

} // namespace Updates

} // namespace vintor
