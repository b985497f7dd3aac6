// Flat picture files: decoding a 24-megapixel JPEG against libvips, and writing a
// full-HD frame as a dithered 256-colour GIF against ImageMagick.

#include "BenchPatterns.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// The same opaque picture the peers make from the same pattern.
std::vector<uint32_t> opaquePattern(int64_t w, int64_t h) {
    std::vector<uint32_t> p = vintor::bench::rgbaPattern(w, h);
    for (uint32_t& v : p) v |= 0xFF000000u;
    return p;
}

void jpeg_decode(benchmark::State& state) {
    constexpr int64_t w = 6000, h = 4000;
    const std::vector<uint32_t> pixels = opaquePattern(w, h);
    const std::vector<uint8_t> file = vintor::ImageCodecs::encodeJpeg(pixels.data(), w, h, 72, 90);
    vintor::DecodedPicture picture;
    for (auto _ : state) {
        picture = vintor::ImageFiles::decode(file.data(), file.size(), "bench.jpg");
        benchmark::DoNotOptimize(picture.bitmap->px);
    }
    state.SetLabel("peer=peer_vips_jpegload 6000 4000 90");
}
BENCHMARK(jpeg_decode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void gif_encode_256_dither(benchmark::State& state) {
    constexpr int64_t w = 1920, h = 1080;
    auto frame = std::make_shared<vintor::Bitmap32>(w, h, opaquePattern(w, h));
    std::vector<uint8_t> file;
    for (auto _ : state) {
        file = vintor::Gif::encode({vintor::Gif::Frame(frame, 0)}, 1, 256, true, false, 0xFFFFFFFF);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(file.size());
    state.SetLabel("peer=peer_magick_gif 1920 1080");
}
BENCHMARK(gif_encode_256_dither)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
