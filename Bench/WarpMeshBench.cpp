// The mesh warp (the transform tool's Warp mode) of a 6000 x 4000 photo-like
// picture through a 16 x 16 grid of a smooth bulge, grid, triangles and sampling
// all timed, against OpenCV's remap doing the same bilinear warp from float maps
// of the same triangles, made before its timing.

#include "VintorEngine/Pixels/Warp.hpp"

#include "FilterBenchSupport.hpp"
#include "WarpMeshBenchMapping.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vintor;

void mesh_warp(benchmark::State& state) {
    const int64_t w = bench::meshBenchWidth, h = bench::meshBenchHeight;
    const Bitmap32& photo = bench::cachedPhoto(w, h);
    auto bulge = [&](double u, double v) { return bench::meshBulge(u, v, double(w), double(h)); };
    bench::timeFilterRuns(state, w * h, [&] { return Warp::mesh(photo, bulge, bench::meshBenchCells).bitmap; });
    state.SetLabel("peer=peer_opencv_remap_mesh " + std::to_string(w) + " " + std::to_string(h) + " " +
                   std::to_string(bench::meshBenchCells));
}
BENCHMARK(mesh_warp)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
