// What a crash report says: masking of paths, quoted names and the names of
// the user and the computer; limits counted in grapheme clusters; the size
// rule; the computer's facts read from a made-up root folder; and the
// signal handler's own stack.

#include "VintorRelease/Mask.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseText.hpp"
#include "VintorRelease/SystemReport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Checks crash reports from the masking of a single string up to a whole report parsed back from
// JSON, and ends with a real stack overflow in a child process. The plain tests hand strings to
// Mask and ReleaseText. The fixture tests point ReleaseApp at a temporary folder and read what
// CrashReports::build returns, with system facts either filled in by hand or read by SystemReport
// from files under a made-up root. The configuration and the display hook are shared by the
// process, so TearDown resets them after each test.
void crashWriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string crashRepeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

class CrashReportTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vintor-crashreport-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                              (dir / "data").string(), false);
    }
    void TearDown() override {
        CrashReports::uninstall();
        SystemReport::displayLister = nullptr;
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        fs::remove_all(dir);
    }
    // Place, version and time are fixed, so reports differ only by error, facts and the log on
    // disk. Text that is not valid JSON makes parse throw, which fails the test.
    nlohmann::json report(const std::optional<CrashReports::ErrorInfo>& error,
                          const SystemReport::Facts& facts = SystemReport::Facts {}) {
        return nlohmann::json::parse(
            CrashReports::build(error, "the main thread (the app closed)", "2.0", 1709647629, facts));
    }
    void writeLog(const std::string& text) { crashWriteFile(ReleaseApp::errorLog(), text); }
    fs::path dir;
};

// A fixed identity keeps the expected texts independent of the user and computer the tests run on.
const Mask::Identity crashSomeone {"/home/someone", Mask::namePairs("someone", "Some One", "box.example.org")};

} // namespace

TEST(Mask, PathsQuotedNamesAndNamesOnALinuxHome) {
    struct Case {
        std::string text, masked;
    };
    const Case cases[] = {
        {"open /home/someone/Pictures/Holiday/Beach day.png failed", "open ~/Pictures/…/<file>.png failed"},
        {"open /HOME/SomeOne/Pictures/a.png", "open ~/Pictures/<file>.png"},
        {"/media/someone/Backup 2/Photos/x", "/media/…/…"},
        {"/run/media/someone/USB/a.jpg", "/run/media/…/<file>.jpg"},
        {"/mnt/Disk/Holiday/", "/mnt/…/"},
        {"/opt/Vintorcraft Picture/bin/vintorcraft-picture", "/opt/Vintorcraft Picture/bin/vintorcraft-picture"},
        {"/usr//lib/x.so", "/usr//lib/<file>.so"},
        {"file:///mnt/Disk/x.txt", "file:///mnt/…/<file>.txt"},
        {"see https://example.org/a/b and a/b", "see https://example.org/a/b and a/b"},
        {"see /tmp/notes.txt, then", "see /tmp/<file>.txt, then"},
        {"/tmp/archive.tar.gz", "/tmp/<file>.gz"},
        {"two paths /tmp/a b /var/c", "two paths /tmp/… /var/…"},
        {"(\"/srv/x/y.json\")", "(\"/srv/…/<file>.json\")"},
        // names in curly quotes keep only their extension
        {"“Beach day.png” could not be opened", "“<file>.png” could not be opened"},
        {"“/home/someone/secret plan.txt” was moved", "“<file>.txt” was moved"},
        {"‘Holiday’ is missing, “Updates” is not", "‘…’ is missing, “Updates” is not"},
        {"“unclosed /tmp/a.png", "“unclosed /tmp/<file>.png"},
        // the user's and the computer's names anywhere, in any letter case
        {"SOMEONE logged in on BOX.example.org", "<user> logged in on <computer>"},
        {"Some One's box", "<user>'s <computer>"},
        {"a bad byte \xFF /tmp/a", "a bad byte \xEF\xBF\xBD /tmp/…"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Mask::apply(c.text, crashSomeone), c.masked) << c.text;
}

TEST(Mask, NamesShorterThanTwoCharactersAreDroppedAndTheLongestComeFirst) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // A computer name with a dot gives two pairs, the whole name and the part before the dot. The
    // longer one must come first: replacing host first would turn host.local into <computer>.local
    // and leave the rest readable. The one-letter name A gives no pair.
    EXPECT_EQ(Mask::namePairs("ab", "A", "host.local"),
              (Pairs {{"host.local", "<computer>"}, {"host", "<computer>"}, {"ab", "<user>"}}));
    EXPECT_EQ(Mask::namePairs("x", "", "h"), Pairs {});
    // With a leading dot the part before it is empty, so the name without the dot is taken as the
    // second form.
    EXPECT_EQ(Mask::namePairs("jo", "José", ".mybox"), (Pairs {{".mybox", "<computer>"}, {"mybox", "<computer>"},
                                                                 {"José", "<user>"}, {"jo", "<user>"}}));
    // A two-character name goes wherever it occurs, also inside words.
    const Mask::Identity jo {"/home/jo", Mask::namePairs("jo", "", "")};
    EXPECT_EQ(Mask::apply("Joined the job", jo), "<user>ined the <user>b");
}

