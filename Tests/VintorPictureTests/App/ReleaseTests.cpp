// The release module on its own: configuration, the error log, crash
// capture in child processes, the reports left by earlier runs and the
// settings file.

#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/ReleaseSettings.hpp"

#include "ReleaseHome.hpp"
#include "TempFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;
using testfiles::readText;

namespace {

// Truncates the file, so a second call replaces the text. It makes no folders, so callers create
// the parent first. Binary mode keeps every byte as given, which the tests with exact sizes and
// invalid bytes rely on.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The error code makes a missing folder read as an empty list instead of throwing, so a test then
// fails on its own count. Directory order is unspecified, hence the sort before names are
// compared.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test works in its own folder and leaves the process's handlers,
// hooks and test values as it found them.
class ReleaseTest : public testing::Test {
protected:
    void SetUp() override {
        // Taken before the assertion below, because TearDown runs even when SetUp fails and would
        // otherwise put back a null handler.
        savedTerminate = std::get_terminate();
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vintor-release-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ::unsetenv("VINTOR_TEST_VERSION");
        ::unsetenv("VINTOR_TEST_CRASH_FOLDER");
        ::unsetenv("VINTOR_TEST_STORE");
    }
    void TearDown() override {
        CrashReports::uninstall();
        // Put back after uninstall, so the saved handler is the one that stands whatever uninstall
        // leaves behind.
        std::set_terminate(savedTerminate);
        ReleaseApp::clearTests();
        AppTests::unconfigureRelease();
        fs::remove_all(dir);
    }
    // The identity is the same everywhere; only the folder and the mode vary. Tests that expect
    // version "1.0" without giving one get it from here.
    void configureOn(const fs::path& folder, bool testMode = false) {
        ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                              folder.string(), testMode);
    }
    // The texts of the reports waiting to be asked about, newest first.
    static std::vector<std::string> askTexts() {
        std::vector<std::string> texts;
        // Asking has effects on disk: pending() turns signal notes into reports and deletes all
        // but the five newest. Each call therefore works on what the call before it left.
        for (const std::string& path : CrashReports::pending().ask) texts.push_back(readText(path));
        return texts;
    }

    fs::path dir;
    std::terminate_handler savedTerminate = nullptr;
};

// Has no anchors, so it suits a search for a stamp line anywhere in a log, not a match of a whole
// text.
const std::regex entryPattern(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\n)");

} // namespace

TEST_F(ReleaseTest, ConfigureStoresIdentityAndTakesTheVersionOverrideOnlyInTestMode) {
    struct Case {
        bool testMode;
        std::optional<std::string> override;
        std::string version;
    };
    // An empty override counts as none, so the configured "1.0" stays. The last case gives the
    // same "9.9" as the first and differs only in the mode.
    const Case cases[] = {
        {true, "9.9", "9.9"},
        {true, "", "1.0"},
        {true, std::nullopt, "1.0"},
        {false, "9.9", "1.0"},
    };
    for (const Case& c : cases) {
        // Set before configureOn, so the override is in place when configure runs. Passing nullopt
        // clears the value of the case before; the environment holds none either, since SetUp
        // unset it.
        ReleaseApp::setTest("VINTOR_TEST_VERSION", c.override);
        configureOn(dir / "data", c.testMode);
        EXPECT_EQ(ReleaseApp::version(), c.version) << c.testMode << " " << c.override.value_or("none");
        EXPECT_EQ(ReleaseApp::testMode(), c.testMode);
    }
    EXPECT_EQ(ReleaseApp::name(), "Vintorcraft Picture");
    EXPECT_EQ(ReleaseApp::bundleID(), "com.vintorcraft.picture");
    EXPECT_EQ(ReleaseApp::feedURL(), "https://example.org/feed.json");
    EXPECT_EQ(ReleaseApp::dataFolder(), (dir / "data").string());
    EXPECT_EQ(ReleaseApp::errorLog(), (dir / "data" / "errors.log").string());
    EXPECT_FALSE(fs::exists(dir / "data")) << "configure makes no folder";
}

