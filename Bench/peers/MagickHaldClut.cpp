// Peer: ImageMagick mapping an opaque picture through a level-4 Hald image
// (a 16-point colour table) of the "Warm" look, as -hald-clut does.
// Usage: peer_magick_hald_clut <width> <height> [--reps N] [--threads T]; prints seconds=<median>.

#include "BenchPatterns.hpp"
#include "peers/PeerMain.hpp"

#include <Magick++.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The look at one grid point, clamped to 0...1, as a byte.
uint8_t warm(int channel, double v) {
    double out = channel == 0 ? 1.06 * v + 0.02 : channel == 1 ? 1.01 * v : 0.88 * v;
    out = out <= 0 ? 0 : out > 1 ? 1 : out;
    return uint8_t(out * 255 + 0.5);
}

} // namespace

int main(int argc, char** argv) {
    vintor::bench::keepFreedMemory();
    int64_t width = 0, height = 0;
    vintor::bench::PeerOptions options;
    if (!vintor::bench::parseSizeArgs(argc, argv, "peer_magick_hald_clut", width, height, options)) return 2;
    Magick::InitializeMagick(argv[0]);
    Magick::ResourceLimits::thread(Magick::MagickSizeType(options.threads));
    Magick::ResourceLimits::area(Magick::MagickSizeType(width * height) * 4);
    Magick::ResourceLimits::memory(Magick::MagickSizeType(width * height) * 64);

    // The same opaque picture as ours, in memory blue, green, red, alpha.
    std::vector<uint32_t> pixels(size_t(width * height));
    for (int64_t y = 0; y < height; ++y) {
        uint32_t* row = pixels.data() + y * width;
        vintor::bench::rgbaLayerRow(0, width, y, 0, row);
        for (int64_t x = 0; x < width; ++x) row[x] |= 0xFF000000u;
    }
    // Level 4: 64 x 64 pixels, red fastest, then green, then blue, 16 points a side.
    std::vector<uint8_t> hald(64 * 64 * 3);
    for (int i = 0; i < 4096; ++i) {
        const int grid[3] = {i % 16, i / 16 % 16, i / 256};
        for (int c = 0; c < 3; ++c) hald[size_t(i * 3 + c)] = warm(c, grid[c] / 15.0);
    }
    std::vector<double> times;
    try {
        Magick::Image source(size_t(width), size_t(height), "BGRA", Magick::CharPixel, pixels.data());
        source.matte(false);
        // Trilinear, as ours: bilinear within a slice of the Hald image, linear between slices.
        source.interpolate(MagickCore::BilinearInterpolatePixel);
        const Magick::Image clut(64, 64, "RGB", Magick::CharPixel, hald.data());
        for (int rep = 0; rep < options.reps; ++rep) {
            Magick::Image image(source);
            image.modifyImage();
            const auto start = std::chrono::steady_clock::now();
            image.haldClut(clut);
            const auto stop = std::chrono::steady_clock::now();
            if (image.columns() != size_t(width) || image.rows() != size_t(height)) {
                std::fputs("unexpected result size\n", stderr);
                return 1;
            }
            times.push_back(std::chrono::duration<double>(stop - start).count());
        }
    } catch (const Magick::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    vintor::bench::printMedian(times);
    return 0;
}
