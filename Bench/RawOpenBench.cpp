// Decoding a 6000 x 4000 camera-raw file of a photo-like scene (made by
// makeDng) to 16-bit linear samples, against LibRaw's own dcraw_emu doing the
// same decode (camera white balance, linear sRGB, AHD, 16 bits linear) into
// a null sink.

#include "BenchRaw.hpp"

#include "VintorEngine/Core/Cancel.hpp"
#include "VintorEngine/Files/MakeDng.hpp"
#include "VintorEngine/Files/RawFiles.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path folder = "/tmp/vintor-bench-raw";
const fs::path rawFile = folder / "photo.dng";
constexpr int64_t width = 6000, height = 4000;

// Writes the file once; an error's words, or nothing.
const std::string& madeFile() {
    static const std::string error = [] {
        return vintor::bench::writePhotoRaw(rawFile, width, height) ? std::string()
                                                                    : std::string("the raw file could not be written");
    }();
    return error;
}

void rawOpen(benchmark::State& state) {
    if (!madeFile().empty()) {
        state.SkipWithError(madeFile().c_str());
        return;
    }
    for (auto _ : state) {
        auto samples = vintor::RawFiles::decodeLinear(rawFile, *vintor::CancelToken::none());
        state.PauseTiming();
        if (!samples || samples->w != width || samples->h != height) state.SkipWithError("the file did not decode");
        samples.reset();
        state.ResumeTiming();
    }
    state.SetLabel("peer=peer_dcraw_emu " + rawFile.string());
}
BENCHMARK(rawOpen)->Name("raw_open")->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
