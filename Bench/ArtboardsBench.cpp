// Artboards to Files: four 1920 x 1080 boards of a 6000 x 4000 photo-like picture,
// each drawn alone and written as PNG through the safe writer, against libvips
// cutting the same rectangles out (extract_area) and writing each with pngsave.

#include "ArtboardsBench.hpp"
#include "BenchPatterns.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Artboards.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The picture: every board holds the photo, cut to the board by its mask.
std::shared_ptr<vintor::Document> boardsDocument() {
    constexpr int64_t w = 6000, h = 4000;
    auto doc = std::make_shared<vintor::Document>(w, h);
    auto photo = std::make_shared<vintor::RasterLayer>();
    photo->pixels->writeRect(0, 0, vintor::Bitmap32(w, h, vintor::bench::photoPicture(w, h, 0)));
    for (size_t i = 0; i < vintor::bench::boardCorners.size(); ++i) {
        auto board = std::make_shared<vintor::GroupLayer>();
        board->id = doc->newId();
        board->name = "Board " + std::to_string(i + 1);
        board->frame = std::make_shared<vintor::FrameSpec>();
        board->frame->x = double(vintor::bench::boardCorners[i][0]);
        board->frame->y = double(vintor::bench::boardCorners[i][1]);
        board->frame->w = double(vintor::bench::boardW);
        board->frame->h = double(vintor::bench::boardH);
        board->frame->artboard = true;
        board->mask = board->frame->mask(w, h);
        auto layer = vintor::cloned(*photo);
        layer->id = doc->newId();
        board->children.push_back(layer);
        doc->layers.push_back(board);
    }
    return doc;
}

void export_artboards(benchmark::State& state) {
    const auto doc = boardsDocument();
    const fs::path folder = fs::temp_directory_path() / ("vintor-bench-artboards-" + std::to_string(getpid()));
    vintor::CancelToken cancel;
    int64_t bytes = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(vintor::Artboards::exportTo(*doc, folder, "Bench", 0, cancel));
    }
    for (const auto& entry : fs::directory_iterator(folder)) bytes += int64_t(entry.file_size());
    fs::remove_all(folder);
    state.counters["bytes"] = double(bytes);
    state.SetLabel("peer=peer_vips_extract_pngsave 6000 4000");
}
BENCHMARK(export_artboards)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
