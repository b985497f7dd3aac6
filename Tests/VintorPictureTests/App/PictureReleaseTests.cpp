// The application's wiring of release support.

#include "VintorPicture/Shared/App/PictureRelease.hpp"
#include "VintorRelease/Release.hpp"

#include "TempFolder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;
using testfiles::readText;

namespace {

// These tests work on state shared by the whole process: the terminate handler, the statics of
// PictureRelease and Updates, and the release folders on disk. The fixture resets that state
// around each test. A test then usually calls PictureRelease::configure with a command line and
// checks what ReleaseApp, CrashReports and the installed handler show afterwards. Configure has to
// run before anything is logged or a report is written, because it settles the data folder both go
// to. otherHandler plays a handler set by someone else; it is installed and compared, not called.
[[noreturn]] void otherHandler() { std::abort(); }

// Puts back the terminate handler, the signal actions and the wiring's own
// statics, so each test starts from a process that was never configured.
class PictureReleaseTest : public testing::Test {
protected:
    // The terminate handler is saved first, before a test can install another. A failed ASSERT
    // here skips the test body, but TearDown still runs.
    void SetUp() override {
        savedTerminate = std::get_terminate();
        resetStatics();
        // mkdtemp writes the folder's final name over the X's, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vintor-picture-release-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        const char* data = std::getenv("XDG_DATA_HOME");
        ASSERT_NE(data, nullptr) << "the test main points XDG_DATA_HOME at a temporary folder";
        ordinaryFolder = fs::path(data) / "Vintorcraft Picture";
        // A report left by an earlier run would otherwise turn up in the exact list of pending
        // reports that the last test expects.
        fs::remove_all(ordinaryFolder);
        ::unsetenv("VINTOR_TEST_VERSION");
    }
    void TearDown() override {
        CrashReports::uninstall();
        // Set after uninstall, so the saved handler is the one in place whatever uninstall leaves
        // behind.
        std::set_terminate(savedTerminate);
        resetStatics();
        fs::remove_all(dir);
        fs::remove_all(ordinaryFolder);
    }
    static void resetStatics() {
        PictureRelease::handlerAtStart = nullptr;
        PictureRelease::crashHandler = nullptr;
        PictureRelease::restoredAtLaunch = false;
        PictureRelease::bundleVersion = "3.4";
        Updates::saveNote.clear();
    }

    fs::path dir, ordinaryFolder;
    std::terminate_handler savedTerminate = nullptr;
};

} // namespace

