#pragma once

// Whether this build manages big blocks itself (tiles read from files in huge-page
// regions, spare tile buffers kept, the C library's heap tuned to keep freed blocks)
// or leaves them to the plain heap, as the sanitizer builds do, which check the heap.
// Private to the engine's memory and tile code.

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define VINTOR_TILE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VINTOR_TILE_BLOCKS 0
#endif
#endif
#if !defined(VINTOR_TILE_BLOCKS) && defined(MADV_HUGEPAGE)
#define VINTOR_TILE_BLOCKS 1
#endif
#if !defined(VINTOR_TILE_BLOCKS)
#define VINTOR_TILE_BLOCKS 0
#endif
