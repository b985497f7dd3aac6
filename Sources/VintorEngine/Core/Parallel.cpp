#include "VintorEngine/Core/Parallel.hpp"

#include "VintorPlatform/Processors.hpp"

#include <algorithm>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

namespace vintor {

namespace {

// Number of jobs for a loop; 1 means the calling thread runs it in order.
int64_t chunkCount(int64_t count, int64_t minChunk) {
    if (count <= 0) return 0;
    int64_t cores = platform::activeProcessorCount();
    if (minChunk >= count || cores <= 1) return 1;
    int64_t chunks = std::min(count / std::max<int64_t>(minChunk, 1), 4 * cores);
    return std::clamp<int64_t>(chunks, 1, count);
}

} // namespace

std::vector<std::pair<int64_t, int64_t>> parallelChunkBounds(int64_t count, int64_t minChunk) {
    std::vector<std::pair<int64_t, int64_t>> bounds;
    int64_t chunks = chunkCount(count, minChunk);
    for (int64_t k = 0; k < chunks; ++k) bounds.emplace_back(k * count / chunks, (k + 1) * count / chunks);
    return bounds;
}

namespace detail {

void parallelChunks(int64_t count, int64_t minChunk, ChunkBody body, void* context) {
    int64_t chunks = chunkCount(count, minChunk);
    if (chunks == 0) return;
    if (chunks == 1) {
        // Whatever ran on this thread before, the loop's vector code should not pay for it.
        platform::clearUpperVectorHalves();
        body(context, 0, count);
        return;
    }
    // One task per chunk index, so the chunk boundaries are exactly ours.
    tbb::parallel_for(
        tbb::blocked_range<int64_t>(0, chunks, 1),
        [&](const tbb::blocked_range<int64_t>& range) {
            platform::clearUpperVectorHalves();
            for (int64_t k = range.begin(); k < range.end(); ++k)
                body(context, k * count / chunks, (k + 1) * count / chunks);
        },
        tbb::simple_partitioner());
}

} // namespace detail

} // namespace vintor
