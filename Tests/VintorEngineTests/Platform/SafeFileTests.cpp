#include "VintorPlatform/SafeFile.hpp"

#include "TempFolder.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vintor {
namespace {

namespace fs = std::filesystem;

std::string text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

void replace(const fs::path& target, const std::string& s) { writeSafely(target, s.data(), s.size()); }

mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

mode_t currentUmask() {
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Runs body in a child process and gives its exit status; body returns the
// child's exit code (0 for success). Used where a process-wide setting (a file
// size limit, a user) must not touch the test runner.
int inChild(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The step and errno of a failed safe write, for a child's exit code.
int failure(const std::function<void()>& write, SafeFileError::Step step, int code) {
    try {
        write();
    } catch (const SafeFileError& e) {
        if (e.step != step) return 2;
        return e.code().value() == code ? 0 : 3;
    }
    return 1;
}

class SafeFileTest : public testfiles::TempFolderTest {
protected:
    // Nothing but the named entries is left in the folder (no temporary).
    void expectOnly(std::vector<std::string> names) const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(found, names);
    }
};

TEST_F(SafeFileTest, ReplacesTheFileKeepingItsPermissions) {
    fs::path target = dir / "a.bin";
    // Files this user may write are replaced, keeping their bits, a write-only one too.
    for (mode_t mode : {0600, 0640, 0755, 0604, 0200}) {
        SCOPED_TRACE(mode);
        put(target, "the old file");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        replace(target, "new " + std::to_string(mode));
        EXPECT_EQ(text(target), "new " + std::to_string(mode));
        EXPECT_EQ(modeOf(target), mode);
        expectOnly({"a.bin"});
    }

    // A new file gets the caller's mode, less the umask.
    replace(dir / "b.bin", "b");
    EXPECT_EQ(modeOf(dir / "b.bin"), 0666 & ~currentUmask());
    writeSafely(dir / "c.bin", "c", 1, 0600);
    EXPECT_EQ(modeOf(dir / "c.bin"), 0600u);
    replace(dir / "empty.bin", "");
    EXPECT_EQ(text(dir / "empty.bin"), "");
    expectOnly({"a.bin", "b.bin", "c.bin", "empty.bin"});
}

TEST_F(SafeFileTest, StreamsAtOffsetsAndRemovesTheTemporaryFileUnlessCommitted) {
    fs::path target = dir / "s.bin";
    put(target, "old");
    {
        SafeFile file(target);
        EXPECT_EQ(file.temporaryPath(), dir / "s.bin.saving");
        file.write("hello ", 6);
        file.write("world", 5);
        // A writer may fill in a slot it left before.
        ASSERT_EQ(::pwrite(file.descriptor(), "H", 1, 0), 1);
        EXPECT_TRUE(fs::is_regular_file(dir / "s.bin.saving"));
        EXPECT_EQ(text(target), "old");
    }
    EXPECT_EQ(text(target), "old");
    expectOnly({"s.bin"});

    SafeFile file(target);
    file.write("hello ", 6);
    file.write("world", 5);
    ASSERT_EQ(::pwrite(file.descriptor(), "H", 1, 0), 1);
    file.commit();
    EXPECT_EQ(text(target), "Hello world");
    expectOnly({"s.bin"});
}

TEST_F(SafeFileTest, ALinkAtTheTemporaryNameIsClearedNeverFollowed) {
    fs::path target = dir / "t.bin";
    put(target, "old");
    put(dir / "victim", "victim");
    for (const char* pointsAt : {"victim", "nowhere"}) {
        SCOPED_TRACE(pointsAt);
        fs::create_symlink(dir / pointsAt, dir / "t.bin.saving");
        replace(target, std::string("through ") + pointsAt);
        EXPECT_EQ(text(target), std::string("through ") + pointsAt);
        EXPECT_FALSE(fs::is_symlink(target));
        EXPECT_EQ(text(dir / "victim"), "victim");
        expectOnly({"t.bin", "victim"});
    }
}

TEST_F(SafeFileTest, ALeftoverOfAKilledSaveDoesNotBlockTheNext) {
    fs::path target = dir / "k.bin";
    put(target, "old");
    // A save killed half way: its temporary file stays, no longer locked.
    EXPECT_EQ(inChild([&] {
                  SafeFile file(target);
                  file.write("half", 4);
                  ::kill(::getpid(), SIGKILL);
                  return 0;
              }),
              128 + SIGKILL);
    EXPECT_EQ(text(dir / "k.bin.saving"), "half");
    EXPECT_EQ(text(target), "old");
    replace(target, "next");
    EXPECT_EQ(text(target), "next");
    expectOnly({"k.bin"});

    // One the user cannot read is cleared as well.
    put(dir / "k.bin.saving", "left");
    ASSERT_EQ(::chmod((dir / "k.bin.saving").c_str(), 0200), 0);
    replace(target, "again");
    EXPECT_EQ(text(target), "again");
    expectOnly({"k.bin"});
}

TEST_F(SafeFileTest, WhatIsNotAFileOrLinkAtTheTemporaryNameStays) {
    fs::path target = dir / "f.bin";
    put(target, "old");
    fs::create_directory(dir / "f.bin.saving");
    put(dir / "f.bin.saving" / "inside", "kept");
    EXPECT_EQ(failure([&] { replace(target, "new"); }, SafeFileError::Step::create, EEXIST), 0);
    try {
        replace(target, "new");
        ADD_FAILURE() << "written";
    } catch (const SafeFileError& e) {
        EXPECT_EQ(e.inTheWay, dir / "f.bin.saving");
    }
    EXPECT_EQ(text(dir / "f.bin.saving" / "inside"), "kept");
    EXPECT_EQ(text(target), "old");
    fs::remove_all(dir / "f.bin.saving");

    ASSERT_EQ(::mkfifo((dir / "f.bin.saving").c_str(), 0600), 0);
    EXPECT_EQ(failure([&] { replace(target, "new"); }, SafeFileError::Step::create, EEXIST), 0);
    EXPECT_TRUE(fs::is_fifo(dir / "f.bin.saving"));
    EXPECT_EQ(text(target), "old");
}

TEST_F(SafeFileTest, FailuresLeaveTheOldFileWholeAndNoTemporaryFile) {
    fs::path target = dir / "old.bin";
    put(target, "the old file");
    const std::string big(1 << 20, 'x');

    // The disk fills half way: past a file size limit every write fails.
    auto halfWay = [&](const std::function<void()>& write) {
        return inChild([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit small{64 * 1024, 64 * 1024};
            if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return 9;
            return failure(write, SafeFileError::Step::write, EFBIG);
        });
    };
    EXPECT_EQ(halfWay([&] { replace(target, big); }), 0);
    EXPECT_EQ(halfWay([&] {
                  SafeFile file(target);
                  for (int i = 0; i < 16; ++i) file.write(big.data(), 16 * 1024);
                  file.commit();
              }),
              0);
    EXPECT_EQ(text(target), "the old file");
    expectOnly({"old.bin"});

    // The finished file cannot take a folder's place.
    fs::create_directory(dir / "folder");
    EXPECT_EQ(failure([&] { replace(dir / "folder", "x"); }, SafeFileError::Step::place, EISDIR), 0);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    // No folder to write in.
    EXPECT_EQ(failure([&] { replace(dir / "missing" / "a.bin", "x"); }, SafeFileError::Step::create, ENOENT), 0);
    expectOnly({"old.bin", "folder"});
}

TEST_F(SafeFileTest, AReadOnlyFolderIsRefusedAtTheStart) {
    fs::path locked = dir / "locked";
    fs::create_directory(locked);
    put(locked / "a.bin", "the old file");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    int status = inChild([&] {
        // The superuser writes anywhere: be someone else.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 9;
        return failure([&] { replace(locked / "a.bin", "new"); }, SafeFileError::Step::create, EACCES);
    });
    EXPECT_EQ(status, 0);
    ::chmod(locked.c_str(), 0755);
    EXPECT_EQ(text(locked / "a.bin"), "the old file");
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(SafeFileTest, AFileThisUserMayNotWriteIsNeverReplaced) {
    using Links = SafeFile::Links;
    put(dir / "closed.bin", "closed");
    put(dir / "sealed.bin", "sealed");
    put(dir / "open.bin", "open");
    fs::create_symlink("closed.bin", dir / "to-closed");
    fs::create_symlink("to-closed", dir / "to-to-closed");
    struct Case {
        const char* name;
        Links links;
        int refusal;
        // What the name holds afterwards, and whether it is still a link.
        const char* after;
        bool link;
    };
    // The superuser too counts a file nobody may write as closed. A replaced
    // link has no permissions of its own: the link goes, the file it named stays.
    const Case cases[] = {
        {"closed.bin", Links::follow, EACCES, "closed", false},
        {"sealed.bin", Links::follow, EACCES, "sealed", false},
        {"to-closed", Links::follow, EACCES, "closed", true},
        {"to-to-closed", Links::follow, EACCES, "closed", true},
        {"closed.bin", Links::replace, EACCES, "closed", false},
        {"to-closed", Links::replace, 0, "new", false},
        {"open.bin", Links::follow, 0, "new", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == Links::replace ? " (replace)" : " (follow)"));
        ASSERT_EQ(::chmod((dir / "closed.bin").c_str(), 0444), 0);
        ASSERT_EQ(::chmod((dir / "sealed.bin").c_str(), 0555), 0);
        const fs::path target = dir / c.name;
        EXPECT_EQ(SafeFile::writeRefusal(target, c.links), c.refusal);
        EXPECT_EQ(failure([&] { writeSafely(target, "new", 3, SafeFile::defaultMode, c.links); },
                          SafeFileError::Step::create, c.refusal),
                  c.refusal ? 0 : 1);
        EXPECT_EQ(text(target), c.after);
        EXPECT_EQ(fs::is_symlink(target), c.link);
        EXPECT_EQ(modeOf(dir / "closed.bin"), 0444u) << "the closed file keeps its bits";
        EXPECT_EQ(text(dir / "closed.bin"), "closed");
        EXPECT_FALSE(fs::exists(fs::symlink_status(SafeFile::temporaryFor(dir / "closed.bin"))));
        EXPECT_FALSE(fs::exists(fs::symlink_status(SafeFile::temporaryFor(target))));
    }

    // Someone who is not the owner may not replace a file only its owner may
    // write, though the folder lets anyone in.
    if (::geteuid() == 0) {
        put(dir / "owned.bin", "owned");
        ASSERT_EQ(::chmod((dir / "owned.bin").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
        EXPECT_EQ(inChild([&] {
                      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 9;
                      return failure([&] { replace(dir / "owned.bin", "theirs"); }, SafeFileError::Step::create,
                                     EACCES);
                  }),
                  0);
        EXPECT_EQ(text(dir / "owned.bin"), "owned");
        ::chmod(dir.c_str(), 0755);
    }
}

TEST_F(SafeFileTest, ASecondSaveWaitsForTheFirst) {
    fs::path target = dir / "w.bin";
    put(target, "old");
    const std::string first(256 * 1024, '1'), second(300 * 1024, '2');
    SafeFile file(target);
    file.write(first.data(), first.size() / 2);

    std::atomic<bool> done{false};
    std::thread other([&] {
        replace(target, second);
        done = true;
    });
    // However long the first takes, the second cannot start on its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(done);
    EXPECT_EQ(text(target), "old");
    file.write(first.data() + first.size() / 2, first.size() - first.size() / 2);
    file.commit();
    other.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(text(target), second);
    expectOnly({"w.bin"});
}

TEST_F(SafeFileTest, ALinkIsWrittenThroughAndStaysALink) {
    fs::create_directory(dir / "real");
    const fs::path file = dir / "real" / "pic.bin";
    struct Case {
        const char* name;
        std::vector<std::pair<fs::path, fs::path>> links; // (link, what it names), made in order
        fs::path saveTo;
    };
    const Case cases[] = {
        {"absolute link", {{dir / "a", file}}, dir / "a"},
        {"relative link from another folder", {{dir / "b", "real/pic.bin"}}, dir / "b"},
        {"chain of two links", {{dir / "c2", "real/pic.bin"}, {dir / "c1", "c2"}}, dir / "c1"},
        {"chain through a folder above", {{dir / "real" / "up", "../c3"}, {dir / "c3", file}}, dir / "real" / "up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(file, "the old file");
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        for (const auto& [link, names] : c.links) fs::create_symlink(names, link);
        {
            SafeFile saving(c.saveTo);
            // The temporary file sits beside the real file, so the rename stays in one folder.
            EXPECT_EQ(saving.temporaryPath(), fs::path(file.string() + ".saving"));
            saving.write("new", 3);
            saving.commit();
        }
        EXPECT_EQ(text(file), "new");
        EXPECT_EQ(modeOf(file), 0640u);
        for (const auto& [link, names] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << link;
            EXPECT_EQ(fs::read_symlink(link), names);
            fs::remove(link);
        }
        EXPECT_EQ(SafeFile::realTarget(file), file);
    }
    expectOnly({"real"});
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "real"), fs::directory_iterator()), 1);

    // A caller that never writes where a link leads replaces the link itself.
    put(file, "the old file");
    fs::create_symlink(file, dir / "planted");
    writeSafely(dir / "planted", "own", 3, 0600, SafeFile::Links::replace);
    EXPECT_FALSE(fs::is_symlink(dir / "planted"));
    EXPECT_EQ(text(dir / "planted"), "own");
    EXPECT_EQ(text(file), "the old file");
}

TEST_F(SafeFileTest, ADanglingLinkMakesItsFileWhereItsFolderExists) {
    fs::create_symlink("new.bin", dir / "dangling");
    replace(dir / "dangling", "made");
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(text(dir / "new.bin"), "made");

    // No folder for the named file: the save fails as for any missing folder.
    fs::create_symlink("missing/new.bin", dir / "nowhere");
    EXPECT_EQ(failure([&] { replace(dir / "nowhere", "x"); }, SafeFileError::Step::create, ENOENT), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "nowhere"));

    // A loop never ends in a file.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    EXPECT_EQ(failure([&] { replace(dir / "loop1", "x"); }, SafeFileError::Step::create, ELOOP), 0);
    EXPECT_EQ(SafeFile::writeRefusal(dir / "loop1"), 0) << "a loop is the save's to report";
    expectOnly({"dangling", "new.bin", "nowhere", "loop1", "loop2"});
}

TEST_F(SafeFileTest, WriteRefusalAsksAboutTheRealFile) {
    put(dir / "open.bin", "x");
    put(dir / "closed.bin", "x");
    ASSERT_EQ(::chmod((dir / "open.bin").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "closed.bin").c_str(), 0444), 0);
    fs::create_symlink("closed.bin", dir / "to-closed");
    fs::create_symlink("open.bin", dir / "to-open");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        int refusal;
    };
    // Whoever runs the tests, the superuser included, may not write a file nobody may write.
    const Case cases[] = {{"open.bin", 0},   {"closed.bin", EACCES}, {"to-closed", EACCES},
                          {"to-open", 0},    {"missing.bin", 0},     {"folder", 0}};
    for (const Case& c : cases) EXPECT_EQ(SafeFile::writeRefusal(dir / c.name), c.refusal) << c.name;

    // Another user may not write a file only its owner may, though the folder lets anyone in.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    if (::geteuid() == 0) {
        EXPECT_EQ(inChild([&] {
                      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 9;
                      return SafeFile::writeRefusal(dir / "to-open") == EACCES ? 0 : 1;
                  }),
                  0);
    }
}

