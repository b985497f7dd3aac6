#pragma once

// The release module's own checks' support, kept out of the product: the
// crash-report test child, the Pictures folder the checks compare with, and
// the test copies of the application an update check installs.

#include <optional>
#include <string>
#include <vector>

namespace vintor::ReleaseChecks {

// Returns at once unless args hold "--crashreport-test" followed by a folder.
// Then it configures the module in test mode on that folder, installs crash
// capture as a test child and crashes on a second thread (a signal with
// "--signal", else an uncaught exception); after 30 s it ends with status 4.
void crashTest(const std::vector<std::string>& args, const std::string& name,
               const std::string& bundleID, const std::string& feedURL,
               const std::string& version = {});

// The user's Pictures folder: XDG_PICTURES_DIR of user-dirs.dirs in the
// configuration folder, else "Pictures" in the home folder.
std::string picturesFolder();

// A small release folder made afresh in folder: "<name>/bin/vintorcraft-picture"
// (a copy of /usr/bin/true) and "<name>/info.json" with the id the update
// path expects and version, packed by the caller. Its path, or none.
std::optional<std::string> testApp(const std::string& folder, const std::string& version);
// Packs a release folder as ".tar.xz" (zip false) or ".zip" at archive.
bool pack(const std::string& releaseFolder, const std::string& archive, bool zip);

} // namespace vintor::ReleaseChecks
