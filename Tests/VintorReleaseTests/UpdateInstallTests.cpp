// Putting a prepared release folder in the place of the running copy: which
// copies may replace themselves, the swap through ".new" and ".old" and its
// failures, the relaunch loop, the outcomes of Install and Restart, the tidy
// of old downloads, and which copies a package manager keeps.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/UpdateInstall.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace updateinstalltests {

// The same text serves as the configured product name, the release folder's name and a part of the
// expected messages. Its space also puts a blank into the paths that the tests hand to the swap
// and the relaunch command.
const std::string product = "Vintorcraft Picture";

// Creates the parent folders first, because an ofstream would silently write nothing into a
// missing one. The stream is a temporary, so the file is closed and complete when the function
// returns and its mode or time can be set at once.
void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string. The relaunch test relies on this when it
// polls a marker that may not be there yet.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A release folder: its program, info.json, a library and a link to it.
void makeRelease(const fs::path& folder, const std::string& version) {
    writeText(folder / "bin/vintorcraft-picture", "#!/bin/sh\nexit 0\n");
    fs::permissions(folder / "bin/vintorcraft-picture", fs::perms(0755));
    writeText(folder / "info.json", "{\"id\": \"com.vintorcraft.picture\", \"version\": \"" + version + "\"}");
    writeText(folder / "lib/libpicture.so.1.0", version);
    // Modes are set by hand, because the umask of whoever runs the tests would otherwise decide
    // them and the swap test compares them exactly.
    fs::permissions(folder / "lib/libpicture.so.1.0", fs::perms(0644));
    // The target is relative, so the link still resolves inside whichever folder the release is
    // copied to. create_symlink throws if the link exists, so a folder must be removed before it
    // is made again.
    fs::create_symlink("libpicture.so.1.0", folder / "lib/libpicture.so.1");
}

// A plain text search that fits the exact spacing makeRelease writes. The searched text is 12
// characters long, so for "version": "2.0" the position lands on the 2 and the next quote ends the
// value. A missing file or field gives an empty string.
std::string versionOf(const fs::path& folder) {
    std::string info = readText(folder / "info.json");
    auto at = info.find("\"version\": \"");
    if (at == std::string::npos) return {};
    at += 12;
    return info.substr(at, info.find('"', at) - at);
}

// Directory order is unspecified, so the names are sorted to compare as a list. Names that begin
// with a dot are included, which is how leftovers of a swap show up. A missing folder gives an
// empty list.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Sets a file's (or a link's own) modification time to hours ago.
void ageBy(const fs::path& path, double hours) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - std::time_t(hours * 3600);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    // AT_SYMLINK_NOFOLLOW stamps the link itself. Without it, ageing a link would change the file
    // it names and leave the link as new as before.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string curly(const fs::path& path) { return "\u201c" + path.string() + "\u201d"; }

// Lays out one temporary folder: apps holds the running copy 1.0, downloads holds the archive and
// the unpacked 2.0. The hooks in Updates and the settings in ReleaseApp are shared by the whole
// process, so TearDown puts them back before the next test.
class UpdateInstall : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vintor-update-install-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        // Has to follow the line that sets dir, since the configured data folder lies below it.
        configure(false);
        apps = dir / "apps";
        target = apps / product;
        prepared = dir / "downloads" / (product + " 2.0.update") / product;
        download = dir / "downloads" / (product + " 2.0.tar.xz");
        makeRelease(target, "1.0");
        // A file that 2.0 lacks tells a real replacement, where it is gone, from new files merely
        // copied over the old folder.
        writeText(target / "only in the old one", "");
        makeRelease(prepared, "2.0");
        // The content is no real archive. These tests use the file's name in messages and its
        // parent as the folder to show.
        writeText(download, "archive");
    }
    // The hooks of InstallAndRestart capture the fixture, so leaving them set would let a later
    // test call into a destroyed object.
    void TearDown() override {
        Updates::closeApp = nullptr;
        Updates::showFolder = nullptr;
        Updates::quitApp = nullptr;
        Updates::beforeLastMoveForTesting = nullptr;
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        std::error_code ec;
        // Some tests take the write bits from apps, and entries of a read-only folder can't be
        // deleted by an ordinary user. Links are skipped because fs::permissions would follow them
        // and change a folder elsewhere.
        for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
            if (entry.is_directory(ec) && !entry.is_symlink(ec)) fs::permissions(entry.path(), fs::perms(0755), ec);
        fs::remove_all(dir, ec);
    }
    void configure(bool testMode) {
        ReleaseApp::configure(product, "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                              (dir / "data").string(), testMode);
    }
    // Turns the two ways install can end into one comparable string. Exceptions other than
    // UpdateError pass through and fail the test.
    std::string installMessage(const fs::path& from, const fs::path& over) {
        try {
            Updates::install(from.string(), over.string());
        } catch (const UpdateError& error) {
            return error.message;
        }
        return "installed";
    }
    // Names the folder around the copy, not the copy itself, because that is where the swap needs
    // to create and rename entries.
    std::string refusal() const { return product + " can't replace itself in " + curly(apps) + "."; }
    std::string keep() const {
        return refusal() + " The new version is open in the file manager: unpack " + curly(download.filename()) +
               " where you keep " + product + ".";
    }

    fs::path dir, apps, target, prepared, download;
};

