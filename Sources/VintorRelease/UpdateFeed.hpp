#pragma once

// The update feed: one small JSON document naming the newest version, where
// its installer lies, its size, SHA-256 and signature, and what is new.
// Reading it, fetching it, and the rules that decide whether an entry is
// worth offering. Pure apart from fetch; safe on any thread.

#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/Transfer.hpp"
#include "VintorRelease/UpdateError.hpp"
#include "VintorRelease/UpdateVerify.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vintor {

inline constexpr const char* defaultMinGlibc = "2.36";
inline constexpr const char* defaultMinSystemName = "Debian 12 or a system as new (glibc 2.36)";

struct UpdateInfo {
    std::string app;
    std::string version;
    std::string released;
    std::string minGlibc = defaultMinGlibc;
    std::string minSystemName = defaultMinSystemName;
    std::string url;
    std::string sha256;  // 64 lower-case hex digits
    std::int64_t size = 0;
    std::string signature;  // base64 of the detached Ed25519 signature
    std::vector<std::string> notes;

    // Whether this system's C library is at least minGlibc (true when
    // minGlibc does not read as a version).
    bool systemOK() const;
    Updates::Installer installer() const;
    Updates::Expected expected() const;
};

namespace Updates {

constexpr std::int64_t maxFeedBytes = 65'536;
constexpr std::int64_t maxInstallerBytes = 4'294'967'296;
constexpr std::size_t maxNotes = 40;
constexpr std::size_t maxNoteChars = 400;

// Throws UpdateError "The update information is not in the expected form
// (<label>)." for the first check that fails.
UpdateInfo parse(std::string_view body);

using FetchResult = std::variant<UpdateInfo, UpdateError>;
// Reads feedURL() through a Transfer; done runs exactly once, on the
// transfer's thread (or at once, before fetch returns, for a refused address,
// which gives none).
std::shared_ptr<Transfer> fetch(std::function<void(const FetchResult&)> done);

// "2.36", "2", "2.36.1": up to three decimal numbers, the first at least 1.
std::optional<std::array<int, 3>> osVersion(std::string_view text);
// gnu_get_libc_version() of the running process.
std::string runningGlibc();
// Whether the running C library is at least minimum (true when it does not read).
bool systemMeets(const std::string& minimum);

// ReleaseApp::compare of the entry's version and the running one is 1.
bool isNewer(const UpdateInfo& info);

// Whether this copy looks for updates at all: not a package manager's copy.
bool available();

// The daily check is due: autoCheck is on and at least dueAfter has passed
// since the last successful check.
constexpr std::int64_t dueAfterSeconds = 82'800;
bool due(ReleaseSettings::Date now);

// What the daily check does with a fetch's result, on the transfer's thread:
// a failure gives none and stores nothing; a success stores now as the last
// check and gives the entry when it is newer, this system can run it and the
// user did not skip that exact version.
std::optional<UpdateInfo> dailyOffer(const FetchResult& result, ReleaseSettings::Date now);

} // namespace Updates

} // namespace vintor
