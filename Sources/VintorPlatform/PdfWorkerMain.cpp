// vintorcraft-pdf-worker <address-space bytes> <cpu seconds>: reads and draws
// one PDF document for the editor (PdfWorker.hpp), within the limits it is
// started with, so a hostile page ends this process and not the editor.

#include "VintorPlatform/PdfWorker.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

// Holds the resource to the wished amount, or to the lower limit this
// process was started under (a session's or a container's), which it cannot raise.
bool hold(int resource, rlim_t soft, rlim_t hard) {
    rlimit now{};
    if (getrlimit(resource, &now) != 0) return false;
    if (now.rlim_max != RLIM_INFINITY) {
        hard = std::min(hard, now.rlim_max);
        soft = std::min(soft, hard);
    }
    const rlimit held{soft, hard};
    return setrlimit(resource, &held) == 0;
}

bool number(const char* text, uint64_t& out) {
    const char* end = text + std::strlen(text);
    const auto [at, error] = std::from_chars(text, end, out);
    return error == std::errc() && at == end && at != text;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t memory = 0, seconds = 0;
    if (argc != 3 || !number(argv[1], memory) || !number(argv[2], seconds) || seconds == 0) return 2;
    // A failed allocation that nothing catches ends here with the status that says so.
    std::set_terminate([] {
        try {
            if (std::current_exception()) std::rethrow_exception(std::current_exception());
        } catch (const std::bad_alloc&) {
            _exit(vintor::platform::Pdf::Worker::outOfMemory);
        } catch (...) {
        }
        std::abort();
    });
    // The soft limit sends SIGXCPU; the hard one, a second later, kills.
    using vintor::platform::Pdf::Worker::cannotLimit;
    if (!hold(RLIMIT_CPU, rlim_t(seconds), rlim_t(seconds + 1))) return cannotLimit;
#ifndef VINTOR_SANITIZED
    // The sanitizers reserve terabytes of address space; their builds are bounded by the run's RSS limit instead.
    if (memory > 0 && !hold(RLIMIT_AS, rlim_t(memory), rlim_t(memory))) return cannotLimit;
#endif
    // No core files of a page that ran out of memory.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    using namespace vintor::platform::Pdf::Worker;
    return serve(channelFd, documentFd, pixelsFd);
}
