#pragma once

// The release module's one HTTP transfer: a libcurl handle driven on a thread
// of its own, counting, bounding and hashing the body as it arrives. And the
// installer download built on it.

#include "VintorRelease/UpdateError.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace vintor {

class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    using Progress = std::function<void(std::int64_t got)>;
    using Done = std::function<void(Transfer&)>;

    // Starts at once. timeout: seconds without data; total: seconds in all.
    // Body bytes go to file (an open descriptor the caller owns) or, when file
    // is -1, into data(). progress and done run on the transfer's thread;
    // done exactly once.
    static std::shared_ptr<Transfer> start(const std::string& address, double timeout, double total,
                                           std::int64_t limit, int file, Progress progress, Done done);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Any thread; done then runs as usual.
    void cancel();
    bool cancelled() const { return cancelFlag.load(); }

    // Read these once done has been called.
    std::string hex() const;  // 64 lower-case digits of the SHA-256 of every accepted byte
    std::int64_t got() const { return gotBytes; }
    int status() const { return httpStatus; }  // 0 when no response was taken
    bool tooBig() const { return tooBigFlag; }
    bool writeFailed() const { return writeFailedFlag; }
    const std::optional<std::string>& error() const { return failure; }
    const std::string& data() const { return body; }
    int redirects() const { return followed; }

    // Redirects are followed by hand, each through Updates::allowedURL.
    static constexpr int maxRedirects = 5;

    // "VintorcraftPicture/1.60 (Linux)": the product name without spaces.
    static std::string userAgent();

    struct Hop;  // one request's libcurl state

private:
    Transfer(std::string address, double timeout, double total, std::int64_t limit, int file, Progress progress,
             Done done);
    void run();
    friend struct Hop;

    const std::string address;
    const double timeout;
    const double total;
    const std::int64_t limit;
    const int file;
    Progress progress;
    Done done;
    void* hasher = nullptr;  // EVP_MD_CTX
    unsigned char digest[32] = {};
    std::string body;
    std::int64_t gotBytes = 0;
    int httpStatus = 0;
    bool tooBigFlag = false;
    bool writeFailedFlag = false;
    std::optional<std::string> failure;
    std::atomic<bool> cancelFlag{false};
    int followed = 0;
    std::thread thread;
};

namespace Updates {

// What the download needs of a feed entry.
struct Installer {
    std::string url;
    std::string version;
    std::int64_t size = 0;
    std::string sha256;  // lower case
};

// The finished file's path, or the error to show.
using DownloadResult = std::variant<std::string, UpdateError>;

// Streams the installer to "<name>.part" in downloadFolder(), checks its
// length and digest, and moves it to "<name>". Returns the running transfer,
// or none when it could not start (done has then been called already).
std::shared_ptr<Transfer> download(const Installer& installer, Transfer::Progress progress,
                                   std::function<void(const DownloadResult&)> done);

// Test mode's "VINTOR_TEST_DOWNLOADS", else "<product name>/Updates" in
// $XDG_CACHE_HOME (~/.cache without it). Creates nothing.
std::string downloadFolder();

// Test mode's "VINTOR_TEST_FEED", else the configured feed address.
std::string feedURL();

// The installer's file name: the address's last path component when it ends
// in ".tar.xz" or ".zip" (any case) and does not begin with "."; otherwise the
// product name, a space, the version and ".tar.xz".
std::string installerName(const std::string& url, const std::string& version);

// "5.0 MB" below 10 MiB, "150 MB" from there on.
std::string mb(std::int64_t bytes);

} // namespace Updates

} // namespace vintor
