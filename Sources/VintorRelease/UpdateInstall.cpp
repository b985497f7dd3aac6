/*
 * Puts a prepared release folder in the place of the installed one and starts the new copy.
 * installAndRestart leads the way: it asks canReplace, has closeApp close the application's
 * windows, runs install, spawns the relaunchCommand script and calls quitApp, and it reports one
 * Outcome to done. install copies the prepared tree to a hidden neighbour of the target and then
 * swaps the two by renaming, so the long part of the work leaves the installed folder untouched.
 * The hooks are globals the application sets beforehand; without closeApp nothing is installed.
 * tidy clears out old downloads and what an interrupted swap left behind.
 */
#include "VintorRelease/UpdateInstall.hpp"

#include "VintorPlatform/SafeFile.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/Transfer.hpp"
#include "VintorRelease/UpdateVerify.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <exception>
#include <iterator>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

extern char** environ;

namespace vintor::Updates {

// Each hook is tested before its call, so it may stay unset. No lock guards them: set them before
// an install can start.
std::function<void(std::function<void(bool)>)> closeApp;
std::function<void(const std::string&)> showFolder;
std::function<void()> quitApp;
std::function<void()> beforeLastMoveForTesting;

Outcome Outcome::installed(std::vector<std::string> command) { return {Kind::installed, std::move(command), {}}; }
Outcome Outcome::failed(std::string message) { return {Kind::failed, {}, std::move(message)}; }
Outcome Outcome::keptOpen() { return {Kind::keptOpen, {}, {}}; }

namespace installing {

namespace ifs = std::filesystem;

// Absolute, normal, without a trailing slash; empty when path is empty.
ifs::path installPath(const std::string& path) {
    if (path.empty()) return {};
    std::error_code ec;
    ifs::path p = ifs::path(path).is_absolute() ? ifs::path(path) : ifs::absolute(path, ec);
    if (ec) return {};
    p = p.lexically_normal();
    // "/opt/app/" has an empty last name. Left so, parent_path() would give "/opt/app" instead of
    // "/opt", and the neighbours would land inside the folder being replaced.
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

// With links followed as far as the path exists.
ifs::path installRealPath(const ifs::path& path) {
    std::error_code ec;
    ifs::path real = ifs::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : real;
}

// Compares whole components, so "/opt/app2" is not within "/opt/app", as a text prefix would have
// it. A path counts as within itself.
bool installWithin(const ifs::path& folder, const ifs::path& path) {
    auto f = folder.begin(), p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing slash
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

bool installIsRegular(const ifs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool installReadOnly(const ifs::path& path) {
    struct statvfs v {};
    // A value that cannot be read does not decide.
    return ::statvfs(path.c_str(), &v) == 0 && (v.f_flag & ST_RDONLY);
}

// "/opt/app" with ".new" gives "/opt/.app.new". Sharing the parent matters: rename works only
// within one file system.
ifs::path installNeighbour(const ifs::path& folder, const char* ending) {
    return folder.parent_path() / ("." + folder.filename().string() + ending);
}

// A path that does not exist is no error, and a link is removed itself, not what it points to.
// Failures are dropped; callers that need the name free find out at their next step.
void installRemove(const ifs::path& path) {
    std::error_code ec;
    ifs::remove_all(path, ec);
}

// The prepared folder is copied, not moved: it usually lies on another file
// system (the cache). Every file goes through the safe writer, so none is
// ever seen half-written; links stay links and executable bits stay.
struct InstallTreeCopy {
    // Bounds the recursion of folder(): the top is depth 0, and a folder at depth 65 fails the
    // copy.
    static constexpr int maxDepth = 64;
    // Counted over the whole tree, not per folder, so a new copy needs a new InstallTreeCopy.
    std::uint64_t entries = 0;

    bool file(const ifs::path& from, const ifs::path& to, mode_t mode) {
        // folder() judged this path by lstat. O_NOFOLLOW and the fstat below judge the file really
        // opened, in case the entry was swapped in between.
        int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) return false;
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{in};
        struct stat st {};
        if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        try {
            SafeFile out(to, mode, SafeFile::Links::replace);
            std::unique_ptr<char[]> buffer(new char[64 * 1024]);
            for (;;) {
                ssize_t n = ::read(in, buffer.get(), 64 * 1024);
                // A signal that interrupts the read is no failure; the read is tried again.
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return false;
                if (n == 0) break;
                out.write(buffer.get(), std::size_t(n));
            }
            out.commit();
        } catch (const SafeFileError&) {
            // Other exceptions, such as a failed allocation, pass up to install, which also treats
            // them as a failed copy.
            return false;
        }
        // The umask must not take the executable bits away.
        return ::chmod(to.c_str(), mode) == 0;
    }

    bool link(const ifs::path& from, const ifs::path& to) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(from.c_str(), target, sizeof target);
        // readlink cuts a long target without saying so and adds no terminator, so a result that
        // fills the buffer may be incomplete and is refused.
        if (n <= 0 || std::size_t(n) >= sizeof target) return false;
        // The target text is kept as it stands, so a relative link within the tree leads into the
        // copy, not back to the source.
        return ::symlink(std::string(target, std::size_t(n)).c_str(), to.c_str()) == 0;
    }

    bool folder(const ifs::path& from, const ifs::path& to, int depth) {
        struct stat st {};
        // lstat, so a link to a folder is not entered; for the top call this also refuses a link
        // in place of the prepared folder.
        if (depth > maxDepth || ::lstat(from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        // Fails when the name exists, so a copy never mixes with leftovers. Closed to others until
        // the final chmod.
        if (::mkdir(to.c_str(), 0700) != 0) return false;
        std::error_code ec;
        for (ifs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
            if (++entries > maxArchiveEntries) return false;
            const ifs::path item = it->path();
            const ifs::path copy = to / item.filename();
            struct stat is {};
            if (::lstat(item.c_str(), &is) != 0) return false;
            // Pipes, sockets and devices give false, which fails the whole copy. The mask 0777
            // drops the set-user, set-group and sticky bits.
            bool copied = S_ISDIR(is.st_mode)   ? folder(item, copy, depth + 1)
                          : S_ISREG(is.st_mode) ? file(item, copy, is.st_mode & 0777)
                          : S_ISLNK(is.st_mode) ? link(item, copy)
                                                : false;
            if (!copied) return false;
        }
        // An error in increment ends the loop just as the last entry does. Without this test a
        // half-read folder would pass as copied.
        if (ec) return false;
        // Last, so that a read-only folder can still be filled.
        return ::chmod(to.c_str(), st.st_mode & 0777) == 0;
    }
};

// Names the parent of over: for "/opt/app" the sentence speaks of "/opt".
std::string installRefusal(const ifs::path& over) {
    return ReleaseApp::name() + " can't replace itself in \u201c" + over.parent_path().string() + "\u201d.";
}

// Test mode replaces only what lies in the self-check's own work folder,
// the one that holds its downloads folder, and never the running copy.
void installRefuseRealCopies(const ifs::path& over) {
    const UpdateError never("A self-test never replaces a real copy of the app.");
    std::optional<std::string> downloads = ReleaseApp::testEnv("VINTOR_TEST_DOWNLOADS");
    if (!downloads || downloads->empty()) throw never;
    // For downloads in "/tmp/check/Updates", own is "/tmp/check", and only folders below it may be
    // replaced. Links are resolved on both sides, so one inside that leads out is refused.
    ifs::path own = installRealPath(installPath(*downloads).parent_path());
    ifs::path target = installRealPath(over);
    if (own.empty() || own == own.root_path() || target == own || !installWithin(own, target)) throw never;
    std::optional<std::string> running = runningReleaseFolder();
    // Refuses the running copy's folder and also any folder above it.
    if (running && installWithin(target, installRealPath(*running))) throw never;
}

std::string installDownloadFolder(const std::string& download) { return installPath(download).parent_path().string(); }

} // namespace installing

// "/opt/app/bin/vintorcraft-picture" gives "/opt/app", provided the program and
// "/opt/app/info.json" are regular files or links to such. Other names or layouts give none.
std::optional<std::string> releaseFolderOf(const std::string& executable) {
    using namespace installing;
    ifs::path program = installPath(executable);
    if (program.filename() != "vintorcraft-picture") return std::nullopt;
    ifs::path bin = program.parent_path();
    if (bin.filename() != "bin") return std::nullopt;
    ifs::path folder = bin.parent_path();
    if (folder.empty() || folder == folder.root_path()) return std::nullopt;
    if (!installIsRegular(program) || !installIsRegular(folder / "info.json")) return std::nullopt;
    return folder.string();
}

std::optional<std::string> runningReleaseFolder() {
    char path[PATH_MAX];
    // The kernel's link names the program file itself, however it was started. Once that file is
    // deleted the name ends in " (deleted)", and releaseFolderOf gives none.
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || std::size_t(n) >= sizeof path) return std::nullopt;
    return releaseFolderOf(std::string(path, std::size_t(n)));
}

bool canReplace(const std::string& folder) {
    using namespace installing;
    ifs::path path = installPath(folder);
    // An empty optional differs from every string, so this one comparison refuses both a folder
    // without the expected files and one that comes back under another path.
    if (path.empty() || releaseFolderOf((path / releaseProgram).string()) != path.string()) return false;
    ifs::path parent = path.parent_path();
    if (installReadOnly(path) || installReadOnly(parent)) return false;
    struct stat self {}, up {};
    // lstat for the folder, because rename would move a link and not the folder behind it; stat
    // for the parent, which may be a link.
    if (::lstat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode) || ::stat(parent.c_str(), &up) != 0) return false;
    // A mount point cannot be renamed.
    if (self.st_dev != up.st_dev) return false;
    // Renaming changes entries of the parent, so its write and search permissions decide, not
    // those of the files inside.
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return false;
    const uid_t me = ::geteuid();
    // access() says yes to root everywhere; a folder nobody may write is
    // still closed to it.
    if (me == 0 && (up.st_mode & 0222) == 0) return false;
    // In a sticky folder only the owners may rename.
    if ((up.st_mode & S_ISVTX) && me != 0 && self.st_uid != me && up.st_uid != me) return false;
    return true;
}

void install(const std::string& prepared, const std::string& over) {
    using namespace installing;
    const ifs::path target = installPath(over);
    if (ReleaseApp::testMode()) installRefuseRealCopies(target);
    const UpdateError refused(installRefusal(target));
    if (target.empty() || !canReplace(target.string())) throw refused;
    const ifs::path source = installPath(prepared);
    if (source.empty() || !releaseFolderOf((source / releaseProgram).string())) throw refused;

    const ifs::path fresh = installNeighbour(target, ".new");
    const ifs::path old = installNeighbour(target, ".old");
    // Leftovers of an interrupted run must go first: folder() cannot create ".new" over an
    // existing one, and rename cannot replace an ".old" that still has files in it.
    installRemove(fresh);
    installRemove(old);
    bool copied = false;
    try {
        copied = InstallTreeCopy().folder(source, fresh, 0);
    } catch (const std::exception&) {
        copied = false;
    }
    if (!copied) {
        installRemove(fresh);
        throw refused;
    }
    // From here until the second rename nothing stands under the target's name, so no slow step
    // belongs in between.
    if (::rename(target.c_str(), old.c_str()) != 0) {
        installRemove(fresh);
        throw refused;
    }
    if (beforeLastMoveForTesting) beforeLastMoveForTesting();
    // When the new folder cannot take the name, the old one is renamed back before the refusal is
    // thrown.
    if (::rename(fresh.c_str(), target.c_str()) != 0) {
        ::rename(old.c_str(), target.c_str());
        installRemove(fresh);
        throw refused;
    }
    // The running program may still be using these files; Linux keeps a removed file's contents
    // until its last use ends. A failure here does not undo the install, and tidy tries again
    // later.
    installRemove(old);
}

std::vector<std::string> relaunchCommand(const std::string& folder, int pid) {
    // After "sh -c script" the next word is $0 and the one after it $1, so folder and pid arrive
    // as arguments and a space or quote in the path is not read as shell code. kill -0 sends
    // nothing and only asks whether the process exists. After 600 waits of 0.2 seconds, about two
    // minutes, the script gives up without starting anything.
    static const std::string script =
        "i=0; while /bin/kill -0 \"$1\" 2>/dev/null; do i=$((i+1)); [ $i -gt 600 ] && exit 0; /bin/sleep 0.2; done; "
        "exec setsid \"$0/bin/vintorcraft-picture\"";
    return {"/bin/sh", "-c", script, folder, std::to_string(pid)};
}

pid_t startDetached(const std::vector<std::string>& command) {
    // posix_spawn does not search PATH, so the program must be given by its absolute path.
    if (command.empty() || command.front().empty() || command.front()[0] != '/') return -1;
    std::vector<char*> argv;
    // The pointers lead into command, which outlives the call. The cast only fits the char*
    // signature; the texts are not changed.
    for (const std::string& text : command) argv.push_back(const_cast<char*>(text.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Whatever this process holds open (documents, sockets) stays with it.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // A new session, so the loop outlives the application and its terminal;
    // the signal mask and dispositions are the ones a fresh program expects.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // The mask and the default set above take effect only with their flags set here.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child = -1;
    int failed = posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, and child holds a process id only when that is
    // 0.
    return failed == 0 ? child : -1;
}

std::string keepMessage(const std::string& over, const std::optional<std::string>& download) {
    using namespace installing;
    ifs::path target = installPath(over);
    if (target.empty()) {
        // No release folder: name the folder the program runs from.
        char path[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
        target = n > 0 && std::size_t(n) < sizeof path ? ifs::path(std::string(path, std::size_t(n))) : ifs::path("/");
    }
    std::string message = installRefusal(target);
    if (download && !download->empty())
        message += " The new version is open in the file manager: unpack \u201c" +
                   installPath(*download).filename().string() + "\u201d where you keep " + ReleaseApp::name() + ".";
    return message;
}

void installAndRestart(const std::string& prepared, const std::optional<std::string>& download,
                       const std::string& over, std::function<void(const Outcome&)> done) {
    using namespace installing;
    // Shared between report and the closeApp callback, so both see that the answer has been given.
    auto pending = std::make_shared<std::function<void(const Outcome&)>>(std::move(done));
    auto report = [pending](const Outcome& outcome) {
        if (!*pending) return;
        // Taken out and cleared before the call, so a done that leads back here finds nothing left
        // to call.
        auto answer = std::move(*pending);
        *pending = nullptr;
        answer(outcome);
    };
    auto show = [download] {
        if (!ReleaseApp::testMode() && download && !download->empty() && showFolder)
            showFolder(installDownloadFolder(*download));
    };
    const std::string keep = keepMessage(over, download);

    if (ReleaseApp::fromStore()) {
        report(Outcome::failed(fromPackageManager));
        return;
    }
    // Asked before closeApp, so nobody has to close pictures for a replacement that cannot happen.
    // install asks again, since the answer may have changed while the windows were closing.
    if (!canReplace(over)) {
        show();
        report(Outcome::failed(keep));
        return;
    }
    // Without a closer nobody was asked about unsaved pictures.
    if (!closeApp) {
        report(Outcome::keptOpen());
        return;
    }
    // The callback holds copies because closeApp may answer after this function has returned. A
    // second answer finds pending empty and does nothing, so install does not run twice.
    closeApp([prepared, over, keep, show, report, pending](bool allClosed) {
        if (!*pending) return;
        if (!allClosed) {
            report(Outcome::keptOpen());
            return;
        }
        try {
            install(prepared, over);
        } catch (const UpdateError&) {
            show();
            report(Outcome::failed(keep));
            return;
        } catch (const std::exception&) {
            show();
            report(Outcome::failed(keep));
            return;
        }
        std::vector<std::string> command = relaunchCommand(over, int(::getpid()));
        // Reported before quitApp, which may end the process. Test mode stops right after, with
        // the command known but nothing started or quit.
        report(Outcome::installed(command));
        if (ReleaseApp::testMode()) return;
        // Started before quitting: the script waits for this process id to disappear, so the new
        // copy opens only after this one has ended.
        startDetached(command);
        if (quitApp) quitApp();
    });
}

void tidy() {
    using namespace installing;
    const ifs::path folder = installPath(downloadFolder());
    struct stat top {};
    // A link in the folder's place could lead anywhere; nothing there is ours.
    if (!folder.empty() && ::lstat(folder.c_str(), &top) == 0 && S_ISDIR(top.st_mode)) {
        const std::time_t now = std::time(nullptr);
        // Collected first and removed after the loop, so the folder does not change while the
        // iterator walks it.
        std::vector<ifs::path> old;
        std::error_code ec;
        for (ifs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            struct stat st {};
            // An entry whose date cannot be read counts as old.
            if (::lstat(it->path().c_str(), &st) != 0 || now - st.st_mtim.tv_sec > 86'400) old.push_back(it->path());
        }
        for (const ifs::path& entry : old) installRemove(entry);
    }
    if (ReleaseApp::testMode()) return;
    if (std::optional<std::string> running = runningReleaseFolder()) {
        // What an interrupted install, or one that could not clear up after itself, left beside
        // the running release.
        installRemove(installNeighbour(*running, ".old"));
        installRemove(installNeighbour(*running, ".new"));
    }
}

} // namespace vintor::Updates
