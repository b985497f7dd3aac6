#pragma once

// The parallel loop.

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace vintor {

// Parallel loop

namespace detail {
using ChunkBody = void (*)(void* context, int64_t begin, int64_t end);
void parallelChunks(int64_t count, int64_t minChunk, ChunkBody body, void* context);
} // namespace detail

// The contiguous index ranges parallelFor would hand to its jobs (serial runs give one range).
std::vector<std::pair<int64_t, int64_t>> parallelChunkBounds(int64_t count, int64_t minChunk);

// Calls body(i) once for every i in 0..<count: at most min(count / minChunk, 4 x processors)
// contiguous chunks run concurrently; serially when minChunk >= count or on one processor.
// body must not throw.
template <class Body>
void parallelFor(int64_t count, int64_t minChunk, Body&& body) {
    auto run = [](void* context, int64_t begin, int64_t end) {
        auto& f = *static_cast<std::remove_reference_t<Body>*>(context);
        for (int64_t i = begin; i < end; ++i) f(i);
    };
    detail::parallelChunks(count, minChunk, run, const_cast<void*>(static_cast<const void*>(&body)));
}

} // namespace vintor
