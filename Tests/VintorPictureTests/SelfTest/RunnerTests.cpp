/*
 * Puts the self-test runner itself under test: the fixture replaces the process-wide setup (exit,
 * environment, clock, machine facts, check order) with fakes and sends the output to a temporary
 * folder. Tests then call run() directly, or start() followed by turns of the event loop, and
 * compare report.txt, the exit status and the counters with what is expected. Small fake areas
 * stand in for the real checks, except in the guide pictures test, which draws real windows. The
 * runner's state is global, so repeated runs in a test need reset() in between, and the fixture
 * puts the saved setup back at the end.
 */
#include "VintorPicture/Dialogs/AboutBox.hpp"
#include "VintorPicture/Dialogs/TextDialog.hpp"
#include "VintorPicture/Dialogs/UI.hpp"
#include "VintorPicture/SelfTest/SelfTest.hpp"
#include "VintorPicture/Shared/App/SelfCheck.hpp"
#include "VintorPicture/Shared/Settings/UIAnswers.hpp"
#include "VintorPicture/Shared/Settings/UserDefaults.hpp"
#include "VintorPicture/Window/PictureDocumentController.hpp"

#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace vintor;

namespace {

using namespace std::chrono_literals;

// One turn of the event loop, as the checks' waits take it.
void runnerSlice() {
    QEventLoop loop;
    // The timer bounds the turn: exec() returns after about 20 ms even if nothing else happens,
    // and other due timers and posted events are handled meanwhile.
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

// Bounds the waiting loops, so that a run that fails to end makes a test fail instead of hanging
// the test program. It reads the real steady clock, not the fake one in the setup.
bool runnerOutOfTime(std::chrono::steady_clock::time_point since) {
    return std::chrono::steady_clock::now() - since > 10s;
}

// Fake check areas: plain functions, as the run order holds them.
void runnerFailingArea(CheckDriver&) {
    SelfTest::section("Area");
    // The line break in the message makes one failed check take two report lines, "FAIL  first"
    // and "line two", while it still counts as one check.
    SelfTest::check(false, "first\nline two");
    SelfTest::check(true, "second");
}
void runnerPassingArea(CheckDriver&) { SelfTest::check(true, "passes"); }
// Lives outside the fixture because an area is a plain function and cannot capture anything. The
// test that uses it sets it to 0 before its run.
size_t runnerAreaRuns = 0;
void runnerCountedArea(CheckDriver&) { ++runnerAreaRuns; }
void runnerNote1(CheckDriver&) { SelfTest::note("one"); }
// The note's text names the subset that reaches the position, not the position: 79 answers to
// "151", as 147 below answers to "library".
void runnerNote79(CheckDriver&) { SelfTest::note("151"); }
void runnerNote84(CheckDriver&) { SelfTest::note("84"); }
void runnerNote125(CheckDriver&) { SelfTest::note("125"); }
void runnerNote146(CheckDriver&) { SelfTest::note("146"); }
void runnerNote147(CheckDriver&) { SelfTest::note("library"); }
// Turns the event loop while it waits, so a time-out handed to the main thread can arrive and make
// ended() true.
void runnerSpinningArea(CheckDriver&) {
    SelfTest::check(true, "before the hang");
    const auto since = std::chrono::steady_clock::now();
    while (!SelfTest::ended() && !runnerOutOfTime(since)) runnerSlice();
}
// Waits without turning the event loop, so nothing posted to the main thread gets through. ended()
// can then become true only from another thread.
void runnerBusyArea(CheckDriver&) {
    SelfTest::check(true, "before the hang");
    const auto since = std::chrono::steady_clock::now();
    while (!SelfTest::ended() && !runnerOutOfTime(since)) {
    }
}

// Holds the fakes and what they record. The lambdas put into the global setup capture this object,
// so they must be gone from it before the fixture is destroyed.
class SelfTestRunner : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The copy has to be taken before the first change below, or TearDown would put fakes
        // back.
        saved = SelfTest::setup();
        savedArguments = SelfCheck::arguments();
        SelfTest::reset();
        SelfTest::out = folder.path().toStdString();
        SelfTest::Setup& s = SelfTest::setup();
        // The fake records the code and returns, so the test goes on after the run has ended, and
        // the count shows whether a run ended twice.
        s.exit = [this](int code) {
            status = code;
            ++exits;
        };
        // Whatever name is asked for gets the same answer. A test that must tell variables apart
        // sets its own function, as the guide pictures test does.
        s.environment = [this](const char*) { return only; };
        s.version = "1.2";
        s.date = [] { return std::chrono::system_clock::from_time_t(1709247909); }; // 2024-02-29 23:05:09 UTC
        restartClock();
        s.cores = [] { return int64_t(8); };
        // One byte less than 16 GB, so the header must say 15 GB: the size is cut to whole
        // gigabytes, not rounded.
        s.memory = [] { return (uint64_t(16) << 30) - 1; };
        // The file does not exist until a test calls writeOsRelease.
        s.osRelease = folder.filePath("os-release").toStdString();
        s.closeAll = [this] { ++closed; };
        s.startDelay = 0ms;
        // The sixth value names the position that runs this one: 125 and 126 belong to 124, which
        // has no area of its own. 126 and 148 have no area either and are expected as "not built
        // yet" notes, while 124 gets no note because its parts speak for it.
        s.order = {{1, "SelfTest::firstChecks", "", runnerNote1, ""},
                   {79, "SelfTest::vintorcraft151", "", runnerNote79, ""},
                   {84, "SharedChecks::base", "", runnerNote84, ""},
                   {124, "SelfTest::portability200", "", nullptr, ""},
                   {125, "SharedChecks::fillOpacity", "", runnerNote125, "", 124},
                   {126, "SharedChecks::colourCommands", "", nullptr, "", 124},
                   {146, "SelfTest::desktopSide203", "", runnerNote146, ""},
                   {147, "SelfTest::library152", "", runnerNote147, ""},
                   {148, "SelfTest::closingChecks", "", nullptr, ""}};
    }
    void TearDown() override {
        SelfTest::reset();
        SelfTest::setup() = saved;
        SelfTest::out = ".";
        SelfCheck::setArguments(savedArguments);
        // An answer left in the queue would be taken by the next question of a later test.
        UIAnswers::queued.clear();
        UIAnswers::asked.clear();
    }

