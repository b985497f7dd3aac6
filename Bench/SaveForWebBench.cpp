// Save for Web: a 1920 x 1080 photo-like picture from its snapshot to the written GIF (256
// colours with diffusion dithering, through the safe writer), against ImageMagick reducing
// the same picture the same way and writing it to a file.

#include "BenchPatterns.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"
#include "VintorPicture/Shared/Files/LayerExport.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void save_for_web_gif(benchmark::State& state) {
    constexpr int64_t w = 1920, h = 1080;
    // The picture the peer reduces: the same pattern and seed.
    vintor::Document doc(w, h);
    auto layer = std::make_shared<vintor::RasterLayer>();
    layer->id = doc.newId();
    layer->pixels->writeRect(0, 0, vintor::Bitmap32(w, h, vintor::bench::photoPicture(w, h, 1)));
    doc.layers = {layer};
    doc.active = layer;
    const fs::path target = fs::temp_directory_path() / ("vintor-bench-web-" + std::to_string(getpid()) + ".gif");
    const vintor::CancelToken cancel;
    uintmax_t bytes = 0;
    for (auto _ : state) {
        const auto snapshot = vintor::SaveForWeb::snapshot(doc);
        vintor::SaveForWeb::write(*snapshot, {256, true, true, 0}, target, cancel);
        bytes = fs::file_size(target);
    }
    std::error_code ec;
    fs::remove(target, ec);
    state.counters["bytes"] = double(bytes);
    state.SetLabel("peer=peer_magick_gif_save 1920 1080");
}
BENCHMARK(save_for_web_gif)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