TEST(Mask, LongBlankRunsInsideAPathCostLittleAndMaskTheSame) {
    const std::string text = "/tmp/a" + std::string(200'000, ' ') + "b.png";
    EXPECT_EQ(Mask::apply(text, crashSomeone), "/tmp/<file>.png");
    const std::string huge(Mask::maxInputBytes + 10, 'x');
    std::string masked = Mask::apply(huge, crashSomeone);
    // The input is cut at its byte limit and the mark … is added, which takes three bytes in
    // UTF-8. The ten bytes over the limit are gone.
    EXPECT_EQ(masked.size(), Mask::maxInputBytes + 3);
    EXPECT_TRUE(masked.ends_with("…"));
}

TEST(Graphemes, LimitsCountWhatAReaderSeesAsOneCharacter) {
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t keep;
        std::string cut;
    };
    const std::string flags = "🇩🇪🇫🇷🇮🇹";
    const std::string family = "👩‍👩‍👧";
    // Each accented e is two code points, each flag is two, and each family is three emoji held
    // together by two joiners, yet each counts as one. A carriage return with its line feed is one
    // as well. Text that is no longer than the limit comes back without the mark, and a limit of 0
    // leaves the mark alone.
    const Case cases[] = {
        {"e\u0301e\u0301e\u0301", 3, 2, "e\u0301e\u0301…"},
        {flags, 3, 1, "🇩🇪…"},
        {family + family, 2, 2, family + family},
        {"abc", 3, 3, "abc"},
        {"abc", 3, 0, "…"},
        {"", 0, 0, ""},
        {"\r\nx", 2, 1, "\r\n…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReleaseText::graphemeCount(c.text), c.count) << c.text;
        // The mark comes on top of the kept characters, so a cut text counts one more than its
        // limit. The later tests rely on this when they expect a maximum plus 1.
        EXPECT_EQ(ReleaseText::cutGraphemes(c.text, c.keep), c.cut) << c.text;
    }
}

TEST_F(CrashReportTest, ReportsCarryTheFactsMaskedWhereTheyCouldNameSomething) {
    SystemReport::Facts facts;
    facts.os = "Debian GNU/Linux 12 at /tmp/secret/place";
    facts.cpu = "Test CPU /tmp/x/y.bin";
    facts.gpu = std::vector<std::string> {"Card at /tmp/x/y.bin", "Plain card"};
    facts.ramGB = 15.5;
    // The path is there to show that display texts go into the report unmasked, unlike the system,
    // processor and graphics texts above.
    facts.displays = std::vector<std::string> {"2880x1800 at 200% (main) /tmp/x/y.bin"};
    auto json = report(CrashReports::ErrorInfo {"SIGSEGV", "read /tmp/a/b.txt", "frame /tmp/a/b.so"}, facts);
    EXPECT_EQ(json["os"], "Debian GNU/Linux 12 at /tmp/…/…");
    EXPECT_EQ(json["cpu"], "Test CPU /tmp/…/<file>.bin");
    EXPECT_EQ(json["gpu"], (nlohmann::json {"Card at /tmp/…/<file>.bin", "Plain card"}));
    EXPECT_EQ(json["displays"], (nlohmann::json {"2880x1800 at 200% (main) /tmp/x/y.bin"}));
    EXPECT_EQ(json["ramGB"], 15.5);
    EXPECT_EQ(json["store"], false);
    EXPECT_EQ(json["error"]["message"], "read /tmp/…/<file>.txt");
    EXPECT_EQ(json["error"]["stack"], "frame /tmp/…/<file>.so");
    EXPECT_EQ(json["error"]["type"], "SIGSEGV");
    // The JSON object keeps its keys sorted, so the order is fixed. Comparing the whole list makes
    // a field that is added to the report or lost from it fail here.
    std::vector<std::string> keys;
    for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string> {"app", "cpu", "displays", "error", "gpu", "log", "os", "ramGB", "schema",
                                               "store", "time", "version", "where"}));

    // No facts and no error: empty texts and lists, 0 memory, the kernel as the system.
    auto bare = report(std::nullopt);
    EXPECT_TRUE(bare["error"].is_null());
    EXPECT_EQ(bare["cpu"], "");
    EXPECT_EQ(bare["gpu"], nlohmann::json::array());
    EXPECT_EQ(bare["displays"], nlohmann::json::array());
    EXPECT_EQ(bare["ramGB"], 0);
    EXPECT_TRUE(bare["os"].get<std::string>().starts_with("Linux")) << bare["os"];
    EXPECT_EQ(bare["log"], "");
}