    // The run's start, then 12.34 s later for every later reading.
    static void restartClock() {
        const auto base = std::chrono::steady_clock::time_point{} + 100s;
        // The count lives inside the lambda, so a new run needs a new lambda: with a used one even
        // the first reading would be the later time. The 12340 ms between the readings appear in
        // the report as "Took 12.3 s."
        SelfTest::setup().clock = [base, calls = 0]() mutable { return base + (calls++ ? 12340ms : 0ms); };
    }
    // Reads the file anew at each call. If there is no report, the stream fails to open and the
    // result is empty.
    std::vector<std::string> report() const {
        std::ifstream file(folder.filePath("report.txt").toStdString());
        std::vector<std::string> read;
        for (std::string line; std::getline(file, line);) read.push_back(line);
        return read;
    }
    std::vector<std::string> tail(size_t count) const {
        const auto all = report();
        // The smaller of the two counts keeps the start inside the vector: asked for 2 lines of a
        // 1-line report, it returns that line and the comparison fails normally.
        return {all.end() - std::min(count, all.size()), all.end()};
    }
    void writeOsRelease(const std::string& text) const {
        // Opening the stream replaces the earlier text, and the temporary closes at the end of the
        // statement, so the text is in the file before the runner reads it.
        std::ofstream(folder.filePath("os-release").toStdString()) << text;
    }
    std::vector<std::string> arguments() const {
        return {"vintorcraft-picture", "--shot", folder.path().toStdString()};
    }
    // start, then the event loop until the run ended.
    void startAndWait() {
        SelfTest::start(arguments());
        // If the run does not end within the limit, the loop gives up and the caller's check of
        // the status finds -1.
        const auto since = std::chrono::steady_clock::now();
        while (exits == 0 && !runnerOutOfTime(since)) runnerSlice();
    }

    QTemporaryDir folder;
    SelfTest::Setup saved;
    std::vector<std::string> savedArguments;
    // The answer of the fake environment; no value stands for a variable that is not set, which
    // differs from one set to "".
    std::optional<std::string> only;
    // Starts at -1, which no expected ending uses, so a missing exit shows. Both this and the
    // count are atomic because a time-out can end the run from another thread while the main
    // thread waits.
    std::atomic<int> status{-1};
    std::atomic<int> exits{0};
    // Counts the requests to close the windows: 1 is expected after a finished run, 0 after a
    // time-out.
    int closed = 0;
};

} // namespace

