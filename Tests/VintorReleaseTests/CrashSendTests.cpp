// Sending crash reports: which files wait, what one upload sends and every
// way it can end, on a real socket against the local server.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/Transfer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, because the fixture names the report folder without creating it.
// Binary mode keeps bytes such as FF FE and line ends exactly as the test wrote them, and trunc
// replaces a file of the same name.
void sendWrite(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A missing folder gives an empty list, since the error_code form of directory_iterator then
// yields the end iterator instead of throwing. The names are sorted because a folder is read in no
// fixed order, and the tests compare whole lists. Folders and dot files are listed too.
std::vector<std::string> sendNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A report as the module writes them: pretty JSON with text beyond ASCII,
// long enough that a client could ask the receiver whether to go on.
std::string sampleReport(const std::string& tag) {
    // The curly quotes, the ellipsis and the ä take several bytes each in UTF-8, and the tab has
    // to be escaped in JSON, so a body that was re-encoded on the way would differ from this text.
    std::string text = CrashReports::build(CrashReports::ErrorInfo {"SIGSEGV", "Lost “" + tag + "” … ä\tend", "frame 1"},
                                           "a fatal signal (the app closed)", "2.0", 1709647629, SystemReport::Facts {});
    // Spaces after the closing brace leave the JSON valid.
    return text + std::string(3000, ' ');
}

// The server's head lines, without the request line.
std::vector<std::string> headLines(const std::string& head) {
    std::vector<std::string> lines;
    // Starting at the first line end skips the request line. Each round takes the text between two
    // line ends: for "POST / HTTP/1.1", "A: 1" and a blank line, the ends are at 15, 21 and 23, so
    // the first round cuts 4 characters from 17, "A: 1". The blank line gives an empty string and
    // is dropped.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const std::size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (!line.empty()) lines.push_back(line);
        at = next;
    }
    return lines;
}

// A port on which nothing listens.
std::uint16_t closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the system to pick a free one when the
    // socket is bound.
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname writes the chosen port back into the same address. The socket never listens and
    // is closed before the port is given back, so a connection to it is refused.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Gives each test its own temporary folder and a running local server, and points the crash folder
// and the crash address at them. The settings are reached through static calls and outlive the
// fixture object, so TearDown has to put them back.
class CrashSendTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the six X in place, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vintor-crashsend-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        folder = dir / "Crash reports";
        // The last argument turns test mode on. Without it the test address is ignored and plain
        // http to the loopback is refused, so no upload would reach the local server.
        ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                              (dir / "data").string(), true);
        // Has to run before the crash address is set below, because that address contains the
        // server's port.
        server = TestServer::start();
        ASSERT_NE(server, nullptr);
        ReleaseApp::setTest("VINTOR_TEST_CRASH_FOLDER", folder.string());
        ReleaseApp::setTest("VINTOR_TEST_CRASH_URL", server->url("api/crash-report"));
    }
    void TearDown() override {
        // GoogleTest runs TearDown even when an assertion in SetUp stopped it early, so there may
        // be no server yet.
        if (server) server->stop();
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        fs::remove_all(dir);
    }
    // The status is captured by value because the server keeps the handler after this call has
    // returned. A later call replaces the handler, which lets one test change the answer between
    // uploads.
    void answerPosts(int status) {
        server->setOnPost([status](const std::string&) { return std::pair<int, std::string>(status, "{}"); });
    }
    // Returns the full path as a string, the form in which pending() lists files and sendAll() and
    // approve() take them.
    std::string report(const std::string& name, const std::string& text) {
        sendWrite(folder / name, text);
        return (folder / name).string();
    }

    // The report folder lies inside dir, so removing dir takes the reports along. It does not
    // exist until a test writes its first report.
    fs::path dir, folder;
    std::shared_ptr<TestServer> server;
};

} // namespace