TEST_F(UpdateInstall, OutcomesCompareByKindAndPayload) {
    using Updates::Outcome;
    EXPECT_EQ(Outcome::installed({"/bin/sh"}), Outcome::installed({"/bin/sh"}));
    EXPECT_NE(Outcome::installed({"/bin/sh"}), Outcome::installed({"/bin/dash"}));
    EXPECT_EQ(Outcome::failed("No."), Outcome::failed("No."));
    EXPECT_NE(Outcome::failed("No."), Outcome::failed("Never."));
    // Both carry no text, so they differ only if the kind is compared as well as the payload.
    EXPECT_NE(Outcome::failed(""), Outcome::keptOpen());
    EXPECT_EQ(Outcome::keptOpen(), Outcome::keptOpen());
}

TEST_F(UpdateInstall, TheKeepMessageNamesTheFolderAndTheDownload) {
    EXPECT_EQ(Updates::keepMessage(target.string(), download.string()), keep());
    // The parent of a path that ends in a slash is, to std::filesystem, the same path without it.
    // The expected text still names apps, so the slash must be dropped first. Without a download
    // the second sentence is left out.
    EXPECT_EQ(Updates::keepMessage(target.string() + "/", std::nullopt), refusal());
    // Without a release folder it names the folder the program runs from.
    const fs::path program = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(Updates::keepMessage("", std::nullopt),
              product + " can't replace itself in " + curly(program.parent_path()) + ".");
}

TEST_F(UpdateInstall, AReleaseFolderIsTheFolderAboveBinThatHoldsInfoJson) {
    writeText(dir / "noinfo/bin/vintorcraft-picture", "");
    writeText(dir / "other/bin/vintorcraft-paint", "");
    writeText(dir / "other/info.json", "{}");
    writeText(dir / "flat/vintorcraft-picture", "");
    writeText(dir / "flat/info.json", "{}");
    fs::create_directories(dir / "empty/bin");
    writeText(dir / "empty/info.json", "{}");
    // Results are compared as text. The second case, with bin/./../bin in its path, must therefore
    // come back in the same plain form as the first.
    const struct {
        std::string executable;
        std::optional<std::string> folder;
    } cases[] = {
        {(target / "bin/vintorcraft-picture").string(), target.string()},
        {(target / "bin/./../bin/vintorcraft-picture").string(), target.string()},
        {(dir / "noinfo/bin/vintorcraft-picture").string(), std::nullopt},   // as after make install
        {(dir / "other/bin/vintorcraft-paint").string(), std::nullopt},      // another program
        {(dir / "flat/vintorcraft-picture").string(), std::nullopt},         // not in a bin folder
        {(dir / "empty/bin/vintorcraft-picture").string(), std::nullopt},    // no program
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Updates::releaseFolderOf(c.executable), c.folder) << c.executable;
    // This test program lies in no release folder.
    EXPECT_EQ(Updates::runningReleaseFolder(), std::nullopt);
}

