#include "VintorPlatform/SafeFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vintor {

namespace fs = std::filesystem;

namespace {

// Enough for any real contention; only something re-planting files at the
// temporary name as fast as they are cleared runs out of it.
constexpr int maxAttempts = 1000;

// The kernel's own bound on links met while resolving one path.
constexpr int maxLinks = 40;

int openRetrying(const fs::path& path, int flags, mode_t mode = 0) {
    int fd;
    do fd = ::open(path.c_str(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Clears what stands at the temporary name so that the exclusive create can
// be tried again: a link at once (a writer's own file is never one), a
// regular file once no writer holds it. Anything else stays. Returns 0, or
// the errno that stops the save.
int clearLeftover(const fs::path& temporary) {
    struct stat st;
    if (::lstat(temporary.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(st.st_mode)) return ::unlink(temporary.c_str()) == 0 || errno == ENOENT ? 0 : errno;
    if (!S_ISREG(st.st_mode)) return EEXIST;
    // Any access will do for the lock: a leftover may have been left write-only.
    int old = openRetrying(temporary, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0 && errno == EACCES) old = openRetrying(temporary, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (old < 0) return errno == ENOENT || errno == ELOOP ? 0 : errno;
    int result = 0;
    struct stat opened;
    if (::fstat(old, &opened) == 0 && S_ISREG(opened.st_mode)) {
        // A writer at work holds the lock until its file is renamed or
        // removed; whatever still has the name once the lock is ours was
        // left behind.
        if (!lockExclusive(old, true))
            result = errno;
        else if (namesOpenFile(temporary, old) && ::unlink(temporary.c_str()) != 0 && errno != ENOENT)
            result = errno;
    }
    ::close(old);
    return result;
}

// Makes the rename last; the file is in place already, so a failure here has
// nothing left to undo.
void syncFolder(const fs::path& target) {
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    int fd = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (::fsync(fd) != 0 && errno == EINTR) {
    }
    ::close(fd);
}

} // namespace

std::atomic<bool> SafeFile::fullDiskForTesting{false};

SafeFileError::SafeFileError(Step step, int code)
    : std::system_error(code, std::generic_category(), "Cannot replace the file"), step(step) {}

fs::path SafeFile::temporaryFor(const fs::path& target) {
    fs::path temporary = target;
    temporary += ".saving";
    return temporary;
}

fs::path SafeFile::realTarget(const fs::path& target) {
    fs::path at = target;
    for (int hop = 0; hop <= maxLinks; ++hop) {
        struct stat st;
        // Whatever cannot be looked at (missing, in no folder) is where the
        // save goes; creating the file there says what is wrong.
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::error_code ec;
        fs::path next = fs::read_symlink(at, ec);
        if (ec) return at;
        // A relative link names a path from the link's own folder; the kernel
        // resolves the joined path the same way it resolves the link.
        at = next.is_absolute() ? next : at.parent_path() / next;
    }
    throw SafeFileError(SafeFileError::Step::create, ELOOP);
}

int SafeFile::writeRefusal(const fs::path& target, Links links) noexcept {
    fs::path real;
    try {
        real = links == Links::follow ? realTarget(target) : target;
    } catch (const std::exception&) {
        // A loop of links is no question of permission; the save itself reports it.
        return 0;
    }
    // Never through a link: a replaced link is asked nothing, a followed one
    // has been resolved already.
    struct stat st;
    if (::lstat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // Only a permission answers the question; a file gone meanwhile is the save's to meet.
    if (::faccessat(AT_FDCWD, real.c_str(), W_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EROFS || errno == EPERM ? errno : 0;
    if (::geteuid() == 0 && (st.st_mode & 0222) == 0) return EACCES;
    return 0;
}

SafeFile::SafeFile(const fs::path& target, mode_t newFileMode, Links links)
    : target(links == Links::follow ? realTarget(target) : target), temporary(temporaryFor(this->target)) {
    // The target is resolved already: asked as it stands, it is never followed again.
    if (int refusal = writeRefusal(this->target, Links::replace))
        throw SafeFileError(SafeFileError::Step::create, refusal);
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        // Exclusive and never through a link: no one else's file is ever written.
        int made = openRetrying(temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                                newFileMode);
        if (made < 0) {
            if (errno != EEXIST) throw SafeFileError(SafeFileError::Step::create, errno);
            if (int code = clearLeftover(temporary)) {
                SafeFileError error(SafeFileError::Step::create, code);
                if (code == EEXIST) error.inTheWay = temporary;
                throw error;
            }
            continue;
        }
        struct stat st;
        if (::fstat(made, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(made);
            throw SafeFileError(SafeFileError::Step::create, EINVAL);
        }
        // Where locks are not to be had the exclusive create still keeps two
        // saves apart; only leftovers cannot be told from files at work.
        lockExclusive(made, true);
        // Another save may have taken the new file for a leftover and removed
        // it before the lock was ours.
        if (namesOpenFile(temporary, made)) {
            fd = writeFd = made;
            if (fullDiskForTesting) {
                writeFd = openRetrying("/dev/full", O_RDWR | O_CLOEXEC);
                if (writeFd < 0) {
                    int code = errno;
                    discard();
                    throw SafeFileError(SafeFileError::Step::create, code);
                }
            }
            return;
        }
        ::close(made);
    }
    throw SafeFileError(SafeFileError::Step::create, EEXIST);
}

SafeFile::~SafeFile() { discard(); }

void SafeFile::write(const void* bytes, size_t count) {
    const uint8_t* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        ssize_t n = ::pwrite(writeFd, at, count, off_t(end));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw SafeFileError(SafeFileError::Step::write, errno);
        if (n == 0) throw SafeFileError(SafeFileError::Step::write, EIO);
        at += n;
        end += uint64_t(n);
        count -= size_t(n);
    }
}

void SafeFile::commit() {
    if (fd < 0) throw SafeFileError(SafeFileError::Step::place, EBADF);
    // A replaced file keeps who may read it.
    struct stat old;
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    int r;
    do r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        int code = errno;
        discard();
        throw SafeFileError(SafeFileError::Step::sync, code);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int code = errno;
        discard();
        throw SafeFileError(SafeFileError::Step::place, code);
    }
    // Closing lets a waiting save go on; it finds the name free.
    if (writeFd != fd) ::close(writeFd);
    ::close(fd);
    fd = writeFd = -1;
    syncFolder(target);
}

void SafeFile::discard() noexcept {
    if (fd < 0) return;
    // Only while the lock is held does the name stay this file's.
    if (namesOpenFile(temporary, fd)) ::unlink(temporary.c_str());
    if (writeFd >= 0 && writeFd != fd) ::close(writeFd);
    ::close(fd);
    fd = writeFd = -1;
}

bool lockExclusive(int fd, bool wait) {
    while (::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    return true;
}

bool namesOpenFile(const fs::path& path, int fd) {
    struct stat atPath, open;
    return ::lstat(path.c_str(), &atPath) == 0 && ::fstat(fd, &open) == 0 && atPath.st_dev == open.st_dev &&
           atPath.st_ino == open.st_ino;
}

void writeSafely(const fs::path& target, const void* bytes, size_t count, mode_t newFileMode, SafeFile::Links links) {
    SafeFile file(target, newFileMode, links);
    file.write(bytes, count);
    file.commit();
}

} // namespace vintor