TEST_F(ReleaseTest, TestValuesAreReadOnlyInTestModeAndOverridesWin) {
    ::setenv("VINTOR_TEST_CRASH_FOLDER", "", 1);
    configureOn(dir, false);
    EXPECT_EQ(ReleaseApp::testEnv("VINTOR_TEST_CRASH_FOLDER"), std::nullopt);
    configureOn(dir, true);
    // A variable set to empty text is a value, not an absence: the optional holds an empty string
    // here, while outside test mode it holds nothing.
    EXPECT_EQ(ReleaseApp::testEnv("VINTOR_TEST_CRASH_FOLDER"), std::optional<std::string>(""));
    ReleaseApp::setTest("VINTOR_TEST_CRASH_FOLDER", "/elsewhere");
    EXPECT_EQ(ReleaseApp::testEnv("VINTOR_TEST_CRASH_FOLDER"), std::optional<std::string>("/elsewhere"));
    // The crash folder follows the test value at once, without another configure.
    EXPECT_EQ(CrashReports::folder(), "/elsewhere");
    // Both sources have to go before the default returns: clearing the override alone would
    // uncover the empty environment variable set at the start.
    ReleaseApp::setTest("VINTOR_TEST_CRASH_FOLDER", std::nullopt);
    ::unsetenv("VINTOR_TEST_CRASH_FOLDER");
    EXPECT_EQ(CrashReports::folder(), (dir / "Crash reports").string());
}