TEST_F(SelfTestRunner, CommandLineTakesTheFirstShotAndExistingFiles) {
    const std::string dir = folder.path().toStdString();
    std::ofstream(dir + "/a.png") << "x";
    // The report folder is accepted although dir/out does not exist, while missing.png is dropped
    // from the files because it does not exist.
    const auto line = SelfTest::parse({"app", "--open", "z.png", "--shot", dir + "/out", dir + "/a.png",
                                       dir + "/missing.png", "--shot", dir, dir + "/a.png"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->folder, std::filesystem::path(dir + "/out"));
    // "--shot" after the folder is only a file name that does not exist; the
    // folder after it does, as a second mention of a.png does.
    EXPECT_EQ(line->files, (std::vector<std::filesystem::path>{dir + "/a.png", dir, dir + "/a.png"}));

    // A relative folder comes back joined to the current directory.
    const auto relative = SelfTest::parse({"app", "--shot", "reports"});
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->folder, std::filesystem::current_path() / "reports");
    EXPECT_TRUE(relative->files.empty());

    // Three ways to have no folder: no "--shot", nothing after it, and a word that stands before
    // it instead.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"app"}, {"app", "--shot"}, {"app", "a", "--shot"}})
        EXPECT_FALSE(SelfTest::parse(bad)) << bad.size();
}

TEST_F(SelfTestRunner, UsageErrorPrintsTheLineAndEndsWithTwo) {
    testing::internal::CaptureStdout();
    // prepare hands the 2 back as its result, while start passes it to the exit function. Both
    // print the usage line, hence two lines in the captured text.
    EXPECT_EQ(SelfTest::prepare({"vintorcraft-picture", "--shot"}), 2);
    SelfTest::start({"vintorcraft-picture", "--shot"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "usage: Vintorcraft Picture --shot <folder> [files...]\n"
              "usage: Vintorcraft Picture --shot <folder> [files...]\n");
    EXPECT_EQ(status, 2);
    // An empty result tells the caller to carry on, here because the command line asks for no
    // self-test.
    EXPECT_FALSE(SelfTest::prepare({"vintorcraft-picture", "picture.png"}));
    EXPECT_TRUE(report().empty());
}

TEST_F(SelfTestRunner, PreparePointsTheUserFoldersIntoTheReportFolderAndKeepsTheSettingsInMemory) {
    const char* names[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};
    // The environment belongs to the whole process, so the old values are kept. The optional
    // separates an unset variable from an empty one, which must be restored differently.
    std::vector<std::optional<std::string>> before;
    for (const char* name : names)
        before.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
    // Neither "deep" nor "report" exists yet, so prepare has to create the parent folder too.
    const std::string target = folder.path().toStdString() + "/deep/report";
    EXPECT_FALSE(SelfTest::prepare({"vintorcraft-picture", "--shot", target}));
    EXPECT_TRUE(std::filesystem::is_directory(target));
    for (const char* name : names) {
        const std::string value = std::getenv(name) ? std::getenv(name) : "";
        // The closing slash matters: without it a sibling such as "report2" would also pass as
        // being inside the folder.
        EXPECT_EQ(value.rfind(target + "/", 0), 0u) << name << " " << value;
    }
    // An empty file name means that the settings have no file behind them.
    EXPECT_TRUE(UserDefaults::standard().file().empty());
    // TearDown does not undo this, so later tests would otherwise keep their settings in memory
    // too.
    UserDefaults::keepInMemory(false);
    for (size_t i = 0; i < std::size(names); ++i) {
        if (before[i]) ::setenv(names[i], before[i]->c_str(), 1);
        else ::unsetenv(names[i]);
    }
}

TEST_F(SelfTestRunner, AReportFolderKeepsItselfOutOfGit) {
    const auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        // Reads the raw bytes, so the comparison includes the final line break.
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const std::string fresh = folder.path().toStdString() + "/137";
    // The event loop is not turned in this test, so the file has to be written by start itself.
    SelfTest::start({"vintorcraft-picture", "--shot", fresh});
    SelfTest::reset();
    // In git the pattern * matches everything in the folder, including the .gitignore file.
    EXPECT_EQ(read(fresh + "/.gitignore"), "*\n");

    // A folder that already says what git should do is left as it is.
    const std::string kept = folder.path().toStdString() + "/kept";
    std::filesystem::create_directories(kept);
    std::ofstream(kept + "/.gitignore") << "report.txt\n";
    SelfTest::start({"vintorcraft-picture", "--shot", kept});
    SelfTest::reset();
    EXPECT_EQ(read(kept + "/.gitignore"), "report.txt\n");
}

TEST_F(SelfTestRunner, HeaderLines) {
    const auto date = std::chrono::system_clock::from_time_t(1709247909);
    EXPECT_EQ(SelfTest::productLine("1.2", date), "Vintorcraft Picture 1.2 self-test, 2024-02-29 23:05:09 +0000");
    // An empty version is shown as "?", and the time is written in UTC, so the expected text does
    // not depend on the machine's time zone.
    EXPECT_EQ(SelfTest::productLine("", std::chrono::system_clock::from_time_t(0)),
              "Vintorcraft Picture ? self-test, 1970-01-01 00:00:00 +0000");

    const std::string file = folder.filePath("os-release").toStdString();
    // PRETTY_NAME wins even when it comes after NAME. Without it NAME and VERSION_ID are joined by
    // a space, with the quotes and backslashes taken out; NAME alone is enough, and with neither
    // the result is "?".
    const std::pair<std::string, std::string> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME='Some \\\"Linux\\\"'\nVERSION_ID=3.1\n", "Some \"Linux\" 3.1"},
        {"NAME=Plain\n", "Plain"},
        {"ID=none\n", "?"},
    };
    for (const auto& [text, distribution] : cases) {
        writeOsRelease(text);
        EXPECT_EQ(SelfTest::systemLine(file, 8, (uint64_t(16) << 30) - 1),
                  "Linux " + distribution + ", 8 cores, 15 GB");
    }
    // A file that cannot be read gives "?" like one without a name, and exactly 4 GB stays 4.
    EXPECT_EQ(SelfTest::systemLine(folder.filePath("absent").toStdString(), 2, uint64_t(4) << 30),
              "Linux ?, 2 cores, 4 GB");
}