TEST_F(SafeFileTest, AFullDiskFailsTheWriteAndLeavesNoTemporaryFile) {
    const fs::path target = dir / "full.bin";
    put(target, "the old file");
    SafeFile::fullDiskForTesting = true;
    const int status = failure([&] { replace(target, "new"); }, SafeFileError::Step::write, ENOSPC);
    // A writer that writes at the descriptor meets the same full disk.
    {
        SafeFile file(target);
        errno = 0;
        EXPECT_LT(::pwrite(file.descriptor(), "x", 1, 0), 0);
        EXPECT_EQ(errno, ENOSPC);
    }
    SafeFile::fullDiskForTesting = false;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text(target), "the old file");
    expectOnly({"full.bin"});
}

// Writers each replacing target with their own byte, again and again, by
// threads or processes: every read sees one writer's whole content.
class ManyWriters : public SafeFileTest {
protected:
    static constexpr int writers = 4, rounds = 25;
    static constexpr size_t size = 200 * 1024;

    static void writeRounds(const fs::path& target, char mark) {
        const std::string content(size + size_t(mark - 'a') * 4096, mark);
        for (int i = 0; i < rounds; ++i) replace(target, content);
    }

    // Whole and from one writer.
    static bool whole(const std::string& s) {
        if (s.empty()) return false;
        char mark = s[0];
        return mark >= 'a' && mark < 'a' + writers && s.size() == size + size_t(mark - 'a') * 4096 &&
               s.find_first_not_of(mark) == std::string::npos;
    }

