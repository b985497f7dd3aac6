#pragma once

// Putting a prepared release folder in the place of the running copy and
// starting it again. A copy the user unpacked into a folder of their own
// ("<folder>/bin/vintorcraft-picture" beside "<folder>/info.json") swaps
// through the hidden neighbours ".<name>.new" and ".<name>.old"; any other
// copy is left alone and the download's folder is shown instead.

#include "VintorRelease/UpdateError.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vintor::Updates {

struct Outcome {
    enum class Kind { installed, failed, keptOpen };
    Kind kind = Kind::failed;
    std::vector<std::string> relaunch;  // installed: the relaunch command
    std::string message;                // failed: the sentence to show

    static Outcome installed(std::vector<std::string> command);
    static Outcome failed(std::string message);
    static Outcome keptOpen();
    bool operator==(const Outcome&) const = default;
};

// The release folder of an executable: the folder above its "bin" when that
// folder holds "info.json"; none otherwise (as after make install).
std::optional<std::string> releaseFolderOf(const std::string& executable);
// The same for /proc/self/exe.
std::optional<std::string> runningReleaseFolder();

// Whether folder can be replaced where it stands: not on a read-only file
// system, and its parent folder writable (for root: with write bits).
bool canReplace(const std::string& folder);

// Replaces over by a copy of prepared through the ".new" and ".old"
// neighbours; the old copy stays in place on every failure. Throws UpdateError.
void install(const std::string& prepared, const std::string& over);

// "/bin/sh", "-c", the loop that waits for pid to end and then runs
// exec setsid "$0/bin/vintorcraft-picture", the folder, the pid.
std::vector<std::string> relaunchCommand(const std::string& folder, int pid);

// Closes every open picture, asking about unsaved changes, and answers
// whether all were closed. Set by the application; self-checks replace it.
extern std::function<void(std::function<void(bool allClosed)>)> closeApp;
// Opens a folder in the file manager (outside test mode). Set by the application.
extern std::function<void(const std::string& folder)> showFolder;
// Ends the application after a successful install (outside test mode).
extern std::function<void()> quitApp;

// The refusal, naming over's parent folder and where the download is.
std::string keepMessage(const std::string& over, const std::optional<std::string>& download);

// On the main thread; done runs exactly once on it.
void installAndRestart(const std::string& prepared, const std::optional<std::string>& download,
                       const std::string& over, std::function<void(const Outcome&)> done);

// Removes entries of downloadFolder() older than a day and, outside test
// mode, swap leftovers beside the running release folder.
void tidy();

inline constexpr const char* fromPackageManager = "Updates of this copy come from the system's package manager.";

} // namespace vintor::Updates