TEST_F(SelfTestRunner, ReportLinesCountersAndTheFailedSummary) {
    writeOsRelease("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    SelfTest::setup().version.clear();
    SelfTest::setup().order = {{1, "SelfTest::firstChecks", "", runnerFailingArea, ""}};
    SelfTest::run();
    // The first two lines are the header. A blank line comes before the section and before the
    // closing part, and the summary counts 1 failure among 2 checks, although the area wrote three
    // lines.
    EXPECT_EQ(report(), (std::vector<std::string>{"Vintorcraft Picture ? self-test, 2024-02-29 23:05:09 +0000",
                                                  "Linux Debian GNU/Linux 12 (bookworm), 8 cores, 15 GB", "",
                                                  "== Area", "FAIL  first", "line two", "ok    second", "",
                                                  "Took 12.3 s.", "1 OF 2 CHECKS FAILED"}));
    EXPECT_EQ(SelfTest::checks, 2);
    EXPECT_EQ(SelfTest::failures, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(closed, 1);
    // No file under this working name may be left beside the finished report.
    EXPECT_FALSE(std::filesystem::exists(folder.filePath("report.txt.writing").toStdString()));
}

TEST_F(SelfTestRunner, EveryCheckPassedEndsWithZero) {
    SelfTest::setup().order = {{1, "SelfTest::firstChecks", "", runnerPassingArea, ""},
                               {2, "SelfTest::selectionsAndLayers", "", runnerPassingArea, ""}};
    SelfTest::run();
    EXPECT_EQ(tail(1), std::vector<std::string>{"ALL CHECKS PASSED (2 checks)"});
    EXPECT_EQ(status, 0);
    // A second finish changes nothing.
    SelfTest::finish();
    EXPECT_EQ(exits, 1);
}

TEST_F(SelfTestRunner, EverySubsetRunsItsAreasAndEndsItsOwnWay) {
    // These areas only write notes, so no subset ever reads as passed.
    const std::string summary = "NO CHECKS RAN";
    const std::string took = "Took 12.3 s.";
    const std::string notBuilt = "not built yet: ";
    // One value of the variable and the report lines it must give after the header.
    struct Case {
        std::optional<std::string> only;
        std::vector<std::string> lines;
    };
    const std::vector<std::string> full = {"      one",
                                           "      151",
                                           "      84",
                                           "      125",
                                           "      " + notBuilt + "SharedChecks::colourCommands",
                                           "      146",
                                           "      library",
                                           "      " + notBuilt + "SelfTest::closingChecks",
                                           "",
                                           took,
                                           summary};
    // Unset, empty, unknown words and a malformed "position:" fall back to the full run. "182"
    // takes 84 to 146 and still reports the time; "151", "library" and a valid position number run
    // one area without a time line. A part such as 125 can run alone, and 999 matches nothing,
    // which leaves just the summary.
    const Case cases[] = {
        {std::nullopt, full},
        {"", full},
        {"anything", full},
        {"182",
         {"      84", "      125", "      " + notBuilt + "SharedChecks::colourCommands", "      146", took, summary}},
        {"151", {"      151", summary}},
        {"library", {"      library", summary}},
        {"position:79", {"      151", summary}},
        {"position:125", {"      125", summary}},
        {"position:126", {"      " + notBuilt + "SharedChecks::colourCommands", summary}},
        {"position:999", {summary}},
        {"position:", full},
        {"position:7x", full},
        {"position:-", full},
    };
    for (const Case& c : cases) {
        // Without the reset and a new clock the lines and the time of the previous case would
        // carry over into this one.
        SelfTest::reset();
        restartClock();
        only = c.only;
        SelfTest::run();
        auto lines = report();
        ASSERT_GE(lines.size(), 2u);
        // Skips the two header lines; the size check above keeps begin() + 2 inside the vector.
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), c.lines) << c.only.value_or("(unset)");
        // A run without checks counts as failed, so an empty subset cannot be mistaken for
        // success.
        EXPECT_EQ(status, 1);
    }
}

