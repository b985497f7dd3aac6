// The update download and the local server it is tested against: every road
// a download can end by, on a real socket.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/Transfer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;

namespace {

// Gives 64 lowercase hex characters, high half of each byte first, the form in which download() is
// handed the expected digest.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Produces varied bytes that are the same in each run, since the seed is fixed and unsigned
// arithmetic wraps at 32 bits by definition. The top byte is taken because the low bits of such a
// generator repeat after short periods. A short result is the beginning of a longer one.
std::string installerBytes(size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A folder that doesn't exist gives an empty list, so the failure tests can check for leftovers
// even when no folder was ever made. Sorting makes whole lists comparable.
std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The raw answer of the server to bytes sent on a fresh connection.
std::string exchange(std::uint16_t port, const std::string& request) {
    // Uses a bare socket so that a test can send heads an HTTP client would never produce, such as
    // one without a target.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return {};
    }
    // send may take only part of the bytes, so the loop goes on from where it stopped.
    // MSG_NOSIGNAL turns a connection closed by the server into an error return instead of a
    // SIGPIPE that would end the test program.
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // Reads until the server closes the connection, which it does after each answer. An empty
    // result means that nothing was answered, or that the connection was never made.
    std::string answer;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return answer;
}

// Points the downloads at a folder inside a temporary root and starts the local server. The
// configuration and test values are static, so TearDown resets them for the next test.
class UpdateDownload : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vintor-transfer-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        // The final true is test mode, which lets plain http to the loopback pass the address
        // check. Without it no download from the local server would start.
        ReleaseApp::configure("Vintorcraft Picture", "1.60", "com.vintorcraft.picture", "https://example.invalid/feed.json",
                              (root / "data").string(), true);
        // The folder is named here but not made; download() makes it when needed.
        ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", (root / "Updates").string());
        server = TestServer::start();
        ASSERT_TRUE(server);
    }
    void TearDown() override {
        if (server) server->stop();
        ReleaseApp::clearTests();
        ReleaseApp::configure("Vintorcraft Picture", "1.60", "com.vintorcraft.picture", "", (root / "data").string(),
                              false);
        // With an error_code a failed removal is ignored instead of throwing out of TearDown.
        std::error_code error;
        fs::remove_all(root, error);
    }

    // Serves body at path and downloads it as an installer of that size and digest.
    Updates::DownloadResult fetch(const std::string& path, std::int64_t size, const std::string& sha256,
                                  Transfer::Progress progress = nullptr,
                                  std::shared_ptr<Transfer>* running = nullptr) {
        // Turns the callback into a plain return value. The callback refers to this local promise,
        // which is fine because the function waits for the result before it returns. A download
        // refused at once calls back before download() returns, and then the wait ends
        // immediately.
        std::promise<Updates::DownloadResult> result;
        auto transfer = Updates::download({server->url(path), "1.61", size, sha256}, std::move(progress),
                                          [&](const Updates::DownloadResult& r) { result.set_value(r); });
        if (running) *running = transfer;
        return result.get_future().get();
    }

    // A success is turned into text too, so a test that expects an error sentence fails with the
    // saved path in its message instead of an exception from std::get.
    static std::string messageOf(const Updates::DownloadResult& result) {
        const auto* error = std::get_if<UpdateError>(&result);
        return error ? error->message : "success: " + std::get<std::string>(result);
    }

    fs::path root;
    std::shared_ptr<TestServer> server;
};