    void checkWhileRunning(const std::function<bool()>& running) {
        fs::path target = dir / "many.bin";
        int reads = 0, broken = 0;
        while (running()) {
            std::string s = text(target);
            ++reads;
            if (!s.empty() && !whole(s)) ++broken;
        }
        EXPECT_EQ(broken, 0) << "of " << reads << " reads";
        EXPECT_TRUE(whole(text(target)));
        expectOnly({"many.bin"});
    }
};

TEST_F(ManyWriters, FromThreadsNeverMixTheirBytes) {
    fs::path target = dir / "many.bin";
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
            try {
                writeRounds(target, char('a' + i));
            } catch (const SafeFileError&) {
                ++failures;
            }
            ++finished;
        });
    checkWhileRunning([&] { return finished < writers; });
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(ManyWriters, FromProcessesNeverMixTheirBytes) {
    fs::path target = dir / "many.bin";
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i) {
        pid_t child = ::fork();
        if (child == 0) {
            try {
                writeRounds(target, char('a' + i));
            } catch (const SafeFileError&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    int failed = 0;
    size_t running = children.size();
    checkWhileRunning([&] {
        for (pid_t& child : children) {
            int status = 0;
            if (child > 0 && ::waitpid(child, &status, WNOHANG) == child) {
                if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
                child = 0;
                --running;
            }
        }
        return running > 0;
    });
    EXPECT_EQ(failed, 0);
}

} // namespace
} // namespace vintor
