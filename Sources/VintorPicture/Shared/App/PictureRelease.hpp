#pragma once

// The application's wiring of release support: configures it at start-up,
// keeps its crash handler installed and words the log entry for exceptions
// caught on the window's thread.

#include <exception>
#include <string>
#include <vector>

namespace vintor::PictureRelease {

inline constexpr const char* productName = "Vintorcraft Picture";
// Used where a platform would give the bundle's own identifier.
inline constexpr const char* bundleIdentifier = "com.vintorcraft.picture";
inline constexpr const char* feedAddress = "https://vintorcraft.com/updates/vintorcraft-picture-linux.json";
inline constexpr const char* saveNote = "You're asked to save any unsaved pictures first.";

// The build's version; main sets it before anything else runs.
extern std::string bundleVersion;

// The terminate handler seen right after crash capture was installed (later
// the one keepCrashHandler put back), the release module's own handler, and
// whether keepCrashHandler had to put it back. Null and false at start.
extern std::terminate_handler handlerAtStart;
extern std::terminate_handler crashHandler;
extern bool restoredAtLaunch;

// Gives the release module the product's identity, the data folder and the
// test mode ("--shot"; "--shot <folder>" keeps the data in
// "<folder>/release data"), sets the save note and installs crash capture.
void configure(const std::vector<std::string>& args);

// Puts the release module's handler back when something replaced it.
void keepCrashHandler();

// The error-log entry for an exception caught on the window's thread.
std::string exceptionEntry(const std::string& name, const std::string& reason, const std::vector<std::string>& stack);

// The release module's data folder: the configured one, or before
// configure "$XDG_DATA_HOME/Vintorcraft Picture" (~/.local/share by default).
std::string dataFolder();

// The product's own data folder, whatever configure chose for the release
// module: "$XDG_DATA_HOME/Vintorcraft Picture" (~/.local/share by default).
std::string supportFolder();

} // namespace vintor::PictureRelease
