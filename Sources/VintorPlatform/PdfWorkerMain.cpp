// vintorcraft-pdf-worker <address-space bytes> <cpu seconds>: reads and draws
// one PDF document for the editor (PdfWorker.hpp), within the limits it is
// started with, so a hostile page ends this process and not the editor.

#include "VintorPlatform/PdfWorker.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <new>

namespace {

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
    const rlimit cpu{rlim_t(seconds), rlim_t(seconds + 1)};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) return 2;
#ifndef VINTOR_SANITIZED
    // The sanitizers reserve terabytes of address space; their builds are bounded by the run's RSS limit instead.
    const rlimit space{rlim_t(memory), rlim_t(memory)};
    if (memory > 0 && setrlimit(RLIMIT_AS, &space) != 0) return 2;
#endif
    // No core files of a page that ran out of memory.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    using namespace vintor::platform::Pdf::Worker;
    return serve(channelFd, documentFd, pixelsFd);
}
