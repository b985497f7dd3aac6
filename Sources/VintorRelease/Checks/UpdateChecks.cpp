// The update road end to end, inside the running application: a newer test
// copy packed as .tar.xz and zip, signed by a key made here, served with its
// feed from a server on 127.0.0.1, then read, refused, downloaded, checked,
// shown and installed over older copies in the check's own folder. Nothing
// reaches the maker's server and everything the check changes is put back.

#include "VintorRelease/Checks/ReleaseCheckHelpers.hpp"

#include "VintorRelease/Checks/ReleaseChecks.hpp"
#include "VintorRelease/Checks/TestServer.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"
#include "VintorRelease/ReleaseSettings.hpp"
#include "VintorRelease/Transfer.hpp"
#include "VintorRelease/UpdateFeed.hpp"
#include "VintorRelease/UpdateInstall.hpp"
#include "VintorRelease/UpdateVerify.hpp"
#include "VintorRelease/Widgets/ReleaseDialog.hpp"
#include "VintorRelease/Widgets/UpdateWindow.hpp"

#include <QPushButton>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vintor::ReleaseChecks {

namespace {

namespace fs = std::filesystem;

// The maker's server, as the build's feed address names it.
constexpr const char* updatesHost = "vintorcraft.com";
const std::string updatesSeparator = " | ";
// The same 64 MiB limit as pack() sets on its output, so an archive it made can be read back
// whole.
constexpr std::int64_t updatesMaxArchiveBytes = 64 * 1024 * 1024;

// substr stops at the end of a short text, so a text shorter than the prefix simply compares
// unequal.
bool updatesStarts(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool updatesEnds(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a longer suffix the subtraction would wrap round and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}
bool updatesHas(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string updatesJoined(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? separator : std::string()) + items[i];
    return out;
}

// SHA-256 as the feed writes it: 64 lower-case hex digits.
std::string updatesSha(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // On failure the text is empty, which cannot equal a real digest.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF gives "af".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

std::string updatesBase64(const unsigned char* data, std::size_t size) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // closing zero byte, hence the + 1. The 32 key bytes need 4 * 11 + 1 = 45, the 64 signature
    // bytes 4 * 22 + 1 = 89.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    // The returned count leaves out the closing zero byte, so this drops it: 44 characters remain
    // for a key, 88 for a signature.
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

// An Ed25519 key made for this run only; its public half stands in for the
// built-in one while the check runs.
class UpdatesKey {
public:
    static std::optional<UpdatesKey> make() {
        UpdatesKey made;
        made.key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
        if (!made.key) return std::nullopt;
        unsigned char raw[32];
        std::size_t size = sizeof raw;
        // size goes in as the room in raw and comes out as the length written; an Ed25519 public
        // key has 32 bytes.
        if (EVP_PKEY_get_raw_public_key(made.key.get(), raw, &size) != 1 || size != sizeof raw) return std::nullopt;
        made.publicText = updatesBase64(raw, size);
        return made;
    }
    const std::string& publicBase64() const { return publicText; }
    // The base64 of the signature over text; empty when signing failed.
    std::string sign(const std::string& text) const {
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        // Ed25519 does its own hashing, so no digest is named, and OpenSSL signs with it in a
        // single call over the whole text, not in pieces. size holds the buffer's room before the
        // call and the signature's length after it.
        if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
            EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(text.data()),
                           text.size()) != 1)
            return {};
        return updatesBase64(signature, size);
    }

private:
    // With the constructor private, a key comes from make() alone and therefore has both its
    // halves. The unique_ptr makes the class movable but not copyable.
    UpdatesKey() = default;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{nullptr, EVP_PKEY_free};
    std::string publicText;
};

// A result that arrives on another thread; read on the main thread.
template <class T>
struct UpdatesSlot {
    // The waiting code and the callback share the slot through a shared_ptr, so a result that
    // comes after the wait was given up still lands in live memory. A second put replaces the
    // first value.
    std::mutex lock;
    std::optional<T> value;
    void put(const T& v) {
        std::lock_guard guard(lock);
        value = v;
    }
    bool has() {
        std::lock_guard guard(lock);
        return value.has_value();
    }
    std::optional<T> get() {
        std::lock_guard guard(lock);
        return value;
    }
};


// The "version" of a release folder's info.json; empty when missing.
std::string updatesInfoVersion(const std::string& release) {
    std::optional<std::string> text = ReleaseFiles::read(ReleaseFiles::join(release, "info.json"), Updates::maxInfoBytes);
    if (!text) return {};
    // With exceptions off, broken JSON gives a discarded value; that is not an object, so the next
    // line returns the empty text.
    nlohmann::json info = nlohmann::json::parse(*text, nullptr, false);
    if (!info.is_object()) return {};
    auto it = info.find("version");
    return it != info.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The file's identity and last change, to see that it was left alone.
struct UpdatesStamp {
    // Device and inode tell which file it is, size and time whether it was written to. A program
    // replaced by an identical one still differs in its inode.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    std::int64_t changed = 0;
    bool operator==(const UpdatesStamp&) const = default;
};
std::optional<UpdatesStamp> updatesStampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds are joined into one number, so two writes within the same second can
    // still differ: 2 s and 5 ns give 2,000,000,005.
    return UpdatesStamp{st.st_dev, st.st_ino, st.st_size,
                        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string updatesRunningProgram() {
    std::error_code ec;
    // On Linux this link names the file of the running process. If it cannot be read the path is
    // empty, no stamp can be taken, and check 15 fails.
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.string();
}

// A button title as the user reads it.
std::string updatesTitle(const QPushButton* button) { return button->text().remove(QLatin1Char('&')).toStdString(); }

// What the check changes for its run, put back on every way out.
struct UpdatesCleanUp {
    std::shared_ptr<TestServer> server;
    std::function<void(std::function<void(bool)>)> savedClose;
    std::string work;
    // Runs on every return from updates() after its creation. The settings are let go before the
    // folder that holds their file is deleted, and the deletion comes last.
    ~UpdatesCleanUp() {
        server->stop();
        ReleaseApp::clearTests();
        Updates::closeApp = savedClose;
        ReleaseDialog::testAnswer = nullptr;
        ReleaseSettings::testEnd();
        // A failed check 18 must not leave a folder that cannot be removed.
        ::chmod(ReleaseFiles::join(work, "Applications").c_str(), 0755);
        std::error_code ec;
        // The form with an error code is used because an exception leaving a destructor would end
        // the process.
        fs::remove_all(work, ec);
    }
};

} // namespace

// The numbered blocks run in order and build on each other: the entry read in 2 feeds 7 to 9 and
// 14, and what 9 downloads and prepares is installed again in 15, 17 and 18. A block that changes
// an override or a served file must put it back for the next ones.
void updates(const Check& check, const Shot& shot, const std::string& folder) {
    // Set-up.
    const std::string name = ReleaseApp::name();
    const std::string work = ReleaseFiles::join(folder, "release-updates.noindex");
    fresh(work);
    std::shared_ptr<TestServer> server = TestServer::start();
    if (!server) {
        check(false, "updates: a server on this system (127.0.0.1) starts");
        return;
    }
    // Created before the first override below, so that each early return undoes them. It takes the
    // present closeApp, which checks 15, 17 and 18 replace.
    UpdatesCleanUp cleanUp{server, Updates::closeApp, work};

    const QUrl configured(QString::fromStdString(ReleaseApp::feedURL()), QUrl::StrictMode);
    // The test feed is served under the file name of the configured address, with a fixed name
    // when that address is invalid or ends in "/".
    std::string feedName = configured.isValid() ? configured.fileName().toStdString() : std::string();
    if (feedName.empty()) feedName = "feed.json";
    const std::string testFeed = server->url(feedName);
    const std::string downloadsFolder = ReleaseFiles::join(work, "downloads");
    ReleaseApp::setTest("VINTOR_TEST_FEED", testFeed);
    ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", downloadsFolder);
    ReleaseApp::setTest("VINTOR_TEST_BUNDLE_ID", ReleaseApp::bundleID() + ".selftest");
    ReleaseSettings::testUse(ReleaseFiles::join(work, "release.json"));

    const std::string version = ReleaseApp::version();
    // Raising the first number makes the copy newer whatever follows it: a running version whose
    // first number is 1 gives "2.99".
    const std::string testVersion = std::to_string(ReleaseApp::ver(version).first + 1) + ".99";
    std::optional<UpdatesKey> key = UpdatesKey::make();
    // The second key signs nothing; check 9 puts its public half in place of the first to see a
    // signature by the wrong key refused.
    std::optional<UpdatesKey> otherKey = UpdatesKey::make();
    std::optional<std::string> made =
        key && otherKey ? testApp(ReleaseFiles::join(work, "made"), testVersion) : std::nullopt;
    if (!made) {
        check(false, "updates: a test copy of the app (" + testVersion + ") is made, and a key made here to sign it");
        return;
    }
    // The key made here stands in for the built-in one.
    ReleaseApp::setTest("VINTOR_TEST_SIGNER", key->publicBase64());

    // The space in this name also tests the address coding: url() writes it as "%20" and the
    // server turns it back before the lookup.
    const std::string tarName = name + " " + testVersion + ".tar.xz";
    const std::string zipName = name + " " + testVersion + ".zip";
    const std::string tarPath = ReleaseFiles::join(work, tarName);
    const std::string zipPath = ReleaseFiles::join(work, zipName);
    const bool tarMade = pack(*made, tarPath, false);
    const bool zipMade = pack(*made, zipPath, true);
    // Read back from disk because the same bytes are served, measured and hashed for the feed.
    std::optional<std::string> tarRead = ReleaseFiles::read(tarPath, updatesMaxArchiveBytes);
    std::optional<std::string> zipRead = ReleaseFiles::read(zipPath, updatesMaxArchiveBytes);
    if (!tarMade || !zipMade || !tarRead || !zipRead) {
        check(false, std::string("updates: the test .tar.xz and zip are made (") + (tarMade ? "true" : "false") + ", " +
                         (zipMade ? "true" : "false") + ")");
        return;
    }
    const std::string tarBytes = std::move(*tarRead);
    const std::string zipBytes = std::move(*zipRead);
    const std::string tarSha = updatesSha(tarBytes);

    // The test feed; every part left out takes the served feed's.
    struct FeedParts {
        std::optional<std::string> version{};
        std::optional<std::string> sha{};
        std::optional<std::int64_t> size{};
        std::string minGlibc = defaultMinGlibc;
        std::optional<std::string> app{};
        std::optional<std::string> url{};
        // Points to the caller's bytes without owning them, so they must live through the call to
        // feed(); null means the .tar.xz.
        const std::string* data = nullptr;
        std::optional<std::string> signature{};
    };
    // The signed text is built from the id, version, size and SHA-256. The address is not among
    // them, so a feed that changes just the url still carries a matching signature. When no text
    // can be built the signature is empty.
    auto signatureFor = [&](const std::string& v, std::int64_t size, const std::string& sha) {
        std::optional<std::string> text = Updates::statement(Updates::expectedID(), v, size, sha);
        return text ? key->sign(*text) : std::string();
    };
    auto feed = [&](const FeedParts& parts) {
        const std::string& bytes = parts.data ? *parts.data : tarBytes;
        const std::string v = parts.version.value_or(testVersion);
        // Size and digest follow the chosen bytes unless given, and the signature follows whatever
        // values result. A test that alters one part therefore does not also bring in a stale
        // signature.
        const std::string sha = parts.sha.value_or(updatesSha(bytes));
        const std::int64_t size = parts.size.value_or(static_cast<std::int64_t>(bytes.size()));
        nlohmann::json document = {
            {"app", parts.app.value_or(name)},
            {"version", v},
            {"released", "2026-11-26"},
            {"minGlibc", parts.minGlibc},
            {"minSystemName", defaultMinSystemName},
            {"installer",
             {{"url", parts.url.value_or(server->url(tarName))},
              {"sha256", sha},
              {"size", size},
              {"signature", parts.signature.value_or(signatureFor(v, size, sha))}}},
            {"notes", {"Faster brushes.", "A new palette."}},
        };
        // dump throws when a string is not valid UTF-8; the feed is then an empty text instead of
        // an exception that ends the checks.
        try {
            return document.dump();
        } catch (const std::exception&) {
            return std::string();
        }
    };
    server->set(tarName, tarBytes);
    server->set(zipName, zipBytes);
    server->set(feedName, feed({}));

    // The real update code, waited for with the event loop turning.
    auto fetchNow = [&]() -> std::optional<Updates::FetchResult> {
        auto slot = std::make_shared<UpdatesSlot<Updates::FetchResult>>();
        std::shared_ptr<Transfer> transfer = Updates::fetch([slot](const Updates::FetchResult& r) { slot->put(r); });
        wait(30, [&] { return slot->has(); });
        // After 30 s without a result the transfer is cancelled and the caller gets none, which
        // the checks treat as a failure.
        if (transfer && !slot->has()) transfer->cancel();
        return slot->get();
    };
    auto downloadNow = [&](const UpdateInfo& info) -> std::optional<Updates::DownloadResult> {
        auto slot = std::make_shared<UpdatesSlot<Updates::DownloadResult>>();
        std::shared_ptr<Transfer> transfer =
            Updates::download(info.installer(), nullptr, [slot](const Updates::DownloadResult& r) { slot->put(r); });
        wait(60, [&] { return slot->has(); });
        if (transfer && !slot->has()) transfer->cancel();
        return slot->get();
    };
    const std::string apps = ReleaseFiles::join(work, "Applications");
    // The install target lies in the check's own folder; check 15 confirms this before it reports
    // success.
    const std::string target = ReleaseFiles::join(apps, name);
    // Updates::closeApp decides whether the install goes on, so set it before calling this. None
    // means no outcome came within 60 s.
    auto installNow = [&](const std::string& prepared, const std::optional<std::string>& download) {
        auto slot = std::make_shared<UpdatesSlot<Updates::Outcome>>();
        Updates::installAndRestart(prepared, download, target, [slot](const Updates::Outcome& o) { slot->put(o); });
        wait(60, [&] { return slot->has(); });
        return slot->get();
    };
    // Gives the reason a feed is refused, or none when it parses. Other exceptions count as
    // refusals too.
    auto why = [](const std::string& bytes) -> std::optional<std::string> {
        try {
            Updates::parse(bytes);
        } catch (const UpdateError& error) {
            return error.message;
        } catch (const std::exception& error) {
            return std::string(error.what());
        }
        return std::nullopt;
    };
    // Empty both for a success and for a wait that ran out, so a check that expects a refusal must
    // look for text in it.
    auto failureOf = [](const auto& result) {
        if (!result) return std::string();
        const UpdateError* error = std::get_if<UpdateError>(&*result);
        return error ? error->message : std::string();
    };
    auto fileOf = [](const std::optional<Updates::DownloadResult>& result) -> std::optional<std::string> {
        const std::string* file = result ? std::get_if<std::string>(&*result) : nullptr;
        return file ? std::optional<std::string>(*file) : std::nullopt;
    };
    // Kept downloads; the work folders of preparing ("<name> <version>.update") are not.
    auto downloads = [&] {
        std::vector<std::string> names = namesIn(Updates::downloadFolder());
        std::erase_if(names, [](const std::string& n) { return updatesEnds(n, ".update"); });
        return names;
    };
    // problem is written only when preparing throws; after a success it keeps what it held.
    auto prepareNow = [](const std::string& file, const Updates::Expected& expected,
                         std::string& problem) -> std::optional<std::string> {
        try {
            return Updates::prepare(file, expected);
        } catch (const UpdateError& error) {
            problem = error.message;
        } catch (const std::exception& error) {
            problem = error.what();
        }
        return std::nullopt;
    };
    // An older copy, the running version, in place of the target.
    auto older = [&] {
        std::optional<std::string> copy = testApp(ReleaseFiles::join(work, "old.noindex"), version);
        if (!copy) return false;
        std::error_code ec;
        fs::create_directories(apps, ec);
        // The old target goes first, since a folder cannot be renamed onto one that holds files.
        // Each call resets ec, so the result is that of the rename, which fails in turn if the
        // folder above is missing.
        fs::remove_all(target, ec);
        fs::rename(*copy, target, ec);
        return !ec;
    };
    auto installedVersion = [&] { return updatesInfoVersion(target); };
    const auto allClosed = [](std::function<void(bool)> done) { done(true); };
    const auto keptOpen = [](std::function<void(bool)> done) { done(false); };

    // 1: the feed in use is the maker's; this run reads only its own server.
    {
        const std::string remembered = ReleaseApp::testEnv("VINTOR_TEST_FEED").value_or(ReleaseApp::feedURL());
        // The override has to go for a moment so that the built-in address shows. No request is
        // made in between, and the override is back before anything is fetched.
        ReleaseApp::setTest("VINTOR_TEST_FEED", std::nullopt);
        const std::string inUse = Updates::feedURL();
        ReleaseApp::setTest("VINTOR_TEST_FEED", remembered);
        const bool ok = inUse == ReleaseApp::feedURL() &&
                        updatesStarts(inUse, std::string("https://") + updatesHost + "/updates/") &&
                        updatesEnds(inUse, "-linux.json") && updatesStarts(remembered, "http://127.0.0.1:");
        check(ok, "updates: the feed is " + inUse + "; this test reads only its own server on this system (" +
                      remembered + ")");
    }

    // 2: the feed is read.
    UpdateInfo entry;
    bool fetched = false;
    if (std::optional<Updates::FetchResult> result = fetchNow())
        if (const UpdateInfo* info = std::get_if<UpdateInfo>(&*result)) {
            // Copied out, because the result ends with this statement while later checks still
            // need the entry.
            entry = *info;
            fetched = true;
        }
    {
        // The signature can be compared directly because Ed25519 is deterministic: the same key
        // and text give the same 64 bytes each time.
        const bool ok = fetched && entry.version == testVersion &&
                        entry.size == static_cast<std::int64_t>(tarBytes.size()) && entry.sha256 == tarSha &&
                        entry.signature == signatureFor(testVersion, entry.size, tarSha) && entry.notes.size() == 2 &&
                        entry.minGlibc == defaultMinGlibc && entry.systemOK();
        check(ok, "updates: the feed is read: version, .tar.xz, SHA-256, size, signature, notes and the oldest glibc (" +
                      entry.version + ", " + std::to_string(entry.size) + " bytes)");
    }

    // 3: versions compared.
    {
        bool same = false;
        try {
            const UpdateInfo current = Updates::parse(feed({.version = version}));
            same = ReleaseApp::compare(current.version, version) <= 0;
        } catch (const UpdateError&) {
        }
        // The last pair shows that parts compare as numbers: 100 is above 99, though as text
        // "1.100" sorts before "1.99".
        const bool ok = ReleaseApp::compare(entry.version, version) == 1 && same &&
                        ReleaseApp::compare(std::string("1.100"), std::string("1.99")) == 1;
        check(ok, "updates: " + testVersion + " is newer than this version, this version isn't, and 1.100 is newer "
                  "than 1.99 (" + version + ")");
    }

    // 4: feeds that must be refused, and the good one.
    {
        // Each feed here but the last, which isn't JSON, differs from the good one in a single
        // part, so its refusal points to that part.
        const std::vector<std::string> refused = {
            feed({.app = "Vintorcraft Sketchbook"}),
            feed({.url = "http://example.com/a.tar.xz"}),
            feed({.sha = "abc"}),
            feed({.size = 0}),
            feed({.signature = "AAAA"}),
            "<html>not json</html>",
        };
        bool ok = true;
        for (const std::string& bytes : refused)
            if (!why(bytes)) {
                ok = false;
                break;
            }
        ok = ok && !why(feed({}));
        check(ok, "updates: a feed is refused when it is another app's, its installer isn't on HTTPS, or its SHA-256, "
                  "size, signature or JSON is wrong");
    }

    // 5: the glibc limit.
    {
        bool ok = false;
        try {
            const UpdateInfo newer = Updates::parse(feed({.minGlibc = "99.0"}));
            // The version must be readable as well, so that the refusal comes from the comparison
            // and not from a text that could not be understood.
            ok = Updates::osVersion(newer.minGlibc).has_value() && !newer.systemOK();
        } catch (const UpdateError&) {
        }
        check(ok, "updates: an update for a newer glibc than this system's isn't offered");
    }

    // 6: no feed published yet.
    {
        // No file is set under this name, so the server answers 404.
        ReleaseApp::setTest("VINTOR_TEST_FEED", server->url("nothing-here.json"));
        const std::string text = failureOf(fetchNow());
        ReleaseApp::setTest("VINTOR_TEST_FEED", testFeed);
        check(updatesHas(text, "No update information"), "updates: no feed on the website yet: said plainly (" + text + ")");
    }

    // 7: the download.
    {
        const std::optional<std::string> file = fileOf(downloadNow(entry));
        const std::optional<std::string> bytes =
            file ? ReleaseFiles::read(*file, updatesMaxArchiveBytes) : std::nullopt;
        const std::string fileName = file ? fs::path(*file).filename().string() : std::string();
        // The file is compared byte for byte with what was served, which goes further than the
        // download's own size and digest tests.
        check(bytes && *bytes == tarBytes && fileName == tarName,
              "updates: the .tar.xz is downloaded, and its size and SHA-256 match the feed (" +
                  (file ? fileName : std::string("none")) + ")");
        // Removed because check 8 expects to find no kept download at all.
        if (file) ::unlink(file->c_str());
    }

    // 8: a changed download and a bigger one.
    {
        std::string changed = tarBytes;
        // Inverting the middle byte, 0x0F to 0xF0 for example, leaves the size as announced, so
        // just the checksum can tell.
        if (!changed.empty()) changed[changed.size() / 2] = static_cast<char>(~changed[changed.size() / 2]);
        server->set(tarName, changed);
        const std::string a = failureOf(downloadNow(entry));
        // Counted before the second download, so that each refusal is shown to leave nothing
        // behind by itself.
        const std::size_t kept = downloads().size();
        server->set(tarName, tarBytes + std::string("\x01\x02\x03", 3));
        const std::string b = failureOf(downloadNow(entry));
        // The true bytes must be served again, because check 9 downloads them next.
        server->set(tarName, tarBytes);
        const bool ok = updatesHas(a, "checksum") && kept == 0 && !b.empty() && downloads().empty();
        check(ok, "updates: a changed download is refused (checksum) and nothing is kept; so is one bigger than the "
                  "feed says (" + a + updatesSeparator + b + ")");
    }

    // 9: the download prepared: its signature, a changed archive, another key.
    const std::optional<std::string> download = fileOf(downloadNow(entry));
    // Both live outside the block because checks 15, 17 and 18 install from them.
    std::optional<std::string> prepared;
    {
        std::string p;
        if (download) prepared = prepareNow(*download, entry.expected(), p);
        std::optional<std::string> t, s;
        if (prepared) {
            // A copy of what was prepared with one field changed, packed again:
            // the signed size and digest no longer describe it.
            const std::string tampered = ReleaseFiles::join(work, "tampered.noindex");
            fresh(tampered);
            const std::string copy = ReleaseFiles::join(tampered, name);
            std::error_code ec;
            fs::copy(*prepared, copy, fs::copy_options::recursive, ec);
            const std::string infoPath = ReleaseFiles::join(copy, "info.json");
            if (!ec)
                if (std::optional<std::string> text = ReleaseFiles::read(infoPath, Updates::maxInfoBytes)) {
                    nlohmann::json info = nlohmann::json::parse(*text, nullptr, false);
                    if (info.is_object()) {
                        // The id and the version stay as they were, so the copy still looks like
                        // the expected release apart from its bytes.
                        info["name"] = "Changed";
                        ReleaseFiles::writeAtomically(infoPath, info.dump(2) + "\n");
                    }
                }
            const std::string changedArchive = ReleaseFiles::join(tampered, tarName);
            if (!ec && pack(copy, changedArchive, false)) {
                std::string problem;
                // t is set only by a refusal. If the changed archive were accepted it would stay
                // empty and the check would fail.
                if (!prepareNow(changedArchive, entry.expected(), problem)) t = problem;
            }
            ReleaseApp::setTest("VINTOR_TEST_SIGNER", otherKey->publicBase64());
            // The entry is unchanged and just the key differs, so a complaint here is about the
            // signer. The right key is put back at once, since preparing in check 16 needs it.
            s = Updates::signatureProblem(entry.expected(), Updates::signingKey());
            ReleaseApp::setTest("VINTOR_TEST_SIGNER", key->publicBase64());
        }
        const bool ok = download && prepared && !Updates::signatureProblem(entry.expected(), Updates::signingKey()) &&
                        t && !t->empty() && s && updatesHas(*s, "isn't signed by Vintorcraft");
        check(ok, "updates: the new version is taken out of the .tar.xz and checked: signed by the key made here, a "
                  "changed archive refused, and one signed by another key refused (" +
                      p + t.value_or("") + updatesSeparator + s.value_or("") + ")");
    }

    // 10: a package manager's copy.
    {
        ReleaseApp::setTest("VINTOR_TEST_STORE", "1");
        const bool store = ReleaseApp::fromStore();
        const bool storeLooks = Updates::available();
        ReleaseApp::setTest("VINTOR_TEST_STORE", std::nullopt);
        // Looked at again without the override, so that a function that gave the same answer in
        // both cases would not pass.
        const bool ok = store && !storeLooks && !ReleaseApp::fromStore() && Updates::available();
        check(ok, "updates: a package manager's copy never checks (its package manager updates it); this copy does");
    }

    // 11: the automatic check's setting.
    {
        // Read before anything is stored, so this is the default: the settings file lies in a
        // folder made afresh for this run.
        const bool a = ReleaseSettings::autoCheck();
        ReleaseSettings::store("autoCheckUpdates", ReleaseSettings::Value(false));
        // Read from the file anew.
        ReleaseSettings::testUse(ReleaseFiles::join(work, "release.json"));
        const bool b = ReleaseSettings::autoCheck();
        // Switched on again because the daily rule in check 12 is tested with it on first.
        ReleaseSettings::store("autoCheckUpdates", ReleaseSettings::Value(true));
        check(a && !b && ReleaseSettings::autoCheck(),
              "updates: checking automatically is on by default, and turning it off is kept (release.json)");
    }

    // 12: the daily rule.
    {
        const ReleaseSettings::Date now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
        // 7,200 s are 2 hours, inside the day, so no check is due; the 90,000 s below are 25
        // hours, just past it.
        ReleaseSettings::setLastCheck(now - std::chrono::seconds(7'200));
        const bool recent = Updates::due(now);
        ReleaseSettings::setLastCheck(now - std::chrono::seconds(90'000));
        const bool old = Updates::due(now);
        ReleaseSettings::store("autoCheckUpdates", ReleaseSettings::Value(false));
        // The last check is still 25 hours old here, so only the setting can make the answer
        // false.
        const bool off = Updates::due(now);
        ReleaseSettings::store("autoCheckUpdates", ReleaseSettings::Value(true));
        check(!recent && old && !off, "updates: the quiet check runs at most once a day, and not at all when turned off");
    }

    // 13: no quiet check in a self-test.
    check(!Updates::startDailyCheck(), std::string("updates: the quiet check never runs in a self-test (so nothing "
                                                   "contacts ") + updatesHost + ")");

    // 14: the update window, as the automatic check shows it.
    {
        ReleaseDialog::testAnswer = nullptr;
        std::shared_ptr<ReleaseDialog> dialog = Updates::show(entry, false);
        std::vector<std::string> titles, texts;
        if (dialog) {
            // The condition is never true, so this spends the full 0.4 s with events running and
            // gives the window time to be drawn before the picture is taken.
            wait(0.4, [] { return false; });
            shot(dialog->window(), "release update available");
            // Titles and texts are collected before the dialog is closed.
            for (const QPushButton* button : dialog->buttons()) titles.push_back(updatesTitle(button));
            texts = dialog->allTexts();
            dialog->close();
            wait(0.05, [] { return false; });
        }
        // The comparison is exact, so a missing, extra or reordered button fails as well.
        const bool ok = titles == std::vector<std::string>{"Install Update", "Later", "Skip This Version"} &&
                        std::any_of(texts.begin(), texts.end(),
                                    [](const std::string& t) { return updatesHas(t, "Faster brushes."); });
        check(ok, "updates: the update window: the new version, what's new, Install Update, Later and Skip This "
                  "Version (" + updatesJoined(titles, ", ") + ")");
    }

    // 15: the whole way over an older copy.
    {
        Updates::closeApp = allClosed;
        const std::string program = updatesRunningProgram();
        // Taken before the install, to show afterwards that the program now running was not
        // touched.
        const std::optional<UpdatesStamp> before = updatesStampOf(program);
        const bool placed = older();
        std::optional<Updates::Outcome> outcome;
        if (placed && prepared) outcome = installNow(*prepared, download);
        const bool installed = outcome && outcome->kind == Updates::Outcome::Kind::installed;
        const std::vector<std::string> command = installed ? outcome->relaunch : std::vector<std::string>();
        const std::vector<std::string> names = namesIn(apps);
        // The folder must hold the application and nothing else, so a leftover backup or half-made
        // copy fails the check. The stamp must exist as well, since two missing ones would compare
        // equal. The restart command is only looked at here: a shell that is given the target and
        // uses setsid, which detaches it from this process's session.
        const bool ok = placed && installed && before && updatesStampOf(program) == before &&
                        installedVersion() == testVersion && names == std::vector<std::string>{name} &&
                        !command.empty() && command.front() == "/bin/sh" &&
                        std::find(command.begin(), command.end(), target) != command.end() &&
                        updatesHas(updatesJoined(command, " "), "setsid") && updatesStarts(target, work + "/");
        check(ok, "updates: the whole way: the .tar.xz from the feed, checked, its release folder put in place of an "
                  "older copy (in the test's own folder, never the user's), and the command that starts it again "
                  "made (" + installedVersion() + "; " + updatesJoined(names, ", ") + ")");
    }

    // 16: the whole way from a zip. Its own download folder keeps the copy
    // prepared above, which preparing the same version again would replace.
    {
        // Address and bytes are changed together: data gives the zip's size, digest and signature,
        // but the address would otherwise still be that of the .tar.xz.
        server->set(feedName, feed({.url = server->url(zipName), .data = &zipBytes}));
        ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", ReleaseFiles::join(work, "downloads-zip"));
        std::string r;
        // Puts the running version back in place; without this the copy installed by check 15
        // would already show the expected version.
        if (older()) {
            std::optional<Updates::FetchResult> result = fetchNow();
            const UpdateInfo* info = result ? std::get_if<UpdateInfo>(&*result) : nullptr;
            const std::optional<std::string> file = info ? fileOf(downloadNow(*info)) : std::nullopt;
            std::optional<std::string> bundle;
            // A failure leaves its reason in r, which then shows in the check's text. After an
            // install r is the version found on disk, so it equals testVersion only when the whole
            // way worked.
            if (file) bundle = prepareNow(*file, info->expected(), r);
            if (bundle) {
                std::optional<Updates::Outcome> outcome = installNow(*bundle, file);
                r = outcome && outcome->kind == Updates::Outcome::Kind::installed ? installedVersion() : std::string();
            }
        }
        // The folder and the feed are put back even when a step above failed, as both lines stand
        // outside the conditions.
        ReleaseApp::setTest("VINTOR_TEST_DOWNLOADS", downloadsFolder);
        server->set(feedName, feed({}));
        check(r == testVersion, "updates: the whole way from a zip too (" + r + ")");
    }

    // 17: a save cancelled while closing.
    {
        Updates::closeApp = keptOpen;
        std::optional<Updates::Outcome> outcome;
        // The older copy is placed first, so finding the running version afterwards means that
        // nothing was installed over it.
        if (older() && prepared) outcome = installNow(*prepared, download);
        const std::string now = installedVersion();
        // The outcome must be keptOpen and not merely a failure: a cancelled save is the user's
        // choice, and the version on disk has to stay the same.
        check(outcome && outcome->kind == Updates::Outcome::Kind::keptOpen && now == version,
              "updates: Install and Restart with a picture whose save is cancelled installs nothing (" + now + ")");
    }

    // 18: a folder the application cannot write to.
    {
        Updates::closeApp = allClosed;
        std::optional<Updates::Outcome> outcome;
        // older() has to run while the folder can still be written to, since it renames a copy
        // into it. Mode 0555 then stops entries from being added, renamed or removed, and the old
        // mode returns right after the attempt.
        if (older() && prepared) {
            ::chmod(apps.c_str(), 0555);
            outcome = installNow(*prepared, download);
            ::chmod(apps.c_str(), 0755);
        }
        const std::string m =
            outcome && outcome->kind == Updates::Outcome::Kind::failed ? outcome->message : std::string();
        // The message has to name the folder, so that the user knows where the permission is
        // missing, and the older copy must still be there whole enough to give its version.
        check(updatesHas(m, "can't replace itself") && updatesHas(m, apps) && installedVersion() == version,
              "updates: where the app can't replace itself, nothing changes and it says what to do (" + m + ")");
    }
}

} // namespace vintor::ReleaseChecks
