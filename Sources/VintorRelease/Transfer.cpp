/*
 * Fetches an address with libcurl on a thread of its own, and builds the download of an update on
 * top of that. start() launches run(), which makes one request per redirect step; onHeader decides
 * whether an answer is taken, and onBody counts, hashes and stores its bytes. The callbacks leave
 * their findings in the Transfer's flags, which run() and then the done callback read. download()
 * writes to a ".part" file and renames it only after status, size and checksum have all been
 * checked.
 */
#include "VintorRelease/Transfer.hpp"

#include "VintorBase/Ascii.hpp"
#include "VintorRelease/Release.hpp"
#include "VintorRelease/ReleaseFiles.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <utility>

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

namespace vintor {

namespace {

// libcurl's global setup has to come before the first transfer; call_once also makes a second
// thread wait until it is finished.
void transferGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view transferTrim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // Header lines arrive with their line ending, so the blank line that ends a head becomes empty
    // here.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// One part of a parsed address, or none.
std::optional<std::string> transferURLPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
    // libcurl allocates the part, so it is copied and then given back with curl_free.
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string text(value);
    curl_free(value);
    return text;
}

// Owns the parsed address. Copying is off because two owners would clean up the same handle twice.
struct TransferURL {
    CURLU* url = curl_url();
    TransferURL() = default;
    TransferURL(const TransferURL&) = delete;
    TransferURL& operator=(const TransferURL&) = delete;
    ~TransferURL() { curl_url_cleanup(url); }
    bool set(const std::string& text) {
        // c_str() would end at an embedded zero byte, and libcurl would then judge a shorter
        // address than the caller holds.
        return url && text.find('\0') == std::string::npos &&
               curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
    }
};

// The Location of a redirect made absolute against the address it answered.
std::optional<std::string> transferResolve(const std::string& base, const std::string& location) {
    TransferURL url;
    // Setting a relative address on a handle that already holds one resolves it against that one:
    // path "/a/b" followed by "c" gives "/a/c". An absolute Location replaces the base.
    if (!url.set(base) || !url.set(location)) return std::nullopt;
    return transferURLPart(url.url, CURLUPART_URL);
}

} // namespace

// https is allowed for every host, plain http only in test mode and only to this machine. run()
// asks this for the first address and again for each redirect target.
bool Updates::allowedURL(const std::string& address) {
    TransferURL url;
    if (!url.set(address)) return false;
    const auto scheme = transferURLPart(url.url, CURLUPART_SCHEME);
    auto host = transferURLPart(url.url, CURLUPART_HOST);
    if (!scheme || !host) return false;
    *host = asciiLower(*host);
    // libcurl gives an IPv6 host in brackets; "[::1]" has to become "::1" for the comparison
    // below.
    if (host->size() > 2 && host->front() == '[' && host->back() == ']') *host = host->substr(1, host->size() - 2);
    if (host->empty()) return false;
    const std::string kind = asciiLower(*scheme);
    if (kind == "https") return true;
    return ReleaseApp::testMode() && kind == "http" &&
           (*host == "127.0.0.1" || *host == "localhost" || *host == "::1");
}

// The state of one request: redirects are separate requests.
struct Transfer::Hop {
    Transfer& owner;
    CURL* handle;
    std::string location;
    bool accepted = false;  // a 2xx head within the limit was taken
    bool refused = false;   // we ended the request ourselves, which is no error

    // Called for each header line. Returning anything but the line's length makes libcurl end the
    // request, which is how cancelling and refusing work here.
    static size_t onHeader(char* bytes, size_t size, size_t count, void* me) {
        auto& hop = *static_cast<Hop*>(me);
        Transfer& t = hop.owner;
        const size_t length = size * count;
        const std::string_view line(bytes, length);
        if (t.cancelled()) return 0;
        // A status line opens a new head, so a Location from an interim answer must not carry
        // over.
        if (line.starts_with("HTTP/")) {
            hop.location.clear();
            return length;
        }
        if (transferTrim(line).empty()) {
            long code = 0;
            curl_easy_getinfo(hop.handle, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 100 && code < 200) return length;  // an interim answer; the real one follows
            t.httpStatus = static_cast<int>(code);
            // Redirects end here too, without their body being read; run() goes on from httpStatus
            // and location.
            if (code < 200 || code > 299) {
                hop.refused = true;
                return 0;
            }
            // Stays -1 when the server announces no length. Such an answer passes here and is held
            // to the limit by the running count in onBody.
            curl_off_t announced = -1;
            curl_easy_getinfo(hop.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > t.limit) {
                t.tooBigFlag = true;
                hop.refused = true;
                return 0;
            }
            hop.accepted = true;
            return length;
        }
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            asciiLower(transferTrim(line.substr(0, colon))) == "location")
            hop.location = std::string(transferTrim(line.substr(colon + 1)));
        return length;
    }

    static size_t onBody(char* bytes, size_t size, size_t count, void* me) {
        auto& hop = *static_cast<Hop*>(me);
        Transfer& t = hop.owner;
        const size_t length = size * count;
        if (!hop.accepted || t.tooBigFlag || t.writeFailedFlag || t.cancelled()) {
            // A cancel isn't marked as refused, so libcurl's error then stands as the failure.
            hop.refused = hop.refused || !t.cancelled();
            return 0;
        }
        // Counted before anything is stored: with a limit of 100, 90 bytes taken and 20 more
        // arriving, the count becomes 110 and the new piece is neither hashed nor written.
        t.gotBytes += static_cast<std::int64_t>(length);
        if (t.gotBytes > t.limit) {
            t.tooBigFlag = true;
            hop.refused = true;
            return 0;
        }
        EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(t.hasher), bytes, length);
        if (t.file >= 0) {
            if (!ReleaseFiles::writeAll(t.file, std::string_view(bytes, length))) {
                t.writeFailedFlag = true;
                hop.refused = true;
                return 0;
            }
        } else {
            t.body.append(bytes, length);
        }
        // Runs on the transfer's thread, between two pieces of data, so a slow callback slows the
        // download.
        if (t.progress) t.progress(t.gotBytes);
        return length;
    }

    // Lets a cancel end a transfer that waits for data.
    static int onTick(void* me, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A value other than 0 makes libcurl abort. It calls this also while no data comes, when
        // onBody would never see the cancel.
        return static_cast<Hop*>(me)->owner.cancelled() ? 1 : 0;
    }
};

Transfer::Transfer(std::string address_, double timeout_, double total_, std::int64_t limit_, int file_,
                   Progress progress_, Done done_)
    : address(std::move(address_)), timeout(timeout_), total(total_), limit(limit_), file(file_),
      progress(std::move(progress_)), done(std::move(done_)) {
    // If the digest can't be set up, hasher stays null and run() reports the failure instead of
    // fetching data it couldn't check.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        context = nullptr;
    }
    hasher = context;
}

Transfer::~Transfer() {
    // The last reference may be the one held by the thread itself, and a thread can't join itself,
    // so it is detached then. Otherwise run() has already ended, since its reference kept the
    // object alive, and the join is short.
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(hasher));
}

// The descriptor stays the caller's: it is written to but not closed here, so it has to stay open
// until done has run. A negative one collects the body in memory.
std::shared_ptr<Transfer> Transfer::start(const std::string& address, double timeout, double total,
                                          std::int64_t limit, int file, Progress progress, Done done) {
    transferGlobalInit();
    std::shared_ptr<Transfer> transfer(
        new Transfer(address, timeout, total, limit, file, std::move(progress), std::move(done)));
    // The thread holds the transfer until its completion has run.
    transfer->thread = std::thread([self = transfer] { self->run(); });
    return transfer;
}

// Only sets the flag and doesn't wait. The callbacks notice it, and done still runs afterwards.
void Transfer::cancel() { cancelFlag.store(true); }