// Seven reports are written, of which 3 and 6 are approved. The limit of five counts both kinds
// together: 7 to 3 stay, 2 and 1 are deleted, and the rest split into 7, 5, 4 to ask about and 6,
// 3 approved, each list newest first.
TEST_F(CrashSendTest, PendingKeepsTheNewestFiveAndSplitsTheApprovedOnes) {
    for (int i = 1; i <= 7; ++i) {
        const std::string stamp = "20240101-000000-00" + std::to_string(i);
        report(stamp + (i == 3 || i == 6 ? ".send.json" : ".json"), "r" + std::to_string(i));
    }
    report("notes.txt", "kept");
    // For std::filesystem a name that is just a dot and letters has no extension, so this file
    // doesn't count as a .json report.
    report(".json", "hidden, no extension");
    // A folder whose name would sort as the newest report. If it were counted, it would take one
    // of the five places and report 3 would be deleted.
    fs::create_directories(folder / "20990101-000000-000.json");

    const CrashReports::Pending lists = CrashReports::pending();
    auto paths = [&](std::initializer_list<const char*> names) {
        std::vector<std::string> out;
        for (const char* name : names) out.push_back((folder / name).string());
        return out;
    };
    EXPECT_EQ(lists.ask, paths({"20240101-000000-007.json", "20240101-000000-005.json", "20240101-000000-004.json"}));
    EXPECT_EQ(lists.approved, paths({"20240101-000000-006.send.json", "20240101-000000-003.send.json"}));
    EXPECT_EQ(sendNames(folder),
              (std::vector<std::string> {".json", "20240101-000000-003.send.json", "20240101-000000-004.json",
                                         "20240101-000000-005.json", "20240101-000000-006.send.json",
                                         "20240101-000000-007.json", "20990101-000000-000.json", "notes.txt"}))
        << "the two oldest reports went; nothing else was touched";
    EXPECT_TRUE(server->posts().empty()) << "listing sends nothing";
}

TEST_F(CrashSendTest, PendingDeletesAReportThatCannotBeReadAsText) {
    report("20240101-000000-002.json", sampleReport("one"));
    // FF and FE can't occur in UTF-8. The report is already approved, so keeping it would put it
    // up for sending again at each start.
    report("20240101-000000-001.send.json", "{\"bad\" : \"\xFF\xFE\"}");
    // One byte past a mebibyte: 1048576 + 1. The bytes are plain ASCII, so it is the size and not
    // the encoding that makes this report go.
    report("20240101-000000-000.json", std::string((1 << 20) + 1, 'x'));
    const CrashReports::Pending lists = CrashReports::pending();
    EXPECT_EQ(lists.ask, std::vector<std::string> {(folder / "20240101-000000-002.json").string()});
    EXPECT_TRUE(lists.approved.empty()) << "never sent again at every start";
    EXPECT_EQ(sendNames(folder), std::vector<std::string> {"20240101-000000-002.json"});
}

TEST_F(CrashSendTest, PendingTurnsSignalNotesIntoReportsAndToleratesNoFolder) {
    EXPECT_TRUE(CrashReports::pending().ask.empty());
    EXPECT_FALSE(fs::exists(folder)) << "a missing folder is not made";
    // A signal note holds key=value lines, then "--", then the frames. pending() turns it into a
    // .json report and lists that in the same call.
    report("20240101-000000-000-42.crash", "app=Vintorcraft Picture\nversion=1.9\nsignal=11\n--\nframe\n");
    const CrashReports::Pending lists = CrashReports::pending();
    // Must be an ASSERT, since the next check reads element 0.
    ASSERT_EQ(lists.ask.size(), 1u);
    EXPECT_TRUE(lists.ask[0].ends_with(".json")) << lists.ask[0];
    EXPECT_EQ(sendNames(folder).size(), 1u) << "the note itself is gone";
}

TEST_F(CrashSendTest, OneUploadPostsTheReportExactlyWithItsHeaders) {
    // Past a megabyte libcurl would otherwise wait for the receiver's go-ahead.
    const std::string text = sampleReport("Beach day") + std::string(1 << 20, ' ');
    EXPECT_TRUE(CrashReports::send(text));
    // Success sets the reason to an empty string; the optional does hold a value.
    EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>(""));
    const auto posts = server->posts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].path, "api/crash-report");
    EXPECT_EQ(posts[0].body, text) << "the body is the report's bytes, unchanged";
    EXPECT_TRUE(posts[0].head.starts_with("POST /api/crash-report HTTP/1.1\r\n")) << posts[0].head;
    const std::vector<std::string> lines = headLines(posts[0].head);
    // Compares whole lines, so the spelling, the case and the spacing of a header all count.
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Content-Type: application/json; charset=utf-8")) << posts[0].head;
    // The space in the product name is left out, because a space would split the product token of
    // a User-Agent.
    EXPECT_TRUE(has("User-Agent: VintorcraftPicture/1.0 (Linux)")) << posts[0].head;
    EXPECT_EQ(Transfer::userAgent(), "VintorcraftPicture/1.0 (Linux)");
    // The length is counted in bytes, so the ä adds two to it, just as it does to text.size().
    EXPECT_TRUE(has("Content-Length: " + std::to_string(text.size()))) << posts[0].head;
    for (const std::string& line : lines) {
        EXPECT_FALSE(line.starts_with("Expect:")) << "no waiting for a go-ahead";
        EXPECT_FALSE(line.starts_with("Cookie:"));
    }
}

