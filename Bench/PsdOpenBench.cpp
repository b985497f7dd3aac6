// Opening Photoshop files into documents: a 4000 x 3000 picture of 20 pixel layers in nested
// groups (PackBits as GIMP writes it, and zip as ImageMagick writes it), the same with a layer
// mask on every layer, and 10000 x 8000 merged pictures in RGB, CMYK and Lab at 8 and 16 bits.
// The peers read the same files: ImageMagick every layer (or only the merged picture) and
// psd-tools every layer (and mask) as an array; the ratio is against the faster one.
//
// The files are made by Bench/psd_fixtures.py (GIMP and ImageMagick), which make bench runs
// first; without them the benchmarks fail and say so.

#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"
#include "VintorEngine/Model/Layers.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path fixtures = VINTOR_PSD_FIXTURES;

struct PsdCounts {
    int64_t pixelLayers = 0;
    int64_t groups = 0;
    int64_t masks = 0;
};

PsdCounts countLayers(const vintor::Document& doc) {
    PsdCounts counts;
    for (const vintor::LayerPtr& top : doc.layers)
        for (const vintor::LayerPtr& layer : vintor::subtree(top)) {
            if (layer->as<vintor::GroupLayer>()) ++counts.groups;
            const auto* raster = layer->as<vintor::RasterLayer>();
            if (raster && !raster->bounds().isEmpty()) ++counts.pixelLayers;
            if (layer->mask) ++counts.masks;
        }
    return counts;
}

// Opens the file once per iteration, the previous document let go first so two are never
// held; none when it fails, which the benchmark then says.
std::shared_ptr<vintor::Document> timeOpening(benchmark::State& state, const fs::path& file) {
    std::shared_ptr<vintor::Document> doc;
    for (auto _ : state) {
        doc.reset();
        vintor::Psd::Said said;
        try {
            doc = vintor::Psd::load(file, said);
        } catch (const std::exception& e) {
            state.SkipWithError((file.filename().string() + ": " + e.what()).c_str());
            return nullptr;
        }
        benchmark::DoNotOptimize(doc.get());
    }
    return doc;
}

// Times opening a fixture; fails the benchmark when the document lacks what the file holds.
void openPsd(benchmark::State& state, const std::string& name, const std::string& peers, int64_t layers,
             int64_t groups, int64_t masks) {
    const fs::path file = fixtures / name;
    if (!fs::exists(file)) {
        state.SkipWithError((file.string() + " is missing: make bench makes it with GIMP and ImageMagick").c_str());
        return;
    }
    const std::shared_ptr<vintor::Document> doc = timeOpening(state, file);
    if (!doc) return;
    const PsdCounts counts = countLayers(*doc);
    if (counts.pixelLayers != layers || counts.groups < groups || counts.masks < masks) {
        state.SkipWithError((name + " opened with " + std::to_string(counts.pixelLayers) + " pixel layers, " +
                             std::to_string(counts.groups) + " groups and " + std::to_string(counts.masks) + " masks")
                                .c_str());
        return;
    }
    state.counters["layers"] = double(counts.pixelLayers);
    state.counters["bytes"] = double(fs::file_size(file));
    // "?" marks a peer that may be missing on this computer.
    std::string label = "peer=";
    for (size_t at = 0; at < peers.size();) {
        size_t end = peers.find(';', at);
        if (end == std::string::npos) end = peers.size();
        const std::string peer = peers.substr(at, end - at);
        const size_t space = peer.find(' ');
        label += (at ? ";?" : "?") + peer.substr(0, space) + " " + file.string() + peer.substr(space);
        at = end + 1;
    }
    state.SetLabel(label);
}

// Each benchmark's line carries its own name: the RLE file and 8-bit RGB are
// the plain names, the other variants add theirs.
// 20 pixel layers in two groups with a group nested in each. ImageMagick's zip file keeps the
// layers but not the groups.
void psd_open_layered(benchmark::State& state, const char* name, int64_t groups) {
    openPsd(state, name, "peer_magick_psd layers;peer_psd_tools layers", 20, groups, 0);
}
BENCHMARK_CAPTURE(psd_open_layered, rle, "layered-rle.psd", 4)->Name("psd_open_layered")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psd_open_layered, zip, "layered-zip.psd", 0)->Name("psd_open_layered_zip")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void psd_open_masks(benchmark::State& state) {
    openPsd(state, "masks-rle.psd", "peer_magick_psd layers;peer_psd_tools masks", 20, 4, 20);
}
BENCHMARK(psd_open_masks)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// The merged picture becomes the document's one layer.
void psd_open_flat(benchmark::State& state, const char* name) {
    openPsd(state, name, "peer_magick_psd composite", 1, 0, 0);
}
BENCHMARK_CAPTURE(psd_open_flat, rgb8, "flat-rgb8.psd")->Name("psd_open_flat")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psd_open_flat, rgb16, "flat-rgb16.psd")->Name("psd_open_flat_rgb16")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psd_open_flat, cmyk8, "flat-cmyk8.psd")->Name("psd_open_flat_cmyk8")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psd_open_flat, cmyk16, "flat-cmyk16.psd")->Name("psd_open_flat_cmyk16")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psd_open_flat, lab8, "flat-lab8.psd")->Name("psd_open_flat_lab8")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psd_open_flat, lab16, "flat-lab16.psd")->Name("psd_open_flat_lab16")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 32,767 layers of one pixel each, as many as the format holds, scattered over a 2000 x 2000
// picture and written by our own saver the first time: the time to open it, and the
// megabytes its planes then hold. No peer: the line shows what memory the layers cost.
void psd_open_onepixel(benchmark::State& state) {
    constexpr int64_t side = 2000, count = 32'767;
    const fs::path folder = "/tmp/vintor-bench-psd";
    const fs::path file = folder / "onepixel-32767.psd";
    if (!fs::exists(file)) {
        try {
            fs::create_directories(folder);
            vintor::Document made(side, side);
            for (int64_t k = 0; k < count; ++k) {
                auto layer = std::make_shared<vintor::RasterLayer>();
                layer->name = "Dot " + std::to_string(k + 1);
                layer->pixels->set(k * 37 % side, k * 53 % side, 0xFF000000u | uint32_t(k * 2654435761u & 0xFFFFFFu));
                made.add(std::static_pointer_cast<vintor::Layer>(layer));
            }
            // Written under another name first, so a run cut short never leaves half a file.
            const fs::path part = folder / "onepixel-part.psd";
            vintor::Psd::save(made, part);
            fs::rename(part, file);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    const std::shared_ptr<vintor::Document> doc = timeOpening(state, file);
    if (!doc) return;
    const PsdCounts counts = countLayers(*doc);
    if (counts.pixelLayers != count) {
        state.SkipWithError(("opened with " + std::to_string(counts.pixelLayers) + " pixel layers").c_str());
        return;
    }
    state.counters["layers"] = double(counts.pixelLayers);
    state.counters["bytes"] = double(fs::file_size(file));
    state.counters["held_mb"] = double(doc->pixelBytes()) / 1e6;
}
BENCHMARK(psd_open_onepixel)->Name("psd_open_onepixel_32767")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