TEST_F(SelfTestRunner, TheGuideSubsetDrawsTheGuidesPicturesOfTheRealWindows) {
    // At 1 pixel a point each picture has its view's size.
    SelfTest::setup().environment = [](const char* name) -> std::optional<std::string> {
        // Names other than the scale get "guide", which is what selects this subset.
        return std::string(name) == "VC_SHOT_SCALE" ? "1" : "guide";
    };
    SelfTest::run();
    const auto lines = report();
    ASSERT_GE(lines.size(), 4u);
    const std::vector<std::string> body(lines.begin() + 2, lines.end());
    const std::vector<std::string> names = {"01-start", "02-main", "03-toolbox", "04-layers", "05-layer-style",
                                            "06-camera-raw", "07-export", "09-about"};
    // Besides the 8 pictures there are 4 lines: a blank one, the heading, the check and the
    // summary, 12 in all. Picture i is therefore at index i + 2 and the check at index 10.
    ASSERT_EQ(body.size(), names.size() + 4) << testing::PrintToString(body);
    EXPECT_EQ(body[0], "");
    EXPECT_EQ(body[1], "== User Guide pictures");
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string file = folder.filePath(QString::fromStdString(names[i] + ".png")).toStdString();
        const QImage picture(QString::fromStdString(file));
        ASSERT_FALSE(picture.isNull()) << names[i];
        // The expected size is read from the written file, so the report line must agree with the
        // picture itself.
        EXPECT_EQ(body[i + 2], "      shot " + names[i] + " (" + std::to_string(picture.width()) + " x " +
                                   std::to_string(picture.height()) + ")");
    }
    EXPECT_EQ(body[3], "      shot 02-main (1440 x 900)");
    EXPECT_EQ(body[names.size() + 2], "ok    the guide's pictures are drawn");
    EXPECT_EQ(body.back(), "ALL CHECKS PASSED (1 checks)");
    EXPECT_EQ(QImage(folder.filePath("Lake at sunrise.png")).size(), QSize(3000, 2000));
    // The demo picture was closed unchanged, and every sheet and the About window went.
    EXPECT_TRUE(PictureDocumentController::shared().documents().empty());
    EXPECT_EQ(AboutBox::shown(), nullptr);
    EXPECT_EQ(status, 0);
}

