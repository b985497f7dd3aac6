// Version numbers, the update feed's reader and its fetch against the local
// test server, and the daily check's decision.

#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/UpdateFeed.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vintor;
namespace fs = std::filesystem;
using nlohmann::json;

namespace updatefeedtests {

// Version numbers

TEST(ReleaseVersion, VersionsReadAsTheirFirstNumbersAndAnythingElseAsZero) {
    using Pair = std::pair<std::int64_t, std::int64_t>;
    // One text with what ReleaseApp::ver and ReleaseApp::third must read from it; nullopt stands
    // for having no version at all.
    struct Case {
        std::optional<std::string> text;
        Pair ver;
        std::int64_t third;
    };
    // Each part between dots is read alone and keeps its place. A part that isn't wholly a number
    // counts as 0 without spoiling the others, so "v1.2" gives {0, 2} and "1..3" gives {1, 0} with
    // 3 as the third. Spaces and tabs are trimmed at the ends of the whole text only, which is why
    // "1. 2" loses its second number. A number beyond 64 bits becomes 0 and isn't clamped to the
    // limit.
    const std::vector<Case> cases = {
        {std::nullopt, {0, 0}, 0},
        {"", {0, 0}, 0},
        {"   ", {0, 0}, 0},
        {"2.00", {2, 0}, 0},
        {" 1.2 ", {1, 2}, 0},
        {"\t1.2.7\t", {1, 2}, 7},
        {"1.2\n", {1, 0}, 0},  // a line feed is not trimmed
        {"v1.2", {0, 2}, 0},
        {"1..3", {1, 0}, 3},
        {"1.2.3.4", {1, 2}, 3},
        {"+3.-4.+5", {3, -4}, 5},
        {"+.5", {0, 5}, 0},
        {"1.2x", {1, 0}, 0},
        {"1. 2", {1, 0}, 0},
        {"9223372036854775807.1", {9'223'372'036'854'775'807, 1}, 0},
        {"-9223372036854775808.1", {std::numeric_limits<std::int64_t>::min(), 1}, 0},
        {"9223372036854775808.1", {0, 1}, 0},
        {"99999999999999999999999.1", {0, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(ReleaseApp::ver(c.text), c.ver);
        EXPECT_EQ(ReleaseApp::third(c.text), c.third);
    }
}

TEST(ReleaseVersion, ComparingGoesByTheFirstThreeNumbers) {
    struct Case {
        std::optional<std::string> a, b;
        int result;
    };
    const std::vector<Case> cases = {
        {"1.100", "1.99", 1},   {"1.99", "2.00", -1},     {"2.00", "2.0", 0},  {"2.00", "2", 0},
        {"1.05", "1.5", 0},     {"1.2.3.4", "1.2.3.9", 0}, {"1.2.3", "1.2.4", -1}, {"1.60.0", "1.60", 0},
        {std::nullopt, "0", 0}, {std::nullopt, "0.0.1", -1}, {"1.60", std::nullopt, 1}, {"-1", "0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.value_or("(none)") + " vs " + c.b.value_or("(none)"));
        EXPECT_EQ(ReleaseApp::compare(c.a, c.b), c.result);
        // The swapped call must give the opposite sign, so each row covers both orders and an
        // equal pair must stay 0 either way.
        EXPECT_EQ(ReleaseApp::compare(c.b, c.a), -c.result);
    }
}

// The feed

const std::string productName = "Vintorcraft Picture";
// The feed address that configure() uses unless a test names another. It is https, which a fetch
// needs outside test mode.
const std::string configuredFeed = "https://vintorcraft.com/updates/vintorcraft-picture-linux.json";
// base64 of 64 zero bytes: a signature in form, checked for truth only before unpacking.
const std::string signatureInForm = std::string(86, 'A') + "==";
const std::string digest(64, 'a');

// Builds a feed that passes the whole of Updates::parse. Callers get their own copy and damage one
// thing in it, so a failure can be put down to that change. Its version 1.60 lies just above the
// 1.59 that the fixture configures.
json goodFeed() {
    return {{"app", productName},
            {"version", "1.60"},
            {"released", "2026-11-26"},
            {"installer",
             {{"url", "https://vintorcraft.com/downloads/vintorcraft-picture-1.60.tar.xz"},
              {"sha256", digest},
              {"size", 12'345'678},
              {"signature", signatureInForm}}},
            {"notes", {"Faster brushes.", "A new filter."}}};
}

// Wraps a check's short label in the full sentence the user sees, so the tables below can list
// labels alone.
std::string labelled(const std::string& label) {
    return "The update information is not in the expected form (" + label + ").";
}

// The message parse throws, or "accepted".
std::string parseMessage(const std::string& body) {
    try {
        Updates::parse(body);
    } catch (const UpdateError& error) {
        return error.message;
    }
    return "accepted";
}

// n user-perceived characters, each an "e" with a combining acute accent.
std::string accented(std::size_t n) {
    std::string text;
    // Each round adds three bytes, one for the "e" and two for the accent in UTF-8. A limit
    // counted in bytes would therefore give other results than one counted in characters.
    for (std::size_t i = 0; i < n; ++i) text += "e\xCC\x81";
    return text;
}

// Gives each test its own folder and a known configuration. ReleaseApp and ReleaseSettings are
// reached through static calls, so what a test sets there would outlast it; TearDown puts it back.
class UpdateFeed : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/vintor-update-feed-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        configure(false);
    }
    // The server stops first, while its settings and folder still exist, and the folder goes last.
    // This also runs when SetUp fails early; dir is then empty and there is nothing to remove.
    void TearDown() override {
        if (server) server->stop();
        ReleaseSettings::testEnd();
        ReleaseApp::clearTests();
        ReleaseApp::configure("", "", "", "", "/tmp", false);
        // With an error code remove_all reports a failure here instead of throwing, so leftover
        // files can't fail a test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Replaces the whole configuration while keeping the product and the folder. The default
    // version 1.59 makes the good feed's 1.60 an update.
    void configure(bool testMode, const std::string& feed = configuredFeed, const std::string& version = "1.59") {
        ReleaseApp::configure(productName, version, "com.vintorcraft.picture", feed, (dir / "data").string(),
                              testMode);
    }
    // A server in test mode whose feed address is the test feed.
    void serve() {
        // Test mode has to be on, since the server's plain http loopback address is refused as a
        // feed address without it.
        configure(true);
        server = TestServer::start();
        ASSERT_TRUE(server);
        ReleaseApp::setTest("VINTOR_TEST_FEED", server->url("updates/feed.json"));
    }
    // Folds both outcomes of a fetch into one string for comparing. The "entry " prefix keeps a
    // success apart from an error sentence, so 1.60 shows as "entry 1.60".
    static std::string messageOf(const Updates::FetchResult& result) {
        const auto* error = std::get_if<UpdateError>(&result);
        return error ? error->message : "entry " + std::get<UpdateInfo>(result).version;
    }
    // Turns the callback of Updates::fetch into a plain return value by waiting on a promise. It
    // works whether the callback runs during fetch or later. The callback must come exactly once:
    // a second set_value would throw, and without a first one get() would wait for ever.
    Updates::FetchResult fetched(bool cancelAtOnce = false) {
        std::promise<Updates::FetchResult> result;
        auto transfer = Updates::fetch([&](const Updates::FetchResult& r) { result.set_value(r); });
        // fetch gives null when it refuses the address, so there may be nothing to cancel.
        if (cancelAtOnce && transfer) transfer->cancel();
        return result.get_future().get();
    }

    fs::path dir;
    // Stays null unless the test calls serve().
    std::shared_ptr<TestServer> server;
};

TEST_F(UpdateFeed, AGoodFeedIsReadWhole) {
    json feed = goodFeed();
    // Three departures from the plain feed that must still pass: a digest in capitals, a size with
    // a fraction and a key the reader doesn't know.
    feed["installer"]["sha256"] = std::string(64, 'F');
    feed["installer"]["size"] = 12.9;
    feed["unknownKey"] = {1, 2, 3};
    const UpdateInfo info = Updates::parse(feed.dump());
    EXPECT_EQ(info.app, productName);
    EXPECT_EQ(info.version, "1.60");
    EXPECT_EQ(info.released, "2026-11-26");
    // The feed names no system minimum, so both fields must fall back to their defaults.
    EXPECT_EQ(info.minGlibc, defaultMinGlibc);
    EXPECT_EQ(info.minSystemName, defaultMinSystemName);
    EXPECT_EQ(info.url, "https://vintorcraft.com/downloads/vintorcraft-picture-1.60.tar.xz");
    EXPECT_EQ(info.sha256, std::string(64, 'f')) << "kept in lower case, as the download writes its digest";
    EXPECT_EQ(info.size, 12) << "a fraction is cut off";
    EXPECT_EQ(info.signature, signatureInForm);
    EXPECT_EQ(info.notes, (std::vector<std::string>{"Faster brushes.", "A new filter."}));
    EXPECT_EQ(info.expected().signature, signatureInForm);
    EXPECT_EQ(info.installer().sha256, info.sha256);
}

// Each damaged feed fails with its label, in the order the checks run.
TEST_F(UpdateFeed, EachCheckFailsWithItsLabel) {
    // The change is applied to a fresh good feed, and expected names the one check that must stop
    // it.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::string expected;  // a label, or "accepted"
    };
    const std::string accepted = "accepted";
    // Limits are tried on both sides. The address prefix is 24 characters, so 1976 more make 2000,
    // which passes, and 1977 make 2001. For base64, 84 characters decode to 63 bytes and 88 to 66,
    // while 64 are needed. Versions 0.0.9 and new.one both have 0 for their first two numbers. The
    // ones with slashes or a line feed begin with 1, so they fail for their characters and not
    // their value.
    const std::vector<Case> cases = {
        {"app in capitals", [](json& f) { f["app"] = "VINTORCRAFT PICTURE"; }, accepted},
        {"another product", [](json& f) { f["app"] = "Vintorcraft Paint"; }, "another app's"},
        {"200 characters of another name", [](json& f) { f["app"] = std::string(200, 'x'); }, "another app's"},
        {"app of 201 characters", [](json& f) { f["app"] = std::string(201, 'x'); }, "app"},
        {"app empty", [](json& f) { f["app"] = ""; }, "app"},
        {"app a number", [](json& f) { f["app"] = 7; }, "app"},
        {"app missing", [](json& f) { f.erase("app"); }, "app"},
        {"bad app before a bad digest", [](json& f) { f.erase("app"); f["installer"]["sha256"] = "x"; }, "app"},
        {"version 0.0.9", [](json& f) { f["version"] = "0.0.9"; }, "version"},
        {"version without numbers", [](json& f) { f["version"] = "new.one"; }, "version"},
        {"version empty", [](json& f) { f["version"] = ""; }, "version"},
        {"version a number", [](json& f) { f["version"] = 1.6; }, "version"},
        {"version leading out of the download folder", [](json& f) { f["version"] = "1.60/../../x"; }, "version"},
        {"version with a line feed", [](json& f) { f["version"] = "1.60\nsize 1"; }, "version"},
        {"version with spaces and letters", [](json& f) { f["version"] = "1.60 beta"; }, accepted},
        {"version of 20 characters", [](json& f) { f["version"] = "1.222222222222222222"; }, accepted},
        {"version of 21 characters, before the name",
         [](json& f) {
             // Both fields are wrong here, and the label shows which check runs first: the
             // version's form is judged before the name is compared with this product's.
             f["version"] = "1.2222222222222222222";
             f["app"] = "Vintorcraft Paint";
         },
         "version"},
        {"installer missing", [](json& f) { f.erase("installer"); }, "installer"},
        {"installer an array", [](json& f) { f["installer"] = json::array(); }, "installer"},
        {"url plain http", [](json& f) { f["installer"]["url"] = "http://vintorcraft.com/a.tar.xz"; }, "installer url"},
        {"url on the loopback, outside test mode",
         [](json& f) { f["installer"]["url"] = "http://127.0.0.1:8080/a.tar.xz"; }, "installer url"},
        {"url empty", [](json& f) { f["installer"]["url"] = ""; }, "installer url"},
        {"url of 2001 characters",
         [](json& f) { f["installer"]["url"] = "https://vintorcraft.com/" + std::string(1977, 'a'); },
         "installer url"},
        {"url of 2000 characters",
         [](json& f) { f["installer"]["url"] = "https://vintorcraft.com/" + std::string(1976, 'a'); }, accepted},
        {"sha256 in upper case", [](json& f) { f["installer"]["sha256"] = std::string(64, 'A'); }, accepted},
        {"sha256 of 63 digits", [](json& f) { f["installer"]["sha256"] = std::string(63, 'a'); }, "sha256"},
        {"sha256 of 65 digits", [](json& f) { f["installer"]["sha256"] = std::string(65, 'a'); }, "sha256"},
        {"sha256 with a g", [](json& f) { f["installer"]["sha256"] = std::string(63, 'a') + "g"; }, "sha256"},
        {"sha256 missing", [](json& f) { f["installer"].erase("sha256"); }, "sha256"},
        {"size 0", [](json& f) { f["installer"]["size"] = 0; }, "size"},
        {"size below 1", [](json& f) { f["installer"]["size"] = 0.99; }, "size"},
        {"size negative", [](json& f) { f["installer"]["size"] = -5; }, "size"},
        {"size 4294967296", [](json& f) { f["installer"]["size"] = 4'294'967'296LL; }, accepted},
        {"size 4294967297", [](json& f) { f["installer"]["size"] = 4'294'967'297LL; }, "size"},
        {"size huge", [](json& f) { f["installer"]["size"] = 1e300; }, "size"},
        {"size as text", [](json& f) { f["installer"]["size"] = "123"; }, "size"},
        {"size true", [](json& f) { f["installer"]["size"] = true; }, "size"},
        {"size missing", [](json& f) { f["installer"].erase("size"); }, "size"},
        {"signature missing", [](json& f) { f["installer"].erase("signature"); }, "signature"},
        {"signature of 63 bytes", [](json& f) { f["installer"]["signature"] = std::string(84, 'A'); }, "signature"},
        {"signature of 66 bytes", [](json& f) { f["installer"]["signature"] = std::string(88, 'A'); }, "signature"},
        {"signature not base64",
         [](json& f) { f["installer"]["signature"] = std::string(85, 'A') + "!=="; }, "signature"},
        {"signature with a line break",
         [](json& f) { f["installer"]["signature"] = std::string(43, 'A') + "\n" + std::string(43, 'A') + "=="; },
         "signature"},
        {"signature a number", [](json& f) { f["installer"]["signature"] = 64; }, "signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json feed = goodFeed();
        c.change(feed);
        // The change is made on the JSON value and then written out as text, because parse takes
        // the body as it would arrive.
        EXPECT_EQ(parseMessage(feed.dump()), c.expected == accepted ? accepted : labelled(c.expected));
    }
}

TEST_F(UpdateFeed, BodiesThatAreNoFeedObjectFailFirst) {
    EXPECT_EQ(parseMessage("<!DOCTYPE html><html><body>Not here</body></html>"), labelled("not JSON"));
    EXPECT_EQ(parseMessage(""), labelled("not JSON"));
    // One good object isn't enough: anything but white space after it spoils the body.
    EXPECT_EQ(parseMessage(goodFeed().dump() + ","), labelled("not JSON"));
    // Written by hand, because dump() would throw on bytes that aren't UTF-8.
    EXPECT_EQ(parseMessage("{\"app\": \"\xFF\"}"), labelled("not JSON")) << "bytes that are not UTF-8";
    // A good feed inside an array is valid JSON, so this must get past the first check and fail at
    // the second.
    EXPECT_EQ(parseMessage("[" + goodFeed().dump() + "]"), labelled("not an object"));
    EXPECT_EQ(parseMessage("\"Vintorcraft Picture\""), labelled("not an object"));
    // Brackets nested 100,000 deep and never closed. They must end in the ordinary error, where a
    // reader that calls itself for each level could run out of stack.
    EXPECT_EQ(parseMessage(std::string(100'000, '[')), labelled("not JSON"));
}

TEST_F(UpdateFeed, PlainHttpInstallersPassOnlyOnTheLoopbackInTestMode) {
    configure(true);
    for (const char* url : {"http://127.0.0.1:8080/a.tar.xz", "http://localhost/a.tar.xz", "http://[::1]/a.tar.xz"}) {
        json feed = goodFeed();
        feed["installer"]["url"] = url;
        EXPECT_EQ(parseMessage(feed.dump()), "accepted") << url;
    }
    json feed = goodFeed();
    // A private network address isn't the loopback, so test mode doesn't open plain http to it.
    feed["installer"]["url"] = "http://192.168.1.2/a.tar.xz";
    EXPECT_EQ(parseMessage(feed.dump()), labelled("installer url"));
}

TEST_F(UpdateFeed, TheSystemMinimumIsKeptOnlyWhenItReads) {
    struct Case {
        json minimum;  // null: left out
        std::string minGlibc;
    };
    // A minimum that doesn't read is replaced by the default and doesn't fail the feed, unlike a
    // bad version or installer. The number 2.4 counts as unreadable because it isn't text. The
    // first row ties "2.36" to the default, so a new default means changing these rows too.
    const std::vector<Case> cases = {
        {nullptr, "2.36"}, {"2.40", "2.40"}, {"3", "3"},       {"2.38.1", "2.38.1"}, {"2.x", "2.36"},
        {"2.", "2.36"},    {"0.9", "2.36"},  {"1.2.3.4", "2.36"}, {"", "2.36"},       {2.4, "2.36"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum.dump());
        json feed = goodFeed();
        if (!c.minimum.is_null()) feed["minGlibc"] = c.minimum;
        EXPECT_EQ(Updates::parse(feed.dump()).minGlibc, c.minGlibc);
    }
}

TEST_F(UpdateFeed, TheSystemNameIsKeptForOneTo99Characters) {
    struct Case {
        json name;
        std::string expected;
    };
    // The length is counted in characters as the user sees them. An accented name of 99 passes
    // with 297 bytes, while 100 plain letters are one too many. An unusable name gives the default
    // and no error.
    const std::vector<Case> cases = {
        {nullptr, defaultMinSystemName},
        {"Fedora 40 or later", "Fedora 40 or later"},
        {"", defaultMinSystemName},
        {std::string(99, 'n'), std::string(99, 'n')},
        {std::string(100, 'n'), defaultMinSystemName},
        {accented(99), accented(99)},  // 297 bytes, 99 characters
        {accented(100), defaultMinSystemName},
        {42, defaultMinSystemName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.dump());
        json feed = goodFeed();
        if (!c.name.is_null()) feed["minSystemName"] = c.name;
        EXPECT_EQ(Updates::parse(feed.dump()).minSystemName, c.expected);
    }
}

TEST_F(UpdateFeed, NotesAreTrimmedCutAndBoundedToTheFirst40Items) {
    // Puts the given value in place of the good feed's notes and returns what parse keeps of it.
    auto notesOf = [](const json& notes) {
        json feed = goodFeed();
        feed["notes"] = notes;
        return Updates::parse(feed.dump()).notes;
    };
    // Items run from "note 0" to "note 49", so the fortieth and last one kept is "note 39".
    json fifty = json::array();
    for (int i = 0; i < 50; ++i) fifty.push_back("note " + std::to_string(i));
    const auto kept = notesOf(fifty);
    ASSERT_EQ(kept.size(), 40u);
    EXPECT_EQ(kept.back(), "note 39");

    // The 401st character is a "b", so a cut in the wrong place would show. The cut keeps 400
    // characters and adds an ellipsis, which makes 401 in the result; a note of exactly 400 is
    // left alone.
    const std::string long401 = std::string(400, 'a') + "b";
    EXPECT_EQ(notesOf({long401}), std::vector<std::string>{std::string(400, 'a') + "\xE2\x80\xA6"});
    EXPECT_EQ(notesOf({std::string(400, 'a')}), std::vector<std::string>{std::string(400, 'a')});
    // Cutting must fall between whole characters: 400 of these are 1,200 bytes, and none may lose
    // its accent.
    EXPECT_EQ(notesOf({accented(401)}), std::vector<std::string>{accented(400) + "\xE2\x80\xA6"});
    // Notes that are blank after trimming are dropped. Trimming also takes Unicode spaces, here a
    // no-break space before "wide" and an ideographic space after it.
    EXPECT_EQ(notesOf({"   ", "\n\t", "  kept \n", "\xC2\xA0wide\xE3\x80\x80"}),
              (std::vector<std::string>{"kept", "wide"}));

    // A number takes one of the 40 places and is dropped.
    json mixed = json::array({7});
    for (int i = 0; i < 40; ++i) mixed.push_back("line " + std::to_string(i));
    const auto counted = notesOf(mixed);
    ASSERT_EQ(counted.size(), 39u);
    EXPECT_EQ(counted.front(), "line 0");
    EXPECT_EQ(counted.back(), "line 38");

    // Notes of the wrong type, or none at all, give an empty list and don't fail the feed.
    EXPECT_TRUE(notesOf("one note").empty());
    json feed = goodFeed();
    feed.erase("notes");
    EXPECT_TRUE(Updates::parse(feed.dump()).notes.empty());
}

TEST_F(UpdateFeed, SystemVersionsReadAsUpToThreeNumbers) {
    using Version = std::array<int, 3>;
    // Numbers left out are filled with 0.
    EXPECT_EQ(Updates::osVersion("14"), (Version{14, 0, 0}));
    EXPECT_EQ(Updates::osVersion("13.5.1"), (Version{13, 5, 1}));
    EXPECT_EQ(Updates::osVersion("2.36"), (Version{2, 36, 0}));
    // Stricter than ReleaseApp::ver: one bad part refuses the whole text, a trailing space isn't
    // trimmed, and a number too large for an int is refused where ver would read 0.
    for (const char* refused : {"", "14.", ".14", "1.2.3.4", "0.9", "fourteen", "2.36 ", "99999999999.1"})
        EXPECT_EQ(Updates::osVersion(refused), std::nullopt) << refused;
}

TEST_F(UpdateFeed, TheSystemMeetsAMinimumUpToTheRunningCLibrary) {
    // The running library's version differs between machines, so the expectations are built from
    // it.
    const std::string running = Updates::runningGlibc();
    const auto version = Updates::osVersion(running);
    ASSERT_TRUE(version) << running;
    EXPECT_TRUE(Updates::systemMeets(running));
    EXPECT_TRUE(Updates::systemMeets("1.0"));
    EXPECT_TRUE(Updates::systemMeets("not a version")) << "a minimum that does not read holds no one back";
    // One step above the running version, for example 2.37 on a system with 2.36, must already be
    // too new.
    EXPECT_FALSE(Updates::systemMeets(std::to_string((*version)[0]) + "." + std::to_string((*version)[1] + 1)));
    EXPECT_FALSE(Updates::systemMeets("99"));
    UpdateInfo info;
    info.minGlibc = "99.0";
    EXPECT_FALSE(info.systemOK());
    info.minGlibc = defaultMinGlibc;
    // Whether the default minimum is met depends on the machine, so this checks only that both
    // ways of asking agree.
    EXPECT_EQ(info.systemOK(), Updates::systemMeets(defaultMinGlibc));
}

TEST_F(UpdateFeed, OnlyAGreaterVersionIsNewer) {
    // Only the version is filled in; isNewer sets it against the configured one, 1.59 from SetUp.
    UpdateInfo info;
    for (const auto& [feed, newer] : std::vector<std::pair<std::string, bool>>{
             {"1.60", true}, {"1.59.1", true}, {"1.59", false}, {"1.59.0", false}, {"1.58", false}, {"1.100", true}})
    {
        info.version = feed;
        EXPECT_EQ(Updates::isNewer(info), newer) << feed;
    }
    // The same number written differently, 2.00 against 2.0, must not be offered as an update.
    configure(false, configuredFeed, "2.00");
    info.version = "2.0";
    EXPECT_FALSE(Updates::isNewer(info));
}

TEST_F(UpdateFeed, OnlyAPackageManagersCopyLooksForNoUpdates) {
    EXPECT_TRUE(Updates::available());
    configure(true);
    ReleaseApp::setTest("VINTOR_TEST_STORE", "1");
    EXPECT_FALSE(Updates::available());
    // The value decides, not its mere presence: "0" counts as not being a package manager's copy.
    ReleaseApp::setTest("VINTOR_TEST_STORE", "0");
    EXPECT_TRUE(Updates::available());
}

// Fetching, against the local server

TEST_F(UpdateFeed, FetchingTheFeedGivesTheEntry) {
    serve();
    server->set("updates/feed.json", goodFeed().dump());
    EXPECT_EQ(messageOf(fetched()), "entry 1.60");

    // The limit is the body's length itself: 65,536 bytes still read.
    std::string padded = goodFeed().dump();
    // JSON allows spaces after the object, so padding changes the body's length and nothing that
    // parse reads.
    padded.resize(static_cast<std::size_t>(Updates::maxFeedBytes), ' ');
    server->set("updates/feed.json", padded);
    EXPECT_EQ(messageOf(fetched()), "entry 1.60");
}

TEST_F(UpdateFeed, EachWayAFetchEndsGivesItsSentence) {
    serve();
    // No label here: a body over the limit is turned down for its length, not by one of parse's
    // labelled checks.
    const std::string notInForm = "The update information is not in the expected form.";
    std::string over = goodFeed().dump();
    // Still a good feed but for its length, so only the limit can refuse it.
    over.resize(static_cast<std::size_t>(Updates::maxFeedBytes) + 1, ' ');
    struct Case {
        const char* name;
        std::optional<std::string> served;
        TestServer::Answer how;
        std::string expected;
    };
    TestServer::Answer error500;
    error500.status = 500;
    TestServer::Answer noLength;
    // Without an announced length the limit can only be noticed while the body is coming in.
    noLength.announceLength = false;
    TestServer::Answer refusedRedirect;
    refusedRedirect.status = 302;
    // Plain http away from the loopback is refused as a target even in test mode, so the redirect
    // isn't followed and its own status, 302, is what gets reported.
    refusedRedirect.location = "http://example.com/feed.json";
    TestServer::Answer dropped;
    dropped.stopAfter = 10;
    // The other product's feed has a version but no installer. It must still fail on the name,
    // which shows that the name is compared before the installer is looked at.
    const std::vector<Case> cases = {
        {"404", std::nullopt, {}, "No update information is published on vintorcraft.com yet."},
        {"500", goodFeed().dump(), error500, "Vintorcraft's website answered with an error (500). Try again later."},
        {"302 to a refused address", goodFeed().dump(), refusedRedirect,
         "Vintorcraft's website answered with an error (302). Try again later."},
        {"announced a byte over the limit", over, {}, notInForm},
        {"a byte over the limit without a length", over, noLength, notInForm},
        {"an HTML page", "<html>Moved</html>", {}, labelled("not JSON")},
        {"another product's feed", json({{"app", "Other"}, {"version", "1.0"}}).dump(), {}, labelled("another app's")},
        {"dropped in the body", goodFeed().dump(), dropped,
         "Vintorcraft's website couldn't be reached. Check your internet connection and try again later."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->set("updates/feed.json", c.served);
        // Set again for each row, so that no row inherits the status or the early stop of the one
        // before it.
        server->answer("updates/feed.json", c.how);
        EXPECT_EQ(messageOf(fetched()), c.expected);
    }
}

TEST_F(UpdateFeed, AnUnreachableServerAndACancelGiveTheirSentences) {
    configure(true);
    // A port that was free a moment ago: nothing listens there.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which has bind choose a free one; getsockname then tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    ReleaseApp::setTest("VINTOR_TEST_FEED", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/f.json");
    EXPECT_EQ(messageOf(fetched()),
              "Vintorcraft's website couldn't be reached. Check your internet connection and try again later.");

    // Points the test feed at a real server, replacing the dead address used above.
    serve();
    TestServer::Answer held;
    // Ten bytes arrive and then nothing, with the connection left open. The transfer can't finish
    // by itself, so the cancel is what ends it.
    held.stopAfter = 10;
    held.holdOpen = true;
    server->set("updates/feed.json", goodFeed().dump());
    server->answer("updates/feed.json", held);
    EXPECT_EQ(messageOf(fetched(true)), "Cancelled.");
}

TEST_F(UpdateFeed, ARefusedFeedAddressFailsBeforeFetchReturns) {
    for (const std::string& feed : {std::string("http://vintorcraft.com/updates/feed.json"), std::string("not a url"),
                                    std::string("http://127.0.0.1/feed.json")}) {
        // Test mode is off, so even the loopback address in the list is refused.
        configure(false, feed);
        std::optional<std::string> message;
        // There is no waiting here on purpose: the message is checked as soon as fetch returns, so
        // the callback must already have run. The null transfer shows that nothing was started.
        const auto transfer = Updates::fetch([&](const Updates::FetchResult& r) { message = messageOf(r); });
        EXPECT_EQ(transfer, nullptr) << feed;
        EXPECT_EQ(message, std::optional<std::string>("The update address isn't a secure one.")) << feed;
    }
}

// The daily check

class DailyCheck : public UpdateFeed {
protected:
    // The base runs first because it makes the folder that the settings file goes into. Its
    // TearDown also ends the use of that file.
    void SetUp() override {
        UpdateFeed::SetUp();
        configure(true);
        ReleaseSettings::testUse((dir / "release.json").string());
    }
    // An entry with just the fields that the offer depends on; the installer's are left unset.
    static UpdateInfo entry(const std::string& version, const std::string& minGlibc = defaultMinGlibc) {
        UpdateInfo info;
        info.app = productName;
        info.version = version;
        info.minGlibc = minGlibc;
        return info;
    }
    // A fixed moment, so that no result depends on the real clock.
    const ReleaseSettings::Date now{std::chrono::seconds{1'796'000'000}};
};

TEST_F(DailyCheck, AFailureStoresNothingAndOffersNothing) {
    EXPECT_EQ(Updates::dailyOffer(UpdateError("Vintorcraft's website couldn't be reached."), now), std::nullopt);
    // No file means the failed check left no trace. It doesn't count as the day's check, so the
    // next one isn't put off by 23 hours.
    EXPECT_FALSE(fs::exists(dir / "release.json"));
    EXPECT_EQ(ReleaseSettings::lastCheck(), ReleaseSettings::distantPast);
}

TEST_F(DailyCheck, ASuccessStoresTheTimeAndOffersOnlyWhatIsWorthOffering) {
    struct Case {
        const char* name;
        UpdateInfo feed;
        std::optional<std::string> skipped;
        bool offered;
    };
    // Skipping goes by the exact text and not by ReleaseApp::compare: with "1.60" skipped,
    // "1.60.0" is still offered although the two compare as equal. A minimum that doesn't read,
    // such as "new", holds back no offer.
    const std::vector<Case> cases = {
        {"newer", entry("1.60"), std::nullopt, true},
        {"equal", entry("1.59"), std::nullopt, false},
        {"equal written longer", entry("1.59.0"), std::nullopt, false},
        {"older", entry("1.58"), std::nullopt, false},
        {"needs a newer C library", entry("1.60", "99.0"), std::nullopt, false},
        {"a minimum that does not read", entry("1.60", "new"), std::nullopt, true},
        {"skipped exactly", entry("1.60"), "1.60", false},
        {"skipped written shorter", entry("1.60.0"), "1.60", true},
        {"another version skipped", entry("1.61"), "1.60", true},
    };
    // Moves the time on by a second for each row, so a time left from the row before can't pass
    // for a newly stored one.
    std::int64_t step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReleaseSettings::setSkipped(c.skipped);
        const ReleaseSettings::Date when = now + std::chrono::seconds{++step};
        const auto offer = Updates::dailyOffer(c.feed, when);
        EXPECT_EQ(offer.has_value(), c.offered);
        if (offer) {
            EXPECT_EQ(offer->version, c.feed.version);
        }
        // The time is stored for each successful check, whether or not it led to an offer.
        EXPECT_EQ(ReleaseSettings::lastCheck(), when);
        ReleaseSettings::testUse((dir / "release.json").string());  // read back from the file
        EXPECT_EQ(ReleaseSettings::lastCheck(), when);
    }
}

TEST_F(DailyCheck, IsDueFrom23HoursAfterTheLastCheckWhileSwitchedOn) {
    EXPECT_TRUE(Updates::due(now)) << "never checked";
    // 23 hours are 82,800 seconds. One second less isn't due yet, and exactly that many is.
    ReleaseSettings::setLastCheck(now - std::chrono::seconds{82'799});
    EXPECT_FALSE(Updates::due(now));
    ReleaseSettings::setLastCheck(now - std::chrono::seconds{82'800});
    EXPECT_TRUE(Updates::due(now));
    // The last check is still 82,800 seconds back, so only the switch can make this one not due.
    ReleaseSettings::setAutoCheck(false);
    EXPECT_FALSE(Updates::due(now));
}

} // namespace updatefeedtests