TEST_F(PictureReleaseTest, ConfigureTakesTheDataFolderAndTestModeFromShot) {
    struct Case {
        std::vector<std::string> args;
        bool shotFolder;  // data in "<dir>/release data" rather than the ordinary folder
        bool testMode;
    };
    // A folder given relative to the working folder is taken as absolute.
    const fs::path relative = fs::relative(dir);
    // The last case ends in a bare --shot: test mode is on, but with no folder given the data
    // stays in the ordinary one.
    const Case cases[] = {
        {{"vintorcraft-picture"}, false, false},
        {{"vintorcraft-picture", "--shot", dir.string()}, true, true},
        {{"vintorcraft-picture", "--shot", dir.string() + "/"}, true, true},
        {{"vintorcraft-picture", "--shot", relative.string()}, true, true},
        {{"vintorcraft-picture", "--open", "a.png", "--shot"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Without this reset, the handler from the previous round could satisfy the checks below
        // even if configure installed nothing.
        CrashReports::uninstall();
        std::set_terminate(savedTerminate);
        PictureRelease::configure(c.args);
        // Cases with a shot folder must put it last in args. A trailing slash makes no difference
        // to the joined path, but absolute keeps any ".." parts, and the comparison below is by
        // exact text.
        fs::path expected = c.shotFolder ? fs::absolute(c.args.back()) / "release data" : ordinaryFolder;
        EXPECT_EQ(ReleaseApp::dataFolder(), expected.string());
        EXPECT_EQ(PictureRelease::dataFolder(), expected.string());
        EXPECT_EQ(ReleaseApp::testMode(), c.testMode);
        EXPECT_EQ(ReleaseApp::name(), "Vintorcraft Picture");
        EXPECT_EQ(ReleaseApp::version(), "3.4");
        EXPECT_EQ(ReleaseApp::bundleID(), "com.vintorcraft.picture");
        EXPECT_TRUE(ReleaseApp::feedURL().starts_with("https://"));
        EXPECT_TRUE(ReleaseApp::feedURL().ends_with("/updates/vintorcraft-picture-linux.json"));
        EXPECT_EQ(Updates::saveNote, "You're asked to save any unsaved pictures first.");
        // Crash capture is in place and both statics hold its handler.
        EXPECT_NE(std::get_terminate(), savedTerminate);
        EXPECT_EQ(PictureRelease::handlerAtStart, std::get_terminate());
        EXPECT_EQ(PictureRelease::crashHandler, std::get_terminate());
        EXPECT_TRUE(fs::is_directory(expected / "Crash reports"));
    }
}

// The round without a replacement shows that restoredAtLaunch stays false when the crash handler
// is still in place.
TEST_F(PictureReleaseTest, KeepCrashHandlerPutsBackOnlyAReplacedHandler) {
    for (bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        CrashReports::uninstall();
        std::set_terminate(savedTerminate);
        PictureRelease::restoredAtLaunch = false;
        PictureRelease::configure({"vintorcraft-picture", "--shot", dir.string()});
        // Read before otherHandler goes in, so the checks compare with the handler configure
        // installed.
        std::terminate_handler crash = PictureRelease::crashHandler;
        if (replaced) std::set_terminate(otherHandler);
        PictureRelease::keepCrashHandler();
        EXPECT_EQ(std::get_terminate(), crash);
        EXPECT_EQ(PictureRelease::handlerAtStart, crash);
        EXPECT_EQ(PictureRelease::restoredAtLaunch, replaced);
    }
}

// SetUp left crashHandler null, so there is no handler to put back and the foreign one must stay.
TEST_F(PictureReleaseTest, KeepCrashHandlerDoesNothingBeforeConfigure) {
    std::set_terminate(otherHandler);
    PictureRelease::keepCrashHandler();
    EXPECT_EQ(std::get_terminate(), &otherHandler);
    EXPECT_FALSE(PictureRelease::restoredAtLaunch);
}

TEST_F(PictureReleaseTest, ExceptionEntryNamesTheExceptionThenItsStack) {
    struct Case {
        std::string name, reason;
        std::vector<std::string> stack;
        std::string entry;
    };
    // The frames are joined by newlines with none after the last. An empty stack still leaves the
    // newline after the reason, and an empty reason still leaves its colon and space.
    const Case cases[] = {
        {"std::out_of_range", "index 5 of 3", {"0 frame", "1 frame"},
         "Caught on the window's thread: std::out_of_range: index 5 of 3\n0 frame\n1 frame"},
        {"std::bad_alloc", "", {}, "Caught on the window's thread: std::bad_alloc: \n"},
        {"E", "two\nlines", {"only"}, "Caught on the window's thread: E: two\nlines\nonly"},
    };
    for (const Case& c : cases) EXPECT_EQ(PictureRelease::exceptionEntry(c.name, c.reason, c.stack), c.entry);
}

TEST_F(PictureReleaseTest, CaughtExceptionsAreLoggedInTheDataFolder) {
    PictureRelease::configure({"vintorcraft-picture", "--shot", dir.string()});
    ReleaseApp::log(PictureRelease::exceptionEntry("std::runtime_error", "menu action failed", {"frame"}));
    std::string log = readText(dir / "release data" / "errors.log");
    // The log puts a time line before the entry and a blank line after it. regex_match must cover
    // the whole text, so a second entry would fail.
    const std::regex entry(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\n)"
                           R"(Caught on the window's thread: std::runtime_error: menu action failed\nframe\n\n$)");
    EXPECT_TRUE(std::regex_match(log, entry)) << log;
}

TEST_F(PictureReleaseTest, ACrashReportLeftInTheOrdinaryFolderWaitsThereUntilAnswered) {
    PictureRelease::configure({"vintorcraft-picture"});
    const fs::path report = ordinaryFolder / "Crash reports" / "20240305-140709-123.json";
    {
        // The stream opens only if configure has already made the folder; the inner block closes
        // it, so the text is on disk before pending looks.
        std::ofstream out(report);
        out << "{\"where\" : \"a fatal signal (the app closed)\"}";
    }
    // The second pass shows that listing a report does not use it up: it is still to be asked
    // about, not approved.
    for (int start = 0; start < 2; ++start) {
        const CrashReports::Pending lists = CrashReports::pending();
        EXPECT_EQ(lists.ask, std::vector<std::string> {report.string()}) << start;
        EXPECT_TRUE(lists.approved.empty());
    }
    EXPECT_EQ(readText(report), "{\"where\" : \"a fatal signal (the app closed)\"}");
    EXPECT_FALSE(fs::exists(report.string() + ".seen"));
}