TEST_F(SelfTestRunner, TheWholeOrderNotesEveryPositionNotBuiltOnce) {
    const auto& order = SelfTest::fullOrder();
    ASSERT_EQ(order.size(), 148u);
    std::set<std::string_view> entries;
    size_t missing = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i].number, int(i) + 1);
        // Positions 125 to 134 are the ten parts run by 124; the others stand on their own and
        // have 0 here.
        EXPECT_EQ(order[i].runBy, order[i].number >= 125 && order[i].number <= 134 ? 124 : 0) << order[i].number;
        entries.insert(order[i].entry);
        // 124 has no area but is not missing, since its parts do the work, and the runner writes
        // no note for it.
        if (order[i].number != 124 && !order[i].area) ++missing;
    }
    // A set drops duplicates, so equal sizes prove that no entry name is used twice.
    EXPECT_EQ(entries.size(), order.size());

    // Built areas would drive real windows: each runs as one counted stand-in instead.
    std::vector<SelfTest::Position> counted(order.begin(), order.end());
    size_t built = 0;
    for (SelfTest::Position& p : counted) {
        // Positions without an area keep their null, because the runner must still write their
        // notes.
        if (p.area) p.area = runnerCountedArea;
        if (p.area) ++built;
    }
    SelfTest::setup().order = counted;
    runnerAreaRuns = 0;
    SelfTest::run();
    const auto lines = report();
    const auto notes = std::count_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.rfind("      not built yet: ", 0) == 0; });
    EXPECT_EQ(size_t(notes), missing);
    EXPECT_EQ(runnerAreaRuns, built) << "every built position runs once";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "      not built yet: SelfTest::firstChecks"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "      not built yet: SelfTest::selectionsAndLayers"), 0);
    // The first position of its own not built yet is noted once.
    const auto unbuilt = std::find_if(order.begin(), order.end(), [](const SelfTest::Position& p) {
        return p.runBy == 0 && p.number != 124 && !p.area;
    });
    // Once no such position is left there is nothing to look up, and the test must still pass.
    if (unbuilt != order.end()) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "      not built yet: " + std::string(unbuilt->entry)), 1);
    }
    // A position not built yet inside position 124 is noted once too.
    const auto inside = std::find_if(order.begin(), order.end(), [](const SelfTest::Position& p) {
        return p.runBy == 124 && !p.area;
    });
    if (inside != order.end()) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "      not built yet: " + std::string(inside->entry)), 1);
    }
}

TEST(SelfTestOrder, EveryPositionHasATitleAndEachOneNotBuiltSaysWhatItWaitsFor) {
    for (const SelfTest::Position& p : SelfTest::fullOrder()) {
        EXPECT_FALSE(p.title.empty()) << p.number;
        // A position has parts if another one names it in runBy. This is how 124 passes without an
        // area: it needs nothing because its parts run.
        const bool hasParts = std::any_of(SelfTest::fullOrder().begin(), SelfTest::fullOrder().end(),
                                          [&p](const SelfTest::Position& q) { return q.runBy == p.number; });
        if (p.area || hasParts) {
            EXPECT_TRUE(p.needs.empty()) << p.number << " runs, so it waits for nothing";
        } else {
            EXPECT_FALSE(p.needs.empty()) << p.number << " is not built and names nothing it waits for";
        }
    }
}

TEST_F(SelfTestRunner, ATimeOutReachesTheMainThreadThroughItsEventLoop) {
    SelfTest::setup().order = {{1, "SelfTest::firstChecks", "", runnerSpinningArea, ""},
                               {2, "SelfTest::selectionsAndLayers", "", runnerPassingArea, ""}};
    SelfTest::setup().limit = 50ms;
    // The grace is longer than the 10 s that startAndWait allows, so the run can end in time only
    // by way of the event loop, not by the watchdog's fallback.
    SelfTest::setup().grace = 30s;
    startAndWait();
    EXPECT_EQ(status, 3);
    EXPECT_EQ(exits, 1);
    const auto lines = report();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "ok    before the hang");
    // The text is fixed: it says 20 minutes although the limit here is 50 ms.
    EXPECT_EQ(lines.back(), "TIMED OUT after 20 minutes");
    // The second area must not start once the time is up.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ok    passes"), 0);
    EXPECT_EQ(closed, 0);
}