TEST_F(ReleaseTest, OnlyATestValueOfOneMakesAStoreCopy) {
    struct Case {
        bool testMode;
        std::optional<std::string> store;
        bool fromStore;
    };
    // The first two cases differ only in the mode. "11" shows that the whole text is compared, so
    // a value that merely starts with 1 does not count.
    const Case cases[] = {
        {false, "1", false}, {true, "1", true}, {true, "0", false}, {true, "11", false}, {true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        configureOn(dir, c.testMode);
        // Set after configureOn, unlike the version override: the store value is looked up when
        // fromStore is called.
        ReleaseApp::setTest("VINTOR_TEST_STORE", c.store);
        EXPECT_EQ(ReleaseApp::fromStore(), c.fromStore) << c.testMode << " " << c.store.value_or("none");
    }
}

TEST_F(ReleaseTest, LogAppendsTimeStampedEntriesAndMakesTheFolder) {
    // Neither "a" nor "b" exists yet, so the first log call has to make both levels.
    configureOn(dir / "a" / "b");
    ReleaseApp::log("first");
    ReleaseApp::log("second\nover two lines");
    std::string text = readText(dir / "a" / "b" / "errors.log");
    std::smatch m;
    // Matches the whole file, so nothing may stand before, between or after the two entries. Each
    // entry is a stamp line, the message with its own line breaks kept, and one blank line.
    const std::regex whole(R"(^(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\nfirst\n\n)"
                           R"((\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})\nsecond\nover two lines\n\n$)");
    ASSERT_TRUE(std::regex_match(text, m, whole)) << text;
    // Stamps run from year to second at fixed width, so comparing them as text compares the times.
    // Both entries may fall in the same second, hence not strictly less.
    EXPECT_LE(m[1].str(), m[2].str());
    // The stamp is today's local date (or yesterday's, just after midnight).
    std::time_t now = std::time(nullptr);
    char today[16], yesterday[16];
    std::tm t {};
    localtime_r(&now, &t);
    std::strftime(today, sizeof today, "%Y-%m-%d", &t);
    // Covers a log call just before midnight whose check runs just after it: the stamp then
    // carries the day before the one read here.
    std::time_t before = now - 86400;
    localtime_r(&before, &t);
    std::strftime(yesterday, sizeof yesterday, "%Y-%m-%d", &t);
    std::string day = m[1].str().substr(0, 10);
    EXPECT_TRUE(day == today || day == yesterday) << day;
}

TEST_F(ReleaseTest, LogIsCutBackToWholeLinesOnlyPastItsLimit) {
    configureOn(dir);
    const std::string message = "the last entry";
    // The size of one entry: 19 for the stamp, 1 for its line break, the message, and 2 for the
    // line break and blank line after it. With this message of 14 bytes that makes 36.
    const std::int64_t entryBytes = 19 + 1 + std::int64_t(message.size()) + 2;
    // The two sizes sit on either side of the edge: a log of exactly logMaxBytes is left whole,
    // and one byte more makes it be cut.
    for (std::int64_t finalSize : {ReleaseApp::logMaxBytes, ReleaseApp::logMaxBytes + 1}) {
        // Lines of 100 bytes, topped up so the append lands exactly on finalSize.
        std::int64_t before = finalSize - entryBytes;
        std::string old;
        for (int i = 0; std::int64_t(old.size()) + 100 <= before; ++i) {
            std::string line = "line " + std::to_string(i) + " ";
            // Filling up to 99 characters leaves room for the line break, so every line takes
            // exactly 100 bytes.
            line.append(99 - line.size(), 'x');
            old += line + "\n";
        }
        // Fills what is left, 0 to 99 bytes, without a line break. The new entry's stamp then
        // continues that line, which does no harm since only the total size matters here.
        old.append(std::size_t(before) - old.size(), 'y');
        writeText(dir / "errors.log", old);
        ReleaseApp::log(message);
        std::string text = readText(dir / "errors.log");
        // Rebuilds the log as it would be uncut. The stamp can't be known beforehand, so the new
        // entry is taken from the end of the file that was read back.
        std::string full = old + text.substr(text.size() - std::size_t(entryBytes));
        ASSERT_EQ(full.size(), std::size_t(finalSize));
        if (finalSize <= ReleaseApp::logMaxBytes) {
            EXPECT_EQ(text, full);
        } else {
            EXPECT_LE(std::int64_t(text.size()), ReleaseApp::logKeepBytes);
            // Moving the start forward to the next line can drop at most 99 bytes when lines are
            // 100 bytes long, so the kept size lies between logKeepBytes - 99 and logKeepBytes.
            EXPECT_GT(std::int64_t(text.size()), ReleaseApp::logKeepBytes - 100);
            std::size_t start = full.size() - text.size();
            // Together with the line break checked next, this shows that the kept part is an
            // unbroken tail of the log, with nothing rewritten or lost in the middle.
            EXPECT_EQ(full.substr(start), text);
            EXPECT_EQ(full[start - 1], '\n') << "the kept part begins at a line";
            EXPECT_TRUE(text.ends_with(message + "\n\n"));
        }
    }
    EXPECT_FALSE(fs::exists(dir / "errors.log.saving"));
}

TEST_F(ReleaseTest, LogNeverWritesThroughALinkOrIntoAPipe) {
    configureOn(dir);
    writeText(dir / "elsewhere", "keep");
    fs::create_symlink(dir / "elsewhere", dir / "errors.log");
    ReleaseApp::log("planted");
    EXPECT_EQ(readText(dir / "elsewhere"), "keep");
    // Removes the link and not the file it names. mkfifo fails on a name that is still taken, even
    // by a link.
    fs::remove(dir / "errors.log");
    ASSERT_EQ(::mkfifo((dir / "errors.log").c_str(), 0600), 0);
    // An ordinary open of a pipe for writing blocks until someone reads, which would hang the app
    // inside its own logging.
    ReleaseApp::log("into a pipe with no reader");  // must return, not wait for a reader
    EXPECT_TRUE(fs::is_fifo(dir / "errors.log"));
}

TEST_F(ReleaseTest, ReadingTakesRegularFilesOnlyAndNeverWaitsOnAPipe) {
    writeText(dir / "plain", "four");
    EXPECT_EQ(ReleaseFiles::read((dir / "plain").string(), 4), std::optional<std::string>("four"));
    // The limit is inclusive: 4 bytes fit a limit of 4. A longer file gives nothing at all instead
    // of its first 3 bytes, so no caller can mistake a part for the whole.
    EXPECT_EQ(ReleaseFiles::read((dir / "plain").string(), 3), std::nullopt);
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // A pipe with no writer: the read must come back at once, empty-handed.
    EXPECT_EQ(ReleaseFiles::read((dir / "pipe").string(), 1 << 16), std::nullopt);
    // The target is the regular file that was read above, so the refusal can only come from the
    // link itself.
    fs::create_symlink(dir / "plain", dir / "link");
    EXPECT_EQ(ReleaseFiles::read((dir / "link").string(), 1 << 16), std::nullopt);
}

TEST_F(ReleaseTest, FilesAreReplacedWholeNewOnesOnlyForTheUser) {
    const fs::path f = dir / "r.json";
    // Masks off the file type and keeps the permission, set-id and sticky bits. It uses EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    auto mode = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(f.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    EXPECT_TRUE(ReleaseFiles::writeAtomically(f.string(), "one"));
    EXPECT_EQ(mode(), 0600u);

    // A replaced file keeps its bits; what a killed write left is cleared.
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    writeText(dir / "r.json.saving", "half");
    EXPECT_TRUE(ReleaseFiles::writeAtomically(f.string(), "two"));
    EXPECT_EQ(readText(f), "two");
    EXPECT_EQ(mode(), 0640u);
    // Both the old leftover and this write's own temporary file must be gone, so the report is the
    // only name in the folder.
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"r.json"});

    // A folder at the temporary name is no leftover: the write fails, the old file whole.
    fs::create_directory(dir / "r.json.saving");
    EXPECT_FALSE(ReleaseFiles::writeAtomically(f.string(), "three"));
    EXPECT_EQ(readText(f), "two");
    EXPECT_TRUE(fs::is_directory(dir / "r.json.saving"));
}

