#include "VintorPlatform/Processors.hpp"

#include <atomic>
#include <sched.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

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

} // namespace vintor::platform