TEST_F(CrashReportTest, TextsAreCutInGraphemesAfterMasking) {
    const std::string accented = "e\u0301";  // two code points, one character
    // The paths shrink when masked, so the cut sees the masked text.
    std::string message = crashRepeat("/tmp/some/long/folder/x.png ", 50) + crashRepeat(accented, 2500);
    auto json = report(CrashReports::ErrorInfo {"T", message, crashRepeat("a\u0308", 17000)});
    std::string kept = json["error"]["message"];
    EXPECT_EQ(ReleaseText::graphemeCount(kept), CrashReports::maxMessageChars + 1);
    EXPECT_TRUE(kept.starts_with("/tmp/…/<file>.png /tmp/…/<file>.png "));
    // Each path is 28 characters with its blank and 18 once masked, so fifty take 900 of the 2,000
    // allowed and leave room for 1,100 accented letters. Cutting before masking would count them
    // as 1,400 and keep only 600 letters.
    EXPECT_TRUE(kept.ends_with(crashRepeat("/tmp/…/<file>.png ", 50) + crashRepeat(accented, 1100) + "…"));
    std::string stack = json["error"]["stack"];
    // The stack has a limit of its own, which 17,000 characters exceed. The one extra character is
    // the mark.
    EXPECT_EQ(ReleaseText::graphemeCount(stack), CrashReports::maxStackChars + 1);
    EXPECT_TRUE(stack.ends_with("a\u0308…"));
    // Stack frames keep their object and symbol; their folders are masked.
    auto frames = report(CrashReports::ErrorInfo {
        "T", "", "/tmp/build/bin/vintorcraft-picture(main+0x1a) [0x55d0]\n/lib/x86_64-linux-gnu/libc.so.6(+0x2724a) "
                 "[0x7f12]\nread /tmp/x/a.png\n"});
    EXPECT_EQ(frames["error"]["stack"], "/tmp/…/bin/vintorcraft-picture(main+0x1a) [0x55d0]\n"
                                        "/lib/x86_64-linux-gnu/libc.so.6(+0x2724a) [0x7f12]\nread /tmp/…/<file>.png\n");
    // At the limit exactly nothing is cut.
    auto exact = report(CrashReports::ErrorInfo {"T", crashRepeat(accented, 2000), ""});
    EXPECT_EQ(exact["error"]["message"], crashRepeat(accented, 2000));
}

TEST_F(CrashReportTest, TheLogTailIsItsLastFortyLinesMaskedAndCut) {
    struct Case {
        std::string log;
        std::string tail;
    };
    std::string hundred, hundredEnded;
    for (int i = 1; i <= 100; ++i) hundred += (i > 1 ? "\n" : "") + std::string("line ") + std::to_string(i);
    hundredEnded = hundred + "\n";
    std::string last40, last39;
    for (int i = 61; i <= 100; ++i) last40 += (i > 61 ? "\n" : "") + std::string("line ") + std::to_string(i);
    for (int i = 62; i <= 100; ++i) last39 += (i > 62 ? "\n" : "") + std::string("line ") + std::to_string(i);
    const Case cases[] = {
        {hundred, last40},
        {hundredEnded, last39 + "\n"},
        {"one\n\ntwo /tmp/x/y.png", "one\n\ntwo /tmp/…/<file>.png"},
        {"bad \xFF", "bad \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        writeLog(c.log);
        EXPECT_EQ(CrashReports::logTail(), c.tail) << c.log;
        // The report must carry the same tail that logTail returns, already masked and with bad
        // bytes replaced.
        EXPECT_EQ(report(std::nullopt)["log"], c.tail);
    }
    // Thirty lines are fewer than forty, so only the character limit can cut here. The mark at the
    // end shows that the beginning of the tail is kept and its end dropped.
    writeLog(crashRepeat(crashRepeat("u\u0308", 1000) + "\n", 30));
    std::string tail = CrashReports::logTail();
    EXPECT_EQ(ReleaseText::graphemeCount(tail), CrashReports::maxLogChars + 1);
    EXPECT_TRUE(tail.ends_with("…"));
    // A missing log is an ordinary state and gives an empty text, not an error.
    fs::remove(ReleaseApp::errorLog());
    EXPECT_EQ(CrashReports::logTail(), "");
}

TEST_F(CrashReportTest, AReportOverItsByteLimitLeavesOutTheLogAndNothingElse) {
    struct Case {
        std::string line;  // repeated to make a log of 24,000 characters
        bool fits;
    };
    // All four logs have the same number of characters. The \x01 log has no more raw bytes than
    // the one of plain letters, so its being left out shows that the size is taken from the
    // written JSON, where each such byte takes six.
    const Case cases[] = {
        {"a", true},                 // 24,000 bytes
        {"\xC3\xA9", true},          // é: 48,000 bytes
        {"👩‍👩‍👧", false},             // 18 bytes each: 432,000 bytes
        {"\x01", false},             // written as \u0001: 144,000 bytes
    };
    for (const Case& c : cases) {
        std::string log;
        // The log is split into 24 lines, below the forty of the tail, so no line is dropped
        // before the size is checked.
        for (int i = 0; i < 24; ++i) log += crashRepeat(c.line, 1000) + (i < 23 ? "\n" : "");
        writeLog(log);
        std::string text = CrashReports::build(CrashReports::ErrorInfo {"T", "m", "s"}, "a fatal signal (the app closed)",
                                               "2.0", 1709647629, SystemReport::Facts {});
        auto json = nlohmann::json::parse(text);
        if (c.fits) {
            EXPECT_LE(text.size(), CrashReports::maxBytes);
            EXPECT_EQ(json["log"], CrashReports::logTail());
        } else {
            // A fixed text takes the place of the log, and the error and the place of the crash
            // stay in the report.
            EXPECT_EQ(json["log"], CrashReports::logLeftOut);
            EXPECT_EQ(json["error"]["message"], "m");
            EXPECT_EQ(json["where"], "a fatal signal (the app closed)");
        }
    }
}

TEST_F(CrashReportTest, DisplaysComeFromTheApplicationsHookAtMostEight) {
    EXPECT_TRUE(SystemReport::displays().empty());
    // Ten entries are offered so that the limit shows. The first differs from the rest, which
    // proves that the list is cut at its end.
    SystemReport::displayLister = [] {
        std::vector<std::string> list(10, "1920x1080 at 100%");
        list[0] = "2880x1800 at 200% (main)";
        return list;
    };
    std::vector<std::string> list = SystemReport::displays();
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[0], "2880x1800 at 200% (main)");
    // The root holds no system files here, but describe still asks the hook, so the same eight
    // displays reach the report.
    EXPECT_EQ(report(std::nullopt, SystemReport::describe(dir.string()))["displays"].size(), 8u);
}

