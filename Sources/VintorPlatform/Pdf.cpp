#include "VintorPlatform/Pdf.hpp"

#include "VintorPlatform/PdfWorker.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace vintor::platform::Pdf {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often a wait looks at the caller's stop.
constexpr int stopLookMs = 20;
// The pixels made ready at a time while the worker draws.
constexpr size_t readySlice = size_t(8) << 20;

struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

// Above the worker's own numbers, so handing them over never overwrites one.
int highUp(int fd) {
    if (fd < 0) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

int memoryFile(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0 && (errno == ENOMEM || errno == EMFILE || errno == ENFILE)) throw std::bad_alloc();
    return highUp(fd);
}

// All of the bytes into the memory file; out of room reads as out of memory.
void fill(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw std::bad_alloc();
        done += size_t(put);
    }
}

void waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A killed worker takes a few milliseconds to go: it is waited for on a
// thread of its own, so no caller waits and no zombie is left.
void reapLater(pid_t pid) {
    try {
        std::thread([pid] { waitFor(pid); }).detach();
    } catch (const std::system_error&) {
        waitFor(pid);
    }
}

bool runnable(const fs::path& p) { return !p.empty() && ::access(p.c_str(), X_OK) == 0; }

bool finite(const Box& b) {
    return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

} // namespace

struct Document::Parts {
    mutable std::mutex lock;
    Limits limits;
    pid_t pid = -1;
    Descriptor channel;
    // The read end of the pipe the pixels come through.
    Descriptor pixels;
    int pageCount = 0;
    Failure failed = Failure::none;

    ~Parts() { end(Failure::none); }

    // Kills the worker, if it still runs, and keeps why it ended; its death
    // by this kill says nothing more, so it is reaped off this thread.
    void end(Failure why) {
        if (failed == Failure::none) failed = why;
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reapLater(pid);
            pid = -1;
        }
        channel.reset();
        pixels.reset();
    }

    // Waits for the worker's end and reads why from it; one that has not
    // ended within a second of hanging up is killed.
    void reap() {
        int status = 0;
        rusage used{};
        pid_t got = 0;
        const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            got = ::wait4(pid, &status, WNOHANG, &used);
            if (got < 0 && errno == EINTR) continue;
            if (got != 0) break;
            if (Clock::now() >= until) {
                ::kill(pid, SIGKILL);
                do got = ::wait4(pid, &status, 0, &used);
                while (got < 0 && errno == EINTR);
                break;
            }
            ::usleep(2000);
        }
        pid = -1;
        if (got <= 0 || failed != Failure::none) return;
        const double cpu = double(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                           double(used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1e6;
        if (WIFEXITED(status)) {
            const int code = WEXITSTATUS(status);
            failed = code == Worker::outOfMemory ? Failure::noMemory
                     : code == Worker::cannotLimit ? Failure::cannotStart
                                                   : Failure::broken;
        } else if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            if (signal == SIGXCPU) failed = Failure::tooLong;
            // The hard limit on processor time kills; so may the kernel short of memory.
            else if (signal == SIGKILL) failed = cpu >= double(limits.seconds) ? Failure::tooLong : Failure::noMemory;
            // Where an allocation that failed is not checked, or ends in abort().
            else if (signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT) failed = Failure::noMemory;
            else failed = Failure::broken;
        } else {
            failed = Failure::broken;
        }
    }

    // The worker gone on its own: reaped, and why kept.
    void lost() {
        if (pid > 0) {
            // It may still be on its way out after closing its end.
            reap();
        }
        if (failed == Failure::none) failed = Failure::broken;
        channel.reset();
        pixels.reset();
    }

    bool send(const Worker::Request& request) {
        const auto* at = reinterpret_cast<const uint8_t*>(&request);
        size_t left = sizeof request;
        while (left > 0) {
            const ssize_t put = ::send(channel.fd, at, left, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                lost();
                return false;
            }
            at += put;
            left -= size_t(put);
        }
        return true;
    }

    Clock::time_point deadline() const { return Clock::now() + std::chrono::seconds(2 * limits.seconds + 2); }

    // Exactly n bytes, before the deadline and until the caller stops; false,
    // the worker ended, otherwise.
    bool take(int fd, void* to, size_t n, Clock::time_point until) {
        auto* at = static_cast<uint8_t*>(to);
        while (n > 0) {
            if (limits.stopped && limits.stopped()) {
                end(Failure::stopped);
                return false;
            }
            if (Clock::now() >= until) {
                end(Failure::tooLong);
                return false;
            }
            pollfd watch{fd, POLLIN, 0};
            const int ready = ::poll(&watch, 1, stopLookMs);
            if (ready < 0 && errno != EINTR) {
                end(Failure::broken);
                return false;
            }
            if (ready <= 0) continue;
            const ssize_t got = ::read(fd, at, n);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                lost();
                return false;
            }
            at += got;
            n -= size_t(got);
        }
        return true;
    }

    // One reply; false, the worker ended, otherwise.
    bool receive(Worker::Reply& reply) {
        if (!take(channel.fd, &reply, sizeof reply, deadline())) return false;
        if (reply.magic != Worker::magic || reply.pages < 0) {
            end(Failure::broken);
            return false;
        }
        return true;
    }

    bool ask(const Worker::Request& request, Worker::Reply& reply) {
        return pid > 0 && send(request) && answered(reply);
    }

    // The reply to a request sent; false, the worker ended, when it had no memory.
    bool answered(Worker::Reply& reply) {
        if (!receive(reply)) return false;
        if (reply.said == Worker::Said::noMemory) {
            end(Failure::noMemory);
            return false;
        }
        return true;
    }

    Document::Opened start(std::span<const uint8_t> bytes, const std::string& program);
};