TEST_F(SelfTestRunner, AHungMainThreadCannotStopTheWatchdog) {
    SelfTest::setup().order = {{1, "SelfTest::firstChecks", "", runnerBusyArea, ""}};
    SelfTest::setup().limit = 50ms;
    SelfTest::setup().grace = 100ms;
    const auto since = std::chrono::steady_clock::now();
    startAndWait();
    // The limit and the grace add up: 50 ms + 100 ms is the earliest moment at which the run may
    // be ended over a main thread that does not answer.
    EXPECT_GE(std::chrono::steady_clock::now() - since, 150ms);
    EXPECT_EQ(status, 3);
    EXPECT_EQ(tail(2), (std::vector<std::string>{"ok    before the hang", "TIMED OUT after 20 minutes"}));
    // The time-out the main thread gets later comes too late to add anything.
    for (int i = 0; i < 3; ++i) runnerSlice();
    EXPECT_EQ(exits, 1);
    // Two header lines, the check and the time-out line; a fifth would mean that the late time-out
    // wrote again.
    EXPECT_EQ(report().size(), 4u);
}

TEST_F(SelfTestRunner, AnAbortingRunKeepsEveryEarlierLine) {
    // The crash happens in a child process, which inherits the output folder, so the test program
    // survives and can read what the child wrote.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A core size of 0 keeps the deliberate abort from leaving a core file.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        SelfTest::append("header one");
        SelfTest::append("header two");
        SelfTest::section("Crash");
        SelfTest::check(true, "kept");
        SelfTest::note("also kept");
        // abort() runs no destructors and need not flush open streams, so a line still held in a
        // buffer would be lost. The lines can be found below only if they were written out as they
        // came.
        std::abort();
    }
    int result = 0;
    // The report may be read only after the child has ended.
    ASSERT_EQ(::waitpid(child, &result, 0), child);
    EXPECT_TRUE(WIFSIGNALED(result));
    EXPECT_EQ(report(),
              (std::vector<std::string>{"header one", "header two", "", "== Crash", "ok    kept", "      also kept"}));
}

TEST_F(SelfTestRunner, WindowPicturesReplaceTheirNamesakesAndNoneGivesNothing) {
    SelfTest::shot(nullptr, "none");
    SelfTest::shotView(nullptr, "none");
    EXPECT_FALSE(std::filesystem::exists(folder.filePath("none.png").toStdString()));
    EXPECT_TRUE(SelfTest::lines.empty());

    QWidget window;
    window.resize(40, 30);
    SelfTest::shot(&window, "00 window");
    // A different size for the same name shows which of the two pictures is in the file.
    window.resize(50, 20);
    SelfTest::shot(&window, "00 window");
    const QImage picture(folder.filePath("00 window.png"));
    ASSERT_FALSE(picture.isNull());
    // The saved picture may have several pixels per point, so it is brought back to window units
    // before comparing.
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(50, 20));
    EXPECT_TRUE(SelfTest::lines.empty());
}

TEST_F(SelfTestRunner, AQuestionWithoutAnAnswerFailsAndTakesCancel) {
    SelfCheck::setArguments(arguments());
    UIAnswers::queued.clear();
    // With the queue empty and no prepared text dialog, none of the questions below has an answer
    // waiting.
    UIAnswers::prepared<TextDialog::Prepare>() = nullptr;
    EXPECT_FALSE(UI::confirm("Replace it?", ""));
    // The result is the index of the choice: Cancel is found at 1 although it is not the last of
    // the three. Without a Cancel, the two choices below also give 1, here the last one.
    EXPECT_EQ(UI::choose("Save changes?", "", {"Save", "Cancel", "Don't Save"}), 1);
    EXPECT_EQ(UI::choose("Which?", "", {"One", "Two"}), 1);
    int told = 0;
    // The callback still runs, so code that goes on after the message is not left waiting.
    UI::tell("Done.", "", [&] { ++told; });
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(TextDialog::run("Rename Layer", "Name:", "Layer 1"));
    EXPECT_EQ(report(), (std::vector<std::string>{"FAIL  a question was left unanswered: Replace it?",
                                                  "FAIL  a question was left unanswered: Save changes?",
                                                  "FAIL  a question was left unanswered: Which?",
                                                  "FAIL  a question was left unanswered: Done.",
                                                  "FAIL  a question was left unanswered: Rename Layer"}));
    EXPECT_EQ(SelfTest::failures, 5);

    // A prepared answer is still taken, and is no failure.
    UIAnswers::queued = {1};
    EXPECT_TRUE(UI::confirm("Flatten?", ""));
    EXPECT_EQ(SelfTest::failures, 5);
}