TEST_F(CrashSendTest, EachAnswerGivesItsReason) {
    struct Case {
        int status;
        bool arrived;
        std::string why;
    };
    // The cases sit on both sides of the border: 299 still counts as arrived and 300 doesn't. The
    // reason is empty for a success and names the status otherwise.
    const Case cases[] = {
        {200, true, ""}, {201, true, ""}, {299, true, ""}, {500, false, "answered 500"},
        {404, false, "answered 404"}, {302, false, "answered 302"}, {300, false, "answered 300"},
    };
    // The server keeps its posts from round to round, so the expected count grows by one per
    // upload. A retry or a second request would put it ahead.
    std::size_t posted = 0;
    for (const Case& c : cases) {
        answerPosts(c.status);
        EXPECT_EQ(CrashReports::send("{}"), c.arrived) << c.status;
        EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>(c.why)) << c.status;
        EXPECT_EQ(server->posts().size(), ++posted) << "one request, no redirect followed: " << c.status;
    }
}

TEST_F(CrashSendTest, AnAddressThatIsNotSecureIsNeverContacted) {
    const std::string port = std::to_string(server->port());
    const std::string refused[] = {
        "http://example.org/api/crash-report",        // plain http off the loopback, even in test mode
        "http://127.0.0.2:" + port + "/api/crash-report",
        "ftp://127.0.0.1:" + port + "/api/crash-report",
        "not an address",
        "",
    };
    for (const std::string& address : refused) {
        ReleaseApp::setTest("VINTOR_TEST_CRASH_URL", address);
        // endpoint() hands back the test address without judging it, even an empty one; the
        // refusal happens in send(). For the empty address the reason therefore ends right after
        // the colon and space.
        EXPECT_EQ(CrashReports::endpoint(), address);
        EXPECT_FALSE(CrashReports::send("{}")) << address;
        EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>("not a secure address: " + address));
    }
    EXPECT_TRUE(server->posts().empty());
    // Outside test mode the test address is not read at all.
    ReleaseApp::configure("Vintorcraft Picture", "1.0", "com.vintorcraft.picture", "https://example.org/feed.json",
                          (dir / "data").string(), false);
    EXPECT_EQ(CrashReports::endpoint(), ReleaseApp::crashURL());
    EXPECT_TRUE(ReleaseApp::crashURL().starts_with("https://")) << ReleaseApp::crashURL();
    EXPECT_TRUE(ReleaseApp::crashURL().ends_with("/api/crash-report")) << ReleaseApp::crashURL();
    EXPECT_FALSE(Updates::allowedURL(server->url("api/crash-report"))) << "outside test mode http is refused";
}

TEST_F(CrashSendTest, AFailedTransferGivesItsOwnError) {
    ReleaseApp::setTest("VINTOR_TEST_CRASH_URL", "http://127.0.0.1:" + std::to_string(closedPort()) + "/api");
    EXPECT_FALSE(CrashReports::send("{}"));
    // The wording comes from the transfer and may differ between systems, so the checks only tell
    // it apart from the two reasons send() words itself: a bad status and a refused address.
    const std::string why = CrashReports::lastSendError().value_or("none");
    EXPECT_FALSE(why.empty());
    EXPECT_FALSE(why.starts_with("answered")) << why;
    EXPECT_FALSE(why.starts_with("not a secure")) << why;
}

TEST_F(CrashSendTest, AReceiverThatNeverAnswersIsLeftAfterTheWait) {
    // The receiver keeps the connection until the test lets it go.
    auto release = std::make_shared<std::promise<void>>();
    // A shared_future can be copied, so the handler holds its own copy by value. A plain future
    // would make the lambda move-only.
    std::shared_future<void> released = release->get_future().share();
    server->setOnPost([released](const std::string&) {
        released.wait();
        return std::pair<int, std::string>(200, "{}");
    });
    // Two seconds instead of the default keep the test short, and the same number has to appear in
    // the reason.
    EXPECT_FALSE(CrashReports::send("{}", 2));
    EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>("no answer in 2 seconds"));
    // Lets the handler return from its wait, so that it is no longer blocked when TearDown stops
    // the server.
    release->set_value();
    EXPECT_EQ(CrashReports::sendWaitSeconds, 20) << "what an upload waits for by default";
}