Document::Opened Document::Parts::start(std::span<const uint8_t> bytes, const std::string& program) {
    Descriptor document(memoryFile("vintor-pdf-document"));
    if (document.fd < 0) throw std::bad_alloc();
    fill(document.fd, bytes);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::bad_alloc();
    channel.fd = highUp(ends[0]);
    Descriptor theirs(highUp(ends[1]));
    if (channel.fd < 0 || theirs.fd < 0) throw std::bad_alloc();
    // Non-blocking, so reading waits only in poll, where the stop is looked at.
    ::fcntl(channel.fd, F_SETFL, O_NONBLOCK);
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw std::bad_alloc();
    pixels.fd = highUp(pipeEnds[0]);
    Descriptor pixelsIn(highUp(pipeEnds[1]));
    if (pixels.fd < 0 || pixelsIn.fd < 0) throw std::bad_alloc();
    ::fcntl(pixels.fd, F_SETFL, O_NONBLOCK);
    // Larger pieces, fewer turns between the two; the system may allow less.
    ::fcntl(pixels.fd, F_SETPIPE_SZ, 1 << 20);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    // poppler says what it finds wrong on the standard error; the editor says it in its own words.
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, theirs.fd, Worker::channelFd);
    posix_spawn_file_actions_adddup2(&files, pixelsIn.fd, Worker::pixelsFd);
    posix_spawn_file_actions_adddup2(&files, document.fd, Worker::documentFd);
    posix_spawn_file_actions_addclosefrom_np(&files, Worker::pixelsFd + 1);
    // Signals as a fresh program has them, whatever the editor blocks or ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string memory = std::to_string(limits.memory), seconds = std::to_string(limits.seconds);
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(memory.c_str()),
                            const_cast<char*>(seconds.c_str()), nullptr};
    std::vector<std::string> kept;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GLIBC_TUNABLES=", 15) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            kept.emplace_back(*e);
    // A fresh process would take every page of a page's drawing and its
    // scratch surfaces one fault at a time: large blocks come from huge pages
    // and stay in the heap for the next drawing.
    kept.emplace_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:"
                      "glibc.malloc.trim_threshold=268435456");
#ifdef VINTOR_SANITIZED
    // The sanitizers cannot run under a limit on address space: theirs ends
    // the worker by its size instead, with the status of one out of memory.
    kept.push_back("ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=0:exitcode=" +
                   std::to_string(Worker::outOfMemory) +
                   ":hard_rss_limit_mb=" + std::to_string(std::max<int64_t>(limits.memory >> 20, 1)));
#else
    if (const char* asan = std::getenv("ASAN_OPTIONS")) kept.push_back(std::string("ASAN_OPTIONS=") + asan);
#endif
    std::vector<char*> env;
    for (std::string& e : kept) env.push_back(e.data());
    env.push_back(nullptr);
    char** const environment = env.data();
    pid_t child = -1;
    const int made = posix_spawn(&child, program.c_str(), &files, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (made != 0) {
        if (made == ENOMEM || made == EAGAIN) throw std::bad_alloc();
        return Opened::noWorker;
    }
    pid = child;
    theirs.reset();
    pixelsIn.reset();
    document.reset();

    Worker::Reply hello;
    if (!receive(hello)) {
        switch (failed) {
        case Failure::noMemory: return Opened::noMemory;
        case Failure::tooLong: return Opened::tooLong;
        case Failure::stopped: return Opened::stopped;
        case Failure::cannotStart: return Opened::cannotStart;
        default: return Opened::damaged;
        }
    }
    if (hello.said == Worker::Said::locked) return Opened::locked;
    if (hello.said != Worker::Said::ok) return Opened::damaged;
    pageCount = hello.pages;
    return Opened::ok;
}