// Meaningful from the done callback on, because run() fills the digest just before it. Two
// lowercase digits per byte make 64 characters for SHA-256.
std::string Transfer::hex() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (unsigned char byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string Transfer::userAgent() {
    std::string name = ReleaseApp::name();
    std::erase(name, ' ');
    return name + "/" + ReleaseApp::version() + " (Linux)";
}

void Transfer::run() {
    CURL* handle = curl_easy_init();
    const auto began = std::chrono::steady_clock::now();
    const std::string agent = userAgent();
    std::string current = address;
    if (!handle || !hasher) failure = "The transfer could not be set up.";
    else if (!Updates::allowedURL(current)) failure = "The address is not allowed.";
    while (!failure) {
        // The total covers all redirects together, and each request gets what is left: of 1800
        // seconds with 300 spent, 1500 remain.
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (spent >= total) {
            failure = "The transfer took too long.";
            break;
        }
        Hop hop{*this, handle, {}, false, false};
        httpStatus = 0;
        char message[CURL_ERROR_SIZE] = {};
        // The handle is reused so that open connections can be too. The options must be set anew
        // each round, as hop and message are new objects and the old pointers would dangle.
        curl_easy_reset(handle);
        curl_easy_setopt(handle, CURLOPT_URL, current.c_str());
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, ReleaseApp::testMode() ? "http,https" : "https");
        // Redirects are followed by this loop and not by libcurl, so that allowedURL sees every
        // target.
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
        // Keeps libcurl from using signals for timeouts, which doesn't go together with threads.
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "127.0.0.1,localhost,::1");
        curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);
        // Fractions are cut off, and at least 1 is used because libcurl takes 0 as its default or
        // as no limit.
        const long seconds = std::max(1L, static_cast<long>(timeout));
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
        // Less than one byte a second for this long ends the request. The timeout thus limits a
        // standstill, not the length of a steady download.
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>((total - spent) * 1000)));
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Hop::onHeader);
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
        // Body bytes reach the hasher and the file 64 KiB at a time.
        curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 65'536L);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Hop::onBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
        // libcurl calls onTick only with its progress reports switched on.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Hop::onTick);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &hop);
        const CURLcode code = curl_easy_perform(handle);
        // Looked at before the result code, because onHeader cut the redirect off and libcurl
        // reports that as an error.
        if (httpStatus >= 300 && httpStatus <= 399 && !hop.location.empty() && !cancelled()) {
            // A redirect that is refused, or one too many, is the final answer.
            const auto next = transferResolve(current, hop.location);
            if (next && followed < maxRedirects && Updates::allowedURL(*next)) {
                current = *next;
                ++followed;
                continue;
            }
            // Leaves with no failure set; the caller sees the 3xx status.
            break;
        }
        // A request we refused ourselves also returns an error code, but its reason is already in
        // the status or the flags.
        if (code != CURLE_OK && !hop.refused)
            failure = message[0] ? std::string(message) : std::string(curl_easy_strerror(code));
        else if (code == CURLE_OK && !hop.accepted && httpStatus == 0)
            failure = "No answer was received.";
        break;
    }
    if (handle) curl_easy_cleanup(handle);
    if (hasher) {
        unsigned int length = 0;
        EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(hasher), digest, &length);
    }
    // Moving done out and dropping progress releases what they captured once run() ends, even if
    // the callbacks hold the transfer itself. done runs on this thread, after the digest is
    // complete.
    Done finish = std::move(done);
    progress = nullptr;
    if (finish) finish(*this);
}