TEST_F(CrashSendTest, SendAllDeletesWhatArrivedAndGivesBackTheRestInOrder) {
    // The samples hold the log's tail, which the deleted report adds to.
    const std::string one = sampleReport("one"), two = sampleReport("two");
    const std::string good = report("20240101-000000-003.json", one);
    const std::string notText = report("20240101-000000-002.json", "{\"bad\" : \"\xFF\xFE\"}");
    // This path is never written, so it stands for a report that vanished between listing and
    // sending.
    const std::string missing = (folder / "20240101-000000-001.json").string();
    const std::string later = report("20240101-000000-000.send.json", two);
    answerPosts(200);
    // The result holds the paths still to be sent. Two reports arrive, one can't be read and one
    // is gone, so nothing is left over, and the posts come in the order of the list.
    EXPECT_EQ(CrashReports::sendAll({good, notText, missing, later}), std::vector<std::string> {})
        << "what cannot be read is never to be sent again";
    ASSERT_EQ(server->posts().size(), 2u) << "what cannot be read is not sent";
    EXPECT_EQ(server->posts()[0].body, one);
    EXPECT_EQ(server->posts()[1].body, two);
    EXPECT_EQ(sendNames(folder), std::vector<std::string> {}) << "the unreadable report is deleted";

    answerPosts(500);
    const std::string again = report("20240101-000000-004.json", "{}");
    // A refused upload comes back under the same path and its file stays, which is what approve()
    // needs afterwards.
    EXPECT_EQ(CrashReports::sendAll({again}), std::vector<std::string> {again});
    EXPECT_TRUE(fs::exists(again)) << "a failed upload keeps its file";
    EXPECT_EQ(CrashReports::lastSendError(), std::optional<std::string>("answered 500"));
}

// Approval is a rename: .send goes in before .json, after a counter such as -2 if there is one. A
// name that already has it stays as it is, so approving twice does no harm.
TEST_F(CrashSendTest, ApproveGivesAFailedReportTheApprovedName) {
    struct Case {
        std::string name, approved;
    };
    const Case cases[] = {
        {"20240305-140709-123.json", "20240305-140709-123.send.json"},
        {"20240305-140709-123-2.json", "20240305-140709-123-2.send.json"},
        {"20240305-140709-123.send.json", "20240305-140709-123.send.json"},
    };
    for (const Case& c : cases) {
        // Clears the file of the round before, so the folder listing shows this case alone.
        fs::remove_all(folder);
        const std::string path = report(c.name, "text");
        CrashReports::approve(path);
        EXPECT_EQ(sendNames(folder), std::vector<std::string> {c.approved}) << c.name;
    }
    CrashReports::approve((folder / "gone.json").string());  // a missing file is no error
    const std::string approved = report("20240305-140709-124.json", "{}");
    answerPosts(500);
    EXPECT_EQ(CrashReports::sendAll({approved}).size(), 1u);
    CrashReports::approve(approved);
    // The last round of the loop left 20240305-140709-123.send.json in the folder, so two approved
    // reports wait here. The newest comes first, which is why front() is the one ending in 124.
    EXPECT_EQ(CrashReports::pending().approved.front(), (folder / "20240305-140709-124.send.json").string())
        << "sent again unasked at the next start";
}

TEST_F(CrashSendTest, ScreensListedAfterInstallJoinTheFactsOfLaterReports) {
    CrashReports::install(false);
    // Without a lister the list is empty but present, which differs from an optional without a
    // value.
    EXPECT_EQ(CrashReports::facts().displays, std::optional<std::vector<std::string>>(std::vector<std::string> {}));
    SystemReport::displayLister = [] { return std::vector<std::string> {"2880x1800 at 200% (main)", "1920x1080 at 100%"}; };
    // Calls the lister set above and stores its answer. The report below is built without facts of
    // its own and so takes the stored ones.
    CrashReports::noteDisplays();
    const auto report = nlohmann::json::parse(
        CrashReports::build(std::nullopt, "the main thread (the app closed)", "2.0", 1709647629));
    EXPECT_EQ(report["displays"], nlohmann::json({"2880x1800 at 200% (main)", "1920x1080 at 100%"}));
    // The installed state and the lister are static, so both are undone here to keep the invented
    // screens out of later tests.
    CrashReports::uninstall();
    SystemReport::displayLister = nullptr;
}