Document::Document(std::unique_ptr<Parts> parts) : parts(std::move(parts)) {}

Document::~Document() = default;

std::shared_ptr<Document> Document::open(std::span<const uint8_t> bytes, const Limits& limits, Opened& how) {
    how = Opened::damaged;
    if (bytes.empty() || int64_t(bytes.size()) > maxBytes) return nullptr;
    const std::string program = workerProgram();
    if (program.empty()) {
        how = Opened::noWorker;
        return nullptr;
    }
    auto parts = std::make_unique<Parts>();
    parts->limits = limits;
    parts->limits.seconds = std::max<int64_t>(limits.seconds, 1);
    how = parts->start(bytes, program);
    if (how != Opened::ok) return nullptr;
    return std::shared_ptr<Document>(new Document(std::move(parts)));
}

int Document::pages() const { return parts->pageCount; }

std::optional<Page> Document::page(int index) const {
    std::lock_guard<std::mutex> hold(parts->lock);
    if (index < 0 || index >= parts->pageCount) return std::nullopt;
    Worker::Request request;
    request.ask = Worker::Ask::page;
    request.index = index;
    Worker::Reply reply;
    if (!parts->ask(request, reply) || reply.said != Worker::Said::ok) return std::nullopt;
    const int r = reply.rotation;
    if ((r != 0 && r != 90 && r != 180 && r != 270) || !finite(reply.media) || !finite(reply.crop) ||
        !finite(reply.bleed) || !finite(reply.trim) || !finite(reply.art)) {
        parts->end(Failure::broken);
        return std::nullopt;
    }
    return Page{reply.media, reply.crop, reply.bleed, reply.trim, reply.art, r};
}

bool Document::draw(int index, uint32_t* pixels, int width, int height, int64_t stride, double scaleX,
                    double scaleY, double offsetX, double offsetY) const {
    if (width < 1 || height < 1 || stride < int64_t(width) * 4 || stride > INT32_MAX) return false;
    std::lock_guard<std::mutex> hold(parts->lock);
    if (parts->pid <= 0 || index < 0 || index >= parts->pageCount) return false;
    const size_t rowBytes = size_t(width) * 4;
    Worker::Request request;
    request.ask = Worker::Ask::draw;
    request.index = index;
    request.width = width;
    request.height = height;
    request.scaleX = scaleX;
    request.scaleY = scaleY;
    request.offsetX = offsetX;
    request.offsetY = offsetY;
    if (!parts->send(request)) return false;
    auto* mine = reinterpret_cast<uint8_t*>(pixels);
    // While the worker draws, the pixels' pages are made, a slice at a time,
    // so that taking the rows does not wait for them. Bytes between rows are
    // the caller's to keep.
    if (stride == int64_t(rowBytes)) {
        const size_t bytes = rowBytes * size_t(height);
        for (size_t at = 0; at < bytes; at += readySlice) {
            if (parts->limits.stopped && parts->limits.stopped()) break;
            std::memset(mine + at, 0, std::min(readySlice, bytes - at));
        }
    }
    Worker::Reply reply;
    if (!parts->answered(reply) || reply.said != Worker::Said::ok) return false;
    // Exactly the rows asked for, never more, whatever the worker sends.
    const auto until = parts->deadline();
    const int from = parts->pixels.fd;
    if (stride == int64_t(rowBytes)) return parts->take(from, mine, rowBytes * size_t(height), until);
    for (int y = 0; y < height; ++y)
        if (!parts->take(from, mine + size_t(y) * size_t(stride), rowBytes, until)) return false;
    return true;
}

Failure Document::failure() const {
    std::lock_guard<std::mutex> hold(parts->lock);
    return parts->failed;
}

std::string Document::workerProgram() {
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path name = "vintorcraft-pdf-worker";
    if (!error) {
        const fs::path folder = self.parent_path();
        if (runnable(folder / name)) return (folder / name).string();
        const fs::path installed = (folder / VINTOR_PDF_WORKER_FROM_BIN).lexically_normal();
        if (runnable(installed)) return installed.string();
    }
    if (runnable(VINTOR_PDF_WORKER_BUILT)) return VINTOR_PDF_WORKER_BUILT;
    return {};
}

} // namespace vintor::platform::Pdf
