#pragma once

// Whether this build runs under a sanitizer that keeps its own heap and
// address space: tests that cap the address space or measure the heap cannot
// run there.
namespace vintor::sanitizers {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ownMemory = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool ownMemory = true;
#else
constexpr bool ownMemory = false;
#endif
#else
constexpr bool ownMemory = false;
#endif

} // namespace vintor::sanitizers
