#include "VintorPlatform/Processors.hpp"

#include <atomic>
#include <sched.h>
#include <unistd.h>

namespace vintor::platform {

namespace {

std::atomic<int> injectedCount{0};

int measuredCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

} // namespace

int activeProcessorCount() {
    int injected = injectedCount.load(std::memory_order_relaxed);
    if (injected > 0) return injected;
    static const int measured = measuredCount();
    return measured;
}

void setActiveProcessorCountForTesting(int count) {
    injectedCount.store(count > 0 ? count : 0, std::memory_order_relaxed);
}

} // namespace vintor::platform