TEST_F(ReleaseTest, AFileThisUserMayNotWriteIsNeverReplacedButALinkIs) {
    const fs::path f = dir / "closed.json";
    writeText(f, "old");
    // Closed to everyone, the superuser too.
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    // Renaming a new file over an old one needs write permission on the folder only, so the rename
    // alone would not protect this file. Its own permission bits have to decide.
    EXPECT_FALSE(ReleaseFiles::writeAtomically(f.string(), "new"));
    EXPECT_EQ(readText(f), "old");
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"closed.json"});

    // A link planted at the name is replaced itself; it has no permissions of
    // its own, and the closed file it names is left alone.
    fs::create_symlink(f, dir / "link.json");
    // The link names the closed file from above. Judging permissions through the link would refuse
    // this write, and writing through it would change the wrong file.
    EXPECT_TRUE(ReleaseFiles::writeAtomically((dir / "link.json").string(), "own"));
    EXPECT_FALSE(fs::is_symlink(dir / "link.json"));
    EXPECT_EQ(readText(dir / "link.json"), "own");
    EXPECT_EQ(readText(f), "old");
}

TEST_F(ReleaseTest, ReportNamesAreUtcStamps) {
    // The argument is in milliseconds: 1709647629 whole seconds give 14:07:09 on 5 March 2024, and
    // the remaining 123 become the last part. Fixed widths with leading zeros make the order of
    // names the order of times.
    EXPECT_EQ(CrashReports::timeName(1709647629123), "20240305-140709-123");
    EXPECT_EQ(CrashReports::timeName(946684799999), "19991231-235959-999");
    EXPECT_EQ(CrashReports::timeName(0), "19700101-000000-000");
}

TEST_F(ReleaseTest, ReportsAreValidJsonWithBoundedTexts) {
    configureOn(dir);
    // The byte FF can't occur in UTF-8, while C3 A9 is one valid character of two bytes. The first
    // must be replaced and the second must pass unchanged.
    std::string message = "a \"quoted\"\tword,\na bad byte \xFF and \xC3\xA9";
    message += std::string(3000, 'm');
    // The version given here wins over the configured "1.0". The time is in whole seconds, unlike
    // the milliseconds that timeName and save take.
    std::string report = CrashReports::build({"std::bad_alloc", message, "frame 1\nframe 2"},
                                             "the main thread (the app closed)", "2.5", 1709647629);
    auto json = nlohmann::json::parse(report);
    EXPECT_EQ(json["app"], "Vintorcraft Picture");
    EXPECT_EQ(json["version"], "2.5");
    EXPECT_EQ(json["time"], "2024-03-05T14:07:09Z");
    EXPECT_EQ(json["schema"], 1);
    EXPECT_EQ(json["where"], "the main thread (the app closed)");
    EXPECT_EQ(json["error"]["type"], "std::bad_alloc");
    EXPECT_EQ(json["error"]["stack"], "frame 1\nframe 2");
    std::string kept = json["error"]["message"];
    EXPECT_TRUE(kept.starts_with("a \"quoted\"\tword,\na bad byte \xEF\xBF\xBD and \xC3\xA9")) << kept.substr(0, 40);
    EXPECT_TRUE(kept.ends_with("m\xE2\x80\xA6"));
    // The limit counts characters, not bytes. The replacement character takes 3 bytes, so 2 extra,
    // the accented letter takes 2, so 1 extra, and the ellipsis adds 3 after the cut: 2,006 in
    // all.
    EXPECT_EQ(kept.size(), 2000u + 2u + 1u + 3u) << "2,000 characters, two of them longer, and the ellipsis";
}

