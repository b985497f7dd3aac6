// Auto-Align Layers (Auto) of ten 6000 x 4000 layers, each a shot of much the
// same view moved by up to a few hundred pixels and turned by up to two
// degrees: the command's step from the layers' pixels to the moved layers
// (the item list, the solve, each layer and mask redrawn through its move).
// Against OpenCV: ORB's 900 features on 900-pixel planes of the same layers,
// a homography (RANSAC) for every pair and warpPerspective of the moved ones.
//
// The line carries moved (the layers moved) and err: the mean distance, in
// pixels, of each moved layer's corners from where its shot truly lies over
// the reference's.

#include "VintorEngine/Core/Tiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"

#include "AlignScene.hpp"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vintor;

// The layers' planes, made once and handed to every run's fresh layers; a run
// gives its moved layers new planes and leaves these as they were.
const std::vector<std::shared_ptr<Tiles>>& stackPlanes() {
    static const std::vector<std::shared_ptr<Tiles>> planes = [] {
        std::vector<std::shared_ptr<Tiles>> out;
        for (const bench::Shot& shot : bench::stackShots()) {
            auto plane = std::make_shared<Tiles>(0u);
            plane->writeRect(0, 0, Bitmap32(shot.w, shot.h, bench::shotPixels(shot)));
            out.push_back(std::move(plane));
        }
        return out;
    }();
    return planes;
}

void auto_align_10(benchmark::State& state) {
    const std::vector<std::shared_ptr<Tiles>>& planes = stackPlanes();
    const std::vector<bench::Shot> shots = bench::stackShots();
    Document doc(shots[0].w, shots[0].h);
    for (const auto& plane : planes) {
        auto layer = std::make_shared<RasterLayer>();
        layer->id = doc.newId();
        layer->name = "Layer " + std::to_string(layer->id);
        layer->pixels = plane;
        doc.layers.push_back(layer);
        doc.picked.insert(layer->id);
    }
    doc.active = doc.layers.back();
    const std::vector<std::shared_ptr<RasterLayer>> layers = Photomerge::alignableLayers(doc);
    Align::Solved solved;
    Photomerge::Moved moved;
    const CancelToken cancel;
    try {
        for (auto _ : state) {
            const std::vector<Align::Item> items = Photomerge::items(layers);
            std::vector<std::shared_ptr<const Bitmap32>> pictures;
            for (const Align::Item& item : items) pictures.push_back(item.pic);
            solved = Align::solve(pictures, PhotomergeKit::projectionOf(0), cancel);
            moved = Photomerge::moveLayers(layers, items, solved);
            benchmark::DoNotOptimize(layers.front()->pixels.get());
            benchmark::ClobberMemory();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const double err = bench::stackCornerError(shots, size_t(solved.reference), [&](size_t k, double u, double v) {
        std::optional<bench::ScenePoint> at;
        if (k < solved.moves.size() && solved.moves[k]) {
            const Align::Point p = Align::apply(*solved.moves[k], {u, v});
            at = bench::ScenePoint{p.x, p.y};
        }
        return at;
    });
    state.counters["moved"] = double(moved.moved);
    state.counters["err"] = err;
    state.SetLabel("peer=peer_opencv_orb_align");
}
BENCHMARK(auto_align_10)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