namespace Updates {

namespace {

const std::string downloadCancelledText = "Cancelled.";
const std::string downloadNotSecureText = "The update address isn't a secure one.";

std::string downloadCannotSaveText(const std::string& folder) { return "The update couldn't be saved in " + folder + "."; }

bool downloadEndsWithNoCase(const std::string& text, std::string_view end) {
    // Only the text is lowered, so end has to be given in lowercase.
    return text.size() >= end.size() && asciiLower(text.substr(text.size() - end.size())) == end;
}

} // namespace

std::string downloadFolder() {
    if (auto test = ReleaseApp::testEnv("VINTOR_TEST_DOWNLOADS")) return *test;
    std::string caches;
    // A relative XDG_CACHE_HOME is ignored, as it would depend on the working directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') caches = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0]) caches = ReleaseFiles::join(home, ".cache");
    else caches = "/tmp";
    return ReleaseFiles::join(ReleaseFiles::join(caches, ReleaseApp::name()), "Updates");
}

std::string feedURL() {
    if (auto test = ReleaseApp::testEnv("VINTOR_TEST_FEED")) return *test;
    return ReleaseApp::feedURL();
}

std::string installerName(const std::string& url, const std::string& version) {
    TransferURL parsed;
    std::string last;
    if (parsed.set(url))
        if (auto path = transferURLPart(parsed.url, CURLUPART_PATH)) {
            // The component is cut before decoding: an encoded "/" stays inside it.
            const size_t slash = path->rfind('/');
            const std::string raw = slash == std::string::npos ? *path : path->substr(slash + 1);
            int length = 0;
            // The length is taken because the decoded name may hold a zero byte, which the check
            // below has to see.
            if (char* decoded = curl_easy_unescape(nullptr, raw.c_str(), static_cast<int>(raw.size()), &length)) {
                last.assign(decoded, static_cast<size_t>(length));
                curl_free(decoded);
            }
        }
    // The name comes from the address and must stay a plain file in the download folder.
    // "a%2Fb.zip" decodes to "a/b.zip" and is turned down for its slash; a leading dot rules out
    // hidden names and "..".
    const bool usable = !last.empty() && last.front() != '.' && last.find('\0') == std::string::npos &&
                        last.find('/') == std::string::npos &&
                        (downloadEndsWithNoCase(last, ".tar.xz") || downloadEndsWithNoCase(last, ".zip"));
    return usable ? last : ReleaseApp::name() + " " + version + ".tar.xz";
}

std::string mb(std::int64_t bytes) {
    char text[64];
    const double count = static_cast<double>(bytes) / 1'048'576.0;
    // One decimal below 10 MB, none from there on: 5242880 bytes read "5.0 MB" and 20971520 read
    // "20 MB". to_chars writes a point whatever the locale.
    const auto written = std::to_chars(text, text + sizeof text, count, std::chars_format::fixed,
                                       bytes < 10'485'760 ? 1 : 0);
    return std::string(text, written.ptr) + " MB";
}

// done is called once. If the address or the file is refused, that happens before this returns
// null; otherwise it comes later, on the transfer's thread.
std::shared_ptr<Transfer> download(const Installer& installer, Transfer::Progress progress,
                                   std::function<void(const DownloadResult&)> done) {
    const std::string folder = downloadFolder();
    ReleaseFiles::makeFolders(folder);
    if (!allowedURL(installer.url)) {
        done(UpdateError(downloadNotSecureText));
        return nullptr;
    }
    const std::string destination = ReleaseFiles::join(folder, installerName(installer.url, installer.version));
    const std::string partial = destination + ".part";
    ::unlink(partial.c_str());
    // With O_EXCL and O_NOFOLLOW the file has to be a new one: if something still stands at that
    // path after the unlink, or is a link, the open fails.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        done(UpdateError(downloadCannotSaveText(folder)));
        return nullptr;
    }
    auto finished = [=, done = std::move(done)](Transfer& t) {
        // Closed first so that each way out below releases the descriptor, and because a late
        // write error can show up only here.
        const bool closed = ::close(fd) == 0;
        auto fail = [&](const std::string& text) {
            ::unlink(partial.c_str());
            done(UpdateError(text));
        };
        const int status = t.status();
        // The order picks the message. A cancel also leaves an error behind, so it is asked first;
        // the website's own answer comes before the general text about the connection.
        if (t.cancelled()) return fail(downloadCancelledText);
        if (status != 0 && (status < 200 || status > 299))
            return fail("The update couldn't be downloaded (the website answered " + std::to_string(status) +
                        "). Try again later.");
        if (t.tooBig()) return fail("The download was bigger than it should be, so it wasn't used.");
        if (t.writeFailed() || !closed) return fail(downloadCannotSaveText(folder));
        if (status == 0 || t.error())
            return fail("The download stopped: Vintorcraft's website couldn't be reached. Try again later.");
        // The expected size was also the limit, so a longer body has ended as too big and a
        // shorter one is caught here.
        if (t.got() != installer.size) return fail("The download was cut short. Try again later.");
        // Compared as text, so the expected checksum has to be in lowercase hex.
        if (t.hex() != installer.sha256)
            return fail("The download was damaged or changed on the way (its checksum doesn't match), so it "
                        "wasn't installed.");
        // Within one folder the rename replaces an older download in a single step, so the final
        // name never shows a half-written file.
        if (::rename(partial.c_str(), destination.c_str()) != 0) return fail(downloadCannotSaveText(folder));
        done(destination);
    };
    // Gives up after 60 seconds without data or 30 minutes in all.
    return Transfer::start(installer.url, 60, 1800, installer.size, fd, std::move(progress), std::move(finished));
}

} // namespace Updates

} // namespace vintor
