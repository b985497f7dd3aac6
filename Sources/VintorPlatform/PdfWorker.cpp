/*
 * Serves one PDF document to the process at the other end of a channel. serve maps the file, opens
 * it, sends a first reply on how that went, and then handles one request at a time until the
 * channel ends or a transfer fails. answer turns a request into a fixed-size reply, passing
 * drawings to drawn, which fills the pixel vector. That vector being non-empty is what tells serve
 * to send pixels after the reply.
 */
#include "VintorPlatform/PdfWorker.hpp"

#include "VintorPlatform/PdfPoppler.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace vintor::platform::Pdf::Worker {

namespace {

// All n bytes through step (a read, write or splice of what is left), again
// where a signal cut it short; false once it ends or fails.
template <typename Step>
bool whole(uint8_t* at, size_t n, Step step) {
    while (n > 0) {
        const ssize_t done = step(at, n);
        // Tested before the failure check below, since an interrupted call also returns a negative
        // count.
        if (done < 0 && errno == EINTR) continue;
        // Zero means the other end is finished. Part of the bytes may already have moved, so after
        // false a caller must not use what was read.
        if (done <= 0) return false;
        // Short transfers are normal: if 60 of 100 bytes go through, the next step gets the
        // remaining 40, starting at byte 60.
        at += done;
        n -= size_t(done);
    }
    return true;
}

bool readAll(int fd, void* to, size_t n) {
    return whole(static_cast<uint8_t*>(to), n, [fd](uint8_t* at, size_t left) { return ::read(fd, at, left); });
}

// vmsplice makes the pipe refer to this memory instead of copying it, so the source must outlive
// the reading. The cast only fits whole's signature; the bytes are not written to.
bool handOver(int fd, const void* from, size_t n) {
    return whole(const_cast<uint8_t*>(static_cast<const uint8_t*>(from)), n, [fd](uint8_t* at, size_t left) {
        iovec part{at, left};
        return ::vmsplice(fd, &part, 1, 0);
    });
}

// write copies the bytes into the kernel, so unlike with handOver the source may be reused as soon
// as this returns.
bool writeAll(int fd, const void* from, size_t n) {
    return whole(const_cast<uint8_t*>(static_cast<const uint8_t*>(from)), n,
                 [fd](uint8_t* at, size_t left) { return ::write(fd, at, left); });
}

// A memory file mapped whole for reading.
struct Mapped {
    void* at = MAP_FAILED;
    size_t size = 0;
    Mapped(int fd, size_t n) : size(n) {
        // mmap refuses a length of zero, so an empty mapping is left as failed.
        if (n > 0) at = ::mmap(nullptr, n, PROT_READ, MAP_SHARED, fd, 0);
    }
    ~Mapped() {
        if (at != MAP_FAILED) ::munmap(at, size);
    }
    bool ok() const { return at != MAP_FAILED; }
};

// The -1 for a failed fstat falls outside the range serve accepts, so it is reported as a damaged
// document.
int64_t sizeOf(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return int64_t(st.st_size);
}

Reply drawn(const Poppler& doc, const Request& r, std::vector<uint32_t>& pixels) {
    Reply reply;
    reply.said = Said::none;
    if (r.width < 1 || r.height < 1) return reply;
    try {
        // draw paints over what the buffer holds, so it starts as zeros, which is fully
        // transparent. Both sides are widened before multiplying: 50000 by 50000 would overflow an
        // int.
        pixels.assign(size_t(r.width) * size_t(r.height), 0);
    } catch (const std::bad_alloc&) {
        reply.said = Said::noMemory;
        return reply;
    }
    switch (doc.draw(r.index, pixels.data(), r.width, r.height, int64_t(r.width) * 4, r.scaleX, r.scaleY, r.offsetX,
                     r.offsetY)) {
    case Poppler::Drawn::ok: reply.said = Said::ok; break;
    case Poppler::Drawn::noMemory: reply.said = Said::noMemory; break;
    case Poppler::Drawn::failed: break;
    }
    // A failed drawing may have left partial pixels; emptying them keeps serve from sending any
    // after a reply that is not ok.
    if (reply.said != Said::ok) pixels = {};
    return reply;
}

} // namespace

Reply answer(const Poppler& doc, const Request& request, std::vector<uint32_t>& pixels) {
    // Emptied before anything else, so the last drawing's pixels are not sent again after a page
    // reply or a refused request.
    pixels = {};
    Reply reply;
    reply.pages = doc.pages();
    // A wrong magic or an unknown ask still gets a reply, with said left at none, and the serving
    // loop goes on.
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

int serve(int channel, int document, int pipe) {
    try {
        const int64_t size = sizeOf(document);
        Reply hello;
        // Stands for an empty file, one over maxBytes, a failed fstat and an unreadable document
        // alike, unless opening says otherwise.
        hello.said = Said::damaged;
        std::unique_ptr<Poppler> doc;
        std::unique_ptr<Mapped> bytes;
        if (size > 0 && size <= maxBytes) {
            bytes = std::make_unique<Mapped>(document, size_t(size));
            // errno still holds mmap's reason here, which separates a lack of memory from other
            // failures.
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
        std::vector<uint32_t> pixels;
        // Ends on a hang-up and also on a record cut short, which is dropped unanswered.
        while (readAll(channel, &request, sizeof request)) {
            const Reply reply = answer(*doc, request, pixels);
            // Sent before the pixels because handOver blocks once the pipe is full; by then the
            // reader must know that there is something to drain.
            if (!writeAll(channel, &reply, sizeof reply)) break;
            // The pipe holds the pixels' own pages, so they are kept unchanged
            // (and not freed) until the editor has read them, as it has when it
            // asks again.
            if (!pixels.empty() && !handOver(pipe, pixels.data(), pixels.size() * sizeof(uint32_t))) break;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        // Running out of memory for the pixel buffer does not come here: drawn turns that into a
        // noMemory reply and serving continues.
        return outOfMemory;
    }
}

} // namespace vintor::platform::Pdf::Worker