TEST_F(UpdateDownload, AGoodInstallerIsKeptWholeUnderItsNameWithNoPartLeft) {
    const std::string body = installerBytes(300'000);
    server->set("files/Setup.TAR.XZ", body);
    std::int64_t lastCount = 0;
    // Progress reports the running total and not the size of each piece, so the last call must
    // equal the size of the whole body.
    const auto result = fetch("files/Setup.TAR.XZ", static_cast<std::int64_t>(body.size()), sha256Hex(body),
                              [&](std::int64_t got) { lastCount = got; });
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << messageOf(result);
    EXPECT_EQ(std::get<std::string>(result), (root / "Updates" / "Setup.TAR.XZ").string());
    std::ifstream in(std::get<std::string>(result), std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, body);
    EXPECT_EQ(lastCount, static_cast<std::int64_t>(body.size()));
    EXPECT_EQ(folderNames(root / "Updates"), std::vector<std::string>{"Setup.TAR.XZ"});
}

TEST_F(UpdateDownload, AStalePartialFileAndAnOldDestinationAreReplaced) {
    const std::string body = installerBytes(5'000);
    fs::create_directories(root / "Updates");
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the download starts.
    std::ofstream(root / "Updates" / "a.zip.part") << "left from before";
    std::ofstream(root / "Updates" / "a.zip") << "an older download";
    server->set("a.zip", body);
    const auto result = fetch("a.zip", 5'000, sha256Hex(body));
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << messageOf(result);
    // Exactly 5,000 bytes show that the stale partial file was started over and not continued.
    EXPECT_EQ(fs::file_size(root / "Updates" / "a.zip"), 5'000u);
    EXPECT_EQ(folderNames(root / "Updates"), std::vector<std::string>{"a.zip"});
}

// Each way a download goes wrong ends with its sentence and leaves nothing behind.
TEST_F(UpdateDownload, EveryFailureGivesItsSentenceAndLeavesNoFile) {
    const std::string body = installerBytes(40'000);
    const std::int64_t size = 40'000;
    const std::string good = sha256Hex(body);
    std::string flipped = body;
    // Flips one bit and keeps the size, so nothing but the checksum can tell this body from the
    // good one.
    flipped[20'000] = static_cast<char>(flipped[20'000] ^ 1);
    const std::string bigger = "The download was bigger than it should be, so it wasn't used.";
    struct Case {
        const char* name;
        std::string served;
        TestServer::Answer how;
        std::string expected;
    };
    // Without an announced length the receiver has to count the bytes itself to notice that there
    // is one too many or one too few.
    TestServer::Answer noLength;
    noLength.announceLength = false;
    TestServer::Answer announcedOver;  // the head alone must refuse it: the body itself is whole
    announcedOver.lengthDelta = 1;
    // The head announces the full 40,000 bytes and the connection ends after 10,000. That is
    // reported as a lost connection, not as a download cut short.
    TestServer::Answer dropped;
    dropped.stopAfter = 10'000;
    // A redirect to a refused address isn't followed, so the transfer ends on the redirect itself
    // and the sentence names 302.
    TestServer::Answer refusedRedirect;
    refusedRedirect.status = 302;
    refusedRedirect.location = "http://example.com/elsewhere.zip";
    TestServer::Answer toFtp = refusedRedirect;
    toFtp.location = "ftp://127.0.0.1/x.zip";
    // The expected size and digest are the same in all rounds; what changes is the body served and
    // the way it is sent.
    const std::vector<Case> cases = {
        {"no length, a byte over", body + "x", noLength, bigger},
        {"announced a byte over", body + "x", {}, bigger},
        {"announced a byte over, sent whole", body, announcedOver, bigger},
        {"a byte short", body.substr(0, body.size() - 1), {}, "The download was cut short. Try again later."},
        {"no length, a byte short", body.substr(0, body.size() - 1), noLength,
         "The download was cut short. Try again later."},
        {"a flipped byte", flipped, {},
         "The download was damaged or changed on the way (its checksum doesn't match), so it wasn't installed."},
        {"dropped after 200", body, dropped,
         "The download stopped: Vintorcraft's website couldn't be reached. Try again later."},
        {"302 to plain http elsewhere", body, refusedRedirect,
         "The update couldn't be downloaded (the website answered 302). Try again later."},
        {"302 to ftp", body, toFtp, "The update couldn't be downloaded (the website answered 302). Try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is used again with a new body and a new manner of answering, so each round
        // also shows that the one before left nothing in its way.
        server->set("u.zip", c.served);
        server->answer("u.zip", c.how);
        EXPECT_EQ(messageOf(fetch("u.zip", size, good)), c.expected);
        EXPECT_TRUE(folderNames(root / "Updates").empty());
    }
    // Setting no body takes the file off the server, which then answers 404.
    server->set("u.zip", std::nullopt);
    EXPECT_EQ(messageOf(fetch("u.zip", size, good)),
              "The update couldn't be downloaded (the website answered 404). Try again later.");
    EXPECT_TRUE(folderNames(root / "Updates").empty());
}

TEST_F(UpdateDownload, ABodyWithoutLengthOfExactlyTheSizeIsAccepted) {
    const std::string body = installerBytes(70'000);
    server->set("n.zip", body);
    // With no length in the head, the count at the end of the body is what decides, and here it
    // matches to the byte.
    TestServer::Answer noLength;
    noLength.announceLength = false;
    server->answer("n.zip", noLength);
    const auto result = fetch("n.zip", 70'000, sha256Hex(body));
    EXPECT_TRUE(std::holds_alternative<std::string>(result)) << messageOf(result);
}

TEST_F(UpdateDownload, FiveRedirectsAreFollowedAndASixthIsNot) {
    const std::string body = installerBytes(1'000);
    server->set("final.zip", body);
    // r1 -> r2 -> ... -> r6 -> final.zip, the first given relative, the rest absolute.
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "r" + std::to_string(i) + ".zip";
        TestServer::Answer how;
        // Odd steps answer 302 and even ones 301, so the status in an error sentence hints at how
        // far the chain was followed.
        how.status = i % 2 ? 302 : 301;
        // The last step gives a bare path, which has to be resolved against the server's address;
        // the five before it give full addresses.
        how.location = i == 6 ? "/final.zip" : server->url("r" + std::to_string(i + 1) + ".zip");
        server->set(name, "moved");
        server->answer(name, how);
    }
    auto r2 = fetch("r2.zip", 1'000, sha256Hex(body));  // five hops
    ASSERT_TRUE(std::holds_alternative<std::string>(r2)) << messageOf(r2);
    // The file is named after the address that was asked for, not after final.zip, where the
    // redirects ended.
    EXPECT_EQ(std::get<std::string>(r2), (root / "Updates" / "r2.zip").string());
    // From r1 there are six redirects. Five lead to r6, whose own redirect would be the sixth, so
    // the transfer ends there with the 301 of an even step.
    EXPECT_EQ(messageOf(fetch("r1.zip", 1'000, sha256Hex(body))),
              "The update couldn't be downloaded (the website answered 301). Try again later.");
    EXPECT_EQ(folderNames(root / "Updates"), std::vector<std::string>{"r2.zip"});
}

TEST_F(UpdateDownload, CancelDuringTheBodyEndsWithCancelledAndNoPartialFile) {
    const std::string body = installerBytes(200'000);
    server->set("slow.zip", body);
    TestServer::Answer stalls;
    stalls.stopAfter = 50'000;
    stalls.holdOpen = true;  // the rest never comes: only the cancel can end this
    server->answer("slow.zip", stalls);
    std::promise<Updates::DownloadResult> result;
    // The test thread waits on this until the first bytes have been counted, so the cancel is sure
    // to fall within the body.
    std::promise<void> started;
    bool told = false;
    auto transfer = Updates::download(
        {server->url("slow.zip"), "1.61", 200'000, sha256Hex(body)},
        [&](std::int64_t) {
            // Progress is called again as more data comes in, and setting a promise twice throws,
            // so the flag lets only the first call through.
            if (!told) started.set_value();
            told = true;
        },
        [&](const Updates::DownloadResult& r) { result.set_value(r); });
    ASSERT_TRUE(transfer);
    started.get_future().wait();
    // While it runs, the download lives under its name plus .part; the final name appears only
    // after success.
    EXPECT_EQ(folderNames(root / "Updates"), std::vector<std::string>{"slow.zip.part"});
    transfer->cancel();
    // Waiting for the result comes before the last checks: the partial file is gone by the time
    // the callback runs, and after it the locals captured by reference are no longer needed.
    EXPECT_EQ(messageOf(result.get_future().get()), "Cancelled.");
    EXPECT_TRUE(transfer->cancelled());
    EXPECT_TRUE(folderNames(root / "Updates").empty());
}

// The refusal calls back before download() returns and gives no transfer, so a plain bool is
// enough and there is nothing to wait for. The 64 letters merely have the shape of a digest.
TEST_F(UpdateDownload, ARefusedAddressNeverStarts) {
    bool called = false;
    auto transfer = Updates::download({"http://example.com/u.zip", "1.61", 10, std::string(64, 'a')}, nullptr,
                                      [&](const Updates::DownloadResult& r) {
                                          called = true;
                                          EXPECT_EQ(messageOf(r), "The update address isn't a secure one.");
                                      });
    EXPECT_FALSE(transfer);
    EXPECT_TRUE(called);
}

TEST_F(UpdateDownload, APartialFileThatCannotBeMadeSaysWhere) {
    // The inner folder keeps it from being empty, so a plain remove couldn't clear it away as it
    // would a stale file.
    fs::create_directories(root / "Updates" / "u.zip.part" / "inside");  // a folder in its place
    bool called = false;
    auto transfer = Updates::download({server->url("u.zip"), "1.61", 10, std::string(64, 'a')}, nullptr,
                                      [&](const Updates::DownloadResult& r) {
                                          called = true;
                                          EXPECT_EQ(messageOf(r), "The update couldn't be saved in " +
                                                                      (root / "Updates").string() + ".");
                                      });
    // As with a refused address, the failure comes before any transfer exists: the callback has
    // already run and the pointer is null.
    EXPECT_FALSE(transfer);
    EXPECT_TRUE(called);
}

TEST_F(UpdateDownload, AnInMemoryTransferKeepsTheBodyAndItsDigestAndIsBounded) {
    server->set("feed.json", "abc");
    std::promise<void> finished;
    // The 3 is the most bytes the body may have. "abc" fits exactly, and the "abcd" served below
    // is one over. With no file given, the body is kept in memory and read through data().
    auto transfer = Transfer::start(server->url("feed.json"), 20, 30, 3, -1, nullptr, [&](Transfer&) { finished.set_value(); });
    finished.get_future().wait();
    EXPECT_EQ(transfer->status(), 200);
    EXPECT_EQ(transfer->data(), "abc");
    EXPECT_FALSE(transfer->error());
    // The published SHA-256 of "abc", so the digest made during the transfer is checked against a
    // value from outside this code.
    EXPECT_EQ(transfer->hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    server->set("feed.json", "abcd");
    std::promise<void> again;
    auto over = Transfer::start(server->url("feed.json"), 20, 30, 3, -1, nullptr, [&](Transfer&) { again.set_value(); });
    again.get_future().wait();
    EXPECT_TRUE(over->tooBig());
    // Going over the limit drops the bytes already received, so a caller can't take a cut body for
    // a whole one.
    EXPECT_TRUE(over->data().empty());
}

TEST_F(UpdateDownload, TheUserAgentNamesTheProductVersionAndSystem) {
    // Version 1.60 comes from configure() and is kept as text, so its last zero stays; the space
    // in the product name is dropped.
    EXPECT_EQ(Transfer::userAgent(), "VintorcraftPicture/1.60 (Linux)");
}

TEST_F(UpdateDownload, OnlySecureAddressesAndLoopbackInTestModeAreAllowed) {
    const std::vector<std::pair<std::string, bool>> inTestMode = {
        {"https://vintorcraft.example/x.tar.xz", true}, {"HTTPS://Vintorcraft.example/", true},
        {"http://127.0.0.1:8080/x", true},             {"http://localhost/x", true},
        {"http://[::1]:9/x", true},                    {"http://example.com/x", false},
        {"http://127.0.0.2/x", false},                 {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},                 {"https://", false},
        {"not an address", false},                     {"", false},
    };
    for (const auto& [address, allowed] : inTestMode) EXPECT_EQ(Updates::allowedURL(address), allowed) << address;
    // Outside test mode the loopback exception ends and https alone passes.
    ReleaseApp::configure("Vintorcraft Picture", "1.60", "com.vintorcraft.picture", "", (root / "data").string(), false);
    EXPECT_FALSE(Updates::allowedURL("http://127.0.0.1:8080/x"));
    EXPECT_TRUE(Updates::allowedURL("https://vintorcraft.example/x"));
}

TEST_F(UpdateDownload, FileNamesSizesAndTheDownloadFolder) {
    // The name is the last part of the path, without the query and with its case kept. Otherwise
    // it is built from product and version: when that part is empty, starts with a dot, has
    // another ending such as .pkg, or holds an encoded slash that would point into a subfolder.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"https://h/a/Setup.TAR.XZ", "Setup.TAR.XZ"},
        {"https://h/a/b.zip?x=1", "b.zip"},
        {"https://h/a/", "Vintorcraft Picture 1.61.tar.xz"},
        {"https://h/.x.tar.xz", "Vintorcraft Picture 1.61.tar.xz"},
        {"https://h/update.pkg", "Vintorcraft Picture 1.61.tar.xz"},
        {"https://h/a%2Fb.zip", "Vintorcraft Picture 1.61.tar.xz"},
    };
    for (const auto& [url, name] : names) EXPECT_EQ(Updates::installerName(url, "1.61"), name) << url;

    // Sizes are counted in units of 1,048,576 bytes: 10,000,000 / 1,048,576 = 9.54, shown as 9.5.
    // Below ten one decimal is shown, and from ten on none.
    const std::vector<std::pair<std::int64_t, std::string>> sizes = {
        {5'242'880, "5.0 MB"}, {10'000'000, "9.5 MB"}, {10'485'760, "10 MB"}, {157'286'400, "150 MB"}};
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(Updates::mb(bytes), text);

    EXPECT_EQ(Updates::downloadFolder(), (root / "Updates").string());
    // Takes the test value away, so that the checks below reach the normal choice of folder.
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", std::nullopt);
    ::setenv("XDG_CACHE_HOME", "/somewhere/cache", 1);
    ReleaseApp::configure("Vintorcraft Picture", "1.60", "com.vintorcraft.picture", "", (root / "data").string(), false);
    ::setenv("VINTOR_TEST_DOWNLOADS", "/not/used", 1);
    // The variable for tests is set in the environment but test mode is off, so the cache folder
    // wins, with the product name and Updates added. The environment belongs to the whole process,
    // so both variables are removed afterwards.
    EXPECT_EQ(Updates::downloadFolder(), "/somewhere/cache/Vintorcraft Picture/Updates");
    ::unsetenv("VINTOR_TEST_DOWNLOADS");
    ::unsetenv("XDG_CACHE_HOME");
}

// The server's reading of request heads.
TEST(TestServerHead, PathsHeadersAndBodyLengths) {
    // Leading slashes and the query go, and the case stays. Percent codes are decoded before the
    // query is cut, so in /a%3Fb the decoded question mark ends the path at "a". A broken code
    // such as %zz or %4 stays as written.
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"//Feed.json?x=1", "Feed.json"}, {"/a%20b.json", "a b.json"}, {"/a%3Fb", "a"}, {"/a%zz", "a%zz"},
        {"/%4", "%4"}, {"/", ""}};
    for (const auto& [target, path] : paths) EXPECT_EQ(TestServer::requestPath(target), path) << target;

    // The header's name matches in any case, and spaces and tabs around the value are ignored.
    // Negative, empty and unreadable values count as 0. 10,000,000 is held down to the limit of
    // 8,388,608, while a number too long to be read at all gives 0 and not the limit. Colons
    // before the name are skipped.
    const std::vector<std::pair<std::string, std::int64_t>> lengths = {
        {"content-LENGTH:  12 \t", 12}, {"Content-Length: +7", 7}, {"Content-Length: 0", 0},
        {"Content-Length: -5", 0},      {"Content-Length: abc", 0}, {"Content-Length:", 0},
        {"Content-Length: 10000000", 8'388'608}, {"Content-Length: 99999999999999999999999", 0},
        {"::Content-Length: 3", 3},      {"X-Other: 5", 0}};
    for (const auto& [line, length] : lengths) {
        const auto head = TestServer::parseHead("POST /x HTTP/1.1\r\n" + line + "\r\n\r\n");
        ASSERT_TRUE(head);
        EXPECT_EQ(TestServer::bodyLength(*head), length) << line;
    }
    // Several spaces between the parts count as one and words after the version are ignored. A
    // header is split at its first colon, so the value keeps the others.
    const auto head = TestServer::parseHead("GET  /p  HTTP/1.1 extra\r\nHost: a:b:c\r\n\r\n");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->target, "/p");
    EXPECT_EQ(head->header("host"), std::optional<std::string>("a:b:c"));
    // Without a target there is no request to answer, so no head is returned.
    EXPECT_FALSE(TestServer::parseHead("GET\r\n\r\n"));
    EXPECT_FALSE(TestServer::parseHead(""));
    // Only the first 64 KiB of an endless head are read.
    const auto endless = TestServer::parseHead("GET /x HTTP/1.1\r\nX: " + std::string(100'000, 'a'));
    ASSERT_TRUE(endless);
    // The request line takes 15 bytes and its line end 2, which makes 17. The rest of the bytes
    // that are read belong to the single header line, cut off at the limit.
    EXPECT_EQ(endless->lines.at(0).size(), TestServer::maxHeadBytes - 17);
}

TEST(TestServerHead, PostsAreRecordedAndAnsweredAndOtherMethodsAskForFiles) {
    auto server = TestServer::start();
    ASSERT_TRUE(server);
    // A leading slash isn't doubled and the space is encoded, the reverse of what requestPath()
    // does.
    EXPECT_EQ(server->url("/a b.json"), "http://127.0.0.1:" + std::to_string(server->port()) + "/a%20b.json");
    server->set("feed.json", "{}");
    const std::string posted = exchange(server->port(), "POST /api/crash-report?x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello");
    // Without a handler a post gets this fixed answer. The comparison covers the whole reply, and
    // 11 is the length of {"ok":true}.
    EXPECT_EQ(posted, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: "
                      "close\r\n\r\n{\"ok\":true}");
    server->setOnPost([](const std::string&) { return std::pair<int, std::string>(500, "{\"ok\":false}"); });
    // A post without a length has an empty body, so the server answers right after the head
    // instead of waiting for more bytes.
    EXPECT_TRUE(exchange(server->port(), "POST /b HTTP/1.1\r\nContent-Type:  text/json \r\n\r\n")
                    .starts_with("HTTP/1.1 500 Error\r\nContent-Type: application/json\r\nContent-Length: 12\r\n"));
    // Methods are matched by exact case, so "post" is taken as a request for a file. The file
    // name, in contrast, is found whatever its case.
    EXPECT_TRUE(exchange(server->port(), "post /FEED.json HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(exchange(server->port(), "GET /missing HTTP/1.1\r\n\r\n").ends_with("\r\n\r\nNot found"));
    // A head that can't be read gets no answer at all; the connection is simply closed.
    EXPECT_EQ(exchange(server->port(), "GET\r\n\r\n"), "");
    const auto posts = server->posts();
    // Two posts and not three: the lowercase one was answered as a file request and left no
    // record.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].path, "api/crash-report");
    EXPECT_EQ(posts[0].body, "hello");
    EXPECT_EQ(posts[0].contentType, "");
    EXPECT_EQ(posts[1].contentType, "text/json");
    // This test uses no fixture, so it has to stop its server itself.
    server->stop();
}

} // namespace