TEST_F(UpdateInstall, OnlyAReleaseFolderInAWritableFolderCanBeReplaced) {
    EXPECT_TRUE(Updates::canReplace(target.string()));
    EXPECT_TRUE(Updates::canReplace(target.string() + "/"));
    EXPECT_FALSE(Updates::canReplace(""));                    // no release folder
    EXPECT_FALSE(Updates::canReplace((dir / "apps").string()));  // a folder that is none
    // The same target was accepted above, so the loss of info.json alone turns the answer.
    fs::remove(target / "info.json");
    EXPECT_FALSE(Updates::canReplace(target.string()));
}

TEST_F(UpdateInstall, AFolderWithoutWriteBitsIsClosedEvenToRoot) {
    // Swapping a folder renames entries in its parent, so the mode of apps counts here and not
    // that of target.
    fs::permissions(apps, fs::perms(0555));
    EXPECT_FALSE(Updates::canReplace(target.string()));
    if (::geteuid() == 0) {
        // Root's access() says yes to it all the same: the mode decides.
        EXPECT_EQ(::access(apps.c_str(), W_OK), 0);
        // Mode 0575 gives the owner r-x and the group rwx. This runs for root only, because an
        // ordinary owner is judged by the owner bits and would still be kept out.
        fs::permissions(apps, fs::perms(0575));  // a group write bit is a write bit
        EXPECT_TRUE(Updates::canReplace(target.string()));
    }
    fs::permissions(apps, fs::perms(0755));
    EXPECT_TRUE(Updates::canReplace(target.string()));
}

