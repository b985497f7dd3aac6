// Make Work Path's tracer at tolerance 1.5 on a 6000 x 4000 selection of 5,000 blobs with
// holes, against potracelib tracing the same bitmap into polygons of corners only.

#include "TracePattern.hpp"
#include "VintorEngine/Vector/PathTrace.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace vintor;

constexpr int64_t width = 6000, height = 4000;

void trace(benchmark::State& state) {
    const Selection blobs(width, height, bench::blobSelection(width, height).data());
    // A selection on show has its bounds already: its outline is drawn from them.
    blobs.bounds();
    CancelToken cancel;
    size_t figures = 0, nodes = 0;
    for (auto _ : state) {
        VectorPathPtr path = PathTrace::trace(blobs, 1.5, cancel);
        figures = path ? path->figures.size() : 0;
        nodes = 0;
        if (path)
            for (const auto& f : path->figures) nodes += f->nodes.size();
        benchmark::DoNotOptimize(path.get());
    }
    // Every blob has its outline and its hole.
    if (figures != 10000) state.SkipWithError("the blobs were not all traced");
    state.counters["figures"] = double(figures);
    state.counters["nodes"] = double(nodes);
    state.SetLabel("peer=peer_potrace_trace 6000 4000");
}
BENCHMARK(trace)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
