#include "VintorPlatform/PdfWorker.hpp"

#include "VintorPlatform/PdfPoppler.hpp"

#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

namespace vintor::platform::Pdf::Worker {

namespace {

// One request, and the descriptor that came with it (or -1).
bool receive(int fd, Request& request, int& passed) {
    passed = -1;
    auto* at = reinterpret_cast<uint8_t*>(&request);
    size_t n = sizeof request;
    while (n > 0) {
        iovec part{at, n};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS || c->cmsg_len < CMSG_LEN(sizeof(int)))
                continue;
            int given;
            std::memcpy(&given, CMSG_DATA(c), sizeof given);
            if (passed >= 0) ::close(passed);
            passed = given;
        }
        at += got;
        n -= size_t(got);
    }
    return true;
}

bool writeAll(int fd, const void* from, size_t n) {
    const auto* at = static_cast<const uint8_t*>(from);
    while (n > 0) {
        const ssize_t put = ::write(fd, at, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        n -= size_t(put);
    }
    return true;
}

// A memory file mapped whole, read-only or shared for writing.
struct Mapped {
    void* at = MAP_FAILED;
    size_t size = 0;
    Mapped(int fd, size_t n, bool writable) : size(n) {
        // Populated at once: far fewer faults than page by page.
        if (n > 0)
            at = ::mmap(nullptr, n, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED | (writable ? MAP_POPULATE : 0),
                        fd, 0);
    }
    ~Mapped() {
        if (at != MAP_FAILED) ::munmap(at, size);
    }
    bool ok() const { return at != MAP_FAILED; }
};

int64_t sizeOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

Reply drawn(const Poppler& doc, const Request& r, int pixels) {
    Reply reply;
    reply.said = Said::none;
    if (r.width < 1 || r.height < 1 || r.stride < int64_t(r.width) * 4 || r.stride > INT32_MAX) return reply;
    const int64_t bytes = r.stride * r.height;
    if (pixels < 0 || sizeOf(pixels) < bytes) return reply;
    Mapped map(pixels, size_t(bytes), true);
    if (!map.ok()) {
        if (errno == ENOMEM) reply.said = Said::noMemory;
        return reply;
    }
    switch (doc.draw(r.index, static_cast<uint32_t*>(map.at), r.width, r.height, r.stride, r.scaleX, r.scaleY,
                     r.offsetX, r.offsetY)) {
    case Poppler::Drawn::ok: reply.said = Said::ok; break;
    case Poppler::Drawn::noMemory: reply.said = Said::noMemory; break;
    case Poppler::Drawn::failed: break;
    }
    return reply;
}

} // namespace

Reply answer(const Poppler& doc, const Request& request, int pixels) {
    Reply reply;
    reply.pages = doc.pages();
    if (request.magic != magic) return reply;
    if (request.ask == Ask::draw) return drawn(doc, request, pixels);
    if (request.ask != Ask::page) return reply;
    const std::optional<Page> page = doc.page(request.index);
    if (!page) return reply;
    reply.said = Said::ok;
    reply.rotation = page->rotation;
    reply.media = page->media;
    reply.crop = page->crop;
    reply.bleed = page->bleed;
    reply.trim = page->trim;
    reply.art = page->art;
    return reply;
}

int serve(int channel, int document) {
    try {
        const int64_t size = sizeOf(document);
        Reply hello;
        hello.said = Said::damaged;
        std::unique_ptr<Poppler> doc;
        std::unique_ptr<Mapped> bytes;
        if (size > 0 && size <= maxBytes) {
            bytes = std::make_unique<Mapped>(document, size_t(size), false);
            if (!bytes->ok()) return errno == ENOMEM ? outOfMemory : 1;
            Document::Opened how;
            doc = Poppler::open(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes->at), size_t(size)), how);
            if (doc) {
                hello.said = Said::ok;
                hello.pages = doc->pages();
            } else if (how == Document::Opened::locked) {
                hello.said = Said::locked;
            }
        }
        if (!writeAll(channel, &hello, sizeof hello)) return 0;
        if (!doc) return 0;
        Request request;
        int pixels = -1;
        while (receive(channel, request, pixels)) {
            const Reply reply = answer(*doc, request, pixels);
            if (pixels >= 0) ::close(pixels);
            if (!writeAll(channel, &reply, sizeof reply)) break;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    }
}

} // namespace vintor::platform::Pdf::Worker