TEST_F(ReleaseTest, SavedReportsOfOneMillisecondGetNumberedNames) {
    configureOn(dir);
    std::string first = CrashReports::save("one", 1709647629123);
    // The same millisecond must not overwrite the first report; the number goes before the
    // extension, so the name still ends in ".json".
    std::string second = CrashReports::save("two", 1709647629123);
    EXPECT_EQ(first, (dir / "Crash reports" / "20240305-140709-123.json").string());
    EXPECT_EQ(second, (dir / "Crash reports" / "20240305-140709-123-2.json").string());
    EXPECT_EQ(readText(first), "one");
    EXPECT_EQ(readText(second), "two");
}

TEST_F(ReleaseTest, PendingReportsAreListedNewestFirstAndAtMostFive) {
    configureOn(dir);
    fs::path folder = dir / "Crash reports";
    fs::create_directories(folder);
    for (int i = 1; i <= 7; ++i) writeText(folder / ("20240101-000000-00" + std::to_string(i) + ".json"), "report " + std::to_string(i));
    // The oldest name in the folder, but not one ending in ".json": it is neither offered, nor
    // counted towards the five, nor deleted.
    writeText(folder / "20230101-000000-001.json.seen", "no report");

    EXPECT_EQ(askTexts(), (std::vector<std::string> {"report 7", "report 6", "report 5", "report 4", "report 3"}));
    std::vector<std::string> expected {"20230101-000000-001.json.seen"};
    for (int i = 3; i <= 7; ++i) expected.push_back("20240101-000000-00" + std::to_string(i) + ".json");
    EXPECT_EQ(namesIn(folder), expected) << "the two oldest reports are gone, other names are left alone";
    EXPECT_EQ(askTexts().size(), 5u) << "listing renames nothing: a report stays until it is answered";
}

TEST_F(ReleaseTest, SignalNotesBecomeReports) {
    struct Case {
        std::string note;
        std::string type, message, version, stack;
    };
    // Blank lines are dropped from the stack, and a plus sign before the number is accepted. A
    // word, or a number too large for an int, becomes signal 0. Without the "--" line there is no
    // stack, and without a version the configured one is used.
    const Case cases[] = {
        {"app=Vintorcraft Picture\nversion=1.7\nsignal=11\n--\nframe a\n\nframe b\n", "SIGSEGV",
         "The app was stopped by SIGSEGV (a bad memory access).", "1.7", "frame a\nframe b"},
        {"signal=+6\n--\n", "SIGABRT", "The app was stopped by SIGABRT (the app stopped itself).", "1.0", ""},
        {"version=2.0\nsignal=eleven\nframe not in the stack", "signal 0",
         "The app was stopped by signal 0 (a fatal signal).", "2.0", ""},
        {"signal=99999999999\n--\n\xFF\n", "signal 0", "The app was stopped by signal 0 (a fatal signal).", "1.0",
         "\xEF\xBF\xBD"},
        {"signal=8\n", "SIGFPE", "The app was stopped by SIGFPE (a bad calculation).", "1.0", ""},
    };
    configureOn(dir);
    fs::path folder = dir / "Crash reports";
    for (const Case& c : cases) {
        // Clears the report made from the case before, which would otherwise be offered again and
        // spoil the count of one.
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeText(folder / "20240101-000000-000-42.crash", c.note);
        writeText(folder / "20240101-000000-001-43.crash", "");  // empty: dropped without a report
        const std::vector<std::string> texts = askTexts();
        ASSERT_EQ(texts.size(), 1u) << c.note;
        auto json = nlohmann::json::parse(texts[0]);
        EXPECT_EQ(json["error"]["type"], c.type) << c.note;
        EXPECT_EQ(json["error"]["message"], c.message) << c.note;
        EXPECT_EQ(json["error"]["stack"], c.stack) << c.note;
        EXPECT_EQ(json["version"], c.version) << c.note;
        EXPECT_EQ(json["where"], "a fatal signal (the app closed)");
        // Answered or not, a note is used up once it has been read, the empty one included. One
        // left behind would be turned into a second report at the next start.
        for (const std::string& name : namesIn(folder)) EXPECT_FALSE(name.ends_with(".crash")) << name;
    }
}

// The crash-test child runs in a forked process; the parent reads what it left.