TEST_F(UpdateInstall, ASwapPutsTheNewFolderInPlaceWithItsLinksAndModes) {
    const mode_t umask = ::umask(077);  // a strict umask must not take the executable bits away
    // The result is stored so that the old umask is back before the first ASSERT, which may leave
    // the test. The umask belongs to the process and would otherwise affect the tests that follow.
    const std::string message = installMessage(prepared, target);
    ::umask(umask);
    ASSERT_EQ(message, "installed");
    EXPECT_EQ(versionOf(target), "2.0");
    EXPECT_EQ(namesIn(apps), std::vector<std::string>{product});  // no ".new" or ".old" left
    EXPECT_FALSE(fs::exists(target / "only in the old one"));
    EXPECT_EQ(fs::status(target / "bin/vintorcraft-picture").permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(fs::status(target / "lib/libpicture.so.1.0").permissions() & fs::perms::all, fs::perms(0644));
    // Checks the link itself before its target: a copy that followed links would leave a regular
    // file here with the right content.
    ASSERT_TRUE(fs::is_symlink(target / "lib/libpicture.so.1"));
    EXPECT_EQ(fs::read_symlink(target / "lib/libpicture.so.1"), "libpicture.so.1.0");
    EXPECT_EQ(versionOf(prepared), "2.0");  // copied, not moved
}

TEST_F(UpdateInstall, EveryFailedStepLeavesTheOldCopyInItsPlace) {
    const struct {
        const char* what;
        std::function<void()> spoil;      // before the install
        // At this point the old copy has to be brought back, not just left alone, so this case
        // covers the way back from a half-finished swap.
        std::function<void()> lastMove;   // between the two moves
    } cases[] = {
        {"the copy fails on a pipe",
         [this] { ASSERT_EQ(::mkfifo((prepared / "lib/pipe").c_str(), 0644), 0); }, nullptr},
        {"the fresh copy is gone before it moves in", nullptr,
         [this] { fs::remove_all(apps / ("." + product + ".new")); }},
        {"the prepared folder is no release folder", [this] { fs::remove(prepared / "info.json"); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilt for each case, since the previous one may have spoilt it and makeRelease can't
        // write its link twice.
        fs::remove_all(prepared);
        makeRelease(prepared, "2.0");
        if (c.spoil) c.spoil();
        // Cases without a last move assign an empty function here, which also clears the hook of
        // the case before.
        Updates::beforeLastMoveForTesting = c.lastMove;
        EXPECT_EQ(installMessage(prepared, target), refusal());
        EXPECT_EQ(versionOf(target), "1.0");
        EXPECT_TRUE(fs::exists(target / "only in the old one"));
        // After a failure the folder must also be free of the ".new" and ".old" names, or a later
        // attempt would start from remains.
        EXPECT_EQ(namesIn(apps), std::vector<std::string>{product});
    }
}

TEST_F(UpdateInstall, ASelfTestReplacesOnlyCopiesInItsOwnWorkFolder) {
    configure(true);
    const fs::path work = dir / "work";
    const fs::path own = work / "apps" / product;
    makeRelease(own, "1.0");
    // By its text this path lies inside the work folder, but it resolves to the copy outside. The
    // check must therefore look at the resolved location.
    fs::create_symlink(target, work / "apps" / "link");
    const std::string never = "A self-test never replaces a real copy of the app.";

    EXPECT_EQ(installMessage(prepared, own), never);  // without a test downloads folder
    // The parent of the test downloads folder becomes the work folder, here dir/work. The own copy
    // refused just above is accepted at the end of the test with nothing but this setting changed.
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (work / "downloads").string());
    EXPECT_EQ(installMessage(prepared, target), never);             // outside the work folder
    EXPECT_EQ(installMessage(prepared, work / "apps" / "link"), never);  // led out by a link
    EXPECT_EQ(installMessage(prepared, work), never);                // the work folder itself
    EXPECT_EQ(versionOf(target), "1.0");
    EXPECT_EQ(installMessage(prepared, own), "installed");
    EXPECT_EQ(versionOf(own), "2.0");
}

TEST_F(UpdateInstall, TheRelaunchCommandPassesTheFolderAndPidAsArguments) {
    // kill -0 sends no signal and only asks whether the process exists. The loop sleeps 0.2
    // seconds a round and gives up when i reaches 601, so after about 120 seconds it ends without
    // starting anything.
    const std::string script =
        "i=0; while /bin/kill -0 \"$1\" 2>/dev/null; do i=$((i+1)); [ $i -gt 600 ] && exit 0; /bin/sleep 0.2; "
        "done; exec setsid \"$0/bin/vintorcraft-picture\"";
    // The arguments after an sh -c script become $0 and $1. The folder and pid thus reach the
    // script as data and are not parsed as shell text.
    EXPECT_EQ(Updates::relaunchCommand("/home/ann/Apps/Vintorcraft Picture", 4242),
              (std::vector<std::string>{"/bin/sh", "-c", script, "/home/ann/Apps/Vintorcraft Picture", "4242"}));
    EXPECT_EQ(Updates::relaunchCommand("/opt/a\"; rm -rf ~; \"", -1).at(3), "/opt/a\"; rm -rf ~; \"");
}

TEST_F(UpdateInstall, TheRelaunchLoopStartsTheNewCopyInItsOwnSessionOnceTheOldProcessHasEnded) {
    // A folder name a shell would take apart if it were ever read as script.
    const fs::path folder = dir / "it's a \"copy\" $HOME";
    const fs::path marker = dir / "opened";
    writeText(folder / "info.json", "{}");
    writeText(folder / "bin/vintorcraft-picture",
              "#!/bin/sh\nread -r line < /proc/$$/stat\necho \"$line\" > '" + marker.string() + "'\n");
    fs::permissions(folder / "bin/vintorcraft-picture", fs::perms(0755));

    pid_t old = -1;
    // posix_spawn takes pointers to non-const characters, so the arguments are arrays here and not
    // literals.
    char sleepPath[] = "/bin/sleep", forever[] = "1000";
    char* sleepArgs[] = {sleepPath, forever, nullptr};
    ASSERT_EQ(::posix_spawn(&old, sleepPath, nullptr, nullptr, sleepArgs, environ), 0);
    const pid_t loop = Updates::startDetached(Updates::relaunchCommand(folder.string(), old));
    ASSERT_GT(loop, 0);
    // While the old process lives (a zombie still answers kill -0) nothing opens.
    ::usleep(600'000);
    // The 0.6 seconds cover about three rounds of the loop. The old process must be killed and
    // also waited for below, or its zombie would hold the loop back.
    EXPECT_FALSE(fs::exists(marker));
    ::kill(old, SIGKILL);
    ::waitpid(old, nullptr, 0);
    // Waits up to 30 seconds, 600 rounds of 50 ms, and stops as soon as the marker appears.
    for (int i = 0; i < 600 && !fs::exists(marker); ++i) ::usleep(50'000);
    ::waitpid(loop, nullptr, 0);
    // The shell creates the marker before echo fills it, so its existence isn't enough. The
    // closing parenthesis shows that the text has arrived; this wait lasts 5 seconds at most.
    for (int i = 0; i < 100 && readText(marker).find(')') == std::string::npos; ++i) ::usleep(50'000);
    ASSERT_TRUE(fs::exists(marker));

    // "pid (name) state ppid pgrp session ...": a session of its own.
    std::string stat = readText(marker);
    std::istringstream head(stat.substr(0, stat.find(' ')));
    // The name may itself hold blanks or parentheses, so the fields are counted from the last ")".
    // From "812 (vintorcraft-pic) S 1 812 812" this reads state S, parent 1, group 812 and session
    // 812.
    std::istringstream rest(stat.substr(stat.rfind(')') + 1));
    long pid = 0, ppid = 0, group = 0, session = 0;
    char state = 0;
    head >> pid;
    rest >> state >> ppid >> group >> session;
    EXPECT_GT(pid, 0);
    // A session's id is the pid of the process that leads it, so equality shows that the program
    // leads its own.
    EXPECT_EQ(session, pid);
    EXPECT_NE(session, long(::getsid(0)));
}

TEST_F(UpdateInstall, AStartThatCannotBeMadeSaysSo) {
    EXPECT_EQ(Updates::startDetached({}), -1);
    EXPECT_EQ(Updates::startDetached({"sh", "-c", "exit 0"}), -1);  // never looked up in PATH
    // A program that can't be executed is reported as -1 by the start itself, not as a pid whose
    // process ends at once.
    EXPECT_EQ(Updates::startDetached({(dir / "missing").string()}), -1);
}

// The outcomes of Install and Restart, and what each one calls.
struct Calls {
    // A list and not a single value, so an outcome reported twice shows up as a second entry.
    std::vector<Updates::Outcome> outcomes;
    std::vector<std::string> shown;
    int closes = 0, quits = 0;
};

// Adds recorders for the three hooks to the prepared folders, so a test sees what the user would:
// windows closed, a folder shown, the app quitting. The base SetUp runs first because the paths
// come from it.
class InstallAndRestart : public UpdateInstall {
protected:
    void SetUp() override {
        UpdateInstall::SetUp();
        Updates::showFolder = [this](const std::string& folder) { calls.shown.push_back(folder); };
        Updates::quitApp = [this] { ++calls.quits; };
        answer(true);
    }
    // The completion is called before closeApp returns. With times above one it stands for a
    // closer that answers repeatedly, which must not install or report again.
    void answer(bool allClosed, int times = 1) {
        Updates::closeApp = [this, allClosed, times](std::function<void(bool)> completion) {
            ++calls.closes;
            for (int i = 0; i < times; ++i) completion(allClosed);
        };
    }
    void run(const fs::path& over) {
        Updates::installAndRestart(prepared.string(), download.string(), over.string(),
                                   [this](const Updates::Outcome& outcome) { calls.outcomes.push_back(outcome); });
    }
    Calls calls;
};

TEST_F(InstallAndRestart, ACopyThatCannotReplaceItselfShowsTheDownloadsFolderAndSaysSo) {
    fs::permissions(apps, fs::perms(0555));
    run(target);
    EXPECT_EQ(calls.outcomes, std::vector<Updates::Outcome>{Updates::Outcome::failed(keep())});
    EXPECT_EQ(calls.shown, std::vector<std::string>{download.parent_path().string()});
    // The folder is judged before anything is closed, so nobody closes their pictures for an
    // update that can't happen.
    EXPECT_EQ(calls.closes, 0);
    EXPECT_EQ(calls.quits, 0);
    EXPECT_EQ(versionOf(target), "1.0");
}

TEST_F(InstallAndRestart, ACancelledCloseInstallsNothing) {
    configure(true);
    // Makes dir the work folder, so target lies inside it and the self-test rule can't be the
    // reason that nothing is installed.
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (dir / "downloads").string());
    answer(false, 2);  // a closer that answers twice still ends in one outcome
    run(target);
    EXPECT_EQ(calls.outcomes, std::vector<Updates::Outcome>{Updates::Outcome::keptOpen()});
    EXPECT_EQ(versionOf(target), "1.0");
    // With no hook the answer counts as a refusal to close, since unsaved work could be lost
    // otherwise.
    Updates::closeApp = nullptr;  // nobody to ask about unsaved pictures
    run(target);
    EXPECT_EQ(calls.outcomes.size(), 2u);
    EXPECT_EQ(calls.outcomes.back(), Updates::Outcome::keptOpen());
    EXPECT_EQ(versionOf(target), "1.0");
}

TEST_F(InstallAndRestart, AFailedInstallInTestModeSaysSoAndShowsNothing) {
    configure(true);
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (dir / "work/downloads").string());
    run(target);  // outside the self-test's own folder
    // The self-test's own wording stays inside install; the outcome carries the general message
    // for the user.
    EXPECT_EQ(calls.outcomes, std::vector<Updates::Outcome>{Updates::Outcome::failed(keep())});
    EXPECT_TRUE(calls.shown.empty());
    EXPECT_EQ(versionOf(target), "1.0");
}

TEST_F(InstallAndRestart, AnInstallInTestModeReportsTheCommandAndStartsNothing) {
    configure(true);
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (dir / "downloads").string());
    answer(true, 2);
    run(target);
    // The command names this very process, because the relaunch has to wait until the running copy
    // has ended.
    EXPECT_EQ(calls.outcomes, std::vector<Updates::Outcome>{
                                  Updates::Outcome::installed(Updates::relaunchCommand(target.string(), ::getpid()))});
    EXPECT_EQ(versionOf(target), "2.0");
    EXPECT_EQ(calls.quits, 0);
    EXPECT_TRUE(calls.shown.empty());
    // Cleared so that an ECHILD from an earlier call can't satisfy the check below. A child of an
    // earlier test that was never waited for would fail it too, so tests that start processes must
    // reap them.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);  // no child was started
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(InstallAndRestart, APackageManagersCopyIsNeverReplaced) {
    configure(true);
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (dir / "downloads").string());
    // Everything else is set up as in the successful install, so the store value alone causes the
    // refusal, and it comes before the app is asked to close.
    ReleaseApp::setTest("VINTOR_TEST_STORE", "1");
    run(target);
    EXPECT_EQ(calls.outcomes, std::vector<Updates::Outcome>{Updates::Outcome::failed(Updates::fromPackageManager)});
    EXPECT_EQ(calls.closes, 0);
    EXPECT_EQ(versionOf(target), "1.0");
}

TEST_F(UpdateInstall, TheTidyRemovesDownloadsOlderThanADay) {
    configure(true);
    const fs::path downloads = dir / "cache";
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", downloads.string());
    writeText(downloads / "old.tar.xz", "old");
    writeText(downloads / "new.tar.xz", "new");
    writeText(downloads / "old.update/release/info.json", "{}");
    writeText(dir / "precious", "kept");
    fs::create_symlink(dir / "precious", downloads / "old link");
    // 25 and 23 hours lie on either side of the one-day limit. Ages are set after all the writing,
    // because adding a file to a folder renews the folder's time. The fresh info.json inside
    // old.update doesn't save it.
    ageBy(downloads / "old.tar.xz", 25);
    ageBy(downloads / "new.tar.xz", 23);
    ageBy(downloads / "old.update", 25);
    ageBy(downloads / "old link", 25);
    Updates::tidy();
    EXPECT_EQ(namesIn(downloads), std::vector<std::string>{"new.tar.xz"});
    EXPECT_EQ(readText(dir / "precious"), "kept");  // a link goes, never what it names

    // A link in the folder's place leads somewhere that is not ours.
    const fs::path elsewhere = dir / "elsewhere";
    writeText(elsewhere / "old file", "");
    // At 48 hours this file would surely go if tidy followed the link.
    ageBy(elsewhere / "old file", 48);
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (dir / "linked").string());
    fs::create_symlink(elsewhere, dir / "linked");
    Updates::tidy();
    EXPECT_TRUE(fs::exists(elsewhere / "old file"));
}

TEST_F(UpdateInstall, ACopyInASandboxOrInDpkgsListsIsThePackageManagers) {
    const fs::path root = dir / "root";
    const fs::path info = root / "var/lib/dpkg/info";
    const std::string program = "/usr/bin/vintorcraft-picture";
    writeText(info / "coreutils.list", "/.\n/usr\n/usr/bin\n/usr/bin/true\n");
    // One line begins with the program's path and goes on, the other ends with it, so only a
    // comparison of whole lines rejects both.
    writeText(info / "helper.list", "/usr/bin/vintorcraft-picture-helper\n/usr/lib/x/usr/bin/vintorcraft-picture\n");
    // Holds the exact line but isn't a .list file, so the file's extension has to count too.
    writeText(info / "picture.md5sums", "0123  usr/bin/vintorcraft-picture\n" + program + "\n");
    EXPECT_FALSE(ReleaseApp::listedByDpkg(root.string(), program));  // prefixes and other files do not count
    EXPECT_FALSE(ReleaseApp::listedByDpkg((dir / "nowhere").string(), program));

    // The last line has no line break and must be found all the same.
    writeText(info / "vintorcraft-picture.list", "/.\n/usr\n/usr/bin\n" + program);
    EXPECT_TRUE(ReleaseApp::listedByDpkg(root.string(), program));
    EXPECT_FALSE(ReleaseApp::listedByDpkg(root.string(), "/usr/bin/true2"));
    // With /bin merged into /usr a package may name either path.
    EXPECT_TRUE(ReleaseApp::listedByDpkg(root.string(), "/bin/true"));
    // The reverse of the case above: the list says /bin while the program runs from /usr/bin.
    writeText(info / "vintorcraft-picture.list", "/bin/vintorcraft-picture\n");
    EXPECT_TRUE(ReleaseApp::listedByDpkg(root.string(), program));

    // A list too big to be one is not read.
    fs::remove(info / "vintorcraft-picture.list");
    writeText(info / "huge.list", program + "\n");
    // Growing the file leaves its first line intact, so a reader without a size limit would find
    // the program and answer true.
    fs::resize_file(info / "huge.list", 40u * 1024 * 1024);
    EXPECT_FALSE(ReleaseApp::listedByDpkg(root.string(), program));

    EXPECT_FALSE(ReleaseApp::sandboxed(root.string(), program, std::nullopt));
    EXPECT_TRUE(ReleaseApp::sandboxed(root.string(), "/snap/picture/12/usr/bin/vintorcraft-picture",
                                      std::string("/snap/picture/12")));
    // "/snap/picture/12" is a prefix of "/snap/picture/123" as text but not as a folder, so the
    // match must end at a path separator.
    EXPECT_FALSE(ReleaseApp::sandboxed(root.string(), "/snap/picture/123/usr/bin/vintorcraft-picture",
                                       std::string("/snap/picture/12")));
    // Every absolute path lies below "/", so such a value says nothing about a sandbox and is
    // ignored.
    EXPECT_FALSE(ReleaseApp::sandboxed(root.string(), program, std::string("/")));
    // Written last, because the file marks everything under this root as sandboxed and the
    // expectations of false above need it absent.
    writeText(root / ".flatpak-info", "[Application]\n");
    EXPECT_TRUE(ReleaseApp::sandboxed(root.string(), "/app/bin/vintorcraft-picture", std::nullopt));
}

TEST_F(UpdateInstall, TheStoreTestValueCountsOnlyInTestMode) {
    ReleaseApp::setTest("VINTOR_TEST_STORE", "1");
    EXPECT_FALSE(ReleaseApp::fromStore());  // this test program is no package's
    configure(true);
    EXPECT_TRUE(ReleaseApp::fromStore());
    // Test mode is still on, so this shows that the value itself is checked and not merely that it
    // is set.
    ReleaseApp::setTest("VINTOR_TEST_STORE", "yes");
    EXPECT_FALSE(ReleaseApp::fromStore());
}

} // namespace updateinstalltests
