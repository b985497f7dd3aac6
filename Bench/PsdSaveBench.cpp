// Saving Photoshop files: a 4000 x 3000 document of 20 photo-like, partly transparent, offset
// layers in nested groups, and a 10000 x 8000 document of one photo-like layer, each written
// with PackBits channels and its composite through Psd::save (which composites the picture and
// syncs the file). The peer is ImageMagick writing the same layers, names, offsets and
// composite as a PackBits PSD and syncing the file (Bench/peers/MagickPsdSave.cpp).

#include "VintorEngine/Files/Psd/Psd.hpp"
#include "VintorEngine/Model/Document.hpp"

#include "PsdSaveDocument.hpp"

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path folder = "/tmp/vintor-bench-psd-save";

// Built once for all the repetitions of its benchmark; only one is held at a time.
const vintor::Document& documentOf(const std::string& which) {
    static std::string built;
    static std::unique_ptr<vintor::Document> doc;
    if (!doc || built != which) {
        doc.reset();
        doc = vintor::bench::psdsave::document(which);
        built = which;
    }
    return *doc;
}

void psdSave(benchmark::State& state, const char* which) {
    const vintor::Document& doc = documentOf(which);
    fs::create_directories(folder);
    const fs::path file = folder / (std::string("ours-") + which + ".psd");
    std::vector<std::string> warnings;
    for (auto _ : state) {
        try {
            vintor::Psd::save(doc, file, warnings);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
    if (!warnings.empty()) {
        state.SkipWithError(("the save had something to say: " + warnings.front()).c_str());
        return;
    }
    state.counters["bytes"] = double(fs::file_size(file));
    // Nearly half a gigabyte: it is not left behind, and each repetition writes a new file, as
    // the peer's do.
    fs::remove(file);
    state.SetLabel(std::string("peer=?peer_magick_psd_save ") + which + " " + (folder / (std::string("peer-") + which + ".psd")).string());
}
BENCHMARK_CAPTURE(psdSave, layered, "layered")->Name("psd_save_layered")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK_CAPTURE(psdSave, flat, "flat")->Name("psd_save_flat")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