TEST_F(ReleaseTest, CrashTestReturnsUnlessAskedWithAFolder) {
    // The first has no flag at all. The second ends with the flag, so no folder follows it, and an
    // earlier argument must not be taken for one.
    const std::vector<std::vector<std::string>> cases = {
        {"vintorcraft-picture"},
        {"vintorcraft-picture", "--signal", "--crashreport-test"},
    };
    for (const auto& args : cases) {
        // The statement runs in a child process, so nothing it configures reaches this one. Coming
        // back from crashTest is the success: the child then exits with 0, or with 1 if test mode
        // was switched on along the way.
        EXPECT_EXIT(
            {
                ReleaseChecks::crashTest(args, "Vintorcraft Picture", "com.vintorcraft.picture", "https://x");
                std::_Exit(ReleaseApp::testMode() ? 1 : 0);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(ReleaseTest, CrashTestChildReportsAnUncaughtException) {
    fs::path folder = dir / "child" / "new";
    // The child inherits this value. It wins over the "1.2" passed to crashTest below, because the
    // crash test runs in test mode.
    ReleaseApp::setTest("VINTOR_TEST_VERSION", "7.7");
    // No user-dirs.dirs: the file named is in ~/Pictures.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Copies the text, since the pointer from getenv may no longer be valid after setenv changes
    // the variable.
    const std::optional<std::string> savedConfig = config ? std::optional<std::string>(config) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    EXPECT_EXIT(ReleaseChecks::crashTest({"app", "--crashreport-test", folder.string()}, "Vintorcraft Picture",
                                         "com.vintorcraft.picture", "https://x", "1.2"),
                testing::ExitedWithCode(70), "");
    if (savedConfig) ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    std::vector<std::string> names = namesIn(folder / "Crash reports");
    ASSERT_EQ(names.size(), 1u);
    ASSERT_TRUE(names[0].ends_with(".json")) << names[0];
    auto json = nlohmann::json::parse(readText(folder / "Crash reports" / names[0]));
    EXPECT_EQ(json["error"]["type"], "std::logic_error");
    // The user's folders and file names never leave the machine.
    std::string message = json["error"]["message"];
    // The home folder is shortened to ~, the folders below Pictures to an ellipsis, and the file
    // name to a placeholder that keeps its extension.
    EXPECT_EQ(message, "Test crash while reading ~/Pictures/…/<file>.png");
    std::string logTail = json["log"];
    EXPECT_NE(logTail.find("~/Pictures/…/<file>.png"), std::string::npos) << logTail;
    // The message and the log tail are separate fields of the report, so each has to be checked
    // for leftover names.
    for (const std::string& text : {message, logTail}) {
        EXPECT_EQ(text.find("Holiday"), std::string::npos) << text;
        EXPECT_EQ(text.find("Beach"), std::string::npos) << text;
    }
    EXPECT_EQ(json["version"], "7.7");
    EXPECT_EQ(json["where"], "a background thread (the app closed)");
    std::string log = readText(folder / "errors.log");
    EXPECT_TRUE(std::regex_search(log, entryPattern));
    EXPECT_NE(log.find("std::logic_error: Test crash while reading "), std::string::npos) << log;
}

TEST_F(ReleaseTest, CrashTestChildLeavesASignalNoteThatTheNextStartOffers) {
    fs::path folder = dir / "child";
    // The child must end by exiting with 128 + 11 = 139. Being killed by the signal itself would
    // not count as an exit code and would fail this check.
    EXPECT_EXIT(ReleaseChecks::crashTest({"app", "--signal", "--crashreport-test", folder.string()},
                                         "Vintorcraft Picture", "com.vintorcraft.picture", "https://x", "1.2"),
                testing::ExitedWithCode(128 + SIGSEGV), "");
    std::vector<std::string> names = namesIn(folder / "Crash reports");
    ASSERT_EQ(names.size(), 1u);
    ASSERT_TRUE(names[0].ends_with(".crash")) << names[0];
    EXPECT_EQ(fs::status(folder / "Crash reports" / names[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::string note = readText(folder / "Crash reports" / names[0]);
    EXPECT_TRUE(note.starts_with("app=Vintorcraft Picture\nversion=1.2\nsignal=11\n--\n")) << note;
    // The four header lines checked above take 24 + 12 + 10 + 3 = 49 bytes, so more than 60 means
    // that at least 12 bytes of stack follow.
    EXPECT_GT(note.size(), 60u) << "the stack follows";

    // Plays the next start of the app on the same data folder. Its own version is "1.0", yet the
    // report must carry the "1.2" of the run that crashed, which comes from the note.
    configureOn(folder);
    const std::vector<std::string> texts = askTexts();
    ASSERT_EQ(texts.size(), 1u);
    auto json = nlohmann::json::parse(texts[0]);
    EXPECT_EQ(json["error"]["message"], "The app was stopped by SIGSEGV (a bad memory access).");
    EXPECT_EQ(json["version"], "1.2");
    EXPECT_FALSE(json["error"]["stack"].get<std::string>().empty());
    EXPECT_EQ(askTexts(), texts) << "the note became one report, listed again until it is answered";
}

// Release settings

namespace {

// The settings file in a fresh data folder; every test starts from an unread file.
class ReleaseSettingsTest : public ReleaseTest {
protected:
    void SetUp() override {
        // The base class comes first because it makes the folder that configureOn uses. testEnd
        // comes last, so that the first read goes to the newly configured file.
        ReleaseTest::SetUp();
        configureOn(dir / "data");
        ReleaseSettings::testEnd();
    }
    void TearDown() override {
        ReleaseSettings::testEnd();
        ReleaseTest::TearDown();
    }
    fs::path file() const { return dir / "data" / "release.json"; }
    // Reads the disk and not the settings held in memory, so it shows what was really written. It
    // throws if the file is not valid JSON.
    nlohmann::json stored() const { return nlohmann::json::parse(readText(file())); }
    // Writes the file as another run left it and forgets what was read.
    void leave(const std::string& text) {
        fs::create_directories(dir / "data");
        writeText(file(), text);
        ReleaseSettings::testEnd();
    }
};

} // namespace

TEST_F(ReleaseSettingsTest, WithoutAFileEverySettingHasItsDefaultAndTheFirstWriteMakesTheFolder) {
    EXPECT_EQ(ReleaseSettings::file(), file().string());
    EXPECT_TRUE(ReleaseSettings::autoCheck());
    EXPECT_EQ(ReleaseSettings::lastCheck(), ReleaseSettings::distantPast);
    EXPECT_EQ(ReleaseSettings::skipped(), std::nullopt);
    // Asking for settings must leave no trace; only a change makes the folder.
    EXPECT_FALSE(fs::exists(dir / "data"));

    ReleaseSettings::setAutoCheck(false);
    // Only the key that was set is written. The other settings stay absent and go on reading as
    // their defaults.
    EXPECT_EQ(stored(), nlohmann::json({{"autoCheckUpdates", false}}));
    EXPECT_FALSE(fs::exists(file().string() + ".saving"));
    ReleaseSettings::testEnd();
    EXPECT_FALSE(ReleaseSettings::autoCheck()) << "read back from the file";
}

TEST_F(ReleaseSettingsTest, ValuesRoundTripAndOtherKeysSurvive) {
    leave(R"({"fromLater": {"a": [1, 2.5, "x"]}, "skippedVersion": "2.0"})");
    EXPECT_EQ(ReleaseSettings::skipped(), std::optional<std::string>("2.0"));
    const auto when = ReleaseSettings::Date{std::chrono::seconds{1'714'555'800}};
    ReleaseSettings::setLastCheck(when);
    ReleaseSettings::setAutoCheck(false);
    // Setting nothing removes the key altogether instead of storing a null, as the check on the
    // file below shows.
    ReleaseSettings::setSkipped(std::nullopt);

    const auto json = stored();
    EXPECT_EQ(json["lastUpdateCheck"], "2024-05-01T09:30:00Z");
    // A key this code does not know, perhaps written by a later version, has to come through three
    // writes with its nested values intact.
    EXPECT_EQ(json["fromLater"], nlohmann::json::parse(R"({"a": [1, 2.5, "x"]})"));
    EXPECT_FALSE(json.contains("skippedVersion"));
    ReleaseSettings::testEnd();
    EXPECT_EQ(ReleaseSettings::lastCheck(), when);
    EXPECT_FALSE(ReleaseSettings::autoCheck());
    EXPECT_EQ(ReleaseSettings::skipped(), std::nullopt);
}

TEST_F(ReleaseSettingsTest, DamagedOrMistypedFilesReadAsDefaultsAndAreReplacedByAnObject) {
    // Nested 100,000 levels deep, so reading it must not use up the call stack.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    // The object without its closing brace holds a believable false, which must still read as the
    // default true: a damaged file gives no partial values. The last text states its length of 5
    // because it contains a zero byte.
    const std::string cases[] = {
        "",
        "not json",
        "[1, 2]",
        "\"text\"",
        R"({"autoCheckUpdates": "no", "lastUpdateCheck": 5, "skippedVersion": true})",
        R"({"autoCheckUpdates": false)",
        deep,
        std::string("\xFF\xFE{\0}", 5),
    };
    for (const std::string& text : cases) {
        leave(text);
        EXPECT_TRUE(ReleaseSettings::autoCheck()) << text.substr(0, 40);
        EXPECT_EQ(ReleaseSettings::lastCheck(), ReleaseSettings::distantPast);
        EXPECT_EQ(ReleaseSettings::skipped(), std::nullopt);
        ReleaseSettings::setSkipped("3.1");
        const auto json = stored();
        EXPECT_TRUE(json.is_object());
        EXPECT_EQ(json["skippedVersion"], "3.1");
    }
}

TEST_F(ReleaseSettingsTest, DatesAreWholeSecondsWithAZoneOrTheyReadAsTheDistantPast) {
    using ReleaseSettings::Date;
    // 11:30 at two hours ahead of UTC is the same moment as 09:30Z. The refused texts include a
    // day that February lacks, an hour of 24 and a missing zone. "+024" is four characters that a
    // lenient number parser would accept as a year.
    const std::pair<std::string, std::optional<Date>> cases[] = {
        {"2024-05-01T09:30:00Z", Date{std::chrono::seconds{1'714'555'800}}},
        {"2024-05-01T11:30:00+02:00", Date{std::chrono::seconds{1'714'555'800}}},
        {"1970-01-01T00:00:00Z", Date{std::chrono::seconds{0}}},
        {"2024-05-01T09:30:00.5Z", std::nullopt},
        {"2024-05-01 09:30:00Z", std::nullopt},
        {"2024-02-30T09:30:00Z", std::nullopt},
        {"2024-05-01T24:00:00Z", std::nullopt},
        {"2024-05-01T09:30:00", std::nullopt},
        {"+024-05-01T09:30:00Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, date] : cases) {
        EXPECT_EQ(ReleaseSettings::parseDate(text), date) << text;
        // Sends the same text through the settings file, where a refused date shows up as the
        // distant past instead of an empty optional.
        leave(nlohmann::json({{"lastUpdateCheck", text}}).dump());
        EXPECT_EQ(ReleaseSettings::lastCheck(), date.value_or(ReleaseSettings::distantPast)) << text;
    }
    EXPECT_EQ(ReleaseSettings::dateText(ReleaseSettings::distantPast), "0001-01-01T00:00:00Z");
}

TEST_F(ReleaseSettingsTest, TheFileIsNeverReadOrWrittenThroughALink) {
    fs::create_directories(dir / "data");
    // Holds the opposite of the default, so a read that followed the link would show up as false.
    writeText(dir / "elsewhere.json", R"({"autoCheckUpdates": false})");
    fs::create_symlink(dir / "elsewhere.json", file());
    EXPECT_TRUE(ReleaseSettings::autoCheck()) << "the link is not followed";
    ReleaseSettings::setSkipped("1.5");
    EXPECT_EQ(readText(dir / "elsewhere.json"), R"({"autoCheckUpdates": false})");
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(stored()["skippedVersion"], "1.5");
}

TEST_F(ReleaseSettingsTest, InTestModeChangesStayInMemoryUntilTestUse) {
    // SetUp configured the same folder without test mode, so the mode has to be switched on here.
    configureOn(dir / "data", true);
    leave(R"({"keep": 1})");
    ReleaseSettings::setAutoCheck(false);
    EXPECT_FALSE(ReleaseSettings::autoCheck());
    EXPECT_EQ(readText(file()), R"({"keep": 1})");

    const fs::path other = dir / "check" / "release.json";
    // Neither the folder nor the file exists yet. After testUse, changes are written even in test
    // mode, but to this file only.
    ReleaseSettings::testUse(other.string());
    EXPECT_TRUE(ReleaseSettings::autoCheck()) << "the other file is read afresh";
    ReleaseSettings::setAutoCheck(false);
    EXPECT_EQ(nlohmann::json::parse(readText(other)), nlohmann::json({{"autoCheckUpdates", false}}));

    ReleaseSettings::testEnd();
    EXPECT_TRUE(ReleaseSettings::autoCheck()) << "back to the data folder's file, whose change was never written";
}
