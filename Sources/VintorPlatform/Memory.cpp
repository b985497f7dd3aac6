/*
 * Measures the memory size on first need and keeps it for the life of the process, while a nonzero
 * injected value is looked at first on each call and wins; the huge page hint shares no state with
 * this.
 */
#include "VintorPlatform/Memory.hpp"

#include <atomic>
#include <charconv>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace vintor::platform {

namespace {

std::atomic<uint64_t> injectedBytes{0};

// cgroup v2 "memory.max" (a number or "max"); v1 "memory.limit_in_bytes".
uint64_t groupLimit() {
    for (const char* file : {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory/memory.limit_in_bytes"}) {
        std::ifstream in(file);
        std::string text;
        if (!(in >> text)) continue;
        uint64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole word must be a positive number: "max" fails to parse, so the next file is
        // tried, and with none left the group sets no limit.
        if (error == std::errc() && end == text.data() + text.size() && value > 0) return value;
    }
    return UINT64_MAX;
}

uint64_t measuredBytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 when it cannot tell; 1 GiB then stands in.
    uint64_t machine = pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : uint64_t(1) << 30;
    uint64_t group = groupLimit();
    return group < machine ? group : machine;
}

} // namespace

uint64_t physicalMemory() {
    uint64_t injected = injectedBytes.load(std::memory_order_relaxed);
    if (injected > 0) return injected;
    static const uint64_t measured = measuredBytes();
    return measured;
}

void adviseHugePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr size_t worthIt = size_t(1) << 24;
    if (bytes < worthIt) return;
    const uintptr_t page = 4096;
    // madvise needs a page-aligned start, and rounding inward keeps neighbouring data out: a block
    // at 0x1010 starts at 0x2000.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

void setPhysicalMemoryForTesting(uint64_t bytes) { injectedBytes.store(bytes, std::memory_order_relaxed); }

} // namespace vintor::platform