TEST_F(CrashReportTest, FactsAreReadFromTheSystemsFiles) {
    const fs::path root = dir / "root";
    crashWriteFile(root / "etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION=\"12 (bookworm)\"\n"
                                       "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    // The two processor entries give the count of 2 cores. The first model name ends in blanks,
    // which must not show up in the result.
    crashWriteFile(root / "proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7 CPU @ 2.00GHz  \n\n"
                                     "processor\t: 1\nmodel name\t: Intel(R) Core(TM) i7 CPU @ 2.00GHz\n");
    crashWriteFile(root / "sys/devices/virtual/dmi/id/product_name", "ThinkPad X1\n");
    crashWriteFile(root / "proc/meminfo", "MemFree:  1000 kB\nMemTotal:       16305456 kB\n");
    // Writes the three small files that describe one card, each ending in a newline as the kernel
    // writes them. Only classes starting with 0x03, the display controllers, should be reported.
    auto device = [&](const std::string& slot, const std::string& kind, const std::string& vendor,
                      const std::string& id) {
        crashWriteFile(root / "sys/bus/pci/devices" / slot / "class", kind + "\n");
        crashWriteFile(root / "sys/bus/pci/devices" / slot / "vendor", vendor + "\n");
        crashWriteFile(root / "sys/bus/pci/devices" / slot / "device", id + "\n");
    };
    device("0000:00:02.0", "0x030000", "0x8086", "0x3e92");
    device("0000:01:00.0", "0x030200", "0x10de", "0x1234");  // the vendor is listed, the device not
    device("0000:02:00.0", "0x020000", "0x8086", "0x15b8");  // a network card
    device("0000:03:00.0", "0x030000", "0x8086", "0x3e92");  // the same card twice
    device("0000:04:00.0", "0x030000", "0xabcd", "0x0001");  // nobody's
    device("0000:05:00.0", "zz", "0x8086", "0x3e92");        // damaged
    // A device line is indented by one tab under its vendor, and a line with two tabs names a
    // subsystem. The subsystem line repeats 3e92 and the class list begins with C, so a reader
    // that ignored the indentation or the section could pick a wrong name.
    crashWriteFile(root / "usr/share/misc/pci.ids", "# pci.ids\n8086  Intel Corporation\n"
                                               "\t3e90  CoffeeLake-S GT1 [UHD Graphics 610]\n"
                                               "\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
                                               "\t\t1028 3e92  Subsystem not a device\n"
                                               "10de  NVIDIA Corporation\n\t1b80  GP104 [GeForce GTX 1080]\n"
                                               "C 03  Display controller\n\t00  VGA compatible controller\n");
    SystemReport::Facts facts = SystemReport::describe(root.string());
    EXPECT_EQ(facts.os, "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(facts.cpu, "Intel(R) Core(TM) i7 CPU @ 2.00GHz (2 cores; ThinkPad X1)");
    // Six devices give three names in the order of their slots. The network card and the damaged
    // entry are passed over and the repeated card is named once. A card missing from the list
    // keeps its vendor's name, and one with an unknown vendor is given by its numbers.
    EXPECT_EQ(facts.gpu, (std::vector<std::string> {"Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]",
                                                    "NVIDIA Corporation", "PCI device abcd:0001"}));
    // 16305456 kB divided by 1048576 is about 15.5501, which rounds up to 15.6.
    EXPECT_EQ(facts.ramGB, 15.6);

    // Without pci.ids the cards are named by their numbers; an os-release
    // without a pretty name gives its name and version.
    fs::remove(root / "usr/share/misc/pci.ids");
    fs::remove(root / "etc/os-release");
    // With the file under etc gone, this one has to be found. It covers both kinds of quotes and
    // an escaped quote inside a value.
    crashWriteFile(root / "usr/lib/os-release", "NAME='Arch Linux'\nVERSION=\"rolling \\\"edge\\\"\"\n");
    // The root is the same as before, so names remembered from the earlier call would show up here
    // in place of the numbers.
    EXPECT_EQ(SystemReport::gpus(root.string()),
              (std::vector<std::string> {"PCI device 8086:3e92", "PCI device 10de:1234", "PCI device abcd:0001"}));
    EXPECT_EQ(SystemReport::os(root.string()), "Arch Linux rolling \"edge\"");

    // A computer without these files reports what it knows and nothing made up.
    const std::string empty = (dir / "nothing").string();
    EXPECT_EQ(SystemReport::os(empty), std::nullopt);
    EXPECT_EQ(SystemReport::ramGB(empty), std::nullopt);
    EXPECT_TRUE(SystemReport::gpus(empty).empty());
    // The number of cores does not come from the empty root and depends on the computer running
    // the test, so only the text around it is checked.
    EXPECT_TRUE(SystemReport::cpu(empty).starts_with("unknown processor (")) << SystemReport::cpu(empty);
    EXPECT_TRUE(SystemReport::cpu(empty).ends_with(" cores)")) << SystemReport::cpu(empty);
}

TEST_F(CrashReportTest, MemoryIsRoundedToOneDecimalHalvesAwayFromZero) {
    struct Case {
        std::string meminfo;
        std::optional<double> gb;
    };
    // The step from 1.5 to 1.6 lies at 1.55 times 1048576, or 1625292.8 kB, and the third and
    // fourth cases stand just above and just below it. A value that is no number gives no result
    // rather than 0.
    const Case cases[] = {
        {"MemTotal: 16777216 kB\n", 16.0},
        {"MemTotal: 1572864 kB\n", 1.5},     // 1.50
        {"MemTotal: 1625293 kB\n", 1.6},     // 1.55000...
        {"MemTotal: 1625291 kB\n", 1.5},     // 1.54999...
        {"MemTotal: lots kB\n", std::nullopt},
        {"MemFree: 5 kB\n", std::nullopt},
    };
    for (const Case& c : cases) {
        crashWriteFile(dir / "root/proc/meminfo", c.meminfo);
        EXPECT_EQ(SystemReport::ramGB((dir / "root").string()), c.gb) << c.meminfo;
    }
}

namespace {

// Being volatile, it has to be read again in each call, so the compiler cannot assume that the
// recursion never ends or drop the way out of it.
volatile bool crashStopDeeper = false;

__attribute__((noinline)) int crashDeeper(int depth) {
    // Makes each call use at least 1 KiB of stack, so a stack of 8 MiB is used up within about
    // 8,000 calls. Volatile keeps the array from being optimized away.
    volatile char pad[1024];
    pad[0] = char(depth);
    if (crashStopDeeper) return pad[0];
    // The addition after the call keeps this from being a tail call, which could be turned into a
    // loop that never uses up the stack.
    return crashDeeper(depth + 1) + pad[0];
}

} // namespace

TEST_F(CrashReportTest, AStackOverflowStillLeavesASignalNote) {
    const fs::path folder = dir / "data" / "Crash reports";
    // The handler is installed and the overflow happens only in the child process. The expected
    // code is 128 + 11 = 139 as an ordinary exit, so the handler has to run to its end on a stack
    // that is still usable. If the recursion ever returned, the child would leave with 2 or 3 and
    // the check would fail.
    EXPECT_EXIT(
        {
            CrashReports::install(true);
            std::_Exit(crashDeeper(0) == 0 ? 3 : 2);
        },
        testing::ExitedWithCode(128 + SIGSEGV), "");
    // The child is gone by now, but its note remains on disk in the folder both processes share.
    std::vector<std::string> notes;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".crash") notes.push_back(entry.path().string());
    ASSERT_EQ(notes.size(), 1u);
    std::ifstream in(notes[0]);
    std::string note((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only the head up to the -- line is compared, because what follows it depends on the run.
    EXPECT_TRUE(note.starts_with("app=Vintorcraft Picture\nversion=1.0\nsignal=11\n--\n")) << note;
}
