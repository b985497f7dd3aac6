// Flat picture files: decoding a 24-megapixel JPEG, writing and reading a 24-megapixel
// photo as PNG and writing it as JPEG, each against libvips; writing a full-HD frame and a
// 60-frame animation as dithered 256-colour GIFs against ImageMagick.

#include "BenchPatterns.hpp"
#include "VintorEngine/Files/Gif.hpp"
#include "VintorEngine/Core/Bitmap.hpp"
#include "VintorEngine/Files/FileTypes.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorPlatform/ImageCodecs.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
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

// The photo the PNG and JPEG benchmarks write and read, made once: the peers make the same.
constexpr int64_t photoW = 6000, photoH = 4000;
const std::shared_ptr<vintor::Bitmap32>& photo() {
    static const auto bitmap =
        std::make_shared<vintor::Bitmap32>(photoW, photoH, vintor::bench::photoPicture(photoW, photoH, 0));
    return bitmap;
}

// Through the editor's save path: the PNG writer keeps alpha, the JPEG one is flattened first.
std::vector<uint8_t> save(std::string_view type, int64_t quality) {
    return vintor::ImageFiles::encodeWith(*photo(), std::string(type), 72, quality, 0xFFFFFFFFu, nullptr);
}

void png_encode(benchmark::State& state) {
    photo();
    std::vector<uint8_t> file;
    for (auto _ : state) {
        file = save(vintor::FileTypes::png, 100);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(file.size());
    state.SetLabel("peer=peer_vips_pngsave 6000 4000");
}
BENCHMARK(png_encode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void png_decode(benchmark::State& state) {
    static const std::vector<uint8_t> file = save(vintor::FileTypes::png, 100);
    vintor::DecodedPicture picture;
    for (auto _ : state) {
        picture = vintor::ImageFiles::decode(file.data(), file.size(), "bench.png");
        benchmark::DoNotOptimize(picture.bitmap->px);
    }
    state.counters["bytes"] = double(file.size());
    state.SetLabel("peer=peer_vips_pngload 6000 4000");
}
BENCHMARK(png_decode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

void jpeg_encode(benchmark::State& state) {
    photo();
    std::vector<uint8_t> file;
    for (auto _ : state) {
        file = save(vintor::FileTypes::jpeg, 92);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(file.size());
    state.SetLabel("peer=peer_vips_jpegsave 6000 4000 92");
}
BENCHMARK(jpeg_encode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 60 frames of 800 x 600 panning over one photo-like scene, as the editor saves an animation.
void gif_animated_encode(benchmark::State& state) {
    constexpr int64_t w = 800, h = 600, count = 60;
    std::vector<vintor::Gif::Frame> frames;
    for (int64_t f = 0; f < count; ++f)
        frames.emplace_back(std::make_shared<vintor::Bitmap32>(w, h, vintor::bench::panningFrame(w, h, f, count)), 0.05);
    std::vector<uint8_t> file;
    for (auto _ : state) {
        file = vintor::Gif::encode(frames, 0, 256, true, true, 0xFFFFFFFFu);
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(file.size());
    state.SetLabel("peer=peer_magick_gif_animated 800 600 60");
}
BENCHMARK(gif_animated_encode)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
