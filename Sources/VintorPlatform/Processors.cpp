/*
 * Counts the processors open to the calling thread and changes where, and at what priority, that
 * thread runs. The count comes from the affinity mask, or from the system's online processors when
 * the mask cannot be read, and a count injected by tests overrides it. ProcessorBinding narrows
 * the mask to one processor and puts the saved one back when destroyed.
 */
#include "VintorPlatform/Processors.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vintor::platform {

namespace {

std::atomic<int> injectedCount{0};

int measuredCount() {
    if (const size_t n = allowedProcessors().size(); n > 0) return int(n);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

} // namespace

int activeProcessorCount() {
    int injected = injectedCount.load(std::memory_order_relaxed);
    if (injected > 0) return injected;
    // Measured once, from the first caller's mask: a first call from a thread bound to one
    // processor fixes the count at 1.
    static const int measured = measuredCount();
    return measured;
}

#if defined(__x86_64__) || defined(__i386__)
namespace {
__attribute__((target("avx"))) void zeroUpperHalves() { _mm256_zeroupper(); }
} // namespace

void clearUpperVectorHalves() {
    static const bool avx = __builtin_cpu_supports("avx");
    if (avx) zeroUpperHalves();
}
#else
void clearUpperVectorHalves() {}
#endif

void setActiveProcessorCountForTesting(int count) {
    injectedCount.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

void lowerThreadPriority(int nice) {
    // getpriority can rightly return -1, so only errno, cleared first, tells a failure.
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    if (errno != 0 || now < nice) ::setpriority(PRIO_PROCESS, id_t(::gettid()), nice);
}

std::vector<int> allowedProcessors() {
    std::vector<int> list;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) list.push_back(cpu);
    return list;
}

bool bindTo(const std::vector<int>& processors) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : processors)
        if (cpu >= 0 && cpu < CPU_SETSIZE) CPU_SET(cpu, &set);
    return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof(set), &set) == 0;
}

ProcessorBinding::ProcessorBinding(int processor) {
    std::vector<int> was = allowedProcessors();
    // An unreadable mask gives an empty list and stops here, so a held binding has processors to
    // restore.
    if (std::find(was.begin(), was.end(), processor) == was.end() || !bindTo({processor})) return;
    before = std::move(was);
    held = true;
}

ProcessorBinding::~ProcessorBinding() {
    if (held) bindTo(before);
}

} // namespace vintor::platform
