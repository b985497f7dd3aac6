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
#include <sys/types.h>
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

// The program inside a release folder.
inline constexpr const char* releaseProgram = "bin/vintorcraft-picture";

// The release folder of an executable: for "<folder>/bin/vintorcraft-picture"
// the folder, when it holds "info.json"; none otherwise (as after make install).
std::optional<std::string> releaseFolderOf(const std::string& executable);
// The same for /proc/self/exe.
std::optional<std::string> runningReleaseFolder();

// Whether folder is a release folder that can be replaced where it stands:
// not on a read-only file system, not a mount point, and its parent folder
// writable (for root, which may write anywhere, one with write bits). An
// empty folder (no release folder) cannot.
bool canReplace(const std::string& folder);

// Replaces over by a copy of prepared through the ".new" and ".old"
// neighbours; the old copy stays in place on every failure. Throws UpdateError.
// In test mode it replaces only a folder inside the folder that holds the
// test downloads folder ("VINTOR_TEST_DOWNLOADS"), never the running copy.
void install(const std::string& prepared, const std::string& over);

// For tests: runs after over has become ".old", just before ".new" moves in.
extern std::function<void()> beforeLastMoveForTesting;

// "/bin/sh", "-c", the loop that waits for pid to end and then runs
// exec setsid "$0/bin/vintorcraft-picture", the folder, the pid.
std::vector<std::string> relaunchCommand(const std::string& folder, int pid);

// Starts command (its first text is the program's path) in a session of its
// own with standard input from /dev/null and no descriptor but the standard
// three; no shell reads any of the texts but the ones the command gives it.
// The child's process id, or -1 when it could not start.
pid_t startDetached(const std::vector<std::string>& command);

// Closes every open picture, asking about unsaved changes, and answers
// whether all were closed. Set by the application; self-checks replace it.
// Without it nothing is closed, so nothing is installed.
extern std::function<void(std::function<void(bool allClosed)>)> closeApp;
// Opens a folder in the file manager (outside test mode). Set by the application.
extern std::function<void(const std::string& folder)> showFolder;
// Ends the application after a successful install (outside test mode).
extern std::function<void()> quitApp;

// The refusal, naming over's parent folder (the running program's folder when
// over is empty) and the download the file manager shows, when there is one.
std::string keepMessage(const std::string& over, const std::optional<std::string>& download);

// On the main thread; done runs exactly once on it. over is the running
// release folder, or empty when there is none.
void installAndRestart(const std::string& prepared, const std::optional<std::string>& download,
                       const std::string& over, std::function<void(const Outcome&)> done);

// Removes entries of downloadFolder() older than a day and, outside test
// mode, swap leftovers beside the running release folder.
void tidy();

inline constexpr const char* fromPackageManager = "Updates of this copy come from the system's package manager.";

} // namespace vintor::Updates
