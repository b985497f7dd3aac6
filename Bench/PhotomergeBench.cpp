// Photomerge of five overlapping 4000 x 3000 PNG files (a strip of shots of one
// scene, moved, turned and exposed differently) with the Auto layout and
// blending on: from reading the files to the layered panorama with its masks
// and gains, the steps the command's busy sheets run. Against OpenCV's
// Stitcher (panorama mode, plane warper) from reading the same files to its
// panorama. Its own bundle adjuster (rays) gives up on these shots, which a
// camera moved along a wall would take, so it adjusts by reprojection error;
// and it runs the parts that do what ours does, the fastest that give the same
// result: Voronoi seams, one gain a picture, feathered blending.
//
// The line carries err (ours) and peer_err: the mean difference per channel,
// in levels, between the panorama and the scene where two or more shots
// overlap, after one homography has laid the panorama onto the scene.

#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Render/Compositor.hpp"
#include "VintorPicture/Shared/Photomerge/BlendMasks.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeKit.hpp"
#include "VintorPicture/Shared/Photomerge/PhotomergeRun.hpp"

#include "AlignScene.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace vintor;
namespace fs = std::filesystem;

// The shots as PNG files, written once for all the runs.
struct PanoramaFiles {
    fs::path folder = fs::temp_directory_path() / ("vintor-bench-photomerge-" + std::to_string(getpid()));
    std::vector<fs::path> files;

    PanoramaFiles() {
        fs::create_directories(folder);
        const std::vector<bench::Shot> shots = bench::panoramaShots();
        for (size_t i = 0; i < shots.size(); ++i) {
            const Bitmap32 shot(shots[i].w, shots[i].h, bench::shotPixels(shots[i]));
            files.push_back(folder / ("shot" + std::to_string(i + 1) + ".png"));
            ImageFiles::save(shot, files.back(), ImageFiles::pngType, 72, 100, 0xFFFFFFFFu, nullptr);
        }
    }
    ~PanoramaFiles() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

struct Merged {
    Photomerge::Panorama pano;
    // The reference shot's top-left corner on the canvas.
    int64_t x = 0, y = 0;
    int64_t reference = 0;
    int64_t placed = 0;
};

Merged merge(const std::vector<fs::path>& files) {
    const CancelToken cancel;
    Photomerge::Memory memory;
    Photomerge::Opened opened = Photomerge::open(files, memory, cancel);
    Align::Solved solved;
    {
        const auto pictures = Photomerge::bitmaps(opened.got);
        solved = Align::solve(pictures, PhotomergeKit::projectionOf(0), cancel);
    }
    const std::vector<Photomerge::Placed> placed = Photomerge::place(opened.got, solved, memory);
    Merged out{Photomerge::build(placed, opened.dpi, memory), 0, 0, solved.reference, int64_t(placed.size())};
    // The reference is placed as it is: its canvas position is its frame's.
    size_t k = 0;
    for (int64_t i = 0; i < solved.reference; ++i)
        if (solved.moves[size_t(i)]) ++k;
    if (k < out.pano.canvas.size()) out.x = out.pano.canvas[k].x, out.y = out.pano.canvas[k].y;
    const Document& doc = *out.pano.doc;
    const Align::Blended blended = Align::blend(out.pano.canvas, doc.width(), doc.height(), false, true, cancel);
    PhotomergeKit::blended(*out.pano.doc, out.pano.layers, out.pano.canvas, blended.masks, blended.gains);
    return out;
}

void photomerge_5(benchmark::State& state) {
    static const PanoramaFiles input;
    Merged merged;
    try {
        for (auto _ : state) {
            merged = merge(input.files);
            benchmark::DoNotOptimize(merged.pano.doc.get());
            benchmark::ClobberMemory();
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const Document& doc = *merged.pano.doc;
    const auto flat = Compositor::render(doc.layers, doc.canvas());
    const bench::PanoramaPixel pixel = [&](int64_t x, int64_t y, bench::Rgb& c) {
        if (x < 0 || y < 0 || x >= flat->w || y >= flat->h) return false;
        const uint32_t p = (*flat)(x, y);
        if (Px::a(p) < 255) return false;
        c = {double(Px::r(p)), double(Px::g(p)), double(Px::b(p))};
        return true;
    };
    const std::vector<bench::Shot> shots = bench::panoramaShots();
    const bench::Homography start = bench::shotFrame(shots[size_t(merged.reference)], double(merged.x), double(merged.y));
    const bench::Homography laid = bench::layOntoScene(start, flat->w, flat->h, pixel);
    state.counters["err"] = bench::overlapError(laid, flat->w, flat->h, shots, pixel);
    state.counters["placed"] = double(merged.placed);
    state.counters["width"] = double(flat->w);
    state.counters["height"] = double(flat->h);
    state.SetLabel("peer=peer_opencv_stitcher reproj+voronoi+gain+feather");
}
BENCHMARK(photomerge_5)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
