#pragma once

// The one way this program replaces a file: the new bytes go to a temporary
// file beside the target (target + ".saving"), are synced, take the replaced
// file's permissions and are renamed over the target; the folder is then
// synced. On any failure the temporary file is removed and the old target
// stays whole.
//
// Two saves to one target never share a temporary file: it is created
// exclusively and locked (flock) by its writer until it is renamed or
// removed. A second writer waits for the first to finish. A temporary file
// nobody holds locked is what a killed save left behind: it is removed (a
// regular file or a symbolic link, never followed; never a folder) and the
// save goes on.
//
// A target that is a symbolic link (or a chain of them) is written through:
// the temporary file goes beside the file the last link names and replaces
// that file, and every link stays as it was. A link naming a file that does
// not exist yet makes that file, when its folder exists. A caller that must
// never write where a link leads (Links::replace) replaces the link itself.
//
// A file this user may not write is never replaced, though its folder would
// let a new file take its place: the save is refused before anything is made.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sys/types.h>
#include <system_error>

namespace vintor {

// A safe write that failed: the errno in code() and the step it failed at.
// Callers word the message themselves.
class SafeFileError : public std::system_error {
public:
    enum class Step {
        create, // the temporary file could not be made
        write,  // its bytes could not be written
        sync,   // they could not be synced to storage
        place,  // the finished file could not be renamed over the target
    };
    SafeFileError(Step step, int code);
    Step step;
    // What stands at the temporary name and is no file a save may remove (a
    // folder, say), when that is what stopped the save; empty otherwise.
    std::filesystem::path inTheWay;
};

// The open temporary file of one replacement. Write into descriptor() (with
// pwrite, or through write), then commit(); destroyed without a commit, the
// temporary file is removed.
class SafeFile {
public:
    // The mode of a new target (before the umask), when there is no file to
    // take the permissions of.
    static constexpr mode_t defaultMode = 0666;

    // What a save does with a target that is a symbolic link: write the file
    // it leads to, or put a file in the link's place.
    enum class Links { follow, replace };

    // Creates and locks target + ".saving" (beside the file a followed link
    // leads to), opened for reading and writing. Waits while another save to
    // that file holds it. Throws SafeFileError (create), with the errno of
    // writeRefusal for a file this user may not write.
    explicit SafeFile(const std::filesystem::path& target, mode_t newFileMode = defaultMode,
                      Links links = Links::follow);
    ~SafeFile();
    SafeFile(const SafeFile&) = delete;
    SafeFile& operator=(const SafeFile&) = delete;

    int descriptor() const { return writeFd; }
    const std::filesystem::path& temporaryPath() const { return temporary; }

    // Appends every byte after those written through write before, retrying
    // interruptions and short writes. Throws SafeFileError (write).
    void write(const void* bytes, size_t count);

    // Syncs the file, gives it the permission bits of the file target names
    // (when that is a regular file), renames it over target and syncs the
    // folder. Throws SafeFileError (sync or place); the temporary file is then
    // removed.
    void commit();

    // The temporary name of target.
    static std::filesystem::path temporaryFor(const std::filesystem::path& target);

    // The file a save to target replaces: target with its symbolic links
    // followed, one after another. Throws SafeFileError (create, ELOOP) for a
    // chain too long to be anything but a loop.
    static std::filesystem::path realTarget(const std::filesystem::path& target);

    // 0 when this user may write the file a save to target replaces (or there
    // is none yet), else the errno that says why not (EACCES, EROFS). The
    // superuser may write anything, so a file nobody may write counts as
    // closed to the superuser too. A loop of links gives 0: the save itself
    // fails on it. With Links::replace a link is what is replaced, and a link
    // has no permissions of its own: it gives 0. Every SafeFile asks this
    // before it makes anything; a caller may ask first for a message of its own.
    static int writeRefusal(const std::filesystem::path& target, Links links = Links::follow) noexcept;

    // For tests: while set, the bytes of every new temporary file are sent to
    // a device that answers each write with ENOSPC, as a full disk would.
    static std::atomic<bool> fullDiskForTesting;

private:
    void discard() noexcept;

    std::filesystem::path target; // with its links followed
    std::filesystem::path temporary;
    int fd = -1;
    int writeFd = -1; // what descriptor() gives: fd, or the full device in tests
    uint64_t end = 0;
};

// Takes the exclusive flock on fd, waiting for it or not; false, with errno
// set (EWOULDBLOCK when another holds it), when it is not taken.
bool lockExclusive(int fd, bool wait);
// Whether path itself (not a link's target) names the file open at fd.
bool namesOpenFile(const std::filesystem::path& path, int fd);

// Replaces target's content with count bytes, as SafeFile does. Throws SafeFileError.
void writeSafely(const std::filesystem::path& target, const void* bytes, size_t count,
                 mode_t newFileMode = SafeFile::defaultMode, SafeFile::Links links = SafeFile::Links::follow);

} // namespace vintor
