#pragma once

// Whether this build runs under a sanitizer that keeps its own heap and
// address space: tests that cap the address space or measure the heap cannot
// run there.

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VINTOR_SANITIZER_OWNS_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VINTOR_SANITIZER_OWNS_MEMORY 1
#endif
#endif
#ifndef VINTOR_SANITIZER_OWNS_MEMORY
#define VINTOR_SANITIZER_OWNS_MEMORY 0
#endif

namespace vintor::sanitizers {

constexpr bool ownMemory = VINTOR_SANITIZER_OWNS_MEMORY != 0;

} // namespace vintor::sanitizers
