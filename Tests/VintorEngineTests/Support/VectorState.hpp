#pragma once

// Seeing and dirtying the upper halves of the vector registers, for the tests that
// work handed to other code starts with them unused.

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

namespace vintor::vectorState {

// Whether the processor tells which parts of the vector state are in use (XGETBV 1).
inline bool tellsVectorStateInUse() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d)) return false;
    return (a & (1u << 2)) != 0;
}

__attribute__((target("xsave"))) inline bool upperHalvesInUse() { return (_xgetbv(1) & (1u << 2)) != 0; }

// Writes a whole 256-bit register and leaves without the clearing a compiler would add.
__attribute__((target("avx"))) inline void dirtyUpperHalves() {
    asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
}

// Dirties the calling thread's upper halves; false where that cannot be seen here.
inline bool dirtiedUpperHalves() {
    if (!tellsVectorStateInUse()) return false;
    dirtyUpperHalves();
    return upperHalvesInUse();
}

} // namespace vintor::vectorState

#define VINTOR_SEES_VECTOR_STATE 1
#endif
