// Drawing an SVG file of 10,000 paths (cubic curves; solid, linear and radial
// gradient fills; strokes; groups with opacity) at 4000 x 3000 pixels and
// writing it as a PNG file, against librsvg's rsvg-convert doing the same as a
// program of its own, its start-up included.
//
// Both write lossless 8-bit RGBA PNGs with deflate and per-row adaptive filters:
// ours at zlib level 2 on every core (our one PNG setting), rsvg-convert through
// Cairo's writer at libpng's default level 6 on one core (it has no setting).
// Ours writes through the safe writer, synced; the peer syncs its file too.

#include "SvgDrawing.hpp"
#include "VintorEngine/Files/ImageFiles.hpp"
#include "VintorEngine/Files/Svg/SvgRender.hpp"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void svg_render(benchmark::State& state) {
    static const std::string drawing = vintor::bench::svgDrawing();
    const fs::path target = fs::temp_directory_path() / ("vintor-bench-svg-" + std::to_string(getpid()) + ".png");
    double drawSeconds = 0, encodeSeconds = 0, writeSeconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        try {
            auto start = std::chrono::steady_clock::now();
            auto bitmap = vintor::SvgReader::render(drawing, vintor::bench::svgDrawingW, vintor::bench::svgDrawingH);
            drawSeconds = since(start);
            start = std::chrono::steady_clock::now();
            const std::vector<uint8_t> png =
                vintor::ImageFiles::encodeWith(*bitmap, vintor::ImageFiles::pngType, 72, 100, 0xFFFFFFFFu, nullptr);
            encodeSeconds = since(start);
            start = std::chrono::steady_clock::now();
            vintor::ImageFiles::writeFile(target, png);
            writeSeconds = since(start);
            bytes = png.size();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
    }
    std::error_code ignored;
    fs::remove(target, ignored);
    if (state.error_occurred()) return;
    state.counters["bytes"] = double(bytes);
    state.counters["svg_bytes"] = double(drawing.size());
    state.counters["draw_seconds"] = drawSeconds;
    state.counters["encode_seconds"] = encodeSeconds;
    state.counters["write_seconds"] = writeSeconds;
    state.SetLabel("peer=?peer_rsvg_convert " + std::to_string(vintor::bench::svgDrawingW) + " " +
                   std::to_string(vintor::bench::svgDrawingH));
}
BENCHMARK(svg_render)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace
